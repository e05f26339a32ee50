/*
 * Drives the port form's life from the main window's actions. It reaches the commander, the
 * macros, the FTDI driver and the interpreter through the TMainPartners partners. Selecting a kind
 * creates the new form before the old one is closed and detached, then wires the new one to the
 * status panels, the distribution and the macros. fLastStatus holds the last status that was
 * reported, so open and close markers go to the distribution only when the status really changes.
 * ffrmPort is the single current form, and DetachPortForm is the only place that clears it.
 */
#include "shell/PortLifecycleController.h"

#include "core/Dialogs.h"
#include "core/Format.h"
#include "core/MsgExceptions.h"
#include "core/Settings.h"
#include "ports/formPort.h"
#include "ports/formPortFtdi.h"
#include "ports/formPortSerial.h"
#include "ports/formPortTcpClient.h"
#include "ports/formPortTcpLoop.h"
#include "ports/formPortTcpServer.h"
#include "ports/formPortUdp.h"
#include "shell/ActionsController.h"
#include "shell/DataDistribution.h"
#include "shell/Partners.h"
#include "shell/StatusPanelsController.h"
#include "widgets/ImageList.h"
#include "widgets/KivAction.h"

#include <QWidget>
#include <memory>
#include <utility>

TPortLifecycleController::TPortLifecycleController(QWidget* aMainWindow, TActionsController& aActions,
                                                   TStatusPanelsController& aStatus, TDataDistribution& aDistribution,
                                                   const TMainPartners& aPartners)
    : fMainWindow(aMainWindow), fActions(aActions), fStatus(aStatus), fDistribution(aDistribution), fPartners(aPartners)
{
    TfrmPortSerial::Register();
    TfrmPortFtdi::Register();
    TfrmPortUdp::Register();
    TfrmPortTcpC::Register();
    TfrmPortTcpS::Register();
    TfrmPortTcpLoop::Register();

    for (const TPortKindInfo& info : PortKinds())
        PortKindAction(info.Kind)->OnExecute = [this](QObject* Sender) { acPortSelectionExecute(Sender); };
    aActions.acPortOpen->OnExecute = [this](QObject* Sender) { acPortOpenExecute(Sender); };
    aActions.acPortProperties->OnExecute = [this](QObject* Sender) { acPortPropertiesExecute(Sender); };
}

TPortLifecycleController::~TPortLifecycleController()
{
    FreePortForm();
}

bool TPortLifecycleController::FtdiDriverAvailable() const
{
    // Goes through the FtdiDriver partner on each call.
    return fPartners.FtdiDriver->Available();
}

void TPortLifecycleController::ShowFtdiAvailability()
{
    if (FtdiDriverAvailable())
        return;
    fActions.acPortFtdi->SetCaption(QStringLiteral("USB FTDI (Driver not installed!)"));
    fActions.acPortFtdi->SetEnabled(false);
}

TKivAction* TPortLifecycleController::PortKindAction(EPortKind aKind) const
{
    switch (aKind) {
    case epkSerial:
        return fActions.acPortSerial;
    case epkFtdi:
        return fActions.acPortFtdi;
    case epkUdp:
        return fActions.acPortUdp;
    case epkTcpClient:
        return fActions.acTcpIpClient;
    case epkTcpServer:
        return fActions.acTcpIpServer;
    case epkTcpLoop:
        return fActions.acTcpIpLoop;
    }
    return nullptr;
}

void TPortLifecycleController::SelectPortKind(EPortKind aKind)
{
    acPortSelectionExecute(PortKindAction(aKind));
}

void TPortLifecycleController::SelectPortKind(const QString& sInterfaceType)
{
    for (EPortKind kind : {epkFtdi, epkUdp, epkTcpLoop, epkTcpClient, epkTcpServer}) {
        if (sInterfaceType == PortKindInfo(kind).InterfaceType) {
            SelectPortKind(kind);
            return;
        }
    }
    SelectPortKind(epkSerial);
}

bool TPortLifecycleController::StopSequenceSending()
{
    return fPartners.Commander->StopSequenceSending();
}

void TPortLifecycleController::PerformPortEvent(const char* aMacroName)
{
    fPartners.Macros->Perform(QString::fromLatin1(aMacroName));
}

TfrmPort* TPortLifecycleController::DetachPortForm()
{
    TfrmPort* port = ffrmPort;
    ffrmPort = nullptr;
    // The distribution hears PortGoes before it loses the transport.
    fDistribution.PortGoes();
    fDistribution.SetPort(nullptr);
    if (port) {
        // A released form says nothing more to this window.
        port->FOnStatusChanged = nullptr;
        port->FOnStatusBarUpdate = nullptr;
        port->FOnDataGrade = nullptr;
    }
    return port;
}

void TPortLifecycleController::FreePortForm()
{
    delete DetachPortForm();
}

void TPortLifecycleController::StopSequenceAndClosePort()
{
    // Also without a port: no sequence may outlive the closing.
    StopSequenceSending();
    if (!ffrmPort)
        return;
    ffrmPort->OpenAndConnect(false);
}

void TPortLifecycleController::acPortSelectionExecute(QObject* Sender)
{
    int kind = -1;
    for (const TPortKindInfo& info : PortKinds()) {
        if (Sender && Sender == PortKindAction(info.Kind))
            kind = int(info.Kind);
    }

    // Checked before anything changes, so the current port stays as it is.
    if (kind == epkFtdi && !FtdiDriverAvailable()) {
        MessageDlg(QStringLiteral("FTDI driver not installed!"), mtError, mbOK);
        return;
    }
    // Made before the old form goes, so that a kind this build lacks
    // leaves everything as it was.
    std::unique_ptr<TfrmPort> created;
    if (kind >= 0) {
        created.reset(CreatePortForm(EPortKind(kind), fMainWindow));
        if (!created) {
            const QString& name = PortKindInfo(EPortKind(kind)).InterfaceType;
            MessageDlg(Format(QStringLiteral("Port \"%s\" not available!"), {name}), mtError, mbOK);
            return;
        }
    }

    // The old form is closed while it is still ffrmPort, so a status report from that close still
    // reaches PortStatusChanged; after that, the status callback is removed.
    if (ffrmPort) {
        StopSequenceSending();
        ffrmPort->OpenAndConnect(false);
        ffrmPort->FOnStatusChanged = nullptr;
        fActions.acPortOpen->SetImageIndex(cImgPortClosed);
        // Later: the form may be on the call stack (a box it shows, a macro
        // it started).
        if (TfrmPort* old = DetachPortForm()) {
            old->hide();
            old->deleteLater();
        }
    }

    for (const TPortKindInfo& info : PortKinds())
        PortKindAction(info.Kind)->SetChecked(false);

    // An unknown sender ends up with no port and no stored kind, because the old form is already
    // gone.
    if (kind < 0) {
        TSetting::Instance().SetInterfaceType(QString());
        throw EMsg(0x010300, 0);
    }

    TfrmPort* port = created.release();
    // The form gets the Macros partner itself, not the macro dialog.
    port->UseMacros(fPartners.Macros);
    port->FOnStatusBarUpdate = [this](const QString& S) { fStatus.PortStatusBarUpdate(S); };
    port->FOnStatusChanged = [this](QObject* aSender) { PortStatusChanged(aSender); };
    port->FOnDataGrade = [this](QObject* aSender, EDataGrade aSignal) { fStatus.PortDataGrade(aSender, aSignal); };
    ffrmPort = port;
    // Seeded from the new form, so the first report compares against this form's own status, not
    // the previous form's.
    fLastStatus = port->Status();
    fDistribution.SetPort(&port->Transport());
    port->LoadSettings();
    PortKindAction(EPortKind(kind))->SetChecked(true);
    fActions.acPortOpen->SetImageIndex(cImgPortClosed);
    TSetting::Instance().SetInterfaceType(PortKindInfo(EPortKind(kind)).InterfaceType);
    fStatus.Update();
}

void TPortLifecycleController::acPortOpenExecute(QObject*)
{
    if (!ffrmPort)
        return;
    // Each step reads ffrmPort afresh: a macro may have chosen another kind.
    if (ffrmPort->Status() >= psWaiting) {
        StopSequenceSending();
        PerformPortEvent("PortEvent_BeforeClose");
        OpenAndConnectPort(false);
        PerformPortEvent("PortEvent_AfterClose");
    } else {
        PerformPortEvent("PortEvent_BeforeOpen");
        OpenAndConnectPort(true);
        PerformPortEvent("PortEvent_AfterOpen");
    }
}

bool TPortLifecycleController::OpenAndConnectPort(bool bOpen)
{
    if (!ffrmPort)
        return false;
    ffrmPort->OpenAndConnect(bOpen);
    return true;
}

void TPortLifecycleController::acPortPropertiesExecute(QObject*)
{
    if (!ffrmPort)
        return;
    StopSequenceSending();
    ffrmPort->OpenAndConnect(false);
    // The port is closed first, then its settings are shown modally.
    ffrmPort->exec();
}

void TPortLifecycleController::PortStatusChanged(QObject*)
{
    if (!ffrmPort)
        throw EMsg(0x010400, 0);
    const EPortStatus status = ffrmPort->Status();
    // changed is true only when the status differs from the last report; a second psClosed report
    // in a row adds no second close marker.
    const bool changed = status != std::exchange(fLastStatus, status);
    switch (status) {
    case psClosed:
        fActions.acPortOpen->SetImageIndex(cImgPortClosed);
        // After what the port received before it closed.
        if (changed)
            fDistribution.PortMarker(emcClosePort);
        break;
    case psOpen:
        fActions.acPortOpen->SetImageIndex(cImgPortOpen);
        // The interpreter is reset on each open report, repeated ones included.
        fPartners.Interpreter->Reset();
        if (changed)
            fDistribution.PortMarker(emcOpenPort);
        break;
    default:
        fActions.acPortOpen->SetImageIndex(cImgPortWaiting);
        break;
    }
    fStatus.Update();
}

void TPortLifecycleController::SendToPort(QObject*, const QByteArray& aStream)
{
    // The monitors are told of a new command even when there is no port form.
    fDistribution.SetMonitorsState(emcNewCmd);
    if (ffrmPort)
        ffrmPort->Send(aStream);
}
