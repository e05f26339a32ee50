// The UDP endpoint and the local address list, on real sockets.
#include "ports/KivIpUtils.h"
#include "ports/UdpSocket.h"
#include "support/NetPeers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <functional>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// The plain reads of one socket can be stepped: gBeforeRead runs before
// each, on the thread that reads, so that a test can let something arrive
// between two reads of one batch.
std::atomic<int> gSteppedSocket{-1};
std::function<void()> gBeforeRead;

} // namespace

extern "C" ssize_t recvmsg(int aFd, msghdr* aMessage, int aFlags)
{
    using TReal = ssize_t (*)(int, msghdr*, int);
    static const auto real = reinterpret_cast<TReal>(dlsym(RTLD_NEXT, "recvmsg"));
    if (aFd >= 0 && aFd == gSteppedSocket.load() && !(aFlags & MSG_ERRQUEUE))
        gBeforeRead();
    return real(aFd, aMessage, aFlags);
}

namespace {

struct TUdpRecord {
    QStringList Errors;  // "text|code"
    QList<QByteArray> Datagrams;
    QStringList Sources;

    void Attach(TUdpSocket& aSocket)
    {
        aSocket.FOnError = [this](const QString& aText, int aCode) { Errors << aText + "|" + QString::number(aCode); };
        aSocket.FOnReceive = [this](const QString& aIp, quint16 aPort, const TUdpBuffer& aBuffer, int aSize) {
            Datagrams << QByteArray(aBuffer.data(), aSize);
            Sources << aIp + ":" + QString::number(aPort);
        };
    }
};

TEST(UdpSocket, ErrorTextsAndCodes)
{
    const struct {
        int Code;
        const char* Text;
    } texts[] = {
        {10040, "Message too long!"},
        {10054, "Connection reset by peer!"},
        {10049, "Can't assign requested address!"},
        {11004, "No Data!"},
        {12345, "#12345 is not a WinSock error!"},
        {0, "#0 is not a WinSock error!"},
    };
    for (const auto& row : texts)
        EXPECT_EQ(TUdpSocket::WinSockErrorText(row.Code), row.Text);

    // A port-unreachable answer is the datagram socket's "connection reset".
    EXPECT_EQ(TUdpSocket::WinSockErrorCode(ECONNREFUSED), 10054);
    EXPECT_EQ(TUdpSocket::WinSockErrorCode(EMSGSIZE), 10040);
    EXPECT_EQ(TUdpSocket::WinSockErrorCode(EADDRINUSE), 10048);
    EXPECT_EQ(TUdpSocket::WinSockErrorCode(EHOSTUNREACH), 10065);
}

TEST(UdpSocket, BindsAloneAndLimitsDatagrams)
{
    // Even a holder that allows sharing keeps the port from us.
    QUdpSocket holder;
    ASSERT_TRUE(holder.bind(QHostAddress::AnyIPv4, 0, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint));
    TUdpSocket udp;
    TUdpRecord record;
    record.Attach(udp);
    EXPECT_FALSE(udp.Start(holder.localPort()));
    EXPECT_FALSE(udp.Socket_IsBound());
    EXPECT_EQ(record.Errors, QStringList{"Start: Cannot Bind Socket.|0"});

    record.Errors.clear();
    const quint16 port = FreeUdpPort();
    ASSERT_TRUE(udp.Start(port));
    EXPECT_TRUE(udp.Socket_IsBound());
    EXPECT_EQ(udp.MaxLength(), 8192);
    EXPECT_TRUE(record.Errors.isEmpty());
    // Our port is not shared either.
    QUdpSocket intruder;
    EXPECT_FALSE(intruder.bind(QHostAddress::AnyIPv4, port, QUdpSocket::ShareAddress));
}

// The kernel caps the request at net.core.rmem_max and doubles what it
// grants; the default buffer holds only a few hundred small datagrams.
TEST(UdpSocket, AsksForALargeReceiveBuffer)
{
    QFile limitFile("/proc/sys/net/core/rmem_max");
    ASSERT_TRUE(limitFile.open(QIODevice::ReadOnly));
    const qint64 limit = limitFile.readAll().trimmed().toLongLong();
    TUdpSocket udp;
    ASSERT_TRUE(udp.Start(FreeUdpPort()));
    int granted = 0;
    socklen_t length = sizeof granted;
    ASSERT_EQ(::getsockopt(udp.Socket_Handle(), SOL_SOCKET, SO_RCVBUF, &granted, &length), 0);
    EXPECT_GE(granted, 2 * qMin<qint64>(cUdpReceiveBufferRequest, limit));
    EXPECT_GE(cUdpReceiveBufferRequest, 4 * 1024 * 1024);
    EXPECT_EQ(udp.MaxLength(), 8192);
}

TEST(UdpSocket, SendDataRefusals)
{
    TUdpPeer peer;
    const QByteArray big(8193, 'x');
    TUdpSocket udp;
    TUdpRecord record;
    record.Attach(udp);
    EXPECT_EQ(udp.SendData("127.0.0.1", peer.Port(), "a", 1), 0);
    EXPECT_EQ(udp.Broadcast(peer.Port(), "a", 1, true), 0);
    ASSERT_TRUE(udp.Start(FreeUdpPort()));
    EXPECT_EQ(udp.Broadcast(peer.Port(), big.constData(), 513, true), 0);
    const struct {
        QString Host;
        int Size;
    } rows[] = {
        {"", 1},
        {"127.0.0.1", 8193},
        {"255.255.255.255", 1},
        {"no-such-host.invalid", 1},
    };
    for (const auto& row : rows)
        EXPECT_EQ(udp.SendData(row.Host, peer.Port(), big.constData(), row.Size), 0) << row.Host.toStdString();
    EXPECT_EQ(record.Errors, (QStringList{"SendData: Socket Not Bound.|0", "Broadcast: Socket Not Bound.|0",
                                          "Broadcast: Packet Too Big (512 Bytes Max).|0",
                                          "SendData: No Host Specified.|0",
                                          "SendData: Packet Too Big (8192 Bytes Max).|0",
                                          "SendData: Host Not Found.|0", "SendData: Host Not Found.|0"}));
    QTest::qWait(50);
    EXPECT_TRUE(peer.Datagrams.isEmpty());
}

TEST(UdpSocket, SendsToAddressesAndNames)
{
    TUdpPeer peer;
    TUdpSocket udp;
    TUdpRecord record;
    record.Attach(udp);
    ASSERT_TRUE(udp.Start(FreeUdpPort()));
    const QByteArray full(8192, 'f');
    EXPECT_EQ(udp.SendData("127.0.0.1", peer.Port(), "abc", 3), 3);
    EXPECT_EQ(udp.SendData("localhost", peer.Port(), "named", 5), 5);
    EXPECT_EQ(udp.SendData("127.0.0.1", peer.Port(), full.constData(), 8192), 8192);
    ASSERT_TRUE(WaitFor([&] { return peer.Datagrams.size() == 3; }));
    EXPECT_EQ(peer.Datagrams, (QList<QByteArray>{"abc", "named", full}));
    EXPECT_TRUE(record.Errors.isEmpty());
}

TEST(UdpSocket, ReadsEveryPendingDatagramOnOneNotification)
{
    TUdpSocket udp;
    TUdpRecord record;
    record.Attach(udp);
    const quint16 port = FreeUdpPort();
    ASSERT_TRUE(udp.Start(port));
    TUdpPeer peer;
    const QList<QByteArray> sent = {"", "A", "BC", QByteArray(8192, 'z'), "D"};
    for (const QByteArray& datagram : sent)
        peer.SendTo(port, datagram);
    QThread::msleep(50);  // all of them queued before the loop looks
    QCoreApplication::processEvents();
    EXPECT_EQ(record.Datagrams, sent);
    const QString source = "127.0.0.1:" + QString::number(peer.Port());
    EXPECT_EQ(record.Sources, QStringList(sent.size(), source));
}

TEST(UdpSocket, AFloodOfDatagramsLeavesTheEventLoopRunning)
{
    TUdpSocket udp;
    const quint16 port = FreeUdpPort();
    ASSERT_TRUE(udp.Start(port));
    // Each datagram costs the receiver more than the sender.
    udp.FOnReceive = [](const QString&, quint16, const TUdpBuffer&, int) {
        QElapsedTimer busy;
        busy.start();
        while (busy.nsecsElapsed() < 20000) {
        }
    };
    std::atomic<bool> stop{false};
    std::atomic<bool> senderDone{false};
    std::thread sender([&] {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QElapsedTimer clock;
        clock.start();
        while (!stop && clock.elapsed() < 3000)
            ::sendto(fd, "flood", 5, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        ::close(fd);
        senderDone = true;
    });
    bool tickedDuringFlood = false;
    QTimer::singleShot(50, [&] {
        tickedDuringFlood = !senderDone;
        stop = true;
    });
    WaitFor([&] { return stop.load(); });
    stop = true;
    sender.join();
    EXPECT_TRUE(tickedDuringFlood);
}

TEST(UdpSocket, OversizeDatagramIsReportedAndDropped)
{
    TUdpSocket udp;
    TUdpRecord record;
    record.Attach(udp);
    const quint16 port = FreeUdpPort();
    ASSERT_TRUE(udp.Start(port));
    TUdpPeer peer;
    peer.SendTo(port, QByteArray(9000, 'x'));
    peer.SendTo(port, "after");
    ASSERT_TRUE(WaitFor([&] { return !record.Datagrams.isEmpty(); }));
    EXPECT_EQ(record.Errors, QStringList{"OnReceive: Message too long!|10040"});
    EXPECT_EQ(record.Datagrams, QList<QByteArray>{"after"});
}

TEST(UdpSocket, UnreachableTargetIsReportedAndSocketStays)
{
    TUdpSocket udp;
    TUdpRecord record;
    record.Attach(udp);
    ASSERT_TRUE(udp.Start(FreeUdpPort()));
    const quint16 closed = FreeUdpPort();
    EXPECT_EQ(udp.SendData("127.0.0.1", closed, "x", 1), 1);
    ASSERT_TRUE(WaitFor([&] { return !record.Errors.isEmpty(); }));
    EXPECT_EQ(record.Errors, QStringList{"OnReceive: Connection reset by peer!|10054"});
    EXPECT_TRUE(udp.Socket_IsBound());

    // The next sends go out; each refusal is reported once.
    TUdpPeer peer;
    record.Errors.clear();
    EXPECT_EQ(udp.SendData("127.0.0.1", closed, "y", 1), 1);
    EXPECT_EQ(udp.SendData("127.0.0.1", peer.Port(), "z", 1), 1);
    ASSERT_TRUE(WaitFor([&] { return !peer.Datagrams.isEmpty() && !record.Errors.isEmpty(); }));
    QTest::qWait(50);
    EXPECT_EQ(record.Errors, QStringList{"OnReceive: Connection reset by peer!|10054"});
    EXPECT_EQ(peer.Datagrams, QList<QByteArray>{"z"});
}

void SendFrom(int aFd, const sockaddr_in& aTo, const QByteArray& aData)
{
    // A pending answer fails the send that meets it; the next goes out.
    for (int tries = 0; tries < 2; ++tries)
        if (::sendto(aFd, aData.constData(), size_t(aData.size()), 0, reinterpret_cast<const sockaddr*>(&aTo),
                     sizeof aTo) == aData.size())
            return;
    ADD_FAILURE() << "cannot send: " << errno;
}

// The system hands one "port unreachable" answer out twice: as the socket's
// error, which the next plain read returns, and on its error queue. Answers
// that arrive between two reads of one batch, one or two at once, are each
// reported once, where they came, and the reader reads on without waiting
// for the reports: an answer is no failure of the socket.
TEST(UdpSocket, AnAnswerThatArrivesInsideABatchIsReportedOnce)
{
    for (const int answers : {1, 2}) {
        SCOPED_TRACE(answers);
        TUdpSocket udp;
        QStringList events;
        udp.FOnError = [&](const QString& aText, int aCode) { events << aText + "|" + QString::number(aCode); };
        udp.FOnReceive = [&](const QString&, quint16, const TUdpBuffer& aBuffer, int aSize) {
            events << QString::fromLatin1(aBuffer.data(), aSize);
        };
        const quint16 port = FreeUdpPort();
        ASSERT_TRUE(udp.Start(port));
        const int fd = udp.Socket_Handle();
        const int sender = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(sender, 0);
        const sockaddr_in to = LoopbackAddress(port);
        const sockaddr_in nowhere = LoopbackAddress(FreeUdpPort());
        const auto arrives = [fd](const std::function<void()>& aSend) {
            // What the receive side holds grows by the answer's entry (or
            // the datagram). An answer the system's rate limit swallowed
            // never comes.
            const auto held = [fd] { return SocketMemory(fd, SK_MEMINFO_RMEM_ALLOC); };
            for (int tries = 0; tries < 30; ++tries) {
                const qint64 before = held();
                aSend();
                if (WaitServingNothing([&] { return held() > before; }, 2000))
                    return true;
            }
            return false;
        };
        std::atomic<bool> stepped{false};
        int reads = 0;
        gBeforeRead = [&] {
            // The batch that "a" starts: its second read comes after the answers.
            if (++reads != 2)
                return;
            for (int i = 0; i < answers; ++i)
                EXPECT_TRUE(arrives([&] { SendFrom(fd, nowhere, "q"); }));
            pollfd waiting{fd, 0, 0};
            EXPECT_EQ(::poll(&waiting, 1, 0), 1);
            EXPECT_TRUE(waiting.revents & POLLERR);
            EXPECT_TRUE(arrives([&] { SendFrom(sender, to, "b"); }));
            stepped = true;
        };
        gSteppedSocket = fd;
        const auto unstep = qScopeGuard([&] {
            udp.Stop();
            gSteppedSocket = -1;
            gBeforeRead = nullptr;
            ::close(sender);
        });
        SendFrom(sender, to, "a");
        // No event is served: the reader takes "b" all the same.
        EXPECT_TRUE(WaitServingNothing([&] {
            int pending = 1;
            return stepped && ::ioctl(fd, FIONREAD, &pending) == 0 && pending == 0;
        }));
        SendFrom(sender, to, "end");
        ASSERT_TRUE(WaitFor([&] { return events.contains("end"); }, 60000)) << events.join(' ').toStdString();
        const QStringList expected = QStringList{"a"} +
                                     QStringList(answers, "OnReceive: Connection reset by peer!|10054") +
                                     QStringList{"b", "end"};
        EXPECT_EQ(events.join(" / ").toStdString(), expected.join(" / ").toStdString());
    }
}

// A Stop that comes while a report is shown (its box runs an event loop)
// takes only what no handler has had yet: the datagram and the error handed
// on stay out of what is sealed, its totals included, and the error is not
// reported again.
TEST(UdpSocket, ASealInsideAReportTakesOnlyWhatNoHandlerHadYet)
{
    constexpr int cAfter = 20;
    TUdpSocket udp;
    QStringList events;
    TUdpRecords sealed;
    udp.FOnReceive = [&](const QString&, quint16, const TUdpBuffer& aBuffer, int aSize) {
        events << QString::fromLatin1(aBuffer.data(), aSize);
    };
    udp.FOnError = [&](const QString&, int aCode) {
        events << QString::number(aCode);
        if (events.size() == 2)
            sealed = udp.Seal();
    };
    const quint16 port = FreeUdpPort();
    ASSERT_TRUE(udp.Start(port));
    TUdpPeer peer;
    // "a", then the answer to a datagram sent, then more, all read before
    // an event is served.
    const auto held = [&](qsizetype aAbove) {
        return WaitServingNothing([&] { return udp.Held() > aAbove; });
    };
    peer.SendTo(port, "a");
    ASSERT_TRUE(held(0));
    const qsizetype head = udp.Held() - 1;  // what a record takes beyond its data
    ASSERT_EQ(udp.SendData("127.0.0.1", FreeUdpPort(), "q", 1), 1);
    ASSERT_TRUE(held(head + 1));
    const qsizetype before = udp.Held();
    for (int i = 0; i < cAfter; ++i)
        peer.SendTo(port, QByteArray(100, 'b'));
    ASSERT_TRUE(WaitServingNothing([&] { return udp.Held() == before + cAfter * (head + 100); }));

    ASSERT_TRUE(WaitFor([&] { return events.size() >= 2; }));
    EXPECT_EQ(events.join(" / ").toStdString(), "a / 10054");
    EXPECT_EQ(sealed.Totals().Data, cAfter * 100);
    qint64 data = 0;
    ::TUdpRecord record;
    while (sealed.Next(record))
        data += record.Kind == urkDatagram ? record.Value : 0;
    EXPECT_EQ(data, cAfter * 100);
    EXPECT_EQ(sealed.Totals().Data, 0);
    ASSERT_TRUE(WaitFor([&] { return udp.Held() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(events.join(" / ").toStdString(), "a / 10054");
}

TEST(UdpSocket, HandlerMayStopAndReleaseInsideItsReport)
{
    auto* udp = new TUdpSocket;
    const quint16 port = FreeUdpPort();
    ASSERT_TRUE(udp->Start(port));
    QPointer<TUdpSocket> alive(udp);
    int reports = 0;
    udp->FOnError = [&](const QString&, int) {
        ++reports;
        udp->Stop();
        udp->deleteLater();
    };
    int received = 0;
    udp->FOnReceive = [&](const QString&, quint16, const TUdpBuffer&, int) { ++received; };
    TUdpPeer peer;
    peer.SendTo(port, QByteArray(9000, 'x'));
    peer.SendTo(port, "never");
    ASSERT_TRUE(WaitFor([&] { return alive.isNull(); }));
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(received, 0);
    // The port was free at once.
    QUdpSocket next;
    EXPECT_TRUE(next.bind(QHostAddress::AnyIPv4, port));
}

// A GUI thread that does not run its event loop does not leave the
// datagrams to the system's buffer: the reader takes each as it comes, and
// the handlers get them, in order, once the event loop runs.
TEST(UdpSocket, DatagramsAreTakenFromTheSystemWhileTheEventLoopIsBusy)
{
    TUdpSocket udp;
    TUdpRecord record;
    record.Attach(udp);
    const quint16 port = FreeUdpPort();
    ASSERT_TRUE(udp.Start(port));
    TUdpPeer peer;
    QList<QByteArray> sent;
    for (int i = 0; i < 50; ++i) {
        sent << QByteArray::number(i);
        peer.SendTo(port, sent.last());
        QElapsedTimer clock;
        clock.start();
        int pending = 1;
        while ((::ioctl(udp.Socket_Handle(), FIONREAD, &pending) != 0 || pending > 0) && clock.elapsed() < 2000)
            QThread::msleep(1);
        ASSERT_EQ(pending, 0) << "datagram " << i << " still waits in the system's buffer";
    }
    ASSERT_TRUE(WaitFor([&] { return record.Datagrams.size() >= sent.size(); }));
    EXPECT_EQ(record.Datagrams, sent);
}

void SetReceiveBuffer(int aFd, int aBytes)
{
    ASSERT_EQ(::setsockopt(aFd, SOL_SOCKET, SO_RCVBUF, &aBytes, sizeof aBytes), 0);
}

// The reader is held (the event loop does not take what it read) while a
// burst overflows a small system buffer. Each loss is reported once and
// where it happened: before the first datagram that came after it, or
// after the last one read when nothing came after.
TEST(UdpSocket, DatagramsTheSystemDroppedAreCountedWhereTheyWereLost)
{
    constexpr int cBurst = 300;
    constexpr int cAfter = 10;
    for (const bool datagramsAfter : {true, false}) {
        SCOPED_TRACE(datagramsAfter ? "datagrams after the loss" : "nothing after the loss");
        TUdpSocket udp;
        TUdpRecord record;
        record.Attach(udp);
        QStringList events;  // "d<seq>", or "x<n>" for n dropped
        udp.FOnReceive = [&](const QString&, quint16, const TUdpBuffer& aBuffer, int aSize) {
            events << "d" + QString::fromLatin1(aBuffer.data(), aSize);
        };
        udp.FOnDropped = [&](qint64 aCount) { events << "x" + QString::number(aCount); };
        const quint16 port = FreeUdpPort();
        ASSERT_TRUE(udp.Start(port));
        udp.SetReadQueueLimit(1);
        SetReceiveBuffer(udp.Socket_Handle(), 1);
        TUdpPeer peer;
        peer.SendTo(port, "0");
        QThread::msleep(50);  // the reader has it and waits
        for (int i = 1; i < cBurst; ++i)
            peer.SendTo(port, QByteArray::number(i));
        int total = cBurst;
        if (datagramsAfter) {
            SetReceiveBuffer(udp.Socket_Handle(), 1 << 20);
            for (int i = cBurst; i < cBurst + cAfter; ++i)
                peer.SendTo(port, QByteArray::number(i));
            total += cAfter;
        }

        // Replays the events: each datagram is the one expected next.
        int next = 0;
        int drops = 0;
        bool inOrder = true;
        const auto accounted = [&] {
            next = drops = 0;
            for (const QString& e : std::as_const(events)) {
                const int n = e.mid(1).toInt();
                if (e.startsWith('x')) {
                    next += n;
                    ++drops;
                } else {
                    inOrder = inOrder && n == next;
                    ++next;
                }
            }
            return next;
        };
        ASSERT_TRUE(WaitFor([&] { return accounted() >= total; })) << events.join(' ').toStdString();
        QTest::qWait(20);
        EXPECT_EQ(accounted(), total);
        EXPECT_TRUE(inOrder) << events.join(' ').toStdString();
        EXPECT_EQ(drops, 1) << events.join(' ').toStdString();
        EXPECT_TRUE(events.last() == (datagramsAfter ? "d" + QString::number(total - 1) : events.filter("x").value(0)))
            << events.join(' ').toStdString();
        EXPECT_TRUE(record.Errors.isEmpty());
    }
}

TEST(KivIpUtils, LocalAddresses)
{
    QStringList list = {"stale"};
    const int count = GetLocalIpList(list);
    ASSERT_GE(count, 1);
    EXPECT_EQ(count, list.size());
    for (const QString& address : list) {
        QHostAddress parsed;
        EXPECT_TRUE(parsed.setAddress(address) && parsed.protocol() == QAbstractSocket::IPv4Protocol)
            << address.toStdString();
    }
    EXPECT_EQ(GetLocalIp(), list.first());
}

} // namespace
