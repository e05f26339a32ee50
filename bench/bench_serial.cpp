// Received serial data end to end: 64 MB written into a pseudo-terminal's
// master go through the serial worker (reads, items, hand-overs to the GUI
// thread) and are fetched as port data items every 100 ms, as the
// distribution does. Reports the rate and the CPU time per second of
// traffic (the whole process, the peer writing into the master included).
#include "core/PortDataItems.h"
#include "ports/ThreadSerial.h"

#include <QApplication>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr qint64 cTotal = 64LL * 1024 * 1024;
constexpr int cCom = 90;

double CpuSeconds(int aWho)
{
    rusage usage {};
    getrusage(aWho, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_SerialReceive(benchmark::State& state)
{
    int master = -1;
    int slave = -1;
    char name[128] = {};
    termios raw {};
    cfmakeraw(&raw);
    if (openpty(&master, &slave, name, &raw, nullptr) != 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "Kivaron", "Trovik3")
        .setValue(QStringLiteral("SerialDevices/COM%1").arg(cCom), QString::fromLocal8Bit(name));

    for (auto _ : state) {
        TThreadSerial worker;
        worker.Settings.Port = cCom;
        worker.Settings.Baudrate = 115200;
        worker.start();
        worker.Run();
        if (!worker.PortOpen()) {
            state.SkipWithError("port did not open");
            break;
        }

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
                intact &= item.Byte == quint8((items + i) * 7) && item.Tag == pitReceived;
            }
            items += n;
            if (items >= cTotal)
                loop.quit();
        });
        fetch.start(100);

        std::atomic<double> peerCpu {0};
        const double cpuBefore = CpuSeconds(RUSAGE_SELF);
        const auto start = std::chrono::steady_clock::now();
        std::thread peer([&] {
            QByteArray chunk(64 * 1024, Qt::Uninitialized);
            for (qint64 sent = 0; sent < cTotal;) {
                for (int i = 0; i < chunk.size(); ++i)
                    chunk[i] = char((sent + i) * 7);
                qsizetype done = 0;
                while (done < chunk.size()) {
                    const ssize_t w = write(master, chunk.constData() + done, size_t(chunk.size() - done));
                    if (w > 0)
                        done += w;
                    else if (errno != EINTR && errno != EAGAIN)
                        return;
                }
                sent += chunk.size();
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
        state.SetIterationTime(seconds);
        state.counters["MB_per_s"] = double(cTotal) / 1e6 / seconds;
        state.counters["cpu_cores"] = cpu / seconds;
        state.counters["cpu_cores_without_peer"] = (cpu - peerCpu) / seconds;
    }
    state.SetBytesProcessed(state.iterations() * cTotal);
    close(master);
    close(slave);
}

BENCHMARK(BM_SerialReceive)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The device option goes into a private settings folder.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
