// The value monitor under load, open at 800 x 600 on the offscreen platform
// with the first row's history shown:
//  1. 1,000,000 values over 50 labels through Add, the grids flushed and
//     repainted every 2,000 values (one distribution pass): values per
//     second of wall time;
//  2. 10,000 labels with 300 values of 64 bytes each: resident memory
//     after, and what the byte budget kept of it.
//
// Usage: bench_valuemon [values]    e.g. bench_valuemon 1000000
#include "BenchMemory.h"
#include "platform/Heap.h"
#include "views/formValueMonitor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// Values handed to Add between two event-loop runs, where the grids flush and repaint; also the
// lowest value count the command line may ask for.
constexpr int cValuesPerPass = 2000;

// Every byte reads as the Latin-1 character of its code.
struct TLatin1Texts final : IByteAssignmentTexts {
    // Maps each index 0..255 to the text of that byte through ByteCharText; quint8 keeps the index
    // to one byte.
    const QString& GetAnsi(int iIndex) override { return ByteCharText(quint8(iIndex)); }
    const QString& GetTxText(int) override { return fNone; }
    const QString& GetRxText(int) override { return fNone; }
    // The empty text handed back for both transmit and receive lookups, returned by reference, so
    // it lives as long as gTexts.
    const QString fNone;
};
// A single global instance, so the texts given to each term through SetByteTexts outlive the terms
// of both runs.
TLatin1Texts gTexts;

// Gives a term the Latin-1 texts before any byte arrives, then feeds aBytes one byte at a time
// through Add, and hands the term back as its base type.
template <class T>
std::unique_ptr<TITermVariable> Fed(std::unique_ptr<T> aTerm, const QByteArray& aBytes)
{
    aTerm->SetByteTexts(gTexts);
    for (const char c : aBytes)
        aTerm->Add(quint8(c));
    return aTerm;
}

// Docks a fresh monitor in the top area of aHost, sizes the window to 800 x 600 and runs the event
// loop once, so it is shown and laid out before anything is measured.
std::unique_ptr<TfrmValueMonitor> OpenMonitor(QMainWindow& aHost)
{
    auto monitor = std::make_unique<TfrmValueMonitor>(nullptr);
    aHost.addDockWidget(Qt::TopDockWidgetArea, monitor.get());
    aHost.resize(800, 600);
    aHost.show();
    QApplication::processEvents();
    return monitor;
}

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is built, since the platform is chosen then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    KeepFreedMemory();   // as the program does
    QApplication app(argc, argv);
    // At least one pass: a missing number or one below 2000, such as 500 or a word atoi reads as
    // 0, runs 2000 values.
    const int values = argc > 1 ? std::max(cValuesPerPass, atoi(argv[1])) : 1000000;

    // 1. Speed.
    {
        QMainWindow host;
        auto monitor = OpenMonitor(host);
        std::vector<std::unique_ptr<TITermVariable>> terms;
        for (int i = 0; i < 1000; ++i) {
            // Term i gets its high and low byte, so i = 300 feeds 1 and 44, and no two terms carry
            // the same bytes.
            const char bytes[2] = {char(i >> 8), char(i & 0xFF)};
            terms.push_back(Fed(std::make_unique<TITVarValNum>(QStringLiteral("%2u"), 1, QStringLiteral(",")),
                                QByteArray(bytes, 2)));
        }
        QStringList captions;
        for (int i = 0; i < 50; ++i)
            captions << QStringLiteral("Sensor%1").arg(i);
        bool bMonitor = true;
        // One value before timing starts, so that row 0 exists and can be selected; its history is
        // then shown for the whole run.
        monitor->Add(captions[0], terms[0].get(), bMonitor);
        QApplication::processEvents();
        monitor->grdValues->selectRow(0);
        QApplication::processEvents();

        QElapsedTimer timer;
        timer.start();
        for (int i = 1; i <= values; ++i) {
            // Label i % 50 with term i % 1000: since 1000 is a multiple of 50, each label cycles
            // through 20 different terms.
            monitor->Add(captions[i % 50], terms[size_t(i % 1000)].get(), bMonitor);
            if (i % cValuesPerPass == 0)
                QApplication::processEvents();
        }
        // Still inside the timed span, so the last partial pass is counted.
        QApplication::processEvents();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        std::printf("values: %d over %d labels in %.3f s: %.0f values/s (history rows shown: %d)\n", values,
                    monitor->ValueRows().Count(), seconds, double(values) / seconds,
                    monitor->HistoryModel->rowCount());
    }

    // 2. Memory.
    {
        QMainWindow host;
        auto monitor = OpenMonitor(host);
        const double before = ResidentMiB();
        std::vector<std::unique_ptr<TITermVariable>> terms;
        for (int i = 0; i < 64; ++i)
            terms.push_back(Fed(std::make_unique<TITVarStrArray>(QStringLiteral("%a")),
                                QByteArray("\x00\x40", 2) + QByteArray(64, char('A' + i % 26))));
        QStringList captions;
        for (int i = 0; i < 10000; ++i)
            captions << QStringLiteral("Label%1").arg(i, 5, 10, QLatin1Char('0'));
        bool bMonitor = true;
        QElapsedTimer timer;
        timer.start();
        qint64 added = 0;
        for (int round = 0; round < 300; ++round) {
            for (int i = 0; i < 10000; ++i) {
                // Shifting the term by round gives a label a different term each round, 300 values
                // in all per label.
                monitor->Add(captions[i], terms[size_t((i + round) % 64)].get(), bMonitor);
                if (++added % cValuesPerPass == 0)
                    QApplication::processEvents();
            }
        }
        QApplication::processEvents();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        qint64 kept = 0;
        const TValueRowList& rows = monitor->ValueRows();
        // Sums the copies each row still holds after the byte budget has trimmed them.
        for (int i = 0; i < rows.Count(); ++i)
            kept += rows.Row(i)->HistoryRowCount();
        std::printf("rows: %d, values added: %lld in %.1f s, copies kept: %lld (%.1f per row), "
                    "bytes counted: %.1f MiB of %.0f MiB\n",
                    rows.Count(), added, seconds, kept, double(kept) / rows.Count(),
                    double(rows.Bytes()) / (1024.0 * 1024.0), double(rows.MaxBytes()) / (1024.0 * 1024.0));
        std::printf("resident memory: %.1f MiB before, %.1f MiB after (%.1f MiB more)\n", before, ResidentMiB(),
                    ResidentMiB() - before);
    }
    return 0;
}
