#include "views/MonitorTextRules.h"

#include <algorithm>
#include <utility>

void TMonitorRunText::Grow(qsizetype aMore)
{
    fBuffer.resize(std::max({fBuffer.size() * 2, size_t(fiSize + aMore), size_t(256)}));
}

TMonitorTextRules::TMonitorTextRules(TWriteRun aWriteRun, TWriteRuns aWriteRuns)
    : fWriteRun(std::move(aWriteRun)), fWriteRuns(std::move(aWriteRuns))
{
}

void TMonitorTextRules::AddRuns(QStringView aText, std::span<const TMonitorRunSpan> aSpans)
{
    if (!fWriteRuns) {
        for (size_t k = 0; k < aSpans.size(); ++k) {
            const qsizetype end = k + 1 < aSpans.size() ? aSpans[k + 1].Offset : aText.size();
            Add(aText.sliced(aSpans[k].Offset, end - aSpans[k].Offset), aSpans[k].Grade, 0, clNone, aSpans[k].Style,
                false);
        }
        return;
    }
    // The rules of AddText for texts in the neutral colour, with no
    // background and not immediate, where a change of attributes does not
    // write the run but starts a new format in fOut. The pending run leads.
    fOut.Clear();
    fOutFormats.clear();
    fOut.Swap(fPending.Text);
    // The pending run's attributes, kept in registers while the loop runs
    // (written to memory and read back as one, they would stall).
    TColor color = fPending.Color;
    TColor bgColor = fPending.BgColor;
    TFontStyles style = fPending.Style;
    // Whether the last format in fOut is the pending run: a change of
    // attributes ends it, also when no text follows.
    bool open = !fOut.isEmpty();
    if (open)
        fOutFormats.push_back({0, color, bgColor, style});
    const auto append = [&](QStringView aPart) {
        if (aPart.isEmpty())
            return;
        if (!open) {
            fOutFormats.push_back({fOut.size(), color, bgColor, style});
            open = true;
        }
        fOut.Append(aPart);
    };
    // Options and colours stay the same during the call.
    const TMonitorTextOptions options = Options;
    const TMonitorColors colors = Colors;
    const bool neutral = colors.Neutral == 0;
    const qsizetype limit = fiRunLimit;
    EDataGrade lastGrade = fLastDataGrade;
    size_t k = 0;
    if (!options.NewLineBtwRxTx && options.ShowEcho && !(options.CrLfBeforeTx && fbNewCmd) && !aSpans.empty()) {
        // No line break is due and no span is dropped: the text goes out
        // as it came, so it is copied in pieces, not a span at a time, and
        // a span costs only the check of its format.
        const TColor gradeColor[4] = {0, neutral ? colors.Rx : 0, neutral ? colors.Tx : 0,
                                      neutral ? colors.Comment : 0};
        const TMonitorRunSpan* spans = aSpans.data();
        const size_t count = aSpans.size();
        const qsizetype textEnd = aText.size();
        qsizetype copied = spans[0].Offset;   // aText is in fOut up to here
        // Where aText's characters land in fOut, less their offset; it
        // changes only when fOut is written out.
        qsizetype delta = fOut.size() - copied;
        const auto copy = [&](qsizetype aTo) {
            fOut.Append(aText.sliced(copied, aTo - copied));
            copied = aTo;
        };
        // Where the open run starts in fOut.
        qsizetype runStart = open ? fOutFormats.back().Offset : 0;
        const qsizetype runLimit = limit > 0 ? limit : cNoLimit;
        // A format per span at most, and no reallocation inside the loop.
        fOutFormats.reserve(fOutFormats.size() + count);
        for (; k < count; ++k) {
            const TMonitorRunSpan& span = spans[k];
            const qsizetype end = k + 1 < count ? spans[k + 1].Offset : textEnd;
            const unsigned grade = unsigned(span.Grade);
            const TColor spanColor = grade < 4 ? gradeColor[grade] : 0;
            if (spanColor != color || bgColor != clNone || span.Style != style) {
                color = spanColor;
                bgColor = clNone;
                style = span.Style;
                open = false;
            }
            if (end == span.Offset)
                continue;
            if (!open) {
                runStart = span.Offset + delta;
                fOutFormats.push_back({runStart, color, bgColor, style});
                open = true;
            }
            const qsizetype outEnd = end + delta;
            if (outEnd - runStart >= runLimit) {
                copy(end);
                WriteOut(false);
                open = false;
                delta = fOut.size() - copied;
            } else if (outEnd >= cOutPiece && fOutFormats.size() > 1) {
                copy(end);
                WriteOut(open);
                runStart = 0;
                delta = fOut.size() - copied;
            }
        }
        copy(aText.size());
        lastGrade = spans[count - 1].Grade;
    }
    for (; k < aSpans.size(); ++k) {
        const TMonitorRunSpan& span = aSpans[k];
        const qsizetype end = k + 1 < aSpans.size() ? aSpans[k + 1].Offset : aText.size();
        TColor spanColor = 0;
        switch (span.Grade) {
        case edgRxData:
            if (neutral)
                spanColor = colors.Rx;
            if (options.NewLineBtwRxTx && span.Grade != lastGrade)
                append(u"\r\n");
            break;
        case edgTxData:
            if (!options.ShowEcho)
                continue;
            if (neutral)
                spanColor = colors.Tx;
            if (options.CrLfBeforeTx && fbNewCmd) {
                append(u"\r\n");
                fbNewCmd = false;
            } else if (options.NewLineBtwRxTx && span.Grade != lastGrade) {
                append(u"\r\n");
            }
            break;
        case edgComment:
            if (neutral)
                spanColor = colors.Comment;
            break;
        case edgNone:
            break;
        }
        lastGrade = span.Grade;
        if (spanColor != color || bgColor != clNone || span.Style != style) {
            color = spanColor;
            bgColor = clNone;
            style = span.Style;
            open = false;
        }
        append(aText.sliced(span.Offset, end - span.Offset));
        // The run limit counts the pending run, as in AppendRun.
        if (limit > 0 && open && fOut.size() - fOutFormats.back().Offset >= limit) {
            WriteOut(false);
            open = false;
        } else if (fOut.size() >= cOutPiece && fOutFormats.size() > 1) {
            WriteOut(open);
        }
    }
    fLastDataGrade = lastGrade;
    fPending.Color = color;
    fPending.BgColor = bgColor;
    fPending.Style = style;
    WriteOut(open);
    // What is left is the pending run. The other buffer is not kept large:
    // a pass of one format passes through both.
    fOutFormats.clear();
    fOut.Swap(fPending.Text);
    fOut.Clear();
    if (fOut.Capacity() > 2 * cOutPiece)
        fOut = TMonitorRunText();
}

void TMonitorTextRules::WriteOut(bool bKeepLast)
{
    size_t formats = fOutFormats.size();
    qsizetype keep = 0;
    if (bKeepLast && formats > 0) {
        keep = fOut.size() - fOutFormats.back().Offset;
        --formats;
    }
    if (formats > 0)
        fWriteRuns({fOut.View().first(fOut.size() - keep), std::span(fOutFormats.data(), formats)});
    fOutFormats.erase(fOutFormats.begin(), fOutFormats.begin() + std::ptrdiff_t(formats));
    fOut.RemoveHead(fOut.size() - keep);
    if (!fOutFormats.empty())
        fOutFormats.front().Offset = 0;
}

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
