#pragma once
// The main window's instruction words, which macros, the byte interpreter
// and the remote control hand over: bringing the window to the front,
// minimising it, a monitor comment, opening and closing the port and the
// port's own instructions.
#include <QString>

class QWidget;
class TDataDistribution;
class TPortLifecycleController;

class TInstructionController {
public:
    TInstructionController(QWidget* aMainWindow, TDataDistribution& aDistribution, TPortLifecycleController& aPort);

    // True when done; an unknown word raises EMsg 0x010600.
    bool PerformInstruction(const QString& sStatement);

private:
    QWidget* fMainWindow;
    TDataDistribution& fDistribution;
    TPortLifecycleController& fPort;
};
