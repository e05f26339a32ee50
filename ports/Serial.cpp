#include "ports/Serial.h"

#include "core/Dialogs.h"
#include "core/RegIO.h"

#include <QFileInfo>
#include <QHash>

#include <mutex>
#include <system_error>
#include <thread>

namespace {

constexpr int cCodeWriteByte = -10;
constexpr int cCodeWriteText = -13;
constexpr int cCodeRead = -20;
// How often the waits for room look at the queue and the abort request.
constexpr int cRoomPollMs = 1;
// The longest slice of one wait for the device to take bytes, so that an
// abort is seen soon.
constexpr int cWriteWaitSliceMs = 5;

// Device nodes whose detached close has not ended, with their count.
struct TClosingPaths {
    std::mutex Mutex;
    QHash<QString, int> Count;
};

TClosingPaths& ClosingPaths()
{
    // Never freed: a close may still end while the program exits.
    static auto* paths = new TClosingPaths;
    return *paths;
}

// What names the device behind a path: two names of one device (a link in
// /dev/serial/by-id, a user option beside the default node) are one key.
QString DeviceKey(const QString& aPath)
{
    const QString real = QFileInfo(aPath).canonicalFilePath();
    return real.isEmpty() ? aPath : real;
}

} // namespace

TSerial::TSerial(std::unique_ptr<ISerialDevice> aDevice)
    : fDevice(std::move(aDevice))
{
    if (!fDevice) {
        fMakeDevice = CreateSerialDevice;
        fDevice = fMakeDevice();
    }
}

TSerial::TSerial(TSerialDeviceFactory aMakeDevice)
    : fDevice(aMakeDevice()), fMakeDevice(std::move(aMakeDevice))
{
}

TSerial::~TSerial()
{
    if (FActive)
        Close();
}

const QList<int>& TSerial::Baudrates()
{
    static const QList<int> rates = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                     19200, 38400, 56000, 57600, 115200, 128000, 256000};
    return rates;
}

QString TSerial::DevicePath(int aPort)
{
    const QString user = SerialDeviceFor(aPort);
    return user.isEmpty() ? DefaultSerialDevicePath(aPort) : user;
}

void TSerial::SetPort(quint8 aValue)
{
    Assign(FPort, aValue);
}

void TSerial::SetBaudrate(int aValue)
{
    if (aValue != FBaudrate && !Baudrates().contains(aValue)) {
        MessageDlg(QStringLiteral("Baudrate is not valid"), mtError, mbOK);
        return;
    }
    Assign(FBaudrate, aValue);
}

void TSerial::SetParity(eParity aValue)
{
    Assign(FParity, aValue);
}

void TSerial::SetDataBits(eDataBits aValue)
{
    Assign(FDataBits, aValue);
}

void TSerial::SetStopBits(eStopBits aValue)
{
    Assign(FStopBits, aValue);
}

void TSerial::SetFlowMode(eFlowControl aValue)
{
    Assign(FFlowMode, aValue);
}

void TSerial::SetCheckParity(bool aValue)
{
    Assign(FCheckParity, aValue);
}

void TSerial::SetActive(bool aValue)
{
    if (FActive)
        Close();
    if (aValue)
        Open();
}


void TSerial::Open()
{
    FDevicePath = DevicePath(FPort);
    if (const int e = fDevice->Open(FDevicePath)) {
        Report(e);
        return;
    }
    FErrorCode = 0;
    FActive = true;
    ApplyLineSettings();
    // The handshake modes drive their own lines. Devices without modem
    // lines (pseudo-terminals) refuse these; that is no error of the port.
    if (FActive && FFlowMode != fcRTS_CTS && FFlowMode != fcDTR_DSR) {
        fDevice->SetDtr(true);
        fDevice->SetRts(true);
    }
    FbOperating = FErrorCode == 0;
}

void TSerial::Close()
{
    FbOperating = false;
    if (FFlowMode != fcRTS_CTS && FFlowMode != fcDTR_DSR) {
        fDevice->SetDtr(false);
        fDevice->SetRts(false);
    }
    FActive = false;
    fDevice->Close();
}

void TSerial::CloseDetached()
{
    if (!FActive)
        return;
    FbOperating = false;
    FActive = false;
    const bool lines = FFlowMode != fcRTS_CTS && FFlowMode != fcDTR_DSR;
    auto closed = std::make_shared<std::atomic<bool>>(false);
    fClosed = closed;
    const QString key = DeviceKey(FDevicePath);
    {
        TClosingPaths& paths = ClosingPaths();
        std::lock_guard lock(paths.Mutex);
        ++paths.Count[key];
    }
    // Touches nothing of this component, which may be gone when it ends.
    const auto close = [device = fDevice, closed, path = key, lines] {
        if (lines) {
            device->SetDtr(false);
            device->SetRts(false);
        }
        device->Close();
        {
            TClosingPaths& paths = ClosingPaths();
            std::lock_guard lock(paths.Mutex);
            if (--paths.Count[path] <= 0)
                paths.Count.remove(path);
        }
        closed->store(true);
    };
    try {
        std::thread(close).detach();
    } catch (const std::system_error&) {
        close();  // no thread to be had: close here
    }
    if (fMakeDevice) {
        fDevice = fMakeDevice();
        fClosed.reset();
    }
}

bool TSerial::Closing(const QString& aPath)
{
    const QString key = DeviceKey(aPath);
    TClosingPaths& paths = ClosingPaths();
    std::lock_guard lock(paths.Mutex);
    return paths.Count.contains(key);
}

void TSerial::ApplyLineSettings()
{
    TSerialLineSettings line;
    line.Baudrate = FBaudrate;
    line.DataBits = FDataBits;
    line.Parity = FParity;
    line.StopBits = FStopBits;
    line.FlowMode = FFlowMode;
    line.CheckParity = FCheckParity;
    if (const int e = fDevice->Configure(line))
        Report(e);
}

void TSerial::Report(int aCode)
{
    if (aCode > 0) {
        FErrorCode = aCode;
        FErrorErrno = fDevice->LastErrno();
        if (aCode == cSerialErrNotAnswering && FActive) {
            // The device is gone: let go of it, or it could never be
            // opened again.
            FbOperating = false;
            FActive = false;
            fDevice->Close();
        }
    } else {
        if (NotifyErrors != neEvent || !OnError)
            return;
        FErrorCode = aCode;
    }
    if (NotifyErrors == neEvent && OnError)
        OnError(this);
}

int TSerial::TxWaiting()
{
    if (!FActive)
        return 0;
    int count = 0;
    if (const int e = fDevice->OutQueue(count)) {
        Report(e);
        return 0;
    }
    return count;
}

bool TSerial::WaitForRoom(int aRoom, const QDeadlineTimer& aDeadline)
{
    const quint32 gate = OutputGateLine(FFlowMode);
    for (;;) {
        if (!FActive)
            return true;  // the write reports the closed port
        bool held = false;
        if (gate) {
            quint32 status = 0;
            // A device that cannot tell its lines does not hold us.
            held = fDevice->GetModemStatus(status) == 0 && !(status & gate);
        }
        if (!held && (!FWaitOnTxFull || aRoom <= 0 || FTxQSize - TxWaiting() >= aRoom))
            return true;
        if (AbortRequested() || aDeadline.hasExpired())
            return false;
        // The queue's count can only be looked at, not waited for.
        if (fDevice->WaitReadable(cRoomPollMs))
            return false;
    }
}

int TSerial::WriteAll(const char* aData, int aSize, const QDeadlineTimer& aDeadline)
{
    int written = 0;
    while (FActive) {
        int count = 0;
        if (const int e = fDevice->Write(aData + written, aSize - written, count)) {
            Report(e);
            break;
        }
        written += count;
        if (written >= aSize || AbortRequested() || aDeadline.hasExpired())
            break;  // a write time-out is no error
        const int slice = int(qMin<qint64>(aDeadline.remainingTime(), cWriteWaitSliceMs));
        bool readable = false;
        if (const int e = fDevice->WaitWritable(slice, readable)) {
            Report(e);
            break;
        }
        if (readable)
            break;
    }
    return written;
}

void TSerial::Write(quint8 aByte)
{
    if (!FActive) {
        Report(cCodeWriteByte);
        return;
    }
    const QDeadlineTimer deadline {qint64(FTimeout)};
    if (!WaitForRoom(1, deadline))
        return;
    const char c = char(aByte);
    WriteAll(&c, 1, deadline);
}

int TSerial::Write(const QByteArray& aText)
{
    if (!FActive) {
        Report(cCodeWriteText);
        return 0;
    }
    const QDeadlineTimer deadline {qint64(FTimeout)};
    if (!WaitForRoom(qMin<int>(int(aText.size()), FTxQSize), deadline))
        return 0;
    return WriteAll(aText.constData(), int(aText.size()), deadline);
}

int TSerial::WriteFitting(const char* aData, int aSize)
{
    if (!FActive) {
        Report(cCodeWriteText);
        return 0;
    }
    const QDeadlineTimer deadline {qint64(FTimeout)};
    if (!WaitForRoom(0, deadline))
        return 0;
    return WriteAll(aData, aSize, deadline);
}

int TSerial::Read(quint8& aByte)
{
    char c = 0;
    const int count = Read(&c, 1);
    if (count == 1)
        aByte = quint8(c);
    return count;
}

int TSerial::Read(char* aBuffer, int aSize)
{
    if (!FActive) {
        Report(cCodeRead);
        return 0;
    }
    int count = 0;
    if (const int e = fDevice->Read(aBuffer, aSize, count)) {
        Report(e);
        return 0;
    }
    return count;
}

bool TSerial::WaitForInput(int aMs)
{
    return FActive && fDevice->WaitReadable(aMs);
}
