#include "shell/HelpOptionsController.h"

#include "core/AppPaths.h"
#include "core/RegIO.h"
#include "platform/UrlOpener.h"
#include "shell/ActionsController.h"
#include "widgets/KivAction.h"

#include <QApplication>
#include <QDockWidget>
#include <QHelpEvent>
#include <QMainWindow>
#include <QToolBar>
#include <QToolTip>
#include <QUrl>

THelpOptionsController::THelpOptionsController(QMainWindow* aMainWindow, TActionsController& aActions)
    : fMainWindow(aMainWindow), fActions(aActions)
{
    aActions.acOptionShowTooltips->OnExecute = [this](QObject* Sender) { acOptionShowTooltipsExecute(Sender); };
    aActions.acOptionShowToolBar->OnExecute = [this](QObject* Sender) { acOptionShowToolBarExecute(Sender); };
    aActions.acHelpDoc->OnExecute = [this](QObject* Sender) { acHelpDocExecute(Sender); };
    aActions.acHelpHomePage->OnExecute = [this](QObject* Sender) { acHelpHomePageExecute(Sender); };
    aActions.acHelpMail->OnExecute = [this](QObject* Sender) { acHelpMailExecute(Sender); };
    aActions.acHelpAbout->OnExecute = [this](QObject* Sender) { acHelpAboutExecute(Sender); };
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
    SetShowTooltips(!fActions.acOptionShowTooltips->Checked());
    TRegIO::Instance().FbMainShowTooltips = fActions.acOptionShowTooltips->Checked();
}

void THelpOptionsController::acOptionShowToolBarExecute(QObject*)
{
    SetShowToolbar(fActions.acOptionShowToolBar->Checked());
    TRegIO::Instance().FbMainViewToolbar = !fActions.ToolBar1->isHidden();
}

void THelpOptionsController::acHelpDocExecute(QObject*)
{
    UrlOpener().OpenUrl(QUrl::fromLocalFile(ChangeFileExt(AppPaths::ExeName(), QStringLiteral("G.chm"))));
}

void THelpOptionsController::acHelpHomePageExecute(QObject*)
{
    UrlOpener().OpenUrl(QUrl(QString::fromLatin1(cHomePage)));
}

void THelpOptionsController::acHelpMailExecute(QObject*)
{
    UrlOpener().OpenUrl(QUrl(QString::fromLatin1(cMailAddress)));
}

void THelpOptionsController::acHelpAboutExecute(QObject*)
{
    if (ShowAboutWindow)
        ShowAboutWindow();
}

bool THelpOptionsController::IsMainWindowControl(const QWidget* aWidget) const
{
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
    if (!fbShowHint && IsMainWindowControl(widget) && !widget->property(cShowHintProperty).toBool())
        return true;
    if (fiHintHidePause > 0 && !widget->toolTip().isEmpty()) {
        QToolTip::showText(static_cast<QHelpEvent*>(aEvent)->globalPos(), widget->toolTip(), widget, QRect(),
                           fiHintHidePause);
        return true;
    }
    return false;
}
