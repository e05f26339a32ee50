#pragma once
// The instructions of a macro: each parses one statement line (Init) and
// runs it (Execute) on the GUI thread. Waiting instructions keep the GUI
// responsive by processing pending events in 50 ms steps.
#include "commands/CmdLineExe.h"
#include "core/MainInstructions.h"
#include "platform/Seam.h"

#include <QString>
#include <functional>
#include <memory>

class TCommaSeparatedValue;

// How instructions wait: sleeping without events, and processing the
// pending events in between. Tests install one that counts.
class IMacroWait {
public:
    virtual ~IMacroWait() = default;
    virtual void Sleep(int aMs) = 0;
    virtual void ProcessMessages() = 0;
};
IMacroWait& MacroWait();
using TMacroWaitScope = TSeam<IMacroWait>::TScope;

class TInstructionBase {
public:
    TInstructionBase() = default;
    virtual ~TInstructionBase() = default;
    TInstructionBase(const TInstructionBase&) = delete;
    TInstructionBase& operator=(const TInstructionBase&) = delete;

    // Parses one statement line; False with ErrorMsg set when refused.
    virtual bool Init(const QString& sStatement) = 0;
    // True when the instruction succeeded.
    virtual bool Execute() = 0;
    // Asks a running instruction to stop.
    virtual void Cancel() {}

    const QString& Caption() const { return FsCaption; }
    const QString& ErrorMsg() const { return FsErrorMsg; }

protected:
    // The statement's parameter list split into values; False (with the
    // error text set) when fewer than iMinCount.
    bool ReadParameters(const QString& sStatement, TCommaSeparatedValue& aValues, int iMinCount);

    QString fsStatement;
    QString FsCaption;
    QString FsErrorMsg;
};

class TInstructionDelay : public TInstructionBase {
public:
    bool Init(const QString& sStatement) override;
    bool Execute() override;
    void Cancel() override { fbCancelled = true; }
    int Milliseconds() const { return fiMilliseconds; }

    // Longer delays wait in steps that process pending events.
    static constexpr int cBlockingLimitMs = 500;
    static constexpr int cStepMs = 50;

private:
    int fiMilliseconds = 0;
    bool fbCancelled = false;
};

// Hands a main-window instruction word to the main window.
class TInstructionMain : public TInstructionBase {
public:
    explicit TInstructionMain(IMainInstructions& aMain = IMainInstructions::Null()) : fMain(aMain) {}
    bool Init(const QString& sStatement) override;
    bool Execute() override;
    // The main-window instruction word it hands over.
    const QString& Statement() const { return fsStatement; }

private:
    IMainInstructions& fMain;
};

// Runs a main-window menu entry.
class TInstructionMenu : public TInstructionBase {
public:
    explicit TInstructionMenu(IMainInstructions& aMain = IMainInstructions::Null()) : fMain(aMain) {}
    bool Init(const QString& sStatement) override;
    bool Execute() override;

private:
    IMainInstructions& fMain;
    QString fsMenuName;
    QString fsItemName1;
    QString fsItemName2;
    QString fsItemName3;
    bool fbItem2Given = false;
    bool fbItem3Given = false;
};

enum EProcessState { epNone, epRunning, epCancelled, epAbandoned, epTimeout, epFinished, epNotFound };

class TInstructionRun : public TInstructionBase {
public:
    ~TInstructionRun() override;
    bool Init(const QString& sStatement) override;
    // Raises EMsg when the program failed, timed out or was not found.
    bool Execute() override;
    // Ends the wait; the program keeps running.
    void Cancel() override;

    const QString& FileName() const { return fsFileName; }
    const QString& Parameter() const { return fsParameter; }
    int WaitTime() const { return fiWaitTime; }
    EProcessState ProcessState() const { return fProcessState; }

    static constexpr int cStepMs = 50;

private:
    void ReleaseRunner();

    EProcessState fProcessState = epNone;
    QString fsFileName;
    QString fsParameter;
    int fiWaitTime = 0;
    std::shared_ptr<TCmdLineExe> fExeThread;
    bool fbExitCodeAvailable = false;
    quint32 fnExitCode = 0;
};
