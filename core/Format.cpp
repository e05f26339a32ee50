/*
 * Implements the checked formatter. Format walks the format string once, copying literal runs and
 * reading each directive as optional index, '-', width, precision and type. It takes arguments in
 * order from argIndex, which an index resets. Each type letter accepts one alternative of FmtArg's
 * variant: integers for d, u and x, quintptr for p, QString for s and double for the float types.
 * Any mismatch, missing argument or malformed directive throws EConvertError through BadFormat or
 * NoArgument. FormatFloat and FixExponent produce the float text, and Pad applies the width last.
 */
#include "core/Format.h"

#include "core/Exceptions.h"
#include "core/StrUtilsEx.h"

#include <QRegularExpression>

#include <cmath>

namespace {

[[noreturn]] void BadFormat(const QString& aFormat)
{
    throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(MsgValue(aFormat)));
}

[[noreturn]] void NoArgument(const QString& aFormat)
{
    throw EConvertError(QStringLiteral("No argument for format '%1'").arg(MsgValue(aFormat)));
}

// Only widens: a text longer than aWidth is never cut.
QString Pad(const QString& s, int aWidth, bool aLeftAlign)
{
    if (s.size() >= aWidth)
        return s;
    const QString fill(aWidth - s.size(), QLatin1Char(' '));
    return aLeftAlign ? s + fill : fill + s;
}

// A precision of -1, or one not above the digit count, leaves the digits unchanged.
QString ZeroExtend(QString aDigits, int aPrec)
{
    if (aPrec > aDigits.size())
        aDigits.prepend(QString(aPrec - aDigits.size(), QLatin1Char('0')));
    return aDigits;
}

// Exponent text of the class library: "E+003" for %e, "E3"/"E-7" for %g.
QString FixExponent(QString s, int aMinDigits, bool aPlus)
{
    const qsizetype e = s.indexOf(QLatin1Char('e'));
    if (e < 0)
        return s;
    QString mant = s.left(e);
    QString exp = s.mid(e + 1);
    QChar sign = QLatin1Char('+');
    if (!exp.isEmpty() && (exp[0] == QLatin1Char('+') || exp[0] == QLatin1Char('-'))) {
        sign = exp[0];
        exp.remove(0, 1);
    }
    // Example: "1.5e+03" with 3 digits and aPlus gives "1.5E+003"; "1e-07" with 1 digit and no
    // aPlus gives "1E-7".
    while (exp.size() > 1 && exp[0] == QLatin1Char('0'))
        exp.remove(0, 1);
    exp = ZeroExtend(exp, aMinDigits);
    QString out = mant + QLatin1Char('E');
    if (sign == QLatin1Char('-') || aPlus)
        out += sign;
    return out + exp;
}

QString FormatFloat(const QLocale& aLoc, QChar aType, double v, int aPrec)
{
    // QString::number always writes '.', which is replaced by the first character of the locale's
    // decimal point.
    const QChar dec = aLoc.decimalPoint().isEmpty() ? QLatin1Char('.') : aLoc.decimalPoint().at(0);
    QString s;
    // NaN and infinities take fixed texts before the type letter is looked at.
    if (std::isnan(v))
        return QStringLiteral("NAN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    switch (aType.unicode()) {
    case 'f':
        s = QString::number(v, 'f', aPrec < 0 ? 2 : aPrec);
        break;
    case 'n':
    case 'm': {
        s = QString::number(std::fabs(v), 'f', aPrec < 0 ? 2 : aPrec);
        const QString grp = aLoc.groupSeparator();
        qsizetype point = s.indexOf(QLatin1Char('.'));
        if (point < 0)
            point = s.size();
        // Placeholders go in from the right so the earlier indexes stay valid. They stand in until
        // the decimal point is replaced, so a group separator equal to '.' is not turned into the
        // decimal point. Example: 1234567.891 with precision 2 gives 1234567.89, then 1,234,567.89
        // with ',' as separator.
        for (qsizetype i = point - 3; i > 0; i -= 3)
            s.insert(i, QStringLiteral("\x01"));
        s.replace(QLatin1Char('.'), dec);
        s.replace(QStringLiteral("\x01"), grp);
        // The sign returns only if a nonzero digit is shown: -0.001 with precision 2 gives 0.00,
        // not -0.00.
        if (v < 0 && s.contains(QRegularExpression(QStringLiteral("[1-9]"))))
            s.prepend(QLatin1Char('-'));
        return s;
    }
    case 'e': {
        // Precision counts significant digits, clamped to 1..18 with a default of 15; 'e' passes
        // one less because QString::number counts the digits after the point there.
        const int digits = aPrec < 0 ? 15 : std::max(1, std::min(aPrec, 18));
        s = FixExponent(QString::number(v, 'e', digits - 1), 3, true);
        break;
    }
    default: { // 'g'
        const int digits = aPrec < 0 ? 15 : std::max(1, std::min(aPrec, 18));
        s = FixExponent(QString::number(v, 'g', digits), 1, false);
        break;
    }
    }
    s.replace(QLatin1Char('.'), dec);
    return s;
}

} // namespace

QString MsgValue(const QString& aValue)
{
    // A surrogate pair is not split.
    const bool pairAtCut = aValue.size() > cMsgValueChars && aValue.at(cMsgValueChars - 1).isHighSurrogate();
    // Index cMsgValueChars - 1 is the last character kept; a high surrogate there would lose its
    // low half, so one character fewer is kept.
    return ShortenText(aValue, QString(QChar(0x2026)), cMsgValueChars - (pairAtCut ? 1 : 0));
}

QString Format(const QString& aFormat, const FmtArgs& aArgs)
{
    return Format(QLocale::c(), aFormat, aArgs);
}

QString Format(const QLocale& aLocale, const QString& aFormat, const FmtArgs& aArgs)
{
    QString out;
    out.reserve(aFormat.size() + 16 * aArgs.size());
    qsizetype argIndex = 0;
    const qsizetype n = aFormat.size();
    // Widths, precisions and indexes beyond this are no sane directive.
    constexpr qint64 kMaxNumber = 100000;
    qsizetype i = 0;

    auto readNumber = [&](int& aValue) -> bool {
        // A number or "*" (taken from the arguments).
        if (i < n && aFormat[i] == QLatin1Char('*')) {
            ++i;
            if (argIndex < 0 || argIndex >= aArgs.size())
                NoArgument(aFormat);
            const auto* p = std::get_if<qint64>(&aArgs[argIndex++].value());
            // The same bound as a written number; a negative one is taken
            // (no width, no precision) unless it becomes an index.
            if (!p || *p > kMaxNumber || *p < -kMaxNumber)
                BadFormat(aFormat);
            aValue = int(*p);
            return true;
        }
        if (i >= n || !aFormat[i].isDigit())
            return false;
        qint64 v = 0;
        while (i < n && aFormat[i].isDigit()) {
            v = v * 10 + aFormat[i].digitValue();
            // The bound also keeps v from overflowing and keeps the cast to int exact.
            if (v > kMaxNumber)
                BadFormat(aFormat);
            ++i;
        }
        aValue = int(v);
        return true;
    };

    while (i < n) {
        const QChar c = aFormat[i];
        if (c != QLatin1Char('%')) {
            const qsizetype next = aFormat.indexOf(QLatin1Char('%'), i);
            const qsizetype end = next < 0 ? n : next;
            out += QStringView(aFormat).mid(i, end - i);
            i = end;
            continue;
        }
        ++i;
        if (i >= n)
            BadFormat(aFormat);
        if (aFormat[i] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        // [index:][-][width][.prec]type
        int num = -1;
        bool leftAlign = false;
        int width = 0;
        int prec = -1;
        // A leading number is an index when ':' follows, else the width: "%3:5d" takes argument 3
        // with width 5, and the next directive continues with argument 4.
        if (readNumber(num)) {
            if (i < n && aFormat[i] == QLatin1Char(':')) {
                ++i;
                argIndex = num;
                num = -1;
            }
        }
        // '-' is read only after an index or without a leading number, so "%5-d" takes '-' as its
        // type and fails.
        if (num < 0) {
            if (i < n && aFormat[i] == QLatin1Char('-')) {
                leftAlign = true;
                ++i;
            }
            readNumber(width);
        } else {
            width = num;
        }
        if (i < n && aFormat[i] == QLatin1Char('.')) {
            ++i;
            if (!readNumber(prec))
                BadFormat(aFormat);
        }
        if (i >= n)
            BadFormat(aFormat);
        // Lowering makes every type letter case-insensitive, so X formats as x does.
        const QChar type = aFormat[i].toLower();
        ++i;
        if (argIndex < 0 || argIndex >= aArgs.size())
            NoArgument(aFormat);
        const FmtArg::Value& arg = aArgs[argIndex++].value();
        QString text;
        switch (type.unicode()) {
        case 'd':
        case 'u': {
            const auto* p = std::get_if<qint64>(&arg);
            if (!p)
                BadFormat(aFormat);
            qint64 v = *p;
            // For u, a negative value within the 32-bit range reads as unsigned 32-bit, so -1
            // gives 4294967295; lower values stay negative.
            if (type == QLatin1Char('u') && v < 0 && v >= INT32_MIN)
                v += qint64(1) << 32;
            const bool neg = v < 0;
            // Negating through quint64 also gives the magnitude of the smallest qint64 without
            // overflow.
            QString digits = neg ? QString::number(quint64(0) - quint64(v)) : QString::number(v);
            // Precision pads the digits before the sign is added: %.3d of -5 gives -005.
            text = ZeroExtend(digits, prec);
            if (neg)
                text.prepend(QLatin1Char('-'));
            break;
        }
        case 'x': {
            const auto* p = std::get_if<qint64>(&arg);
            if (!p)
                BadFormat(aFormat);
            quint64 v = quint64(*p);
            // The same 32-bit rule applies: -1 gives FFFFFFFF, while a value below the 32-bit
            // range shows all 64 bits.
            if (*p < 0 && *p >= INT32_MIN)
                v &= 0xFFFFFFFFu;
            text = ZeroExtend(QString::number(v, 16).toUpper(), prec);
            break;
        }
        case 'p': {
            const auto* p = std::get_if<quintptr>(&arg);
            if (!p)
                BadFormat(aFormat);
            // A pointer shows at least 8 hex digits.
            text = ZeroExtend(QString::number(quint64(*p), 16).toUpper(), 8);
            break;
        }
        case 's': {
            const auto* p = std::get_if<QString>(&arg);
            if (!p)
                BadFormat(aFormat);
            // For s the precision cuts the text to that many characters.
            text = prec >= 0 ? p->left(prec) : *p;
            break;
        }
        case 'e':
        case 'f':
        case 'g':
        case 'n':
        case 'm': {
            const auto* p = std::get_if<double>(&arg);
            if (!p)
                BadFormat(aFormat);
            text = FormatFloat(aLocale, type, *p, prec);
            break;
        }
        default:
            BadFormat(aFormat);
        }
        out += Pad(text, width, leftAlign);
    }
    return out;
}
