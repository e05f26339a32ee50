// Serial data end to end through the serial worker and a pseudo-terminal.
// Receive: 64 MB written into the master as fast as the line takes them go
// through the worker (reads, items, hand-overs to the GUI thread) and are
// fetched as port data items every 100 ms, as the distribution does; once
// with nothing to send, once while a 4 MB text waits to be sent on a line
// that takes nothing (the peer reads nothing: the line is full). Send:
// one 10 MB text, as a File command queues it, goes out through the worker
// and is read and checked byte by byte on the master. All report the rate
// and the CPU time per second of traffic (the whole process, the peer
// included).
#include "BenchMain.h"
#include "core/PortDataItems.h"
#include "ports/ThreadSerial.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSettings>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <thread>
#include <utility>
#include <unistd.h>

namespace {

constexpr qint64 cTotal = 64LL * 1024 * 1024;
constexpr qint64 cSendTotal = 10LL * 1024 * 1024;
// The text that waits to be sent while the receive benchmark runs.
constexpr int cWaitingText = 4 * 1024 * 1024;
constexpr int cCom = 90;

double CpuSeconds(int aWho)
{
    rusage usage {};
    getrusage(aWho, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A raw pseudo-terminal whose slave is the device of COM<cCom>; the
// benchmark plays the peer on the master.
struct TPtyLine {
    TPtyLine()
    {
        char name[128] = {};
        termios raw {};
        cfmakeraw(&raw);
        if (openpty(&Master, &Slave, name, &raw, nullptr) != 0)
            return;
        QSettings(QSettings::NativeFormat, QSettings::UserScope, "Kivaron", "Trovik3")
            .setValue(QStringLiteral("SerialDevices/COM%1").arg(cCom), QString::fromLocal8Bit(name));
    }
    ~TPtyLine()
    {
        if (Master >= 0)
            close(Master);
        if (Slave >= 0)
            close(Slave);
    }
    int Master = -1;
    int Slave = -1;
};

// Writes into the slave until the line takes nothing more, as a peer that
// reads nothing leaves it. False when it never filled up.
bool FillLine(int aSlave)
{
    fcntl(aSlave, F_SETFL, fcntl(aSlave, F_GETFL) | O_NONBLOCK);
    const QByteArray block(4096, 'f');
    // The pty moves what it took on to the master's side a little later,
    // which makes room again until that side is full too.
    for (int round = 0; round < 1000; ++round) {
        while (write(aSlave, block.constData(), size_t(block.size())) > 0) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (write(aSlave, block.constData(), 1) < 0 && errno == EAGAIN)
            return true;
    }
    return false;
}

// Starts aWorker on COM<cCom>; False (the benchmark skipped) when the port
// did not open.
bool StartWorker(TThreadSerial& aWorker, benchmark::State& state)
{
    aWorker.Settings.Port = cCom;
    aWorker.Settings.Baudrate = 115200;
    aWorker.start();
    aWorker.Run();
    if (aWorker.PortOpen())
        return true;
    state.SkipWithError("port did not open");
    return false;
}

void CpuCounters(benchmark::State& state, double aSeconds, double aCpu, double aPeerCpu)
{
    state.SetIterationTime(aSeconds);
    state.counters["cpu_cores"] = aCpu / aSeconds;
    state.counters["cpu_cores_without_peer"] = (aCpu - aPeerCpu) / aSeconds;
}

// The receive benchmark; aSendWaits: a text waits to be sent meanwhile.
void ReceiveRate(benchmark::State& state, bool aSendWaits)
{
    TPtyLine pty;
    if (pty.Master < 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    const int master = pty.Master;
    const QByteArray text(cWaitingText, 's');
    if (aSendWaits && !FillLine(pty.Slave)) {
        state.SkipWithError("the line never filled up");
        return;
    }

    qint64 sent = 0;
    for (auto _ : state) {
        TThreadSerial worker;
        if (!StartWorker(worker, state))
            break;
        if (aSendWaits)
            worker.AppendToSendQueue(text);

        qint64 items = 0;
        bool intact = true;
        QEventLoop loop;
        QTimer fetch;
        QObject::connect(&fetch, &QTimer::timeout, [&] {
            QByteArray data;
            data.swap(worker.Buffer());
            const char* p = data.constData();
            const qsizetype n = data.size() / PortDataItems::cItemSize;
            for (qsizetype i = 0; i < n; ++i) {
                const TPortItem item = PortDataItems::DecodeItem(p + PortDataItems::cItemSize * i);
                if (item.Tag == pitSent && aSendWaits) {
                    ++sent;
                    continue;
                }
                intact &= item.Byte == quint8(items * 7) && item.Tag == pitReceived;
                ++items;
            }
            if (items >= cTotal)
                loop.quit();
        });
        fetch.start(100);

        std::atomic<double> peerCpu {0};
        const double cpuBefore = CpuSeconds(RUSAGE_SELF);
        const auto start = std::chrono::steady_clock::now();
        std::thread peer([&] {
            QByteArray chunk(64 * 1024, Qt::Uninitialized);
            for (qint64 written = 0; written < cTotal;) {
                for (int i = 0; i < chunk.size(); ++i)
                    chunk[i] = char((written + i) * 7);
                qsizetype done = 0;
                while (done < chunk.size()) {
                    const ssize_t w = write(master, chunk.constData() + done, size_t(chunk.size() - done));
                    if (w > 0)
                        done += w;
                    else if (errno != EINTR && errno != EAGAIN)
                        return;
                }
                written += chunk.size();
            }
            peerCpu = CpuSeconds(RUSAGE_THREAD);
        });
        loop.exec();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = CpuSeconds(RUSAGE_SELF) - cpuBefore;
        peer.join();
        worker.Stop();

        if (!intact)
            state.SkipWithError("items differ from the bytes sent");
        else if (aSendWaits && sent >= text.size())
            state.SkipWithError("the line took the whole text: no send waited");
        CpuCounters(state, seconds, cpu, peerCpu);
        state.counters["MB_per_s"] = double(cTotal) / 1e6 / seconds;
    }
    if (aSendWaits)
        state.counters["sent_bytes"] = double(sent) / double(qMax<qint64>(1, state.iterations()));
    state.SetBytesProcessed(state.iterations() * cTotal);
}

void BM_SerialReceive(benchmark::State& state)
{
    ReceiveRate(state, false);
}

BENCHMARK(BM_SerialReceive)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SerialReceiveWhileASendWaits(benchmark::State& state)
{
    ReceiveRate(state, true);
}

BENCHMARK(BM_SerialReceiveWhileASendWaits)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SerialSend(benchmark::State& state)
{
    TPtyLine pty;
    if (pty.Master < 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    const int master = pty.Master;
    QByteArray text(cSendTotal, Qt::Uninitialized);
    for (qint64 i = 0; i < cSendTotal; ++i)
        text[i] = char(i * 13 + i / 251);

    for (auto _ : state) {
        TThreadSerial worker;
        if (!StartWorker(worker, state))
            break;

        // The peer reads the master and compares as the bytes come.
        std::atomic<qint64> received {0};
        std::atomic<bool> intact {true};
        std::atomic<bool> quit {false};
        std::atomic<double> peerCpu {0};
        QEventLoop loop;
        std::thread peer([&] {
            QByteArray buffer(64 * 1024, Qt::Uninitialized);
            qint64 at = 0;
            while (at < cSendTotal && !quit) {
                pollfd p {master, POLLIN, 0};
                if (poll(&p, 1, 100) <= 0)
                    continue;
                const ssize_t n = read(master, buffer.data(), size_t(buffer.size()));
                if (n <= 0)
                    continue;
                if (at + n > cSendTotal || memcmp(buffer.constData(), text.constData() + at, size_t(n)) != 0)
                    intact = false;
                at += n;
                received = at;
            }
            peerCpu = CpuSeconds(RUSAGE_THREAD);
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        // The hand-over after the last piece brings the sent items.
        QByteArray items;
        QTimer fetch;
        QObject::connect(&fetch, &QTimer::timeout, [&] { items.append(std::exchange(worker.Buffer(), {})); });
        fetch.start(100);
        // Stuck: give up after five minutes.
        QTimer::singleShot(300000, &loop, [&] { quit = true; });

        const double cpuBefore = CpuSeconds(RUSAGE_SELF);
        const auto start = std::chrono::steady_clock::now();
        worker.AppendToSendQueue(text);
        loop.exec();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = CpuSeconds(RUSAGE_SELF) - cpuBefore;
        peer.join();
        // The last hand-over follows the last write at once.
        QDeadlineTimer handOver(2000);
        while (items.size() < 2 * cSendTotal && !handOver.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            items.append(std::exchange(worker.Buffer(), {}));
        }
        worker.Stop();

        QByteArray expected;
        PortDataItems::AppendBytes(expected, pitSent, text);
        if (received != cSendTotal || !intact)
            state.SkipWithError("the line did not carry the text byte for byte");
        else if (items != expected)
            state.SkipWithError("the sent items differ from the text");
        CpuCounters(state, seconds, cpu, peerCpu);
        state.counters["KB_per_s"] = double(cSendTotal) / 1024 / seconds;
    }
    state.SetBytesProcessed(state.iterations() * cSendTotal);
}

BENCHMARK(BM_SerialSend)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunPortBenchmarks(argc, argv);
}
