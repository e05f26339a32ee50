#pragma once
#include <QPointer>

#include "commands/formCommander.h"

// Makes the commander, the first tool window, and joins it to the main
// window: its sends go to the port, it sees the main window's keys first,
// and its Show action shows it where it is.
class TActionsController;
class TDockLayoutController;
class TPortController;
struct TToolWindows;

class TCommanderController {
public:
    TCommanderController(TActionsController& aActions, TDockLayoutController& aDockLayout,
                         TPortController& aPortControl, TToolWindows& aWindows);

    TfrmCommander* Commander() const { return ffrmCommander.data(); }

private:
    QPointer<TfrmCommander> ffrmCommander;
};
