// The TCP loop between two local peers: a local client connected to the
// loop's server side and a remote server that the loop's client side
// connects to. 50 MB from the local client to the remote server, then
// 50 MB each way at once, checked byte for byte at the peers, while the
// data distribution feeds the three monitors as the program shows them
// (docked in the main window of 1600 x 970), with text and with random
// bytes; then the same with the display stopped.
//
// Reported per case: MB/s each way at the receiving peer, the peak
// resident memory of the case, the longest gap between ticks of a 10 ms
// timer on the GUI thread, the bytes the monitors lost (each monitor is
// to be handed every relayed byte, in order) and the bytes the peers
// lost or got wrong.
//
// TROVIK_BENCH_TCPLOOP_MB sets another size per direction (a shorter run).
#include "core/PortDataItems.h"
#include "core/Settings.h"
#include "ports/formPortTcpLoop.h"
#include "shell/DataDistribution.h"

#include "BenchGauges.h"
#include "BenchMain.h"
#include "BenchMonitors.h"
#include "BenchStreams.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

const qint64 cStreamSize = [] {
    bool ok = false;
    const int mb = qEnvironmentVariableIntValue("TROVIK_BENCH_TCPLOOP_MB", &ok);
    return qint64(ok && mb > 0 ? mb : 50) * 1000 * 1000;
}();
constexpr int cChunk = 256 * 1024;
constexpr qint64 cTimeoutMs = 600000;

// The byte at offset n of one direction's stream: the case's period,
// from another place of it for each direction, so bytes that went the
// wrong way show.
enum EWay { ewLocalToRemote, ewRemoteToLocal };
constexpr int cPeriod = cBenchPeriod;
QByteArray gPeriod = BenchPeriod(ebcRandom);
quint8 PatternByte(EWay aWay, qint64 n)
{
    return quint8(gPeriod[(n + (aWay == ewRemoteToLocal ? 1931 : 0)) % cPeriod]);
}

qint64 NowNs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// One end of a connection: once told to go, a thread sends its stream
// while another reads and checks what comes the other way.
class TPeer {
public:
    TPeer(EWay aSendWay, qint64 aSendBytes, qint64 aExpectBytes)
        : fSendWay(aSendWay), fSendBytes(aSendBytes), fExpectBytes(aExpectBytes)
    {
    }
    ~TPeer()
    {
        Stop.store(true);
        if (fFd >= 0)
            ::shutdown(fFd, SHUT_RDWR);
        if (fSender.joinable())
            fSender.join();
        if (fReceiver.joinable())
            fReceiver.join();
        if (fFd >= 0)
            ::close(fFd);
    }
    void Start(int aFd, const std::atomic<bool>& aGo)
    {
        fFd = aFd;
        fSender = std::thread([this, &aGo] {
            while (!aGo.load() && !Stop.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Send();
        });
        fReceiver = std::thread([this] { Receive(); });
    }
    bool Done() const { return Received.load() >= fExpectBytes; }

    std::atomic<bool> Stop {false};
    std::atomic<qint64> Received {0};
    std::atomic<qint64> Mismatches {0};
    std::atomic<qint64> LastByteNs {0};

private:
    // The way's pattern from offset 0 on, one chunk and one period long:
    // the stream from any offset is a slice of it.
    static QByteArray Pattern(EWay aWay)
    {
        QByteArray pattern(cChunk + cPeriod, Qt::Uninitialized);
        for (int i = 0; i < pattern.size(); ++i)
            pattern[i] = char(PatternByte(aWay, i));
        return pattern;
    }
    void Send()
    {
        const QByteArray pattern = Pattern(fSendWay);
        for (qint64 sent = 0; sent < fSendBytes && !Stop.load();) {
            const ssize_t n = ::send(fFd, pattern.constData() + sent % cPeriod,
                                     size_t(qMin<qint64>(cChunk, fSendBytes - sent)), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += n;
        }
    }
    void Receive()
    {
        const QByteArray pattern = Pattern(fSendWay == ewLocalToRemote ? ewRemoteToLocal : ewLocalToRemote);
        QByteArray chunk(cChunk, Qt::Uninitialized);
        qint64 got = 0;
        qint64 wrong = 0;
        while (got < fExpectBytes) {
            const ssize_t n = ::recv(fFd, chunk.data(), size_t(cChunk), 0);
            if (n <= 0)
                break;
            const char* expected = pattern.constData() + got % cPeriod;
            if (std::memcmp(chunk.constData(), expected, size_t(n)) != 0)
                for (ssize_t i = 0; i < n; ++i)
                    wrong += chunk.constData()[i] != expected[i];
            got += n;
            Mismatches.store(wrong);
            LastByteNs.store(NowNs());
            Received.store(got);
        }
    }

    EWay fSendWay;
    qint64 fSendBytes;
    qint64 fExpectBytes;
    int fFd = -1;
    std::thread fSender;
    std::thread fReceiver;
};

int LoopbackSocket()
{
    return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

sockaddr_in Loopback(quint16 aPort)
{
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(aPort);
    return a;
}

// The remote server: its first client is its peer.
class TRemoteServer {
public:
    explicit TRemoteServer(TPeer& aPeer, const std::atomic<bool>& aGo)
    {
        fListen = LoopbackSocket();
        sockaddr_in a = Loopback(0);
        ::bind(fListen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fListen, 1);
        socklen_t length = sizeof a;
        ::getsockname(fListen, reinterpret_cast<sockaddr*>(&a), &length);
        Port = ntohs(a.sin_port);
        fAccept = std::thread([this, &aPeer, &aGo] {
            const int fd = ::accept4(fListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                aPeer.Start(fd, aGo);
        });
    }
    ~TRemoteServer()
    {
        ::shutdown(fListen, SHUT_RDWR);
        fAccept.join();
        ::close(fListen);
    }
    quint16 Port = 0;

private:
    int fListen = -1;
    std::thread fAccept;
};

// Takes runs as the monitor windows do, and drops them.
class TNoMonitor final : public IMonitor {
public:
    bool TakesRuns() const override { return true; }
    void AddRuns(QStringView, std::span<const TMonitorRunSpan>) override {}
    void Add(const QString&, EDataGrade, TColor, TColor, TFontStyles, bool) override {}
    void BeginUpdate(int) override {}
    void EndUpdate() override {}
    void Perform(EMonitorCommands) override {}
};

// Checks the order of both ways' bytes as the distribution hands them out:
// whole blocks of items against the ways' expected items, item by item
// only in the small blocks that differ (where the way changes).
class TOrderCheck final : public IFrameMonitor {
public:
    bool IsVisible() const override { return true; }
    void Data(const QByteArray& msData) override
    {
        const char* p = msData.constData();
        const char* end = p + (msData.size() - msData.size() % PortDataItems::cItemSize);
        while (p < end) {
            const qsizetype items = qMin<qsizetype>((end - p) / PortDataItems::cItemSize, cBlock);
            if (!Matches(p, items))
                for (const char* blockEnd = p + items * PortDataItems::cItemSize; p < blockEnd;) {
                    const qsizetype k = qMin<qsizetype>((blockEnd - p) / PortDataItems::cItemSize, cSmallBlock);
                    if (!Matches(p, k))
                        for (qsizetype i = 0; i < k; ++i)
                            One(p + i * PortDataItems::cItemSize);
                    p += k * PortDataItems::cItemSize;
                }
            else
                p += items * PortDataItems::cItemSize;
        }
    }
    qint64 Sent = 0;
    qint64 Received = 0;
    qint64 Mismatches = 0;

private:
    static constexpr qsizetype cBlock = 4096;
    static constexpr qsizetype cSmallBlock = 32;
    // A way's items from offset 0 on, one block and one period long.
    static QByteArray Expected(EWay aWay, EPortItemTag aTag)
    {
        QByteArray items;
        for (qint64 n = 0; n < cBlock + cPeriod; ++n)
            PortDataItems::AppendItem(items, aTag, PatternByte(aWay, n));
        return items;
    }
    // The iItems items from p on are all of one way and as expected: counted.
    bool Matches(const char* p, qsizetype iItems)
    {
        const quint8 tag = quint8(p[1]);
        if (tag != pitSent && tag != pitReceived)
            return false;
        // The local client's bytes are the loop's sent items.
        const QByteArray& expected = tag == pitSent ? fSentItems : fReceivedItems;
        qint64& count = tag == pitSent ? Sent : Received;
        if (std::memcmp(p, expected.constData() + PortDataItems::cItemSize * (count % cPeriod),
                        size_t(iItems * PortDataItems::cItemSize)) != 0)
            return false;
        count += iItems;
        return true;
    }
    void One(const char* p)
    {
        const TPortItem item = PortDataItems::DecodeItem(p);
        if (item.Tag == pitSent)
            Mismatches += item.Byte != PatternByte(ewLocalToRemote, Sent++);
        else if (item.Tag == pitReceived)
            Mismatches += item.Byte != PatternByte(ewRemoteToLocal, Received++);
    }
    const QByteArray fSentItems = Expected(ewLocalToRemote, pitSent);
    const QByteArray fReceivedItems = Expected(ewRemoteToLocal, pitReceived);
};

// Runs the event loop (without spinning) until aDone holds or the run has
// taken too long.
void RunUntil(const QElapsedTimer& aClock, const std::function<bool()>& aDone)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (aDone() || aClock.elapsed() > cTimeoutMs)
            loop.quit();
    });
    check.start(5);
    if (!aDone())
        loop.exec();
}

void ResetPeakResident()
{
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// state.range(0): 1 both ways at once, 0 local to remote only;
// state.range(1): 1 the display runs, 0 it is stopped;
// state.range(2): 1 the three monitors are shown, 0 they only count what
// they are handed (how fast the relay is when the display keeps up);
// state.range(3): 1 random bytes, 0 text.
void BM_TcpLoopRelay(benchmark::State& state)
{
    const bool bothWays = state.range(0) != 0;
    const bool displayRuns = state.range(1) != 0;
    const bool shown = state.range(2) != 0;
    const EBenchContent content = state.range(3) != 0 ? ebcRandom : ebcText;
    gPeriod = BenchPeriod(content);
    QString placement;
    const qint64 toRemote = cStreamSize;
    const qint64 toLocal = bothWays ? cStreamSize : 0;
    double mbsToRemote = 0, mbsToLocal = 0, peak = 0, gapMs = 0, shownS = 0, after3s = 0, guiCpuS = 0;
    qint64 peerLost = 0, monitorLost = 0, orderFaults = 0;

    for (auto _ : state) {
        TBenchMainWindow monitors;
        placement = monitors.Placement();
        TNoMonitor none;
        const auto monitor = [&](int aIndex) -> IMonitor& {
            return shown ? static_cast<IMonitor&>(*monitors.Monitors[aIndex]) : none;
        };
        // Data bytes each way.
        TCountingMonitor text(monitor(0), 1, true);
        TCountingMonitor ansi(monitor(1), 1, true);
        TCountingMonitor hex(monitor(2), 3, true);
        TOrderCheck order;
        std::atomic<bool> go {false};
        TPeer remote(ewRemoteToLocal, toLocal, toRemote);
        TPeer local(ewLocalToRemote, toRemote, toLocal);
        TRemoteServer server(remote, go);

        TSetting& s = TSetting::Instance();
        s.SetTcpLoopClientAddr(QStringLiteral("127.0.0.1"));
        s.SetTcpLoopClientPort(server.Port);
        // A free port for the local side.
        {
            const int probe = LoopbackSocket();
            sockaddr_in a = Loopback(0);
            ::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a);
            socklen_t length = sizeof a;
            ::getsockname(probe, reinterpret_cast<sockaddr*>(&a), &length);
            s.SetTcpLoopServerPort(ntohs(a.sin_port));
            ::close(probe);
        }
        TfrmPortTcpLoop port;
        port.LoadSettings();

        TDataDistribution distribution;
        distribution.SetPort(&port.Transport());
        distribution.SetMonitors(&text, &ansi, &hex);
        distribution.SetFrameMonitor(&order);
        if (!displayRuns)
            distribution.acMonCtrlExecute(mcStop);
        port.Transport().SetDisplayRunning(displayRuns);
        TThreadDataDistributor distributor(distribution);
        distributor.SetWaitTime(100);
        distributor.Start();

        // Both sides connected before anything flows: the loop refuses
        // bytes with a side missing.
        port.OpenAndConnect(true);
        QElapsedTimer clock;
        clock.start();
        RunUntil(clock, [&] { return port.ClientStatus() == psOpen; });
        const int fd = LoopbackSocket();
        sockaddr_in a = Loopback(quint16(s.TcpLoopServerPort()));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            state.SkipWithError("cannot connect to the loop");
            ::close(fd);
            return;
        }
        local.Start(fd, go);
        RunUntil(clock, [&] { return port.Status() == psOpen; });

        qint64 lastTick = NowNs();
        qint64 longestGap = 0;
        QTimer ticker;
        ticker.setInterval(10);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = NowNs();
            longestGap = qMax(longestGap, now - lastTick);
            lastTick = now;
        });
        ResetPeakResident();
        ticker.start();
        lastTick = NowNs();
        const qint64 start = NowNs();
        const qint64 cpuStart = ThreadCpuUs();
        clock.restart();
        go.store(true);
        // Until the peers have everything and the monitors have been handed
        // everything the port kept.
        const qint64 total = toRemote + toLocal;
        RunUntil(clock, [&] { return local.Done() && remote.Done(); });
        if (displayRuns)
            RunUntil(clock, [&] { return text.Bytes >= total || port.ReceiveBufferSize() == 0; });
        shownS += double(NowNs() - start) / 1e9;
        guiCpuS += double(ThreadCpuUs() - cpuStart) / 1e6;
        QCoreApplication::processEvents();
        ticker.stop();
        peak = qMax(peak, ResidentMiB("VmHWM"));
        gapMs = qMax(gapMs, double(longestGap) / 1e6);

        const auto rate = [start](qint64 aBytes, const TPeer& aReceiver) {
            return aBytes == 0 || aReceiver.LastByteNs.load() == 0 ? 0.0 : double(aBytes) / 1e6 / (double(aReceiver.LastByteNs.load() - start) / 1e9);
        };
        mbsToRemote += rate(toRemote, remote);
        mbsToLocal += rate(toLocal, local);
        peerLost += toRemote - remote.Received.load() + remote.Mismatches.load();
        peerLost += toLocal - local.Received.load() + local.Mismatches.load();
        if (displayRuns) {
            for (const TCountingMonitor* monitor : {&text, &ansi, &hex})
                monitorLost += total - monitor->Bytes;
            orderFaults += order.Mismatches + (toRemote - order.Sent) + (toLocal - order.Received);
        }

        distributor.Terminate();
        port.OpenAndConnect(false);
        // What the process keeps once the run is over.
        const qint64 idleFrom = NowNs();
        RunUntil(clock, [&] { return NowNs() - idleFrom >= 3000000000LL; });
        after3s = qMax(after3s, ResidentMiB("VmRSS"));
        local.Stop.store(true);
        remote.Stop.store(true);
    }
    const double n = double(state.iterations());
    state.counters["MB/s_to_remote"] = mbsToRemote / n;
    state.counters["MB/s_to_local"] = mbsToLocal / n;
    state.counters["shown_s"] = shownS / n;
    // What the relay cost the GUI thread: on a busy machine the rates above
    // fall, this much less.
    state.counters["gui_cpu_s"] = guiCpuS / n;
    state.counters["peak_rss_MiB"] = peak;
    state.counters["rss_3s_after_MiB"] = after3s;
    state.counters["gui_gap_ms"] = gapMs;
    state.counters["peer_lost_bytes"] = double(peerLost);
    state.counters["monitor_lost_bytes"] = double(monitorLost);
    state.counters["order_faults"] = double(orderFaults);
    state.SetLabel(std::string(BenchContentName(content)) + (shown ? "; " + placement.toStdString() : std::string()));
}

BENCHMARK(BM_TcpLoopRelay)
    ->ArgNames({"both_ways", "display", "shown", "random"})
    ->Args({0, 1, 1, 0})
    ->Args({0, 1, 1, 1})
    ->Args({1, 1, 1, 0})
    ->Args({1, 1, 1, 1})
    ->Args({0, 0, 1, 1})
    ->Args({1, 0, 1, 1})
    ->Args({0, 1, 0, 1})
    ->Args({1, 1, 0, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunPortBenchmarks(argc, argv);
}
