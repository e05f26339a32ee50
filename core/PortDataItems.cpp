/*
 * Writes, holds and hands over port data items, and counts bytes lost on the way. Writers append
 * to a plain QByteArray or a TItemQueue, directly or through TPendingBound. TPendingBound drops
 * items beyond its Limit and writes one DroppedNote for a whole run before the next items it lets
 * in. Readers take items with MoveItems or TItemQueue::Take. TPendingBound::Taken is where a run
 * can end once the buffer has drained. TDropTally reads what a stopped display discards, summing
 * the loss notes found in comment items by kind.
 */
#include "core/PortDataItems.h"

#include <QRegularExpression>

#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace PortDataItems {

namespace {

quint8 LowByte(QChar c)
{
    // Characters above U+00FF keep only their low byte: U+0141 gives 0x41.
    return quint8(c.unicode() & 0xFF);
}

} // namespace

void WriteBytes(char* aOut, EPortItemTag aTag, const char* aFrom, qsizetype iCount)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time, each followed by the tag.
    const __m128i tag = _mm_set1_epi8(char(aTag));
    // unpacklo interleaves the low eight input bytes with tag bytes, giving eight items in 16
    // output bytes, and unpackhi does the high eight. So each round turns 16 input bytes into 32
    // output bytes. E.g. with iCount 20, one round writes 16 items and WriteEach writes the last
    // 4.
    for (; i + 16 <= iCount; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(aFrom + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(aOut + cItemSize * i), _mm_unpacklo_epi8(bytes, tag));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(aOut + cItemSize * i + 16), _mm_unpackhi_epi8(bytes, tag));
    }
#endif
    WriteEach(aOut + cItemSize * i, aTag, aFrom + i, iCount - i, [](char c) { return quint8(c); });
}

void AppendBytes(QByteArray& aBuffer, EPortItemTag aTag, const QByteArray& aData)
{
    const qsizetype start = aBuffer.size();
    // The buffer grows once by two bytes per data byte, and the items are written in place into
    // the new tail; 3 data bytes add 6.
    aBuffer.resize(start + cItemSize * aData.size());
    WriteBytes(aBuffer.data() + start, aTag, aData.constData(), aData.size());
}

void AppendBytes(TItemQueue& aBuffer, EPortItemTag aTag, const QByteArray& aData)
{
    aBuffer.AppendBytes(aTag, aData);
}

void AppendText(QByteArray& aBuffer, EPortItemTag aTag, QStringView aText)
{
    AppendEach(aBuffer, aTag, aText.cbegin(), aText.cend(), LowByte);
}

void AppendText(TItemQueue& aBuffer, EPortItemTag aTag, QStringView aText)
{
    aBuffer.AppendEach(aTag, aText.cbegin(), aText.cend(), LowByte);
}

void TItemQueue::clear()
{
    // fSpare and fiPieceBytes are kept, so spare storage and the piece size learnt from takes
    // outlive a clear.
    fPieces.clear();
    fiSize = 0;
}

QByteArray TItemQueue::Items() const
{
    QByteArray items;
    items.reserve(fiSize);
    for (const TPiece& piece : fPieces)
        items.append(piece.Items);
    return items;
}

void TItemQueue::AppendBytes(EPortItemTag aTag, const QByteArray& aData)
{
    Write(aData.size(), [&](char* aOut, qsizetype iFrom, qsizetype iCount) {
        WriteBytes(aOut, aTag, aData.constData() + iFrom, iCount);
    });
}

void TItemQueue::append(const QByteArray& aItems)
{
    // Write counts in items, so the whole-item count goes in (the division drops an odd trailing
    // byte), and its offsets are scaled back to bytes.
    Write(aItems.size() / cItemSize, [&](char* aOut, qsizetype iFrom, qsizetype iCount) {
        std::memcpy(aOut, aItems.constData() + iFrom * cItemSize, size_t(iCount * cItemSize));
    });
}

TItemQueue::TPiece& TItemQueue::Room()
{
    // A closed piece has Limit 0, so its room is negative and a new piece follows it.
    if (!fPieces.empty() && fPieces.back().Limit - fPieces.back().Items.size() >= cItemSize)
        return fPieces.back();
    TPiece piece {std::exchange(fSpare, QByteArray()), fiPieceBytes};
    // The spare may still hold what a taker gave back in a swap; only its capacity is wanted, so
    // it is emptied.
    piece.Items.truncate(0);
    // Room kept at once: written items are never moved to grow.
    if (piece.Items.capacity() < piece.Limit)
        piece.Items = QByteArray();
    piece.Items.reserve(piece.Limit);
    fPieces.push_back(std::move(piece));
    return fPieces.back();
}

bool TItemQueue::Take(QByteArray& msData, qsizetype iMaxBytes)
{
    // fiSize only ever changes by whole items, so this holds only when the queue is empty.
    if (fiSize < cItemSize)
        return false;
    // E.g. iMaxBytes 41 gives want 40, and 0 or 1 give 2: a take hands over at least one item.
    const qsizetype want = qMax<qsizetype>(cItemSize, iMaxBytes - iMaxBytes % cItemSize);
    // Only a bounded take sets the piece size. After a take of 1 MiB, new pieces get 1 MiB of
    // room, so a later take of that size finds a whole piece to swap out. cAllItems would push the
    // size to cMaxPiece.
    if (iMaxBytes != cAllItems)
        fiPieceBytes = qBound(cMinPiece, want, cMaxPiece);
    TPiece& first = fPieces.front();
    // E.g. a 100-byte first piece with want 40: 40 bytes are copied out, 60 stay, and the piece is
    // closed, so Room opens a new one for later writes.
    if (first.Items.size() > want) {
        // Only what goes is copied; the piece's start moves past it.
        msData.resize(want);
        std::memcpy(msData.data(), first.Items.constData(), size_t(want));
        first.Items.remove(0, want);
        first.Limit = 0;
        fiSize -= want;
        return true;
    }
    // A piece no larger than want goes whole. After the swap, first.Items holds msData's old
    // content, which never enters the queue's data since the piece is popped.
    msData.swap(first.Items);
    fiSize -= msData.size();
    // The taker's old storage stays for a later piece, the larger kept.
    if (first.Items.capacity() > fSpare.capacity())
        fSpare.swap(first.Items);
    fPieces.pop_front();
    // For cAllItems the remaining pieces follow the first. clear then zeroes fiSize, which the
    // loop does not reduce.
    if (iMaxBytes == cAllItems) {
        for (const TPiece& piece : fPieces)
            msData.append(piece.Items);
        clear();
    }
    return true;
}

bool MoveItems(QByteArray& aBuffer, QByteArray& msData)
{
    if (aBuffer.isEmpty())
        return false;
    msData.swap(aBuffer);
    // After the swap aBuffer holds msData's old content; truncating it empties the buffer while
    // its storage stays for later appends.
    aBuffer.truncate(0);
    return true;
}

bool MoveItems(QByteArray& aBuffer, QByteArray& msData, qsizetype iMaxBytes)
{
    const qsizetype whole = aBuffer.size() - aBuffer.size() % cItemSize;
    // An empty buffer gives whole 0 and so reaches the first MoveItems, which returns false.
    if (iMaxBytes >= whole)
        return MoveItems(aBuffer, msData);
    // E.g. with 10 bytes held, iMaxBytes 5 gives size 4, so 4 bytes go and 6 stay; iMaxBytes 1
    // still moves one item.
    const qsizetype size = qMax<qsizetype>(cItemSize, iMaxBytes - iMaxBytes % cItemSize);
    msData.resize(size);
    std::memcpy(msData.data(), aBuffer.constData(), size_t(size));
    // Qt moves the array's start: what stays is not copied.
    aBuffer.remove(0, size);
    return true;
}

QString DroppedNote(qint64 iBytes)
{
    return QStringLiteral("[%1 bytes dropped: the display fell behind]").arg(iBytes);
}

QString StoppedNote(qint64 iBytes)
{
    return QStringLiteral("[%1 bytes dropped: the display was stopped]").arg(iBytes);
}

namespace {

// A note of a loss: "[", its count, " ", the words of its kind.
const QRegularExpression& LossNote()
{
    // Group 1 is the count and group 2 the rest up to the closing bracket, which is the note's
    // kind. The bracket-free tail keeps one match from running into the next note.
    static const QRegularExpression note(QStringLiteral("\\[(\\d+) ((?:bytes|datagrams) dropped[^\\[\\]]*\\])"));
    return note;
}

// A note of aNote's kind; an empty text where aNote is none.
QString KindOf(const QString& aNote)
{
    return LossNote().match(aNote).captured(2);
}

} // namespace

void TDropTally::AddItems(const QByteArray& aItems)
{
    const char* p = aItems.constData();
    // Only whole items are walked; p[1] is each item's tag byte.
    const char* end = p + (aItems.size() - aItems.size() % cItemSize);
    while (p < end) {
        // Runs of data items, counted without a look at each comment.
        const char* data = p;
        while (p < end && quint8(p[1]) != pitComment)
            p += cItemSize;
        // Each data item carries one byte, so the run's item count is its byte count.
        if (p > data)
            AddData((p - data) / cItemSize);
        // Comment characters collect across calls, so a note split over two AddItems calls is
        // still read whole once End runs.
        for (; p < end && quint8(p[1]) == pitComment; p += cItemSize)
            fComment += QChar(quint8(p[0]));
    }
}

void TDropTally::AddData(qint64 iBytes)
{
    // A comment that came before these bytes is complete now, since data follows it, so it is
    // settled first.
    End();
    DataBytes += iBytes;
}

void TDropTally::AddNote(const QString& aNote)
{
    End();
    const QRegularExpressionMatch m = LossNote().match(aNote);
    bool counted = false;
    // counted stays false when nothing matches or the digits overflow qint64; such a note is kept
    // whole.
    const qint64 count = m.hasMatch() ? m.captured(1).toLongLong(&counted) : 0;
    if (!counted) {
        // Nothing to sum: kept as it is.
        fKinds.push_back({aNote, -1});
        return;
    }
    const QString text = m.captured(2);
    // E.g. notes of 5 and 7 bytes of one kind become that kind with Count 12, kept where the first
    // came. The sum saturates at the qint64 maximum.
    for (TKind& kind : fKinds) {
        if (kind.Count >= 0 && kind.Text == text) {
            kind.Count = count > std::numeric_limits<qint64>::max() - kind.Count ? std::numeric_limits<qint64>::max()
                                                                                 : kind.Count + count;
            return;
        }
    }
    fKinds.push_back({text, count});
}

void TDropTally::End()
{
    // A comment with no loss note in it is discarded: only losses are tallied.
    if (fComment.isEmpty() || !fComment.contains(QLatin1String(" dropped"))) {
        fComment.clear();
        return;
    }
    // fComment is emptied before the notes are added, so the End inside each AddNote finds nothing
    // and returns.
    const QString comment = std::exchange(fComment, QString());
    for (const QRegularExpressionMatch& m : LossNote().globalMatch(comment))
        AddNote(m.captured());
}

QString TDropTally::TKind::Note() const
{
    // Text keeps the closing bracket, so Count 12 rebuilds "[12 bytes dropped: the display fell
    // behind]".
    return Count < 0 ? Text : QLatin1Char('[') + QString::number(Count) + QLatin1Char(' ') + Text;
}

QString TDropTally::Notes() const
{
    QString notes;
    for (const TKind& kind : fKinds)
        notes += kind.Note();
    return notes;
}

QString TDropTally::Note() const
{
    // The stopped kind comes from StoppedNote itself, so it follows any change to that text.
    static const QString stopped = KindOf(StoppedNote(0));
    qint64 data = DataBytes;
    QString note;
    for (const TKind& kind : fKinds) {
        if (kind.Count >= 0 && kind.Text == stopped)
            data += kind.Count;
        else
            note += kind.Note();
    }
    // E.g. DataBytes 100 with kinds "fell behind" 5 and "stopped" 20 gives the fell-behind note,
    // then one stopped note of 120 bytes.
    if (data > 0)
        note += StoppedNote(data);
    return note;
}

qsizetype ResumeMargin(qsizetype aLimit)
{
    constexpr qsizetype cLeast = 1024 * 1024;
    // E.g. the default 64 MiB bound gives 8 MiB, so a run ends at 56 MiB waiting. A 16 MiB bound
    // gives the 1 MiB floor, and a 512 KiB bound gives 512 KiB.
    return qMin(aLimit, qMax(cLeast, aLimit / 8));
}

qsizetype TPendingBound::ResumeMargin() const
{
    return PortDataItems::ResumeMargin(Limit);
}

void TPendingBound::Reset()
{
    // Limit and Active stay as they were set.
    fiDropped = 0;
    fbDropping = false;
    Held = false;
}

template <class B>
bool TPendingBound::Fits(const B& aBuffer, qsizetype aSize) const
{
    // With an empty buffer, a chunk larger than Limit still goes in whole, so one append can
    // exceed Limit.
    return aBuffer.isEmpty() || aBuffer.size() + aSize <= Limit;
}

template <class B>
bool TPendingBound::Admit(B& aBuffer, qsizetype aSize)
{
    // An inactive bound ends a pending run first, so its note comes before the items it lets in.
    if (!Active) {
        if (fbDropping)
            EndRun(aBuffer);
        return true;
    }
    if (fbDropping) {
        // The note goes in only with these items after it (a note alone is
        // Taken's): items that would not fit behind it keep the run going,
        // so that no second note can follow it with nothing between.
        const qsizetype note = fiDropped > 0 ? DroppedNote(fiDropped).size() * cItemSize : 0;
        // The note costs two bytes per character. E.g. with Limit 64 MiB and 60 MiB waiting,
        // MayResume fails and the items are dropped. At 50 MiB the note plus the items must still
        // fit.
        if (Held || !MayResume(aBuffer.size()) || !Fits(aBuffer, note + aSize))
            return false;
        EndRun(aBuffer);
    }
    // Not fitting starts a run: later items are dropped too until Admit's resume test passes.
    if (Fits(aBuffer, aSize))
        return true;
    fbDropping = true;
    return false;
}

template <class B, class W>
bool TPendingBound::AppendCounted(B& aBuffer, EPortItemTag aTag, qsizetype iItems, W&& aWrite)
{
    // Zero items neither start nor end a run.
    if (iItems == 0)
        return true;
    if (Admit(aBuffer, iItems * cItemSize)) {
        aWrite();
        return true;
    }
    // Comment items are dropped uncounted: the note reports data bytes only.
    if (aTag != pitComment)
        fiDropped += iItems;
    return false;
}

template <class B>
bool TPendingBound::AppendBytes(B& aBuffer, EPortItemTag aTag, const QByteArray& aData)
{
    return AppendCounted(aBuffer, aTag, aData.size(), [&] { PortDataItems::AppendBytes(aBuffer, aTag, aData); });
}

template <class B>
bool TPendingBound::AppendText(B& aBuffer, EPortItemTag aTag, QStringView aText)
{
    return AppendCounted(aBuffer, aTag, aText.size(), [&] { PortDataItems::AppendText(aBuffer, aTag, aText); });
}

template <class B>
void TPendingBound::Append(B& aBuffer, const QByteArray& aItems)
{
    if (aItems.isEmpty())
        return;
    if (Admit(aBuffer, aItems.size())) {
        aBuffer.append(aItems);
        return;
    }
    // Rejected items are counted by tag, one by one, since a ready-made chunk can mix data and
    // comments.
    const char* p = aItems.constData();
    const char* end = p + (aItems.size() - aItems.size() % cItemSize);
    for (; p < end; p += cItemSize)
        fiDropped += DecodeItem(p).Tag != pitComment;
}

// Unlike Admit, Taken makes no Fits test. An inactive bound, or a buffer at or below Limit -
// ResumeMargin(), ends the run at once.
template <class B>
void TPendingBound::Taken(B& aBuffer)
{
    // Well below the bound the note always fits.
    if (fbDropping && !Held && (!Active || MayResume(aBuffer.size())))
        EndRun(aBuffer);
}

template <class B>
void TPendingBound::AddDropped(B& aBuffer, qint64 iBytes)
{
    // A count of zero or less adds nothing but still lets Taken end the run. With a drained
    // buffer, the collector's bytes and the bound's own go into one note.
    if (iBytes > 0) {
        fiDropped += iBytes;
        fbDropping = true;
    }
    Taken(aBuffer);
}

template <class B>
void TPendingBound::EndRun(B& aBuffer)
{
    // A run that dropped only comment items ends without a note.
    if (fiDropped > 0)
        PortDataItems::AppendText(aBuffer, pitComment, DroppedNote(fiDropped));
    fiDropped = 0;
    fbDropping = false;
}

// The two kinds of buffer a port keeps its items in.
template void TPendingBound::Append(QByteArray&, const QByteArray&);
// The template bodies exist only in this file, so a buffer type not listed here fails to link when
// these members are called on it.
template void TPendingBound::Append(TItemQueue&, const QByteArray&);
template bool TPendingBound::AppendBytes(QByteArray&, EPortItemTag, const QByteArray&);
template bool TPendingBound::AppendBytes(TItemQueue&, EPortItemTag, const QByteArray&);
template bool TPendingBound::AppendText(QByteArray&, EPortItemTag, QStringView);
template bool TPendingBound::AppendText(TItemQueue&, EPortItemTag, QStringView);
template void TPendingBound::Taken(QByteArray&);
template void TPendingBound::Taken(TItemQueue&);
template void TPendingBound::AddDropped(QByteArray&, qint64);
template void TPendingBound::AddDropped(TItemQueue&, qint64);
template void TPendingBound::EndRun(QByteArray&);
template void TPendingBound::EndRun(TItemQueue&);

} // namespace PortDataItems
