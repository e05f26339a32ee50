#include "ports/UdpSocket.h"

#include "core/AnsiCodec.h"
#include "core/Format.h"
#include "core/Guarded.h"
#include "core/PortDataItems.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/errqueue.h>
#include <linux/sock_diag.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace {

constexpr int cBroadcastMax = 512;
// A sender that keeps the socket busy must not hold the GUI thread in one
// pass: after this many records or this long the pass ends, and the next
// one comes once timers and paints have had their turn.
constexpr int cMaxRecordsPerPass = 4096;
constexpr qint64 cMaxNsPerPass = 4000000;
// Datagrams the reader takes before it hands them over.
constexpr int cMaxReadsPerBatch = 256;
// Errors of the socket after which a close reads no more.
constexpr int cMaxCloseErrors = 64;

// Whether an error that a plain read returns is the socket's error that an
// ICMP answer to a datagram sent left ("port unreachable" and the like).
bool IsAnswer(int aErrno)
{
    switch (aErrno) {
    case ECONNREFUSED:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EHOSTDOWN:
    case ENONET:
    case ENOPROTOOPT:
    case EPROTO:
    case EMSGSIZE:
    case EOPNOTSUPP:
    case EACCES:
        return true;
    default:
        return false;
    }
}

// A record as the reader writes it: a head, followed by the datagram's
// bytes for a datagram.
struct TRecordHead {
    EUdpRecordKind Kind;
    quint16 Port;      // the sender's, in host order
    quint32 Address;   // the sender's, in network order
    qint64 Value;
};

// Bytes the record with aHead takes, its head included.
qsizetype RecordBytes(const TRecordHead& aHead)
{
    const bool data = aHead.Kind == urkDatagram || aHead.Kind == urkSent;
    return qsizetype(sizeof aHead) + (data ? qsizetype(aHead.Value) : 0);
}

void AppendRecord(QByteArray& aBatch, EUdpRecordKind aKind, qint64 aValue, const sockaddr_in* aFrom = nullptr,
                  const char* aData = nullptr)
{
    TRecordHead head{};
    head.Kind = aKind;
    head.Value = aValue;
    if (aFrom) {
        head.Port = ntohs(aFrom->sin_port);
        head.Address = aFrom->sin_addr.s_addr;
    }
    aBatch.append(reinterpret_cast<const char*>(&head), sizeof head);
    if (aData)
        aBatch.append(aData, qsizetype(aValue));
}

// A run of drops over the bound waits this long at most before its end is
// looked for again while nothing comes.
constexpr int cDropRunPollMs = 20;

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

// One buffer and room for control messages; the sender goes to aFrom.
msghdr MessageHeader(sockaddr_in& aFrom, iovec& aData, char* aControl, size_t aControlSize)
{
    msghdr message{};
    message.msg_name = &aFrom;
    message.msg_namelen = sizeof aFrom;
    message.msg_iov = &aData;
    message.msg_iovlen = 1;
    message.msg_control = aControl;
    message.msg_controllen = aControlSize;
    return message;
}

} // namespace

QString TUdpRecord::PeerIp() const
{
    char peer[INET_ADDRSTRLEN] = {};
    const in_addr address{Address};
    inet_ntop(AF_INET, &address, peer, sizeof peer);
    return QString::fromLatin1(peer);
}

void TUdpRecords::Count(EUdpRecordKind aKind, qint64 aValue, int iSign)
{
    switch (aKind) {
    case urkDatagram:
    case urkSent:
        fTotals.Data += iSign * aValue;
        break;
    case urkDropped:
        fTotals.SystemDropped += iSign * aValue;
        break;
    case urkOverBound:
        fTotals.OverBound += iSign * aValue;
        break;
    case urkError:
        break;
    }
}

void TUdpRecords::Append(TUdpRecords&& aRecords)
{
    if (aRecords.IsEmpty())
        return;
    if (IsEmpty()) {
        *this = std::exchange(aRecords, TUdpRecords());
        return;
    }
    // What the first chunk of aRecords has given out already goes.
    if (aRecords.fiPos > 0 && !aRecords.fChunks.empty())
        aRecords.fChunks.front().remove(0, aRecords.fiPos);
    for (QByteArray& chunk : aRecords.fChunks)
        fChunks.push_back(std::move(chunk));
    fiBytes += aRecords.fiBytes;
    fTotals.Data += aRecords.fTotals.Data;
    fTotals.SystemDropped += aRecords.fTotals.SystemDropped;
    fTotals.OverBound += aRecords.fTotals.OverBound;
    aRecords.clear();
}

void TUdpRecords::Append(QByteArray&& aRecords)
{
    if (aRecords.isEmpty())
        return;
    // A batch of the reader's, a few hundred records at most.
    for (qsizetype at = 0; at < aRecords.size();) {
        TRecordHead head;
        std::memcpy(&head, aRecords.constData() + at, sizeof head);
        Count(head.Kind, head.Value, 1);
        at += RecordBytes(head);
    }
    fiBytes += aRecords.size();
    // Small batches join the last chunk, so that a flood of small datagrams
    // is not held in countless chunks that cost their own handling; the
    // batch keeps its room for the next.
    if (!fChunks.empty() && fChunks.back().size() + aRecords.size() <= cChunkBytes) {
        QByteArray& last = fChunks.back();
        if (last.capacity() < cChunkBytes)
            last.reserve(cChunkBytes);
        last.append(aRecords);
        aRecords.truncate(0);
        return;
    }
    // Else a chunk of its own: the records may grow large while the display
    // is behind, and a chunk is never copied to grow; it keeps no spare
    // room beyond what joining batches fill.
    if (aRecords.size() >= cChunkBytes && aRecords.capacity() > aRecords.size() + aRecords.size() / 4)
        aRecords.squeeze();
    fChunks.push_back(std::move(aRecords));
    aRecords = QByteArray();
}

bool TUdpRecords::Next(TUdpRecord& aRecord)
{
    while (!fChunks.empty() && fiPos >= fChunks.front().size()) {
        fChunks.pop_front();
        fiPos = 0;
    }
    if (fChunks.empty())
        return false;
    const QByteArray& chunk = fChunks.front();
    TRecordHead head;
    std::memcpy(&head, chunk.constData() + fiPos, sizeof head);
    aRecord.Kind = head.Kind;
    aRecord.Port = head.Port;
    aRecord.Address = head.Address;
    aRecord.Value = head.Value;
    aRecord.Data = chunk.constData() + fiPos + sizeof head;
    aRecord.Bytes = RecordBytes(head);
    fiPos += aRecord.Bytes;
    fiBytes -= aRecord.Bytes;
    Count(head.Kind, head.Value, -1);
    return true;
}

void TUdpRecords::clear()
{
    fChunks.clear();
    fiPos = 0;
    fiBytes = 0;
    fTotals = TTotals();
}

TUdpSocket::TUdpSocket(QObject* aParent) : QObject(aParent) {}

TUdpSocket::~TUdpSocket()
{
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

    // Port-unreachable answers to sent datagrams come back as errors.
    const int on = 1;
    ::setsockopt(fd, SOL_IP, IP_RECVERR, &on, sizeof on);
    // Each datagram carries the count of those the system dropped so far.
    ::setsockopt(fd, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
    EnlargeReceiveBuffer(fd);

    for (int option : {SO_SNDBUF, SO_RCVBUF}) {
        int size = 0;
        socklen_t length = sizeof size;
        if (::getsockopt(fd, SOL_SOCKET, option, &size, &length) == 0 && length == 4 && size < FiMaxLength)
            FiMaxLength = size;
    }
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);

    fiWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fiWake >= 0) {
        fiDropsSeen = 0;
        fiDropsCarried = 0;
        fiOverBound = 0;
        fbDropping = false;
        fbStopReader = false;
        ++fiStarts;
        fbIsBound = true;
        try {
            fReader = std::thread([this] { ReadLoop(); });
        } catch (const std::system_error&) {
        }
    }
    if (!fReader.joinable()) {
        Stop();
        ReportError(QStringLiteral("Start: Cannot Select Socket."), 0);
        return false;
    }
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
    StopReader();
    if (fiHandle >= 0)
        ::close(fiHandle);
    fiHandle = -1;
    fbIsBound = false;
}

void TUdpSocket::SetReadQueueLimit(qsizetype aBytes)
{
    {
        std::lock_guard lock(fLock);
        fiQueueLimit = aBytes;
    }
    fRoom.notify_all();
}

void TUdpSocket::SetBound(qsizetype aBound, qsizetype aHeldElsewhere)
{
    fiBound = aBound;
    fiHeldElsewhere = aHeldElsewhere;
}

qsizetype TUdpSocket::Held()
{
    std::lock_guard lock(fLock);
    return fiQueued + fBatch.size();
}

void TUdpSocket::SetHeld(bool bHeld)
{
    if (fbHeld == bHeld)
        return;
    fbHeld = bHeld;
    if (!bHeld && fbIsBound)
        PostDrain(false);
}

TUdpRecords TUdpSocket::Finish()
{
    TUdpRecords rest;
    if (!fbIsBound)
        return rest;
    // The close's cut, with no clock: connected to its own address, the
    // socket takes no other sender's datagram any more, while those queued
    // stay to be read, and its drop counter stands still. Only the drops
    // counted until now belong to it.
    const bool cut = ConnectToSelf();
    JoinReader();
    // What waits in the system's buffer came before the close too: it is
    // read as the reader would, within the bound, until the buffer is
    // empty. Where the cut failed, only as much as the buffer held now. A
    // pending error of the socket ends one read, not the close's reading.
    qint64 budget = ReceiveMemory();
    for (int errors = 0; errors < cMaxCloseErrors;) {
        const EReadEnd end = ReadPending(true, cut ? nullptr : &budget);
        if (end == reEmpty || (!cut && budget <= 0))
            break;
        errors += end == reError;
    }
    // With the buffer empty and the socket cut off, nothing more can be
    // dropped for it.
    quint32 drops = 0;
    const bool counted = MemoryInfo(SK_MEMINFO_DROPS, drops);
    {
        std::lock_guard lock(fLock);
        if (counted)
            CarryDrops(drops);
        // The losses since the last datagram read come last.
        rest = TakeHeld();
    }
    Stop();
    return rest;
}

TUdpRecords TUdpSocket::Seal()
{
    TUdpRecords held;
    if (!fbIsBound)
        return held;
    bool errors = false;
    {
        std::lock_guard lock(fLock);
        // Drops the system counted after the last datagram read are noted
        // here only while nothing waits in its buffer: else the datagrams
        // that came before them go first, and a later one, or the reader's
        // next look at the counter, brings the note after them.
        quint32 waiting = 0;
        quint32 drops = 0;
        if (MemoryInfo(SK_MEMINFO_RMEM_ALLOC, waiting) && waiting == 0 && MemoryInfo(SK_MEMINFO_DROPS, drops))
            CarryDrops(drops);
        held = TakeHeld();
        // The errors among what goes stay to be reported: they go back to
        // the inbox as records of their own, and the records that go
        // (which pass over errors) are moved as they are, never copied.
        errors = !fHeldErrors.empty();
        if (errors) {
            QByteArray records;
            for (const qint64 code : fHeldErrors)
                AppendRecord(records, urkError, code);
            fiQueued += records.size();
            fInbox.Append(std::move(records));
        }
    }
    fRoom.notify_all();
    if (errors)
        PostDrain(false);
    return held;
}

void TUdpSocket::AppendError(int aCode)
{
    AppendRecord(fBatch, urkError, aCode);
    fHeldErrors.push_back(aCode);
}

TUdpRecords TUdpSocket::TakeHeld()
{
    fbDropping = false;
    NoteLosses(fBatch);
    TUdpRecords held = std::exchange(fTaken, TUdpRecords());
    held.Append(std::exchange(fInbox, TUdpRecords()));
    held.Append(std::exchange(fBatch, QByteArray()));
    fiQueued = 0;
    return held;
}

bool TUdpSocket::ConnectToSelf()
{
    sockaddr_in self{};
    socklen_t length = sizeof self;
    if (::getsockname(fiHandle, reinterpret_cast<sockaddr*>(&self), &length) != 0)
        return false;
    // Bound to every local address: no other socket can send from this
    // port on the loopback address.
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fiHandle, reinterpret_cast<const sockaddr*>(&self), sizeof self) == 0;
}

void TUdpSocket::JoinReader()
{
    if (!fReader.joinable())
        return;
    {
        std::lock_guard lock(fLock);
        fbStopReader = true;
    }
    fRoom.notify_all();
    ::eventfd_write(fiWake, 1);
    fReader.join();
}

void TUdpSocket::StopReader()
{
    JoinReader();
    if (fiWake >= 0)
        ::close(fiWake);
    fiWake = -1;
    // What was read and not reported yet goes with the socket.
    std::lock_guard lock(fLock);
    fInbox.clear();
    fBatch.clear();
    fiQueued = 0;
    fHeldErrors.clear();
    fbDrainPosted = false;
    fTaken.clear();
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
    char payload[64];
    iovec data{payload, sizeof payload};
    sockaddr_in from{};
    msghdr message = MessageHeader(from, data, control, sizeof control);
    if (::recvmsg(fiHandle, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0)
        return false;
    aCode = wseConnReset;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
        if (c->cmsg_level == SOL_IP && c->cmsg_type == IP_RECVERR)
            aCode = WinSockErrorCode(int(reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c))->ee_errno));
    return true;
}

void TUdpSocket::ReadLoop()
{
    while (true) {
        bool dropping = false;
        {
            std::unique_lock lock(fLock);
            fRoom.wait(lock, [this] { return fbStopReader || fiQueued < fiQueueLimit; });
            if (fbStopReader)
                return;
            dropping = fbDropping;
        }
        pollfd waits[2] = {{fiHandle, POLLIN, 0}, {fiWake, POLLIN, 0}};
        // A run of drops ends when the display has caught up, also while
        // nothing comes: its note must not wait for the next datagram.
        const int ready = ::poll(waits, 2, dropping ? cDropRunPollMs : -1);
        if (waits[1].revents)
            return;
        bool hold = false;
        if (ready < 0 && errno != EINTR) {
            const int code = WinSockErrorCode(errno);
            std::lock_guard lock(fLock);
            AppendError(code);
            hold = true;
        } else if (ready > 0) {
            hold = ReadPending(false) == reError;
        }
        Deliver();
        if (hold) {
            // Whatever is still pending is read once the error has been
            // reported, so a lasting failure does not flood the GUI thread.
            std::unique_lock lock(fLock);
            fRoom.wait(lock, [this] { return fbStopReader || fiQueued == 0; });
            if (fbStopReader)
                return;
        }
    }
}

TUdpSocket::EReadEnd TUdpSocket::ReadPending(bool bClosing, qint64* aBudget)
{
    char control[CMSG_SPACE(sizeof(quint32)) + 64];
    // A record costs the budget its head and its data: less than its
    // datagram took of the system's buffer, so a budget of what the buffer
    // held covers every datagram in it.
    const auto spend = [aBudget](qint64 aBytes) {
        if (aBudget)
            *aBudget -= qint64(sizeof(TRecordHead)) + aBytes;
        return aBudget && *aBudget <= 0;
    };
    // An error answers a datagram sent, not one received: a look per batch
    // places it closely enough, and a close reports none.
    bool errors = !bClosing;
    for (int reads = 0; reads < cMaxReadsPerBatch; ++reads) {
        int code = 0;
        if (errors && ReadQueuedError(code)) {
            std::lock_guard lock(fLock);
            AppendError(code);
            continue;
        }
        errors = false;
        sockaddr_in from{};
        iovec data{fReadBuffer.data(), size_t(FiMaxLength)};
        msghdr message = MessageHeader(from, data, control, sizeof control);
        // MSG_TRUNC gives a longer datagram's real length: it is dropped
        // and reported, as nothing of it would be whole.
        const ssize_t size = ::recvmsg(fiHandle, &message, MSG_TRUNC | MSG_DONTWAIT);
        // What was read is placed under the lock, datagram by datagram, so
        // that a seal from the GUI thread cuts between two of them.
        std::lock_guard lock(fLock);
        if (size < 0) {
            const int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK) {
                // A close counts the drops as they stood when it began.
                if (!bClosing)
                    NoteCountedDrops();
                return reEmpty;
            }
            if (error == EINTR)
                continue;
            if (!bClosing && IsAnswer(error)) {
                // The system hands an answer out twice: as the socket's
                // error, which this read took, and on the error queue,
                // where taking it clears that error. It is reported from
                // the queue, once, and here only where the system had no
                // room for its entry. No failure of the socket: reading
                // goes on.
                bool queued = false;
                while (ReadQueuedError(code)) {
                    AppendError(code);
                    queued = true;
                    if (++reads >= cMaxReadsPerBatch)
                        return reFull;
                }
                if (!queued)
                    AppendError(WinSockErrorCode(error));
                continue;
            }
            AppendError(WinSockErrorCode(error));
            spend(0);
            return reError;
        }
        // No counter with the datagram: none dropped since the socket opened.
        quint32 counter = 0;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL)
                std::memcpy(&counter, CMSG_DATA(c), sizeof counter);
        CarryDrops(counter);
        if (size > FiMaxLength) {
            if (!fbDropping)
                NoteLosses(fBatch);
            AppendError(wseMessageSize);
        } else if (!WithinBound(fiQueued + fBatch.size(), qsizetype(sizeof(TRecordHead)) + size)) {
            fiOverBound += size;
        } else {
            NoteLosses(fBatch);
            AppendRecord(fBatch, urkDatagram, size, &from, fReadBuffer.data());
        }
        if (spend(size))
            return reFull;
    }
    return reFull;
}

bool TUdpSocket::WithinBound(qsizetype aHeld, qsizetype aSize)
{
    const qsizetype bound = fiBound;
    if (bound <= 0) {
        fbDropping = false;
        return true;
    }
    // A record becomes about twice its bytes in items.
    const qsizetype before = 2 * aHeld + fiHeldElsewhere;
    if (fbDropping) {
        if (before > bound - PortDataItems::ResumeMargin(bound))
            return false;
        fbDropping = false;
    }
    // One datagram goes in whatever its size when nothing waits.
    if (before == 0 || before + 2 * aSize <= bound)
        return true;
    fbDropping = true;
    return false;
}

void TUdpSocket::EndDropRun()
{
    if (fbDropping && WithinBound(fiQueued + fBatch.size(), 0))
        NoteLosses(fBatch);
}

void TUdpSocket::NoteLosses(QByteArray& aBatch)
{
    NoteDrops(aBatch, fiDropsCarried);
    NoteOverBound(aBatch);
}

void TUdpSocket::CarryDrops(quint32 aCounter)
{
    // The counter wraps; an older reading is no news.
    if (qint32(aCounter - fiDropsCarried) > 0)
        fiDropsCarried = aCounter;
}

void TUdpSocket::NoteOverBound(QByteArray& aBatch)
{
    if (fiOverBound == 0)
        return;
    AppendRecord(aBatch, urkOverBound, fiOverBound);
    fiOverBound = 0;
}

bool TUdpSocket::MemoryInfo(int aVariable, quint32& aValue) const
{
    quint32 memory[SK_MEMINFO_VARS] = {};
    socklen_t length = sizeof memory;
    if (::getsockopt(fiHandle, SOL_SOCKET, SO_MEMINFO, memory, &length) != 0 ||
        length <= socklen_t(aVariable * sizeof(quint32)))
        return false;
    aValue = memory[aVariable];
    return true;
}

qint64 TUdpSocket::ReceiveMemory() const
{
    quint32 allocated = 0;
    if (MemoryInfo(SK_MEMINFO_RMEM_ALLOC, allocated))
        return allocated;
    // What the buffer may hold at most.
    int size = 0;
    socklen_t length = sizeof size;
    return ::getsockopt(fiHandle, SOL_SOCKET, SO_RCVBUF, &size, &length) == 0 ? size : 0;
}

void TUdpSocket::NoteCountedDrops()
{
    // Datagrams dropped after the last one read show only in the socket's
    // counter. While a run of drops over the bound goes on, they wait for
    // its end, so that the two notes of one overload stand together.
    quint32 drops = 0;
    if (!MemoryInfo(SK_MEMINFO_DROPS, drops))
        return;
    CarryDrops(drops);
    if (!fbDropping)
        NoteDrops(fBatch, fiDropsCarried);
}

void TUdpSocket::NoteDrops(QByteArray& aBatch, quint32 aCounter)
{
    // The counter wraps; a datagram queued before a later reading of it
    // carries a smaller count, which is no news.
    const qint32 news = qint32(aCounter - fiDropsSeen);
    if (news <= 0)
        return;
    fiDropsSeen = aCounter;
    AppendRecord(aBatch, urkDropped, news);
}

void TUdpSocket::Deliver()
{
    {
        std::lock_guard lock(fLock);
        EndDropRun();
        if (fBatch.isEmpty())
            return;
        fiQueued += fBatch.size();
        fInbox.Append(std::move(fBatch));
    }
    PostDrain(false);
}

void TUdpSocket::AddSent(const QByteArray& aData)
{
    QByteArray record;
    AppendRecord(record, urkSent, aData.size(), nullptr, aData.constData());
    {
        std::lock_guard lock(fLock);
        // Behind what the reader has read so far.
        if (!fBatch.isEmpty()) {
            fBatch.append(record);
            return;
        }
        fiQueued += record.size();
        fInbox.Append(std::move(record));
    }
    PostDrain(false);
}

void TUdpSocket::PostDrain(bool aLater)
{
    {
        std::lock_guard lock(fLock);
        if (fbDrainPosted)
            return;
        fbDrainPosted = true;
    }
    const auto drain = [this] { guarded([this] { Drain(); }); };
    // From the reader a queued call; a pass that ran out of time lets the
    // timers go first.
    if (aLater)
        QTimer::singleShot(0, this, drain);
    else
        QMetaObject::invokeMethod(this, drain, Qt::QueuedConnection);
}

void TUdpSocket::Handled(const TUdpRecord& aRecord)
{
    {
        std::lock_guard lock(fLock);
        fiQueued -= aRecord.Bytes;
        if (aRecord.Kind == urkError && !fHeldErrors.empty())
            fHeldErrors.pop_front();
    }
    fRoom.notify_all();
}

void TUdpSocket::Drain()
{
    // A handler's box runs an event loop in which another pass may run:
    // each record is taken before its handler runs, so the passes share
    // the records in order. A handler may close the socket, or release the
    // object: then nothing of it is touched any more.
    const QPointer<TUdpSocket> self(this);
    const unsigned start = fiStarts;
    const auto current = [&] { return self && fbIsBound && fiStarts == start; };
    bool more = false;
    const auto done = qScopeGuard([&] {
        if (!current() || fbHeld)
            return;
        if (more || !fTaken.IsEmpty())
            PostDrain(true);
    });
    {
        std::lock_guard lock(fLock);
        fbDrainPosted = false;
    }
    if (fbHeld)
        return;
    QElapsedTimer clock;
    clock.start();
    for (int records = 0;; ++records) {
        if (fTaken.IsEmpty()) {
            std::lock_guard lock(fLock);
            if (fInbox.IsEmpty())
                return;
            fTaken = std::exchange(fInbox, TUdpRecords());
        }
        if (records >= cMaxRecordsPerPass || clock.nsecsElapsed() > cMaxNsPerPass) {
            more = true;
            return;
        }
        TUdpRecord record;
        fTaken.Next(record);
        // The record leaves the reader's count before its handler runs (the
        // reader may wait for an error's report; a box may take long), and
        // what the handler keeps is counted where it is kept.
        Handled(record);
        switch (record.Kind) {
        case urkDatagram:
            if (FOnReceive) {
                std::memcpy(fBuffer.data(), record.Data, size_t(record.Value));
                FOnReceive(record.PeerIp(), record.Port, fBuffer, int(record.Value));
            }
            break;
        case urkError:
            ReportError(QStringLiteral("OnReceive: ") + WinSockErrorText(int(record.Value)), int(record.Value));
            break;
        case urkDropped:
            if (FOnDropped)
                FOnDropped(record.Value);
            break;
        case urkOverBound:
            if (FOnOverBound)
                FOnOverBound(record.Value);
            break;
        case urkSent:
            if (FOnSent)
                FOnSent(QByteArray(record.Data, record.Value));
            break;
        }
        if (!current() || fbHeld)
            return;
    }
}
