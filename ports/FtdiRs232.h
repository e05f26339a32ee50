#pragma once
// An FTDI device used as a serial line: its line settings, an opening step
// by step that names the step that failed, DTR and RTS, and an event thread
// that watches the device. The thread hands what it saw to the GUI thread
// as a notification that does not wait: at most one pending per device,
// each carrying the opening's generation, so none reaches a closed or
// reopened device.
#include "ports/FtdiD2xx.h"

#include <QObject>
#include <functional>
#include <memory>

enum EDataBits { ed7bit, ed8bit };
enum EStopBits { es1bit, es2bit };
enum EParity { epNone, epOdd, epEven, epMark, epSpace };
enum EFlowControl { efNone, efRtsCts, efDtrDsr, efXonXoff };
enum EModemSignal { emDTR, emRTS };
enum EDeviceOpenSteps {
    eoOpened,
    eoSetFlowMode,
    eoSetDataBits,
    eoSetBaudrate,
    eoResetDevice,
    eoOpenDevice,
    eoOpening
};

class TFtdiRs232 : public TFtdiD2xx {
public:
    using TNotify = std::function<void(TFtdiRs232* Sender)>;

    TFtdiRs232();
    // Closes; a failure is reported through the message service.
    ~TFtdiRs232() override;

    EDeviceOpenSteps OpenEx(const QByteArray& aDeviceId, quint32 aFlag);
    bool Open(const QByteArray& aDeviceId, quint32 aFlag) { return OpenEx(aDeviceId, aFlag) == eoOpened; }
    // Raises "Device closing failed!" when the library refuses; the handle
    // is forgotten all the same.
    void Close() override;

    // On a closed device only the value for the next opening.
    bool SetBaudrate(quint32 dwBps);
    bool SetSignal(EModemSignal eSignal, bool bState);
    bool SetModemStatus(EModemSignal eSignal, bool bState) { return SetSignal(eSignal, bState); }
    bool GetModemSignal(quint32& aStatus);
    int GetModemCTS();

    quint32 Baudrate() const { return FdwBaudrate; }
    EDataBits DataBits = ed8bit;
    EStopBits StopBits = es1bit;
    EParity Parity = epNone;
    EFlowControl FlowControl = efNone;
    quint8 XOnByte = 0x11;
    quint8 XOffByte = 0x13;
    int ErrorCode() const { return FiErrorCode; }
    // The event thread could not register for events and polls instead.
    bool Polling() const;

    // On the GUI thread.
    TNotify OnRxData;
    TNotify OnModemSignal;
    TNotify OnError;

private:
    struct TEventThread;
    void StopEventThread();
    // From the event thread, on the GUI thread.
    void Notified(quint64 aGeneration);

    quint32 FdwBaudrate = 9600;
    int FiErrorCode = 0;
    std::unique_ptr<TEventThread> fEventThread;
    quint64 fGeneration = 0;
    // Receives the notifications on the GUI thread; they die with it.
    std::unique_ptr<QObject> fReceiver;
};
