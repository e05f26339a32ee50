/*
 * Turns the bytes collected in a term's stream into text, as assigned ANSI texts, as one value, as
 * a row of values, or as a count. Each routine reads the whole contents whatever the position, and
 * leaves the position at the end.
 */
#include "decode/StreamUtils.h"

#include "core/MsgExceptions.h"

#include <QtEndian>

namespace {

class TNoByteAssignment final : public IByteAssignmentTexts {
public:
    const QString& GetAnsi(int) override { return fUnknown; }
    const QString& GetTxText(int) override { return fUnknown; }
    const QString& GetRxText(int) override { return fUnknown; }

private:
    const QString fUnknown = QStringLiteral("?");
};

} // namespace

IByteAssignmentTexts& IByteAssignmentTexts::Null()
{
    // A function-local static: one shared table, built on the first call, that every term without
    // its own table points at.
    static TNoByteAssignment none;
    return none;
}

QString AssignedAnsiText(TMemoryStream& aStream, IByteAssignmentTexts& aTexts)
{
    const QByteArray& data = aStream.Data();
    aStream.SetPosition(aStream.Size());
    QString out;
    out.reserve(data.size());
    for (const char c : data)
        out += aTexts.GetAnsi(quint8(c));
    return out;
}

QString FormatStreamValue(TMemoryStream& aStream, quint8 aFormat, IByteAssignmentTexts& aTexts)
{
    if (aFormat == etfText)
        return AssignedAnsiText(aStream, aTexts);
    return StreamValueToStr(aStream, aFormat, eboBigEndian);
}

QString FormatStreamValues(TMemoryStream& aStream, quint8 aFormat, int aItemSize, const QString& aSeparator,
                           IByteAssignmentTexts& aTexts)
{
    // An item of no bytes would never move on.
    if (aItemSize < 1)
        return FormatStreamValue(aStream, aFormat, aTexts);
    const QByteArray& data = aStream.Data();
    QString out;
    TMemoryStream item;
    // With 5 bytes and items of 2, the loop formats the bytes at 0 and 2 and stops at 4, where
    // only 1 byte is left.
    for (qsizetype at = 0; data.size() - at >= aItemSize; at += aItemSize) {
        item.Clear();
        item.Write(data.constData() + at, aItemSize);
        if (at > 0)
            out += aSeparator;
        out += FormatStreamValue(item, aFormat, aTexts);
    }
    aStream.SetPosition(aStream.Size());
    return out;
}

int StreamToInteger(TMemoryStream& aStream, EByteOrder aByteOrder)
{
    const uchar* p = reinterpret_cast<const uchar*>(aStream.Memory());
    const bool bSwap = aByteOrder == eboLittleEndian;
    aStream.SetPosition(aStream.Size());
    switch (aStream.Size()) {
    case 1:
        return p[0];
    case 2:
        // With eboLittleEndian the bytes 01 02 give 0x0102 = 258; with eboBigEndian they give
        // 0x0201 = 513.
        return bSwap ? qFromBigEndian<quint16>(p) : qFromLittleEndian<quint16>(p);
    case 4:
        // The cast makes values from 0x80000000 up negative, so FF FF FF FF gives -1.
        return int(bSwap ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p));
    default:
        throw EMsg(0x070100, int(qMin<qint64>(aStream.Size(), INT_MAX)));
    }
}
