// 64 MB from a local TCP sender through the TCP client kind into the data
// distribution, which fetches the port's items in passes (100 ms apart
// unless a backlog waits) and hands them to the three monitors (text, ANSI
// and hex, docked in the main window of 1600 x 970 as the program shows
// them, on the offscreen platform) and a checking frame monitor; the stream
// is text or random bytes. Reports the sustained MB/s and the bytes lost:
// the bytes that never reached a monitor or the frame check, or arrived
// out of order; the longest the GUI thread was held (gaps of a 10 ms
// timer), and the resident memory at its peak, 3 s after the run (the
// program idle, the monitors full) and after handing every free page back
// (what the full monitors need).
//
// With the first argument 1 every monitor also logs what it writes to its
// file (in the temporary program folder); the files are then checked to
// hold every text in order: the hex monitor's exactly the stream's hex
// text, the others one byte per received byte, following the stream's
// period. The second argument: 1 random bytes, 0 text.
//
// Where the GUI thread's time goes, by stage (wall clock, each stage
// without the stages inside it):
//   read   socket notifications: reading into the port's item buffer
//   check  the benchmark's own frame check of every pass
//   add    the distribution's per-byte loop into the three monitors
//   write  the monitors' BeginUpdate/EndUpdate: trimming and the pass
//          written into their text
//   paint  repaints of every widget
//   other  the rest: event dispatch, layout, fetching the port's items,
//          and waiting for data or for the next pass
#include "BenchGauges.h"
#include "BenchMonitors.h"
#include "BenchStreams.h"
#include "core/IniFileIo.h"
#include "core/PortDataItems.h"
#include "core/Settings.h"
#include "platform/Heap.h"
#include "ports/formPortTcpClient.h"
#include "shell/DataDistribution.h"
#include "views/RichEditEx.h"
#include "views/formMonitor.h"
#include "widgets/KivAction.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QEvent>
#include <QMainWindow>
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <ctime>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// 64 MB; TROVIK_BENCH_TCP_MB sets another size for a shorter run (under a
// profiler).
const qint64 cStreamSize = [] {
    bool ok = false;
    const int mb = qEnvironmentVariableIntValue("TROVIK_BENCH_TCP_MB", &ok);
    return qint64(ok && mb > 0 ? mb : 64) * 1024 * 1024;
}();
constexpr int cChunk = 64 * 1024;

// The byte at stream offset n: the case's period, whose prime length
// shows any gap.
QByteArray gPeriod = BenchPeriod(ebcRandom);
quint8 PatternByte(qint64 n)
{
    return quint8(gPeriod[n % cBenchPeriod]);
}

enum EStage { esOther, esRead, esCheck, esAdd, esWrite, esPaint, esStageCount };
const char* const cStageNames[esStageCount] = {"other", "read", "check", "add", "write", "paint"};

// Charges the time between two marks to the stage on top of its stack, so
// each stage's time leaves out the stages entered inside it.
class TStageClock {
public:
    void Start()
    {
        fClock.start();
        fMark = 0;
    }
    void Enter(EStage aStage)
    {
        Charge();
        fStack.push_back(aStage);
    }
    void Leave()
    {
        Charge();
        fStack.pop_back();
    }
    qint64 Ns[esStageCount] = {};

private:
    void Charge()
    {
        const qint64 now = fClock.nsecsElapsed();
        Ns[fStack.back()] += now - fMark;
        fMark = now;
    }
    QElapsedTimer fClock;
    qint64 fMark = 0;
    std::vector<EStage> fStack{esOther};
};

TStageClock gStages;
bool gTiming = false;

class TStage {
public:
    explicit TStage(EStage aStage) : fbOn(gTiming)
    {
        if (fbOn)
            gStages.Enter(aStage);
    }
    ~TStage()
    {
        if (fbOn)
            gStages.Leave();
    }
    TStage(const TStage&) = delete;
    TStage& operator=(const TStage&) = delete;

private:
    bool fbOn;
};

// Times the socket notifications and the paints of every widget.
class TBenchApplication final : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* aReceiver, QEvent* aEvent) override
    {
        switch (aEvent->type()) {
        case QEvent::SockAct: {
            TStage stage(esRead);
            return QApplication::notify(aReceiver, aEvent);
        }
        case QEvent::Paint: {
            TStage stage(esPaint);
            return QApplication::notify(aReceiver, aEvent);
        }
        default:
            return QApplication::notify(aReceiver, aEvent);
        }
    }
};

// Passes everything to a real monitor and counts the received bytes it
// was given. The distribution begins the hex, ANSI and text monitor in
// this order and ends them the other way round: between the text
// monitor's brackets lies the per-byte loop.
class TCountedMonitor final : public TCountingMonitor {
public:
    TCountedMonitor(TfrmMonitor& aMonitor, bool bInnermost, int iCharsPerByte = 1)
        : TCountingMonitor(aMonitor, iCharsPerByte), fbInnermost(bInnermost)
    {
    }
    void BeginUpdate(int iNewTextLength) override
    {
        {
            TStage stage(esWrite);
            fMonitor.BeginUpdate(iNewTextLength);
        }
        if (fbInnermost) {
            ++Passes;
            fAdd.emplace(esAdd);
        }
    }
    void EndUpdate() override
    {
        fAdd.reset();
        TStage stage(esWrite);
        fMonitor.EndUpdate();
    }
    int Passes = 0;

private:
    bool fbInnermost;
    std::optional<TStage> fAdd;
};

class TCheckingFrameMonitor final : public IFrameMonitor {
public:
    bool IsVisible() const override { return true; }
    void Data(const QByteArray& msData) override
    {
        TStage stage(esCheck);
        LargestPass = qMax<qint64>(LargestPass, msData.size() / PortDataItems::cItemSize);
        const char* p = msData.constData();
        const char* end = p + (msData.size() - msData.size() % PortDataItems::cItemSize);
        for (; p < end; p += PortDataItems::cItemSize) {
            const TPortItem item = PortDataItems::DecodeItem(p);
            if (item.Tag != pitReceived)
                continue;
            if (item.Byte != PatternByte(Bytes))
                ++Mismatches;
            ++Bytes;
        }
    }
    qint64 Bytes = 0;
    qint64 Mismatches = 0;
    qint64 LargestPass = 0;
};

// A listening socket on 127.0.0.1 whose first client gets the whole stream.
class TSender {
public:
    TSender()
    {
        fListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fListen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fListen, 1);
        socklen_t length = sizeof a;
        ::getsockname(fListen, reinterpret_cast<sockaddr*>(&a), &length);
        Port = ntohs(a.sin_port);
        fThread = std::thread([this] { Run(); });
    }
    ~TSender()
    {
        fThread.join();
        ::close(fListen);
    }
    quint16 Port = 0;

private:
    void Run()
    {
        const int client = ::accept(fListen, nullptr, nullptr);
        if (client < 0)
            return;
        QByteArray chunk(cChunk, Qt::Uninitialized);
        for (qint64 sent = 0; sent < cStreamSize;) {
            const int size = int(qMin<qint64>(cChunk, cStreamSize - sent));
            for (int i = 0; i < size; ++i)
                chunk[i] = char(PatternByte(sent + i));
            for (int done = 0; done < size;) {
                const ssize_t n = ::send(client, chunk.constData() + done, size_t(size - done), MSG_NOSIGNAL);
                if (n <= 0) {
                    ::close(client);
                    return;
                }
                done += int(n);
            }
            sent += size;
        }
        ::close(client);
    }

    int fListen = -1;
    std::thread fThread;
};

// The bytes of a monitor's log that break the order the stream gives:
// aCharsPerByte per stream byte, each byte's text the same every period
// (the hex monitor's: its hex text).
qint64 LogErrors(const QString& aFile, int aCharsPerByte, bool bHex)
{
    QFile f(aFile);
    if (!f.open(QIODevice::ReadOnly))
        return cStreamSize;
    const qint64 expected = cStreamSize * aCharsPerByte;
    qint64 errors = qAbs(f.size() - expected);
    QByteArray period;
    qint64 n = 0;
    while (!f.atEnd()) {
        const QByteArray chunk = f.read(1 << 20);
        for (char c : chunk) {
            const qint64 byte = n / aCharsPerByte;
            const int at = int(n % aCharsPerByte);
            char want;
            if (bHex) {
                const char* digits = "0123456789ABCDEF";
                const quint8 b = PatternByte(byte);
                want = at == 0 ? digits[b >> 4] : at == 1 ? digits[b & 15] : ' ';
            } else if (byte < cBenchPeriod) {
                period += c;
                want = c;
            } else {
                want = period.at(int(n % cBenchPeriod));
            }
            errors += c != want;
            ++n;
        }
    }
    return errors;
}

// CPU time of this thread.
qint64 ThreadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void BM_TcpClientIntoMonitors(benchmark::State& state)
{
    qint64 lost = 0;
    double seconds = 0;
    qint64 cpuNs = 0;
    int passes = 0;
    qint64 largestPass = 0;
    qint64 chars[3] = {};
    int trimmed = 0;
    double gapMs = 0;
    double rssAfter = 0;
    double rssTrimmed = 0;
    gStages = TStageClock();
    const bool bLogging = state.range(0) != 0;
    const EBenchContent content = state.range(1) != 0 ? ebcRandom : ebcText;
    gPeriod = BenchPeriod(content);
    qint64 logErrors = 0;
    QString placement;
    for (auto _ : state) {
        // The main window first: it opens a new project.
        TBenchMainWindow windows;
        placement = windows.Placement();
        TSender sender;
        TSetting::Instance().SetTcpCsAddress(QStringLiteral("127.0.0.1"));
        TSetting::Instance().SetTcpCsPort(sender.Port);
        TfrmPortTcpC port;
        port.LoadSettings();

        if (bLogging)
            for (TfrmMonitor* monitor : windows.Monitors)
                monitor->acMonLogging->trigger();
        TCountedMonitor text(*windows.Monitors[0], true);
        TCountedMonitor ansi(*windows.Monitors[1], false);
        TCountedMonitor hex(*windows.Monitors[2], false, 3);
        TCheckingFrameMonitor frames;
        TDataDistribution distribution;
        distribution.SetPort(&port.Transport());
        distribution.SetMonitors(&text, &ansi, &hex);
        distribution.SetFrameMonitor(&frames);
        TThreadDataDistributor distributor(distribution);
        distributor.SetWaitTime(100);

        TGuiGapMeter gap;
        QElapsedTimer clock;
        clock.start();
        gap.Start();
        const qint64 cpu0 = ThreadCpuNs();
        gStages.Start();
        gTiming = true;
        distributor.Start();
        port.OpenAndConnect(true);
        // Until the sender is done and the distribution has handed out all
        // (or the port has closed having lost some).
        const auto receiving = [&] {
            return (frames.Bytes < cStreamSize && port.Status() != -1) || port.Status() == 1;
        };
        while (receiving() && clock.elapsed() < 600000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        while ((port.ReceiveBufferSize() > 0 || distribution.MoreWaiting()) && clock.elapsed() < 600000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // The last pass is on the screen.
        QCoreApplication::processEvents();
        gStages.Enter(esOther);
        gTiming = false;
        const double elapsed = double(clock.nsecsElapsed()) / 1e9;
        cpuNs += ThreadCpuNs() - cpu0;
        gap.Stop();
        gapMs = qMax(gapMs, gap.MaxGapMs());
        port.OpenAndConnect(false);
        ReadMemoryAfterIdle(rssAfter, rssTrimmed);
        distributor.Terminate();

        state.SetIterationTime(elapsed);
        seconds += elapsed;
        passes += text.Passes;
        largestPass = qMax(largestPass, frames.LargestPass);
        lost += cStreamSize - frames.Bytes + frames.Mismatches;
        for (const TCountedMonitor* monitor : {&text, &ansi, &hex})
            lost += cStreamSize - monitor->Bytes;
        for (int i = 0; i < 3; ++i) {
            chars[i] = windows.Monitors[i]->RichEdit->CharacterCount();
            trimmed += windows.Monitors[i]->RichEdit->LineCountOffset() > 0;
        }
        if (bLogging)
            for (int i = 0; i < 3; ++i)
                logErrors += LogErrors(windows.Monitors[i]->LogFileName(), i == 2 ? 3 : 1, i == 2);
    }
    state.counters["logging"] = bLogging;
    state.counters["log_errors"] = double(logErrors);
    const double megabytes = double(cStreamSize) * double(state.iterations()) / (1024.0 * 1024.0);
    state.counters["MB/s"] = megabytes / seconds;
    state.counters["lost_bytes"] = double(lost);
    state.counters["passes"] = double(passes) / double(state.iterations());
    // The most received bytes one pass handed out, and what it cost.
    state.counters["largest_pass_MB"] = double(largestPass) / (1024.0 * 1024.0);
    state.counters["peak_rss_MiB"] = ResidentMiB("VmHWM");
    state.counters["rss_after_3s_MiB"] = rssAfter;
    state.counters["rss_trimmed_MiB"] = rssTrimmed;
    state.counters["gui_gap_max_ms"] = gapMs;
    // How busy the GUI thread was, and with what.
    state.counters["cpu_%"] = 100.0 * double(cpuNs) / (seconds * 1e9);
    qint64 total = 0;
    for (qint64 ns : gStages.Ns)
        total += ns;
    for (int i = 0; i < esStageCount; ++i)
        state.counters[std::string(cStageNames[i]) + "_%"] = 100.0 * double(gStages.Ns[i]) / double(qMax<qint64>(total, 1));
    // Each monitor shows text at the end and has been cut to its limit.
    state.counters["text_chars"] = double(chars[0]);
    state.counters["ansi_chars"] = double(chars[1]);
    state.counters["hex_chars"] = double(chars[2]);
    state.counters["trimmed_monitors"] = double(trimmed) / double(state.iterations());
    state.SetBytesProcessed(cStreamSize * state.iterations());
    state.SetLabel(std::string(BenchContentName(content)) + "; " + placement.toStdString());
}

BENCHMARK(BM_TcpClientIntoMonitors)
    ->ArgNames({"logging", "random"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    KeepFreedMemory();   // as the program does
    QTemporaryDir config;   // the user options
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    // The benchmark's own arguments go first: the main window takes what
    // is left for a project file.
    benchmark::Initialize(&argc, argv);
    TBenchApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
