// The macro dialog: loading a macro list into a menu and a tool bar,
// import, export and reset through the dialog seam, and runs of macros in
// the modal dialog, driven by timers as a user would press its buttons.
#include "commands/formMacroDlg.h"
#include "core/MsgClasses.h"
#include "core/MsgExceptions.h"
#include "core/Settings.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"
#include "widgets/KivAction.h"

#include <QElapsedTimer>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <deque>

namespace {

// One user macro, "Two", captioned "Two comments", whose two comment instructions reach the
// recording main window as "MC:one" and "MC:two". It ends in CRLF so that a test can append more
// lines to the same macro.
const char* const cTwoComments = "Macro.Create(Two)\r\n"
                                 "Macro.Attribute.Caption = \"Two comments\"\r\n"
                                 "Macro.Statement.Monitor.Comment(\"first\"; one)\r\n"
                                 "Macro.Statement.Monitor.Comment(\"second\"; two)\r\n";

// Presses the dialog's buttons from timers: each step waits until its
// condition holds, then acts. A watchdog closes a dialog that hangs.
class TDriver : public QObject {
public:
    // Ready is asked on each tick until it returns true. Act then runs exactly once.
    struct TStep {
        std::function<bool()> Ready;
        std::function<void()> Act;
    };
    // Polls every 10 ms through the event loop, so steps only run while something, such as the
    // modal dialog, is spinning events. The watchdog's clock starts here, at construction.
    explicit TDriver(TfrmMacroDlg& aDlg) : fDlg(aDlg)
    {
        connect(&fPoll, &QTimer::timeout, this, [this] { Poll(); });
        fPoll.start(10);
        fClock.start();
    }
    // Steps are taken strictly in the order added, and a later step's Ready is not asked until
    // every earlier step has acted.
    void Then(std::function<bool()> aReady, std::function<void()> aAct) { fSteps.push_back({aReady, aAct}); }
    // Set only by the watchdog. The tests expect it false, which shows the run ended by itself or
    // by a step.
    bool TimedOut = false;

private:
    // Takes at most one step per tick. The step is copied and popped before Act runs, so if Act
    // spins a nested event loop, a re-entrant Poll moves on to the next step instead of repeating
    // this one.
    void Poll()
    {
        if (fClock.elapsed() > 10000) {
            TimedOut = true;
            // Rejecting ends the modal run, so Perform returns and the test fails on TimedOut
            // instead of hanging.
            fDlg.done(QDialog::Rejected);
            return;
        }
        if (!fSteps.empty() && fSteps.front().Ready()) {
            const TStep step = fSteps.front();
            fSteps.pop_front();
            step.Act();
        }
    }
    // A reference: each driver is created after the fixture's dialog and destroyed before it.
    TfrmMacroDlg& fDlg;
    QTimer fPoll;
    QElapsedTimer fClock;
    std::deque<TStep> fSteps;
};

class MacroDialog : public ::testing::Test {
protected:
    // Releases the settings singleton so each test starts from fresh settings. It then creates the
    // message singleton at debug level and collects every message text into Traces.
    void SetUp() override
    {
        TSetting::InstanceRelease();
        TMsgClass* sink = TMsgClass::CreateSingleton();
        sink->SetLevel(eDebug);
        sink->SetOnNewMsg([this](const void*, TMsgId, const QString& aText) { Traces << aText; });
    }
    void TearDown() override
    {
        // Releases the message sink, whose callback captures this fixture, before the fixture is
        // destroyed.
        TMsgClass::ReleaseSingleton();
        TSetting::InstanceRelease();
    }
    // Writes the text into the settings as the project's macro definition, then has the dialog
    // rebuild Menu and ToolBar from the settings.
    void Load(const QString& aText)
    {
        TSetting::Instance().SetMacroDefinition(aText);
        Dlg.LoadSettings(&Menu, &ToolBar);
    }
    QStringList Names(const QList<QAction*>& aActions) const
    {
        QStringList names;
        for (QAction* a : aActions)
            names << a->objectName();
        return names;
    }
    // The dialog's state image for each row of its instruction list, in row order.
    QList<int> States() const
    {
        QList<int> states;
        for (int i = 0; i < Dlg.ListView->count(); ++i)
            states << Dlg.StateImage(i);
        return states;
    }
    int Selected() const
    {
        const QList<QListWidgetItem*> items = Dlg.ListView->selectedItems();
        // The row of the first selected item, or -1 when nothing is selected.
        return items.isEmpty() ? -1 : Dlg.ListView->row(items.first());
    }
    // The tests tell the dialog's phases apart by the caption of btCancel: "Cancel" while a run is
    // going, "Ok" or "Close" once it has stopped.
    bool Shows(const char* aText) const { return Dlg.isVisible() && Dlg.btCancel->text() == QLatin1String(aText); }

    QMenu Menu;
    QToolBar ToolBar;
    // The main window: its instructions are recorded.
    struct TMainCalls : IMainInstructions {
        MacroDialog& Test;
        explicit TMainCalls(MacroDialog& aTest) : Test(aTest) {}
        bool PerformInstruction(const QString& s) override
        {
            Test.Calls << s;
            return Test.OnInstruction ? Test.OnInstruction(s) : true;
        }
        bool PerformMenuFunction(const QString&, const QString&) override { return false; }
    } Main{*this};
    TfrmMacroDlg Dlg{nullptr, Main};
    // Answers the dialog's file dialogs from AnswerFile and records every box shown in Boxes.
    TScriptedDialogs Dialogs;
    TTempDir Dir;
    QStringList Traces;
    QStringList Calls;
    std::function<bool(const QString&)> OnInstruction;
};

} // namespace

TEST_F(MacroDialog, LoadPutsUserMacrosIntoMenuAndToolBarAndPortEventsGreyedIntoTheMenu)
{
    // The main window's menu finds these from the start.
    EXPECT_EQ(Dlg.objectName(), QStringLiteral("frmMacroDlg"));
    // The three list actions exist as named children before any list is loaded, and Export stays
    // disabled while nothing is loaded.
    for (const char* name : {"acMacroListImport", "acMacroListExport", "acMacroListClear"})
        EXPECT_NE(Dlg.findChild<QAction*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_FALSE(Dlg.acMacroListExport->isEnabled());

    // The Greeting define is used only after the reset below, to show that defines outlive it.
    Load(QStringLiteral("#Define Greeting hello\r\n"
                        "Macro.Create(Blink)\r\n"
                        "Macro.Attribute.Caption = \"Blink LED\"\r\n"
                        "Macro.Attribute.Hint = \"Blink|Blink the LED\"\r\n"
                        "Macro.Attribute.ShortCut = \"Ctrl+F2\"\r\n"
                        "Macro.Create(PortEvent_BeforeOpen)\r\n"));
    // A port-event macro goes into the menu, disabled, but not into the tool bar. The tooltip is
    // the part of the hint before '|'.
    EXPECT_EQ(Names(Menu.actions()), (QStringList{"Blink", "PortEvent_BeforeOpen"}));
    EXPECT_EQ(Names(ToolBar.actions()), QStringList{"Blink"});
    auto* blink = qobject_cast<TKivAction*>(Menu.actions().at(0));
    ASSERT_NE(blink, nullptr);
    EXPECT_EQ(blink->Caption(), QStringLiteral("Blink LED"));
    EXPECT_EQ(blink->toolTip(), QStringLiteral("Blink"));
    EXPECT_EQ(blink->ShortCut(), QKeySequence(Qt::CTRL | Qt::Key_F2));
    EXPECT_EQ(blink->ImageIndex(), 63);
    EXPECT_TRUE(blink->isEnabled());
    EXPECT_FALSE(Menu.actions().at(1)->isEnabled());
    auto* button = qobject_cast<QToolButton*>(ToolBar.widgetForAction(blink));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextOnly);
    EXPECT_TRUE(Dlg.acMacroListExport->isEnabled());

    // Loading again replaces the list.
    Dlg.LoadSettings(&Menu, &ToolBar);
    EXPECT_EQ(Names(Menu.actions()), (QStringList{"Blink", "PortEvent_BeforeOpen"}));

    // Reset: no macros, no project text; the defines stay for the port.
    TSetting::Instance().SetModified(false);
    // Clearing empties the project text and marks the settings modified. It shows no box, and
    // Perform no longer finds "Blink".
    Dlg.acMacroListClear->Execute();
    EXPECT_TRUE(Menu.actions().isEmpty());
    EXPECT_TRUE(ToolBar.actions().isEmpty());
    EXPECT_EQ(TSetting::Instance().MacroDefinition(), QString());
    EXPECT_TRUE(TSetting::Instance().Modified());
    EXPECT_FALSE(Dlg.acMacroListExport->isEnabled());
    EXPECT_EQ(Dlg.ReplaceDefines(QStringLiteral("say Greeting")), QStringLiteral("say hello"));
    EXPECT_FALSE(Dlg.Perform(QStringLiteral("Blink")));
    EXPECT_TRUE(Dialogs.Boxes.isEmpty());
}

// Each round loads a project holding "Keep" and then imports a bad file. Exactly two boxes appear:
// the open dialog and the error. The menu ends up empty even though the project's text and its
// unmodified state stay as they were.
TEST_F(MacroDialog, ImportShowsWhyAListIsRefusedAndLeavesTheProjectAlone)
{
    const char* const project = "Macro.Create(Keep)\r\n";
    const struct {
        QByteArray File;
        QString Box;
    } cases[] = {
        {"Macro.Create(A)\r\nbad line\r\n", "No or invalid keyword(s) at:\r\nLine 2: bad line\r\nID: 510200:0"},
        // Action names keep the rules of component names.
        {"Macro.Create(1st)\r\n", "'1st' is not a valid component name"},
        {"Macro.Create(a-b)\r\n", "'a-b' is not a valid component name"},
        {"Macro.Create()\r\n", "'' is not a valid component name"},
        {"Macro.Create(Same)\r\nMacro.Create(SAME)\r\n", "A component named SAME already exists"},
        {"Macro.Create(btCancel)\r\n", "A component named btCancel already exists"},
    };
    // Reloading the project and clearing the boxes at the start of each round keeps the cases
    // independent.
    for (const auto& c : cases) {
        Load(QString::fromLatin1(project));
        TSetting::Instance().SetModified(false);
        Dialogs.Clear();
        Dialogs.AnswerFile(Dir.Write(QStringLiteral("bad.mac"), c.File));
        Dlg.acMacroListImport->trigger();
        ASSERT_EQ(Dialogs.Boxes.size(), 2) << c.File.constData();
        EXPECT_EQ(Dialogs.Boxes[0].FileOptions.Title, QStringLiteral("Open macro list file"));
        EXPECT_EQ(Dialogs.Boxes[0].FileOptions.Filter, QStringLiteral("Trovik macro files (*.mac)|*.mac|"));
        EXPECT_EQ(Dialogs.Boxes[1].Text, c.Box);
        EXPECT_EQ(Dialogs.Boxes[1].Type, mtError);
        EXPECT_TRUE(Menu.actions().isEmpty()) << c.File.constData();
        EXPECT_TRUE(ToolBar.actions().isEmpty());
        EXPECT_EQ(TSetting::Instance().MacroDefinition(), QString::fromLatin1(project));
        EXPECT_FALSE(TSetting::Instance().Modified());
    }

    // The same text in the project simply gives no macros.
    Dialogs.Clear();
    Load(QStringLiteral("Macro.Create(A)\r\nbad line\r\n"));
    EXPECT_TRUE(Menu.actions().isEmpty());
    EXPECT_TRUE(Dialogs.Boxes.isEmpty());
    EXPECT_FALSE(Dlg.acMacroListExport->isEnabled());
}

TEST_F(MacroDialog, ImportStoresTheSubstitutedListAndExportWritesItBack)
{
    Load(QStringLiteral("Macro.Create(Old)\r\n"));
    // A name that names no file loads the project's own list again.
    Dialogs.AnswerFile(Dir.File(QStringLiteral("none.mac")));
    Dlg.acMacroListImport->Execute();
    EXPECT_EQ(Names(Menu.actions()), QStringList{"Old"});
    EXPECT_EQ(TSetting::Instance().MacroDefinition(), QStringLiteral("Macro.Create(Old)\r\n"));

    Dialogs.AnswerFile(Dir.Write(QStringLiteral("new.mac"), "#Define Text caf\xE9\r\n"
                                                             "Macro.Create(New)\r\n"
                                                             "  Macro.Statement.Monitor.Comment(\"c\"; Text)\r\n"
                                                             "// Text\r\n"));
    Dlg.acMacroListImport->Execute();
    EXPECT_EQ(Names(Menu.actions()), QStringList{"New"});
    // The define is substituted into the statement line, which is also stored trimmed. The define
    // and comment lines keep their text.
    const QString stored = QString::fromUtf8("#Define Text caf\u00E9\r\n"
                                             "Macro.Create(New)\r\n"
                                             "Macro.Statement.Monitor.Comment(\"c\"; caf\u00E9)\r\n"
                                             "// Text\r\n");
    EXPECT_EQ(TSetting::Instance().MacroDefinition(), stored);

    Dialogs.Clear();
    const QString target = Dir.File(QStringLiteral("out.mac"));
    // An existing target file is replaced entirely.
    Dir.Write(QStringLiteral("out.mac"), "older content that is replaced");
    Dialogs.AnswerFile(target);
    Dlg.acMacroListExport->Execute();
    // Only the save dialog appears, with no box asking before overwriting.
    ASSERT_EQ(Dialogs.Boxes.size(), 1);
    const TFileDialogOptions& options = Dialogs.Boxes[0].FileOptions;
    EXPECT_EQ(options.Title, QStringLiteral("Save command list file"));
    EXPECT_EQ(options.Filter, QStringLiteral("Trovik macro files (*.mac)|*.mac|"));
    // The filter's extension, so that Import finds the file.
    EXPECT_EQ(options.DefaultExt, QStringLiteral("mac"));
    EXPECT_EQ(Dir.Read(QStringLiteral("out.mac")), QByteArray("#Define Text caf\xE9\r\n"
                                                              "Macro.Create(New)\r\n"
                                                              "Macro.Statement.Monitor.Comment(\"c\"; caf\xE9)\r\n"
                                                              "// Text\r\n"));
}

// A list in UTF-8 comes back whole through the project and the export.
TEST_F(MacroDialog, ImportAndExportKeepEveryCharacter)
{
    // A file beginning with a UTF-8 byte-order mark, with multi-byte characters in the define, the
    // caption and the substituted comment.
    const QByteArray file = "\xEF\xBB\xBF#Define Label \xCE\xA9-Ventil \xE2\x9C\x93\r\n"
                            "Macro.Create(U)\r\n"
                            "Macro.Attribute.Caption = \"\xE2\x9C\x93 caf\xC3\xA9\"\r\n"
                            "Macro.Statement.Monitor.Comment(\"c\"; Label)\r\n";
    Load(QString());
    Dialogs.AnswerFile(Dir.Write(QStringLiteral("u.mac"), file));
    Dlg.acMacroListImport->Execute();
    ASSERT_EQ(Names(Menu.actions()), QStringList{"U"});
    // Saves the project to a file, drops the settings, loads them back and rebuilds the menu, so
    // the caption has passed through the project file.
    const QString project = Dir.File(QStringLiteral("u.zpf"));
    ASSERT_TRUE(TSetting::Instance().Save(project));
    TSetting::InstanceRelease();
    ASSERT_TRUE(TSetting::Instance().Load(project, 96));
    Dlg.LoadSettings(&Menu, &ToolBar);
    ASSERT_EQ(Menu.actions().size(), 1);
    EXPECT_EQ(Menu.actions()[0]->text(), QString::fromUtf8("\u2713 caf\u00E9"));

    // The export writes the byte-order mark and UTF-8 again, with the define value substituted
    // into the comment line.
    Dialogs.AnswerFile(Dir.File(QStringLiteral("out.mac")));
    Dlg.acMacroListExport->Execute();
    EXPECT_EQ(Dir.Read(QStringLiteral("out.mac")),
              QByteArray("\xEF\xBB\xBF#Define Label \xCE\xA9-Ventil \xE2\x9C\x93\r\n"
                         "Macro.Create(U)\r\n"
                         "Macro.Attribute.Caption = \"\xE2\x9C\x93 caf\xC3\xA9\"\r\n"
                         "Macro.Statement.Monitor.Comment(\"c\"; \xCE\xA9-Ventil \xE2\x9C\x93)\r\n"));
}

TEST_F(MacroDialog, StartingNeedsTheMenuAMacroOfThatExactNameAndNoRunningOne)
{
    try {
        // With nothing loaded yet, LoadMacros throws an EMsg, which is checked by its id.
        Dlg.LoadMacros(QString(), false);
        ADD_FAILURE() << "no EMsg";
    } catch (const EMsg& e) {
        EXPECT_EQ(e.Id().Value, 0x510300u);
    }
    Load(QString::fromLatin1(cTwoComments));
    // Names match with letter case, so "two" fails although "Two" exists. No key 7 exists, and -1
    // matches none of the macros without a key. No failed call opens the dialog or reaches the
    // main window.
    EXPECT_FALSE(Dlg.Perform(QStringLiteral("two")));
    EXPECT_FALSE(Dlg.Perform(QStringLiteral("Three")));
    EXPECT_FALSE(Dlg.Perform(7));
    // The macros without a remote key are not found by "no key".
    EXPECT_FALSE(Dlg.Perform(-1));
    EXPECT_FALSE(Dlg.isVisible());
    EXPECT_TRUE(Calls.isEmpty());
    try {
        // Index 1 with only one macro loaded throws, and the EMsg carries the index as its value.
        Dlg.StartMacro(1, QStringLiteral("test"));
        ADD_FAILURE() << "no EMsg";
    } catch (const EMsg& e) {
        EXPECT_EQ(e.Id().Value, 0x51040Bu);
        EXPECT_EQ(e.Value(), 1);
    }
}

TEST_F(MacroDialog, AnAutomaticRunStepsThroughAndWaitsForOk)
{
    Load(QString::fromLatin1(cTwoComments));
    TDriver driver(Dlg);
    QList<int> statesAtOk;
    int selectedAtOk = 0;
    bool panelEnabled = true;
    bool buttonsHidden = false;
    driver.Then([&] { return Shows("Ok"); },
                [&] {
                    statesAtOk = States();
                    selectedAtOk = Selected();
                    panelEnabled = Dlg.plInstructionList->isEnabled();
                    buttonsHidden = Dlg.btStartWithInstruction->isHidden() && Dlg.btExecuteInstruction->isHidden();
                    Dlg.btCancel->click();
                });
    // Perform runs the dialog modally and returns only once it closes. The driver's step runs
    // inside that modal loop.
    EXPECT_TRUE(Dlg.Perform(QStringLiteral("Two")));
    EXPECT_FALSE(driver.TimedOut);
    EXPECT_EQ(Dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(Dlg.isVisible());
    EXPECT_EQ(Calls, (QStringList{"MC:one", "MC:two"}));
    // The snapshot at "Ok" shows every row with state image 2, nothing selected, the instruction
    // panel disabled and both step buttons hidden.
    EXPECT_EQ(statesAtOk, (QList<int>{2, 2}));
    EXPECT_EQ(selectedAtOk, -1);
    EXPECT_FALSE(panelEnabled);
    EXPECT_TRUE(buttonsHidden);
    EXPECT_EQ(Dlg.windowTitle(), QStringLiteral("Macro: \"Two comments\""));
    // One trace is written per start, naming the caption and how the macro was triggered.
    EXPECT_EQ(Traces, QStringList{"Start macro \"Two comments\" (Perform by name: Two)"});
    EXPECT_EQ(Dlg.RunningMacro(), nullptr);
}

TEST_F(MacroDialog, CloseIfDoneEndsByItselfAlsoWithoutInstructions)
{
    Load(QStringLiteral("Macro.Create(Done)\r\n"
                        "Macro.Attribute.Mode = CloseIfDone\r\n"
                        "Macro.Attribute.RemoteKeyId = 5\r\n"
                        "Macro.Statement.Monitor.Comment(\"c\"; x)\r\n"
                        "Macro.Create(Empty)\r\n"
                        "Macro.Attribute.Mode = CloseIfDone\r\n"
                        "Macro.Create(EmptyOk)\r\n"));
    {
        // A driver with no steps only arms the watchdog, so the dialog has to close by itself.
        TDriver driver(Dlg);
        EXPECT_TRUE(Dlg.Perform(5));
        EXPECT_FALSE(driver.TimedOut);
        EXPECT_EQ(Dlg.result(), QDialog::Accepted);
        EXPECT_EQ(Calls, QStringList{"MC:x"});
        EXPECT_EQ(Traces.value(0), QStringLiteral("Start macro \"Done\" (Perform by key: 5)"));
    }
    {
        // CloseIfDone closes even a macro with no instructions, accepted.
        TDriver driver(Dlg);
        EXPECT_TRUE(Dlg.Perform(QStringLiteral("Empty")));
        EXPECT_FALSE(driver.TimedOut);
        EXPECT_EQ(Dlg.result(), QDialog::Accepted);
    }
    {
        TDriver driver(Dlg);
        // Without CloseIfDone, even an empty macro waits for "Ok".
        driver.Then([&] { return Shows("Ok"); }, [&] { Dlg.btCancel->click(); });
        EXPECT_TRUE(Dlg.Perform(QStringLiteral("EmptyOk")));
        EXPECT_FALSE(driver.TimedOut);
    }
}

TEST_F(MacroDialog, AManualStartWaitsAtTheFirstInstructionForTheUser)
{
    // The appended mode line and third comment belong to the macro "Two" opened by cTwoComments.
    Load(QString::fromLatin1(cTwoComments) + QStringLiteral("Macro.Attribute.Mode = ManualStart\r\n"
                                                            "Macro.Statement.Monitor.Comment(\"third\"; three)\r\n"));
    TDriver driver(Dlg);
    QStringList seen;
    driver.Then([&] { return Shows("Close"); },
                [&] {
                    // At the open snapshot the first row is selected, no call has been made, and
                    // the panel and single-step button are available (the last arg gives 1).
                    seen << QStringLiteral("open %1 %2 %3").arg(Selected()).arg(Calls.size()).arg(
                        Dlg.plInstructionList->isEnabled() && Dlg.btExecuteInstruction->isVisible());
                    // Single-step runs just the selected row and moves the selection on to the
                    // next one. Starting from there then runs the remaining two.
                    Dlg.btExecuteInstruction->click();
                    seen << QStringLiteral("one step %1").arg(Selected());
                    // Running on from the selected row runs the rest.
                    Dlg.btStartWithInstruction->click();
                });
    // "Close" also shows before the run, so the step waits for the third call too.
    driver.Then([&] { return Shows("Close") && Calls.size() == 3; },
                [&] {
                    seen << QStringLiteral("done %1").arg(Selected());
                    Dlg.btCancel->click();
                });
    EXPECT_TRUE(Dlg.Perform(QStringLiteral("Two")));
    EXPECT_FALSE(driver.TimedOut);
    EXPECT_EQ(seen, (QStringList{"open 0 0 1", "one step 1", "done -1"}));
    EXPECT_EQ(Calls, (QStringList{"MC:one", "MC:two", "MC:three"}));
    EXPECT_EQ(States(), (QList<int>{2, 2, 2}));
    // Closing with the Close caption rejects the dialog, unlike the Ok of an automatic run.
    EXPECT_EQ(Dlg.result(), QDialog::Rejected);
}

TEST_F(MacroDialog, CancelStopsTheRunDuringAnInstructionAndBetweenTwo)
{
    // During a long delay: that row fails and nothing after it runs.
    Load(QStringLiteral("Macro.Create(Wait)\r\n"
                        "Macro.Statement.Delay(\"wait\"; 2000)\r\n"
                        "Macro.Statement.Monitor.Comment(\"after\"; after)\r\n"
                        "Macro.Create(Gap)\r\n"
                        "Macro.Statement.Monitor.Comment(\"first\"; first)\r\n"
                        "Macro.Statement.Monitor.Comment(\"second\"; second)\r\n"));
    QElapsedTimer timer;
    {
        TDriver driver(Dlg);
        // Waits until the delay row has state image 1 while Cancel shows, and clicks during the
        // 2000 ms delay.
        driver.Then([&] { return Shows("Cancel") && Dlg.StateImage(0) == 1; }, [&] { Dlg.btCancel->click(); });
        driver.Then([&] { return Shows("Close"); }, [&] { Dlg.btCancel->click(); });
        timer.start();
        EXPECT_TRUE(Dlg.Perform(QStringLiteral("Wait")));
        EXPECT_FALSE(driver.TimedOut);
        // Cancelling cuts the delay short, so the run stops well before its 2000 ms. The delay row
        // gets image 3, and the row after it never runs.
        EXPECT_LT(timer.elapsed(), 1500);
        EXPECT_EQ(States(), (QList<int>{3, 0}));
        EXPECT_TRUE(Calls.isEmpty());
        EXPECT_EQ(Dlg.result(), QDialog::Rejected);
    }
    // Pressed after an instruction has finished, before the next step.
    {
        TDriver driver(Dlg);
        // Queues a cancel click that lands after the first instruction has returned, so the cancel
        // falls between the two steps. The first call is recorded and the second never happens.
        OnInstruction = [&](const QString&) {
            QMetaObject::invokeMethod(&Dlg, [&] { Dlg.btCancel->click(); }, Qt::QueuedConnection);
            return true;
        };
        QList<int> states;
        driver.Then([&] { return Shows("Close"); },
                    [&] {
                        states = States();
                        Dlg.btCancel->click();
                    });
        EXPECT_TRUE(Dlg.Perform(QStringLiteral("Gap")));
        EXPECT_FALSE(driver.TimedOut);
        EXPECT_EQ(Calls, QStringList{"MC:first"});
        EXPECT_EQ(states, (QList<int>{3, 0}));
    }
}

TEST_F(MacroDialog, AFailingInstructionStopsTheRunAndAnErrorIsShown)
{
    Load(QStringLiteral("Macro.Create(Fail)\r\n"
                        "Macro.Statement.Monitor.Comment(\"refused\"; no)\r\n"
                        "Macro.Statement.Monitor.Comment(\"after\"; after)\r\n"
                        "Macro.Create(Raise)\r\n"
                        "Macro.Statement.Run(\"missing\"; 1; \"/nonexistent/program\")\r\n"
                        "Macro.Statement.Monitor.Comment(\"after\"; after)\r\n"));
    // "Fail" fails through a false return from the main window. "Raise" fails because Run cannot
    // find its program.
    OnInstruction = [](const QString& s) { return s != QLatin1String("MC:no"); };
    for (const char* name : {"Fail", "Raise"}) {
        Calls.clear();
        TDriver driver(Dlg);
        bool buttons = false;
        driver.Then([&] { return Shows("Close"); },
                    [&] {
                        // After a failure the panel and the button for running from a selected row
                        // are shown and enabled again.
                        buttons = Dlg.plInstructionList->isEnabled() && Dlg.btStartWithInstruction->isVisible() &&
                                  Dlg.btStartWithInstruction->isEnabled();
                        Dlg.btCancel->click();
                    });
        EXPECT_TRUE(Dlg.Perform(QString::fromLatin1(name)));
        EXPECT_FALSE(driver.TimedOut);
        EXPECT_EQ(States(), (QList<int>{3, 0})) << name;
        EXPECT_TRUE(buttons);
        EXPECT_FALSE(Calls.contains(QStringLiteral("MC:after")));
    }
    // Only the Run failure shows a box, and the box text gets an ID line appended. A false return
    // from the main window shows none.
    EXPECT_EQ(Dialogs.MessageTexts(), QStringList{"Instruction \"missing\" failed:\r\nFile not found: "
                                                  "/nonexistent/program\r\nID: 520117:0"});
}

TEST_F(MacroDialog, WhileAMacroRunsNoOtherStartsAndAReloadLeavesItRunning)
{
    Load(QStringLiteral("Macro.Create(Outer)\r\n"
                        "Macro.Attribute.Mode = CloseIfDone\r\n"
                        "Macro.Statement.Monitor.Comment(\"reenter\"; reenter)\r\n"
                        "Macro.Statement.Monitor.Comment(\"reload\"; reload)\r\n"
                        "Macro.Statement.Delay(\"wait\"; 600)\r\n"
                        "Macro.Statement.Monitor.Comment(\"last\"; last)\r\n"
                        "Macro.Create(Inner)\r\n"
                        "Macro.Statement.Monitor.Comment(\"inner\"; inner)\r\n"));
    QList<bool> answers;
    // From inside Outer's first instruction it asks Perform and triggers Inner's menu action.
    // Neither ever runs Inner, since "MC:inner" never appears. The second instruction clears the
    // list while Outer is still running.
    OnInstruction = [&](const QString& s) {
        if (s == QLatin1String("MC:reenter")) {
            answers << Dlg.Perform(QStringLiteral("Inner"));
            Menu.actions().value(1)->trigger();
        } else if (s == QLatin1String("MC:reload")) {
            Dlg.acMacroListClear->Execute();
        }
        return true;
    };
    TDriver driver(Dlg);
    // Outer keeps running after the clear, reaches "last" and closes by CloseIfDone.
    EXPECT_TRUE(Dlg.Perform(QStringLiteral("Outer")));
    EXPECT_FALSE(driver.TimedOut);
    EXPECT_EQ(answers, QList<bool>{true});
    EXPECT_EQ(Calls, (QStringList{"MC:reenter", "MC:reload", "MC:last"}));
    EXPECT_TRUE(Menu.actions().isEmpty());
    EXPECT_TRUE(Dlg.MacroList().empty());
}

TEST_F(MacroDialog, AMacroActionStartsItsMacro)
{
    Load(QString::fromLatin1(cTwoComments));
    TDriver driver(Dlg);
    driver.Then([&] { return Shows("Ok"); }, [&] { Dlg.btCancel->click(); });
    // Triggering the action runs the macro just as Perform does. Only the trace differs, naming
    // "Action" as the trigger.
    Menu.actions().at(0)->trigger();
    EXPECT_FALSE(driver.TimedOut);
    EXPECT_EQ(Calls, (QStringList{"MC:one", "MC:two"}));
    EXPECT_EQ(Traces, QStringList{"Start macro \"Two comments\" (Action: Two)"});
}
