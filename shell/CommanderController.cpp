/*
 * Creates the commander as a hidden, floating dock widget of the dock panel and registers it among
 * the tool windows. It then routes its sends to the port, forwards the port's shortcut hook to it,
 * and makes the Show action display it in place.
 */
#include "shell/CommanderController.h"

#include "commands/formCommander.h"
#include "shell/ActionsController.h"
#include "shell/DockLayoutController.h"
#include "shell/PortController.h"
#include "widgets/KivAction.h"

#include <QMainWindow>

TCommanderController::TCommanderController(TActionsController& aActions, TDockLayoutController& aDockLayout,
                                           TPortController& aPortControl, TToolWindows& aWindows)
{
    // A floating dock widget of the dock panel, as every tool window.
    ffrmCommander = new TfrmCommander(aDockLayout.Panel);
    ffrmCommander->setFloating(true);
    ffrmCommander->hide();
    aWindows.ffrmCommander = ffrmCommander;

    // The port and dock controllers are captured by reference, so they must outlive these
    // handlers.
    ffrmCommander->OnSend = [&aPortControl](QObject* aSender, const QByteArray& aStream) {
        aPortControl.SendToPort(aSender, aStream);
    };
    aPortControl.fPortLinks.CommanderShortCut = [this](QKeyEvent* Msg, bool& Handled) {
        // The QPointer becomes null once the commander is destroyed, and forwarding then stops.
        if (ffrmCommander)
            ffrmCommander->FormShortCut(Msg, Handled);
    };
    aActions.acCmdShow->OnExecute = [this, &aDockLayout](QObject*) {
        aDockLayout.ShowToolWindow(ffrmCommander.data(), TShowPlacement::AsIs);
    };
}
