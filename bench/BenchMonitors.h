#pragma once
// What the benchmarks of the monitors share: the three monitors as the main
// window makes them (text, ANSI and hex), each shown in a window of
// 800 x 600, or in the main window as the program shows them; and the CPU
// time of the GUI thread.
#include "platform/Heap.h"
#include "shell/ActionsController.h"
#include "shell/ToolWindowRegistry.h"
#include "shell/formMain.h"
#include "views/formMonitor.h"
#include "widgets/KivAction.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>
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

// The three monitors as the program shows them: in the main window of
// 1600 x 970 over a new project, the text monitor docked beside the
// commander as the built-in layout puts it, the ANSI and hex monitors
// docked below it by their Show actions. The program folder is a temporary
// one with the initialization file the program ships (monitor logs go
// there too).
struct TBenchMainWindow {
    QTemporaryDir AppDir;
    std::unique_ptr<TfrmMain> Main;
    TfrmMonitor* Monitors[3] = {};   // text, ANSI, hex

    TBenchMainWindow()
    {
        KeepFreedMemory();   // as the program does
        QFile::copy(QStringLiteral(TROVIK_INI_FILE), AppDir.filePath(QStringLiteral("trovik.ini")));
        qputenv("TROVIK_APP_DIR", AppDir.path().toLocal8Bit());
        Main = std::make_unique<TfrmMain>();
        Main->resize(1600, 970);
        Main->show();
        // The new project and its layout.
        QApplication::processEvents();
        const QString names[3] = {ToolWindowNames::TextMonitor, ToolWindowNames::AnsiMonitor,
                                  ToolWindowNames::HexMonitor};
        TKivAction* const shows[3] = {Main->Actions().acMonShowTextMonitor, Main->Actions().acMonShowAnsiMonitor,
                                      Main->Actions().acMonShowHexMonitor};
        for (int i = 0; i < 3; ++i) {
            Monitors[i] = Main->ToolWindows().Window<TfrmMonitor>(names[i]);
            if (!Monitors[i]->Visible())
                shows[i]->trigger();
        }
        QApplication::processEvents();
    }
    ~TBenchMainWindow()
    {
        Main.reset();
        qunsetenv("TROVIK_APP_DIR");
    }
    // "text 1097x318 docked, ANSI ...": where the monitors are, for the report.
    QString Placement() const
    {
        QString text;
        for (TfrmMonitor* m : Monitors)
            text += QStringLiteral("%1 %2x%3 %4; ")
                        .arg(m->Title())
                        .arg(m->width())
                        .arg(m->height())
                        .arg(m->isFloating() ? QStringLiteral("floating") : m->Visible() ? QStringLiteral("docked") : QStringLiteral("hidden"));
        return text;
    }
};
