/*
 * Keeps one row per caption with copies of the last values sent under it, and a list of such rows
 * bounded in count and in estimated bytes. fnBytes sums everything the rows hold. fnLeastBytes
 * holds only the captions and each row's newest copy, which a new row must fit beside.
 * fByOlderBytes orders the rows by their other copies so Trim can take from the row holding most.
 * Every change to a row's history is therefore wrapped in Untrack and Track. The fixed rows are
 * also written to and read back from project text lines.
 */
#include "decode/ValueRows.h"

#include "core/AnsiCodec.h"
#include "core/CommaSeparatedValue.h"
#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/MsgExceptions.h"
#include "core/TaggedText.h"

#include <algorithm>

namespace {

// A copy's object, its byte array header and two allocations' bookkeeping,
// and its slot in the history.
constexpr qint64 cEntryOverhead =
    qint64(std::max({sizeof(TITVarValNum), sizeof(TITVarValDez), sizeof(TITVarStrSz), sizeof(TITVarStrArray)})) + 56;
// An empty entry is only its slot.
constexpr qint64 cEmptyEntryBytes = sizeof(void*);
// The row object, its caption's header and allocations, its place in the
// list, the caption index and the trimming order.
constexpr qint64 cRowOverhead = sizeof(TNumValueRow) + 160;

QString EntryAs(const TITermVariable* aEntry, EValueFormat aFormat)
{
    // An empty entry, a label added without value, reads empty in every format.
    if (!aEntry)
        return QString();
    switch (aFormat) {
    case evfDez:
        return aEntry->AsDec();
    case evfNum:
        return aEntry->AsNum();
    case evfChr:
        return aEntry->AsChar();
    case evfHex:
        return aEntry->AsHex();
    }
    return QString();
}

} // namespace

// --- TValueRow ----------------------------------------------------------------

TValueRow::TValueRow(const QString& sCaption) : FsCaption(sCaption) {}

TValueRow::~TValueRow() = default;

void TValueRow::Clear()
{
    fHistory.clear();
    fiHistoryOffset = 0;
    fnHistoryBytes = 0;
}

std::unique_ptr<TITermVariable> TValueRow::CopyValue(const TITermVariable& aValue)
{
    std::unique_ptr<TITermVariable> copy;
    // The kind follows the source: the two string terms keep their kind and TITVarValDez stays
    // decimal. Every other term, TITVarValNum and plain value terms included, becomes a
    // TITVarValNum.
    if (dynamic_cast<const TITVarStrSz*>(&aValue))
        copy = std::make_unique<TITVarStrSz>();
    else if (dynamic_cast<const TITVarStrArray*>(&aValue))
        copy = std::make_unique<TITVarStrArray>(QStringLiteral("%a"));
    else if (dynamic_cast<const TITVarValDez*>(&aValue))
        copy = std::make_unique<TITVarValDez>(QStringLiteral("%d"), 1, QStringLiteral(","));
    else
        copy = std::make_unique<TITVarValNum>(QStringLiteral("%u"), 1, QStringLiteral(","));
    copy->Assign(aValue);
    // The term's stream grew as bytes came and may hold spare room: the
    // copy keeps exactly its bytes.
    const QByteArray& bytes = copy->Data().Data();
    // EntryBytes counts only the size, so spare capacity would be memory the budget never sees.
    if (bytes.capacity() > bytes.size())
        copy->Data() = TMemoryStream(QByteArray(bytes.constData(), bytes.size()));
    return copy;
}

qint64 TValueRow::EntryBytes(const TITermVariable* aValue)
{
    if (!aValue)
        return cEmptyEntryBytes;
    // A copy of 4 bytes counts cEntryOverhead + 4; an empty entry counts only a pointer's size.
    return cEntryOverhead + aValue->Data().Size();
}

qint64 TValueRow::RowBytes(const QString& sCaption)
{
    // A caption of 10 characters adds 20 bytes, two per QChar, to the fixed part.
    return cRowOverhead + qint64(sCaption.size()) * qint64(sizeof(QChar));
}

void TValueRow::Add(const TITermVariable* aValue)
{
    // Drops until there is room for one more, so the history never exceeds cValueHistoryLength.
    // Each drop advances the offset, so the numbering carries on.
    while (fHistory.size() >= size_t(cValueHistoryLength))
        DropOldest();
    std::unique_ptr<TITermVariable> copy = aValue ? CopyValue(*aValue) : nullptr;
    fnHistoryBytes += EntryBytes(copy.get());
    fHistory.push_back(std::move(copy));
}

bool TValueRow::DropOldest()
{
    if (fHistory.empty())
        return false;
    fnHistoryBytes -= EntryBytes(fHistory.front().get());
    fHistory.pop_front();
    ++fiHistoryOffset;
    return true;
}

qint64 TValueRow::NewestBytes() const
{
    // An empty history gives 0, so a row without copies adds only its caption to fnLeastBytes.
    return fHistory.empty() ? 0 : EntryBytes(fHistory.back().get());
}

QString TValueRow::EntryText(qint64 i, EValueFormat aFormat) const
{
    if (i < 0 || i >= HistoryRowCount())
        return QString();
    return EntryAs(fHistory[size_t(i)].get(), aFormat);
}

QString TNumValueRow::AsString(EValueFormat aFormat) const
{
    return EntryText(HistoryRowCount() - 1, aFormat);
}

QString TNumValueRow::HistoryCell(int aCol, int aRow) const
{
    if (aRow == 0) {
        static const char* const header[] = {"#", "Unsigned", "Signed", "ANSI", "Hex"};
        return aCol >= 0 && aCol < 5 ? QString::fromLatin1(header[aCol]) : QString();
    }
    const qint64 entry = aRow - 1;
    switch (aCol) {
    case 0:
        // Row 1 is the oldest kept entry; with an offset of 5 it shows 6, its number since the
        // last Clear.
        return QString::number(aRow + HistoryOffset());
    case 1:
        return EntryText(entry, evfNum);
    case 2:
        return EntryText(entry, evfDez);
    case 3:
        return EntryText(entry, evfChr);
    case 4:
        return EntryText(entry, evfHex);
    }
    return QString();
}

QString TStrValueRow::AsString(EValueFormat aFormat) const
{
    // A string has no decimal or numeric reading; only the ANSI and hex formats give text.
    if (aFormat == evfDez || aFormat == evfNum)
        return QString();
    return EntryText(HistoryRowCount() - 1, aFormat);
}

QString TStrValueRow::HistoryCell(int aCol, int aRow) const
{
    if (aRow == 0) {
        static const char* const header[] = {"#", "ANSI", "Hex"};
        return aCol >= 0 && aCol < 3 ? QString::fromLatin1(header[aCol]) : QString();
    }
    switch (aCol) {
    case 0:
        return QString::number(aRow + HistoryOffset());
    case 1:
        return EntryText(aRow - 1, evfChr);
    case 2:
        return EntryText(aRow - 1, evfHex);
    }
    return QString();
}

// --- TValueRowList ------------------------------------------------------------

TValueRowList::TValueRowList() = default;

TValueRowList::~TValueRowList() = default;

int TValueRowList::IndexOf(const TValueRow* aRow) const
{
    for (size_t i = 0; i < fRows.size(); ++i) {
        if (fRows[i].get() == aRow)
            return int(i);
    }
    return -1;
}

// New limits are not enforced at once: rows already over them stay until the next Add or Append
// calls Trim.
void TValueRowList::SetLimits(int aMaxRows, qint64 aMaxBytes)
{
    fiMaxRows = aMaxRows;
    fnMaxBytes = aMaxBytes;
}

void TValueRowList::Untrack(TValueRow* aRow)
{
    // The set is keyed by the older bytes, so a row must be erased with the key it had when
    // inserted. Untrack must come before any change to the history and Track after it, or the set
    // keeps a stale pair and the sums drift.
    fByOlderBytes.erase({aRow->HistoryBytes() - aRow->NewestBytes(), aRow});
    fnBytes -= aRow->HistoryBytes();
    fnLeastBytes -= aRow->NewestBytes();
}

void TValueRowList::Track(TValueRow* aRow)
{
    fByOlderBytes.insert({aRow->HistoryBytes() - aRow->NewestBytes(), aRow});
    fnBytes += aRow->HistoryBytes();
    fnLeastBytes += aRow->NewestBytes();
}

void TValueRowList::Limit(EValueLimit aLimit)
{
    if (fbReported[aLimit])
        return;
    fbReported[aLimit] = true;
    if (OnLimit)
        OnLimit(aLimit);
}

int TValueRowList::Add(const QString& sCaption, const TITermVariable* aValue, bool& bMonitor, bool& bCreated)
{
    bCreated = false;
    int index = Find(sCaption);
    if (index < 0) {
        bool bString = false;
        // The kind is checked only when a row is made; an existing row takes any term. A null
        // value makes a numeric row.
        if (aValue && !dynamic_cast<const TITVarValue*>(aValue)) {
            if (!dynamic_cast<const TITVarString*>(aValue))
                throw EMsg(0x26010A, 0);
            bString = true;
        }
        // The row bound is checked before the byte bound, so a full list reports evlRows even when
        // bytes are short too.
        if (Count() >= fiMaxRows) {
            Limit(evlRows);
            return -1;
        }
        const qint64 rowBytes = TValueRow::RowBytes(sCaption);
        // What trimming cannot give back must stay within the budget.
        if (fnLeastBytes + rowBytes + TValueRow::EntryBytes(aValue) > fnMaxBytes) {
            Limit(evlBytes);
            return -1;
        }
        std::unique_ptr<TValueRow> row;
        if (bString)
            row = std::make_unique<TStrValueRow>(sCaption);
        else
            row = std::make_unique<TNumValueRow>(sCaption);
        index = Count();
        fIndex.insert(sCaption, index);
        fnBytes += rowBytes;
        fnLeastBytes += rowBytes;
        fRows.push_back(std::move(row));
        Track(fRows.back().get());
        bCreated = true;
    }
    TValueRow* row = Row(index);
    bMonitor = row->Monitor();
    // New or existing, the row takes the value between Untrack and Track. The new copy may then
    // push the total over the budget.
    Untrack(row);
    row->Add(aValue);
    Track(row);
    if (fnBytes > fnMaxBytes)
        Trim();
    return index;
}

void TValueRowList::Trim()
{
    bool bDropped = false;
    while (fnBytes > fnMaxBytes) {
        TValueRow* row = nullptr;
        int changed = -1;
        // The last pair has the most older bytes. When that is above 0, the row gives up its
        // oldest copy and keeps its newest, so its shown value stays. Rows with 300 and 100 older
        // bytes lose from the first until it falls below the second.
        if (!fByOlderBytes.empty() && fByOlderBytes.rbegin()->first > 0) {
            row = fByOlderBytes.rbegin()->second;
        } else {
            // Only the newest copies are left: the longest goes.
            qint64 most = 0;
            for (int i = 0; i < Count(); ++i) {
                if (Row(i)->HistoryBytes() > most) {
                    most = Row(i)->HistoryBytes();
                    row = Row(i);
                    changed = i;
                }
            }
            // No row holds any copy, so nothing is left to drop and the loop would not end.
            if (!row)
                break;
        }
        Untrack(row);
        row->DropOldest();
        Track(row);
        bDropped = true;
        // Only the fallback branch sets changed, since only there does a row's last value go.
        if (changed >= 0 && OnRowChanged)
            OnRowChanged(changed);
    }
    if (bDropped)
        Limit(evlBytes);
}

bool TValueRowList::Append(std::unique_ptr<TValueRow> aRow)
{
    if (Count() >= fiMaxRows) {
        Limit(evlRows);
        return false;
    }
    const qint64 rowBytes = TValueRow::RowBytes(aRow->Caption());
    if (fnLeastBytes + rowBytes > fnMaxBytes) {
        Limit(evlBytes);
        return false;
    }
    // The first row of a caption keeps the index, as in RebuildIndex.
    if (!fIndex.contains(aRow->Caption()))
        fIndex.insert(aRow->Caption(), Count());
    fnBytes += rowBytes;
    fnLeastBytes += rowBytes;
    fRows.push_back(std::move(aRow));
    Track(fRows.back().get());
    if (fnBytes > fnMaxBytes)
        Trim();
    return true;
}

void TValueRowList::Delete(int aIndex)
{
    // aIndex must be in range: Row does no check.
    TValueRow* row = Row(aIndex);
    Untrack(row);
    const qint64 rowBytes = TValueRow::RowBytes(row->Caption());
    fnBytes -= rowBytes;
    fnLeastBytes -= rowBytes;
    fRows.erase(fRows.begin() + aIndex);
    // The later rows moved down by one, so every index is rebuilt.
    RebuildIndex();
}

void TValueRowList::DeleteAll()
{
    // Walks backwards so deleting a row does not shift the rows still to visit.
    for (int i = Count() - 1; i >= 0; --i) {
        if (Row(i)->Fixed())
            ClearHistory(i);
        else
            Delete(i);
    }
    fbReported[evlRows] = fbReported[evlBytes] = false;
}

void TValueRowList::Clear()
{
    // Fixed rows go too, unlike DeleteAll; the limits stay as set.
    fRows.clear();
    fIndex.clear();
    fByOlderBytes.clear();
    fnBytes = 0;
    fnLeastBytes = 0;
    fbReported[evlRows] = fbReported[evlBytes] = false;
}

void TValueRowList::ClearHistory(int aIndex)
{
    TValueRow* row = Row(aIndex);
    Untrack(row);
    row->Clear();
    Track(row);
}

void TValueRowList::Move(int aFrom, int aTo)
{
    if (aFrom == aTo || aFrom < 0 || aTo < 0 || aFrom >= Count() || aTo >= Count())
        return;
    // In A B C D, moving 1 to 3 gives A C D B, and moving 3 to 1 gives A D B C.
    if (aFrom < aTo)
        std::rotate(fRows.begin() + aFrom, fRows.begin() + aFrom + 1, fRows.begin() + aTo + 1);
    else
        std::rotate(fRows.begin() + aTo, fRows.begin() + aFrom, fRows.begin() + aFrom + 1);
    RebuildIndex();
}

void TValueRowList::RebuildIndex()
{
    fIndex.clear();
    for (int i = 0; i < Count(); ++i) {
        if (!fIndex.contains(Row(i)->Caption()))
            fIndex.insert(Row(i)->Caption(), i);
    }
}

// --- the project's fixed rows ------------------------------------------------------

namespace {

const QString kTagsMark = QStringLiteral("Tags");

QString FixedRowLine(const QString& aClassName, const QString& aCaption, bool bMonitor, bool bTagged)
{
    // This gives lines such as "TNumValueRow;Speed;1;" or, when tagged, the escaped caption
    // followed by "Tags;".
    const QString line = Format(QStringLiteral("%s;%s;%d;"),
                                {aClassName, bTagged ? TagText(aCaption) : aCaption, bMonitor ? 1 : 0});
    return bTagged ? line + kTagsMark + QLatin1Char(';') : line;
}

// Whether the line as it always was gives the caption back.
bool StandsAsItIs(const QString& aCaption)
{
    for (const QChar c : aCaption)
        if (c.unicode() < 0x20)
            return false;
    TCommaSeparatedValue csv;
    // The round trip: the untagged line must parse back into exactly three fields with the trimmed
    // caption unchanged, or the caption is tagged.
    csv.SetStringLine(FixedRowLine(QStringLiteral("TNumValueRow"), aCaption, true, false));
    return csv.ValueCount() == 3 && csv.GetValueTrimmed(1) == aCaption;
}

} // namespace

QString FixedValueRowsText(const TValueRowList& aRows)
{
    QString text;
    for (int i = 0; i < aRows.Count(); ++i) {
        const TValueRow* row = aRows.Row(i);
        if (row->Fixed())
            text += FixedRowLine(row->ClassName(), row->Caption(), row->Monitor(), !StandsAsItIs(row->Caption())) +
                    QStringLiteral("\r\n");
    }
    return text;
}

void ReadFixedValueRows(const QString& aText, TValueRowList& aRows, QStringList& aSkipped)
{
    TCommaSeparatedValue csv;
    for (const QString& line : SplitTextLines(aText)) {
        csv.SetStringLine(line);
        // A fourth field counts only as the mark; any other four-field line, like a line of any
        // other count, is skipped.
        const bool bTagged = csv.ValueCount() == 4 && csv.GetValueTrimmed(3) == kTagsMark;
        if (csv.ValueCount() != 3 && !bTagged)
            continue;
        const QString kind = csv.GetValueTrimmed(0);
        const bool bNum = kind == QLatin1String("TNumValueRow");
        if (!bNum && kind != QLatin1String("TStrValueRow"))
            continue;
        bool bMonitor = true;
        try {
            // A monitor flag that is no number raises Exception; the line is recorded in aSkipped
            // and no row is made.
            bMonitor = csv.GetInteger(2) != 0;
        } catch (const Exception& e) {
            aSkipped.append(Format(QStringLiteral("%s (%s)"), {MsgValue(line), e.Message()}));
            continue;
        }
        QString caption = csv.GetValueTrimmed(1);
        if (bTagged) {
            try {
                caption = UntagText(caption);
            } catch (const Exception&) {
                // A tag no writer gave (an edited file): the text as it stands.
            }
        }
        std::unique_ptr<TValueRow> row;
        if (bNum)
            row = std::make_unique<TNumValueRow>(caption);
        else
            row = std::make_unique<TStrValueRow>(caption);
        // Read rows are fixed and take the stored monitor flag; Append applies the row and byte
        // bounds as for any new row.
        row->SetFixed(true);
        row->SetMonitor(bMonitor);
        aRows.Append(std::move(row));
    }
}
