// The GUI thread's time for closing the UDP kind while the socket's reader
// waits for room and the system's receive buffer is full of datagrams of
// the given size, which the close reads in: with the display stopped (all
// taken in) and running (within its 64 MiB bound). The close's own fetch of
// the items is timed with it. With a peer that keeps sending meanwhile, the
// close reads no more than the buffer held when it began.
//
// Reports the datagrams waiting at the close and the bytes it took in.
#include "BenchMain.h"
#include "BenchUdp.h"
#include "core/PortDataItems.h"
#include "core/Settings.h"
#include "ports/formPortUdp.h"

#include <QThread>
#include <atomic>
#include <thread>

#include <arpa/inet.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

quint32 MemoryInfo(int aFd, int aVariable)
{
    quint32 memory[SK_MEMINFO_VARS] = {};
    socklen_t length = sizeof memory;
    ::getsockopt(aFd, SOL_SOCKET, SO_MEMINFO, memory, &length);
    return memory[aVariable];
}

// Sends datagrams of aSize to 127.0.0.1:aPort until the system drops one
// for aListener (its buffer is full), or while aKeepGoing holds.
int Fill(int aListener, quint16 aPort, int aSize, const std::atomic<bool>* aKeepGoing = nullptr)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(aPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const QByteArray datagram(aSize, 'x');
    const quint32 drops = MemoryInfo(aListener, SK_MEMINFO_DROPS);
    int sent = 0;
    while (aKeepGoing ? aKeepGoing->load() : MemoryInfo(aListener, SK_MEMINFO_DROPS) == drops) {
        ::sendto(fd, datagram.constData(), size_t(aSize), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        ++sent;
    }
    ::close(fd);
    return sent;
}

// Arguments: the datagram's size, the display running, a peer that keeps
// sending through the close.
void BM_UdpCloseWithAFullSystemBuffer(benchmark::State& state)
{
    const int size = int(state.range(0));
    const bool running = state.range(1) != 0;
    const bool flood = state.range(2) != 0;
    TSetting& settings = TSetting::Instance();
    settings.SetUdpTargetAddress(QStringLiteral("127.0.0.1"));
    settings.SetUdpTargetPort(1);
    settings.SetUdpSourceInfo(esiNever);
    settings.SetUdpTagAfterRx(QString());
    qint64 waiting = 0;
    qint64 taken = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const quint16 listening = FreeUdpPort();
        settings.SetUdpListeningPort(listening);
        TfrmPortUdp port;
        port.LoadSettings();
        port.Transport().SetPendingLimit(64 * 1024 * 1024);
        port.Transport().SetDisplayRunning(running);
        port.OpenAndConnect(true);
        if (!port.Udp()) {
            state.SkipWithError("the port did not open");
            return;
        }
        const int fd = port.Udp()->Socket_Handle();
        port.Udp()->SetReadQueueLimit(1);
        Fill(fd, listening, size);
        while (port.Udp()->Held() == 0)
            QThread::yieldCurrentThread();
        Fill(fd, listening, size);
        waiting += MemoryInfo(fd, SK_MEMINFO_RMEM_ALLOC);
        std::atomic<bool> keepGoing{flood};
        std::thread peer;
        if (flood)
            peer = std::thread([&] { Fill(fd, listening, size, &keepGoing); });
        state.ResumeTiming();

        port.OpenAndConnect(false);
        QByteArray items;
        port.Received(items);

        state.PauseTiming();
        keepGoing = false;
        if (peer.joinable())
            peer.join();
        taken += items.size() / PortDataItems::cItemSize;
        state.ResumeTiming();
    }
    state.counters["buffer_bytes"] = benchmark::Counter(double(waiting), benchmark::Counter::kAvgIterations);
    state.counters["items_taken"] = benchmark::Counter(double(taken), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_UdpCloseWithAFullSystemBuffer)
    ->ArgsProduct({{16, 1400}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return RunPortBenchmarks(argc, argv);
}
