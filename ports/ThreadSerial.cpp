#include "ports/ThreadSerial.h"

#include "core/Format.h"
#include "core/Guarded.h"
#include "core/PortDataItems.h"

#include <utility>

namespace {

constexpr int cMaxPiece = 1024;
// Shorter pieces go out in one write.
constexpr int cChunkedFrom = 127;
// Room kept free in the transmit queue while sending in chunks.
constexpr int cTxReserve = 100;
constexpr int cPassSleepMs = 4;
// Most bytes taken in by one pass, so that a flood still reaches the fetch
// pass by pass.
constexpr int cMaxReadPerPass = 1 << 20;
constexpr int cReadChunk = 64 * 1024;

quint8 ReverseBits(quint8 b)
{
    quint8 r = 0;
    for (int i = 0; i < 8; ++i)
        if (b & (1 << i))
            r |= quint8(0x80 >> i);
    return r;
}

} // namespace

std::array<quint8, 256> TThreadSerial::LineTable(bool aPolarity, bool aDirection)
{
    std::array<quint8, 256> table {};
    for (int i = 0; i < 256; ++i) {
        quint8 b = quint8(i);
        if (aPolarity)
            b ^= 0xFF;
        if (aDirection)
            b = ReverseBits(b);
        table[size_t(i)] = b;
    }
    return table;
}

TThreadSerial::TThreadSerial(std::unique_ptr<ISerialDevice> aDevice)
    : fSerial(std::make_unique<TSerial>(std::move(aDevice)))
{
    fLineTable = LineTable(false, false);
    fSerial->NotifyErrors = neEvent;
    fSerial->OnError = [this](TSerial* aSender) { SerialError(aSender); };
    fSerial->OnAbortWait = [this] { return StopPending(); };
    fReadBuffer.resize(cReadChunk);
}

TThreadSerial::~TThreadSerial()
{
    requestInterruption();
    fSync.RequestStop();
    ++fStopCount;
    fSerial->CancelWait();
    SetRunning(true);
    wait();
    std::lock_guard lock(fLock);
    fSerial->SetActive(false);
}

void TThreadSerial::SetRunning(bool aValue)
{
    std::lock_guard lock(fRunMutex);
    fhRunning = aValue;
    if (aValue)
        fRunWake.notify_all();
}

void TThreadSerial::WaitRunning()
{
    std::unique_lock lock(fRunMutex);
    fRunWake.wait(lock, [this] { return fhRunning; });
}

void TThreadSerial::Run()
{
    std::lock_guard lock(fLock);
    if (fSerial->Active())
        return;
    SetErrorMsg(QString());
    fSerial->SetPort(quint8(Settings.Port));
    fSerial->SetBaudrate(Settings.Baudrate);
    fSerial->SetDataBits(Settings.DataBits);
    fSerial->SetParity(Settings.Parity);
    fSerial->SetCheckParity(Settings.Parity != paNone);
    fSerial->SetStopBits(Settings.StopBits);
    fSerial->SetFlowMode(Settings.FlowMode);
    fLineTable = LineTable(Settings.Polarity, Settings.Direction);
    fSerial->SetActive(true);
    SetRunning(true);
}

void TThreadSerial::Stop()
{
    // Counted first, so that a worker waiting for room or for input lets
    // go of the port.
    ++fStopCount;
    fSerial->CancelWait();
    std::lock_guard lock(fLock);
    SetErrorMsg(QString());
    SetRunning(false);
    fSerial->SetActive(false);
}

void TThreadSerial::AppendToSendQueue(const QByteArray& aText)
{
    FslSendQueue.append(aText);
    fbQueueFilled = true;
}

void TThreadSerial::ClearSendQueue()
{
    FslSendQueue.clear();
    fbQueueFilled = false;
}

QString TThreadSerial::ErrorMsg() const
{
    std::lock_guard lock(fErrorLock);
    return FsErrorMsg;
}

void TThreadSerial::SetErrorMsg(const QString& aText)
{
    std::lock_guard lock(fErrorLock);
    FsErrorMsg = aText;
    fsPassError.clear();
}

bool TThreadSerial::PortOpen() const
{
    std::lock_guard lock(fLock);
    return fSerial->Active();
}

void TThreadSerial::SerialError(TSerial* aSender)
{
    // Runs inside a component call, so under fLock.
    if (aSender->ErrorCode() <= 0)
        return;
    QString cause = SystemErrorText(aSender->ErrorErrno());
    if (!aSender->Device().isEmpty())
        cause = aSender->Device() + QStringLiteral(": ") + cause;
    const QString text = Format(QStringLiteral("Error in serial port %d!\r\n(Windows system error code %d) (%s)"),
                                {aSender->Port(), aSender->ErrorCode(), cause});
    if (QThread::currentThread() != this) {
        SetErrorMsg(text);
        return;
    }
    // The items received before the error are still to be handed over:
    // the error must not reach the fetch ahead of them.
    std::lock_guard lock(fErrorLock);
    fsPassError = text;
}

void TThreadSerial::run()
{
    while (!isInterruptionRequested()) {
        WaitRunning();
        if (isInterruptionRequested())
            break;
        try {
            bool open = false;
            {
                std::lock_guard lock(fLock);
                open = fSerial->Active();
                if (!open)
                    SetRunning(false);
            }
            if (!open) {
                // Closed by an error or a failed opening: what was
                // collected goes to the form with the error, the rest of
                // the text is dropped; idle until Run.
                fsCmd.clear();
                HandOver(false);
                continue;
            }
            Pass();
        } catch (...) {
            {
                std::lock_guard lock(fLock);
                SetRunning(false);
            }
            HandleException(std::current_exception());
        }
    }
}

bool TThreadSerial::StopPending() const
{
    return fStopCount.load() != fStopSeen || fSync.StopRequested();
}

bool TThreadSerial::StopSeen()
{
    const unsigned count = fStopCount.load();
    if (count == fStopSeen)
        return false;
    fStopSeen = count;
    return true;
}

void TThreadSerial::Pass()
{
    Receive();

    QByteArray piece;
    {
        std::lock_guard lock(fLock);
        if (StopSeen())
            fsCmd.clear();
    }
    if (fsCmd.size() > cMaxPiece) {
        piece = fsCmd.left(cMaxPiece);
        fsCmd.remove(0, cMaxPiece);
    } else {
        piece.swap(fsCmd);
    }
    if (!piece.isEmpty() && !SendPiece(piece))
        fsCmd.clear();

    if (fsCmd.isEmpty())
        HandOver();
    // The pause between passes ends early when bytes arrive, so that a
    // fast line is not held to what its driver buffers in one pause.
    {
        std::lock_guard lock(fLock);
        if (fSerial->Active() && !fSync.StopRequested()) {
            fSerial->WaitForInput(cPassSleepMs);
            return;
        }
    }
    fSync.Sleep(cPassSleepMs);
}

void TThreadSerial::Receive()
{
    std::lock_guard lock(fLock);
    int total = 0;
    while (total < cMaxReadPerPass) {
        const int count = fSerial->Read(fReadBuffer.data(), cReadChunk);
        if (count <= 0)
            break;
        fbRxSignal = true;
        total += count;
        const char* in = fReadBuffer.constData();
        PortDataItems::AppendEach(fmsRxTxBuffer, pitReceived, in, in + count,
                                  [this](char c) { return fLineTable[quint8(c)]; });
    }
}

bool TThreadSerial::SendPiece(const QByteArray& aPiece)
{
    fbTxSignal = true;
    QByteArray line(aPiece.size(), Qt::Uninitialized);
    {
        std::lock_guard lock(fLock);
        for (qsizetype i = 0; i < aPiece.size(); ++i)
            line[i] = char(fLineTable[quint8(aPiece[i])]);
    }
    if (line.size() < cChunkedFrom) {
        {
            std::lock_guard lock(fLock);
            if (StopSeen())
                return false;
            fSerial->Write(line);
        }
        PortDataItems::AppendBytes(fmsRxTxBuffer, pitSent, line);
        return true;
    }
    // In chunks that fill the queue up to one byte past the limit, as many
    // bytes as sending them one by one, each after a look, would put there.
    const int limit = fSerial->TxQueueSize() - cTxReserve;
    for (qsizetype at = 0; at < line.size();) {
        int waiting = 0;
        if (!WaitForTxRoom(limit, waiting))
            return false;
        const int chunk = int(qMin<qsizetype>(line.size() - at, qMax(1, limit + 1 - waiting)));
        int took = 0;
        bool stopped = false;
        {
            std::lock_guard lock(fLock);
            if (StopSeen())
                return false;
            took = fSerial->WriteFitting(line.constData() + at, chunk);
            stopped = took < chunk && StopPending();
        }
        // A chunk the device did not take is recorded as handed over, but
        // a stop drops the rest of it.
        PortDataItems::AppendBytes(fmsRxTxBuffer, pitSent,
                                   QByteArray::fromRawData(line.constData() + at, stopped ? took : chunk));
        if (stopped)
            return false;
        at += chunk;
    }
    return true;
}

bool TThreadSerial::WaitForTxRoom(int aLimit, int& aWaiting)
{
    // Bounded like a write, so that a stuck line costs a time-out per chunk
    // at worst and a stop request ends it at once.
    const QDeadlineTimer deadline {qint64(fSerial->FTimeout)};
    for (;;) {
        {
            std::lock_guard lock(fLock);
            if (StopSeen() || fSync.StopRequested())
                return false;
            aWaiting = fSerial->TxWaiting();
            if (aWaiting <= aLimit || deadline.hasExpired())
                return true;
        }
        QThread::usleep(500);
    }
}

void TThreadSerial::HandOver(bool aTakeNext)
{
    bool errorPending = false;
    {
        std::lock_guard lock(fErrorLock);
        errorPending = !fsPassError.isEmpty();
    }
    // Nothing to hand over: spare the GUI thread the call.
    if (!fbRxSignal && !fbTxSignal && fmsRxTxBuffer.isEmpty() && !errorPending
        && !(aTakeNext && fbQueueFilled.load()))
        return;
    fSync.Synchronize([this, aTakeNext] {
        if (fbTxSignal || fbRxSignal) {
            const bool tx = fbTxSignal;
            const bool rx = fbRxSignal;
            fbTxSignal = false;
            fbRxSignal = false;
            if (OnDataIndicator)
                OnDataIndicator(this, tx, rx);
        }
        if (fPendingBound && fPendingBound->Active)
            fPendingBound->Append(FmsBuffer, fmsRxTxBuffer);
        else if (FmsBuffer.isEmpty())
            FmsBuffer.swap(fmsRxTxBuffer);
        else
            FmsBuffer.append(fmsRxTxBuffer);
        fmsRxTxBuffer.truncate(0);
        {
            // Run and Stop drop an error that has not been handed over.
            std::lock_guard lock(fErrorLock);
            if (!fsPassError.isEmpty())
                FsErrorMsg = std::exchange(fsPassError, QString());
        }
        if (!aTakeNext)
            return;
        // A stop that came while this step waited closed the port: the
        // queue stays for the next opening, which clears it.
        const unsigned stops = fStopCount.load();
        const bool stopped = stops != fStopSeen;
        fStopSeen = stops;
        if (!stopped && !FslSendQueue.isEmpty())
            fsCmd = FslSendQueue.takeFirst();
        else
            fsCmd.clear();
        fbQueueFilled = !FslSendQueue.isEmpty();
    });
}
