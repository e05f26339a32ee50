/*
 * Wires the option and help actions of the main window and filters the tool tip events of the
 * whole program. With tool tips off, controls of the main window itself show none, while controls
 * inside a dock widget keep theirs. A positive hide pause makes each tip stay that many
 * milliseconds. The help commands open their document through the desktop and report by message
 * box when that fails.
 */
#include "shell/HelpOptionsController.h"
#include "shell/Partners.h"

#include "core/AppPaths.h"
#include "core/Dialogs.h"
#include "core/Format.h"
#include "core/RegIO.h"
#include "platform/UrlOpener.h"
#include "shell/ActionsController.h"
#include "widgets/KivAction.h"

#include <QApplication>
#include <QDockWidget>
#include <QFileInfo>
#include <QHelpEvent>
#include <QMainWindow>
#include <QToolBar>
#include <QToolTip>
#include <QUrl>

namespace {

// A help command whose document the desktop cannot open says so.
void ReportNotOpened(const char* aFormat, const QString& aName)
{
    MessageDlg(Format(QString::fromLatin1(aFormat), {aName}), mtError, mbOK);
}

} // namespace

THelpOptionsController::THelpOptionsController(QMainWindow* aMainWindow, TActionsController& aActions,
                                               const TMainPartners& aPartners)
    : fMainWindow(aMainWindow), fActions(aActions), fPartners(aPartners)
{
    aActions.acOptionShowTooltips->OnExecute = [this](QObject* Sender) { acOptionShowTooltipsExecute(Sender); };
    aActions.acOptionShowToolBar->OnExecute = [this](QObject* Sender) { acOptionShowToolBarExecute(Sender); };
    aActions.acHelpDoc->OnExecute = [this](QObject* Sender) { acHelpDocExecute(Sender); };
    aActions.acHelpHomePage->OnExecute = [this](QObject* Sender) { acHelpHomePageExecute(Sender); };
    aActions.acHelpMail->OnExecute = [this](QObject* Sender) { acHelpMailExecute(Sender); };
    aActions.acHelpAbout->OnExecute = [this](QObject* Sender) { acHelpAboutExecute(Sender); };
    // The filter is installed on the application rather than on the window, so tool windows and
    // dialogs pass it too; the destructor removes it.
    qApp->installEventFilter(this);
}

THelpOptionsController::~THelpOptionsController()
{
    qApp->removeEventFilter(this);
}

void THelpOptionsController::SetShowTooltips(bool bShow)
{
    fActions.acOptionShowTooltips->SetChecked(bShow);
    fbShowHint = bShow;
}

void THelpOptionsController::SetShowToolbar(bool bShow)
{
    fActions.acOptionShowToolBar->SetChecked(bShow);
    fActions.ToolBar1->setVisible(bShow);
}

void THelpOptionsController::acOptionShowTooltipsExecute(QObject*)
{
    // Flips the check mark and the hint flag together, then stores the resulting state.
    SetShowTooltips(!fActions.acOptionShowTooltips->Checked());
    TRegIO::Instance().FbMainShowTooltips = fActions.acOptionShowTooltips->Checked();
}

void THelpOptionsController::acOptionShowToolBarExecute(QObject*)
{
    SetShowToolbar(fActions.acOptionShowToolBar->Checked());
    // The stored value is read back from the tool bar's visibility, not from the action.
    TRegIO::Instance().FbMainViewToolbar = !fActions.ToolBar1->isHidden();
}

void THelpOptionsController::acHelpDocExecute(QObject*)
{
    // The help file sits beside the executable, and its name is the executable's name with the
    // extension replaced.
    const QString sHelpFile = ChangeFileExt(AppPaths::ExeName(), QStringLiteral("G.chm"));
    // The desktop would take a missing file too, and tell only its error output.
    if (!QFileInfo(sHelpFile).isFile() || !UrlOpener().OpenUrl(QUrl::fromLocalFile(sHelpFile)))
        ReportNotOpened("Help file \"%s\" cannot be opened!", sHelpFile);
}

void THelpOptionsController::acHelpHomePageExecute(QObject*)
{
    const QString sHomePage = QString::fromLatin1(cHomePage);
    if (!UrlOpener().OpenUrl(QUrl(sHomePage)))
        ReportNotOpened("Home page \"%s\" cannot be opened!", sHomePage);
}

void THelpOptionsController::acHelpMailExecute(QObject*)
{
    const QUrl mail(QString::fromLatin1(cMailAddress));
    if (!UrlOpener().OpenUrl(mail))
        ReportNotOpened("E-mail to \"%s\" cannot be opened!", mail.path());
}

void THelpOptionsController::acHelpAboutExecute(QObject*)
{
    fPartners.AboutWindow->ShowModal();
}

bool THelpOptionsController::IsMainWindowControl(const QWidget* aWidget) const
{
    // Walks up the parents. Reaching the main window first means it is the window's own control;
    // meeting a dock widget first means it belongs to a tool window, whose tips stay.
    for (const QWidget* w = aWidget; w; w = w->parentWidget()) {
        if (w == fMainWindow)
            return true;
        if (qobject_cast<const QDockWidget*>(w))
            return false;
    }
    return false;
}

bool THelpOptionsController::eventFilter(QObject* aWatched, QEvent* aEvent)
{
    if (aEvent->type() != QEvent::ToolTip || !aWatched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(aWatched);
    // Returning true swallows the event, so no tip appears; a widget whose show-hint property is
    // set keeps its tip anyway.
    if (!fbShowHint && IsMainWindowControl(widget) && !widget->property(cShowHintProperty).toBool())
        return true;
    if (fiHintHidePause > 0 && !widget->toolTip().isEmpty()) {
        // Qt is asked to show the tip here with the chosen duration, and the event is consumed so
        // the default tip does not follow.
        QToolTip::showText(static_cast<QHelpEvent*>(aEvent)->globalPos(), widget->toolTip(), widget, QRect(),
                           fiHintHidePause);
        return true;
    }
    return false;
}
