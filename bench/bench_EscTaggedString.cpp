// Throughput of escape-tag expansion, counted in input characters.
#include "core/EscTaggedString.h"
#include "core/EscTaggedStringAddOn.h"

#include <benchmark/benchmark.h>

namespace {

QString Repeat(const QString& aPiece, qsizetype aMinSize)
{
    QString s;
    s.reserve(aMinSize + aPiece.size());
    while (s.size() < aMinSize)
        s += aPiece;
    return s;
}

void Run(benchmark::State& state, const QString& aInput)
{
    TEscTaggedString::InstanceRelease();
    RegisterTagFunctions();
    for (auto _ : state) {
        QString out = TEscTaggedString::Transform(aInput);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * aInput.size());
}

// Every byte written as a hex tag: the worst case of typed hex.
void BM_Transform_AllHexTags(benchmark::State& state)
{
    QString piece;
    for (int i = 0; i < 256; ++i)
        piece += QStringLiteral("\\%1").arg(i, 2, 16, QLatin1Char('0')).toUpper();
    Run(state, Repeat(piece, 1 << 20));
}

// Text commands: words with line ends, doubled backslashes and length tags.
void BM_Transform_Mixed(benchmark::State& state)
{
    Run(state, Repeat(QStringLiteral("SET VALUE=42\\0D\\0A path C:\\\\dir \\L[payload] \\1B[0m "), 1 << 20));
}

void BM_Transform_Plain(benchmark::State& state)
{
    Run(state, Repeat(QStringLiteral("plain text without any tag, as most lines are. "), 1 << 20));
}

} // namespace

BENCHMARK(BM_Transform_AllHexTags);
BENCHMARK(BM_Transform_Mixed);
BENCHMARK(BM_Transform_Plain);
BENCHMARK_MAIN();
