#pragma once
// A monotonic millisecond clock behind a seam, so that time-outs and pauses
// can be tested without waiting.
#include "platform/Seam.h"

#include <QtGlobal>

class IClock {
public:
    virtual ~IClock() = default;
    // Milliseconds since an arbitrary fixed point; never goes backwards.
    virtual qint64 NowMs() const = 0;
};

// The installed clock (the steady system clock unless a test installed another).
IClock& Clock();
// Installs aClock (not owned); nullptr restores the system clock.
void SetClock(IClock* aClock);

// A clock that moves only when told; installs itself for its life.
class TFakeClock : public IClock {
public:
    explicit TFakeClock(qint64 aStart = 0) : fNow(aStart), fScope(this) {}
    qint64 NowMs() const override { return fNow; }
    void Advance(qint64 aMs) { fNow += aMs; }
    void Set(qint64 aNow) { fNow = aNow; }

private:
    qint64 fNow;
    TSeam<IClock>::TScope fScope;
};
