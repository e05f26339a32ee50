// The main window's actions, its menus and tool bar, and running a menu
// entry by its captions.
#include "MainWindowFixture.h"

#include "shell/ActionsController.h"
#include "widgets/KivAction.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

namespace {

// An empty subclass gives these tests their own fixture name on top of the main window fixture.
class Actions : public MainWindowTest {};

} // namespace

TEST_F(Actions, EveryActionWithCaptionShortCutHintAndCheckKind)
{
    // Hints hold the short text before '|' and the long text after it; the FTDI caption shows the
    // driver state because the fixture runs as if the FTDI library were absent.
    struct {
        const char* Name;
        const char* Caption;
        const char* ShortCut;
        const char* Hint;
        bool AutoCheck;
    } const cases[] = {
        {"acFileNew", "&New", "Ctrl+N", "New|Create new project", false},
        {"acFileOpen", "&Open...", "Ctrl+O", "Open...|Open project file", false},
        {"acFileSave", "&Save", "Ctrl+S", "Save|Save current project file", false},
        {"acFileSaveAs", "Save &As...", "", "Save As...|Save current project with different file name", false},
        {"acFileWndPosLoadFromFile", "Set &Window Position", "",
         "Load Positions|If selected, load window positions when opening project file", true},
        {"acFileWndPosSet", "S&ave Window Position", "",
         "Save Positions|Save main and floating window positions in project", false},
        {"acCmdSpecifyRcInterface", "Set Remote Control...", "",
         "Set Remote|Set and initialize remote control interface", false},
        {"acFileExit", "E&xit", "", "Exit|Exit application", false},
        {"EditCut1", "Cu&t", "Ctrl+X", "Cut|Cut selection and put it on the clipboard", false},
        {"EditCopy1", "&Copy", "Ctrl+C", "Copy|Copy selection and put it on the clipboard", false},
        {"EditPaste1", "&Paste", "Ctrl+V", "Paste|Insert clipboard contents", false},
        {"acPortOpen", "Open/Close", "Ctrl+F5", "Open/Close|Open/close communication port", false},
        {"acPortSerial", "RS 232", "", "RS232|Serial communication port RS 232", false},
        {"acPortFtdi", "USB FTDI (Driver not installed!)", "",
         "FTDI|Future Technology Devices International USB Device", false},
        {"acPortUdp", "UDP Socket", "", "UDP|UDP - User Datagram Protocol Socket", false},
        {"acTcpIpClient", "TCP Client Socket", "", "TCP Client|TCP client socket communication port", false},
        {"acTcpIpServer", "TCP Server Socket", "", "TCP Server|TCP server socket communication port", false},
        {"acTcpIpLoop", "TCP Socket Loop", "", "TCP Loop|TCP socket loop communication port", false},
        {"acPortProperties", "Properties...", "", "Port Properties|Open port property dialog", false},
        {"acPortShowByteAssignment", "Show Byte Assignment", "",
         "Byte Assignment|Open or select Byte Assignment window", false},
        {"acPortByteAssignmentTxRx", "Rx = Tx Byte Assignment", "",
         "Rx = Tx Byte Assignment|Rx assignment turned off if checked. Rx assignment is equal to Tx assignment",
         true},
        {"acCmdShow", "Show", "", "Commander|Open or select Commander window", false},
        {"acCmdProperties", "Properties...", "", "Commander Properties|Open Commander property dialog", false},
        {"acMonShowTextMonitor", "Show Text Monitor", "", "Text Monitor|Open or select Text Monitor window", false},
        {"acMonShowAnsiMonitor", "Show ANSI Monitor", "", "ANSI Monitor|Open or select  ANSI Monitor window",
         false},
        {"acMonShowHexMonitor", "Show Hex Monitor", "", "Hex Monitor|Open or select Hex Monitor window", false},
        {"acMonShowValueMonitor", "Show Value Monitor", "", "Value Monitor|Open or select Value Monitor window",
         false},
        {"acMonStop", "Stop", "", "Stop|Stop monitor update", false},
        {"acMonGoWithBuffer", "Update and Enable", "",
         "Update and Enable|Update buffered data and enable monitor updating", false},
        {"acMonGoWithOutBuffer", "Enable", "", "Enable|Enable monitor updating ", false},
        {"acMonDelete", "Delete", "Ctrl+Del", "Delete|Delete monitor content", false},
        {"acFrameMonShow", "Show Frame Monitor", "", "Frame Monitor|Open or select  Frame Monitor window", false},
        {"acFrameMonLoadConfig", "Load Configuration...", "", "Load frame|Load frame configuration", false},
        {"acDiagramShow", "Show", "", "Diagram|Open or select Diagram window", false},
        {"acOptionShowTooltips", "Show Tooltips", "", "Show Tooltips|Tooltips are visible if selected", false},
        {"acOptionShowToolBar", "Show Toolbar", "", "Toolbar|Show main toolbar", true},
        {"acHelpDoc", "Trovik Help", "F1", "Help|Open Trovik help documentation", false},
        {"acHelpHomePage", "KIV Home Page", "", "KIV|Open Kivaron home page in default internet browser", false},
        {"acHelpMail", "E-Mail to KIV", "", "E-Mail|Send an electronic mail to Kivaron", false},
        {"acHelpAbout", "About...", "", "About|Display program information, version number, and copyright", false},
    };
    auto frm = Create();
    // The table follows ActionList1's order, so its size must match the list exactly; an action
    // added to the list needs a row here at the same position.
    ASSERT_EQ(frm->Actions().ActionList1.size(), qsizetype(std::size(cases)));
    for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i) {
        const auto& c = cases[i];
        // findChild searches the window's descendants by object name, so each Name must be the
        // action's object name.
        auto* action = frm->findChild<TKivAction*>(QString::fromLatin1(c.Name));
        ASSERT_NE(action, nullptr) << c.Name;
        EXPECT_EQ(frm->Actions().ActionList1[i], action) << c.Name << " in list order";
        EXPECT_EQ(action->Caption(), QString::fromLatin1(c.Caption)) << c.Name;
        // An empty ShortCut text gives an empty QKeySequence, which is what actions without a
        // shortcut must report.
        EXPECT_EQ(action->ShortCut(), QKeySequence(QString::fromLatin1(c.ShortCut))) << c.Name;
        EXPECT_EQ(action->Hint(), QString::fromLatin1(c.Hint)) << c.Name;
        EXPECT_EQ(action->AutoCheck(), c.AutoCheck) << c.Name;
        // Each action's shortcut context is application-wide, so its key works in any active
        // window of the application, not only the main one.
        EXPECT_EQ(action->shortcutContext(), Qt::ApplicationShortcut) << c.Name;
        EXPECT_GE(action->ImageIndex(), 0) << c.Name;
    }
}

TEST_F(Actions, MenusInOrderWithTheirEntries)
{
    // Entries names each menu item by object name with '-' for a separator, in the form EntryNames
    // produces. Macros holds only two separators at creation.
    struct {
        const char* Caption;
        const char* Hint;
        const char* Entries;
    } const cases[] = {
        {"&File", "Project file related commands",
         "acFileNew acFileOpen acFileSave acFileSaveAs - acFileWndPosLoadFromFile acFileWndPosSet - "
         "acCmdSpecifyRcInterface - - acFileExit"},
        {"&Edit", "Edit commands", "EditCut1 EditCopy1 EditPaste1"},
        {"Port", "Port related items",
         "acPortOpen - acPortSerial acPortFtdi - acPortUdp acTcpIpClient acTcpIpServer acTcpIpLoop - "
         "acPortProperties - acPortShowByteAssignment acPortByteAssignmentTxRx"},
        {"&Commander", "Commander related items",
         "acCmdShow - acSend - acInsertGroup acOpenEditor - acCmdFileLoad acCmdFileSave acCmdFileSaveAs - "
         "acShowCmdList acShowDataChunkSource - acCmdProperties"},
        {"&Monitor", "Monitor related items",
         "acMonShowTextMonitor acMonShowAnsiMonitor acMonShowHexMonitor - acMonShowValueMonitor - "
         "acMonStop acMonGoWithBuffer acMonGoWithOutBuffer - acMonDelete - - -"},
        {"Frame", "Frame Monitor related items",
         "acFrameMonShow - acFrameResetAll acFrameRxBufferReset acFrameTxBufferReset - acFrameMonLoadConfig"},
        {"Diagram", "Diagram related items", "acDiagramShow - acResetBuffer acSetMarker"},
        {"Macros", "Macro related items", "- -"},
        {"Options", "General options", "acOptionShowTooltips acOptionShowToolBar"},
        {"&Help", "Help topics", "acHelpDoc - acHelpHomePage acHelpMail - acHelpAbout"},
    };
    auto frm = Create();
    const QList<QAction*> tops = frm->Actions().MainMenu1->actions();
    // The main menu must hold exactly these ten top-level entries, in this order.
    ASSERT_EQ(tops.size(), qsizetype(std::size(cases)));
    for (qsizetype i = 0; i < tops.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(tops[i]->text(), QString::fromLatin1(c.Caption));
        EXPECT_EQ(tops[i]->statusTip(), QString::fromLatin1(c.Hint));
        // The assertion stops the loop before menu() is used on an entry that has no submenu.
        ASSERT_NE(tops[i]->menu(), nullptr);
        EXPECT_EQ(EntryNames(tops[i]->menu()->actions()).join(QLatin1Char(' ')), QString::fromLatin1(c.Entries))
            << c.Caption;
    }
    EXPECT_EQ(frm->Actions().mnuPort->objectName(), QStringLiteral("mnuPort"));
    // The recent files go in at position 10, between the last two separators.
    EXPECT_TRUE(frm->Actions().mnuFile->actions().at(9)->isSeparator());
    EXPECT_TRUE(frm->Actions().mnuFile->actions().at(10)->isSeparator());
}

TEST_F(Actions, OtherWindowsActionsJoinTheMenusWhereTheyBelong)
{
    auto frm = Create();
    // The commander's own actions of later steps, put into the commander.
    QWidget* commander = frm->DockLayout().ToolWindow(QStringLiteral("frmCommander"));
    ASSERT_TRUE(commander);
    // Plain QActions parented to the commander tool window, each with the object name that the
    // Commander menu expects.
    for (const char* name : {"acSend", "acInsertGroup", "acOpenEditor", "acCmdFileLoad", "acCmdFileSave",
                             "acCmdFileSaveAs", "acShowCmdList", "acShowDataChunkSource"})
        (new QAction(commander))->setObjectName(QString::fromLatin1(name));
    // A free widget named frmMacroDlg stands as the macro dialog; its three actions are looked up
    // by object name.
    QWidget macroDlg;
    macroDlg.setObjectName(QStringLiteral("frmMacroDlg"));
    for (const char* name : {"acMacroListImport", "acMacroListExport", "acMacroListClear"})
        (new QAction(&macroDlg))->setObjectName(QString::fromLatin1(name));

    frm->Actions().AttachToolWindowActions();
    // A second attach must add nothing more: the expected entries list each action once.
    frm->Actions().AttachToolWindowActions();
    EXPECT_EQ(EntryNames(frm->Actions().mnuCommander->actions()).join(QLatin1Char(' ')),
              QStringLiteral("acCmdShow - acSend - acInsertGroup acOpenEditor - acCmdFileLoad acCmdFileSave "
                             "acCmdFileSaveAs - acShowCmdList acShowDataChunkSource - acCmdProperties"));
    // The macro dialog's actions fill in around the two separators that the Macros menu held at
    // creation.
    EXPECT_EQ(EntryNames(frm->Actions().mnuMacros->actions()).join(QLatin1Char(' ')),
              QStringLiteral("acMacroListImport acMacroListExport - acMacroListClear -"));
    // The Frame menu's entries stay as they were at creation.
    EXPECT_EQ(EntryNames(frm->Actions().mnuFrame->actions()).join(QLatin1Char(' ')),
              QStringLiteral("acFrameMonShow - acFrameResetAll acFrameRxBufferReset acFrameTxBufferReset - "
                             "acFrameMonLoadConfig"));
}

TEST_F(Actions, ToolBarButtonsInOrder)
{
    auto frm = Create();
    // A trailing '-' marks a separator after acDiagramShow; the monitor stop/go actions, the
    // options and the help actions have no buttons.
    EXPECT_EQ(EntryNames(frm->Actions().ToolBar1->actions()).join(QLatin1Char(' ')),
              QStringLiteral("acFileNew acFileOpen acFileSave - EditCut1 EditCopy1 EditPaste1 - acPortOpen "
                             "acPortProperties acPortShowByteAssignment acPortByteAssignmentTxRx - acCmdShow - "
                             "acMonShowTextMonitor acMonShowAnsiMonitor acMonShowHexMonitor - "
                             "acMonShowValueMonitor - acFrameMonShow acDiagramShow -"));
}

TEST_F(Actions, MenuFunctionsFindEntriesByTheirCaptions)
{
    auto frm = Create();
    QStringList ran;
    // Each recorder replaces the action's handler, so a found entry only records its sender's
    // object name and runs nothing else of the program.
    for (TKivAction* action : {frm->Actions().acFileSaveAs, frm->Actions().acPortOpen, frm->Actions().acHelpAbout})
        action->OnExecute = [&ran](QObject* Sender) { ran << Sender->objectName(); };
    // What the macro dialog and the recent-file list add to the menus.
    auto* macro = new TKivAction(frm.get(), QStringLiteral("acMacro1"));
    macro->SetCaption(QStringLiteral("&Blink LED"));
    macro->OnExecute = [&ran](QObject* Sender) { ran << Sender->objectName(); };
    frm->Actions().mnuMacros->addAction(macro);
    // addAction with a text makes a plain QAction rather than a TKivAction; the cases expect it to
    // give false.
    frm->Actions().mnuFile->addAction(QStringLiteral("&1 old.zpf"));

    // Case is ignored on both sides. The '&' is stripped from the menu's captions but not from the
    // arguments, so "&File" and "SAVE &AS..." fail. A disabled action, a separator, an unknown
    // item or an unknown menu gives false and runs nothing.
    struct {
        const char* Menu;
        const char* Item;
        bool Result;
        const char* Ran;
    } const cases[] = {
        {"file", "save as...", true, "acFileSaveAs"},
        {"FILE", "SAVE &AS...", false, ""},  // the "&" is removed from captions only
        {"&File", "Save As...", false, ""},
        {"port", "open/close", true, "acPortOpen"},
        {"Help", "About...", true, "acHelpAbout"},
        {"macros", "blink led", true, "acMacro1"},
        {"File", "1 old.zpf", false, ""},                          // no action behind it
        {"Port", "USB FTDI (Driver not installed!)", false, ""},   // disabled
        {"Port", "", false, ""},                                   // a separator
        {"File", "Exit now", false, ""},
        {"Nope", "Save", false, ""},
    };
    for (const auto& c : cases) {
        // Cleared for each case so that Ran compares only what that case ran; an empty Ran means
        // nothing ran at all.
        ran.clear();
        EXPECT_EQ(frm->Actions().PerformMenuFunction(QString::fromLatin1(c.Menu), QString::fromLatin1(c.Item)),
                  c.Result)
            << c.Menu << "/" << c.Item;
        EXPECT_EQ(ran.join(','), QString::fromLatin1(c.Ran)) << c.Menu << "/" << c.Item;
    }
}
