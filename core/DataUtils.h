#pragma once
// Conversions between raw bytes, numbers and text.
//
// A byte string is a QString holding one character per byte, the character's
// code (0..255) being the byte's value. Hex text that these routines write is
// upper case; hex input takes either case. Failures raise a plain `Exception`
// with the texts below ("convertion" spelling kept: callers show it).
#include "core/ColorUtils.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QtGlobal>

#include <array>

// A seekable in-memory byte stream with a size and a position.
// Writing past the end grows the stream; new bytes are zero.
class TMemoryStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(const QByteArray& aData) : fData(aData) {}

    qint64 Size() const { return fData.size(); }
    // Cuts or grows the stream; a position beyond the new end moves to it.
    void SetSize(qint64 aSize);
    qint64 Position() const { return fiPosition; }
    void SetPosition(qint64 aPosition) { fiPosition = qMax<qint64>(0, aPosition); }
    // Reads up to aCount bytes from the position (cut to what is left);
    // returns the count read and advances the position by it.
    qint64 Read(void* aBuffer, qint64 aCount);
    // Writes at the position and advances it; returns aCount.
    qint64 Write(const void* aBuffer, qint64 aCount);
    void Clear();

    const QByteArray& Data() const { return fData; }
    const char* Memory() const { return fData.constData(); }

private:
    QByteArray fData;
    qint64 fiPosition = 0;
};

enum EByteOrder { eboBigEndian = 0, eboLittleEndian = 1 };

// Format codes: 0 signed decimal, 1 unsigned decimal, 2 hex;
// StreamValueToStr also takes 3, the bytes as characters.

quint32 SwapByteOrder32(quint32 aValue);
quint32 SwapByteOrder(quint32 aValue);

QString ByteToStr(quint8 aValue, quint8 aFormat);
QString WordToStr(quint16 aValue, quint8 aFormat);
QString DWordToStr(quint32 aValue, quint8 aFormat);

// The one hex-digit reader: the value of 0-9, A-F or a-f, else -1.
inline constexpr std::array<qint8, 256> kHexDigitValues = [] {
    std::array<qint8, 256> t{};
    t.fill(-1);
    for (int i = 0; i < 10; ++i)
        t['0' + i] = qint8(i);
    for (int i = 0; i < 6; ++i)
        t['A' + i] = t['a' + i] = qint8(10 + i);
    return t;
}();
inline int HexDigitValue(QChar aChar)
{
    return aChar.unicode() < 256 ? kHexDigitValues[aChar.unicode()] : -1;
}

// Keeps 0-9, A-F and a-f, in order and case.
QString FilterHexChars(const QString& aText);
// Hex text to a byte string; blanks (only char 32) are ignored anywhere.
// With aRaise off every failure gives an empty text.
QString HexStrToStr(const QString& aHex, bool aRaise);
// Every character's code as at least two hex digits, blank separated.
QString StrToHexStr(const QString& aText);
QString BytesToStr(const QByteArray& aBytes);

// A byte as the hex monitor and the frame monitor's buffer panes show it: "4F ".
const QString& ByteToHexText(quint8 aByte);
// The character U+0000..U+00FF of aByte as a text of its own, shared.
const QString& ByteCharText(quint8 aByte);

// Whole stream as "01 02 FF"; leaves the stream at its end.
QString StreamToHexStr(TMemoryStream& aStream);

// Appenders for texts built in one string: two upper-case hex digits; the
// bytes as hex pairs with one blank between them; a decimal number.
void AppendHexPair(QString& aOut, quint8 aByte);
void AppendHexGroups(QString& aOut, const uchar* aBytes, qsizetype aCount);
void AppendDecimal(QString& aOut, qint64 aValue);
QString StreamValueToStr(TMemoryStream& aStream, quint8 aFormat, EByteOrder aByteOrder);

// White or black, whichever reads better on aColor.
TColor ContrastColor(TColor aColor);

// Writes the text as bytes (code XOR aXorMask). Without aAppend the stream
// is sized to the text and rewound first. Returns the count written, or
// minus the 1-based position of the first character above 255.
qint64 StrToStream(const QString& aText, TMemoryStream& aStream, bool aAppend, quint8 aXorMask);
QString ReadStreamStr(TMemoryStream& aStream, qint64 aCount);
QString StreamToStr(TMemoryStream& aStream);

quint8 CharToByte(QChar aChar, bool aCheck);
QByteArray StrToBytes(const QString& aText);

// 8-bit characters to a byte string, no code page involved.
QString AnsiByteStrToStr(const QByteArray& aAnsi);
// The text in the ANSI code page (Windows-1252), one character per byte.
QString StrToAnsiByteStr(const QString& aText);
