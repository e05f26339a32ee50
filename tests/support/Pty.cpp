#include "support/Pty.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSettings>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

TPty::TPty()
{
    char name[128] = {};
    termios raw {};
    ::cfmakeraw(&raw);
    if (::openpty(&fMaster, &fSlave, name, &raw, nullptr) != 0) {
        fMaster = fSlave = -1;
        return;
    }
    ::fcntl(fMaster, F_SETFD, FD_CLOEXEC);
    ::fcntl(fSlave, F_SETFD, FD_CLOEXEC);
    // A full line must not block the GUI thread: the serial port hands what
    // it read over to that thread and stops reading until it is taken.
    ::fcntl(fMaster, F_SETFL, ::fcntl(fMaster, F_GETFL) | O_NONBLOCK);
    fSlavePath = QString::fromLocal8Bit(name);
}

TPty::~TPty()
{
    CloseMaster();
    if (fSlave >= 0)
        ::close(fSlave);
}

void TPty::Write(const QByteArray& aBytes)
{
    qsizetype done = 0;
    while (fMaster >= 0 && done < aBytes.size()) {
        const ssize_t n = ::write(fMaster, aBytes.constData() + done, size_t(aBytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p {fMaster, POLLOUT, 0};
            if (::poll(&p, 1, 10) == 0 && QCoreApplication::instance()
                && QThread::currentThread() == QCoreApplication::instance()->thread())
                QCoreApplication::processEvents();
        } else if (n < 0 && errno != EINTR) {
            return;
        }
    }
}

bool TPty::AllRead() const
{
    // A poll on the slave waits for the pty's pending transfer to its input,
    // which a look at the input's count alone would miss; twice, as reading
    // meanwhile may start another.
    pollfd p {fSlave, POLLIN, 0};
    return ::poll(&p, 1, 0) == 0 && ::poll(&p, 1, 0) == 0;
}

QByteArray TPty::Read(int aCount, int aTimeoutMs)
{
    QByteArray result;
    const QDeadlineTimer deadline(aTimeoutMs);
    // One look at least, so that a time-out of 0 takes what is there.
    do {
        if (fMaster < 0)
            break;
        pollfd p {fMaster, POLLIN, 0};
        if (::poll(&p, 1, int(qMax<qint64>(0, deadline.remainingTime()))) <= 0 || !(p.revents & POLLIN))
            continue;
        char buffer[4096];
        const ssize_t n = ::read(fMaster, buffer, qMin<size_t>(sizeof buffer, size_t(aCount - result.size())));
        if (n > 0)
            result.append(buffer, n);
    } while (result.size() < aCount && !deadline.hasExpired());
    return result;
}

void TPty::CloseMaster()
{
    if (fMaster >= 0)
        ::close(fMaster);
    fMaster = -1;
}

TSerialDeviceOption::TSerialDeviceOption(int aComNumber, const QString& aPath) : fComNumber(aComNumber)
{
    Set(aPath);
}

TSerialDeviceOption::~TSerialDeviceOption()
{
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Kivaron"),
                    QStringLiteral("Trovik3"));
    store.remove(QStringLiteral("SerialDevices/COM%1").arg(fComNumber));
}

void TSerialDeviceOption::Set(const QString& aPath)
{
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Kivaron"),
                    QStringLiteral("Trovik3"));
    store.setValue(QStringLiteral("SerialDevices/COM%1").arg(fComNumber), aPath);
}

bool ProcessEventsUntil(const std::function<bool()>& aDone, int aTimeoutMs)
{
    const QDeadlineTimer deadline(aTimeoutMs);
    while (!aDone()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}
