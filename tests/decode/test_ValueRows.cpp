// The value monitor's rows: copies of the interpreter's values with a
// bounded history, the row kinds, the list's caption lookup and bounds, and
// the fixed rows' lines in the project.
#include "core/MsgExceptions.h"
#include "decode/ValueRows.h"
#include "decode/ValueTermsFixture.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// Wraps TValueRowList::Add with bMonitor starting true; the result is the row's index, or -1 when
// the label is not listed, and bCreated reports whether a new row was made.
int AddTo(TValueRowList& aList, const QString& sCaption, const TITermVariable* aValue, bool* bCreated = nullptr)
{
    bool bMonitor = true;
    bool created = false;
    const int index = aList.Add(sCaption, aValue, bMonitor, created);
    if (bCreated)
        *bCreated = created;
    return index;
}

TEST(ValueRow, The301stValueDropsTheFirstAndTheNumbersGoOn)
{
    TNumValueRow row(QStringLiteral("T"));
    // Values 1 to 301 overflow a history of 300, so value 1 is dropped while the counter still
    // counts 301.
    for (int i = 1; i <= 301; ++i)
        row.Add(NumTerm(quint16(i)).get());
    EXPECT_EQ(row.HistoryRowCount(), 300);
    EXPECT_EQ(row.HistoryCounter(), 301);
    // HistoryCell takes column then row, row 0 being the header: after the drop, the first history
    // row shows number 2 in column 0 and value 2 in column 1.
    EXPECT_EQ(row.HistoryCell(0, 1), "2");
    EXPECT_EQ(row.HistoryCell(1, 1), "2");
    EXPECT_EQ(row.HistoryCell(0, 300), "301");
    EXPECT_EQ(row.AsString(evfNum), "301");
    // Column 4 is the hex column: 301 is 0x012D.
    EXPECT_EQ(row.HistoryCell(4, 300), "012D");

    row.Clear();
    // Clear resets both the counter and the current value.
    EXPECT_EQ(row.HistoryCounter(), 0);
    EXPECT_EQ(row.AsString(evfNum), "");
}

TEST(ValueRow, CopiesOutliveTheInterpretersTermsInEachRepresentation)
{
    TNumValueRow num(QStringLiteral("N"));
    TStrValueRow str(QStringLiteral("S"));
    {
        auto value = FedTerm(std::make_unique<TITVarValDez>(QStringLiteral("%2d"), 1, QStringLiteral(",")),
                         QByteArray("\xFF\xFE", 2));
        num.Add(value.get());
        str.Add(StrTerm("AB").get());
    }
    const struct {
        const TValueRow& Row;
        EValueFormat Format;
        const char* Text;
    } cases[] = {
        {num, evfDez, "-2"}, {num, evfNum, "65534"}, {num, evfHex, "FFFE"},
        {str, evfChr, "AB"}, {str, evfHex, "41 42"}, {str, evfDez, ""}, {str, evfNum, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Row.AsString(c.Format), QString::fromLatin1(c.Text)) << c.Text;
    // Numeric rows have five history columns and string rows three; a string row has no signed or
    // unsigned text, so those cells and formats are empty.
    EXPECT_EQ(num.HistoryColCount(), 5);
    EXPECT_EQ(num.HistoryCell(2, 0), "Signed");
    EXPECT_EQ(str.HistoryColCount(), 3);
    EXPECT_EQ(str.HistoryCell(1, 0), "ANSI");
    EXPECT_EQ(str.HistoryCell(2, 1), "41 42");
    EXPECT_EQ(str.HistoryCell(1, 2), "");
}

TEST(ValueRowList, RowKindsComeFromTheFirstValue)
{
    TValueRowList list;
    // A label without value counts as a numeric row.
    bool bCreated = false;
    // Adding a label without a value makes a numeric row, and a second Add of the caption reuses
    // it and still counts: counter 2, value empty.
    EXPECT_EQ(AddTo(list, QStringLiteral("Key"), nullptr, &bCreated), 0);
    EXPECT_TRUE(bCreated);
    AddTo(list, QStringLiteral("Key"), nullptr, &bCreated);
    EXPECT_FALSE(bCreated);
    EXPECT_EQ(list.Row(0)->ClassName(), "TNumValueRow");
    EXPECT_EQ(list.Row(0)->HistoryCounter(), 2);
    EXPECT_EQ(list.Row(0)->AsString(evfNum), "");

    // A string row stays one when a number arrives: its text and hex only.
    AddTo(list, QStringLiteral("Name"), StrTerm("Bob").get());
    // The string row keeps its kind for a number: 0x4142 reads as text "AB" and hex "4142", but
    // has no numeric text.
    EXPECT_EQ(AddTo(list, QStringLiteral("Name"), NumTerm(0x4142).get()), 1);
    EXPECT_EQ(list.Row(1)->ClassName(), "TStrValueRow");
    EXPECT_EQ(list.Row(1)->AsString(evfChr), "AB");
    EXPECT_EQ(list.Row(1)->AsString(evfHex), "4142");
    EXPECT_EQ(list.Row(1)->AsString(evfNum), "");

    // Neither a value nor a string term.
    TITVarInitArray count(QStringLiteral("%n"));
    count.Add(2);
    try {
        AddTo(list, QStringLiteral("Other"), &count);
        ADD_FAILURE() << "no exception";
    } catch (const EMsg& e) {
        // Only the low 24 bits of the id are compared; the refused term adds no row, so the count
        // stays 2.
        EXPECT_EQ(e.Id().Value & 0xFFFFFF, 0x26010Au);
    }
    EXPECT_EQ(list.Count(), 2);
}

TEST(ValueRowList, ACaptionFindsTheFirstRowInListOrder)
{
    TValueRowList list;
    for (const char* caption : {"A", "B", "A"}) {
        auto row = std::make_unique<TNumValueRow>(QString::fromLatin1(caption));
        row->SetFixed(true);
        ASSERT_TRUE(list.Append(std::move(row)));
    }
    const TValueRow* firstA = list.Row(0);
    const TValueRow* secondA = list.Row(2);
    // With captions A, B, A, Find returns the first match in list order, and Add feeds that row.
    EXPECT_EQ(list.Find(QStringLiteral("A")), 0);
    AddTo(list, QStringLiteral("A"), NumTerm(1).get());
    EXPECT_EQ(firstA->HistoryCounter(), 1);

    // The second "A" moved to the top answers now.
    list.Move(2, 0);
    EXPECT_EQ(list.Row(0), secondA);
    EXPECT_EQ(list.Find(QStringLiteral("A")), 0);
    EXPECT_EQ(list.Find(QStringLiteral("B")), 2);
    // Moving it back to index 2 makes the first "A", again at 0, the one Find returns.
    list.Move(0, 2);
    EXPECT_EQ(list.Row(2), secondA);
    EXPECT_EQ(list.Find(QStringLiteral("A")), 0);

    list.Delete(0);
    // After row 0 is deleted the remaining "A" is at 1; an unknown caption gives -1.
    EXPECT_EQ(list.Find(QStringLiteral("A")), 1);
    EXPECT_EQ(list.Find(QStringLiteral("C")), -1);
}

TEST(ValueRowList, DeleteAllKeepsFixedRowsInPlaceEmptied)
{
    TValueRowList list;
    for (const char* caption : {"a", "b", "c", "d"})
        AddTo(list, QString::fromLatin1(caption), NumTerm(7).get());
    list.Row(1)->SetFixed(true);
    list.Row(3)->SetFixed(true);
    const qint64 bytes = list.Bytes();
    // Unfixed rows are removed and fixed rows keep their order with emptied history, so "d" moves
    // from 3 to 1.
    list.DeleteAll();
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Row(0)->Caption(), "b");
    EXPECT_EQ(list.Row(1)->Caption(), "d");
    EXPECT_EQ(list.Row(1)->HistoryCounter(), 0);
    EXPECT_EQ(list.Find(QStringLiteral("d")), 1);
    EXPECT_LT(list.Bytes(), bytes);
    // The remaining bytes are two empty rows' overhead; "b" and "d" have captions of equal length,
    // so RowBytes("b") counts for both.
    EXPECT_EQ(list.Bytes(), 2 * TValueRow::RowBytes(QStringLiteral("b")));
}

TEST(ValueRowList, PastTheRowBoundNewLabelsAreNotListedAndReportedOnce)
{
    TValueRowList list;
    // A bound of two rows lets "a" and "b" in and refuses "c" and "d".
    list.SetLimits(2, cMaxValueBytes);
    QList<EValueLimit> reports;
    list.OnLimit = [&](EValueLimit aLimit) { reports << aLimit; };
    AddTo(list, QStringLiteral("a"), NumTerm(1).get());
    AddTo(list, QStringLiteral("b"), NumTerm(1).get());
    for (const char* caption : {"c", "d"}) {
        bool bMonitor = true;
        bool bCreated = false;
        // Refused labels get -1 but keep bMonitor true, so their text still goes to the text
        // monitor.
        EXPECT_EQ(list.Add(QString::fromLatin1(caption), NumTerm(1).get(), bMonitor, bCreated), -1);
        // Its text still reaches the text monitor.
        EXPECT_TRUE(bMonitor);
    }
    // Known labels go on.
    list.Row(0)->SetMonitor(false);
    bool bMonitor = true;
    bool bCreated = false;
    // A known label is still added past the bound, and a row whose monitor is off turns bMonitor
    // false.
    EXPECT_EQ(list.Add(QStringLiteral("a"), NumTerm(2).get(), bMonitor, bCreated), 0);
    EXPECT_FALSE(bMonitor);
    EXPECT_EQ(list.Count(), 2);
    // Two refused labels produce a single evlRows report.
    EXPECT_EQ(reports, QList<EValueLimit>{evlRows});
    // Delete All makes room, and the bound is reported again.
    list.DeleteAll();
    AddTo(list, QStringLiteral("c"), NumTerm(1).get());
    AddTo(list, QStringLiteral("d"), NumTerm(1).get());
    AddTo(list, QStringLiteral("e"), NumTerm(1).get());
    // DeleteAll leaves no rows, so "c" and "d" fit and "e" hits the bound again, which is reported
    // a second time.
    EXPECT_EQ(reports, (QList<EValueLimit>{evlRows, evlRows}));
}

// The byte budget: the rows holding the most give their oldest copies
// first, short rows keep their history, and a label whose caption and value
// would not fit is not listed.
TEST(ValueRowList, TheByteBudgetTakesTheOldestCopiesOfLongValuesFirst)
{
    TValueRowList list;
    const qint64 budget = 200 * 1024;
    list.SetLimits(cMaxValueRows, budget);
    QList<EValueLimit> reports;
    list.OnLimit = [&](EValueLimit aLimit) { reports << aLimit; };
    for (int i = 0; i < 50; ++i)
        AddTo(list, QStringLiteral("short"), NumTerm(quint16(i)).get());
    for (int i = 0; i < 20; ++i) {
        // Twenty 16 KiB copies (320 KiB) exceed the 200 KiB budget, and the list must stay within
        // it after every Add.
        AddTo(list, QStringLiteral("long"), LongTerm(16 * 1024).get());
        EXPECT_LE(list.Bytes(), budget);
    }
    const TValueRow* shortRow = list.Row(0);
    const TValueRow* longRow = list.Row(1);
    EXPECT_EQ(shortRow->HistoryRowCount(), 50);
    EXPECT_EQ(longRow->HistoryCounter(), 20);
    // The short row keeps all 50 values while the long row counts 20 but holds fewer than 13
    // copies, since 13 × 16 KiB is already over 200 KiB.
    EXPECT_LT(longRow->HistoryRowCount(), 13);
    // HistoryOffset counts the dropped copies, so the oldest kept copy's number is the offset plus
    // one.
    EXPECT_EQ(longRow->HistoryCell(0, 1), QString::number(longRow->HistoryOffset() + 1));
    EXPECT_EQ(reports, QList<EValueLimit>{evlBytes});

    // A caption that cannot fit beside the newest values is not listed.
    bool bMonitor = true;
    bool bCreated = false;
    const QString huge(int(budget / 2), QLatin1Char('c'));
    // A caption this long cannot fit beside the kept values: -1, no row, bMonitor unchanged and no
    // further report.
    EXPECT_EQ(list.Add(huge, NumTerm(1).get(), bMonitor, bCreated), -1);
    EXPECT_TRUE(bMonitor);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(reports, QList<EValueLimit>{evlBytes});
}

// When only newest copies are left and they outgrow the budget, the
// longest goes: the row keeps counting with empty value columns.
TEST(ValueRowList, NewestCopiesGoLongestFirstWhenNothingElseIsLeft)
{
    TValueRowList list;
    list.SetLimits(cMaxValueRows, 40 * 1024);
    QList<int> changed;
    list.OnRowChanged = [&](int aIndex) { changed << aIndex; };
    AddTo(list, QStringLiteral("a"), LongTerm(10).get());
    AddTo(list, QStringLiteral("b"), LongTerm(10).get());
    AddTo(list, QStringLiteral("a"), LongTerm(20 * 1024).get());
    // Copies of 20 KiB and 30 KiB together exceed the 40 KiB budget with no older copies left, so
    // the longer one, in row "b", is dropped.
    AddTo(list, QStringLiteral("b"), LongTerm(30 * 1024).get());
    EXPECT_LE(list.Bytes(), 40 * 1024);
    // Row "b" keeps counting (2) with no history and empty values, and only that row is signalled
    // as changed.
    EXPECT_EQ(list.Row(1)->HistoryRowCount(), 0);
    EXPECT_EQ(list.Row(1)->HistoryCounter(), 2);
    EXPECT_EQ(list.Row(1)->AsString(evfHex), "");
    EXPECT_EQ(list.Row(0)->HistoryRowCount(), 1);
    EXPECT_EQ(changed, QList<int>{1});
}

// Captions come from received bytes: whatever a peer sends comes back, and
// a caption that always stood in the line is written as it always was.
TEST(FixedValueRows, EveryCaptionComesBackAndPlainOnesAreWrittenAsBefore)
{
    const struct {
        QString Caption;
        QString Line;  // as written
    } cases[] = {
        {"Temp", "TNumValueRow;Temp;1;"},
        {"say \"hi\" to C:\\x", "TNumValueRow;say \"hi\" to C:\\x;1;"},
        {"\"a;b\"", "TNumValueRow;\"a;b\";1;"},
        {"a;b", "TNumValueRow;a\\3Bb;1;Tags;"},
        {"x\r\ny", "TNumValueRow;x\\0D\\0Ay;1;Tags;"},
        {"41;42;43", "TNumValueRow;41\\3B42\\3B43;1;Tags;"},
        {" pad ", "TNumValueRow;\\20pad\\20;1;Tags;"},
        {QString(QChar(1)) + "lead", "TNumValueRow;\\01lead;1;Tags;"},
        {"a\"b\\3B", "TNumValueRow;a\\22b\\\\3B;1;Tags;"},
        {"a\tb c", "TNumValueRow;a\\09b c;1;Tags;"},
        {"", "TNumValueRow;;1;"},
    };
    TValueRowList rows;
    for (const auto& c : cases) {
        bool bMonitor = true, bCreated = false;
        // Add with no value makes a numeric row; it is made fixed so it gets written.
        rows.Row(rows.Add(c.Caption, nullptr, bMonitor, bCreated))->SetFixed(true);
    }
    const QString text = FixedValueRowsText(rows);
    const QStringList lines = text.split("\r\n");
    // Each fixed row gives one line ending in CRLF, so splitting yields the lines plus one empty
    // piece after the last.
    ASSERT_EQ(lines.size(), std::size(cases) + 1);
    TValueRowList back;
    QStringList skipped;
    ReadFixedValueRows(text, back, skipped);
    ASSERT_EQ(back.Count(), int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Plain captions stand as they are, while one with ';', line breaks, edge spaces, control
        // characters or a backslash-hex look-alike is written with \XX escapes and a "Tags" field.
        EXPECT_EQ(lines[qsizetype(i)], cases[i].Line);
        // Every caption, escaped or not, must read back unchanged.
        EXPECT_EQ(back.Row(int(i))->Caption(), cases[i].Caption) << cases[i].Line.toStdString();
    }
    EXPECT_TRUE(skipped.isEmpty());
}

TEST(FixedValueRows, LinesStoredBeforeTagsReadAsTheyDid)
{
    TValueRowList rows;
    QStringList skipped;
    ReadFixedValueRows("TNumValueRow; pad ;1;\r\nTStrValueRow;a\\3Bb;0;\r\nTNumValueRow;C:\\x\\41;1;\r\n"
                       "TNumValueRow;a;1;b;\r\nTNumValueRow;x;y;Tags;\r\nTNumValueRow;bad \\q;1;Tags;\r\n",
                       rows, skipped);
    ASSERT_EQ(rows.Count(), 4);
    // Lines without "Tags" are read as before: the caption is trimmed and \3B stays as it stands,
    // and a third field of 0 turns the monitor off.
    EXPECT_EQ(rows.Row(0)->Caption(), "pad");
    EXPECT_EQ(rows.Row(1)->Caption(), "a\\3Bb");
    EXPECT_FALSE(rows.Row(1)->Monitor());
    EXPECT_EQ(rows.Row(2)->Caption(), "C:\\x\\41");
    // A tag no writer gave leaves the caption as it stands.
    EXPECT_EQ(rows.Row(3)->Caption(), "bad \\q");
    // A line whose monitor field is not a number is skipped, and it is reported with its text
    // followed by " (".
    ASSERT_EQ(skipped.size(), 1);
    EXPECT_TRUE(skipped[0].startsWith("TNumValueRow;x;y;Tags; ("));
}

} // namespace
