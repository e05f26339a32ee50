/*
 * Shared helpers: a rounding multiply-divide with the resolution scaling built on it, text width
 * through QFontMetrics, the program's initialization file through OpenProgramIniFile, and the
 * escaping pair for semicolon-separated fields.
 */
#include "core/Version.h"

#include "core/EscTaggedString.h"
#include "core/IniFileIo.h"

#include <QFont>
#include <QFontMetrics>
#include <cstdint>
#include <limits>

int MulDiv(int aNumber, int aNumerator, int aDenominator)
{
    if (aDenominator == 0)
        return -1;
    const int64_t product = int64_t(aNumber) * int64_t(aNumerator);
    const bool negative = (product < 0) != (aDenominator < 0);
    // |INT_MIN * INT_MIN| fits in uint64_t; work on magnitudes.
    const uint64_t num = product < 0 ? uint64_t(0) - uint64_t(product) : uint64_t(product);
    const uint64_t den = aDenominator < 0 ? uint64_t(0) - uint64_t(int64_t(aDenominator)) : uint64_t(aDenominator);
    uint64_t q = num / den;
    // Rounding works on the magnitude, so halves go away from zero: MulDiv(5, 1, 2) gives 3 and
    // MulDiv(-5, 1, 2) gives -3.
    if ((num % den) * 2 >= den)
        ++q;
    if (negative) {
        // A negative result may reach INT_MIN, which is one beyond INT_MAX in magnitude.
        if (q > uint64_t(std::numeric_limits<int>::max()) + 1)
            return -1;
        return int(-int64_t(q));
    }
    if (q > uint64_t(std::numeric_limits<int>::max()))
        return -1;
    return int(q);
}

int ScaleByPpi(int aValue, int aPpi)
{
    // For example, ScaleByPpi(100, 144) is 150 and UnscaleByPpi(150, 144) is 100.
    return MulDiv(aValue, aPpi, 96);
}

int UnscaleByPpi(int aValue, int aPpi)
{
    return MulDiv(aValue, 96, aPpi);
}

int GetTextWidth(const QString& aText, const QFont& aFont)
{
    return QFontMetrics(aFont).horizontalAdvance(aText);
}

std::unique_ptr<TKivIniFile> CreateProgramIniFile()
{
    return OpenProgramIniFile();
}

QString EscapeCsvText(const QString& aText)
{
    QString out;
    out.reserve(aText.size());
    const qsizetype n = aText.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = aText[i];
        if (c == QLatin1Char('"'))
            out.append(QLatin1String("\\22"));
        else if (c == QLatin1Char(';'))
            out.append(QLatin1String("\\3B"));
        else if (c == QLatin1Char('\r') && i + 1 < n && aText[i + 1] == QLatin1Char('\n')) {
            out.append(QLatin1String("\\0D\\0A"));
            ++i;
        } else
            out.append(c);
    }
    return out;
}

QString UnescapeCsvText(const QString& aText, bool aWithLineBreaks)
{
    QString s = TEscTaggedString::ReplaceHexTag(aText, 34);
    s = TEscTaggedString::ReplaceHexTag(s, 59);
    if (aWithLineBreaks) {
        s = TEscTaggedString::ReplaceHexTag(s, 13);
        s = TEscTaggedString::ReplaceHexTag(s, 10);
    }
    return s;
}
