#pragma once
// The port's life in the main window: choosing the port kind, opening and
// closing with the port-event macros around it, the settings dialog, the
// status the port reports and sending to it.
#include "ports/PortItemSource.h"
#include "ports/PortKinds.h"

#include <QByteArray>
#include <QString>

class QObject;
class QWidget;
class TActionsController;
class TDataDistribution;
class TKivAction;
class TStatusPanelsController;
class TfrmPort;
struct TMainPartners;

class TPortLifecycleController {
public:
    // Handles the port actions of aActions; port forms are made with
    // aMainWindow as owner.
    TPortLifecycleController(QWidget* aMainWindow, TActionsController& aActions, TStatusPanelsController& aStatus,
                             TDataDistribution& aDistribution, const TMainPartners& aPartners);
    ~TPortLifecycleController();
    TPortLifecycleController(const TPortLifecycleController&) = delete;
    TPortLifecycleController& operator=(const TPortLifecycleController&) = delete;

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
    // The commander's running sequence stops; True when one ran.
    bool StopSequenceSending();
    // Closing the main window: the sequence stops, the port closes, no macros.
    void StopSequenceAndClosePort();
    void FreePortForm();
    void acPortPropertiesExecute(QObject* Sender);
    void PortStatusChanged(QObject* Sender);
    void SendToPort(QObject* aSender, const QByteArray& aStream);

private:
    void PerformPortEvent(const char* aMacroName);
    TfrmPort* DetachPortForm();

    QWidget* fMainWindow;
    TActionsController& fActions;
    TStatusPanelsController& fStatus;
    TDataDistribution& fDistribution;
    const TMainPartners& fPartners;
    TfrmPort* ffrmPort = nullptr;
    // The status last reported by ffrmPort. Forms report after every opening
    // and closing, also when nothing changed; the monitors mark only changes.
    EPortStatus fLastStatus = psClosed;
};
