// A flood of small datagrams from another thread on 127.0.0.1 into the UDP
// kind, at a steady rate, while the data distribution hands the port's
// items every 100 ms to a visible frame monitor (800 x 600 on the offscreen
// platform) that decodes each datagram as one frame. Each datagram carries
// its sequence number, so the benchmark sees every datagram that reached
// the frame monitor, in order or not.
//
// For each rate it reports the datagrams lost by the kernel (the socket's
// drop counter in /proc/net/udp, read before the port closes), those that
// the notes in the stream said were dropped, and those lost by the program (read from the socket but never handed to the frame
// monitor), the longest gap between ticks of a 10 ms timer on the GUI
// thread, and the receive buffer that the socket was given.
//
// Usage: bench_udp [datagrams [rate ...]]
//   e.g. bench_udp 100000 10000 20000 40000 80000   (the default)
// TROVIK_BENCH_UDP_MONITORS=1 shows the text, ANSI and hex monitors too.
// TROVIK_BENCH_UDP_GUI_STALL=ms keeps the GUI thread busy for that long once
// a second, standing in for a window that paints or lays out slowly.
#include "BenchMonitors.h"
#include "BenchUdp.h"
#include "core/PortDataItems.h"
#include "core/Settings.h"
#include "platform/Heap.h"
#include "ports/formPortUdp.h"
#include "shell/DataDistribution.h"
#include "views/formFrameMonitor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A datagram is one frame: a preamble, a start byte, a length of 3, the
// sequence number (7 bits per byte, so that no data byte looks like the
// preamble) and a checksum.
const char* const cDefinition =
    "FrameField.Junk(Junk, 256)\r\nFormat(Junk, Hex)\r\n"
    "FrameField.Preamble(Pre, 1)\r\nValue=FF\r\nFormat(Pre, Hex)\r\n"
    "FrameField.Static(Start, 1)\r\nValue=02\r\nFormat(Start, Hex)\r\n"
    "FrameField.Length(Len, 1, DBE)\r\nMax=3\r\nOffset=1\r\nFormat(Len, Hex)\r\n"
    "FrameField.Data(Seq, 0)\r\nFormat(Seq, Hex)\r\n"
    "FrameField.Checksum(CS, ByteSum)\r\nRx.EndOffset=-1\r\nFormat(CS, Hex)\r\n";

constexpr int cSeqBytes = 3;
constexpr int cDatagramSize = 3 + cSeqBytes + 1;

QByteArray MakeDatagram(int aSeq)
{
    QByteArray d("\xFF\x02", 2);
    d.append(char(cSeqBytes));
    quint8 sum = quint8(0x02 + cSeqBytes);
    for (int i = cSeqBytes - 1; i >= 0; --i) {
        const quint8 b = quint8((aSeq >> (7 * i)) & 0x7F);
        d.append(char(b));
        sum += b;
    }
    d.append(char(quint8(0xFF - sum)));
    return d;
}

// The sequence number of a datagram as it reached the frame monitor; -1
// when it is not one of ours whole.
int SeqOf(const QByteArray& aDatagram)
{
    if (aDatagram.size() != cDatagramSize)
        return -1;
    int seq = 0;
    for (int i = 0; i < cSeqBytes; ++i)
        seq = (seq << 7) | quint8(aDatagram[3 + i]);
    return aDatagram == MakeDatagram(seq) ? seq : -1;
}

// Hands every pass to the real frame monitor and checks the datagrams in
// it: a datagram's received bytes lie between the comments around it.
class TCheckingFrameMonitor final : public IFrameMonitor {
public:
    explicit TCheckingFrameMonitor(TfrmFrameMonitor& aMonitor) : fMonitor(aMonitor) {}
    bool IsVisible() const override { return fMonitor.IsVisible(); }
    void Data(const QByteArray& msData) override
    {
        const char* p = msData.constData();
        const char* end = p + (msData.size() - msData.size() % PortDataItems::cItemSize);
        for (; p < end; p += PortDataItems::cItemSize) {
            const TPortItem item = PortDataItems::DecodeItem(p);
            if (item.Tag == pitReceived) {
                if (!fComment.isEmpty())
                    EndComment();
                fDatagram.append(char(item.Byte));
            } else {
                if (!fDatagram.isEmpty())
                    EndDatagram();
                fComment.append(char(item.Byte));
            }
        }
        fMonitor.Data(msData);
    }
    void Reset()
    {
        fDatagram.clear();
        fComment.clear();
        Received = Broken = OutOfOrder = 0;
        Noted = 0;
        fNext = 0;
    }
    // Counts the drops that notes reported which have not been seen yet.
    void Flush()
    {
        if (!fComment.isEmpty())
            EndComment();
    }
    int Received = 0;
    int Broken = 0;
    int OutOfOrder = 0;
    long long Noted = 0;  // datagrams the notes said the system dropped

private:
    void EndDatagram()
    {
        const int seq = SeqOf(fDatagram);
        fDatagram.clear();
        if (seq < 0) {
            ++Broken;
            return;
        }
        ++Received;
        if (seq < fNext)
            ++OutOfOrder;
        fNext = qMax(fNext, seq + 1);
    }

    void EndComment()
    {
        static const QByteArray cNote = " datagrams dropped by the system";
        for (qsizetype at = fComment.indexOf(cNote); at >= 0; at = fComment.indexOf(cNote, at + 1)) {
            const qsizetype open = fComment.lastIndexOf('[', at);
            if (open >= 0)
                Noted += fComment.mid(open + 1, at - open - 1).toLongLong();
        }
        fComment.clear();
    }

    TfrmFrameMonitor& fMonitor;
    QByteArray fDatagram;
    QByteArray fComment;
    int fNext = 0;
};

// Sends aCount datagrams to 127.0.0.1:aPort at aRate per second: each one
// when its time has come, in bursts when the thread woke late.
class TSender {
public:
    TSender(quint16 aPort, int aCount, int aRate)
    {
        fThread = std::thread([=, this] { Run(aPort, aCount, aRate); });
    }
    ~TSender() { fThread.join(); }
    std::atomic<bool> Done{false};
    std::atomic<int> Sent{0};
    double Seconds = 0;

private:
    void Run(quint16 aPort, int aCount, int aRate)
    {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(aPort);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < aCount; ++i) {
            const qint64 due = qint64(i) * 1000000000 / aRate;
            const qint64 ahead = due - clock.nsecsElapsed();
            if (ahead > 0) {
                const timespec pause{time_t(ahead / 1000000000), long(ahead % 1000000000)};
                nanosleep(&pause, nullptr);
            }
            const QByteArray d = MakeDatagram(i);
            if (::sendto(fd, d.constData(), size_t(d.size()), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
                d.size())
                ++Sent;
        }
        Seconds = double(clock.nsecsElapsed()) / 1e9;
        ::close(fd);
        Done = true;
    }

    std::thread fThread;
};

// The kernel's drop counter of the UDP socket bound to aPort.
long long KernelDrops(quint16 aPort)
{
    FILE* f = std::fopen("/proc/net/udp", "r");
    if (!f)
        return -1;
    char line[512];
    long long drops = -1;
    std::fgets(line, sizeof line, f);  // the header
    while (std::fgets(line, sizeof line, f)) {
        unsigned address = 0, port = 0;
        if (std::sscanf(line, " %*d: %8X:%4X", &address, &port) != 2 || port != aPort)
            continue;
        // The drops are the line's last column.
        const char* last = nullptr;
        for (const char* p = line; *p; ++p)
            if (*p != ' ' && *p != '\n' && (p == line || p[-1] == ' '))
                last = p;
        drops = last ? std::atoll(last) : -1;
    }
    std::fclose(f);
    return drops;
}

int ReceiveBufferSize(int aFd)
{
    int size = 0;
    socklen_t length = sizeof size;
    return ::getsockopt(aFd, SOL_SOCKET, SO_RCVBUF, &size, &length) == 0 ? size : -1;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    KeepFreedMemory();   // as the program does
    QApplication app(argc, argv);
    const int count = argc > 1 ? qMax(1, atoi(argv[1])) : 100000;
    std::vector<int> rates;
    for (int i = 2; i < argc; ++i)
        rates.push_back(qMax(1, atoi(argv[i])));
    if (rates.empty())
        rates = {10000, 20000, 40000, 80000};

    std::optional<TBenchMonitors> monitors;
    if (qEnvironmentVariableIntValue("TROVIK_BENCH_UDP_MONITORS") != 0)
        monitors.emplace();
    QMainWindow host;
    auto* frameMonitor = new TfrmFrameMonitor(&host);
    host.setCentralWidget(frameMonitor);
    host.resize(800, 600);
    host.show();
    TSetting& settings = TSetting::Instance();
    settings.SetFrameMonConfig(QString::fromLatin1(cDefinition));
    frameMonitor->LoadSettings();
    if (!frameMonitor->Defined()) {
        std::printf("the definition did not apply\n");
        return 1;
    }
    QApplication::processEvents();
    TCheckingFrameMonitor checking(*frameMonitor);

    std::printf("UDP kind: %d datagrams of %d bytes at each rate, frame monitor visible%s, passes every 100 ms, "
                "GUI thread busy %d ms a second\n",
                count, cDatagramSize, monitors ? " with the text, ANSI and hex monitors" : "",
                qEnvironmentVariableIntValue("TROVIK_BENCH_UDP_GUI_STALL"));
    for (const int rate : rates) {
        const quint16 listening = FreeUdpPort();
        settings.SetUdpTargetAddress(QStringLiteral("127.0.0.1"));
        settings.SetUdpTargetPort(1);
        settings.SetUdpListeningPort(listening);
        settings.SetUdpSourceInfo(esiAlways);
        settings.SetUdpTagAfterRx(QStringLiteral("\\0A"));
        TfrmPortUdp port;
        port.LoadSettings();
        checking.Reset();

        TDataDistribution distribution;
        distribution.SetPort(&port.Transport());
        if (monitors)
            distribution.SetMonitors(monitors->Monitors[0], monitors->Monitors[1], monitors->Monitors[2]);
        distribution.SetFrameMonitor(&checking);
        TThreadDataDistributor distributor(distribution);
        distributor.SetWaitTime(100);
        distributor.Start();
        port.OpenAndConnect(true);
        if (!port.Udp() || !port.Udp()->Socket_IsBound()) {
            std::printf("the port did not open\n");
            return 1;
        }
        const int granted = ReceiveBufferSize(port.Udp()->Socket_Handle());

        QElapsedTimer tickClock;
        tickClock.start();
        qint64 lastTick = 0, longestGap = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = tickClock.elapsed();
            longestGap = qMax(longestGap, now - lastTick);
            lastTick = now;
        });
        ticker.start(10);
        QTimer staller;
        const int stallMs = qEnvironmentVariableIntValue("TROVIK_BENCH_UDP_GUI_STALL");
        QObject::connect(&staller, &QTimer::timeout, [stallMs] {
            QElapsedTimer busy;
            busy.start();
            while (busy.elapsed() < stallMs) {
            }
        });
        if (stallMs > 0)
            staller.start(1000);

        long long drops = 0;
        {
            TSender sender(listening, count, rate);
            // Until the sender is done and everything the kernel kept has
            // been handed out, or nothing more comes for a second.
            QElapsedTimer idle;
            idle.start();
            int seen = 0;
            while (true) {
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
                checking.Flush();
                if (checking.Received + checking.Broken + checking.Noted != seen) {
                    seen = int(checking.Received + checking.Broken + checking.Noted);
                    idle.restart();
                }
                if (!sender.Done)
                    continue;
                // Nothing may come for as long as the GUI thread is kept busy.
                drops = KernelDrops(listening);
                if (seen >= sender.Sent || idle.elapsed() > 3000 ||
                    (checking.Received + checking.Broken + drops >= sender.Sent && idle.elapsed() > 300))
                    break;
            }
            ticker.stop();
            staller.stop();
            distributor.Terminate();
            drops = KernelDrops(listening);
            port.OpenAndConnect(false);

            const int sent = sender.Sent;
            const long long byProgram = sent - drops - checking.Received;
            std::printf("%6d/s: sent %d in %.2f s; reached the frame monitor %d; lost by the kernel %lld (%.2f %%), "
                        "noted in the stream %lld; by the program %lld; out of order %d, broken %d; longest GUI gap "
                        "%lld ms; receive buffer %d bytes\n",
                        rate, sent, sender.Seconds, checking.Received, drops, 100.0 * double(drops) / qMax(1, sent),
                        checking.Noted, byProgram, checking.OutOfOrder, checking.Broken, longestGap, granted);
        }
        QApplication::processEvents();
    }
    std::printf("frame rows in the frame monitor's grid at the end: %d\n", frameMonitor->Model->rowCount());
    return 0;
}
