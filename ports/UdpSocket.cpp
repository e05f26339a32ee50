#include "ports/UdpSocket.h"

#include "core/AnsiCodec.h"
#include "core/Format.h"
#include "core/Guarded.h"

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
// More than a full receive buffer of small datagrams. A sender that keeps
// the buffer full must not hold the GUI thread in one notification: the
// notifier fires again once timers and paints have had their turn.
constexpr int cMaxReadsPerNotification = 1024;

struct TErrorText {
    int Code;
    const char* Text;
};

constexpr TErrorText cWinSockErrors[] = {
    {10004, "Interrupted system call"},
    {10009, "Bad file number"},
    {10013, "Permission denied"},
    {10014, "Bad address"},
    {10022, "Invalid argument"},
    {10024, "Too many open files"},
    {10035, "Operation would block"},
    {10036, "Operation now in progress"},
    {10037, "Operation already in progress"},
    {10038, "Socket operation on non-socket"},
    {10039, "Destination address required"},
    {10040, "Message too long"},
    {10041, "Protocol wrong type for socket"},
    {10042, "Protocol not available"},
    {10043, "Protocol not supported"},
    {10044, "Socket type not supported"},
    {10045, "Operation not supported on socket"},
    {10046, "Protocol family not supported"},
    {10047, "Address family not supported by protocol family"},
    {10048, "Address already in use"},
    {10049, "Can't assign requested address"},
    {10050, "Network is down"},
    {10051, "Network is unreachable"},
    {10052, "Network dropped connection on reset"},
    {10053, "Software caused connection abort"},
    {10054, "Connection reset by peer"},
    {10055, "No buffer space available"},
    {10056, "Socket is already connected"},
    {10057, "Socket is not connected"},
    {10058, "Can't send after socket shutdown"},
    {10059, "Too many references: can't splice"},
    {10060, "Connection timed out"},
    {10061, "Connection refused"},
    {10062, "Too many levels of symbolic links"},
    {10063, "File name too long"},
    {10064, "Host is down"},
    {10065, "No route to host"},
    {10066, "Directory not empty"},
    {10067, "Too many processes"},
    {10068, "Too many users"},
    {10069, "Disc quota exceeded"},
    {10070, "Stale NFS file handle"},
    {10071, "Too many levels of remote in path"},
    {10091, "Network sub-system is unusable"},
    {10092, "WinSock DLL cannot support this application"},
    {10093, "WinSock not initialized"},
    {11001, "Host not found"},
    {11002, "Non-authoritative host not found"},
    {11003, "Non-recoverable error"},
    {11004, "No Data"},
};

struct TErrnoCode {
    int Errno;
    int Code;
};

// A port-unreachable answer to an earlier datagram reads as ECONNREFUSED
// here; it is the "connection reset" of a datagram socket.
constexpr TErrnoCode cErrnoCodes[] = {
    {EINTR, 10004}, {EBADF, 10009}, {EACCES, 10013}, {EPERM, 10013}, {EFAULT, 10014},
    {EINVAL, 10022}, {EMFILE, 10024}, {ENFILE, 10024}, {EAGAIN, 10035}, {EINPROGRESS, 10036},
    {EALREADY, 10037}, {ENOTSOCK, 10038}, {EDESTADDRREQ, 10039}, {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041}, {ENOPROTOOPT, 10042}, {EPROTONOSUPPORT, 10043},
    {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045}, {EPFNOSUPPORT, 10046},
    {EAFNOSUPPORT, 10047}, {EADDRINUSE, 10048}, {EADDRNOTAVAIL, 10049}, {ENETDOWN, 10050},
    {ENETUNREACH, 10051}, {ENETRESET, 10052}, {ECONNABORTED, 10053}, {ECONNRESET, 10054},
    {ECONNREFUSED, 10054}, {ENOBUFS, 10055}, {ENOMEM, 10055}, {EISCONN, 10056},
    {ENOTCONN, 10057}, {ESHUTDOWN, 10058}, {ETOOMANYREFS, 10059}, {ETIMEDOUT, 10060},
    {ELOOP, 10062}, {ENAMETOOLONG, 10063}, {EHOSTDOWN, 10064}, {EHOSTUNREACH, 10065},
    {ENOTEMPTY, 10066}, {EUSERS, 10068}, {EDQUOT, 10069}, {ESTALE, 10070}, {EREMOTE, 10071},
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
    aCode = 10054;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
        if (c->cmsg_level == SOL_IP && c->cmsg_type == IP_RECVERR)
            aCode = WinSockErrorCode(int(reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c))->ee_errno));
    return true;
}

void TUdpSocket::ReadReady()
{
    // Everything pending is read now: one notification may stand for many
    // datagrams. A handler may close the socket, which ends the loop. A
    // handler's box runs an event loop in which this object may be
    // released (a later error closing the port): then nothing of it is
    // touched any more.
    const QPointer<TUdpSocket> self(this);
    for (int reads = 0; self && fbIsBound && reads < cMaxReadsPerNotification; ++reads) {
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
            ReportError(QStringLiteral("OnReceive: ") + WinSockErrorText(10040), 10040);
            continue;
        }
        if (FOnReceive) {
            char peer[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &from.sin_addr, peer, sizeof peer);
            FOnReceive(QString::fromLatin1(peer), ntohs(from.sin_port), fBuffer, int(size));
        }
    }
}
