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
// How often the worker looks whether the GUI thread is done with the port.
constexpr unsigned long cYieldPollUs = 100;
// The longest a pass waits for the line to take bytes: what arrives
// meanwhile is read as it comes and handed over well within the display's
// fetch interval.
constexpr int cSendWaitPerPassMs = 50;
// How often a wait for transmit room looks at the queue, when no bytes
// arrive before.
constexpr int cRoomPollMs = 1;
// How often a worker that is to open looks whether the close has ended.
constexpr int cClosedPollMs = 5;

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
    : TThreadSerial(std::make_unique<TSerial>(std::move(aDevice)))
{
}

TThreadSerial::TThreadSerial(TSerialDeviceFactory aMakeDevice)
    : TThreadSerial(std::make_unique<TSerial>(std::move(aMakeDevice)))
{
}

TThreadSerial::TThreadSerial(std::unique_ptr<TSerial> aSerial)
    : fSerial(std::move(aSerial))
{
    fLineTable = LineTable(false, false);
    fSerial->NotifyErrors = neEvent;
    fSerial->OnError = [this](TSerial* aSender) { SerialError(aSender); };
    fSerial->OnAbortWait = [this] { return WaitAborted(); };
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
    // Not waited for: the close holds the device, not this object.
    fSerial->CloseDetached();
}

std::unique_lock<std::mutex> TThreadSerial::GuiLock() const
{
    ++fGuiWaiting;
    // Ends a wait for the line or for input at once.
    fSerial->CancelWait();
    std::unique_lock lock(fLock);
    --fGuiWaiting;
    return lock;
}

std::unique_lock<std::mutex> TThreadSerial::WorkerLock()
{
    // The mutex is not fair: without this the worker could take it back
    // before the waiting GUI thread gets it.
    while (fGuiWaiting.load() > 0)
        QThread::usleep(cYieldPollUs);
    return std::unique_lock(fLock);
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
    const auto lock = GuiLock();
    if (fSerial->Active() || fbOpenDue)
        return;
    SetErrorMsg(QString());
    // The component is closed: its settings are its own, whatever a
    // detached close still does with the device.
    fSerial->SetPort(quint8(Settings.Port));
    fSerial->SetBaudrate(Settings.Baudrate);
    fSerial->SetDataBits(Settings.DataBits);
    fSerial->SetParity(Settings.Parity);
    fSerial->SetCheckParity(Settings.Parity != paNone);
    fSerial->SetStopBits(Settings.StopBits);
    fSerial->SetFlowMode(Settings.FlowMode);
    fLineTable = LineTable(Settings.Polarity, Settings.Direction);
    fiCollectDropped = 0;
    fbCollectHeld = false;
    LimitCollection();
    fbOpenDue = true;
    OpenWhenClosed();
    fbServing = true;
    SetRunning(true);
}

bool TThreadSerial::OpenWhenClosed()
{
    if (!fbOpenDue)
        return true;
    if (fSerial->Closing() || TSerial::Closing(TSerial::DevicePath(fSerial->Port())))
        return false;
    fbOpenDue = false;
    fSerial->SetActive(true);
    return true;
}

void TThreadSerial::Stop()
{
    // Counted first, so that a worker waiting for room or for input lets
    // go of the port.
    ++fStopCount;
    const auto lock = GuiLock();
    SetErrorMsg(QString());
    fbServing = false;
    fbOpenDue = false;
    SetRunning(false);
    // Before the closing is seen: what the device took and what came in.
    TakeCollected(false);
    fSerial->CloseDetached();
}

void TThreadSerial::Collect(const std::function<void()>& aSeal)
{
    const auto lock = GuiLock();
    TakeCollected(false);
    aSeal();
    LimitCollection();
}

bool TThreadSerial::AppendToSendQueue(const QByteArray& aText)
{
    if (!FslSendQueue.isEmpty() && fiQueuedBytes + aText.size() > cSendQueueBound)
        return false;
    FslSendQueue.append(aText);
    fiQueuedBytes += aText.size();
    fbQueueFilled = true;
    return true;
}

void TThreadSerial::ClearSendQueue()
{
    FslSendQueue.clear();
    fiQueuedBytes = 0;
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
    const auto lock = GuiLock();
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
    fbWriteFailed = true;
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
            bool opening = false;
            {
                const auto lock = WorkerLock();
                opening = !OpenWhenClosed();
                open = fSerial->Active();
                if (!open && !opening)
                    SetRunning(false);
            }
            if (!open) {
                // Closed by an error or a failed opening: what was
                // collected goes to the form with the error, the rest of
                // the text is dropped; idle until Run, or until the close
                // that an opening waits for has ended.
                fsCmd.clear();
                HandOver(false, false);
                if (opening)
                    fSync.Sleep(cClosedPollMs);
                continue;
            }
            Pass();
        } catch (...) {
            {
                const auto lock = WorkerLock();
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

bool TThreadSerial::WaitAborted() const
{
    return StopPending() || fGuiWaiting.load() > 0 || fSendDeadline.hasExpired();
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
    fiPassRead = 0;
    QByteArray piece;
    {
        const auto lock = WorkerLock();
        Receive();
        if (StopSeen())
            fsCmd.clear();
    }
    if (fsCmd.size() > cMaxPiece) {
        piece = fsCmd.left(cMaxPiece);
        fsCmd.remove(0, cMaxPiece);
    } else {
        piece.swap(fsCmd);
    }
    if (!piece.isEmpty()) {
        bool drop = false;
        const int took = SendPiece(piece, drop);
        if (drop)
            fsCmd.clear();
        else if (took < piece.size())
            fsCmd.prepend(piece.mid(took));  // rare: the line did not drain
    }

    // What came in goes to the form whatever waits to be sent; the next
    // text only after the last piece of this one.
    HandOver(fsCmd.isEmpty(), true);
    // The pause between passes ends early when bytes arrive, so that a
    // fast line is not held to what its driver buffers in one pause.
    {
        const auto lock = WorkerLock();
        if (fSerial->Active() && !fSync.StopRequested()) {
            fSerial->WaitForInput(cPassSleepMs);
            return;
        }
    }
    fSync.Sleep(cPassSleepMs);
}

void TThreadSerial::Receive()
{
    while (fiPassRead < cMaxReadPerPass) {
        const int count = fSerial->Read(fReadBuffer.data(), cReadChunk);
        if (count <= 0)
            break;
        fbRxSignal = true;
        fiPassRead += count;
        const char* in = fReadBuffer.constData();
        if (MayCollect(count))
            PortDataItems::AppendEach(fmsRxTxBuffer, pitReceived, in, in + count,
                                      [this](char c) { return fLineTable[quint8(c)]; });
    }
}

bool TThreadSerial::MayCollect(qsizetype aItems)
{
    // As the pending bound: an empty buffer takes anything, and after a
    // drop nothing goes in before a hand-over has passed the count on and
    // ended the bound's run of drops (the bound then keeps its note ahead of
    // what follows).
    const qsizetype size = PortDataItems::cItemSize * aItems;
    if (!fbCollectHeld.load() && fiCollectDropped.load() == 0
        && (fmsRxTxBuffer.isEmpty() || size <= fiCollectLimit - fmsRxTxBuffer.size()))
        return true;
    fiCollectDropped += aItems;
    return false;
}

int TThreadSerial::SendPiece(const QByteArray& aPiece, bool& bDrop)
{
    fbWriteFailed = false;
    fSendDeadline.setRemainingTime(cSendWaitPerPassMs);
    QByteArray line(aPiece.size(), Qt::Uninitialized);
    {
        const auto lock = WorkerLock();
        for (qsizetype i = 0; i < aPiece.size(); ++i)
            line[i] = char(fLineTable[quint8(aPiece[i])]);
    }
    // Long pieces go in chunks that fill the queue up to one byte past the
    // limit, as many bytes as sending them one by one, each after a look,
    // would put there; shorter ones in one write.
    const bool chunked = line.size() >= cChunkedFrom;
    const int limit = fSerial->TxQueueSize() - cTxReserve;
    qsizetype at = 0;
    while (at < line.size()) {
        int size = int(line.size() - at);
        if (chunked) {
            int waiting = 0;
            const ERoom room = WaitForTxRoom(limit, waiting);
            if (room != ERoom::Ready) {
                bDrop = room == ERoom::Stopped;
                break;
            }
            size = qMin(size, qMax(1, limit + 1 - waiting));
        }
        const auto lock = WorkerLock();
        if (StopSeen()) {
            bDrop = true;
            break;
        }
        const char* data = line.constData() + at;
        const int took = chunked ? fSerial->WriteFitting(data, size)
                                 : fSerial->Write(QByteArray::fromRawData(data, size));
        // What the device took is recorded and signalled, nothing more.
        if (took > 0) {
            fbTxSignal = true;
            if (MayCollect(took))
                PortDataItems::AppendBytes(fmsRxTxBuffer, pitSent, QByteArray::fromRawData(data, took));
        }
        at += took;
        if (took == size)
            continue;
        // The write ended early. A stop or an error drops the rest of the
        // text; a line that stood still for the pass's wait leaves it for
        // the next pass; otherwise bytes arrived, read here before the line
        // takes more, or the GUI thread asked for the port.
        if (StopPending() || fbWriteFailed || !fSerial->Active()) {
            bDrop = true;
            break;
        }
        if (!MayWaitForLine())
            break;
        if (fGuiWaiting.load() == 0)
            Receive();
    }
    return int(at);
}

bool TThreadSerial::MayWaitForLine() const
{
    return !fSendDeadline.hasExpired() && fiPassRead < cMaxReadPerPass;
}

TThreadSerial::ERoom TThreadSerial::WaitForTxRoom(int aLimit, int& aWaiting)
{
    for (;;) {
        const auto lock = WorkerLock();
        if (StopSeen() || fSync.StopRequested())
            return ERoom::Stopped;
        aWaiting = fSerial->TxWaiting();
        if (aWaiting <= aLimit)
            return ERoom::Ready;
        // The next pass waits on.
        if (!MayWaitForLine())
            return ERoom::Later;
        // The queue's count can only be looked at, not waited for; what
        // arrives meanwhile is read at once.
        if (fSerial->WaitForInput(cRoomPollMs) && fGuiWaiting.load() == 0)
            Receive();
    }
}

void TThreadSerial::TakeCollected(bool aCollecting)
{
    // A run of drops may end at this hand-over: a stopped display, or what
    // waits has fallen far enough.
    if (fPendingBound)
        fPendingBound->Held = false;
    const bool bounded = fPendingBound && (fPendingBound->Active || fPendingBound->Dropping());
    if (bounded)
        fPendingBound->Append(FmsBuffer, fmsRxTxBuffer);
    else if (FmsBuffer.isEmpty())
        FmsBuffer.swap(fmsRxTxBuffer);
    else
        FmsBuffer.append(fmsRxTxBuffer);
    fmsRxTxBuffer.truncate(0);
    // What the worker dropped came after its collection. The bound counts it
    // with its own from here, so that neither a stop nor a new opening can
    // lose the note, and writes the note when its run of drops ends.
    const qint64 dropped = fiCollectDropped.exchange(0);
    if (fPendingBound)
        fPendingBound->AddDropped(FmsBuffer, dropped);
    else if (dropped > 0)
        PortDataItems::AppendText(FmsBuffer, pitComment, PortDataItems::DroppedNote(dropped));
    // While the run goes on the worker drops everything, and the run's note
    // waits for a hand-over, which brings the worker's drops along.
    const bool hold = aCollecting && fbServing && fPendingBound && fPendingBound->Active && fPendingBound->Dropping();
    if (fPendingBound)
        fPendingBound->Held = hold;
    fbCollectHeld = hold;
    LimitCollection();
}

void TThreadSerial::LimitCollection()
{
    fiCollectLimit = fPendingBound && fPendingBound->Active
                         ? qMax<qsizetype>(0, fPendingBound->Limit - FmsBuffer.size())
                         : PortDataItems::cAllItems;
}

void TThreadSerial::HandOver(bool aTakeNext, bool aCollecting)
{
    bool errorPending = false;
    {
        std::lock_guard lock(fErrorLock);
        errorPending = !fsPassError.isEmpty();
    }
    // Nothing to hand over: spare the GUI thread the call. Items are only
    // collected with a signal (the buffer itself is Stop's to take too). A
    // held collection looks at every pass whether its run of drops ends.
    if (!fbRxSignal && !fbTxSignal && !errorPending && fiCollectDropped.load() == 0 && !fbCollectHeld.load()
        && !(aTakeNext && fbQueueFilled.load()))
        return;
    fSync.Synchronize([this, aTakeNext, aCollecting] {
        if (fbTxSignal || fbRxSignal) {
            const bool tx = fbTxSignal;
            const bool rx = fbRxSignal;
            fbTxSignal = false;
            fbRxSignal = false;
            if (OnDataIndicator)
                OnDataIndicator(this, tx, rx);
        }
        TakeCollected(aCollecting);
        {
            // Run and Stop drop an error that has not been handed over.
            std::lock_guard lock(fErrorLock);
            if (!fsPassError.isEmpty())
                FsErrorMsg = std::exchange(fsPassError, QString());
        }
        if (!aTakeNext)
            return;
        // A stop that came while this step waited, or one that the worker
        // has seen in this pass, closed the port: the queue stays for the
        // next opening, which clears it.
        const unsigned stops = fStopCount.load();
        const bool stopped = stops != fStopSeen || !fbServing;
        fStopSeen = stops;
        if (!stopped && !FslSendQueue.isEmpty()) {
            fsCmd = FslSendQueue.takeFirst();
            fiQueuedBytes -= fsCmd.size();
        } else
            fsCmd.clear();
        fbQueueFilled = !FslSendQueue.isEmpty();
    });
}
