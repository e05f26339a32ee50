#pragma once
// The worker that drives one serial port for the serial transport. In short
// passes it reads what has arrived, sends the next piece of the pending
// text, records both as port data items in a private buffer, and hands that
// buffer and the activity signals over in a step run on the GUI thread at
// every pass; the step after a text's last piece also takes the next queued
// text. It can invert every byte and reverse its bit order on the line, in
// both directions.
//
// Threads: Run, Stop, the queue, Buffer and the destructor belong to the
// GUI thread. One lock keeps the worker's use of the port apart from
// opening and closing; the worker never holds it while it waits for the
// hand-over, and lets go of it within one short wait when the GUI thread
// asks for it, so that no call of the GUI thread waits on a line that does
// not drain. Stop ends those waits. Closing never waits on the line either:
// the device's own close (which waits while the driver still sends what is
// queued) runs on a thread of its own with the device object, and the
// worker goes on with a fresh one (unless it was given one device for
// every opening). So only an opening of the same device node has to wait
// for that close: it is left to the worker, which opens the port once the
// close has ended.
//
// What the worker records as sent is what the device took, and only that
// lights the transmit signal. A text it has begun is cut only by a stop or
// a port error; a line that takes nothing for a while keeps the rest
// pending. While a pass waits for the line it reads what arrives, in order
// with what the line takes, and it waits only so long that what arrived
// still reaches the hand-over soon.
#include "core/PortDataItems.h"
#include "platform/GuiSync.h"
#include "ports/Serial.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <QThread>

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

// The line settings of one serial port.
struct TSerialSettings {
    int Port = 1;
    int Baudrate = 9600;
    eDataBits DataBits = d8bit;
    eParity Parity = paNone;
    eStopBits StopBits = st1bit;
    eFlowControl FlowMode = fcNone;
    bool Polarity = false;   // every byte inverted on the line
    bool Direction = false;  // every byte's bit order reversed on the line
};

class TThreadSerial;
using TNotifyDataIndicatorEvent = std::function<void(TThreadSerial* Sender, bool aTx, bool aRx)>;

class TThreadSerial : public QThread {
public:
    // Created idle; start() lets it wait for Run. aDevice null: tty
    // devices, a fresh one after every Stop; otherwise that one device for
    // every opening, which then also waits for the close of another device
    // node.
    explicit TThreadSerial(std::unique_ptr<ISerialDevice> aDevice = nullptr);
    // The devices from aMakeDevice, a fresh one after every Stop.
    explicit TThreadSerial(TSerialDeviceFactory aMakeDevice);
    // Stops the worker (dropping a hand-over still waiting), waits for it,
    // then closes the port as Stop does.
    ~TThreadSerial() override;

    // Opens the port with the settings below and starts serving it; does
    // nothing while the port is open or about to be. While a close of the
    // same device still waits for the line, the worker opens it once the
    // close has ended.
    void Run();
    // Closes the port and makes the worker idle; the pending text is
    // dropped, the send queue kept. What the worker recorded until now is
    // handed over first.
    void Stop();

    // In effect from the next Run.
    TSerialSettings Settings;

    // Bytes the send queue takes at most (a text into an empty queue is
    // always taken).
    static constexpr qint64 cSendQueueBound = qint64(16) << 20;

    // Texts waiting to be sent, oldest first (GUI thread). False: refused,
    // the queue would grow past its bound.
    bool AppendToSendQueue(const QByteArray& aText);
    void ClearSendQueue();
    const QList<QByteArray>& SendQueue() const { return FslSendQueue; }
    qint64 SendQueueBytes() const { return fiQueuedBytes; }
    // Items handed over, read and emptied by the transport (GUI thread).
    QByteArray& Buffer() { return FmsBuffer; }
    // What the worker has collected joins Buffer now, with what it
    // dropped, which joins the pending bound's run of drops; then aSeal
    // takes Buffer, and the worker collects again from here within what
    // the bound leaves. No hand-over is waited for.
    void Collect(const std::function<void()>& aSeal);
    // The bound that the handed-over items and the worker's own collection
    // keep to together while it is active (not owned; null: none). A serial
    // line cannot be held back.
    void SetPendingBound(PortDataItems::TPendingBound* aBound) { fPendingBound = aBound; }

    // Fired in the hand-over, on the GUI thread.
    TNotifyDataIndicatorEvent OnDataIndicator;

    // The pending port error text, empty when none. An error of the
    // worker's own pass is pending only from the hand-over that brings the
    // items received before it.
    QString ErrorMsg() const;
    // The port is open (not yet while an opening waits for a close).
    bool PortOpen() const;

    // The line byte for a data byte (and back: the mapping is its own
    // inverse) with the given polarity and direction.
    static std::array<quint8, 256> LineTable(bool aPolarity, bool aDirection);

protected:
    void run() override;

private:
    explicit TThreadSerial(std::unique_ptr<TSerial> aSerial);
    void Pass();
    // fLock held: reads what has arrived, up to the pass's share.
    void Receive();
    // Sends aPiece and returns how many of its bytes the device took,
    // reading what arrives while it waits for the line. Sets bDrop when the
    // rest of the text is to be dropped (a stop, a port error); otherwise a
    // rest waits for the next pass.
    int SendPiece(const QByteArray& aPiece, bool& bDrop);
    // The pass may wait on for the line: its wait has not run out and it
    // has not read its share yet.
    bool MayWaitForLine() const;
    // fLock for the GUI thread: the worker lets go of it at its next look.
    std::unique_lock<std::mutex> GuiLock() const;
    // fLock for the worker, after any call of the GUI thread that waits.
    std::unique_lock<std::mutex> WorkerLock();
    enum class ERoom { Ready, Later, Stopped };
    // Waits until the queue holds at most aLimit bytes, which aWaiting
    // takes, reading what arrives meanwhile: Later when the pass has waited
    // long enough.
    ERoom WaitForTxRoom(int aLimit, int& aWaiting);
    // aTakeNext: the next queued text becomes the pending one.
    // aCollecting: the worker goes on serving the port after it.
    void HandOver(bool aTakeNext, bool aCollecting);
    // GUI thread, the worker not collecting: its items into FmsBuffer,
    // then what it dropped, counted by the pending bound as its own. While
    // the bound's run of drops goes on, a worker that goes on collecting
    // (aCollecting) drops everything until a later hand-over.
    void TakeCollected(bool aCollecting);
    // GUI thread: what the collection may hold until the next hand-over.
    void LimitCollection();
    // Worker, under fLock: whether aItems more items may be collected;
    // counts them as dropped when not.
    bool MayCollect(qsizetype aItems);
    // fLock held: the worker's opening, unless a close must end first;
    // False while it waits.
    bool OpenWhenClosed();
    bool StopSeen();
    // A stop or the destruction was asked for and not seen yet.
    bool StopPending() const;
    // The component's waits end: a stop, or the GUI thread wants fLock.
    bool WaitAborted() const;
    void SerialError(TSerial* aSender);
    void SetErrorMsg(const QString& aText);

    // fhRunning: set while the port is to be served.
    void SetRunning(bool aValue);
    void WaitRunning();

    mutable std::mutex fLock;  // the component and fLineTable
    // Calls of the GUI thread waiting for fLock.
    mutable std::atomic<int> fGuiWaiting {0};
    // FsErrorMsg and fsPassError, apart so that the fetch never waits on
    // the port.
    mutable std::mutex fErrorLock;
    std::mutex fRunMutex;
    std::condition_variable fRunWake;
    bool fhRunning = false;

    TGuiSync fSync;
    std::unique_ptr<TSerial> fSerial;
    // Stop requests so far; the worker drops its pending text when the
    // count moved since it last looked.
    std::atomic<unsigned> fStopCount {0};
    unsigned fStopSeen = 0;

    // Worker side.
    bool fbRxSignal = false;
    bool fbTxSignal = false;
    QByteArray fsCmd;
    QByteArray fmsRxTxBuffer;
    QByteArray fReadBuffer;
    // Bytes read in this pass.
    int fiPassRead = 0;
    // Bytes of items the collection may hold: what the pending bound leaves.
    qsizetype fiCollectLimit = PortDataItems::cAllItems;
    // Data bytes dropped since the last hand-over; nothing is collected
    // after them until it.
    std::atomic<qint64> fiCollectDropped {0};
    // The pending bound's run of drops went on at the last hand-over:
    // nothing is collected until one ends it.
    std::atomic<bool> fbCollectHeld {false};
    // A pass waits for the line until then.
    QDeadlineTimer fSendDeadline {QDeadlineTimer::Forever};
    // An error of this pass, pending from the next hand-over.
    QString fsPassError;
    // The component reported an error since the piece began.
    bool fbWriteFailed = false;
    std::array<quint8, 256> fLineTable {};

    // GUI side.
    QByteArray FmsBuffer;
    PortDataItems::TPendingBound* fPendingBound = nullptr;
    QList<QByteArray> FslSendQueue;
    qint64 fiQueuedBytes = 0;
    // Between Run and Stop.
    bool fbServing = false;
    // Run came while a close still waited: the worker opens (under fLock).
    bool fbOpenDue = false;
    std::atomic<bool> fbQueueFilled {false};

    QString FsErrorMsg;
};
