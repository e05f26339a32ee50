// Port data items: encoding, reading back and the Received contract.
#include "core/PortDataItems.h"

#include "support/DroppedNotes.h"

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

// The two receive buffers, as a port reads them.
struct TPlainBuffer {
    QByteArray Items;
    void Add(EPortItemTag aTag, const QByteArray& aBytes) { PortDataItems::AppendBytes(Items, aTag, aBytes); }
    bool Take(QByteArray& msData, qsizetype iMax) { return PortDataItems::MoveItems(Items, msData, iMax); }
    QByteArray Rest() { return std::exchange(Items, {}); }
};
struct TQueueBuffer {
    PortDataItems::TItemQueue Items;
    void Add(EPortItemTag aTag, const QByteArray& aBytes) { PortDataItems::AppendBytes(Items, aTag, aBytes); }
    bool Take(QByteArray& msData, qsizetype iMax) { return Items.Take(msData, iMax); }
    QByteArray Rest()
    {
        QByteArray rest;
        Items.Take(rest, PortDataItems::cAllItems);
        return rest;
    }
};

template <class T>
class ItemBuffer : public ::testing::Test {};
using TItemBuffers = ::testing::Types<TPlainBuffer, TQueueBuffer>;
TYPED_TEST_SUITE(ItemBuffer, TItemBuffers);

// A buffer used as a queue (items appended at the end, slices taken from
// the front) keeps every item in order while it grows and shrinks, also
// where appends span the queue's pieces and takes cut them.
TYPED_TEST(ItemBuffer, KeepsItsItemsInOrderAsItIsTakenFromAndGrows)
{
    TypeParam buffer;
    QByteArray taken, expected, got;
    int next = 0;
    // Appends and takes of different sizes: the front runs ahead of the
    // end, then falls behind.
    const std::vector<std::pair<int, int>> steps {{1000, 300},    {5000, 5800},   {64, 10},        {20000, 3000},
                                                  {100, 17000},   {7, 7},         {30000, 1},      {1, 30000},
                                                  {200000, 40000}, {70000, 33000}, {1, 900000},     {90000, 100}};
    for (int round = 0; round < 3; ++round)
        for (const auto& [add, take] : steps) {
            QByteArray bytes(add, Qt::Uninitialized);
            for (char& c : bytes)
                c = char(next++ * 7);
            const EPortItemTag tag = add % 2 ? pitSent : pitReceived;
            buffer.Add(tag, bytes);
            PortDataItems::AppendBytes(expected, tag, bytes);
            while (buffer.Take(taken, take * PortDataItems::cItemSize)) {
                ASSERT_LE(taken.size(), take * PortDataItems::cItemSize);
                got += taken;
                if (take < 5000)
                    break;
            }
        }
    got += buffer.Rest();
    EXPECT_TRUE(got == expected);
    EXPECT_FALSE(buffer.Take(taken, 100));
}

// A take hands over a whole piece by swapping: the taker's old storage is
// written next, and what stays is neither copied nor moved.
TEST(PortDataItems, AQueueHandsOverWhatItWroteAndWritesIntoWhatItWasHanded)
{
    PortDataItems::TItemQueue queue;
    QByteArray storage;
    storage.reserve(1024 * 1024);
    const char* const given = storage.constData();
    PortDataItems::AppendBytes(queue, pitReceived, "x");
    ASSERT_TRUE(queue.Take(storage, 256 * 1024));
    EXPECT_EQ(storage, Hex("7801"));

    PortDataItems::AppendBytes(queue, pitReceived, QByteArray(300 * 1024, 'a'));
    QByteArray taken;
    ASSERT_TRUE(queue.Take(taken, 256 * 1024));
    EXPECT_EQ(taken.constData(), given);
    EXPECT_EQ(taken.size(), 256 * 1024);
    EXPECT_EQ(queue.size(), 600 * 1024 - 256 * 1024);
}

// Items made elsewhere, or written straight from the bytes: the same.
TYPED_TEST(ItemBuffer, APendingBoundDropsWhatDoesNotFitAndNotesItBeforeTheNextItems)
{
    using PortDataItems::TPendingBound;
    using TBuffer = decltype(TypeParam::Items);
    using TPut = std::function<void(TPendingBound&, TBuffer&, const char*, EPortItemTag)>;
    auto items = [](const char* aBytes, EPortItemTag aTag = pitReceived) {
        QByteArray i;
        PortDataItems::AppendBytes(i, aTag, aBytes);
        return i;
    };
    const std::vector<std::pair<const char*, TPut>> ways {
        {"items", [&](TPendingBound& b, TBuffer& aBuffer, const char* aBytes, EPortItemTag aTag) {
             b.Append(aBuffer, items(aBytes, aTag));
         }},
        {"bytes", [](TPendingBound& b, TBuffer& aBuffer, const char* aBytes, EPortItemTag aTag) {
             b.AppendBytes(aBuffer, aTag, aBytes);
         }},
        {"text", [](TPendingBound& b, TBuffer& aBuffer, const char* aBytes, EPortItemTag aTag) {
             b.AppendText(aBuffer, aTag, QString::fromLatin1(aBytes));
         }},
    };
    for (const auto& [name, put] : ways) {
        SCOPED_TRACE(name);
        auto append = [&](TPendingBound& b, TBuffer& aBuffer, const char* aBytes,
                          EPortItemTag aTag = pitReceived) { put(b, aBuffer, aBytes, aTag); };
        TypeParam held;
        TBuffer& buffer = held.Items;
        TPendingBound bound;
        bound.Limit = 8;
        // Inactive (the display stopped): no bound.
        append(bound, buffer, "abcdef");
        EXPECT_EQ(buffer.size(), 12);
        held.Rest();

        bound.Active = true;
        append(bound, buffer, "abc");
        append(bound, buffer, "de");               // 10 > 8: dropped
        append(bound, buffer, "{}", pitComment);   // dropped along, not counted
        EXPECT_EQ(bound.Dropped(), 2);
        // Drops elsewhere join the run: one note for both.
        bound.AddDropped(buffer, 3);
        // Room again, but the run goes on while anything waits (a small
        // bound's margin is all of it).
        bound.Limit = 1024;
        append(bound, buffer, "f");
        EXPECT_EQ(bound.Dropped(), 6);
        EXPECT_EQ(held.Rest(), items("abc"));

        // The note comes before what follows, in order.
        QByteArray data;
        append(bound, buffer, "g");
        QByteArray expected;
        PortDataItems::AppendText(expected, pitComment, PortDataItems::DroppedNote(6));
        expected += items("g");
        EXPECT_EQ(held.Rest(), expected);
        EXPECT_EQ(bound.Dropped(), 0);
        EXPECT_EQ(PortDataItems::DroppedNote(2), QStringLiteral("[2 bytes dropped: the display fell behind]"));

        // A note also follows when items are taken and nothing else comes.
        buffer.clear();
        bound.Limit = 4;
        append(bound, buffer, "ab");
        append(bound, buffer, "c");
        held.Take(data, PortDataItems::cAllItems);
        bound.Limit = 1024;
        bound.Taken(buffer);
        QByteArray note;
        PortDataItems::AppendText(note, pitComment, PortDataItems::DroppedNote(1));
        EXPECT_EQ(held.Rest(), note);
    }
}

// One of the two buffers under an active bound of aLimit bytes.
template <class T>
struct TBounded : T {
    explicit TBounded(qsizetype aLimit)
    {
        Bound.Limit = aLimit;
        Bound.Active = true;
    }
    PortDataItems::TPendingBound Bound;
};

// A run of drops ends once what waits has fallen to Limit - max(1 MiB,
// Limit / 8), or to nothing for a bound smaller than that margin.
TYPED_TEST(ItemBuffer, ARunOfDropsEndsOnlyWellBelowTheBound)
{
    const qsizetype MiB = 1024 * 1024;
    const struct {
        qsizetype Limit;
        qsizetype ResumeAt;
    } cases[] = {{100, 0}, {4 * MiB, 3 * MiB}, {64 * MiB, 56 * MiB}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Limit);
        TBounded<TypeParam> held(c.Limit);
        PortDataItems::TPendingBound& bound = held.Bound;
        EXPECT_EQ(bound.ResumeMargin(), c.Limit - c.ResumeAt);
        ASSERT_TRUE(bound.AppendBytes(held.Items, pitReceived, QByteArray(c.Limit / 2, 'a')));
        EXPECT_FALSE(bound.AppendBytes(held.Items, pitReceived, "b"));
        // A queue hands over one piece per take.
        const auto takeDownTo = [&](qsizetype aLeft) {
            QByteArray data;
            while (held.Items.size() > aLeft && held.Take(data, held.Items.size() - aLeft)) {
            }
            bound.Taken(held.Items);
        };
        // Taken down to just above the mark: "c" is dropped along.
        takeDownTo(c.ResumeAt + 2);
        EXPECT_FALSE(bound.AppendBytes(held.Items, pitReceived, "c"));
        EXPECT_EQ(held.Items.size(), c.ResumeAt + 2);
        // At the mark the note goes in, and the run is over.
        takeDownTo(c.ResumeAt);
        EXPECT_TRUE(bound.AppendBytes(held.Items, pitReceived, "d"));
        QByteArray tail;
        PortDataItems::AppendText(tail, pitComment, PortDataItems::DroppedNote(2));
        PortDataItems::AppendBytes(tail, pitReceived, "d");
        const QByteArray rest = held.Rest();
        EXPECT_EQ(rest.size(), c.ResumeAt + tail.size());
        EXPECT_TRUE(rest.endsWith(tail));
    }
}

// A display that falls behind a flood, again and again: each overload shows
// as one run of data cut by one note, and every byte is either shown or
// noted.
TYPED_TEST(ItemBuffer, AFloodIsNotedOncePerOverload)
{
    const qsizetype KiB = 1024;
    // Per step, bytes appended, then items taken.
    const struct {
        qsizetype Limit;
        qsizetype FloodAdd, FloodTake;
        int FloodSteps;
        qsizetype CalmAdd, CalmTake;
        int CalmSteps;
    } cases[] = {
        // Resumes only once the buffer is empty.
        {64 * KiB, 1500, 1000, 80, 100, 4000, 40},
        // Resumes 1 MiB below the bound.
        {4096 * KiB, 48 * KiB, 32 * KiB, 80, 512, 256 * KiB, 40},
    };
    constexpr int cEpisodes = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Limit);
        TBounded<TypeParam> held(c.Limit);
        PortDataItems::TPendingBound& bound = held.Bound;
        TShownItems shown;
        qint64 appended = 0;
        QByteArray data;
        const auto step = [&](qsizetype aAdd, qsizetype aTake) {
            bound.AppendBytes(held.Items, pitReceived, QByteArray(aAdd, char(appended)));
            appended += aAdd;
            if (held.Take(data, aTake)) {
                bound.Taken(held.Items);
                shown.Add(data);
            }
        };
        for (int episode = 0; episode < cEpisodes; ++episode) {
            for (int i = 0; i < c.FloodSteps; ++i)
                step(c.FloodAdd, c.FloodTake);
            for (int i = 0; i < c.CalmSteps; ++i)
                step(c.CalmAdd, c.CalmTake);
        }
        shown.Add(held.Rest());
        EXPECT_EQ(shown.Notes, cEpisodes);
        EXPECT_EQ(shown.AdjacentNotes, 0);
        EXPECT_EQ(shown.Data + shown.Noted, appended);
    }
}

// What a stopped display drops: its data bytes counted, the notes of
// losses among its comments kept, one of each kind with their counts
// summed, in the order the kinds came; a note cut between two slices is
// still found, and other comments go with the data.
TEST(PortDataItems, ADropTallyKeepsOneNoteOfEachKindOfLoss)
{
    using PortDataItems::TDropTally;
    const QString datagrams = "[%1 datagrams dropped by the system: the display fell behind]";
    const QString behind = "[%1 bytes dropped: the display fell behind]";
    const QString stopped = "[%1 bytes dropped: the display was stopped]";
    const auto items = [](std::initializer_list<std::pair<EPortItemTag, QString>> aParts) {
        QByteArray out;
        for (const auto& [tag, text] : aParts)
            PortDataItems::AppendText(out, tag, text);
        return out;
    };
    const struct {
        const char* Name;
        std::function<void(TDropTally&)> Feed;
        qint64 Data;
        QString Note;
    } rows[] = {
        {"nothing", [](TDropTally&) {}, 0, ""},
        {"data only", [&](TDropTally& t) { t.AddItems(items({{pitReceived, "abc"}, {pitSent, "de"}})); }, 5,
         stopped.arg(5)},
        {"other comments go", [&](TDropTally& t) { t.AddItems(items({{pitComment, "{1.2.3.4:5}"}, {pitReceived, "a"},
                                                                      {pitComment, "[tag] dropped"}})); },
         1, stopped.arg(1)},
        {"kinds summed, first come first", [&](TDropTally& t) {
             t.AddItems(items({{pitReceived, "ab"}, {pitComment, behind.arg(3) + datagrams.arg(7)},
                               {pitReceived, "c"}, {pitComment, "{9.9.9.9:1}" + datagrams.arg(5)}}));
             t.AddNote(behind.arg(4));
             t.AddData(10);
             t.AddNote(datagrams.arg(1));
         },
         13, behind.arg(7) + datagrams.arg(13) + stopped.arg(13)},
        {"a note cut between two slices", [&](TDropTally& t) {
             const QByteArray all = items({{pitReceived, "a"}, {pitComment, datagrams.arg(2)}, {pitSent, "b"}});
             t.AddItems(all.left(12));
             t.AddItems(all.mid(12));
         },
         2, datagrams.arg(2) + stopped.arg(2)},
        {"a note at the very end", [&](TDropTally& t) { t.AddItems(items({{pitComment, behind.arg(9)}})); }, 0,
         behind.arg(9)},
        {"a stopped display's note joins the last", [&](TDropTally& t) {
             t.AddNote(stopped.arg(100));
             t.AddNote(datagrams.arg(1));
             t.AddData(5);
         },
         5, datagrams.arg(1) + stopped.arg(105)},
        {"a count too large to sum stays as it is", [&](TDropTally& t) {
             t.AddNote(behind.arg("99999999999999999999"));
             t.AddNote(behind.arg(1));
         },
         0, behind.arg("99999999999999999999") + behind.arg(1)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        TDropTally tally;
        row.Feed(tally);
        tally.End();
        EXPECT_EQ(tally.DataBytes, row.Data);
        EXPECT_EQ(tally.Note().toStdString(), row.Note.toStdString());
    }
}

} // namespace
