#pragma once
// The remote keypad on an FTDI adapter: 9600 8N1, opened by description.
#include "platform/RemoteKeypad.h"

#include <memory>

class TFtdiRs232;

class TFtdiRemoteKeypad : public IRemoteKeypad {
public:
    TFtdiRemoteKeypad();
    ~TFtdiRemoteKeypad() override;
    bool Open(const QString& sDescription) override;
    bool IsOpen() const override;
    void Close() override;
    int Read(QByteArray& aData) override;

private:
    std::unique_ptr<TFtdiRs232> fDevice;
};
