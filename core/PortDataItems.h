#pragma once
// Port data items: the one format between the port kinds and everything
// that shows their traffic. An item is two bytes, the data byte then the
// tag byte; a buffer is the plain concatenation of items, oldest first, so
// its size is twice its item count.
#include <QByteArray>
#include <QString>
#include <QStringView>
#include <cstring>
#include <deque>
#include <limits>
#include <vector>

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

// Writes iCount items, one per element from aFrom on, to aOut; aByteOf
// gives each element's data byte.
template <class It, class ByteOf>
void WriteEach(char* aOut, EPortItemTag aTag, It aFrom, qsizetype iCount, ByteOf aByteOf)
{
    // Indexed, with the tag in a local: a moving pointer made the compiler
    // reload around every store, a third slower on the serial worker's path.
    const char tag = char(aTag);
    for (qsizetype i = 0; i < iCount; ++i) {
        aOut[cItemSize * i] = char(aByteOf(aFrom[i]));
        aOut[cItemSize * i + 1] = tag;
    }
}

// The same for plain bytes, the bulk of every stream, with vector stores.
void WriteBytes(char* aOut, EPortItemTag aTag, const char* aFrom, qsizetype iCount);

// Appends one item per element of [aBegin, aEnd); aByteOf gives each
// element's data byte.
template <class It, class ByteOf>
void AppendEach(QByteArray& aBuffer, EPortItemTag aTag, It aBegin, It aEnd, ByteOf aByteOf)
{
    const qsizetype count = qsizetype(aEnd - aBegin);
    const qsizetype start = aBuffer.size();
    aBuffer.resize(start + cItemSize * count);
    WriteEach(aBuffer.data() + start, aTag, aBegin, count, aByteOf);
}

// A receive buffer that is read from the front while it is written at the
// end, and neither copies what it holds: items are written straight into
// room kept at the end of its last piece, and a whole piece is handed over
// by a swap, which leaves the taker's old storage here as room for later.
// A new piece is sized after what the last take asked for, so that a take
// mostly finds one piece that fits.
class TItemQueue {
public:
    // Bytes of items held (twice their count).
    qsizetype size() const { return fiSize; }
    bool isEmpty() const { return fiSize == 0; }
    void clear();
    // A copy of every item held, oldest first.
    QByteArray Items() const;

    // Appends one item per element of [aBegin, aEnd), as the function
    // of the same name.
    template <class It, class ByteOf>
    void AppendEach(EPortItemTag aTag, It aBegin, It aEnd, ByteOf aByteOf)
    {
        Write(qsizetype(aEnd - aBegin), [&](char* aOut, qsizetype iFrom, qsizetype iCount) {
            WriteEach(aOut, aTag, aBegin + iFrom, iCount, aByteOf);
        });
    }
    void AppendBytes(EPortItemTag aTag, const QByteArray& aData);
    // Items made elsewhere (a trailing odd byte is ignored); named as
    // QByteArray's, so that the pending bound takes either.
    void append(const QByteArray& aItems);

    // The Received contract of MoveItems with a bound, except that one take
    // hands over one piece at most (as much of it as iMaxBytes allows);
    // with cAllItems, everything.
    bool Take(QByteArray& msData, qsizetype iMaxBytes);

    // Bytes of a piece: the least room a new piece gets, and the most that
    // a take's size makes it.
    static constexpr qsizetype cMinPiece = 64 * 1024;
    static constexpr qsizetype cMaxPiece = 8 * 1024 * 1024;

private:
    struct TPiece {
        QByteArray Items;
        // Bytes this piece takes before the next begins; 0 once it is
        // closed (a take cut it: its start moved, so it cannot grow).
        qsizetype Limit = 0;
    };
    // Calls aWrite(out, from, count) for runs of the iItems items, each
    // written to the end of the last piece, with new pieces as they fill.
    template <class W>
    void Write(qsizetype iItems, W&& aWrite)
    {
        for (qsizetype done = 0; done < iItems;) {
            TPiece& last = Room();
            const qsizetype start = last.Items.size();
            const qsizetype count = qMin(iItems - done, (last.Limit - start) / cItemSize);
            last.Items.resize(start + count * cItemSize);
            aWrite(last.Items.data() + start, done, count);
            done += count;
            fiSize += count * cItemSize;
        }
    }
    // The last piece, with room for one item at least.
    TPiece& Room();

    std::deque<TPiece> fPieces;
    // Storage that a take left here, for the next piece.
    QByteArray fSpare;
    qsizetype fiPieceBytes = cMinPiece;
    qsizetype fiSize = 0;
};

inline void AppendItem(QByteArray& aBuffer, EPortItemTag aTag, quint8 aByte)
{
    const char item[cItemSize] = {char(aByte), char(aTag)};
    aBuffer.append(item, cItemSize);
}

// One item per byte.
void AppendBytes(QByteArray& aBuffer, EPortItemTag aTag, const QByteArray& aData);
void AppendBytes(TItemQueue& aBuffer, EPortItemTag aTag, const QByteArray& aData);
// One item per character: its low 8 bits.
void AppendText(QByteArray& aBuffer, EPortItemTag aTag, QStringView aText);
void AppendText(TItemQueue& aBuffer, EPortItemTag aTag, QStringView aText);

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
// The note written in place of the data bytes a stopped display dropped.
QString StoppedNote(qint64 iBytes);
// What a stopped display drops, in order: its data bytes, and the notes of
// earlier losses among its comments, which must not go with it. With the
// items between them gone, those notes would stand side by side: each kind
// is kept as one note, the counts of its notes summed.
class TDropTally {
public:
    qint64 DataBytes = 0;

    // Items as they are (a trailing odd byte is ignored).
    void AddItems(const QByteArray& aItems);
    // Data bytes counted elsewhere.
    void AddData(qint64 iBytes);
    // A note of a loss, kept.
    void AddNote(const QString& aNote);
    // The comment that ends the items.
    void End();
    // The notes kept, one of each kind, in the order the kinds came.
    QString Notes() const;
    // What stands in place of the dropped items: the notes kept, then the
    // note of the data bytes dropped (StoppedNote), which a kept note of
    // that kind joins. Empty when nothing is to be said.
    QString Note() const;

private:
    // A kind of note is its text after the count; a note whose count
    // cannot be summed (Count -1) is kept whole in Text.
    struct TKind {
        QString Text;
        qint64 Count;
        QString Note() const;
    };
    std::vector<TKind> fKinds;
    QString fComment;
};

// How far below a bound of aLimit bytes what waits must fall before a run of
// drops over it ends: max(1 MiB, aLimit / 8), at most aLimit (a small bound
// waits until nothing waits).
qsizetype ResumeMargin(qsizetype aLimit);

// Bounds a receive buffer that nothing can hold back (a serial line, UDP)
// while the display runs: items that would take it beyond Limit are dropped.
// Once it drops, it goes on dropping until what waits has fallen to
// Limit - ResumeMargin(), so that an overload shows as a few long runs of
// data, each ended by one note of the data bytes dropped; the note is
// written before the next items that go in. While the display is stopped it
// takes everything (the distribution's rules for a stopped display apply
// then).
class TPendingBound {
public:
    static constexpr qsizetype cDefaultLimit = 64 * 1024 * 1024;

    qsizetype Limit = cDefaultLimit;
    bool Active = false;
    // A collector that drops on its own while a run of drops lasts (the
    // serial worker) holds the run open: a take then leaves its note to the
    // collector's next AddDropped, which brings the collector's last drops.
    bool Held = false;

    // How far below Limit what waits must fall before a run of drops ends.
    qsizetype ResumeMargin() const;
    // Whether a run of drops may end with iPending bytes of items waiting.
    bool MayResume(qsizetype iPending) const { return iPending == 0 || iPending <= Limit - ResumeMargin(); }

    // Appends aItems to aBuffer, or drops them when the bound is active and
    // they do not fit or a run of drops goes on. A note of bytes dropped
    // before goes first. Each works on a plain buffer (QByteArray) or on a
    // TItemQueue.
    template <class B>
    void Append(B& aBuffer, const QByteArray& aItems);
    // The same for one item per byte or per character, written straight
    // into aBuffer; False when they were dropped.
    template <class B>
    bool AppendBytes(B& aBuffer, EPortItemTag aTag, const QByteArray& aData);
    template <class B>
    bool AppendText(B& aBuffer, EPortItemTag aTag, QStringView aText);
    // Items were taken from aBuffer: a run of drops ends, and its note is
    // written, once aBuffer may resume (unless Held).
    template <class B>
    void Taken(B& aBuffer);
    // iBytes data bytes were dropped elsewhere, after what aBuffer holds:
    // they join the bound's run of drops (one note for both), which ends as
    // Taken says.
    template <class B>
    void AddDropped(B& aBuffer, qint64 iBytes);
    // Ends the run of drops now, with its note when data bytes were
    // dropped, whatever the room (what aBuffer holds is handed over whole).
    template <class B>
    void EndRun(B& aBuffer);
    // Forgets what was dropped (the port is opened afresh).
    void Reset();
    // A run of drops goes on.
    bool Dropping() const { return fbDropping; }
    // Data bytes dropped whose note has not been written yet.
    qint64 Dropped() const { return fiDropped; }

private:
    // Whether aSize more bytes of items keep aBuffer within Limit; an empty
    // buffer takes anything.
    template <class B>
    bool Fits(const B& aBuffer, qsizetype aSize) const;
    // Whether aSize bytes of items may go in now, after the note of a run
    // that ends.
    template <class B>
    bool Admit(B& aBuffer, qsizetype aSize);
    // aWrite appends iItems items if they may go in; else they are dropped.
    template <class B, class W>
    bool AppendCounted(B& aBuffer, EPortItemTag aTag, qsizetype iItems, W&& aWrite);
    qint64 fiDropped = 0;
    bool fbDropping = false;
};

} // namespace PortDataItems
