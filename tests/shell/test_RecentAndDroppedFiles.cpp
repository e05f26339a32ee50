/*
 * Tests the recent-file list that sits in a File menu, and how files dropped on the main window
 * open a project. A fixture builds a twelve-item menu so the list's entries land at position 10,
 * then drives Insert, LoadFileList and GetFileList and compares the list's own names with the menu
 * captions. Drop tests send drag-enter and drop events carrying URLs to the window or to the text
 * monitor's editor. They check which project opens or that the note is shown. The restart test
 * saves three projects in one window and reads the File menu of a new one.
 */
#include "MainWindowFixture.h"
#include "shell/ActionsController.h"
#include "shell/DropFileList.h"
#include "shell/ProjectController.h"
#include "shell/RecentMenuFileList.h"
#include "views/RichEditEx.h"
#include "views/formMonitor.h"
#include "widgets/KivAction.h"

#include <QApplication>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

namespace {

// A File menu as the main window has it: the entries go in at 10, between
// the last two separators.
class RecentMenuFileList : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 12; ++i) {
            // Separators at 4, 7, 9 and 10 leave fixed11 as the last item; entries inserted at 10
            // push the separator that was at 10, and fixed11, down behind them.
            if (i == 4 || i == 7 || i == 9 || i == 10)
                fMenu.addSeparator();
            else
                fMenu.addAction(QStringLiteral("fixed%1").arg(i));
        }
        // Records each path a triggered entry reports, in trigger order.
        fList.FOnOpenFile = [this](const QString& s) { fOpened << s; };
    }

    QStringList Names() const
    {
        QStringList names;
        // Reads the list's own order, so it can be checked apart from the menu.
        for (int i = 0; i < fList.Count(); ++i)
            names << fList.FileName(i);
        return names;
    }

    // The captions between position 10 and the separator that follows them.
    QStringList MenuCaptions() const
    {
        QStringList captions;
        const QList<QAction*> actions = fMenu.actions();
        // With an empty list, index 10 is the separator itself and the result is empty.
        for (int i = 10; i < actions.size() && !actions.at(i)->isSeparator(); ++i)
            captions << actions.at(i)->text();
        return captions;
    }

    QMenu fMenu;
    QObject fOwner;
    // fMenu and fOwner are declared first, so they are built before fList and destroyed after it.
    TRecentMenuFileList fList{&fMenu, &fOwner, 10};
    QStringList fOpened;
};

TEST_F(RecentMenuFileList, KeepsTheTenNewestFirstInTheMenuAndMovesAReopenedOneUp)
{
    QStringList expected;
    for (int i = 1; i <= 11; ++i) {
        fList.Insert(QStringLiteral("/p/f%1.zpf").arg(i));
        expected.prepend(QStringLiteral("/p/f%1.zpf").arg(i));
    }
    // Eleven inserts leave f11 first and f2 last; f1, the oldest, falls out because ten entries
    // are kept.
    expected.removeLast();
    EXPECT_EQ(Names(), expected);
    EXPECT_EQ(MenuCaptions(), expected);
    // 12 fixed items plus ten entries.
    EXPECT_EQ(fMenu.actions().size(), 12 + 10);
    EXPECT_EQ(fMenu.actions().last()->text(), QStringLiteral("fixed11"));

    // The third moves to the top, the others keep their order.
    fList.Insert(expected.at(2));
    // expected.at(2) is f9, so the order becomes f9, f11, f10, f8 … f2.
    expected.move(2, 0);
    EXPECT_EQ(Names(), expected);
    EXPECT_EQ(MenuCaptions(), expected);

    // A case variant is a file of its own.
    fList.Insert(QStringLiteral("/p/F11.zpf"));
    EXPECT_EQ(fList.FileName(0), QStringLiteral("/p/F11.zpf"));
    // f11 moves from index 1 to 2 behind the new entry; the count stays 10, so f2 drops out.
    EXPECT_EQ(fList.FileName(2), QStringLiteral("/p/f11.zpf"));
    EXPECT_EQ(fList.Count(), 10);
}

TEST_F(RecentMenuFileList, StoredFormReadsBackAndEmptyLinesInTheMiddleStay)
{
    fList.LoadFileList(QStringLiteral("A\r\nB\r\nC\r\n"));
    EXPECT_EQ(Names(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(fList.GetFileList(), QStringLiteral("A\r\nB\r\nC\r\n"));

    TRecentMenuFileList other(&fMenu, &fOwner, 10);
    // The repeated A at the end is not kept a second time, while the empty line between A and B
    // stays.
    other.LoadFileList(QStringLiteral("A\r\n\r\nB\r\nA"));
    EXPECT_EQ(other.GetFileList(), QStringLiteral("A\r\n\r\nB\r\n"));
}

TEST_F(RecentMenuFileList, ANameWithALineBreakIsNotListed)
{
    // Listed, it would come back as other names and push real ones out.
    fList.Insert(QStringLiteral("/p/a.zpf"));
    // Each of the three line-break forms is refused; none of them leaves an entry or a caption.
    for (const char* name : {"/p/x\ny.zpf", "/p/x\ry.zpf", "/p/x\r\ny.zpf"})
        fList.Insert(QString::fromLatin1(name));
    EXPECT_EQ(Names(), QStringList{"/p/a.zpf"});
    EXPECT_EQ(MenuCaptions(), QStringList{"/p/a.zpf"});
    EXPECT_EQ(fList.GetFileList(), QStringLiteral("/p/a.zpf\r\n"));
}

TEST_F(RecentMenuFileList, AClickOpensItsFileAndAnAmpersandIsShownAsIs)
{
    fList.FsHint = QStringLiteral("Open recent file");
    fList.LoadFileList(QStringLiteral("/a&b/x.zpf\r\n/c/y.zpf"));
    QAction* item = fList.Action(0);
    // The menu text doubles the ampersand so Qt does not read it as a shortcut mark, while the
    // opened path keeps a single one.
    EXPECT_EQ(item->text(), QStringLiteral("/a&&b/x.zpf"));
    EXPECT_EQ(item->statusTip(), QStringLiteral("Open recent file"));
    EXPECT_TRUE(item->objectName().startsWith(QStringLiteral("mnuTemp")));
    // Triggering index 1 first shows each action reports its own file, not the first one.
    fList.Action(1)->trigger();
    item->trigger();
    EXPECT_EQ(fOpened, (QStringList{"/c/y.zpf", "/a&b/x.zpf"}));
}

TEST(DropFileList, FirstFileIsLocalOnly)
{
    QMimeData data;
    EXPECT_EQ(TKivDropFileList(&data).FindFirst(), QString());
    data.setUrls({QUrl(QStringLiteral("https://example.invalid/p.zpf")), QUrl::fromLocalFile("/t/p.zpf")});
    const TKivDropFileList files(&data);
    EXPECT_EQ(files.Count(), 2);
    // Only the first URL counts: it is remote, so the local second one is not taken.
    EXPECT_EQ(files.FindFirst(), QString());
    // GetFile is zero-based and gives an empty string past the end.
    EXPECT_EQ(files.GetFile(1), QStringLiteral("/t/p.zpf"));
    EXPECT_EQ(files.GetFile(2), QString());
}

class RecentAndDroppedFiles : public MainWindowProjectTest {
protected:
    QString SavedProject(TfrmMain& aMain, const QString& aName)
    {
        // Saving also puts the file at the top of the recent list, as the restart test relies on.
        const QString name = fDir.Path() + QLatin1Char('/') + aName;
        EXPECT_TRUE(aMain.Project().SaveProject(name));
        return name;
    }

    static void Drop(QWidget* aTarget, const QList<QUrl>& aUrls)
    {
        QMimeData data;
        data.setUrls(aUrls);
        // The text lets the editor case show that a file drop opens the project instead of
        // inserting text.
        data.setText(QStringLiteral("text the target must not insert"));
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(aTarget, &enter);
        // The drop is sent only after the enter event is accepted, as a real drag would need.
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(aTarget, &drop);
    }
};

TEST_F(RecentAndDroppedFiles, TheListSurvivesARestartAndReopensFromTheFileMenu)
{
    QString second;
    {
        auto frm = Create();
        SavedProject(*frm, QStringLiteral("one.zpf"));
        second = SavedProject(*frm, QStringLiteral("two.zpf"));
        SavedProject(*frm, QStringLiteral("three.zpf"));
        ASSERT_TRUE(frm->close());
    }
    auto frm = Create();
    const QList<QAction*> file = frm->Actions().mnuFile->actions();
    // Entries 10 to 12 need at least 14 items, since 13 must be the separator after them.
    ASSERT_GE(file.size(), 13);
    EXPECT_TRUE(file.at(10)->text().endsWith(QStringLiteral("three.zpf")));
    EXPECT_EQ(file.at(11)->text(), second);
    EXPECT_TRUE(file.at(12)->text().endsWith(QStringLiteral("one.zpf")));
    EXPECT_TRUE(file.at(13)->isSeparator());
    file.at(11)->trigger();
    EXPECT_EQ(frm->Project().FileName(), second);
    // Reopening an entry moves it to the top of the list.
    EXPECT_EQ(frm->Actions().mnuFile->actions().at(10)->text(), second);
}

TEST_F(RecentAndDroppedFiles, DropsOpenTheFirstProjectFileOrShowTheNote)
{
    auto frm = Create();
    const QString a = SavedProject(*frm, QStringLiteral("a.zpf"));
    const QString upper = fDir.Path() + QStringLiteral("/B.ZPF");
    ASSERT_TRUE(QFile::copy(a, upper));
    const QString txt = fDir.Path() + QStringLiteral("/c.txt");
    fDir.Write(QStringLiteral("c.txt"), "x");
    // An empty name leaves no project open, so FileName reads empty until a drop opens one.
    frm->Project().OpenProject(QString());
    frm->show();

    auto* monitor = frm->ToolWindows().Window<TfrmMonitor>(ToolWindowNames::TextMonitor);
    ASSERT_NE(monitor, nullptr);
    auto* text = monitor->findChild<TRichEditEx*>();
    ASSERT_NE(text, nullptr);

    const QString note = QStringLiteral("Drop Trovik project files only. (*.ZPF)");
    struct TCase {
        QWidget* Target;
        QList<QUrl> Urls;
        QString Opened; // empty: the note
    };
    // Cases: an upper-case extension opens; a project before a text file opens; a text file first
    // gives the note even with a project behind it; a remote URL gives the note; a drop on the
    // monitor's editor opens like one on the window.
    const TCase cases[] = {
        {frm.get(), {QUrl::fromLocalFile(upper)}, upper},
        {frm.get(), {QUrl::fromLocalFile(a), QUrl::fromLocalFile(txt)}, a},
        {frm.get(), {QUrl::fromLocalFile(txt), QUrl::fromLocalFile(a)}, {}},
        {frm.get(), {QUrl(QStringLiteral("https://example.invalid/a.zpf"))}, {}},
        {text, {QUrl::fromLocalFile(upper)}, upper},
    };
    for (const TCase& c : cases) {
        frm->Project().OpenProject(QString());
        fDialogs.Clear();
        Drop(c.Target, c.Urls);
        if (c.Opened.isEmpty()) {
            EXPECT_EQ(fDialogs.MessageTexts(), QStringList{note});
            EXPECT_EQ(frm->Project().FileName(), QString());
        } else {
            EXPECT_TRUE(fDialogs.MessageTexts().isEmpty());
            EXPECT_EQ(frm->Project().FileName(), c.Opened);
        }
    }
    EXPECT_FALSE(text->PlainText().contains(QStringLiteral("must not insert")));
}

} // namespace
