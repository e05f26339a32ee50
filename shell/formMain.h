#pragma once
// The main window: the hub that creates the tool windows and services,
// wires them together, holds the port form of the moment and carries the
// menu, the tool bar and the status bar.
#include "core/Version.h"
#include "ports/PortKinds.h"

#include <QList>
#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>

class QKeyEvent;
class QMenu;
class QMenuBar;
class QPainter;
class QTimer;
class QToolBar;
class TKeyRouting;
class TKivAction;
class TKivStatusBar;

class TByteInterpreter;
class TfrmByteAssignment;
class TfrmCommander;
class TfrmDiagram;
class TfrmFrameMonitor;
class TfrmMonitor;
class TfrmPort;
class TfrmValueMonitor;
class TRecentMenuFileList;
class TRemoteControl;
class TThreadDataDistributor;
class TDataDistribution;
class TDockingFormBase;

enum TCloseAction { caNone, caHide, caFree, caMinimize };

class TfrmMain : public QMainWindow {
    Q_OBJECT

public:
    explicit TfrmMain(QWidget* aParent = nullptr);
    ~TfrmMain() override;

    // The one main window while it exists.
    static TfrmMain* Instance();

    // Runs when the main window has agreed to close; the program start
    // ends the message loop there, whatever other windows are still shown.
    std::function<void()> OnClosed;

    static constexpr const char* cHomePage = "https://www.kivaron.example/";
    static constexpr const char* cMailAddress = "MAILTO:info@kivaron.example";

    // Status panel widths at 96 pixels per inch.
    static constexpr int cPanelWidths[8] = {500, 70, 20, 20, 50, 20, 20, 15};

    // Fields.
    QString fsFileName;
    bool fbScrlOn = false;
    int fiDataLedTx = 73;
    int fiDataLedRx = 75;
    TRemoteControl* fRemoteCtrl = nullptr;
    TfrmCommander* ffrmCommander = nullptr;
    TfrmMonitor* ffrmAnsiMonitor = nullptr;
    TfrmMonitor* ffrmHexMonitor = nullptr;
    TfrmMonitor* ffrmTextMonitor = nullptr;
    TfrmValueMonitor* ffrmValueMonitor = nullptr;
    TfrmFrameMonitor* ffrmFrameMon = nullptr;
    TfrmDiagram* ffrmDiagram = nullptr;
    TfrmByteAssignment* ffrmByteAssignment = nullptr;
    TByteInterpreter* fByteInterpreter = nullptr;
    TThreadDataDistributor* fThDataDistributor = nullptr;
    TfrmPort* ffrmPort = nullptr;
    TRecentMenuFileList* fMenuFileList = nullptr;
    // The distribution state and the passes that the distributor runs.
    std::unique_ptr<TDataDistribution> fDistribution;
    EDispatcherState DispatcherState() const;

    // Components.
    QMenuBar* MainMenu1 = nullptr;
    QMenu* mnuFile = nullptr;
    QMenu* mnuEdit = nullptr;
    QMenu* mnuPort = nullptr;
    QMenu* mnuCommander = nullptr;
    QMenu* mnuMonitor = nullptr;
    QMenu* mnuFrame = nullptr;
    QMenu* mnuDiagram = nullptr;
    QMenu* mnuMacros = nullptr;
    QMenu* mnuOptions = nullptr;
    QMenu* mnuHelp = nullptr;
    QToolBar* ToolBar1 = nullptr;
    // The dock area of the tool windows.
    QMainWindow* Panel = nullptr;
    TKivStatusBar* StatusBar = nullptr;
    QTimer* TimerDataLedRx = nullptr;
    QTimer* TimerDataLedTx = nullptr;

    QList<TKivAction*> ActionList1;
    TKivAction* acFileNew = nullptr;
    TKivAction* acFileOpen = nullptr;
    TKivAction* acFileSave = nullptr;
    TKivAction* acFileSaveAs = nullptr;
    TKivAction* acFileWndPosLoadFromFile = nullptr;
    TKivAction* acFileWndPosSet = nullptr;
    TKivAction* acCmdSpecifyRcInterface = nullptr;
    TKivAction* acFileExit = nullptr;
    TKivAction* EditCut1 = nullptr;
    TKivAction* EditCopy1 = nullptr;
    TKivAction* EditPaste1 = nullptr;
    TKivAction* acPortOpen = nullptr;
    TKivAction* acPortSerial = nullptr;
    TKivAction* acPortFtdi = nullptr;
    TKivAction* acPortUdp = nullptr;
    TKivAction* acTcpIpClient = nullptr;
    TKivAction* acTcpIpServer = nullptr;
    TKivAction* acTcpIpLoop = nullptr;
    TKivAction* acPortProperties = nullptr;
    TKivAction* acPortShowByteAssignment = nullptr;
    TKivAction* acPortByteAssignmentTxRx = nullptr;
    TKivAction* acCmdShow = nullptr;
    TKivAction* acCmdProperties = nullptr;
    TKivAction* acMonShowTextMonitor = nullptr;
    TKivAction* acMonShowAnsiMonitor = nullptr;
    TKivAction* acMonShowHexMonitor = nullptr;
    TKivAction* acMonShowValueMonitor = nullptr;
    TKivAction* acMonStop = nullptr;
    TKivAction* acMonGoWithBuffer = nullptr;
    TKivAction* acMonGoWithOutBuffer = nullptr;
    TKivAction* acMonDelete = nullptr;
    TKivAction* acFrameMonShow = nullptr;
    TKivAction* acFrameMonLoadConfig = nullptr;
    TKivAction* acDiagramShow = nullptr;
    TKivAction* acOptionShowTooltips = nullptr;
    TKivAction* acOptionShowToolBar = nullptr;
    TKivAction* acHelpDoc = nullptr;
    TKivAction* acHelpHomePage = nullptr;
    TKivAction* acHelpMail = nullptr;
    TKivAction* acHelpAbout = nullptr;

    TKivAction* ActionByName(const QString& aName) const;

    // Puts the actions of other windows into the main menu where they
    // belong, for every such window that exists by now (called again when
    // one is created later).
    void AttachToolWindowActions();

    // Status bar.
    void StatusBarResize();
    void StatusBarDrawPanel(QPainter& aCanvas, int aPanel, const QRect& aRect);
    // 1 on, 0 off, -1 inactive.
    int UpdateScrollLockState(bool bActive);
    void PortDataGrade(QObject* Sender, EDataGrade aSignal);
    void TimerDataLedTimer(QObject* Sender);
    void ApplicationEvents1Activate();
    void ApplicationEvents1Deactivate();

    // Options.
    void SetShowTooltips(bool bShow);
    bool ShowTooltips() const { return fbShowHint; }
    void SetShowToolbar(bool bShow);
    // How long a tool tip stays, in ms; 0 leaves Qt's own time.
    void SetHintHidePause(int aMs) { fiHintHidePause = aMs; }

    // The byte assignment window's ANSI text of a byte; "?" without it.
    QString GetAssignedAnsi(int iIndex) const;

    // Action handlers.
    void acFileExitExecute(QObject* Sender);
    void EditCut1Execute(QObject* Sender);
    void EditCopy1Execute(QObject* Sender);
    void EditPaste1Execute(QObject* Sender);
    void acOptionShowTooltipsExecute(QObject* Sender);
    void acOptionShowToolBarExecute(QObject* Sender);
    void acHelpHomePageExecute(QObject* Sender);
    void acHelpMailExecute(QObject* Sender);
    void acHelpAboutExecute(QObject* Sender);

    // Project handling: opening, saving and the save question, the file
    // dialogs, the caption, the docking layout and the window positions.
public:
    // An empty name builds a new project from the defaults. True when the
    // file was loaded.
    bool OpenProject(const QString& sFileName);
    // False for an empty name.
    bool SaveProject(const QString& sFileName);
    // sExisting names an existing file: that is the answer, without a
    // dialog. Otherwise the open or save dialog; empty when cancelled.
    void GetProjectFileName(bool bOpen, const QString& sTitle, QString& sFileName, const QString& sExisting);
    void SetProjectCaption(const QString& sFileName);
    // Asks to save changes, then opens (recent files, dropped files).
    void RecentFileOpen(const QString& sFileName);

    void StoreDockLayout();
    void RestoreDockLayout();
    void UndockAllToolWindows();
    void ShowAllToolWindows();
    void HideFloatingToolWindows();
    void FloatCollapsedToolWindows();

    void acFileNewExecute(QObject* Sender);
    void acFileOpenExecute(QObject* Sender);
    void acFileSaveExecute(QObject* Sender);
    void acFileSaveAsExecute(QObject* Sender);
    void acFileWndPosLoadFromFileExecute(QObject* Sender);
    void acFileWndPosSetExecute(QObject* Sender);
    void acCmdPropertiesExecute(QObject* Sender);
    void acFrameMonLoadConfigExecute(QObject* Sender);

    // The program's arguments without the program itself; taken from the
    // application at creation.
    const QStringList& CommandLine() const { return fslCommandLine; }
    void SetCommandLine(const QStringList& aArguments) { fslCommandLine = aArguments; }

    // Every tool window that exists, and one by its component name.
    QList<TDockingFormBase*> ToolWindows() const;
    TDockingFormBase* ToolWindow(const QString& aName) const;

    // What project handling needs of windows and services that join later;
    // an empty member is skipped.
    struct TProjectLinks {
        // The recent-file list's Insert.
        std::function<void(const QString& sFileName)> InsertRecentFile;
        // The macro dialog's LoadSettings(aMenuItem, aToolbar).
        std::function<void(QMenu* aMenuItem, QToolBar* aToolBar)> LoadMacroSettings;
        // The frame monitor's LoadFromConfigFile.
        std::function<void()> LoadFrameMonConfig;
        // Shows the commander options dialog modally; True when closed with OK.
        std::function<bool()> ExecuteCommanderProperties;
    };
    TProjectLinks fProjectLinks;

private:
    void InitProjectHandling();
    QList<TDockingFormBase*> DockedToolWindows() const;
    void AdoptToolWindow(TDockingFormBase* aForm);
    void DockToolWindow(TDockingFormBase* aForm, Qt::DockWidgetArea aArea);
    void FloatToolWindow(TDockingFormBase* aForm);
    void DockDefaultLayout();
    void ActivateDockLayout();

    QStringList fslCommandLine;

protected:
    void FormCreate();
    void AfterConstruction();
    void FormCloseQuery(bool& CanClose);
    void FormClose(TCloseAction& Action);
    void FormDestroy();
    virtual void FormShortCut(QKeyEvent* Msg, bool& Handled);
    virtual bool QuerySaveChanges();
    virtual void OpenCommandLineProject();

    void closeEvent(QCloseEvent* aEvent) override;
    bool event(QEvent* aEvent) override;
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    struct TForeignMenuEntry {
        QMenu* Menu;
        QString Owner;
        QString Name;
        QAction* Before;
    };

    void CreateActions();
    void CreateMenu();
    void CreateToolBar();
    void CreateStatusBar();
    QAction* ForeignAction(const QString& aOwner, const QString& aName) const;
    bool RouteShortCut(QKeyEvent* aKey, QWidget* aTarget);
    QList<QAction*> ShortCutActions() const;
    void DrawPanelText(QPainter& aCanvas, const QRect& aRect, const QString& aText, bool bCentred);
    void DrawPanelImage(QPainter& aCanvas, const QRect& aRect, int aImageIndex);
    bool IsMainWindowControl(const QWidget* aWidget) const;

    void CreateLogWindow();
    void ReleaseLogWindow();
    void CreateRemoteControl();
    void FreeRemoteControl();
    int RemoteControlImageIndex() const;
    void CreateAboutWindow();
    void ShowAboutWindow();
    bool FtdiDriverAvailable() const;
    void CreateRecentFileList();
    void FreeRecentFileList();
    void LoadRecentFileList(const QString& sList);
    void StoreToolWindowOptions();
    void CreateToolWindows();
    void CreateByteInterpreter();
    void FreeByteInterpreter();
    void StartDataDistributor();
    void TerminateDataDistributor();
    void FreePortForm();
    void StopSequenceAndClosePort();
    bool CommanderEditCopy(QString& sText);
    bool CommanderEditPaste(const QString& sText);
    void TraceReleaseLogging();

    bool fbShowHint = false;
    int fiHintHidePause = 0;
    bool fbDestroyed = false;
    QList<TForeignMenuEntry> fForeignEntries;
    std::unique_ptr<TKeyRouting> fKeyRouting;

    // Port control: the port kind, opening and closing, sending, the
    // instructions of macros and the byte interpreter, keys and help.
public:
    // What port control needs of windows that join later. An empty member
    // is skipped (or answers False).
    struct TPortControlLinks {
        // The macro dialog's Perform: runs the macro of that exact name and
        // returns when it has finished; False when there is no such macro.
        std::function<bool(const QString& sName)> PerformMacro;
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
    };
    TPortControlLinks fPortLinks;
    // The remote control's status image: 64 open, 65 not.
    int fiRemoteImageIndex = 65;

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
    void acPortPropertiesExecute(QObject* Sender);
    void PortStatusChanged(QObject* Sender);
    void PortStatusBarUpdate(const QString& S);
    void SendToPort(QObject* aSender, const QByteArray& aStream);
    bool PerformInstruction(const QString& sStatement);
    bool PerformMenuFunction(const QString& sMenuName, const QString& sItemName);
    bool PerformRemote(int iKeyId);
    void SetRemoteControl(const QString& sDevice);
    void acCmdSpecifyRcInterfaceExecute(QObject* Sender);
    void acHelpDocExecute(QObject* Sender);

private:
    void InitPortControl();
    bool StopSequenceSending();
    void PerformPortEvent(const char* aMacroName);
    TfrmPort* DetachPortForm();
};
