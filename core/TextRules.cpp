/*
 * Implements the shared integer-text rule and the trimming rule. One template parser, ParseRule,
 * serves both the 32-bit and the 64-bit reader, with a hex width of 8 or 16 digits. StrToIntDef
 * and StrToInt are built on TryStrToInt. The trim routines drop characters up to 0x20 and return s
 * unchanged when there is nothing to drop.
 */
#include "core/TextRules.h"

#include "core/DataUtils.h"
#include "core/Exceptions.h"
#include "core/Format.h"

#include <limits>

namespace {

// aHexWrapDigits: how many hex digits wrap into the signed result (8 or 16).
template <class T>
bool ParseRule(const QString& s, T& aValue, int aHexWrapDigits)
{
    // Only leading blanks are skipped; a trailing blank fails in the digit loops.
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n && s[i] == QLatin1Char(' '))
        ++i;
    bool neg = false;
    if (i < n && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+'))) {
        neg = s[i] == QLatin1Char('-');
        ++i;
    }
    bool hex = false;
    if (i < n && (s[i] == QLatin1Char('$') || s[i] == QLatin1Char('x') || s[i] == QLatin1Char('X'))) {
        hex = true;
        ++i;
    } else if (i + 1 < n && s[i] == QLatin1Char('0') && (s[i + 1] == QLatin1Char('x') || s[i + 1] == QLatin1Char('X'))) {
        hex = true;
        i += 2;
    }
    // Nothing after the blanks, sign or prefix is not a number, so "", "-", "$" and "0x" all fail.
    if (i >= n)
        return false;
    using U = std::make_unsigned_t<T>;
    U v = 0;
    if (hex) {
        int digits = 0;
        for (; i < n; ++i) {
            const int d = HexDigitValue(s[i]);
            if (d < 0)
                return false;
            // Leading zeros do not count against the width.
            if (v != 0 || d != 0)
                ++digits;
            // With a width of 8, "$FF000005" fits and the cast to qint32 makes it negative;
            // "$1FF000005" has 9 significant digits and fails.
            if (digits > aHexWrapDigits)
                return false;
            v = U(v * 16 + U(d));
        }
        T result = T(v);
        // A sign negates in unsigned arithmetic, wrapping the same way as the hex value itself.
        aValue = neg ? T(U(0) - U(result)) : result;
        return true;
    }
    // A minus allows one more than max, so "-2147483648" parses.
    const U limit = neg ? U(U(std::numeric_limits<T>::max()) + 1) : U(std::numeric_limits<T>::max());
    for (; i < n; ++i) {
        if (s[i] < QLatin1Char('0') || s[i] > QLatin1Char('9'))
            return false;
        const U d = U(s[i].unicode() - '0');
        // The overflow check comes before the multiply. With limit 2147483647 and v 214748364, d 7
        // passes because (2147483647 - 7) / 10 = 214748364, and d 8 fails.
        if (v > (limit - d) / 10)
            return false;
        v = v * 10 + d;
    }
    aValue = neg ? T(U(0) - v) : T(v);
    return true;
}

inline bool IsBlankChar(QChar c) { return c.unicode() <= 0x20; }

} // namespace

bool TryStrToInt(const QString& s, int& aValue)
{
    qint32 v = 0;
    if (!ParseRule<qint32>(s, v, 8))
        return false;
    aValue = v;
    return true;
}

bool TryStrToInt64(const QString& s, qint64& aValue)
{
    return ParseRule<qint64>(s, aValue, 16);
}

int StrToIntDef(const QString& s, int aDefault)
{
    int v = 0;
    return TryStrToInt(s, v) ? v : aDefault;
}

int StrToInt(const QString& s)
{
    int v = 0;
    if (!TryStrToInt(s, v))
        throw EConvertError(Format(QStringLiteral("'%s' is not a valid integer value"), {MsgValue(s)}));
    return v;
}

QString Trim(const QString& s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && IsBlankChar(s[b]))
        ++b;
    while (e > b && IsBlankChar(s[e - 1]))
        --e;
    return (b == 0 && e == s.size()) ? s : s.mid(b, e - b);
}

QString TrimLeft(const QString& s)
{
    qsizetype b = 0;
    while (b < s.size() && IsBlankChar(s[b]))
        ++b;
    return b == 0 ? s : s.mid(b);
}

QString TrimRight(const QString& s)
{
    qsizetype e = s.size();
    while (e > 0 && IsBlankChar(s[e - 1]))
        --e;
    return e == s.size() ? s : s.left(e);
}
