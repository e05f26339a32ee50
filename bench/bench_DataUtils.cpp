// Hex conversions on the data path; bytes/s counts input characters.
#include "core/DataUtils.h"

#include <benchmark/benchmark.h>

namespace {

QString ByteString(qsizetype aSize)
{
    // Fills each character with a value from 0 to 255. Since 131 is odd, any 256 consecutive
    // indices give every value once. For example, i=0 gives 7, i=1 gives 138 and i=2 gives 13.
    QString s(aSize, Qt::Uninitialized);
    for (qsizetype i = 0; i < aSize; ++i)
        s[i] = QChar(char16_t((i * 131 + 7) & 0xFF));
    return s;
}

void BM_StrToHexStr(benchmark::State& state)
{
    const QString input = ByteString(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(StrToHexStr(input));
    state.SetBytesProcessed(state.iterations() * input.size());
}

void BM_HexStrToStr(benchmark::State& state)
{
    // The input is the hex text of the pattern, so bytes/s here counts hex characters, not the
    // bytes they stand for.
    const QString input = StrToHexStr(ByteString(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(HexStrToStr(input, true));
    state.SetBytesProcessed(state.iterations() * input.size());
}

void BM_HexStrToStrPacked(benchmark::State& state)
{
    // The same hex text passed through FilterHexChars before it is timed.
    const QString input = FilterHexChars(StrToHexStr(ByteString(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(HexStrToStr(input, true));
    state.SetBytesProcessed(state.iterations() * input.size());
}

void BM_StreamToHexStr(benchmark::State& state)
{
    // The stream holds the pattern as Latin-1 bytes, and its Size gives the byte count.
    TMemoryStream ms(ByteString(state.range(0)).toLatin1());
    for (auto _ : state)
        benchmark::DoNotOptimize(StreamToHexStr(ms));
    state.SetBytesProcessed(state.iterations() * ms.Size());
}

} // namespace

// Runs each conversion on 64 characters, 4 KiB and 1 MiB of input.
BENCHMARK(BM_StrToHexStr)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_HexStrToStr)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_HexStrToStrPacked)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_StreamToHexStr)->Arg(4096)->Arg(1 << 20);

BENCHMARK_MAIN();
