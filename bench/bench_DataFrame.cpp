// The frame decoder on 64 MB of back-to-back frames (0 to 32 data bytes,
// junk before every seventh), fed as the frame monitor feeds it, with and
// without the row it makes of every frame. Bytes/s counts input bytes,
// items/s completed frames.
#include "decode/DataFrame.h"

#include <benchmark/benchmark.h>

namespace {

// The frame layout shared by the stream builder and the decoder: up to 256 junk bytes, an FF
// preamble, a 02 start byte, a one-byte length at most 32, the payload and a byte-sum checksum.
const QStringList kDefinition = {
    "FrameField.Junk(Junk, 256)", "Format(Junk, Hex)",
    "FrameField.Preamble(Pre, 1)", "Value=FF", "Format(Pre, Hex)",
    "FrameField.Static(Start, 1)", "Value=02", "Format(Start, Hex)",
    "FrameField.Length(Len, 1, DBE)", "Max=32", "Offset=1", "Format(Len, DBE)",
    "FrameField.Data(Payload, 0)", "Format(Payload, Hex)",
    "FrameField.Checksum(CS, ByteSum)", "Rx.EndOffset=-1", "Format(CS, Hex)"};

const QByteArray& Stream()
{
    // Built once, on the first call, and shared by both benchmarks, so making the 64 MiB of frames
    // is never part of a timed loop.
    static const QByteArray stream = [] {
        TDataFrame send(QLatin1Char('<'));
        send.InitDataFields(kDefinition);
        QByteArray s;
        s.reserve(64 << 20);
        for (int n = 0; s.size() < (64 << 20); ++n) {
            // Three junk bytes go before frames 0, 7, 14 and so on.
            if (n % 7 == 0)
                s.append("\x00\x11\x22", 3);
            QString payload;
            // The payload has n % 33 bytes (0 to 32, within Max=32), each as two hex digits. For
            // example, n=5 gives (i*37+5)&0xFF = 05 2a 4f 74 99.
            for (int i = 0; i < n % 33; ++i)
                payload += QString::number((i * 37 + n) & 0xFF, 16).rightJustified(2, QLatin1Char('0'));
            send.DataStreamPreset();
            send.DataFieldSet(QStringLiteral("Payload"), payload);
            // toLatin1 turns each character of the encoded frame into one byte of the stream.
            s.append(send.DataStream().toLatin1());
        }
        return s;
    }();
    return stream;
}

template <bool aRows>
void Decode(benchmark::State& state)
{
    const QByteArray& stream = Stream();
    TDataFrame frame(QLatin1Char('>'));
    frame.InitDataFields(kDefinition);
    // The decoder's messages go to a handler that does nothing.
    frame.SetOnMsg([](const QString&) {});
    qint64 frames = 0;
    qint64 rowCells = 0;
    for (auto _ : state) {
        for (const char c : stream) {
            // An overflowed buffer is cleared before the next byte, so decoding goes on.
            if (frame.BufferOverflow())
                frame.Clear();
            // Add returns true once a frame is complete. The frame is cleared right after, so the
            // next frame starts from an empty buffer.
            if (frame.Add(quint8(c))) {
                ++frames;
                if constexpr (aRows)
                    rowCells += frame.ValueRow().CellCount();
                frame.Clear();
            }
        }
    }
    // Keeps the row-cell count, and with it the ValueRow calls, from being optimized away.
    benchmark::DoNotOptimize(rowCells);
    // Both counts add up over every iteration: all input bytes, and all completed frames.
    state.SetBytesProcessed(state.iterations() * stream.size());
    state.SetItemsProcessed(frames);
}

void BM_FrameDecode(benchmark::State& state)
{
    Decode<false>(state);
}

void BM_FrameDecodeWithRows(benchmark::State& state)
{
    Decode<true>(state);
}

} // namespace

BENCHMARK(BM_FrameDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameDecodeWithRows)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
