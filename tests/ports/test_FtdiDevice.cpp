/*
 * Tests TFtdiRs232 and the D2xx device list against a scripted D2xx library. SetUp registers two
 * devices, and each test scripts failures, short reads and writes, injected data or an unplug
 * through the StandIn functions, then checks results and the recorded call log. Data and modem
 * events reach the test's callbacks only while the Qt event loop runs, which is why tests pump it
 * with WaitFor.
 */
#include "ports/FtdiRs232.h"

#include "core/Exceptions.h"
#include "support/D2xxStandInScope.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <thread>

namespace {

class FtdiDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The checks below bear out these arguments: type 5, vendor 0x0403 and product 0x6001
        // packed in one word, location 21 (port id "0015"), then the serial number, its length and
        // the description.
        StandInAddDevice(5, 0x04036001, 21, "FT1ABCDE", 8, "USB Serial Converter");
        StandInAddDevice(6, 0x04036010, 0x12345, "FT2XYZ", 6, "Dual RS232 Serial");
    }

    template <class P>
    static bool WaitFor(P aDone, int aMs = 2000)
    {
        QElapsedTimer t;
        t.start();
        while (!aDone() && t.elapsed() < aMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return aDone();
    }

    TD2xxStandInScope fScope;
};

} // namespace

TEST(FtdiBase, UsbPortIdBothWays)
{
    // Converts both ways: a location id becomes at least four hex digits (21 gives "0015", 0x12345
    // gives "12345"), and text that is not hex, or is empty, gives 0xFFFFFFFF.
    EXPECT_EQ(TFtdiD2xxBase::UsbPortId(21u), "0015");
    EXPECT_EQ(TFtdiD2xxBase::UsbPortId(0x12345u), "12345");
    EXPECT_EQ(TFtdiD2xxBase::UsbPortId(QStringLiteral("0015")), 21u);
    EXPECT_EQ(TFtdiD2xxBase::UsbPortId(QStringLiteral("00XX")), 0xFFFFFFFFu);
    EXPECT_EQ(TFtdiD2xxBase::UsbPortId(QString()), 0xFFFFFFFFu);
    EXPECT_EQ(TFtdiD2xxDeviceList::TypeName(9), "Undefined 0x9");
    EXPECT_EQ(TFtdiD2xxDeviceList::TypeName(7), "4232H");
}

TEST_F(FtdiDevice, ListFindsByLocationAndCaseSensitiveSubstring)
{
    // The length 16 equals the serial's length, so the list must read exactly 16 characters when
    // no terminator follows.
    StandInAddDevice(0, 0x04036001, 0x99, "0123456789ABCDEF", 16, "Another Serial");  // no terminator
    TFtdiD2xxDeviceList list;
    ASSERT_EQ(list.Load(), 3);
    // A text that is a device's port id finds that device: "12345" finds device 1, even though
    // device 2's serial also contains "12345".
    EXPECT_EQ(list.Find(QStringLiteral("12345")), 1);
    EXPECT_EQ(list.Find(QStringLiteral("0015")), 0);
    EXPECT_EQ(list.Find(QStringLiteral("0016")), -1);
    // Field searches return the first device whose text contains the search text, with case
    // counting; an empty text matches nothing.
    EXPECT_EQ(list.Find(eiDescription, "Serial"), 0);
    EXPECT_EQ(list.Find(eiDescription, "serial"), -1);
    EXPECT_EQ(list.Find(eiSerialNr, ""), -1);
    EXPECT_EQ(list.GetLocIdFor(eiSerialNr, "XYZ"), 0x12345u);
    EXPECT_EQ(list.GetLocIdFor(eiSerialNr, "nope"), 0xFFFFFFFFu);
    EXPECT_EQ(list.GetFullTextFor(eiSerialNr, "ABC"), "FT1ABCDE");
    EXPECT_EQ(list.SerialNumber(2), "0123456789ABCDEF");
    EXPECT_EQ(list.Description(2), "Another Serial");
    // Index 3 is past the three loaded devices, and field 5 is not a known field; both raise
    // Exception.
    EXPECT_THROW(list.Flags(3), Exception);
    EXPECT_THROW(list.Find(EDeviceInfoNoteField(5), "x"), Exception);

    // Failing the count call makes Load return -1 with the library code in LastError. Failing only
    // the detail call makes Load return 0 devices.
    StandInFail("FT_CreateDeviceInfoList", 4);
    EXPECT_EQ(list.Load(), -1);
    EXPECT_EQ(list.LastError(), 4);
    StandInFail("FT_CreateDeviceInfoList", 0);
    StandInFail("FT_GetDeviceInfoList", 4);
    EXPECT_EQ(list.Load(), 0);
}

TEST_F(FtdiDevice, OpenSequenceAndEachStepFailing)
{
    TFtdiRs232 dev;
    StandInClearLog();
    ASSERT_EQ(dev.OpenEx("FT1ABCDE", 1), eoOpened);
    // The event thread registers on its own time.
    EXPECT_TRUE(TD2xxStandInScope::CallLog().starts_with(
        "FT_OpenEx 1\nFT_ResetDevice\nFT_SetBaudRate 9600\nFT_SetDataCharacteristics 8 0 0\n"
        "FT_SetFlowControl 0 17 19\n"))
        << TD2xxStandInScope::CallLog();
    EXPECT_TRUE(dev.IsOpen());
    // GetModemCTS gives 0 or 1 while the device is open and -1 once it is closed.
    EXPECT_EQ(dev.GetModemCTS(), 0);
    // Opening an open device closes it first.
    EXPECT_EQ(dev.OpenEx("Dual RS232 Serial", 2), eoOpened);
    dev.Close();
    EXPECT_FALSE(dev.IsOpen());
    EXPECT_EQ(dev.GetModemCTS(), -1);
    dev.Close();  // nothing

    // A port id that is not hex is refused before any library call, so LastError stays 0.
    EXPECT_EQ(dev.OpenEx("00XX", 4), eoOpenDevice);
    EXPECT_EQ(dev.LastError(), 0);  // no library call
    EXPECT_EQ(dev.OpenEx("FT1", 1), eoOpenDevice);  // the library takes whole serial numbers
    const struct {
        const char* EntryPoint;
        EDeviceOpenSteps Step;
    } steps[] = {{"FT_OpenEx", eoOpenDevice},
                 {"FT_ResetDevice", eoResetDevice},
                 {"FT_SetBaudRate", eoSetBaudrate},
                 {"FT_SetDataCharacteristics", eoSetDataBits},
                 {"FT_SetFlowControl", eoSetFlowMode}};
    // Each step of the opening sequence is failed in turn with code 0x44. OpenEx returns the step
    // that failed, keeps the library code and leaves the device closed.
    for (const auto& s : steps) {
        StandInFail(s.EntryPoint, 0x44);
        EXPECT_EQ(dev.OpenEx("0015", 4), s.Step) << s.EntryPoint;
        EXPECT_EQ(dev.LastError(), 0x44);
        EXPECT_FALSE(dev.IsOpen());
        StandInFail(s.EntryPoint, 0);
    }
    EXPECT_EQ(dev.Baudrate(), 9600u);
    EXPECT_EQ(dev.OpenEx("0015", 4), eoOpened);  // nothing was left open
}

TEST_F(FtdiDevice, FailingCloseForgetsTheHandleAndRaises)
{
    TFtdiRs232 dev;
    ASSERT_TRUE(dev.Open("FT1ABCDE", 1));
    // Even when FT_Close fails, the handle is dropped, so the device reads as closed and can open
    // again; the failure is still raised.
    StandInFail("FT_Close", 4);
    EXPECT_THROW(dev.Close(), Exception);
    EXPECT_FALSE(dev.IsOpen());
    StandInFail("FT_Close", 0);
    EXPECT_EQ(dev.OpenEx("FT2XYZ", 1), eoOpened);
}

TEST_F(FtdiDevice, ReadsWritesAndKeepsAShortRead)
{
    TFtdiRs232 dev;
    ASSERT_TRUE(dev.Open("FT1ABCDE", 1));
    QByteArray rx = "old";
    // With nothing queued, Read returns 0 and leaves the buffer as it was; with data, it replaces
    // the buffer's contents.
    EXPECT_EQ(dev.Read(rx), 0);
    EXPECT_EQ(rx, "old");
    StandInInject(0, "hello", 5);
    // The library hands back at most 3 bytes per read, so Read returns "hel" and the other 2 bytes
    // wait for the next Read.
    StandInShortReads(3);
    EXPECT_EQ(dev.Read(rx), 3);
    EXPECT_EQ(rx, "hel");
    StandInShortReads(0);
    EXPECT_EQ(dev.Read(rx), 2);
    EXPECT_EQ(rx, "lo");

    EXPECT_TRUE(dev.Write("abc"));
    char sent[8] = {};
    EXPECT_EQ(StandInTakeSent(0, sent, sizeof sent), 3u);
    EXPECT_STREQ(sent, "abc");
    StandInFail("FT_Write", 4);
    EXPECT_FALSE(dev.Write("x"));
    // A failing queue query makes Read return -1.
    StandInFail("FT_GetQueueStatus", 4);
    EXPECT_EQ(dev.Read(rx), -1);

    quint32 type = 0;
    quint16 pid = 0, vid = 0;
    QByteArray serial, desc;
    ASSERT_TRUE(dev.GetDeviceInfo(type, pid, vid, serial, desc));
    EXPECT_EQ(type, 5u);
    EXPECT_EQ(vid, 0x0403);
    EXPECT_EQ(pid, 0x6001);
    EXPECT_EQ(serial, "FT1ABCDE");
    EXPECT_EQ(desc, "USB Serial Converter");
}

TEST_F(FtdiDevice, EventsReachTheGuiThreadAndUnplugEndsWithOneError)
{
    TFtdiRs232 dev;
    int rxCalls = 0, modemCalls = 0, errors = 0;
    QByteArray got;
    dev.OnRxData = [&](TFtdiRs232* d) {
        ++rxCalls;
        QByteArray chunk;
        if (d->Read(chunk) > 0)
            got += chunk;
    };
    dev.OnModemSignal = [&](TFtdiRs232*) { ++modemCalls; };
    dev.OnError = [&](TFtdiRs232*) { ++errors; };
    ASSERT_TRUE(dev.Open("FT1ABCDE", 1));
    // Event registration succeeded, so the device does not poll.
    EXPECT_FALSE(dev.Polling());
    StandInInject(0, "abc", 3);
    // Modem status 0x10 is what makes GetModemCTS report 1 below.
    StandInSetModemStatus(0, 0x10);
    EXPECT_TRUE(WaitFor([&] { return got == "abc" && modemCalls == 1; }));
    EXPECT_EQ(dev.GetModemCTS(), 1);

    StandInUnplug(0);
    EXPECT_TRUE(WaitFor([&] { return errors > 0; }));
    // Runs the event loop 150 ms more so that a second error would be counted: exactly one must
    // arrive, with code 4, and the device must be closed.
    WaitFor([] { return false; }, 150);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(dev.ErrorCode(), 4);
    EXPECT_FALSE(dev.IsOpen());
}

TEST_F(FtdiDevice, FailedEventRegistrationPollsAndNothingReachesAClosedDevice)
{
    TFtdiRs232 dev;
    QByteArray got;
    dev.OnRxData = [&](TFtdiRs232* d) {
        QByteArray chunk;
        if (d->Read(chunk) > 0)
            got += chunk;
    };
    // With registration failing, the device polls instead, and injected data still reaches
    // OnRxData.
    StandInFail("FT_SetEventNotification", 4);
    ASSERT_TRUE(dev.Open("FT1ABCDE", 1));
    StandInInject(0, "polled", 6);
    EXPECT_TRUE(WaitFor([&] { return got == "polled"; }));
    EXPECT_TRUE(dev.Polling());

    // A notification in flight when the device closes and reopens is dropped.
    StandInInject(0, "late", 4);
    // Sleeps without running the event loop, so the notification for "late" is pending when Close
    // runs; after reopening, it must not deliver those bytes.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));  // posted, not served
    dev.Close();
    ASSERT_TRUE(dev.Open("FT1ABCDE", 1));
    WaitFor([] { return false; }, 120);
    EXPECT_EQ(got, "polled");
}
