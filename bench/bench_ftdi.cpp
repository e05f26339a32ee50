// 64 MiB injected at full rate through the stand-in driver library into the
// FTDI transport, while a 10 ms timer on the GUI thread takes the port's
// items as the data distribution does. Reports the rate at which the bytes
// reached the items, and the CPU time the process used meanwhile.
//
// Usage: bench_ftdi [MiB]
#include "platform/D2xxLibrary.h"
#include "ports/FtdiTransport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <dlfcn.h>
#include <thread>

namespace {

template <class F>
F Symbol(void* aLib, const char* aName)
{
    return reinterpret_cast<F>(dlsym(aLib, aName));
}

double CpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint64 total = qint64(argc > 1 ? atoi(argv[1]) : 64) << 20;

    void* lib = dlopen(D2XX_STANDIN, RTLD_NOW | RTLD_GLOBAL);
    if (!lib) {
        std::fprintf(stderr, "no stand-in library: %s\n", dlerror());
        return 1;
    }
    auto add = Symbol<int (*)(uint32_t, uint32_t, uint32_t, const char*, int, const char*)>(lib, "StandInAddDevice");
    auto inject = Symbol<void (*)(int, const void*, uint32_t)>(lib, "StandInInject");
    Symbol<void (*)()>(lib, "StandInReset")();
    const int device = add(5, 0x04036001, 21, "FTBENCH1", 8, "Bench");
    D2xx::TSources sources;
    sources.VendorLibrary = D2XX_STANDIN;
    TD2xxLibrary::Instance().SetSources(sources);

    TFtdiTransport port;
    port.Device().SetBaudrate(12000000);
    if (port.OpenDevice("FTBENCH1", D2xx::cOpenBySerialNumber) != eoOpened) {
        std::fprintf(stderr, "opening failed\n");
        return 1;
    }
    port.Open();

    qint64 received = 0;
    QElapsedTimer clock;
    QTimer take;
    QObject::connect(&take, &QTimer::timeout, [&] {
        QByteArray items;
        if (port.Received(items))
            received += items.size() / 2;
        if (received >= total)
            app.quit();
    });
    take.start(10);

    const double cpuStart = CpuSeconds();
    clock.start();
    std::thread injector([&] {
        const QByteArray chunk(64 * 1024, 'x');
        for (qint64 sent = 0; sent < total; sent += chunk.size())
            inject(device, chunk.constData(), uint32_t(chunk.size()));
    });
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    app.exec();
    const double seconds = clock.elapsed() / 1000.0;
    const double cpu = CpuSeconds() - cpuStart;
    injector.join();
    port.Close();

    std::printf("FTDI stand-in: %lld of %lld bytes reached the items in %.3f s: %.1f MB/s (CPU %.3f s, %.0f%% of one "
                "core)\n",
                static_cast<long long>(received), static_cast<long long>(total), seconds,
                double(received) / 1e6 / seconds, cpu, 100.0 * cpu / seconds);
    return received >= total ? 0 : 1;
}
