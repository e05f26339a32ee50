#pragma once
// The checked formatter for the program's format strings:
//   %[index:][-][width][.prec]type with type d u x X s g f n p e m and %%.
// Hex digits are upper case whatever the type letter. An argument of the
// wrong kind, a missing argument or a bad directive raises EConvertError
// instead of undefined behaviour. Floats use the C locale unless a locale
// is given.
#include <QList>
#include <QLocale>
#include <QString>
#include <cstdint>
#include <variant>

class FmtArg {
public:
    using Value = std::variant<qint64, double, QString, quintptr>;
    FmtArg(int v) : fValue(qint64(v)) {}
    FmtArg(unsigned v) : fValue(qint64(v)) {}
    FmtArg(long v) : fValue(qint64(v)) {}
    FmtArg(unsigned long v) : fValue(qint64(v)) {}
    FmtArg(long long v) : fValue(qint64(v)) {}
    FmtArg(unsigned long long v) : fValue(qint64(v)) {}
    FmtArg(double v) : fValue(v) {}
    FmtArg(float v) : fValue(double(v)) {}
    FmtArg(const QString& v) : fValue(v) {}
    FmtArg(const char* v) : fValue(QString::fromUtf8(v)) {}
    FmtArg(QChar v) : fValue(QString(v)) {}
    FmtArg(const void* v) : fValue(quintptr(v)) {}
    const Value& value() const { return fValue; }

private:
    Value fValue;
};

using FmtArgs = QList<FmtArg>;

QString Format(const QString& aFormat, const FmtArgs& aArgs);
QString Format(const QLocale& aLocale, const QString& aFormat, const FmtArgs& aArgs);

// A value from outside (a user's entry, a file, a peer) as a message shows
// it: at most cMsgValueChars characters, a longer one cut there with "…",
// so that a huge bad value cannot make a huge box.
constexpr int cMsgValueChars = 200;
QString MsgValue(const QString& aValue);
