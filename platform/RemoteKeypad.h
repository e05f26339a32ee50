#pragma once
// A keypad device that reports its keys as bytes: opened by its
// description, it calls OnRxData (on the GUI thread) while bytes wait.
#include <QByteArray>
#include <QString>
#include <functional>

class IRemoteKeypad {
public:
    virtual ~IRemoteKeypad() = default;
    virtual bool Open(const QString& sDescription) = 0;
    virtual bool IsOpen() const = 0;
    // Closes without freeing: possible from inside OnRxData.
    virtual void Close() = 0;
    // Everything waiting: the count, 0 when none, below 0 on failure.
    virtual int Read(QByteArray& aData) = 0;

    // The argument names the device that calls, so that a late call from
    // a replaced device is told apart.
    std::function<void(IRemoteKeypad* aSender)> OnRxData;
};
