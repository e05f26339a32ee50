/*
 * Implements a scriptable serial device for tests. The test sets results, input, limits and
 * one-shot failures through the setters, a worker calls the ISerialDevice methods, and every call
 * is recorded for the test's getters to read back. All per-object state is guarded by fMutex, so
 * scripting and use can run on different threads. WaitReadable and WaitWritable sleep on
 * fInputWake, which PushInput and CancelWait signal. The static sHeld set, under its own
 * sHeldMutex, tracks paths open in any instance, so a second Open of the same path fails as busy.
 */
#include "support/FakeSerialDevice.h"

#include <cerrno>
#include <cstring>

// Shared by every instance; Open and Close always lock it after the instance's fMutex, so the two
// locks are always taken in the same order.
std::mutex TFakeSerialDevice::sHeldMutex;
QSet<QString> TFakeSerialDevice::sHeld;

// Close takes the path out of sHeld; a destroyed fake would otherwise leave its path marked in use
// for every later fake.
TFakeSerialDevice::~TFakeSerialDevice()
{
    Close();
}

void TFakeSerialDevice::SetOpenResult(int aCode)
{
    std::lock_guard lock(fMutex);
    fOpenResult = aCode;
}

void TFakeSerialDevice::PushInput(const QByteArray& aBytes)
{
    std::lock_guard lock(fMutex);
    fInput.append(aBytes);
    // Wakes a worker blocked in WaitForInput so it returns before its time-out.
    fInputWake.notify_all();
}

void TFakeSerialDevice::PushInputAfterWritten(int aCount, const QByteArray& aBytes)
{
    std::lock_guard lock(fMutex);
    // Only one delayed chunk is kept, so a second call replaces the first. The mark is compared
    // with fWrittenCount, which includes earlier writes: with 10 bytes already written, aCount 8
    // releases the chunk on the next write that takes bytes.
    fLaterInputAt = aCount;
    fLaterInput = aBytes;
}

void TFakeSerialDevice::FailNextRead(int aCode)
{
    std::lock_guard lock(fMutex);
    // One-shot: Read clears it when reporting it. WaitForInput also ends while it is pending, so a
    // waiting worker goes on to the failing read.
    fReadFailure = aCode;
}

void TFakeSerialDevice::FailNextWrite(int aCode)
{
    std::lock_guard lock(fMutex);
    fWriteFailure = aCode;
}

void TFakeSerialDevice::SetModemStatus(quint32 aStatus)
{
    std::lock_guard lock(fMutex);
    fModemStatus = aStatus;
}

void TFakeSerialDevice::SetModemStatusResult(int aCode)
{
    std::lock_guard lock(fMutex);
    fModemStatusResult = aCode;
}

void TFakeSerialDevice::SetOutQueue(int aCount)
{
    std::lock_guard lock(fMutex);
    fOutQueue = aCount;
}

void TFakeSerialDevice::SetTxDrain(int aBytes)
{
    std::lock_guard lock(fMutex);
    fTxDrain = aBytes;
}

void TFakeSerialDevice::SetWriteLimit(int aBytes)
{
    std::lock_guard lock(fMutex);
    fWriteLimit = aBytes;
}

QStringList TFakeSerialDevice::Opened() const
{
    std::lock_guard lock(fMutex);
    return fOpened;
}

int TFakeSerialDevice::CloseCount() const
{
    std::lock_guard lock(fMutex);
    return fCloseCount;
}

QList<TSerialLineSettings> TFakeSerialDevice::Configured() const
{
    std::lock_guard lock(fMutex);
    return fConfigured;
}

QString TFakeSerialDevice::LineLog() const
{
    std::lock_guard lock(fMutex);
    // Each entry is a name plus a sign, e.g. SetDtr(true) then SetRts(false) gives "DTR+ RTS-".
    return fLineLog.join(QLatin1Char(' '));
}

QList<TFakeSerialDevice::TWrite> TFakeSerialDevice::Writes() const
{
    std::lock_guard lock(fMutex);
    return fWrites;
}

QByteArray TFakeSerialDevice::Written() const
{
    std::lock_guard lock(fMutex);
    QByteArray all;
    // Write boundaries are lost here; Writes() keeps them.
    for (const TWrite& w : fWrites)
        all.append(w.Bytes);
    return all;
}

void TFakeSerialDevice::SetStalled(bool aOn)
{
    std::lock_guard lock(fMutex);
    fbStalled = aOn;
}

int TFakeSerialDevice::StalledWrites() const
{
    std::lock_guard lock(fMutex);
    return fStalledWrites;
}

int TFakeSerialDevice::EmptyReads() const
{
    std::lock_guard lock(fMutex);
    return fEmptyReads;
}

int TFakeSerialDevice::OutQueueLooks() const
{
    std::lock_guard lock(fMutex);
    return fOutQueueLooks;
}

int TFakeSerialDevice::Open(const QString& aPath)
{
    std::lock_guard lock(fMutex);
    // Every attempt is recorded, including the ones that fail.
    fOpened.append(aPath);
    // A scripted result stays in force for every later Open until it is set back to 0, and it wins
    // over the held-path check.
    if (fOpenResult)
        return Failed(fOpenResult);
    std::lock_guard held(sHeldMutex);
    // An instance that is already open refuses any second Open, even of the same path. Failed maps
    // cSerialErrAccess to EBUSY.
    if (fbOpen || sHeld.contains(aPath))
        return Failed(cSerialErrAccess);
    sHeld.insert(aPath);
    fbOpen = true;
    fPath = aPath;
    return 0;
}

void TFakeSerialDevice::Close()
{
    std::lock_guard lock(fMutex);
    // Closing a closed fake changes nothing, so an explicit Close followed by the destructor
    // counts once.
    if (!fbOpen)
        return;
    std::lock_guard held(sHeldMutex);
    sHeld.remove(fPath);
    fbOpen = false;
    ++fCloseCount;
}

bool TFakeSerialDevice::IsOpen() const
{
    std::lock_guard lock(fMutex);
    return fbOpen;
}

int TFakeSerialDevice::Configure(const TSerialLineSettings& aSettings)
{
    std::lock_guard lock(fMutex);
    // Settings are logged even when the call fails on a closed device.
    fConfigured.append(aSettings);
    return fbOpen ? 0 : Failed(cSerialErrNotAnswering);
}

int TFakeSerialDevice::Line(const char* aName, bool aOn)
{
    std::lock_guard lock(fMutex);
    fLineLog.append(QLatin1String(aName) + QLatin1Char(aOn ? '+' : '-'));
    return fbOpen ? 0 : Failed(cSerialErrNotAnswering);
}

int TFakeSerialDevice::SetDtr(bool aOn)
{
    return Line("DTR", aOn);
}

int TFakeSerialDevice::SetRts(bool aOn)
{
    return Line("RTS", aOn);
}

int TFakeSerialDevice::SetBreak(bool aOn)
{
    return Line("BRK", aOn);
}

int TFakeSerialDevice::GetModemStatus(quint32& aStatus)
{
    std::lock_guard lock(fMutex);
    aStatus = fModemStatus;
    // Does not check fbOpen, and aStatus is filled even when a failing result is scripted.
    return fModemStatusResult;
}

int TFakeSerialDevice::OutQueue(int& aCount)
{
    std::lock_guard lock(fMutex);
    ++fOutQueueLooks;
    // Drains first, then reports. With a queue of 10 and a drain of 4, successive looks give 6, 2,
    // 0, 0.
    fOutQueue = qMax(0, fOutQueue - fTxDrain);
    aCount = fOutQueue;
    return 0;
}

qsizetype TFakeSerialDevice::InputPending() const
{
    std::lock_guard lock(fMutex);
    return fInput.size();
}

int TFakeSerialDevice::Read(char* aData, int aSize, int& aCount)
{
    std::lock_guard lock(fMutex);
    aCount = 0;
    if (fReadFailure) {
        const int code = fReadFailure;
        fReadFailure = 0;
        return Failed(code);
    }
    // Takes at most aSize bytes from the front; the rest waits for the next Read.
    aCount = int(qMin<qsizetype>(aSize, fInput.size()));
    if (aCount == 0) {
        // Write stamps each TWrite with this count as its pass number.
        ++fEmptyReads;
        return 0;
    }
    memcpy(aData, fInput.constData(), size_t(aCount));
    fInput.remove(0, aCount);
    return 0;
}

int TFakeSerialDevice::Write(const char* aData, int aSize, int& aCount)
{
    std::lock_guard lock(fMutex);
    aCount = 0;
    if (fWriteFailure) {
        const int code = fWriteFailure;
        fWriteFailure = 0;
        return Failed(code);
    }
    // Checked after the scripted failure, so a failure set by FailNextWrite still fires while the
    // line is stalled.
    if (fbStalled) {
        ++fStalledWrites;
        return 0;
    }
    // With a limit of 3, a 10-byte write takes 3 and reports aCount 3; the caller has to send the
    // other 7 again.
    aCount = fWriteLimit > 0 ? qMin(aSize, fWriteLimit) : aSize;
    // The queue grows only while a drain is set. With a drain of 0 it keeps the value SetOutQueue
    // gave it.
    if (fTxDrain > 0)
        fOutQueue += aCount;
    fWrites.append({QByteArray(aData, aCount), fEmptyReads, fOutQueue});
    fWrittenCount += aCount;
    // Released once, by the write that brings the total to or past the mark; -1 means nothing is
    // scheduled.
    if (fLaterInputAt >= 0 && fWrittenCount >= fLaterInputAt) {
        fInput.append(fLaterInput);
        fLaterInputAt = -1;
    }
    return 0;
}

bool TFakeSerialDevice::WaitForInput(std::unique_lock<std::mutex>& aLock, int aTimeoutMs)
{
    // The predicate is checked before sleeping, so input that is already there returns at once,
    // and a spurious wake checks again.
    fInputWake.wait_for(aLock, std::chrono::milliseconds(aTimeoutMs),
                        [this] { return !fInput.isEmpty() || fReadFailure || fbCancelWait; });
    // A cancel is used up by whichever wait ends next, including a wait that ends because input
    // arrived. A CancelWait with no waiter ends the next wait at once.
    fbCancelWait = false;
    // A cancel alone yields false.
    return !fInput.isEmpty() || fReadFailure;
}

int TFakeSerialDevice::WaitWritable(int aTimeoutMs, bool& aReadable)
{
    std::unique_lock lock(fMutex);
    aReadable = WaitForInput(lock, qMin(aTimeoutMs, 1));
    return 0;
}

bool TFakeSerialDevice::WaitReadable(int aTimeoutMs)
{
    std::unique_lock lock(fMutex);
    return WaitForInput(lock, aTimeoutMs);
}

void TFakeSerialDevice::CancelWait()
{
    std::lock_guard lock(fMutex);
    fbCancelWait = true;
    fInputWake.notify_all();
}

int TFakeSerialDevice::LastErrno() const
{
    std::lock_guard lock(fMutex);
    return fLastErrno;
}

int TFakeSerialDevice::Failed(int aCode)
{
    // Called with fMutex held. Codes not listed map to EPROTO. The code is returned unchanged so
    // that callers can write return Failed(code).
    switch (aCode) {
    case cSerialErrNotFound: fLastErrno = ENOENT; break;
    case cSerialErrAccess: fLastErrno = EBUSY; break;
    case cSerialErrNotAnswering: fLastErrno = EIO; break;
    case cSerialErrParameter: fLastErrno = EINVAL; break;
    default: fLastErrno = EPROTO; break;
    }
    return aCode;
}
