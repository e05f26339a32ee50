// Executing macro instructions: delays counted in steps, the main-window
// words and menu functions handed over, and programs run for real.
#include "commands/Macro.h"
#include "core/MsgExceptions.h"
#include "support/TempDir.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <optional>

namespace {

// Counts the waits instead of waiting; may cancel the instruction at a step.
class TCountingWait : public IMacroWait {
public:
    // Sleep records the requested milliseconds instead of blocking, so a delay test runs at once
    // and can compare the exact sequence of step lengths.
    void Sleep(int aMs) override { Sleeps << aMs; }
    void ProcessMessages() override
    {
        // Pumps is counted before OnPump runs, so a callback that checks for 3 acts during the
        // third pump.
        ++Pumps;
        if (OnPump)
            OnPump();
    }
    QList<int> Sleeps;
    int Pumps = 0;
    std::function<void()> OnPump;
};

// Make parses the statement with Init and reports ErrorMsg as a non-fatal failure if parsing
// fails; the instruction is returned either way, so the test goes on.
template <class T>
std::unique_ptr<T> Make(const QString& aStatement)
{
    auto instruction = std::make_unique<T>();
    EXPECT_TRUE(instruction->Init(aStatement)) << instruction->ErrorMsg().toStdString();
    return instruction;
}

std::unique_ptr<TInstructionDelay> Delay(int aMs)
{
    // The statement names the instruction "d" and passes aMs as its second argument; for example,
    // Delay(520) yields Macro.Statement.Delay("d"; 520).
    return Make<TInstructionDelay>(QStringLiteral("Macro.Statement.Delay(\"d\"; %1)").arg(aMs));
}

// The main window, each call handed to the test.
struct TMainCalls : IMainInstructions {
    std::function<bool(const QString&)> Instruction;
    std::function<bool(const QString&, const QString&)> MenuFunction;
    // Both overrides only forward to the std::function members, and calling an empty std::function
    // throws std::bad_function_call, so a test sets whichever one its instructions will use.
    bool PerformInstruction(const QString& s) override { return Instruction(s); }
    bool PerformMenuFunction(const QString& sMenu, const QString& sItem) override
    {
        return MenuFunction(sMenu, sItem);
    }
};

} // namespace

TEST(MacroInstructions, DelaysUpTo500msSleepAtOnceLongerOnesPumpIn50msSteps)
{
    // The cases show that longer delays take the step count rounded up: 520 and 550 ms take 11
    // steps of 50 ms, 551 ms takes 12, and each step has one sleep and one pump.
    const struct {
        int Ms;
        QList<int> Sleeps;
        int Pumps;
    } cases[] = {
        {500, {500}, 0},
        {1, {1}, 0},
        {520, QList<int>(11, 50), 11},
        {550, QList<int>(11, 50), 11},
        {551, QList<int>(12, 50), 12},
        // A negative delay must not block the GUI.
        {-1, {}, 0},
        {-2147483647, {}, 0},
        {0, {}, 0},
    };
    for (const auto& c : cases) {
        // A fresh counter for each case, installed through TMacroWaitScope, keeps sleeps and pumps
        // from carrying over between cases.
        TCountingWait wait;
        TMacroWaitScope scope(&wait);
        EXPECT_TRUE(Delay(c.Ms)->Execute()) << c.Ms;
        EXPECT_EQ(wait.Sleeps, c.Sleeps) << c.Ms;
        EXPECT_EQ(wait.Pumps, c.Pumps) << c.Ms;
    }
}

TEST(MacroInstructions, ACancelledDelayStopsAtTheNextStepAndCanRunAgain)
{
    TCountingWait wait;
    TMacroWaitScope scope(&wait);
    // 2000 ms is 40 steps of 50 ms, which the uncancelled second run confirms.
    auto delay = Delay(2000);
    wait.OnPump = [&] {
        // Cancelling during the third pump comes after three sleeps, so Execute returns false
        // without a fourth.
        if (wait.Pumps == 3)
            delay->Cancel();
    };
    EXPECT_FALSE(delay->Execute());
    EXPECT_EQ(wait.Sleeps.size(), 3);
    // Each execution starts uncancelled.
    wait.OnPump = nullptr;
    wait.Sleeps.clear();
    EXPECT_TRUE(delay->Execute());
    EXPECT_EQ(wait.Sleeps.size(), 40);
}

TEST(MacroInstructions, MainAndMenuInstructionsGoThroughTheMainWindowLinks)
{
    // The comment statement is expected to reach the main window as the instruction "MC:hello".
    const QString commentText = QStringLiteral("Macro.Statement.Monitor.Comment(\"c\"; \"hello\")");
    const QString menuText = QStringLiteral("Macro.Statement.Menu.Execute(\"m\"; Port; Open; Close; Shut)");

    // Without the main window nothing runs.
    EXPECT_FALSE(Make<TInstructionMain>(commentText)->Execute());
    EXPECT_FALSE(Make<TInstructionMenu>(menuText)->Execute());

    QStringList calls;
    QStringList existing;
    TMainCalls main;
    main.Instruction = [&](const QString& s) {
        calls << s;
        return true;
    };
    main.MenuFunction = [&](const QString& sMenu, const QString& sItem) {
        calls << sMenu + "/" + sItem;
        // A menu function succeeds only for items listed in existing, so each case decides which
        // alternatives are present.
        return existing.contains(sItem);
    };
    // made takes the unique_ptr by value and returns it, giving ownership back to the caller after
    // checking Init.
    const auto made = [&](auto aInstruction, const QString& aStatement) {
        EXPECT_TRUE(aInstruction->Init(aStatement));
        return aInstruction;
    };
    auto comment = made(std::make_unique<TInstructionMain>(main), commentText);
    auto menu = made(std::make_unique<TInstructionMenu>(main), menuText);
    auto menuOne =
        made(std::make_unique<TInstructionMenu>(main), QStringLiteral("Macro.Statement.Menu.Execute(\"m\"; Port; Open)"));
    EXPECT_TRUE(comment->Execute());
    EXPECT_EQ(calls, QStringList{"MC:hello"});

    // The items are alternatives: the first that exists runs.
    const struct {
        TInstructionMenu* Menu;
        QStringList Existing;
        bool Result;
        QStringList Calls;
    } cases[] = {
        {menu.get(), {"Open"}, true, {"Port/Open"}},
        {menu.get(), {"Close"}, true, {"Port/Open", "Port/Close"}},
        {menu.get(), {"Shut"}, true, {"Port/Open", "Port/Close", "Port/Shut"}},
        {menu.get(), {}, false, {"Port/Open", "Port/Close", "Port/Shut"}},
        {menuOne.get(), {}, false, {"Port/Open"}},
    };
    for (const auto& c : cases) {
        calls.clear();
        existing = c.Existing;
        // Execute tries the items in order until one succeeds; with none present it calls all of
        // them and returns false.
        EXPECT_EQ(c.Menu->Execute(), c.Result) << c.Existing.join(',').toStdString();
        EXPECT_EQ(calls, c.Calls);
    }
}

class RunInstruction : public ::testing::Test {
protected:
    // A run statement for aFile with a wait time and parameters.
    std::unique_ptr<TInstructionRun> Run(const QString& aFile, int aWait, const QString& aParams = QString())
    {
        // %1 becomes the wait time and %2 the quoted file path; any parameters follow after one
        // more "; ".
        QString statement = QStringLiteral("Macro.Statement.Run(\"job\"; %1; \"%2\"").arg(aWait).arg(aFile);
        if (!aParams.isEmpty())
            statement += QStringLiteral("; ") + aParams;
        return Make<TInstructionRun>(statement + QLatin1Char(')'));
    }
    QString Script(const QString& aName, const QByteArray& aBody)
    {
        // The body gets a shell line on top and owner execute permission, so the path can be run
        // directly as a program.
        const QString path = fDir.Write(aName, "#!/bin/sh\n" + aBody + "\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    // The EMsg that Execute raises, or none.
    static std::optional<EMsg> Failure(TInstructionRun& aRun)
    {
        // Execute's return value is discarded here; only a thrown EMsg is captured and returned.
        try {
            aRun.Execute();
        } catch (const EMsg& e) {
            return e;
        }
        return std::nullopt;
    }

    TTempDir fDir;
};

TEST_F(RunInstruction, OutcomesBecomeResultsOrMessages)
{
    // This path in the temporary directory is never written, which produces the file-not-found
    // case.
    const QString missing = fDir.File(QStringLiteral("missing"));
    const struct {
        QString File;
        int Wait;
        quint32 Id;
        int Value;
        QString Text;
    } cases[] = {
        {Script("exit3.sh", "exit 3"), 0, 0x520116, 3, "Instruction \"job\" failed:\r\nProcess failed with 3 (0x3)!"},
        {Script("exit200.sh", "exit 200"), 0, 0x520116, 200,
         "Instruction \"job\" failed:\r\nProcess failed with 200 (0xC8)!"},
        {missing, 0, 0x520117, 0, "Instruction \"job\" failed:\r\nFile not found: " + missing},
        // Killed by a signal: no normal end, never a success.
        {Script("killed.sh", "kill -9 $$"), 0, 0x520114, 0,
         "Instruction \"job\" failed:\r\nProcess not terminated normally!"},
    };
    for (const auto& c : cases) {
        auto run = Run(c.File, c.Wait);
        const std::optional<EMsg> e = Failure(*run);
        ASSERT_TRUE(e.has_value()) << c.File.toStdString();
        EXPECT_EQ(e->Id().Value, c.Id);
        EXPECT_EQ(e->Value(), c.Value);
        EXPECT_EQ(e->Text(), c.Text);
    }

    // A success, also when run again; the parameters reach the program.
    const QString out = fDir.File(QStringLiteral("args.txt"));
    // The script writes each argument followed by "|" into the file named by its first argument;
    // the parameters check that a quoted space and escaped inner quotes arrive as the single
    // arguments b c and x"y"z.
    auto run = Run(Script("args.sh", "printf '%s|' \"$@\" > \"$1\"; exit 0"), 0, "\"" + out + "\" \"b c\" \"x\\\"y\\\"z\"");
    EXPECT_TRUE(run->Execute());
    // The expected bytes are encoded with toLocal8Bit to match what printf wrote to the file.
    EXPECT_EQ(fDir.Read(QStringLiteral("args.txt")), (out + "|b c|x\"y\"z|").toLocal8Bit());
    EXPECT_TRUE(run->Execute());
}

TEST_F(RunInstruction, ANegativeWaitSucceedsAtOnceWithoutLookingAtTheExitCode)
{
    // The script would exit with 3 only after a second, but a wait of -1 makes Execute return true
    // before that.
    auto run = Run(Script("late.sh", "sleep 1; exit 3"), -1);
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(run->Execute());
    // The 900 ms bound lies below the script's one-second sleep, so the process end cannot have
    // been awaited.
    EXPECT_LT(timer.elapsed(), 900);
}

TEST_F(RunInstruction, TimeOutAndCancelLeaveTheProgramRunning)
{
    const QString marker = fDir.File(QStringLiteral("done.txt"));
    // A one-second wait against a script that sleeps two seconds and then appends "done" to the
    // marker.
    auto run = Run(Script("slow.sh", "sleep 2; echo done >> \"$1\""), 1, "\"" + marker + "\"");
    QElapsedTimer timer;
    timer.start();
    const std::optional<EMsg> e = Failure(*run);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->Id().Value, 0x520115u);
    EXPECT_EQ(e->Text(), QStringLiteral("Instruction \"job\" failed:\r\nTimeout elapsed before process finished!"));
    // The elapsed time must lie after the one-second wait but before the script's two-second end,
    // so the time-out is what stopped the wait.
    EXPECT_GE(timer.elapsed(), 1150);
    EXPECT_LT(timer.elapsed(), 1900);
    // The marker is still missing because the program is asleep; the loop at the end shows that it
    // was not stopped.
    EXPECT_FALSE(QFile::exists(marker));

    // Cancel ends the wait within a step and reports nothing.
    QTimer::singleShot(200, [&] { run->Cancel(); });
    timer.restart();
    EXPECT_FALSE(run->Execute());
    EXPECT_LT(timer.elapsed(), 700);
    EXPECT_EQ(run->ProcessState(), epCancelled);

    // Both programs finish on their own.
    QElapsedTimer wait;
    wait.start();
    // Polls for up to five seconds until both lines are present: one from the timed-out run and
    // one from the cancelled run.
    while (fDir.Read(QStringLiteral("done.txt")) != "done\ndone\n" && wait.elapsed() < 5000)
        QThread::msleep(50);
    EXPECT_EQ(fDir.Read(QStringLiteral("done.txt")), QByteArray("done\ndone\n"));
}
