// Define substitution of a macro list: 4,000 defines, every fourth value
// using the define above it, and 20 instruction lines that each use all of
// them (24,000 characters a line, 26,000 after substitution). Parsing the
// list is what a ".mac" import or a project load does; the single line is
// what every port instruction costs with that list loaded.
#include "commands/Macro.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int cDefines = 4000;
constexpr int cLines = 20;

QString Name(int i)
{
    return QStringLiteral("D%1").arg(i, 4, 10, QLatin1Char('0'));
}

QStringList DefineLines()
{
    QStringList lines;
    for (int i = 0; i < cDefines; ++i) {
        const QString value =
            i % 4 == 3 ? Name(i - 1) + QStringLiteral("+1") : QStringLiteral("v%1").arg(i, 4, 10, QLatin1Char('0'));
        lines << QStringLiteral("#Define ") + Name(i) + QLatin1Char(' ') + value;
    }
    return lines;
}

QString AllNames()
{
    QStringList names;
    for (int i = 0; i < cDefines; ++i)
        names << Name(i);
    return names.join(QLatin1Char(','));
}

void BM_ParseMacroList_4000Defines_20Lines(benchmark::State& state)
{
    QStringList text = DefineLines();
    text << QStringLiteral("Macro.Create(Many)");
    const QString all = AllNames();
    for (int i = 0; i < cLines; ++i)
        text << QStringLiteral("Macro.Statement.Port.Instruct(\"i%1\"; %2)").arg(i).arg(all);
    for (auto _ : state) {
        QStringList lines = text;
        TDefineTable defines;
        TMacroList macros;
        ParseMacroList(lines, defines, macros);
        benchmark::DoNotOptimize(lines);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * cLines);
}

void BM_ReplaceDefines_InstructLine_4000Defines(benchmark::State& state)
{
    QStringList text = DefineLines();
    TDefineTable defines;
    TMacroList macros;
    ParseMacroList(text, defines, macros);
    const QString line = QStringLiteral("RTS=") + Name(17) + QStringLiteral(",DTR=") + Name(3999);
    for (auto _ : state) {
        QString out = defines.ReplaceDefines(line);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

} // namespace

BENCHMARK(BM_ParseMacroList_4000Defines_20Lines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceDefines_InstructLine_4000Defines)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
