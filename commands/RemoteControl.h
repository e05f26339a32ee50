#pragma once
// The remote-control keypad behind an FTDI adapter: its key codes,
// translated, go to the commander first and to the macro with that remote
// key id otherwise.
#include "commands/CmdListKeys.h"
#include "commands/CommandInterfaces.h"
#include "platform/RemoteKeypad.h"

#include <QObject>
#include <functional>
#include <memory>
#include <vector>


class TRemoteControl : public IRemoteControl {
public:
    using TPerform = std::function<bool(int iKeyId)>;
    using TMakeKeypad = std::function<std::unique_ptr<IRemoteKeypad>()>;
    // aDelay: the stored double-key delay, signed; kept within 0..1000 ms.
    TRemoteControl(TMakeKeypad aMakeKeypad, qint64 aDelay, TPerform aPerformRemote, TPerform aPerformMacro);
    ~TRemoteControl() override;

    // Opens the adapter named by its description at 9600 8N1.
    bool Init(const QString& sDevice) override;
    void Release() override { ReleaseDevice(); }
    void ReleaseDevice();
    bool DeviceOpen() const;
    unsigned DoubleKeyDelay() const { return fnDoubleKeyDelay; }

    // The device's notification: reads and dispatches what waits. A call
    // for another device, or one that arrives while a key is handled (a
    // macro may run a nested loop), does nothing.
    void DeviceRxData(IRemoteKeypad* aSender);
    // Released devices not yet freed (see ReleaseDevice).
    int RetiredDevices() const { return int(fRetired.size()); }

private:
    TMakeKeypad fMakeKeypad;
    std::unique_ptr<IRemoteKeypad> fDevice;
    unsigned fnDoubleKeyDelay;
    TRemoteKeyTranslator fTranslator;
    TPerform fPerformRemote;
    TPerform fPerformMacro;
    bool fbHandling = false;
    // A device released while its own key is handled (a macro reopened or
    // released it) is freed from the event loop once that key is done:
    // the handler's callers still run on it.
    std::vector<std::unique_ptr<IRemoteKeypad>> fRetired;
    QObject fDeferred;
};
