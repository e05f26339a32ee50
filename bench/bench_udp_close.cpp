// Closing the UDP kind while much waits, through the path the main window
// uses: the port's status event writes the close's marker through the
// distribution, whose passes feed the text, ANSI and hex monitors.
//
// Before each close, the reader holds 64 MiB of datagrams (filled while the
// display was stopped) and the system's receive buffer is full; then the
// display goes on and the port closes, optionally while three peers flood
// 16-byte datagrams through the close. Reported:
// - close_ms: the close itself (the port's Close and the marker's call);
// - longest_hold_ms: the GUI thread's longest time without turning its
//   event loop, from the close until the monitors have taken everything
//   (the close included);
// - pass_ms: the longest hold while the same port streams under a flood
//   of 1400-byte datagrams with the display behind: an ordinary pass;
// - stop_ms: the Stop right after that flood, which keeps apart what the
//   port and its reader hold then (stop_held_mb, bytes of items);
// - system_held / system_taken: datagrams in the system's buffer when the
//   close began, and datagrams the close read from it.
//
// BM_UdpStopWithHeldRecords: a Stop while the reader holds about 40 MiB of
// datagrams that the display has not taken, with or without an error among
// them (a "port unreachable" answer to a datagram sent):
// - stop_ms: the Stop (GUI thread);
// - held_mb: MiB of records the reader held.
#include "BenchMain.h"
#include "BenchMonitors.h"
#include "BenchUdp.h"
#include "core/PortDataItems.h"
#include "core/RegIO.h"
#include "core/Settings.h"
#include "ports/formPortUdp.h"
#include "shell/DataDistribution.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr qsizetype cHeld = 64 * 1024 * 1024;

quint32 MemoryInfo(int aFd, int aVariable)
{
    quint32 memory[SK_MEMINFO_VARS] = {};
    socklen_t length = sizeof memory;
    ::getsockopt(aFd, SOL_SOCKET, SO_MEMINFO, memory, &length);
    return memory[aVariable];
}

// Sends datagrams of aSize to 127.0.0.1:aPort while aGoOn() holds; the
// count sent.
template <class F>
qint64 Send(quint16 aPort, int aSize, F&& aGoOn)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(aPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const QByteArray datagram(aSize, 'x');
    qint64 sent = 0;
    while (aGoOn()) {
        ::sendto(fd, datagram.constData(), size_t(aSize), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        ++sent;
    }
    ::close(fd);
    return sent;
}

// Peers that send datagrams of aSize until they are told to stop.
class TFlood {
public:
    TFlood(int aPeers, quint16 aPort, int aSize)
    {
        for (int i = 0; i < aPeers; ++i)
            fPeers.emplace_back([this, aPort, aSize] { Send(aPort, aSize, [this] { return fbGoOn.load(); }); });
    }
    ~TFlood()
    {
        fbGoOn = false;
        for (std::thread& t : fPeers)
            t.join();
    }

private:
    std::atomic<bool> fbGoOn{true};
    std::vector<std::thread> fPeers;
};

// The longest time between two turns of the event loop while it runs.
class TLoopGaps {
public:
    TLoopGaps()
    {
        fTicker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&fTicker, &QTimer::timeout, [this] { Tick(); });
    }
    void Start()
    {
        fiLongestNs = 0;
        fClock.start();
        fTicker.start(0);
    }
    void Stop() { fTicker.stop(); }
    void Tick()
    {
        fiLongestNs = qMax(fiLongestNs, fClock.nsecsElapsed());
        fClock.restart();
    }
    double LongestMs() const { return double(fiLongestNs) / 1e6; }

private:
    QTimer fTicker;
    QElapsedTimer fClock;
    qint64 fiLongestNs = 0;
};

// Counts what the distribution hands out: data bytes and the notes.
class TCountingFrameMonitor final : public IFrameMonitor {
public:
    bool IsVisible() const override { return true; }
    void Data(const QByteArray& aItems) override
    {
        for (qsizetype i = 0; i + 1 < aItems.size(); i += 2) {
            if (quint8(aItems[i + 1]) == pitComment)
                Comments += QChar(quint8(aItems[i]));
            else
                ++DataBytes;
        }
    }
    // The sum of the counts of the notes aNote writes.
    qint64 Noted(QString (*aNote)(qint64)) const
    {
        const QStringList around = aNote(0).split('0');
        const QRegularExpression note(QRegularExpression::escape(around.value(0)) + "(\\d+)"
                                      + QRegularExpression::escape(around.value(1)));
        qint64 sum = 0;
        for (const QRegularExpressionMatch& m : note.globalMatch(Comments))
            sum += m.captured(1).toLongLong();
        return sum;
    }
    qint64 DataBytes = 0;
    QString Comments;
};

// Runs the event loop until the distribution has shown everything.
template <class F>
void CatchUp(TDataDistribution& aDistribution, TUdpTransport& aPort, F&& aDone)
{
    QElapsedTimer limit;
    limit.start();
    while (limit.elapsed() < 600000) {
        QApplication::processEvents();
        if (aDone() && aPort.ReceiveBufferSize() == 0 && !aDistribution.MoreWaiting()
            && (!aPort.Udp() || aPort.Udp()->Held() == 0))
            return;
    }
}

// Arguments: the size of the datagrams held, three peers flooding through
// the close.
void BM_UdpCloseThroughTheMonitors(benchmark::State& state)
{
    const int size = int(state.range(0));
    const bool flood = state.range(1) != 0;
    static std::optional<TBenchMonitors> monitors;
    if (!monitors)
        monitors.emplace();
    TSetting& settings = TSetting::Instance();
    settings.SetUdpTargetAddress(QStringLiteral("127.0.0.1"));
    settings.SetUdpTargetPort(1);
    settings.SetUdpSourceInfo(esiNever);
    settings.SetUdpTagAfterRx(QString());
    double closeMs = 0, holdMs = 0, passMs = 0, stopMs = 0, stopHeldMb = 0;
    qint64 systemHeld = 0, systemTaken = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const quint16 listening = FreeUdpPort();
        settings.SetUdpListeningPort(listening);
        TfrmPortUdp port;
        port.LoadSettings();
        TUdpTransport& transport = port.Transport();
        transport.SetPendingLimit(cHeld);
        TCountingFrameMonitor counter;
        TDataDistribution distribution;
        distribution.SetMonitors(monitors->Monitors[0], monitors->Monitors[1], monitors->Monitors[2]);
        distribution.SetFrameMonitor(&counter);
        distribution.SetPort(&transport);
        bool closed = false;
        port.FOnStatusChanged = [&](QObject*) {
            if (port.Status() == psOpen) {
                distribution.PortMarker(emcOpenPort);
            } else if (port.Status() == psClosed) {
                distribution.PortMarker(emcClosePort);
                closed = true;
            }
        };
        TThreadDataDistributor distributor(distribution);
        distributor.SetWaitTime(TRegIO::Instance().FiDataDistWaitTime);
        distributor.Start();
        port.OpenAndConnect(true);
        if (!port.Udp()) {
            state.SkipWithError("the port did not open");
            return;
        }
        const int fd = port.Udp()->Socket_Handle();
        TLoopGaps gaps;

        // An ordinary pass: the display behind a flood.
        {
            TFlood streaming(1, listening, 1400);
            gaps.Start();
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 2000)
                QApplication::processEvents();
            gaps.Stop();
        }
        passMs = qMax(passMs, gaps.LongestMs());
        const qint64 heldAtStop = transport.ReceiveBufferSize() + 2 * port.Udp()->Held();
        QElapsedTimer stop;
        stop.start();
        distribution.acMonCtrlExecute(mcStop);
        stopMs = qMax(stopMs, double(stop.nsecsElapsed()) / 1e6);
        stopHeldMb = qMax(stopHeldMb, double(heldAtStop) / (1 << 20));
        distribution.acMonCtrlExecute(mcGoWithBuffer);
        // Until the held backlog is out: the display runs again.
        CatchUp(distribution, transport, [&] { return distribution.DispatcherState() == edsContinue; });

        // The reader fills up while the display is stopped, then the
        // system's buffer; the GUI thread meanwhile serves nothing.
        distribution.acMonCtrlExecute(mcStop);
        const qsizetype record = 16 + size;
        const quint32 dropsBefore = MemoryInfo(fd, SK_MEMINFO_DROPS);
        // Until the reader waits for room.
        qint64 sent = Send(listening, size, [&] { return port.Udp()->Held() < cHeld; });
        QThread::msleep(20);
        const quint32 drops = MemoryInfo(fd, SK_MEMINFO_DROPS);
        sent += Send(listening, size, [&] { return MemoryInfo(fd, SK_MEMINFO_DROPS) == drops; });
        const qint64 readerHeld = port.Udp()->Held() / record;
        const qint64 filled = sent - (MemoryInfo(fd, SK_MEMINFO_DROPS) - dropsBefore) - readerHeld;
        distribution.acMonCtrlExecute(mcGoWithBuffer);
        const qint64 dataBefore = counter.DataBytes;
        const qint64 notedBefore = counter.Noted(PortDataItems::DroppedNote);
        std::optional<TFlood> peers;
        if (flood)
            peers.emplace(3, listening, 16);
        QThread::msleep(20);
        state.ResumeTiming();

        QElapsedTimer close;
        close.start();
        port.OpenAndConnect(false);
        const double thisClose = double(close.nsecsElapsed()) / 1e6;
        gaps.Start();
        CatchUp(distribution, transport, [&] { return closed; });
        gaps.Stop();

        state.PauseTiming();
        peers.reset();
        closeMs = qMax(closeMs, thisClose);
        holdMs = qMax(holdMs, qMax(thisClose, gaps.LongestMs()));
        const qint64 shown = counter.DataBytes - dataBefore + counter.Noted(PortDataItems::DroppedNote) - notedBefore;
        systemHeld += filled;
        systemTaken += shown / size - readerHeld;
        distributor.Terminate();
        state.ResumeTiming();
    }
    state.counters["close_ms"] = closeMs;
    state.counters["longest_hold_ms"] = holdMs;
    state.counters["pass_ms"] = passMs;
    state.counters["stop_ms"] = stopMs;
    state.counters["stop_held_mb"] = stopHeldMb;
    state.counters["system_held"] = benchmark::Counter(double(systemHeld), benchmark::Counter::kAvgIterations);
    state.counters["system_taken"] = benchmark::Counter(double(systemTaken), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_UdpCloseThroughTheMonitors)
    ->ArgsProduct({{1400, 16}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Opens aPort, aimed at a port nothing listens on, for aDistribution
// without windows; False (and the benchmark skipped) when it did not open.
bool OpenForAStop(TUdpTransport& aPort, TDataDistribution& aDistribution, benchmark::State& state)
{
    aPort.Settings.TargetIp = QStringLiteral("127.0.0.1");
    aPort.Settings.TargetPort = FreeUdpPort();
    aPort.Settings.ListeningPort = FreeUdpPort();
    aPort.Settings.SourceInfo = esiNever;
    aDistribution.SetPort(&aPort);
    aPort.Open();
    if (!aPort.Udp())
        state.SkipWithError("the port did not open");
    return aPort.Udp() != nullptr;
}

void BM_UdpStopWithHeldRecords(benchmark::State& state)
{
    const bool error = state.range(0) != 0;
    constexpr qsizetype cRecords = 40 * 1024 * 1024;
    double stopMs = 0, heldMb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TUdpTransport port;
        // Twice what the reader is to hold: its records count as the items
        // they become.
        port.SetPendingLimit(4 * cRecords);
        TDataDistribution distribution;
        if (!OpenForAStop(port, distribution, state))
            return;
        TUdpSocket& udp = *port.Udp();
        // The display is behind: nothing is handed over.
        udp.SetHeld(true);
        if (error) {
            port.Send("x");
            QElapsedTimer wait;
            wait.start();
            while (udp.Held() == 0 && wait.elapsed() < 10000)
                QThread::msleep(1);
        }
        Send(port.Settings.ListeningPort, 1400, [&] { return udp.Held() < cRecords; });
        heldMb = qMax(heldMb, double(udp.Held()) / (1 << 20));
        state.ResumeTiming();

        QElapsedTimer stop;
        stop.start();
        distribution.acMonCtrlExecute(mcStop);
        stopMs = qMax(stopMs, double(stop.nsecsElapsed()) / 1e6);

        state.PauseTiming();
        port.Close();
        state.ResumeTiming();
    }
    state.counters["stop_ms"] = stopMs;
    state.counters["held_mb"] = heldMb;
}
BENCHMARK(BM_UdpStopWithHeldRecords)->ArgName("error")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(4);

// "Enable" after a Stop while 64 MiB of datagrams of aSize bytes came
// meanwhile and wait with the reader: the pass that drops them (and counts
// them for its note).
void BM_UdpEnableDropsTheStoppedBacklog(benchmark::State& state)
{
    const int size = int(state.range(0));
    double enableMs = 0, heldMb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TUdpTransport port;
        TDataDistribution distribution;
        if (!OpenForAStop(port, distribution, state))
            return;
        TUdpSocket& udp = *port.Udp();
        distribution.acMonCtrlExecute(mcStop);
        // The GUI thread serves nothing meanwhile.
        udp.SetHeld(true);
        Send(port.Settings.ListeningPort, size, [&] { return udp.Held() < cUdpReadQueueLimit; });
        heldMb = qMax(heldMb, double(udp.Held()) / (1 << 20));
        distribution.acMonCtrlExecute(mcGoWithOutBuffer);
        QByteArray items;
        state.ResumeTiming();

        QElapsedTimer enable;
        enable.start();
        distribution.Pass(items);
        enableMs = qMax(enableMs, double(enable.nsecsElapsed()) / 1e6);

        state.PauseTiming();
        port.Close();
        state.ResumeTiming();
    }
    state.counters["enable_ms"] = enableMs;
    state.counters["held_mb"] = heldMb;
}
BENCHMARK(BM_UdpEnableDropsTheStoppedBacklog)
    ->ArgName("size")
    ->Arg(1400)
    ->Arg(16)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return RunPortBenchmarks(argc, argv);
}
