#pragma once
// The main window's control of the port: choosing the port kind, opening
// and closing with the port-event macros around it, the settings dialog,
// sending, the instruction words of macros and the byte interpreter, the
// keys that the main window handles itself and the remote control device.
#include "ports/PortKinds.h"

#include <QByteArray>
#include <QString>
#include <functional>

class QKeyEvent;
class QObject;
class QWidget;
class TActionsController;
class TDataDistribution;
class TKivAction;
class TStatusPanelsController;
class TfrmPort;

class TPortController {
public:
    // Handles the port actions of aActions; port forms are made with
    // aMainWindow as owner.
    TPortController(QWidget* aMainWindow, TActionsController& aActions, TStatusPanelsController& aStatus,
                    TDataDistribution& aDistribution);
    ~TPortController();
    TPortController(const TPortController&) = delete;
    TPortController& operator=(const TPortController&) = delete;

    // What port control needs of windows that join later. An empty member
    // is skipped (or answers False).
    struct TPortControlLinks {
        // The macro dialog's Perform: runs the macro of that exact name and
        // returns when it has finished; False when there is no such macro.
        std::function<bool(const QString& sName)> PerformMacro;
        // The same for the first macro with that remote key id (the byte
        // interpreter's macro terms).
        std::function<bool(int iKeyId)> PerformMacroByKey;
        // The commander. SendKey takes a keypad key's Windows virtual key
        // code: 0x60..0x69 digits, 0x6C separator, 0x6E decimal.
        std::function<bool()> StopSequenceSending;
        std::function<void(QKeyEvent* Msg, bool& Handled)> CommanderShortCut;
        std::function<bool(int wKey)> SendKey;
        std::function<void(bool bVisible)> ShowCmdList;
        std::function<bool(int iKeyId)> PerformRemote;
        // The byte interpreter's Reset.
        std::function<void()> ResetInterpreter;
        // The remote control: opens a device (an earlier one is released
        // first; True when open) and releases it.
        std::function<bool(const QString& sDevice)> RemoteInit;
        std::function<void()> RemoteRelease;
        // The FTDI kind's Available: the driver library loads.
        std::function<bool()> FtdiDriverAvailable;
    };
    TPortControlLinks fPortLinks;

    // The port form of the selected kind, or null.
    TfrmPort* Port() const { return ffrmPort; }
    bool FtdiDriverAvailable() const;
    // Marks the FTDI kind unavailable when its driver library is missing.
    void ShowFtdiAvailability();

    // The six port-kind actions; other senders raise EMsg 0x010300.
    void acPortSelectionExecute(QObject* Sender);
    TKivAction* PortKindAction(EPortKind aKind) const;
    void SelectPortKind(EPortKind aKind);
    // The project's stored kind: the first of FTDI, UDP, TCP loop, TCP
    // client and TCP server whose InterfaceType equals it exactly, else serial.
    void SelectPortKind(const QString& sInterfaceType);
    void acPortOpenExecute(QObject* Sender);
    // Opens or closes without the port-event macros ("+OpenPort" and the
    // port instructions); False without a port form.
    bool OpenAndConnectPort(bool bOpen);
    // Closing the main window: the sequence stops, the port closes, no macros.
    void StopSequenceAndClosePort();
    void FreePortForm();
    void acPortPropertiesExecute(QObject* Sender);
    void PortStatusChanged(QObject* Sender);
    void SendToPort(QObject* aSender, const QByteArray& aStream);

    bool PerformInstruction(const QString& sStatement);
    bool PerformRemote(int iKeyId);
    // Starts the macro with that key id; False when none started.
    bool PerformMacroByKey(int iKeyId);
    void FormShortCut(QKeyEvent* Msg, bool& Handled);

    void SetRemoteControl(const QString& sDevice);
    void acCmdSpecifyRcInterfaceExecute(QObject* Sender);

private:
    bool StopSequenceSending();
    void PerformPortEvent(const char* aMacroName);
    TfrmPort* DetachPortForm();

    QWidget* fMainWindow;
    TActionsController& fActions;
    TStatusPanelsController& fStatus;
    TDataDistribution& fDistribution;
    TfrmPort* ffrmPort = nullptr;
};
