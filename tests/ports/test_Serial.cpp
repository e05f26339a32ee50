// The serial component over a fake device (modem lines, queue, failures)
// and over a pseudo-terminal (device names, missing devices).
#include "ports/Serial.h"
#include "support/FakeSerialDevice.h"
#include "support/Pty.h"
#include "support/ScriptedDialogs.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

// Fixture that keeps a raw pointer to the fake device while the TSerial owns it. Device must stay
// declared before Serial, because members are initialised in declaration order and Serial's
// initialiser reads Device. Device stays valid only as long as Serial lives.
struct TSerialWithFake {
    TSerialWithFake() : Device(new TFakeSerialDevice), Serial(std::unique_ptr<ISerialDevice>(Device))
    {
        // Records every code passed to OnError, in order, so tests can compare whole sequences
        // such as {-10, -13, -20}.
        Serial.OnError = [this](TSerial* aSender) { Errors.append(aSender->ErrorCode()); };
    }
    TFakeSerialDevice* Device;
    TSerial Serial;
    QList<int> Errors;
};

} // namespace

// On a closed port, a byte write, a text write and a read each report a different negative code.
// None of them reaches the device.
TEST(Serial, OperationsOnAClosedPortReportComponentCodes)
{
    TSerialWithFake f;
    f.Serial.Write(quint8(1));
    EXPECT_EQ(f.Serial.ErrorCode(), -10);
    f.Serial.Write(QByteArray("abc"));
    EXPECT_EQ(f.Serial.ErrorCode(), -13);
    quint8 b = 0x55;
    // Read returns 0 and leaves b at 0x55, showing that nothing was stored into the caller's byte.
    EXPECT_EQ(f.Serial.Read(b), 0);
    EXPECT_EQ(f.Serial.ErrorCode(), -20);
    EXPECT_EQ(b, 0x55);
    EXPECT_EQ(f.Errors, (QList<int> {-10, -13, -20}));
    EXPECT_TRUE(f.Device->Writes().isEmpty());
    EXPECT_EQ(f.Serial.TxWaiting(), 0);

    // Without a handler nothing is taken.
    TSerialWithFake silent;
    silent.Serial.OnError = nullptr;
    silent.Serial.Write(quint8(1));
    EXPECT_EQ(silent.Serial.ErrorCode(), 0);
}

TEST(Serial, FailedOpeningReportsTheDeviceErrorAndStaysClosed)
{
    TSerialWithFake f;
    // The fake's open fails with cSerialErrNotFound. That surfaces as code 2 through both
    // ErrorCode and OnError, and Active stays false.
    f.Device->SetOpenResult(cSerialErrNotFound);
    f.Serial.SetActive(true);
    EXPECT_FALSE(f.Serial.Active());
    EXPECT_EQ(f.Serial.ErrorCode(), 2);
    EXPECT_EQ(f.Errors, QList<int> {2});
}

TEST(Serial, MissingDeviceNodeIsError2)
{
    TSerial serial;  // the real device layer
    int error = 0;
    serial.OnError = [&](TSerial* aSender) { error = aSender->ErrorCode(); };
    // Port 200 has no default device mapping, so the real layer fails to open with the same code 2
    // the fake gives.
    serial.SetPort(200);  // no default device for COM200
    serial.SetActive(true);
    EXPECT_FALSE(serial.Active());
    EXPECT_EQ(error, 2);
}

TEST(Serial, DeviceOptionNamesThePort)
{
    // Port 3 maps to /dev/ttyS2 (number minus one), and an option object replaces that mapping for
    // port 3.
    EXPECT_EQ(TSerial::DevicePath(3), QStringLiteral("/dev/ttyS2"));
    TPty pty;
    TSerialDeviceOption option(3, pty.SlavePath());
    EXPECT_EQ(TSerial::DevicePath(3), pty.SlavePath());

    TSerial serial;
    serial.SetPort(3);
    serial.SetActive(true);
    EXPECT_TRUE(serial.Active());
    serial.Write(QByteArray("hi"));
    EXPECT_EQ(pty.Read(2), QByteArray("hi"));
}

TEST(Serial, ChangingASettingOfAnOpenPortReopensIt)
{
    TSerialWithFake f;
    f.Serial.SetActive(true);
    ASSERT_TRUE(f.Serial.Active());
    ASSERT_EQ(f.Device->Opened().size(), 1);

    // Setting the baud rate already in effect (default 9600) does not reopen. Setting 19200 closes
    // once and opens a second time with the new rate.
    f.Serial.SetBaudrate(9600);  // the same value
    EXPECT_EQ(f.Device->Opened().size(), 1);
    f.Serial.SetBaudrate(19200);
    EXPECT_EQ(f.Device->Opened().size(), 2);
    EXPECT_EQ(f.Device->CloseCount(), 1);
    EXPECT_TRUE(f.Serial.Active());
    EXPECT_EQ(f.Device->Configured().last().Baudrate, 19200);

    f.Serial.SetParity(paMark);
    EXPECT_EQ(f.Device->Opened().size(), 3);
    EXPECT_EQ(f.Device->Configured().last().Parity, paMark);

    // A closed port only stores.
    f.Serial.SetActive(false);
    f.Serial.SetStopBits(st2bit);
    EXPECT_EQ(f.Device->Opened().size(), 3);
}

TEST(Serial, InvalidBitRateIsRefusedWithABox)
{
    TScriptedDialogs dialogs;
    TSerialWithFake f;
    f.Serial.SetActive(true);
    // 12345 is refused with an error box, the rate stays 9600 and the open port is not reopened.
    f.Serial.SetBaudrate(12345);
    EXPECT_EQ(dialogs.MessageTexts(), QStringList {"Baudrate is not valid"});
    EXPECT_EQ(dialogs.Boxes.first().Type, mtError);
    EXPECT_EQ(f.Serial.Baudrate(), 9600);
    EXPECT_EQ(f.Device->Opened().size(), 1);
}

TEST(Serial, ModemLinesFollowTheFlowMode)
{
    // Modes without modem handshake log DTR and RTS raised on open and dropped on close. Under
    // RTS/CTS and DTR/DSR the component leaves those lines untouched, so the log is empty.
    const std::pair<eFlowControl, const char*> cases[] = {
        {fcNone, "DTR+ RTS+ DTR- RTS-"},
        {fcXON_XOF, "DTR+ RTS+ DTR- RTS-"},
        {fcRTR_CTS, "DTR+ RTS+ DTR- RTS-"},
        {fcRTS_CTS, ""},
        {fcDTR_DSR, ""},
    };
    for (const auto& [mode, log] : cases) {
        TSerialWithFake f;
        f.Serial.SetFlowMode(mode);
        f.Serial.SetActive(true);
        f.Serial.SetActive(false);
        EXPECT_EQ(f.Device->LineLog(), QString::fromLatin1(log)) << mode;
        EXPECT_EQ(f.Device->Configured().last().FlowMode, mode);
    }
}

TEST(Serial, DeviceNotAnsweringClosesThePortForReopening)
{
    TSerialWithFake f;
    f.Serial.SetActive(true);
    // cSerialErrNotAnswering is reported as 22, closes the port and releases the handle. The next
    // SetActive opens cleanly with ErrorCode back at 0 and no further error.
    f.Device->FailNextRead(cSerialErrNotAnswering);
    char buffer[16];
    EXPECT_EQ(f.Serial.Read(buffer, sizeof buffer), 0);
    EXPECT_EQ(f.Errors, QList<int> {22});
    EXPECT_FALSE(f.Serial.Active());
    EXPECT_FALSE(f.Device->IsOpen());  // the handle is let go

    f.Serial.SetActive(true);
    EXPECT_TRUE(f.Serial.Active());
    EXPECT_EQ(f.Serial.ErrorCode(), 0);
    EXPECT_EQ(f.Errors, QList<int> {22});
}

TEST(Serial, OtherErrorsAreReportedAndThePortStaysOpen)
{
    TSerialWithFake f;
    f.Serial.SetActive(true);
    // A general failure on write is reported as 31 but, unlike not-answering, leaves the port
    // active.
    f.Device->FailNextWrite(cSerialErrGenFailure);
    f.Serial.Write(QByteArray("x"));
    EXPECT_EQ(f.Errors, QList<int> {31});
    EXPECT_TRUE(f.Serial.Active());
}

TEST(Serial, WritesWaitForRoomAtMostTheWriteTimeOut)
{
    TSerialWithFake f;
    // With FTimeout at 80 ms, each of the two writes waits its full time-out for room, so at least
    // about 160 ms pass. Both are dropped without an error.
    f.Serial.FTimeout = 80;
    f.Serial.SetActive(true);
    f.Device->SetOutQueue(1024);  // the queue is full and stays so

    QElapsedTimer timer;
    timer.start();
    f.Serial.Write(quint8('a'));
    f.Serial.Write(QByteArray("bc"));
    EXPECT_GE(timer.elapsed(), 150);
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_TRUE(f.Device->Writes().isEmpty());
    EXPECT_TRUE(f.Errors.isEmpty());  // a time-out is no error

    // Room for the text: it goes out in one write.
    f.Device->SetOutQueue(1000);
    f.Serial.Write(QByteArray(24, 'x'));
    ASSERT_EQ(f.Device->Writes().size(), 1);
    EXPECT_EQ(f.Device->Writes().first().Bytes.size(), 24);
}

TEST(Serial, AnAbortEndsTheWaitForRoom)
{
    TSerialWithFake f;
    f.Serial.SetActive(true);
    f.Device->SetOutQueue(1024);
    int asked = 0;
    // Returns true on the fourth poll, which ends the wait for room long before the write
    // time-out.
    f.Serial.OnAbortWait = [&] { return ++asked > 3; };
    QElapsedTimer timer;
    timer.start();
    f.Serial.Write(quint8('a'));
    EXPECT_LT(timer.elapsed(), 1000);  // not the 10 s write time-out
    EXPECT_TRUE(f.Device->Writes().isEmpty());
}

TEST(Serial, HandshakeLinesTheKernelLacksHoldTheWriter)
{
    // mode, modem lines, written
    const std::tuple<eFlowControl, quint32, bool> cases[] = {
        {fcRTS_CTS, 0, false},
        {fcRTS_CTS, cModemCts, true},
        {fcDTR_DSR, cModemCts, false},
        {fcDTR_DSR, cModemDsr, true},
        {fcRTR_CTS, 0, true},  // the kernel's own handshake
        {fcNone, 0, true},
    };
    for (const auto& [mode, lines, written] : cases) {
        TSerialWithFake f;
        // A short time-out keeps the held cases from taking long.
        f.Serial.FTimeout = 30;
        f.Serial.SetFlowMode(mode);
        f.Serial.SetActive(true);
        f.Device->SetModemStatus(lines);
        f.Serial.Write(QByteArray("x"));
        EXPECT_EQ(!f.Device->Writes().isEmpty(), written) << mode << " " << lines;
    }
    // A device that cannot tell its lines (a pty) does not hold the writer.
    TSerialWithFake f;
    f.Serial.SetFlowMode(fcRTS_CTS);
    f.Serial.SetActive(true);
    f.Device->SetModemStatus(0);
    // The modem-status query itself fails, so the writer proceeds as if the lines allowed it.
    f.Device->SetModemStatusResult(cSerialErrParameter);
    f.Serial.Write(QByteArray("x"));
    EXPECT_EQ(f.Device->Writes().size(), 1);
}

TEST(Serial, AFittingWriteWaitsForTheFlowGateNotForRoom)
{
    TSerialWithFake f;
    f.Serial.FTimeout = 30;
    f.Serial.SetFlowMode(fcRTS_CTS);
    f.Serial.SetActive(true);
    f.Device->SetOutQueue(1024);  // the caller has measured the room itself
    f.Device->SetWriteLimit(3);   // the device takes it in several writes
    // WriteFitting never looks at the output queue (OutQueueLooks stays 0). Against a write limit
    // of 3 it loops 3+3+3+1 until all 10 bytes are in.
    EXPECT_EQ(f.Serial.WriteFitting("abcdefghij", 10), 10);
    EXPECT_EQ(f.Device->Written(), QByteArray("abcdefghij"));
    EXPECT_EQ(f.Device->OutQueueLooks(), 0);

    f.Device->SetModemStatus(0);  // CTS low until the time-out
    // With CTS low the gate times out: 0 is returned, nothing is written and no error is raised.
    EXPECT_EQ(f.Serial.WriteFitting("k", 1), 0);
    EXPECT_EQ(f.Device->Written().size(), 10);
    EXPECT_TRUE(f.Errors.isEmpty());

    f.Serial.SetActive(false);
    // On a closed port it returns 0 and reports -13, the same code a text write gets.
    EXPECT_EQ(f.Serial.WriteFitting("k", 1), 0);
    EXPECT_EQ(f.Errors, QList<int> {-13});
}

TEST(Serial, ParityCheckingAndLineSettingsReachTheDevice)
{
    TSerialWithFake f;
    f.Serial.SetDataBits(d7bit);
    f.Serial.SetParity(paEven);
    f.Serial.SetStopBits(st2bit);
    f.Serial.SetCheckParity(false);
    // Settings stored while the port is closed reach the device at opening. The default port,
    // number 1, opens /dev/ttyS0.
    f.Serial.SetActive(true);
    const TSerialLineSettings s = f.Device->Configured().last();
    EXPECT_EQ(s.DataBits, d7bit);
    EXPECT_EQ(s.Parity, paEven);
    EXPECT_EQ(s.StopBits, st2bit);
    EXPECT_FALSE(s.CheckParity);
    EXPECT_EQ(f.Device->Opened().last(), QStringLiteral("/dev/ttyS0"));
}
