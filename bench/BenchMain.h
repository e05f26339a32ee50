#pragma once
// The main of the benchmarks that open ports: the offscreen platform unless
// another is asked for, and the device options in a private settings folder.
#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

inline int RunPortBenchmarks(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    // The benchmark's own arguments go first: the main window takes what
    // is left for a project file.
    benchmark::Initialize(&argc, argv);
    QApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
