#pragma once
// The FTDI connection: one FTDI serial device (ports/FtdiRs232.h). Its
// form resolves and opens the device, which may fail at a step; once open,
// the device's notifications read what waits into received items, and
// sends are written at once and recorded as sent items.
#include "ports/FtdiRs232.h"
#include "ports/PortTransport.h"

#include <functional>
#include <memory>

class TFtdiTransport : public TPortTransport {
public:
    // Loads the driver library (raises without it).
    TFtdiTransport();

    TFtdiRs232& Device() { return *fDevice; }

    // Opens the device with its settings; the step that failed, or eoOpened.
    EDeviceOpenSteps OpenDevice(const QByteArray& aDeviceId, quint32 aFlag);
    // Open when the device is open; nothing else to do.
    QString Open() override;
    // A refused close is reported through the message service.
    void Close() override;
    // Raises EMsg 0xD10500 when not every byte was taken; nothing recorded.
    void Send(const QByteArray& aStream) override;

    // The device failed and closed; after the status event.
    std::function<void(int aErrorCode)> OnDeviceError;

private:
    void DeviceRxData();

    std::unique_ptr<TFtdiRs232> fDevice;
};
