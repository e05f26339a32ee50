#include "shell/formMain.h"

#include "ports/formPort.h"
#include "shell/DataDistribution.h"

#include "core/AppPaths.h"
#include "core/Dialogs.h"
#include "core/EscTaggedStringAddOn.h"
#include "core/Format.h"
#include "core/Guarded.h"
#include "core/IniFileIo.h"
#include "core/MsgExceptions.h"
#include "core/RegIO.h"
#include "core/Settings.h"
#include "widgets/ImageList.h"
#include "platform/KeyboardState.h"
#include "widgets/KivAction.h"
#include "widgets/KivStatusBar.h"
#include "platform/ScreenInfo.h"
#include "platform/UrlOpener.h"
#include "shell/KeyRouting.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMetaMethod>
#include <QPainter>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

namespace {

TfrmMain* gfrmMain = nullptr;

constexpr int cDataLedInterval = 80;

struct TActionDef {
    TKivAction* TfrmMain::*Field;
    const char* Name;
    const char* Caption;
    const char* ShortCut;
    const char* Hint;
    int ImageIndex;
    bool AutoCheck;
};

// ActionList1 in its order.
const TActionDef cActions[] = {
    {&TfrmMain::acFileNew, "acFileNew", "&New", "Ctrl+N", "New|Create new project", 8, false},
    {&TfrmMain::acFileOpen, "acFileOpen", "&Open...", "Ctrl+O", "Open...|Open project file", 9, false},
    {&TfrmMain::acFileSave, "acFileSave", "&Save", "Ctrl+S", "Save|Save current project file", 10, false},
    {&TfrmMain::acFileSaveAs, "acFileSaveAs", "Save &As...", "",
     "Save As...|Save current project with different file name", 11, false},
    {&TfrmMain::acFileWndPosLoadFromFile, "acFileWndPosLoadFromFile", "Set &Window Position", "",
     "Load Positions|If selected, load window positions when opening project file", 53, true},
    {&TfrmMain::acFileWndPosSet, "acFileWndPosSet", "S&ave Window Position", "",
     "Save Positions|Save main and floating window positions in project", 54, false},
    {&TfrmMain::acCmdSpecifyRcInterface, "acCmdSpecifyRcInterface", "Set Remote Control...", "",
     "Set Remote|Set and initialize remote control interface", 66, false},
    {&TfrmMain::acFileExit, "acFileExit", "E&xit", "", "Exit|Exit application", 41, false},
    {&TfrmMain::EditCut1, "EditCut1", "Cu&t", "Ctrl+X", "Cut|Cut selection and put it on the clipboard", 12, false},
    {&TfrmMain::EditCopy1, "EditCopy1", "&Copy", "Ctrl+C", "Copy|Copy selection and put it on the clipboard", 13,
     false},
    {&TfrmMain::EditPaste1, "EditPaste1", "&Paste", "Ctrl+V", "Paste|Insert clipboard contents", 14, false},
    {&TfrmMain::acPortOpen, "acPortOpen", "Open/Close", "Ctrl+F5", "Open/Close|Open/close communication port",
     cImgPortClosed, false},
    {&TfrmMain::acPortSerial, "acPortSerial", "RS 232", "", "RS232|Serial communication port RS 232", 57, false},
    {&TfrmMain::acPortFtdi, "acPortFtdi", "USB FTDI Device", "",
     "FTDI|Future Technology Devices International USB Device", 58, false},
    {&TfrmMain::acPortUdp, "acPortUdp", "UDP Socket", "", "UDP|UDP - User Datagram Protocol Socket", 59, false},
    {&TfrmMain::acTcpIpClient, "acTcpIpClient", "TCP Client Socket", "",
     "TCP Client|TCP client socket communication port", 60, false},
    {&TfrmMain::acTcpIpServer, "acTcpIpServer", "TCP Server Socket", "",
     "TCP Server|TCP server socket communication port", 61, false},
    {&TfrmMain::acTcpIpLoop, "acTcpIpLoop", "TCP Socket Loop", "", "TCP Loop|TCP socket loop communication port", 62,
     false},
    {&TfrmMain::acPortProperties, "acPortProperties", "Properties...", "",
     "Port Properties|Open port property dialog", 15, false},
    {&TfrmMain::acPortShowByteAssignment, "acPortShowByteAssignment", "Show Byte Assignment", "",
     "Byte Assignment|Open or select Byte Assignment window", 24, false},
    {&TfrmMain::acPortByteAssignmentTxRx, "acPortByteAssignmentTxRx", "Rx = Tx Byte Assignment", "",
     "Rx = Tx Byte Assignment|Rx assignment turned off if checked. Rx assignment is equal to Tx assignment", 26,
     true},
    {&TfrmMain::acCmdShow, "acCmdShow", "Show", "", "Commander|Open or select Commander window", 29, false},
    {&TfrmMain::acCmdProperties, "acCmdProperties", "Properties...", "",
     "Commander Properties|Open Commander property dialog", 15, false},
    {&TfrmMain::acMonShowTextMonitor, "acMonShowTextMonitor", "Show Text Monitor", "",
     "Text Monitor|Open or select Text Monitor window", 30, false},
    {&TfrmMain::acMonShowAnsiMonitor, "acMonShowAnsiMonitor", "Show ANSI Monitor", "",
     "ANSI Monitor|Open or select  ANSI Monitor window", 31, false},
    {&TfrmMain::acMonShowHexMonitor, "acMonShowHexMonitor", "Show Hex Monitor", "",
     "Hex Monitor|Open or select Hex Monitor window", 33, false},
    {&TfrmMain::acMonShowValueMonitor, "acMonShowValueMonitor", "Show Value Monitor", "",
     "Value Monitor|Open or select Value Monitor window", 34, false},
    {&TfrmMain::acMonStop, "acMonStop", "Stop", "", "Stop|Stop monitor update", 45, false},
    {&TfrmMain::acMonGoWithBuffer, "acMonGoWithBuffer", "Update and Enable", "",
     "Update and Enable|Update buffered data and enable monitor updating", 50, false},
    {&TfrmMain::acMonGoWithOutBuffer, "acMonGoWithOutBuffer", "Enable", "", "Enable|Enable monitor updating ", 51,
     false},
    {&TfrmMain::acMonDelete, "acMonDelete", "Delete", "Ctrl+Del", "Delete|Delete monitor content", 5, false},
    {&TfrmMain::acFrameMonShow, "acFrameMonShow", "Show Frame Monitor", "",
     "Frame Monitor|Open or select  Frame Monitor window", 38, false},
    {&TfrmMain::acFrameMonLoadConfig, "acFrameMonLoadConfig", "Load Configuration...", "",
     "Load frame|Load frame configuration", 72, false},
    {&TfrmMain::acDiagramShow, "acDiagramShow", "Show", "", "Diagram|Open or select Diagram window", 39, false},
    {&TfrmMain::acOptionShowTooltips, "acOptionShowTooltips", "Show Tooltips", "",
     "Show Tooltips|Tooltips are visible if selected", 42, false},
    {&TfrmMain::acOptionShowToolBar, "acOptionShowToolBar", "Show Toolbar", "", "Toolbar|Show main toolbar", 43,
     true},
    {&TfrmMain::acHelpDoc, "acHelpDoc", "Trovik Help", "F1", "Help|Open Trovik help documentation", 40, false},
    {&TfrmMain::acHelpHomePage, "acHelpHomePage", "KIV Home Page", "",
     "KIV|Open Kivaron home page in default internet browser", 46, false},
    {&TfrmMain::acHelpMail, "acHelpMail", "E-Mail to KIV", "", "E-Mail|Send an electronic mail to Kivaron", 47,
     false},
    {&TfrmMain::acHelpAbout, "acHelpAbout", "About...", "",
     "About|Display program information, version number, and copyright", 52, false},
};

struct TMenuDef {
    QMenu* TfrmMain::*Field;
    const char* Name;
    const char* Caption;
    const char* Hint;
    // Action names, "-" for a separator, "window/action" for another window's action.
    const char* Entries;
};

const TMenuDef cMenus[] = {
    {&TfrmMain::mnuFile, "mnuFile", "&File", "Project file related commands",
     "acFileNew acFileOpen acFileSave acFileSaveAs - acFileWndPosLoadFromFile acFileWndPosSet - "
     "acCmdSpecifyRcInterface - - acFileExit"},
    {&TfrmMain::mnuEdit, "mnuEdit", "&Edit", "Edit commands", "EditCut1 EditCopy1 EditPaste1"},
    {&TfrmMain::mnuPort, "mnuPort", "Port", "Port related items",
     "acPortOpen - acPortSerial acPortFtdi - acPortUdp acTcpIpClient acTcpIpServer acTcpIpLoop - "
     "acPortProperties - acPortShowByteAssignment acPortByteAssignmentTxRx"},
    {&TfrmMain::mnuCommander, "mnuCommander", "&Commander", "Commander related items",
     "acCmdShow - frmCommander/acSend - frmCommander/acInsertGroup frmCommander/acOpenEditor - "
     "frmCommander/acCmdFileLoad frmCommander/acCmdFileSave frmCommander/acCmdFileSaveAs - "
     "frmCommander/acShowCmdList frmCommander/acShowDataChunkSource - acCmdProperties"},
    {&TfrmMain::mnuMonitor, "mnuMonitor", "&Monitor", "Monitor related items",
     "acMonShowTextMonitor acMonShowAnsiMonitor acMonShowHexMonitor - acMonShowValueMonitor - "
     "acMonStop acMonGoWithBuffer acMonGoWithOutBuffer - acMonDelete - - -"},
    {&TfrmMain::mnuFrame, "mnuFrame", "Frame", "Frame Monitor related items",
     "acFrameMonShow - frmFrameMonitor/acFrameResetAll frmFrameMonitor/acFrameRxBufferReset "
     "frmFrameMonitor/acFrameTxBufferReset - acFrameMonLoadConfig"},
    {&TfrmMain::mnuDiagram, "mnuDiagram", "Diagram", "Diagram related items",
     "acDiagramShow - frmDiagram/acResetBuffer frmDiagram/acSetMarker"},
    {&TfrmMain::mnuMacros, "mnuMacros", "Macros", "Macro related items",
     "frmMacroDlg/acMacroListImport frmMacroDlg/acMacroListExport - frmMacroDlg/acMacroListClear -"},
    {&TfrmMain::mnuOptions, "mnuOptions", "Options", "General options", "acOptionShowTooltips acOptionShowToolBar"},
    {&TfrmMain::mnuHelp, "mnuHelp", "&Help", "Help topics", "acHelpDoc - acHelpHomePage acHelpMail - acHelpAbout"},
};

const char* const cToolBarEntries =
    "acFileNew acFileOpen acFileSave - EditCut1 EditCopy1 EditPaste1 - acPortOpen acPortProperties "
    "acPortShowByteAssignment acPortByteAssignmentTxRx - acCmdShow - acMonShowTextMonitor acMonShowAnsiMonitor "
    "acMonShowHexMonitor - acMonShowValueMonitor - acFrameMonShow acDiagramShow -";

// Tool bar buttons that show their tool tips whatever the main window says.
const char* const cAlwaysHintButtons[] = {"acFileNew", "acFileOpen", "acFileSave",
                                          "EditCut1",  "EditCopy1",  "EditPaste1"};

const char* const cShowHintProperty = "kivShowHint";

QStringList EntryNames(const char* aEntries)
{
    return QString::fromLatin1(aEntries).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The widget that takes edit commands for the focused one.
QWidget* EditTarget(QWidget* aFocus)
{
    if (auto* combo = qobject_cast<QComboBox*>(aFocus); combo && combo->lineEdit())
        return combo->lineEdit();
    if (qobject_cast<QAbstractSpinBox*>(aFocus)) {
        if (auto* edit = aFocus->findChild<QLineEdit*>())
            return edit;
    }
    return aFocus;
}

// aSlot: "cut()", "copy()" or "paste()". A control without it ignores the
// command, as a window ignores a message it does not handle.
void SendEditCommand(const char* aSlot)
{
    QWidget* target = EditTarget(QApplication::focusWidget());
    if (!target)
        return;
    const int index = target->metaObject()->indexOfMethod(aSlot);
    if (index >= 0)
        target->metaObject()->method(index).invoke(target);
}

// The focused string grid that is not editing a cell, or null. bIsGrid
// tells whether the focus lies in a grid at all (its cell editor counts).
QTableView* GridNotEditing(QWidget* aFocus, bool& bIsGrid)
{
    bIsGrid = false;
    for (QWidget* w = aFocus; w; w = w->parentWidget()) {
        if (auto* grid = qobject_cast<QTableView*>(w)) {
            bIsGrid = true;
            if (w != aFocus || !grid->model() || !grid->currentIndex().isValid())
                return nullptr;
            return grid;
        }
        if (w->isWindow())
            break;
    }
    return nullptr;
}

} // namespace

TfrmMain::TfrmMain(QWidget* aParent) : QMainWindow(aParent)
{
    gfrmMain = this;
    setObjectName(QStringLiteral("frmMain"));
    setWindowIcon(ProgramIcon());
    setContextMenuPolicy(Qt::PreventContextMenu);

    CreateActions();
    CreateMenu();
    CreateToolBar();
    InitProjectHandling();

    Panel = new QMainWindow(this);
    Panel->setObjectName(QStringLiteral("Panel"));
    Panel->setWindowFlags(Qt::Widget);
    Panel->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);
    Panel->setContextMenuPolicy(Qt::PreventContextMenu);
    setCentralWidget(Panel);

    CreateStatusBar();

    TimerDataLedRx = new QTimer(this);
    TimerDataLedRx->setObjectName(QStringLiteral("TimerDataLedRx"));
    TimerDataLedTx = new QTimer(this);
    TimerDataLedTx->setObjectName(QStringLiteral("TimerDataLedTx"));
    for (QTimer* timer : {TimerDataLedRx, TimerDataLedTx}) {
        timer->setInterval(cDataLedInterval);
        connect(timer, &QTimer::timeout, this, [this, timer] { guarded([&] { TimerDataLedTimer(timer); }); });
    }

    const int ppi = ScreenInfo::PixelsPerInch(this);
    resize(ScaleByPpi(832, ppi), ScaleByPpi(542, ppi) + MainMenu1->sizeHint().height());
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());

    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState aState) {
        guarded([&] {
            if (aState == Qt::ApplicationActive)
                ApplicationEvents1Activate();
            else
                ApplicationEvents1Deactivate();
        });
    });

    fKeyRouting = std::make_unique<TKeyRouting>(this);
    fKeyRouting->OnShortCut = [this](QKeyEvent* aKey, QWidget* aTarget) { return RouteShortCut(aKey, aTarget); };
    qApp->installEventFilter(this);

    fDistribution = std::make_unique<TDataDistribution>();
    fDistribution->FOnMonCtrlActions = [this](bool bStop, bool bGoWithBuffer, bool bGoWithOutBuffer) {
        acMonStop->SetEnabled(bStop);
        acMonGoWithBuffer->SetEnabled(bGoWithBuffer);
        acMonGoWithOutBuffer->SetEnabled(bGoWithOutBuffer);
    };
    for (TKivAction* action : {acMonStop, acMonGoWithBuffer, acMonGoWithOutBuffer})
        action->OnExecute = [this](QObject* Sender) { fDistribution->acMonCtrlExecute(Sender); };
    acMonDelete->OnExecute = [this](QObject*) { fDistribution->acMonDeleteExecute(); };
    acPortByteAssignmentTxRx->OnExecute = [this](QObject*) {
        fDistribution->acPortByteAssignmentTxRxExecute(acPortByteAssignmentTxRx->Checked());
    };

    InitPortControl();

    guarded([this] { FormCreate(); });
    AfterConstruction();
}

TfrmMain::~TfrmMain()
{
    qApp->removeEventFilter(this);
    fKeyRouting.reset();
    guarded([this] { FormDestroy(); });
    // The distributor refers to the distribution: it goes first.
    delete fThDataDistributor;
    fThDataDistributor = nullptr;
    if (gfrmMain == this)
        gfrmMain = nullptr;
}

TfrmMain* TfrmMain::Instance()
{
    return gfrmMain;
}

void TfrmMain::CreateActions()
{
    for (const TActionDef& def : cActions) {
        auto* action = new TKivAction(this, QString::fromLatin1(def.Name));
        action->SetCaption(QString::fromLatin1(def.Caption));
        action->SetShortCut(QKeySequence(QString::fromLatin1(def.ShortCut)));
        action->setShortcutContext(Qt::ApplicationShortcut);
        action->SetHint(QString::fromLatin1(def.Hint));
        action->SetImageIndex(def.ImageIndex);
        action->SetAutoCheck(def.AutoCheck);
        this->*def.Field = action;
        ActionList1.append(action);
    }
    addActions(QList<QAction*>(ActionList1.begin(), ActionList1.end()));

    acMonGoWithBuffer->SetEnabled(false);
    acMonGoWithOutBuffer->SetEnabled(false);
    EditCut1->SetEnabled(false);
    EditCopy1->SetEnabled(false);
    acOptionShowToolBar->SetChecked(true);

    acFileExit->OnExecute = [this](QObject* Sender) { acFileExitExecute(Sender); };
    EditCut1->OnExecute = [this](QObject* Sender) { EditCut1Execute(Sender); };
    EditCopy1->OnExecute = [this](QObject* Sender) { EditCopy1Execute(Sender); };
    EditPaste1->OnExecute = [this](QObject* Sender) { EditPaste1Execute(Sender); };
    acOptionShowTooltips->OnExecute = [this](QObject* Sender) { acOptionShowTooltipsExecute(Sender); };
    acOptionShowToolBar->OnExecute = [this](QObject* Sender) { acOptionShowToolBarExecute(Sender); };
    acHelpHomePage->OnExecute = [this](QObject* Sender) { acHelpHomePageExecute(Sender); };
    acHelpMail->OnExecute = [this](QObject* Sender) { acHelpMailExecute(Sender); };
    acHelpAbout->OnExecute = [this](QObject* Sender) { acHelpAboutExecute(Sender); };
}

TKivAction* TfrmMain::ActionByName(const QString& aName) const
{
    for (TKivAction* action : ActionList1) {
        if (action->Name() == aName)
            return action;
    }
    return nullptr;
}

void TfrmMain::CreateMenu()
{
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    setMenuBar(MainMenu1);
    for (const TMenuDef& def : cMenus) {
        QMenu* menu = MainMenu1->addMenu(QString::fromLatin1(def.Caption));
        menu->setObjectName(QString::fromLatin1(def.Name));
        menu->menuAction()->setObjectName(QString::fromLatin1(def.Name));
        menu->menuAction()->setStatusTip(QString::fromLatin1(def.Hint));
        menu->setToolTipsVisible(false);
        this->*def.Field = menu;
        QList<TForeignMenuEntry> pending;
        for (const QString& name : EntryNames(def.Entries)) {
            QAction* added = nullptr;
            if (name == QLatin1String("-")) {
                added = menu->addSeparator();
            } else if (name.contains(QLatin1Char('/'))) {
                pending.append({menu, name.section(QLatin1Char('/'), 0, 0), name.section(QLatin1Char('/'), 1),
                                nullptr});
                continue;
            } else {
                added = ActionByName(name);
                menu->addAction(added);
            }
            for (TForeignMenuEntry& entry : pending)
                entry.Before = added;
            fForeignEntries.append(pending);
            pending.clear();
        }
        fForeignEntries.append(pending);
    }
}

QAction* TfrmMain::ForeignAction(const QString& aOwner, const QString& aName) const
{
    QWidget* owner = findChild<QWidget*>(aOwner);
    if (!owner) {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == aOwner) {
                owner = top;
                break;
            }
        }
    }
    return owner ? owner->findChild<QAction*>(aName) : nullptr;
}

void TfrmMain::AttachToolWindowActions()
{
    for (qsizetype i = 0; i < fForeignEntries.size();) {
        const TForeignMenuEntry& entry = fForeignEntries.at(i);
        if (QAction* action = ForeignAction(entry.Owner, entry.Name)) {
            entry.Menu->insertAction(entry.Before, action);
            fForeignEntries.removeAt(i);
        } else {
            ++i;
        }
    }
}

void TfrmMain::CreateToolBar()
{
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->toggleViewAction()->setVisible(false);
    ToolBar1->setIconSize(QSize(16, 16));
    addToolBar(Qt::TopToolBarArea, ToolBar1);
    for (const QString& name : EntryNames(cToolBarEntries)) {
        if (name == QLatin1String("-")) {
            ToolBar1->addSeparator();
            continue;
        }
        TKivAction* action = ActionByName(name);
        ToolBar1->addAction(action);
        if (QWidget* button = ToolBar1->widgetForAction(action))
            button->setMinimumWidth(24);
    }
    for (const char* name : cAlwaysHintButtons) {
        if (QWidget* button = ToolBar1->widgetForAction(ActionByName(QString::fromLatin1(name))))
            button->setProperty(cShowHintProperty, true);
    }
}

void TfrmMain::CreateStatusBar()
{
    StatusBar = new TKivStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setMinimumHeight(21);
    StatusBar->SetPanelCount(8);
    for (int i = 0; i < 8; ++i) {
        TStatusPanel& panel = StatusBar->Panels(i);
        panel.Width = cPanelWidths[i];
        panel.Style = i == 7 ? psText : psOwnerDraw;
        panel.Bevel = (i <= 1 || i == 4) ? pbLowered : pbNone;
    }
    StatusBar->OnDrawPanel = [this](QPainter& aCanvas, int aPanel, const QRect& aRect) {
        StatusBarDrawPanel(aCanvas, aPanel, aRect);
    };
    StatusBar->OnResize = [this] { StatusBarResize(); };
    setStatusBar(StatusBar);
}

void TfrmMain::FormCreate()
{
    RegisterTagFunctions();

    TIniFileIo& ini = TIniFileIo::Instance();
    const QString sIniFile = ChangeFileExt(AppPaths::ExeName(), QStringLiteral(".ini"));
    // A file that exists but cannot be read: the box, then the defaults.
    guarded([&] { ini.Load(sIniFile); });
    if (!ini.IniFileExists())
        Dialogs().MessageDlg(Format(QStringLiteral("Initialization file \"%s\" not found!"), {sIniFile}), mtWarning,
                             mbOK);

    CreateLogWindow();

    if (ini.FiHintHidePause > 0)
        SetHintHidePause(ini.FiHintHidePause);

    setWindowTitle(QStringLiteral("Trovik"));
    fbScrlOn = false;
    fiDataLedTx = cImgTxIdle;
    fiDataLedRx = cImgRxIdle;

    CreateRemoteControl();
    CreateAboutWindow();

    if (!FtdiDriverAvailable()) {
        acPortFtdi->SetCaption(QStringLiteral("USB FTDI (Driver not installed!)"));
        acPortFtdi->SetEnabled(false);
    }

    CreateRecentFileList();

    TRegIO& reg = TRegIO::Instance();
    if (reg.CurrentUserLoad()) {
        SetShowTooltips(reg.FbMainShowTooltips);
        SetShowToolbar(reg.FbMainViewToolbar);
        LoadRecentFileList(reg.FsRecentFileList);
        acFileWndPosLoadFromFile->SetChecked(reg.FbLoadPosFromFile);
    }

    CreateToolWindows();
    AttachToolWindowActions();
    CreateByteInterpreter();
    StartDataDistributor();

    EditCut1->SetEnabled(true);
    EditCopy1->SetEnabled(true);
    acPortByteAssignmentTxRx->setIconVisibleInMenu(false);

    setAcceptDrops(true);

    QMetaObject::invokeMethod(
        this, [this] { guarded([this] { OpenCommandLineProject(); }); }, Qt::QueuedConnection);
}

void TfrmMain::AfterConstruction()
{
    const int ppi = ScreenInfo::PixelsPerInch(this);
    if (ppi == 96)
        return;
    for (int i = 0; i < StatusBar->PanelCount(); ++i)
        StatusBar->Panels(i).Width = ScaleByPpi(StatusBar->Panel(i).Width, ppi);
    StatusBar->setMinimumHeight(ScaleByPpi(21, ppi));
    StatusBar->Update();
}

void TfrmMain::FormCloseQuery(bool& CanClose)
{
    CanClose = true;
    if (ffrmPort)
        StopSequenceAndClosePort();
}

void TfrmMain::FormClose(TCloseAction& Action)
{
    if (!QuerySaveChanges()) {
        Action = caNone;
        return;
    }
    TRegIO& reg = TRegIO::Instance();
    reg.FbLoadPosFromFile = acFileWndPosLoadFromFile->Checked();
    StoreToolWindowOptions();
    if (!reg.CurrentUserSave())
        throw EMsg(0x010100, 0);
    TerminateDataDistributor();
}

void TfrmMain::FormDestroy()
{
    if (fbDestroyed)
        return;
    fbDestroyed = true;
    setAcceptDrops(false);
    TRegIO::InstanceRelease();
    FreeRemoteControl();
    FreeRecentFileList();
    FreePortForm();
    FreeByteInterpreter();
    TraceReleaseLogging();
    ReleaseLogWindow();
}

void TfrmMain::closeEvent(QCloseEvent* aEvent)
{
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
    if (OnClosed)
        guarded([this] { OnClosed(); });
}

bool TfrmMain::event(QEvent* aEvent)
{
    if (aEvent->type() == QEvent::StatusTip) {
        StatusBar->SetPanelText(0, static_cast<QStatusTipEvent*>(aEvent)->tip());
        return true;
    }
    return QMainWindow::event(aEvent);
}

bool TfrmMain::IsMainWindowControl(const QWidget* aWidget) const
{
    for (const QWidget* w = aWidget; w; w = w->parentWidget()) {
        if (w == this)
            return true;
        if (qobject_cast<const QDockWidget*>(w))
            return false;
    }
    return false;
}

bool TfrmMain::eventFilter(QObject* aWatched, QEvent* aEvent)
{
    if (aEvent->type() != QEvent::ToolTip || !aWatched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(aWatched);
    if (!fbShowHint && IsMainWindowControl(widget) && !widget->property(cShowHintProperty).toBool())
        return true;
    if (fiHintHidePause > 0 && !widget->toolTip().isEmpty()) {
        QToolTip::showText(static_cast<QHelpEvent*>(aEvent)->globalPos(), widget->toolTip(), widget, QRect(),
                           fiHintHidePause);
        return true;
    }
    return false;
}

QList<QAction*> TfrmMain::ShortCutActions() const
{
    QList<QAction*> result;
    for (QAction* top : MainMenu1->actions()) {
        if (QMenu* menu = top->menu())
            result.append(menu->actions());
    }
    for (TKivAction* action : ActionList1)
        result.append(action);
    return result;
}

bool TfrmMain::RouteShortCut(QKeyEvent* aKey, QWidget* aTarget)
{
    return guardedOr(true, [&] {
        const QKeySequence keys = TKeyRouting::KeySequenceOf(aKey);
        // The focused area's own shortcuts come first, docked or floating
        // (a monitor's Ctrl+Del clears that monitor, not all of them).
        if (QAction* area = TKeyRouting::FindFocusedAreaAction(aTarget, keys)) {
            area->trigger();
            return true;
        }
        QWidget* window = aTarget->window();
        if (window != this) {
            if (QAction* own = TKeyRouting::FindShortcutAction(window->findChildren<QAction*>(), keys)) {
                own->trigger();
                return true;
            }
        }
        bool Handled = false;
        FormShortCut(aKey, Handled);
        if (Handled)
            return true;
        if (QAction* action = TKeyRouting::FindShortcutAction(ShortCutActions(), keys)) {
            action->trigger();
            return true;
        }
        return false;
    });
}

void TfrmMain::StatusBarResize()
{
    int others = 0;
    for (int i = 1; i < StatusBar->PanelCount(); ++i)
        others += StatusBar->Panel(i).Width;
    StatusBar->Panels(0).Width = StatusBar->width() - others;
    StatusBar->Update();
}

void TfrmMain::DrawPanelText(QPainter& aCanvas, const QRect& aRect, const QString& aText, bool bCentred)
{
    const QFontMetrics fm(StatusBar->font());
    QRect r = aRect;
    r.setLeft(r.left() + 2);
    r.translate(0, (aRect.height() - fm.height()) / 2);
    aCanvas.setPen(StatusBar->palette().color(QPalette::WindowText));
    aCanvas.drawText(r, int((bCentred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop), aText);
}

void TfrmMain::DrawPanelImage(QPainter& aCanvas, const QRect& aRect, int aImageIndex)
{
    const TImageList& images = ImageList1();
    images.Draw(aCanvas, aRect.left(), aRect.top() + (aRect.height() - images.Height()) / 2, aImageIndex, true);
}

void TfrmMain::StatusBarDrawPanel(QPainter& aCanvas, int aPanel, const QRect& aRect)
{
    const QString& text = StatusBar->Panel(aPanel).Text;
    switch (aPanel) {
    case 0:
        DrawPanelText(aCanvas, aRect, text, false);
        break;
    case 1:
    case 4:
        DrawPanelText(aCanvas, aRect, text, true);
        break;
    case 2:
        DrawPanelImage(aCanvas, aRect, RemoteControlImageIndex());
        break;
    case 3:
        DrawPanelImage(aCanvas, aRect, acPortOpen->ImageIndex());
        break;
    case 5:
        if (fiDataLedTx == cImgTxIdle)
            DrawPanelImage(aCanvas, aRect, cImgTxIdle);
        break;
    case 6:
        if (fiDataLedRx == cImgRxIdle)
            DrawPanelImage(aCanvas, aRect, cImgRxIdle);
        break;
    default:
        break;
    }
}

void TfrmMain::PortDataGrade(QObject*, EDataGrade aSignal)
{
    if (aSignal == edgRxData) {
        TimerDataLedRx->stop();
        fiDataLedRx = cImgRxLit;
        StatusBar->SetPanelIcon(6, IconList().Icon(cIconRx));
        TimerDataLedRx->start();
    } else if (aSignal == edgTxData) {
        TimerDataLedTx->stop();
        fiDataLedTx = cImgTxLit;
        StatusBar->SetPanelIcon(5, IconList().Icon(cIconTx));
        TimerDataLedTx->start();
    }
}

void TfrmMain::TimerDataLedTimer(QObject* Sender)
{
    auto* timer = qobject_cast<QTimer*>(Sender);
    if (!timer)
        return;
    timer->stop();
    if (timer == TimerDataLedRx) {
        fiDataLedRx = cImgRxIdle;
        StatusBar->SetPanelIcon(6, QIcon());
    } else if (timer == TimerDataLedTx) {
        fiDataLedTx = cImgTxIdle;
        StatusBar->SetPanelIcon(5, QIcon());
    }
}

int TfrmMain::UpdateScrollLockState(bool bActive)
{
    int result = -1;
    if (bActive) {
        fbScrlOn = KeyboardState().ScrollLockOn();
        result = fbScrlOn ? 1 : 0;
    } else {
        fbScrlOn = false;
    }
    const char* text = result == 1 ? "SCRL=ON" : result == 0 ? "SCRL=OFF" : "?";
    StatusBar->SetPanelText(1, QString::fromLatin1(text));
    return result;
}

void TfrmMain::ApplicationEvents1Activate()
{
    UpdateScrollLockState(true);
}

void TfrmMain::ApplicationEvents1Deactivate()
{
    UpdateScrollLockState(false);
}

void TfrmMain::SetShowTooltips(bool bShow)
{
    acOptionShowTooltips->SetChecked(bShow);
    fbShowHint = bShow;
}

void TfrmMain::SetShowToolbar(bool bShow)
{
    acOptionShowToolBar->SetChecked(bShow);
    ToolBar1->setVisible(bShow);
}

QString TfrmMain::GetAssignedAnsi(int) const
{
    return QStringLiteral("?");
}

void TfrmMain::acFileExitExecute(QObject*)
{
    close();
}

void TfrmMain::EditCut1Execute(QObject*)
{
    SendEditCommand("cut()");
}

void TfrmMain::EditCopy1Execute(QObject*)
{
    bool bIsGrid = false;
    if (QTableView* grid = GridNotEditing(QApplication::focusWidget(), bIsGrid)) {
        QApplication::clipboard()->setText(grid->currentIndex().data(Qt::DisplayRole).toString());
        return;
    }
    if (!bIsGrid) {
        QString sText;
        if (CommanderEditCopy(sText)) {
            QApplication::clipboard()->setText(sText);
            return;
        }
    }
    SendEditCommand("copy()");
}

void TfrmMain::EditPaste1Execute(QObject*)
{
    bool bIsGrid = false;
    if (QTableView* grid = GridNotEditing(QApplication::focusWidget(), bIsGrid)) {
        grid->model()->setData(grid->currentIndex(), QApplication::clipboard()->text(), Qt::EditRole);
        TSetting::Modify();
        return;
    }
    if (!bIsGrid && CommanderEditPaste(QApplication::clipboard()->text())) {
        TSetting::Modify();
        return;
    }
    SendEditCommand("paste()");
}

void TfrmMain::acOptionShowTooltipsExecute(QObject*)
{
    SetShowTooltips(!acOptionShowTooltips->Checked());
    TRegIO::Instance().FbMainShowTooltips = acOptionShowTooltips->Checked();
}

void TfrmMain::acOptionShowToolBarExecute(QObject*)
{
    SetShowToolbar(acOptionShowToolBar->Checked());
    TRegIO::Instance().FbMainViewToolbar = !ToolBar1->isHidden();
}

void TfrmMain::acHelpHomePageExecute(QObject*)
{
    UrlOpener().OpenUrl(QUrl(QString::fromLatin1(cHomePage)));
}

void TfrmMain::acHelpMailExecute(QObject*)
{
    UrlOpener().OpenUrl(QUrl(QString::fromLatin1(cMailAddress)));
}

void TfrmMain::acHelpAboutExecute(QObject*)
{
    ShowAboutWindow();
}

// Services and windows that join the main window as they are built.

void TfrmMain::CreateLogWindow()
{
}

void TfrmMain::ReleaseLogWindow()
{
}

void TfrmMain::CreateRemoteControl()
{
}

void TfrmMain::FreeRemoteControl()
{
}

void TfrmMain::CreateAboutWindow()
{
}

void TfrmMain::ShowAboutWindow()
{
}

bool TfrmMain::FtdiDriverAvailable() const
{
    return false;
}

void TfrmMain::CreateRecentFileList()
{
}

void TfrmMain::FreeRecentFileList()
{
}

void TfrmMain::LoadRecentFileList(const QString&)
{
}

void TfrmMain::CreateByteInterpreter()
{
}

void TfrmMain::FreeByteInterpreter()
{
}

void TfrmMain::StartDataDistributor()
{
    fThDataDistributor = new TThreadDataDistributor(*fDistribution, this);
    fThDataDistributor->SetWaitTime(TRegIO::Instance().FiDataDistWaitTime);
    fThDataDistributor->Start();
}

void TfrmMain::TerminateDataDistributor()
{
    if (fThDataDistributor)
        fThDataDistributor->Terminate();
}

EDispatcherState TfrmMain::DispatcherState() const
{
    return fDistribution->DispatcherState();
}

bool TfrmMain::CommanderEditCopy(QString&)
{
    return false;
}

bool TfrmMain::CommanderEditPaste(const QString&)
{
    return false;
}

void TfrmMain::TraceReleaseLogging()
{
}
