#pragma once
// The remote control device that the project names: opened through the
// FTDI driver, shown in its status panel, set by its action, and the keys
// it reports handed to the commander.
#include <QString>

class QObject;
class TActionsController;
class TStatusPanelsController;
struct TMainPartners;

class TRemoteControlController {
public:
    TRemoteControlController(TActionsController& aActions, TStatusPanelsController& aStatus,
                             const TMainPartners& aPartners);

    // An empty name releases the device and hides the panel.
    void SetRemoteControl(const QString& sDevice);
    void acCmdSpecifyRcInterfaceExecute(QObject* Sender);
    // A remote key's command; False when it has none.
    bool PerformRemote(int iKeyId);

private:
    TStatusPanelsController& fStatus;
    const TMainPartners& fPartners;
};
