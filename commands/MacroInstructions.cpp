/*
 * Parses macro statement lines into instruction objects and runs them on the calling thread. Each
 * Init reads the text between the statement's parentheses, often through ReadParameters, and
 * stores the caption and its own fields. Execute then acts on those fields: it hands a word to the
 * main-window interface, tries menu entries in turn, sleeps, or starts a program and waits for its
 * report. Delay and Run wait through the MacroWait seam, sleeping and then processing pending
 * events, so that a Cancel arriving from those events can end their loop. Init must have succeeded
 * before Execute is called.
 */
#include "commands/MacroInstructions.h"

#include "core/AppPaths.h"
#include "core/CommaSeparatedValue.h"
#include "core/FileUtils.h"
#include "core/MsgExceptions.h"
#include "core/StrUtilsEx.h"
#include "core/TextRules.h"

#include <QCoreApplication>
#include <QThread>

namespace {

// The wait used when no other is installed: a real thread sleep, and one pass over the
// application's pending events.
class TDefaultMacroWait : public IMacroWait {
public:
    void Sleep(int aMs) override { QThread::msleep(ulong(aMs)); }
    void ProcessMessages() override { QCoreApplication::processEvents(QEventLoop::AllEvents); }
};

// The caption-only statements: the whole text between the parentheses,
// unquoted.
QString CaptionOnly(const QString& sStatement)
{
    return UnquoteText(GetEnclosedText(sStatement, QLatin1Char('('), QLatin1Char(')')), QLatin1Char('"'));
}

} // namespace

// Returns the waiter that instructions use. The default is a function-local static that lives
// until the program ends. TSeam<IMacroWait>::Get chooses between that default and any replacement
// installed through a TMacroWaitScope.
IMacroWait& MacroWait()
{
    static TDefaultMacroWait wait;
    return TSeam<IMacroWait>::Get(wait);
}

bool TInstructionBase::ReadParameters(const QString& sStatement, TCommaSeparatedValue& aValues, int iMinCount)
{
    // A ';' is appended to the enclosed text before it is handed to the splitter as one line. When
    // the line has fewer than iMinCount values, the whole statement, not only its parameters, goes
    // into the error text.
    aValues.SetStringLine(GetEnclosedText(sStatement, QLatin1Char('('), QLatin1Char(')')) + QLatin1Char(';'));
    if (aValues.ValueCount() >= iMinCount)
        return true;
    FsErrorMsg = QStringLiteral("Not enough parameters in statement: ") + sStatement;
    return false;
}

// ---------------------------------------------------------------------------

bool TInstructionDelay::Init(const QString& sStatement)
{
    // Takes a caption and a millisecond count. For example, the parameters "Wait",1200 give the
    // caption Wait and a delay of 1200 ms.
    TCommaSeparatedValue values;
    if (!ReadParameters(sStatement, values, 2))
        return false;
    // GetString and GetInteger may throw on a value they cannot read. Any std::exception becomes
    // the same error text and a false result as a refused statement.
    try {
        FsCaption = values.GetString(0);
        fiMilliseconds = values.GetInteger(1);
    } catch (const std::exception&) {
        FsErrorMsg = QStringLiteral("Error in statement: ") + sStatement;
        return false;
    }
    return true;
}

bool TInstructionDelay::Execute()
{
    // A negative delay is no wait at all.
    if (fiMilliseconds <= 0)
        return true;
    IMacroWait& wait = MacroWait();
    // Up to 500 ms, the wait is one blocking sleep with no event processing, so a Cancel cannot
    // take effect during it.
    if (fiMilliseconds <= cBlockingLimitMs) {
        wait.Sleep(fiMilliseconds);
        return true;
    }
    // Reset before the loop, so that a Cancel left over from an earlier run does not end this one
    // at once.
    fbCancelled = false;
    int remaining = fiMilliseconds;
    // Worked example: 1230 ms runs 25 steps of 50 ms (remaining 1180, ..., 30, then -20 ends the
    // loop), so the wait can overrun by up to one step. A Cancel delivered during ProcessMessages
    // ends the loop after that step.
    do {
        wait.Sleep(cStepMs);
        wait.ProcessMessages();
        remaining -= cStepMs;
    } while (!fbCancelled && remaining >= 1);
    return !fbCancelled;
}

// ---------------------------------------------------------------------------

bool TInstructionMain::Init(const QString& sStatement)
{
    const auto starts = [&](const char* aPrefix) { return sStatement.startsWith(QLatin1String(aPrefix)); };
    // Each prefix maps to a fixed instruction word. For the three caption-only forms, the whole
    // parameter text becomes the caption, commas included.
    if (starts("Macro.Statement.Main.ShowOnTop(")) {
        FsCaption = CaptionOnly(sStatement);
        fsStatement = QStringLiteral("ShowOnTop");
        return true;
    }
    if (starts("Macro.Statement.Port.Open(")) {
        FsCaption = CaptionOnly(sStatement);
        fsStatement = QStringLiteral("OpenPort");
        return true;
    }
    if (starts("Macro.Statement.Port.Close(")) {
        FsCaption = CaptionOnly(sStatement);
        fsStatement = QStringLiteral("ClosePort");
        return true;
    }
    // Comment and Instruct share the two-value form. Comment's second value is unquoted and
    // prefixed with MC:. Instruct's value is only trimmed, so any quotes it has are kept, and it
    // is prefixed with InstructPort:. For example, "Note","hello" gives MC:hello.
    const bool bComment = starts("Macro.Statement.Monitor.Comment(");
    if (bComment || starts("Macro.Statement.Port.Instruct(")) {
        TCommaSeparatedValue values;
        if (!ReadParameters(sStatement, values, 2))
            return false;
        FsCaption = values.GetString(0);
        fsStatement = bComment ? QStringLiteral("MC:") + UnquoteText(values.GetValueTrimmed(1), QLatin1Char('"'))
                               : QStringLiteral("InstructPort:") + values.GetValueTrimmed(1);
        return true;
    }
    // Any other prefix refuses the line. Execute must then not be called, because fsStatement
    // stays empty.
    FsErrorMsg = QStringLiteral("Unknown statement: ") + sStatement;
    return false;
}

bool TInstructionMain::Execute()
{
    return fMain.PerformInstruction(fsStatement);
}

// ---------------------------------------------------------------------------

bool TInstructionMenu::Init(const QString& sStatement)
{
    TCommaSeparatedValue values;
    if (!ReadParameters(sStatement, values, 3))
        return false;
    FsCaption = values.GetString(0);
    fsMenuName = values.GetString(1);
    fsItemName1 = values.GetString(2);
    // The fourth and fifth values are optional. The flags let Execute tell an absent item apart
    // from one given with an empty name.
    fbItem2Given = values.ValueCount() > 3;
    fbItem3Given = values.ValueCount() > 4;
    fsItemName2 = fbItem2Given ? values.GetString(3) : QString();
    fsItemName3 = fbItem3Given ? values.GetString(4) : QString();
    return true;
}

bool TInstructionMenu::Execute()
{
    // The items are alternatives, for an entry whose caption changes with a state.
    bool result = fMain.PerformMenuFunction(fsMenuName, fsItemName1);
    // The entries are tried in order and stop at the first success. Item 3 is only reached when
    // item 2 was given, because fbItem3Given requires five values and so implies fbItem2Given.
    if (!result && fbItem2Given) {
        result = fMain.PerformMenuFunction(fsMenuName, fsItemName2);
        if (!result && fbItem3Given)
            result = fMain.PerformMenuFunction(fsMenuName, fsItemName3);
    }
    return result;
}

// ---------------------------------------------------------------------------

TInstructionRun::~TInstructionRun()
{
    ReleaseRunner();
}

bool TInstructionRun::Init(const QString& sStatement)
{
    TCommaSeparatedValue values;
    if (!ReadParameters(sStatement, values, 3))
        return false;
    try {
        FsCaption = values.GetString(0);
        fiWaitTime = values.GetInteger(1);
        // A relative file name is expanded against the executable's path, so it resolves next to
        // the program and not against the current directory.
        fsFileName = ExpandRelativePath(AppPaths::ExeName(), values.GetString(2));
        // The optional fifth value is passed trimmed, as written, rather than read as a string
        // value.
        fsParameter = values.ValueCount() > 3 ? values.GetValueTrimmed(3) : QString();
    } catch (const std::exception&) {
        FsErrorMsg = QStringLiteral("Error in statement: ") + sStatement;
        return false;
    }
    return true;
}

void TInstructionRun::ReleaseRunner()
{
    if (!fExeThread)
        return;
    // A runner that has reported is only forgotten; one still waiting
    // must not report to us any more.
    if (fProcessState == epRunning || fProcessState == epCancelled) {
        fExeThread->OnAbandoned = nullptr;
        fExeThread->OnTimeOut = nullptr;
        fExeThread->OnFinished = nullptr;
        fExeThread->OnNotFound = nullptr;
        fExeThread->Terminate();
    }
    // Only this instruction's share of the runner is dropped here. For a runner that had already
    // reported, no callbacks are cleared, because none can come any more.
    fExeThread.reset();
}

bool TInstructionRun::Execute()
{
    // A runner left from an earlier Execute is released first, so no two runners ever report into
    // the same fields.
    ReleaseRunner();
    fProcessState = epRunning;
    fbExitCodeAvailable = false;
    fnExitCode = 0;
    fExeThread = TCmdLineExe::Create(fsFileName, fsParameter, ewNormal, fiWaitTime);
    // Each callback only records the outcome in fields; the loop below reads them. The callbacks
    // capture this, which is why ReleaseRunner clears them from a runner that may still report.
    fExeThread->OnAbandoned = [this](TCmdLineExe*) { fProcessState = epAbandoned; };
    fExeThread->OnTimeOut = [this](TCmdLineExe*) { fProcessState = epTimeout; };
    fExeThread->OnNotFound = [this](TCmdLineExe*) { fProcessState = epNotFound; };
    fExeThread->OnFinished = [this](TCmdLineExe* Sender) {
        fbExitCodeAvailable = Sender->ExitCodeAvailable();
        fnExitCode = Sender->ExitCode();
        fProcessState = epFinished;
    };
    fExeThread->Start();

    IMacroWait& wait = MacroWait();
    // The loop ends only when a callback or Cancel moves the state away from epRunning. There is
    // no time limit of its own here: the runner's wait time, passed to Create, bounds it through
    // OnTimeOut.
    do {
        wait.Sleep(cStepMs);
        wait.ProcessMessages();
    } while (fProcessState == epRunning);
    // Released before the outcome is read. In the epCancelled state, this detaches the callbacks
    // and calls Terminate on the runner.
    ReleaseRunner();

    switch (fProcessState) {
    case epCancelled:
        return false;
    case epAbandoned:
        throw EMsg(QStringLiteral("Instruction \"%s\" failed:\r\nProcess not terminated normally!"), {MsgValue(FsCaption)},
                   0x520114, 0);
    case epTimeout:
        throw EMsg(QStringLiteral("Instruction \"%s\" failed:\r\nTimeout elapsed before process finished!"),
                   {MsgValue(FsCaption)}, 0x520115, 0);
    case epFinished:
        // A non-zero exit code fails the instruction only when the runner could read one; an
        // unknown code counts as success. For example, exit code 26 raises "Process failed with 26
        // (0x1a)" and passes 26 along.
        if (fbExitCodeAvailable && fnExitCode != 0)
            throw EMsg(QStringLiteral("Instruction \"%s\" failed:\r\nProcess failed with %d (0x%x)!"),
                       {MsgValue(FsCaption), fnExitCode, fnExitCode}, 0x520116, int(fnExitCode));
        return true;
    case epNotFound:
        throw EMsg(QStringLiteral("Instruction \"%s\" failed:\r\nFile not found: %s"), {MsgValue(FsCaption), fsFileName},
                   0x520117, 0);
    // Any other state is raised with its numeric value.
    default:
        throw EMsg(0x5201FF, int(fProcessState));
    }
}

void TInstructionRun::Cancel()
{
    // Only a wait in progress can be cancelled. A Cancel after the runner has reported leaves its
    // outcome untouched.
    if (fProcessState == epRunning)
        fProcessState = epCancelled;
}
