#pragma once
// The byte interpreter: runs the term string that the byte assignment gives
// a received byte. Text outside terms is copied to the output; terms decode
// the following received bytes as numbers, strings, diagram values and line
// settings, set the text format, switch options, issue term commands, beep,
// play a sound, bring the main window to the front and start macros. Five
// events carry the results out. A timer ends an interpretation whose data
// does not arrive in time. GUI thread only.
//
// A macro that a term starts runs modally inside the interpreter. In its
// event loop neither the time-out nor a reset may free the term being
// worked on: both wait for the outermost call to return, and a reset drops
// the rest of the interpretation.
#include "core/ColorUtils.h"
#include "core/DataGrades.h"
#include "core/FontStyles.h"
#include "core/MainInstructions.h"
#include "core/Macros.h"
#include "core/Partner.h"
#include "decode/InterpreterTerms.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

// Commands that terms give the main window; ordinals fixed.
enum ETermCommand { etNone = 0, etMonitorStop = 1, etDiagramTrigger = 2, etDiagramMark = 3 };

using TNotifyTermCmdEvent = std::function<void(QObject* Sender, ETermCommand aCommand)>;
// The signature of the monitor's Add.
using TUpdateTextMonitorEvent = std::function<void(const QString& aText, EDataGrade aGrade, TColor aColor,
                                                   TColor aBgColor, TFontStyles aStyle, bool bImmediate)>;
// bMonitor is True on entry; False keeps the text out of the text monitor.
// aValue is freed by the interpreter: a receiver copies what it keeps.
using TUpdateValueMonitorEvent =
    std::function<void(const QString& sLabel, const TITermVariable* aValue, bool& bMonitor)>;
using TUpdateDiagramEvent = std::function<void(int aChannel, int aValue)>;
using TModifyDiagramLineEvent = std::function<void(int aChannel, int aSet, int aMask, const QString& aLabel)>;

// Bytes one term may collect; a term that reaches it ends as by time-out.
// Nothing else bounds a term while the time-out is 0.
constexpr qint64 cMaxTermBytes = 0x10000;

// The desktop's sounds, as the beep and sound terms use them.
class IInterpreterSounds {
public:
    virtual ~IInterpreterSounds() = default;
    virtual void Beep() = 0;
    // Plays a sound file asynchronously.
    virtual void PlaySound(const QString& sFileName) = 0;

    // Silence.
    static IInterpreterSounds& Null();
};

// What terms reach beyond the interpreter: the main window ("ShowOnTop"),
// the macros (by key id), the byte assignment's ANSI texts and the sounds.
// The macro list and the byte assignment are followed where they join. The
// time-stamp terms read the clock seam.
struct TInterpreterPartners {
    IMainInstructions* Main = &IMainInstructions::Null();
    const TPartner<IMacros>* Macros = &TPartner<IMacros>::None();
    const TPartner<IByteAssignmentTexts>* ByteTexts = &TPartner<IByteAssignmentTexts>::None();
    IInterpreterSounds* Sounds = &IInterpreterSounds::Null();
};

class TByteInterpreter : public QObject {
public:
    // The time-out is the initialization file's ByteInterpreterTimeout.
    explicit TByteInterpreter(QObject* aParent = nullptr);
    TByteInterpreter(const TInterpreterPartners& aPartners, QObject* aParent = nullptr);
    ~TByteInterpreter() override;

    // A term waits for data.
    bool Active() const { return fVariable != nullptr; }
    // Starts a new term string; the output when it ran to its end without
    // waiting for data, else the empty text.
    QString Init(const QString& sTerms);
    // Feeds a data byte to the waiting term; EMsg 0x060114 while idle. The
    // output leaves through the events; the result is always empty.
    QString Add(quint8 aByte);
    // Ends any interpretation and resets the term format (the port opened).
    void Reset();
    // The timer's handler.
    void TermTimeout();

    EDataGrade DataGrade() const { return FeDataGrade; }
    void SetDataGrade(EDataGrade aGrade) { FeDataGrade = aGrade; }

    // The format given to interpreted text.
    TColor TermColor() const { return fTermColor; }
    TColor TermBgColor() const { return fTermBgColor; }
    TFontStyles TermStyle() const { return fTermStyle; }
    bool TimeoutRunning() const { return fTimeout.isActive(); }
    // Time left until the time-out in ms; -1 while it does not run.
    int TimeoutRemaining() const { return fTimeout.isActive() ? fTimeout.remainingTime() : -1; }

    TNotifyTermCmdEvent OnTermCommand;
    TUpdateTextMonitorEvent OnUpdateTextMonitor;
    TUpdateValueMonitorEvent OnUpdateValueMonitor;
    TUpdateDiagramEvent OnUpdateDiagram;
    TModifyDiagramLineEvent OnModifyDiagramLine;


private:
    // Runs aWork as an outermost call: on a fault the interpreter is idle
    // before the fault goes on; deferred time-outs and resets run after.
    template <class F>
    void Run(F&& aWork);
    void RunDeferred();

    QString Interpret();
    void InterpretTerm(QChar aKey);
    void LongTerm(const QString& aTerm);
    void TimeStamp();
    void Complete(TInterpreterTerm& aTerm);
    void Wait(std::unique_ptr<TInterpreterTerm> aTerm, bool bVariable);
    // A value or string term, which reads the byte assignment's texts.
    void WaitForVariable(std::unique_ptr<TITermVariable> aTerm);
    void FlushResult();
    bool UpdateValueMonitor();
    void ClearVariables();
    void ResetFormat();
    void ApplyFormat(const TITermFormat& aFormat);
    void EndByTimeout();
    void TermCommand(ETermCommand aCommand);
    void PerformMacro(int iKeyId);
    bool Stopped() const { return fbResetPending; }

    TInterpreterPartners fPartners;
    QTimer fTimeout;
    QString fsTerms;
    qsizetype fiTermPos = 0;
    TColor fTermColor = 0;
    TColor fTermBgColor = clNone;
    TFontStyles fTermStyle = fsUnderline;
    // The waiting term: in fVariables or in fOwnedTerm.
    TInterpreterTerm* fVariable = nullptr;
    std::unique_ptr<TInterpreterTerm> fOwnedTerm;
    std::vector<std::unique_ptr<TITermVariable>> fVariables;
    bool fbVariableListOn = false;
    int fiValueCount = 1;
    QString fsValueSeparator = QStringLiteral(",");
    bool fbKeyCounterOn = false;
    bool fbShowInMonitor = true;
    QDateTime fdtNow;
    QString fsResultBuffer;
    EDataGrade FeDataGrade = edgRxData;

    // Bytes given to the waiting term.
    qint64 fiTermBytes = 0;
    // Calls of Init and Add in progress, and what waits for them to end.
    int fiDepth = 0;
    bool fbResetPending = false;
    bool fbTimeoutPending = false;
};
