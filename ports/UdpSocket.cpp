#include "ports/UdpSocket.h"

#include "core/AnsiCodec.h"
#include "core/Format.h"
#include "core/Guarded.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <linux/errqueue.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int cBroadcastMax = 512;
// A sender that keeps the socket busy must not hold the GUI thread in one
// notification: after this many datagrams or this long the loop ends, and
// the notifier fires again once timers and paints have had their turn.
constexpr int cMaxReadsPerNotification = 4096;
constexpr qint64 cMaxReadNsPerNotification = 4000000;

struct TErrorText {
    int Code;
    const char* Text;
};

constexpr TErrorText cWinSockErrors[] = {
    {wseInterrupted, "Interrupted system call"},
    {wseBadFile, "Bad file number"},
    {wseAccess, "Permission denied"},
    {wseFault, "Bad address"},
    {wseInvalid, "Invalid argument"},
    {wseTooManyFiles, "Too many open files"},
    {wseWouldBlock, "Operation would block"},
    {wseInProgress, "Operation now in progress"},
    {wseAlready, "Operation already in progress"},
    {wseNotSocket, "Socket operation on non-socket"},
    {wseDestAddressRequired, "Destination address required"},
    {wseMessageSize, "Message too long"},
    {wseProtocolType, "Protocol wrong type for socket"},
    {wseNoProtocolOption, "Protocol not available"},
    {wseProtocolNotSupported, "Protocol not supported"},
    {wseSocketTypeNotSupported, "Socket type not supported"},
    {wseOperationNotSupported, "Operation not supported on socket"},
    {wseFamilyNotSupported, "Protocol family not supported"},
    {wseAddressFamilyNotSupported, "Address family not supported by protocol family"},
    {wseAddressInUse, "Address already in use"},
    {wseAddressNotAvailable, "Can't assign requested address"},
    {wseNetDown, "Network is down"},
    {wseNetUnreachable, "Network is unreachable"},
    {wseNetReset, "Network dropped connection on reset"},
    {wseConnAborted, "Software caused connection abort"},
    {wseConnReset, "Connection reset by peer"},
    {wseNoBuffers, "No buffer space available"},
    {wseIsConnected, "Socket is already connected"},
    {wseNotConnected, "Socket is not connected"},
    {wseShutdown, "Can't send after socket shutdown"},
    {wseTooManyReferences, "Too many references: can't splice"},
    {wseTimedOut, "Connection timed out"},
    {wseConnRefused, "Connection refused"},
    {wseLoop, "Too many levels of symbolic links"},
    {wseNameTooLong, "File name too long"},
    {wseHostDown, "Host is down"},
    {wseHostUnreachable, "No route to host"},
    {wseNotEmpty, "Directory not empty"},
    {wseProcessLimit, "Too many processes"},
    {wseUsers, "Too many users"},
    {wseDiscQuota, "Disc quota exceeded"},
    {wseStale, "Stale NFS file handle"},
    {wseRemote, "Too many levels of remote in path"},
    {wseSystemNotReady, "Network sub-system is unusable"},
    {wseVersionNotSupported, "WinSock DLL cannot support this application"},
    {wseNotInitialised, "WinSock not initialized"},
    {wseHostNotFound, "Host not found"},
    {wseTryAgain, "Non-authoritative host not found"},
    {wseNoRecovery, "Non-recoverable error"},
    {wseNoData, "No Data"},
};

struct TErrnoCode {
    int Errno;
    int Code;
};

// A port-unreachable answer to an earlier datagram reads as ECONNREFUSED
// here; it is the "connection reset" of a datagram socket.
constexpr TErrnoCode cErrnoCodes[] = {
    {EINTR, wseInterrupted}, {EBADF, wseBadFile}, {EACCES, wseAccess}, {EPERM, wseAccess}, {EFAULT, wseFault},
    {EINVAL, wseInvalid}, {EMFILE, wseTooManyFiles}, {ENFILE, wseTooManyFiles}, {EAGAIN, wseWouldBlock},
    {EINPROGRESS, wseInProgress}, {EALREADY, wseAlready}, {ENOTSOCK, wseNotSocket},
    {EDESTADDRREQ, wseDestAddressRequired}, {EMSGSIZE, wseMessageSize}, {EPROTOTYPE, wseProtocolType},
    {ENOPROTOOPT, wseNoProtocolOption}, {EPROTONOSUPPORT, wseProtocolNotSupported},
    {ESOCKTNOSUPPORT, wseSocketTypeNotSupported}, {EOPNOTSUPP, wseOperationNotSupported},
    {EPFNOSUPPORT, wseFamilyNotSupported}, {EAFNOSUPPORT, wseAddressFamilyNotSupported},
    {EADDRINUSE, wseAddressInUse}, {EADDRNOTAVAIL, wseAddressNotAvailable}, {ENETDOWN, wseNetDown},
    {ENETUNREACH, wseNetUnreachable}, {ENETRESET, wseNetReset}, {ECONNABORTED, wseConnAborted},
    {ECONNRESET, wseConnReset}, {ECONNREFUSED, wseConnReset}, {ENOBUFS, wseNoBuffers}, {ENOMEM, wseNoBuffers},
    {EISCONN, wseIsConnected}, {ENOTCONN, wseNotConnected}, {ESHUTDOWN, wseShutdown},
    {ETOOMANYREFS, wseTooManyReferences}, {ETIMEDOUT, wseTimedOut}, {ELOOP, wseLoop},
    {ENAMETOOLONG, wseNameTooLong}, {EHOSTDOWN, wseHostDown}, {EHOSTUNREACH, wseHostUnreachable},
    {ENOTEMPTY, wseNotEmpty}, {EUSERS, wseUsers}, {EDQUOT, wseDiscQuota}, {ESTALE, wseStale}, {EREMOTE, wseRemote},
};

sockaddr_in MakeAddress(quint32 aAddress, quint16 aPort)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(aPort);
    a.sin_addr.s_addr = aAddress;
    return a;
}

} // namespace

TUdpSocket::TUdpSocket(QObject* aParent) : QObject(aParent) {}

TUdpSocket::~TUdpSocket()
{
    delete fNotifier;
    fNotifier = nullptr;
    Stop();
}

QString TUdpSocket::WinSockErrorText(int aCode)
{
    for (const TErrorText& e : cWinSockErrors)
        if (e.Code == aCode)
            return QString::fromLatin1(e.Text) + QLatin1Char('!');
    return Format(QStringLiteral("#%d is not a WinSock error"), {aCode}) + QLatin1Char('!');
}

int TUdpSocket::WinSockErrorCode(int aErrno)
{
    for (const TErrnoCode& e : cErrnoCodes)
        if (e.Errno == aErrno)
            return e.Code;
    return aErrno;
}

void TUdpSocket::ReportError(const QString& aMessage, int aErrorCode)
{
    if (FOnError)
        FOnError(aMessage, aErrorCode);
}

bool TUdpSocket::Start(quint16 aListeningPort)
{
    Stop();
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) {
        ReportError(QStringLiteral("Start: Cannot Create Socket."), 0);
        return false;
    }
    fiHandle = fd;

    // No SO_REUSEADDR: a port that another socket holds is not shared.
    const sockaddr_in local = MakeAddress(htonl(INADDR_ANY), aListeningPort);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        Stop();
        ReportError(QStringLiteral("Start: Cannot Bind Socket."), 0);
        return false;
    }

    fNotifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    if (!fNotifier->isValid()) {
        Stop();
        ReportError(QStringLiteral("Start: Cannot Select Socket."), 0);
        return false;
    }
    connect(fNotifier, &QSocketNotifier::activated, this, [this] { guarded([this] { ReadReady(); }); });
    // Port-unreachable answers to sent datagrams come back as errors.
    const int on = 1;
    ::setsockopt(fd, SOL_IP, IP_RECVERR, &on, sizeof on);
    EnlargeReceiveBuffer(fd);
    fbIsBound = true;

    for (int option : {SO_SNDBUF, SO_RCVBUF}) {
        int size = 0;
        socklen_t length = sizeof size;
        if (::getsockopt(fd, SOL_SOCKET, option, &size, &length) == 0 && length == 4 && size < FiMaxLength)
            FiMaxLength = size;
    }
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    return true;
}

void TUdpSocket::EnlargeReceiveBuffer(int aFd)
{
    const auto size = [aFd] {
        int value = 0;
        socklen_t length = sizeof value;
        return ::getsockopt(aFd, SOL_SOCKET, SO_RCVBUF, &value, &length) == 0 ? value : 0;
    };
    const int before = size();
    if (before >= cUdpReceiveBufferRequest)
        return;
    // The kernel caps the request (net.core.rmem_max) and doubles what it
    // grants for its own bookkeeping; a cap below the default would shrink
    // the buffer, so the default then stays.
    ::setsockopt(aFd, SOL_SOCKET, SO_RCVBUF, &cUdpReceiveBufferRequest, sizeof cUdpReceiveBufferRequest);
    if (size() < before) {
        const int keep = before / 2;
        ::setsockopt(aFd, SOL_SOCKET, SO_RCVBUF, &keep, sizeof keep);
    }
}

void TUdpSocket::Stop()
{
    if (fNotifier) {
        // Stop may run inside the notifier's own signal.
        fNotifier->setEnabled(false);
        fNotifier->deleteLater();
        fNotifier = nullptr;
    }
    if (fiHandle >= 0)
        ::close(fiHandle);
    fiHandle = -1;
    fbIsBound = false;
}

quint32 TUdpSocket::ResolveHostAddress(const QString& aHost)
{
    if (aHost == fsResolvedHost)
        return fResolvedAddress;
    const QByteArray host = StringToAnsi(aHost);
    in_addr address{};
    quint32 result = INADDR_NONE;
    if (inet_aton(host.constData(), &address)) {
        result = address.s_addr;
    } else {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(host.constData(), nullptr, &hints, &found) == 0 && found) {
            result = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
            freeaddrinfo(found);
        }
    }
    fsResolvedHost = aHost;
    fResolvedAddress = result;
    return result;
}

int TUdpSocket::SendData(const QString& aHost, quint16 aPort, const void* aBuffer, int aSize)
{
    if (aHost.isEmpty()) {
        ReportError(QStringLiteral("SendData: No Host Specified."), 0);
        return 0;
    }
    if (!fbIsBound) {
        ReportError(QStringLiteral("SendData: Socket Not Bound."), 0);
        return 0;
    }
    if (aSize > FiMaxLength) {
        ReportError(Format(QStringLiteral("SendData: Packet Too Big (%d Bytes Max)."), {FiMaxLength}), 0);
        return 0;
    }
    const quint32 address = ResolveHostAddress(aHost);
    if (address == INADDR_NONE) {
        ReportError(QStringLiteral("SendData: Host Not Found."), 0);
        return 0;
    }
    const sockaddr_in target = MakeAddress(address, aPort);
    const auto send = [&] {
        return ::sendto(fiHandle, aBuffer, size_t(qMax(aSize, 0)), 0, reinterpret_cast<const sockaddr*>(&target),
                        sizeof target);
    };
    ssize_t sent = send();
    // A refusal here answers an earlier datagram; the receive side
    // reports it, and this datagram goes out all the same.
    if (sent < 0 && errno == ECONNREFUSED)
        sent = send();
    if (sent < 0) {
        const int code = WinSockErrorCode(errno);
        ReportError(QStringLiteral("SendData: ") + WinSockErrorText(code), code);
        return 0;
    }
    return int(sent);
}

int TUdpSocket::Broadcast(quint16 aPort, const void* aBuffer, int aSize, bool bLocal)
{
    if (!fbIsBound) {
        ReportError(QStringLiteral("Broadcast: Socket Not Bound."), 0);
        return 0;
    }
    if (aSize > cBroadcastMax) {
        ReportError(QStringLiteral("Broadcast: Packet Too Big (512 Bytes Max)."), 0);
        return 0;
    }
    const sockaddr_in target = MakeAddress(htonl(INADDR_BROADCAST), aPort);
    const ssize_t sent = ::sendto(fiHandle, aBuffer, size_t(qMax(aSize, 0)), bLocal ? MSG_DONTROUTE : 0,
                                  reinterpret_cast<const sockaddr*>(&target), sizeof target);
    if (sent < 0) {
        const int code = WinSockErrorCode(errno);
        ReportError(QStringLiteral("Broadcast: ") + WinSockErrorText(code), code);
        return 0;
    }
    return int(sent);
}

bool TUdpSocket::ReadQueuedError(int& aCode)
{
    char control[256];
    iovec data{fBuffer.data(), fBuffer.size()};
    sockaddr_in from{};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    if (::recvmsg(fiHandle, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0)
        return false;
    aCode = wseConnReset;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
        if (c->cmsg_level == SOL_IP && c->cmsg_type == IP_RECVERR)
            aCode = WinSockErrorCode(int(reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c))->ee_errno));
    return true;
}

void TUdpSocket::ReadReady()
{
    // What is pending is read now, up to the bound: one notification may
    // stand for many datagrams. A handler may close the socket, which ends the loop. A
    // handler's box runs an event loop in which this object may be
    // released (a later error closing the port): then nothing of it is
    // touched any more.
    const QPointer<TUdpSocket> self(this);
    QElapsedTimer clock;
    clock.start();
    for (int reads = 0; self && fbIsBound && reads < cMaxReadsPerNotification; ++reads) {
        if (clock.nsecsElapsed() > cMaxReadNsPerNotification)
            return;
        int code = 0;
        if (ReadQueuedError(code)) {
            ReportError(QStringLiteral("OnReceive: ") + WinSockErrorText(code), code);
            continue;
        }
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        // MSG_TRUNC gives a longer datagram's real length: it is dropped
        // and reported, as nothing of it would be whole.
        const ssize_t size = ::recvfrom(fiHandle, fBuffer.data(), size_t(FiMaxLength), MSG_TRUNC | MSG_DONTWAIT,
                                        reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (size < 0) {
            const int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK)
                return;
            if (error == EINTR)
                continue;
            // Whatever is still pending raises the next notification.
            code = WinSockErrorCode(error);
            ReportError(QStringLiteral("OnReceive: ") + WinSockErrorText(code), code);
            return;
        }
        if (size > FiMaxLength) {
            ReportError(QStringLiteral("OnReceive: ") + WinSockErrorText(wseMessageSize), wseMessageSize);
            continue;
        }
        if (FOnReceive) {
            char peer[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &from.sin_addr, peer, sizeof peer);
            FOnReceive(QString::fromLatin1(peer), ntohs(from.sin_port), fBuffer, int(size));
        }
    }
}
