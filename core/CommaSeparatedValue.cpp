/*
 * Splits a definition line into fields and reads text fields back out of them, and writes a text
 * as one quoted field. SetStringLine fills the field list; every getter goes through GetValue,
 * then trims, unquotes or converts. CsvTextField writes a text either in the escaped form that
 * UnescapeCsvText reads, or fully tagged with a backslash before the opening quote. ReadText looks
 * for that backslash to pick between UnescapeFully and the unmarked readers, so writer and reader
 * must agree on the tag set.
 */
#include "core/CommaSeparatedValue.h"

#include "core/EscTaggedString.h"
#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/StrUtilsEx.h"
#include "core/TextRules.h"

#include <QLocale>

namespace {

// Starts every hex tag and, placed before the opening quote, marks a fully tagged field.
const QChar cMark = QLatin1Char('\\');

// The codes a fully tagged field holds as tags.
bool IsFullTag(int aCode)
{
    // Double quote, semicolon, CR, LF and the backslash itself.
    return aCode == 0x22 || aCode == 0x3B || aCode == 0x0D || aCode == 0x0A || aCode == 0x5C;
}

// Only characters that would end the field or the line get a tag here; a backslash is handled by
// the run logic in EscapeFully, so it gets none.
QLatin1String TagOf(QChar c)
{
    switch (c.unicode()) {
    case '"': return QLatin1String("\\22");
    case ';': return QLatin1String("\\3B");
    case '\r': return QLatin1String("\\0D");
    case '\n': return QLatin1String("\\0A");
    default: return QLatin1String();
    }
}

// Every character that would end the field or the line as its tag. A run
// of backslashes is read in pairs, and an odd one out with the next two
// characters as a tag: it is written as "\5C" when the next character is
// written as a tag (it would pair with that tag's backslash) or when the two
// after it read as a tag the reader decodes.
QString EscapeFully(const QString& aText)
{
    QString out;
    out.reserve(aText.size() + 8);
    const qsizetype n = aText.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = aText[i];
        if (c != cMark) {
            const QLatin1String tag = TagOf(c);
            if (tag.isEmpty())
                out.append(c);
            else
                out.append(tag);
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < n && aText[end] == cMark)
            ++end;
        const qsizetype run = end - i;
        // The even part of the run is copied as pairs, which ReplacePairedTags copies back
        // unchanged.
        out.append(QString(run & ~qsizetype(1), cMark));
        if (run & 1) {
            // Example: text `\"` gives "\5C\22". Written as "\" + "\22", the reader would see the
            // pair "\\" and then "22". Text `\3B` gives "\5C3B" rather than being read back as
            // ";".
            const bool bMisread =
                end < n && (!TagOf(aText[end]).isEmpty() ||
                            (end + 1 < n && IsFullTag(TEscTaggedString::HexTagValue(
                                                QString(cMark) + aText[end] + aText[end + 1]))));
            out.append(bMisread ? QLatin1String("\\5C") : QLatin1String("\\"));
        }
        i = end;
    }
    return out;
}

// Replaces in one pass every hex tag whose code aIsCode takes; a backslash
// pair stays a pair and starts no tag.
template <class IsCode>
QString ReplacePairedTags(const QString& aText, IsCode aIsCode)
{
    QString out;
    out.reserve(aText.size());
    const qsizetype n = aText.size();
    for (qsizetype i = 0; i < n;) {
        // A pair is consumed whole, so its second backslash can never begin a tag: "\\3B" stays as
        // it is, while "\3B" becomes ";".
        if (aText[i] == cMark && i + 1 < n && aText[i + 1] == cMark) {
            out.append(QString(2, cMark));
            i += 2;
            continue;
        }
        // A tag needs the backslash and two more characters.
        if (aText[i] == cMark && i + 2 < n) {
            const int code = TEscTaggedString::HexTagValue(QStringView(aText).mid(i, 3));
            if (code >= 0 && aIsCode(code)) {
                out.append(QChar(code));
                i += 3;
                continue;
            }
        }
        out.append(aText[i]);
        ++i;
    }
    return out;
}

// Undoes EscapeFully.
QString UnescapeFully(const QString& aText)
{
    return ReplacePairedTags(aText, IsFullTag);
}

} // namespace

TCommaSeparatedValue::TCommaSeparatedValue()
    : FQuotationMarks(QLatin1Char('"'))
    , FSeparator(QLatin1Char(';'))
{
}

void TCommaSeparatedValue::SetStringLine(const QString& aLine)
{
    FStringLine = aLine;
    fValueList.clear();
    // Toggled at every quotation mark, so a separator inside quotes stays in the field. Example:
    // `"a;b";7;x` gives `"a;b"` and `7`.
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
    // Trims again after unquoting, so blanks inside the quotes go too.
    return Trim(GetString(iIndex));
}

QString TCommaSeparatedValue::ReadText(int iIndex, bool aWithLineBreaks, bool bPairsKept) const
{
    const QString field = GetValueTrimmed(iIndex);
    // The index is taken on the trimmed field, so the mark must sit directly before the first
    // quotation mark.
    const qsizetype quote = field.indexOf(FQuotationMarks);
    const QString text = UnquoteText(field, FQuotationMarks);
    // The check needs quote > 0: with no quote (-1) or a quote at the start there is no mark. A
    // marked field decodes every full tag, whatever aWithLineBreaks says.
    if (quote > 0 && field[quote - 1] == cMark)
        return UnescapeFully(text);
    return bPairsKept ? UnescapeTypedCsvText(text, aWithLineBreaks) : UnescapeCsvText(text, aWithLineBreaks);
}

QString TCommaSeparatedValue::GetText(int iIndex, bool aWithLineBreaks) const
{
    return ReadText(iIndex, aWithLineBreaks, false);
}

QString TCommaSeparatedValue::GetTextPairsKept(int iIndex, bool aWithLineBreaks) const
{
    return ReadText(iIndex, aWithLineBreaks, true);
}

int TCommaSeparatedValue::GetInteger(int iIndex) const
{
    return StrToInt(GetValueTrimmed(iIndex));
}

double TCommaSeparatedValue::GetFloat(int iIndex) const
{
    const QString s = GetValueTrimmed(iIndex);
    QLocale locale;
    // A group separator makes the text invalid instead of being skipped.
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

QString UnescapeTypedCsvText(const QString& aText, bool aWithLineBreaks)
{
    return ReplacePairedTags(aText, [aWithLineBreaks](int aCode) {
        return aCode == 0x22 || aCode == 0x3B || (aWithLineBreaks && (aCode == 0x0D || aCode == 0x0A));
    });
}

QString CsvTextField(const QString& aText, bool aWithLineBreaks)
{
    QString text = EscapeCsvText(aText);
    // After EscapeCsvText, any CR or LF left is a lone one; tagging it keeps the field on one
    // line.
    if (aWithLineBreaks)
        text.replace(QLatin1Char('\r'), QStringLiteral("\\0D")).replace(QLatin1Char('\n'), QStringLiteral("\\0A"));
    // The old form is used only if it reads back exactly. Example: typed "a\3Bb" would come back
    // as "a;b". It is written as `\"a\5C3Bb"` instead.
    if (!HasLineBreak(text) && UnescapeCsvText(text, aWithLineBreaks) == aText)
        return QLatin1Char('"') + text + QLatin1Char('"');
    return cMark + (QLatin1Char('"') + EscapeFully(aText) + QLatin1Char('"'));
}
