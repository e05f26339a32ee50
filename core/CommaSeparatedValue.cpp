#include "core/CommaSeparatedValue.h"

#include "core/EscTaggedString.h"
#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/StrUtilsEx.h"
#include "core/TextRules.h"

#include <QLocale>

TCommaSeparatedValue::TCommaSeparatedValue()
    : FQuotationMarks(QLatin1Char('"'))
    , FSeparator(QLatin1Char(';'))
{
}

void TCommaSeparatedValue::SetStringLine(const QString& aLine)
{
    FStringLine = aLine;
    fValueList.clear();
    bool quoted = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < aLine.size(); ++i) {
        const QChar c = aLine[i];
        if (c == FQuotationMarks)
            quoted = !quoted;
        if (c == FSeparator && !quoted) {
            fValueList.append(aLine.mid(start, i - start));
            start = i + 1;
        }
    }
    // Text after the last separator is not a field.
}

QString TCommaSeparatedValue::GetValue(int iIndex) const
{
    if (iIndex < 0)
        throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), {iIndex}));
    if (iIndex >= ValueCount())
        throw Exception(Format(QStringLiteral("Invalid csv index %d to list count %d!"), {iIndex, ValueCount()}));
    return fValueList.at(iIndex);
}

QString TCommaSeparatedValue::GetValueTrimmed(int iIndex) const
{
    return Trim(GetValue(iIndex));
}

QString TCommaSeparatedValue::GetString(int iIndex) const
{
    return UnquoteText(GetValueTrimmed(iIndex), FQuotationMarks);
}

QString TCommaSeparatedValue::GetStringTrimmed(int iIndex) const
{
    return Trim(GetString(iIndex));
}

int TCommaSeparatedValue::GetInteger(int iIndex) const
{
    return StrToInt(GetValueTrimmed(iIndex));
}

double TCommaSeparatedValue::GetFloat(int iIndex) const
{
    const QString s = GetValueTrimmed(iIndex);
    QLocale locale;
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = locale.toDouble(s, &ok);
    if (!ok)
        throw EConvertError(Format(QStringLiteral("'%s' is not a valid floating point value"), {MsgValue(s)}));
    return v;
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
