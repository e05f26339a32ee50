#pragma once
// Cut, copy and paste of the main window: a string grid that is not
// editing takes its current cell, the commander its focused command, and
// any other focused control the command itself.
#include <QString>

class QObject;
class TActionsController;
struct TMainPartners;

class TEditCommandsController {
public:
    // Handles EditCut1, EditCopy1 and EditPaste1 of aActions; the commander
    // is followed in aPartners.
    TEditCommandsController(TActionsController& aActions, const TMainPartners& aPartners);

    void EditCut1Execute(QObject* Sender);
    void EditCopy1Execute(QObject* Sender);
    void EditPaste1Execute(QObject* Sender);

private:
    const TMainPartners& fPartners;
};
