// The main window's control of the port: choosing the port kind, opening
// and closing with the port-event macros around it, the settings dialog,
// sending, the instruction words of macros and the byte interpreter, the
// menu functions and keys that the main window handles itself, the remote
// control device and the help command.
#include "shell/formMain.h"

#include "core/AppPaths.h"
#include "core/Dialogs.h"
#include "core/Format.h"
#include "core/MsgExceptions.h"
#include "core/Settings.h"
#include "platform/SysWindow.h"
#include "widgets/ImageList.h"
#include "widgets/KivAction.h"
#include "widgets/KivStatusBar.h"
#include "platform/ScreenInfo.h"
#include "platform/UrlOpener.h"
#include "ports/formPort.h"
#include "ports/formPortSerial.h"
#include "ports/formPortTcpClient.h"
#include "ports/formPortTcpLoop.h"
#include "ports/formPortTcpServer.h"
#include "ports/formPortUdp.h"
#include "shell/DataDistribution.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

namespace {

// The keypad keys' Windows virtual key codes, which the commander's
// keypad slots go by.
constexpr int VK_NUMPAD0 = 0x60;
constexpr int VK_SEPARATOR = 0x6C;
constexpr int VK_DECIMAL = 0x6E;

// The virtual key of a numeric keypad key, 0 for any other key.
int KeypadVirtualKey(const QKeyEvent* aKey)
{
    // Only keys that carry the keypad modifier count, so the digit row of the main keyboard gives
    // 0 and falls through to the later branches of FormShortCut.
    if (!(aKey->modifiers() & Qt::KeypadModifier))
        return 0;
    const int key = aKey->key();
    // Keypad digits map in order onto the virtual key range; keypad 7, for example, gives 0x60 + 7
    // = 0x67.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return VK_NUMPAD0 + (key - Qt::Key_0);
    if (key == Qt::Key_Comma)
        return VK_SEPARATOR;
    if (key == Qt::Key_Period)
        return VK_DECIMAL;
    return 0;
}

// A menu caption with every "&" removed equals aName, ignoring the case of
// ASCII letters only.
bool CaptionMatches(QString aCaption, const QString& aName)
{
    // Accelerator markers go before the length check, so "&File" matches "File" and "FILE".
    aCaption.remove(QLatin1Char('&'));
    if (aCaption.size() != aName.size())
        return false;
    // Only a to z are folded, by subtracting 32; every other character, non-ASCII letters
    // included, must match exactly.
    const auto fold = [](char16_t c) { return char16_t(c >= u'a' && c <= u'z' ? c - 32 : c); };
    for (qsizetype i = 0; i < aCaption.size(); ++i) {
        if (fold(aCaption.at(i).unicode()) != fold(aName.at(i).unicode()))
            return false;
    }
    return true;
}

// Returns the first action in list order whose caption matches, or null when none does.
QAction* FindEntry(const QList<QAction*>& aEntries, const QString& aName)
{
    for (QAction* entry : aEntries) {
        if (CaptionMatches(entry->text(), aName))
            return entry;
    }
    return nullptr;
}

} // namespace

// Registers the port form kinds, then points all six kind actions at one selection handler, which
// tells them apart by Sender.
void TfrmMain::InitPortControl()
{
    TfrmPortSerial::Register();
    TfrmPortUdp::Register();
    TfrmPortTcpC::Register();
    TfrmPortTcpS::Register();
    TfrmPortTcpLoop::Register();

    for (TKivAction* kind : {acPortSerial, acPortFtdi, acPortUdp, acTcpIpClient, acTcpIpServer, acTcpIpLoop})
        kind->OnExecute = [this](QObject* Sender) { acPortSelectionExecute(Sender); };
    acPortOpen->OnExecute = [this](QObject* Sender) { acPortOpenExecute(Sender); };
    acPortProperties->OnExecute = [this](QObject* Sender) { acPortPropertiesExecute(Sender); };
    acCmdSpecifyRcInterface->OnExecute = [this](QObject* Sender) { acCmdSpecifyRcInterfaceExecute(Sender); };
    acHelpDoc->OnExecute = [this](QObject* Sender) { acHelpDocExecute(Sender); };
}

TKivAction* TfrmMain::PortKindAction(EPortKind aKind) const
{
    switch (aKind) {
    case epkSerial:
        return acPortSerial;
    case epkFtdi:
        return acPortFtdi;
    case epkUdp:
        return acPortUdp;
    case epkTcpClient:
        return acTcpIpClient;
    case epkTcpServer:
        return acTcpIpServer;
    case epkTcpLoop:
        return acTcpIpLoop;
    }
    return nullptr;
}

void TfrmMain::SelectPortKind(EPortKind aKind)
{
    // PortKindAction gives null for a value outside its switch; acPortSelectionExecute then finds
    // no kind, closes the current port and throws.
    acPortSelectionExecute(PortKindAction(aKind));
}

void TfrmMain::SelectPortKind(const QString& sInterfaceType)
{
    // Serial is not in this list, so any interface type that matches none of the five selects the
    // serial kind.
    for (EPortKind kind : {epkFtdi, epkUdp, epkTcpLoop, epkTcpClient, epkTcpServer}) {
        if (sInterfaceType == PortKindInfo(kind).InterfaceType) {
            SelectPortKind(kind);
            return;
        }
    }
    SelectPortKind(epkSerial);
}

bool TfrmMain::StopSequenceSending()
{
    // False when the commander has no stop link; otherwise it is whatever the link reports, which
    // Escape handling relies on.
    return fPortLinks.StopSequenceSending && fPortLinks.StopSequenceSending();
}

void TfrmMain::PerformPortEvent(const char* aMacroName)
{
    // Does nothing when no macro runner is linked, so port events may pass unseen.
    if (fPortLinks.PerformMacro)
        fPortLinks.PerformMacro(QString::fromLatin1(aMacroName));
}

TfrmPort* TfrmMain::DetachPortForm()
{
    // The caller takes ownership of the returned form; ffrmPort and the distribution both drop it
    // first.
    TfrmPort* port = ffrmPort;
    ffrmPort = nullptr;
    fDistribution->SetPort(nullptr);
    if (port) {
        // A released form says nothing more to this window.
        port->FOnStatusChanged = nullptr;
        port->FOnStatusBarUpdate = nullptr;
        port->FOnDataGrade = nullptr;
    }
    return port;
}

void TfrmMain::FreePortForm()
{
    // Deletes at once; with no current form this deletes null and does nothing.
    delete DetachPortForm();
}

void TfrmMain::StopSequenceAndClosePort()
{
    StopSequenceSending();
    if (ffrmPort)
        ffrmPort->OpenAndConnect(false);
}

void TfrmMain::acPortSelectionExecute(QObject* Sender)
{
    // kind stays -1 when Sender is null or is not one of the kind actions.
    int kind = -1;
    for (const TPortKindInfo& info : PortKinds()) {
        if (Sender && Sender == PortKindAction(info.Kind))
            kind = int(info.Kind);
    }

    // Checked before anything changes, so a missing driver leaves the current port in place.
    if (kind == epkFtdi && !FtdiDriverAvailable()) {
        MessageDlg(QStringLiteral("FTDI driver not installed!"), mtError, mbOK);
        return;
    }
    // Made before the old form goes, so that a kind this build lacks
    // leaves everything as it was.
    std::unique_ptr<TfrmPort> created;
    if (kind >= 0) {
        created.reset(CreatePortForm(EPortKind(kind), this));
        if (!created) {
            const QString& name = PortKindInfo(EPortKind(kind)).InterfaceType;
            MessageDlg(Format(QStringLiteral("Port \"%s\" not available!"), {name}), mtError, mbOK);
            return;
        }
    }

    if (ffrmPort) {
        StopSequenceSending();
        ffrmPort->OpenAndConnect(false);
        // Its status callback is cleared before the form is detached, so the closed image is set
        // here directly.
        ffrmPort->FOnStatusChanged = nullptr;
        acPortOpen->SetImageIndex(cImgPortClosed);
        // Later: the form may be on the call stack (a box it shows, a macro
        // it started).
        if (TfrmPort* old = DetachPortForm()) {
            old->hide();
            old->deleteLater();
        }
    }

    // Every kind is unchecked; only the new kind is checked again further down.
    for (const TPortKindInfo& info : PortKinds())
        PortKindAction(info.Kind)->SetChecked(false);

    // By this point the old port is already gone, so the stored interface type is cleared before
    // the throw.
    if (kind < 0) {
        TSetting::Instance().SetInterfaceType(QString());
        throw EMsg(0x010300, 0);
    }

    // Ownership passes from created to ffrmPort.
    TfrmPort* port = created.release();
    port->FOnStatusBarUpdate = [this](const QString& S) { PortStatusBarUpdate(S); };
    port->FOnStatusChanged = [this](QObject* aSender) { PortStatusChanged(aSender); };
    port->FOnDataGrade = [this](QObject* aSender, EDataGrade aSignal) { PortDataGrade(aSender, aSignal); };
    ffrmPort = port;
    fDistribution->SetPort(port);
    // Settings load after the callbacks are set, so reports made while loading reach this window.
    port->LoadSettings();
    PortKindAction(EPortKind(kind))->SetChecked(true);
    acPortOpen->SetImageIndex(cImgPortClosed);
    TSetting::Instance().SetInterfaceType(PortKindInfo(EPortKind(kind)).InterfaceType);
    StatusBar->Update();
}

void TfrmMain::acPortOpenExecute(QObject*)
{
    if (!ffrmPort)
        return;
    // Each step reads ffrmPort afresh: a macro may have chosen another kind.
    if (ffrmPort->Status() >= 0) {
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

// Returns false only when no port form exists; the open or close itself is not checked.
bool TfrmMain::OpenAndConnectPort(bool bOpen)
{
    if (!ffrmPort)
        return false;
    ffrmPort->OpenAndConnect(bOpen);
    return true;
}

void TfrmMain::acPortPropertiesExecute(QObject*)
{
    if (!ffrmPort)
        return;
    // The port is closed before the modal settings dialog runs, and it stays closed afterwards.
    StopSequenceSending();
    ffrmPort->OpenAndConnect(false);
    ffrmPort->exec();
}

void TfrmMain::PortStatusChanged(QObject*)
{
    // A status report with no current form is an error.
    if (!ffrmPort)
        throw EMsg(0x010400, 0);
    // Only the open and closed states change the monitors; a waiting port changes only the image.
    switch (ffrmPort->Status()) {
    case -1:
        acPortOpen->SetImageIndex(cImgPortClosed);
        fDistribution->SetMonitorsState(emcClosePort);
        break;
    case 1:
        acPortOpen->SetImageIndex(cImgPortOpen);
        // Each time the port opens, the byte interpreter is reset before the monitors learn of it.
        if (fPortLinks.ResetInterpreter)
            fPortLinks.ResetInterpreter();
        fDistribution->SetMonitorsState(emcOpenPort);
        break;
    default:
        acPortOpen->SetImageIndex(cImgPortWaiting);
        break;
    }
    StatusBar->Update();
}

void TfrmMain::PortStatusBarUpdate(const QString& S)
{
    // The width leaves room for one extra 'W' beyond the text.
    StatusBar->SetPanelWidth(4, GetTextWidth(S + QLatin1Char('W'), font()));
    StatusBar->SetPanelText(4, S);
    StatusBarResize();
}

void TfrmMain::SendToPort(QObject*, const QByteArray& aStream)
{
    // The monitors are told of a new command even when there is no port form and nothing is sent.
    fDistribution->SetMonitorsState(emcNewCmd);
    if (ffrmPort)
        ffrmPort->Send(aStream);
}

bool TfrmMain::PerformInstruction(const QString& sStatement)
{
    // The first three words match by prefix and the port words match exactly; "MinimizeAll", for
    // example, still minimizes.
    if (sStatement.startsWith(QLatin1String("ShowOnTop"))) {
        if (isMinimized()) {
            setWindowState(windowState() & ~Qt::WindowMinimized);
            show();
        }
        ForceForegroundWindow(this);
        return true;
    }
    if (sStatement.startsWith(QLatin1String("Minimize"))) {
        showMinimized();
        return true;
    }
    if (sStatement.startsWith(QLatin1String("MC:"))) {
        fDistribution->AddMonitorComment(sStatement.mid(3));
        return true;
    }
    if (sStatement == QLatin1String("OpenPort")) {
        // Unlike the open action, this runs no port-event macros.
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
    // mid(13) drops the 13 characters of "InstructPort:"; without a port form the result is false.
    if (sStatement.startsWith(QLatin1String("InstructPort:")))
        return ffrmPort && ffrmPort->InstructDevice(sStatement.mid(13), false);
    // Unknown statements throw instead of returning false.
    throw EMsg(QStringLiteral("Unknown instruction \"%s\" ignored!"), {sStatement}, 0x010600, 0);
}

bool TfrmMain::PerformMenuFunction(const QString& sMenuName, const QString& sItemName)
{
    // Looks up the top-level caption first and then the item in its submenu; only TKivAction
    // entries can run, and the result is what Execute returns.
    QAction* top = FindEntry(MainMenu1->actions(), sMenuName);
    if (!top || !top->menu())
        return false;
    auto* entry = qobject_cast<TKivAction*>(FindEntry(top->menu()->actions(), sItemName));
    return entry && entry->Execute();
}

bool TfrmMain::PerformRemote(int iKeyId)
{
    return fPortLinks.PerformRemote && fPortLinks.PerformRemote(iKeyId);
}

void TfrmMain::FormShortCut(QKeyEvent* Msg, bool& Handled)
{
    // The commander's link gets the key first; the main window handles only keys it left
    // unhandled.
    if (fPortLinks.CommanderShortCut)
        fPortLinks.CommanderShortCut(Msg, Handled);
    if (Handled)
        return;
    const int key = Msg->key();
    if (key == Qt::Key_Pause) {
        // Only the display stops; the distribution goes on as it was.
        fDistribution->SetMonitorsState(emcStopDisplay);
        Handled = true;
    } else if (key == Qt::Key_Escape) {
        // Escape counts as handled only if a sequence was stopped, so otherwise it passes on.
        Handled = StopSequenceSending();
    } else if (const int vk = KeypadVirtualKey(Msg)) {
        // Keypad keys go to the commander only while fbScrlOn is set; otherwise they stay
        // unhandled.
        if (fbScrlOn)
            Handled = fPortLinks.SendKey && fPortLinks.SendKey(vk);
    } else if (key == Qt::Key_ScrollLock) {
        // The scroll lock state is updated first, then the command list is shown or hidden to
        // match it.
        UpdateScrollLockState(true);
        if (fPortLinks.ShowCmdList)
            fPortLinks.ShowCmdList(fbScrlOn);
    }
}

void TfrmMain::SetRemoteControl(const QString& sDevice)
{
    if (!sDevice.isEmpty()) {
        // A 20-pixel panel scaled by the screen's pixels per inch; the empty branch sets the width
        // to 0, which hides it.
        StatusBar->Panels(2).Width = ScaleByPpi(20, ScreenInfo::PixelsPerInch(this));
        fiRemoteImageIndex = cImgRemoteClosed;
        // The open image is shown only when the driver exists and the init link reports success.
        if (FtdiDriverAvailable() && fPortLinks.RemoteInit && fPortLinks.RemoteInit(sDevice))
            fiRemoteImageIndex = cImgRemoteOpen;
    } else {
        fiRemoteImageIndex = cImgRemoteClosed;
        if (fPortLinks.RemoteRelease)
            fPortLinks.RemoteRelease();
        StatusBar->Panels(2).Width = 0;
    }
    StatusBarResize();
}

int TfrmMain::RemoteControlImageIndex() const
{
    return fiRemoteImageIndex;
}

void TfrmMain::acCmdSpecifyRcInterfaceExecute(QObject*)
{
    TSetting& settings = TSetting::Instance();
    QString sDevice = settings.CmdRemoteControl();
    // Cancelling restores the stored value, but the setting and the remote control are applied
    // again either way.
    if (!Dialogs().InputQuery(QStringLiteral("Set Remote Control"), QStringLiteral("Enter interface description:"),
                              sDevice))
        sDevice = settings.CmdRemoteControl();
    settings.SetCmdRemoteControl(sDevice);
    SetRemoteControl(sDevice);
}

void TfrmMain::acHelpDocExecute(QObject*)
{
    // The help file is the executable's path with its extension replaced by "G.chm".
    UrlOpener().OpenUrl(QUrl::fromLocalFile(ChangeFileExt(AppPaths::ExeName(), QStringLiteral("G.chm"))));
}
