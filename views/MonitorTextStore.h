#pragma once
// The text of a monitor view and its rows, without widgets.
//
// The text is one array of characters in which every line break is one
// "\n"; a position is an index into it, so the plain text of any range is
// a copy of that range. Beside it:
//   - the formats as runs: the position where a run starts and the index
//     of its format in a small table (a byte each, a second byte only once
//     the table outgrows 256 formats);
//   - the start of every line;
//   - the start of every row: lines are cut into rows where they would
//     wrap in a view of the given width (after blanks, else anywhere, and
//     at most cMaxRowChars characters), so row r and the line and column
//     it starts at are found by index and binary search, never by a scan.
// Cutting the head (the trimming of a full monitor) moves the arrays
// down once for a third of their content, constant time per row cut.
#include <QColor>
#include <QString>
#include <QStringView>
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <new>
#include <utility>
#include <vector>

// An allocator whose resize leaves new elements uninitialised: the text is
// grown by a run and written at once.
template <class T>
struct TNoInitAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = TNoInitAllocator<U>;
    };
    TNoInitAllocator() = default;
    template <class U>
    TNoInitAllocator(const TNoInitAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... a)
    {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
};

// The look of a run of text. Invalid colours: the view's text colour and
// no background.
struct TMonitorTextFormat {
    QColor Color;
    QColor Background;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    bool operator==(const TMonitorTextFormat& o) const
    {
        return Color == o.Color && Background == o.Background && Bold == o.Bold && Italic == o.Italic &&
               Underline == o.Underline && StrikeOut == o.StrikeOut;
    }
    // 0 to 3: bold | italic << 1, what the widths of the characters depend on.
    int Style() const { return (Bold ? 1 : 0) | (Italic ? 2 : 0); }
};

// Widths that decide where rows are cut, in 1/64 pixels.
struct TMonitorRowMetrics {
    // Of the characters below 256, per style.
    std::array<std::array<int, 256>, 4> Advance{};
    // Of the others; none: as wide as "x".
    std::function<int(char16_t, int)> WideAdvance;
    qint64 Width = 1 << 30;   // room for a row
    qint64 TabWidth = 0;      // a tab counts a full tab stop
};

// Where a format begins in a text of several formats.
struct TMonitorTextRun {
    qsizetype Offset;
    int Format;
};

class TMonitorTextStore {
public:
    static constexpr int cMaxRowChars = 4096;

    TMonitorTextStore();

    void Clear();
    // Room for aChars characters with a format each, taken from the
    // system only as it is filled.
    void Reserve(int aChars);

    // The format table; indexes stay valid until Clear.
    int FormatIndex(const TMonitorTextFormat& aFormat);
    const TMonitorTextFormat& Format(int aIndex) const { return fFormats[size_t(aIndex)]; }

    // Characters, a line break counting one.
    int Length() const { return int(fText.size()); }
    const char16_t* Data() const { return fText.data(); }
    QString Text(int aFrom, int aTo) const;
    // Format index of the character at aPos (the last one at the end).
    int FormatAt(int aPos) const;
    // Calls aFn(from, to, format) for each run of one format in [aFrom, aTo).
    template <class F>
    void ForEachRun(int aFrom, int aTo, F aFn) const
    {
        if (aFrom >= aTo)
            return;
        for (size_t k = RunIndex(aFrom); k < fRunPos.size() && fRunPos[k] < aTo; ++k) {
            const int end = k + 1 < fRunPos.size() ? std::min(fRunPos[k + 1], aTo) : aTo;
            aFn(std::max(fRunPos[k], aFrom), end, RunFormat(k));
        }
    }

    int RowCount() const { return int(fRows.size()); }
    int RowStart(int aRow) const { return fRows[size_t(aRow)]; }
    // End of the row's text, its line break left out.
    int RowEnd(int aRow) const;
    // The row that holds aPos; a position where a row is cut starts the next.
    int RowOf(int aPos) const;
    // The row continues the line of the row before.
    bool IsSoftRow(int aRow) const { return aRow > 0 && fText[size_t(fRows[size_t(aRow)]) - 1] != u'\n'; }
    int LineCount() const { return int(fLines.size()); }
    int LineStart(int aLine) const { return fLines[size_t(aLine)]; }
    int LineOf(int aPos) const;

    // New widths: every line is cut anew.
    void SetMetrics(const TMonitorRowMetrics& aMetrics);
    const TMonitorRowMetrics& Metrics() const { return fMetrics; }
    void Rewrap();

    // Appends aText in format aFormat. CR LF, CR, LF and the other line
    // break characters each make one "\n"; a CR LF pair split between two
    // appends too.
    void Append(QStringView aText, int aFormat);
    // The same as an Append of each run's text in its format (aRuns by
    // offset, the first at 0), with the rows cut once for all of them.
    void AppendRuns(QStringView aText, std::span<const TMonitorTextRun> aRuns);
    // Replaces [aFrom, aTo) by aText in format aFormat (line breaks as in
    // Append, each CR LF one). Only the lines it touches are cut anew.
    void Replace(int aFrom, int aTo, QStringView aText, int aFormat);
    // Deletes the text before aPos; returns the rows removed (a row cut
    // inside stays, as the first).
    int RemoveHead(int aPos);
    // Gives each format in [aFrom, aTo) the one aChange makes of it.
    void ChangeFormats(int aFrom, int aTo, const std::function<TMonitorTextFormat(const TMonitorTextFormat&)>& aChange);

private:
    // The row being cut; positions are absolute, widths in 1/64 pixels.
    struct TRowState {
        int RowStart = 0;
        int RowChars = 0;
        qint64 RowX = 0;
        bool HasBreak = false;
        int BreakAt = 0;
        qint64 BreakX = 0;
        bool PendingBlank = false;

        // A character that is no blank comes at i.
        void EndBlanks(int i)
        {
            if (PendingBlank) {
                HasBreak = true;
                BreakAt = i;
                BreakX = RowX;
                PendingBlank = false;
            }
        }
        // The row is full before i, whose character is aW wide: after its
        // last blanks, as a wrapped line breaks, where that character fits
        // the new row; else at i (a word too long for a row of its own is
        // cut where it reaches the edge).
        void Cut(int i, qint64 aW, qint64 aWidth, std::vector<int>& aRows)
        {
            if (HasBreak && BreakAt > RowStart && RowX - BreakX + aW <= aWidth) {
                aRows.push_back(BreakAt);
                RowX -= BreakX;
                RowChars = i - BreakAt;
                RowStart = BreakAt;
            } else {
                aRows.push_back(i);
                RowX = 0;
                RowChars = 0;
                RowStart = i;
            }
            HasBreak = false;
        }
    };

    size_t RunIndex(int aPos) const;
    int RunFormat(size_t k) const { return fRunFmt[k] | (fRunFmtHigh.empty() ? 0 : fRunFmtHigh[k] << 8); }
    void PushRun(int aPos, int aFormat);
    // A run from aPos on, at the end of the runs.
    void AddRun(int aPos, int aFormat)
    {
        // Mostly a new run after one that holds text, of a format below 256.
        if (fRunPos.back() < aPos && aFormat <= 0xFF && fRunFmtHigh.empty()) {
            if (fRunFmt.back() != aFormat) {
                fRunPos.push_back(aPos);
                fRunFmt.push_back(uint8_t(aFormat));
            }
            return;
        }
        AddRunAnew(aPos, aFormat);
    }
    void AddRunAnew(int aPos, int aFormat);
    void RebuildRuns(std::vector<int>& aPos, std::vector<int>& aFormats);

    int Advance(char16_t u, int aStyle) const
    {
        if (u < 256)
            return fMetrics.Advance[size_t(aStyle)][u];
        return fMetrics.WideAdvance ? fMetrics.WideAdvance(u, aStyle) : fMetrics.Advance[size_t(aStyle)]['x'];
    }
    // What cutting a run of one style needs, read once for the run.
    struct TRunMetrics {
        const int* Advance;   // of the characters below 256
        const uint8_t* Even;  // see fEven
        int EvenAdvance;
        int Style;
        qint64 Width;
        qint64 TabWidth;
        const std::array<char16_t, 4>* EvenRanges;  // see fEvenRanges
    };
    TRunMetrics RunMetrics(int aStyle) const
    {
        const size_t k = size_t(aStyle);
        return {fMetrics.Advance[k].data(), fEven[k].data(), fEvenAdvance[k], aStyle, fMetrics.Width,
                fMetrics.TabWidth, fEvenRanges[k][0] ? &fEvenRanges[k] : nullptr};
    }
    // The end of the characters as wide as "x" from p on, up to aEnd.
    static const char16_t* EvenEnd(const char16_t* p, const char16_t* aEnd, const TRunMetrics& m);
    int Advance(char16_t u, const TRunMetrics& m) const
    {
        return u < 256 ? m.Advance[u] : Advance(u, m.Style);
    }
    // One character at position i; a cut goes to aRows.
    void Feed(TRowState& s, char16_t u, int i, const TRunMetrics& m, std::vector<int>& aRows) const;
    // The characters [i, aEnd), all as wide as "x", a row at a time.
    void FeedEven(TRowState& s, const char16_t* p, int i, int aEnd, const TRunMetrics& m,
                  std::vector<int>& aRows) const;
    static void TakeEven(TRowState& s, const char16_t* p, int i, int aEnd, qint64 w);
    // Cuts [aFrom, aTo) (no line breaks inside) from state s on.
    void Cut(TRowState& s, int aFrom, int aTo, std::vector<int>& aRows) const;
    // Cuts the lines of [aFrom, aTo) (aFrom a line start, aTo a line end or
    // the end) into row starts.
    TRowState CutLines(int aFrom, int aTo, std::vector<int>& aRows) const;
    // The same from row state s on, aFrom inside a row; [aLine, aLineEnd)
    // are the line starts in (aFrom, aTo].
    TRowState CutOn(TRowState s, int aFrom, int aTo, const int* aLine, const int* aLineEnd,
                    std::vector<int>& aRows) const;

    std::vector<char16_t, TNoInitAllocator<char16_t>> fText;
    std::vector<int> fRunPos;
    std::vector<uint8_t> fRunFmt;
    std::vector<uint8_t> fRunFmtHigh;
    std::vector<int> fLines;
    std::vector<int> fRows;
    std::vector<TMonitorTextFormat> fFormats;
    std::vector<uint8_t> fStyles;
    bool fbOneStyle = true;  // all formats have the style of the first
    int fiLastFormat = 0;

    TMonitorRowMetrics fMetrics;
    // Per style: the characters below 256 that are neither tabs nor line
    // breaks and as wide as "x" (all of them in a fixed-pitch font), whose
    // rows are cut by arithmetic; none while "x" has no width.
    std::array<std::array<uint8_t, 256>, 4> fEven{};
    std::array<int, 4> fEvenAdvance{};
    // Per style: the two longest ranges of even characters, each as its
    // first and its count - 1, that long stretches of them are tested
    // against without the table (a first of 0: none).
    std::array<std::array<char16_t, 4>, 4> fEvenRanges{};
    TRowState fEnd;        // the last row
    bool fbLastCR = false; // the last append ended with a lone CR
    std::vector<int> fCutRows;
    std::vector<int> fDropped;  // an append's LFs of CR LF pairs, by offset
};

// The line break characters a monitor text may hold, CR aside.
inline bool IsMonitorLineBreak(char16_t c)
{
    return c == u'\n' || c == 0x2028 || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1;
}
