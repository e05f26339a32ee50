/*
 * Reads the URLs of a drop and opens the first one as a project when its local name ends in .zpf,
 * in any case; anything else gets an information note. The handler filters every event of the
 * application, so it takes drops onto any widget whose parent chain reaches the root, floating
 * tool windows included, before that widget sees them.
 */
#include "shell/DropFileList.h"

#include "core/Dialogs.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

TKivDropFileList::TKivDropFileList(const QMimeData* aData)
{
    // Without URLs the list stays empty, so FindFirst gives an empty name.
    if (aData && aData->hasUrls())
        fUrls = aData->urls();
}

QString TKivDropFileList::FindFirst() const
{
    return fUrls.isEmpty() ? QString() : GetFile(0);
}

QString TKivDropFileList::GetFile(int aIndex) const
{
    // An out-of-range index or a non-local URL gives an empty name, which IsProjectFileName
    // rejects.
    if (aIndex < 0 || aIndex >= fUrls.size() || !fUrls.at(aIndex).isLocalFile())
        return {};
    return fUrls.at(aIndex).toLocalFile();
}

bool IsProjectFileName(const QString& sFileName)
{
    return sFileName.endsWith(QStringLiteral(".zpf"), Qt::CaseInsensitive) &&
           !sFileName.endsWith(QLatin1Char('/'));
}

TDropFileHandler::TDropFileHandler(QWidget* aRoot, std::function<void(const QString&)> aOpenProject)
    : fRoot(aRoot), fOpenProject(std::move(aOpenProject))
{
    fRoot->setAcceptDrops(true);
    QCoreApplication::instance()->installEventFilter(this);
}

TDropFileHandler::~TDropFileHandler()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

void TDropFileHandler::HandleDrop(const QMimeData* aData)
{
    const TKivDropFileList files(aData);
    // Only the first file counts, so a drop of several files opens just that one.
    const QString sFileName = files.FindFirst();
    if (IsProjectFileName(sFileName))
        fOpenProject(sFileName);
    else
        Dialogs().MessageDlg(QStringLiteral("Drop Trovik project files only. (*.ZPF)"), mtInformation, mbOK);
}

bool TDropFileHandler::IsOurs(QObject* aWatched) const
{
    for (QObject* o = aWatched; o; o = o->parent()) {
        if (o == fRoot)
            return true;
    }
    return false;
}

bool TDropFileHandler::eventFilter(QObject* aWatched, QEvent* aEvent)
{
    const QEvent::Type t = aEvent->type();
    if (t != QEvent::DragEnter && t != QEvent::DragMove && t != QEvent::Drop)
        return false;
    auto* drop = static_cast<QDropEvent*>(aEvent);
    if (!drop->mimeData() || !drop->mimeData()->hasUrls() || !aWatched->isWidgetType() || !IsOurs(aWatched))
        return false;
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (t == QEvent::Drop)
        HandleDrop(drop->mimeData());
    return true;
}
