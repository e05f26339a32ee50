// The TCP kinds stop reading while much waits for the display and while the
// loop's other side does not take its bytes; the peers are held back and
// nothing is lost. Real sockets on 127.0.0.1.
#include "core/Settings.h"
#include "ports/formPortTcpClient.h"
#include "ports/formPortTcpLoop.h"
#include "ports/formPortTcpServer.h"
#include "support/NetPeers.h"
#include "support/ScriptedDialogs.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Far more than the port holds before it stops reading, so that the peer
// is left with a part of it.
constexpr int cStreamSize = 40 * 1000 * 1000;

QByteArray Stream(int aSize, int aSeed = 0)
{
    QByteArray data(aSize, Qt::Uninitialized);
    for (int i = 0; i < aSize; ++i)
        data[i] = char((i + aSeed) % 251);
    return data;
}

// Waits until aPort's buffer stops growing: the size it stays at.
int SettledBufferSize(TfrmPort& aPort)
{
    int size = -1;
    while (size != aPort.ReceiveBufferSize()) {
        size = aPort.ReceiveBufferSize();
        QTest::qWait(150);
    }
    return size;
}

// Takes the port's items in slices, as the distribution does, until
// aCount bytes of items have come; what was taken.
QByteArray TakeInSlices(TfrmPort& aPort, qsizetype aCount)
{
    QByteArray taken;
    QElapsedTimer clock;
    clock.start();
    while (taken.size() < aCount && clock.elapsed() < 30000) {
        QByteArray slice;
        if (aPort.ReceiveBufferSize() > 0 && aPort.Transport().Received(slice, 4 * 1024 * 1024))
            taken += slice;
        QTest::qWait(1);
    }
    return taken;
}

// A TCP kind with one peer: a client kind and the server it connects to,
// or a server kind and a client of it.
struct TTcpKindUnderTest {
    virtual ~TTcpKindUnderTest() = default;
    virtual TfrmPort& Form() = 0;
    // The peer's end of the connection.
    virtual QTcpSocket* Peer() = 0;
};

struct TClientKind final : TTcpKindUnderTest {
    TClientKind()
    {
        TSetting::Instance().SetTcpCsAddress("127.0.0.1");
        TSetting::Instance().SetTcpCsPort(Server.Port());
        Port.LoadSettings();
        Port.OpenAndConnect(true);
        EXPECT_TRUE(Server.WaitForClients(1));
        EXPECT_TRUE(WaitFor([&] { return Port.Status() == psOpen; }));
    }
    TfrmPort& Form() override { return Port; }
    QTcpSocket* Peer() override { return Server.Clients.value(0); }
    TTcpPeerServer Server;
    TfrmPortTcpC Port;
};

struct TServerKind final : TTcpKindUnderTest {
    TServerKind()
    {
        const quint16 port = FreeTcpPort();
        TSetting::Instance().SetTcpSsPort(port);
        Port.LoadSettings();
        Port.OpenAndConnect(true);
        Client = std::make_unique<TTcpPeerClient>(port);
        EXPECT_TRUE(WaitFor([&] { return Port.Status() == psOpen; }));
    }
    TfrmPort& Form() override { return Port; }
    QTcpSocket* Peer() override { return Client->Socket; }
    TfrmPortTcpS Port;
    std::unique_ptr<TTcpPeerClient> Client;
};

class TcpKindBackPressure : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        TSetting::InstanceRelease();
        if (GetParam())
            Kind = std::make_unique<TServerKind>();
        else
            Kind = std::make_unique<TClientKind>();
    }
    void TearDown() override
    {
        Kind.reset();
        TSetting::InstanceRelease();
    }

    // Starts the peer's stream with the display running and waits until
    // the port has stopped reading; the buffer's size then.
    int FloodUntilHeld(const QByteArray& aStream)
    {
        TfrmPort& form = Kind->Form();
        form.Transport().SetDisplayRunning(true);
        Kind->Peer()->write(aStream);
        EXPECT_TRUE(WaitFor([&] { return form.ReceiveBufferSize() >= cTcpPendingBound; }, 20000));
        return SettledBufferSize(form);
    }

    TScriptedDialogs Dialogs;
    std::unique_ptr<TTcpKindUnderTest> Kind;
};

TEST_P(TcpKindBackPressure, HoldsThePeerWhileTheDisplayLagsAndLosesNothing)
{
    const QByteArray stream = Stream(cStreamSize);
    const int held = FloodUntilHeld(stream);
    // Stopped within one read of the bound; the peer keeps the rest.
    EXPECT_LE(held, cTcpPendingBound + 2 * cTcpReadBufferSize);
    EXPECT_GT(Kind->Peer()->bytesToWrite(), 0);
    // The peer closes after its last byte: bytes that wait in the port's
    // socket still come before the end.
    Kind->Peer()->disconnectFromHost();

    const QByteArray expected = Items(pitReceived, stream);
    const QByteArray taken = TakeInSlices(Kind->Form(), expected.size());
    EXPECT_EQ(taken.size(), expected.size());
    EXPECT_TRUE(taken == expected) << "bytes out of order or changed";
    EXPECT_TRUE(Dialogs.Boxes.isEmpty());
}

TEST_P(TcpKindBackPressure, BytesWaitingInTheSocketWhenThePeerClosesStillArrive)
{
    // Exactly the bound: the port stops reading after the last of it.
    const QByteArray fill = Stream(int(cTcpPendingBound / PortDataItems::cItemSize));
    EXPECT_EQ(FloodUntilHeld(fill), cTcpPendingBound);
    // Qt takes these from the system and then sees the end, while the
    // port reads nothing.
    Kind->Peer()->write("tail");
    Kind->Peer()->disconnectFromHost();
    ASSERT_TRUE(WaitFor([&] { return Kind->Form().Status() != psOpen; }));
    EXPECT_TRUE(TakeItems(Kind->Form()) == Items(pitReceived, fill + "tail"));
}

TEST_P(TcpKindBackPressure, ReadsOnWhileTheDisplayIsStopped)
{
    const QByteArray stream = Stream(cStreamSize);
    FloodUntilHeld(stream);
    // Stopping the display lets the whole stream in without anything taken.
    Kind->Form().Transport().SetDisplayRunning(false);
    const QByteArray expected = Items(pitReceived, stream);
    ASSERT_TRUE(WaitFor([&] { return Kind->Form().ReceiveBufferSize() == expected.size(); }, 20000));
    EXPECT_TRUE(TakeItems(Kind->Form()) == expected);
}

INSTANTIATE_TEST_SUITE_P(TcpKinds, TcpKindBackPressure, ::testing::Values(false, true),
                         [](const auto& aInfo) { return aInfo.param ? "Server" : "Client"; });

class TcpLoopBackPressure : public ::testing::Test {
protected:
    void SetUp() override
    {
        TSetting::InstanceRelease();
        TSetting& s = TSetting::Instance();
        LocalPort = FreeTcpPort();
        s.SetTcpLoopServerPort(LocalPort);
        s.SetTcpLoopClientPort(Remote.Port());
        s.SetTcpLoopClientAddr("127.0.0.1");
        Form.LoadSettings();
        Form.OpenAndConnect(true);
        ASSERT_TRUE(WaitFor([&] { return Form.ClientStatus() == psOpen; }));
        ASSERT_TRUE(Remote.WaitForClients(1));
    }
    void TearDown() override { TSetting::InstanceRelease(); }

    // A local client that reads nothing until told, with a small receive
    // window of its own so that the system keeps little for it; its
    // descriptor once the loop is open, else -1.
    int ConnectLazyClient()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int window = 64 * 1024;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(LocalPort);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || !WaitFor([&] { return Form.Status() == psOpen; })) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    TScriptedDialogs Dialogs;
    TTcpPeerServer Remote;
    TfrmPortTcpLoop Form;
    quint16 LocalPort = 0;
};

TEST_F(TcpLoopBackPressure, HoldsBothPeersWhileTheDisplayLagsAndRelaysEverything)
{
    TTcpPeerClient local(LocalPort);
    ASSERT_TRUE(WaitFor([&] { return Form.Status() == psOpen; }));
    Form.Transport().SetDisplayRunning(true);
    const QByteArray down = Stream(cStreamSize / 2, 7);
    const QByteArray up = Stream(cStreamSize / 2, 11);
    Remote.SendToAll(down);
    local.Socket->write(up);

    ASSERT_TRUE(WaitFor([&] { return Form.ReceiveBufferSize() >= cTcpPendingBound; }, 20000));
    const int held = SettledBufferSize(Form);
    EXPECT_LE(held, cTcpPendingBound + 4 * cTcpReadBufferSize);
    // Nothing relayed beyond what was recorded, and both peers wait.
    EXPECT_EQ(local.Received.size() + Remote.Received.size(), held / PortDataItems::cItemSize);
    EXPECT_GT(Remote.Clients[0]->bytesToWrite() + local.Socket->bytesToWrite(), 0);

    // Taking resumes both ways; each way's items keep their order.
    const QByteArray taken = TakeInSlices(Form, 2 * (down.size() + up.size()));
    ASSERT_TRUE(WaitFor([&] { return local.Received.size() == down.size() && Remote.Received.size() == up.size(); }));
    EXPECT_TRUE(local.Received == down);
    EXPECT_TRUE(Remote.Received == up);
    QByteArray received, sent;
    for (qsizetype i = 0; i + 1 < taken.size(); i += PortDataItems::cItemSize) {
        const TPortItem item = PortDataItems::DecodeItem(taken.constData() + i);
        (item.Tag == pitSent ? sent : received).append(char(item.Byte));
    }
    EXPECT_TRUE(received == down);
    EXPECT_TRUE(sent == up);
    EXPECT_TRUE(Dialogs.Boxes.isEmpty());
}

// A local client that does not read: the loop stops reading the remote
// server instead of keeping what it cannot hand on.
TEST_F(TcpLoopBackPressure, PeerThatDoesNotReadHoldsTheOtherBack)
{
    const int fd = ConnectLazyClient();
    ASSERT_GE(fd, 0);

    const QByteArray stream = Stream(cStreamSize, 3);
    Remote.SendToAll(stream);
    // What the loop read of the remote server it recorded (the display is
    // stopped, so nothing bounds the record itself).
    const int read = SettledBufferSize(Form) / PortDataItems::cItemSize;
    EXPECT_LT(read, 16 * 1024 * 1024);
    EXPECT_GT(Remote.Clients[0]->bytesToWrite(), 0);

    // The local client reads: the loop catches up and relays everything.
    QByteArray got;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    QElapsedTimer clock;
    clock.start();
    while (got.size() < stream.size() && clock.elapsed() < 30000) {
        const ssize_t n = ::recv(fd, chunk.data(), size_t(chunk.size()), MSG_DONTWAIT);
        if (n > 0)
            got.append(chunk.constData(), n);
        else
            QTest::qWait(1);
    }
    ::close(fd);
    EXPECT_EQ(got.size(), stream.size());
    EXPECT_TRUE(got == stream);
    EXPECT_TRUE(TakeItems(Form) == Items(pitReceived, stream));
}

// The held side is let go when the client that did not read goes: what
// the remote server still sends is dropped for want of a client, not kept
// waiting.
TEST_F(TcpLoopBackPressure, HeldSideReadsOnWhenThePeerThatDidNotReadGoes)
{
    const int fd = ConnectLazyClient();
    ASSERT_GE(fd, 0);
    Remote.SendToAll(Stream(cStreamSize));
    SettledBufferSize(Form);
    ASSERT_GT(Remote.Clients[0]->bytesToWrite(), 0);

    // It ends its half (closing with unread bytes would reset the loop).
    ::shutdown(fd, SHUT_WR);
    ASSERT_TRUE(WaitFor([&] { return Form.ServerStatus() == psWaiting; }));
    EXPECT_TRUE(WaitFor([&] { return Remote.Clients[0]->bytesToWrite() == 0; }, 10000));
    EXPECT_EQ(Dialogs.MessageTexts(), QStringList{"No client connected!\r\nID: C30300:0"});
    ::close(fd);
}

} // namespace
