// The main window itself: its creation and start state, closing, the
// start-up project, the wiring of the monitors' stop and go, and the
// routing of keys; the built program on an X server.
#include "MainWindowFixture.h"

#include "core/Exceptions.h"
#include "shell/ActionsController.h"
#include "shell/DataDistribution.h"
#include "shell/DockLayoutController.h"
#include "shell/HelpOptionsController.h"
#include "shell/PortLifecycleController.h"
#include "shell/StatusPanelsController.h"
#include "views/RichEditEx.h"
#include "views/formByteAssignment.h"
#include "views/formMonitor.h"
#include "widgets/ImageList.h"
#include "widgets/KivAction.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QToolBar>
#include <dlfcn.h>

namespace {

// Uses MainWindowTest unchanged, under its own name.
class FormMain : public MainWindowTest {};

// Records the shut-down steps and answers the save question as told.
class TfrmMainProbe : public TfrmMain {
public:
    // The value QuerySaveChanges returns; false makes the window refuse to close.
    bool SaveAnswer = true;
    int CommandLineOpens = 0;
    int SaveQuestions = 0;
    // Every key FormShortCut saw, in order.
    QList<int> ShortCutKeys;
    // The one key FormShortCut marks as handled; 0 matches none of the keys clicked here.
    int HandledKey = 0;

protected:
    bool QuerySaveChanges() override
    {
        ++SaveQuestions;
        return SaveAnswer;
    }
    void OpenCommandLineProject() override { ++CommandLineOpens; }
    // Records every key and claims only HandledKey, so the tests can tell which keys reach a
    // control.
    void FormShortCut(QKeyEvent* Msg, bool& Handled) override
    {
        ShortCutKeys << Msg->key();
        Handled = Msg->key() == HandledKey;
    }
};

} // namespace

TEST_F(FormMain, StartStateOfWindowActionsAndFields)
{
    auto frm = Create();
    EXPECT_EQ(frm->objectName(), QStringLiteral("frmMain"));
    EXPECT_EQ(frm->windowTitle(), QStringLiteral("Trovik"));
    EXPECT_EQ(TfrmMain::Instance(), frm.get());
    EXPECT_FALSE(frm->StatusPanels().ScrlOn());
    EXPECT_EQ(frm->StatusPanels().DataLedTx(), 73);
    EXPECT_EQ(frm->StatusPanels().DataLedRx(), 75);
    EXPECT_EQ(frm->Distribution().DispatcherState(), edsContinue);
    EXPECT_EQ(frm->PortLifecycle().Port(), nullptr);

    EXPECT_TRUE(frm->Actions().EditCut1->Enabled());
    EXPECT_TRUE(frm->Actions().EditCopy1->Enabled());
    EXPECT_TRUE(frm->Actions().EditPaste1->Enabled());
    EXPECT_FALSE(frm->Actions().acMonGoWithBuffer->Enabled());
    EXPECT_FALSE(frm->Actions().acMonGoWithOutBuffer->Enabled());
    EXPECT_TRUE(frm->Actions().acOptionShowToolBar->Checked());
    EXPECT_EQ(frm->Actions().acPortOpen->ImageIndex(), cImgPortClosed);
    EXPECT_FALSE(frm->Actions().acPortByteAssignmentTxRx->isIconVisibleInMenu());

    // Without the FTDI driver library only that port kind is unavailable.
    EXPECT_FALSE(frm->Actions().acPortFtdi->Enabled());
    // Every other port kind is enabled, and a failure names the action.
    for (TKivAction* kind : {frm->Actions().acPortSerial, frm->Actions().acPortUdp, frm->Actions().acTcpIpClient,
                             frm->Actions().acTcpIpServer, frm->Actions().acTcpIpLoop})
        EXPECT_TRUE(kind->Enabled()) << kind->Name().toStdString();

    // The dock area: an inner main window without tabbed docking.
    ASSERT_NE(frm->DockLayout().Panel, nullptr);
    // The dock area is the central widget, a child rather than a window of its own, with tabbed
    // docking turned off.
    EXPECT_EQ(frm->centralWidget(), frm->DockLayout().Panel);
    EXPECT_FALSE(frm->DockLayout().Panel->isWindow());
    EXPECT_FALSE(frm->DockLayout().Panel->dockOptions() & QMainWindow::AllowTabbedDocks);
}

TEST_F(FormMain, TheByteAssignmentWindowServesTheMonitorsAndTheMainWindow)
{
    // Byte 65 is assigned "\41y", which gives "Ay" since 0x41 is 'A'. Byte 66 has no assignment
    // and falls back to its own character.
    fDir.Write(QStringLiteral("trovik.ini"), "[ANSI Assignment]\r\n65=\\41y\r\n");
    auto frm = Create();
    TfrmByteAssignment* ba = frm->ToolWindows().Window<TfrmByteAssignment>(ToolWindowNames::ByteAssignment);
    ASSERT_NE(ba, nullptr);
    EXPECT_EQ(frm->DockLayout().ToolWindow(QStringLiteral("frmByteAssignment")), ba);
    EXPECT_TRUE(ba->isHidden());
    EXPECT_EQ(frm->GetAssignedAnsi(65), QStringLiteral("Ay"));
    EXPECT_EQ(frm->GetAssignedAnsi(66), QStringLiteral("B"));

    // The distribution asks the window.
    frm->show();
    frm->Actions().acMonShowAnsiMonitor->trigger();
    // The literal is split into two strings because "\x01B" would be read as one hex escape. The
    // 0x01 bytes add nothing to the plain text, so the ANSI monitor shows "AyB".
    frm->Distribution().Distribute(QByteArray("A\x01" "B\x01", 4));
    EXPECT_EQ(frm->ToolWindows().Window<TfrmMonitor>(ToolWindowNames::AnsiMonitor)->RichEdit->PlainText(), QStringLiteral("AyB"));

    frm->Actions().acPortShowByteAssignment->trigger();
    EXPECT_TRUE(ba->Visible());
    EXPECT_TRUE(ba->isFloating());
    EXPECT_EQ(ba->Tag, dtPlaced);
    EXPECT_TRUE(fDialogs.Boxes.isEmpty());
}

// A throwing action ends in exactly one error box with OK, both when it is triggered directly and
// through Ctrl+N. A later action that does not throw adds no box.
TEST_F(FormMain, ExceptionInAnActionEndsInOneBoxAndTheProgramGoesOn)
{
    auto frm = Create();
    int runs = 0;
    frm->Actions().acFileNew->OnExecute = [&](QObject*) {
        ++runs;
        throw Exception(QStringLiteral("Project broken"));
    };
    frm->Actions().acFileNew->trigger();
    ASSERT_EQ(fDialogs.Boxes.size(), 1);
    EXPECT_EQ(fDialogs.Boxes[0].Text, QStringLiteral("Project broken"));
    EXPECT_EQ(fDialogs.Boxes[0].Type, mtError);
    EXPECT_EQ(fDialogs.Boxes[0].Buttons, int(mbOK));

    frm->show();
    // The window must be exposed before the key click can reach its shortcut.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frm.get()));
    QTest::keyClick(frm.get(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(fDialogs.Boxes.size(), 2);

    frm->Actions().acOptionShowToolBar->trigger();
    EXPECT_TRUE(frm->Actions().ToolBar1->isHidden());
    EXPECT_EQ(fDialogs.Boxes.size(), 2);
}

// Built directly rather than through Create, after removing the ini. The warning box names the
// full path, and the title is set anyway.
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

// Opening the command-line project is deferred: it has not happened when construction returns and
// happens once pending events run.
TEST_F(FormMain, CommandLineProjectOpensOnceTheEventLoopRuns)
{
    auto frm = Create<TfrmMainProbe>();
    EXPECT_EQ(frm->CommandLineOpens, 0);
    QApplication::processEvents();
    EXPECT_EQ(frm->CommandLineOpens, 1);
}

// A refused save question keeps the window visible and skips OnClosed. The exit action asks again
// and, with true, closes the window once.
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
    frm->Actions().acFileExit->trigger();
    EXPECT_FALSE(frm->isVisible());
    EXPECT_EQ(frm->SaveQuestions, 2);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(fDialogs.Boxes.isEmpty());
}

// A directory at the options file's path makes writing fail. Closing is then refused with one
// message, and succeeds once the directory is removed.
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

// Stop and go, from the main window or from any monitor, set one state of
// the distribution, and the three actions of the main window and of every
// monitor follow it at once.
TEST_F(FormMain, StopAndGoOfTheMainWindowAndOfEveryMonitorFollowOneState)
{
    auto frm = Create();
    TActionsController& main = frm->Actions();
    const TToolWindowRegistry& w = frm->ToolWindows();
    // Builds one "stop, go with buffer, go without buffer" string of 1s and 0s per window: the
    // main window first, then the text, ANSI and hex monitors. For example, "100" means only Stop
    // is enabled.
    const auto enabled = [&] {
        QStringList all;
        const auto add = [&](TKivAction* aStop, TKivAction* aGo, TKivAction* aGoWithout) {
            all << QStringLiteral("%1%2%3").arg(int(aStop->Enabled())).arg(int(aGo->Enabled())).arg(
                       int(aGoWithout->Enabled()));
        };
        add(main.acMonStop, main.acMonGoWithBuffer, main.acMonGoWithOutBuffer);
        for (const QString& name :
             {ToolWindowNames::TextMonitor, ToolWindowNames::AnsiMonitor, ToolWindowNames::HexMonitor}) {
            TfrmMonitor* m = w.Window<TfrmMonitor>(name);
            add(m->acMonStop, m->acMonGoWithBuffer, m->acMonGoWithOutBuffer);
        }
        return all;
    };
    // In the start state every one of the four windows shows only Stop enabled.
    EXPECT_EQ(enabled(), QStringList(4, QStringLiteral("100")));

    // Each step triggers one action from any window, then checks the shared state and that all
    // four windows show the same enabled pattern.
    struct {
        TKivAction* Action;
        EDispatcherState State;
        const char* Enabled;
    } const steps[] = {
        {w.Window<TfrmMonitor>(ToolWindowNames::HexMonitor)->acMonStop, edsStop, "011"},
        {main.acMonGoWithOutBuffer, edsContinueWithoutBuffer, "100"},
        {main.acMonStop, edsStop, "011"},
        // The monitors hear of this only once the backlog is shown.
        {w.Window<TfrmMonitor>(ToolWindowNames::AnsiMonitor)->acMonGoWithBuffer, edsContinueWithBuffer, "100"},
    };
    // The steps run in order, each starting from the state the previous one left.
    for (const auto& s : steps) {
        s.Action->trigger();
        EXPECT_EQ(frm->Distribution().DispatcherState(), s.State) << s.Action->Name().toStdString();
        EXPECT_EQ(enabled(), QStringList(4, QString::fromLatin1(s.Enabled))) << s.Action->Name().toStdString();
    }
}

// A floating tool window is a separate top-level window, yet Ctrl+N and Ctrl+C typed in its editor
// still run the main window's actions once each.
TEST_F(FormMain, KeysReachMainWindowFirstAlsoFromFloatingToolWindows)
{
    auto frm = Create<TfrmMainProbe>();
    frm->show();
    auto* dock = new QDockWidget(QStringLiteral("Tool"), frm->DockLayout().Panel);
    dock->setObjectName(QStringLiteral("frmTool"));
    auto* edit = new QPlainTextEdit(dock);
    dock->setWidget(edit);
    frm->DockLayout().Panel->addDockWidget(Qt::LeftDockWidgetArea, dock);
    dock->setFloating(true);
    dock->show();
    dock->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dock));
    edit->setFocus();

    int news = 0;
    int copies = 0;
    frm->Actions().acFileNew->OnExecute = [&](QObject*) { ++news; };
    frm->Actions().EditCopy1->OnExecute = [&](QObject*) { ++copies; };

    QTest::keyClick(edit, Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(news, 1);
    EXPECT_EQ(copies, 1);

    // The hook sees every key first; what it handles never reaches the control.
    frm->HandledKey = Qt::Key_B;
    // 'a' is not handled, so it reaches the editor; 'b' is handled, so it does not, and the text
    // ends as "a".
    QTest::keyClicks(edit, QStringLiteral("ab"));
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("a"));
    EXPECT_TRUE(frm->ShortCutKeys.contains(Qt::Key_A));
    EXPECT_TRUE(frm->ShortCutKeys.contains(Qt::Key_B));

    // A disabled action lets the key through to the control.
    frm->Actions().acFileNew->SetEnabled(false);
    // The click goes to the editor instead of the disabled action, so the count stays 1.
    QTest::keyClick(edit, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(news, 1);
}

// A tool window's own shortcut for its area (a monitor's Ctrl+Del clears
// that monitor) wins over the main window's action with the same keys,
// docked as well as floating; elsewhere the main window's action runs.
TEST_F(FormMain, AToolWindowsOwnShortcutWinsInsideItDockedOrFloating)
{
    // The client line edit fills the panel's centre, and the dock carries its own Ctrl+Del action
    // beside the main window's action with the same keys.
    auto frm = Create<TfrmMainProbe>();
    frm->show();
    auto* client = new QLineEdit;
    frm->DockLayout().Panel->setCentralWidget(client);
    auto* dock = new QDockWidget(QStringLiteral("Tool"), frm->DockLayout().Panel);
    dock->setObjectName(QStringLiteral("frmTool"));
    auto* edit = new QPlainTextEdit(dock);
    dock->setWidget(edit);
    frm->DockLayout().Panel->addDockWidget(Qt::LeftDockWidgetArea, dock);
    auto* own = new QAction(dock);
    own->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    // WidgetWithChildrenShortcut makes the shortcut active only while focus is inside the dock or
    // its children.
    own->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    dock->addAction(own);
    int owns = 0;
    int alls = 0;
    QObject::connect(own, &QAction::triggered, [&] { ++owns; });
    frm->Actions().acMonDelete->OnExecute = [&](QObject*) { ++alls; };

    frm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frm.get()));
    edit->setFocus();
    // With focus in the docked editor only the dock's own action runs.
    QTest::keyClick(edit, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(owns, 1);
    EXPECT_EQ(alls, 0);

    client->setFocus();
    // With focus outside the dock only the main window's action runs.
    QTest::keyClick(client, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(owns, 1);
    EXPECT_EQ(alls, 1);

    dock->setFloating(true);
    dock->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dock));
    edit->setFocus();
    // Once the dock is floating and active, its own action still wins.
    QTest::keyClick(edit, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(owns, 2);
    EXPECT_EQ(alls, 1);
}

// With a modal dialog open, neither Ctrl+N nor a plain key reaches the main window's action or its
// FormShortCut hook, and 'x' lands in the dialog's edit.
TEST_F(FormMain, AModalDialogBlocksTheMainWindowsKeys)
{
    auto frm = Create<TfrmMainProbe>();
    frm->show();
    int news = 0;
    frm->Actions().acFileNew->OnExecute = [&](QObject*) { ++news; };

    QDialog dialog(frm.get());
    auto* edit = new QLineEdit(&dialog);
    dialog.setModal(true);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    edit->setFocus();
    // Clears keys recorded before the dialog, so only keys typed into it are checked.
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
    // Opens libX11 with dlopen, so the test binary does not link against it. Each function is
    // looked up by name, and the display is opened only if all ten were found, so Ready() is false
    // when anything is missing.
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
        if (fOpen && fClose && fRoot && fQueryTree && fFetchName && fAttributes && fFree && fInternAtom && fSendEvent &&
            fFlush)
            fDisplay = fOpen(aDisplay.constData());
    }
    // Closes the display before unloading the library that provides XCloseDisplay.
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
        // Lists the root window's children, skips those whose map_state is not 2, and sends a
        // delete request to each one whose name equals aName exactly. The name and the child list
        // are freed with XFree. The flush pushes the requests out before the count is returned.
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
    // Mirrors the field order of Xlib's client message event, so XSendEvent reads type, window,
    // atom and data at the right offsets.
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
    // Padded to 24 longs, the size of Xlib's event union, so XSendEvent can read a whole event.
    union TEvent {
        TClientMessage xclient;
        long pad[24];
    };
    // Must match Xlib's window attributes structure field for field, because XGetWindowAttributes
    // writes all of it, even though only map_state is read.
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
        // dlsym yields null for a missing symbol, which leaves that pointer null and Ready()
        // false.
        aFunc = reinterpret_cast<F>(dlsym(fLib, aName));
    }

    void SendDelete(unsigned long aWindow)
    {
        TEvent ev{};
        // A ClientMessage of type WM_PROTOCOLS carrying the WM_DELETE_WINDOW atom, in 32-bit
        // format, is how a window manager asks a window to close. Passing 0 to XInternAtom creates
        // either atom if it does not exist yet.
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
    // Skips unless the binary directory is set, the program there is executable and Xvfb can be
    // found.
    if (qEnvironmentVariableIsEmpty("TROVIK_TEST_BINARY_DIR") || !QFileInfo(exe).isExecutable() || xvfb.isEmpty())
        GTEST_SKIP() << "needs the built program (run through ctest) and Xvfb";

    QProcess server;
    // -displayfd 1 makes Xvfb write the display number it chose to standard output once it is
    // ready. The loop below reads until a newline, for at most 10 seconds or until the server
    // exits.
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
    // For example, output "5\n" gives the display ":5".
    const QByteArray display = ':' + number.trimmed();

    TTempDir home;
    QDir().mkpath(home.File(QStringLiteral("config")));
    QDir().mkpath(home.File(QStringLiteral("runtime")));
    // The runtime folder is owner-only because Qt warns on standard error about a runtime folder
    // with other permissions, and the test expects empty error output.
    QFile::setPermissions(home.File(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removed so no program-folder override from the test environment reaches the started program.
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
        // Every 200 ms the loop tries to close windows named after the main window, until one is
        // asked, 20 seconds pass or the program ends. The scope closes the X connection before the
        // exit is awaited.
        TXCloser closer(display);
        EXPECT_TRUE(closer.Ready());
        wait.restart();
        while (closer.Ready() && closed == 0 && wait.elapsed() < 20000 && program.state() == QProcess::Running) {
            program.waitForFinished(200);
            closed = closer.CloseWindows("Trovik");
        }
    }
    EXPECT_GT(closed, 0) << "no main window appeared";
    // If the program does not end within 20 seconds it is killed, so Xvfb and the test can still
    // finish. Xvfb is then stopped, and the exit status, code and error output are checked.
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
