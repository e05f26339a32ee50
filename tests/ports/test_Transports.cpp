// A port's connection on its own, without its dialog: settings in a plain
// struct, the loop composed of a client and a server transport.
#include "ports/TcpLoopTransport.h"
#include "support/NetPeers.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

namespace {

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
