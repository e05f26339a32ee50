// The three byte monitors under load: distribution passes of 120,000
// received bytes (a 12 Mbaud line for 100 ms), each monitor open in a
// window of 800 x 600 on the offscreen platform.
//   (a) a byte stream without line breaks
//   (b) text with CR LF every 60 bytes
//   (c) received and sent bytes alternating, echo on
// A pass is timed from the distribution to the end of the repaint that
// follows it. Resident memory is read after every pass.
//
// Then (case m) a full monitor: the resident memory per shown character of
// a monitor filled with plain text and of one with a format per character
// (resident memory of the filled monitors minus the program with them
// empty), and the time to take its plain text, the text of 20 selected
// characters and a resize that cuts its rows anew.
//
// Usage: bench_monitors [passes] [cases]    e.g. bench_monitors 600 mab
#include "core/PortDataItems.h"
#include "ports/formPort.h"
#include "shell/DataDistribution.h"
#include "views/RichEditEx.h"
#include "views/formMonitor.h"
#include "BenchMemory.h"
#include "BenchMonitors.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

constexpr int cBytesPerPass = 120000;

// One pass of port data items.
QByteArray MakePass(char aCase, int aPass)
{
    QByteArray items;
    items.reserve(PortDataItems::cItemSize * cBytesPerPass);
    for (int i = 0; i < cBytesPerPass; ++i) {
        const int n = aPass * cBytesPerPass + i;
        quint8 b = 0;
        EPortItemTag tag = pitReceived;
        switch (aCase) {
        case 'a':
            b = quint8((n * 7) % 256);
            if (b == 0x0D || b == 0x0A)
                b = 0x20 + (b & 0x0F);
            break;
        case 'b':
            b = i % 60 == 58 ? 0x0D : i % 60 == 59 ? 0x0A : quint8(0x21 + (n * 13) % 94);
            break;
        default:
            b = quint8(0x21 + (n * 13) % 94);
            tag = i % 2 ? pitSent : pitReceived;
            break;
        }
        PortDataItems::AppendItem(items, tag, b);
    }
    return items;
}

struct TPassTime {
    qint64 Ms;
    qint64 CpuMs;
    qint64 DistributeMs;
    int Pass;
    bool Trimmed;
};

struct TResult {
    std::vector<TPassTime> Slowest;   // the five slowest passes
    qint64 WorstMs = 0;
    qint64 WorstCpuMs = 0;
    double MeanMs = 0;
    double MeanCpuMs = 0;
    qint64 WorstDistributeMs = 0;
    int FirstTrimPass = -1;      // all three monitors have been trimmed
    double RssStart = 0;   // mean over the first half of the last half of the passes
    double RssEnd = 0;     // mean over the second half of it
    double RssMin = 0;     // over the last half
    double RssMax = 0;
    int Chars[3] = {};
};

TResult RunCase(char aCase, int aPasses)
{
    TBenchMonitors bench;
    TfrmMonitor* const* monitors = bench.Monitors;

    TDataDistribution dist;
    dist.SetMonitors(monitors[0], monitors[1], monitors[2]);

    // Two prepared passes, used in turn, so that making them is not timed.
    const QByteArray passes[2] = {MakePass(aCase, 0), MakePass(aCase, 1)};
    TResult r;
    double total = 0;
    double totalCpu = 0;
    std::vector<double> rssByPass;
    int offsets[3] = {};
    for (int p = 0; p < aPasses; ++p) {
        QElapsedTimer t;
        t.start();
        const qint64 cpu0 = ThreadCpuUs();
        dist.Distribute(passes[p % 2]);
        const qint64 distributed = t.elapsed();
        QApplication::processEvents();
        const qint64 ms = t.elapsed();
        const qint64 cpuMs = (ThreadCpuUs() - cpu0) / 1000;
        r.WorstMs = std::max(r.WorstMs, ms);
        r.WorstCpuMs = std::max(r.WorstCpuMs, cpuMs);
        totalCpu += double(cpuMs);
        r.WorstDistributeMs = std::max(r.WorstDistributeMs, distributed);
        total += double(ms);

        bool trimmed = false;
        bool all = true;
        for (int i = 0; i < 3; ++i) {
            const int offset = monitors[i]->RichEdit->LineCountOffset();
            trimmed = trimmed || offset != offsets[i];
            offsets[i] = offset;
            all = all && offset > 0;
        }
        if (all && r.FirstTrimPass < 0)
            r.FirstTrimPass = p;
        r.Slowest.push_back({ms, cpuMs, distributed, p, trimmed});
        std::sort(r.Slowest.begin(), r.Slowest.end(), [](const TPassTime& x, const TPassTime& y) { return x.Ms > y.Ms; });
        if (r.Slowest.size() > 5)
            r.Slowest.pop_back();
        const double rss = ResidentMiB();
        rssByPass.push_back(rss);
    }
    // The text areas fill and are cut in a sawtooth: compare the means of
    // the two halves of the last half.
    auto mean = [&](int aFrom, int aTo) {
        double sum = 0;
        for (int p = aFrom; p < aTo; ++p)
            sum += rssByPass[p];
        return sum / std::max(1, aTo - aFrom);
    };
    const int half = aPasses / 2;
    const int window = (aPasses - half) / 2;
    r.RssStart = mean(half, half + window);
    r.RssEnd = mean(aPasses - window, aPasses);
    r.RssMin = *std::min_element(rssByPass.begin() + half, rssByPass.end());
    r.RssMax = *std::max_element(rssByPass.begin() + half, rssByPass.end());
    r.MeanMs = total / std::max(1, aPasses);
    r.MeanCpuMs = totalCpu / std::max(1, aPasses);
    for (int i = 0; i < 3; ++i)
        r.Chars[i] = monitors[i]->RichEdit->CharacterCount();
    return r;
}

// Fills aMonitor with aChars characters as the distribution does, one Add
// per character in passes of cBytesPerPass; with bFormats received and
// sent characters alternate (a format per character).
void Fill(TfrmMonitor* aMonitor, int aChars, bool bFormats)
{
    QString chars[128];
    for (int c = 0; c < 128; ++c)
        chars[c] = QString(QChar(c));
    for (int done = 0; done < aChars;) {
        aMonitor->BeginUpdate(0);
        for (int i = 0; i < cBytesPerPass && done < aChars; ++i, ++done) {
            const int c = done % 8 == 7 ? ' ' : 0x21 + (done * 13) % 94;
            aMonitor->Add(chars[c], bFormats && done % 2 ? edgTxData : edgRxData, 0, clNone, TFontStyles(), false);
        }
        aMonitor->EndUpdate();
        QApplication::processEvents();
    }
}

void RunFullMonitor()
{
    TBenchMonitors bench;
    TfrmMonitor* const* monitors = bench.Monitors;
    // The empty program has shown text in every monitor once.
    for (int i = 0; i < 3; ++i) {
        Fill(monitors[i], 1000, true);
        monitors[i]->Perform(emcDeleteContent);
    }
    QApplication::processEvents();
    const int chars = cMonitorMaxChars - 200000;
    const double empty = ResidentMiB();
    Fill(monitors[0], chars, false);
    const double plain = ResidentMiB();
    Fill(monitors[1], chars, true);
    const double formats = ResidentMiB();
    const double mib = 1024.0 * 1024.0;
    std::printf("(m) resident memory per shown character: %.2f bytes in plain text, %.2f with a format per character "
                "(%d characters each)\n",
                (plain - empty) * mib / chars, (formats - plain) * mib / chars, chars);

    TRichEditEx* edit = monitors[1]->RichEdit;
    QElapsedTimer t;
    t.start();
    const QString text = edit->PlainText();
    const double plainMs = t.nsecsElapsed() / 1e6;
    const int at = edit->CharacterCount() / 2;
    edit->Select(at, at + 20);
    t.start();
    const QString selected = edit->SelText();
    const double selMs = t.nsecsElapsed() / 1e6;
    QMainWindow* host = bench.Hosts[1].get();
    double resizeMs = 0;
    for (const int width : {700, 800}) {
        const qint64 cpu0 = ThreadCpuUs();
        host->resize(width, 600);
        QApplication::processEvents();
        resizeMs = std::max(resizeMs, (ThreadCpuUs() - cpu0) / 1000.0);
    }
    std::printf("    full monitor (%d characters): plain text %.2f ms, 20 selected characters %.4f ms (%d), "
                "resize with its rows cut anew %.1f ms (CPU, the slower of two)\n",
                int(text.size()), plainMs, selMs, int(selected.size()), resizeMs);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int passes = argc > 1 ? std::max(2, atoi(argv[1])) : 600;
    const QByteArray cases = argc > 2 ? QByteArray(argv[2]) : QByteArray("mabc");

    std::printf("monitors: %d passes of %d bytes, 3 monitors of 800x600, offscreen\n", passes, cBytesPerPass);
    std::printf("A pass: the distribution and the repaint after it; wall clock and this thread's CPU time.\n");
    for (char c : cases) {
        if (c == 'm') {
            RunFullMonitor();
            continue;
        }
        const TResult r = RunCase(c, passes);
        const double growth = r.RssStart > 0 ? 100.0 * (r.RssEnd - r.RssStart) / r.RssStart : 0;
        std::printf("(%c) worst pass %lld ms (CPU %lld ms), mean %.1f ms (CPU %.1f ms), worst distribution %lld ms\n", c,
                    r.WorstMs, r.WorstCpuMs, r.MeanMs, r.MeanCpuMs, r.WorstDistributeMs);
        std::printf("    all monitors trimmed from pass %d; resident memory over the last %d passes: mean %.1f MiB "
                    "in their first half, %.1f MiB in their second, %+.1f%%; range %.1f to %.1f MiB\n",
                    r.FirstTrimPass, passes - passes / 2, r.RssStart, r.RssEnd, growth, r.RssMin, r.RssMax);
        std::printf("    characters at the end (text/ANSI/hex): %d/%d/%d\n", r.Chars[0], r.Chars[1], r.Chars[2]);
        std::printf("    slowest passes:");
        for (const TPassTime& t : r.Slowest)
            std::printf(" #%d %lld ms (CPU %lld, distribution %lld%s);", t.Pass, t.Ms, t.CpuMs, t.DistributeMs,
                        t.Trimmed ? ", trimmed" : "");
        std::printf("\n");
        std::fflush(stdout);
    }
    return 0;
}
