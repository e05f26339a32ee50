// The termios layer: the settings table, the device names, and a real
// device on a pseudo-terminal (exclusive use, every bit rate, data both
// ways, hang-up, a wait for room that a cancel or incoming bytes end).
#include "platform/SerialBaud.h"
#include "platform/SerialDevice.h"
#include "support/Pty.h"
#include "support/TempDir.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>
#include <termios.h>
#include <unistd.h>

namespace {

// One expected outcome: bits that must be set in c_cflag, bits that must be clear there, and the
// whole c_iflag value that must result.
struct TTermiosCase {
    TSerialLineSettings Settings;
    tcflag_t CflagSet;
    tcflag_t CflagClear;
    tcflag_t IflagExact;
};

// Builds a settings value with every line field given; aCheck defaults to parity checking on.
TSerialLineSettings Line(int aBaud, eDataBits aData, eParity aParity, eStopBits aStop, eFlowControl aFlow,
                         bool aCheck = true)
{
    TSerialLineSettings s;
    s.Baudrate = aBaud;
    s.DataBits = aData;
    s.Parity = aParity;
    s.StopBits = aStop;
    s.FlowMode = aFlow;
    s.CheckParity = aCheck;
    return s;
}

} // namespace

TEST(SerialDeviceTermios, SettingsGiveRawLineFlags)
{
    // INPCK|PARMRK is the expected input mode whenever parity is checked: parity errors are marked
    // in the byte stream instead of being dropped, and TParityMarkDecoder later turns those marks
    // back into bytes.
    const tcflag_t marks = INPCK | PARMRK;
    // With parity set but CheckParity false, PARENB is still set but c_iflag stays 0. Among the
    // flow modes, only RTR_CTS sets kernel CRTSCTS, and only XON_XOF sets IXON|IXOFF.
    const TTermiosCase cases[] = {
        {Line(9600, d8bit, paNone, st1bit, fcNone), CS8, PARENB | CSTOPB | CRTSCTS | CMSPAR, 0},
        {Line(19200, d7bit, paEven, st2bit, fcNone), CS7 | PARENB | CSTOPB, PARODD | CMSPAR, marks},
        {Line(9600, d8bit, PaOdd, st1bit, fcNone), PARENB | PARODD, CMSPAR, marks},
        {Line(9600, d8bit, paMark, st1bit, fcNone), PARENB | PARODD | CMSPAR, 0, marks},
        {Line(9600, d8bit, paSpace, st1bit, fcNone), PARENB | CMSPAR, PARODD, marks},
        {Line(9600, d8bit, paEven, st1bit, fcNone, false), PARENB, 0, 0},
        {Line(9600, d8bit, paNone, st1bit, fcRTR_CTS), CRTSCTS, 0, 0},
        // Kernel flow control does neither of these; the writer gates them.
        {Line(9600, d8bit, paNone, st1bit, fcRTS_CTS), 0, CRTSCTS, 0},
        {Line(9600, d8bit, paNone, st1bit, fcDTR_DSR), 0, CRTSCTS, 0},
        {Line(9600, d8bit, paNone, st1bit, fcXON_XOF), 0, CRTSCTS, IXON | IXOFF},
    };
    for (const TTermiosCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "parity " << c.Settings.Parity << " flow " << c.Settings.FlowMode);
        termios tio {};
        // Cooked-mode flags are preset so that the checks prove SerialSettingsToTermios clears
        // them, instead of finding them already zero.
        tio.c_lflag = ECHO | ICANON | ISIG;
        tio.c_oflag = OPOST;
        tio.c_iflag = ICRNL | ISTRIP;
        EXPECT_TRUE(SerialSettingsToTermios(c.Settings, tio));
        EXPECT_EQ(tio.c_cflag & c.CflagSet, c.CflagSet);
        EXPECT_EQ(tio.c_cflag & c.CflagClear, 0u);
        EXPECT_EQ(tio.c_cflag & (CREAD | CLOCAL), tcflag_t(CREAD | CLOCAL));
        EXPECT_EQ(tio.c_iflag, c.IflagExact);
        EXPECT_EQ(tio.c_lflag, 0u);
        EXPECT_EQ(tio.c_oflag, 0u);
        // VMIN and VTIME at 0 make read() return at once with whatever is waiting, even nothing.
        EXPECT_EQ(tio.c_cc[VMIN], 0);
        EXPECT_EQ(tio.c_cc[VTIME], 0);
        // VSTART and VSTOP hold the standard XON (0x11) and XOFF (0x13) characters.
        EXPECT_EQ(tio.c_cc[VSTART], 0x11);
        EXPECT_EQ(tio.c_cc[VSTOP], 0x13);
    }
}

TEST(SerialDeviceTermios, RatesWithoutConstantGoThroughTermios2)
{
    // Rates with no Bxxx constant make SerialSettingsToTermios return false. 115200 has B115200
    // and is set for both directions.
    for (const int rate : {14400, 56000, 128000, 256000}) {
        termios tio {};
        EXPECT_FALSE(SerialSettingsToTermios(Line(rate, d8bit, paNone, st1bit, fcNone), tio)) << rate;
    }
    termios tio {};
    EXPECT_TRUE(SerialSettingsToTermios(Line(115200, d8bit, paNone, st1bit, fcNone), tio));
    EXPECT_EQ(cfgetospeed(&tio), speed_t(B115200));
    EXPECT_EQ(cfgetispeed(&tio), speed_t(B115200));
}

TEST(SerialDeviceNames, ComNumbersNameDeviceNodes)
{
    // COM numbers map in blocks of 32: 1-32 give ttyS0-31, 33-64 give ttyUSB0-31 and 65-96 give
    // ttyACM0-31. So 33 gives ttyUSB0, and 0 or anything above 96 gives an empty path.
    const std::pair<int, const char*> cases[] = {
        {1, "/dev/ttyS0"},     {32, "/dev/ttyS31"},   {33, "/dev/ttyUSB0"}, {64, "/dev/ttyUSB31"},
        {65, "/dev/ttyACM0"},  {96, "/dev/ttyACM31"}, {97, ""},             {0, ""},
        {255, ""},
    };
    for (const auto& [com, path] : cases)
        EXPECT_EQ(DefaultSerialDevicePath(com), QString::fromLatin1(path)) << com;
}

TEST(SerialDeviceGates, HandshakesTheKernelLacksGateTheWriter)
{
    // Only handshakes the kernel does not perform return a modem line to watch: CTS for RTS_CTS
    // and DSR for DTR_DSR. RTR_CTS maps to kernel CRTSCTS and XON_XOF to kernel IXON, so both
    // return 0.
    EXPECT_EQ(OutputGateLine(fcNone), 0u);
    EXPECT_EQ(OutputGateLine(fcRTS_CTS), cModemCts);
    EXPECT_EQ(OutputGateLine(fcRTR_CTS), 0u);
    EXPECT_EQ(OutputGateLine(fcDTR_DSR), cModemDsr);
    EXPECT_EQ(OutputGateLine(fcXON_XOF), 0u);
}

TEST(SerialDeviceParityMarks, ErrorBytesBecomeQuestionMarks)
{
    // Under PARMRK a real 0xFF arrives doubled and becomes one 0xFF. A mark 0xFF 0x00 followed by
    // a byte becomes '?', so "A", mark, "C", "B" gives "A?B". A mark followed by a zero byte
    // yields that zero byte.
    const std::pair<QByteArray, QByteArray> cases[] = {
        {QByteArray("AB"), QByteArray("AB")},
        {QByteArray("\xFF\xFF", 2), QByteArray("\xFF", 1)},
        {QByteArray("A\xFF\x00" "CB", 5), QByteArray("A?B")},
        {QByteArray("\xFF\x00\x00", 3), QByteArray(1, '\0')},
    };
    for (const auto& [in, out] : cases) {
        TParityMarkDecoder decoder;
        QByteArray data = in;
        // Decode rewrites the buffer in place and returns how many bytes remain; truncating to
        // that count drops the leftover tail.
        data.truncate(decoder.Decode(data.data(), int(data.size())));
        EXPECT_EQ(data.toHex(), out.toHex());
    }
    // A mark split over two reads.
    TParityMarkDecoder decoder;
    // The decoder keeps state between calls: the trailing 0xFF of the first read is held back and
    // resolved by the second read, so "x" + "?y" joins to "x?y".
    QByteArray first("x\xFF", 2);
    QByteArray second("\x00" "7y", 3);
    first.truncate(decoder.Decode(first.data(), int(first.size())));
    second.truncate(decoder.Decode(second.data(), int(second.size())));
    EXPECT_EQ(first + second, QByteArray("x?y"));
}

// Each test gets a fresh pseudo-terminal: the device under test opens the slave path, while the
// test plays the peer through the master.
class SerialDevicePty : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fPty.Valid()); }

    // Reads from aDevice until aCount bytes or a time-out.
    static QByteArray ReadFrom(ISerialDevice& aDevice, int aCount, int* aError = nullptr)
    {
        QByteArray result;
        // Polls up to 2000 times and sleeps 1 ms after each empty read, so it gives up after
        // roughly two seconds. Errors stop the loop only when aError is given; otherwise they are
        // not checked.
        for (int tries = 0; tries < 2000 && result.size() < aCount; ++tries) {
            char buffer[256];
            int count = 0;
            const int e = aDevice.Read(buffer, sizeof buffer, count);
            if (aError && e) {
                *aError = e;
                break;
            }
            result.append(buffer, count);
            if (count == 0)
                usleep(1000);
        }
        return result;
    }

    TPty fPty;
};

TEST_F(SerialDevicePty, OpeningMissingForeignAndBusyDevices)
{
    TTempDir dir;
    auto device = CreateSerialDevice();
    // Each code with the system's cause.
    const struct {
        QString Path;
        int Errno;
    } missing[] = {
        {dir.File("no-such-device"), ENOENT},
        {QString(), ENODEV},
        {dir.Write("plain.txt", "x"), ENOTTY},
    };
    for (const auto& m : missing) {
        EXPECT_EQ(device->Open(m.Path), cSerialErrNotFound) << m.Path.toStdString();
        EXPECT_EQ(device->LastErrno(), m.Errno) << m.Path.toStdString();
    }
    EXPECT_FALSE(device->IsOpen());

    // The first opening holds the pty exclusively, so a second device gets cSerialErrAccess with
    // EBUSY until the first one closes.
    ASSERT_EQ(device->Open(fPty.SlavePath()), 0);
    auto other = CreateSerialDevice();
    EXPECT_EQ(other->Open(fPty.SlavePath()), cSerialErrAccess);
    EXPECT_EQ(other->LastErrno(), EBUSY);
    device->Close();
    EXPECT_EQ(other->Open(fPty.SlavePath()), 0);

    // SystemErrorText gives the C library's message text for an errno value.
    EXPECT_EQ(SystemErrorText(EIO), QStringLiteral("Input/output error"));
}

TEST_F(SerialDevicePty, EveryBitRateOfTheListIsSetExactly)
{
    auto device = CreateSerialDevice();
    ASSERT_EQ(device->Open(fPty.SlavePath()), 0);
    // The list includes rates without a B constant (14400, 56000, 128000, 256000); GetBaudrate
    // reads the rate back from the slave to show that each one took exactly.
    for (const int rate : {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200,
                           128000, 256000}) {
        TSerialLineSettings s;
        s.Baudrate = rate;
        ASSERT_EQ(device->Configure(s), 0) << rate;
        EXPECT_EQ(GetBaudrate(fPty.Slave()), rate);
    }
}

TEST_F(SerialDevicePty, ReopeningWithFramesThePtyLacksWorks)
{
    // A pty keeps neither parity nor 7-bit frames; the settings stay with
    // the pty between openings, so the second opening used to be refused.
    for (const TSerialLineSettings& s :
         {Line(9600, d8bit, paEven, st1bit, fcNone), Line(9600, d7bit, paNone, st1bit, fcNone),
          Line(56000, d7bit, paMark, st2bit, fcNone), Line(9600, d8bit, paNone, st1bit, fcNone)}) {
        // Three rounds per setting, each with a new device on the same pty, and Configure called
        // twice per opening. Settings left on the pty by an earlier opening or call must not make
        // Configure fail.
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(testing::Message() << "parity " << s.Parity << " rate " << s.Baudrate << " round " << round);
            auto device = CreateSerialDevice();
            ASSERT_EQ(device->Open(fPty.SlavePath()), 0);
            EXPECT_EQ(device->Configure(s), 0);
            EXPECT_EQ(device->Configure(s), 0);
            EXPECT_EQ(GetBaudrate(fPty.Slave()), s.Baudrate);
        }
    }
}

TEST_F(SerialDevicePty, BytesBothWaysAndNoQueueOnPty)
{
    auto device = CreateSerialDevice();
    ASSERT_EQ(device->Open(fPty.SlavePath()), 0);
    TSerialLineSettings s;
    s.Parity = paEven;  // parity marking on: 0xFF must still come through
    ASSERT_EQ(device->Configure(s), 0);

    // The sample holds 0x00, single 0xFF and doubled 0xFF bytes, which with parity marking on must
    // still pass through unchanged.
    const QByteArray sample("\x00\x01\xFF\x7F\x80 AB\xFF\xFF", 10);
    fPty.Write(sample);
    EXPECT_EQ(ReadFrom(*device, int(sample.size())).toHex(), sample.toHex());

    int written = 0;
    ASSERT_EQ(device->Write(sample.constData(), int(sample.size()), written), 0);
    EXPECT_EQ(written, sample.size());
    EXPECT_EQ(fPty.Read(int(sample.size())).toHex(), sample.toHex());

    // Starting at -1 shows that OutQueue really writes the count; a pty holds nothing queued once
    // the write has returned.
    int queued = -1;
    EXPECT_EQ(device->OutQueue(queued), 0);
    EXPECT_EQ(queued, 0);
    quint32 status = 0;
    EXPECT_NE(device->GetModemStatus(status), 0);  // a pty has no modem lines
}

TEST_F(SerialDevicePty, ACancelEndsAWaitForRoomOnceWhetherItCameBeforeOrDuring)
{
    auto device = CreateSerialDevice();
    ASSERT_EQ(device->Open(fPty.SlavePath()), 0);
    ASSERT_EQ(device->Configure(TSerialLineSettings()), 0);
    // The peer reads nothing: the line fills up. The pty moves what it
    // took on to the peer's side a little later, which makes room again
    // until that side is full too.
    const QByteArray block(4096, 'x');
    // Writes 4096-byte blocks until one is not taken at all, then waits 10 ms for the pty to move
    // data along. It stops only when even a single byte is refused, and fails after 100 rounds.
    const auto fill = [&] {
        int written = 1;
        for (int round = 0; round < 100; ++round) {
            do
                ASSERT_EQ(device->Write(block.constData(), int(block.size()), written), 0);
            while (written > 0);
            QThread::msleep(10);
            ASSERT_EQ(device->Write(block.constData(), 1, written), 0);
            if (written == 0)
                return;
        }
        FAIL() << "the line never filled up";
    };
    // WaitWritable sets readable to say whether incoming bytes ended the wait; it starts true so
    // the first check proves the call clears it.
    bool readable = true;
    // Each call refills the line first, so every wait starts with no room to write.
    const auto waited = [&](int aTimeoutMs) {
        fill();
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(device->WaitWritable(aTimeoutMs, readable), 0);
        return timer.elapsed();
    };
    EXPECT_GE(waited(100), 90);  // no room: the wait lasts its time-out
    EXPECT_FALSE(readable);

    // The cancel arrives 200 ms into a 10 s wait, so a wait ending well under 2 s shows the cancel
    // was honoured.
    std::thread canceller([&] {
        QThread::msleep(200);
        device->CancelWait();
    });
    EXPECT_LT(waited(10000), 2000);
    canceller.join();
    // A cancel issued before any wait ends the next wait at once, and only that one; the following
    // 100 ms wait runs to its time-out.
    device->CancelWait();
    EXPECT_LT(waited(10000), 2000);
    // Used up.
    EXPECT_GE(waited(100), 90);

    // Bytes from the peer end it too, and say so.
    std::thread peer([&] {
        // The peer's byte arrives during the wait. readable must then be true, and the byte must
        // still be there to read afterwards.
        QThread::msleep(200);
        fPty.Write("x");
    });
    EXPECT_LT(waited(10000), 2000);
    peer.join();
    EXPECT_TRUE(readable);
    EXPECT_EQ(ReadFrom(*device, 1), QByteArray("x"));
}

TEST_F(SerialDevicePty, HangUpReadsAsDeviceNotAnswering)
{
    auto device = CreateSerialDevice();
    ASSERT_EQ(device->Open(fPty.SlavePath()), 0);
    ASSERT_EQ(device->Configure(TSerialLineSettings()), 0);
    // Closing the master hangs up the slave, so the next read fails with EIO, which the device
    // reports as cSerialErrNotAnswering.
    fPty.CloseMaster();
    int error = 0;
    ReadFrom(*device, 1, &error);
    EXPECT_EQ(error, cSerialErrNotAnswering);
    EXPECT_EQ(device->LastErrno(), EIO);
}

TEST_F(SerialDevicePty, OperationsOnAClosedDeviceFail)
{
    auto device = CreateSerialDevice();
    char c = 0;
    int count = 0;
    // A device that was never opened fails read, write and configure with cSerialErrNotAnswering,
    // and LastErrno holds EBADF.
    EXPECT_EQ(device->Read(&c, 1, count), cSerialErrNotAnswering);
    EXPECT_EQ(device->Write(&c, 1, count), cSerialErrNotAnswering);
    EXPECT_EQ(device->Configure(TSerialLineSettings()), cSerialErrNotAnswering);
    EXPECT_EQ(device->LastErrno(), EBADF);
}
