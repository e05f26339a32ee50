// The frame monitor under load, beside the three byte monitors: passes of
// 120,000 received bytes (a 12 Mbaud line for 100 ms) of back-to-back
// small frames (a preamble, a start byte, a length, 1 to 3 data bytes and a
// checksum), every window open at 800 x 600 on the offscreen platform.
// A pass is timed from the distribution to the end of the repaint that
// follows it, as this thread's CPU time; the frame monitor's own share and
// the frames it decodes per second of it are reported too.
//
// Usage: bench_framemon [passes]    e.g. bench_framemon 100
#include "core/PortDataItems.h"
#include "core/Settings.h"
#include "platform/Heap.h"
#include "shell/DataDistribution.h"
#include "views/formFrameMonitor.h"
#include "views/RichEditEx.h"
#include "views/formMonitor.h"

#include <QApplication>
#include <QMainWindow>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int cBytesPerPass = 120000;

const char* const cDefinition =
    "FrameField.Junk(Junk, 256)\r\nFormat(Junk, Hex)\r\n"
    "FrameField.Preamble(Pre, 1)\r\nValue=FF\r\nFormat(Pre, Hex)\r\n"
    "FrameField.Static(Start, 1)\r\nValue=02\r\nFormat(Start, Hex)\r\n"
    "FrameField.Length(Len, 1, DBE)\r\nMax=32\r\nOffset=1\r\nFormat(Len, DBE)\r\n"
    "FrameField.Data(Payload, 0)\r\nFormat(Payload, Hex)\r\n"
    "FrameField.Checksum(CS, ByteSum)\r\nRx.EndOffset=-1\r\nFormat(CS, Hex)\r\n";

qint64 ThreadCpuUs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// A pass of whole frames, and how many frames it holds.
QByteArray MakePass(int aPass, int& aFrames)
{
    QByteArray items;
    items.reserve(PortDataItems::cItemSize * cBytesPerPass);
    aFrames = 0;
    int n = aPass * 7919;
    while (true) {
        const int length = 1 + n % 3;
        if (items.size() / PortDataItems::cItemSize + 4 + length > cBytesPerPass)
            break;
        QByteArray frame("\xFF\x02", 2);
        frame.append(char(length));
        quint8 sum = quint8(0x02 + length);
        for (int i = 0; i < length; ++i) {
            const quint8 b = quint8(0x30 + (n + i) % 64);
            frame.append(char(b));
            sum += b;
        }
        frame.append(char(quint8(0xFF - sum)));
        for (const char c : frame)
            PortDataItems::AppendItem(items, pitReceived, quint8(c));
        ++aFrames;
        ++n;
    }
    return items;
}

// Times the frame monitor's share of a pass.
class TTimedFrameMonitor final : public IFrameMonitor {
public:
    explicit TTimedFrameMonitor(TfrmFrameMonitor& aMonitor) : fMonitor(aMonitor) {}
    bool IsVisible() const override { return fMonitor.IsVisible(); }
    void Data(const QByteArray& msData) override
    {
        const qint64 t0 = ThreadCpuUs();
        fMonitor.Data(msData);
        LastUs = ThreadCpuUs() - t0;
    }
    qint64 LastUs = 0;

private:
    TfrmFrameMonitor& fMonitor;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    KeepFreedMemory();   // as the program does
    QApplication app(argc, argv);
    const int passes = argc > 1 ? std::max(2, atoi(argv[1])) : 100;

    std::vector<std::unique_ptr<QMainWindow>> hosts;
    const auto host = [&](QWidget* aWindow) {
        hosts.push_back(std::make_unique<QMainWindow>());
        hosts.back()->setCentralWidget(aWindow);
        hosts.back()->resize(800, 600);
        hosts.back()->show();
    };
    TfrmMonitor* monitors[3];
    const char* titles[3] = {"Text Monitor", "ANSI Monitor", "Hex Monitor"};
    for (int i = 0; i < 3; ++i) {
        monitors[i] = new TfrmMonitor(nullptr);
        monitors[i]->SetTitle(QString::fromLatin1(titles[i]));
        monitors[i]->SetRxColor(clBlue);
        monitors[i]->SetTxColor(clRed);
        monitors[i]->SetHexMode(i == 2);
        host(monitors[i]);
    }
    auto* frameMonitor = new TfrmFrameMonitor(nullptr);
    host(frameMonitor);
    TSetting::Instance().SetFrameMonConfig(QString::fromLatin1(cDefinition));
    frameMonitor->LoadSettings();
    if (!frameMonitor->Defined()) {
        std::printf("the definition did not apply\n");
        return 1;
    }
    QApplication::processEvents();

    TTimedFrameMonitor timed(*frameMonitor);
    TDataDistribution dist;
    dist.SetMonitors(monitors[0], monitors[1], monitors[2]);
    dist.SetFrameMonitor(&timed);

    int frames[2] = {};
    const QByteArray data[2] = {MakePass(0, frames[0]), MakePass(1, frames[1])};
    qint64 worstCpu = 0, worstFrameCpu = 0, totalCpu = 0, totalFrameCpu = 0;
    long long totalFrames = 0;
    // The five slowest passes: whole pass, the frame monitor's share (in µs)
    // and how many byte monitors trimmed their text in it.
    struct TSlow {
        qint64 Cpu;
        qint64 FrameCpu;
        int Trims;
        int Pass;
        bool operator>(const TSlow& o) const { return Cpu > o.Cpu; }
    };
    std::vector<TSlow> slowest;
    int offsets[3] = {};
    for (int p = 0; p < passes; ++p) {
        const qint64 cpu0 = ThreadCpuUs();
        dist.Distribute(data[p % 2]);
        QApplication::processEvents();
        const qint64 cpu = ThreadCpuUs() - cpu0;
        int trims = 0;
        for (int i = 0; i < 3; ++i) {
            const int offset = monitors[i]->RichEdit->LineCountOffset();
            trims += offset != offsets[i];
            offsets[i] = offset;
        }
        worstCpu = std::max(worstCpu, cpu);
        worstFrameCpu = std::max(worstFrameCpu, timed.LastUs);
        totalCpu += cpu;
        totalFrameCpu += timed.LastUs;
        totalFrames += frames[p % 2];
        slowest.push_back({cpu, timed.LastUs, trims, p});
        std::sort(slowest.begin(), slowest.end(), std::greater<>());
        if (slowest.size() > 5)
            slowest.pop_back();
    }
    const int rows = frameMonitor->Model->rowCount();

    std::printf("frame monitor: %d passes of %d bytes (%d frames each), with the 3 byte monitors, all 800x600, "
                "offscreen\n", passes, cBytesPerPass, frames[0]);
    std::printf("worst pass %.1f ms GUI-thread CPU (mean %.1f ms); frame monitor worst %.1f ms (mean %.1f ms)\n",
                worstCpu / 1000.0, totalCpu / 1000.0 / passes, worstFrameCpu / 1000.0,
                totalFrameCpu / 1000.0 / passes);
    std::printf("frames decoded: %.0f per second of the frame monitor's CPU time; %.0f per second of the whole "
                "pass; grid rows at the end: %d\n",
                totalFrames / (std::max<qint64>(1, totalFrameCpu) / 1e6),
                totalFrames / (std::max<qint64>(1, totalCpu) / 1e6), rows);
    std::printf("slowest passes (frame monitor's share, byte monitors trimmed):");
    for (const TSlow& t : slowest)
        std::printf(" #%d %.1f ms (%.1f ms, %d);", t.Pass, t.Cpu / 1000.0, t.FrameCpu / 1000.0, t.Trims);
    std::printf("\n");
    return 0;
}
