/*
 * Builds the main window from controllers that share one data distribution, one action set, the
 * tool window registry and the partner slots. The constructor makes the controllers in dependency
 * order. FormCreate then loads the initialization file and the registry settings, starts logging,
 * makes the remote control, the tool windows and the interpreter, and starts the distributor
 * thread. Each tool window's registry factory wires it to the distribution, the port and the
 * partner slots, and undoes its partner joins when the window is destroyed. Closing runs the port
 * stop, the save query and the settings store under one guard, and FormDestroy unjoins partners
 * before freeing what they point to.
 */
#include "shell/formMain.h"

#include "core/AppPaths.h"
#include "core/Dialogs.h"
#include "core/EscTaggedStringAddOn.h"
#include "core/Format.h"
#include "core/Guarded.h"
#include "core/IniFileIo.h"
#include "core/MsgExceptions.h"
#include "core/PixelSizes.h"
#include "core/RegIO.h"
#include "core/MsgUtils.h"
#include "platform/Clock.h"
#include "platform/KeyboardState.h"
#include "platform/ScreenInfo.h"
#include "commands/formCommander.h"
#include "shell/ActionsController.h"
#include "shell/DataDistribution.h"
#include "shell/EditCommandsController.h"
#include "commands/RemoteControl.h"
#include "ports/FtdiRemoteKeypad.h"
#include "commands/formCommanderProperties.h"
#include "shell/HelpOptionsController.h"
#include "shell/InstructionController.h"
#include "shell/InterpreterController.h"
#include "shell/KeyRouting.h"
#include "shell/formLogging.h"
#include "shell/MainKeysController.h"
#include "shell/PortLifecycleController.h"
#include "shell/ProjectController.h"
#include "shell/DropFileList.h"
#include "shell/formAbout.h"
#include "shell/RecentMenuFileList.h"
#include "shell/RemoteControlController.h"
#include "shell/StatusPanelsController.h"
#include "views/formByteAssignment.h"
#include "views/formFrameMonitor.h"
#include "views/formMonitor.h"
#include "views/formDiagram.h"
#include "views/formValueMonitor.h"
#include "widgets/ImageList.h"
#include "widgets/KivAction.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QScreen>

namespace {

// Stop is enabled while the distribution runs, the two go actions while
// it is stopped.
void EnableMonCtrlActions(TKivAction* aStop, TKivAction* aGoWithBuffer, TKivAction* aGoWithOutBuffer,
                          EDispatcherState aState)
{
    const bool bStopped = aState == edsStop;
    aStop->SetEnabled(!bStopped);
    aGoWithBuffer->SetEnabled(bStopped);
    aGoWithOutBuffer->SetEnabled(bStopped);
}

} // namespace

// The controllers are made in dependency order, each taking references to those made before it, so
// moving one above something it takes would dereference an unset pointer.
TfrmMain::TfrmMain(QWidget* aParent) : QMainWindow(aParent), TRegisteredInstance(this)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowIcon(ProgramIcon());
    setContextMenuPolicy(Qt::PreventContextMenu);

    fDistribution = std::make_unique<TDataDistribution>();
    fActions = std::make_unique<TActionsController>(this);
    fDockLayout = std::make_unique<TDockLayoutController>(this, *fActions, fToolWindows);
    fStatusPanels = std::make_unique<TStatusPanelsController>(this, fActions->acPortOpen);
    fEditCommands = std::make_unique<TEditCommandsController>(*fActions, fPartners);
    fHelpOptions = std::make_unique<THelpOptionsController>(this, *fActions, fPartners);
    fPortLifecycle =
        std::make_unique<TPortLifecycleController>(this, *fActions, *fStatusPanels, *fDistribution, fPartners);
    fInstructions = std::make_unique<TInstructionController>(this, *fDistribution, *fPortLifecycle);
    fMainKeys = std::make_unique<TMainKeysController>(*fStatusPanels, *fDistribution, fPartners);
    fRemoteControl = std::make_unique<TRemoteControlController>(*fActions, *fStatusPanels, fPartners);
    fProject = std::make_unique<TProjectController>(this, *fActions, *fDockLayout, *fPortLifecycle, *fRemoteControl,
                                                    *fDistribution, fToolWindows, fPartners);
    fActions->acFileExit->OnExecute = [this](QObject* Sender) { acFileExitExecute(Sender); };
    WireMonitorControl();

    // The 832 by 542 client size is scaled to the screen's pixels per inch, and the menu bar's
    // height is added on top.
    const int ppi = ScreenInfo::PixelsPerInch(this);
    resize(ScaleByPpi(832, ppi), ScaleByPpi(542, ppi) + fActions->MainMenu1->sizeHint().height());
    // The window is centred on the available area of its screen; without a screen, the position is
    // left alone.
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());

    // Key routing is set up after all controllers exist, since it sends keys to this window's
    // IMainWindowKeys side.
    fKeyRouting = std::make_unique<TKeyRouting>(this, static_cast<IMainWindowKeys&>(*this));

    // FormCreate runs guarded, so a failure in it leaves a partly set up window instead of
    // aborting the constructor. AfterConstruction runs either way.
    guarded([this] { FormCreate(); });
    AfterConstruction();
}

TfrmMain::~TfrmMain()
{
    // Key routing goes first, so that no key reaches the window while FormDestroy tears it down.
    fKeyRouting.reset();
    guarded([this] { FormDestroy(); });
    // The distributor refers to the distribution: it goes first.
    delete fThDataDistributor;
    fThDataDistributor = nullptr;
}

// The stop and go actions of the main window and of the monitors tell the
// distribution, which tells back its state.
void TfrmMain::WireMonitorControl()
{
    TActionsController& a = *fActions;
    a.acMonStop->OnExecute = [this](QObject*) { fDistribution->acMonCtrlExecute(mcStop); };
    a.acMonGoWithBuffer->OnExecute = [this](QObject*) { fDistribution->acMonCtrlExecute(mcGoWithBuffer); };
    a.acMonGoWithOutBuffer->OnExecute = [this](QObject*) { fDistribution->acMonCtrlExecute(mcGoWithOutBuffer); };
    a.acMonDelete->OnExecute = [this](QObject*) { fDistribution->acMonDeleteExecute(); };
    a.acPortByteAssignmentTxRx->OnExecute = [this](QObject*) {
        fDistribution->acPortByteAssignmentTxRxExecute(fActions->acPortByteAssignmentTxRx->Checked());
    };
    // Each state change enables the main window's actions and those of every monitor that exists;
    // a monitor that was not made or is already destroyed is skipped.
    fDistribution->OnStateChanged = [this](EDispatcherState aState) {
        EnableMonCtrlActions(fActions->acMonStop, fActions->acMonGoWithBuffer, fActions->acMonGoWithOutBuffer,
                             aState);
        for (const QString& name :
             {ToolWindowNames::TextMonitor, ToolWindowNames::AnsiMonitor, ToolWindowNames::HexMonitor}) {
            if (auto* monitor = fToolWindows.Window<TfrmMonitor>(name))
                EnableMonCtrlActions(monitor->acMonStop, monitor->acMonGoWithBuffer, monitor->acMonGoWithOutBuffer,
                                     aState);
        }
    };
}

// Each tool window: its name, its Show action and placement, its place in
// a project's load order, and how it is made and joined. They are made in
// this order; a floating dock widget of the dock panel stays in front of
// the main window and is found by the panel's layout restore.
void TfrmMain::RegisterToolWindows()
{
    // The lambda returns the form it was given, so each factory can wrap its new expression in one
    // call.
    const auto floating = [](auto* aForm) {
        aForm->setFloating(true);
        aForm->hide();
        return aForm;
    };
    TActionsController& a = *fActions;
    fToolWindows.Add({ToolWindowNames::Commander, a.acCmdShow, TShowPlacement::AsIs, tloCommander, [this, floating] {
                          auto* commander = floating(new TfrmCommander(fDockLayout->Panel));
                          commander->OnSend = [this](QObject* aSender, const QByteArray& aStream) {
                              fPortLifecycle->SendToPort(aSender, aStream);
                          };
                          fPartners.Commander.Join(commander);
                          fPartners.AutoResponder.Join(commander);
                          // The interface pointers are taken now, because by the time destroyed
                          // fires the window's own parts are gone and it can no longer be
                          // converted to these interfaces.
                          ICommanderControl* control = commander;
                          IAutoResponder* responder = commander;
                          // With fJoins as the context, the leave runs only while fJoins exists.
                          connect(commander, &QObject::destroyed, &fJoins, [this, control, responder] {
                              fPartners.Commander.Leave(control);
                              fPartners.AutoResponder.Leave(responder);
                          });
                          return commander;
                      }});

    // The colours and find-loop flags are read when the entries are registered, which
    // CreateToolWindows does just before making the windows.
    const TIniFileIo& ini = TIniFileIo::Instance();
    const TRegIO& reg = TRegIO::Instance();
    const struct {
        // The name is held by reference; the names are namespace-level constants, so the reference
        // stays valid in the copies the factories capture.
        const QString& Name;
        TKivAction* ShowAction;
        TShowPlacement Placement;
        EToolWindowLoadOrder LoadOrder;
        const char* Title;
        TColor RxColor;
        TColor TxColor;
        bool HexMode;
        bool FindLoop;
    } monitors[] = {
        {ToolWindowNames::TextMonitor, a.acMonShowTextMonitor, TShowPlacement::Right, tloTextMonitor, "Text Monitor",
         ini.FTxtRxColor, ini.FTxtTxColor, false, reg.FbMonitorFindLoopTxt},
        {ToolWindowNames::AnsiMonitor, a.acMonShowAnsiMonitor, TShowPlacement::BelowTextMonitor, tloAnsiMonitor,
         "ANSI Monitor",
         ini.FAnsiRxColor, ini.FAnsiTxColor, false, reg.FbMonitorFindLoopAnsi},
        {ToolWindowNames::HexMonitor, a.acMonShowHexMonitor, TShowPlacement::BelowTextMonitor, tloHexMonitor,
         "Hex Monitor",
         ini.FHexRxColor, ini.FHexTxColor, true, reg.FbMonitorFindLoopHex},
    };
    for (const auto& m : monitors) {
        // Each factory captures its own copy of the row m.
        fToolWindows.Add({m.Name, m.ShowAction, m.Placement, m.LoadOrder, [this, m, floating] {
                              auto* monitor = floating(new TfrmMonitor(fDockLayout->Panel));
                              monitor->SetTitle(QString::fromLatin1(m.Title));
                              monitor->SetCaption(monitor->Title());
                              monitor->SetRxColor(m.RxColor);
                              monitor->SetTxColor(m.TxColor);
                              monitor->SetHexMode(m.HexMode);
                              // A monitor's stop and go buttons go to the same distribution call
                              // as the main window's actions.
                              monitor->FOnMonCtrl = [this](EMonCtrl aCommand) {
                                  fDistribution->acMonCtrlExecute(aCommand);
                              };
                              monitor->FOnSend = [this](QObject* aSender, const QByteArray& aStream) {
                                  fPortLifecycle->SendToPort(aSender, aStream);
                              };
                              // The find-loop state is restored from the registry here, and
                              // StoreToolWindowOptions writes it back at close.
                              monitor->acFindLoop->SetChecked(m.FindLoop);
                              return monitor;
                          }});
    }

    fToolWindows.Add({ToolWindowNames::ValueMonitor, a.acMonShowValueMonitor, TShowPlacement::Centered,
                      tloValueMonitor, [this, floating] {
                          auto* valueMonitor = floating(new TfrmValueMonitor(fDockLayout->Panel));
                          fPartners.ValueMonitor.Join(valueMonitor);
                          IValueMonitor* values = valueMonitor;
                          connect(valueMonitor, &QObject::destroyed, &fJoins,
                                  [this, values] { fPartners.ValueMonitor.Leave(values); });
                          return valueMonitor;
                      }});

    fToolWindows.Add({ToolWindowNames::ByteAssignment, a.acPortShowByteAssignment, TShowPlacement::Centered,
                      tloByteAssignment,
                      [this, floating] {
                          auto* byteAssignment = floating(new TfrmByteAssignment(fDockLayout->Panel));
                          // The distribution is told about the byte assignment window directly,
                          // while the partner slot serves its texts to others, such as
                          // GetAssignedAnsi.
                          fDistribution->SetByteAssignment(byteAssignment);
                          fPartners.ByteTexts.Join(byteAssignment);
                          IByteAssignmentTexts* texts = byteAssignment;
                          connect(byteAssignment, &QObject::destroyed, &fJoins,
                                  [this, texts] { fPartners.ByteTexts.Leave(texts); });
                          return byteAssignment;
                      }});

    // Its auto responses go to whichever commander has joined.
    fToolWindows.Add({ToolWindowNames::FrameMonitor, a.acFrameMonShow, TShowPlacement::Centered, tloFrameMonitor,
                      [this, floating] {
                          auto* frameMonitor = floating(new TfrmFrameMonitor(fDockLayout->Panel));
                          frameMonitor->OnAutoResponse = [this](QObject* aSender, int aDelay, const QString& aCmd,
                                                                const QString& aDefaultCmd) {
                              fPartners.AutoResponder->InitiateAutoResponse(aSender, aDelay, aCmd, aDefaultCmd);
                          };
                          fDistribution->SetFrameMonitor(frameMonitor);
                          // The commander's entry comes first, so during CreateWindows it already
                          // exists here; if it was not made, the frame monitor stays unjoined.
                          if (auto* commander = fToolWindows.Window<TfrmCommander>(ToolWindowNames::Commander)) {
                              commander->JoinFrameMonitor(frameMonitor);
                              QPointer<TfrmCommander> guard(commander);
                              // The commander as the connection's context and the QPointer both
                              // keep this call off a destroyed commander. The frame monitor's
                              // destruction unjoins it from the commander.
                              connect(frameMonitor, &QObject::destroyed, commander, [guard] {
                                  if (guard)
                                      guard->JoinFrameMonitor(nullptr);
                              });
                          }
                          return frameMonitor;
                      }});

    // Made with the others so that the Diagram menu finds its actions.
    fToolWindows.Add({ToolWindowNames::Diagram, a.acDiagramShow, TShowPlacement::Centered, tloDiagram,
                      [this, floating] {
                          // The diagram gets the Shift key state through this function.
                          auto* diagram = floating(new TfrmDiagram(fDockLayout->Panel, [] { return TSysKeyboard::ShiftDown(); }));
                          fDistribution->SetDiagram(diagram);
                          fPartners.Diagram.Join(diagram);
                          IDiagramValues* values = diagram;
                          connect(diagram, &QObject::destroyed, &fJoins, [this, values] {
                              // Besides leaving its slot, the distribution's pointer to the
                              // diagram is cleared.
                              fPartners.Diagram.Leave(values);
                              fDistribution->SetDiagram(nullptr);
                          });
                          return diagram;
                      }});
}

void TfrmMain::CreateToolWindows()
{
    RegisterToolWindows();
    // Windows are made in entry order and then handed to the distribution; a monitor that was not
    // made is passed as null.
    fToolWindows.CreateWindows();
    fDistribution->SetMonitors(fToolWindows.Window<TfrmMonitor>(ToolWindowNames::TextMonitor),
                               fToolWindows.Window<TfrmMonitor>(ToolWindowNames::AnsiMonitor),
                               fToolWindows.Window<TfrmMonitor>(ToolWindowNames::HexMonitor));
    // Show actions are attached only now that the windows exist.
    fDockLayout->AttachShowActions();
}

void TfrmMain::StoreToolWindowOptions()
{
    TRegIO& reg = TRegIO::Instance();
    const struct {
        const QString& Name;
        // This is a pointer to the TRegIO member that holds each monitor's flag, so one loop
        // stores all three.
        bool TRegIO::*FindLoop;
    } monitors[] = {
        {ToolWindowNames::TextMonitor, &TRegIO::FbMonitorFindLoopTxt},
        {ToolWindowNames::AnsiMonitor, &TRegIO::FbMonitorFindLoopAnsi},
        {ToolWindowNames::HexMonitor, &TRegIO::FbMonitorFindLoopHex},
    };
    for (const auto& m : monitors) {
        // Only monitors that still exist write their flag; the others keep the stored value.
        if (auto* monitor = fToolWindows.Window<TfrmMonitor>(m.Name))
            reg.*m.FindLoop = monitor->acFindLoop->Checked();
    }
}

void TfrmMain::StartDataDistributor()
{
    // The thread is held by a raw pointer. It is stopped through Terminate in FormClose and
    // deleted in the destructor.
    fThDataDistributor = new TThreadDataDistributor(*fDistribution, this);
    fThDataDistributor->SetWaitTime(TRegIO::Instance().FiDataDistWaitTime);
    fThDataDistributor->Start();
}

void TfrmMain::FormCreate()
{
    RegisterTagFunctions();

    TIniFileIo& ini = TIniFileIo::Instance();
    // The initialization file sits beside the executable, with the extension changed to .ini.
    const QString sIniFile = ChangeFileExt(AppPaths::ExeName(), QStringLiteral(".ini"));
    // A file that exists but cannot be read: the box, then the defaults.
    guarded([&] { ini.Load(sIniFile); });
    // A missing file only brings a warning, and startup continues.
    if (!ini.IniFileExists())
        Dialogs().MessageDlg(Format(QStringLiteral("Initialization file \"%s\" not found!"), {sIniFile}), mtWarning,
                             mbOK);

    // Logging is made after the initialization file is loaded because it reads FbLogOn from it; it
    // stamps lines with the local time.
    fLogging = std::make_unique<TfrmLogging>(ini, [] { return Clock().LocalDateTime(); });
    // A zero or negative pause keeps the current setting.
    if (ini.FiHintHidePause > 0)
        fHelpOptions->SetHintHidePause(ini.FiHintHidePause);
    setWindowTitle(QStringLiteral("Trovik"));
    // The stored delay is signed: a negative one is clamped, not wrapped.
    fRemoteDevice = std::make_unique<TRemoteControl>(
        [] { return std::make_unique<TFtdiRemoteKeypad>(); }, qint32(ini.FnRcDoubleKeyDelay), [this](int iKeyId) { return PerformRemote(iKeyId); },
        [this](int iKeyId) { return fPartners.Macros->Perform(iKeyId); });
    fPartners.RemoteControl.Join(fRemoteDevice.get());
    fCommanderOptions = std::make_unique<TCommanderOptions>(this);
    fPartners.CommanderOptions.Join(fCommanderOptions.get());
    // The about window is parented to this window, which owns it; the slot only points to it.
    fPartners.AboutWindow.Join(new TfrmAbout(this));
    fPartners.FtdiDriver.Join(&IFtdiDriver::D2xx());
    fPortLifecycle->ShowFtdiAvailability();
    fRecentFiles = std::make_unique<TRecentMenuFileList>(fActions->mnuFile, this, 10);
    fRecentFiles->FsHint = QStringLiteral("Open recent file");
    // Opening a recent file runs guarded, so a failing project open shows its error and leaves the
    // window running.
    fRecentFiles->FOnOpenFile = [this](const QString& sFileName) {
        guarded([&] { fProject->RecentFileOpen(sFileName); });
    };
    fPartners.RecentFiles.Join(fRecentFiles.get());

    TRegIO& reg = TRegIO::Instance();
    // The stored options are applied only when the user's settings load; otherwise the defaults
    // stay.
    if (reg.CurrentUserLoad()) {
        fHelpOptions->SetShowTooltips(reg.FbMainShowTooltips);
        fHelpOptions->SetShowToolbar(reg.FbMainViewToolbar);
        fActions->acFileWndPosLoadFromFile->SetChecked(reg.FbLoadPosFromFile);
        fRecentFiles->LoadFileList(reg.FsRecentFileList);
    }

    // The tool windows are made after the registry load, because the monitor factories read the
    // find-loop flags from it.
    CreateToolWindows();
    fActions->AttachToolWindowActions();
    // The interpreter is given the text monitor, which is null if that window was not made.
    fInterpreterControl = std::make_unique<TInterpreterController>(
        *fDistribution, *this, fPartners, fToolWindows.Window<TfrmMonitor>(ToolWindowNames::TextMonitor));
    fPartners.Interpreter.Join(&fInterpreterControl->Adapter());
    // The distributor thread starts only once the distribution knows its monitors.
    StartDataDistributor();

    fActions->EditCut1->SetEnabled(true);
    fActions->EditCopy1->SetEnabled(true);
    fActions->acPortByteAssignmentTxRx->setIconVisibleInMenu(false);

    fDropFiles = std::make_unique<TDropFileHandler>(this, [this](const QString& sFileName) {
        guarded([&] { fProject->RecentFileOpen(sFileName); });
    });

    // The call is queued, so the command-line project opens from the event loop after the
    // constructor and AfterConstruction have finished.
    QMetaObject::invokeMethod(
        this, [this] { guarded([this] { OpenCommandLineProject(); }); }, Qt::QueuedConnection);
}

void TfrmMain::AfterConstruction()
{
    fStatusPanels->ScaleToPpi(ScreenInfo::PixelsPerInch(this));
}

void TfrmMain::FormCloseQuery(bool& CanClose)
{
    CanClose = true;
    // Closing is always allowed here, but the sequence and port are stopped before the save query,
    // so they stay stopped even if the user then cancels.
    fPortLifecycle->StopSequenceAndClosePort();
}

void TfrmMain::FormClose(TCloseAction& Action)
{
    // Declining in the save query sets caNone, which closeEvent turns into an ignored close.
    if (!QuerySaveChanges()) {
        Action = caNone;
        return;
    }
    TRegIO& reg = TRegIO::Instance();
    reg.FbLoadPosFromFile = fActions->acFileWndPosLoadFromFile->Checked();
    StoreToolWindowOptions();
    if (fRecentFiles)
        reg.FsRecentFileList = fRecentFiles->GetFileList();
    // A failed settings save throws; closeEvent's guard turns that into false, so the window stays
    // open.
    if (!reg.CurrentUserSave())
        throw EMsg(0x010100, 0);
    // The distributor is told to end only when everything above has succeeded.
    if (fThDataDistributor)
        fThDataDistributor->Terminate();
}

void TfrmMain::FormDestroy()
{
    // Returns at once on a second call.
    if (fbDestroyed)
        return;
    fbDestroyed = true;
    fDropFiles.reset();
    setAcceptDrops(false);
    TRegIO::InstanceRelease();
    // Each partner slot is cleared before the object it points to is freed, so no partner call
    // reaches a freed object.
    fPortLifecycle->FreePortForm();
    fPartners.Interpreter.Join(nullptr);
    fInterpreterControl.reset();
    fPartners.RemoteControl.Join(nullptr);
    fRemoteDevice.reset();
    fPartners.CommanderOptions.Join(nullptr);
    fCommanderOptions.reset();
    fPartners.RecentFiles.Join(nullptr);
    fRecentFiles.reset();
    fPartners.AboutWindow.Join(nullptr);
    // Logging is freed last, so this trace and the earlier ones still reach the log.
    TMsg::Trace(QStringLiteral("Release logging."), 0);
    fLogging.reset();
}

void TfrmMain::closeEvent(QCloseEvent* aEvent)
{
    // Any exception from the close query or FormClose makes bClose false, and the close is
    // ignored.
    const bool bClose = guardedOr(false, [this] {
        bool CanClose = true;
        FormCloseQuery(CanClose);
        if (!CanClose)
            return false;
        TCloseAction Action = caFree;
        FormClose(Action);
        return Action != caNone;
    });
    if (!bClose) {
        aEvent->ignore();
        return;
    }
    aEvent->accept();
    // OnClosed runs only after the close has been accepted.
    if (OnClosed)
        guarded([this] { OnClosed(); });
}

bool TfrmMain::event(QEvent* aEvent)
{
    // Status tips from menus and toolbars go to the hint panel instead of the main window's
    // default handling.
    if (aEvent->type() == QEvent::StatusTip) {
        fStatusPanels->SetHintText(static_cast<QStatusTipEvent*>(aEvent)->tip());
        return true;
    }
    return QMainWindow::event(aEvent);
}

void TfrmMain::acFileExitExecute(QObject*)
{
    close();
}

// From here on, the window only forwards each call to the controller that carries it out.
void TfrmMain::FormShortCut(QKeyEvent* Msg, bool& Handled)
{
    fMainKeys->FormShortCut(Msg, Handled);
}

QList<QAction*> TfrmMain::ShortCutActions() const
{
    return fActions->ShortCutActions();
}

bool TfrmMain::QuerySaveChanges()
{
    return fProject->QuerySaveChanges();
}

void TfrmMain::OpenCommandLineProject()
{
    fProject->OpenCommandLineProject();
}

bool TfrmMain::PerformInstruction(const QString& sStatement)
{
    return fInstructions->PerformInstruction(sStatement);
}

bool TfrmMain::PerformMenuFunction(const QString& sMenuName, const QString& sItemName)
{
    return fActions->PerformMenuFunction(sMenuName, sItemName);
}

bool TfrmMain::PerformRemote(int iKeyId)
{
    return fRemoteControl->PerformRemote(iKeyId);
}

QString TfrmMain::GetAssignedAnsi(int iIndex) const
{
    // The texts come from whichever byte-texts partner is joined.
    return fPartners.ByteTexts->GetAnsi(iIndex);
}
