/*
 * Wraps one TFtdiRs232 as a port transport. The device's notifications drive reading into the
 * receive buffer, and a device error marks the port closed before OnDeviceError passes on the
 * error code. OpenDevice does the real opening; Open only reads the outcome from the device, so it
 * belongs after OpenDevice.
 */
#include "ports/FtdiTransport.h"

#include "core/Guarded.h"
#include "core/MsgExceptions.h"

TFtdiTransport::TFtdiTransport() : fDevice(std::make_unique<TFtdiRs232>())
{
    fDevice->OnRxData = [this](TFtdiRs232*) { DeviceRxData(); };
    fDevice->OnError = [this](TFtdiRs232* aDevice) {
        fStatus = psClosed;
        if (OnDeviceError)
            OnDeviceError(aDevice->ErrorCode());
    };
}

EDeviceOpenSteps TFtdiTransport::OpenDevice(const QByteArray& aDeviceId, quint32 aFlag)
{
    // The pending bound is reset before the device opens, so nothing counted under an earlier
    // opening limits this one.
    fPendingBound.Reset();
    return fDevice->OpenEx(aDeviceId, aFlag);
}

QString TFtdiTransport::Open()
{
    fStatus = fDevice->IsOpen() ? psOpen : psClosed;
    return QString();
}

void TFtdiTransport::Close()
{
    fStatus = psClosed;
    // A refusal is reported; the device has forgotten its handle anyway.
    guarded([this] { fDevice->Close(); });
}

void TFtdiTransport::Send(const QByteArray& aStream)
{
    // Only a write the device reports as done is graded and recorded as sent.
    if (!fDevice->Write(aStream))
        throw EMsg(0xD10500, 0);
    DataGrade(edgTxData);
    AddBytesToBuffer(pitSent, aStream);
}

void TFtdiTransport::DeviceRxData()
{
    QByteArray data;
    // A read that yields nothing adds no item and fires no grade.
    if (fDevice->Read(data) > 0) {
        DataGrade(edgRxData);
        AddBytesToBuffer(pitReceived, data);
    }
}
