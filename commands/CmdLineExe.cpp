/*
 * Runs an external program without holding up the GUI thread and reports how it ended on the GUI
 * thread. Create stores the quoted file name plus parameters as one command line, and Start hands
 * a shared reference to a detached thread that runs Execute. Execute spawns the program through
 * SpawnProcess, which splits that line with SplitCommandLine, then polls waitpid in steps of
 * cWaitStepMs until the program ends, the step limit passes or fSync reports a stop from
 * Terminate. Report then picks one event by member pointer and runs it through fSync, and a
 * program not yet reaped is waited for afterwards on the same thread, except after a failed
 * waitpid.
 */
#include "commands/CmdLineExe.h"

#include "core/AppPaths.h"
#include "core/Guarded.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

// The child gets this process's environment unchanged.
extern char** environ;

namespace {

// wrAbandoned: reaped, but ended without a normal exit, as by a signal; wrFailed: waitpid failed,
// or no wait step ran at all.
enum EWaitResult { wrEnded, wrAbandoned, wrTimeout, wrFailed };

// Only space and tab separate, so a newline or other whitespace stays inside an argument.
bool IsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// RAII for the two spawn structures.
struct TSpawnSetup {
    posix_spawn_file_actions_t Actions;
    posix_spawnattr_t Attributes;
    TSpawnSetup()
    {
        posix_spawn_file_actions_init(&Actions);
        posix_spawnattr_init(&Attributes);
    }
    ~TSpawnSetup()
    {
        posix_spawn_file_actions_destroy(&Actions);
        posix_spawnattr_destroy(&Attributes);
    }
};

} // namespace

std::shared_ptr<TCmdLineExe> TCmdLineExe::Create(const QString& sFileName, const QString& sParameter,
                                                 EWindowMode aMode, int iTimeOut)
{
    return std::shared_ptr<TCmdLineExe>(new TCmdLineExe(sFileName, sParameter, aMode, iTimeOut));
}

// The quotes keep a file name with blanks as one argument under SplitCommandLine's program rule:
// "/opt/my tool" with parameter -v becomes "/opt/my tool" -v in quotes and splits into /opt/my
// tool and -v.
TCmdLineExe::TCmdLineExe(const QString& sFileName, const QString& sParameter, EWindowMode aMode, int iTimeOut)
    : fsFileName(sFileName),
      fsCmdLine(QLatin1Char('"') + sFileName + QLatin1Char('"')),
      // In 64 bits: a large limit must not wrap into "do not wait".
      fiTimeOut(qint64(iTimeOut) * 5),
      feWindowMode(aMode)
{
    if (!sParameter.isEmpty())
        fsCmdLine += QLatin1Char(' ') + sParameter;
}

TCmdLineExe::~TCmdLineExe() = default;

void TCmdLineExe::Start()
{
    // The lambda's copy of the shared pointer keeps the object alive until Execute returns,
    // including its final blocking reap.
    std::thread([self = shared_from_this()] { self->Execute(); }).detach();
}

void TCmdLineExe::Terminate()
{
    // Only raises the stop flag; the waiting thread sees it at its next check, and no signal is
    // sent to the program.
    fSync.RequestStop();
}

QStringList TCmdLineExe::SplitCommandLine(const QString& sCmdLine)
{
    QStringList args;
    const qsizetype n = sCmdLine.size();
    qsizetype i = 0;

    // The program: quotes group, nothing escapes.
    QString program;
    bool quoted = false;
    for (; i < n; ++i) {
        const QChar c = sCmdLine.at(i);
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && IsBlank(c))
            break;
        else
            program += c;
    }
    args << program;

    // Each further argument starts at the next non-blank, and it is pushed even when empty, so a
    // lone "" yields one empty argument.
    for (;;) {
        while (i < n && IsBlank(sCmdLine.at(i)))
            ++i;
        if (i >= n)
            break;
        QString arg;
        quoted = false;
        while (i < n) {
            const QChar c = sCmdLine.at(i);
            // A run of backslashes counts only before a quote: 2n of them give n backslashes and
            // the quote then groups, 2n+1 give n and a literal quote; a\\"b c" gives a\b c and
            // x\"y gives x"y. Elsewhere they stay as typed.
            if (c == QLatin1Char('\\')) {
                qsizetype slashes = 0;
                while (i < n && sCmdLine.at(i) == QLatin1Char('\\')) {
                    ++slashes;
                    ++i;
                }
                if (i < n && sCmdLine.at(i) == QLatin1Char('"')) {
                    arg += QString(slashes / 2, QLatin1Char('\\'));
                    if (slashes % 2) {
                        arg += QLatin1Char('"');
                        ++i;
                    }
                } else {
                    arg += QString(slashes, QLatin1Char('\\'));
                }
                continue;
            }
            if (c == QLatin1Char('"')) {
                // Inside quotes a doubled quote is one literal quote and the group stays open:
                // "a""b" gives a"b.
                if (quoted && i + 1 < n && sCmdLine.at(i + 1) == QLatin1Char('"')) {
                    arg += QLatin1Char('"');
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            if (!quoted && IsBlank(c))
                break;
            arg += c;
            ++i;
        }
        args << arg;
    }
    return args;
}

bool TCmdLineExe::SpawnProcess()
{
    // The absolute path is what gets spawned, while argv[0] stays the file name as written in the
    // command line.
    const QString file = QFileInfo(fsFileName).absoluteFilePath();
    // An empty name spawns nothing; Execute then reports OnNotFound.
    if (fsFileName.isEmpty())
        return false;
    const QByteArray path = QFile::encodeName(file);
    const QByteArray folder = QFile::encodeName(ExtractFilePath(file));

    std::vector<QByteArray> argStore;
    for (const QString& arg : SplitCommandLine(fsCmdLine))
        argStore.push_back(QFile::encodeName(arg));
    std::vector<char*> argv;
    for (QByteArray& arg : argStore)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    TSpawnSetup setup;
    // Nobody reads what the program writes: output to a pipe of ours that
    // fills up would stop it for good.
    posix_spawn_file_actions_addopen(&setup.Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&setup.Actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // Standard error becomes a copy of the /dev/null descriptor just opened for standard output.
    posix_spawn_file_actions_adddup2(&setup.Actions, STDOUT_FILENO, STDERR_FILENO);
    // When no folder is derived, the child keeps this process's current folder.
    if (!folder.isEmpty())
        posix_spawn_file_actions_addchdir_np(&setup.Actions, folder.constData());
    // A descriptor left open in the program (a serial device above all)
    // would outlive our own closing of it.
    posix_spawn_file_actions_addclosefrom_np(&setup.Actions, STDERR_FILENO + 1);
    // The child starts with no blocked signals and every signal at its default action, whatever
    // this process blocks or ignores.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&setup.Attributes, &none);
    posix_spawnattr_setsigdefault(&setup.Attributes, &all);
    posix_spawnattr_setflags(&setup.Attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    // posix_spawn takes the path as given, with no search; on failure fPid stays 0.
    if (posix_spawn(&pid, path.constData(), &setup.Actions, &setup.Attributes, argv.data(), environ) != 0)
        return false;
    fPid = pid;
    return true;
}

void TCmdLineExe::Execute()
{
    if (!SpawnProcess()) {
        Report(&TCmdLineExe::OnNotFound);
        return;
    }

    EWaitResult result = wrFailed;
    bool bReaped = false;
    int status = 0;
    // fiTimeOut counts steps, seconds times 5: iTimeOut 10 gives 50, -1 gives -5, 0 stays 0. A
    // negative count reports wrEnded at once, and the program is then only reaped at the end.
    if (fiTimeOut < 0) {
        result = wrEnded;
    } else {
        // steps counts whole wait steps: with fiTimeOut 50 the count first exceeds the limit after
        // the 51st step, about 10.2 s; with 0 the count never ends the wait.
        qint64 steps = 0;
        while (!fSync.StopRequested()) {
            // One wait step: the program is looked at every few
            // milliseconds, and a stop request ends the step early.
            result = wrTimeout;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(cWaitStepMs);
            for (;;) {
                // WNOHANG returns 0 while the program runs, so the loop looks again after at most
                // 5 ms and never sleeps past the step's deadline.
                const pid_t done = waitpid(fPid, &status, WNOHANG);
                if (done == fPid) {
                    bReaped = true;
                    result = WIFEXITED(status) ? wrEnded : wrAbandoned;
                    break;
                }
                // EINTR only repeats the look; any other waitpid error ends the wait as wrFailed,
                // which is reported as OnNotFound and skips the final reap.
                if (done < 0 && errno != EINTR) {
                    result = wrFailed;
                    break;
                }
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      deadline - std::chrono::steady_clock::now())
                                      .count();
                if (left <= 0 || !fSync.Sleep(int(qMin<qint64>(left, 5))))
                    break;
            }
            // A stop request during a step leaves result at wrTimeout, so the run ends with
            // OnTimeOut unless the owner cleared that event first.
            if (result != wrTimeout)
                break;
            if (fiTimeOut > 0 && ++steps > fiTimeOut)
                break;
        }
        // A program killed by a signal has no exit code to report.
        if (bReaped && WIFEXITED(status)) {
            FnExitCode = quint32(WEXITSTATUS(status));
            FbExitCodeAvailable = true;
        }
    }

    switch (result) {
    case wrEnded:
        Report(&TCmdLineExe::OnFinished);
        break;
    case wrAbandoned:
        Report(&TCmdLineExe::OnAbandoned);
        break;
    case wrTimeout:
        Report(&TCmdLineExe::OnTimeOut);
        break;
    default:
        Report(&TCmdLineExe::OnNotFound);
        break;
    }

    // The program runs on; reap it by its own pid when it ends, so that it
    // leaves no zombie behind.
    if (!bReaped && result != wrFailed) {
        // Blocks this thread until the program ends, retrying when a signal interrupts the wait;
        // wrFailed is left out since waitpid has already failed for this pid.
        while (waitpid(fPid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

// aEvent selects one of the four event members; the member is read inside the synchronized call,
// so an event cleared on the GUI thread before the call runs is skipped.
void TCmdLineExe::Report(TNotifyEvent TCmdLineExe::*aEvent)
{
    try {
        fSync.Synchronize([this, aEvent] {
            // Read on the GUI thread, where the owner clears them.
            if (const TNotifyEvent event = this->*aEvent)
                event(this);
        });
    } catch (...) {
        // An exception from the synchronization or the event handler goes to HandleException
        // instead of escaping the thread function, where it would terminate the program.
        HandleException(std::current_exception());
    }
}
