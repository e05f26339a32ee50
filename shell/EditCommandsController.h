#pragma once
// Cut, copy and paste of the main window: a string grid that is not
// editing takes its current cell, the commander its focused command, and
// any other focused control the command itself.
#include <QString>
#include <functional>

class QObject;
class TActionsController;

class TEditCommandsController {
public:
    // Handles EditCut1, EditCopy1 and EditPaste1 of aActions.
    explicit TEditCommandsController(TActionsController& aActions);

    void EditCut1Execute(QObject* Sender);
    void EditCopy1Execute(QObject* Sender);
    void EditPaste1Execute(QObject* Sender);

    // The commander's EditCopy (True with the definition of its focused
    // command) and EditPaste (True when it took the text); empty: it has
    // nothing.
    std::function<bool(QString& sText)> CommanderEditCopy;
    std::function<bool(const QString& sText)> CommanderEditPaste;
};
