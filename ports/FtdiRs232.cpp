/*
 * Runs one event thread per open device: it waits for the library's event or a poll period, asks
 * the device's status, records waiting bytes, modem changes or a failure in atomic flags, and
 * queues one call to Notified on the receiver object's thread. Notified clears the pending mark,
 * then either closes the device and calls OnError, or calls OnModemSignal and OnRxData. A
 * generation number, raised at each open and each stop of the thread, lets Notified drop calls
 * queued for an earlier thread. OpenEx sets up the line in fixed steps before starting the thread
 * and closes again when a step fails.
 */
#include "ports/FtdiRs232.h"

#include "core/Exceptions.h"
#include "core/Guarded.h"

#include <QMetaObject>
#include <atomic>
#include <ctime>
#include <thread>

namespace {

// The longest a wait lasts; when the library refuses event notification this is the polling rate.
constexpr int cPollMs = 50;

} // namespace

struct TFtdiRs232::TEventThread {
    TEventThread()
    {
        pthread_condattr_t attr;
        pthread_condattr_init(&attr);
        // The condition runs on the monotonic clock so that the absolute deadline built in Wait,
        // from the same clock, is not moved by changes of the wall clock.
        pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
        pthread_cond_init(&Event.Cond, &attr);
        pthread_condattr_destroy(&attr);
        pthread_mutex_init(&Event.Mutex, nullptr);
        Event.Var = 0;
    }
    ~TEventThread()
    {
        // Joining ends only when Run has returned, so Stop must be set and Wake called first, or
        // the thread must already have stopped on an error.
        if (Thread.joinable())
            Thread.join();
        pthread_cond_destroy(&Event.Cond);
        pthread_mutex_destroy(&Event.Mutex);
    }

    void Wake()
    {
        // Signalling under the mutex means the signal cannot fall between Wait's check of Stop and
        // its wait, which would delay a stop by a full poll period.
        pthread_mutex_lock(&Event.Mutex);
        pthread_cond_signal(&Event.Cond);
        pthread_mutex_unlock(&Event.Mutex);
    }

    // Waits for the library's signal, at most one poll period. The signal
    // carries no predicate, so a wake-up only means "look now".
    void Wait()
    {
        timespec until;
        clock_gettime(CLOCK_MONOTONIC, &until);
        // Carried into seconds when it overflows: 980,000,000 ns plus 50 ms gives 30,000,000 ns
        // and one more second.
        until.tv_nsec += cPollMs * 1000000L;
        if (until.tv_nsec >= 1000000000L) {
            until.tv_nsec -= 1000000000L;
            ++until.tv_sec;
        }
        pthread_mutex_lock(&Event.Mutex);
        if (!Stop.load())
            pthread_cond_timedwait(&Event.Cond, &Event.Mutex, &until);
        pthread_mutex_unlock(&Event.Mutex);
    }

    void Post()
    {
        // Many passes collapse into one queued call until Notified clears Pending; the device and
        // generation are copied so the call can tell whether it is stale.
        if (!Pending.exchange(true)) {
            TFtdiRs232* device = Device;
            const quint64 generation = Generation;
            QMetaObject::invokeMethod(
                Receiver, [device, generation] { device->Notified(generation); }, Qt::QueuedConnection);
        }
    }

    void Run(D2xx::TCalls aCalls, D2xx::THandle h)
    {
        // When the library refuses the event, Polling is true and only the time-out of Wait drives
        // the loop.
        Polling = aCalls.SetEventNotification(h, D2xx::cEventRxChar | D2xx::cEventModemStatus, &Event) != D2xx::cOk;
        bool bReported = false;
        while (!Stop.load()) {
            Wait();
            if (Stop.load())
                return;
            try {
                uint32_t rx = 0, tx = 0, ev = 0;
                const D2xx::TStatus status = aCalls.GetStatus(h, rx, tx, ev);
                // A status failure ends the thread after posting it; Notified then closes the
                // device.
                if (status != D2xx::cOk) {
                    Error = int(status);
                    Post();
                    return;
                }
                // The flags only ever get set here and are cleared by Notified, so events between
                // two posts are merged, not lost.
                if (ev & D2xx::cEventModemStatus)
                    ModemChanged = true;
                if (rx > 0)
                    RxWaiting = true;
                if (ModemChanged.load() || RxWaiting.load())
                    Post();
            } catch (...) {
                // Once, not every pass.
                if (!bReported)
                    HandleException(std::current_exception());
                bReported = true;
            }
        }
    }

    // Set by OpenEx before the thread starts, so Run and Post read them without locking.
    TFtdiRs232* Device = nullptr;
    QObject* Receiver = nullptr;
    quint64 Generation = 0;
    D2xx::TEvent Event;
    std::thread Thread;
    std::atomic<bool> Stop{false};
    std::atomic<bool> Pending{false};
    std::atomic<bool> ModemChanged{false};
    std::atomic<bool> RxWaiting{false};
    std::atomic<bool> Polling{false};
    std::atomic<int> Error{0};
};

// Queued calls to Notified run in the event loop of the thread owning this object, the one that
// constructed the device.
TFtdiRs232::TFtdiRs232() : fReceiver(std::make_unique<QObject>()) {}

TFtdiRs232::~TFtdiRs232()
{
    guarded([this] { Close(); });
}

bool TFtdiRs232::Polling() const
{
    return fEventThread && fEventThread->Polling.load();
}

EDeviceOpenSteps TFtdiRs232::OpenEx(const QByteArray& aDeviceId, quint32 aFlag)
{
    // Reopening stops the old event thread and closes its handle first.
    if (IsOpen())
        Close();
    EDeviceOpenSteps step = eoOpenDevice;
    // Keeps the failing step's status in LastError rather than whatever Close leaves there.
    const auto fail = [this](EDeviceOpenSteps aStep) {
        const int keep = FiLastError;
        try {
            Close();
        } catch (const Exception&) {
            // The step's failure is the one to report.
        }
        FiLastError = keep;
        return aStep;
    };
    if (!OpenBy(aDeviceId, aFlag))
        return step;
    if (!Reset())
        return fail(eoResetDevice);
    // Sends the rate stored while closed to the device that is now open.
    if (!SetBaudrate(FdwBaudrate))
        return fail(eoSetBaudrate);
    static const uint8_t stop[] = {0, 2};
    if (!Check(Calls().SetDataCharacteristics(fhDevice, DataBits == ed7bit ? 7 : 8, stop[StopBits], uint8_t(Parity))))
        return fail(eoSetDataBits);
    static const uint16_t flow[] = {0x0000, 0x0100, 0x0200, 0x0400};
    if (!Check(Calls().SetFlowControl(fhDevice, flow[FlowControl], XOnByte, XOffByte)))
        return fail(eoSetFlowMode);
    // Raised before the new thread gets its number, so calls still queued from an earlier thread
    // are ignored.
    ++fGeneration;
    fEventThread = std::make_unique<TEventThread>();
    fEventThread->Device = this;
    fEventThread->Receiver = fReceiver.get();
    fEventThread->Generation = fGeneration;
    TEventThread* thread = fEventThread.get();
    const D2xx::THandle h = fhDevice;
    // The thread gets a raw pointer; fEventThread owns the thread and its destructor joins it, so
    // the object outlives the thread.
    thread->Thread = std::thread([thread, h] { thread->Run(Calls(), h); });
    return eoOpened;
}

void TFtdiRs232::StopEventThread()
{
    if (!fEventThread)
        return;
    // Stop, wake, join, then raise the generation, so a call the thread posted just before
    // stopping is dropped by Notified.
    fEventThread->Stop = true;
    fEventThread->Wake();
    fEventThread.reset();  // joins
    ++fGeneration;
}

void TFtdiRs232::Close()
{
    if (!IsOpen())
        return;
    StopEventThread();
    const D2xx::THandle h = fhDevice;
    // Forgotten whatever the library says, so later opens and closes work.
    fhDevice = nullptr;
    // Throws only after the handle is forgotten; the library's status stays in LastError.
    if (!Check(Calls().Close(h)))
        throw Exception(QStringLiteral("Device closing failed!"));
}

void TFtdiRs232::Notified(quint64 aGeneration)
{
    if (aGeneration != fGeneration || !fEventThread)
        return;
    TEventThread& thread = *fEventThread;
    // Cleared before the flags are read, so events arriving from here on post a new call.
    thread.Pending = false;
    if (const int error = thread.Error.load()) {
        // The thread has already returned after posting its error, so resetting joins at once; the
        // handle is then closed without checking the answer.
        fEventThread.reset();
        ++fGeneration;
        const D2xx::THandle h = fhDevice;
        fhDevice = nullptr;
        Calls().Close(h);
        FiErrorCode = error;
        if (OnError)
            OnError(this);
        return;
    }
    if (thread.ModemChanged.exchange(false) && OnModemSignal)
        OnModemSignal(this);
    // OnModemSignal may close or reopen the device, which raises the generation and can destroy
    // thread; the reference is used past this point only when neither happened.
    if (aGeneration != fGeneration)
        return;
    if (thread.RxWaiting.exchange(false) && OnRxData)
        OnRxData(this);
}

bool TFtdiRs232::SetBaudrate(quint32 dwBps)
{
    // A closed device takes the value for its next opening.
    if (!IsOpen()) {
        // Stored for the next OpenEx, which applies it.
        FdwBaudrate = dwBps;
        return true;
    }
    if (!Check(Calls().SetBaudRate(fhDevice, dwBps)))
        return false;
    FdwBaudrate = dwBps;
    return true;
}

bool TFtdiRs232::SetSignal(EModemSignal eSignal, bool bState)
{
    // A closed device answers false without changing LastError.
    if (!IsOpen())
        return false;
    const D2xx::TCalls calls = Calls();
    return Check(eSignal == emDTR ? calls.SetDtr(fhDevice, bState) : calls.SetRts(fhDevice, bState));
}

bool TFtdiRs232::GetModemSignal(quint32& aStatus)
{
    uint32_t status = 0;
    if (!Check(Calls().GetModemStatus(fhDevice, status)))
        return false;
    aStatus = status;
    return true;
}

int TFtdiRs232::GetModemCTS()
{
    quint32 status = 0;
    // -1 for a closed device or a failed query, otherwise 1 or 0 from the CTS bit; the openness
    // check comes first because GetModemSignal passes the handle as it stands.
    if (!IsOpen() || !GetModemSignal(status))
        return -1;
    return (status & D2xx::cModemCts) ? 1 : 0;
}
