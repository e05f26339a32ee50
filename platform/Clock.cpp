#include "platform/Clock.h"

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

IClock& Clock()
{
    static TSteadyClock steady;
    return TSeam<IClock>::Get(steady);
}

void SetClock(IClock* aClock)
{
    TSeam<IClock>::Set(aClock);
}
