#pragma once
// What the network benchmarks send: text (lines of words and numbers ending
// in CR LF, as a device writes its log) or random bytes. One period of a
// prime length is repeated, so that a byte lost, doubled or moved shows.
#include <QByteArray>
#include <QRandomGenerator>

enum EBenchContent { ebcText, ebcRandom };
constexpr int cBenchPeriod = 4093;

inline QByteArray BenchPeriod(EBenchContent aContent)
{
    QRandomGenerator random(aContent == ebcText ? 7 : 11);
    QByteArray period;
    period.reserve(cBenchPeriod + 128);
    if (aContent == ebcRandom) {
        while (period.size() < cBenchPeriod)
            period += char(random.bounded(256));
        return period;
    }
    while (period.size() < cBenchPeriod) {
        const qsizetype end = period.size() + 20 + random.bounded(80);
        while (period.size() < end) {
            if (random.bounded(4) == 0) {
                period += QByteArray::number(random.bounded(100000));
            } else {
                for (int i = 2 + int(random.bounded(7)); i > 0; --i)
                    period += char('a' + random.bounded(26));
            }
            period += random.bounded(8) == 0 ? ", " : " ";
        }
        period += "\r\n";
    }
    period.truncate(cBenchPeriod);
    return period;
}

inline const char* BenchContentName(EBenchContent aContent)
{
    return aContent == ebcText ? "text" : "random";
}
