#pragma once
// What the benchmarks of the monitors share: the three monitors as the main
// window makes them (text, ANSI and hex), each shown in a window of
// 800 x 600, and the CPU time of the GUI thread.
#include "platform/Heap.h"
#include "views/formMonitor.h"

#include <QApplication>
#include <QMainWindow>
#include <ctime>
#include <memory>
#include <vector>

// CPU time of this thread: what a pass costs without the time the machine
// gave to other processes.
inline qint64 ThreadCpuUs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

struct TBenchMonitors {
    std::vector<std::unique_ptr<QMainWindow>> Hosts;
    TfrmMonitor* Monitors[3] = {};   // text, ANSI, hex

    TBenchMonitors()
    {
        KeepFreedMemory();   // as the program does
        const char* titles[3] = {"Text Monitor", "ANSI Monitor", "Hex Monitor"};
        for (int i = 0; i < 3; ++i) {
            Hosts.push_back(std::make_unique<QMainWindow>());
            QMainWindow* host = Hosts.back().get();
            host->setDockOptions(QMainWindow::AllowNestedDocks);
            auto* m = new TfrmMonitor(host);
            m->SetTitle(QString::fromLatin1(titles[i]));
            m->SetRxColor(clBlue);
            m->SetTxColor(clRed);
            m->SetHexMode(i == 2);
            host->setCentralWidget(m);
            host->resize(800, 600);
            host->show();
            Monitors[i] = m;
        }
        QApplication::processEvents();
    }
};
