#pragma once
// A monotonic millisecond clock behind a seam, so that time-outs and pauses
// can be tested without waiting.
#include "platform/Seam.h"

#include <QDateTime>
#include <QtGlobal>

class IClock {
public:
    virtual ~IClock() = default;
    // Milliseconds since an arbitrary fixed point; never goes backwards.
    virtual qint64 NowMs() const = 0;
    // Milliseconds since local midnight (0 to 86,399,999): the wall-clock
    // time of day that data rows show.
    virtual int LocalTimeOfDayMs() const;
    // The local date and time (time-stamp terms).
    virtual QDateTime LocalDateTime() const;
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
    // The fake's time of day follows its milliseconds from midnight.
    int LocalTimeOfDayMs() const override { return int(((fNow % kDayMs) + kDayMs) % kDayMs); }
    void Advance(qint64 aMs) { fNow += aMs; }
    void Set(qint64 aNow) { fNow = aNow; }

private:
    static constexpr qint64 kDayMs = 86400000;
    qint64 fNow;
    TSeam<IClock>::TScope fScope;
};
