/*
 * Converts between raw bytes, numbers and hex or decimal text. The hex writers share one
 * compile-time table of digit pairs. TMemoryStream keeps bytes and a position; the stream
 * functions set that position before they read or write. A byte string is a QString whose
 * character codes are the byte values, so the Latin-1 conversions move between the two forms
 * without changing any value.
 */
#include "core/DataUtils.h"

#include "core/AnsiCodec.h"
#include "core/Exceptions.h"
#include "core/Format.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <type_traits>

namespace {

// Upper-case digits, which is why every hex text written here is upper case.
constexpr char16_t kDigits[] = u"0123456789ABCDEF";

struct HexPairTable {
    char16_t pair[256][2];
};

// pair[i] holds the two digits of i, e.g. pair[0x4F] = {'4','F'}.
constexpr HexPairTable MakeHexPairs()
{
    HexPairTable t{};
    for (int i = 0; i < 256; ++i) {
        t.pair[i][0] = kDigits[i >> 4];
        t.pair[i][1] = kDigits[i & 0xF];
    }
    return t;
}

constexpr HexPairTable kHexPairs = MakeHexPairs();

// Input classes of a character: its digit value, a blank, or bad.
constexpr quint8 kBlank = 16;
constexpr quint8 kBad = 17;

inline quint8 NibbleOf(char16_t c)
{
    const int v = HexDigitValue(QChar(c));
    return v >= 0 ? quint8(v) : c == u' ' ? kBlank : kBad;
}

// Writes codes as hex groups of at least two digits, one blank between
// groups, and returns the end. aWide: some code may be above 0xFF (three
// or four digits).
template <bool aWide, class T>
char16_t* WriteHexGroups(char16_t* d, const T* s, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned c = s[i];
        if (i > 0)
            *d++ = u' ';
        // A code above 0xFF gets a third digit and one above 0xFFF a fourth. Example: 0x123 gives
        // "123" and 0x1234 gives "1234".
        if constexpr (aWide) {
            if (c > 0xFF) {
                if (c > 0xFFF)
                    *d++ = kDigits[c >> 12];
                *d++ = kDigits[(c >> 8) & 0xF];
            }
        }
        // The low byte always comes from the pair table.
        std::memcpy(d, kHexPairs.pair[c & 0xFF], sizeof(kHexPairs.pair[0]));
        d += 2;
    }
    return d;
}

template <bool aWide, class T>
QString HexGroups(const T* s, qsizetype n)
{
    if (n == 0)
        return QString();
    // Two digits per code, one blank between codes, plus the extra digits. Example: codes 0x41 and
    // 0x1234 give 2*3-1+2 = 7 characters, "41 1234".
    qsizetype extra = 0;
    if constexpr (aWide)
        for (qsizetype i = 0; i < n; ++i)
            extra += (s[i] > 0xFF) + (s[i] > 0xFFF);
    QString r(n * 3 - 1 + extra, Qt::Uninitialized);
    WriteHexGroups<aWide>(reinterpret_cast<char16_t*>(r.data()), s, n);
    return r;
}

// aBytes bytes of aValue, most significant first, as hex pairs.
QString FixedHex(quint32 aValue, int aBytes)
{
    QString r(aBytes * 2, Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(r.data());
    // Runs from the most significant byte down. Example: FixedHex(0x1A2B, 2) gives "1A2B".
    for (int i = aBytes - 1; i >= 0; --i, d += 2)
        std::memcpy(d, kHexPairs.pair[(aValue >> (8 * i)) & 0xFF], sizeof(kHexPairs.pair[0]));
    return r;
}

// Signed decimal, unsigned decimal or fixed-width hex of an unsigned value;
// aWhat names the width in the error.
template <class U>
QString NumberToStr(U aValue, quint8 aFormat, const char* aWhat)
{
    switch (aFormat) {
    // Reinterprets the bits as signed: byte 0xFF in format 0 gives "-1".
    case 0: return QString::number(std::make_signed_t<U>(aValue));
    case 1: return QString::number(aValue);
    case 2: return FixedHex(aValue, int(sizeof(U)));
    default:
        throw Exception(Format(QString::fromLatin1(aWhat) + QStringLiteral(" to string convertion failed! (%d)"),
                               {int(aFormat)}));
    }
}

qsizetype FirstAboveByte(const QString& aText)
{
    const char16_t* s = reinterpret_cast<const char16_t*>(aText.utf16());
    const qsizetype n = aText.size();
    for (qsizetype i = 0; i < n; ++i)
        if (s[i] > 0xFF)
            return i;
    return -1;
}

} // namespace

// --- TMemoryStream ---

void TMemoryStream::SetSize(qint64 aSize)
{
    // A negative size counts as zero; the position is cut back so it never lies past the new end.
    aSize = qMax<qint64>(0, aSize);
    fData.resize(aSize, '\0');
    fiPosition = qMin(fiPosition, aSize);
}

qint64 TMemoryStream::Read(void* aBuffer, qint64 aCount)
{
    // SetPosition allows a position past the end, which makes n negative; the read then returns 0.
    const qint64 n = qMin(aCount, Size() - fiPosition);
    if (n <= 0)
        return 0;
    std::memcpy(aBuffer, fData.constData() + fiPosition, size_t(n));
    fiPosition += n;
    return n;
}

qint64 TMemoryStream::Write(const void* aBuffer, qint64 aCount)
{
    if (aCount <= 0)
        return 0;
    const qint64 end = fiPosition + aCount;
    // Writing past the end fills the gap with zeros. Example: size 4, position 10, two bytes gives
    // size 12, with bytes 4..9 zero.
    if (end > Size())
        fData.resize(end, '\0');
    std::memcpy(fData.data() + fiPosition, aBuffer, size_t(aCount));
    fiPosition = end;
    return aCount;
}

void TMemoryStream::Clear()
{
    fData.clear();
    fiPosition = 0;
}

// --- numbers ---

quint32 SwapByteOrder32(quint32 aValue)
{
    // Example: 0x11223344 becomes 0x44332211.
    return ((aValue & 0xFF) << 24) | ((aValue & 0xFF00) << 8) | ((aValue >> 8) & 0xFF00) | (aValue >> 24);
}

quint32 SwapByteOrder(quint32 aValue)
{
    return SwapByteOrder32(aValue);
}

QString ByteToStr(quint8 aValue, quint8 aFormat)
{
    return NumberToStr(aValue, aFormat, "Byte");
}

QString WordToStr(quint16 aValue, quint8 aFormat)
{
    return NumberToStr(aValue, aFormat, "Word");
}

QString DWordToStr(quint32 aValue, quint8 aFormat)
{
    return NumberToStr(aValue, aFormat, "DWord");
}

// --- hex text ---

QString FilterHexChars(const QString& aText)
{
    // Allocated at full size and then cut to the digits actually kept.
    QString r(aText.size(), Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(r.data());
    for (const QChar c : aText)
        if (NibbleOf(c.unicode()) < 16)
            *d++ = c.unicode();
    r.truncate(d - reinterpret_cast<const char16_t*>(r.constData()));
    return r;
}

QString HexStrToStr(const QString& aHex, bool aRaise)
{
    const char16_t* s = reinterpret_cast<const char16_t*>(aHex.utf16());
    const qsizetype n = aHex.size();
    // At most one byte per two characters; cut to the real count at the end.
    QString r(n / 2, Qt::Uninitialized);
    char16_t* const begin = reinterpret_cast<char16_t*>(r.data());
    char16_t* d = begin;
    // One pass: convert while counting; a bad character still counts toward
    // the length, whose test comes first.
    qsizetype digits = 0;
    qsizetype bad = -1;
    unsigned high = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const quint8 v = NibbleOf(s[i]);
        if (v == kBlank)
            continue;
        if (v == kBad && bad < 0)
            bad = i;
        // Every second digit completes a byte with the one before it. Example: "4 142" becomes
        // "AB". A bad character still fills a slot, but the result is then dropped.
        if (digits & 1)
            *d++ = char16_t((high << 4) | (v & 0xF));
        else
            high = v & 0xF;
        ++digits;
    }
    QString error;
    // Length is tested first: "4G1" reports the length, not the letter.
    if (digits & 1)
        error = QStringLiteral("Invalid hex stream length!");
    else if (bad >= 0)
        error = Format(QStringLiteral("Invalid \"%s\" letter in hex stream found."), {aHex.at(bad)});
    if (!error.isEmpty()) {
        if (aRaise)
            throw Exception(error);
        return QString();
    }
    r.truncate(d - begin);
    return r;
}

QString StrToHexStr(const QString& aText)
{
    const char16_t* s = reinterpret_cast<const char16_t*>(aText.utf16());
    const qsizetype n = aText.size();
    unsigned all = 0;
    // Any code above 0xFF sets bits above the low byte, so a single OR decides whether the wide
    // writer is needed.
    for (qsizetype i = 0; i < n; ++i)
        all |= s[i];
    return all > 0xFF ? HexGroups<true>(s, n) : HexGroups<false>(s, n);
}

QString BytesToStr(const QByteArray& aBytes)
{
    return QString::fromLatin1(aBytes);
}

// --- streams ---

const QString& ByteToHexText(quint8 aByte)
{
    // Built once, on the first call; callers keep references into the static table.
    static const std::array<QString, 256> texts = [] {
        std::array<QString, 256> t;
        for (int i = 0; i < 256; ++i)
            t[size_t(i)] = Format(QStringLiteral("%.2x "), {i});
        return t;
    }();
    return texts[aByte];
}

const QString& ByteCharText(quint8 aByte)
{
    static const std::array<QString, 256> texts = [] {
        std::array<QString, 256> t;
        for (int i = 0; i < 256; ++i)
            t[size_t(i)] = QString(QChar(i));
        return t;
    }();
    return texts[aByte];
}

void AppendHexPair(QString& aOut, quint8 aByte)
{
    aOut.append(reinterpret_cast<const QChar*>(kHexPairs.pair[aByte]), 2);
}

void AppendHexGroups(QString& aOut, const uchar* aBytes, qsizetype aCount)
{
    if (aCount == 0)
        return;
    const qsizetype old = aOut.size();
    // Grows the string by the exact group length, then writes into the new tail.
    aOut.resize(old + aCount * 3 - 1);
    WriteHexGroups<false>(reinterpret_cast<char16_t*>(aOut.data()) + old, aBytes, aCount);
}

void AppendDecimal(QString& aOut, qint64 aValue)
{
    // 20 places hold the largest magnitude (19 digits). Digits are written backwards from the end.
    char16_t digits[20];
    char16_t* d = std::end(digits);
    // Unsigned, so that the smallest value negates without overflow.
    quint64 v = aValue < 0 ? 0 - quint64(aValue) : quint64(aValue);
    do {
        *--d = char16_t(u'0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (aValue < 0)
        aOut += QLatin1Char('-');
    aOut.append(reinterpret_cast<const QChar*>(d), std::end(digits) - d);
}

QString StreamToHexStr(TMemoryStream& aStream)
{
    aStream.SetPosition(aStream.Size());
    return HexGroups<false>(reinterpret_cast<const uchar*>(aStream.Memory()), aStream.Size());
}

QString StreamValueToStr(TMemoryStream& aStream, quint8 aFormat, EByteOrder aByteOrder)
{
    if (aFormat == 3)
        return StreamToStr(aStream);
    aStream.SetPosition(0);
    uchar b[4] = {};
    // Only sizes 1, 2 and 4 are read as numbers; any other size gives hex groups, whatever the
    // format.
    switch (aStream.Size()) {
    case 1:
        aStream.Read(b, 1);
        return ByteToStr(b[0], aFormat);
    case 2:
        aStream.Read(b, 2);
        return WordToStr(aByteOrder == eboBigEndian ? quint16(b[0] << 8 | b[1]) : quint16(b[1] << 8 | b[0]),
                         aFormat);
    case 4: {
        aStream.Read(b, 4);
        // Assembled little-endian, then swapped when big-endian. Example: bytes 12 34 56 78
        // big-endian give 0x12345678.
        const quint32 v = quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24;
        return DWordToStr(aByteOrder == eboBigEndian ? SwapByteOrder(v) : v, aFormat);
    }
    default:
        return StreamToHexStr(aStream);
    }
}

qint64 StrToStream(const QString& aText, TMemoryStream& aStream, bool aAppend, quint8 aXorMask)
{
    const qsizetype n = aText.size();
    if (!aAppend) {
        if (aStream.Size() != n)
            aStream.SetSize(n);
        aStream.SetPosition(0);
    }
    // Only the characters before the first one above 0xFF are written. Example: "ab", U+0100, "c"
    // writes 2 bytes and returns -3. Without aAppend the stream still has length n.
    const qsizetype bad = FirstAboveByte(aText);
    const qsizetype good = bad < 0 ? n : bad;
    QByteArray bytes(good, Qt::Uninitialized);
    const char16_t* s = reinterpret_cast<const char16_t*>(aText.utf16());
    for (qsizetype i = 0; i < good; ++i)
        bytes[i] = char(s[i] ^ aXorMask);
    aStream.Write(bytes.constData(), good);
    return bad < 0 ? n : -(bad + 1);
}

QString ReadStreamStr(TMemoryStream& aStream, qint64 aCount)
{
    const qint64 pos = aStream.Position();
    // Cut to what lies between the position and the end; zero when the position is past it.
    const qint64 n = std::clamp<qint64>(aCount, 0, qMax<qint64>(0, aStream.Size() - pos));
    if (n == 0)
        return QString();
    const QString r = QString::fromLatin1(aStream.Memory() + pos, n);
    aStream.SetPosition(pos + n);
    return r;
}

QString StreamToStr(TMemoryStream& aStream)
{
    aStream.SetPosition(0);
    return ReadStreamStr(aStream, aStream.Size());
}

// --- colour ---

TColor ContrastColor(TColor aColor)
{
    const quint32 c = quint32(aColor);
    const quint32 red = c & 0xFF;
    const quint32 green = (c >> 8) & 0xFF;
    const quint32 blue = (c >> 16) & 0xFF;
    // The weights add up to 256, so 32768 marks a weighted brightness of 128. Pure blue (21*255 =
    // 5355) gets white; pure green (44370) gets black.
    return 61 * red + 174 * green + 21 * blue < 32768 ? clWhite : clBlack;
}

// --- characters and bytes ---

quint8 CharToByte(QChar aChar, bool aCheck)
{
    if (aCheck && aChar.unicode() > 0xFF)
        throw Exception(Format(QStringLiteral("Char \"%s\"=0x%x does not fit in a byte!"),
                               {aChar, int(aChar.unicode())}));
    // Without aCheck the high byte is dropped: U+0141 gives 0x41.
    return quint8(aChar.unicode() & 0xFF);
}

QByteArray StrToBytes(const QString& aText)
{
    const qsizetype bad = FirstAboveByte(aText);
    if (bad >= 0)
        throw Exception(Format(QStringLiteral("Char \"%s\"=0x%x from \"%s\" does not fit in a byte!"),
                               {aText.at(bad), int(aText.at(bad).unicode()), MsgValue(aText)}));
    // After the check every code fits in Latin-1, so every character becomes its own byte value.
    return aText.toLatin1();
}

QString AnsiByteStrToStr(const QByteArray& aAnsi)
{
    return QString::fromLatin1(aAnsi);
}

QString StrToAnsiByteStr(const QString& aText)
{
    // The bytes from StringToAnsi become characters of the same codes, one per byte.
    return AnsiByteStrToStr(StringToAnsi(aText));
}
