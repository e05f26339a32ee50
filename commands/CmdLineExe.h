#pragma once
// Starts an external program and waits for it on a thread of its own, then
// reports one outcome on the GUI thread. The program is never stopped: one
// that outlives the wait is reaped later, by its own pid, when it ends.
//
// The program file is started directly (no shell, no search path), with
// /dev/null as its standard input, output and error, no descriptor of ours,
// and the folder of the file as its current folder. Its command
// line is split into arguments by the Windows rules, so macro files written
// for them keep their meaning.
#include "platform/GuiSync.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <sys/types.h>

// How the program's window is shown; the desktop decides here, so the mode
// is kept but has no effect.
enum EWindowMode { ewNormal, ewNotActivated, ewMinimized };

class TCmdLineExe : public std::enable_shared_from_this<TCmdLineExe> {
public:
    using TNotifyEvent = std::function<void(TCmdLineExe* Sender)>;

    // iTimeOut in seconds: 0 waits until the program ends, a negative value
    // does not wait. The caller assigns the events, then calls Start.
    static std::shared_ptr<TCmdLineExe> Create(const QString& sFileName, const QString& sParameter,
                                               EWindowMode aMode, int iTimeOut);
    ~TCmdLineExe();
    TCmdLineExe(const TCmdLineExe&) = delete;
    TCmdLineExe& operator=(const TCmdLineExe&) = delete;

    // Runs on the GUI thread, at most one of them per run.
    TNotifyEvent OnAbandoned;
    TNotifyEvent OnTimeOut;
    TNotifyEvent OnNotFound;
    TNotifyEvent OnFinished;

    // The thread keeps the runner alive until it has ended, so the owner
    // may drop its reference at any time.
    void Start();
    // Ends the waiting within one wait step; nothing is reported afterwards
    // when the events have been cleared first. The program keeps running.
    void Terminate();

    bool ExitCodeAvailable() const { return FbExitCodeAvailable; }
    quint32 ExitCode() const { return FnExitCode; }
    const QString& FileName() const { return fsFileName; }
    const QString& CmdLine() const { return fsCmdLine; }
    EWindowMode WindowMode() const { return feWindowMode; }
    // Wait steps of 200 ms; 0: no limit; negative: no wait.
    qint64 TimeOut() const { return fiTimeOut; }
    // The started program's process id; 0 before it was started or when
    // it could not be.
    pid_t Pid() const { return fPid; }

    // A command line split by the rules of the Windows C runtime: blanks
    // and tabs separate, double quotes group (a doubled quote inside quotes
    // is one quote), backslashes escape only a following quote. The first
    // argument, the program, takes quotes only as grouping.
    static QStringList SplitCommandLine(const QString& sCmdLine);

    static constexpr int cWaitStepMs = 200;

private:
    TCmdLineExe(const QString& sFileName, const QString& sParameter, EWindowMode aMode, int iTimeOut);
    void Execute();
    bool SpawnProcess();
    void Report(TNotifyEvent TCmdLineExe::*aEvent);

    QString fsFileName;
    QString fsCmdLine;
    qint64 fiTimeOut;
    EWindowMode feWindowMode;
    bool FbExitCodeAvailable = false;
    quint32 FnExitCode = 0;
    pid_t fPid = 0;
    TGuiSync fSync;
};
