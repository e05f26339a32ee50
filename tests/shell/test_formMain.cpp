#include "core/Exceptions.h"
#include "widgets/ImageList.h"
#include "platform/KeyboardState.h"
#include "widgets/KivAction.h"
#include "widgets/KivStatusBar.h"
#include "platform/ScreenInfo.h"
#include "platform/UrlOpener.h"
#include "shell/formMain.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <memory>

namespace {

// The user options store of the program.
QString UserOptionsFile()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Kivaron"),
                     QStringLiteral("Trovik3"))
        .fileName();
}

class FormMain : public ::testing::Test {
protected:
    void SetUp() override
    {
        fDir.Write(QStringLiteral("trovik.ini"), "[General]\r\n");
        QFile::remove(UserOptionsFile());
    }
    void TearDown() override { QFile::remove(UserOptionsFile()); }

    // A main window with its creation boxes (if any) cleared.
    template <class T = TfrmMain>
    std::unique_ptr<T> Create()
    {
        auto frm = std::make_unique<T>();
        fDialogs.Clear();
        return frm;
    }

    // Entries of a menu by action name, "-" for separators.
    static QStringList EntryNames(const QList<QAction*>& aActions)
    {
        QStringList names;
        for (QAction* a : aActions)
            names << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
        return names;
    }

    TTempDir fDir;
    TAppDirOverride fAppDir{fDir.Path()};
    TScriptedDialogs fDialogs;
};

// Records the shut-down steps and answers the save question as told.
class TfrmMainProbe : public TfrmMain {
public:
    bool SaveAnswer = true;
    int CommandLineOpens = 0;
    int SaveQuestions = 0;
    QList<int> ShortCutKeys;
    int HandledKey = 0;

protected:
    bool QuerySaveChanges() override
    {
        ++SaveQuestions;
        return SaveAnswer;
    }
    void OpenCommandLineProject() override { ++CommandLineOpens; }
    void FormShortCut(QKeyEvent* Msg, bool& Handled) override
    {
        ShortCutKeys << Msg->key();
        Handled = Msg->key() == HandledKey;
    }
};

} // namespace

TEST_F(FormMain, EveryActionWithCaptionShortCutHintAndCheckKind)
{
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
    ASSERT_EQ(frm->ActionList1.size(), qsizetype(std::size(cases)));
    for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i) {
        const auto& c = cases[i];
        auto* action = frm->findChild<TKivAction*>(QString::fromLatin1(c.Name));
        ASSERT_NE(action, nullptr) << c.Name;
        EXPECT_EQ(frm->ActionList1[i], action) << c.Name << " in list order";
        EXPECT_EQ(action->Caption(), QString::fromLatin1(c.Caption)) << c.Name;
        EXPECT_EQ(action->ShortCut(), QKeySequence(QString::fromLatin1(c.ShortCut))) << c.Name;
        EXPECT_EQ(action->Hint(), QString::fromLatin1(c.Hint)) << c.Name;
        EXPECT_EQ(action->AutoCheck(), c.AutoCheck) << c.Name;
        EXPECT_EQ(action->shortcutContext(), Qt::ApplicationShortcut) << c.Name;
        EXPECT_GE(action->ImageIndex(), 0) << c.Name;
    }
}

TEST_F(FormMain, StartStateOfWindowActionsAndFields)
{
    auto frm = Create();
    EXPECT_EQ(frm->objectName(), QStringLiteral("frmMain"));
    EXPECT_EQ(frm->windowTitle(), QStringLiteral("Trovik"));
    EXPECT_EQ(TfrmMain::Instance(), frm.get());
    EXPECT_FALSE(frm->fbScrlOn);
    EXPECT_EQ(frm->fiDataLedTx, 73);
    EXPECT_EQ(frm->fiDataLedRx, 75);
    EXPECT_EQ(frm->DispatcherState(), edsContinue);
    EXPECT_EQ(frm->ffrmPort, nullptr);

    EXPECT_TRUE(frm->EditCut1->Enabled());
    EXPECT_TRUE(frm->EditCopy1->Enabled());
    EXPECT_TRUE(frm->EditPaste1->Enabled());
    EXPECT_FALSE(frm->acMonGoWithBuffer->Enabled());
    EXPECT_FALSE(frm->acMonGoWithOutBuffer->Enabled());
    EXPECT_TRUE(frm->acOptionShowToolBar->Checked());
    EXPECT_EQ(frm->acPortOpen->ImageIndex(), cImgPortClosed);
    EXPECT_FALSE(frm->acPortByteAssignmentTxRx->isIconVisibleInMenu());

    // Without the FTDI driver library only that port kind is unavailable.
    EXPECT_FALSE(frm->acPortFtdi->Enabled());
    for (TKivAction* kind : {frm->acPortSerial, frm->acPortUdp, frm->acTcpIpClient, frm->acTcpIpServer,
                             frm->acTcpIpLoop})
        EXPECT_TRUE(kind->Enabled()) << kind->Name().toStdString();

    // The dock area: an inner main window without tabbed docking.
    ASSERT_NE(frm->Panel, nullptr);
    EXPECT_EQ(frm->centralWidget(), frm->Panel);
    EXPECT_FALSE(frm->Panel->isWindow());
    EXPECT_FALSE(frm->Panel->dockOptions() & QMainWindow::AllowTabbedDocks);
}

TEST_F(FormMain, MenusInOrderWithTheirEntries)
{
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
        {"&Commander", "Commander related items", "acCmdShow - - - - - acCmdProperties"},
        {"&Monitor", "Monitor related items",
         "acMonShowTextMonitor acMonShowAnsiMonitor acMonShowHexMonitor - acMonShowValueMonitor - "
         "acMonStop acMonGoWithBuffer acMonGoWithOutBuffer - acMonDelete - - -"},
        {"Frame", "Frame Monitor related items", "acFrameMonShow - - acFrameMonLoadConfig"},
        {"Diagram", "Diagram related items", "acDiagramShow -"},
        {"Macros", "Macro related items", "- -"},
        {"Options", "General options", "acOptionShowTooltips acOptionShowToolBar"},
        {"&Help", "Help topics", "acHelpDoc - acHelpHomePage acHelpMail - acHelpAbout"},
    };
    auto frm = Create();
    const QList<QAction*> tops = frm->MainMenu1->actions();
    ASSERT_EQ(tops.size(), qsizetype(std::size(cases)));
    for (qsizetype i = 0; i < tops.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(tops[i]->text(), QString::fromLatin1(c.Caption));
        EXPECT_EQ(tops[i]->statusTip(), QString::fromLatin1(c.Hint));
        ASSERT_NE(tops[i]->menu(), nullptr);
        EXPECT_EQ(EntryNames(tops[i]->menu()->actions()).join(QLatin1Char(' ')), QString::fromLatin1(c.Entries))
            << c.Caption;
    }
    EXPECT_EQ(frm->mnuPort->objectName(), QStringLiteral("mnuPort"));
    // The recent files go in at position 10, between the last two separators.
    EXPECT_TRUE(frm->mnuFile->actions().at(9)->isSeparator());
    EXPECT_TRUE(frm->mnuFile->actions().at(10)->isSeparator());
}

TEST_F(FormMain, OtherWindowsActionsJoinTheMenusWhereTheyBelong)
{
    auto frm = Create();
    auto* commander = new QWidget(frm->Panel);
    commander->setObjectName(QStringLiteral("frmCommander"));
    for (const char* name : {"acSend", "acInsertGroup", "acOpenEditor", "acCmdFileLoad", "acCmdFileSave",
                             "acCmdFileSaveAs", "acShowCmdList", "acShowDataChunkSource"})
        (new QAction(commander))->setObjectName(QString::fromLatin1(name));
    QWidget macroDlg;
    macroDlg.setObjectName(QStringLiteral("frmMacroDlg"));
    for (const char* name : {"acMacroListImport", "acMacroListExport", "acMacroListClear"})
        (new QAction(&macroDlg))->setObjectName(QString::fromLatin1(name));

    frm->AttachToolWindowActions();
    frm->AttachToolWindowActions();
    EXPECT_EQ(EntryNames(frm->mnuCommander->actions()).join(QLatin1Char(' ')),
              QStringLiteral("acCmdShow - acSend - acInsertGroup acOpenEditor - acCmdFileLoad acCmdFileSave "
                             "acCmdFileSaveAs - acShowCmdList acShowDataChunkSource - acCmdProperties"));
    EXPECT_EQ(EntryNames(frm->mnuMacros->actions()).join(QLatin1Char(' ')),
              QStringLiteral("acMacroListImport acMacroListExport - acMacroListClear -"));
    EXPECT_EQ(EntryNames(frm->mnuFrame->actions()).join(QLatin1Char(' ')),
              QStringLiteral("acFrameMonShow - - acFrameMonLoadConfig"));
}

TEST_F(FormMain, ToolBarButtonsInOrder)
{
    auto frm = Create();
    EXPECT_EQ(EntryNames(frm->ToolBar1->actions()).join(QLatin1Char(' ')),
              QStringLiteral("acFileNew acFileOpen acFileSave - EditCut1 EditCopy1 EditPaste1 - acPortOpen "
                             "acPortProperties acPortShowByteAssignment acPortByteAssignmentTxRx - acCmdShow - "
                             "acMonShowTextMonitor acMonShowAnsiMonitor acMonShowHexMonitor - "
                             "acMonShowValueMonitor - acFrameMonShow acDiagramShow -"));
}

TEST_F(FormMain, StatusPanelsScaleWithTheResolutionAndPanelZeroTakesTheRest)
{
    struct {
        int Ppi;
        int Widths[8];
    } const cases[] = {
        {96, {500, 70, 20, 20, 50, 20, 20, 15}},
        {144, {750, 105, 30, 30, 75, 30, 30, 23}},
    };
    for (const auto& c : cases) {
        TPpiOverride ppi(c.Ppi);
        auto frm = Create();
        ASSERT_EQ(frm->StatusBar->PanelCount(), 8);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(frm->StatusBar->Panel(i).Width, c.Widths[i]) << c.Ppi << " panel " << i;

        frm->show();
        frm->resize(1200, 700);
        QApplication::processEvents();
        int others = 0;
        for (int i = 1; i < 8; ++i)
            others += frm->StatusBar->Panel(i).Width;
        EXPECT_EQ(frm->StatusBar->Panel(0).Width, frm->StatusBar->width() - others) << c.Ppi;
        EXPECT_EQ(frm->StatusBar->Panel(1).Width, c.Widths[1]);
    }
}

TEST_F(FormMain, ActivityLightsLightOnDataAndGoIdle80msAfterTheLast)
{
    auto frm = Create();
    frm->PortDataGrade(nullptr, edgRxData);
    EXPECT_EQ(frm->fiDataLedRx, cImgRxLit);
    EXPECT_FALSE(frm->StatusBar->Panel(6).Icon.isNull());
    EXPECT_EQ(frm->fiDataLedTx, cImgTxIdle);
    EXPECT_TRUE(frm->StatusBar->Panel(5).Icon.isNull());

    // Data every 40 ms keeps the light on.
    for (int i = 0; i < 5; ++i) {
        QTest::qWait(40);
        frm->PortDataGrade(nullptr, edgRxData);
        EXPECT_EQ(frm->fiDataLedRx, cImgRxLit);
    }
    QTest::qWait(200);
    EXPECT_EQ(frm->fiDataLedRx, cImgRxIdle);
    EXPECT_TRUE(frm->StatusBar->Panel(6).Icon.isNull());

    frm->PortDataGrade(nullptr, edgTxData);
    EXPECT_EQ(frm->fiDataLedTx, cImgTxLit);
    EXPECT_FALSE(frm->StatusBar->Panel(5).Icon.isNull());
    frm->PortDataGrade(nullptr, edgComment);
    frm->PortDataGrade(nullptr, edgNone);
    EXPECT_EQ(frm->fiDataLedRx, cImgRxIdle);
    EXPECT_TRUE(QTest::qWaitFor([&] { return frm->fiDataLedTx == cImgTxIdle; }, 1000));
    EXPECT_FALSE(frm->TimerDataLedTx->isActive());
}

TEST_F(FormMain, ScrollLockPanelFollowsKeyboardAndActivation)
{
    struct {
        bool Active;
        bool ScrollLock;
        int Result;
        const char* Text;
    } const cases[] = {
        {true, true, 1, "SCRL=ON"},
        {true, false, 0, "SCRL=OFF"},
        {false, true, -1, "?"},
        {false, false, -1, "?"},
    };
    TFakeKeyboardState keyboard;
    auto frm = Create();
    for (const auto& c : cases) {
        keyboard.ScrollLock = c.ScrollLock;
        if (c.Active)
            frm->ApplicationEvents1Activate();
        else
            frm->ApplicationEvents1Deactivate();
        EXPECT_EQ(frm->StatusBar->Panel(1).Text, QString::fromLatin1(c.Text));
        EXPECT_EQ(frm->fbScrlOn, c.Result == 1);
        EXPECT_EQ(frm->UpdateScrollLockState(c.Active), c.Result);
    }
}

TEST_F(FormMain, ExceptionInAnActionEndsInOneBoxAndTheProgramGoesOn)
{
    auto frm = Create();
    int runs = 0;
    frm->acFileNew->OnExecute = [&](QObject*) {
        ++runs;
        throw Exception(QStringLiteral("Project broken"));
    };
    frm->acFileNew->trigger();
    ASSERT_EQ(fDialogs.Boxes.size(), 1);
    EXPECT_EQ(fDialogs.Boxes[0].Text, QStringLiteral("Project broken"));
    EXPECT_EQ(fDialogs.Boxes[0].Type, mtError);
    EXPECT_EQ(fDialogs.Boxes[0].Buttons, int(mbOK));

    frm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frm.get()));
    QTest::keyClick(frm.get(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(fDialogs.Boxes.size(), 2);

    frm->acOptionShowToolBar->trigger();
    EXPECT_TRUE(frm->ToolBar1->isHidden());
    EXPECT_EQ(fDialogs.Boxes.size(), 2);
}

TEST_F(FormMain, ShowTooltipsDoesNotToggleItselfShowToolbarHidesTheBar)
{
    auto frm = Create();
    const bool before = frm->acOptionShowTooltips->Checked();
    frm->acOptionShowTooltips->trigger();
    EXPECT_EQ(frm->acOptionShowTooltips->Checked(), !before);
    EXPECT_EQ(frm->ShowTooltips(), !before);
    frm->acOptionShowTooltips->trigger();
    EXPECT_EQ(frm->acOptionShowTooltips->Checked(), before);
    EXPECT_EQ(frm->ShowTooltips(), before);

    frm->show();
    frm->acOptionShowToolBar->trigger();
    EXPECT_FALSE(frm->acOptionShowToolBar->Checked());
    EXPECT_TRUE(frm->ToolBar1->isHidden());
    frm->acOptionShowToolBar->trigger();
    EXPECT_TRUE(frm->acOptionShowToolBar->Checked());
    EXPECT_FALSE(frm->ToolBar1->isHidden());
}

TEST_F(FormMain, HelpActionsOpenHomePageAndMailThroughTheDesktop)
{
    TRecordingUrlOpener opener;
    auto frm = Create();
    frm->acHelpHomePage->trigger();
    frm->acHelpMail->trigger();
    ASSERT_EQ(opener.Opened.size(), 2);
    EXPECT_EQ(opener.Opened[0], QUrl(QString::fromLatin1(TfrmMain::cHomePage)));
    EXPECT_EQ(opener.Opened[1].scheme(), QStringLiteral("mailto"));
}

TEST_F(FormMain, MissingInitializationFileIsReportedWithItsFullPath)
{
    QFile::remove(fDir.File(QStringLiteral("trovik.ini")));
    auto frm = std::make_unique<TfrmMain>();
    ASSERT_EQ(fDialogs.Boxes.size(), 1);
    EXPECT_EQ(fDialogs.Boxes[0].Text,
              QStringLiteral("Initialization file \"%1\" not found!").arg(fDir.File(QStringLiteral("trovik.ini"))));
    EXPECT_EQ(fDialogs.Boxes[0].Type, mtWarning);
    EXPECT_EQ(fDialogs.Boxes[0].Buttons, int(mbOK));
    EXPECT_EQ(frm->windowTitle(), QStringLiteral("Trovik"));
}

TEST_F(FormMain, CommandLineProjectOpensOnceTheEventLoopRuns)
{
    auto frm = Create<TfrmMainProbe>();
    EXPECT_EQ(frm->CommandLineOpens, 0);
    QApplication::processEvents();
    EXPECT_EQ(frm->CommandLineOpens, 1);
}

TEST_F(FormMain, AnAbortedSaveKeepsTheWindowOpen)
{
    auto frm = Create<TfrmMainProbe>();
    int closes = 0;
    frm->OnClosed = [&] { ++closes; };
    frm->show();
    frm->SaveAnswer = false;
    EXPECT_FALSE(frm->close());
    EXPECT_TRUE(frm->isVisible());
    EXPECT_EQ(frm->SaveQuestions, 1);
    EXPECT_EQ(closes, 0);

    frm->SaveAnswer = true;
    frm->acFileExit->trigger();
    EXPECT_FALSE(frm->isVisible());
    EXPECT_EQ(frm->SaveQuestions, 2);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(fDialogs.Boxes.isEmpty());
}

TEST_F(FormMain, AHiddenToolBarStaysHiddenAfterARestart)
{
    {
        auto frm = Create();
        frm->show();
        frm->acOptionShowToolBar->trigger();
        frm->acOptionShowTooltips->trigger();
        EXPECT_TRUE(frm->close());
    }
    auto frm = Create();
    EXPECT_TRUE(frm->ToolBar1->isHidden());
    EXPECT_FALSE(frm->acOptionShowToolBar->Checked());
    EXPECT_TRUE(frm->acOptionShowTooltips->Checked());
    EXPECT_TRUE(frm->ShowTooltips());
}

TEST_F(FormMain, UserOptionsThatCannotBeWrittenKeepTheWindowOpen)
{
    auto frm = Create();
    frm->show();
    // A folder where the options file belongs cannot be written as a file.
    ASSERT_TRUE(QDir().mkpath(UserOptionsFile()));
    EXPECT_FALSE(frm->close());
    QDir(UserOptionsFile()).removeRecursively();
    EXPECT_TRUE(frm->isVisible());
    EXPECT_EQ(fDialogs.MessageTexts(), QStringList{QStringLiteral("010100:0")});
    EXPECT_TRUE(frm->close());
}

TEST_F(FormMain, StatusTextOfAHintGoesToPanelZero)
{
    auto frm = Create();
    QStatusTipEvent tip(frm->acFileOpen->statusTip());
    QApplication::sendEvent(frm->ToolBar1, &tip);
    EXPECT_EQ(frm->StatusBar->Panel(0).Text, QStringLiteral("Open project file"));
}

TEST_F(FormMain, EditActionsWorkOnTheFocusedControlAndOnGridCells)
{
    auto frm = Create();
    auto* client = new QWidget;
    frm->Panel->setCentralWidget(client);
    auto* edit = new QLineEdit(client);
    auto* grid = new QTableWidget(2, 2, client);
    grid->setItem(0, 0, new QTableWidgetItem(QStringLiteral("cell")));
    auto* layout = new QVBoxLayout(client);
    layout->addWidget(edit);
    layout->addWidget(grid);
    frm->show();
    frm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frm.get()));

    edit->setText(QStringLiteral("hello"));
    edit->setFocus();
    edit->selectAll();
    frm->EditCut1->trigger();
    EXPECT_EQ(edit->text(), QString());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("hello"));
    frm->EditPaste1->trigger();
    frm->EditPaste1->trigger();
    EXPECT_EQ(edit->text(), QStringLiteral("hellohello"));

    grid->setFocus();
    grid->setCurrentCell(0, 0);
    frm->EditCopy1->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("cell"));
    grid->setCurrentCell(1, 1);
    frm->EditPaste1->trigger();
    ASSERT_NE(grid->item(1, 1), nullptr);
    EXPECT_EQ(grid->item(1, 1)->text(), QStringLiteral("cell"));
}

// Qt's warnings and errors while a test step runs.
QStringList gWarnings;
void RecordWarning(QtMsgType aType, const QMessageLogContext&, const QString& aText)
{
    if (aType != QtDebugMsg && aType != QtInfoMsg)
        gWarnings << aText;
}

// Cut, copy and paste on a control that has no such command do nothing,
// as the message would, and say nothing on the error output.
TEST_F(FormMain, EditActionsOnAControlWithoutEditCommandsDoNothing)
{
    auto frm = Create();
    auto* client = new QWidget;
    frm->Panel->setCentralWidget(client);
    auto* tree = new QTreeWidget(client);
    (new QVBoxLayout(client))->addWidget(tree);
    frm->show();
    frm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frm.get()));
    tree->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), tree);

    gWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(RecordWarning);
    frm->EditCut1->trigger();
    frm->EditCopy1->trigger();
    frm->EditPaste1->trigger();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(gWarnings.isEmpty()) << gWarnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(fDialogs.Boxes.isEmpty());
}

TEST_F(FormMain, KeysReachMainWindowFirstAlsoFromFloatingToolWindows)
{
    auto frm = Create<TfrmMainProbe>();
    frm->show();
    auto* dock = new QDockWidget(QStringLiteral("Tool"), frm->Panel);
    dock->setObjectName(QStringLiteral("frmTool"));
    auto* edit = new QPlainTextEdit(dock);
    dock->setWidget(edit);
    frm->Panel->addDockWidget(Qt::LeftDockWidgetArea, dock);
    dock->setFloating(true);
    dock->show();
    dock->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dock));
    edit->setFocus();

    int news = 0;
    int copies = 0;
    frm->acFileNew->OnExecute = [&](QObject*) { ++news; };
    frm->EditCopy1->OnExecute = [&](QObject*) { ++copies; };

    QTest::keyClick(edit, Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(news, 1);
    EXPECT_EQ(copies, 1);

    // The hook sees every key first; what it handles never reaches the control.
    frm->HandledKey = Qt::Key_B;
    QTest::keyClicks(edit, QStringLiteral("ab"));
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("a"));
    EXPECT_TRUE(frm->ShortCutKeys.contains(Qt::Key_A));
    EXPECT_TRUE(frm->ShortCutKeys.contains(Qt::Key_B));

    // A disabled action lets the key through to the control.
    frm->acFileNew->SetEnabled(false);
    QTest::keyClick(edit, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(news, 1);
}

// A tool window's own shortcut for its area (a monitor's Ctrl+Del clears
// that monitor) wins over the main window's action with the same keys,
// docked as well as floating; elsewhere the main window's action runs.
TEST_F(FormMain, AToolWindowsOwnShortcutWinsInsideItDockedOrFloating)
{
    auto frm = Create<TfrmMainProbe>();
    frm->show();
    auto* client = new QLineEdit;
    frm->Panel->setCentralWidget(client);
    auto* dock = new QDockWidget(QStringLiteral("Tool"), frm->Panel);
    dock->setObjectName(QStringLiteral("frmTool"));
    auto* edit = new QPlainTextEdit(dock);
    dock->setWidget(edit);
    frm->Panel->addDockWidget(Qt::LeftDockWidgetArea, dock);
    auto* own = new QAction(dock);
    own->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    own->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    dock->addAction(own);
    int owns = 0;
    int alls = 0;
    QObject::connect(own, &QAction::triggered, [&] { ++owns; });
    frm->acMonDelete->OnExecute = [&](QObject*) { ++alls; };

    frm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frm.get()));
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(owns, 1);
    EXPECT_EQ(alls, 0);

    client->setFocus();
    QTest::keyClick(client, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(owns, 1);
    EXPECT_EQ(alls, 1);

    dock->setFloating(true);
    dock->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dock));
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(owns, 2);
    EXPECT_EQ(alls, 1);
}

TEST_F(FormMain, AModalDialogBlocksTheMainWindowsKeys)
{
    auto frm = Create<TfrmMainProbe>();
    frm->show();
    int news = 0;
    frm->acFileNew->OnExecute = [&](QObject*) { ++news; };

    QDialog dialog(frm.get());
    auto* edit = new QLineEdit(&dialog);
    dialog.setModal(true);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    edit->setFocus();
    frm->ShortCutKeys.clear();
    QTest::keyClick(edit, Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_X);
    EXPECT_EQ(news, 0);
    EXPECT_TRUE(frm->ShortCutKeys.isEmpty());
    EXPECT_EQ(edit->text(), QStringLiteral("x"));
}

namespace {

// Just enough of Xlib, loaded at run time, to close a window as a window
// manager's close button does: WM_DELETE_WINDOW to every shown top-level
// window of that name.
class TXCloser {
public:
    explicit TXCloser(const QByteArray& aDisplay)
    {
        fLib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!fLib)
            return;
        Load(fOpen, "XOpenDisplay");
        Load(fClose, "XCloseDisplay");
        Load(fRoot, "XDefaultRootWindow");
        Load(fQueryTree, "XQueryTree");
        Load(fFetchName, "XFetchName");
        Load(fAttributes, "XGetWindowAttributes");
        Load(fFree, "XFree");
        Load(fInternAtom, "XInternAtom");
        Load(fSendEvent, "XSendEvent");
        Load(fFlush, "XFlush");
        if (fOpen && fClose && fRoot && fQueryTree && fFetchName && fAttributes && fFree && fInternAtom && fSendEvent && fFlush)
            fDisplay = fOpen(aDisplay.constData());
    }
    ~TXCloser()
    {
        if (fDisplay)
            fClose(fDisplay);
        if (fLib)
            dlclose(fLib);
    }
    bool Ready() const { return fDisplay != nullptr; }

    // How many windows were asked to close.
    int CloseWindows(const char* aName)
    {
        unsigned long rootReturn = 0;
        unsigned long parent = 0;
        unsigned long* children = nullptr;
        unsigned int count = 0;
        if (!fQueryTree(fDisplay, fRoot(fDisplay), &rootReturn, &parent, &children, &count))
            return 0;
        int closed = 0;
        for (unsigned int i = 0; i < count; ++i) {
            char* name = nullptr;
            TAttributes attributes{};
            if (!fAttributes(fDisplay, children[i], &attributes) || attributes.map_state != 2) // IsViewable
                continue;
            if (fFetchName(fDisplay, children[i], &name) && name) {
                if (qstrcmp(name, aName) == 0) {
                    SendDelete(children[i]);
                    ++closed;
                }
                fFree(name);
            }
        }
        if (children)
            fFree(children);
        fFlush(fDisplay);
        return closed;
    }

private:
    struct TClientMessage {
        int type;
        unsigned long serial;
        int send_event;
        void* display;
        unsigned long window;
        unsigned long message_type;
        int format;
        long l[5];
    };
    union TEvent {
        TClientMessage xclient;
        long pad[24];
    };
    struct TAttributes {
        int x, y, width, height, border_width, depth;
        void* visual;
        unsigned long root;
        int c_class, bit_gravity, win_gravity, backing_store;
        unsigned long backing_planes, backing_pixel;
        int save_under;
        unsigned long colormap;
        int map_installed, map_state;
        long all_event_masks, your_event_mask, do_not_propagate_mask;
        int override_redirect;
        void* screen;
    };

    template <class F>
    void Load(F& aFunc, const char* aName)
    {
        aFunc = reinterpret_cast<F>(dlsym(fLib, aName));
    }

    void SendDelete(unsigned long aWindow)
    {
        TEvent ev{};
        ev.xclient.type = 33; // ClientMessage
        ev.xclient.display = fDisplay;
        ev.xclient.window = aWindow;
        ev.xclient.message_type = fInternAtom(fDisplay, "WM_PROTOCOLS", 0);
        ev.xclient.format = 32;
        ev.xclient.l[0] = long(fInternAtom(fDisplay, "WM_DELETE_WINDOW", 0));
        fSendEvent(fDisplay, aWindow, 0, 0, &ev);
    }

    void* fLib = nullptr;
    void* fDisplay = nullptr;
    void* (*fOpen)(const char*) = nullptr;
    int (*fClose)(void*) = nullptr;
    unsigned long (*fRoot)(void*) = nullptr;
    int (*fQueryTree)(void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned int*) = nullptr;
    int (*fFetchName)(void*, unsigned long, char**) = nullptr;
    int (*fAttributes)(void*, unsigned long, TAttributes*) = nullptr;
    int (*fFree)(void*) = nullptr;
    unsigned long (*fInternAtom)(void*, const char*, int) = nullptr;
    int (*fSendEvent)(void*, unsigned long, int, long, void*) = nullptr;
    int (*fFlush)(void*) = nullptr;
};

} // namespace

// The built program on a real X server: it starts without a box (the
// default initialization file lies beside it), and closing its main window
// ends the process with exit code 0 and nothing on the error output.
TEST(ProgramStart, StartsAndClosesCleanlyOnAnXServer)
{
    const QString exe = qEnvironmentVariable("TROVIK_TEST_BINARY_DIR") + QStringLiteral("/trovik");
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (qEnvironmentVariableIsEmpty("TROVIK_TEST_BINARY_DIR") || !QFileInfo(exe).isExecutable() || xvfb.isEmpty())
        GTEST_SKIP() << "needs the built program (run through ctest) and Xvfb";

    QProcess server;
    server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1280x1024x24")});
    ASSERT_TRUE(server.waitForStarted(5000));
    QByteArray number;
    QElapsedTimer wait;
    wait.start();
    while (!number.contains('\n') && wait.elapsed() < 10000 && server.state() == QProcess::Running) {
        server.waitForReadyRead(200);
        number += server.readAllStandardOutput();
    }
    ASSERT_TRUE(number.contains('\n')) << "Xvfb gave no display";
    const QByteArray display = ':' + number.trimmed();

    TTempDir home;
    QDir().mkpath(home.File(QStringLiteral("config")));
    QDir().mkpath(home.File(QStringLiteral("runtime")));
    QFile::setPermissions(home.File(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("TROVIK_APP_DIR"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.File(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.File(QStringLiteral("runtime")));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(exe, {});
    ASSERT_TRUE(program.waitForStarted(5000));

    int closed = 0;
    {
        TXCloser closer(display);
        EXPECT_TRUE(closer.Ready());
        wait.restart();
        while (closer.Ready() && closed == 0 && wait.elapsed() < 20000 && program.state() == QProcess::Running) {
            program.waitForFinished(200);
            closed = closer.CloseWindows("Trovik");
        }
    }
    EXPECT_GT(closed, 0) << "no main window appeared";
    const bool finished = program.waitForFinished(20000);
    if (!finished)
        program.kill();
    program.waitForFinished(5000);
    server.terminate();
    server.waitForFinished(5000);

    EXPECT_TRUE(finished) << "the program went on after its main window was closed";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(program.readAllStandardError(), QByteArray());
}
