#include "platform/Clock.h"

#include <QElapsedTimer>
#include <QDateTime>

#include <limits>

namespace {

class TSteadyClock : public IClock {
public:
    TSteadyClock() { fTimer.start(); }
    qint64 NowMs() const override { return fTimer.elapsed(); }

private:
    QElapsedTimer fTimer;
};

} // namespace

int IClock::LocalTimeOfDayMs() const
{
    // Finding the local offset reads the time zone file: once a second is
    // enough (offsets change on whole seconds) and keeps rows cheap.
    struct TOffset {
        qint64 Second = std::numeric_limits<qint64>::min();
        qint64 Ms = 0;
    };
    thread_local TOffset offset;
    constexpr qint64 kDayMs = 86400000;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 second = now / 1000;
    if (second != offset.Second) {
        offset.Second = second;
        offset.Ms = qint64(QDateTime::fromMSecsSinceEpoch(second * 1000).offsetFromUtc()) * 1000;
    }
    return int(((now + offset.Ms) % kDayMs + kDayMs) % kDayMs);
}

QDateTime IClock::LocalDateTime() const
{
    return QDateTime::currentDateTime();
}

IClock& Clock()
{
    static TSteadyClock steady;
    return TSeam<IClock>::Get(steady);
}

void SetClock(IClock* aClock)
{
    TSeam<IClock>::Set(aClock);
}
