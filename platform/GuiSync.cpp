/*
 * Runs a worker's call on the GUI thread by posting a lambda to the application's event loop and
 * waiting on the condition variable in TGuiSyncState. Each call gets a TSyncCall whose state,
 * guarded by the same mutex, settles the race: the GUI runner moves it from pending to running,
 * and the worker marks a still pending call dropped after a stop. Shared pointers keep the state
 * and the call alive for a runner that fires after the worker gave up.
 */
#include "platform/GuiSync.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>

struct TGuiSyncState {
    std::mutex Mutex;
    std::condition_variable Wake;
    bool Stop = false;
};

namespace {

// One call in flight, shared by the worker and the queued GUI-side runner,
// so that either may finish first.
struct TSyncCall {
    // Pending until the runner takes it; only the runner sets Running and Done, only the worker
    // sets Dropped.
    enum EState { scPending, scRunning, scDone, scDropped };
    std::function<void()> Call;
    EState State = scPending;
    std::exception_ptr Error;
};

} // namespace

TGuiSync::TGuiSync() : fState(std::make_shared<TGuiSyncState>()) {}

TGuiSync::~TGuiSync() = default;

bool TGuiSync::OnGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    // Without an application instance there is no GUI thread, so this is false and Synchronize
    // then fails.
    return app && QThread::currentThread() == app->thread();
}

bool TGuiSync::Synchronize(const std::function<void()>& aCall)
{
    if (OnGuiThread()) {
        aCall();
        return true;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;

    auto call = std::make_shared<TSyncCall>();
    call->Call = aCall;
    std::shared_ptr<TGuiSyncState> state = fState;
    {
        std::lock_guard lock(state->Mutex);
        // With a stop already requested, nothing is queued, so the call can never run later.
        if (state->Stop)
            return false;
    }
    QMetaObject::invokeMethod(
        app,
        [state, call] {
            {
                std::lock_guard lock(state->Mutex);
                // The worker dropped the call, so it must not run.
                if (call->State != TSyncCall::scPending)
                    return;
                call->State = TSyncCall::scRunning;
            }
            std::exception_ptr error;
            try {
                call->Call();
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard lock(state->Mutex);
            call->Error = error;
            call->State = TSyncCall::scDone;
            state->Wake.notify_all();
        },
        Qt::QueuedConnection);

    // A call already running is waited for: it uses the worker's data.
    std::unique_lock lock(state->Mutex);
    state->Wake.wait(lock, [&] {
        // A stop ends the wait only while the call is still pending; a running call is waited for.
        return call->State == TSyncCall::scDone || (state->Stop && call->State == TSyncCall::scPending);
    });
    if (call->State != TSyncCall::scDone) {
        call->State = TSyncCall::scDropped;
        return false;
    }
    if (call->Error)
        std::rethrow_exception(call->Error);
    return true;
}

void TGuiSync::RequestStop()
{
    std::lock_guard lock(fState->Mutex);
    fState->Stop = true;
    fState->Wake.notify_all();
}

void TGuiSync::ClearStop()
{
    std::lock_guard lock(fState->Mutex);
    fState->Stop = false;
}

bool TGuiSync::StopRequested() const
{
    std::lock_guard lock(fState->Mutex);
    return fState->Stop;
}

bool TGuiSync::Sleep(int aMs)
{
    std::unique_lock lock(fState->Mutex);
    // wait_for gives the predicate's value, true when stopped; a stop already set returns false at
    // once.
    return !fState->Wake.wait_for(lock, std::chrono::milliseconds(aMs), [this] { return fState->Stop; });
}
