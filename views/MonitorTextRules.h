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

#include <QString>
#include <functional>

// A text to write in one insertion, with its attributes.
struct TMonitorRun {
    QString Text;
    TColor Color = 0;
    TColor BgColor = clNone;
    TFontStyles Style;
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

    // aWriteRun receives every run that is complete; the run is emptied
    // when it returns, and it must not call back into this object.
    explicit TMonitorTextRules(TWriteRun aWriteRun);

    TMonitorTextOptions Options;
    TMonitorColors Colors;

    // One text of the monitor's Add. With bImmediate the pending run is
    // written at once.
    void Add(QStringView aText, EDataGrade aGrade, TColor aColor, TColor aBgColor, TFontStyles aStyle,
             bool bImmediate);
    // Writes the pending run when it holds text.
    void Flush();
    // A pending run that reaches aChars characters is written at once, so
    // that a huge batch cannot pile up in memory; 0: no limit.
    void SetRunLimit(int aChars) { fiRunLimit = aChars; }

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
    void GradeLineBreak(EDataGrade aGrade);
    void AppendRun(QStringView aText, TColor aColor, TColor aBgColor, TFontStyles aStyle);

    TWriteRun fWriteRun;
    TMonitorRun fPending;
    EDataGrade fLastDataGrade = edgNone;
    bool fbNewCmd = false;
    int fiRunLimit = 0;
};
