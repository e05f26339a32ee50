#pragma once
// How a worker thread has a call run on the GUI thread and waits for it.
//
// The wait ends early on the worker's stop request: a call that has not
// started by then is dropped and never runs, so the GUI thread can stop a
// worker and wait for it to end without serving (or deadlocking on) calls
// that the worker still has in flight. Calls run from the GUI thread's event
// loop and must not open modal loops of their own.
//
// One object per worker; RequestStop is called from any thread, the rest
// from the worker. A worker reports its own exceptions through
// HandleException (core/Guarded.h), which hands the box to the GUI thread.
#include <functional>
#include <memory>

class TGuiSync {
public:
    TGuiSync();
    ~TGuiSync();
    TGuiSync(const TGuiSync&) = delete;
    TGuiSync& operator=(const TGuiSync&) = delete;

    // Runs aCall on the GUI thread and waits until it has run: True. False,
    // without it having run, when the stop request came first. An exception
    // thrown by aCall is re-thrown here. On the GUI thread itself aCall runs
    // at once.
    bool Synchronize(const std::function<void()>& aCall);

    // Ends the current and every later wait until ClearStop.
    void RequestStop();
    void ClearStop();
    bool StopRequested() const;

    // Sleeps aMs milliseconds; False when the stop request ended it.
    bool Sleep(int aMs);

    static bool OnGuiThread();

private:
    // Shared with the queued runners, which may outlive this object.
    std::shared_ptr<struct TGuiSyncState> fState;
};
