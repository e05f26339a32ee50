#pragma once
// The value monitor's rows as plain data: one row per label with the copies
// of its last values, and the list of rows with its bounds. The labels and
// the values come from received bytes, so the list keeps at most
// cMaxValueRows rows and, together with their captions, a byte budget of
// copies; past either a new label is not listed, and the oldest copies of
// the rows that hold the most bytes go first.
#include "decode/InterpreterTerms.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

// The value columns of a row. Not the interpreter's ETermValueFormat.
enum EValueFormat { evfDez, evfNum, evfChr, evfHex };

// A row keeps at most this many values.
constexpr int cValueHistoryLength = 300;
constexpr int cMaxValueRows = 10000;
constexpr qint64 cMaxValueBytes = qint64(64) * 1024 * 1024;

class TValueRow {
public:
    explicit TValueRow(const QString& sCaption);
    virtual ~TValueRow();
    TValueRow(const TValueRow&) = delete;
    TValueRow& operator=(const TValueRow&) = delete;

    // "TNumValueRow" or "TStrValueRow", as the project keeps them.
    virtual QString ClassName() const = 0;
    // The last value in one representation; empty without one.
    virtual QString AsString(EValueFormat aFormat) const = 0;
    // Row 0 is the header; row r the value numbered r + offset.
    virtual QString HistoryCell(int aCol, int aRow) const = 0;
    virtual int HistoryColCount() const = 0;

    const QString& Caption() const { return FsCaption; }
    bool Fixed() const { return FbFixed; }
    void SetFixed(bool aValue) { FbFixed = aValue; }
    bool Monitor() const { return FbMonitor; }
    void SetMonitor(bool aValue) { FbMonitor = aValue; }
    void ToggleFixed() { FbFixed = !FbFixed; }
    void ToggleMonitor() { FbMonitor = !FbMonitor; }

    // Frees the copies; the count starts again at 0.
    void Clear();
    // Appends a copy of aValue, or an empty entry for none; the oldest
    // beyond cValueHistoryLength goes.
    void Add(const TITermVariable* aValue);
    // The oldest copy goes (the count keeps it); false when there is none.
    bool DropOldest();

    qint64 HistoryRowCount() const { return qint64(fHistory.size()); }
    // Every value since the last Clear.
    qint64 HistoryCounter() const { return HistoryRowCount() + fiHistoryOffset; }
    // Values dropped from the front.
    qint64 HistoryOffset() const { return fiHistoryOffset; }
    // Entry i (0 the oldest kept) in one representation; empty out of range
    // or for an empty entry.
    QString EntryText(qint64 i, EValueFormat aFormat) const;

    // What the copies hold, and the newest of them, in bytes.
    qint64 HistoryBytes() const { return fnHistoryBytes; }
    qint64 NewestBytes() const;
    // What one copy holds: the object, its bytes and their bookkeeping.
    static qint64 EntryBytes(const TITermVariable* aValue);
    // What a row holds without its copies.
    static qint64 RowBytes(const QString& sCaption);

    // A copy of aValue of the same kind, its bytes held exactly.
    static std::unique_ptr<TITermVariable> CopyValue(const TITermVariable& aValue);

private:
    qint64 fiHistoryOffset = 0;
    QString FsCaption;
    bool FbFixed = false;
    std::deque<std::unique_ptr<TITermVariable>> fHistory;
    bool FbMonitor = true;
    qint64 fnHistoryBytes = 0;
};

// Value terms and labels without value.
class TNumValueRow final : public TValueRow {
public:
    using TValueRow::TValueRow;
    QString ClassName() const override { return QStringLiteral("TNumValueRow"); }
    QString AsString(EValueFormat aFormat) const override;
    QString HistoryCell(int aCol, int aRow) const override;
    int HistoryColCount() const override { return 5; }
};

// String terms.
class TStrValueRow final : public TValueRow {
public:
    using TValueRow::TValueRow;
    QString ClassName() const override { return QStringLiteral("TStrValueRow"); }
    QString AsString(EValueFormat aFormat) const override;
    QString HistoryCell(int aCol, int aRow) const override;
    int HistoryColCount() const override { return 3; }
};

enum EValueLimit { evlRows, evlBytes };

// The rows in list order. A caption finds the first row of that caption in
// list order, as moving rows and duplicate fixed captions leave it.
class TValueRowList {
public:
    TValueRowList();
    ~TValueRowList();
    TValueRowList(const TValueRowList&) = delete;
    TValueRowList& operator=(const TValueRowList&) = delete;

    int Count() const { return int(fRows.size()); }
    TValueRow* Row(int aIndex) const { return fRows[size_t(aIndex)].get(); }
    int IndexOf(const TValueRow* aRow) const;
    // The first row of that caption, -1 when there is none.
    int Find(const QString& sCaption) const { return fIndex.value(sCaption, -1); }

    // A labelled value: to its row, which is made when there is none (a
    // numeric row for none or a value term, a string row for a string term,
    // EMsg 0x26010A for any other kind). bMonitor becomes the row's monitor
    // flag; it stays as it is when the label is not listed. The row's index,
    // -1 when not listed; bCreated tells a new row.
    int Add(const QString& sCaption, const TITermVariable* aValue, bool& bMonitor, bool& bCreated);
    // A row read from the project, appended at the end; false (and the row
    // freed) past a bound.
    bool Append(std::unique_ptr<TValueRow> aRow);
    void Delete(int aIndex);
    // Rows not fixed go; fixed rows stay where they are, emptied.
    void DeleteAll();
    void Clear();
    void ClearHistory(int aIndex);
    // The row at aFrom takes the place aTo, the rows between shift by one.
    void Move(int aFrom, int aTo);

    // The captions and copies the rows hold, in bytes.
    qint64 Bytes() const { return fnBytes; }
    qint64 MaxBytes() const { return fnMaxBytes; }
    int MaxRows() const { return fiMaxRows; }
    void SetLimits(int aMaxRows, qint64 aMaxBytes);

    // The first time a bound holds a label back or drops copies, after
    // creation or the last Clear / DeleteAll.
    std::function<void(EValueLimit)> OnLimit;
    // A row's last value went for the byte budget.
    std::function<void(int aIndex)> OnRowChanged;

private:
    void Untrack(TValueRow* aRow);
    void Track(TValueRow* aRow);
    void Trim();
    void RebuildIndex();
    void Limit(EValueLimit aLimit);

    std::vector<std::unique_ptr<TValueRow>> fRows;
    QHash<QString, int> fIndex;
    // Rows by the bytes of their copies but the newest, most last.
    std::set<std::pair<qint64, TValueRow*>> fByOlderBytes;
    qint64 fnBytes = 0;
    // Captions and newest copies: what trimming leaves.
    qint64 fnLeastBytes = 0;
    int fiMaxRows = cMaxValueRows;
    qint64 fnMaxBytes = cMaxValueBytes;
    bool fbReported[2] = {false, false};
};

// The fixed rows as the project keeps them (ValMonFixLines): one line
// "class;caption;monitor;" per fixed row in list order, each ending CR LF.
// A caption that such a line would not give back (a ";", a line break, a
// blank at an end) or that holds a control character is written with
// escape tags and marked by a fourth field "Tags"; every other caption
// stands as it is.
QString FixedValueRowsText(const TValueRowList& aRows);
// Appends a fixed row for every line of aText that describes one (three
// fields, or four with the mark; the caption trimmed); other lines are
// skipped. A line whose monitor flag is no number is skipped too and given
// to aSkipped as "line (message)".
void ReadFixedValueRows(const QString& aText, TValueRowList& aRows, QStringList& aSkipped);
