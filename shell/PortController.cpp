/*
 * Drives the port form's life from the main window's actions. It uses only the std::function links
 * in fPortLinks, each of which may be empty. Selecting a kind creates the new form first, then
 * closes and detaches the old one, then wires the new one's callbacks to the status panels and the
 * data distribution. Open and close run the port-event macros around them, and macro instructions
 * and keys reach the port through this class. ffrmPort is the single current form; DetachPortForm
 * is the only place that clears it and cuts the form's callbacks.
 */
#include "shell/PortController.h"

#include "core/Dialogs.h"
#include "core/Format.h"
#include "core/MsgExceptions.h"
#include "core/Settings.h"
#include "platform/SysWindow.h"
#include "ports/formPort.h"
#include "ports/formPortSerial.h"
#include "ports/formPortTcpClient.h"
#include "ports/formPortTcpLoop.h"
#include "ports/formPortTcpServer.h"
#include "ports/formPortUdp.h"
#include "shell/ActionsController.h"
#include "shell/DataDistribution.h"
#include "shell/StatusPanelsController.h"
#include "widgets/ImageList.h"
#include "widgets/KivAction.h"

#include <QKeyEvent>
#include <QWidget>
#include <memory>

namespace {

// The keypad keys' Windows virtual key codes, which the commander's
// keypad slots go by.
constexpr int VK_NUMPAD0 = 0x60;
constexpr int VK_SEPARATOR = 0x6C;
constexpr int VK_DECIMAL = 0x6E;

// The virtual key of a numeric keypad key, 0 for any other key.
int KeypadVirtualKey(const QKeyEvent* aKey)
{
    // A key without the keypad flag is never a keypad key, even a top-row digit.
    if (!(aKey->modifiers() & Qt::KeypadModifier))
        return 0;
    const int key = aKey->key();
    // For keypad 7, the result is 0x60 + 7 = 0x67.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return VK_NUMPAD0 + (key - Qt::Key_0);
    if (key == Qt::Key_Comma)
        return VK_SEPARATOR;
    if (key == Qt::Key_Period)
        return VK_DECIMAL;
    return 0;
}

} // namespace

TPortController::TPortController(QWidget* aMainWindow, TActionsController& aActions,
                                 TStatusPanelsController& aStatus, TDataDistribution& aDistribution)
    : fMainWindow(aMainWindow), fActions(aActions), fStatus(aStatus), fDistribution(aDistribution)
{
    // Only the registered kinds can be created by CreatePortForm; for any other kind it returns
    // null, and the selection reports the port as not available.
    TfrmPortSerial::Register();
    TfrmPortUdp::Register();
    TfrmPortTcpC::Register();
    TfrmPortTcpS::Register();
    TfrmPortTcpLoop::Register();

    // All kind actions share one handler, which works out the kind from which action sent it.
    for (const TPortKindInfo& info : PortKinds())
        PortKindAction(info.Kind)->OnExecute = [this](QObject* Sender) { acPortSelectionExecute(Sender); };
    aActions.acPortOpen->OnExecute = [this](QObject* Sender) { acPortOpenExecute(Sender); };
    aActions.acPortProperties->OnExecute = [this](QObject* Sender) { acPortPropertiesExecute(Sender); };
    aActions.acCmdSpecifyRcInterface->OnExecute = [this](QObject* Sender) {
        acCmdSpecifyRcInterfaceExecute(Sender);
    };
}

TPortController::~TPortController()
{
    FreePortForm();
}

bool TPortController::FtdiDriverAvailable() const
{
    // An empty link counts as no driver.
    return fPortLinks.FtdiDriverAvailable && fPortLinks.FtdiDriverAvailable();
}

void TPortController::ShowFtdiAvailability()
{
    if (FtdiDriverAvailable())
        return;
    fActions.acPortFtdi->SetCaption(QStringLiteral("USB FTDI (Driver not installed!)"));
    fActions.acPortFtdi->SetEnabled(false);
}

TKivAction* TPortController::PortKindAction(EPortKind aKind) const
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

void TPortController::SelectPortKind(EPortKind aKind)
{
    // A kind without an action gives a null sender, which acPortSelectionExecute rejects with EMsg
    // 0x010300.
    acPortSelectionExecute(PortKindAction(aKind));
}

void TPortController::SelectPortKind(const QString& sInterfaceType)
{
    // Serial is the fallback, so an empty or unknown string also selects it.
    for (EPortKind kind : {epkFtdi, epkUdp, epkTcpLoop, epkTcpClient, epkTcpServer}) {
        if (sInterfaceType == PortKindInfo(kind).InterfaceType) {
            SelectPortKind(kind);
            return;
        }
    }
    SelectPortKind(epkSerial);
}

bool TPortController::StopSequenceSending()
{
    // False when the commander link is empty.
    return fPortLinks.StopSequenceSending && fPortLinks.StopSequenceSending();
}

void TPortController::PerformPortEvent(const char* aMacroName)
{
    // The name is passed as Latin-1; with no macro link, the event is skipped.
    if (fPortLinks.PerformMacro)
        fPortLinks.PerformMacro(QString::fromLatin1(aMacroName));
}

TfrmPort* TPortController::DetachPortForm()
{
    TfrmPort* port = ffrmPort;
    ffrmPort = nullptr;
    // The distribution drops the transport here, so it no longer refers to a form that is about to
    // be deleted.
    fDistribution.SetPort(nullptr);
    if (port) {
        // A released form says nothing more to this window.
        port->FOnStatusChanged = nullptr;
        port->FOnStatusBarUpdate = nullptr;
        port->FOnDataGrade = nullptr;
    }
    return port;
}

void TPortController::FreePortForm()
{
    // With no form, DetachPortForm returns null and the delete does nothing.
    delete DetachPortForm();
}

void TPortController::StopSequenceAndClosePort()
{
    // Without a port form, nothing runs, not even the sequence stop.
    if (!ffrmPort)
        return;
    StopSequenceSending();
    ffrmPort->OpenAndConnect(false);
}

void TPortController::acPortSelectionExecute(QObject* Sender)
{
    // kind stays -1 when Sender is null or is not one of the kind actions.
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

    // All kind actions are unchecked, and only the new kind is checked below.
    for (const TPortKindInfo& info : PortKinds())
        PortKindAction(info.Kind)->SetChecked(false);

    // An unknown sender ends up with no port and no stored kind. The old form is already gone at
    // this point.
    if (kind < 0) {
        TSetting::Instance().SetInterfaceType(QString());
        throw EMsg(0x010300, 0);
    }

    // Ownership passes from the unique_ptr to ffrmPort. The form is freed later by FreePortForm,
    // or by deleteLater when another kind replaces it.
    TfrmPort* port = created.release();
    port->FOnStatusBarUpdate = [this](const QString& S) { fStatus.PortStatusBarUpdate(S); };
    port->FOnStatusChanged = [this](QObject* aSender) { PortStatusChanged(aSender); };
    port->FOnDataGrade = [this](QObject* aSender, EDataGrade aSignal) { fStatus.PortDataGrade(aSender, aSignal); };
    ffrmPort = port;
    // The distribution gets the transport before LoadSettings runs.
    fDistribution.SetPort(&port->Transport());
    port->LoadSettings();
    PortKindAction(EPortKind(kind))->SetChecked(true);
    fActions.acPortOpen->SetImageIndex(cImgPortClosed);
    // The stored InterfaceType is what SelectPortKind(QString) matches when a project is loaded.
    TSetting::Instance().SetInterfaceType(PortKindInfo(EPortKind(kind)).InterfaceType);
    fStatus.Update();
}

void TPortController::acPortOpenExecute(QObject*)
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

bool TPortController::OpenAndConnectPort(bool bOpen)
{
    if (!ffrmPort)
        return false;
    ffrmPort->OpenAndConnect(bOpen);
    return true;
}

void TPortController::acPortPropertiesExecute(QObject*)
{
    if (!ffrmPort)
        return;
    StopSequenceSending();
    ffrmPort->OpenAndConnect(false);
    // The port is closed first, then its settings are shown modally.
    ffrmPort->exec();
}

void TPortController::PortStatusChanged(QObject*)
{
    // A status report that arrives with no current form raises EMsg 0x010400.
    if (!ffrmPort)
        throw EMsg(0x010400, 0);
    switch (ffrmPort->Status()) {
    case psClosed:
        fActions.acPortOpen->SetImageIndex(cImgPortClosed);
        // After what the port received before it closed.
        fDistribution.PortMarker(emcClosePort);
        break;
    case psOpen:
        fActions.acPortOpen->SetImageIndex(cImgPortOpen);
        // The interpreter is reset on each open report, before the open marker is added.
        if (fPortLinks.ResetInterpreter)
            fPortLinks.ResetInterpreter();
        fDistribution.PortMarker(emcOpenPort);
        break;
    default:
        fActions.acPortOpen->SetImageIndex(cImgPortWaiting);
        break;
    }
    fStatus.Update();
}

void TPortController::SendToPort(QObject*, const QByteArray& aStream)
{
    // The monitors are told of a new command even when there is no port form.
    fDistribution.SetMonitorsState(emcNewCmd);
    if (ffrmPort)
        ffrmPort->Send(aStream);
}

bool TPortController::PerformInstruction(const QString& sStatement)
{
    // Prefix matches, so any text after the word is ignored.
    if (sStatement.startsWith(QLatin1String("ShowOnTop"))) {
        if (fMainWindow->isMinimized()) {
            // Only the minimized bit is cleared, so a maximized state survives the restore.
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
        // "MC:note" adds the comment "note".
        fDistribution.AddMonitorComment(sStatement.mid(3));
        return true;
    }
    // Exact match; without a form, OpenAndConnectPort does nothing and the instruction still
    // counts as done.
    if (sStatement == QLatin1String("OpenPort")) {
        OpenAndConnectPort(true);
        return true;
    }
    if (sStatement == QLatin1String("ClosePort")) {
        if (ffrmPort) {
            StopSequenceSending();
            OpenAndConnectPort(false);
        }
        return true;
    }
    if (sStatement.startsWith(QLatin1String("InstructPort:")))
        return ffrmPort && ffrmPort->InstructDevice(sStatement.mid(13), false);
    // Any other statement raises EMsg 0x010600 with the statement in the text.
    throw EMsg(QStringLiteral("Unknown instruction \"%s\" ignored!"), {sStatement}, 0x010600, 0);
}

bool TPortController::PerformRemote(int iKeyId)
{
    return fPortLinks.PerformRemote && fPortLinks.PerformRemote(iKeyId);
}

bool TPortController::PerformMacroByKey(int iKeyId)
{
    return fPortLinks.PerformMacroByKey && fPortLinks.PerformMacroByKey(iKeyId);
}

void TPortController::FormShortCut(QKeyEvent* Msg, bool& Handled)
{
    // The commander sees the key first; if it sets Handled, the keys below are skipped.
    if (fPortLinks.CommanderShortCut)
        fPortLinks.CommanderShortCut(Msg, Handled);
    if (Handled)
        return;
    const int key = Msg->key();
    if (key == Qt::Key_Pause) {
        // Only the display stops; the distribution goes on as it was.
        fDistribution.SetMonitorsState(emcStopDisplay);
        Handled = true;
    } else if (key == Qt::Key_Escape) {
        // Esc counts as handled only when a sequence was actually stopped.
        Handled = StopSequenceSending();
    } else if (const int vk = KeypadVirtualKey(Msg)) {
        // Keypad keys are sent only while Scroll Lock is on; otherwise Handled stays false.
        if (fStatus.ScrlOn())
            Handled = fPortLinks.SendKey && fPortLinks.SendKey(vk);
    } else if (key == Qt::Key_ScrollLock) {
        // Scroll Lock is never marked handled, so the key still reaches the rest of the routing.
        fStatus.UpdateScrollLockState(true);
        if (fPortLinks.ShowCmdList)
            fPortLinks.ShowCmdList(fStatus.ScrlOn());
    }
}

void TPortController::SetRemoteControl(const QString& sDevice)
{
    // An empty description releases the device and shows the remote as closed.
    if (sDevice.isEmpty()) {
        if (fPortLinks.RemoteRelease)
            fPortLinks.RemoteRelease();
        fStatus.ShowRemoteControl(false, cImgRemoteClosed);
        return;
    }
    // The remote shows as open only when the FTDI driver is there and RemoteInit succeeds.
    const bool bOpen = FtdiDriverAvailable() && fPortLinks.RemoteInit && fPortLinks.RemoteInit(sDevice);
    fStatus.ShowRemoteControl(true, bOpen ? cImgRemoteOpen : cImgRemoteClosed);
}

void TPortController::acCmdSpecifyRcInterfaceExecute(QObject*)
{
    TSetting& settings = TSetting::Instance();
    QString sDevice = settings.CmdRemoteControl();
    // On cancel, the stored value is restored, and that value is stored and applied again.
    if (!Dialogs().InputQuery(QStringLiteral("Set Remote Control"), QStringLiteral("Enter interface description:"),
                              sDevice))
        sDevice = settings.CmdRemoteControl();
    settings.SetCmdRemoteControl(sDevice);
    SetRemoteControl(sDevice);
}
