// A Stop while the display is behind a flood: everything the port had
// received is shown when the display goes on, or noted where it was lost,
// one note where a run of drops ends; nothing of it falls to the stopped
// display's rules. UDP on 127.0.0.1 and the serial worker on a fake
// device, through the distribution.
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
    aDist.acMonCtrlExecute(mcGoWithBuffer);
    for (int passes = 0; passes < 100000; ++passes) {
        aDist.Pass(items);
        if (aDist.DispatcherState() == edsContinue && !aDist.MoreWaiting())
            break;
    }
    ASSERT_EQ(aDist.DispatcherState(), edsContinue);
}

// The UDP reader holds what the transport's stock of items has no room for;
// under the smaller bound it is also in a run of drops when the Stop comes.
TEST(StopBehindAFlood, UdpShowsWhatTheReaderHeldAndNotesEveryLoss)
{
    constexpr int cSize = 1400;
    constexpr int cCount = 20 * 1024 * 1024 / cSize;
    for (const qsizetype limit : {qsizetype(64) << 20, qsizetype(24) << 20}) {
        SCOPED_TRACE(limit);
        TUdpTransport port;
        port.Settings.TargetIp = "127.0.0.1";
        port.Settings.TargetPort = 9;
        port.Settings.ListeningPort = FreeUdpPort();
        port.Settings.SourceInfo = esiNever;
        port.SetPendingLimit(limit);
        TDataDistribution dist;
        TItemsFrame frame;
        dist.SetFrameMonitor(&frame);
        dist.SetPort(&port);
        port.Open();
        ASSERT_EQ(port.Status(), psOpen);

        // Paced so that the reader keeps up; the display takes nothing.
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port.Settings.ListeningPort);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const QByteArray datagram(cSize, 'u');
        qint64 sent = 0;
        for (int i = 0; i < cCount; ++i) {
            sent += ::sendto(fd, datagram.constData(), cSize, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to)
                    == cSize;
            if (i % 32 == 31) {
                QCoreApplication::processEvents();
                QThread::usleep(200);
            }
        }
        ::close(fd);
        int waiting = 1;
        ASSERT_TRUE(ProcessEventsUntil(
            [&] { return ::ioctl(port.Udp()->Socket_Handle(), FIONREAD, &waiting) == 0 && waiting == 0; }, 60000));
        ServeEventsFor(50);
        ASSERT_GT(port.Udp()->Held(), 0);  // beyond the transport's stock

        ASSERT_NO_FATAL_FAILURE(StopThenGoOn(dist));
        const TShownItems& shown = frame.Shown;
        EXPECT_EQ(shown.Data + shown.Noted + shown.DatagramsNoted * cSize, sent * cSize);
        EXPECT_EQ(shown.StoppedNoted, 0);
        EXPECT_EQ(shown.AdjacentNotes, 0);
        if (limit < (qsizetype(40) << 20)) {
            EXPECT_EQ(shown.Notes, 1);
        }
        port.Close();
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

} // namespace
