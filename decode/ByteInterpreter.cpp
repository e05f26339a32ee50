/*
 * Runs a term string against received bytes. Init copies the text outside terms into a result
 * buffer and stops at the first term that needs data. Add feeds bytes to that term; once it is
 * complete, Complete applies it and Interpret goes on from the saved position. Output leaves
 * through FlushResult and the events, or as Init's result. Run counts nested calls so that resets
 * and time-outs coming from a macro's event loop wait for the outermost call.
 */
#include "decode/ByteInterpreter.h"

#include "core/DataUtils.h"
#include "core/Guarded.h"
#include "core/IniFileIo.h"
#include "core/MsgExceptions.h"
#include "platform/Clock.h"

#include <QFileInfo>
#include <climits>
#include <utility>

namespace {

constexpr QChar cSectionSign(0xA7);

// True for the letters that end a long term; LongTerm dispatches on the same last letter.
bool IsFinalLetter(QChar aChar)
{
    switch (aChar.unicode()) {
    case 'a': case 'd': case 'e': case 'f': case 'g':
    case 'h': case 'n': case 's': case 'u': case 'x':
        return true;
    default:
        return false;
    }
}

QString Padded(int aValue, int aWidth)
{
    return QStringLiteral("%1").arg(aValue, aWidth, 10, QLatin1Char('0'));
}

} // namespace

namespace {

// A sound partner that does nothing; Null hands out one shared static instance as the partners'
// default.
class TNoSounds final : public IInterpreterSounds {
public:
    void Beep() override {}
    void PlaySound(const QString&) override {}
};

} // namespace

IInterpreterSounds& IInterpreterSounds::Null()
{
    static TNoSounds none;
    return none;
}

TByteInterpreter::TByteInterpreter(QObject* aParent) : TByteInterpreter(TInterpreterPartners(), aParent) {}

TByteInterpreter::TByteInterpreter(const TInterpreterPartners& aPartners, QObject* aParent)
    : QObject(aParent), fPartners(aPartners)
{
    // QTimer takes an int, so a larger stored time-out is capped at INT_MAX. An interval of 0
    // keeps Interpret from ever starting the timer.
    const quint32 timeout = TIniFileIo::Instance().FnByteInterpreterTimeout;
    fTimeout.setSingleShot(true);
    fTimeout.setTimerType(Qt::PreciseTimer);
    fTimeout.setInterval(int(qMin<quint32>(timeout, INT_MAX)));
    connect(&fTimeout, &QTimer::timeout, this, [this] { guarded([this] { TermTimeout(); }); });
}

TByteInterpreter::~TByteInterpreter()
{
    fTimeout.disconnect(this);
    fTimeout.stop();
}

template <class F>
void TByteInterpreter::Run(F&& aWork)
{
    // While fiDepth is above 0, Init and Add return at once, and Reset and TermTimeout only set
    // their pending flags.
    ++fiDepth;
    try {
        std::forward<F>(aWork)();
    } catch (...) {
        // A term that raised once must not raise again with every later
        // byte: the interpreter is idle before the fault goes on.
        if (--fiDepth == 0) {
            ClearVariables();
            // ClearVariables has already dropped the terms, so a pending reset needs only the
            // format reset; a pending time-out has nothing left to end.
            if (std::exchange(fbResetPending, false))
                ResetFormat();
            fbTimeoutPending = false;
        }
        throw;
    }
    if (--fiDepth == 0)
        RunDeferred();
}

void TByteInterpreter::RunDeferred()
{
    // Both flags are cleared first. A reset wins, and a deferred time-out ends only a term that
    // still waits.
    const bool bReset = std::exchange(fbResetPending, false);
    const bool bTimeout = std::exchange(fbTimeoutPending, false);
    if (bReset)
        Reset();
    else if (bTimeout && Active())
        EndByTimeout();
}

QString TByteInterpreter::Init(const QString& sTerms)
{
    // Data cannot reach the interpreter from inside its own call; whatever
    // tries is dropped rather than disturb the term being worked on.
    if (fiDepth > 0)
        return QString();
    // Everything starts over here; clearing fdtNow makes every time-stamp term in one string show
    // the same instant.
    fsTerms = sTerms;
    fiTermPos = 0;
    fdtNow = QDateTime();
    ClearVariables();
    fbVariableListOn = false;
    fbKeyCounterOn = false;
    fbShowInMonitor = true;
    fsResultBuffer.clear();
    QString result;
    Run([&] { result = Interpret(); });
    return result;
}

QString TByteInterpreter::Add(quint8 aByte)
{
    if (!fVariable)
        throw EMsg(0x060114, 0);
    if (fiDepth > 0)
        return QString();
    Run([&] {
        // The count is zeroed by Wait. An incomplete term that reaches cMaxTermBytes ends as by
        // time-out.
        ++fiTermBytes;
        if (!fVariable->Add(aByte)) {
            if (fiTermBytes >= cMaxTermBytes)
                EndByTimeout();
            return;
        }
        // Complete may run a macro that requests a reset; the rest of the string is then dropped.
        // Otherwise interpretation resumes at fiTermPos.
        Complete(*fVariable);
        if (Stopped())
            return;
        Interpret();
        if (!Stopped())
            FlushResult();
    });
    return QString();
}

void TByteInterpreter::Reset()
{
    // Inside a call the waiting term may still be in use, so only the flag is set. Stopped() then
    // makes the running loops quit.
    if (fiDepth > 0) {
        fbResetPending = true;
        fTimeout.stop();
        return;
    }
    ClearVariables();
    ResetFormat();
}

void TByteInterpreter::TermTimeout()
{
    fTimeout.stop();
    if (fiDepth > 0) {
        fbTimeoutPending = true;
        return;
    }
    if (Active())
        EndByTimeout();
}

void TByteInterpreter::EndByTimeout()
{
    fTimeout.stop();
    // Needs a waiting term: callers check Active(), or come from Add, which throws without one.
    // The buffered text and the term's AsString form one immediate comment line.
    fsResultBuffer += fVariable->AsString();
    const QString text = QStringLiteral("Rx Term Timeout[") + fsResultBuffer + QLatin1Char(']');
    const TColor color = fTermColor;
    // Idle first, so that a failing receiver leaves nothing waiting.
    ClearVariables();
    ResetFormat();
    if (OnUpdateTextMonitor)
        OnUpdateTextMonitor(text, edgComment, color, clNone, fsStrikeOut, true);
}

QString TByteInterpreter::Interpret()
{
    // Frees the term completed last unless fVariables holds it. The loop then runs until a term
    // waits or a reset is pending.
    fOwnedTerm.reset();
    fVariable = nullptr;
    const qsizetype n = fsTerms.size();
    while (fiTermPos < n && !fVariable && !Stopped()) {
        const QChar c = fsTerms.at(fiTermPos++);
        if (c != QLatin1Char('%'))
            fsResultBuffer += c;
        else if (fiTermPos < n)
            InterpretTerm(fsTerms.at(fiTermPos++));
        // A "%" at the end opens a term that is dropped.
    }
    if (Stopped())
        return QString();
    if (fVariable) {
        // Started once per term string, not by later bytes or terms.
        if (fTimeout.interval() > 0 && !fTimeout.isActive())
            fTimeout.start();
        return QString();
    }
    // Ran to the end: the buffer is returned without being cleared; Add discards this result and
    // flushes instead.
    fTimeout.stop();
    return fsResultBuffer;
}

void TByteInterpreter::InterpretTerm(QChar aKey)
{
    switch (aKey.unicode()) {
    case '%':
        fsResultBuffer += QLatin1Char('%');
        return;
    case '-':
        FlushResult();
        fbShowInMonitor = false;
        return;
    case '>':
        FlushResult();
        TermCommand(etDiagramTrigger);
        return;
    case '|':
        FlushResult();
        TermCommand(etDiagramMark);
        return;
    case '_':
        FlushResult();
        TermCommand(etMonitorStop);
        return;
    case '^':
        FlushResult();
        // Color 0, no background and an empty style, unlike ResetFormat, which sets underline.
        fTermColor = 0;
        fTermBgColor = clNone;
        fTermStyle = {};
        return;
    case 'b':
        FlushResult();
        fPartners.Sounds->Beep();
        return;
    case 'c':
        FlushResult();
        // The rest of the string is taken as literal text and flushed with the key counter on, so
        // UpdateValueMonitor gets it as the label.
        fbKeyCounterOn = true;
        fsResultBuffer += fsTerms.mid(fiTermPos);
        fiTermPos = fsTerms.size();
        FlushResult();
        return;
    case 'm':
        // Waits for an options byte; Complete reads bit 0x01 as show-in-monitor and bit 0x02 as
        // the variable list.
        Wait(std::make_unique<TITermMonitorCmd>(), false);
        return;
    case 'p': {
        FlushResult();
        const QString sound = TIniFileIo::Instance().FsByteInterpreterSound;
        if (!sound.isEmpty() && QFileInfo(sound).isFile())
            fPartners.Sounds->PlaySound(sound);
        return;
    }
    case 't':
        fbVariableListOn = true;
        return;
    case 'z':
        TimeStamp();
        return;
    default:
        break;
    }
    if (aKey == cSectionSign) {
        FlushResult();
        fPartners.Main->PerformInstruction(QStringLiteral("ShowOnTop"));
        return;
    }
    // A longer term: collected up to its final letter.
    QString term = QStringLiteral("%") + aKey;
    // For example, "%2%x" copies "%2" to the output at the inner percent sign and still ends as
    // the term "%2x".
    if (!IsFinalLetter(aKey)) {
        for (;;) {
            if (fiTermPos >= fsTerms.size())
                return;  // still open at the end: dropped
            const QChar c = fsTerms.at(fiTermPos++);
            if (c == QLatin1Char('%')) {
                fsResultBuffer += term;
                continue;
            }
            term += c;
            if (IsFinalLetter(c))
                break;
        }
    }
    LongTerm(term);
}

void TByteInterpreter::TimeStamp()
{
    // A "%z" at the end stays as text. Otherwise the next character picks the part, so "%zh:%zm"
    // at 9:05 gives "09:05".
    if (fiTermPos >= fsTerms.size()) {
        fsResultBuffer += QStringLiteral("%z");
        return;
    }
    const QChar part = fsTerms.at(fiTermPos++);
    if (!fdtNow.isValid())
        fdtNow = Clock().LocalDateTime();
    const QDate date = fdtNow.date();
    const QTime time = fdtNow.time();
    switch (part.unicode()) {
    case 'h': fsResultBuffer += Padded(time.hour(), 2); break;
    case 'D': fsResultBuffer += Padded(date.day(), 2); break;
    case 'M': fsResultBuffer += Padded(date.month(), 2); break;
    case 'm': fsResultBuffer += Padded(time.minute(), 2); break;
    case 's': fsResultBuffer += Padded(time.second(), 2); break;
    case 't': fsResultBuffer += Padded(time.msec(), 3); break;
    case 'Y': fsResultBuffer += QString::number(date.year()); break;
    default: fsResultBuffer += QStringLiteral("%z") + part; break;
    }
}

void TByteInterpreter::LongTerm(const QString& aTerm)
{
    // Value terms get the count and separator that the last "n" term set.
    switch (aTerm.back().unicode()) {
    case 'd':
        WaitForVariable(std::make_unique<TITVarValDez>(aTerm, fiValueCount, fsValueSeparator));
        return;
    case 'u':
        WaitForVariable(std::make_unique<TITVarValNum>(aTerm, fiValueCount, fsValueSeparator));
        return;
    case 'x':
        WaitForVariable(std::make_unique<TITVarValue>(aTerm, fiValueCount, fsValueSeparator));
        return;
    case 'a':
        WaitForVariable(std::make_unique<TITVarStrArray>(aTerm));
        return;
    case 's':
        WaitForVariable(std::make_unique<TITVarStrSz>());
        return;
    case 'n':
        Wait(std::make_unique<TITVarInitArray>(aTerm), false);
        return;
    case 'e':
        // "%e" waits for a key id byte. A four-character term takes its id from TermHexByte and
        // runs the macro at once, unless the id is negative. Any other length stays as text.
        if (aTerm.size() == 2) {
            Wait(std::make_unique<TITermMacro>(), false);
        } else if (aTerm.size() == 4) {
            FlushResult();
            const int keyId = TermHexByte(aTerm);
            if (keyId >= 0)
                PerformMacro(keyId);
        } else {
            fsResultBuffer += aTerm;
        }
        return;
    case 'f':
        if (aTerm.size() == 2) {
            Wait(std::make_unique<TITermFormat>(), false);
        } else if (aTerm.size() == 4 && TermHexByte(aTerm) >= 0) {
            TITermFormat format;
            format.Add(quint8(TermHexByte(aTerm)));
            ApplyFormat(format);
        } else {
            fsResultBuffer += aTerm;
        }
        return;
    case 'g':
        FlushResult();
        Wait(std::make_unique<TITermDiagram>(aTerm), false);
        return;
    case 'h':
        FlushResult();
        Wait(std::make_unique<TITermDiagramChannel>(aTerm), false);
        return;
    default:
        return;
    }
}

void TByteInterpreter::Wait(std::unique_ptr<TInterpreterTerm> aTerm, bool bVariable)
{
    // bVariable is true only when WaitForVariable passes a TITermVariable, so the cast holds. With
    // the list on, fVariables keeps the term; otherwise fOwnedTerm owns it until the next
    // Interpret.
    fVariable = aTerm.get();
    fiTermBytes = 0;
    if (bVariable && fbVariableListOn)
        fVariables.emplace_back(static_cast<TITermVariable*>(aTerm.release()));
    else
        fOwnedTerm = std::move(aTerm);
}

void TByteInterpreter::WaitForVariable(std::unique_ptr<TITermVariable> aTerm)
{
    aTerm->SetByteTexts(**fPartners.ByteTexts);
    Wait(std::move(aTerm), true);
}

void TByteInterpreter::Complete(TInterpreterTerm& aTerm)
{
    // Applies the completed term by its dynamic type; an unlisted type raises EMsg.
    if (const auto* count = dynamic_cast<const TITVarInitArray*>(&aTerm)) {
        // A count from the data: never below 0.
        fiValueCount = qMax(0, count->AsInteger());
        fsValueSeparator = count->Separator();
    } else if (const auto* variable = dynamic_cast<const TITermVariable*>(&aTerm)) {
        fsResultBuffer += variable->AsString();
        // A count set by an "n" term applies to the next value term only.
        fiValueCount = 1;
    } else if (const auto* diagram = dynamic_cast<const TITermDiagram*>(&aTerm)) {
        fsResultBuffer += diagram->AsString();
        if (OnUpdateDiagram)
            OnUpdateDiagram(diagram->Channel(), diagram->Value());
    } else if (const auto* line = dynamic_cast<const TITermDiagramChannel*>(&aTerm)) {
        fsResultBuffer += line->AsString();
        if (OnModifyDiagramLine)
            OnModifyDiagramLine(line->Channel(), line->Attribute(), line->Mask(), line->Caption());
    } else if (const auto* options = dynamic_cast<const TITermMonitorCmd*>(&aTerm)) {
        fbShowInMonitor = options->IsSet(0x01);
        fbVariableListOn = options->IsSet(0x02);
    } else if (const auto* format = dynamic_cast<const TITermFormat*>(&aTerm)) {
        ApplyFormat(*format);
    } else if (const auto* macro = dynamic_cast<const TITermMacro*>(&aTerm)) {
        PerformMacro(macro->KeyId());
    } else {
        throw EMsg(0x06010A, 0);
    }
}

void TByteInterpreter::PerformMacro(int iKeyId)
{
    const TPartner<IMacros>& macros = *fPartners.Macros;
    if (!macros.Joined())
        return;
    // The macro runs modally: the time-out waits meanwhile and then gets
    // only the time it had left.
    const int remaining = TimeoutRemaining();
    fTimeout.stop();
    TITermMacro::Perform(iKeyId, *macros);
    // A reset or time-out requested during the macro takes over from the restarted timer.
    if (remaining >= 0 && !fbResetPending && !fbTimeoutPending)
        fTimeout.start(remaining);
}

void TByteInterpreter::TermCommand(ETermCommand aCommand)
{
    if (OnTermCommand)
        OnTermCommand(this, aCommand);
}

void TByteInterpreter::FlushResult()
{
    // While a value or string term waits, the text stays buffered and leaves together with the
    // value after Complete.
    if (dynamic_cast<const TITermVariable*>(fVariable) || fsResultBuffer.isEmpty())
        return;
    const bool bMonitor = UpdateValueMonitor();
    // The value monitor's handler may clear bMonitor to keep the text out of the text monitor; the
    // buffer is cleared either way.
    if (bMonitor && fbShowInMonitor && OnUpdateTextMonitor)
        OnUpdateTextMonitor(fsResultBuffer, FeDataGrade, fTermColor, fTermBgColor, fTermStyle, false);
    fsResultBuffer.clear();
}

bool TByteInterpreter::UpdateValueMonitor()
{
    bool bMonitor = true;
    if (!OnUpdateValueMonitor)
        return bMonitor;
    // With the variable list on, the first variable is the label and a second one is the value; a
    // third raises EMsg.
    if (!fVariables.empty()) {
        const QString label = fVariables.front()->AsString();
        switch (fVariables.size()) {
        case 1:
            OnUpdateValueMonitor(label, nullptr, bMonitor);
            break;
        case 2:
            OnUpdateValueMonitor(label, fVariables[1].get(), bMonitor);
            break;
        default:
            throw EMsg(QStringLiteral("A label with one value in a sequenz supported only!"), 0x060200,
                       int(fVariables.size()));
        }
    } else if (fbKeyCounterOn) {
        OnUpdateValueMonitor(fsResultBuffer, nullptr, bMonitor);
    }
    return bMonitor;
}

void TByteInterpreter::ClearVariables()
{
    fiValueCount = 1;
    fsValueSeparator = QStringLiteral(",");
    fVariable = nullptr;
    fOwnedTerm.reset();
    fVariables.clear();
    fiTermBytes = 0;
    // Idle: nothing to time out.
    fTimeout.stop();
}

void TByteInterpreter::ResetFormat()
{
    fTermColor = 0;
    fTermBgColor = clNone;
    fTermStyle = fsUnderline;
}

void TByteInterpreter::ApplyFormat(const TITermFormat& aFormat)
{
    fTermColor = aFormat.Color();
    fTermBgColor = aFormat.BgColor();
    fTermStyle = aFormat.Style();
}
