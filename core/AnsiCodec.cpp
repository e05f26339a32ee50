/*
 * Converts between QString and Windows-1252 bytes, and reads and writes line-based text files. A
 * 32-entry table covers bytes 0x80..0x9F, and every other byte maps to the character of the same
 * number. ReverseTable inverts that mapping by search. Reading detects a byte order mark, decodes,
 * then splits lines. Writing tries Windows-1252 first and switches to UTF-8 with a BOM when a
 * character has no code or the bytes would look like a BOM.
 */
#include "core/AnsiCodec.h"

#include "core/Exceptions.h"
#include "core/Format.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <array>

namespace {

// 0x80..0x9F of Windows-1252; 0 marks the five unassigned codes, which map
// to the C1 control of the same number (as Windows does).
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

struct ReverseTable {
    // Only the characters of 0x80..0x9F need a search; everything else maps
    // to itself below 0x100.
    int Lookup(char16_t c) const
    {
        // Characters below 0x80 and from 0xA0 to 0xFF are their own code, so U+00E9 gives 0xE9.
        // Any other character gets a code only if the table holds it.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
            return c;
        for (int i = 0; i < 32; ++i)
            if (kHigh[i] == c)
                return 0x80 + i;
        // Callers turn -1 into "?" (StringToAnsi) or into a switch to UTF-8 (EncodeTextFile).
        return -1;
    }
};

const char kUtf8Bom[] = "\xEF\xBB\xBF";

bool StartsWithBom(const QByteArray& aContent)
{
    // The UTF-16 marks count too, because DecodeTextFile would honour them on reading.
    return aContent.startsWith(kUtf8Bom) || aContent.startsWith("\xFF\xFE") || aContent.startsWith("\xFE\xFF");
}

QByteArray EncodeUtf8TextFile(const QStringList& aLines)
{
    // The BOM makes DecodeTextFile read the bytes back as UTF-8. Every line, the last included,
    // ends in CR LF.
    QByteArray content(kUtf8Bom);
    for (const QString& l : aLines) {
        content += l.toUtf8();
        content += "\r\n";
    }
    return content;
}

} // namespace

QChar AnsiToChar(unsigned char b)
{
    return (b >= 0x80 && b <= 0x9F) ? QChar(kHigh[b - 0x80]) : QChar(b);
}

int CharToAnsi(QChar c)
{
    return ReverseTable().Lookup(c.unicode());
}

QString AnsiToString(const char* aData, qsizetype aLen)
{
    // Each byte decodes on its own, so the string has exactly aLen characters.
    QString s(aLen, Qt::Uninitialized);
    QChar* d = s.data();
    for (qsizetype i = 0; i < aLen; ++i)
        d[i] = AnsiToChar(static_cast<unsigned char>(aData[i]));
    return s;
}

QString AnsiToString(const QByteArray& aBytes)
{
    return AnsiToString(aBytes.constData(), aBytes.size());
}

QByteArray StringToAnsi(const QString& aText)
{
    // One byte per UTF-16 unit, so a surrogate pair becomes two "?" bytes.
    QByteArray out(aText.size(), Qt::Uninitialized);
    char* d = out.data();
    const ReverseTable table;
    for (qsizetype i = 0; i < aText.size(); ++i) {
        const int b = table.Lookup(aText[i].unicode());
        d[i] = b < 0 ? '?' : char(b);
    }
    return out;
}

QString DecodeTextFile(const QByteArray& aContent)
{
    // The mark's bytes are stripped before decoding. Content without a mark always decodes,
    // because every byte has a Windows-1252 character.
    if (aContent.startsWith(kUtf8Bom))
        return QString::fromUtf8(aContent.mid(3));
    if (aContent.startsWith("\xFF\xFE")) {
        QStringDecoder dec(QStringDecoder::Utf16LE);
        return dec(aContent.mid(2));
    }
    if (aContent.startsWith("\xFE\xFF")) {
        QStringDecoder dec(QStringDecoder::Utf16BE);
        return dec(aContent.mid(2));
    }
    return AnsiToString(aContent);
}

QStringList SplitTextLines(const QString& aText)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = aText.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = aText[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(aText.mid(start, i - start));
            // CR LF is one break, so "a\r\nb\n" gives "a", "b", while "a\n\nb" gives "a", "", "b".
            if (c == QLatin1Char('\r') && i + 1 < n && aText[i + 1] == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    // Only text after the last break adds a line, so empty text gives an empty list.
    if (start < n)
        lines.append(aText.mid(start));
    return lines;
}

QString ReadTextFile(const QString& aFileName)
{
    QFile f(aFileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EFileError(Format(QStringLiteral("Cannot open file \"%s\". %s"), {aFileName, f.errorString()}));
    return DecodeTextFile(f.readAll());
}

QStringList ReadTextFileLines(const QString& aFileName)
{
    return SplitTextLines(ReadTextFile(aFileName));
}

QByteArray EncodeTextFile(const QStringList& aLines)
{
    QByteArray content;
    qsizetype size = 0;
    // Each line needs its characters plus 2 for CR LF, since Windows-1252 uses one byte per
    // character.
    for (const QString& l : aLines)
        size += l.size() + 2;
    content.reserve(size);
    const ReverseTable table;
    for (const QString& l : aLines) {
        for (const QChar c : l) {
            const int b = table.Lookup(c.unicode());
            // The first character without a code discards the partial content, and the whole list
            // is encoded again as UTF-8.
            if (b < 0)
                return EncodeUtf8TextFile(aLines);
            content += char(b);
        }
        content += "\r\n";
    }
    // Text whose first bytes would pass for a byte order mark needs a real one.
    if (StartsWithBom(content))
        return EncodeUtf8TextFile(aLines);
    return content;
}

void WriteTextFileLines(const QString& aFileName, const QStringList& aLines)
{
    const QByteArray content = EncodeTextFile(aLines);
    QSaveFile f(aFileName);
    // QSaveFile writes to a temporary file, and commit replaces the target only if every step
    // succeeded. A failed open, short write or commit raises EFileError.
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size() || !f.commit())
        throw EFileError(Format(QStringLiteral("Cannot create file \"%s\". %s"), {aFileName, f.errorString()}));
}
