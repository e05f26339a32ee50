/*
 * Splits a positive scale value into a number from 1 up to 10 and a power-of-ten factor or
 * divisor. It moves that number along the 1-2-5 series or by finer steps, and writes the result
 * with a milli, micro or nano prefix. SplitScaleValue makes the triple that the other routines
 * take. NextStepUp and NextStepDown cross a decade by changing the factor or divisor through their
 * reference argument.
 */
#include "decode/CalcUtils.h"

#include "core/Exceptions.h"
#include "core/Format.h"

#include <cmath>

namespace {

const QString kInvalidStep = QStringLiteral("Invalid value to calculate next step!");

int PowerOfTen(int aExponent)
{
    int result = 1;
    for (int i = 0; i < aExponent; ++i)
        result *= 10;
    return result;
}

// The decimal digits of a positive integer less one (its truncated log10).
int Decade(int aValue)
{
    int d = 0;
    while (aValue >= 10) {
        aValue /= 10;
        ++d;
    }
    return d;
}

} // namespace

void SplitScaleValue(float aValue, float& aNumber, int& aFactor, int& aDivisor)
{
    const double value = aValue;
    if (!std::isfinite(value) || value <= 0 || value >= 1e9 || value < 1e-9)
        throw ERangeError(kInvalidStep);
    int e = int(std::floor(std::log10(value)));
    double number = value / std::pow(10.0, e);
    // A float a hair off a power of ten (1e-7f, 0.001f) counts as that power.
    if (number >= 10.0 - 1e-5) {
        number /= 10.0;
        ++e;
    } else if (number < 1.0) {
        number *= 10.0;
        --e;
    }
    if (std::fabs(number - std::round(number)) < 1e-5)
        number = std::round(number);
    aNumber = float(number);
    aFactor = e > 0 ? PowerOfTen(e) : 1;
    aDivisor = e < 0 ? PowerOfTen(-e) : 1;
}

// Numbers below 2 step to 2, and numbers below 5 step to 5. From 5 up to just under 10 the series
// wraps to 1 of the next decade, so 5 with factor 1 gives 1 with factor 10.
float NextStepUp(int& aFactor, float aNumber)
{
    if (aNumber < 2)
        return 2;
    if (aNumber < 5)
        return 5;
    if (aNumber < 10) {
        aFactor *= 10;
        return 1;
    }
    if (aNumber == 10) {
        aFactor *= 10;
        return 2;
    }
    throw ERangeError(kInvalidStep);
}

// 10 steps to 5 without touching the divisor. A number of 1 or less becomes 5 of the decade below,
// so 1 with divisor 1 gives 5 with divisor 10.
float NextStepDown(int& aDivisor, float aNumber)
{
    if (aNumber <= 1) {
        aDivisor *= 10;
        return 5;
    }
    if (aNumber <= 2)
        return 1;
    if (aNumber <= 5)
        return 2;
    if (aNumber <= 10)
        return 5;
    throw ERangeError(kInvalidStep);
}

// The step grows with the number's 1-2-5 band and scales with the factor: factor 10 and number 3
// give a step of 1.0.
float FineStepUp(int aFactor, float aNumber)
{
    if (aNumber < 1)
        return float(aFactor * 0.02);
    if (aNumber < 2)
        return float(aFactor * 0.04);
    if (aNumber < 5)
        return float(aFactor * 0.1);
    if (aNumber < 10)
        return float(aFactor * 0.2);
    throw ERangeError(kInvalidStep);
}

float FineStepDown(int aFactor, float aNumber)
{
    if (aNumber > 5)
        return float(aFactor * 0.2);
    if (aNumber > 2)
        return float(aFactor * 0.1);
    if (aNumber > 1)
        return float(aFactor * 0.04);
    return float(aFactor * 0.02);
}

QString ScaleValueToStr(int aFactor, int aDivisor, const QString& aUnit, float aNumber, const QLocale& aLocale)
{
    if (aFactor < 1 || aDivisor < 1)
        throw ERangeError(kInvalidStep);
    if (aFactor > aDivisor) {
        aFactor /= aDivisor;
        aDivisor = 1;
    } else if (aDivisor > aFactor) {
        aDivisor /= aFactor;
        aFactor = 1;
    } else {
        aFactor = aDivisor = 1;
    }
    QString prefix;
    // aFactor stays 1 here whenever the divisor is above 1.
    if (aDivisor > 1000000000) {
        throw ERangeError(QStringLiteral("Value < 10e-9 not supported"));
    } else if (aDivisor > 1000000) {
        prefix = QStringLiteral("n");
        aFactor *= PowerOfTen(9 - Decade(aDivisor));
    } else if (aDivisor > 1000) {
        prefix = QString(QChar(0xB5));
        aFactor *= PowerOfTen(6 - Decade(aDivisor));
    } else if (aDivisor > 1) {
        prefix = QStringLiteral("m");
        aFactor *= PowerOfTen(3 - Decade(aDivisor));
    }
    const double shown = double(aFactor) * double(aNumber);
    const QString format = aFactor <= 10    ? QStringLiteral("%.2n %s")
                           : aFactor <= 100 ? QStringLiteral("%.1n %s")
                                            : QStringLiteral("%.0n %s");
    return Format(aLocale, format, {shown, prefix + aUnit});
}
