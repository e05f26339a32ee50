// 64 MB from a local TCP sender through the TCP client kind into the data
// distribution, which fetches the port's items every 100 ms and hands them
// to three counting monitors and a checking frame monitor. Reports the
// sustained MB/s and the bytes lost (the count that never reached the
// monitors, or arrived out of order).
#include "core/Settings.h"
#include "ports/formPortTcpClient.h"
#include "shell/DataDistribution.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr qint64 cStreamSize = 64LL * 1024 * 1024;
constexpr int cChunk = 64 * 1024;

// The byte at stream offset n; a prime period shows any gap.
quint8 PatternByte(qint64 n)
{
    return quint8(n % 251);
}

class TCountingMonitor final : public IMonitor {
public:
    void Add(const QString& aText, EDataGrade aGrade, TColor, TColor, TFontStyles, bool) override
    {
        if (aGrade == edgRxData) {
            ++Bytes;
            Chars += aText.size();
        }
    }
    void BeginUpdate(int) override {}
    void EndUpdate() override {}
    void Perform(EMonitorCommands) override {}
    qint64 Bytes = 0;
    qint64 Chars = 0;
};

class TCheckingFrameMonitor final : public IFrameMonitor {
public:
    bool IsVisible() const override { return true; }
    void Data(const QByteArray& msData) override
    {
        const auto* p = reinterpret_cast<const quint8*>(msData.constData());
        const auto* end = p + (msData.size() & ~qsizetype(1));
        for (; p < end; p += 2) {
            if (p[1] != 0x01)
                continue;
            if (p[0] != PatternByte(Bytes))
                ++Mismatches;
            ++Bytes;
        }
    }
    qint64 Bytes = 0;
    qint64 Mismatches = 0;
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

void BM_TcpClientIntoDistribution(benchmark::State& state)
{
    qint64 lost = 0;
    double seconds = 0;
    for (auto _ : state) {
        TSender sender;
        TSetting::Instance().SetTcpCsAddress(QStringLiteral("127.0.0.1"));
        TSetting::Instance().SetTcpCsPort(sender.Port);
        TfrmPortTcpC port;
        port.LoadSettings();

        TCountingMonitor text, ansi, hex;
        TCheckingFrameMonitor frames;
        TDataDistribution distribution;
        distribution.SetPort(&port);
        distribution.SetMonitors(&text, &ansi, &hex);
        distribution.SetFrameMonitor(&frames);
        TThreadDataDistributor distributor(distribution);
        distributor.SetWaitTime(100);

        QElapsedTimer clock;
        clock.start();
        distributor.Start();
        port.OpenAndConnect(true);
        // Until the sender is done and the distribution has handed out all.
        while ((frames.Bytes < cStreamSize || port.Status() == 1) && clock.elapsed() < 300000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        while (port.ReceiveBufferSize() > 0 && clock.elapsed() < 300000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const double elapsed = double(clock.nsecsElapsed()) / 1e9;
        distributor.Terminate();
        port.OpenAndConnect(false);

        state.SetIterationTime(elapsed);
        seconds += elapsed;
        lost += cStreamSize - frames.Bytes + frames.Mismatches;
        for (const TCountingMonitor* monitor : {&text, &ansi, &hex})
            lost += cStreamSize - monitor->Bytes;
    }
    const double megabytes = double(cStreamSize) * double(state.iterations()) / (1024.0 * 1024.0);
    state.counters["MB/s"] = megabytes / seconds;
    state.counters["lost_bytes"] = double(lost);
    state.SetBytesProcessed(cStreamSize * state.iterations());
}

BENCHMARK(BM_TcpClientIntoDistribution)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
