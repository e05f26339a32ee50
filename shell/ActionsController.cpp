/*
 * Builds the main window's actions, menu bar and tool bar from three static tables, in that order,
 * since menus and the tool bar look actions up by name. Each action is made once and also stored
 * in the controller member its table row points to. Menus list entries by action name, with "-"
 * for separators and "owner/action" for actions owned by another window that may not exist yet.
 * Those foreign entries are recorded with their menu and the local entry they must precede, and
 * AttachToolWindowActions inserts them later and can be called again and again.
 * PerformMenuFunction runs a menu item found by caption.
 */
#include "shell/ActionsController.h"

#include "widgets/ImageList.h"
#include "widgets/KivAction.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

namespace {

// One row per action; the member pointer lets CreateActions fill each named controller field from
// a single loop.
struct TActionDef {
    TKivAction* TActionsController::*Field;
    const char* Name;
    const char* Caption;
    const char* ShortCut;
    const char* Hint;
    int ImageIndex;
    bool AutoCheck;
};

// ActionList1 in its order.
const TActionDef cActions[] = {
    {&TActionsController::acFileNew, "acFileNew", "&New", "Ctrl+N", "New|Create new project", 8, false},
    {&TActionsController::acFileOpen, "acFileOpen", "&Open...", "Ctrl+O", "Open...|Open project file", 9, false},
    {&TActionsController::acFileSave, "acFileSave", "&Save", "Ctrl+S", "Save|Save current project file", 10, false},
    {&TActionsController::acFileSaveAs, "acFileSaveAs", "Save &As...", "",
     "Save As...|Save current project with different file name", 11, false},
    {&TActionsController::acFileWndPosLoadFromFile, "acFileWndPosLoadFromFile", "Set &Window Position", "",
     "Load Positions|If selected, load window positions when opening project file", 53, true},
    {&TActionsController::acFileWndPosSet, "acFileWndPosSet", "S&ave Window Position", "",
     "Save Positions|Save main and floating window positions in project", 54, false},
    {&TActionsController::acCmdSpecifyRcInterface, "acCmdSpecifyRcInterface", "Set Remote Control...", "",
     "Set Remote|Set and initialize remote control interface", 66, false},
    {&TActionsController::acFileExit, "acFileExit", "E&xit", "", "Exit|Exit application", 41, false},
    {&TActionsController::EditCut1, "EditCut1", "Cu&t", "Ctrl+X", "Cut|Cut selection and put it on the clipboard", 12,
     false},
    {&TActionsController::EditCopy1, "EditCopy1", "&Copy", "Ctrl+C", "Copy|Copy selection and put it on the clipboard",
     13, false},
    {&TActionsController::EditPaste1, "EditPaste1", "&Paste", "Ctrl+V", "Paste|Insert clipboard contents", 14, false},
    {&TActionsController::acPortOpen, "acPortOpen", "Open/Close", "Ctrl+F5", "Open/Close|Open/close communication port",
     cImgPortClosed, false},
    {&TActionsController::acPortSerial, "acPortSerial", "RS 232", "", "RS232|Serial communication port RS 232", 57,
     false},
    {&TActionsController::acPortFtdi, "acPortFtdi", "USB FTDI Device", "",
     "FTDI|Future Technology Devices International USB Device", 58, false},
    {&TActionsController::acPortUdp, "acPortUdp", "UDP Socket", "", "UDP|UDP - User Datagram Protocol Socket", 59,
     false},
    {&TActionsController::acTcpIpClient, "acTcpIpClient", "TCP Client Socket", "",
     "TCP Client|TCP client socket communication port", 60, false},
    {&TActionsController::acTcpIpServer, "acTcpIpServer", "TCP Server Socket", "",
     "TCP Server|TCP server socket communication port", 61, false},
    {&TActionsController::acTcpIpLoop, "acTcpIpLoop", "TCP Socket Loop", "",
     "TCP Loop|TCP socket loop communication port", 62, false},
    {&TActionsController::acPortProperties, "acPortProperties", "Properties...", "",
     "Port Properties|Open port property dialog", 15, false},
    {&TActionsController::acPortShowByteAssignment, "acPortShowByteAssignment", "Show Byte Assignment", "",
     "Byte Assignment|Open or select Byte Assignment window", 24, false},
    {&TActionsController::acPortByteAssignmentTxRx, "acPortByteAssignmentTxRx", "Rx = Tx Byte Assignment", "",
     "Rx = Tx Byte Assignment|Rx assignment turned off if checked. Rx assignment is equal to Tx assignment", 26, true},
    {&TActionsController::acCmdShow, "acCmdShow", "Show", "", "Commander|Open or select Commander window", 29, false},
    {&TActionsController::acCmdProperties, "acCmdProperties", "Properties...", "",
     "Commander Properties|Open Commander property dialog", 15, false},
    {&TActionsController::acMonShowTextMonitor, "acMonShowTextMonitor", "Show Text Monitor", "",
     "Text Monitor|Open or select Text Monitor window", 30, false},
    {&TActionsController::acMonShowAnsiMonitor, "acMonShowAnsiMonitor", "Show ANSI Monitor", "",
     "ANSI Monitor|Open or select  ANSI Monitor window", 31, false},
    {&TActionsController::acMonShowHexMonitor, "acMonShowHexMonitor", "Show Hex Monitor", "",
     "Hex Monitor|Open or select Hex Monitor window", 33, false},
    {&TActionsController::acMonShowValueMonitor, "acMonShowValueMonitor", "Show Value Monitor", "",
     "Value Monitor|Open or select Value Monitor window", 34, false},
    {&TActionsController::acMonStop, "acMonStop", "Stop", "", "Stop|Stop monitor update", 45, false},
    {&TActionsController::acMonGoWithBuffer, "acMonGoWithBuffer", "Update and Enable", "",
     "Update and Enable|Update buffered data and enable monitor updating", 50, false},
    {&TActionsController::acMonGoWithOutBuffer, "acMonGoWithOutBuffer", "Enable", "", "Enable|Enable monitor updating ",
     51, false},
    {&TActionsController::acMonDelete, "acMonDelete", "Delete", "Ctrl+Del", "Delete|Delete monitor content", 5, false},
    {&TActionsController::acFrameMonShow, "acFrameMonShow", "Show Frame Monitor", "",
     "Frame Monitor|Open or select  Frame Monitor window", 38, false},
    {&TActionsController::acFrameMonLoadConfig, "acFrameMonLoadConfig", "Load Configuration...", "",
     "Load frame|Load frame configuration", 72, false},
    {&TActionsController::acDiagramShow, "acDiagramShow", "Show", "", "Diagram|Open or select Diagram window", 39,
     false},
    {&TActionsController::acOptionShowTooltips, "acOptionShowTooltips", "Show Tooltips", "",
     "Show Tooltips|Tooltips are visible if selected", 42, false},
    {&TActionsController::acOptionShowToolBar, "acOptionShowToolBar", "Show Toolbar", "", "Toolbar|Show main toolbar",
     43, true},
    {&TActionsController::acHelpDoc, "acHelpDoc", "Trovik Help", "F1", "Help|Open Trovik help documentation", 40,
     false},
    {&TActionsController::acHelpHomePage, "acHelpHomePage", "KIV Home Page", "",
     "KIV|Open Kivaron home page in default internet browser", 46, false},
    {&TActionsController::acHelpMail, "acHelpMail", "E-Mail to KIV", "", "E-Mail|Send an electronic mail to Kivaron",
     47, false},
    {&TActionsController::acHelpAbout, "acHelpAbout", "About...", "",
     "About|Display program information, version number, and copyright", 52, false},
};

// Entries is split on spaces, so entry names can never contain a space.
struct TMenuDef {
    QMenu* TActionsController::*Field;
    const char* Name;
    const char* Caption;
    const char* Hint;
    // Action names, "-" for a separator, "window/action" for another window's action.
    const char* Entries;
};

const TMenuDef cMenus[] = {
    {&TActionsController::mnuFile, "mnuFile", "&File", "Project file related commands",
     "acFileNew acFileOpen acFileSave acFileSaveAs - acFileWndPosLoadFromFile acFileWndPosSet - "
     "acCmdSpecifyRcInterface - - acFileExit"},
    {&TActionsController::mnuEdit, "mnuEdit", "&Edit", "Edit commands", "EditCut1 EditCopy1 EditPaste1"},
    {&TActionsController::mnuPort, "mnuPort", "Port", "Port related items",
     "acPortOpen - acPortSerial acPortFtdi - acPortUdp acTcpIpClient acTcpIpServer acTcpIpLoop - "
     "acPortProperties - acPortShowByteAssignment acPortByteAssignmentTxRx"},
    {&TActionsController::mnuCommander, "mnuCommander", "&Commander", "Commander related items",
     "acCmdShow - frmCommander/acSend - frmCommander/acInsertGroup frmCommander/acOpenEditor - "
     "frmCommander/acCmdFileLoad frmCommander/acCmdFileSave frmCommander/acCmdFileSaveAs - "
     "frmCommander/acShowCmdList frmCommander/acShowDataChunkSource - acCmdProperties"},
    {&TActionsController::mnuMonitor, "mnuMonitor", "&Monitor", "Monitor related items",
     "acMonShowTextMonitor acMonShowAnsiMonitor acMonShowHexMonitor - acMonShowValueMonitor - "
     "acMonStop acMonGoWithBuffer acMonGoWithOutBuffer - acMonDelete - - -"},
    {&TActionsController::mnuFrame, "mnuFrame", "Frame", "Frame Monitor related items",
     "acFrameMonShow - frmFrameMonitor/acFrameResetAll frmFrameMonitor/acFrameRxBufferReset "
     "frmFrameMonitor/acFrameTxBufferReset - acFrameMonLoadConfig"},
    {&TActionsController::mnuDiagram, "mnuDiagram", "Diagram", "Diagram related items",
     "acDiagramShow - frmDiagram/acResetBuffer frmDiagram/acSetMarker"},
    {&TActionsController::mnuMacros, "mnuMacros", "Macros", "Macro related items",
     "frmMacroDlg/acMacroListImport frmMacroDlg/acMacroListExport - frmMacroDlg/acMacroListClear -"},
    {&TActionsController::mnuOptions, "mnuOptions", "Options", "General options",
     "acOptionShowTooltips acOptionShowToolBar"},
    {&TActionsController::mnuHelp, "mnuHelp", "&Help", "Help topics",
     "acHelpDoc - acHelpHomePage acHelpMail - acHelpAbout"},
};

// Same space-separated names and "-" separators as the menus, but without the owner/action form:
// each name is looked up in ActionList1 only.
const char* const cToolBarEntries =
    "acFileNew acFileOpen acFileSave - EditCut1 EditCopy1 EditPaste1 - acPortOpen acPortProperties "
    "acPortShowByteAssignment acPortByteAssignmentTxRx - acCmdShow - acMonShowTextMonitor acMonShowAnsiMonitor "
    "acMonShowHexMonitor - acMonShowValueMonitor - acFrameMonShow acDiagramShow -";

// Tool bar buttons that show their tool tips whatever the main window says.
const char* const cAlwaysHintButtons[] = {"acFileNew", "acFileOpen", "acFileSave",
                                          "EditCut1",  "EditCopy1",  "EditPaste1"};

QStringList EntryNames(const char* aEntries)
{
    // SkipEmptyParts drops the empty pieces that double or trailing spaces would leave.
    return QString::fromLatin1(aEntries).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// A menu caption with every "&" removed equals aName, ignoring the case of
// ASCII letters only.
bool CaptionMatches(QString aCaption, const QString& aName)
{
    aCaption.remove(QLatin1Char('&'));
    // Lengths are compared first so the loop can index both strings at the same position.
    if (aCaption.size() != aName.size())
        return false;
    // Only a..z are upper-cased, by subtracting 32; e.g. "&File" folds to FILE and matches "file",
    // while letters outside ASCII must match exactly.
    const auto fold = [](char16_t c) { return char16_t(c >= u'a' && c <= u'z' ? c - 32 : c); };
    for (qsizetype i = 0; i < aCaption.size(); ++i) {
        if (fold(aCaption.at(i).unicode()) != fold(aName.at(i).unicode()))
            return false;
    }
    return true;
}

QAction* FindEntry(const QList<QAction*>& aEntries, const QString& aName)
{
    // The first match wins, so of two captions that fold to the same text only the earlier can be
    // reached.
    for (QAction* entry : aEntries) {
        if (CaptionMatches(entry->text(), aName))
            return entry;
    }
    return nullptr;
}

} // namespace

TActionsController::TActionsController(QMainWindow* aMainWindow) : fMainWindow(aMainWindow)
{
    // Order matters: menus and the tool bar find actions by name in ActionList1, so the actions
    // must exist first.
    CreateActions();
    CreateMenu();
    CreateToolBar();
}

void TActionsController::CreateActions()
{
    for (const TActionDef& def : cActions) {
        auto* action = new TKivAction(fMainWindow, QString::fromLatin1(def.Name));
        action->SetCaption(QString::fromLatin1(def.Caption));
        action->SetShortCut(QKeySequence(QString::fromLatin1(def.ShortCut)));
        // ApplicationShortcut lets each shortcut fire from any window of the application, not only
        // the active main window.
        action->setShortcutContext(Qt::ApplicationShortcut);
        action->SetHint(QString::fromLatin1(def.Hint));
        action->SetImageIndex(def.ImageIndex);
        action->SetAutoCheck(def.AutoCheck);
        // The member pointer from the table stores the new action in its field, e.g. the first row
        // fills acFileNew.
        this->*def.Field = action;
        ActionList1.append(action);
    }
    // Every action is also added to the main window itself, not only to a menu or the tool bar.
    fMainWindow->addActions(QList<QAction*>(ActionList1.begin(), ActionList1.end()));

    // These start disabled; Show Toolbar starts checked to match the tool bar, which is shown from
    // the start.
    acMonGoWithBuffer->SetEnabled(false);
    acMonGoWithOutBuffer->SetEnabled(false);
    EditCut1->SetEnabled(false);
    EditCopy1->SetEnabled(false);
    acOptionShowToolBar->SetChecked(true);
}

TKivAction* TActionsController::ActionByName(const QString& aName) const
{
    // Linear search by name; null for an unknown name.
    for (TKivAction* action : ActionList1) {
        if (action->Name() == aName)
            return action;
    }
    return nullptr;
}

void TActionsController::CreateMenu()
{
    MainMenu1 = new QMenuBar(fMainWindow);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    fMainWindow->setMenuBar(MainMenu1);
    for (const TMenuDef& def : cMenus) {
        QMenu* menu = MainMenu1->addMenu(QString::fromLatin1(def.Caption));
        menu->setObjectName(QString::fromLatin1(def.Name));
        // The menu and its menu bar action share the name, so either can be found under it.
        menu->menuAction()->setObjectName(QString::fromLatin1(def.Name));
        menu->menuAction()->setStatusTip(QString::fromLatin1(def.Hint));
        menu->setToolTipsVisible(false);
        this->*def.Field = menu;
        // Foreign entries wait in pending until the next local entry or separator, which becomes
        // their Before anchor; e.g. in mnuCommander, frmCommander/acSend waits until the following
        // "-" is added, and that separator becomes its anchor.
        QList<TForeignMenuEntry> pending;
        for (const QString& name : EntryNames(def.Entries)) {
            QAction* added = nullptr;
            if (name == QLatin1String("-")) {
                added = menu->addSeparator();
            } else if (name.contains(QLatin1Char('/'))) {
                pending.append({menu, name.section(QLatin1Char('/'), 0, 0), name.section(QLatin1Char('/'), 1),
                                nullptr});
                // continue skips the flush below, so consecutive foreign entries share one anchor.
                continue;
            } else {
                added = ActionByName(name);
                menu->addAction(added);
            }
            // Each waiting foreign entry is to go in front of the item just added.
            for (TForeignMenuEntry& entry : pending)
                entry.Before = added;
            fForeignEntries.append(pending);
            pending.clear();
        }
        // Foreign entries at a menu's end keep a null anchor, e.g. both frmDiagram entries in
        // mnuDiagram.
        fForeignEntries.append(pending);
    }
}

QAction* TActionsController::ForeignAction(const QString& aOwner, const QString& aName) const
{
    // The owner is looked up by object name among the main window's descendants first, then among
    // all top-level widgets.
    QWidget* owner = fMainWindow->findChild<QWidget*>(aOwner);
    if (!owner) {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == aOwner) {
                owner = top;
                break;
            }
        }
    }
    // Null while the owner or its action does not exist; the entry then stays unattached for a
    // later call.
    return owner ? owner->findChild<QAction*>(aName) : nullptr;
}

void TActionsController::AttachToolWindowActions()
{
    for (qsizetype i = 0; i < fForeignEntries.size(); ++i) {
        TForeignMenuEntry& entry = fForeignEntries[i];
        // Attached records the inserted action, so a repeated call skips entries already placed
        // and each is inserted at most once.
        if (entry.Attached)
            continue;
        QAction* action = ForeignAction(entry.Owner, entry.Name);
        if (!action)
            continue;
        // Entries of one place stand together: one after this one that
        // joined earlier keeps its place behind it.
        QAction* before = entry.Before;
        // The scan stops at the first entry of another menu or anchor. E.g.
        // frmDiagram/acResetBuffer and frmDiagram/acSetMarker share a null anchor; if acSetMarker
        // attached first at the menu's end, acResetBuffer is inserted before it, keeping table
        // order.
        for (qsizetype j = i + 1; j < fForeignEntries.size(); ++j) {
            const TForeignMenuEntry& later = fForeignEntries.at(j);
            if (later.Menu != entry.Menu || later.Before != entry.Before)
                break;
            if (later.Attached) {
                before = later.Attached;
                break;
            }
        }
        // A null before appends the action at the menu's end.
        entry.Menu->insertAction(before, action);
        entry.Attached = action;
    }
}

void TActionsController::CreateToolBar()
{
    ToolBar1 = new QToolBar(fMainWindow);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    // Hiding the toggle view action keeps the tool bar's own show/hide toggle out of the menus
    // that list it.
    ToolBar1->toggleViewAction()->setVisible(false);
    ToolBar1->setIconSize(QSize(16, 16));
    fMainWindow->addToolBar(Qt::TopToolBarArea, ToolBar1);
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

QList<QAction*> TActionsController::ShortCutActions() const
{
    QList<QAction*> result;
    // Menu entries come first, with separators and any foreign actions attached so far, then all
    // of ActionList1, so an action that sits in a menu appears twice.
    for (QAction* top : MainMenu1->actions()) {
        if (QMenu* menu = top->menu())
            result.append(menu->actions());
    }
    for (TKivAction* action : ActionList1)
        result.append(action);
    return result;
}

bool TActionsController::PerformMenuFunction(const QString& sMenuName, const QString& sItemName) const
{
    // Both names match captions with "&" removed and ASCII case ignored, e.g. ("file", "save
    // as...") finds "Save &As..."; a missing menu or item gives false.
    QAction* top = FindEntry(MainMenu1->actions(), sMenuName);
    if (!top || !top->menu())
        return false;
    // qobject_cast gives null for separators and for foreign actions that are no TKivAction, so
    // those give false; otherwise Execute's result is returned.
    auto* entry = qobject_cast<TKivAction*>(FindEntry(top->menu()->actions(), sItemName));
    return entry && entry->Execute();
}
