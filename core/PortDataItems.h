#pragma once
// Port data items: the one format between the port kinds and everything
// that shows their traffic. An item is two bytes, the data byte then the
// tag byte; a buffer is the plain concatenation of items, oldest first, so
// its size is twice its item count.
#include <QByteArray>
#include <QString>
#include <limits>
#include <QStringView>

// The tag byte of an item. No other tag is ever written.
enum EPortItemTag : quint8 {
    pitReceived = 0x01,
    pitSent = 0x10,
    pitComment = 0xB1,  // one character of a comment between the data
};

// One item read back.
struct TPortItem {
    quint8 Byte;
    EPortItemTag Tag;
};

namespace PortDataItems {

constexpr qsizetype cItemSize = 2;

// An item read as one 16-bit little-endian word (data low, tag high), the
// way the distribution passes single items on.
inline quint16 ItemWord(const char* aItem)
{
    return quint16(quint8(aItem[0]) | quint8(aItem[1]) << 8);
}

// A word's data byte and tag. A tag that is never written reads as what
// it is nearest to: 0x10 and above as sent, below as received.
inline TPortItem DecodeItem(quint16 aWord)
{
    const quint8 tag = quint8(aWord >> 8);
    return {quint8(aWord), tag == pitComment ? pitComment : tag >= pitSent ? pitSent : pitReceived};
}

inline TPortItem DecodeItem(const char* aItem)
{
    return DecodeItem(ItemWord(aItem));
}

// Appends one item per element of [aBegin, aEnd); aByteOf gives each
// element's data byte.
template <class It, class ByteOf>
void AppendEach(QByteArray& aBuffer, EPortItemTag aTag, It aBegin, It aEnd, ByteOf aByteOf)
{
    const qsizetype count = qsizetype(aEnd - aBegin);
    const qsizetype start = aBuffer.size();
    aBuffer.resize(start + cItemSize * count);
    char* out = aBuffer.data() + start;
    // Indexed, with the tag in a local: a moving pointer made the compiler
    // reload around every store, a third slower on the serial worker's path.
    const char tag = char(aTag);
    for (qsizetype i = 0; i < count; ++i) {
        out[cItemSize * i] = char(aByteOf(aBegin[i]));
        out[cItemSize * i + 1] = tag;
    }
}

inline void AppendItem(QByteArray& aBuffer, EPortItemTag aTag, quint8 aByte)
{
    const char item[cItemSize] = {char(aByte), char(aTag)};
    aBuffer.append(item, cItemSize);
}

// One item per byte.
void AppendBytes(QByteArray& aBuffer, EPortItemTag aTag, const QByteArray& aData);
// One item per character: its low 8 bits.
void AppendText(QByteArray& aBuffer, EPortItemTag aTag, QStringView aText);

// The port's Received contract over aBuffer: with at least one pending
// byte, msData's content is replaced by the whole buffer (swapped, so both
// keep their capacity), the buffer is emptied and the result is True;
// otherwise False and msData is left alone.
bool MoveItems(QByteArray& aBuffer, QByteArray& msData);
// The same for at most iMaxBytes of the oldest items (whole items, at least
// one): the rest stays in aBuffer, in order. Taking from the front costs no
// copy of what stays.
bool MoveItems(QByteArray& aBuffer, QByteArray& msData, qsizetype iMaxBytes);

// Pending items without bound.
constexpr qsizetype cAllItems = std::numeric_limits<qsizetype>::max();

// The note written in place of the data bytes a bounded buffer dropped.
QString DroppedNote(qint64 iBytes);

// Bounds a receive buffer that nothing can hold back (a serial line, UDP)
// while the display runs: items that would take it beyond Limit are dropped,
// and the number of data bytes dropped is written as a comment item before
// the next items that fit. While the display is stopped it takes everything
// (the distribution's rules for a stopped display apply then).
class TPendingBound {
public:
    static constexpr qsizetype cDefaultLimit = 64 * 1024 * 1024;

    qsizetype Limit = cDefaultLimit;
    bool Active = false;

    // Appends aItems to aBuffer, or drops them when the bound is active and
    // they do not fit. A note of bytes dropped before goes first.
    void Append(QByteArray& aBuffer, const QByteArray& aItems);
    // The same for one item per byte or per character, written straight
    // into aBuffer; False when they were dropped.
    bool AppendBytes(QByteArray& aBuffer, EPortItemTag aTag, const QByteArray& aData);
    bool AppendText(QByteArray& aBuffer, EPortItemTag aTag, QStringView aText);
    // Items were taken from aBuffer: a note that waits is written when it fits.
    void Taken(QByteArray& aBuffer);
    // Forgets what was dropped (the port is opened afresh).
    void Reset() { fiDropped = 0; }
    // Data bytes dropped whose note has not been written yet.
    qint64 Dropped() const { return fiDropped; }

private:
    bool Fits(const QByteArray& aBuffer, qsizetype aSize) const;
    // Whether aSize bytes of items may go in now, after a waiting note.
    bool Admit(QByteArray& aBuffer, qsizetype aSize);
    // aWrite appends iItems items if they may go in; else they are dropped.
    template <class W>
    bool AppendCounted(QByteArray& aBuffer, EPortItemTag aTag, qsizetype iItems, W&& aWrite);
    void WriteNote(QByteArray& aBuffer);

    qint64 fiDropped = 0;
};

} // namespace PortDataItems
