/*
 * Small text helpers for reading project lines: the text between two occurrences of a character,
 * unquoting, line-break detection, shortening, nested bracket extraction, and what follows a key.
 * The key readers build on GetTextAfter, which trims via Trim, and integers are parsed by
 * StrToIntDef.
 */
#include "core/StrUtilsEx.h"

#include "core/TextRules.h"

// Empty unless aChar occurs at least twice; "a|bc|d" with '|' gives "bc".
QString ExtractBetween(const QString& aText, QChar aChar)
{
    const qsizetype first = aText.indexOf(aChar);
    if (first < 0)
        return QString();
    const qsizetype second = aText.indexOf(aChar, first + 1);
    if (second < 0)
        return QString();
    return aText.mid(first + 1, second - first - 1);
}

// Unlike ExtractBetween, no quote returns the text unchanged and an unclosed quote returns
// everything after it.
QString UnquoteText(const QString& aText, QChar aQuote)
{
    const qsizetype first = aText.indexOf(aQuote);
    if (first < 0)
        return aText;
    const qsizetype second = aText.indexOf(aQuote, first + 1);
    if (second < 0)
        return aText.mid(first + 1);
    return aText.mid(first + 1, second - first - 1);
}

bool HasLineBreak(QStringView aText)
{
    return aText.contains(QLatin1Char('\r')) || aText.contains(QLatin1Char('\n'));
}

// An aLength below 1 never shortens; the suffix adds to the length, so "abcdef", "..", 3 gives
// "abc..".
QString ShortenText(const QString& aText, const QString& aSuffix, int aLength)
{
    if (aLength >= 1 && aText.size() > aLength)
        return aText.left(aLength) + aSuffix;
    return aText;
}

// Inner pairs stay in the result: "f(a(b))c" gives "a(b)"; no opening character or no matching
// close gives an empty string.
QString GetEnclosedText(const QString& aText, QChar aOpen, QChar aClose)
{
    QString result;
    int depth = 0;
    for (const QChar c : aText) {
        if (c == aOpen) {
            ++depth;
            if (depth == 1)
                continue;  // the opening character itself
        }
        if (depth == 0)
            continue;
        if (c == aClose) {
            --depth;
            if (depth == 0)
                return result;
        }
        result.append(c);
    }
    return QString();
}

QString GetTextAfter(const QString& aText, const QString& aKey)
{
    // An empty or absent key yields the whole trimmed text; otherwise the text starting one
    // character past where the key begins.
    const qsizetype p = aKey.isEmpty() ? -1 : aText.indexOf(aKey);
    if (p < 0)
        return Trim(aText);
    return Trim(aText.mid(p + 1));
}

QString GetQuotedTextAfter(const QString& aText, const QString& aKey)
{
    return ExtractBetween(GetTextAfter(aText, aKey), QLatin1Char('"'));
}

int GetIntegerAfter(const QString& aText, int aDefault, const QString& aKey)
{
    return StrToIntDef(GetTextAfter(aText, aKey), aDefault);
}

// The first len(aKeyword) characters are dropped without checking them. The name ends at the first
// space or tab; without one the result is false and both outputs stay empty. "macro Foo a b" with
// "macro" gives "Foo" and "a b".
bool SplitKeywordLine(const QString& aLine, const QString& aKeyword, QString& aName, QString& aRest)
{
    aName.clear();
    aRest.clear();
    const QString rest = Trim(aLine.mid(aKeyword.size()));
    qsizetype p = -1;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest[i] == QLatin1Char(' ') || rest[i] == QLatin1Char('\t')) {
            p = i;
            break;
        }
    }
    if (p < 0)
        return false;
    aName = Trim(rest.left(p));
    aRest = Trim(rest.mid(p));
    return true;
}
