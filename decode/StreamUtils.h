#pragma once
// The stream conversions of the byte interpreter's terms and of the value
// monitor's copies of them: bytes through the ANSI assignment, one value or
// a row of values as text, and a value count read from the data.
#include "core/DataUtils.h"

#include <QString>

// The interpreter's format codes. Ordered unlike the value monitor's own
// formats: never cast between the two.
enum ETermValueFormat : quint8 { etfSigned = 0, etfUnsigned = 1, etfHex = 2, etfText = 3 };

// The byte assignment table: the texts assigned to byte value iIndex
// (0..255), escape tags applied. The texts are held by the table: the
// distribution reads three per byte, and a copy of each would cost it two
// atomic operations.
class IByteAssignmentTexts {
public:
    virtual ~IByteAssignmentTexts() = default;
    virtual const QString& GetAnsi(int iIndex) = 0;
    virtual const QString& GetTxText(int iIndex) = 0;
    virtual const QString& GetRxText(int iIndex) = 0;

    // Without the table every byte reads "?".
    static IByteAssignmentTexts& Null();
};

// Every byte of the stream, from its start, as its ANSI assignment text.
QString AssignedAnsiText(TMemoryStream& aStream, IByteAssignmentTexts& aTexts);
// The whole stream as one value in big-endian order: 1, 2 or 4 bytes as a
// number of that width; any other size as its hex byte list. etfText gives
// AssignedAnsiText.
QString FormatStreamValue(TMemoryStream& aStream, quint8 aFormat, IByteAssignmentTexts& aTexts);
// The stream cut into items of aItemSize bytes, each formatted as by
// FormatStreamValue, joined by aSeparator; a rest shorter than an item is
// left out. An item size below 1 takes the whole stream as one item.
QString FormatStreamValues(TMemoryStream& aStream, quint8 aFormat, int aItemSize, const QString& aSeparator,
                           IByteAssignmentTexts& aTexts);
// The stream of 1, 2 or 4 bytes as an integer (4 bytes signed). The order
// says how the stored bytes are turned: eboLittleEndian reads the most
// significant byte first (what the interpreter passes), eboBigEndian the
// least significant first. Any other size raises EMsg 0x070100 with the
// size.
int StreamToInteger(TMemoryStream& aStream, EByteOrder aByteOrder);
