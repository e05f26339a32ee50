#pragma once
// The integer-text rule shared by every reader, and the trimming rule.
//   Integers: blanks first, then "-" or "+", then decimal digits or hex digits
//   after "$", "x", "X", "0x" or "0X". Up to 8 hex digits wrap to a signed
//   32-bit value ($FF000005 is negative). Anything else is not a number.
//   Trim: every character <= 0x20 goes at both ends (not QString::trimmed).
#include <QString>

bool TryStrToInt(const QString& s, int& aValue);
bool TryStrToInt64(const QString& s, qint64& aValue);
int StrToIntDef(const QString& s, int aDefault);
// Raises EConvertError "'%s' is not a valid integer value".
int StrToInt(const QString& s);

QString Trim(const QString& s);
QString TrimLeft(const QString& s);
QString TrimRight(const QString& s);
