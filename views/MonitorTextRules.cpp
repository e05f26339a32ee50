#include "views/MonitorTextRules.h"

#include <algorithm>
#include <utility>

void TMonitorRunText::Grow(qsizetype aMore)
{
    fBuffer.resize(std::max({fBuffer.size() * 2, size_t(fiSize + aMore), size_t(256)}));
}

TMonitorTextRules::TMonitorTextRules(TWriteRun aWriteRun) : fWriteRun(std::move(aWriteRun)) {}

void TMonitorTextRules::AddText(QStringView aText, EDataGrade aGrade, TColor aColor, TColor aBgColor,
                            TFontStyles aStyle, bool bImmediate)
{
    TColor color = aColor;
    const bool neutral = aColor == Colors.Neutral;
    switch (aGrade) {
    case edgRxData:
        if (neutral)
            color = Colors.Rx;
        GradeLineBreak(aGrade);
        break;
    case edgTxData:
        // Not even the last grade notices a hidden echo.
        if (!Options.ShowEcho)
            return;
        if (neutral)
            color = Colors.Tx;
        if (Options.CrLfBeforeTx && fbNewCmd) {
            fPending.Text.Append(u"\r\n");
            fbNewCmd = false;
        } else {
            GradeLineBreak(aGrade);
        }
        break;
    case edgComment:
        if (neutral)
            color = Colors.Comment;
        break;
    case edgNone:
        break;
    }
    fLastDataGrade = aGrade;
    AppendRun(aText, color, aBgColor, aStyle);
    if (bImmediate)
        Flush();
}

void TMonitorTextRules::GradeLineBreak(EDataGrade aGrade)
{
    // The break belongs to the text before it and takes its attributes.
    if (Options.NewLineBtwRxTx && aGrade != fLastDataGrade)
        fPending.Text.Append(u"\r\n");
}

void TMonitorTextRules::AppendRun(QStringView aText, TColor aColor, TColor aBgColor, TFontStyles aStyle)
{
    if (aColor != fPending.Color || aBgColor != fPending.BgColor || aStyle != fPending.Style) {
        Flush();
        fPending.Color = aColor;
        fPending.BgColor = aBgColor;
        fPending.Style = aStyle;
    }
    fPending.Text.Append(QStringView(aText));
    if (fiRunLimit > 0 && fPending.Text.size() >= fiRunLimit)
        Flush();
}

void TMonitorTextRules::Flush()
{
    if (fPending.Text.isEmpty())
        return;
    fWriteRun(fPending);
    // Keeps its capacity for the next run.
    fPending.Text.Clear();
}

TMonitorRun TMonitorTextRules::StateRun(const QString& aText) const
{
    return {TMonitorRunText(aText), Colors.Comment, clNone, fsBold};
}
