#pragma once
// The text rules of a byte monitor, without widgets: whether sent data is
// shown (echo), where line breaks go between received and sent data and
// before a new command, which colour a grade gets, and the gathering of
// texts of equal colour, background and style into one pending run.
//
// The monitor window sets the options from its check actions and writes
// every run this class hands to it; it decides nothing about the text.
#include "core/ColorUtils.h"
#include "core/DataGrades.h"
#include "views/MonitorInterfaces.h"
#include "views/MonitorTextStore.h"

#include <QString>
#include <QStringView>
#include <cstring>
#include <functional>
#include <utility>
#include <span>
#include <vector>

// The text of a run: characters appended in place, a few at a time, into
// a buffer that keeps its capacity when emptied. A QString would cost an
// out-of-line call and a copy per byte of a pass.
class TMonitorRunText {
public:
    TMonitorRunText() = default;
    explicit TMonitorRunText(QStringView aText) { Append(aText); }

    bool isEmpty() const { return fiSize == 0; }
    qsizetype size() const { return fiSize; }
    qsizetype Capacity() const { return qsizetype(fBuffer.size()); }
    QStringView View() const { return {fBuffer.data(), fiSize}; }
    operator QStringView() const { return View(); }
    QString toString() const { return View().toString(); }

    void Clear() { fiSize = 0; }
    void Swap(TMonitorRunText& o) noexcept
    {
        fBuffer.swap(o.fBuffer);
        std::swap(fiSize, o.fiSize);
    }
    // Drops the first aChars characters.
    void RemoveHead(qsizetype aChars)
    {
        if (fiSize > aChars)
            std::memmove(fBuffer.data(), fBuffer.data() + aChars, size_t(fiSize - aChars) * sizeof(char16_t));
        fiSize -= aChars;
    }
    void Append(char16_t c)
    {
        if (fiSize == qsizetype(fBuffer.size()))
            Grow(1);
        fBuffer[size_t(fiSize++)] = c;
    }
    void Append(QStringView aText)
    {
        const qsizetype n = aText.size();
        if (fiSize + n > qsizetype(fBuffer.size()))
            Grow(n);
        char16_t* d = fBuffer.data() + fiSize;
        const char16_t* s = aText.utf16();
        // The texts of single bytes are short: no call for them.
        switch (n) {
        case 3: d[2] = s[2]; [[fallthrough]];
        case 2: d[1] = s[1]; [[fallthrough]];
        case 1: d[0] = s[0]; [[fallthrough]];
        case 0: break;
        default: std::memcpy(d, s, size_t(n) * sizeof(char16_t));
        }
        fiSize += n;
    }

private:
    void Grow(qsizetype aMore);

    // Its size is the capacity; what it grows by is written before it is read.
    std::vector<char16_t, TNoInitAllocator<char16_t>> fBuffer;
    qsizetype fiSize = 0;
};

// A text to write in one insertion, with its attributes.
struct TMonitorRun {
    TMonitorRunText Text;
    TColor Color = 0;
    TColor BgColor = clNone;
    TFontStyles Style;
};

// Texts in several formats written in one call: each format from its
// Offset up to the next one's (or the end).
struct TMonitorRunFormat {
    qsizetype Offset;
    TColor Color;
    TColor BgColor;
    TFontStyles Style;
};
struct TMonitorRuns {
    QStringView Text;
    std::span<const TMonitorRunFormat> Formats;
};

struct TMonitorTextOptions {
    // Sent data is shown; when off it is dropped and leaves no trace.
    bool ShowEcho = true;
    // CR LF where the grade of the data changes.
    bool NewLineBtwRxTx = false;
    // CR LF before the first shown sent text after a new command.
    bool CrLfBeforeTx = false;
};

// The colours of the grades. A text that comes in the Neutral colour is
// shown in the colour of its grade.
struct TMonitorColors {
    TColor Rx = 0;
    TColor Tx = 0;
    TColor Comment = 0;
    TColor Neutral = 0;
};

class TMonitorTextRules {
public:
    using TWriteRun = std::function<void(const TMonitorRun&)>;
    using TWriteRuns = std::function<void(const TMonitorRuns&)>;

    // aWriteRun receives every run that is complete; the run is emptied
    // when it returns, and it must not call back into this object.
    // aWriteRuns, when given, receives the complete runs of AddRuns in one
    // call each, valid only during the call.
    explicit TMonitorTextRules(TWriteRun aWriteRun, TWriteRuns aWriteRuns = {});

    TMonitorTextOptions Options;
    TMonitorColors Colors;

    // One text of the monitor's Add. With bImmediate the pending run is
    // written at once.
    void Add(QStringView aText, EDataGrade aGrade, TColor aColor, TColor aBgColor, TFontStyles aStyle,
             bool bImmediate)
    {
        // Most texts of a pass continue the pending run: data of the grade
        // before, in its attributes, a byte's text, no line break due.
        if (aGrade == fLastDataGrade && !bImmediate && aText.size() <= 3 && aBgColor == fPending.BgColor &&
            aStyle == fPending.Style && fPending.Text.size() < fiFastLimit &&
            (aColor == Colors.Neutral ? NeutralColor(aGrade, aColor) : aColor) == fPending.Color &&
            (aGrade != edgTxData || (Options.ShowEcho && !(Options.CrLfBeforeTx && fbNewCmd)))) {
            fPending.Text.Append(aText);
            return;
        }
        AddText(aText, aGrade, aColor, aBgColor, aStyle, bImmediate);
    }
    // The texts of IMonitor::AddRuns: the same as an Add of each span's
    // text, but the complete runs among them are written in one call of
    // aWriteRuns; the last stays pending as after those Adds.
    void AddRuns(QStringView aText, std::span<const TMonitorRunSpan> aSpans);
    // Writes the pending run when it holds text.
    void Flush();
    // A pending run that reaches aChars characters is written at once, so
    // that a huge batch cannot pile up in memory; 0: no limit.
    void SetRunLimit(int aChars)
    {
        fiRunLimit = aChars;
        // Room for a text of up to 3 characters below the limit.
        fiFastLimit = aChars > 0 ? aChars - 3 : cNoLimit;
    }

    // A command is about to be sent: with CrLfBeforeTx its first shown
    // sent text starts a new line.
    void NewCmd() { fbNewCmd = true; }
    void ClearNewCmd() { fbNewCmd = false; }
    bool NewCmdPending() const { return fbNewCmd; }

    const TMonitorRun& Pending() const { return fPending; }
    // A state text (port opened, display stopped, ...): bold in the comment
    // colour, written at once and ahead of the pending run.
    TMonitorRun StateRun(const QString& aText) const;

private:
    static constexpr qsizetype cNoLimit = qsizetype(1) << 62;

    TColor NeutralColor(EDataGrade aGrade, TColor aColor) const
    {
        switch (aGrade) {
        case edgRxData: return Colors.Rx;
        case edgTxData: return Colors.Tx;
        case edgComment: return Colors.Comment;
        case edgNone: break;
        }
        return aColor;
    }
    void AddText(QStringView aText, EDataGrade aGrade, TColor aColor, TColor aBgColor, TFontStyles aStyle,
                 bool bImmediate);
    void GradeLineBreak(EDataGrade aGrade);
    void AppendRun(QStringView aText, TColor aColor, TColor aBgColor, TFontStyles aStyle);

    // Writes what fOut holds; with bKeepLast its last run stays, moved to
    // its start.
    void WriteOut(bool bKeepLast);
    // fOut is written in pieces of about this many characters.
    static constexpr qsizetype cOutPiece = 0x10000;

    TWriteRun fWriteRun;
    TWriteRuns fWriteRuns;
    TMonitorRun fPending;
    // The runs that AddRuns gathers; the last one is the pending run.
    TMonitorRunText fOut;
    std::vector<TMonitorRunFormat> fOutFormats;
    EDataGrade fLastDataGrade = edgNone;
    bool fbNewCmd = false;
    int fiRunLimit = 0;
    qsizetype fiFastLimit = cNoLimit;
};
