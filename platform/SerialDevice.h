#pragma once
// The serial line under the serial component: a tty device node driven
// through termios and ioctl, behind an interface so that tests can put a
// fake in its place (pseudo-terminals have no modem lines, no flow control
// and no transmit queue).
//
// Every operation answers 0 or an error code in the numbering the user
// sees in the port's error text: 2 the device does not exist, 5 it is in
// use or not accessible, 22 it stopped answering (gone, hung up), 87 a
// setting it refuses, 31 any other failure of the device. LastErrno keeps
// the system's own cause of the last code, for the user to read.
#include <QString>
#include <QtGlobal>

#include <memory>

struct termios;

// The line settings, in the order of the serial dialog's lists.
enum eParity { paNone, PaOdd, paEven, paMark, paSpace };
enum eDataBits { d7bit, d8bit };
enum eStopBits { st1bit, st2bit };
enum eFlowControl { fcNone, fcRTS_CTS, fcRTR_CTS, fcDTR_DSR, fcXON_XOF };

struct TSerialLineSettings {
    int Baudrate = 9600;
    eDataBits DataBits = d8bit;
    eParity Parity = paNone;
    eStopBits StopBits = st1bit;
    eFlowControl FlowMode = fcNone;
    bool CheckParity = true;
};

// Error codes (see above).
constexpr int cSerialErrNotFound = 2;
constexpr int cSerialErrAccess = 5;
constexpr int cSerialErrGenFailure = 31;
constexpr int cSerialErrNotAnswering = 22;
constexpr int cSerialErrParameter = 87;

// Modem input lines, as GetModemStatus reports them.
constexpr quint32 cModemCts = 0x10;
constexpr quint32 cModemDsr = 0x20;
constexpr quint32 cModemRing = 0x40;
constexpr quint32 cModemRlsd = 0x80;

class ISerialDevice {
public:
    virtual ~ISerialDevice() = default;

    // Opens aPath for exclusive use; 0 or an error code.
    virtual int Open(const QString& aPath) = 0;
    // Closes; harmless when closed.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;

    // Applies raw mode with aSettings. The output flow gate that the
    // kernel cannot do (CTS with RTS toggling, DSR) is the writer's task:
    // see OutputHeld.
    virtual int Configure(const TSerialLineSettings& aSettings) = 0;

    virtual int SetDtr(bool aOn) = 0;
    virtual int SetRts(bool aOn) = 0;
    virtual int SetBreak(bool aOn) = 0;
    // cModemCts | cModemDsr | cModemRing | cModemRlsd.
    virtual int GetModemStatus(quint32& aStatus) = 0;
    // Bytes written but not yet on the line.
    virtual int OutQueue(int& aCount) = 0;

    // Never block: aCount is what was read or written, possibly 0.
    virtual int Read(char* aData, int aSize, int& aCount) = 0;
    virtual int Write(const char* aData, int aSize, int& aCount) = 0;
    // Waits at most aTimeoutMs for room to write, for bytes to read (or a
    // CancelWait); 0 also on a time-out. aReadable: bytes wait to be read.
    virtual int WaitWritable(int aTimeoutMs, bool& aReadable) = 0;
    // Waits at most aTimeoutMs for bytes to read (or a hang-up, which the
    // next Read reports); True when they wait.
    virtual bool WaitReadable(int aTimeoutMs) = 0;
    // From any thread: ends the current WaitReadable or WaitWritable at
    // once, or the next one when none is waiting.
    virtual void CancelWait() = 0;

    // The errno behind the last error code an operation answered (EIO for
    // a hang-up, EBUSY for a device in use).
    virtual int LastErrno() const = 0;
};

// The system's own text of aErrno ("Input/output error").
QString SystemErrorText(int aErrno);

// The termios implementation.
std::unique_ptr<ISerialDevice> CreateSerialDevice();

// The device node of COM<aComNumber> when the user named none:
// COM1-32 /dev/ttyS0-31, COM33-64 /dev/ttyUSB0-31, COM65-96 /dev/ttyACM0-31;
// empty for other numbers.
QString DefaultSerialDevicePath(int aComNumber);

// The termios that Configure applies for aSettings (the speed included when
// a B-constant exists for it; otherwise set apart through SetCustomBaudrate).
// False when the bit rate has no B-constant.
bool SerialSettingsToTermios(const TSerialLineSettings& aSettings, termios& aTio);

// The line that holds our output in aFlowMode, 0 for none (the kernel's own
// RTS/CTS handshake and Xon/Xoff need no help).
quint32 OutputGateLine(eFlowControl aFlowMode);

// Received bytes as the parity marking of the kernel delivers them
// (0xFF 0x00 x for a byte with a parity or framing error, 0xFF 0xFF for a
// data byte 0xFF, 0xFF 0x00 0x00 for a break): a byte with an error becomes
// "?", a break a 0x00. Keeps its state across reads.
class TParityMarkDecoder {
public:
    // Decodes aData[0..aSize) in place; returns the decoded length.
    int Decode(char* aData, int aSize);
    void Reset() { fState = 0; }

private:
    int fState = 0;  // 0 plain, 1 after 0xFF, 2 after 0xFF 0x00
};
