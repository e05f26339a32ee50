#pragma once
// Sizes in pixels: those stored at 96 pixels per inch brought to the screen
// and back, and the width of a text.
class QFont;
class QString;

// aNumber * aNumerator / aDenominator in 64 bits, rounded to the nearest
// integer with halves away from zero; -1 when aDenominator is 0 or the
// result does not fit 32 bits.
int MulDiv(int aNumber, int aNumerator, int aDenominator);

// A size stored at 96 pixels per inch brought to aPpi, and back.
int ScaleByPpi(int aValue, int aPpi);
int UnscaleByPpi(int aValue, int aPpi);

// The width in pixels of aText drawn in aFont.
int GetTextWidth(const QString& aText, const QFont& aFont);
