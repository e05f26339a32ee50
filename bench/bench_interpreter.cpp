// The byte interpreter on the data path: 10 MB of received bytes through
// the data distribution, in passes of 120,000 bytes, into the three
// monitors (each a visible window of 800 x 600 on the offscreen platform).
// Every 8th byte is assigned a short value term ("V=%2u;"), which takes
// the next two bytes as its data and writes its text, underlined, into the
// text monitor; the other five bytes are plain characters. A pass is timed
// from the distribution to the end of the repaint that follows it. A second
// run drops the term texts, so the cost of the text monitor's runs of
// changing format shows apart from the interpreter's own.
//
// Usage: bench_interpreter [MB]
#include "core/IniFileIo.h"
#include "core/PortDataItems.h"
#include "decode/ByteInterpreter.h"
#include "shell/DataDistribution.h"
#include "shell/InterpreterController.h"
#include "views/RichEditEx.h"
#include "views/formMonitor.h"
#include "BenchMonitors.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <memory>

namespace {

constexpr int cBytesPerPass = 120000;
constexpr quint8 cTrigger = 0x80;

// Every byte its own character, but the trigger a term string.
class TBenchAssignment final : public IByteAssignment {
public:
    const QString& GetAnsi(int i) override { return Chars[quint8(i)]; }
    const QString& GetTxText(int i) override { return Chars[quint8(i)]; }
    const QString& GetRxText(int i) override { return i == cTrigger ? fTerm : Chars[quint8(i)]; }
    const QString fTerm = QStringLiteral("V=%2u;");
    void ResetByteBuffer() override {}
    void InitByteBuffer(quint8) override {}
    void UpdateByteBuffer(quint8) override {}

    TBenchAssignment()
    {
        for (int i = 0; i < 256; ++i)
            Chars[i] = QString(QChar(i));
    }
    QString Chars[256];
};

// A pass of port data items: trigger, two data bytes, five letters.
QByteArray MakePass(int aPass)
{
    QByteArray items;
    items.reserve(PortDataItems::cItemSize * cBytesPerPass);
    for (int i = 0; i < cBytesPerPass; ++i) {
        const int n = aPass * cBytesPerPass + i;
        quint8 b = 0;
        switch (i % 8) {
        case 0: b = cTrigger; break;
        case 1: b = quint8(n >> 8); break;
        case 2: b = quint8(n); break;
        default: b = quint8('a' + n % 26); break;
        }
        PortDataItems::AppendItem(items, pitReceived, b);
    }
    return items;
}

struct TResult {
    double Seconds = 0;
    double CpuSeconds = 0;
    double DistributeSeconds = 0;
    qint64 WorstMs = 0;
    qint64 Terms = 0;
    int TextChars = 0;
};

// aTermText off: the interpreter runs alike but its text is dropped, which
// shows what the text monitor's runs of changing format cost.
TResult RunCase(int aPasses, bool aTermText)
{
    TBenchMonitors bench;
    TfrmMonitor* const* monitors = bench.Monitors;

    // The default time-out: started and stopped by every term string.
    TIniFileIo::Instance().FnByteInterpreterTimeout = 600;
    TByteInterpreter interpreter;
    TByteInterpreterAdapter adapter(interpreter);
    TfrmMonitor* text = monitors[0];
    TResult r;
    interpreter.OnUpdateTextMonitor = [&](const QString& aText, EDataGrade aGrade, TColor aColor, TColor aBgColor,
                                          TFontStyles aStyle, bool bImmediate) {
        ++r.Terms;
        if (aTermText)
            text->Add(aText, aGrade, aColor, aBgColor, aStyle, bImmediate);
    };
    TBenchAssignment assignment;
    TDataDistribution dist;
    dist.SetMonitors(monitors[0], monitors[1], monitors[2]);
    dist.SetByteAssignment(&assignment);
    dist.SetByteInterpreter(&adapter);

    const QByteArray prepared[2] = {MakePass(0), MakePass(1)};
    QElapsedTimer wall;
    qint64 distributeMs = 0;
    const qint64 cpu0 = ThreadCpuUs();
    wall.start();
    for (int p = 0; p < aPasses; ++p) {
        const qint64 start = wall.elapsed();
        dist.Distribute(prepared[p % 2]);
        distributeMs += wall.elapsed() - start;
        QApplication::processEvents();
        r.WorstMs = qMax(r.WorstMs, wall.elapsed() - start);
    }
    r.Seconds = double(wall.elapsed()) / 1000.0;
    r.CpuSeconds = double(ThreadCpuUs() - cpu0) / 1e6;
    r.DistributeSeconds = double(distributeMs) / 1000.0;
    r.TextChars = text->RichEdit->CharacterCount();
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int mb = argc > 1 ? qMax(1, atoi(argv[1])) : 10;
    const int passes = int((qint64(mb) * 1024 * 1024 + cBytesPerPass - 1) / cBytesPerPass);
    const double megabytes = double(passes) * cBytesPerPass / (1024.0 * 1024.0);

    std::printf("interpreter: %.1f MB in %d passes of %d bytes, a \"V=%%2u;\" term every 8 bytes, "
                "3 monitors of 800x600, offscreen\n",
                megabytes, passes, cBytesPerPass);
    for (const bool termText : {true, false}) {
        const TResult r = RunCase(passes, termText);
        std::printf("%s\n  %.2f MB/s wall (%.2f s), %.2f MB/s CPU (%.2f s); %.2f s in the distribution, the rest "
                    "repainting; worst pass %lld ms; %lld term texts, text monitor holds %d characters\n",
                    termText ? "term texts into the text monitor:" : "term texts dropped (for comparison):",
                    megabytes / r.Seconds, r.Seconds, megabytes / r.CpuSeconds, r.CpuSeconds, r.DistributeSeconds,
                    r.WorstMs, r.Terms, r.TextChars);
        std::fflush(stdout);
    }
    return 0;
}
