// The substitute driver library over a fake of the libftdi1 calls it makes:
// each entry point of the table translated, the reader thread's queue and
// its events, and the device lists it takes.
#include "platform/D2xxSubstitute.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <pthread.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

class TFakeLibFtdi : public D2xx::ILibFtdi {
public:
    std::vector<TDevice> Devices;
    std::mutex Lock;
    std::string Incoming;  // what the next reads deliver
    bool ReadFails = false;
    uint16_t Modem = 0x00;
    std::string Written;
    QStringList Calls;
    int Fail = 0;  // the control calls answer this when negative
    int Lists = 0;
    // A reset takes this long and, as libftdi1's does, drops what waits
    // for reading; a read meanwhile is counted.
    std::chrono::milliseconds ResetTakes{0};
    std::atomic<bool> Resetting{false};
    std::atomic<int> ReadsDuringReset{0};
    // While set, reads, writes and closes wait inside the library; the
    // count of each waiting. Reads once the context closes are counted, and
    // a close while a read is inside the library noted.
    std::atomic<bool> HoldReads{false}, HoldWrites{false}, HoldClose{false};
    std::atomic<int> ReadsHeld{0}, WritesHeld{0};
    std::atomic<bool> Closed{false}, ClosedUnderARead{false};
    std::atomic<int> ReadsAfterClose{0};

    std::vector<TDevice> List() override
    {
        ++Lists;
        return Devices;
    }
    void* Open(void* aUsb) override
    {
        Log(QStringLiteral("open %1").arg(reinterpret_cast<uintptr_t>(aUsb)));
        return aUsb ? this : nullptr;
    }
    void Close(void*) override
    {
        Closed = true;
        if (ReadsHeld > 0)
            ClosedUnderARead = true;
        Log("close");
        Hold(HoldClose, nullptr);
    }
    int Reset(void*) override
    {
        Resetting = true;
        std::this_thread::sleep_for(ResetTakes);
        {
            std::lock_guard<std::mutex> lock(Lock);
            Incoming.clear();
        }
        Resetting = false;
        return Log("reset");
    }
    int SetBaudrate(void*, int aBps) override { return Log(QStringLiteral("baud %1").arg(aBps)); }
    int SetLineProperty(void*, int aBits, int aStop, int aParity) override
    {
        return Log(QStringLiteral("line %1 %2 %3").arg(aBits).arg(aStop).arg(aParity));
    }
    int SetFlowCtrl(void*, int aFlow, uint8_t aXon, uint8_t aXoff) override
    {
        return Log(QStringLiteral("flow %1 %2 %3").arg(aFlow, 0, 16).arg(aXon).arg(aXoff));
    }
    int SetDtr(void*, int aState) override { return Log(QStringLiteral("dtr %1").arg(aState)); }
    int SetRts(void*, int aState) override { return Log(QStringLiteral("rts %1").arg(aState)); }
    int Read(void*, uint8_t* aBuf, int aSize) override
    {
        if (Resetting)
            ++ReadsDuringReset;
        if (Closed)
            ++ReadsAfterClose;
        Hold(HoldReads, &ReadsHeld);
        std::lock_guard<std::mutex> lock(Lock);
        if (ReadFails)
            return -1;
        const int n = std::min<int>(aSize, int(Incoming.size()));
        memcpy(aBuf, Incoming.data(), size_t(n));
        Incoming.erase(0, size_t(n));
        return n;
    }
    int Write(void*, const uint8_t* aBuf, int aSize) override
    {
        Hold(HoldWrites, &WritesHeld);
        std::lock_guard<std::mutex> lock(Lock);
        if (Fail < 0)
            return Fail;
        Written.append(reinterpret_cast<const char*>(aBuf), size_t(aSize));
        return aSize;
    }
    int PollModemStatus(void*, uint16_t* aStatus) override
    {
        std::lock_guard<std::mutex> lock(Lock);
        *aStatus = Modem;
        return 0;
    }
    int SetBitMode(void*, uint8_t aMask, uint8_t aMode) override
    {
        return Log(QStringLiteral("bitmode %1 %2").arg(aMask, 0, 16).arg(aMode, 0, 16));
    }
    int ReadPins(void*, uint8_t* aPins) override
    {
        *aPins = 0x5A;
        return Log("pins");
    }

    void Deliver(const std::string& aBytes)
    {
        std::lock_guard<std::mutex> lock(Lock);
        Incoming += aBytes;
    }

private:
    static void Hold(const std::atomic<bool>& aWhile, std::atomic<int>* aCount)
    {
        if (!aWhile)
            return;
        if (aCount)
            ++*aCount;
        while (aWhile)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (aCount)
            --*aCount;
    }

    int Log(const QString& aCall)
    {
        std::lock_guard<std::mutex> lock(Lock);
        Calls << aCall;
        return Fail;
    }
};

class D2xxSubstitute : public ::testing::Test {
protected:
    void SetUp() override
    {
        Lib.Devices = {{reinterpret_cast<void*>(1), 5, 0x04036001, 0x1230, "FT1ABCDE", "USB Serial"},
                       {reinterpret_cast<void*>(2), 7, 0x04036011, 0x1240, "0123456789ABCDEF", "Quad"}};
        ASSERT_TRUE(D2xx::FillSubstitute(Table, Lib));
    }

    D2xx::THandle OpenFirst()
    {
        D2xx::THandle h = nullptr;
        char serial[] = "FT1ABCDE";
        EXPECT_EQ(Calls.OpenEx(serial, D2xx::cOpenBySerialNumber, h), D2xx::cOk);
        return h;
    }

    template <class P>
    static bool WaitFor(P aDone)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        // Asked once a round: a status poll takes the event it reports.
        while (!aDone()) {
            if (std::chrono::steady_clock::now() >= until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // Whether the thread aTid of this process sleeps (waits for a lock, a
    // join or a condition).
    static bool Asleep(pid_t aTid)
    {
        std::ifstream stat("/proc/self/task/" + std::to_string(aTid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t name = line.rfind(')');
        return name != std::string::npos && line.compare(name, 3, ") S") == 0;
    }

    TFakeLibFtdi Lib;
    D2xx::TEntryPoints Table;
    D2xx::TCalls Calls{Table};
};

} // namespace

TEST_F(D2xxSubstitute, ListsTheDevicesAsNodes)
{
    uint32_t count = 0;
    ASSERT_EQ(Calls.CreateDeviceInfoList(count), D2xx::cOk);
    ASSERT_EQ(count, 2u);
    D2xx::TNode nodes[2];
    memset(nodes, 0xFF, sizeof nodes);
    ASSERT_EQ(Calls.GetDeviceInfoList(nodes, count), D2xx::cOk);
    EXPECT_EQ(nodes[0].Type, 5u);
    EXPECT_EQ(nodes[0].Id, 0x04036001u);
    EXPECT_EQ(nodes[0].LocId, 0x1230u);
    EXPECT_STREQ(nodes[0].SerialNumber, "FT1ABCDE");
    EXPECT_STREQ(nodes[0].Description, "USB Serial");
    EXPECT_EQ(nodes[0].Flags, 0u);
    // Sixteen characters fill the field without a terminator.
    EXPECT_EQ(std::string(nodes[1].SerialNumber, 16), "0123456789ABCDEF");

    const D2xx::THandle h = OpenFirst();
    ASSERT_EQ(Calls.CreateDeviceInfoList(count), D2xx::cOk);
    ASSERT_EQ(Calls.GetDeviceInfoList(nodes, count), D2xx::cOk);
    EXPECT_EQ(nodes[0].Flags, 1u);  // opened
    EXPECT_EQ(Calls.Close(h), D2xx::cOk);
}

TEST_F(D2xxSubstitute, OpensBySerialDescriptionOrLocationAndTranslatesTheSettings)
{
    char desc[] = "Quad", partial[] = "FT1";
    D2xx::THandle h = nullptr;
    EXPECT_EQ(Calls.OpenEx(partial, D2xx::cOpenBySerialNumber, h), D2xx::cDeviceNotFound);
    EXPECT_EQ(Calls.OpenEx(reinterpret_cast<void*>(uintptr_t(0x9999)), D2xx::cOpenByLocation, h),
              D2xx::cDeviceNotFound);
    ASSERT_EQ(Calls.OpenEx(desc, D2xx::cOpenByDescription, h), D2xx::cOk);
    EXPECT_EQ(Calls.Close(h), D2xx::cOk);
    ASSERT_EQ(Calls.OpenEx(reinterpret_cast<void*>(uintptr_t(0x1230)), D2xx::cOpenByLocation, h), D2xx::cOk);

    Lib.Calls.clear();
    EXPECT_EQ(Calls.ResetDevice(h), D2xx::cOk);
    EXPECT_EQ(Calls.SetBaudRate(h, 115200), D2xx::cOk);
    EXPECT_EQ(Calls.SetDataCharacteristics(h, 7, 2, 4), D2xx::cOk);
    EXPECT_EQ(Calls.SetFlowControl(h, 0x0400, 0x11, 0x13), D2xx::cOk);
    EXPECT_EQ(Calls.SetFlowControl(h, 0x0100, 0x11, 0x13), D2xx::cOk);
    EXPECT_EQ(Calls.SetDtr(h, true), D2xx::cOk);
    EXPECT_EQ(Calls.SetDtr(h, false), D2xx::cOk);
    EXPECT_EQ(Calls.SetRts(h, true), D2xx::cOk);
    EXPECT_EQ(Calls.SetRts(h, false), D2xx::cOk);
    EXPECT_EQ(Calls.SetBitMode(h, 0xF1, 0x20), D2xx::cOk);
    uint8_t pins = 0;
    EXPECT_EQ(Calls.GetBitMode(h, pins), D2xx::cOk);
    EXPECT_EQ(pins, 0x5A);
    EXPECT_EQ(Lib.Calls, (QStringList {"reset", "baud 115200", "line 7 2 4", "flow 400 17 19", "flow 100 17 19",
                                       "dtr 1", "dtr 0", "rts 1", "rts 0", "bitmode f1 20", "pins"}));

    // Values outside the table are refused without a call; failures answer.
    EXPECT_EQ(Calls.SetDataCharacteristics(h, 6, 0, 0), D2xx::cInvalidParameter);
    EXPECT_EQ(Calls.SetFlowControl(h, 0x0300, 0, 0), D2xx::cInvalidParameter);
    Lib.Fail = -3;
    EXPECT_EQ(Calls.SetBaudRate(h, 1), D2xx::cIoError);
    Lib.Fail = 0;

    uint32_t type = 0, id = 0;
    std::string serial, description;
    ASSERT_EQ(Calls.GetDeviceInfo(h, type, id, serial, description), D2xx::cOk);
    EXPECT_EQ(type, 5u);
    EXPECT_EQ(id, 0x04036001u);
    EXPECT_EQ(serial, "FT1ABCDE");
    EXPECT_EQ(description, "USB Serial");
    EXPECT_EQ(Calls.Close(h), D2xx::cOk);
    EXPECT_EQ(Calls.Close(h), D2xx::cInvalidHandle);
    EXPECT_EQ(Calls.SetBaudRate(h, 9600), D2xx::cInvalidHandle);
}

TEST_F(D2xxSubstitute, TheReaderQueuesBytesAndSignalsTheEvent)
{
    D2xx::TEvent event;
    pthread_cond_init(&event.Cond, nullptr);
    pthread_mutex_init(&event.Mutex, nullptr);
    const D2xx::THandle h = OpenFirst();
    ASSERT_EQ(Calls.SetEventNotification(h, 3, &event), D2xx::cOk);

    pthread_mutex_lock(&event.Mutex);
    Lib.Deliver("hello");
    timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += 2;
    EXPECT_EQ(pthread_cond_timedwait(&event.Cond, &event.Mutex, &until), 0);
    pthread_mutex_unlock(&event.Mutex);

    uint32_t rx = 0, tx = 0, ev = 0;
    ASSERT_TRUE(WaitFor([&] { return Calls.GetStatus(h, rx, tx, ev) == D2xx::cOk && rx == 5; }));
    uint32_t waiting = 0;
    EXPECT_EQ(Calls.GetQueueStatus(h, waiting), D2xx::cOk);
    EXPECT_EQ(waiting, 5u);
    char buf[8] = {};
    uint32_t done = 0;
    EXPECT_EQ(Calls.Read(h, buf, 3, done), D2xx::cOk);
    EXPECT_EQ(std::string(buf, done), "hel");
    EXPECT_EQ(Calls.Read(h, buf, 8, done), D2xx::cOk);
    EXPECT_EQ(std::string(buf, done), "lo");

    // A change of the modem lines is an event of its own.
    {
        std::lock_guard<std::mutex> lock(Lib.Lock);
        Lib.Modem = 0x10;
    }
    EXPECT_TRUE(WaitFor([&] { return Calls.GetStatus(h, rx, tx, ev) == D2xx::cOk && ev == D2xx::cEventModemStatus; }));
    uint32_t modem = 0;
    EXPECT_EQ(Calls.GetModemStatus(h, modem), D2xx::cOk);
    EXPECT_EQ(modem & D2xx::cModemCts, D2xx::cModemCts);

    EXPECT_EQ(Calls.Write(h, "abc", 3, done), D2xx::cOk);
    EXPECT_EQ(done, 3u);
    EXPECT_EQ(Lib.Written, "abc");

    // A failing read is the unplug: the status poll fails, bytes before it
    // can still be read.
    Lib.Deliver("last");
    ASSERT_TRUE(WaitFor([&] { return Calls.GetStatus(h, rx, tx, ev) == D2xx::cOk && rx == 4; }));
    {
        std::lock_guard<std::mutex> lock(Lib.Lock);
        Lib.ReadFails = true;
    }
    EXPECT_TRUE(WaitFor([&] { return Calls.GetStatus(h, rx, tx, ev) == D2xx::cIoError; }));
    EXPECT_EQ(Calls.Read(h, buf, 8, done), D2xx::cOk);
    EXPECT_EQ(std::string(buf, done), "last");
    EXPECT_EQ(Calls.Close(h), D2xx::cOk);
    pthread_cond_destroy(&event.Cond);
    pthread_mutex_destroy(&event.Mutex);
}

TEST_F(D2xxSubstitute, OpenListsAgainForADevicePluggedInAfterTheLastList)
{
    uint32_t count = 0;
    ASSERT_EQ(Calls.CreateDeviceInfoList(count), D2xx::cOk);
    Lib.Devices.push_back({reinterpret_cast<void*>(3), 5, 0x04036001, 0x1250, "KP000001", "Remote Keypad"});
    char keypad[] = "Remote Keypad";
    D2xx::THandle h = nullptr;
    ASSERT_EQ(Calls.OpenEx(keypad, D2xx::cOpenByDescription, h), D2xx::cOk);
    EXPECT_EQ(Lib.Calls.last(), "open 3");
    EXPECT_EQ(Calls.Close(h), D2xx::cOk);

    // A device in the list is opened without listing again; one in neither
    // list is not found.
    const int lists = Lib.Lists;
    EXPECT_EQ(Calls.Close(OpenFirst()), D2xx::cOk);
    EXPECT_EQ(Lib.Lists, lists);
    char gone[] = "Unplugged";
    EXPECT_EQ(Calls.OpenEx(gone, D2xx::cOpenByDescription, h), D2xx::cDeviceNotFound);
}

TEST_F(D2xxSubstitute, NothingIsReadBeforeTheResetNorWhileItRuns)
{
    Lib.ResetTakes = std::chrono::milliseconds(20);
    const D2xx::THandle h = OpenFirst();
    Lib.Deliver("stale");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(Calls.ResetDevice(h), D2xx::cOk);

    const auto expectNext = [&](const std::string& aBytes) {
        Lib.Deliver(aBytes);
        uint32_t waiting = 0;
        EXPECT_TRUE(WaitFor([&] { return Calls.GetQueueStatus(h, waiting) == D2xx::cOk && waiting >= aBytes.size(); }));
        char buf[16] = {};
        uint32_t done = 0;
        EXPECT_EQ(Calls.Read(h, buf, sizeof buf, done), D2xx::cOk);
        EXPECT_EQ(std::string(buf, done), aBytes);
    };
    expectNext("fresh");
    // A reset of a device that is being read stops the reader for it.
    ASSERT_EQ(Calls.ResetDevice(h), D2xx::cOk);
    expectNext("again");
    EXPECT_EQ(Lib.ReadsDuringReset, 0);
    EXPECT_EQ(Calls.Close(h), D2xx::cOk);
}

// A call that found the device before a close began waits for the device
// while the close waits for it; the close stops the reader for good all the
// same, however the two take turns.
TEST_F(D2xxSubstitute, ACallThatFoundTheDeviceBeforeACloseDoesNotUndoIt)
{
    const D2xx::THandle h = OpenFirst();
    ASSERT_EQ(Calls.ResetDevice(h), D2xx::cOk);  // the reader runs
    Lib.HoldReads = true;
    ASSERT_TRUE(WaitFor([&] { return Lib.ReadsHeld == 1; }));
    // A write holds the device meanwhile: a reset finds the device and
    // waits for it, then the close begins and waits too.
    Lib.HoldWrites = true;
    std::thread write([&] {
        uint32_t done = 0;
        Calls.Write(h, "w", 1, done);
    });
    ASSERT_TRUE(WaitFor([&] { return Lib.WritesHeld == 1; }));
    std::atomic<bool> resetDone{false};
    std::thread reset([&] {
        const D2xx::TStatus status = Calls.ResetDevice(h);
        EXPECT_TRUE(status == D2xx::cOk || status == D2xx::cInvalidHandle) << status;
        resetDone = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Lib.HoldClose = true;
    std::atomic<bool> closeDone{false};
    std::thread close([&] {
        EXPECT_EQ(Calls.Close(h), D2xx::cOk);
        closeDone = true;
    });
    // The list tells when the close has taken the device out of the open ones.
    EXPECT_TRUE(WaitFor([&] {
        uint32_t count = 0;
        D2xx::TNode nodes[2];
        return Calls.CreateDeviceInfoList(count) == D2xx::cOk && Calls.GetDeviceInfoList(nodes, count) == D2xx::cOk &&
               nodes[0].Flags == 0;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    Lib.HoldWrites = false;
    write.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Lib.HoldReads = false;
    EXPECT_TRUE(WaitFor([&] { return resetDone.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Lib.ReadsAfterClose, 0) << "a reader started while the device closed";
    Lib.HoldClose = false;
    EXPECT_TRUE(WaitFor([&] { return closeDone.load(); })) << "the close still waits for a reader";
    if (!closeDone) {
        // Lets the readers end, so that the test ends.
        std::lock_guard<std::mutex> lock(Lib.Lock);
        Lib.ReadFails = true;
    }
    reset.join();
    close.join();
}

// A close while a reset on another thread waits for the reader it stopped
// waits for the reset: neither the context nor the device goes under them.
TEST_F(D2xxSubstitute, ACloseWaitsForAResetThatWaitsForTheReader)
{
    const D2xx::THandle h = OpenFirst();
    ASSERT_EQ(Calls.ResetDevice(h), D2xx::cOk);  // the reader runs
    Lib.HoldReads = true;
    ASSERT_TRUE(WaitFor([&] { return Lib.ReadsHeld == 1; }));

    // Neither thread takes a lock another holds for long: asleep, the reset
    // waits for the reader, the close for the reset.
    std::atomic<pid_t> resetTid{0}, closeTid{0};
    std::atomic<D2xx::TStatus> resetStatus{D2xx::cOk};
    std::thread reset([&] {
        resetTid = gettid();
        resetStatus = Calls.ResetDevice(h);
    });
    EXPECT_TRUE(WaitFor([&] { return resetTid != 0 && Asleep(resetTid); }));
    std::atomic<bool> closeDone{false};
    std::thread close([&] {
        closeTid = gettid();
        EXPECT_EQ(Calls.Close(h), D2xx::cOk);
        closeDone = true;
    });
    EXPECT_TRUE(WaitFor([&] { return closeTid != 0 && Asleep(closeTid); })) << "the close did not wait";
    EXPECT_FALSE(closeDone);

    Lib.HoldReads = false;
    reset.join();
    close.join();
    EXPECT_FALSE(Lib.ClosedUnderARead) << "the context closed under the reader";
    EXPECT_TRUE(Lib.Closed);
    // The close had begun: the reset did not reset, nor start a reader.
    EXPECT_EQ(resetStatus.load(), D2xx::cInvalidHandle);
    EXPECT_EQ(Lib.ReadsAfterClose, 0);
}

namespace {

std::atomic<bool> gParked{false}, gUnpark{false};

// A signal handler that holds its thread until told: a thread waiting for
// a lock leaves the lock's waiters meanwhile.
void Park(int)
{
    gParked = true;
    const timespec tick{0, 1000000};
    while (!gUnpark)
        nanosleep(&tick, nullptr);
}

} // namespace

// A call that found the device, then waited for it until a close on another
// thread had ended, answers invalid handle: the device it found is not
// freed under it, nor the context used after its close.
TEST_F(D2xxSubstitute, ACallThatFoundTheDeviceWhileItClosedAnswersInvalidHandle)
{
    const std::pair<const char*, std::function<D2xx::TStatus(D2xx::THandle)>> cases[] = {
        {"set baud rate", [this](D2xx::THandle h) { return Calls.SetBaudRate(h, 1); }},
        {"read", [this](D2xx::THandle h) {
             char buf[4];
             uint32_t done = 0;
             return Calls.Read(h, buf, sizeof buf, done);
         }},
        {"reset", [this](D2xx::THandle h) { return Calls.ResetDevice(h); }},
    };
    struct sigaction park {}, before{};
    park.sa_handler = &Park;
    sigemptyset(&park.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &park, &before), 0);
    for (const auto& [name, call] : cases) {
        SCOPED_TRACE(name);
        gParked = false;
        gUnpark = false;
        const D2xx::THandle h = OpenFirst();
        // A write holds the device: the call finds it and waits for it.
        Lib.HoldWrites = true;
        std::thread write([&] {
            uint32_t done = 0;
            Calls.Write(h, "w", 1, done);
        });
        EXPECT_TRUE(WaitFor([&] { return Lib.WritesHeld == 1; }));
        std::atomic<pid_t> callTid{0}, closeTid{0};
        std::atomic<D2xx::TStatus> status{D2xx::cOk};
        std::thread caller([&] {
            callTid = gettid();
            status = call(h);
        });
        EXPECT_TRUE(WaitFor([&] { return callTid != 0 && Asleep(callTid); }));
        // Parked, the call is not woken when the write lets go of the device:
        // the close is, and ends before the call goes on.
        pthread_kill(caller.native_handle(), SIGUSR1);
        EXPECT_TRUE(WaitFor([&] { return gParked.load(); }));
        std::thread close([&] {
            closeTid = gettid();
            EXPECT_EQ(Calls.Close(h), D2xx::cOk);
        });
        EXPECT_TRUE(WaitFor([&] { return closeTid != 0 && Asleep(closeTid); }));
        Lib.HoldWrites = false;
        write.join();
        close.join();
        gUnpark = true;
        caller.join();
        EXPECT_EQ(status.load(), D2xx::cInvalidHandle);
        EXPECT_EQ(Lib.Calls.last().toStdString(), "close");
    }
    sigaction(SIGUSR1, &before, nullptr);
}

// libftdi1's lists through the entry points: listing again frees the list
// before, once; the last goes with the library, before its context.
TEST(D2xxSubstituteLists, ListingAgainFreesTheListBeforeAndTheLastGoesBeforeTheContext)
{
    QStringList events;
    int lists = 0;
    D2xx::TLibFtdiListCalls calls;
    calls.NewContext = [&] {
        events << "new context";
        return static_cast<void*>(&events);
    };
    calls.FreeContext = [&](void* aCtx) { events << (aCtx == &events ? "free context" : "free other context"); };
    calls.FindAll = [&](void* aCtx, std::vector<D2xx::ILibFtdi::TDevice>& aDevices) -> void* {
        EXPECT_EQ(aCtx, &events);
        ++lists;
        aDevices.resize(size_t(lists));
        events << QStringLiteral("list %1").arg(lists);
        return reinterpret_cast<void*>(uintptr_t(lists));
    };
    calls.FreeList = [&](void* aList) { events << QStringLiteral("free list %1").arg(uintptr_t(aList)); };
    {
        const std::unique_ptr<D2xx::ILibFtdi> lib = D2xx::MakeSystemLibFtdi(calls);
        if (!lib)
            GTEST_SKIP() << "built without libftdi1";
        D2xx::TEntryPoints table;
        ASSERT_TRUE(D2xx::FillSubstitute(table, *lib));
        const D2xx::TCalls entries{table};
        uint32_t count = 0;
        ASSERT_EQ(entries.CreateDeviceInfoList(count), D2xx::cOk);
        EXPECT_EQ(count, 1u);
        ASSERT_EQ(entries.CreateDeviceInfoList(count), D2xx::cOk);
        EXPECT_EQ(count, 2u);
        EXPECT_EQ(events.join(", "), "new context, list 1, list 2, free list 1");
    }
    EXPECT_EQ(events.join(", "), "new context, list 1, list 2, free list 1, free list 2, free context");
}

TEST(D2xxDeviceLists, TakingAListFreesTheOneBeforeAndTheHolderTheLast)
{
    std::set<int*> live;
    int taken = 0;
    {
        D2xx::TDeviceLists lists(
            [&](std::vector<D2xx::ILibFtdi::TDevice>& aDevices) -> void* {
                // The second list fails: it is empty, and null.
                if (++taken == 2)
                    return nullptr;
                aDevices.resize(size_t(taken));
                return *live.insert(new int(taken)).first;
            },
            [&](void* aList) {
                EXPECT_EQ(live.erase(static_cast<int*>(aList)), 1u);
                delete static_cast<int*>(aList);
            });
        EXPECT_EQ(lists.Take().size(), 1u);
        EXPECT_EQ(lists.Take().size(), 0u);
        EXPECT_TRUE(live.empty());
        EXPECT_EQ(lists.Take().size(), 3u);
        EXPECT_EQ(lists.Take().size(), 4u);
        ASSERT_EQ(live.size(), 1u);
        EXPECT_EQ(**live.begin(), 4);
    }
    EXPECT_TRUE(live.empty());
}
