#include "platform/Clock.h"

#include <QDateTime>
#include <QElapsedTimer>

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
    // Asking for the local time reads the time zone each call, and data
    // rows ask for every frame: the offset from UTC is looked up again at
    // most once a second.
    constexpr qint64 kDayMs = 86400000;
    constexpr qint64 kOffsetLifeMs = 1000;
    thread_local qint64 tOffsetMs = 0;
    thread_local qint64 tLookedUpMs = 0;
    thread_local bool tLookedUp = false;
    const qint64 utcMs = QDateTime::currentMSecsSinceEpoch();
    if (!tLookedUp || utcMs - tLookedUpMs >= kOffsetLifeMs || utcMs < tLookedUpMs) {
        tOffsetMs = qint64(QDateTime::fromMSecsSinceEpoch(utcMs).offsetFromUtc()) * 1000;
        tLookedUpMs = utcMs;
        tLookedUp = true;
    }
    return int(((utcMs + tOffsetMs) % kDayMs + kDayMs) % kDayMs);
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
