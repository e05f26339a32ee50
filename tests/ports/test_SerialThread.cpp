// The serial worker: pieces and hand-overs on a fake device (which counts
// the worker's passes), the line transforms, errors and hang-up on a
// pseudo-terminal, and stopping or destroying it while it waits.
#include "core/PortDataItems.h"
#include "ports/ThreadSerial.h"
#include "support/FakeSerialDevice.h"
#include "support/Pty.h"
#include "support/ScriptedDialogs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

QByteArray Items(const QByteArray& aBytes, EPortItemTag aTag)
{
    QByteArray items;
    PortDataItems::AppendBytes(items, aTag, aBytes);
    return items;
}

QByteArray Pattern(int aSize)
{
    QByteArray bytes(aSize, Qt::Uninitialized);
    for (int i = 0; i < aSize; ++i)
        bytes[i] = char('a' + i % 26);
    return bytes;
}

// Every byte value, in an order that is not the table's.
QByteArray AllValues(int aSize)
{
    QByteArray bytes(aSize, Qt::Uninitialized);
    for (int i = 0; i < aSize; ++i)
        bytes[i] = char(i * 7 + i / 256);
    return bytes;
}

QByteArray OnTheLine(const QByteArray& aBytes, bool aPolarity, bool aDirection)
{
    const auto table = TThreadSerial::LineTable(aPolarity, aDirection);
    QByteArray line(aBytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < aBytes.size(); ++i)
        line[i] = char(table[quint8(aBytes[i])]);
    return line;
}

// Aborts the test program when a step does not finish in time, so that a
// deadlock fails loudly instead of hanging the suite.
class TWatchdog {
public:
    explicit TWatchdog(int aSeconds)
        : fThread([this, aSeconds] {
              std::unique_lock lock(fMutex);
              if (!fWake.wait_for(lock, std::chrono::seconds(aSeconds), [this] { return fDone; })) {
                  fprintf(stderr, "watchdog: deadlock\n");
                  std::abort();
              }
          })
    {
    }
    ~TWatchdog()
    {
        {
            std::lock_guard lock(fMutex);
            fDone = true;
        }
        fWake.notify_all();
        fThread.join();
    }

private:
    std::mutex fMutex;
    std::condition_variable fWake;
    bool fDone = false;
    std::thread fThread;
};

// Counts the calls that workers post to the GUI thread.
class TPostedCallCounter : public QObject {
public:
    TPostedCallCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~TPostedCallCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject* aObject, QEvent* aEvent) override
    {
        if (aObject == QCoreApplication::instance() && aEvent->type() == QEvent::MetaCall)
            ++Count;
        return false;
    }
};

} // namespace

namespace {

// The fakes all stand for COM1; a worker opens it only once the close that
// an earlier test left to its own thread has ended.
void WaitForEarlierCloses()
{
    ASSERT_TRUE(ProcessEventsUntil([] { return !TSerial::Closing(TSerial::DevicePath(1)); }));
}

} // namespace

class ThreadSerialFake : public testing::Test {
protected:
    void SetUp() override
    {
        WaitForEarlierCloses();
        Device = new TFakeSerialDevice;
        Thread = std::make_unique<TThreadSerial>(std::unique_ptr<ISerialDevice>(Device));
        Thread->OnDataIndicator = [this](TThreadSerial*, bool aTx, bool aRx) { Indicators.append({aTx, aRx}); };
        Thread->start();
    }
    void TearDown() override { Thread.reset(); }

    QByteArray Take()
    {
        QByteArray items;
        items.swap(Thread->Buffer());
        return items;
    }

    TFakeSerialDevice* Device = nullptr;
    std::unique_ptr<TThreadSerial> Thread;
    QList<std::pair<bool, bool>> Indicators;
};

TEST_F(ThreadSerialFake, ShortTextGoesInOneWriteLongTextInChunksThatFitTheRoom)
{
    Thread->Run();
    ASSERT_TRUE(Thread->PortOpen());
    // 174 bytes free; a long text leaves 100 of them (less one byte) free.
    Device->SetOutQueue(850);
    for (const int size : {126, 127}) {
        const QByteArray before = Device->Written();
        const QByteArray text = Pattern(size);
        Thread->AppendToSendQueue(text);
        ASSERT_TRUE(ProcessEventsUntil([&] { return Thread->Buffer().size() == 2 * size; }));
        EXPECT_EQ(Device->Written().mid(before.size()), text);
        EXPECT_EQ(Take(), Items(text, pitSent));
    }
    QList<qsizetype> sizes;
    for (const TFakeSerialDevice::TWrite& w : Device->Writes())
        sizes.append(w.Bytes.size());
    EXPECT_EQ(sizes, (QList<qsizetype> {126, 75, 52}));
}

TEST_F(ThreadSerialFake, LongTextsGoOutInChunksOfTheTransmitRoomInOrder)
{
    Thread->Settings.Polarity = true;
    Thread->Settings.Direction = true;
    Thread->Run();
    // Less room than a piece: 900 bytes wait, and the line sends 300 bytes
    // between two looks at the queue.
    Device->SetOutQueue(900);
    Device->SetTxDrain(300);
    // Arrives while the second piece goes out.
    Device->PushInputAfterWritten(1500, "RX");
    const QByteArray first = AllValues(3000);
    const QByteArray second = Pattern(200);
    Thread->AppendToSendQueue(first);
    Thread->AppendToSendQueue(second);
    const int all = int(first.size() + second.size()) + 2;
    ASSERT_TRUE(ProcessEventsUntil([&] { return Thread->Buffer().size() == 2 * all; }));

    const QByteArray line = OnTheLine(first + second, true, true);
    EXPECT_EQ(Device->Written(), line);
    EXPECT_EQ(Take(), Items(line.left(2048), pitSent) + Items(OnTheLine("RX", true, true), pitReceived)
                          + Items(line.mid(2048), pitSent));

    const QList<TFakeSerialDevice::TWrite> writes = Device->Writes();
    for (const TFakeSerialDevice::TWrite& w : writes)
        EXPECT_LE(w.Queued, 1024 - 100 + 1);
    // One look at the queue per chunk, not per byte.
    EXPECT_GT(writes.size(), 10);
    EXPECT_EQ(Device->OutQueueLooks(), writes.size());
}

TEST_F(ThreadSerialFake, LongTextGoesOutInPiecesWhatCameInIsHandedOverAtEveryPass)
{
    Thread->Run();
    const QByteArray text = Pattern(2500);
    // Bytes that come in while the second piece is being sent.
    Device->PushInputAfterWritten(1024, "RX");
    Thread->AppendToSendQueue(text);
    Thread->AppendToSendQueue("next");
    // What the form holds at each hand-over, and whether the next text has
    // gone out by then.
    QList<std::pair<qsizetype, bool>> handOvers;
    Thread->OnDataIndicator = [&](TThreadSerial*, bool, bool) {
        handOvers.append({Thread->Buffer().size(), Device->Written().endsWith("next")});
    };
    ASSERT_TRUE(ProcessEventsUntil([&] { return Thread->Buffer().size() == 2 * (text.size() + 2 + 4); }));

    // 1024, 1024 and 452 bytes in three passes, then the next text.
    std::map<int, int> perPass;
    for (const TFakeSerialDevice::TWrite& w : Device->Writes())
        perPass[w.Pass] += int(w.Bytes.size());
    std::vector<int> pieces;
    for (const auto& [pass, bytes] : perPass)
        pieces.push_back(bytes);
    EXPECT_EQ(pieces, (std::vector<int> {1024, 1024, 452, 4}));

    // One hand-over per piece, the received bytes in the pass that read
    // them; the next text only after the last piece.
    const QByteArray expected = Items(text.left(1024), pitSent) + Items("RX", pitReceived)
                              + Items(text.mid(1024), pitSent) + Items("next", pitSent);
    EXPECT_EQ(Take(), expected);
    ASSERT_GE(handOvers.size(), 4);
    EXPECT_EQ(handOvers[0], std::make_pair(qsizetype(0), false));
    EXPECT_EQ(handOvers[1], std::make_pair(qsizetype(2 * 1024), false));
    EXPECT_EQ(handOvers[2], std::make_pair(qsizetype(2 * (2048 + 2)), false));
}

TEST_F(ThreadSerialFake, QueuedTextsGoInOrder)
{
    Thread->Run();
    Thread->AppendToSendQueue("first");
    Thread->AppendToSendQueue("second");
    ASSERT_TRUE(ProcessEventsUntil([&] { return Device->Written().size() == 11 && Thread->Buffer().size() == 22; }));
    const QList<TFakeSerialDevice::TWrite> writes = Device->Writes();
    ASSERT_EQ(writes.size(), 2);
    EXPECT_EQ(writes[0].Bytes, QByteArray("first"));
    EXPECT_EQ(writes[1].Bytes, QByteArray("second"));
    EXPECT_LT(writes[0].Pass, writes[1].Pass);
    EXPECT_EQ(Take(), Items("firstsecond", pitSent));
}

TEST_F(ThreadSerialFake, ReceivedBytesBecomeItemsWithTheActivitySignal)
{
    Thread->Run();
    Device->PushInput(QByteArray("\x00\x41\xFF", 3));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Thread->Buffer().isEmpty(); }));
    EXPECT_EQ(Take(), Items(QByteArray("\x00\x41\xFF", 3), pitReceived));
    EXPECT_EQ(Indicators, (QList<std::pair<bool, bool>> {{false, true}}));
}

TEST_F(ThreadSerialFake, StopWhileTheTransmitQueueIsStuckReturns)
{
    Thread->Run();
    Device->SetOutQueue(1024);  // nothing ever leaves
    Thread->AppendToSendQueue(Pattern(2000));
    ASSERT_TRUE(ProcessEventsUntil([&] { return Thread->SendQueue().isEmpty(); }));
    Thread->AppendToSendQueue("later");
    QThread::msleep(30);  // the worker waits for room now

    QElapsedTimer timer;
    timer.start();
    {
        TWatchdog watchdog(20);
        Thread->Stop();
    }
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_FALSE(Thread->PortOpen());
    EXPECT_TRUE(Device->Written().isEmpty());
    EXPECT_EQ(Thread->SendQueue().size(), 1);  // the queue survives

    // The rest of the stopped text is dropped; the queue goes on.
    Device->SetOutQueue(0);
    Thread->Run();
    ASSERT_TRUE(ProcessEventsUntil([&] { return Device->Written() == "later"; }));
    QThread::msleep(30);
    QCoreApplication::processEvents();
    EXPECT_EQ(Device->Written(), QByteArray("later"));
}

TEST_F(ThreadSerialFake, ATextQueuedBeforeAStopIsNotSentAfterTheNextOpening)
{
    Thread->Run();
    Device->SetOutQueue(1024);  // the worker waits for room in the first text
    Thread->AppendToSendQueue(Pattern(2000));
    ASSERT_TRUE(ProcessEventsUntil([&] { return Thread->SendQueue().isEmpty(); }));
    Thread->AppendToSendQueue("stale");
    QThread::msleep(30);
    Thread->Stop();
    ProcessEventsUntil([] { return false; }, 50);  // the worker's last hand-over
    EXPECT_EQ(Thread->SendQueue().size(), 1);

    // Opening again as the form does.
    Device->SetOutQueue(0);
    Thread->ClearSendQueue();
    Thread->Run();
    ProcessEventsUntil([] { return false; }, 50);
    EXPECT_EQ(Device->Written(), QByteArray());
}

TEST_F(ThreadSerialFake, AHandOverLeftOverFromBeforeAStopTakesNoText)
{
    Thread->Run();
    Device->PushInput("x");
    // The worker waits for its hand-over while the port is closed.
    QElapsedTimer timer;
    timer.start();
    while (Device->EmptyReads() == 0 && timer.elapsed() < 2000)
        QThread::msleep(1);
    Thread->AppendToSendQueue("old");
    Thread->Stop();
    QCoreApplication::processEvents();
    EXPECT_EQ(Thread->SendQueue().size(), 1);  // still queued, not taken

    // Opening again as the form does: the old queue goes first.
    Thread->ClearSendQueue();
    Thread->Run();
    Thread->AppendToSendQueue("new");
    ASSERT_TRUE(ProcessEventsUntil([&] { return Device->Written().size() >= 3; }));
    QThread::msleep(20);
    QCoreApplication::processEvents();
    EXPECT_EQ(Device->Written(), QByteArray("new"));
}

TEST_F(ThreadSerialFake, StopDuringATextStopsAtTheNextByte)
{
    // A long text (in chunks) and a short one (one write).
    for (const int size : {300, 100}) {
        SCOPED_TRACE(size);
        const qsizetype before = Device->Written().size();
        Thread->Run();
        // A slow line: the device takes one byte at a time.
        Device->SetWriteLimit(1);
        Thread->AppendToSendQueue(Pattern(size));
        ASSERT_TRUE(ProcessEventsUntil([&] { return Device->Written().size() > before + 2; }));
        Thread->Stop();
        const QByteArray sent = Device->Written().mid(before);
        QThread::msleep(50);
        EXPECT_EQ(Device->Written().mid(before), sent);
        EXPECT_LT(sent.size(), size);
        // Recorded is what went out, not the rest of its write.
        ASSERT_TRUE(ProcessEventsUntil([&] { return !Thread->Buffer().isEmpty(); }));
        EXPECT_EQ(Take(), Items(sent, pitSent));
    }
}

TEST_F(ThreadSerialFake, AStalledLineHoldsNoCallOfTheGuiThreadAndLosesNoByte)
{
    Thread->Run();
    Device->SetStalled(true);
    const QByteArray text = Pattern(3000);
    const QByteArray shortText = Pattern(60);
    Thread->AppendToSendQueue(text);
    Thread->AppendToSendQueue(shortText);
    for (const QByteArray* waiting : {&text, &shortText}) {
        const int stalled = Device->StalledWrites();
        ASSERT_TRUE(ProcessEventsUntil([&] { return Device->StalledWrites() > stalled; }));
        // The worker now waits for the line, in a text's middle or at a
        // short text's one write.
        for (int i = 0; i < 3; ++i) {
            QElapsedTimer timer;
            timer.start();
            EXPECT_TRUE(Thread->PortOpen());
            Thread->Run();  // open again: nothing to do
            EXPECT_LT(timer.elapsed(), 100) << waiting->size();
            QThread::msleep(10);
        }
        Device->SetStalled(false);
        if (waiting == &text) {
            ASSERT_TRUE(ProcessEventsUntil([&] { return Device->Written().size() >= text.size(); }));
            Device->SetStalled(true);
        }
    }
    // Every byte once, in order, and recorded as it went out.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Thread->Buffer().size() == 2 * (text.size() + shortText.size()); }));
    EXPECT_EQ(Device->Written(), text + shortText);
    EXPECT_EQ(Take(), Items(text + shortText, pitSent));
}

TEST_F(ThreadSerialFake, TheSendQueueKeepsToItsBound)
{
    const QByteArray mib(1 << 20, 'x');
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(Thread->AppendToSendQueue(mib));
    EXPECT_FALSE(Thread->AppendToSendQueue("y"));
    EXPECT_EQ(Thread->SendQueueBytes(), TThreadSerial::cSendQueueBound);
    // An empty queue takes any text.
    Thread->ClearSendQueue();
    EXPECT_EQ(Thread->SendQueueBytes(), 0);
    EXPECT_TRUE(Thread->AppendToSendQueue(mib.repeated(17)));
    EXPECT_FALSE(Thread->AppendToSendQueue("y"));

    // What the worker takes from the queue makes room.
    Thread->Run();
    ASSERT_TRUE(ProcessEventsUntil([&] { return Thread->SendQueue().isEmpty(); }));
    EXPECT_EQ(Thread->SendQueueBytes(), 0);
    EXPECT_TRUE(Thread->AppendToSendQueue("y"));
}

TEST_F(ThreadSerialFake, AnOpeningThatFailsLeavesTheErrorTextAndAnIdleWorker)
{
    Thread->Settings.Port = 7;
    Device->SetOpenResult(cSerialErrNotFound);
    Thread->Run();
    EXPECT_FALSE(Thread->PortOpen());
    EXPECT_EQ(Thread->ErrorMsg().toStdString(),
              "Error in serial port 7!\r\n(Windows system error code 2) (/dev/ttyS6: No such file or directory)");
    QThread::msleep(30);
    EXPECT_EQ(Device->EmptyReads(), 0);
    // Stop clears the text.
    Thread->Stop();
    EXPECT_TRUE(Thread->ErrorMsg().isEmpty());
}

TEST_F(ThreadSerialFake, AnIdlePortCostsTheGuiThreadNothing)
{
    Thread->Run();
    QCoreApplication::processEvents();  // leftovers of earlier tests
    TPostedCallCounter counter;
    ProcessEventsUntil([] { return false; }, 200);
    // The worker is busy passing; a loaded machine may give it few turns.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Device->EmptyReads() > 10; }, 5000));
    EXPECT_EQ(counter.Count, 0);

    Device->PushInput("x");
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Thread->Buffer().isEmpty(); }));
    EXPECT_EQ(counter.Count, 1);
}

TEST_F(ThreadSerialFake, AnExceptionInAPassIsShownAndTheWorkerIdles)
{
    TScriptedDialogs dialogs;
    Thread->OnDataIndicator = [](TThreadSerial*, bool, bool) { throw std::runtime_error("indicator broke"); };
    Thread->Run();
    Device->PushInput("x");
    ASSERT_TRUE(ProcessEventsUntil([&] { return !dialogs.Boxes.isEmpty(); }));
    EXPECT_EQ(dialogs.MessageTexts(), QStringList {"indicator broke"});
    EXPECT_EQ(dialogs.Boxes.first().Type, mtError);
    const int reads = Device->EmptyReads();
    QThread::msleep(30);
    EXPECT_EQ(Device->EmptyReads(), reads);
    EXPECT_TRUE(Thread->PortOpen());
}

TEST_F(ThreadSerialFake, DestroyingWhileTheHandOverWaitsDoesNotDeadlock)
{
    Thread->Run();
    Device->PushInput("x");
    // The GUI thread serves no events: the worker waits for its hand-over.
    QElapsedTimer timer;
    timer.start();
    while (Device->EmptyReads() == 0 && timer.elapsed() < 2000)
        QThread::msleep(1);
    QThread::msleep(20);
    // Destroyed on a helper thread so that a deadlock fails here within
    // seconds; the GUI thread meanwhile still serves no events.
    TThreadSerial* thread = Thread.release();
    auto destroyed = std::make_shared<std::promise<void>>();
    std::future<void> done = destroyed->get_future();
    std::thread destroyer([thread, destroyed] {
        delete thread;
        destroyed->set_value();
    });
    const bool finished = done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (finished)
        destroyer.join();
    else
        destroyer.detach();  // stuck for good: leave it, report the failure
    ASSERT_TRUE(finished) << "destroying the worker deadlocked";
    QCoreApplication::processEvents();  // the dropped call does nothing
}

namespace {

// Its bytes, then a failing read in the same pass, as a line that dies
// while it still delivers.
class TDataThenHangUp : public TFakeSerialDevice {
public:
    int Read(char* aData, int aSize, int& aCount) override
    {
        const int e = TFakeSerialDevice::Read(aData, aSize, aCount);
        if (aCount > 0)
            FailNextRead(cSerialErrNotAnswering);
        return e;
    }
};

} // namespace

TEST(ThreadSerialError, ComesWithTheHandOverOfWhatWasReadBeforeIt)
{
    WaitForEarlierCloses();
    auto* device = new TDataThenHangUp;
    TThreadSerial thread {std::unique_ptr<ISerialDevice>(device)};
    thread.start();
    thread.Run();
    device->PushInput("last");
    ASSERT_TRUE(ProcessEventsUntil([&] { return !thread.ErrorMsg().isEmpty(); }));
    EXPECT_EQ(thread.Buffer(), Items("last", pitReceived));
    EXPECT_FALSE(thread.PortOpen());
    // Stop drops the error, also one not handed over yet.
    thread.Stop();
    EXPECT_TRUE(thread.ErrorMsg().isEmpty());
}

TEST_F(ThreadSerialFake, WhatArrivesWhileTheLineTakesNothingIsHandedOverWithinAFewPasses)
{
    Thread->Run();
    Device->SetStalled(true);
    // A text that goes in one write, then one that goes in chunks.
    for (const int size : {60, 3000}) {
        SCOPED_TRACE(size);
        const qsizetype before = Device->Written().size();
        const int stalled = Device->StalledWrites();
        Thread->AppendToSendQueue(Pattern(size));
        ASSERT_TRUE(ProcessEventsUntil([&] { return Device->StalledWrites() > stalled; }));
        for (const QByteArray bytes : {"1st", "2nd", "3rd"}) {
            Take();
            Device->PushInput(bytes);
            QElapsedTimer timer;
            timer.start();
            ASSERT_TRUE(ProcessEventsUntil([&] { return Thread->Buffer() == Items(bytes, pitReceived); }, 2000));
            EXPECT_LT(timer.elapsed(), 500);
        }
        EXPECT_EQ(Device->Written().size(), before);
        // The line takes the text again: all of it, once.
        Device->SetStalled(false);
        ASSERT_TRUE(ProcessEventsUntil([&] { return Device->Written().size() == before + size; }));
        Device->SetStalled(true);
    }
}

TEST_F(ThreadSerialFake, TheTransmitSignalLightsOnlyForBytesTheLineTook)
{
    Thread->Run();
    // A text that goes in one write, then one that goes in chunks.
    for (const int size : {60, 3000}) {
        SCOPED_TRACE(size);
        const QByteArray before = Device->Written();
        Device->SetStalled(true);
        Indicators.clear();
        Thread->AppendToSendQueue(Pattern(size));
        // About a second of passes in which the line takes nothing.
        const int passes = Device->EmptyReads();
        ASSERT_TRUE(ProcessEventsUntil([&] { return Device->EmptyReads() >= passes + 20; }, 10000));
        QCoreApplication::processEvents();
        EXPECT_FALSE(Indicators.contains(std::make_pair(true, false)));
        EXPECT_EQ(Device->Written(), before);

        Device->SetStalled(false);
        ASSERT_TRUE(ProcessEventsUntil([&] { return Indicators.contains(std::make_pair(true, false)); }));
        ASSERT_TRUE(ProcessEventsUntil([&] { return Device->Written() == before + Pattern(size); }));
    }
}

namespace {

// A line that takes a given number of bytes and then nothing, or whose
// transmit queue stays full, where bytes arrive just as the worker finds
// that it has to wait for the line. Logs "+" for their arrival, "w" for a
// write that took nothing, "q" for a look at a full queue and "r" for a
// read that got bytes.
class TArrivingWhileASendWaits : public TFakeSerialDevice {
public:
    void SetFree(int aBytes)
    {
        std::lock_guard lock(fLogMutex);
        fFree = aBytes;
    }
    void ArriveAtNextWait(const QByteArray& aBytes)
    {
        std::lock_guard lock(fLogMutex);
        fArriving = aBytes;
    }
    bool Arrived() const
    {
        std::lock_guard lock(fLogMutex);
        return fArriving.isEmpty();
    }
    QByteArray Log() const
    {
        std::lock_guard lock(fLogMutex);
        return fLog;
    }

    int Write(const char* aData, int aSize, int& aCount) override
    {
        std::lock_guard lock(fLogMutex);
        aCount = 0;
        const int e = fFree > 0 ? TFakeSerialDevice::Write(aData, qMin(aSize, fFree), aCount) : 0;
        fFree -= aCount;
        if (e == 0 && aCount == 0)
            Waits('w');
        return e;
    }
    int OutQueue(int& aCount) override
    {
        const int e = TFakeSerialDevice::OutQueue(aCount);
        std::lock_guard lock(fLogMutex);
        if (aCount >= 1024)
            Waits('q');
        return e;
    }
    int Read(char* aData, int aSize, int& aCount) override
    {
        const int e = TFakeSerialDevice::Read(aData, aSize, aCount);
        std::lock_guard lock(fLogMutex);
        if (aCount > 0)
            fLog += 'r';
        return e;
    }

private:
    // fLogMutex held.
    void Waits(char aWhat)
    {
        fLog += aWhat;
        if (fArriving.isEmpty())
            return;
        PushInput(std::exchange(fArriving, QByteArray()));
        fLog += '+';
    }

    mutable std::mutex fLogMutex;
    int fFree = 1 << 30;
    QByteArray fArriving;
    QByteArray fLog;
};

} // namespace

TEST(ThreadSerialWaitingSend, BytesArrivingWhileASendWaitsAreReadBeforeItLooksAgainInOrder)
{
    struct TCase {
        int Size;
        bool QueueFull;  // else the line takes 20 bytes, then nothing
    };
    for (const TCase c : {TCase {60, false}, TCase {3000, false}, TCase {60, true}, TCase {3000, true}}) {
        SCOPED_TRACE(testing::Message() << c.Size << (c.QueueFull ? " queue full" : " line stands still"));
        WaitForEarlierCloses();
        auto* device = new TArrivingWhileASendWaits;
        TThreadSerial thread {std::unique_ptr<ISerialDevice>(device)};
        thread.start();
        thread.Run();
        ASSERT_TRUE(thread.PortOpen());
        const int free = c.QueueFull ? 0 : 20;
        if (c.QueueFull)
            device->SetOutQueue(1024);
        else
            device->SetFree(free);
        const QByteArray text = Pattern(c.Size);
        thread.AppendToSendQueue(text);
        QByteArray items;
        for (const QByteArray bytes : {"1st", "2nd", "3rd"}) {
            device->ArriveAtNextWait(bytes);
            ASSERT_TRUE(ProcessEventsUntil([&] { return device->Arrived(); }));
            ASSERT_TRUE(ProcessEventsUntil([&] {
                items += std::exchange(thread.Buffer(), {});
                return items.endsWith(Items(bytes, pitReceived));
            }));
        }
        // Read at once, before the worker wrote or looked at the queue again.
        const QByteArray log = device->Log();
        EXPECT_EQ(log.count('+'), 3) << log.constData();
        EXPECT_EQ(log.count("+r"), 3) << log.constData();

        // The line takes the rest: every byte once, in the order the line
        // took them and they came.
        device->SetOutQueue(0);
        device->SetFree(1 << 30);
        ASSERT_TRUE(ProcessEventsUntil([&] {
            items += std::exchange(thread.Buffer(), {});
            return items.size() == 2 * (c.Size + 9);
        }));
        EXPECT_EQ(device->Written(), text);
        EXPECT_EQ(items, Items(text.left(free), pitSent) + Items("1st2nd3rd", pitReceived)
                             + Items(text.mid(free), pitSent));
    }
}

namespace {

// A close that waits until the test lets it end (at most a few seconds),
// as a driver's close waits for queued output that flow control holds back.
struct TCloseGate {
    std::mutex Mutex;
    std::condition_variable Wake;
    bool Released = false;
    std::atomic<bool> Closing {false};
    std::atomic<bool> DeviceGone {false};
    QStringList Opened;  // by every device of the gate, under Mutex

    void Release()
    {
        std::lock_guard lock(Mutex);
        Released = true;
        Wake.notify_all();
    }
};

// A call that does not wait for the gated close returns well within this,
// even on a loaded machine; one that waits takes the gate's wait.
constexpr qint64 cAtOnceMs = 1000;

class TSlowClosingDevice : public TFakeSerialDevice {
public:
    explicit TSlowClosingDevice(std::shared_ptr<TCloseGate> aGate, int aMaxWaitMs = 3000)
        : fGate(std::move(aGate)), fMaxWaitMs(aMaxWaitMs)
    {
    }
    ~TSlowClosingDevice() override { fGate->DeviceGone = true; }
    int Open(const QString& aPath) override
    {
        const int e = TFakeSerialDevice::Open(aPath);
        std::lock_guard lock(fGate->Mutex);
        if (e == 0)
            fGate->Opened.append(aPath);
        return e;
    }
    void Close() override
    {
        if (IsOpen()) {
            fGate->Closing = true;
            std::unique_lock lock(fGate->Mutex);
            fGate->Wake.wait_for(lock, std::chrono::milliseconds(fMaxWaitMs), [this] { return fGate->Released; });
        }
        TFakeSerialDevice::Close();
    }

private:
    std::shared_ptr<TCloseGate> fGate;
    int fMaxWaitMs;
};

// Starts aThread on COM11 and stops it: the device's close then waits at aGate.
void OpenAndCloseAtTheGate(TThreadSerial& aThread, TCloseGate& aGate)
{
    aThread.start();
    aThread.Settings.Port = 11;
    aThread.Run();
    ASSERT_TRUE(aThread.PortOpen());
    aThread.Stop();
    ASSERT_TRUE(ProcessEventsUntil([&] { return aGate.Closing.load(); }));
}

} // namespace

TEST(ThreadSerialClosing, StopDoesNotWaitForTheDevicesCloseAndAnOpeningFollowsIt)
{
    WaitForEarlierCloses();
    auto gate = std::make_shared<TCloseGate>();
    auto* device = new TSlowClosingDevice(gate);
    TThreadSerial thread {std::unique_ptr<ISerialDevice>(device)};
    thread.start();
    thread.Run();
    ASSERT_TRUE(thread.PortOpen());

    EXPECT_LT(Timed([&] { thread.Stop(); }), cAtOnceMs);
    ASSERT_TRUE(ProcessEventsUntil([&] { return gate->Closing.load(); }));
    EXPECT_FALSE(thread.PortOpen());

    // Opening again while the close still waits: at once, without error;
    // the worker opens once the close has ended.
    EXPECT_LT(Timed([&] { thread.Run(); }), cAtOnceMs);
    ProcessEventsUntil([] { return false; }, 100);
    EXPECT_FALSE(thread.PortOpen());
    EXPECT_TRUE(thread.ErrorMsg().isEmpty());
    EXPECT_EQ(device->Opened().size(), 1);
    gate->Release();
    ASSERT_TRUE(ProcessEventsUntil([&] { return thread.PortOpen(); }));
    EXPECT_EQ(device->Opened().size(), 2);
    EXPECT_EQ(device->CloseCount(), 1);
    device->PushInput("again");
    ASSERT_TRUE(ProcessEventsUntil([&] { return thread.Buffer() == Items("again", pitReceived); }));

    // A stop before that opening: none.
    {
        std::lock_guard lock(gate->Mutex);
        gate->Released = false;
    }
    thread.Stop();
    thread.Run();
    thread.Stop();
    gate->Release();
    ProcessEventsUntil([] { return false; }, 100);
    EXPECT_FALSE(thread.PortOpen());
    EXPECT_EQ(device->Opened().size(), 2);
}

TEST(ThreadSerialClosing, AnotherDeviceOpensAtOnceWhileTheCloseOfTheFirstWaits)
{
    const QString first = QStringLiteral("/dev/fake-first");
    const QString second = QStringLiteral("/dev/fake-second");
    TSerialDeviceOption firstOption(11, first);
    TSerialDeviceOption secondOption(12, second);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !TSerial::Closing(first) && !TSerial::Closing(second); }));
    auto gate = std::make_shared<TCloseGate>();
    const auto opened = [&] {
        std::lock_guard lock(gate->Mutex);
        return gate->Opened;
    };
    // The device in use: the one made last.
    TFakeSerialDevice* device = nullptr;
    TThreadSerial thread {TSerialDeviceFactory([&] {
        auto made = std::make_unique<TSlowClosingDevice>(gate, 10000);
        device = made.get();
        return made;
    })};
    ASSERT_NO_FATAL_FAILURE(OpenAndCloseAtTheGate(thread, *gate));

    // Another device while that close waits: open at once, and served.
    thread.Settings.Port = 12;
    EXPECT_LT(Timed([&] { thread.Run(); }), cAtOnceMs);
    EXPECT_TRUE(thread.PortOpen());
    EXPECT_TRUE(thread.ErrorMsg().isEmpty());
    EXPECT_EQ(opened(), (QStringList {first, second}));
    device->PushInput("second");
    ASSERT_TRUE(ProcessEventsUntil([&] { return thread.Buffer() == Items("second", pitReceived); }));

    // The first device again: it waits for its own close.
    thread.Stop();
    thread.Settings.Port = 11;
    EXPECT_LT(Timed([&] { thread.Run(); }), cAtOnceMs);
    ProcessEventsUntil([] { return false; }, 100);
    EXPECT_FALSE(thread.PortOpen());
    EXPECT_EQ(opened().size(), 2);
    gate->Release();
    ASSERT_TRUE(ProcessEventsUntil([&] { return thread.PortOpen(); }));
    EXPECT_EQ(opened(), (QStringList {first, second, first}));
}

// Two names of one device (a link beside the node): the second waits for
// the close of the first as the same name would.
TEST(ThreadSerialClosing, TheSameDeviceUnderAnotherNameWaitsForItsClose)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString node = dir.filePath(QStringLiteral("ttyFake0"));
    const QString link = dir.filePath(QStringLiteral("by-id-fake"));
    QFile file(node);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QFile::link(node, link));
    TSerialDeviceOption nodeOption(11, node);
    TSerialDeviceOption linkOption(12, link);
    auto gate = std::make_shared<TCloseGate>();
    TThreadSerial thread {TSerialDeviceFactory([&] { return std::make_unique<TSlowClosingDevice>(gate, 10000); })};
    ASSERT_NO_FATAL_FAILURE(OpenAndCloseAtTheGate(thread, *gate));

    thread.Settings.Port = 12;
    EXPECT_LT(Timed([&] { thread.Run(); }), cAtOnceMs);
    ProcessEventsUntil([] { return false; }, 100);
    EXPECT_FALSE(thread.PortOpen());
    gate->Release();
    ASSERT_TRUE(ProcessEventsUntil([&] { return thread.PortOpen(); }));
    std::lock_guard lock(gate->Mutex);
    EXPECT_EQ(gate->Opened, (QStringList {node, link}));
}

TEST(ThreadSerialClosing, DestroyingLeavesTheCloseToItsThreadAndANewWorkerWaitsForIt)
{
    WaitForEarlierCloses();
    auto gate = std::make_shared<TCloseGate>();
    auto old = std::make_unique<TThreadSerial>(std::make_unique<TSlowClosingDevice>(gate));
    old->start();
    old->Run();
    ASSERT_TRUE(old->PortOpen());
    EXPECT_LT(Timed([&] { old.reset(); }), 1000);
    ASSERT_TRUE(ProcessEventsUntil([&] { return gate->Closing.load(); }));
    EXPECT_FALSE(gate->DeviceGone.load());

    // The same device for a new worker: opened once the old close ended.
    auto* device = new TFakeSerialDevice;
    TThreadSerial thread {std::unique_ptr<ISerialDevice>(device)};
    thread.start();
    EXPECT_LT(Timed([&] { thread.Run(); }), cAtOnceMs);
    ProcessEventsUntil([] { return false; }, 100);
    EXPECT_TRUE(device->Opened().isEmpty());
    EXPECT_TRUE(thread.ErrorMsg().isEmpty());
    gate->Release();
    ASSERT_TRUE(ProcessEventsUntil([&] { return thread.PortOpen(); }));
    // The closing thread let go of the old device.
    EXPECT_TRUE(ProcessEventsUntil([&] { return gate->DeviceGone.load(); }));
}

TEST(ThreadSerialClosingDeathTest, TheProgramEndsWhileACloseStillWaits)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const qint64 took = Timed([] {
        EXPECT_EXIT(
            {
                auto gate = std::make_shared<TCloseGate>();
                // Would wait far longer than the test allows.
                auto thread = std::make_unique<TThreadSerial>(std::make_unique<TSlowClosingDevice>(gate, 60000));
                thread->start();
                thread->Run();
                thread.reset();
                for (int i = 0; i < 2000 && !gate->Closing; ++i)
                    QThread::msleep(1);
                std::exit(gate->Closing ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    });
    EXPECT_LT(took, 20000);
}

TEST(ThreadSerialTable, LineTableInvertsAndReverses)
{
    const auto plain = TThreadSerial::LineTable(false, false);
    const auto inverted = TThreadSerial::LineTable(true, false);
    const auto reversed = TThreadSerial::LineTable(false, true);
    const auto both = TThreadSerial::LineTable(true, true);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(plain[size_t(i)], i);
        EXPECT_EQ(inverted[size_t(i)], i ^ 0xFF);
        EXPECT_EQ(reversed[reversed[size_t(i)]], i);  // its own inverse
        EXPECT_EQ(both[both[size_t(i)]], i);
    }
    EXPECT_EQ(reversed[0x01], 0x80);
    EXPECT_EQ(reversed[0x41], 0x82);
    EXPECT_EQ(reversed[0x0F], 0xF0);
}

class ThreadSerialPty : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Pty.Valid());
        Option = std::make_unique<TSerialDeviceOption>(kCom, Pty.SlavePath());
        Thread.Settings.Port = kCom;
        Thread.start();
    }

    static constexpr int kCom = 40;
    TPty Pty;
    std::unique_ptr<TSerialDeviceOption> Option;
    TThreadSerial Thread;
};

TEST_F(ThreadSerialPty, PolarityAndBitDirectionOnTheLine)
{
    struct TCase {
        bool Polarity, Direction;
        quint8 LineIn, Recorded;  // received
        char Sent;
        quint8 LineOut;  // sent, as on the line and recorded
    };
    const TCase cases[] = {
        {false, false, 0x5A, 0x5A, 'A', 0x41},
        {true, false, 0xBE, 0x41, 'A', 0xBE},
        {false, true, 0x01, 0x80, 'A', 0x82},
        {true, true, 0x7F, 0x01, 'A', 0x7D},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "polarity " << c.Polarity << " direction " << c.Direction);
        Thread.Stop();
        Thread.Settings.Polarity = c.Polarity;
        Thread.Settings.Direction = c.Direction;
        Thread.Run();
        // Opened by the worker once the last close has ended.
        ASSERT_TRUE(ProcessEventsUntil([&] { return Thread.PortOpen(); })) << Thread.ErrorMsg().toStdString();
        Thread.Buffer().clear();

        Pty.Write(QByteArray(1, char(c.LineIn)));
        ASSERT_TRUE(ProcessEventsUntil([&] { return Thread.Buffer().size() == 2; }));
        EXPECT_EQ(Thread.Buffer().toHex(), Items(QByteArray(1, char(c.Recorded)), pitReceived).toHex());
        Thread.Buffer().clear();

        Thread.AppendToSendQueue(QByteArray(1, c.Sent));
        QByteArray line;
        ProcessEventsUntil([&] { return !(line += Pty.Read(1, 0)).isEmpty(); });
        EXPECT_EQ(line.toHex(), QByteArray(1, char(c.LineOut)).toHex());
        ASSERT_TRUE(ProcessEventsUntil([&] { return Thread.Buffer().size() == 2; }));
        EXPECT_EQ(Thread.Buffer().toHex(), Items(QByteArray(1, char(c.LineOut)), pitSent).toHex());
    }
}

TEST_F(ThreadSerialPty, ALongTextReachesTheLineByteForByte)
{
    Thread.Settings.Polarity = true;
    Thread.Settings.Direction = true;
    Thread.Run();
    ASSERT_TRUE(Thread.PortOpen()) << Thread.ErrorMsg().toStdString();
    const QByteArray text = AllValues(40000);
    Thread.AppendToSendQueue(text);
    QByteArray line;
    ASSERT_TRUE(ProcessEventsUntil(
        [&] { return (line += Pty.Read(int(text.size() - line.size()), 0)).size() == text.size(); }, 10000));
    const QByteArray expected = OnTheLine(text, true, true);
    EXPECT_TRUE(line == expected);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Thread.Buffer().size() == 2 * text.size(); }));
    EXPECT_TRUE(Thread.Buffer() == Items(expected, pitSent));
}

TEST_F(ThreadSerialPty, HangUpLeavesTheErrorAndAClosedPort)
{
    Thread.Run();
    ASSERT_TRUE(Thread.PortOpen());
    Pty.CloseMaster();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Thread.ErrorMsg().isEmpty(); }));
    EXPECT_EQ(Thread.ErrorMsg().toStdString(), "Error in serial port 40!\r\n(Windows system error code 22) (" +
                                                   Pty.SlavePath().toStdString() + ": Input/output error)");
    EXPECT_FALSE(Thread.PortOpen());

    // Back on another device under the same number.
    TPty again;
    Option->Set(again.SlavePath());
    Thread.Stop();
    Thread.Run();
    EXPECT_TRUE(Thread.PortOpen());
    EXPECT_TRUE(Thread.ErrorMsg().isEmpty());
    again.Write("ok");
    ASSERT_TRUE(ProcessEventsUntil([&] { return Thread.Buffer().size() == 4; }));
}
