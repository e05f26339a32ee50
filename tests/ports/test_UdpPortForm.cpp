// The UDP port kind on real sockets: settings, datagrams in and out with
// their comments, and what the user sees when something fails.
#include "core/MsgClasses.h"
#include "core/Settings.h"
#include "ports/formPortUdp.h"
#include "support/DroppedNotes.h"
#include "support/NetPeers.h"
#include "support/ScriptedDialogs.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QEventLoop>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>
#include <arpa/inet.h>
#include <dlfcn.h>
#include <linux/sock_diag.h>
#include <time.h>
#include <netinet/in.h>
#include <unistd.h>
#include <malloc.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <utility>

// The wall clock as this process reads it, stepped by gWallClockStepNs: as
// NTP or a user steps it. The system's own time stamps stay as they are.
std::atomic<qint64> gWallClockStepNs{0};

extern "C" int clock_gettime(clockid_t aClock, timespec* aTime) noexcept
{
    using TReal = int (*)(clockid_t, timespec*);
    static const auto real = reinterpret_cast<TReal>(dlsym(RTLD_NEXT, "clock_gettime"));
    const int result = real(aClock, aTime);
    const qint64 step = gWallClockStepNs.load();
    if (result == 0 && step != 0 && (aClock == CLOCK_REALTIME || aClock == CLOCK_REALTIME_COARSE)) {
        const qint64 ns = qint64(aTime->tv_sec) * 1000000000 + aTime->tv_nsec + step;
        aTime->tv_sec = time_t(ns / 1000000000);
        aTime->tv_nsec = long(ns % 1000000000);
    }
    return result;
}

namespace {

class UdpPortForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        TSetting::InstanceRelease();
        TMsgClass::CreateSingleton()->SetOnNewMsg([this](const void*, TMsgId, const QString& aText) { Log << aText; });
    }
    void TearDown() override
    {
        TMsgClass::ReleaseSingleton();
        TSetting::InstanceRelease();
    }

    // A loaded form aimed at aTargetPort on 127.0.0.1, listening on its own port.
    void Load(TfrmPortUdp& aForm, quint16 aTargetPort, int aSourceInfo = 0, const QString& aTagTx = QString(),
              const QString& aTagRx = QString())
    {
        TSetting& s = TSetting::Instance();
        s.SetUdpTargetAddress("127.0.0.1");
        s.SetUdpTargetPort(aTargetPort);
        ListeningPort = FreeUdpPort();
        s.SetUdpListeningPort(ListeningPort);
        s.SetUdpSourceInfo(aSourceInfo);
        s.SetUdpTagAfterTx(aTagTx);
        s.SetUdpTagAfterRx(aTagRx);
        aForm.LoadSettings();
    }

    // Loaded as Load does and opened, with the pending bound aBound in
    // force (0: the display stopped, no bound).
    void OpenBounded(TfrmPortUdp& aForm, qsizetype aBound)
    {
        Load(aForm, 100, esiNever);
        TUdpTransport& transport = aForm.Transport();
        transport.SetPendingLimit(aBound);
        transport.SetDisplayRunning(aBound > 0);
        aForm.OpenAndConnect(true);
        ASSERT_EQ(aForm.Status(), 1);
    }

    // Waits, serving no event, until the reader holds something.
    static void WaitUntilHeld(TfrmPortUdp& aForm)
    {
        ASSERT_TRUE(WaitServingNothing([&] { return aForm.Udp()->Held() > 0; }));
    }

    // The reader takes aDatagram from aPeer, then waits for room, which no
    // event makes: what comes later stays in the system's buffer.
    void HoldOne(TfrmPortUdp& aForm, TUdpPeer& aPeer, const QByteArray& aDatagram)
    {
        aForm.Udp()->SetReadQueueLimit(1);
        aPeer.SendTo(ListeningPort, aDatagram);
        WaitUntilHeld(aForm);
    }

    // With the system's buffer made as small as it goes, aCount datagrams
    // "b" from aPeer: most are dropped.
    void Overflow(TfrmPortUdp& aForm, TUdpPeer& aPeer, int aCount)
    {
        int size = 1;
        ASSERT_EQ(::setsockopt(aForm.Udp()->Socket_Handle(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size), 0);
        for (int i = 0; i < aCount; ++i)
            aPeer.SendTo(ListeningPort, "b");
    }

    // aCount datagrams of aSize bytes, each of one letter, from aPeer.
    void SendBurst(TUdpPeer& aPeer, int aCount, int aSize, char aFirst = 'a', int aLetters = 26)
    {
        for (int i = 0; i < aCount; ++i)
            aPeer.SendTo(ListeningPort, QByteArray(aSize, char(aFirst + i % aLetters)));
    }

    TScriptedDialogs Dialogs;
    QStringList Log;  // the message log
    quint16 ListeningPort = 0;
};

QByteArray Bytes(const char* aHex)
{
    return QByteArray::fromHex(aHex);
}

TEST_F(UdpPortForm, SettingsAndDescription)
{
    TfrmPortUdp form;
    EXPECT_EQ(form.windowTitle(), "UDP Socket Setting");
    EXPECT_EQ(form.tbTargetAddress->text(), "888.888.888.888");
    EXPECT_EQ(form.tbTagAfterTx->text(), "\\0A");
    EXPECT_EQ(form.SourceInfoIndex(), 0);
    EXPECT_EQ(form.Status(), -1);
    EXPECT_EQ(TfrmPortUdp::InterfaceType(), "UDP Socket");

    TPortRecorder events(form);
    TSetting& s = TSetting::Instance();
    s.SetUdpTargetAddress("10.1.2.3");
    s.SetUdpTargetPort(100);
    s.SetUdpListeningPort(101);
    s.SetUdpSourceInfo(1);
    s.SetUdpTagAfterTx("\\0D\\0A");
    form.LoadSettings();
    EXPECT_EQ(form.tbTargetAddress->text(), "10.1.2.3");
    EXPECT_EQ(form.tbTargetPort->text(), "100");
    EXPECT_EQ(form.tbListeningPort->text(), "101");
    EXPECT_EQ(form.tbTagAfterTx->text(), "\\0D\\0A");
    EXPECT_EQ(form.tbTagAfterRx->text(), "");
    EXPECT_EQ(form.SourceInfoIndex(), 1);
    EXPECT_EQ(events.Descriptions, QStringList{"UDP 10.1.2.3:100, 101"});

    EXPECT_EQ(TfrmPortUdp::TagTextToBytes("\\0D\\0A"), Bytes("0D0A"));
    EXPECT_EQ(TfrmPortUdp::TagTextToBytes("x\\41"), "xA");
    EXPECT_EQ(TfrmPortUdp::TagTextToBytes("\u00E9\u20AC"), Bytes("E980"));  // ANSI bytes
    EXPECT_EQ(TfrmPortUdp::TagTextToBytes(""), QByteArray());
}

TEST_F(UdpPortForm, DatagramsAreRecordedWithSourceAndComment)
{
    TUdpPeer target;
    TUdpPeer other;
    const QString targetTag = "{127.0.0.1:" + QString::number(target.Port()) + "}";
    const QString otherTag = "{127.0.0.1:" + QString::number(other.Port()) + "}";
    const struct {
        int Mode;
        TUdpPeer* From;
        QString Tag;  // expected source comment
    } rows[] = {
        {0, &target, targetTag},
        {0, &other, otherTag},
        {1, &target, ""},
        {1, &other, otherTag},
        {2, &other, ""},
    };
    for (const auto& row : rows) {
        TfrmPortUdp form;
        TPortRecorder events(form);
        Load(form, target.Port(), row.Mode, "", "\\0A");
        form.OpenAndConnect(true);
        ASSERT_EQ(form.Status(), 1);
        row.From->SendTo(ListeningPort, "AB");
        ASSERT_TRUE(WaitFor([&] { return form.ReceiveBufferSize() > 0; }));
        EXPECT_EQ(TakeItems(form), CommentItems(row.Tag) + Bytes("41014201") + Bytes("0AB1")) << row.Mode;
        EXPECT_EQ(events.Grades, QList<EDataGrade>{edgRxData});
    }
    EXPECT_TRUE(Dialogs.Boxes.isEmpty());
}

// Far more than the default receive buffer holds, sent before the event
// loop looks: every datagram arrives, in order, each with its comments.
TEST_F(UdpPortForm, ABurstOfDatagramsArrivesWholeAndInOrder)
{
    constexpr int cCount = 2000;
    TfrmPortUdp form;
    Load(form, 100, 0, "", "\\0A");
    form.OpenAndConnect(true);
    ASSERT_EQ(form.Status(), 1);
    // The kernel grants at most twice this; a small datagram takes about 1 KB.
    QFile limitFile("/proc/sys/net/core/rmem_max");
    if (limitFile.open(QIODevice::ReadOnly) && limitFile.readAll().trimmed().toLongLong() < cCount * 1024)
        GTEST_SKIP() << "net.core.rmem_max is too small for the burst";
    TUdpPeer peer;
    const QByteArray source = CommentItems("{127.0.0.1:" + QString::number(peer.Port()) + "}");
    QByteArray expected;
    for (int i = 0; i < cCount; ++i) {
        const QByteArray datagram = QByteArray::number(i);
        peer.SendTo(ListeningPort, datagram);
        expected += source + Items(pitReceived, datagram) + Bytes("0AB1");
    }
    QByteArray received;
    WaitFor([&] {
        received += TakeItems(form);
        return received.size() >= expected.size();
    });
    qsizetype same = 0;
    while (same < qMin(received.size(), expected.size()) && received[same] == expected[same])
        ++same;
    EXPECT_EQ(same, expected.size()) << "items received: " << received.size() / 2;
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(Dialogs.Boxes.isEmpty());
}

// The reader is held while a burst overflows a small system buffer: the
// monitors are told how many datagrams were lost, where they were lost.
TEST_F(UdpPortForm, DatagramsTheSystemDroppedAreNotedInTheStream)
{
    constexpr int cBurst = 300;
    TfrmPortUdp form;
    Load(form, 100, esiNever, "", "\\0A");
    form.OpenAndConnect(true);
    ASSERT_EQ(form.Status(), 1);
    const int fd = form.Udp()->Socket_Handle();
    form.Udp()->SetReadQueueLimit(1);
    int size = 1;
    ASSERT_EQ(::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size), 0);
    TUdpPeer peer;
    peer.SendTo(ListeningPort, "a");
    QThread::msleep(50);  // the reader has it and waits
    for (int i = 0; i < cBurst; ++i)
        peer.SendTo(ListeningPort, "b");
    size = 1 << 20;
    ASSERT_EQ(::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size), 0);
    peer.SendTo(ListeningPort, "c");

    const QByteArray rx = Bytes("0AB1");
    const QByteArray b = Items(pitReceived, "b") + rx;
    QByteArray received;
    ASSERT_TRUE(WaitFor([&] {
        received += TakeItems(form);
        return received.endsWith(Items(pitReceived, "c") + rx);
    }));
    const int kept = int(received.count(b));
    ASSERT_LT(kept, cBurst);
    EXPECT_EQ(received, Items(pitReceived, "a") + rx + b.repeated(kept) +
                            CommentItems(TUdpTransport::SystemDroppedNote(cBurst - kept)) +
                            Items(pitReceived, "c") + rx);
    EXPECT_EQ(TUdpTransport::SystemDroppedNote(7), "[7 datagrams dropped by the system: the display fell behind]");
    EXPECT_TRUE(Dialogs.Boxes.isEmpty());
}

// While the display runs the receive buffer is bounded; a note that does
// not fit waits for room instead of being lost, and goes with the take
// that empties the buffer.
TEST_F(UdpPortForm, ANoteOfDroppedDatagramsWaitsForRoom)
{
    TfrmPortUdp form;
    Load(form, 100, esiNever);
    form.OpenAndConnect(true);
    TUdpTransport& transport = form.Transport();
    transport.SetPendingLimit(8);
    transport.SetDisplayRunning(true);
    TUdpPeer peer;
    peer.SendTo(ListeningPort, "a");
    ASSERT_TRUE(WaitFor([&] { return form.ReceiveBufferSize() > 0; }));
    form.Udp()->FOnDropped(5);  // as the socket reports a loss
    EXPECT_EQ(TakeItems(form), Items(pitReceived, "a") + CommentItems(TUdpTransport::SystemDroppedNote(5)));
    EXPECT_EQ(TakeItems(form), QByteArray());
}

// What one opening received and lost stands, with its notes, before what
// the next opening receives; no loss of it is carried into the next.
TEST_F(UdpPortForm, OpeningAgainStartsWithoutTheLastLosses)
{
    TfrmPortUdp form;
    Load(form, 100, esiNever);
    TUdpTransport& transport = form.Transport();
    transport.SetPendingLimit(4096);
    transport.SetDisplayRunning(true);
    form.OpenAndConnect(true);
    ASSERT_EQ(form.Status(), 1);
    TUdpBuffer datagram{};
    datagram.fill('b');
    // As the socket reports them: a datagram, a run dropped over the bound,
    // a loss in the system.
    form.Udp()->FOnReceive("127.0.0.1", 1, datagram, 1);
    form.Udp()->FOnOverBound(40);
    form.Udp()->FOnDropped(5);
    form.OpenAndConnect(false);

    form.OpenAndConnect(true);
    ASSERT_EQ(form.Status(), 1);
    TUdpPeer peer;
    peer.SendTo(ListeningPort, "z");
    QByteArray received;
    const QByteArray expected = Items(pitReceived, "b") + CommentItems(PortDataItems::DroppedNote(40)) +
                                CommentItems(TUdpTransport::SystemDroppedNote(5)) + Items(pitReceived, "z");
    WaitFor([&] {
        received += TakeItems(form);
        return received.size() >= expected.size();
    });
    QTest::qWait(20);
    received += TakeItems(form);
    EXPECT_EQ(received, expected);
}

QString Comments(const QByteArray& aItems)
{
    QString comments;
    for (qsizetype i = 0; i + 1 < aItems.size(); i += 2)
        if (quint8(aItems[i + 1]) == pitComment)
            comments += QChar(quint8(aItems[i]));
    return comments;
}

// The sum of the counts in the notes that aNote writes.
qint64 NotedSum(const QString& aComments, QString (*aNote)(qint64))
{
    const QStringList around = aNote(0).split('0');
    const QRegularExpression note(QRegularExpression::escape(around.value(0)) + "(\\d+)"
                                  + QRegularExpression::escape(around.value(1)));
    qint64 sum = 0;
    for (const QRegularExpressionMatch& m : note.globalMatch(aComments))
        sum += m.captured(1).toLongLong();
    return sum;
}

// The data bytes in the notes of bytes dropped over the pending bound.
qint64 BytesNotedAsDropped(const QString& aComments)
{
    return NotedSum(aComments, PortDataItems::DroppedNote);
}

// The port's reader has taken every datagram the system held for it.
bool SocketDrained(TfrmPortUdp& aForm)
{
    QElapsedTimer clock;
    clock.start();
    int pending = 1;
    while ((::ioctl(aForm.Udp()->Socket_Handle(), FIONREAD, &pending) != 0 || pending > 0) && clock.elapsed() < 5000)
        QThread::msleep(1);
    return pending == 0;
}

// The count of received data items in aItems.
qint64 ReceivedBytes(const QByteArray& aItems)
{
    qint64 data = 0;
    for (qsizetype i = 1; i < aItems.size(); i += 2)
        data += quint8(aItems[i]) == pitReceived;
    return data;
}

// The data bytes of datagrams of aSize in aItems, shown or noted as dropped.
qint64 Accounted(const QByteArray& aItems, int aSize)
{
    const QString comments = Comments(aItems);
    return ReceivedBytes(aItems) + BytesNotedAsDropped(comments) +
           NotedSum(comments, TUdpTransport::SystemDroppedNote) * aSize;
}

// The GUI thread does not run while a burst comes: what the reader holds
// meanwhile is within the pending bound with the rest, so a display that
// then takes every item as it comes gets no more than the bound; the rest
// is noted as dropped, to the byte.
TEST_F(UdpPortForm, WhatTheReaderHoldsIsWithinThePendingBound)
{
    constexpr qsizetype cBound = 16 * 1024;
    constexpr int cCount = 300;
    constexpr int cSize = 1000;
    TfrmPortUdp form;
    ASSERT_NO_FATAL_FAILURE(OpenBounded(form, cBound));
    QByteArray received;
    form.FOnDataGrade = [&](QObject*, EDataGrade aGrade) {
        if (aGrade == edgRxData)
            received += TakeItems(form);
    };

    TUdpPeer peer;
    SendBurst(peer, cCount, cSize);
    ASSERT_TRUE(SocketDrained(form));
    QThread::msleep(50);  // the reader has handed over the last

    qint64 data = 0;
    const auto accounted = [&] {
        received += TakeItems(form);
        data = ReceivedBytes(received);
        return data + BytesNotedAsDropped(Comments(received));
    };
    ASSERT_TRUE(WaitFor([&] { return accounted() >= qint64(cCount) * cSize; }));
    QTest::qWait(20);
    EXPECT_EQ(accounted(), qint64(cCount) * cSize);
    EXPECT_GT(data, 0);
    EXPECT_LE(data, cBound);
    EXPECT_FALSE(Comments(received).contains("by the system")) << Comments(received).toStdString();
}

// The display takes nothing while a flood comes, then the port closes: what
// the reader holds comes in with the close, within the bound, and the rest
// and the system's drops are noted in the close's fetch, after the data;
// nothing of it comes later, nor with the next opening.
TEST_F(UdpPortForm, AtACloseWhatTheReaderHoldsIsTakenInOrNotedBeforeTheEnd)
{
    constexpr qsizetype cBound = 64 * 1024;
    constexpr int cCount = 2000;
    constexpr int cSize = 1000;
    TfrmPortUdp form;
    ASSERT_NO_FATAL_FAILURE(OpenBounded(form, cBound));

    // The GUI thread serves no events: the reader keeps what it reads.
    TUdpPeer peer;
    SendBurst(peer, cCount, cSize);
    ASSERT_TRUE(SocketDrained(form));
    ASSERT_EQ(form.ReceiveBufferSize(), 0);

    form.OpenAndConnect(false);
    const QByteArray items = TakeItems(form);
    const qint64 data = ReceivedBytes(items);
    const QString comments = Comments(items);
    EXPECT_EQ(data + BytesNotedAsDropped(comments) + NotedSum(comments, TUdpTransport::SystemDroppedNote) * cSize,
              qint64(cCount) * cSize)
        << comments.toStdString();
    EXPECT_GT(data, 0);
    EXPECT_LE(2 * data, cBound);
    // The notes follow the data.
    EXPECT_TRUE(items.endsWith(CommentItems(comments.mid(comments.lastIndexOf('[')))));
    EXPECT_TRUE(TakeItems(form).isEmpty());

    form.OpenAndConnect(true);
    ASSERT_EQ(form.Status(), 1);
    peer.SendTo(ListeningPort, "z");
    QByteArray received;
    ASSERT_TRUE(WaitFor([&] { return !(received += TakeItems(form)).isEmpty(); }));
    EXPECT_EQ(received, Items(pitReceived, "z"));
    EXPECT_TRUE(Dialogs.Boxes.isEmpty());
}

// Datagrams the system drops while the reader waits for room show only in
// the socket's counter: a close notes them after what the reader holds.
TEST_F(UdpPortForm, AtACloseTheSystemsDropsNotReportedYetAreNoted)
{
    constexpr int cBurst = 300;
    TfrmPortUdp form;
    Load(form, 100, esiNever);
    form.OpenAndConnect(true);
    ASSERT_EQ(form.Status(), 1);
    const int fd = form.Udp()->Socket_Handle();
    TUdpPeer peer;
    ASSERT_NO_FATAL_FAILURE(HoldOne(form, peer, "a"));
    ASSERT_NO_FATAL_FAILURE(Overflow(form, peer, cBurst));
    // What the system kept is taken here: only its drops are left to note.
    int kept = 0;
    char datagram[16];
    while (::recv(fd, datagram, sizeof datagram, MSG_DONTWAIT) > 0)
        ++kept;
    ASSERT_LT(kept, cBurst);

    form.OpenAndConnect(false);
    EXPECT_EQ(TakeItems(form),
              Items(pitReceived, "a") + CommentItems(TUdpTransport::SystemDroppedNote(cBurst - kept)));
    EXPECT_TRUE(Dialogs.Boxes.isEmpty());
}

// The reader waits for room while a burst stays in the system's buffer;
// then the port closes. With the display stopped and with it running under
// a small bound, and with the wall clock stepped back as the close begins:
// every byte sent is shown or noted in the close's fetch, the notes after
// the data, and nothing comes later. Where a stopped display drops what the
// closed socket held, it is counted from the records, to the byte.
TEST_F(UdpPortForm, AtACloseWhatTheSystemStillHoldsIsTakenInOrNoted)
{
    constexpr int cBurst = 300;
    constexpr int cSize = 1000;
    const auto unstep = qScopeGuard([] { gWallClockStepNs = 0; });
    for (const qint64 step : {qint64(0), qint64(-5000000000)}) {
        for (const qsizetype bound : {qsizetype(0), qsizetype(32 * 1024)}) {
            for (const bool drop : {false, true}) {
                SCOPED_TRACE(testing::Message() << step << " " << bound << " " << drop);
                gWallClockStepNs = 0;
                TfrmPortUdp form;
                ASSERT_NO_FATAL_FAILURE(OpenBounded(form, bound));
                TUdpPeer peer;
                ASSERT_NO_FATAL_FAILURE(HoldOne(form, peer, QByteArray(cSize, 'a')));
                SendBurst(peer, cBurst, cSize, 'b', 25);
                int waiting = 0;
                ASSERT_EQ(::ioctl(form.Udp()->Socket_Handle(), FIONREAD, &waiting), 0);
                ASSERT_GT(waiting, 0);

                gWallClockStepNs = step;
                form.OpenAndConnect(false);
                QByteArray items;
                qint64 data = 0;
                QString comments;
                if (drop) {
                    PortDataItems::TDropTally tally;
                    form.Transport().Seal().Drop(tally);
                    data = tally.DataBytes;
                    comments = tally.Notes();
                } else {
                    items = TakeItems(form);
                    data = ReceivedBytes(items);
                    comments = Comments(items);
                }
                EXPECT_EQ(data + BytesNotedAsDropped(comments) +
                              NotedSum(comments, TUdpTransport::SystemDroppedNote) * cSize,
                          qint64(cBurst + 1) * cSize)
                    << comments.toStdString();
                if (bound > 0) {
                    EXPECT_LE(data, bound);
                    EXPECT_GT(BytesNotedAsDropped(comments), 0);
                }
                if (!drop && bound > 0)
                    EXPECT_TRUE(items.endsWith(CommentItems(comments.mid(comments.lastIndexOf('[')))));
                if (!drop && bound == 0)
                    EXPECT_TRUE(comments.isEmpty() || items.endsWith(CommentItems(comments)))
                        << comments.toStdString();
                EXPECT_TRUE(TakeItems(form).isEmpty());
            }
        }
    }
    EXPECT_TRUE(Dialogs.Boxes.isEmpty());
}

// Sends aDatagram to 127.0.0.1:aPort for each true aNext() gives, from any
// thread; the count the system took.
qint64 SendDatagrams(quint16 aPort, const QByteArray& aDatagram, const std::function<bool()>& aNext)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in to = LoopbackAddress(aPort);
    qint64 sent = 0;
    while (aNext())
        sent += ::sendto(fd, aDatagram.constData(), size_t(aDatagram.size()), 0,
                         reinterpret_cast<const sockaddr*>(&to), sizeof to) == aDatagram.size();
    ::close(fd);
    return sent;
}

// Peers that send one-byte datagrams of aByte to 127.0.0.1:aPort until they
// are told to stop, counting what they sent.
class TFlood {
public:
    TFlood(int aPeers, quint16 aPort, char aByte)
    {
        for (int i = 0; i < aPeers; ++i)
            fPeers.emplace_back([this, aPort, aByte] {
                SendDatagrams(aPort, QByteArray(1, aByte), [this] {
                    ++Sent;
                    return fbGoOn.load();
                });
            });
    }
    ~TFlood() { Stop(); }
    void Stop()
    {
        fbGoOn = false;
        for (std::thread& t : fPeers)
            if (t.joinable())
                t.join();
    }
    // Datagrams sent or on their way.
    std::atomic<qint64> Sent{0};

private:
    std::atomic<bool> fbGoOn{true};
    std::vector<std::thread> fPeers;
};

// What the reader held at a close waits in the port, made into items only
// as they are taken; a port opened again meanwhile listens at once, and
// what it receives follows.
TEST_F(UdpPortForm, WhatAClosedSocketHeldComesBeforeWhatTheNextOpeningReceives)
{
    TfrmPortUdp form;
    ASSERT_NO_FATAL_FAILURE(OpenBounded(form, 0));
    TUdpPeer peer;
    SendBurst(peer, 50, 10, 'a', 1);
    ASSERT_TRUE(SocketDrained(form));
    form.OpenAndConnect(false);
    EXPECT_GT(form.ReceiveBufferSize(), 0);

    form.OpenAndConnect(true);
    ASSERT_EQ(form.Status(), 1);
    peer.SendTo(ListeningPort, "z");
    QTest::qWait(50);
    QByteArray received;
    ASSERT_TRUE(WaitFor([&] {
        QByteArray slice;
        while (form.Transport().Received(slice, 64))
            received += slice;
        return received.endsWith(Items(pitReceived, "z"));
    }));
    EXPECT_EQ(received, Items(pitReceived, QByteArray(500, 'a') + "z"));
}

// A command sent while datagrams that came before it still wait with the
// reader stands after them, as it happened.
TEST_F(UdpPortForm, WhatIsSentStandsAfterWhatCameBefore)
{
    TfrmPortUdp form;
    ASSERT_NO_FATAL_FAILURE(OpenBounded(form, 64 * 1024));
    TUdpPeer peer;
    SendBurst(peer, 3, 1, 'a', 3);
    ASSERT_TRUE(SocketDrained(form));
    ASSERT_TRUE(WaitFor([&] { return form.Udp()->Held() > 0; }));
    form.Send("out");
    QByteArray received;
    const QByteArray expected = Items(pitReceived, "abc") + Items(pitSent, "out");
    ASSERT_TRUE(WaitFor([&] {
        QByteArray slice;
        while (form.Transport().Received(slice, 64))
            received += slice;
        return received.size() >= expected.size();
    }));
    EXPECT_EQ(received, expected);
}

// The drops the system counted for a socket, read through a copy of its
// handle that keeps it after the port has let it go.
qint64 SystemDrops(int aHandle)
{
    return SocketMemory(aHandle, SK_MEMINFO_DROPS);
}

// Peers keep a full buffer overflowing while the port closes: the close
// reads what the system's buffer held when it began and nothing that came
// later, and notes the system's drops as they stood then; the socket that
// it let go drops nothing more for it.
TEST_F(UdpPortForm, AFloodThroughTheCloseDoesNotLengthenItNorItsNote)
{
    TfrmPortUdp form;
    ASSERT_NO_FATAL_FAILURE(OpenBounded(form, 0));
    form.Udp()->SetReadQueueLimit(1);
    const int kept = ::dup(form.Udp()->Socket_Handle());
    ASSERT_GE(kept, 0);
    const auto release = qScopeGuard([kept] { ::close(kept); });
    TUdpPeer peer;
    SendBurst(peer, 300, 1, 'a', 1);
    TFlood flood(3, ListeningPort, 'z');
    ASSERT_TRUE(WaitFor([&] { return flood.Sent > 20000 && SystemDrops(kept) > 0; }, 10000));
    const qint64 sentBefore = flood.Sent;
    const qint64 dropsBefore = SystemDrops(kept);
    form.OpenAndConnect(false);
    const qint64 dropsAfter = SystemDrops(kept);
    QThread::msleep(20);
    EXPECT_EQ(SystemDrops(kept), dropsAfter);
    flood.Stop();

    // Taken a slice at a time, as the display takes them.
    qint64 a = 0, z = 0;
    QByteArray items;
    QString comments;
    while (form.Transport().Received(items, 1 << 20)) {
        comments += Comments(items);
        for (qsizetype i = 0; i + 1 < items.size(); i += 2) {
            if (quint8(items[i + 1]) != pitReceived)
                continue;
            a += items[i] == 'a';
            z += items[i] == 'z';
        }
    }
    EXPECT_EQ(a, 300);
    // A sender's count leads what it has handed to the system by a
    // datagram at most; the rest is slack for the time the close took to
    // begin.
    EXPECT_LE(z, sentBefore + 2000) << "sent before the close " << sentBefore;
    const qint64 noted = NotedSum(comments, TUdpTransport::SystemDroppedNote);
    EXPECT_GE(noted, dropsBefore);
    EXPECT_EQ(noted, dropsAfter);
    EXPECT_TRUE(Dialogs.Boxes.isEmpty());
}

// A Stop seals what the reader holds while the system's buffer still holds
// datagrams that came before the drops it counted since: the note of those
// drops follows them, after the Stop, and nothing goes unsaid.
TEST_F(UdpPortForm, AtAStopTheSystemsDropsFollowTheDatagramsBeforeThem)
{
    constexpr int cBurst = 300;
    TfrmPortUdp form;
    ASSERT_NO_FATAL_FAILURE(OpenBounded(form, 64 * 1024 * 1024));
    const int fd = form.Udp()->Socket_Handle();
    TUdpPeer peer;
    ASSERT_NO_FATAL_FAILURE(HoldOne(form, peer, "a"));
    ASSERT_NO_FATAL_FAILURE(Overflow(form, peer, cBurst));
    const qint64 drops = SystemDrops(fd);
    ASSERT_GT(drops, 0);

    TSealedItems held = form.Transport().Seal();
    QByteArray items;
    ASSERT_TRUE(held.Take(items, PortDataItems::cAllItems));
    EXPECT_EQ(items, Items(pitReceived, "a"));
    form.Udp()->SetReadQueueLimit(cUdpReadQueueLimit);
    const QByteArray expected =
        Items(pitReceived, QByteArray(cBurst - drops, 'b')) + CommentItems(TUdpTransport::SystemDroppedNote(drops));
    QByteArray later;
    ASSERT_TRUE(WaitFor([&] { return (later += TakeItems(form)).size() >= expected.size(); }));
    EXPECT_EQ(later, expected);
}

// An error the reader holds at a Stop is reported all the same.
TEST_F(UdpPortForm, AnErrorHeldAtAStopIsReported)
{
    TfrmPortUdp form;
    ASSERT_NO_FATAL_FAILURE(OpenBounded(form, 64 * 1024 * 1024));
    // Nothing listens there: the system answers "port unreachable".
    form.Send("x");
    ASSERT_NO_FATAL_FAILURE(WaitUntilHeld(form));  // the error
    ASSERT_TRUE(Dialogs.Boxes.isEmpty());
    TSealedItems held = form.Transport().Seal();
    ASSERT_TRUE(WaitFor([&] { return !Dialogs.Boxes.isEmpty(); }));
    EXPECT_EQ(Dialogs.Boxes.first().Text, "UDP destination not reached. (10054)");
    QByteArray items;
    ASSERT_TRUE(held.Take(items, PortDataItems::cAllItems));
    EXPECT_EQ(items, Items(pitSent, "x"));
}

// Pages this thread has touched for the first time so far.
long MinorFaults()
{
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// A Stop moves what the reader holds as it is, also with an error among it,
// and the error is still reported. A copy of the records would touch as
// many fresh pages on this thread as they fill (the heap's free pages are
// handed back first, and no huge pages stand in for small ones).
TEST_F(UdpPortForm, AStopMovesWhatTheReaderHoldsAlsoWithAnErrorAmongIt)
{
    constexpr int cSize = 1400;
    constexpr int cCount = 12000;
    ::prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
    TfrmPortUdp form;
    ASSERT_NO_FATAL_FAILURE(OpenBounded(form, 64 * 1024 * 1024));
    form.Udp()->SetHeld(true);
    // Nothing listens there: the system answers "port unreachable".
    form.Send("x");
    ASSERT_NO_FATAL_FAILURE(WaitUntilHeld(form));  // the error
    const int fd = form.Udp()->Socket_Handle();
    const auto read = [fd] {
        int waiting = 1;
        return ::ioctl(fd, FIONREAD, &waiting) == 0 && waiting == 0;
    };
    int count = 0;
    // Paced: the system's buffer never overflows.
    SendDatagrams(ListeningPort, QByteArray(cSize, 'd'), [&] {
        if (count % 64 == 63) {
            EXPECT_TRUE(WaitFor(read, 60000));
        }
        return count++ < cCount;
    });
    ASSERT_TRUE(WaitFor(read, 60000));
    ASSERT_EQ(SystemDrops(fd), 0);
    const qsizetype held = form.Udp()->Held();
    ASSERT_GE(held, qsizetype(cCount) * cSize);
    ASSERT_TRUE(Dialogs.Boxes.isEmpty());

    ::malloc_trim(0);
    const long faults = MinorFaults();
    TSealedItems sealed = form.Transport().Seal();
    EXPECT_LT(MinorFaults() - faults, held / 4096 / 4);

    ASSERT_TRUE(WaitFor([&] { return !Dialogs.Boxes.isEmpty(); }));
    EXPECT_EQ(Dialogs.Boxes.first().Text, "UDP destination not reached. (10054)");
    PortDataItems::TDropTally tally;
    sealed.Drop(tally);
    EXPECT_EQ(tally.DataBytes, 1 + qint64(cCount) * cSize);
    EXPECT_EQ(tally.Note(), PortDataItems::StoppedNote(tally.DataBytes));
}

// An error of the socket that is pending when the port closes ends one
// read of the close, not its reading: what waited is still taken.
TEST_F(UdpPortForm, AnErrorPendingAtACloseLeavesNothingUnread)
{
    TfrmPortUdp form;
    ASSERT_NO_FATAL_FAILURE(OpenBounded(form, 0));
    TUdpPeer peer;
    ASSERT_NO_FATAL_FAILURE(HoldOne(form, peer, "a"));
    SendBurst(peer, 50, 1, 'b', 1);
    // Nothing listens there: the "port unreachable" answer waits as the
    // socket's error, ahead of the datagrams.
    form.Send("x");
    QThread::msleep(50);

    form.OpenAndConnect(false);
    EXPECT_EQ(TakeItems(form), Items(pitReceived, "a") + Items(pitSent, "x") + Items(pitReceived, QByteArray(50, 'b')));
}

// A display that falls behind bursts of datagrams: while it takes nothing,
// the reader drops one whole run beyond the bound, noted once where the run
// ends, when the display has caught up; every byte sent is shown or noted.
TEST_F(UdpPortForm, EachOverloadIsOneRunOfDropsWithOneNote)
{
    constexpr qsizetype cBound = 256 * 1024;
    constexpr int cEpisodes = 3;
    constexpr int cCount = 1000;
    constexpr int cSize = 1000;
    TfrmPortUdp form;
    ASSERT_NO_FATAL_FAILURE(OpenBounded(form, cBound));
    QByteArray shown;
    TShownItems notes;
    qint64 sent = 0;
    for (int episode = 0; episode < cEpisodes; ++episode) {
        // No events are served while it comes: all of it waits with the
        // reader, four times as much as the bound.
        int i = 0;
        sent += SendDatagrams(ListeningPort, QByteArray(cSize, char('a' + episode)), [&] { return i++ < cCount; });
        ASSERT_TRUE(SocketDrained(form));
        ASSERT_TRUE(WaitFor(
            [&] {
                QByteArray slice;
                while (form.Transport().Received(slice, 8 * 1024)) {
                    shown += slice;
                    notes.Add(slice);
                }
                return Accounted(shown, cSize) >= sent * cSize;
            },
            60000));
    }
    EXPECT_EQ(Accounted(shown, cSize), sent * cSize);
    EXPECT_EQ(notes.Notes, cEpisodes) << Comments(shown).toStdString();
    EXPECT_EQ(notes.AdjacentNotes, 0);
}

TEST_F(UdpPortForm, ReceivingFollowsTheSettingsInEffectNotTheDialog)
{
    TfrmPortUdp form;
    Load(form, 100, 0, "", "\\0A");
    form.OpenAndConnect(true);
    // Changed in the dialog but neither confirmed nor cancelled.
    form.SetSourceInfoIndex(2);
    form.tbTagAfterRx->setText("x");
    TUdpPeer peer;
    peer.SendTo(ListeningPort, "A");
    ASSERT_TRUE(WaitFor([&] { return form.ReceiveBufferSize() > 0; }));
    EXPECT_EQ(TakeItems(form), CommentItems("{127.0.0.1:" + QString::number(peer.Port()) + "}") + Bytes("4101") +
                                   Bytes("0AB1"));
}

TEST_F(UdpPortForm, EmptyDatagramIsIgnored)
{
    TfrmPortUdp form;
    TPortRecorder events(form);
    Load(form, 100);
    form.OpenAndConnect(true);
    TUdpPeer peer;
    peer.SendTo(ListeningPort, "");
    peer.SendTo(ListeningPort, "x");
    ASSERT_TRUE(WaitFor([&] { return form.ReceiveBufferSize() > 0; }));
    EXPECT_EQ(TakeItems(form), CommentItems("{127.0.0.1:" + QString::number(peer.Port()) + "}") + Bytes("7801"));
    EXPECT_EQ(events.Grades.size(), 1);
}

TEST_F(UdpPortForm, SendOpensSendsAndRecords)
{
    TUdpPeer target;
    TfrmPortUdp form;
    TPortRecorder events(form);
    Load(form, target.Port(), 0, "\\0A");
    form.Send("abc");
    EXPECT_EQ(form.Status(), 1);
    EXPECT_EQ(events.Statuses, QStringList{"1"});
    EXPECT_EQ(TakeItems(form), Bytes("611062106310") + Bytes("0AB1"));
    EXPECT_EQ(events.Grades, QList<EDataGrade>{edgTxData});
    ASSERT_TRUE(WaitFor([&] { return target.Datagrams.size() == 1; }));
    EXPECT_EQ(target.Datagrams.first(), "abc");

    // Without a tag exactly the sent items.
    TSetting::Instance().SetUdpTagAfterTx("");
    form.LoadSettings();
    form.Send("xyz");
    EXPECT_EQ(TakeItems(form), Bytes("781079107A10"));

    // An empty datagram counts as nothing sent: only the comment is recorded.
    TSetting::Instance().SetUdpTagAfterTx("\\0A");
    form.LoadSettings();
    form.Send(QByteArray());
    EXPECT_EQ(TakeItems(form), Bytes("0AB1"));
    EXPECT_EQ(Log, QStringList{"UDP Data send failed!"});
    EXPECT_TRUE(Dialogs.Boxes.isEmpty());
    EXPECT_EQ(form.Status(), 1);
}

TEST_F(UdpPortForm, PortThatCannotBeBound)
{
    QUdpSocket holder;
    ASSERT_TRUE(holder.bind(QHostAddress::AnyIPv4, 0));
    TfrmPortUdp form;
    TPortRecorder events(form);
    Load(form, 100, 0, "\\0A");
    TSetting::Instance().SetUdpListeningPort(holder.localPort());
    form.LoadSettings();

    form.OpenAndConnect(true);
    EXPECT_EQ(form.Status(), -1);
    EXPECT_EQ(form.Udp(), nullptr);
    EXPECT_EQ(Dialogs.MessageTexts(), QStringList{"UDP Start: Cannot Bind Socket. (0)"});
    EXPECT_EQ(Dialogs.Boxes.first().Type, mtError);
    EXPECT_EQ(events.Statuses, (QStringList{"-1", "-1"}));

    // Sending tries to open, fails again and still records what was meant.
    Dialogs.Clear();
    form.Send("x");
    EXPECT_EQ(Dialogs.MessageTexts(), QStringList{"UDP Start: Cannot Bind Socket. (0)"});
    EXPECT_EQ(Log, QStringList{"UDP socket not active!"});
    EXPECT_EQ(TakeItems(form), Bytes("7810") + Bytes("0AB1"));
    EXPECT_EQ(form.Status(), -1);
}

TEST_F(UdpPortForm, OversizeDatagramClosesThePort)
{
    TfrmPortUdp form;
    TPortRecorder events(form);
    Load(form, 100);
    form.OpenAndConnect(true);
    TUdpPeer peer;
    peer.SendTo(ListeningPort, QByteArray(9000, 'x'));
    ASSERT_TRUE(WaitFor([&] { return !Dialogs.Boxes.isEmpty(); }));
    EXPECT_EQ(Dialogs.MessageTexts(), QStringList{"UDP OnReceive: Message too long! (10040)"});
    EXPECT_EQ(form.Status(), -1);
    EXPECT_EQ(form.Udp(), nullptr);
    EXPECT_EQ(events.Statuses, (QStringList{"1", "-1"}));
    // The port is free again at once.
    QUdpSocket next;
    EXPECT_TRUE(next.bind(QHostAddress::AnyIPv4, ListeningPort));
}

// Boxes that are modal as the real ones: each runs an event loop for a
// while, in which the socket goes on receiving.
class TModalDialogs : public TScriptedDialogs {
public:
    int MessageDlg(const QString& aText, EMsgDlgType aType, int aButtons, const QString& aCaption) override
    {
        const int result = TScriptedDialogs::MessageDlg(aText, aType, aButtons, aCaption);
        if (OnBox)
            std::exchange(OnBox, nullptr)();
        QEventLoop loop;
        QTimer::singleShot(aType == mtWarning ? 300 : 50, &loop, &QEventLoop::quit);
        loop.exec();
        return result;
    }
    std::function<void()> OnBox;
};

TEST_F(UdpPortForm, ErrorWhileAWarningIsShownClosesThePortSafely)
{
    TModalDialogs modal;
    TfrmPortUdp form;
    Load(form, FreeUdpPort());
    form.OpenAndConnect(true);
    TUdpPeer peer;
    // While the warning of the unreachable target is open, a datagram
    // too long arrives: its error closes the port and releases the socket
    // under the warning's own notification.
    modal.OnBox = [&] { peer.SendTo(ListeningPort, QByteArray(9000, 'x')); };
    form.Send("x");
    ASSERT_TRUE(WaitFor([&] { return modal.Boxes.size() == 2; }));
    QTest::qWait(400);
    EXPECT_EQ(modal.MessageTexts(),
              (QStringList{"UDP destination not reached. (10054)", "UDP OnReceive: Message too long! (10040)"}));
    EXPECT_EQ(form.Status(), -1);
    EXPECT_EQ(form.Udp(), nullptr);
}

TEST_F(UdpPortForm, DialogOkAndCancel)
{
    TfrmPortUdp form;
    TPortRecorder events(form);
    Load(form, 100, 0, "\\0A", "\\0A");

    form.open();
    form.tbTargetPort->clear();
    QTest::keyClicks(form.tbTargetPort, "7a0-000");
    EXPECT_EQ(form.tbTargetPort->text(), "70000");
    form.tbTargetAddress->setText("192.168.1.9");
    form.tbListeningPort->setText("5000");
    form.SetSourceInfoIndex(2);
    form.tbTagAfterTx->setText("\\0D");
    form.btOk->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    const TSetting& s = TSetting::Instance();
    EXPECT_EQ(s.UdpTargetAddress(), "192.168.1.9");
    EXPECT_EQ(s.UdpTargetPort(), 4464);  // the low 16 bits
    EXPECT_EQ(s.UdpListeningPort(), 5000);
    EXPECT_EQ(s.UdpSourceInfo(), 2);
    EXPECT_EQ(s.UdpTagAfterTx(), "\\0D");
    EXPECT_EQ(events.LastDescription(), "UDP 192.168.1.9:4464, 5000");
    EXPECT_EQ(form.Status(), -1);  // OK does not open

    // Cancel puts back what is in effect.
    form.open();
    form.SetSourceInfoIndex(0);
    form.tbTargetAddress->setText("1.1.1.1");
    form.tbTagAfterRx->setText("changed");
    form.btCancel->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(form.SourceInfoIndex(), 2);
    EXPECT_EQ(form.tbTargetAddress->text(), "192.168.1.9");
    EXPECT_EQ(form.tbTargetPort->text(), "4464");
    EXPECT_EQ(form.tbTagAfterRx->text(), "\\0A");

    // An empty port: the conversion's box, the dialog stays open, the
    // address is taken over already.
    form.open();
    form.tbTargetAddress->setText("2.2.2.2");
    form.tbListeningPort->clear();
    form.btOk->click();
    EXPECT_TRUE(form.isVisible());
    ASSERT_EQ(Dialogs.Boxes.size(), 1);
    EXPECT_EQ(Dialogs.Boxes.first().Type, mtError);
    EXPECT_EQ(s.UdpTargetAddress(), "192.168.1.9");
    form.btCancel->click();
    EXPECT_EQ(form.tbTargetAddress->text(), "2.2.2.2");
}

// Stored tag texts longer than a line edit holds by default stay whole when
// the dialog is closed with Enter.
TEST_F(UdpPortForm, LongTagTextsStayWholeOnOk)
{
    const QString tagTx = QStringLiteral("\\0D").repeated(11000);
    const QString tagRx = QStringLiteral("rx").repeated(20000);
    TfrmPortUdp form;
    Load(form, 100, 0, tagTx, tagRx);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::keyClick(form.tbTagAfterRx, Qt::Key_Return);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    const TSetting& s = TSetting::Instance();
    EXPECT_TRUE(s.UdpTagAfterTx() == tagTx) << s.UdpTagAfterTx().size();
    EXPECT_TRUE(s.UdpTagAfterRx() == tagRx) << s.UdpTagAfterRx().size();
    EXPECT_TRUE(form.Transport().Settings.TagAfterTx == QByteArray("\r").repeated(11000))
        << form.Transport().Settings.TagAfterTx.size();
}

} // namespace
