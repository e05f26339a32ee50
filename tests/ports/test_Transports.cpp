// A port's connection on its own, without its dialog: settings in a plain
// struct, the loop composed of a client and a server transport.
#include "ports/TcpLoopTransport.h"
#include "support/NetPeers.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

namespace {

// A connection of no kind: only its receive buffer, its own or one it
// names as the serial port does.
class TBareTransport final : public TPortTransport {
public:
    explicit TBareTransport(bool bNamedBuffer = false)
    {
        if (bNamedBuffer)
            SetReceiveBuffer(fNamed);
    }
    QString Open() override { return QString(); }
    void Close() override {}
    void Send(const QByteArray&) override {}

private:
    QByteArray fNamed;
};

QByteArray Received(const QByteArray& aBytes)
{
    QByteArray items;
    PortDataItems::AppendBytes(items, pitReceived, aBytes);
    return items;
}

QByteArray Note(qint64 iBytes)
{
    QByteArray items;
    PortDataItems::AppendText(items, pitComment, PortDataItems::DroppedNote(iBytes));
    return items;
}

// A loss that the bound could not note yet stands behind what the buffer
// holds: the take that empties the buffer carries its note, so that a fetch
// of everything (as the close's marker makes) has every loss before it.
TEST(Transports, TheTakeThatEmptiesTheBufferCarriesTheNoteThatWaits)
{
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named);
        TBareTransport port(named);
        // Smaller than a note: one waits until the buffer is empty.
        port.SetPendingLimit(8);
        port.SetDisplayRunning(true);
        ASSERT_TRUE(port.AddBytesToBuffer(pitReceived, "abc"));
        EXPECT_FALSE(port.AddBytesToBuffer(pitReceived, "de"));
        QByteArray items;
        ASSERT_TRUE(port.Received(items, 2));
        EXPECT_EQ(items, Received("a"));
        ASSERT_TRUE(port.Received(items));
        EXPECT_EQ(items, Received("bc") + Note(2));
        EXPECT_FALSE(port.Received(items));

        // A slice that takes just the rest carries it too.
        ASSERT_TRUE(port.AddBytesToBuffer(pitReceived, "fg"));
        EXPECT_FALSE(port.AddBytesToBuffer(pitReceived, "hijk"));
        ASSERT_TRUE(port.Received(items, 4));
        EXPECT_EQ(items, Received("fg") + Note(4));
        EXPECT_FALSE(port.Received(items));
    }
}

// While the display takes smaller slices than what streams in, the items a
// port holds are never copied to make room: they are handed over from the
// storage they were written into (here storage the display handed over
// before), however much comes after them.
TEST(Transports, HeldItemsStayWhereTheyWereWrittenWhileTheBufferGrows)
{
    TBareTransport port;
    QByteArray storage;
    storage.reserve(1024 * 1024);
    const char* const given = storage.constData();
    port.AddBytesToBuffer(pitReceived, "x");
    ASSERT_TRUE(port.Received(storage, 256 * 1024));

    port.AddBytesToBuffer(pitReceived, QByteArray(200 * 1024, 'a'));
    QByteArray slice;
    ASSERT_TRUE(port.Received(slice, 64 * 1024));
    port.AddBytesToBuffer(pitReceived, QByteArray(400 * 1024, 'b'));
    QByteArray taken;
    ASSERT_TRUE(port.Received(taken, 256 * 1024));
    EXPECT_TRUE(taken.constData() >= given && taken.constData() < given + 1024 * 1024);

    QByteArray all = slice + taken;
    while (port.Received(taken, 256 * 1024))
        all += taken;
    QByteArray expected;
    PortDataItems::AppendBytes(expected, pitReceived, QByteArray(200 * 1024, 'a') + QByteArray(400 * 1024, 'b'));
    EXPECT_TRUE(all == expected);
}

TEST(Transports, LoopRelaysBetweenPeersWithoutADialog)
{
    TScriptedDialogs dialogs;
    TTcpPeerServer remote;
    const quint16 local = FreeTcpPort();
    TTcpLoopTransport loop;
    QList<EPortStatus> statuses;
    loop.OnStatusChanged = [&] { statuses << loop.Status(); };
    loop.Settings.Server.Port = QString::number(local);
    loop.Settings.Client = {QStringLiteral("127.0.0.1"), QString::number(remote.Port())};

    EXPECT_EQ(loop.Open(), QString());
    ASSERT_TRUE(WaitFor([&] { return loop.ClientStatus() == psOpen; }));
    EXPECT_EQ(loop.Status(), psWaiting);
    TTcpPeerClient client(local);
    ASSERT_TRUE(WaitFor([&] { return loop.Status() == psOpen; }));
    EXPECT_EQ(statuses.last(), psOpen);

    client.Send("up");
    ASSERT_TRUE(WaitFor([&] { return remote.Received == "up"; }));
    remote.SendToAll("down");
    ASSERT_TRUE(WaitFor([&] { return client.Received == "down"; }));
    QByteArray items;
    EXPECT_TRUE(loop.Received(items));
    EXPECT_EQ(items, Items(pitSent, "up") + Items(pitReceived, "down"));

    loop.Close();
    EXPECT_EQ(loop.Status(), psClosed);
    EXPECT_EQ(loop.OpenServerConnections(), 0);
    EXPECT_TRUE(client.WaitDisconnected());
    EXPECT_TRUE(dialogs.Boxes.isEmpty());
}

} // namespace
