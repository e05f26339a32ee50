#include "platform/Clock.h"

#include <QElapsedTimer>
#include <QTime>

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
    return QTime::currentTime().msecsSinceStartOfDay();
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
