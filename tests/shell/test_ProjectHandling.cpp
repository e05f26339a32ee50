/*
 * Exercises the main window's project handling end to end under GoogleTest and QtTest: opening
 * from the command line, the save-changes question, the save, open and new actions, built-in and
 * stored dock layouts, stored window positions, port kind selection, byte assignments, the order
 * in which tool windows load and save their settings, and how unreadable files are handled. The
 * fixture gives each test a temporary application directory holding a minimal ini file. It wipes
 * the per-user native settings and the TSetting singleton before and after each test. It builds a
 * shown TfrmMain whose queued start-up opening has already been delivered. TScriptedDialogs stands
 * in for message and file dialogs: a test queues answers first and then inspects the recorded
 * boxes. Probe subclasses replace registered tool windows so that load and save calls land in one
 * shared string list, whose order the tests compare.
 */
#include "commands/formCommander.h"
#include "core/MsgExceptions.h"
#include "core/Settings.h"
#include "widgets/KivAction.h"
#include "platform/ScreenInfo.h"
#include "ports/formPort.h"
#include "shell/ActionsController.h"
#include "shell/DataDistribution.h"
#include "shell/PortLifecycleController.h"
#include "shell/ProjectController.h"
#include "widgets/DockingFormBase.h"
#include "shell/formMain.h"
#include "support/Pty.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"
#include "views/formByteAssignment.h"
#include "views/formFrameMonitor.h"
#include "views/formMonitor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A tool window of a later kind that records its settings calls.
class TProbeForm : public TDockingFormBase {
public:
    // Keeps only a reference to the caller's list, so that list must stay alive for as long as the
    // probe can be asked to load or save.
    TProbeForm(QWidget* aOwner, const QString& aName, QStringList& aLog)
        : TDockingFormBase(aOwner, aName), fLog(aLog)
    {
    }
    // Neither override calls the base class, so the probe reads and writes no settings at all. It
    // only records the call, under its object name, so that tests can check whether and in what
    // order it was asked.
    void LoadSettings() override { fLog << QStringLiteral("load ") + objectName(); }
    void SaveSettings() override { fLog << QStringLiteral("save ") + objectName(); }

private:
    QStringList& fLog;
};

// A probe in the commander's place, the real one gone.
TProbeForm* ProbeCommander(TfrmMain& aMain, QStringList& aLog)
{
    // The real commander is deleted before Replace is handed the probe. The probe is named
    // frmCommander, so its log entries read "load frmCommander" and "save frmCommander".
    delete aMain.ToolWindows().Find(ToolWindowNames::Commander);
    auto* probe = new TProbeForm(&aMain, QStringLiteral("frmCommander"), aLog);
    aMain.ToolWindows().Replace(ToolWindowNames::Commander, probe);
    return probe;
}

// Logs under its title rather than its object name, so the Text, ANSI and Hex monitors can be told
// apart in one shared log.
class TProbeMonitor : public TfrmMonitor {
public:
    TProbeMonitor(QWidget* aOwner, const QString& aTitle, QStringList& aLog) : TfrmMonitor(aOwner), fLog(aLog)
    {
        // Set in the constructor so that Title() already holds the label before the first
        // LoadSettings call logs it.
        SetTitle(aTitle);
    }
    void LoadSettings() override
    {
        fLog << QStringLiteral("load ") + Title();
        // Runs the real loading after logging, so the monitor still ends up in the state the
        // project describes.
        TfrmMonitor::LoadSettings();
    }

private:
    QStringList& fLog;
};

// The byte assignment window, recording its settings calls.
class TProbeByteAssignment : public TfrmByteAssignment {
public:
    TProbeByteAssignment(QWidget* aOwner, QStringList& aLog) : TfrmByteAssignment(aOwner), fLog(aLog) {}
    void LoadSettings() override
    {
        // Logs first and then defers to the real window, so byte assignments still load and save
        // while the order of calls is recorded.
        fLog << QStringLiteral("load frmByteAssignment");
        TfrmByteAssignment::LoadSettings();
    }
    void SaveSettings() override
    {
        fLog << QStringLiteral("save frmByteAssignment");
        TfrmByteAssignment::SaveSettings();
    }

private:
    QStringList& fLog;
};

// The frame monitor, recording its settings calls.
class TProbeFrameMonitor : public TfrmFrameMonitor {
public:
    TProbeFrameMonitor(QWidget* aOwner, QStringList& aLog) : TfrmFrameMonitor(aOwner), fLog(aLog) {}
    // Replaces the whole configuration loading with one log entry, so acFrameMonLoadConfig can be
    // traced without reading any file.
    void LoadFromConfigFile() override { fLog << QStringLiteral("frame config"); }
    void LoadSettings() override
    {
        fLog << QStringLiteral("load frmFrameMonitor");
        TfrmFrameMonitor::LoadSettings();
    }
    void SaveSettings() override
    {
        fLog << QStringLiteral("save frmFrameMonitor");
        TfrmFrameMonitor::SaveSettings();
    }

private:
    QStringList& fLog;
};

// Written alone, followed by CRLF, as the entire content of a project file in the test of the
// modified flag. Opening that file raises the old-version question instead of a normal load.
const char* const cOldHeader = "**** DO NOT CHANGE [Trovik File Generator V3.01] DO NOT CHANGE ****";

class ProjectHandling : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts from an application ini that has only an empty General section, written
        // with CRLF line ends.
        fDir.Write(QStringLiteral("trovik.ini"), "[General]\r\n");
        // Removes what an earlier run left in the per-user store, so stored options cannot change
        // what the window does at start.
        ClearUserOptions();
        // The next TSetting::Instance() call then starts from defaults instead of from another
        // test's project.
        TSetting::InstanceRelease();
    }
    void TearDown() override
    {
        // The window goes first, then the settings singleton, then the user store: SetUp's steps
        // undone in reverse.
        fMain.reset();
        TSetting::InstanceRelease();
        ClearUserOptions();
    }

    static void ClearUserOptions()
    {
        // clear() removes every key of this organization and application pair in the native
        // user-scope store.
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Kivaron"), QStringLiteral("Trovik3"))
            .clear();
    }

    // A shown main window whose start-up opening ran with aArguments.
    TfrmMain& Create(const QStringList& aArguments = {})
    {
        // A fresh window replaces any earlier one. Assigning destroys the old window only after
        // the new one has been built.
        fMain = std::make_unique<TfrmMain>();
        // Only stores the arguments. The opening itself runs from a queued call that the next line
        // delivers.
        fMain->Project().SetCommandLine(aArguments);
        // Delivers the queued meta-calls posted to the window, so the start-up opening has
        // finished before the window is shown. Tests that must copy the real start order show the
        // window first and deliver afterwards.
        QCoreApplication::sendPostedEvents(fMain.get(), QEvent::MetaCall);
        fMain->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(fMain.get()));
        // Discards boxes raised during start-up, so each test counts only the dialogs that its own
        // actions cause.
        fDialogs.Clear();
        return *fMain;
    }

    // A project file written from the defaults with aEdit applied.
    QString WriteProject(const QString& aName, const std::function<void(TSetting&)>& aEdit = {})
    {
        // Releasing first makes Instance() return defaults. Releasing again after Save keeps this
        // project's values out of the window's next Setting() call. If a window exists, it then
        // reads through a fresh singleton as well.
        TSetting::InstanceRelease();
        TSetting& setting = TSetting::Instance();
        if (aEdit)
            aEdit(setting);
        const QString path = fDir.File(aName);
        setting.Save(path);
        TSetting::InstanceRelease();
        return path;
    }

    // Looked up on every call, because WriteProject and InstanceRelease replace the instance that
    // a stored reference would point to.
    static TSetting& Setting() { return TSetting::Instance(); }

    // True when the form sits docked in the main window's dock panel rather than floating or
    // elsewhere.
    bool Docked(TDockingFormBase* aForm) const { return IsDockedIn(aForm, fMain->DockLayout().Panel); }

    // Members are built in declaration order, so the temporary directory exists before fAppDir
    // points the application at it. They are destroyed in reverse, so the window goes before the
    // dialog script and the directory override.
    TTempDir fDir;
    TAppDirOverride fAppDir{fDir.Path()};
    TScriptedDialogs fDialogs;
    std::unique_ptr<TfrmMain> fMain;
};

} // namespace

// Only the first argument names the project. "+openport" counts in any letter case and at any
// later position. The prefixes "-" and "/" do not count. The port opens only after a successful
// load, so a lone "+OpenPort" or a missing file leaves it closed, and no message is shown.
TEST_F(ProjectHandling, CommandLineNamesTheProjectAndPlusOpenPortOpensItAfterLoading)
{
    // The project selects RS232 and port 1, which each table row below maps to a pseudo-terminal.
    const QString project = WriteProject(QStringLiteral("existing.zpf"), [](TSetting& s) {
        s.SetInterfaceType(QStringLiteral("RS232"));
        s.SetComPort(1);
    });
    const QString missing = fDir.File(QStringLiteral("missing.zpf"));

    struct {
        QStringList Arguments;
        bool Loaded;
        bool Opened;
    } const cases[] = {
        {{project, QStringLiteral("+openport")}, true, true},
        {{project, QStringLiteral("x"), QStringLiteral("+OPENPORT")}, true, true},
        {{QStringLiteral("+OpenPort")}, false, false},
        {{missing, QStringLiteral("+OpenPort")}, false, false},
        {{project, QStringLiteral("-OpenPort")}, true, false},
        {{project, QStringLiteral("/OpenPort")}, true, false},
        {{project}, true, false},
        {{}, false, false},
    };
    for (const auto& c : cases) {
        // The joined arguments label failures, for example "p.zpf x +OPENPORT".
        const std::string row = c.Arguments.join(QLatin1Char(' ')).toStdString();
        // A new pseudo-terminal for each row. TSerialDeviceOption ties port 1 to its slave path,
        // so opening port 1 needs no hardware.
        TPty pty;
        ASSERT_TRUE(pty.Valid());
        TSerialDeviceOption device(1, pty.SlavePath());
        TfrmMain& frm = Create(c.Arguments);
        EXPECT_EQ(frm.windowTitle(),
                  c.Loaded ? QStringLiteral("Trovik - ") + project : QStringLiteral("Trovik"))
            << row;
        EXPECT_EQ(frm.Project().FileName(), c.Loaded ? project : QString()) << row;
        // A port object exists even when nothing was loaded, with serial as the selected kind.
        ASSERT_NE(frm.PortLifecycle().Port(), nullptr) << row;
        EXPECT_TRUE(frm.Actions().acPortSerial->Checked()) << row;
        // The table expects status 1 for an opened port and -1 otherwise.
        EXPECT_EQ(frm.PortLifecycle().Port()->Status(), c.Opened ? 1 : -1) << row;
        // A missing project file on the command line is passed over without any message.
        EXPECT_TRUE(fDialogs.Boxes.isEmpty()) << row;
        // Closes the port before the window is destroyed on the next line. The pseudo-terminal,
        // declared inside the loop, is released only after both.
        frm.PortLifecycle().Port()->OpenAndConnect(false);
        fMain.reset();
    }
}

// Yes saves under the current name, or asks for one when the project has no name, and a cancelled
// dialog counts as not answered. No gives true without saving, so the modified flag stays set.
// Abort gives false. An unmodified project gives true without any question.
TEST_F(ProjectHandling, QuerySaveChangesAsksOnlyForAModifiedProject)
{
    const QString project = WriteProject(QStringLiteral("p.zpf"));
    const QString chosen = fDir.File(QStringLiteral("chosen.zpf"));
    struct {
        const char* Row;
        bool Modified;
        bool Named;
        int Answer;
        // The empty string stands for a cancelled dialog, which returns an empty name.
        const char* File;   // the save dialog's answer; null: no dialog expected
        bool Result;
        bool Saved;
    } const cases[] = {
        {"not modified", false, true, mrNone, nullptr, true, false},
        {"yes with a name", true, true, mrYes, nullptr, true, true},
        {"yes, name chosen", true, false, mrYes, "chosen.zpf", true, true},
        {"yes, dialog cancelled", true, false, mrYes, "", false, false},
        {"no", true, true, mrNo, nullptr, true, false},
        {"abort", true, true, mrAbort, nullptr, false, false},
    };
    TfrmMain& frm = Create();
    for (const auto& c : cases) {
        // Removed before each row, so the existence check at the end reflects that row alone.
        QFile::remove(chosen);
        // An empty name gives a new project without a name. The flag is set only after opening,
        // because opening leaves it as the load left it.
        frm.Project().OpenProject(c.Named ? project : QString());
        if (c.Modified)
            TSetting::Modify();
        fDialogs.Clear();
        if (c.Answer != mrNone)
            fDialogs.AnswerMessage(c.Answer);
        if (c.File)
            fDialogs.AnswerFile(c.File[0] ? chosen : QString());

        EXPECT_EQ(frm.Project().QuerySaveChanges(), c.Result) << c.Row;
        // For the "no" row, Modified is true and Saved is false, so the flag must still be set
        // afterwards.
        EXPECT_EQ(Setting().Modified(), c.Modified && !c.Saved) << c.Row;
        // For "yes, name chosen" there are 1 + 1 = 2 boxes, the question and then the save dialog.
        // For "not modified" there are none.
        const int expectedBoxes = (c.Modified ? 1 : 0) + (c.File ? 1 : 0);
        ASSERT_EQ(fDialogs.Boxes.size(), expectedBoxes) << c.Row;
        if (c.Modified) {
            EXPECT_EQ(fDialogs.Boxes[0].Text, QStringLiteral("Save changes?"));
            EXPECT_EQ(fDialogs.Boxes[0].Type, mtConfirmation);
            EXPECT_EQ(fDialogs.Boxes[0].Buttons, mbYes | mbNo | mbAbort);
        }
        if (c.File) {
            // Index 1 is correct because only modified rows expect a file dialog, and their
            // question is always box 0.
            const TRecordedDialog& dlg = fDialogs.Boxes[1];
            EXPECT_EQ(dlg.Kind, TRecordedDialog::dkSaveFile);
            EXPECT_EQ(dlg.FileOptions.Title, QStringLiteral("Save file"));
            EXPECT_EQ(dlg.FileOptions.Filter, QStringLiteral("Trovik project files (*.zpf)"));
            EXPECT_EQ(dlg.FileOptions.DefaultExt, QStringLiteral("zpf"));
            EXPECT_EQ(QFile::exists(chosen), c.Saved) << c.Row;
        }
        if (c.Saved) {
            EXPECT_EQ(frm.windowTitle(), QStringLiteral("Trovik - ") + (c.Named ? project : chosen)) << c.Row;
        }
    }

    // Any other answer is a fault of the question itself.
    TSetting::Modify();
    // Cancel is none of Yes, No or Abort. QuerySaveChanges throws an EMsg whose Value carries the
    // answer it could not handle.
    fDialogs.AnswerMessage(mrCancel);
    try {
        frm.Project().QuerySaveChanges();
        // Reached only when QuerySaveChanges returns normally instead of throwing.
        ADD_FAILURE() << "no exception";
    } catch (const EMsg& e) {
        EXPECT_EQ(e.Id().Value, 0x010200u);
        EXPECT_EQ(e.Value(), int(mrCancel));
    }
}

TEST_F(ProjectHandling, ClosingAModifiedProjectAsksAndAbortKeepsTheWindowOpen)
{
    TfrmMain& frm = Create();
    TSetting::Modify();
    fDialogs.AnswerMessage(mrAbort);
    // With Abort queued, closing is refused and the window stays visible. Exactly one question was
    // asked.
    frm.close();
    EXPECT_TRUE(frm.isVisible());
    ASSERT_EQ(fDialogs.MessageTexts(), QStringList{QStringLiteral("Save changes?")});

    // No lets the window close without saving. The test does not expect a second question.
    fDialogs.AnswerMessage(mrNo);
    frm.close();
    EXPECT_FALSE(frm.isVisible());
}

TEST_F(ProjectHandling, SaveUsesTheExistingFileAndAsksOnlyWhenItIsGone)
{
    const QString project = WriteProject(QStringLiteral("p.zpf"));
    TfrmMain& frm = Create({project});
    // Changing the macro definition is enough to set the modified flag that Save then clears.
    Setting().SetMacroDefinition(QStringLiteral("changed"));
    ASSERT_TRUE(Setting().Modified());

    // The file still exists, so Save writes to it without a dialog. The new macro text appears in
    // the file.
    frm.Actions().acFileSave->trigger();
    EXPECT_TRUE(fDialogs.Boxes.isEmpty());
    EXPECT_FALSE(Setting().Modified());
    EXPECT_TRUE(fDir.Read(QStringLiteral("p.zpf")).contains("changed"));

    // The file was deleted meanwhile: the dialog asks; cancelling saves nothing.
    QFile::remove(project);
    // An empty answer cancels the save dialog that Save falls back to once the file is gone, so no
    // file is written.
    fDialogs.AnswerFile(QString());
    frm.Actions().acFileSave->trigger();
    ASSERT_EQ(fDialogs.Boxes.size(), 1);
    EXPECT_EQ(fDialogs.Boxes[0].Kind, TRecordedDialog::dkSaveFile);
    EXPECT_FALSE(QFile::exists(project));

    // Save As always asks, and the project takes the new name.
    const QString other = fDir.File(QStringLiteral("other.zpf"));
    fDialogs.Clear();
    fDialogs.AnswerFile(other);
    frm.Actions().acFileSaveAs->trigger();
    ASSERT_EQ(fDialogs.Boxes.size(), 1);
    EXPECT_TRUE(QFile::exists(other));
    EXPECT_EQ(frm.windowTitle(), QStringLiteral("Trovik - ") + other);

    // Open asks for the file with its own title and opens the chosen one.
    fDialogs.Clear();
    fDialogs.AnswerFile(project);
    // The open dialog is answered with project's path, so a copy is made to give it a readable
    // file under that name.
    ASSERT_TRUE(QFile::copy(other, project));
    frm.Actions().acFileOpen->trigger();
    ASSERT_EQ(fDialogs.Boxes.size(), 1);
    EXPECT_EQ(fDialogs.Boxes[0].Kind, TRecordedDialog::dkOpenFile);
    EXPECT_EQ(fDialogs.Boxes[0].FileOptions.Title, QStringLiteral("Open file"));
    EXPECT_EQ(frm.windowTitle(), QStringLiteral("Trovik - ") + project);

    // New: a project without a name.
    frm.Actions().acFileNew->trigger();
    EXPECT_EQ(frm.windowTitle(), QStringLiteral("Trovik"));
    EXPECT_TRUE(frm.Project().FileName().isEmpty());
}

// The table lists the commander's expected docked width at four screen resolutions. A width of 0
// marks a resolution that has no built-in width, so only the docking is checked there.
TEST_F(ProjectHandling, DefaultLayoutDocksCommanderAtItsWidthAndTheTextMonitorBeside)
{
    struct {
        int Ppi;
        int CommanderWidth;   // 0: no built-in size
    } const cases[] = {{96, 211}, {120, 289}, {144, 365}, {168, 400}, {170, 0}};
    for (const auto& c : cases) {
        // The override lives for one row and is released after that row's window is reset.
        TPpiOverride ppi(c.Ppi);
        TfrmMain& frm = Create();
        QStringList log;
        auto* commander = ProbeCommander(frm, log);
        // The window is resized before the built-in layout is applied, so every row lays out the
        // same 1600 by 900 area.
        frm.resize(1600, 900);
        // An empty name opens a new project, which brings in the built-in layout.
        frm.Project().OpenProject(QString());

        EXPECT_TRUE(Docked(commander)) << c.Ppi;
        EXPECT_TRUE(Docked(frm.ToolWindows().Window<TfrmMonitor>(ToolWindowNames::TextMonitor))) << c.Ppi;
        EXPECT_EQ(frm.DockLayout().Panel->dockWidgetArea(commander), Qt::LeftDockWidgetArea) << c.Ppi;
        if (c.CommanderWidth) {
            EXPECT_EQ(commander->width(), c.CommanderWidth) << c.Ppi;
        }
        // The commander ends left of where the text monitor begins, so the two sit side by side.
        EXPECT_LT(commander->geometry().right(), frm.ToolWindows().Window<TfrmMonitor>(ToolWindowNames::TextMonitor)->geometry().left()) << c.Ppi;
        for (TDockingFormBase* form : {static_cast<TDockingFormBase*>(commander),
                                       static_cast<TDockingFormBase*>(frm.ToolWindows().Window<TfrmMonitor>(ToolWindowNames::TextMonitor))}) {
            EXPECT_TRUE(form->Visible()) << c.Ppi;
            EXPECT_EQ(form->Tag, 3) << c.Ppi;
        }
        for (TDockingFormBase* form : {frm.ToolWindows().Window<TfrmMonitor>(ToolWindowNames::AnsiMonitor), frm.ToolWindows().Window<TfrmMonitor>(ToolWindowNames::HexMonitor)}) {
            EXPECT_TRUE(form->isFloating()) << c.Ppi;
            EXPECT_FALSE(form->Visible()) << c.Ppi;
            EXPECT_EQ(form->Tag, 1) << c.Ppi;
        }
        // Each resolution gets a new window, built after the previous row's window is gone.
        fMain.reset();
    }
}

TEST_F(ProjectHandling, DockLayoutRoundTripAndFallbacks)
{
    TfrmMain& frm = Create();
    TDockingFormBase* text = frm.ToolWindows().Window<TfrmMonitor>(ToolWindowNames::TextMonitor);
    TDockingFormBase* ansi = frm.ToolWindows().Window<TfrmMonitor>(ToolWindowNames::AnsiMonitor);
    TDockingFormBase* hex = frm.ToolWindows().Window<TfrmMonitor>(ToolWindowNames::HexMonitor);
    ASSERT_TRUE(Docked(text));

    // A window that has had no place since the opening docks below the text monitor.
    frm.Actions().acMonShowAnsiMonitor->trigger();
    EXPECT_TRUE(Docked(ansi) && ansi->Visible());
    EXPECT_EQ(ansi->Tag, 3);
    EXPECT_GT(ansi->geometry().top(), text->geometry().top());

    // Nothing docked stores no layout.
    frm.DockLayout().UndockAllToolWindows();
    frm.DockLayout().StoreDockLayout();
    EXPECT_TRUE(Setting().MainDockingCfg().isEmpty());

    // Text and ANSI monitor docked and shown; the hex monitor docked but closed.
    for (TDockingFormBase* form : {text, ansi, hex}) {
        // All three are stacked in the right dock area, and each is docked and shown.
        frm.DockLayout().Panel->addDockWidget(Qt::RightDockWidgetArea, form, Qt::Vertical);
        form->setFloating(false);
        form->show();
    }
    // The hex monitor stays in the layout but closed, which later shows how a window that takes no
    // room is restored.
    hex->close();
    frm.DockLayout().StoreDockLayout();
    const QString layout = Setting().MainDockingCfg();
    ASSERT_FALSE(layout.isEmpty());
    // The stored text is the panel's saveState written as upper-case hex digits, two for each
    // byte.
    EXPECT_EQ(layout.size() % 2, 0);
    EXPECT_EQ(layout, layout.toUpper());
    EXPECT_EQ(QByteArray::fromHex(layout.toLatin1()), frm.DockLayout().Panel->saveState());

    // An odd trailing digit is dropped and the whole pairs are decoded. Lower-case digits decode
    // too. Empty, non-hex, truncated or single-digit text falls back to the built-in layout.
    struct {
        const char* Row;
        QString Layout;
        bool Restored;   // else the built-in layout
    } const cases[] = {
        {"stored", layout, true},
        {"odd length: all whole pairs", layout + QLatin1Char('A'), true},
        {"lower-case digits", layout.toLower(), true},
        {"empty", QString(), false},
        {"not hex", QStringLiteral("ZZ") + layout, false},
        {"cut short", layout.left(layout.size() / 2 & ~1), false},
        {"one character", QStringLiteral("0"), false},
    };
    for (const auto& c : cases) {
        // The same file is rewritten for every row, and then opened in the running window.
        const QString file = WriteProject(QStringLiteral("layout.zpf"),
                                          [&](TSetting& s) { s.SetMainDockingCfg(c.Layout); });
        EXPECT_TRUE(frm.Project().OpenProject(file)) << c.Row;
        EXPECT_TRUE(Docked(text) && text->Visible()) << c.Row;
        EXPECT_EQ(text->Tag, 3) << c.Row;
        EXPECT_EQ(Docked(ansi), c.Restored) << c.Row;
        EXPECT_EQ(ansi->Visible(), c.Restored) << c.Row;
        EXPECT_EQ(ansi->Tag, c.Restored ? 3 : 1) << c.Row;
        // A docked window that takes no room comes out floating and hidden.
        EXPECT_TRUE(hex->isFloating()) << c.Row;
        EXPECT_FALSE(hex->Visible()) << c.Row;
        EXPECT_EQ(hex->Tag, 1) << c.Row;
        // Restoring the layout moves windows, yet opening must leave the project unmodified.
        EXPECT_FALSE(Setting().Modified()) << c.Row;
    }
}

TEST_F(ProjectHandling, WindowPositionsStoreFloatingWindowsAndAskOnAnotherDesktop)
{
    TfrmMain& frm = Create();
    // Uses the virtual geometry of the primary screen's desktop, which the Desktop entry is
    // compared with.
    const QRect screen = QGuiApplication::primaryScreen()->virtualGeometry();
    TDockingFormBase* ansi = frm.ToolWindows().Window<TfrmMonitor>(ToolWindowNames::AnsiMonitor);
    TWindowState state = wsMaximized;
    TWindowRect rect;

    // With every shown tool window docked only the desktop and the main window.
    frm.setGeometry(40, 50, 700, 500);
    // Cleared first, so that storing positions can be seen to set the modified flag.
    Setting().SetModified(false);
    frm.Actions().acFileWndPosSet->trigger();
    EXPECT_TRUE(Setting().Modified());
    ASSERT_TRUE(Setting().GetWindowPosition(QStringLiteral("Desktop"), state, rect));
    EXPECT_EQ(state, wsNormal);
    // For a 1920 by 1080 desktop at the origin, the Desktop entry would be {0, 0, 1920, 1080}:
    // left, top, then x plus width and y plus height.
    EXPECT_EQ(rect, (TWindowRect{screen.x(), screen.y(), screen.x() + screen.width(), screen.y() + screen.height()}));
    ASSERT_TRUE(Setting().GetWindowPosition(QStringLiteral("frmMain"), state, rect));
    EXPECT_EQ(rect, (TWindowRect{40, 50, 700, 500}));
    // Docked tool windows get no entry of their own. Only the desktop and the main window are
    // stored.
    for (TDockingFormBase* form : frm.DockLayout().ToolWindows())
        EXPECT_FALSE(Setting().GetWindowPosition(form->objectName(), state, rect)) << form->objectName().toStdString();

    // A shown floating window gets its entry.
    ansi->show();
    ansi->setGeometry(100, 120, 300, 200);
    frm.Actions().acFileWndPosSet->trigger();
    // Once shown floating, the ANSI monitor is stored under the key frmMonitor_1, with the
    // geometry it was given.
    ASSERT_TRUE(Setting().GetWindowPosition(QStringLiteral("frmMonitor_1"), state, rect));
    EXPECT_EQ(rect, (TWindowRect{100, 120, 300, 200}));

    // Applying: nothing unless ticked.
    ansi->hide();
    ansi->Tag = 1;
    frm.setGeometry(10, 10, 600, 400);
    // acFileWndPosLoadFromFile is not checked yet, so applying leaves the main window where it is.
    frm.DockLayout().acFileWndPosLoadFromFileExecute(nullptr);
    EXPECT_EQ(frm.geometry(), QRect(10, 10, 600, 400));

    frm.Actions().acFileWndPosLoadFromFile->SetChecked(true);
    // Saved on another desktop: Cancel moves nothing.
    Setting().SetWindowPosition(QStringLiteral("Desktop"), wsNormal, TWindowRect{0, 0, 1, 1});
    fDialogs.AnswerMessage(mrCancel);
    frm.DockLayout().acFileWndPosLoadFromFileExecute(nullptr);
    ASSERT_EQ(fDialogs.Boxes.size(), 1);
    EXPECT_EQ(fDialogs.Boxes[0].Text, QStringLiteral("Window placement saved on another desktop!\r\n"
                                                     "Cancel: Skip window placement\r\n"
                                                     "Ignore: Load even if windows are out of bounds"));
    EXPECT_EQ(fDialogs.Boxes[0].Buttons, mbCancel | mbIgnore);
    EXPECT_EQ(frm.geometry(), QRect(10, 10, 600, 400));
    EXPECT_FALSE(ansi->Visible());

    // Ignore places the main window and shows the floating window where it was.
    fDialogs.AnswerMessage(mrIgnore);
    frm.DockLayout().acFileWndPosLoadFromFileExecute(nullptr);
    EXPECT_EQ(frm.geometry(), QRect(40, 50, 700, 500));
    EXPECT_TRUE(ansi->Visible());
    EXPECT_EQ(ansi->Tag, 3);
    EXPECT_EQ(ansi->geometry(), QRect(100, 120, 300, 200));
    // Applying positions only places floating windows. It does not undock the text monitor.
    EXPECT_FALSE(frm.ToolWindows().Window<TfrmMonitor>(ToolWindowNames::TextMonitor)->isFloating());
}

// A current file loads unmodified. The old-format file always asks a question and leaves the
// project modified. Yes keeps the name and reports a load, while No leaves the title bare and
// OpenProject returns false.
TEST_F(ProjectHandling, OpeningKeepsTheModifiedFlagAsTheLoadLeftIt)
{
    fDir.Write(QStringLiteral("old.zpf"), QByteArray(cOldHeader) + "\r\n");
    const QString current = WriteProject(QStringLiteral("current.zpf"));
    const QString old = fDir.File(QStringLiteral("old.zpf"));
    struct {
        const char* Row;
        QString File;
        int Answer;   // to the old-version question
        bool Loaded;
        bool Modified;
    } const cases[] = {
        {"current file", current, mrNone, true, false},
        {"no file", QString(), mrNone, false, false},
        {"old file, name kept", old, mrYes, true, true},
        {"old file, name declined", old, mrNo, false, true},
    };
    TfrmMain& frm = Create();
    for (const auto& c : cases) {
        // Only the old-file rows queue an answer, because only they raise a question.
        if (c.Answer != mrNone)
            fDialogs.AnswerMessage(c.Answer);
        // The port selection and the windows' settings go through setters.
        EXPECT_EQ(frm.Project().OpenProject(c.File), c.Loaded) << c.Row;
        EXPECT_EQ(Setting().Modified(), c.Modified) << c.Row;
        EXPECT_EQ(frm.windowTitle(), c.Loaded ? QStringLiteral("Trovik - ") + c.File : QStringLiteral("Trovik"))
            << c.Row;
    }
}

// The interface type is compared by exact spelling, so "udp socket" in lower case, like an empty
// type, falls back to the serial port.
TEST_F(ProjectHandling, OpeningSelectsTheStoredPortKindAndRestoresRxTx)
{
    struct {
        const char* InterfaceType;
        const char* Action;
    } const cases[] = {
        {"UDP Socket", "acPortUdp"},    {"TCP Loop", "acTcpIpLoop"},   {"TCP Client", "acTcpIpClient"},
        {"TCP Server", "acTcpIpServer"}, {"RS232", "acPortSerial"},    {"udp socket", "acPortSerial"},
        {"", "acPortSerial"},
    };
    TfrmMain& frm = Create();
    for (const auto& c : cases) {
        // Taken as the opposite of the current state, so every row flips the setting and a value
        // left over from the previous row would fail.
        const bool rxTx = !frm.Actions().acPortByteAssignmentTxRx->Checked();
        const QString file = WriteProject(QStringLiteral("kind.zpf"), [&](TSetting& s) {
            s.SetInterfaceType(QString::fromLatin1(c.InterfaceType));
            s.SetByteAssignmentRxTx(rxTx);
        });
        frm.Project().OpenProject(file);
        // The named action must be the one that is checked after opening.
        EXPECT_TRUE(frm.Actions().ActionByName(QString::fromLatin1(c.Action))->Checked()) << c.InterfaceType;
        EXPECT_NE(frm.PortLifecycle().Port(), nullptr) << c.InterfaceType;
        EXPECT_EQ(frm.Actions().acPortByteAssignmentTxRx->Checked(), rxTx) << c.InterfaceType;
        EXPECT_EQ(frm.Distribution().ByteAssignmentRxTx(), rxTx) << c.InterfaceType;
    }
}

TEST_F(ProjectHandling, ByteAssignmentsOfAProjectComeBackWhenItIsSaved)
{
    // One header line followed by 256 byte lines, so line i + 1 holds byte i. Index 0x42 is
    // therefore byte 0x41.
    QStringList lines(257);
    lines[0] = QStringLiteral("RxText");
    // The escape gives the character 0x41, which is read back as "<A>". The Tx side of that byte
    // keeps its default "A".
    lines[0x42] = QStringLiteral("<\\41>");
    // Lines joined with CRLF, plus a trailing CRLF. This exact text is expected back after saving.
    const QString stored = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    const QString file = WriteProject(QStringLiteral("ba.zpf"), [&](TSetting& s) { s.SetByteAssigments(stored); });
    TfrmMain& frm = Create({file});
    TfrmByteAssignment* ba = frm.ToolWindows().Window<TfrmByteAssignment>(ToolWindowNames::ByteAssignment);
    ASSERT_NE(ba, nullptr);
    EXPECT_EQ(ba->GetRxText(0x41), QStringLiteral("<A>"));
    EXPECT_EQ(ba->GetTxText(0x41), QStringLiteral("A"));
    EXPECT_FALSE(Setting().Modified());

    const QString copy = fDir.File(QStringLiteral("copy.zpf"));
    // The stored text is cleared before saving, so the equality below shows that SaveProject wrote
    // the window's assignments back.
    Setting().SetByteAssigments(QString());
    ASSERT_TRUE(frm.Project().SaveProject(copy));
    EXPECT_EQ(Setting().ByteAssigments(), stored);

    // A new project has none.
    frm.Project().OpenProject(QString());
    EXPECT_EQ(ba->GetRxText(0x41), QStringLiteral("A"));
}

TEST_F(ProjectHandling, ToolWindowsLoadInTheirOrderAndEverySaves)
{
    QStringList log;
    TfrmMain& frm = Create();
    ProbeCommander(frm, log);
    TToolWindowRegistry& windows = frm.ToolWindows();
    QWidget* panel = frm.DockLayout().Panel;
    // The real Diagram and ValueMonitor windows are deleted before their probes take their place.
    // The other windows are replaced by probes parented to the dock panel.
    delete windows.Find(ToolWindowNames::Diagram);
    windows.Replace(ToolWindowNames::Diagram, new TProbeForm(&frm, ToolWindowNames::Diagram, log));
    delete windows.Find(ToolWindowNames::ValueMonitor);
    windows.Replace(ToolWindowNames::ValueMonitor, new TProbeForm(&frm, ToolWindowNames::ValueMonitor, log));
    windows.Replace(ToolWindowNames::FrameMonitor, new TProbeFrameMonitor(panel, log));
    windows.Replace(ToolWindowNames::ByteAssignment, new TProbeByteAssignment(panel, log));
    windows.Replace(ToolWindowNames::TextMonitor, new TProbeMonitor(panel, QStringLiteral("Text"), log));
    windows.Replace(ToolWindowNames::AnsiMonitor, new TProbeMonitor(panel, QStringLiteral("ANSI"), log));
    windows.Replace(ToolWindowNames::HexMonitor, new TProbeMonitor(panel, QStringLiteral("Hex"), log));
    // Records which menu and tool bar the project hands to the macro menu partner when it loads.
    struct TMacroMenu : IMacroMenu {
        QList<QMenu*> Menus;
        QList<QToolBar*> ToolBars;
        void LoadSettings(QMenu* aMenu, QToolBar* aToolBar) override
        {
            Menus << aMenu;
            ToolBars << aToolBar;
        }
    } macroMenu;
    // The partner is a local, so it leaves again before going out of scope.
    frm.Partners().MacroMenu.Join(&macroMenu);
    QList<QMenu*>& macroMenus = macroMenu.Menus;

    frm.Project().OpenProject(QString());
    // Loading follows this fixed order, with the frame monitor first and the byte assignments
    // last.
    EXPECT_EQ(log, (QStringList{"load frmFrameMonitor", "load frmCommander", "load ANSI", "load Hex", "load Text",
                                "load frmValueMonitor", "load frmDiagram", "load frmByteAssignment"}));
    EXPECT_EQ(macroMenus, QList<QMenu*>{frm.Actions().mnuMacros});
    EXPECT_EQ(macroMenu.ToolBars, QList<QToolBar*>{frm.Actions().ToolBar1});
    frm.Partners().MacroMenu.Leave(&macroMenu);

    log.clear();
    struct TRecent : IRecentFiles {
        QStringList Files;
        void Insert(const QString& aFile) override { Files << aFile; }
    } recentFiles;
    frm.Partners().RecentFiles.Join(&recentFiles);
    const QStringList& recent = recentFiles.Files;
    const QString file = fDir.File(QStringLiteral("saved.zpf"));
    EXPECT_TRUE(frm.Project().SaveProject(file));
    // Sorted because only the set of saves is checked, not their order. TProbeMonitor overrides
    // only LoadSettings, so the monitors never appear among the saves.
    log.sort();
    EXPECT_EQ(log, (QStringList{"save frmByteAssignment", "save frmCommander", "save frmDiagram",
                                "save frmFrameMonitor", "save frmValueMonitor"}));
    // A successful save adds the file to the recent files. A save with an empty name fails.
    EXPECT_EQ(recent, QStringList{file});
    EXPECT_FALSE(frm.Project().SaveProject(QString()));
    frm.Partners().RecentFiles.Leave(&recentFiles);
}

TEST_F(ProjectHandling, CommandsThatReplaceOrReloadTheProjectAskFirst)
{
    const QString project = WriteProject(QStringLiteral("p.zpf"));
    const QString other = WriteProject(QStringLiteral("other.zpf"));
    QStringList log;
    TfrmMain& frm = Create({project});
    ProbeCommander(frm, log);
    // The commander options partner logs each run, and its result decides whether the commander
    // reloads.
    struct TOptions : ICommanderOptions {
        QStringList& Log;
        bool Ok = true;
        explicit TOptions(QStringList& aLog) : Log(aLog) {}
        bool Execute() override
        {
            Log << QStringLiteral("options");
            return Ok;
        }
    } options(log);
    bool& optionsOk = options.Ok;
    frm.Partners().CommanderOptions.Join(&options);

    // Commander options: a modified project may be saved first.
    TSetting::Modify();
    // Yes saves the modified project first. The commander then saves, the options run, and the
    // commander loads again.
    fDialogs.AnswerMessage(mrYes);
    frm.Actions().acCmdProperties->trigger();
    EXPECT_EQ(fDialogs.MessageTexts(),
              QStringList{QStringLiteral("Changes are lost if options are applied!\r\nSave changes?")});
    EXPECT_EQ(fDialogs.Boxes[0].Buttons, mbYes | mbNo);
    EXPECT_FALSE(Setting().Modified());
    EXPECT_EQ(log, (QStringList{"save frmCommander", "options", "load frmCommander"}));
    log.clear();
    // Rejected options cause no reload. The project is unmodified since the save, so no new
    // question is asked and the box count stays 1.
    optionsOk = false;
    frm.Actions().acCmdProperties->trigger();
    EXPECT_EQ(log, QStringList{"options"});
    EXPECT_EQ(fDialogs.Boxes.size(), 1);

    // Abort keeps the project: no frame configuration, no other file.
    frm.ToolWindows().Replace(ToolWindowNames::FrameMonitor, new TProbeFrameMonitor(frm.DockLayout().Panel, log));
    // Each command that replaces or reloads the project is tried with a modified project and an
    // Abort answer. None of them may load a configuration, switch the file or clear the flag.
    for (const auto& run : std::initializer_list<std::function<void()>>{
             [&] { frm.Actions().acFrameMonLoadConfig->trigger(); }, [&] { frm.Project().RecentFileOpen(other); },
             [&] { frm.Actions().acFileNew->trigger(); }}) {
        TSetting::Modify();
        fDialogs.AnswerMessage(mrAbort);
        log.clear();
        run();
        EXPECT_TRUE(log.isEmpty());
        EXPECT_EQ(frm.Project().FileName(), project);
        EXPECT_TRUE(Setting().Modified());
    }

    // An unmodified project is not questioned. Loading the frame configuration also reloads the
    // commander.
    Setting().SetModified(false);
    log.clear();
    frm.Actions().acFrameMonLoadConfig->trigger();
    EXPECT_EQ(log, (QStringList{"frame config", "load frmCommander"}));
    frm.Project().RecentFileOpen(other);
    EXPECT_EQ(frm.Project().FileName(), other);
    frm.Partners().CommanderOptions.Leave(&options);
}

TEST_F(ProjectHandling, TheNextStartRestoresTheSavedLayoutAndWindowPositions)
{
    const QString file = fDir.File(QStringLiteral("run.zpf"));
    {
        TfrmMain& frm = Create();
        // The ANSI monitor is shown docked, and the hex monitor floats at a fixed geometry. Both
        // are stored, together with the ticked option to apply positions, in the saved file.
        frm.Actions().acMonShowAnsiMonitor->trigger();
        frm.ToolWindows().Window<TfrmMonitor>(ToolWindowNames::HexMonitor)->show();
        frm.ToolWindows().Window<TfrmMonitor>(ToolWindowNames::HexMonitor)->setGeometry(100, 120, 300, 200);
        frm.setGeometry(40, 50, 700, 500);
        frm.Actions().acFileWndPosSet->trigger();
        frm.Actions().acFileWndPosLoadFromFile->SetChecked(true);
        ASSERT_TRUE(frm.Project().SaveProject(file));
        frm.close();
        fMain.reset();
        // Releasing the singleton makes the second window start like a new process.
        TSetting::InstanceRelease();
    }

    // As at program start: shown first, then the project of the command line.
    fMain = std::make_unique<TfrmMain>();
    fMain->Project().SetCommandLine({file});
    // The real start order: shown first, then the queued opening is delivered, which is unlike
    // Create.
    fMain->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fMain.get()));
    QCoreApplication::sendPostedEvents(fMain.get(), QEvent::MetaCall);
    TfrmMain& frm = *fMain;
    EXPECT_EQ(frm.Project().FileName(), file);
    // Same desktop as when saved, so no other-desktop question is asked.
    EXPECT_TRUE(fDialogs.Boxes.isEmpty()) << fDialogs.MessageTexts().join('|').toStdString();
    for (TDockingFormBase* form : {frm.ToolWindows().Window<TfrmMonitor>(ToolWindowNames::TextMonitor), frm.ToolWindows().Window<TfrmMonitor>(ToolWindowNames::AnsiMonitor)}) {
        EXPECT_TRUE(Docked(form) && form->Visible());
        EXPECT_EQ(form->Tag, 3);
    }
    EXPECT_EQ(frm.geometry(), QRect(40, 50, 700, 500));
    EXPECT_TRUE(frm.ToolWindows().Window<TfrmMonitor>(ToolWindowNames::HexMonitor)->isFloating() && frm.ToolWindows().Window<TfrmMonitor>(ToolWindowNames::HexMonitor)->Visible());
    EXPECT_EQ(frm.ToolWindows().Window<TfrmMonitor>(ToolWindowNames::HexMonitor)->geometry(), QRect(100, 120, 300, 200));
    EXPECT_EQ(frm.ToolWindows().Window<TfrmMonitor>(ToolWindowNames::HexMonitor)->Tag, 3);
    EXPECT_FALSE(Setting().Modified());
}

// A monitor floated out of its place and saved so comes back hidden at the
// next start; Show docks it below the text monitor with nothing left of its
// old place, and the next save keeps it docked and shown.
TEST_F(ProjectHandling, AFloatedMonitorShownAfterTheNextStartDocksWithoutAGapAndIsSavedShown)
{
    const QString file = fDir.File(QStringLiteral("floated.zpf"));
    {
        TfrmMain& frm = Create();
        frm.Actions().acMonShowHexMonitor->trigger();
        frm.ToolWindows().Window<TfrmMonitor>(ToolWindowNames::HexMonitor)->ToggleFloating();
        frm.ToolWindows().Window<TfrmMonitor>(ToolWindowNames::HexMonitor)->move(300, 200);
        ASSERT_TRUE(frm.Project().SaveProject(file));
        fMain.reset();
        TSetting::InstanceRelease();
    }
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        TfrmMain& frm = Create({file});
        QMainWindow* panel = frm.DockLayout().Panel;
        TDockingFormBase* text = frm.ToolWindows().Window<TfrmMonitor>(ToolWindowNames::TextMonitor);
        TDockingFormBase* hex = frm.ToolWindows().Window<TfrmMonitor>(ToolWindowNames::HexMonitor);
        if (start == 1) {
            EXPECT_TRUE(hex->isFloating() && !hex->Visible());
            EXPECT_EQ(hex->Tag, 1);
            frm.Actions().acMonShowHexMonitor->trigger();
        }
        // Lets the dock layout settle before its geometry is measured.
        QApplication::processEvents();
        ASSERT_TRUE(Docked(hex) && hex->Visible());
        EXPECT_EQ(hex->Tag, 3);
        // The text monitor above, the hex monitor below, one separator between.
        const int separator = panel->style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, panel);
        EXPECT_EQ(text->geometry().top(), 0);
        // The gap between the line after the text monitor's bottom and the hex monitor's top is at
        // most one separator wide.
        EXPECT_LE(hex->geometry().top() - text->geometry().bottom() - 1, separator);
        EXPECT_EQ(hex->geometry().bottom(), panel->rect().bottom());
        // Saving here is what the second start checks: the docked and shown state must survive.
        ASSERT_TRUE(frm.Project().SaveProject(file));
        fMain.reset();
        TSetting::InstanceRelease();
    }
}

// A project of random bytes on the command line: the error, then the
// program stands as with a new project, its port ready for Ctrl+F5. A
// failed opening later keeps what the windows had.
TEST_F(ProjectHandling, ABrokenProjectAtStartLeavesANewProjectABrokenOneLaterKeepsTheWindows)
{
    QByteArray junk;
    // Each step is a linear congruential update that keeps the top byte, so the same 4096 bytes
    // are written on every run.
    quint32 seed = 0x2545F491u;
    for (int i = 0; i < 4096; ++i) {
        seed = seed * 1664525u + 1013904223u;
        junk.append(char(seed >> 24));
    }
    fDir.Write(QStringLiteral("broken.zpf"), junk);
    const QString broken = fDir.File(QStringLiteral("broken.zpf"));
    // Checked with startsWith, because the message may continue after the file name.
    const QString unknown = QStringLiteral("Unkown file format in file: \r\n") + broken;
    TPty pty;
    ASSERT_TRUE(pty.Valid());
    TSerialDeviceOption device(1, pty.SlavePath());

    fMain = std::make_unique<TfrmMain>();
    TfrmMain& frm = *fMain;
    frm.Project().SetCommandLine({broken});
    frm.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frm));
    QCoreApplication::sendPostedEvents(&frm, QEvent::MetaCall);

    // The broken file gives exactly one error box. The window is left as with a new project, with
    // the built-in layout and the serial port selected.
    ASSERT_EQ(fDialogs.Boxes.size(), 1);
    EXPECT_TRUE(fDialogs.Boxes[0].Text.startsWith(unknown)) << fDialogs.Boxes[0].Text.toStdString();
    EXPECT_EQ(fDialogs.Boxes[0].Type, mtError);
    EXPECT_EQ(frm.windowTitle(), QStringLiteral("Trovik"));
    EXPECT_TRUE(frm.Project().FileName().isEmpty());
    EXPECT_FALSE(Setting().Modified());
    TDockingFormBase* text = frm.ToolWindows().Window<TfrmMonitor>(ToolWindowNames::TextMonitor);
    EXPECT_TRUE(Docked(text) && text->Visible());
    EXPECT_EQ(text->Tag, 3);
    for (TDockingFormBase* form : {frm.ToolWindows().Window<TfrmMonitor>(ToolWindowNames::AnsiMonitor), frm.ToolWindows().Window<TfrmMonitor>(ToolWindowNames::HexMonitor)}) {
        EXPECT_FALSE(form->Visible());
        EXPECT_EQ(form->Tag, 1);
    }
    EXPECT_TRUE(frm.Actions().acPortSerial->Checked());
    ASSERT_NE(frm.PortLifecycle().Port(), nullptr);
    frm.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frm));
    // Ctrl+F5 reaches the window's shortcut only once it is active. The port then opens on the
    // pseudo-terminal.
    QTest::keyClick(&frm, Qt::Key_F5, Qt::ControlModifier);
    EXPECT_EQ(frm.PortLifecycle().Port()->Status(), 1);
    // The port is closed again before the later part of the test.
    frm.PortLifecycle().Port()->OpenAndConnect(false);

    // Later: the project, its port kind and its windows stay as they were.
    const QString udp = WriteProject(QStringLiteral("udp.zpf"),
                                     [](TSetting& s) { s.SetInterfaceType(QStringLiteral("UDP Socket")); });
    ASSERT_TRUE(frm.Project().OpenProject(udp));
    frm.Actions().acMonShowHexMonitor->trigger();
    fDialogs.Clear();
    fDialogs.AnswerFile(broken);
    frm.Actions().acFileOpen->trigger();
    // The file dialog does not count as a message, so one entry means that one error was shown.
    ASSERT_EQ(fDialogs.MessageTexts().size(), 1);
    EXPECT_TRUE(fDialogs.MessageTexts()[0].startsWith(unknown));
    // The failed open keeps the UDP project, its port kind and the docked hex monitor.
    EXPECT_EQ(frm.Project().FileName(), udp);
    EXPECT_TRUE(frm.Actions().acPortUdp->Checked());
    EXPECT_TRUE(Docked(frm.ToolWindows().Window<TfrmMonitor>(ToolWindowNames::HexMonitor)) && frm.ToolWindows().Window<TfrmMonitor>(ToolWindowNames::HexMonitor)->Visible());
}

// Opening a project docks a window that floats under the frame's title bar
// alone; it docks with its dock title bar again. One that the layout
// leaves floating floats under the frame's title bar when it is shown.
TEST_F(ProjectHandling, OpeningAProjectGivesDockedWindowsTheirDockTitleBarBack)
{
    TfrmMain& frm = Create();
    auto* ansi = frm.ToolWindows().Window<TfrmMonitor>(ToolWindowNames::AnsiMonitor);
    auto* hex = frm.ToolWindows().Window<TfrmMonitor>(ToolWindowNames::HexMonitor);
    frm.Actions().acMonShowAnsiMonitor->trigger();
    const QString file = fDir.File(QStringLiteral("docked.zpf"));
    ASSERT_TRUE(frm.Project().SaveProject(file));
    // QDockWidget's own title bar holds a child button named qt_dockwidget_floatbutton. Its
    // visibility shows whether that title bar is in use.
    const auto dockTitleBarShown = [](TDockingFormBase* f) {
        return f->findChild<QAbstractButton*>(QStringLiteral("qt_dockwidget_floatbutton"))->isVisible();
    };

    // The ANSI monitor is floated from its dock, and the hex monitor is shown floating without
    // ever having been docked.
    ansi->ToggleFloating();
    hex->show();   // floating, never docked
    QApplication::processEvents();
    ASSERT_FALSE(dockTitleBarShown(ansi));
    ASSERT_FALSE(dockTitleBarShown(hex));

    ASSERT_TRUE(frm.Project().OpenProject(file));
    QApplication::processEvents();
    EXPECT_TRUE(Docked(ansi) && ansi->Visible());
    EXPECT_TRUE(dockTitleBarShown(ansi));
    EXPECT_TRUE(hex->isFloating());
    hex->show();
    QApplication::processEvents();
    EXPECT_FALSE(dockTitleBarShown(hex));
    // With no dock title bar above it, the content starts within the dock frame's width of the
    // top.
    EXPECT_LE(hex->widget()->geometry().top(), hex->style()->pixelMetric(QStyle::PM_DockWidgetFrameWidth, nullptr, hex));
}

// The commander's list and data chunk panels, shown by the project at the
// start, make it ask for more room only once the event loop runs: a save
// right after the opening and one after the loop has run store the same
// layout, and so does a save right after reopening that file.
TEST_F(ProjectHandling, TheSavedDockLayoutDoesNotDependOnWhenTheSaveHappens)
{
    QString layout;
    {
        // The reference layout is taken after the event loop has run, with the ANSI monitor shown.
        TfrmMain& frm = Create();
        frm.Actions().acMonShowAnsiMonitor->trigger();
        QApplication::processEvents();
        frm.DockLayout().StoreDockLayout();
        layout = Setting().MainDockingCfg();
        fMain.reset();
    }
    // Runs once with the built-in layout and once with the stored one. Both times the commander's
    // list and data chunk panels are shown by the project.
    for (const QString& stored : {QString(), layout}) {
        SCOPED_TRACE(stored.isEmpty() ? "built-in layout" : "stored layout");
        const QString file = WriteProject(QStringLiteral("panels.zpf"), [&](TSetting& s) {
            s.SetMainDockingCfg(stored);
            s.SetCmdShowCmdList(true);
            s.SetCmdDataChunkSourceVisible(true);
        });
        // As at program start: shown, then the project of the command line.
        fMain = std::make_unique<TfrmMain>();
        TfrmMain& frm = *fMain;
        frm.Project().SetCommandLine({file});
        frm.show();
        // Shown first and then delivered, as at program start. The panels' request for more room
        // is still pending at that point.
        QCoreApplication::sendPostedEvents(&frm, QEvent::MetaCall);
        ASSERT_EQ(frm.Project().FileName(), file);
        const QString atOnce = fDir.File(QStringLiteral("at-once.zpf"));
        const QString later = fDir.File(QStringLiteral("later.zpf"));
        const QString reopened = fDir.File(QStringLiteral("reopened.zpf"));
        ASSERT_TRUE(frm.Project().SaveProject(atOnce));
        // Lets the event loop run, so the panels' pending requests take effect before the second
        // save.
        QTest::qWait(200);
        ASSERT_TRUE(frm.Project().SaveProject(later));
        ASSERT_TRUE(frm.Project().OpenProject(atOnce));
        ASSERT_TRUE(frm.Project().SaveProject(reopened));
        const QByteArray first = fDir.Read(QStringLiteral("at-once.zpf"));
        // The byte-for-byte equality covers the whole file, so any layout change between the saves
        // fails it.
        EXPECT_TRUE(fDir.Read(QStringLiteral("later.zpf")) == first) << "saved after the event loop ran";
        EXPECT_TRUE(fDir.Read(QStringLiteral("reopened.zpf")) == first) << "saved right after reopening";
        fMain.reset();
    }
}
