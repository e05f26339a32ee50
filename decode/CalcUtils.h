#pragma once
// Scale values: number × factor ÷ divisor, factor and divisor powers of ten.
// Split, stepped along 1-2-5 or by fine steps, and written with an SI prefix.
// The step and text routines raise ERangeError for numbers they cannot take.
#include <QLocale>
#include <QString>

// Splits a positive value so that 1 ≤ number < 10 and at most one of factor
// and divisor is above 1 (0.1 gives 1, 1, 10; 2500 gives 2.5, 1000, 1).
// A value that is not positive and finite raises ERangeError.
void SplitScaleValue(float aValue, float& aNumber, int& aFactor, int& aDivisor);
// The next larger 1-2-5 number; the factor grows tenfold across a decade.
float NextStepUp(int& aFactor, float aNumber);
// The next smaller 1-2-5 number; the divisor grows tenfold across a decade.
float NextStepDown(int& aDivisor, float aNumber);
float FineStepUp(int aFactor, float aNumber);
float FineStepDown(int aFactor, float aNumber);
// "200.0 ms", "5.00 s", "1,000 s", "1.00 µs"; an empty unit leaves the
// number, a blank and the prefix. Numbers follow aLocale's separators.
QString ScaleValueToStr(int aFactor, int aDivisor, const QString& aUnit, float aNumber,
                        const QLocale& aLocale = QLocale());
