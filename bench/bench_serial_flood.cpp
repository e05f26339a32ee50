// A flood of short lines on a serial line: 20 MB of two-byte lines ("a\n",
// "b\n", ...) written into a pseudo-terminal's master as fast as it takes
// them, the serial kind reading the slave, and the data distribution
// (a pause of 100 ms between passes) feeding the three visible monitors and
// a checking frame monitor. Reports MB/s, the longest the GUI thread was held (gaps of
// a 10 ms timer), the resident memory at its peak, 3 s after the run and
// after handing every free page back, and the bytes lost: received bytes
// that never reached a monitor or the frame check, or came out of order.
#include "BenchMain.h"
#include "BenchGauges.h"
#include "BenchMonitors.h"
#include "core/PortDataItems.h"
#include "ports/SerialTransport.h"
#include "shell/DataDistribution.h"

#include <QApplication>
#include <QSettings>

#include <benchmark/benchmark.h>

#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr qint64 cTotal = 20LL * 1000 * 1000;
constexpr int cCom = 91;

// The byte at stream offset n: a letter that changes with every line.
char FloodByte(qint64 n)
{
    return n % 2 ? '\n' : char('a' + (n / 2) % 26);
}

class TFloodCheck final : public IFrameMonitor {
public:
    bool IsVisible() const override { return true; }
    void Data(const QByteArray& msData) override
    {
        const char* p = msData.constData();
        const char* end = p + (msData.size() - msData.size() % PortDataItems::cItemSize);
        for (; p < end; p += PortDataItems::cItemSize) {
            const TPortItem item = PortDataItems::DecodeItem(p);
            if (item.Tag != pitReceived)
                continue;
            Mismatches += char(item.Byte) != FloodByte(Bytes);
            ++Bytes;
        }
    }
    qint64 Bytes = 0;
    qint64 Mismatches = 0;
};

void BM_SerialFloodIntoMonitors(benchmark::State& state)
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

    double seconds = 0;
    qint64 lost = 0;
    double gapMs = 0;
    double rssAfter = 0;
    double rssTrimmed = 0;
    for (auto _ : state) {
        TBenchMonitors windows;
        TCountingMonitor text(*windows.Monitors[0]);
        TCountingMonitor ansi(*windows.Monitors[1]);
        TCountingMonitor hex(*windows.Monitors[2], 3);
        TFloodCheck check;
        TSerialTransport port;
        port.Settings().Port = cCom;
        port.Settings().Baudrate = 115200;
        TDataDistribution distribution;
        distribution.SetPort(&port);
        distribution.SetMonitors(&text, &ansi, &hex);
        distribution.SetFrameMonitor(&check);
        TThreadDataDistributor distributor(distribution);
        distributor.SetWaitTime(100);
        if (!port.Open().isEmpty()) {
            state.SkipWithError("port did not open");
            break;
        }

        TGuiGapMeter gap;
        QElapsedTimer clock;
        clock.start();
        gap.Start();
        distributor.Start();
        std::thread peer([master] {
            QByteArray chunk(64 * 1024, Qt::Uninitialized);
            for (qint64 sent = 0; sent < cTotal;) {
                const int size = int(qMin<qint64>(chunk.size(), cTotal - sent));
                for (int i = 0; i < size; ++i)
                    chunk[i] = FloodByte(sent + i);
                for (int done = 0; done < size;) {
                    const ssize_t w = write(master, chunk.constData() + done, size_t(size - done));
                    if (w > 0)
                        done += int(w);
                    else if (errno != EINTR && errno != EAGAIN)
                        return;
                }
                sent += size;
            }
        });
        // Until every monitor has had every byte, or nothing comes any more.
        qint64 seen = -1;
        QElapsedTimer still;
        still.start();
        while (text.Bytes < cTotal || ansi.Bytes < cTotal || hex.Bytes < cTotal) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            if (text.Bytes != seen) {
                seen = text.Bytes;
                still.restart();
            } else if (still.elapsed() > 10000) {
                break;
            }
        }
        QCoreApplication::processEvents();
        const double elapsed = double(clock.nsecsElapsed()) / 1e9;
        gap.Stop();
        peer.join();
        port.Close();
        ReadMemoryAfterIdle(rssAfter, rssTrimmed);
        distributor.Terminate();

        state.SetIterationTime(elapsed);
        seconds += elapsed;
        gapMs = qMax(gapMs, gap.MaxGapMs());
        lost += cTotal - check.Bytes + check.Mismatches;
        for (const TCountingMonitor* monitor : {&text, &ansi, &hex})
            lost += cTotal - monitor->Bytes;
    }
    close(master);
    close(slave);
    state.counters["MB/s"] = double(cTotal) * double(state.iterations()) / 1e6 / seconds;
    state.counters["lost_bytes"] = double(lost);
    state.counters["gui_gap_max_ms"] = gapMs;
    state.counters["peak_rss_MiB"] = ResidentMiB("VmHWM");
    state.counters["rss_after_3s_MiB"] = rssAfter;
    state.counters["rss_trimmed_MiB"] = rssTrimmed;
    state.SetBytesProcessed(cTotal * state.iterations());
}

BENCHMARK(BM_SerialFloodIntoMonitors)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunPortBenchmarks(argc, argv);
}
