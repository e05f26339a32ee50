#include "ports/FtdiRemoteKeypad.h"

#include "ports/FtdiRs232.h"

TFtdiRemoteKeypad::TFtdiRemoteKeypad() : fDevice(std::make_unique<TFtdiRs232>())
{
    fDevice->OnRxData = [this](TFtdiRs232*) {
        if (OnRxData)
            OnRxData(this);
    };
}

TFtdiRemoteKeypad::~TFtdiRemoteKeypad()
{
    fDevice->OnRxData = nullptr;
    try {
        fDevice.reset();
    } catch (const std::exception&) {
        // Closing failed: already reported; the handle is gone all the same.
    }
}

bool TFtdiRemoteKeypad::Open(const QString& sDescription)
{
    // The line settings are the device's defaults: 9600 8N1, no flow control.
    try {
        return fDevice->Open(sDescription.toLocal8Bit(), 2);
    } catch (const std::exception&) {
        return false;
    }
}

bool TFtdiRemoteKeypad::IsOpen() const
{
    return fDevice->IsOpen();
}

void TFtdiRemoteKeypad::Close()
{
    try {
        fDevice->Close();
    } catch (const std::exception&) {
        // As in the destructor: the handle is gone all the same.
    }
}

int TFtdiRemoteKeypad::Read(QByteArray& aData)
{
    return fDevice->Read(aData);
}
