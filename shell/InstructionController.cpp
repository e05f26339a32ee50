/*
 * Carries out the main window's instruction words: the window state, monitor comments and the
 * port. Each word is tried in turn, and any word it does not know raises an error.
 */
#include "shell/InstructionController.h"

#include "core/MsgExceptions.h"
#include "platform/SysWindow.h"
#include "ports/formPort.h"
#include "shell/DataDistribution.h"
#include "shell/PortLifecycleController.h"

#include <QWidget>

TInstructionController::TInstructionController(QWidget* aMainWindow, TDataDistribution& aDistribution,
                                               TPortLifecycleController& aPort)
    : fMainWindow(aMainWindow), fDistribution(aDistribution), fPort(aPort)
{
}

bool TInstructionController::PerformInstruction(const QString& sStatement)
{
    // The first three words match as prefixes, so text after them is ignored or, for MC:, taken as
    // the comment.
    if (sStatement.startsWith(QLatin1String("ShowOnTop"))) {
        if (fMainWindow->isMinimized()) {
            fMainWindow->setWindowState(fMainWindow->windowState() & ~Qt::WindowMinimized);
            fMainWindow->show();
        }
        ForceForegroundWindow(fMainWindow);
        return true;
    }
    if (sStatement.startsWith(QLatin1String("Minimize"))) {
        fMainWindow->showMinimized();
        return true;
    }
    if (sStatement.startsWith(QLatin1String("MC:"))) {
        fDistribution.AddMonitorComment(sStatement.mid(3));
        return true;
    }
    if (sStatement == QLatin1String("OpenPort")) {
        fPort.OpenAndConnectPort(true);
        return true;
    }
    if (sStatement == QLatin1String("ClosePort")) {
        // Without a port nothing happens, yet the word counts as done; otherwise sending stops
        // before the port closes.
        if (fPort.Port()) {
            fPort.StopSequenceSending();
            fPort.OpenAndConnectPort(false);
        }
        return true;
    }
    if (sStatement.startsWith(QLatin1String("InstructPort:")))
        return fPort.Port() && fPort.Port()->InstructDevice(sStatement.mid(13), false);
    throw EMsg(QStringLiteral("Unknown instruction \"%s\" ignored!"), {MsgValue(sStatement)}, 0x010600, 0);
}
