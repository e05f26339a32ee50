#pragma once
// The main window's actions, its main menu and its tool bar: made once,
// always in the same order (a shortcut goes to the first enabled action
// that has it), with the other windows' actions joining the menus where
// they belong as those windows come to exist.
#include <QList>
#include <QString>

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;
class QToolBar;
class TKivAction;

// A widget property: its tool tip shows whatever the main window says.
constexpr const char* cShowHintProperty = "kivShowHint";

class TActionsController {
public:
    // The actions are the window's own (it takes their shortcuts); the
    // menu bar and the tool bar are put into it.
    explicit TActionsController(QMainWindow* aMainWindow);

    TKivAction* ActionByName(const QString& aName) const;

    // Puts the actions of other windows into the menus where they belong,
    // for every such window that exists by now (called again when one is
    // created later).
    void AttachToolWindowActions();

    // Executes the entry sItemName of the top menu sMenuName; captions are
    // compared without "&" and ignoring the case of ASCII letters. False
    // when not found, disabled or without a handler.
    bool PerformMenuFunction(const QString& sMenuName, const QString& sItemName) const;

    // The menus' entries and the action list, for the main window's shortcuts.
    QList<QAction*> ShortCutActions() const;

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

private:
    struct TForeignMenuEntry {
        QMenu* Menu;
        QString Owner;
        QString Name;
        QAction* Before;
        // The action once it has joined the menu.
        QAction* Attached = nullptr;
    };

    void CreateActions();
    void CreateMenu();
    void CreateToolBar();
    QAction* ForeignAction(const QString& aOwner, const QString& aName) const;

    QMainWindow* fMainWindow;
    QList<TForeignMenuEntry> fForeignEntries;
};
