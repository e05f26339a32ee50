// Port data items: encoding, reading back and the Received contract.
#include "core/PortDataItems.h"

#include <gtest/gtest.h>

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

} // namespace
