#pragma once
// Splits one definition line into fields at a separator outside quotation
// marks. A field is taken only when a separator ends it, so callers hand over
// lines that end with the separator.
#include <QChar>
#include <QString>
#include <QStringList>

class TCommaSeparatedValue {
public:
    TCommaSeparatedValue();

    QChar QuotationMarks() const { return FQuotationMarks; }
    void SetQuotationMarks(QChar aValue) { FQuotationMarks = aValue; }
    QChar Separator() const { return FSeparator; }
    void SetSeparator(QChar aValue) { FSeparator = aValue; }
    const QString& StringLine() const { return FStringLine; }
    // Splits the line, replacing the previous fields.
    void SetStringLine(const QString& aLine);

    int ValueCount() const { return int(fValueList.size()); }
    // The field as split, quotation marks included. Raises `Exception`
    // "Invalid csv index %d to list count %d!" for an index at or past the
    // end, EListError for a negative one.
    QString GetValue(int iIndex) const;
    QString GetValueTrimmed(int iIndex) const;
    // The trimmed field with its quotation removed.
    QString GetString(int iIndex) const;
    QString GetStringTrimmed(int iIndex) const;
    // The text of a field written by CsvTextField: a marked field is read
    // with every tag of that writer, any other as UnescapeCsvText reads it.
    QString GetText(int iIndex, bool aWithLineBreaks) const;
    // GetText, but an unmarked field read as UnescapeTypedCsvText reads it,
    // with its backslash pairs kept: how earlier versions read such fields.
    QString GetTextPairsKept(int iIndex, bool aWithLineBreaks) const;
    // The integer-text rule; EConvertError when the field is not a number.
    int GetInteger(int iIndex) const;
    // Decimal separator of the user's locale; EConvertError when not a number.
    double GetFloat(int iIndex) const;

private:
    QString ReadText(int iIndex, bool aWithLineBreaks, bool bPairsKept) const;

    QStringList fValueList;
    QChar FQuotationMarks;
    QChar FSeparator;
    QString FStringLine;
};

// For texts stored inside semicolon-separated definition lines: every double
// quote becomes "\22", every ";" "\3B" and every CR LF pair "\0D\0A".
QString EscapeCsvText(const QString& aText);
// Undoes EscapeCsvText hex tag by hex tag (34, 59, then 13 and 10 when
// aWithLineBreaks is set), each with TEscTaggedString::ReplaceHexTag: a
// typed \3B comes back as ";", a stored \\22 (a text \" escaped) as \".
QString UnescapeCsvText(const QString& aText, bool aWithLineBreaks);
// What a user types for a command's texts: the same tags, but a backslash
// pair stays a pair and starts no tag, so that \\3B typed in a Text row
// still sends the bytes \3B.
QString UnescapeTypedCsvText(const QString& aText, bool aWithLineBreaks);

// A text as one quoted field of a definition line that reads back as the
// same text. A text that EscapeCsvText keeps on one line and UnescapeCsvText
// gives back (lone line breaks as tags in a comment, aWithLineBreaks) is
// written in that form, as it always was. Any other text - a line break in
// a label, a typed tag that would read as its character, a backslash run
// before one - is written fully tagged (also "\5C" for a backslash that
// would start or pair with a tag, "\0D" and "\0A" for line breaks) and the
// field marked by a backslash before its opening quote; there backslashes
// are read in pairs. Readers that know no mark skip everything before the
// quote, so they still find the field.
QString CsvTextField(const QString& aText, bool aWithLineBreaks);
