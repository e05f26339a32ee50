// A Stop while the display is behind a flood: everything the port had
// received is shown when the display goes on, or noted where it was lost,
// one note where a run of drops ends; nothing of it falls to the stopped
// display's rules. What "Enable" drops of what came while stopped is
// counted in one note, and the notes of losses among it stay, one of each
// kind. UDP on 127.0.0.1 and the serial worker on a fake device, through
// the distribution.
#include "ports/SerialTransport.h"
#include "ports/UdpTransport.h"
#include "shell/DataDistribution.h"
#include "support/DroppedNotes.h"
#include "support/FakeSerialDevice.h"
#include "support/NetPeers.h"
#include "support/Pty.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Sees every item the display shows.
class TItemsFrame : public IFrameMonitor {
public:
    bool IsVisible() const override { return true; }
    void Data(const QByteArray& msData) override { Shown.Add(msData); }
    TShownItems Shown;
};

void ServeEventsFor(int aMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < aMs) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
}

// The display goes on as aGo says, until it has shown everything.
void GoOnUntilShown(TDataDistribution& aDist, EMonCtrl aGo)
{
    aDist.acMonCtrlExecute(aGo);
    QByteArray items;
    for (int passes = 0; passes < 100000; ++passes) {
        aDist.Pass(items);
        if (aDist.DispatcherState() == edsContinue && !aDist.MoreWaiting())
            break;
    }
    ASSERT_EQ(aDist.DispatcherState(), edsContinue);
}

// The display stops, is served a while as a user would leave it, then goes
// on with what it held until it has shown everything.
void StopThenGoOn(TDataDistribution& aDist)
{
    aDist.acMonCtrlExecute(mcStop);
    QByteArray items;
    for (int i = 0; i < 5; ++i) {
        ServeEventsFor(20);
        aDist.Pass(items);
    }
    GoOnUntilShown(aDist, mcGoWithBuffer);
}

// A UDP port on 127.0.0.1 seen through the distribution, and a peer that
// sends to it.
class TUdpRig {
public:
    explicit TUdpRig(qsizetype aLimit = PortDataItems::TPendingBound::cDefaultLimit)
    {
        Port.SetPendingLimit(aLimit);
        Port.Settings.TargetIp = "127.0.0.1";
        Port.Settings.TargetPort = 9;
        Port.Settings.ListeningPort = FreeUdpPort();
        Port.Settings.SourceInfo = esiNever;
        Dist.SetFrameMonitor(&Frame);
        Dist.SetPort(&Port);
        Port.Open();
        fPeer = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    }
    ~TUdpRig()
    {
        ::close(fPeer);
        Port.Close();
    }
    // aCount datagrams of aSize bytes: the bytes the system took.
    qint64 Send(int aCount, int aSize)
    {
        const sockaddr_in to = LoopbackAddress(Port.Settings.ListeningPort);
        const QByteArray datagram(aSize, 'u');
        qint64 sent = 0;
        for (int i = 0; i < aCount; ++i)
            sent += ::sendto(fPeer, datagram.constData(), size_t(aSize), 0, reinterpret_cast<const sockaddr*>(&to),
                             sizeof to) == aSize ? aSize : 0;
        return sent;
    }
    // Serves events until the reader has taken everything from the
    // system's buffer, and with bHandedOver until it has handed it over.
    void WaitUntilRead(bool bHandedOver = true)
    {
        int waiting = 1;
        ASSERT_TRUE(ProcessEventsUntil(
            [&] {
                return ::ioctl(Port.Udp()->Socket_Handle(), FIONREAD, &waiting) == 0 && waiting == 0
                       && (!bHandedOver || Port.Udp()->Held() == 0);
            },
            60000));
    }
    qint64 SystemDrops() const
    {
        return SocketMemory(Port.Udp()->Socket_Handle(), SK_MEMINFO_DROPS);
    }
    // The system's buffer as small as it goes: most of a burst is dropped.
    void ShrinkSystemBuffer()
    {
        const int size = 1;
        ASSERT_EQ(::setsockopt(Port.Udp()->Socket_Handle(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size), 0);
    }
    void Pass()
    {
        QByteArray items;
        Dist.Pass(items);
    }
    void GoOn(EMonCtrl aGo) { GoOnUntilShown(Dist, aGo); }

    TUdpTransport Port;
    TDataDistribution Dist;
    TItemsFrame Frame;

private:
    int fPeer = -1;
};

// The UDP reader holds what the transport's stock of items has no room for;
// under the smaller bound it is also in a run of drops when the Stop comes.
TEST(StopBehindAFlood, UdpShowsWhatTheReaderHeldAndNotesEveryLoss)
{
    constexpr int cSize = 1400;
    constexpr int cCount = 20 * 1024 * 1024 / cSize;
    for (const qsizetype limit : {qsizetype(64) << 20, qsizetype(24) << 20}) {
        SCOPED_TRACE(limit);
        TUdpRig rig(limit);
        ASSERT_EQ(rig.Port.Status(), psOpen);

        // Paced by the reader, so that the system drops nothing however
        // slowly it reads; the display takes nothing.
        qint64 sent = 0;
        for (int i = 0; i < cCount; i += 32) {
            sent += rig.Send(32, cSize);
            ASSERT_NO_FATAL_FAILURE(rig.WaitUntilRead(false));
        }
        ASSERT_EQ(rig.SystemDrops(), 0);
        ServeEventsFor(50);
        ASSERT_GT(rig.Port.Udp()->Held(), 0);  // beyond the transport's stock

        ASSERT_NO_FATAL_FAILURE(StopThenGoOn(rig.Dist));
        const TShownItems& shown = rig.Frame.Shown;
        EXPECT_EQ(shown.Data + shown.Noted + shown.DatagramsNoted * cSize, sent);
        EXPECT_EQ(shown.StoppedNoted, 0);
        EXPECT_EQ(shown.AdjacentNotes, 0);
        if (limit < (qsizetype(40) << 20)) {
            EXPECT_EQ(shown.Notes, 1);
        }
    }
}

// The worker has read what it has not handed over yet: a flood within one
// pass, or, in a run of drops, bytes it dropped on its own.
TEST(StopBehindAFlood, SerialShowsWhatTheWorkerCollectedWithOneNotePerRun)
{
    const struct {
        const char* Name;
        qsizetype Limit;
        int Served;  // bytes that come while the hand-overs run
        int Pending;  // bytes the worker reads while no hand-over can run
    } rows[] = {
        {"collected", qsizetype(64) << 20, 0, 512 * 1024},
        {"dropping", qsizetype(1) << 20, 4 << 20, 256 * 1024},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        ASSERT_TRUE(ProcessEventsUntil([] { return !TSerial::Closing(TSerial::DevicePath(1)); }));
        auto* device = new TFakeSerialDevice;
        TSerialTransport port{std::unique_ptr<ISerialDevice>(device)};
        port.SetPendingLimit(row.Limit);
        TDataDistribution dist;
        TItemsFrame frame;
        dist.SetFrameMonitor(&frame);
        dist.SetPort(&port);
        port.Open();
        ASSERT_TRUE(ProcessEventsUntil([&] { return port.Worker()->PortOpen(); }));

        if (row.Served > 0) {
            device->PushInput(QByteArray(row.Served, 's'));
            ASSERT_TRUE(ProcessEventsUntil([&] { return device->InputPending() == 0; }, 60000));
            ServeEventsFor(20);
        }
        // Events are served only while the worker has not read everything
        // yet: once it has, it waits to hand over what it read (and, in a
        // run of drops, what it dropped).
        device->PushInput(QByteArray(row.Pending, 'p'));
        QElapsedTimer clock;
        clock.start();
        while (device->InputPending() > 0 && clock.elapsed() < 60000) {
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
        ASSERT_EQ(device->InputPending(), 0);

        ASSERT_NO_FATAL_FAILURE(StopThenGoOn(dist));
        const TShownItems& shown = frame.Shown;
        EXPECT_EQ(shown.Data + shown.Noted, row.Served + row.Pending);
        EXPECT_EQ(shown.StoppedNoted, 0);
        EXPECT_EQ(shown.AdjacentNotes, 0);
        EXPECT_EQ(shown.Notes, row.Served > 0 ? 1 : 0);
        port.Close();
    }
}

// "Enable" counts every data byte that came while stopped in one note, also
// what came after the stopped backlog's bound last dropped; what came
// before the Stop is shown.
TEST(StopBehindAFlood, EnableNotesEveryByteThatCameWhileStopped)
{
    TUdpRig rig;
    ASSERT_EQ(rig.Port.Status(), psOpen);
    const qint64 before = rig.Send(5, 10);
    ASSERT_NO_FATAL_FAILURE(rig.WaitUntilRead());
    rig.Dist.acMonCtrlExecute(mcStop);
    // Well over the bound, a part at a time, as a flood meets the passes.
    qint64 stopped = 0;
    for (int part = 0; part < 8; ++part) {
        stopped += rig.Send(50, 1000);
        ASSERT_NO_FATAL_FAILURE(rig.WaitUntilRead());
        rig.Pass();
    }
    ASSERT_LT(rig.Port.ReceiveBufferSize(), cMaxStoppedBacklog);
    stopped += rig.Send(10, 16);
    ASSERT_NO_FATAL_FAILURE(rig.WaitUntilRead());
    ASSERT_EQ(rig.SystemDrops(), 0);
    ASSERT_NO_FATAL_FAILURE(rig.GoOn(mcGoWithOutBuffer));
    const TShownItems& shown = rig.Frame.Shown;
    EXPECT_EQ(shown.Data, before);
    EXPECT_EQ(shown.StoppedNoted, stopped);
    EXPECT_EQ(shown.Notes + shown.DatagramNotes, 0);
}

// The system dropped datagrams before the Stop while it still held others:
// their note comes with those, after the Stop. "Enable" drops the
// datagrams and keeps the note, as "Update and Enable" shows it.
TEST(StopBehindAFlood, WhicheverWayTheDisplayGoesOnANoteOfDropsBeforeTheStopStays)
{
    constexpr int cBurst = 300;
    for (const EMonCtrl go : {mcGoWithBuffer, mcGoWithOutBuffer}) {
        SCOPED_TRACE(int(go));
        TUdpRig rig;
        ASSERT_EQ(rig.Port.Status(), psOpen);
        // The reader takes one datagram, then waits for room that no event
        // makes; of the burst the system keeps what its buffer holds.
        rig.Port.Udp()->SetReadQueueLimit(1);
        qint64 sent = rig.Send(1, 1);
        // Served events would hand it on, and the reader would read on.
        ASSERT_TRUE(WaitServingNothing([&] { return rig.Port.Udp()->Held() > 0; }));
        ASSERT_NO_FATAL_FAILURE(rig.ShrinkSystemBuffer());
        sent += rig.Send(cBurst, 1);
        const qint64 drops = rig.SystemDrops();
        ASSERT_GT(drops, 0);

        rig.Dist.acMonCtrlExecute(mcStop);
        rig.Port.Udp()->SetReadQueueLimit(cUdpReadQueueLimit);
        ASSERT_NO_FATAL_FAILURE(rig.WaitUntilRead());
        ASSERT_NO_FATAL_FAILURE(rig.GoOn(go));
        const TShownItems& shown = rig.Frame.Shown;
        EXPECT_EQ(shown.DatagramsNoted, drops);
        EXPECT_EQ(shown.DatagramNotes, 1);
        EXPECT_EQ(shown.Data + shown.StoppedNoted + shown.DatagramsNoted, sent);
        EXPECT_EQ(shown.StoppedNoted, go == mcGoWithBuffer ? 0 : sent - drops - 1);
    }
}

// While stopped, the system drops again and again, each time with
// datagrams between: what "Enable" drops holds many notes of one kind,
// which stand as one, their counts summed.
TEST(StopBehindAFlood, EnableKeepsOneNoteOfEachKindOfLoss)
{
    TUdpRig rig;
    ASSERT_EQ(rig.Port.Status(), psOpen);
    rig.Dist.acMonCtrlExecute(mcStop);
    ASSERT_NO_FATAL_FAILURE(rig.ShrinkSystemBuffer());
    qint64 sent = 0;
    qint64 drops = 0;
    for (int burst = 0; burst < 4; ++burst) {
        // The reader waits meanwhile: the burst overflows the buffer, and
        // what stayed brings the note of what was lost.
        rig.Port.Udp()->SetReadQueueLimit(1);
        sent += rig.Send(1, 1);
        // Served events would hand it on, and the reader would read on.
        ASSERT_TRUE(WaitServingNothing([&] { return rig.Port.Udp()->Held() > 0; }));
        sent += rig.Send(100, 1);
        ASSERT_GT(rig.SystemDrops(), drops);
        drops = rig.SystemDrops();
        rig.Port.Udp()->SetReadQueueLimit(cUdpReadQueueLimit);
        ASSERT_NO_FATAL_FAILURE(rig.WaitUntilRead());
    }
    ASSERT_NO_FATAL_FAILURE(rig.GoOn(mcGoWithOutBuffer));
    const TShownItems& shown = rig.Frame.Shown;
    EXPECT_EQ(shown.DatagramNotes, 1);
    EXPECT_EQ(shown.SameKindSideBySide, 0);
    EXPECT_EQ(shown.DatagramsNoted, drops);
    EXPECT_EQ(shown.Data, 0);
    EXPECT_EQ(shown.StoppedNoted + shown.DatagramsNoted, sent);
}

} // namespace
