// A timed sequence to a pseudo-terminal: a group of three commands with
// Pause 20 ms and Interval 20 ms, run continuously for 50 cycles (200
// steps: three commands and the return to the group per cycle). Each
// command's arrival at the pty's master is timed against its planned time
// (cycle c, command i: c x 80 + i x 20 ms).
//
// Usage: bench_sequence [cycles]    e.g. bench_sequence 50
#include "commands/formCommander.h"
#include "core/IniFileIo.h"
#include "core/Settings.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int cycles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    constexpr int cPause = 20;
    constexpr int cInterval = 20;
    constexpr int cCommands = 3;

    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);

    using TClock = std::chrono::steady_clock;
    std::vector<double> arrivals;
    arrivals.reserve(size_t(cycles * cCommands));
    std::atomic<bool> done{false};
    TClock::time_point start;
    std::atomic<bool> started{false};
    std::thread reader([&] {
        char c = 0;
        while (!done) {
            const ssize_t n = ::read(master, &c, 1);
            if (n == 1 && started)
                arrivals.push_back(std::chrono::duration<double, std::milli>(TClock::now() - start).count());
        }
    });

    TSetting::Instance().SetCmdDataChunkSourceByteCount(10);
    TSetting::Instance().SetCmdDefinition(QStringLiteral("Group(\"G\"; -1; %1; %2; %3;)\r\n{\r\n"
                                                         "Send(\"c1\"; \"1\"; Text; \"\";)\r\n"
                                                         "Send(\"c2\"; \"2\"; Text; \"\";)\r\n"
                                                         "Send(\"c3\"; \"3\"; Text; \"\";)\r\n}\r\n")
                                              .arg(cInterval)
                                              .arg(cPause)
                                              .arg(cycles));
    TfrmCommander commander(nullptr);
    commander.OnBeep = [] {};
    commander.OnSend = [&](QObject*, const QByteArray& aBytes) {
        if (::write(slave, aBytes.constData(), size_t(aBytes.size())) != aBytes.size())
            std::perror("write");
    };
    commander.LoadSettings();
    commander.show();

    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!commander.SequenceRunning())
            loop.quit();
    });
    poll.start();
    start = TClock::now();
    started = true;
    commander.StartSequence(commander.Tree().Root()->Child(0), false);
    loop.exec();
    const double total = std::chrono::duration<double, std::milli>(TClock::now() - start).count();
    // The last byte may still be under way.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    done = true;
    ::write(slave, "x", 1);
    reader.join();
    arrivals.resize(std::min(arrivals.size(), size_t(cycles * cCommands)));

    const int cycleMs = cCommands * cPause + cInterval;
    double sum = 0;
    double worst = 0;
    for (size_t k = 0; k < arrivals.size(); ++k) {
        const int c = int(k) / cCommands;
        const int i = int(k) % cCommands;
        const double deviation = arrivals[k] - double(c * cycleMs + i * cPause);
        sum += deviation;
        if (std::fabs(deviation) > std::fabs(worst))
            worst = deviation;
    }
    const int steps = cycles * (cCommands + 1);
    // The last step is the return to the group, Pause after the last command.
    const double planned = double(cycles * cycleMs - cInterval);
    // From the first command (step 0) to the last (step steps - 2).
    const double drift = arrivals.size() < 2 ? 0.0
                                             : (arrivals.back() - double((cycles - 1) * cycleMs + (cCommands - 1) * cPause)
                                                - arrivals.front()) / double(steps - 2);
    std::printf("sequence: %d cycles, %d steps, %zu of %d commands arrived\n", cycles, steps, arrivals.size(),
                cycles * cCommands);
    std::printf("  mean deviation from the planned times: %.3f ms\n",
                arrivals.empty() ? 0.0 : sum / double(arrivals.size()));
    std::printf("  worst deviation: %.3f ms\n", worst);
    std::printf("  drift per step: %.4f ms; run %.1f ms for %.0f ms planned\n", drift, total, planned);
    ::close(master);
    ::close(slave);
    return arrivals.size() == size_t(cycles * cCommands) ? 0 : 1;
}
