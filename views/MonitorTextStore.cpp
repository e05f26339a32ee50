#include "views/MonitorTextStore.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

inline bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// The first of the characters [i, n) in neither [a, a + aSpan] nor
// [b, b + bSpan], else n; eight at a time where vectors are at hand.
inline int FirstOutside(const char16_t* p, int i, int n, char16_t a, char16_t aSpan, char16_t b, char16_t bSpan)
{
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi16(short(a)), vaSpan = _mm_set1_epi16(short(aSpan));
    const __m128i vb = _mm_set1_epi16(short(b)), vbSpan = _mm_set1_epi16(short(bSpan));
    const __m128i zero = _mm_setzero_si128();
    for (; n - i >= 8; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        // c - a above aSpan leaves something after a saturating subtraction.
        const __m128i inA = _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(v, va), vaSpan), zero);
        const __m128i inB = _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(v, vb), vbSpan), zero);
        const unsigned outside = ~unsigned(_mm_movemask_epi8(_mm_or_si128(inA, inB))) & 0xFFFFu;
        if (outside)
            return i + __builtin_ctz(outside) / 2;
    }
#endif
    while (i < n && (char16_t(p[i] - a) <= aSpan || char16_t(p[i] - b) <= bSpan))
        ++i;
    return i;
}

// The last blank of the characters [i, e), else i - 1; eight at a time,
// from the end, where vectors are at hand.
inline int LastBlank(const char16_t* p, int i, int e)
{
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi16(short(u' ')), tab = _mm_set1_epi16(short(u'\t'));
    for (; e - i >= 8; e -= 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + e - 8));
        const unsigned blank =
            unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, space), _mm_cmpeq_epi16(v, tab))));
        if (blank)
            return e - 8 + (31 - __builtin_clz(blank)) / 2;
    }
#endif
    while (e > i && !IsBlank(p[e - 1]))
        --e;
    return e - 1;
}

// Copies p[j] to d[j + aShift] from j = i on, up to the first character
// that may be a line break, and returns where that is, else n: CR, LF, the
// other line breaks and a few characters that are none, those at most CR
// or from U+2028 on. Vectors may write up to seven characters more, below
// d[n + aShift].
inline int CopyToMayBreak(char16_t* d, int aShift, const char16_t* p, int i, int n)
{
    constexpr char16_t from = 0x0E, span = 0x2027 - 0x0E;
#if defined(__SSE2__)
    const __m128i vFrom = _mm_set1_epi16(short(from)), vSpan = _mm_set1_epi16(short(span));
    const __m128i zero = _mm_setzero_si128();
    for (; n - i >= 8; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + aShift), v);
        const __m128i in = _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(v, vFrom), vSpan), zero);
        const unsigned outside = ~unsigned(_mm_movemask_epi8(in)) & 0xFFFFu;
        if (outside)
            return i + __builtin_ctz(outside) / 2;
    }
#endif
    for (; i < n && char16_t(p[i] - from) <= span; ++i)
        d[i + aShift] = p[i];
    return i;
}

// aText with every line break one "\n".
std::u16string WithBreaks(QStringView aText)
{
    std::u16string t;
    t.reserve(size_t(aText.size()));
    const qsizetype n = aText.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = aText[i].unicode();
        if (c == u'\r') {
            if (i + 1 < n && aText[i + 1] == u'\n')
                ++i;
            t += u'\n';
        } else {
            t += IsMonitorLineBreak(c) ? u'\n' : c;
        }
    }
    return t;
}

}  // namespace

TMonitorTextStore::TMonitorTextStore()
{
    fFormats.push_back(TMonitorTextFormat());
    fStyles.push_back(0);
    Clear();
}

void TMonitorTextStore::Clear()
{
    fText.clear();
    fRunPos.assign(1, 0);
    fRunFmt.assign(1, 0);
    fRunFmtHigh.clear();
    fLines.assign(1, 0);
    fRows.assign(1, 0);
    fEnd = TRowState{};
    fbLastCR = false;
}

void TMonitorTextStore::Reserve(int aChars)
{
    fText.reserve(size_t(aChars));
    fRunPos.reserve(size_t(aChars));
    fRunFmt.reserve(size_t(aChars));
}

int TMonitorTextStore::FormatIndex(const TMonitorTextFormat& aFormat)
{
    // Data alternates between a few formats; the table only grows.
    if (fFormats[size_t(fiLastFormat)] == aFormat)
        return fiLastFormat;
    for (size_t k = 0; k < fFormats.size(); ++k) {
        if (fFormats[k] == aFormat) {
            fiLastFormat = int(k);
            return fiLastFormat;
        }
    }
    fFormats.push_back(aFormat);
    fStyles.push_back(uint8_t(aFormat.Style()));
    fbOneStyle = fbOneStyle && fStyles.back() == fStyles.front();
    fiLastFormat = int(fFormats.size()) - 1;
    return fiLastFormat;
}

QString TMonitorTextStore::Text(int aFrom, int aTo) const
{
    aFrom = std::clamp(aFrom, 0, Length());
    aTo = std::clamp(aTo, aFrom, Length());
    return QString(reinterpret_cast<const QChar*>(fText.data() + aFrom), aTo - aFrom);
}

size_t TMonitorTextStore::RunIndex(int aPos) const
{
    const auto it = std::upper_bound(fRunPos.begin(), fRunPos.end(), aPos);
    return it == fRunPos.begin() ? 0 : size_t(it - fRunPos.begin()) - 1;
}

int TMonitorTextStore::FormatAt(int aPos) const
{
    return RunFormat(RunIndex(std::min(aPos, Length() - 1)));
}

int TMonitorTextStore::RowEnd(int aRow) const
{
    if (aRow + 1 >= RowCount())
        return Length();
    return IsSoftRow(aRow + 1) ? RowStart(aRow + 1) : RowStart(aRow + 1) - 1;
}

int TMonitorTextStore::RowOf(int aPos) const
{
    const auto it = std::upper_bound(fRows.begin(), fRows.end(), aPos);
    return it == fRows.begin() ? 0 : int(it - fRows.begin()) - 1;
}

int TMonitorTextStore::LineOf(int aPos) const
{
    const auto it = std::upper_bound(fLines.begin(), fLines.end(), aPos);
    return it == fLines.begin() ? 0 : int(it - fLines.begin()) - 1;
}

// ---- runs ------------------------------------------------------------------

void TMonitorTextStore::PushRun(int aPos, int aFormat)
{
    fRunPos.push_back(aPos);
    fRunFmt.push_back(uint8_t(aFormat & 0xFF));
    if (aFormat > 0xFF && fRunFmtHigh.empty())
        fRunFmtHigh.assign(fRunFmt.size() - 1, 0);
    if (!fRunFmtHigh.empty())
        fRunFmtHigh.push_back(uint8_t(aFormat >> 8));
}

void TMonitorTextStore::AddRunAnew(int aPos, int aFormat)
{
    if (fRunPos.back() >= aPos) {
        // The last run holds no text: it takes the new format.
        fRunPos.pop_back();
        fRunFmt.pop_back();
        if (!fRunFmtHigh.empty())
            fRunFmtHigh.pop_back();
        if (!fRunPos.empty() && RunFormat(fRunPos.size() - 1) == aFormat)
            return;
        PushRun(aPos, aFormat);
        return;
    }
    if (RunFormat(fRunPos.size() - 1) != aFormat)
        PushRun(aPos, aFormat);
}

void TMonitorTextStore::RebuildRuns(std::vector<int>& aPos, std::vector<int>& aFormats)
{
    // Runs that hold no text go, equal neighbours join.
    fRunPos.clear();
    fRunFmt.clear();
    fRunFmtHigh.clear();
    for (size_t k = 0; k < aPos.size(); ++k) {
        if (k + 1 < aPos.size() && aPos[k + 1] <= aPos[k])
            continue;
        if (!fRunPos.empty() && RunFormat(fRunPos.size() - 1) == aFormats[k])
            continue;
        PushRun(fRunPos.empty() ? 0 : aPos[k], aFormats[k]);
    }
    if (fRunPos.empty())
        PushRun(0, 0);
}

void TMonitorTextStore::ChangeFormats(int aFrom, int aTo,
                                      const std::function<TMonitorTextFormat(const TMonitorTextFormat&)>& aChange)
{
    aFrom = std::clamp(aFrom, 0, Length());
    aTo = std::clamp(aTo, aFrom, Length());
    if (aFrom == aTo)
        return;
    std::vector<int> pos, formats;
    for (size_t k = 0; k < fRunPos.size() && fRunPos[k] < aFrom; ++k) {
        pos.push_back(fRunPos[k]);
        formats.push_back(RunFormat(k));
    }
    ForEachRun(aFrom, aTo, [&](int aRunFrom, int, int aFormat) {
        pos.push_back(aRunFrom);
        formats.push_back(FormatIndex(aChange(Format(aFormat))));
    });
    if (aTo < Length()) {
        pos.push_back(aTo);
        formats.push_back(FormatAt(aTo));
        for (size_t k = RunIndex(aTo) + 1; k < fRunPos.size(); ++k) {
            pos.push_back(fRunPos[k]);
            formats.push_back(RunFormat(k));
        }
    }
    RebuildRuns(pos, formats);
}

// ---- rows ------------------------------------------------------------------

const char16_t* TMonitorTextStore::EvenEnd(const char16_t* p, const char16_t* aEnd, const TRunMetrics& m)
{
    if (m.EvenRanges) {
        const auto& r = *m.EvenRanges;
        p += FirstOutside(p, 0, int(aEnd - p), r[0], r[1], r[2], r[3]);
    }
    while (p < aEnd && *p < 256 && m.Even[*p])
        ++p;
    return p;
}

inline void TMonitorTextStore::Feed(TRowState& s, char16_t u, int i, const TRunMetrics& m, std::vector<int>& aRows) const
{
    if (IsBlank(u)) {
        // Blanks may hang over the edge.
        if (s.RowChars >= cMaxRowChars) {
            aRows.push_back(i);
            s = TRowState{i};
        }
        s.RowX += u == u'\t' ? m.TabWidth : Advance(u, m);
        ++s.RowChars;
        s.PendingBlank = true;
        return;
    }
    s.EndBlanks(i);
    const int w = Advance(u, m);
    if ((s.RowX + w > m.Width || s.RowChars >= cMaxRowChars) && s.RowChars > 0) {
        s.Cut(i, w, m.Width, aRows);
    }
    s.RowX += w;
    ++s.RowChars;
}

// As Feed would take the characters [i, aEnd), none of them cut: only the
// last end of blanks in them counts, found from the end.
inline void TMonitorTextStore::TakeEven(TRowState& s, const char16_t* p, int i, int aEnd, qint64 w)
{
    if (i >= aEnd)
        return;
    int k = aEnd;
    while (k > i && IsBlank(p[k - 1]))
        --k;
    if (k > i) {
        // [b, k) is the last stretch without blanks.
        const int b = LastBlank(p, i, k - 1) + 1;
        if (b > i || s.PendingBlank) {
            s.HasBreak = true;
            s.BreakAt = b;
            s.BreakX = s.RowX + (b - i) * w;
        }
        s.PendingBlank = k < aEnd;
    } else {
        s.PendingBlank = true;
    }
    s.RowX += (aEnd - i) * w;
    s.RowChars += aEnd - i;
}

// Inlined: the row being cut stays in registers.
Q_ALWAYS_INLINE void TMonitorTextStore::FeedEven(TRowState& s, const char16_t* p, int i, int aEnd,
                                                 const TRunMetrics& m, std::vector<int>& aRows) const
{
    const qint64 w = m.EvenAdvance;
    while (i < aEnd) {
        // Where a character that is no blank no longer fits (the first of
        // a row always does); blanks may hang over the edge.
        const qint64 room = m.Width - s.RowX;
        qint64 fit = room >= w ? room / w : 0;
        if (s.RowChars == 0)
            fit = std::max<qint64>(fit, 1);
        int q = int(std::min<qint64>(i + fit, aEnd));
        while (q < aEnd && IsBlank(p[q]))
            ++q;
        if (s.RowChars + (q - i) >= cMaxRowChars) {
            // A row that reaches the most characters: one by one.
            for (const int e = std::min(q + 1, aEnd); i < e; ++i)
                Feed(s, p[i], i, m, aRows);
            continue;
        }
        if (q >= aEnd) {
            TakeEven(s, p, i, aEnd, w);
            return;
        }
        TakeEven(s, p, i, q, w);
        // Character q starts a new row, as in Feed.
        s.EndBlanks(q);
        s.Cut(q, w, m.Width, aRows);
        s.RowX += w;
        ++s.RowChars;
        i = q + 1;
    }
}

void TMonitorTextStore::Cut(TRowState& s, int aFrom, int aTo, std::vector<int>& aRows) const
{
    // Widths depend on the style only: runs of one style (colours
    // alternating a character at a time) are cut as one, all of them
    // while every format has the same.
    for (size_t k = fbOneStyle ? 0 : RunIndex(aFrom); aFrom < aTo;) {
        int style = fStyles.front();
        int end = aTo;
        if (!fbOneStyle) {
            style = fStyles[size_t(RunFormat(k))];
            while (++k < fRunPos.size() && fRunPos[k] < aTo && fStyles[size_t(RunFormat(k))] == style) {
            }
            end = k < fRunPos.size() ? std::min(fRunPos[k], aTo) : aTo;
        }
        const TRunMetrics m = RunMetrics(style);
        const char16_t* p = fText.data();
        TRowState row = s;   // a local the loop keeps in registers
        for (int i = aFrom; i < end;) {
            const int j = int(EvenEnd(p + i, p + end, m) - p);
            FeedEven(row, p, i, j, m, aRows);
            if (j < end)
                Feed(row, p[j], j, m, aRows);
            i = j + 1;
        }
        s = row;
        aFrom = end;
    }
}

TMonitorTextStore::TRowState TMonitorTextStore::CutLines(int aFrom, int aTo, std::vector<int>& aRows) const
{
    aRows.push_back(aFrom);
    const int* lines = fLines.data();
    const int* first = std::upper_bound(lines, lines + fLines.size(), aFrom);
    const int* last = std::upper_bound(first, lines + fLines.size(), aTo);
    return CutOn(TRowState{aFrom}, aFrom, aTo, first, last, aRows);
}

TMonitorTextStore::TRowState TMonitorTextStore::CutOn(TRowState s, int aFrom, int aTo, const int* aLine,
                                                      const int* aLineEnd, std::vector<int>& aRows) const
{
    int i = aFrom;
    for (; aLine < aLineEnd; ++aLine) {
        Cut(s, i, *aLine - 1, aRows);
        i = *aLine;
        if (i < aTo || i == Length())
            aRows.push_back(i);
        s = TRowState{i};
    }
    if (i < aTo)
        Cut(s, i, aTo, aRows);
    return s;
}

void TMonitorTextStore::SetMetrics(const TMonitorRowMetrics& aMetrics)
{
    fMetrics = aMetrics;
    for (size_t k = 0; k < fEven.size(); ++k) {
        const int w = fMetrics.Advance[k]['x'];
        fEvenAdvance[k] = w;
        for (int c = 0; c < 256; ++c)
            fEven[k][size_t(c)] = w > 0 && fMetrics.Advance[k][size_t(c)] == w && c != u'\t' && c != u'\r' &&
                                  !IsMonitorLineBreak(char16_t(c));
        // The two longest stretches of even characters (the first from 1 on).
        std::array<char16_t, 4>& r = fEvenRanges[k];
        r = {};
        int longest = 0, second = 0;
        for (int c = 1; c < 256;) {
            if (!fEven[k][size_t(c)]) {
                ++c;
                continue;
            }
            int e = c;
            while (e < 256 && fEven[k][size_t(e)])
                ++e;
            const int count = e - c;
            if (count > longest) {
                r[2] = r[0], r[3] = r[1], second = longest;
                r[0] = char16_t(c), r[1] = char16_t(count - 1), longest = count;
            } else if (count > second) {
                r[2] = char16_t(c), r[3] = char16_t(count - 1), second = count;
            }
            c = e;
        }
        if (second == 0)
            r[2] = r[0], r[3] = r[1];
    }
    Rewrap();
}

void TMonitorTextStore::Rewrap()
{
    fRows.clear();
    fEnd = CutLines(0, Length(), fRows);
}

// ---- writing ---------------------------------------------------------------

void TMonitorTextStore::Append(QStringView aText, int aFormat)
{
    const TMonitorTextRun run {0, aFormat};
    AppendRuns(aText, {&run, 1});
}

void TMonitorTextStore::AppendRuns(QStringView aText, std::span<const TMonitorTextRun> aRuns)
{
    const char16_t* p = reinterpret_cast<const char16_t*>(aText.data());
    const int n = int(aText.size());
    if (n == 0)
        return;
    int i = 0;
    if (fbLastCR && p[0] == u'\n')
        i = 1;   // the LF of a CR LF pair split between two appends
    fbLastCR = false;
    if (i >= n || aRuns.empty())
        return;
    // The text and its lines first: the stretches between line breaks are
    // copied whole. A CR LF pair becomes one character.
    const int start = Length();
    fText.resize(size_t(start + n - i));
    char16_t* const base = fText.data();
    const size_t firstLine = fLines.size();
    fDropped.clear();
    int shift = start - i;   // from p[j] to base[j + shift]
    for (int j = CopyToMayBreak(base, shift, p, i, n); j < n; j = CopyToMayBreak(base, shift, p, j + 1, n)) {
        const char16_t c = p[j];
        if (c != u'\r' && !IsMonitorLineBreak(c)) {
            base[j + shift] = c;
            continue;
        }
        base[j + shift] = u'\n';
        fLines.push_back(j + shift + 1);
        if (c == u'\r') {
            if (j + 1 < n && p[j + 1] == u'\n') {
                fDropped.push_back(++j);
                --shift;
            } else if (j + 1 == n) {
                fbLastCR = true;
            }
        }
    }
    const int at = n + shift;
    fText.resize(size_t(at));

    // The runs, each only where it starts; one that starts at the LF of a
    // CR LF pair starts after it, one left empty goes.
    // Locals: the runs' arrays written below might be taken to alias them.
    const int* const droppedBegin = fDropped.data();
    const int* const droppedEnd = droppedBegin + fDropped.size();
    const int* dropped = droppedBegin;
    const TMonitorTextRun* const runs = aRuns.data();
    const size_t count = aRuns.size();
    shift = start - i;
    // Where the run k starts in the text, -1 if it holds none.
    auto place = [=, &dropped](size_t k) {
        const int end = k + 1 < count ? int(runs[k + 1].Offset) : n;
        int src = std::max(int(runs[k].Offset), i);
        if (dropped == droppedEnd)
            return src < end ? src + shift - int(droppedEnd - droppedBegin) : -1;
        while (dropped < droppedEnd && *dropped < src)
            ++dropped;
        // Runs may start at the same offset: the LF stays where it is.
        const bool atLF = dropped < droppedEnd && *dropped == src;
        src += atLF;
        return src < end ? src + shift - int(dropped - droppedBegin) - atLF : -1;
    };
    const int firstAt = place(0);
    if (firstAt >= 0)
        AddRun(firstAt, aRuns[0].Format);
    size_t k = 1;
    if (fRunFmtHigh.empty() && count > 1 && (firstAt >= 0 || fRunPos.back() < start)) {
        // The runs after the first start after the last one: only the
        // format is compared, and they are written without a check of
        // room each.
        size_t m = fRunPos.size();
        fRunPos.resize(m + count);
        fRunFmt.resize(m + count);
        int* pos = fRunPos.data();
        uint8_t* fmt = fRunFmt.data();
        int last = fmt[m - 1];
        for (; k < count; ++k) {
            const int format = runs[k].Format;
            if (format > 0xFF)
                break;
            const int runAt = place(k);
            if (runAt >= 0 && format != last) {
                pos[m] = runAt;
                fmt[m] = uint8_t(format);
                ++m;
                last = format;
            }
        }
        fRunPos.resize(m);
        fRunFmt.resize(m);
    }
    for (; k < count; ++k) {
        const int runAt = place(k);
        if (runAt >= 0)
            AddRun(runAt, aRuns[k].Format);
    }
    const int* lines = fLines.data();
    fEnd = CutOn(fEnd, start, at, lines + firstLine, lines + fLines.size(), fRows);
}

void TMonitorTextStore::Replace(int aFrom, int aTo, QStringView aText, int aFormat)
{
    aFrom = std::clamp(aFrom, 0, Length());
    aTo = std::clamp(aTo, aFrom, Length());
    const std::u16string t = WithBreaks(aText);
    if (t.empty() && aFrom == aTo)
        return;
    fbLastCR = false;
    const int added = int(t.size());
    const int delta = added - (aTo - aFrom);

    // The lines the edit touches, and their rows.
    const int firstLine = LineOf(aFrom);
    const int lastLine = LineOf(aTo);
    const int start = fLines[size_t(firstLine)];
    const int oldEnd = lastLine + 1 < LineCount() ? fLines[size_t(lastLine) + 1] : Length();
    const size_t r0 = size_t(std::lower_bound(fRows.begin(), fRows.end(), start) - fRows.begin());
    const size_t r1 = oldEnd < Length() ? size_t(std::lower_bound(fRows.begin(), fRows.end(), oldEnd) - fRows.begin())
                                        : fRows.size();

    // Runs: those before, the text put in, the rest moved.
    std::vector<int> pos, formats;
    const int after = aTo < Length() ? FormatAt(aTo) : -1;
    for (size_t k = 0; k < fRunPos.size() && fRunPos[k] < aFrom; ++k) {
        pos.push_back(fRunPos[k]);
        formats.push_back(RunFormat(k));
    }
    if (added > 0) {
        pos.push_back(aFrom);
        formats.push_back(aFormat);
    }
    if (after >= 0) {
        pos.push_back(aFrom + added);
        formats.push_back(after);
        for (size_t k = RunIndex(aTo) + 1; k < fRunPos.size(); ++k) {
            pos.push_back(fRunPos[k] + delta);
            formats.push_back(RunFormat(k));
        }
    }

    // The text.
    fText.erase(fText.begin() + aFrom, fText.begin() + aTo);
    fText.insert(fText.begin() + aFrom, t.begin(), t.end());
    RebuildRuns(pos, formats);

    // Lines: those cut out go, those put in come, those after move.
    {
        std::vector<int> lines(fLines.begin(), fLines.begin() + firstLine + 1);
        for (int k = 0; k < added; ++k)
            if (t[size_t(k)] == u'\n')
                lines.push_back(aFrom + k + 1);
        for (size_t k = size_t(lastLine) + 1; k < fLines.size(); ++k)
            lines.push_back(fLines[k] + delta);
        fLines.swap(lines);
    }

    // Rows: the touched lines cut anew, those after moved.
    fCutRows.clear();
    const TRowState s = CutLines(start, oldEnd + delta, fCutRows);
    std::vector<int> rows;
    rows.reserve(fRows.size() - (r1 - r0) + fCutRows.size());
    rows.insert(rows.end(), fRows.begin(), fRows.begin() + std::ptrdiff_t(r0));
    rows.insert(rows.end(), fCutRows.begin(), fCutRows.end());
    for (size_t k = r1; k < fRows.size(); ++k)
        rows.push_back(fRows[k] + delta);
    fRows.swap(rows);
    if (oldEnd + delta == Length()) {
        fEnd = s;
    } else {
        // The last row moved with the text before it.
        fEnd.RowStart += delta;
        fEnd.BreakAt += delta;
    }
}

int TMonitorTextStore::RemoveHead(int aPos)
{
    aPos = std::clamp(aPos, 0, Length());
    if (aPos == 0)
        return 0;
    const int row = RowOf(aPos);
    // The positions from aFirst on move down and are counted from aPos,
    // in one pass; the first becomes 0.
    auto cutFront = [aPos](std::vector<int>& v, size_t aFirst) {
        const size_t left = v.size() - aFirst;
        int* const to = v.data();
        const int* const from = to + aFirst;
        for (size_t k = 0; k < left; ++k)
            to[k] = from[k] - aPos;
        to[0] = 0;
        v.resize(left);
    };
    const size_t run = RunIndex(aPos);
    fRunFmt.erase(fRunFmt.begin(), fRunFmt.begin() + std::ptrdiff_t(run));
    if (!fRunFmtHigh.empty())
        fRunFmtHigh.erase(fRunFmtHigh.begin(), fRunFmtHigh.begin() + std::ptrdiff_t(run));
    cutFront(fRunPos, run);
    cutFront(fLines, size_t(LineOf(aPos)));
    cutFront(fRows, size_t(row));
    fText.erase(fText.begin(), fText.begin() + aPos);

    if (fEnd.RowStart < aPos) {
        // The last row was cut inside: it is measured anew.
        fEnd = TRowState{};
        Cut(fEnd, 0, Length(), fRows);
    } else {
        fEnd.RowStart -= aPos;
        fEnd.BreakAt -= aPos;
    }
    return row;
}
