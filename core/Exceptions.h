#pragma once
// The program's exception hierarchy. Every exception carries the text that
// the standard exception box shows (`Message`).
#include <QByteArray>
#include <QString>
#include <exception>

class Exception : public std::exception {
public:
    explicit Exception(const QString& aMessage = QString());
    ~Exception() override;
    const QString& Message() const { return fsMessage; }
    const char* what() const noexcept override { return fWhat.constData(); }

protected:
    void SetMessage(const QString& aMessage);

private:
    QString fsMessage;
    QByteArray fWhat;
};

// A text that does not convert (numbers, hex text, format strings).
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A file that cannot be opened, read or written.
class EFileError : public Exception {
public:
    using Exception::Exception;
};

// An index out of range or a broken list.
class EListError : public Exception {
public:
    using Exception::Exception;
};

// A number outside the range a calculation supports.
class ERangeError : public Exception {
public:
    using Exception::Exception;
};

// Ends what raised it without a box, where the user has already been told
// (the handlers of core/Guarded.h show nothing for it).
class EAbort : public Exception {
public:
    using Exception::Exception;
};
