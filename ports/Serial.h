#pragma once
// The serial component: one serial port by number, its line settings, its
// modem output lines, reading and writing, and its errors through an event.
// Used only by the serial worker (ports/ThreadSerial.h), which serialises
// every call; the component takes no lock itself.
//
// Errors: ErrorCode is the device's error code (2 no such device, 5 in use,
// 22 the device stopped answering, ...) or a component code for an
// operation on a closed port: -10 write of a byte, -13 write of a text,
// -20 read. Error 22 also closes the port, so that it can be opened again.
#include "platform/SerialDevice.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

enum eNotifyErr { neEvent, neNone };

class TSerial;
using TSerialErrorEvent = std::function<void(TSerial* aSender)>;
// Makes a device object for the component; each call a new one.
using TSerialDeviceFactory = std::function<std::unique_ptr<ISerialDevice>()>;

class TSerial {
public:
    // aDevice null: tty devices, as from a factory of them. Otherwise that
    // one device for every opening, which then waits for its detached close.
    explicit TSerial(std::unique_ptr<ISerialDevice> aDevice = nullptr);
    // A fresh device from aMakeDevice after every detached close, so that
    // only an opening of the same device node waits for that close.
    explicit TSerial(TSerialDeviceFactory aMakeDevice);
    ~TSerial();
    TSerial(const TSerial&) = delete;
    TSerial& operator=(const TSerial&) = delete;

    // The fifteen bit rates the component accepts.
    static const QList<int>& Baudrates();
    // The device node of COM<aPort>: the user's option, else the default.
    static QString DevicePath(int aPort);

    // Setters reopen an open port when the value changes.
    int Port() const { return FPort; }
    void SetPort(quint8 aValue);
    int Baudrate() const { return FBaudrate; }
    // Refuses a rate outside Baudrates() with the box "Baudrate is not valid".
    void SetBaudrate(int aValue);
    eParity Parity() const { return FParity; }
    void SetParity(eParity aValue);
    eDataBits DataBits() const { return FDataBits; }
    void SetDataBits(eDataBits aValue);
    eStopBits StopBits() const { return FStopBits; }
    void SetStopBits(eStopBits aValue);
    eFlowControl FlowMode() const { return FFlowMode; }
    void SetFlowMode(eFlowControl aValue);
    bool CheckParity() const { return FCheckParity; }
    void SetCheckParity(bool aValue);
    bool Active() const { return FActive; }
    // True (re)opens, False closes.
    void SetActive(bool aValue);
    // Closes at once for the caller; the device's last steps (modem lines
    // down, the close itself, which waits while the driver still sends what
    // is queued) run on a thread of their own, which holds the device until
    // they have ended. With a factory the component goes on with a fresh
    // device.
    void CloseDetached();
    // A detached close of the device object that the next opening uses
    // has not ended yet; no opening may start until it has.
    bool Closing() const { return fClosed && !fClosed->load(); }
    // A detached close of the device node aPath, or of the same device under
    // another name, by any component, has not ended yet.
    static bool Closing(const QString& aPath);

    int TxQueueSize() const { return FTxQSize; }
    // Bytes not yet on the line; 0 while closed.
    int TxWaiting();
    int ErrorCode() const { return FErrorCode; }
    // The system's errno behind a device's error code.
    int ErrorErrno() const { return FErrorErrno; }
    // The device node of the last opening.
    const QString& Device() const { return FDevicePath; }
    // The last opening ended without error.
    bool Operating() const { return FbOperating; }

    // The writes' waits for room and for the line also end when bytes have
    // arrived, so that the caller can read them before it writes the rest.
    void Write(quint8 aByte);
    // Returns what the device took; less when the time-out, an error, an
    // abort or arriving bytes ended the write.
    int Write(const QByteArray& aText);
    // Writes aSize bytes that the caller has made fit the transmit queue
    // (by TxWaiting): waits for the flow gate, not for room. Returns what
    // the device took; less when the time-out, an error, an abort or
    // arriving bytes ended the write. A closed port reports the code of a
    // text.
    int WriteFitting(const char* aData, int aSize);
    // At most one byte; returns 0 or 1.
    int Read(quint8& aByte);
    // Everything that has arrived, up to aSize bytes; returns the count.
    int Read(char* aBuffer, int aSize);
    // Waits at most aMs for bytes to arrive on the open port; True when
    // they wait to be read.
    bool WaitForInput(int aMs);
    // From any thread, but not during a CloseDetached (which may put a
    // fresh device in place): ends a WaitForInput at once.
    void CancelWait() { fDevice->CancelWait(); }

    eNotifyErr NotifyErrors = neEvent;
    TSerialErrorEvent OnError;
    // Asked while the component waits for room or for the line: True ends
    // the wait (the owner's stop request).
    std::function<bool()> OnAbortWait;

    bool FWaitOnTxFull = true;
    quint32 FTimeout = 10000;  // write time-out, ms
    quint16 FRxQSize = 1024;
    quint16 FTxQSize = 1024;

private:
    void Open();
    void Close();
    void ApplyLineSettings();
    // Stores a changed setting; an open port is opened again with it.
    template <class T>
    void Assign(T& aField, T aValue)
    {
        if (aField == aValue)
            return;
        aField = aValue;
        if (FActive) {
            Close();
            Open();
        }
    }
    // Takes aCode as the last error and reports it (see the file comment).
    void Report(int aCode);
    // Waits until aRoom bytes fit (0: no look at the queue) and the flow
    // gate lets us send, at most until aDeadline, an abort or arriving
    // bytes; False when the wait was given up.
    bool WaitForRoom(int aRoom, const QDeadlineTimer& aDeadline);
    // Writes aData, waiting for the device to take it until aDeadline, an
    // abort or arriving bytes; what it has not taken by then is left to the
    // caller. Returns what it took.
    int WriteAll(const char* aData, int aSize, const QDeadlineTimer& aDeadline);
    bool AbortRequested() const { return OnAbortWait && OnAbortWait(); }

    // Shared with a detached close while it runs.
    std::shared_ptr<ISerialDevice> fDevice;
    // Null: fDevice serves every opening.
    TSerialDeviceFactory fMakeDevice;
    // Set when the last detached close has ended; null: none began.
    std::shared_ptr<std::atomic<bool>> fClosed;
    quint8 FPort = 1;
    int FBaudrate = 9600;
    eParity FParity = paNone;
    eDataBits FDataBits = d8bit;
    eStopBits FStopBits = st1bit;
    bool FActive = false;
    eFlowControl FFlowMode = fcNone;
    bool FCheckParity = true;
    int FErrorCode = 0;
    int FErrorErrno = 0;
    QString FDevicePath;
    bool FbOperating = false;
};
