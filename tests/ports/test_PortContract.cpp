// One behaviour suite for the port front, run against every port kind with
// a real peer: serial on a pseudo-terminal, UDP and the TCP kinds on
// 127.0.0.1, and the fake port. Each kind is reached only through the front,
// the project settings and the kind table; a small traits class per kind
// sets it up, plays its peer and states where the kind genuinely differs.
#include "core/Exceptions.h"
#include "core/MsgExceptions.h"
#include "core/PortDataItems.h"
#include "core/Settings.h"
#include "ports/PortKinds.h"
#include "ports/formPortFtdi.h"
#include "ports/formPortSerial.h"
#include "ports/formPortTcpClient.h"
#include "ports/formPortTcpLoop.h"
#include "ports/formPortTcpServer.h"
#include "ports/formPortUdp.h"
#include "support/D2xxStandInScope.h"
#include "support/FakePort.h"
#include "support/NetPeers.h"
#include "support/Pty.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

#include <QFile>
#include <QFontMetrics>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include <sys/ioctl.h>

namespace {

// --- Port data items, read back -------------------------------------------

// Consecutive items with one tag.
struct TRun {
    quint8 Tag;
    QByteArray Data;
    bool operator==(const TRun&) const = default;
};
using TRuns = std::vector<TRun>;

void PrintTo(const TRun& aRun, std::ostream* aOut)
{
    switch (aRun.Tag) {
    case pitReceived: *aOut << "rx\""; break;
    case pitSent: *aOut << "tx\""; break;
    case pitComment: *aOut << "comment\""; break;
    default: *aOut << "tag " << int(aRun.Tag) << " \""; break;
    }
    for (const char c : aRun.Data) {
        const quint8 b = quint8(c);
        if (b >= 0x20 && b < 0x7F && c != '\\' && c != '"')
            *aOut << c;
        else
            *aOut << "\\x" << QByteArray(1, c).toHex().toUpper().constData();
    }
    *aOut << '"';
}

// An odd last byte shows as a run with tag 0.
TRuns Decode(const QByteArray& aItems)
{
    TRuns runs;
    const qsizetype whole = aItems.size() & ~qsizetype(1);
    for (qsizetype i = 0; i < whole; i += 2) {
        const quint8 tag = quint8(aItems[i + 1]);
        if (runs.empty() || runs.back().Tag != tag)
            runs.push_back({tag, QByteArray()});
        runs.back().Data.append(aItems[i]);
    }
    if (whole < aItems.size())
        runs.push_back({0, aItems.right(1)});
    return runs;
}

qsizetype ItemCount(const TRuns& aRuns)
{
    qsizetype count = 0;
    for (const TRun& run : aRuns)
        count += run.Data.size();
    return count;
}

// Every byte value once, so that no value is mistaken for a tag.
QByteArray AllBytes()
{
    QByteArray bytes(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        bytes[i] = char(i);
    return bytes;
}

void ProcessFor(int aMs)
{
    WaitFor([] { return false; }, aMs);
}

int ConnectedCount(const TTcpPeerServer& aServer)
{
    int count = 0;
    for (const QTcpSocket* client : aServer.Clients)
        count += client->state() == QAbstractSocket::ConnectedState;
    return count;
}

void SendToConnected(TTcpPeerServer& aServer, const QByteArray& aData)
{
    for (QTcpSocket* client : aServer.Clients)
        if (client->state() == QAbstractSocket::ConnectedState) {
            client->write(aData);
            client->flush();
        }
}

// The server ends every connection in the ordinary way (what was sent goes
// out first) and goes.
void CloseAndRemove(std::unique_ptr<TTcpPeerServer>& aServer)
{
    aServer->DisconnectAll();
    WaitFor([&] { return ConnectedCount(*aServer) == 0; });
    aServer.reset();
}

// --- The kinds ---------------------------------------------------------------
//
// Each traits class holds the peer and says:
//   kName              the name in the test's name
//   kOpenStatus        the status right after OpenAndConnect(True)
//   kRxGrade, kTxGrade the activity signal with the peer's bytes, with a send
//   kCommentsArrive    comment items written into the port come out of Received
//   kSendRefused       Send raises kRefusal (id kRefusalId); the port's sent
//                      bytes come from elsewhere
//   kConnectionKept    the connection object outlives a close and serves
//                      the next opening (else it goes with the close)
//   kHasPeer           there is a peer that can go away
//   kPeerGoneQuiet     the peer's going shows no error by itself
//   kStatusPeerGone    the status once the peer has gone (before Provoke)
//   kStatusAfterError  the status after the one error
//   kErrorBox          the box type of that error; none: it is raised
//   ErrorText()        that error's text
//   ProvokedStatuses() the status events that Provoke brings
//   Connection(port)   the object that holds the connection, if any
//   PortConnections(port) the connections the port counts itself
// and does:
//   Store(s)          puts the kind's settings into the project
//   Create()          makes the port through the kind table
//   Connect(port)     after opening, brings the peer in until the port is open
//   PeerSend(bytes)   the peer sends
//   PeerTake()        what has reached the peer so far, taken
//   PortSend(port, b) the port sends b to the peer
//   PeerConnections() the connections the peer holds to the port
//   PeerSeesClose()   waits until the peer has seen the port close
//   PeerGone(port), PeerBack()
//   Provoke(port)     what makes the kind notice that the peer is gone
// TKindDefaults holds what most kinds share; a kind restates only where it
// differs.

struct TKindDefaults {
    static constexpr EDataGrade kRxGrade = edgRxData;
    static constexpr EDataGrade kTxGrade = edgTxData;
    static constexpr bool kCommentsArrive = true;
    static constexpr bool kSendRefused = false;
    static constexpr const char* kRefusal = "";
    static constexpr quint32 kRefusalId = 0;
    static constexpr bool kConnectionKept = true;
    static constexpr bool kHasPeer = true;
    static constexpr bool kPeerGoneQuiet = true;
    static constexpr std::optional<EMsgDlgType> kErrorBox = mtError;
    static QStringList ProvokedStatuses() { return {}; }
    static const QObject* Connection(TfrmPort&) { return nullptr; }
    static int PortConnections(TfrmPort& aPort) { return aPort.Status() == psOpen ? 1 : 0; }
    static void Unregister() {}
    static bool Connect(TfrmPort& aPort) { return aPort.Status() == psOpen; }
    static void PortSend(TfrmPort& aPort, const QByteArray& aData) { aPort.Send(aData); }
    static int PeerConnections() { return 1; }
    static bool PeerSeesClose() { return true; }
    static void PeerBack() {}
    static void Provoke(TfrmPort&) {}
};

template <EPortKind K, class Form>
struct TTableKind : TKindDefaults {
    static constexpr EPortKind kKind = K;
    static TfrmPort* Create()
    {
        Form::Register();
        return CreatePortForm(K, nullptr);
    }
    static void Unregister() { SetPortFormFactory(K, nullptr); }
};

struct SerialKind : TTableKind<epkSerial, TfrmPortSerial> {
    static constexpr const char* kName = "Serial";
    static constexpr EPortStatus kOpenStatus = psOpen;
    // A hang-up is the error: it shows at a fetch after the bytes received
    // before it, and that fetch closes the port.
    static constexpr bool kPeerGoneQuiet = false;
    static constexpr EPortStatus kStatusPeerGone = psClosed;
    static constexpr EPortStatus kStatusAfterError = psClosed;
    static constexpr int kCom = 42;
    QString ErrorText() const
    {
        return "Error in serial port 42!\r\n(Windows system error code 22) (" + Link + ": Input/output error)";
    }
    static const QObject* Connection(TfrmPort& aPort) { return static_cast<TfrmPortSerial&>(aPort).Thread(); }

    void Store(TSetting& aSettings)
    {
        // Named through a link, as udev names devices, so that the device
        // can come back under the same name.
        Link = Dir.File(QStringLiteral("ttyContract"));
        Pty = std::make_unique<TPty>();
        ASSERT_TRUE(Pty->Valid());
        ASSERT_TRUE(QFile::link(Pty->SlavePath(), Link));
        Option = std::make_unique<TSerialDeviceOption>(kCom, Link);
        aSettings.SetComPort(kCom);
    }
    void PeerSend(const QByteArray& aData) { Pty->Write(aData); }
    QByteArray PeerTake() { return Pty->Read(1 << 16, 0); }
    // A pty does not tell its master that the slave was closed: the
    // default PeerSeesClose.
    void PeerGone(TfrmPort& aPort)
    {
        // A hang-up drops what the line has not handed to a reader yet:
        // the peer goes once the port has taken its bytes.
        WaitFor([&] {
            int pending = 0;
            return aPort.ReceiveBufferSize() > 0 && ::ioctl(Pty->Slave(), FIONREAD, &pending) == 0 && pending == 0;
        });
        Pty->CloseMaster();
    }
    void PeerBack()
    {
        Pty = std::make_unique<TPty>();
        QFile::remove(Link);
        ASSERT_TRUE(QFile::link(Pty->SlavePath(), Link));
    }

    TTempDir Dir;
    QString Link;
    std::unique_ptr<TPty> Pty;
    std::unique_ptr<TSerialDeviceOption> Option;
};

struct UdpKind : TTableKind<epkUdp, TfrmPortUdp> {
    static constexpr const char* kName = "Udp";
    static constexpr EPortStatus kOpenStatus = psOpen;
    // No connection: a peer that has gone shows only when the next datagram
    // finds nobody, as a warning; the port stays open. The socket goes with
    // a close.
    static constexpr bool kConnectionKept = false;
    static constexpr EPortStatus kStatusPeerGone = psOpen;
    static constexpr EPortStatus kStatusAfterError = psOpen;
    static constexpr std::optional<EMsgDlgType> kErrorBox = mtWarning;
    static QString ErrorText() { return QStringLiteral("UDP destination not reached. (10054)"); }
    static const QObject* Connection(TfrmPort& aPort) { return static_cast<TfrmPortUdp&>(aPort).Udp(); }

    void Store(TSetting& aSettings)
    {
        Peer = std::make_unique<TUdpPeer>();
        PeerPort = Peer->Port();
        ListeningPort = FreeUdpPort();
        aSettings.SetUdpTargetAddress(QStringLiteral("127.0.0.1"));
        aSettings.SetUdpTargetPort(PeerPort);
        aSettings.SetUdpListeningPort(ListeningPort);
        // Plain data: no source comment, no comments after datagrams.
        aSettings.SetUdpSourceInfo(2);
        aSettings.SetUdpTagAfterTx(QString());
        aSettings.SetUdpTagAfterRx(QString());
    }
    void PeerSend(const QByteArray& aData) { Peer->SendTo(ListeningPort, aData); }
    QByteArray PeerTake()
    {
        QByteArray all;
        if (Peer)
            for (const QByteArray& datagram : std::exchange(Peer->Datagrams, {}))
                all += datagram;
        return all;
    }
    // No connection to end: the default PeerSeesClose.
    void PeerGone(TfrmPort&) { Peer.reset(); }
    void PeerBack() { Peer = std::make_unique<TUdpPeer>(PeerPort); }
    void Provoke(TfrmPort& aPort) { aPort.Send("?"); }

    std::unique_ptr<TUdpPeer> Peer;
    quint16 PeerPort = 0;
    quint16 ListeningPort = 0;
};

struct TcpClientKind : TTableKind<epkTcpClient, TfrmPortTcpC> {
    static constexpr const char* kName = "TcpClient";
    // Connecting until the server has accepted.
    static constexpr EPortStatus kOpenStatus = psWaiting;
    // The server's close is no error: the port closes quietly; connecting
    // again while the server is away fails with the error.
    static constexpr EPortStatus kStatusPeerGone = psClosed;
    static constexpr EPortStatus kStatusAfterError = psClosed;
    QString ErrorText() const
    {
        return "Connection refused (10061) connecting to 127.0.0.1:" + QString::number(ServerPort);
    }
    // Connecting, the base, then the disconnect of a connection that never
    // stood and the closing after the error.
    static QStringList ProvokedStatuses() { return {"0", "0", "-1", "-1"}; }
    static const QObject* Connection(TfrmPort& aPort) { return static_cast<TfrmPortTcpC&>(aPort).CSocket(); }

    void Store(TSetting& aSettings)
    {
        Server = std::make_unique<TTcpPeerServer>();
        ServerPort = Server->Port();
        aSettings.SetTcpCsAddress(QStringLiteral("127.0.0.1"));
        aSettings.SetTcpCsPort(ServerPort);
    }
    bool Connect(TfrmPort& aPort)
    {
        return WaitFor([&] { return aPort.Status() == psOpen && ConnectedCount(*Server) == 1; });
    }
    void PeerSend(const QByteArray& aData) { SendToConnected(*Server, aData); }
    QByteArray PeerTake() { return Server ? std::exchange(Server->Received, {}) : QByteArray(); }
    int PeerConnections() const { return ConnectedCount(*Server); }
    bool PeerSeesClose()
    {
        return WaitFor([&] { return ConnectedCount(*Server) == 0; });
    }
    void PeerGone(TfrmPort&) { CloseAndRemove(Server); }
    void PeerBack() { Server = std::make_unique<TTcpPeerServer>(ServerPort); }
    void Provoke(TfrmPort& aPort) { aPort.OpenAndConnect(true); }

    std::unique_ptr<TTcpPeerServer> Server;
    quint16 ServerPort = 0;
};

struct TcpServerKind : TTableKind<epkTcpServer, TfrmPortTcpS> {
    static constexpr const char* kName = "TcpServer";
    // Listening until a client comes.
    static constexpr EPortStatus kOpenStatus = psWaiting;
    // A client that goes leaves the server listening for the next one; a
    // send without client is refused.
    static constexpr EPortStatus kStatusPeerGone = psWaiting;
    static constexpr EPortStatus kStatusAfterError = psWaiting;
    static constexpr std::optional<EMsgDlgType> kErrorBox = std::nullopt;
    static QString ErrorText() { return QStringLiteral("No client connected!\r\nID: C10100:0"); }
    static const QObject* Connection(TfrmPort& aPort) { return static_cast<TfrmPortTcpS&>(aPort).SSocket(); }
    static int PortConnections(TfrmPort& aPort) { return static_cast<TfrmPortTcpS&>(aPort).OpenConnections(); }

    void Store(TSetting& aSettings)
    {
        ServerPort = FreeTcpPort();
        aSettings.SetTcpSsPort(ServerPort);
    }
    bool Connect(TfrmPort& aPort)
    {
        // A port not open yet has no client of ours: a fresh one comes.
        if (aPort.Status() != psOpen)
            Client = std::make_unique<TTcpPeerClient>(ServerPort);
        return WaitFor([&] { return aPort.Status() == psOpen && Client->Connected(); });
    }
    void PeerSend(const QByteArray& aData)
    {
        if (Client && Client->Connected())
            Client->Send(aData);
    }
    QByteArray PeerTake() { return Client ? std::exchange(Client->Received, {}) : QByteArray(); }
    int PeerConnections() const { return Client && Client->Connected() ? 1 : 0; }
    bool PeerSeesClose() { return Client->WaitDisconnected(); }
    void PeerGone(TfrmPort&)
    {
        Client->Close();
        Client->WaitDisconnected();
    }
    // Back: Connect brings a fresh client.
    void Provoke(TfrmPort& aPort) { aPort.Send("?"); }

    quint16 ServerPort = 0;
    std::unique_ptr<TTcpPeerClient> Client;
};

struct TcpLoopKind : TTableKind<epkTcpLoop, TfrmPortTcpLoop> {
    static constexpr const char* kName = "TcpLoop";
    // Open once the remote server and a local client are both there.
    static constexpr EPortStatus kOpenStatus = psWaiting;
    // The remote server's bytes are received items with the transmit
    // signal; a local client's bytes, forwarded to the remote server, are
    // the loop's sent items, with the receive signal.
    static constexpr EDataGrade kRxGrade = edgTxData;
    static constexpr EDataGrade kTxGrade = edgRxData;
    // The loop sends nothing of its own.
    static constexpr bool kSendRefused = true;
    static constexpr const char* kRefusal = "Send is not available for TCP loop.";
    static constexpr quint32 kRefusalId = 0xC30100;
    // The remote server's close is no error: the loop closes quietly, its
    // local clients stay; their next bytes cannot be forwarded.
    static constexpr EPortStatus kStatusPeerGone = psClosed;
    static constexpr EPortStatus kStatusAfterError = psClosed;
    static QString ErrorText() { return QStringLiteral("No server connected!\r\nID: C30200:0"); }
    static int PortConnections(TfrmPort& aPort) { return static_cast<TfrmPortTcpLoop&>(aPort).OpenServerConnections(); }

    void Store(TSetting& aSettings)
    {
        Remote = std::make_unique<TTcpPeerServer>();
        RemotePort = Remote->Port();
        LocalPort = FreeTcpPort();
        aSettings.SetTcpLoopServerPort(LocalPort);
        aSettings.SetTcpLoopClientPort(RemotePort);
        aSettings.SetTcpLoopClientAddr(QStringLiteral("127.0.0.1"));
    }
    bool Connect(TfrmPort& aPort)
    {
        if (!WaitFor([&] { return ConnectedCount(*Remote) == 1; }))
            return false;
        if (aPort.Status() != psOpen)
            Local = std::make_unique<TTcpPeerClient>(LocalPort);
        return WaitFor([&] { return aPort.Status() == psOpen && Local->Connected(); });
    }
    void PeerSend(const QByteArray& aData) { SendToConnected(*Remote, aData); }
    QByteArray PeerTake() { return Remote ? std::exchange(Remote->Received, {}) : QByteArray(); }
    void PortSend(TfrmPort&, const QByteArray& aData) { Local->Send(aData); }
    int PeerConnections() const { return ConnectedCount(*Remote); }
    bool PeerSeesClose()
    {
        return WaitFor([&] { return ConnectedCount(*Remote) == 0; }) && Local->WaitDisconnected();
    }
    void PeerGone(TfrmPort&) { CloseAndRemove(Remote); }
    void PeerBack() { Remote = std::make_unique<TTcpPeerServer>(RemotePort); }
    void Provoke(TfrmPort&) { Local->Send("?"); }

    std::unique_ptr<TTcpPeerServer> Remote;
    std::unique_ptr<TTcpPeerClient> Local;
    quint16 RemotePort = 0;
    quint16 LocalPort = 0;
};

struct FtdiKind : TTableKind<epkFtdi, TfrmPortFtdi> {
    static constexpr const char* kName = "Ftdi";
    static constexpr EPortStatus kOpenStatus = psOpen;
    // An unplugged device fails its next status poll: it closes and shows
    // one box.
    static constexpr bool kPeerGoneQuiet = false;
    static constexpr EPortStatus kStatusPeerGone = psClosed;
    static constexpr EPortStatus kStatusAfterError = psClosed;
    static QString ErrorText() { return QStringLiteral("USB FTDI device error 4!"); }

    void Store(TSetting& aSettings)
    {
        Device = StandInAddDevice(5, 0x04036001, 21, "FT1ABCDE", 8, "USB Serial Converter");
        aSettings.SetFtdiPortSelectionType(1);
        aSettings.SetFtdiDeviceSerialNr(QStringLiteral("FT1ABCDE"));
        aSettings.SetFtdiBaudrate(QStringLiteral("115200"));
    }
    void PeerSend(const QByteArray& aData) { StandInInject(Device, aData.constData(), uint32_t(aData.size())); }
    QByteArray PeerTake()
    {
        QByteArray got(1 << 16, '\0');
        got.resize(StandInTakeSent(Device, got.data(), uint32_t(got.size())));
        return got;
    }
    void PeerGone(TfrmPort& aPort)
    {
        // Unplugging drops what the port has not read yet.
        WaitFor([&] { return aPort.ReceiveBufferSize() > 0; });
        StandInUnplug(Device);
    }
    void PeerBack() { StandInReplug(Device); }

    TD2xxStandInScope Scope;
    int Device = 0;
};

struct FakeKind : TKindDefaults {
    static constexpr const char* kName = "Fake";
    static constexpr EPortStatus kOpenStatus = psOpen;
    // The test pushes the bytes itself: nothing can go away, and there is
    // no error path.
    static constexpr bool kHasPeer = false;
    static constexpr EPortStatus kStatusPeerGone = psOpen;
    static constexpr EPortStatus kStatusAfterError = psOpen;
    static QString ErrorText() { return QString(); }

    TfrmPort* Create()
    {
        Fake = new TFakePort;
        return Fake;
    }
    void Store(TSetting&) {}
    void PeerSend(const QByteArray& aData) { Fake->Receive(aData); }
    QByteArray PeerTake() { return std::exchange(Fake->Sent, {}).join(); }
    void PeerGone(TfrmPort&) {}

    TFakePort* Fake = nullptr;
};

// --- The suite ---------------------------------------------------------------

template <class Kind>
class PortContract : public ::testing::Test {
protected:
    void SetUp() override
    {
        TSetting::InstanceRelease();
        K.Store(TSetting::Instance());
        if (HasFatalFailure())
            return;
        Port.reset(K.Create());
        ASSERT_NE(Port, nullptr);
        Events = std::make_unique<TPortRecorder>(*Port);
        Port->LoadSettings();
    }
    void TearDown() override
    {
        Events.reset();
        Port.reset();
        Kind::Unregister();
        TSetting::InstanceRelease();
    }

    // Opens and waits until the peer is in and the port is open.
    void OpenConnected()
    {
        Port->OpenAndConnect(true);
        ASSERT_EQ(Port->Status(), Kind::kOpenStatus);
        ASSERT_TRUE(K.Connect(*Port)) << "status " << Port->Status();
    }

    // One fetch, as the distribution makes it, into Collected.
    void Fetch()
    {
        const int size = Port->ReceiveBufferSize();
        const qsizetype errors = Errors().size();
        QByteArray items("untouched");
        if (Port->Received(items)) {
            EXPECT_EQ(items.size(), size);
            Collected += items;
        } else {
            EXPECT_EQ(items, "untouched");
            // Only a pending error may hold back what is there.
            if (Errors().size() == errors) {
                EXPECT_EQ(size, 0);
            }
        }
    }

    // Fetches until aDone or the time is up.
    bool FetchUntil(const std::function<bool()>& aDone, int aTimeoutMs = 5000)
    {
        return WaitFor(
            [&] {
                Fetch();
                return aDone();
            },
            aTimeoutMs);
    }

    // Fetches until aCount items have come, and returns them.
    TRuns TakeRuns(qsizetype aCount)
    {
        FetchUntil([&] { return Collected.size() >= 2 * aCount; });
        return Decode(std::exchange(Collected, {}));
    }

    // What reaches the peer, until aCount bytes or the time is up.
    QByteArray PeerTake(qsizetype aCount)
    {
        QByteArray got;
        WaitFor([&] { return (got += K.PeerTake()).size() >= aCount; });
        return got;
    }

    // The peer's bytes come in as received items; the port's reach the peer
    // and come back as sent items; each with its kind's activity signal.
    void ExpectExchange(const QByteArray& aIn, const QByteArray& aOut)
    {
        Events->Grades.clear();
        K.PeerSend(aIn);
        EXPECT_EQ(TakeRuns(aIn.size()), (TRuns {{pitReceived, aIn}}));
        EXPECT_EQ(Events->Grades.value(0, edgNone), Kind::kRxGrade);
        EXPECT_EQ(Events->Grades.count(Kind::kRxGrade), Events->Grades.size());

        Events->Grades.clear();
        K.PortSend(*Port, aOut);
        EXPECT_EQ(PeerTake(aOut.size()), aOut);
        EXPECT_EQ(TakeRuns(aOut.size()), (TRuns {{pitSent, aOut}}));
        EXPECT_EQ(Events->Grades.value(0, edgNone), Kind::kTxGrade);
        EXPECT_EQ(Events->Grades.count(Kind::kTxGrade), Events->Grades.size());
    }

    // Send raises the kind's refusal, records nothing.
    void ExpectSendRefused()
    {
        try {
            Port->Send("refused");
            ADD_FAILURE() << "no exception";
        } catch (const EMsg& e) {
            EXPECT_EQ(e.Text(), QString::fromLatin1(Kind::kRefusal));
            EXPECT_EQ(e.Id().Value, Kind::kRefusalId);
        }
        EXPECT_EQ(Port->ReceiveBufferSize(), 0);
    }

    // The last status event agrees with the status.
    void ExpectStatusEvent(int aStatus)
    {
        EXPECT_EQ(Port->Status(), aStatus);
        ASSERT_FALSE(Events->Statuses.isEmpty());
        EXPECT_EQ(Events->Statuses.last(), QString::number(aStatus));
    }

    // Boxes shown, then exceptions that left the front.
    QStringList Errors() const { return Dialogs.MessageTexts() + Thrown; }

    // A call on the front as a command handler makes it: an exception is
    // the error the user sees.
    template <class F>
    void Call(F&& aCall)
    {
        try {
            aCall();
        } catch (const Exception& e) {
            Thrown.append(e.Message());
        }
    }

    TScriptedDialogs Dialogs;
    QStringList Thrown;
    Kind K;
    std::unique_ptr<TfrmPort> Port;
    std::unique_ptr<TPortRecorder> Events;
    QByteArray Collected;
};

using Kinds = ::testing::Types<SerialKind, FtdiKind, UdpKind, TcpClientKind, TcpServerKind, TcpLoopKind, FakeKind>;

struct KindNames {
    template <class T>
    static std::string GetName(int)
    {
        return T::kName;
    }
};

TYPED_TEST_SUITE(PortContract, Kinds, KindNames);

TYPED_TEST(PortContract, OpensWithItsStatusAndTheStatusEvent)
{
    EXPECT_EQ(this->Port->Status(), psClosed);
    EXPECT_TRUE(this->Events->Statuses.isEmpty());
    // Loading the settings reports the kind's description.
    EXPECT_FALSE(this->Events->LastDescription().isEmpty());

    this->Port->OpenAndConnect(true);
    this->ExpectStatusEvent(TypeParam::kOpenStatus);
    if constexpr (TypeParam::kOpenStatus == psOpen) {
        EXPECT_EQ(this->Events->Statuses, QStringList {"1"});
    }
    ASSERT_TRUE(this->K.Connect(*this->Port));
    this->ExpectStatusEvent(psOpen);
    EXPECT_EQ(this->Errors(), QStringList());
}

TYPED_TEST(PortContract, ReceivedBytesArriveInOrder)
{
    this->OpenConnected();
    const QByteArray first = AllBytes();
    this->K.PeerSend(first);
    this->K.PeerSend("second");
    this->K.PeerSend(QByteArray("\x00third\xFF", 7));
    EXPECT_EQ(this->TakeRuns(256 + 6 + 7), (TRuns {{pitReceived, first + "second" + QByteArray("\x00third\xFF", 7)}}));

    // Nothing pending: False, and the caller's buffer stays as it was.
    QByteArray items("keep");
    EXPECT_FALSE(this->Port->Received(items));
    EXPECT_EQ(items, "keep");
    EXPECT_EQ(this->Port->ReceiveBufferSize(), 0);
    EXPECT_EQ(this->Errors(), QStringList());
}

TYPED_TEST(PortContract, SendReachesThePeerAndIsRecorded)
{
    if constexpr (TypeParam::kSendRefused)
        this->ExpectSendRefused();
    this->OpenConnected();
    if constexpr (TypeParam::kSendRefused)
        this->ExpectSendRefused();
    this->ExpectExchange("in", AllBytes());
    EXPECT_EQ(this->Errors(), QStringList());
}

TYPED_TEST(PortContract, CommentItemsStandBetweenTheData)
{
    this->OpenConnected();
    this->K.PeerSend("ab");
    ASSERT_TRUE(WaitFor([&] { return this->Port->ReceiveBufferSize() == 4; }));
    this->Port->AddTextToBuffer(pitComment, QStringLiteral("note"));
    this->K.PeerSend("cd");
    const TRuns expected = TypeParam::kCommentsArrive
                               ? TRuns {{pitReceived, "ab"}, {pitComment, "note"}, {pitReceived, "cd"}}
                               : TRuns {{pitReceived, "abcd"}};
    EXPECT_EQ(this->TakeRuns(ItemCount(expected)), expected);
    EXPECT_EQ(this->Errors(), QStringList());
}

TYPED_TEST(PortContract, CloseEndsTheTraffic)
{
    this->OpenConnected();
    this->Port->OpenAndConnect(false);
    this->ExpectStatusEvent(psClosed);
    EXPECT_TRUE(this->K.PeerSeesClose());
    if constexpr (TypeParam::kHasPeer) {
        this->K.PeerSend("late");
        this->FetchUntil([] { return false; }, 100);
        EXPECT_EQ(this->Collected, QByteArray());
    }
    EXPECT_EQ(this->Port->Status(), psClosed);
    EXPECT_EQ(this->Errors(), QStringList());
}

TYPED_TEST(PortContract, ReopenCarriesTrafficAgain)
{
    this->OpenConnected();
    const QObject* connection = this->K.Connection(*this->Port);
    this->ExpectExchange("one", "two");
    this->Port->OpenAndConnect(false);
    ASSERT_TRUE(this->K.PeerSeesClose());
    EXPECT_EQ(this->K.Connection(*this->Port), TypeParam::kConnectionKept ? connection : nullptr);
    this->OpenConnected();
    this->ExpectStatusEvent(psOpen);
    if constexpr (TypeParam::kConnectionKept) {
        EXPECT_EQ(this->K.Connection(*this->Port), connection);
    } else {
        EXPECT_NE(this->K.Connection(*this->Port), nullptr);
    }
    this->ExpectExchange("three", "four");
    EXPECT_EQ(this->Errors(), QStringList());
}

TYPED_TEST(PortContract, OpeningTwiceKeepsTheConnection)
{
    this->OpenConnected();
    const QObject* connection = this->K.Connection(*this->Port);
    const qsizetype events = this->Events->Statuses.size();
    this->Port->OpenAndConnect(true);
    this->ExpectStatusEvent(psOpen);
    // Time for a second connection, should one be made.
    ProcessFor(50);
    EXPECT_EQ(this->Events->Statuses.mid(events), QStringList {"1"});
    EXPECT_EQ(this->K.PeerConnections(), 1);
    EXPECT_EQ(TypeParam::PortConnections(*this->Port), 1);
    EXPECT_EQ(this->K.Connection(*this->Port), connection);
    EXPECT_EQ(this->Port->Status(), psOpen);
    this->ExpectExchange("still", "open");
    EXPECT_EQ(this->Errors(), QStringList());
}

TYPED_TEST(PortContract, ClosingTwiceIsHarmless)
{
    this->Port->OpenAndConnect(false);
    this->ExpectStatusEvent(psClosed);
    this->OpenConnected();
    this->Port->OpenAndConnect(false);
    this->Port->OpenAndConnect(false);
    this->ExpectStatusEvent(psClosed);
    ProcessFor(50);
    this->ExpectStatusEvent(psClosed);
    EXPECT_EQ(this->Errors(), QStringList());
}

TYPED_TEST(PortContract, PeerGoneGivesOneErrorThenReopenWorks)
{
    this->OpenConnected();
    const QObject* connection = this->K.Connection(*this->Port);
    this->ExpectExchange("before", "gone");
    // What the peer sends just before it goes still arrives.
    this->K.PeerSend("last");
    this->K.PeerGone(*this->Port);
    ASSERT_TRUE(this->FetchUntil([&] {
        return this->Port->Status() == TypeParam::kStatusPeerGone && this->Collected.size() >= 8;
    })) << "status " << this->Port->Status();
    EXPECT_EQ(Decode(std::exchange(this->Collected, {})), (TRuns {{pitReceived, "last"}}));
    if constexpr (TypeParam::kPeerGoneQuiet) {
        EXPECT_EQ(this->Errors(), QStringList());
    }
    const qsizetype events = this->Events->Statuses.size();
    this->Call([&] { this->K.Provoke(*this->Port); });
    const qsizetype errors = TypeParam::kHasPeer ? 1 : 0;
    ASSERT_TRUE(this->FetchUntil([&] { return this->Errors().size() >= errors; }));
    // Nothing more follows.
    this->FetchUntil([] { return false; }, 100);
    ASSERT_EQ(this->Errors().size(), errors) << this->Errors().join(" | ").toStdString();
    if (errors > 0) {
        EXPECT_EQ(this->Errors().first().toStdString(), this->K.ErrorText().toStdString());
        if constexpr (TypeParam::kErrorBox.has_value()) {
            ASSERT_EQ(this->Dialogs.Boxes.size(), 1);
            EXPECT_EQ(this->Dialogs.Boxes.first().Type, *TypeParam::kErrorBox);
        } else {
            EXPECT_EQ(this->Dialogs.Boxes.size(), 0);
        }
    }
    EXPECT_EQ(this->Events->Statuses.mid(events), TypeParam::ProvokedStatuses());
    this->ExpectStatusEvent(TypeParam::kStatusAfterError);
    EXPECT_EQ(this->K.Connection(*this->Port), connection);

    this->K.PeerBack();
    // What the provoking left behind is not part of the exchange.
    this->Collected.clear();
    this->K.PeerTake();
    this->OpenConnected();
    if constexpr (TypeParam::kConnectionKept) {
        EXPECT_EQ(this->K.Connection(*this->Port), connection);
    }
    this->ExpectExchange("back", "again");
    EXPECT_EQ(this->Errors().size(), errors);
}

TYPED_TEST(PortContract, SettingsDialogShowsItsWholeTitleWithOnlyACloseButton)
{
    const Qt::WindowFlags flags = this->Port->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testAnyFlags(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    this->Port->open();
    QFont bold = this->Port->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // The caption, the window's icon and the close button.
    EXPECT_GE(this->Port->width(), metrics.horizontalAdvance(this->Port->windowTitle()) + 2 * metrics.height())
        << this->Port->windowTitle().toStdString();
    this->Port->reject();
}

} // namespace
