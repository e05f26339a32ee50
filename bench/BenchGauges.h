#pragma once
// What the benchmarks of the data roads measure besides the rate: how long
// the GUI thread was held, the process's resident memory, and the bytes
// that reached each monitor.
#include "platform/Heap.h"
#include "views/MonitorInterfaces.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

// The longest gap between the ticks of a 10 ms timer on the GUI thread: the
// longest time a user's click would have waited.
class TGuiGapMeter {
public:
    TGuiGapMeter()
    {
        fTimer.setTimerType(Qt::PreciseTimer);
        fTimer.setInterval(10);
        QObject::connect(&fTimer, &QTimer::timeout, [this] { Tick(); });
    }
    void Start()
    {
        fClock.start();
        fiLast = 0;
        fTimer.start();
    }
    void Stop()
    {
        Tick();
        fTimer.stop();
    }
    double MaxGapMs() const { return double(fiMaxGapNs) / 1e6; }

private:
    void Tick()
    {
        const qint64 now = fClock.nsecsElapsed();
        fiMaxGapNs = qMax(fiMaxGapNs, now - fiLast);
        fiLast = now;
    }
    QTimer fTimer;
    QElapsedTimer fClock;
    qint64 fiLast = 0;
    qint64 fiMaxGapNs = 0;
};

// A field of /proc/self/status in MiB: "VmRSS" now, "VmHWM" the peak.
inline double ResidentMiB(const char* aField = "VmRSS")
{
    double kib = 0;
    char format[32];
    std::snprintf(format, sizeof format, "%s: %%lf", aField);
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, format, &kib) == 1)
                break;
        std::fclose(f);
    }
    return kib / 1024.0;
}

// Lets the program idle (its timers and passes run) for aMs.
inline void IdleFor(int aMs)
{
    QEventLoop loop;
    QTimer::singleShot(aMs, &loop, &QEventLoop::quit);
    loop.exec();
}

// Resident memory 3 s after a run (the program idling), and once the heap
// has handed back all it holds free; the largest of the runs is kept.
inline void ReadMemoryAfterIdle(double& aAfter, double& aTrimmed)
{
    IdleFor(3000);
    aAfter = qMax(aAfter, ResidentMiB());
    GiveBackFreedMemory();
    aTrimmed = qMax(aTrimmed, ResidentMiB());
}

// Passes everything to a monitor and counts the data bytes it was given:
// the received ones, and the sent ones too when asked. A run holds the
// texts of many bytes, aCharsPerByte characters each.
class TCountingMonitor : public IMonitor {
public:
    explicit TCountingMonitor(IMonitor& aMonitor, int iCharsPerByte = 1, bool bCountSent = false)
        : fMonitor(aMonitor), fiCharsPerByte(iCharsPerByte), fbCountSent(bCountSent)
    {
    }
    bool TakesRuns() const override { return fMonitor.TakesRuns(); }
    void AddRuns(QStringView aText, std::span<const TMonitorRunSpan> aSpans) override
    {
        for (size_t k = 0; k < aSpans.size(); ++k)
            Count(aSpans[k].Grade, (k + 1 < aSpans.size() ? aSpans[k + 1].Offset : aText.size()) - aSpans[k].Offset);
        fMonitor.AddRuns(aText, aSpans);
    }
    void Add(const QString& aText, EDataGrade aGrade, TColor aColor, TColor aBgColor, TFontStyles aStyle,
             bool bImmediate) override
    {
        Count(aGrade, aText.size());
        fMonitor.Add(aText, aGrade, aColor, aBgColor, aStyle, bImmediate);
    }
    void BeginUpdate(int iNewTextLength) override { fMonitor.BeginUpdate(iNewTextLength); }
    void EndUpdate() override { fMonitor.EndUpdate(); }
    void Perform(EMonitorCommands aCommand) override { fMonitor.Perform(aCommand); }
    qint64 Bytes = 0;

protected:
    IMonitor& fMonitor;

private:
    void Count(EDataGrade aGrade, qsizetype iChars)
    {
        if (aGrade == edgRxData || (fbCountSent && aGrade == edgTxData))
            Bytes += iChars / fiCharsPerByte;
    }
    int fiCharsPerByte;
    bool fbCountSent;
};
