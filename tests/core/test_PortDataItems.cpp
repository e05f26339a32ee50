// Port data items: encoding, reading back and the Received contract.
#include "core/PortDataItems.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace {

QByteArray Hex(const char* aHex)
{
    return QByteArray::fromHex(aHex);
}

TEST(PortDataItems, AppendKeepsOrderAndTakesTheLowByteOfText)
{
    QByteArray items;
    PortDataItems::AppendBytes(items, pitReceived, Hex("41FF"));
    PortDataItems::AppendText(items, pitComment, QString::fromUtf16(u"\u00E9\u0141"));
    PortDataItems::AppendItem(items, pitSent, 0x00);
    PortDataItems::AppendBytes(items, pitSent, QByteArray());
    EXPECT_EQ(items.toHex(), Hex("4101FF01E9B141B10010").toHex());
}

TEST(PortDataItems, DecodeReadsEveryTagAsOneOfTheThree)
{
    const struct {
        const char* Item;
        quint8 Byte;
        EPortItemTag Tag;
    } rows[] = {
        {"4101", 0x41, pitReceived}, {"0010", 0x00, pitSent},     {"FFB1", 0xFF, pitComment},
        {"2000", 0x20, pitReceived}, {"200F", 0x20, pitReceived}, {"2011", 0x20, pitSent},
        {"20B0", 0x20, pitSent},     {"20FF", 0x20, pitSent},
    };
    for (const auto& row : rows) {
        const QByteArray item = Hex(row.Item);
        const TPortItem decoded = PortDataItems::DecodeItem(item.constData());
        EXPECT_EQ(decoded.Byte, row.Byte) << row.Item;
        EXPECT_EQ(decoded.Tag, row.Tag) << row.Item;
        EXPECT_EQ(PortDataItems::ItemWord(item.constData()), quint16(quint8(item[0]) | quint8(item[1]) << 8));
    }
}

TEST(PortDataItems, MoveReplacesTheCallersContentOnlyWhenSomethingIsPending)
{
    QByteArray buffer;
    QByteArray data = "keep";
    EXPECT_FALSE(PortDataItems::MoveItems(buffer, data));
    EXPECT_EQ(data, "keep");

    PortDataItems::AppendBytes(buffer, pitReceived, "AB");
    EXPECT_TRUE(PortDataItems::MoveItems(buffer, data));
    EXPECT_EQ(data, Hex("41014201"));
    EXPECT_TRUE(buffer.isEmpty());
    PortDataItems::AppendBytes(buffer, pitReceived, "C");
    EXPECT_EQ(buffer, Hex("4301"));  // nothing of the caller's old content
}

TEST(PortDataItems, ASlicedMoveTakesWholeOldestItemsAndKeepsTheRestInOrder)
{
    QByteArray buffer;
    PortDataItems::AppendBytes(buffer, pitReceived, "ABCDE");
    QByteArray data;
    const struct {
        qsizetype Max;
        const char* Taken;
        const char* Left;
    } steps[] = {
        {5, "41014201", "430144014501"},   // rounded down to whole items
        {1, "4301", "44014501"},           // at least one item
        {100, "44014501", ""},             // all that is left
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(PortDataItems::MoveItems(buffer, data, step.Max));
        EXPECT_EQ(data.toHex(), QByteArray(step.Taken));
        EXPECT_EQ(buffer.toHex(), QByteArray(step.Left));
    }
    EXPECT_FALSE(PortDataItems::MoveItems(buffer, data, 100));
}

// A buffer used as a queue (items appended at the end, slices taken from
// the front) keeps every item in order while it grows and shrinks.
TEST(PortDataItems, AQueuedBufferKeepsItsItemsInOrderAsItIsTakenFromAndGrows)
{
    QByteArray buffer, taken, expected, got;
    int next = 0;
    // Appends and takes of different sizes: the front runs ahead of the
    // end, then falls behind.
    const std::vector<std::pair<int, int>> steps {{1000, 300}, {5000, 5800}, {64, 10}, {20000, 3000},
                                                  {100, 17000}, {7, 7}, {30000, 1}, {1, 30000}};
    for (int round = 0; round < 3; ++round)
        for (const auto& [add, take] : steps) {
            QByteArray bytes(add, Qt::Uninitialized);
            for (char& c : bytes)
                c = char(next++ * 7);
            PortDataItems::AppendBytes(buffer, pitReceived, bytes);
            PortDataItems::AppendBytes(expected, pitReceived, bytes);
            if (PortDataItems::MoveItems(buffer, taken, take * PortDataItems::cItemSize))
                got += taken;
        }
    got += buffer;
    EXPECT_TRUE(got == expected);
}

// Items made elsewhere, or written straight from the bytes: the same.
TEST(PortDataItems, APendingBoundDropsWhatDoesNotFitAndNotesItBeforeTheNextItems)
{
    using PortDataItems::TPendingBound;
    using TPut = std::function<void(TPendingBound&, QByteArray&, const char*, EPortItemTag)>;
    auto items = [](const char* aBytes, EPortItemTag aTag = pitReceived) {
        QByteArray i;
        PortDataItems::AppendBytes(i, aTag, aBytes);
        return i;
    };
    const std::vector<std::pair<const char*, TPut>> ways {
        {"items", [&](TPendingBound& b, QByteArray& aBuffer, const char* aBytes, EPortItemTag aTag) {
             b.Append(aBuffer, items(aBytes, aTag));
         }},
        {"bytes", [](TPendingBound& b, QByteArray& aBuffer, const char* aBytes, EPortItemTag aTag) {
             b.AppendBytes(aBuffer, aTag, aBytes);
         }},
        {"text", [](TPendingBound& b, QByteArray& aBuffer, const char* aBytes, EPortItemTag aTag) {
             b.AppendText(aBuffer, aTag, QString::fromLatin1(aBytes));
         }},
    };
    for (const auto& [name, put] : ways) {
        SCOPED_TRACE(name);
        auto append = [&](TPendingBound& b, QByteArray& aBuffer, const char* aBytes,
                          EPortItemTag aTag = pitReceived) { put(b, aBuffer, aBytes, aTag); };
        QByteArray buffer;
        TPendingBound bound;
        bound.Limit = 8;
        // Inactive (the display stopped): no bound.
        append(bound, buffer, "abcdef");
        EXPECT_EQ(buffer.size(), 12);
        buffer.clear();

        bound.Active = true;
        append(bound, buffer, "abc");
        append(bound, buffer, "de");               // 10 > 8: dropped
        append(bound, buffer, "{}", pitComment);   // dropped along, not counted
        EXPECT_EQ(bound.Dropped(), 2);
        EXPECT_EQ(buffer, items("abc"));

        // Room again: the note comes before what follows, in order.
        QByteArray data;
        PortDataItems::MoveItems(buffer, data);
        bound.Limit = 1024;
        append(bound, buffer, "f");
        QByteArray expected;
        PortDataItems::AppendText(expected, pitComment, PortDataItems::DroppedNote(2));
        expected += items("f");
        EXPECT_EQ(buffer, expected);
        EXPECT_EQ(bound.Dropped(), 0);
        EXPECT_EQ(PortDataItems::DroppedNote(2), QStringLiteral("[2 bytes dropped: the display fell behind]"));

        // A note also follows when items are taken and nothing else comes.
        buffer.clear();
        bound.Limit = 4;
        append(bound, buffer, "ab");
        append(bound, buffer, "c");
        PortDataItems::MoveItems(buffer, data);
        bound.Limit = 1024;
        bound.Taken(buffer);
        QByteArray note;
        PortDataItems::AppendText(note, pitComment, PortDataItems::DroppedNote(1));
        EXPECT_EQ(buffer, note);
    }
}

} // namespace
