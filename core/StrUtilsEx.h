#pragma once
// Small text routines; every routine works on a copy of its argument.
#include <QString>

// The text between the first and second aChar; empty when aChar occurs
// fewer than two times.
QString ExtractBetween(const QString& aText, QChar aChar);
// The text between the first and second aQuote; everything after the first
// when there is no second; aText when aQuote does not occur.
QString UnquoteText(const QString& aText, QChar aQuote);
// Whether aText holds a CR or an LF: it cannot stand on one line of a
// stored file.
bool HasLineBreak(QStringView aText);
// The first aLength characters followed by aSuffix when aLength >= 1 and
// aText is longer; otherwise aText.
QString ShortenText(const QString& aText, const QString& aSuffix, int aLength);
// The text inside the first aOpen and its matching aClose (nested pairs kept
// inside); empty when the matching aClose is missing.
QString GetEnclosedText(const QString& aText, QChar aOpen, QChar aClose);
// The text after the first character of the first aKey, trimmed; the whole
// text trimmed when aKey does not occur.
QString GetTextAfter(const QString& aText, const QString& aKey = QStringLiteral("="));
// ExtractBetween(GetTextAfter(aText, aKey), '"').
QString GetQuotedTextAfter(const QString& aText, const QString& aKey = QStringLiteral("="));
// GetTextAfter(aText, aKey) as an integer text; aDefault when it is none.
int GetIntegerAfter(const QString& aText, int aDefault, const QString& aKey = QStringLiteral("="));
// Drops the keyword (the caller made sure aLine starts with it), trims the
// rest and splits it at its first blank or tab into aName and aRest, both
// trimmed. False, with both empty, when there is no blank or tab.
bool SplitKeywordLine(const QString& aLine, const QString& aKeyword, QString& aName, QString& aRest);
