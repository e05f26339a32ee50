/*
 * Holds a list of non-empty strings of at most fnMaxLength characters, filled from a bracketed
 * display text or from length-prefixed bytes, and writes them back in either form. Each Load
 * replaces the list.
 */
#include "decode/StringLengthPrefixed.h"

#include "core/Exceptions.h"
#include "core/Format.h"

void TStringLengthPrefixed::AddString(const QString& aText)
{
    if (aText.isEmpty())
        return;
    if (quint32(aText.size()) > fnMaxLength)
        throw Exception(Format(QStringLiteral("String length %d > %d!"), {int(aText.size()), fnMaxLength}));
    fStrings.append(aText);
}

void TStringLengthPrefixed::Load(const QString& aConfigText)
{
    fStrings.clear();
    bool inside = false;
    // Deliberately kept across strings: an odd quotation mark in one string
    // protects the "]" of the next.
    bool quoted = false;
    QString current;
    for (const QChar c : aConfigText) {
        if (!inside) {
            if (c == fcStart) {
                inside = true;
                current.clear();
            }
            continue;
        }
        if (c == fcQuotation)
            quoted = !quoted;
        if (!quoted && c == fcEnd) {
            AddString(current);
            inside = false;
            continue;
        }
        // Quotation marks and any "[" inside a string are kept as characters, so from [a"]"b] the
        // string a"]"b is read.
        current.append(c);
    }
}

void TStringLengthPrefixed::Load(TMemoryStream& aMS)
{
    fStrings.clear();
    aMS.SetPosition(0);
    const uchar* data = reinterpret_cast<const uchar*>(aMS.Memory());
    const qint64 size = aMS.Size();
    qint64 i = 0;
    while (i < size) {
        // From the bytes 03 a b c 00 02 x, the string abc is read and the 00 skipped. The final x
        // is dropped because its length 2 runs past the end.
        const int length = data[i++];
        if (length == 0)
            continue;
        if (i + length > size)
            break;
        AddString(QString::fromLatin1(reinterpret_cast<const char*>(data + i), length));
        i += length;
    }
    aMS.SetPosition(size);
}

QString TStringLengthPrefixed::ReadStrStream() const
{
    if (fnMaxLength != 255)
        throw Exception(Format(QStringLiteral("Unsupported string length %d!"), {fnMaxLength}));
    QString r;
    for (const QString& s : fStrings) {
        // The length goes in as a character of that code, so "ab" gives character 2, then a and b.
        r.append(QChar(char16_t(s.size())));
        r.append(s);
    }
    return r;
}

QString TStringLengthPrefixed::ReadDisplayStr() const
{
    QString r;
    for (const QString& s : fStrings) {
        r.append(fcStart);
        r.append(s);
        r.append(fcEnd);
    }
    return r;
}
