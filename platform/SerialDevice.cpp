/*
 * Linux termios implementation of ISerialDevice. SerialSettingsToTermios turns the settings into a
 * raw termios, and rates missing from the B-constant table are set afterwards through termios2.
 * The device opens non-blocking and locked, so Read and Write return at once. Callers wait in
 * WaitReadable or WaitWritable, which also watch an eventfd that CancelWait signals from another
 * thread. Each failure returns a cSerialErr code and keeps its errno for LastErrno. With parity
 * checked, the kernel marks bad bytes, and TParityMarkDecoder strips the marks from what Read
 * returns.
 */
#include "platform/SerialDevice.h"

#include "platform/SerialBaud.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Errors of opening: a missing path or device counts as not found, and a refused or held device as
// no access. For example, EBUSY from a lock held elsewhere gives cSerialErrAccess.
int OpenErrorCode(int aErrno)
{
    switch (aErrno) {
    case ENOENT:
    case ENOTDIR:
    case ENODEV:
    case ENXIO:
    case EIO:
    case ELOOP:
    case ENAMETOOLONG:
        return cSerialErrNotFound;
    case EACCES:
    case EPERM:
    case EBUSY:
    case EWOULDBLOCK:
        return cSerialErrAccess;
    default:
        return cSerialErrGenFailure;
    }
}

// Errors once open: a vanished device or closed descriptor no longer answers. EIO therefore means
// not answering here but not found at opening.
int RuntimeErrorCode(int aErrno)
{
    switch (aErrno) {
    case EIO:
    case ENXIO:
    case ENODEV:
    case EPIPE:
    case EBADF:
        return cSerialErrNotAnswering;
    case EINVAL:
        return cSerialErrParameter;
    case EACCES:
    case EPERM:
        return cSerialErrAccess;
    default:
        return cSerialErrGenFailure;
    }
}

struct TBaudConstant {
    int Rate;
    speed_t Code;
};

// Rates that termios can name. SerialSettingsToTermios looks a rate up here, and any other rate
// goes through termios2.
constexpr TBaudConstant cBaudConstants[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},     {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},   {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200}, {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800},
    {500000, B500000}, {576000, B576000}, {921600, B921600}, {1000000, B1000000},
};

// aNow is aAsked but for the parity and character size, which a driver
// drops when it cannot do them.
bool TookAllButFrameBits(const termios& aAsked, const termios& aNow)
{
    // The speed bits lie in c_cflag outside this mask, so they must match too; of c_cc, only VMIN
    // and VTIME are compared.
    constexpr tcflag_t frame = CSIZE | PARENB | PARODD | CMSPAR;
    return aNow.c_iflag == aAsked.c_iflag && aNow.c_oflag == aAsked.c_oflag && aNow.c_lflag == aAsked.c_lflag
        && (aNow.c_cflag & ~frame) == (aAsked.c_cflag & ~frame) && aNow.c_cc[VMIN] == aAsked.c_cc[VMIN]
        && aNow.c_cc[VTIME] == aAsked.c_cc[VTIME];
}

class TTermiosSerialDevice : public ISerialDevice {
public:
    // eventfd may fail and leave fWake at -1. CancelWait then does nothing, and waits watch the
    // device alone.
    TTermiosSerialDevice() : fWake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~TTermiosSerialDevice() override
    {
        Close();
        if (fWake >= 0)
            ::close(fWake);
    }

    int Open(const QString& aPath) override
    {
        // Reopening closes the previous descriptor first, so one object holds at most one device.
        Close();
        if (aPath.isEmpty())
            return Fail(ENODEV, cSerialErrNotFound);
        // O_NONBLOCK keeps open from waiting for carrier and makes every later read and write
        // return at once. O_NOCTTY keeps the port from becoming the controlling terminal.
        const int fd = ::open(aPath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return OpenFailure(errno);
        // A path that opens but is not a terminal is reported as not found, with isatty's errno as
        // the cause.
        if (!::isatty(fd)) {
            const int e = errno;
            ::close(fd);
            return Fail(e, cSerialErrNotFound);
        }
        // TIOCEXCL keeps out other openers but not root; the lock keeps out
        // every other instance of this program as well. A lock held
        // elsewhere means the device is in use.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // OpenFailure gives access either way; the mapping only makes LastErrno read EBUSY.
            const int e = errno == EWOULDBLOCK ? EBUSY : errno;
            ::close(fd);
            return OpenFailure(e);
        }
        ::ioctl(fd, TIOCEXCL);
        fFd = fd;
        // A freshly opened device starts without parity marking and with an empty decoder,
        // whatever the previous device left.
        fbParityMarking = false;
        fDecoder.Reset();
        return 0;
    }

    void Close() override
    {
        if (fFd < 0)
            return;
        // RS-485 mode is turned off before closing; this does nothing when it was never turned on.
        SetRs485(false);
        // A pty's tty outlives our descriptor; leave it open to others.
        ::ioctl(fFd, TIOCNXCL);
        ::close(fFd);
        fFd = -1;
    }

    bool IsOpen() const override { return fFd >= 0; }

    int Configure(const TSerialLineSettings& aSettings) override
    {
        if (fFd < 0)
            return NotOpen();
        termios tio {};
        if (::tcgetattr(fFd, &tio) != 0)
            return RuntimeFailure(errno);
        // False means the rate has no B-constant, and tio then holds the B38400 placeholder.
        const bool standard = SerialSettingsToTermios(aSettings, tio);
        if (::tcsetattr(fFd, TCSANOW, &tio) != 0) {
            // A driver without parity or 7-bit frames (a pty) takes the call
            // and drops those bits; the C library then answers EINVAL when
            // the device's settings did not change, as on every opening
            // after the first. What the driver cannot do is no error.
            const int e = errno;
            termios now {};
            if (e != EINVAL || ::tcgetattr(fFd, &now) != 0 || !TookAllButFrameBits(tio, now))
                return RuntimeFailure(e);
        }
        // This must follow tcsetattr, which would otherwise write the placeholder speed over the
        // exact rate.
        if (!standard) {
            if (const int e = SetCustomBaudrate(fFd, aSettings.Baudrate))
                return RuntimeFailure(e);
        }
        // Read decodes marks only while PARMRK is set, and the decoder restarts because bytes
        // under the old settings are finished.
        fbParityMarking = (tio.c_iflag & PARMRK) != 0;
        fDecoder.Reset();
        // The driver toggles RTS around sending where it can (RS-485 mode);
        // elsewhere RTS simply stays raised. DTR stands in for the receive
        // handshake of DTR/DSR, which Linux does not have.
        const bool toggled = aSettings.FlowMode == fcRTS_CTS && SetRs485(true);
        if (aSettings.FlowMode != fcRTS_CTS)
            SetRs485(false);
        if (aSettings.FlowMode == fcRTS_CTS && !toggled)
            SetRts(true);
        if (aSettings.FlowMode == fcDTR_DSR)
            SetDtr(true);
        return 0;
    }

    int SetDtr(bool aOn) override { return ModemLine(TIOCM_DTR, aOn); }
    int SetRts(bool aOn) override { return ModemLine(TIOCM_RTS, aOn); }

    int SetBreak(bool aOn) override
    {
        if (fFd < 0)
            return NotOpen();
        return ::ioctl(fFd, aOn ? TIOCSBRK : TIOCCBRK) == 0 ? 0 : RuntimeFailure(errno);
    }

    int GetModemStatus(quint32& aStatus) override
    {
        aStatus = 0;
        if (fFd < 0)
            return NotOpen();
        int bits = 0;
        // A tty without modem lines (a pty) answers ENOTTY, which is reported as a parameter error
        // rather than a dead device.
        if (::ioctl(fFd, TIOCMGET, &bits) != 0)
            return errno == ENOTTY ? Fail(ENOTTY, cSerialErrParameter) : RuntimeFailure(errno);
        if (bits & TIOCM_CTS)
            aStatus |= cModemCts;
        if (bits & TIOCM_DSR)
            aStatus |= cModemDsr;
        if (bits & TIOCM_RI)
            aStatus |= cModemRing;
        if (bits & TIOCM_CD)
            aStatus |= cModemRlsd;
        return 0;
    }

    int OutQueue(int& aCount) override
    {
        aCount = 0;
        if (fFd < 0)
            return NotOpen();
        int count = 0;
        if (::ioctl(fFd, TIOCOUTQ, &count) != 0) {
            // A driver without a queue count has nothing waiting to report.
            return errno == ENOTTY || errno == EINVAL ? 0 : RuntimeFailure(errno);
        }
        aCount = count;
        return 0;
    }

    int Read(char* aData, int aSize, int& aCount) override
    {
        aCount = 0;
        if (fFd < 0)
            return NotOpen();
        // An aSize of 0 or less reads nothing and succeeds with count 0.
        while (aSize > 0) {
            const ssize_t n = ::read(fFd, aData, size_t(aSize));
            if (n > 0) {
                // Decoding works in place and can only shrink the count: 0xFF 0xFF becomes one
                // 0xFF, and a marked byte becomes '?'.
                aCount = fbParityMarking ? fDecoder.Decode(aData, int(n)) : int(n);
                if (aCount > 0)
                    return 0;
                continue;  // only marking bytes: look for more
            }
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                // EAGAIN means nothing is waiting on the non-blocking descriptor: success with
                // count 0.
                return errno == EAGAIN ? 0 : RuntimeFailure(errno);
            }
            // Raw mode reads 0 both when nothing came and after a hang-up.
            pollfd p {fFd, POLLIN, 0};
            // A zero-timeout poll tells the two cases apart. Hang-up flags mean the device is
            // gone; otherwise nothing was waiting.
            if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
                return HungUp();
            return 0;
        }
        return 0;
    }

    int Write(const char* aData, int aSize, int& aCount) override
    {
        aCount = 0;
        if (fFd < 0)
            return NotOpen();
        for (;;) {
            // A partial write is a success with the count written, and the caller sends the rest.
            // EAGAIN, from a full output buffer, is a success with count 0.
            const ssize_t n = ::write(fFd, aData, size_t(aSize));
            if (n >= 0) {
                aCount = int(n);
                return 0;
            }
            if (errno == EINTR)
                continue;
            return errno == EAGAIN ? 0 : RuntimeFailure(errno);
        }
    }

    int WaitWritable(int aTimeoutMs, bool& aReadable) override
    {
        aReadable = false;
        if (fFd < 0)
            return NotOpen();
        // POLLIN is watched too, so a caller blocked on sending still learns of received bytes
        // through aReadable.
        pollfd p[2] = {{fFd, POLLOUT | POLLIN, 0}, {fWake, POLLIN, 0}};
        // Without the eventfd only the device is polled, and CancelWait cannot end this wait
        // early.
        const int n = ::poll(p, fWake >= 0 ? 2 : 1, aTimeoutMs);
        if (n < 0)
            return errno == EINTR ? 0 : RuntimeFailure(errno);
        // Hang-up is checked first, so a departed device is reported even when it also flags
        // readable.
        if (n > 0 && (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)))
            return HungUp();
        if (n > 0 && (p[1].revents & POLLIN))
            TakeWake();
        // A timeout, a cancel or EINTR all return 0 with aReadable false. A CancelWait alone, for
        // example, yields 0 and false after its wake is taken.
        aReadable = n > 0 && (p[0].revents & POLLIN);
        return 0;
    }

    bool WaitReadable(int aTimeoutMs) override
    {
        // The wake comes first in the array, so with no device open (fFd < 0) only the eventfd is
        // polled, and the result is false.
        pollfd p[2] = {{fWake, POLLIN, 0}, {fFd, POLLIN, 0}};
        const int n = ::poll(p, fFd >= 0 ? 2 : 1, aTimeoutMs);
        if (n > 0 && (p[0].revents & POLLIN))
            TakeWake();
        // Any event on the device counts, hang-up and error included, so the caller's next Read
        // meets and reports them.
        return n > 0 && fFd >= 0 && p[1].revents != 0;
    }

    void CancelWait() override
    {
        if (fWake >= 0)
            ::eventfd_write(fWake, 1);
    }

    int LastErrno() const override { return fLastErrno; }

private:
    // A CancelWait ended the wait: it is used up.
    void TakeWake()
    {
        // One read resets the eventfd counter, so several CancelWait calls made before the wait
        // are used up together.
        eventfd_t value = 0;
        ::eventfd_read(fWake, &value);
    }
    // aCode, with aErrno kept as its cause.
    int Fail(int aErrno, int aCode)
    {
        fLastErrno = aErrno;
        return aCode;
    }
    int OpenFailure(int aErrno) { return Fail(aErrno, OpenErrorCode(aErrno)); }
    int RuntimeFailure(int aErrno) { return Fail(aErrno, RuntimeErrorCode(aErrno)); }
    int NotOpen() { return Fail(EBADF, cSerialErrNotAnswering); }
    // The line hung up: the kernel reports it without an errno; a read
    // would answer EIO.
    int HungUp() { return Fail(EIO, cSerialErrNotAnswering); }

    int ModemLine(int aLine, bool aOn)
    {
        if (fFd < 0)
            return NotOpen();
        // TIOCMBIS raises and TIOCMBIC lowers just the given line, leaving the other modem lines
        // as they are.
        return ::ioctl(fFd, aOn ? TIOCMBIS : TIOCMBIC, &aLine) == 0 ? 0 : RuntimeFailure(errno);
    }

    // True when RS-485 mode is now as asked.
    bool SetRs485(bool aOn)
    {
        // fbRs485 caches the mode, so the ioctl runs only on a change. A failing ioctl leaves the
        // cache as it was and returns false.
        if (aOn == fbRs485)
            return true;
        serial_rs485 rs {};
        if (aOn)
            rs.flags = SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
        if (::ioctl(fFd, TIOCSRS485, &rs) != 0)
            return false;
        fbRs485 = aOn;
        return true;
    }

    int fFd = -1;
    int fWake = -1;  // eventfd: CancelWait
    int fLastErrno = 0;
    bool fbRs485 = false;
    bool fbParityMarking = false;
    TParityMarkDecoder fDecoder;
};

} // namespace

std::unique_ptr<ISerialDevice> CreateSerialDevice()
{
    return std::make_unique<TTermiosSerialDevice>();
}

QString SystemErrorText(int aErrno)
{
    char buffer[256] = {};
    // The GNU form: returns the text, which need not be in the buffer.
    return QString::fromLocal8Bit(::strerror_r(aErrno, buffer, sizeof buffer));
}

QString DefaultSerialDevicePath(int aComNumber)
{
    // COM numbers map to three device families in ranges of 32. COM1 is /dev/ttyS0, COM33 is
    // /dev/ttyUSB0 and COM70 is /dev/ttyACM5. A number outside 1 to 96 gives an empty path, which
    // Open reports as not found.
    if (aComNumber >= 1 && aComNumber <= 32)
        return QStringLiteral("/dev/ttyS%1").arg(aComNumber - 1);
    if (aComNumber >= 33 && aComNumber <= 64)
        return QStringLiteral("/dev/ttyUSB%1").arg(aComNumber - 33);
    if (aComNumber >= 65 && aComNumber <= 96)
        return QStringLiteral("/dev/ttyACM%1").arg(aComNumber - 65);
    return QString();
}

bool SerialSettingsToTermios(const TSerialLineSettings& aSettings, termios& aTio)
{
    // A parity check needs a parity bit, so with paNone the flag is ignored and no marking is
    // asked for.
    const bool checkParity = aSettings.CheckParity && aSettings.Parity != paNone;
    // Raw: no echo, no line editing, no signals, no translation of bytes.
    aTio.c_iflag = 0;
    // INPCK with PARMRK makes the kernel mark bytes with parity errors in the stream, and Read
    // then strips the marks.
    if (checkParity)
        aTio.c_iflag |= INPCK | PARMRK;
    if (aSettings.FlowMode == fcXON_XOF)
        aTio.c_iflag |= IXON | IXOFF;
    aTio.c_oflag = 0;
    aTio.c_lflag = 0;

    // CREAD enables receiving, CLOCAL ignores carrier, and HUPCL drops the modem lines when the
    // last descriptor closes.
    tcflag_t cflag = CREAD | CLOCAL | HUPCL;
    // Any setting other than d7bit gives 8 data bits.
    cflag |= aSettings.DataBits == d7bit ? CS7 : CS8;
    switch (aSettings.Parity) {
    case paNone:
        break;
    case PaOdd:
        cflag |= PARENB | PARODD;
        break;
    case paEven:
        cflag |= PARENB;
        break;
    // CMSPAR fixes the parity bit: with PARODD it is always 1 (mark), without PARODD always 0
    // (space).
    case paMark:
        cflag |= PARENB | CMSPAR | PARODD;
        break;
    case paSpace:
        cflag |= PARENB | CMSPAR;
        break;
    }
    if (aSettings.StopBits == st2bit)
        cflag |= CSTOPB;
    if (aSettings.FlowMode == fcRTR_CTS)
        cflag |= CRTSCTS;
    aTio.c_cflag = cflag;

    // With VMIN and VTIME both 0, read returns at once with what is there, or 0 when nothing is.
    aTio.c_cc[VMIN] = 0;
    aTio.c_cc[VTIME] = 0;
    // These are the usual XON and XOFF characters for software flow control.
    aTio.c_cc[VSTART] = 0x11;
    aTio.c_cc[VSTOP] = 0x13;

    // For example, 115200 is found and gives true, while 250000 is not found, so the B38400
    // placeholder is set and the result is false.
    for (const TBaudConstant& b : cBaudConstants)
        if (b.Rate == aSettings.Baudrate) {
            ::cfsetispeed(&aTio, b.Code);
            ::cfsetospeed(&aTio, b.Code);
            return true;
        }
    // A placeholder until the exact rate is set through termios2.
    ::cfsetispeed(&aTio, B38400);
    ::cfsetospeed(&aTio, B38400);
    return false;
}

quint32 OutputGateLine(eFlowControl aFlowMode)
{
    // Gives the modem status bit, in GetModemStatus's terms, that gates sending in aFlowMode; 0
    // when no input line gates output.
    switch (aFlowMode) {
    case fcRTS_CTS:
        return cModemCts;
    case fcDTR_DSR:
        return cModemDsr;
    default:
        return 0;
    }
}

// Undoes PARMRK marking in place and keeps fState across calls, so a mark split between two reads
// still decodes whole. For example, FF FF 41 FF 00 5A gives FF 41 '?' and returns 3, and a marked
// zero byte FF 00 00 gives 00.
int TParityMarkDecoder::Decode(char* aData, int aSize)
{
    int out = 0;
    for (int i = 0; i < aSize; ++i) {
        const quint8 b = quint8(aData[i]);
        switch (fState) {
        case 0:
            if (b == 0xFF)
                fState = 1;
            else
                aData[out++] = char(b);
            break;
        case 1:
            if (b == 0x00) {
                fState = 2;
            } else {
                aData[out++] = char(0xFF);
                fState = 0;
                // A 0xFF followed by neither 00 nor FF is passed through together with the byte
                // after it.
                if (b != 0xFF)
                    aData[out++] = char(b);
            }
            break;
        default:
            // The byte after FF 00 is the byte received in error: it is kept when zero and
            // otherwise replaced by '?'.
            aData[out++] = b == 0x00 ? char(0x00) : '?';
            fState = 0;
            break;
        }
    }
    return out;
}
