/*
 * Keeps a list of entries, newest first, each pairing a file name with the menu action that shows
 * it from fiPosition onward. Insert adds a name at the front or moves an existing one there,
 * LoadFileList and GetFileList turn the list into text and back, and a click on an action hands
 * its name to FOnOpenFile.
 */
#include "shell/RecentMenuFileList.h"

#include "core/AnsiCodec.h"
#include "core/StrUtilsEx.h"

#include <QAction>
#include <QMenu>

TRecentMenuFileList::TRecentMenuFileList(QMenu* aMenu, QObject* aParent, int aPosition)
    : fMenu(aMenu), fParent(aParent), fiPosition(aPosition)
{
}

TRecentMenuFileList::~TRecentMenuFileList()
{
    // Each action is removed from the menu and deleted here, rather than left to aParent.
    while (!fEntries.isEmpty())
        DeleteRecentItem(0);
}

QAction* TRecentMenuFileList::ActionBefore(int aPos) const
{
    const QList<QAction*> actions = fMenu->actions();
    // A position past the end of the menu gives null, so insertAction appends the action.
    return aPos < actions.size() ? actions.at(aPos) : nullptr;
}

void TRecentMenuFileList::Insert(const QString& sFileName)
{
    // The stored list is one name per line: a name holding a line break
    // would come back as two other names, so such a file is not listed.
    if (HasLineBreak(sFileName))
        return;
    // Case-sensitive: on this platform names differing in case are two files.
    int found = -1;
    for (int i = 0; i < fEntries.size(); ++i) {
        if (fEntries.at(i).Name == sFileName) {
            found = i;
            break;
        }
    }
    // The name is already the newest, so the menu stays as it is.
    if (found == 0)
        return;
    if (found > 0) {
        const TEntry e = fEntries.takeAt(found);
        fMenu->removeAction(e.Item);
        fMenu->insertAction(ActionBefore(fiPosition), e.Item);
        fEntries.prepend(e);
        return;
    }
    // When the list holds more than FiCount entries, the oldest is deleted before the new one is
    // added.
    if (fEntries.size() > FiCount)
        DeleteRecentItem(int(fEntries.size()) - 1);
    ++fiMenuCounter;
    auto* item = new QAction(fParent);
    QString caption = sFileName;
    // An "&" in a path is a character, not a mnemonic.
    item->setText(caption.replace(QLatin1Char('&'), QStringLiteral("&&")));
    // fiMenuCounter only grows, so each action gets an object name no earlier one had, even after
    // deletions.
    item->setObjectName(QStringLiteral("mnuTemp%1").arg(fiMenuCounter));
    item->setStatusTip(FsHint);
    item->setToolTip(FsHint);
    connect(item, &QAction::triggered, this, [this, item] { RecentItemClick(item); });
    fMenu->insertAction(ActionBefore(fiPosition), item);
    fEntries.prepend({sFileName, item});
}

void TRecentMenuFileList::LoadFileList(const QString& sFileNameList)
{
    const QStringList lines = SplitTextLines(sFileNameList);
    // Inserting from the last line up leaves the first line on top: lines a, b, c are inserted as
    // c, b, a.
    for (qsizetype i = lines.size() - 1; i >= 0; --i)
        Insert(lines.at(i));
}

QString TRecentMenuFileList::GetFileList() const
{
    QString text;
    // Every name, the last one too, ends with CRLF.
    for (const TEntry& e : fEntries)
        text += e.Name + QStringLiteral("\r\n");
    return text;
}

void TRecentMenuFileList::RecentItemClick(QAction* aSender)
{
    for (const TEntry& e : fEntries) {
        if (e.Item == aSender) {
            if (FOnOpenFile)
                FOnOpenFile(e.Name);
            return;
        }
    }
}

void TRecentMenuFileList::DeleteRecentItem(int i)
{
    if (i < 0 || i >= fEntries.size())
        return;
    const TEntry e = fEntries.takeAt(i);
    fMenu->removeAction(e.Item);
    delete e.Item;
}
