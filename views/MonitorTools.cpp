/*
 * Holds the monitors' find and selection-caption logic on plain strings. Forward find is a bounded
 * call to indexOf. Backward find reverses both texts once and then makes a single forward search.
 * The caption sums the UTF-16 code units of the selection, or of its decoded hex text, and shows
 * the full text only for short selections.
 */
#include "views/MonitorTools.h"

#include "core/DataUtils.h"
#include "core/Format.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>

namespace {

// Adds up the UTF-16 code units, so "AB" gives 65 + 66 = 131; the 64-bit total leaves room for
// long selections.
qint64 CharSum(const QString& aText)
{
    qint64 sum = 0;
    for (QChar c : aText)
        sum += c.unicode();
    return sum;
}

} // namespace

int MonitorFindNext(QStringView aText, int aFrom, QStringView aWhat)
{
    // aFrom equal to the text's size is allowed and simply finds nothing.
    if (aWhat.isEmpty() || aFrom < 0 || aFrom > aText.size())
        return -1;
    return int(aText.indexOf(aWhat, aFrom));
}

int MonitorFindPrevious(QStringView aText, int aEnd, QStringView aWhat)
{
    const int n = int(aWhat.size());
    aEnd = qMin(aEnd, int(aText.size()));
    if (n == 0 || aEnd < n)
        return -1;
    // The last match that ends by aEnd decides how far the window grows;
    // the window's first match is then the answer.
    const std::u16string reversed(std::make_reverse_iterator(aWhat.utf16() + n),
                                  std::make_reverse_iterator(aWhat.utf16()));
    const auto from = std::make_reverse_iterator(aText.utf16() + aEnd);
    const auto to = std::make_reverse_iterator(aText.utf16());
    const auto hit =
        std::search(from, to, std::boyer_moore_horspool_searcher(reversed.begin(), reversed.end()));
    if (hit == to)
        return -1;
    // hit - from counts code units back from aEnd to the match's end. Example: text "abcaxx", aEnd
    // 6, aWhat "bc": the reversed text "xxacba" holds "cb" at 3, so last = 6 - 3 - 2 = 1, rounds =
    // 6 / 2 = 3, windowStart = 0, and the answer is 1.
    const int last = aEnd - int(hit - from) - n;
    const int rounds = (aEnd - last + n - 1) / n;
    const int windowStart = qMax(0, aEnd - rounds * n);
    return int(aText.indexOf(aWhat, windowStart));
}

QString MonitorSelectionInfo(const QString& aSelection, bool aHexMode)
{
    if (aSelection.isEmpty())
        return QString();
    QString sel = aSelection;
    sel.replace(QLatin1Char('\n'), QChar(13));
    if (!aHexMode) {
        if (sel.size() < 128)
            return Format(QStringLiteral("Hex(%d, %d): %s"), {int(sel.size()), CharSum(sel), StrToHexStr(sel)});
        return Format(QStringLiteral("Byte Count = %d, Byte Sum = %d"), {int(sel.size()), CharSum(sel)});
    }
    QString text = HexStrToStr(sel, false);
    if (text.isEmpty())
        return QString();
    // The sum is taken before CR, LF and NUL become '|', so it counts the decoded values.
    const qint64 sum = CharSum(text);
    for (QChar& c : text)
        if (c == QChar(13) || c == QChar(10) || c == QChar(0))
            c = QLatin1Char('|');
    // This limit is measured on the hex text, not on the decoded text.
    if (sel.size() < 1024)
        return Format(QStringLiteral("Text(%d, %d): \"%s\""), {int(text.size()), sum, text});
    return Format(QStringLiteral("Byte Count = %d, Byte Sum = %d"), {int(text.size()), sum});
}
