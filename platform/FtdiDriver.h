#pragma once
// The FTDI driver library as the port selection and the remote control ask
// after it.
class IFtdiDriver {
public:
    virtual ~IFtdiDriver() = default;
    // The driver library loads.
    virtual bool Available() const = 0;

    // Without a binding the driver is not there.
    static IFtdiDriver& Null();
    // The driver library binding's probe (platform/D2xxLibrary.h).
    static IFtdiDriver& D2xx();
};
