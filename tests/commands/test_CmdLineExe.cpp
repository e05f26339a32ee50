// The external-program runner with real child processes: the outcomes it
// reports on the GUI thread, its wait steps, and what the program gets
// (arguments, current folder, standard input, descriptors).
#include "commands/CmdLineExe.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

struct TOutcome {
    QString Event;
    bool OnGuiThread = false;
    bool ExitCodeAvailable = false;
    quint32 ExitCode = 0;
    qint64 ElapsedMs = 0;
};

// Starts a runner and pumps events until it reports (or aLimitMs passes).
TOutcome RunAndWait(const std::shared_ptr<TCmdLineExe>& aExe, int aLimitMs = 10000)
{
    TOutcome outcome;
    QElapsedTimer timer;
    const auto handler = [&](const char* aEvent) {
        return [&, aEvent](TCmdLineExe* Sender) {
            outcome.Event = QString::fromLatin1(aEvent);
            outcome.OnGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            outcome.ExitCodeAvailable = Sender->ExitCodeAvailable();
            outcome.ExitCode = Sender->ExitCode();
            outcome.ElapsedMs = timer.elapsed();
        };
    };
    aExe->OnAbandoned = handler("Abandoned");
    aExe->OnTimeOut = handler("TimeOut");
    aExe->OnNotFound = handler("NotFound");
    aExe->OnFinished = handler("Finished");
    timer.start();
    aExe->Start();
    (void)QTest::qWaitFor([&] { return !outcome.Event.isEmpty(); }, aLimitMs);
    return outcome;
}

bool Alive(pid_t aPid)
{
    return aPid > 0 && (kill(aPid, 0) == 0 || errno != ESRCH);
}

class CmdLineExe : public ::testing::Test {
protected:
    QString Script(const QString& aPath, const QByteArray& aBody)
    {
        QFile f(aPath);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + aBody + "\n");
        f.close();
        QFile::setPermissions(aPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return aPath;
    }
    TTempDir fDir;
};

} // namespace

TEST(CmdLineSplit, ArgumentsFollowTheWindowsRules)
{
    const struct {
        const char* Line;
        QStringList Args;
    } cases[] = {
        {"\"/a b/p\" x  y\tz", {"/a b/p", "x", "y", "z"}},
        {"\"/p\"", {"/p"}},
        {"\"/p\" \"a b\" c\"d e\"f", {"/p", "a b", "cd ef"}},
        // Backslashes escape only a following quote.
        {"\"/p\" a\\b a\\\\b", {"/p", "a\\b", "a\\\\b"}},
        {"\"/p\" a\\\"b a\\\\\"b c\"", {"/p", "a\"b", "a\\b c"}},
        {"\"/p\" \"a\"\"b\" \"\"", {"/p", "a\"b", ""}},
        {"\"/p\" \"x\\\\\" y", {"/p", "x\\", "y"}},
        // The program part takes quotes only as grouping.
        {"\"C:\\dir\\\"x y", {"C:\\dir\\x", "y"}},
        {"\"/p\"   ", {"/p"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TCmdLineExe::SplitCommandLine(QString::fromUtf8(c.Line)), c.Args) << c.Line;
}

TEST_F(CmdLineExe, CommandLineAndWaitStepsFromTheArguments)
{
    auto exe = TCmdLineExe::Create(QStringLiteral("/bin/x y"), QStringLiteral("-a \"b\""), ewMinimized, 3);
    EXPECT_EQ(exe->CmdLine(), QStringLiteral("\"/bin/x y\" -a \"b\""));
    EXPECT_EQ(exe->TimeOut(), 15);
    EXPECT_EQ(TCmdLineExe::Create(QStringLiteral("/p"), QString(), ewNormal, 0)->CmdLine(), QStringLiteral("\"/p\""));
    // A large limit stays a limit instead of wrapping round to "no wait".
    EXPECT_EQ(TCmdLineExe::Create(QStringLiteral("/p"), QString(), ewNormal, 0x7FFFFFFF)->TimeOut(),
              qint64(0x7FFFFFFF) * 5);
}

TEST_F(CmdLineExe, OutcomesArriveOnTheGuiThread)
{
    const QString exit3 = Script(fDir.File("exit3.sh"), "exit 3");
    const QString slow = Script(fDir.File("slow.sh"), "sleep 0.5; exit 4");
    const struct {
        QString File;
        int TimeOut;
        const char* Event;
        bool ExitCodeAvailable;
        quint32 ExitCode;
    } cases[] = {
        {exit3, 0, "Finished", true, 3},
        // No limit waits however long the program runs.
        {slow, 0, "Finished", true, 4},
        // A negative limit does not wait and reads no exit code.
        {slow, -1, "Finished", false, 0},
        {fDir.File("missing"), 1, "NotFound", false, 0},
        // A folder is no program.
        {fDir.Path(), 1, "NotFound", false, 0},
        {QString(), 1, "NotFound", false, 0},
        {Script(fDir.File("killed.sh"), "kill -9 $$"), 0, "Abandoned", false, 0},
    };
    for (const auto& c : cases) {
        const TOutcome outcome = RunAndWait(TCmdLineExe::Create(c.File, QString(), ewNormal, c.TimeOut));
        EXPECT_EQ(outcome.Event, QString::fromLatin1(c.Event)) << c.File.toStdString();
        EXPECT_TRUE(outcome.OnGuiThread);
        EXPECT_EQ(outcome.ExitCodeAvailable, c.ExitCodeAvailable) << c.File.toStdString();
        EXPECT_EQ(outcome.ExitCode, c.ExitCode) << c.File.toStdString();
    }
}

TEST_F(CmdLineExe, ATimedOutProgramRunsOnAndIsReapedWhenItEnds)
{
    auto exe = TCmdLineExe::Create(QStringLiteral("/bin/sleep"), QStringLiteral("5"), ewNormal, 1);
    const TOutcome outcome = RunAndWait(exe);
    EXPECT_EQ(outcome.Event, QStringLiteral("TimeOut"));
    // Six wait steps of 200 ms.
    EXPECT_GE(outcome.ElapsedMs, 1150);
    EXPECT_LT(outcome.ElapsedMs, 1800);
    const pid_t pid = exe->Pid();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(Alive(pid));
    char state = 0;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly))
        state = stat.readAll().split(' ').value(2).left(1).constData()[0];
    EXPECT_NE(state, 'Z');

    // Ended from outside, it leaves no zombie: the runner reaps it.
    kill(pid, SIGKILL);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Alive(pid); }, 3000));
}

TEST_F(CmdLineExe, AStoppedRunnerReportsNothing)
{
    auto exe = TCmdLineExe::Create(QStringLiteral("/bin/sleep"), QStringLiteral("0.6"), ewNormal, 0);
    bool reported = false;
    exe->OnFinished = [&](TCmdLineExe*) { reported = true; };
    exe->Start();
    QTest::qWait(100);
    const pid_t pid = exe->Pid();
    exe->OnFinished = nullptr;
    exe->Terminate();
    exe.reset();
    QTest::qWait(300);
    EXPECT_TRUE(Alive(pid));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Alive(pid); }, 3000));
    EXPECT_FALSE(reported);
}

TEST_F(CmdLineExe, TheProgramStartsInItsFolderWithNothingOfOurs)
{
    QDir(fDir.Path()).mkdir(QStringLiteral("my tools"));
    const QString folder = fDir.File(QStringLiteral("my tools"));
    const QString program = Script(folder + QStringLiteral("/show env.sh"),
                                   "out=$(readlink /proc/$$/fd/1); err=$(readlink /proc/$$/fd/2); "
                                   "{ pwd; echo \"$0\"; readlink /proc/$$/fd/0; echo \"$out\"; echo \"$err\"; "
                                   "if [ -e /proc/$$/fd/77 ]; then echo leaked; else echo closed; fi; } > out.txt");
    // A descriptor of ours that the program must not get, as a serial
    // device left open in it would be.
    const int fd = open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(dup2(fd, 77), 77);
    close(fd);
    const TOutcome outcome = RunAndWait(TCmdLineExe::Create(program, QString(), ewNormal, 5));
    close(77);
    EXPECT_EQ(outcome.Event, QStringLiteral("Finished"));
    QFile out(folder + QStringLiteral("/out.txt"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLocal8Bit(out.readAll()).split(QLatin1Char('\n')),
              (QStringList{QDir(folder).canonicalPath(), program, "/dev/null", "/dev/null", "/dev/null", "closed", ""}));
}

// Our own output may be a pipe that nobody reads: a program that writes
// more than a pipe holds must still run to its end.
TEST_F(CmdLineExe, AChattyProgramDoesNotBlockOnOurUnreadOutput)
{
    int unread[2];
    ASSERT_EQ(pipe2(unread, O_CLOEXEC), 0);
    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    const int savedErr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    ASSERT_GE(savedOut, 0);
    ASSERT_GE(savedErr, 0);
    dup2(unread[1], STDOUT_FILENO);
    dup2(unread[1], STDERR_FILENO);
    close(unread[1]);

    auto exe = TCmdLineExe::Create(QStringLiteral("/bin/sh"),
                                   QStringLiteral("-c \"head -c 8000000 /dev/zero; head -c 8000000 /dev/zero >&2\""),
                                   ewNormal, 0);
    const TOutcome outcome = RunAndWait(exe, 5000);
    // A blocked program must not report into this test's ended scope later.
    exe->OnAbandoned = exe->OnTimeOut = exe->OnNotFound = exe->OnFinished = nullptr;
    exe->Terminate();

    dup2(savedOut, STDOUT_FILENO);
    dup2(savedErr, STDERR_FILENO);
    close(savedOut);
    close(savedErr);
    // A program still writing into the pipe ends on its closing.
    close(unread[0]);
    EXPECT_EQ(outcome.Event, QStringLiteral("Finished"));
    EXPECT_TRUE(outcome.ExitCodeAvailable);
    EXPECT_EQ(outcome.ExitCode, 0u);
}
