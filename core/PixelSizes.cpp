/*
 * Rounded integer scaling of pixel sizes between 96 ppi and a given ppi, and text width from font
 * metrics.
 */
#include "core/PixelSizes.h"

#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <cstdint>
#include <limits>

int MulDiv(int aNumber, int aNumerator, int aDenominator)
{
    if (aDenominator == 0)
        return -1;
    const int64_t product = int64_t(aNumber) * int64_t(aNumerator);
    // E.g. MulDiv(-5, 3, 2): product -15, magnitudes 15 and 2, q 7 with remainder 1; 1*2 >= 2
    // makes q 8, so the result is -8.
    const bool negative = (product < 0) != (aDenominator < 0);
    // |INT_MIN * INT_MIN| fits in uint64_t; work on magnitudes.
    const uint64_t num = product < 0 ? uint64_t(0) - uint64_t(product) : uint64_t(product);
    const uint64_t den = aDenominator < 0 ? uint64_t(0) - uint64_t(int64_t(aDenominator)) : uint64_t(aDenominator);
    uint64_t q = num / den;
    if ((num % den) * 2 >= den)
        ++q;
    if (negative) {
        // A negative result may reach INT_MAX + 1 in magnitude, which is INT_MIN.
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
    // E.g. ScaleByPpi(10, 144) = 1440 / 96 = 15.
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
