#pragma once
// A small UDP endpoint: binds one socket to a local port on every local
// address, reads every datagram that arrives and passes it on with its
// sender, sends datagrams to a host and port, and reports every failure as a
// text with a Winsock error code through OnError. It shows nothing itself.
//
// A reader thread of its own takes the datagrams from the system as they
// come, so a busy GUI thread does not let the system's buffer overflow; it
// hands them over in bulk, and the handlers run on the GUI thread, in the
// order the datagrams came, with the errors and the system's drop counts
// between them. Datagrams the system dropped for this socket (its buffer
// was full) are reported through OnDropped where they were lost.
//
// The handler of OnError may close the socket (Stop) and release the
// object with deleteLater; the object checks after every report whether it
// still exists and is still bound before it goes on.
#include <QObject>
#include <QString>
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// The Winsock error codes that the socket reports (and their texts).
enum EWinSockError : int {
    wseInterrupted = 10004,
    wseBadFile = 10009,
    wseAccess = 10013,
    wseFault = 10014,
    wseInvalid = 10022,
    wseTooManyFiles = 10024,
    wseWouldBlock = 10035,
    wseInProgress = 10036,
    wseAlready = 10037,
    wseNotSocket = 10038,
    wseDestAddressRequired = 10039,
    wseMessageSize = 10040,
    wseProtocolType = 10041,
    wseNoProtocolOption = 10042,
    wseProtocolNotSupported = 10043,
    wseSocketTypeNotSupported = 10044,
    wseOperationNotSupported = 10045,
    wseFamilyNotSupported = 10046,
    wseAddressFamilyNotSupported = 10047,
    wseAddressInUse = 10048,
    wseAddressNotAvailable = 10049,
    wseNetDown = 10050,
    wseNetUnreachable = 10051,
    wseNetReset = 10052,
    wseConnAborted = 10053,
    wseConnReset = 10054,
    wseNoBuffers = 10055,
    wseIsConnected = 10056,
    wseNotConnected = 10057,
    wseShutdown = 10058,
    wseTooManyReferences = 10059,
    wseTimedOut = 10060,
    wseConnRefused = 10061,
    wseLoop = 10062,
    wseNameTooLong = 10063,
    wseHostDown = 10064,
    wseHostUnreachable = 10065,
    wseNotEmpty = 10066,
    wseProcessLimit = 10067,
    wseUsers = 10068,
    wseDiscQuota = 10069,
    wseStale = 10070,
    wseRemote = 10071,
    wseSystemNotReady = 10091,
    wseVersionNotSupported = 10092,
    wseNotInitialised = 10093,
    wseHostNotFound = 11001,
    wseTryAgain = 11002,
    wseNoRecovery = 11003,
    wseNoData = 11004,
};

using TUdpBuffer = std::array<char, 8192>;
// The receive buffer that a bound socket asks for: room for a flood of
// datagrams to wait while the GUI thread is busy elsewhere. The kernel
// grants at most twice net.core.rmem_max.
constexpr int cUdpReceiveBufferRequest = 8 * 1024 * 1024;
// aBuffer's first aSize bytes are the datagram (aSize may be 0).
using TNotifyUdpReceive =
    std::function<void(const QString& aPeerIp, quint16 aPeerPort, const TUdpBuffer& aBuffer, int aSize)>;
// aErrorCode: 0 for the object's own failures, else a Winsock error code.
using TNotifyUdpError = std::function<void(const QString& aMessage, int aErrorCode)>;
// aDatagrams were dropped by the system since the datagram handed on last.
using TNotifyUdpDropped = std::function<void(qint64 aDatagrams)>;
// Datagrams of aBytes in all were dropped as they did not fit in the bound.
using TNotifyUdpOverBound = std::function<void(qint64 aBytes)>;
// aData was sent after what was reported before.
using TNotifyUdpSent = std::function<void(const QByteArray& aData)>;
// Bytes of datagrams read but not handed on yet that the reader holds at
// most; beyond that it stops reading and the system keeps (or drops, and
// counts) what comes.
constexpr qsizetype cUdpReadQueueLimit = 64 * 1024 * 1024;

// What the reader hands over, in the order it happened.
enum EUdpRecordKind : quint8 { urkDatagram, urkError, urkDropped, urkOverBound, urkSent };

struct TUdpRecord {
    EUdpRecordKind Kind = urkDatagram;
    quint16 Port = 0;     // the sender's, in host order
    quint32 Address = 0;  // the sender's, in network order
    // The datagram's size, the error code, the datagrams the system
    // dropped, the bytes dropped over the bound, the size of what was sent.
    qint64 Value = 0;
    const char* Data = nullptr;  // the datagram's bytes, or what was sent
    qsizetype Bytes = 0;         // what the record takes

    // The sender as dotted text.
    QString PeerIp() const;
};

// Records as the reader handed them over, read in order without a copy.
// What they hold is counted as they come and go, so that dropping them
// needs no walk through them.
class TUdpRecords {
public:
    // What the records left hold.
    struct TTotals {
        qint64 Data = 0;           // bytes of datagrams and of what was sent
        qint64 SystemDropped = 0;  // datagrams the system dropped
        qint64 OverBound = 0;      // bytes dropped over the bound
    };

    // A batch of records; one that joins the last chunk keeps its room.
    void Append(QByteArray&& aRecords);
    void Append(TUdpRecords&& aRecords);
    // The next record; its data stays valid until the next call of Next or
    // Append. False at the end.
    bool Next(TUdpRecord& aRecord);
    // Bytes of records left.
    qsizetype Bytes() const { return fiBytes; }
    bool IsEmpty() const { return fiBytes == 0; }
    const TTotals& Totals() const { return fTotals; }
    void clear();

private:
    // Bytes of a chunk that small batches join.
    static constexpr qsizetype cChunkBytes = 64 * 1024;
    // A record of aKind and aValue comes (iSign 1) or goes (-1).
    void Count(EUdpRecordKind aKind, qint64 aValue, int iSign);

    std::deque<QByteArray> fChunks;
    qsizetype fiPos = 0;  // in the first chunk
    qsizetype fiBytes = 0;
    TTotals fTotals;
};

class TUdpSocket : public QObject {
    Q_OBJECT

public:
    explicit TUdpSocket(QObject* aParent = nullptr);
    ~TUdpSocket() override;

    // Creates the socket and binds it to aListeningPort on every local
    // address, without sharing the port with any other socket; True when
    // bound.
    bool Start(quint16 aListeningPort);
    // Closes the socket; the object stays usable for another Start. What
    // the reader holds goes with it.
    void Stop();
    // Ends reading and closes the socket, handing back in order what the
    // reader holds and what the system's buffer held when the close began
    // (within the bound, the rest noted), with the datagrams the system
    // had dropped when it began that were not reported. Nothing of it is
    // reported here. A peer that keeps sending does not lengthen it.
    TUdpRecords Finish();
    // Hands back in order what the reader holds now, with the notes of
    // its losses until now (a run of drops ends here), without waiting for
    // the reader; what it reads later follows. The errors among it stay, to
    // be reported.
    TUdpRecords Seal();

    // Sends aSize bytes as one datagram; the count sent, 0 on any failure.
    int SendData(const QString& aHost, quint16 aPort, const void* aBuffer, int aSize);
    // One datagram of at most 512 bytes to 255.255.255.255.
    int Broadcast(quint16 aPort, const void* aBuffer, int aSize, bool bLocal);

    bool Socket_IsBound() const { return fbIsBound; }
    int Socket_Handle() const { return fiHandle; }
    // The largest datagram sent or read: the smallest of 8192 and the
    // socket's send and receive buffer sizes.
    int MaxLength() const { return FiMaxLength; }

    TNotifyUdpReceive FOnReceive;
    TNotifyUdpError FOnError;
    TNotifyUdpDropped FOnDropped;
    TNotifyUdpOverBound FOnOverBound;
    TNotifyUdpSent FOnSent;

    // Reports aData through FOnSent after what the reader holds now, so
    // that what was sent stands in order with what came before.
    void AddSent(const QByteArray& aData);

    // While held, what the reader hands over waits: nothing is reported.
    void SetHeld(bool bHeld);

    // Bytes of datagrams the reader may hold until the GUI thread takes
    // them (cUdpReadQueueLimit).
    void SetReadQueueLimit(qsizetype aBytes);
    // While aBound is above 0, what the reader holds (counted as the items
    // it becomes, about twice its bytes) and aHeldElsewhere (bytes of items
    // waiting beyond the socket) stay within aBound: a datagram that
    // does not fit is dropped and reported through FOnOverBound where it
    // was lost. Once it drops, it drops until what waits has fallen
    // PortDataItems::ResumeMargin below the bound, so an overload is one
    // run of loss with one note. 0: no bound but the read queue limit.
    void SetBound(qsizetype aBound, qsizetype aHeldElsewhere);
    // Bytes the reader holds that no handler has had yet.
    qsizetype Held();

    // The Winsock error text of aCode followed by "!".
    static QString WinSockErrorText(int aCode);
    // The Winsock error code that stands for an errno of a datagram socket.
    static int WinSockErrorCode(int aErrno);

private:
    // Asks for cUdpReceiveBufferRequest; never leaves the buffer smaller.
    static void EnlargeReceiveBuffer(int aFd);
    void ReportError(const QString& aMessage, int aErrorCode);
    // The IPv4 address of aHost in network order, INADDR_NONE when not found.
    quint32 ResolveHostAddress(const QString& aHost);

    // Reader thread.
    void ReadLoop();
    // How a pass of ReadPending ended: nothing more to read, a full batch
    // (or budget), or an error that waits until the GUI thread has reported
    // it.
    enum EReadEnd { reEmpty, reFull, reError };
    // Reads what is pending into fBatch, up to a bound (aBudget: bytes of
    // buffer memory, where given). bClosing: the close reads, and neither
    // errors nor the drop counter are looked at.
    EReadEnd ReadPending(bool bClosing, qint64* aBudget = nullptr);
    // Connects the socket to its own port on the loopback address: the
    // system queues no other sender's datagrams for it any more.
    bool ConnectToSelf();
    // A variable of the socket's memory (SK_MEMINFO_*); false when the
    // system does not tell.
    bool MemoryInfo(int aVariable, quint32& aValue) const;
    // The bytes of memory the datagrams waiting in the system's buffer
    // take, more than their records will.
    qint64 ReceiveMemory() const;
    // Takes one error that the network reported for an earlier datagram;
    // false when there is none.
    bool ReadQueuedError(int& aCode);
    // Notes the system's drop counter as it stands.
    void NoteDrops(QByteArray& aBatch, quint32 aCounter);
    // fLock held, as for every function below that writes fBatch or the
    // counts of losses.
    // Notes the drops that only the socket's counter shows.
    void NoteCountedDrops();
    // Whether a record of aSize bytes fits in the bound after aHeld bytes;
    // a drop starts a run that lasts until the margin is free.
    bool WithinBound(qsizetype aHeld, qsizetype aSize);
    // Notes the bytes dropped over the bound since the last note.
    void NoteOverBound(QByteArray& aBatch);
    // A run of drops whose end waits to be noted: ends it and notes it
    // when the margin has come free.
    void EndDropRun();
    // Everything the reader holds, fBatch included, with the notes of every
    // loss counted so far: a run of drops ends here. The errors among it
    // stay in fHeldErrors.
    TUdpRecords TakeHeld();
    // An error record into fBatch.
    void AppendError(int aCode);
    // Notes the system's drops carried so far, then the bytes dropped over
    // the bound.
    void NoteLosses(QByteArray& aBatch);
    // Keeps the system's drop counter as a datagram or the socket carries it.
    void CarryDrops(quint32 aCounter);
    // Hands fBatch to the GUI thread.
    void Deliver();
    // Ends the reader thread; StopReader also drops what it holds.
    void JoinReader();
    void StopReader();

    // GUI thread: reports what the reader handed over, for a bounded time.
    void Drain();
    void PostDrain(bool aLater);
    // Gives the reader room for aRecord, handled.
    void Handled(const TUdpRecord& aRecord);

    bool fbIsBound = false;
    int fiHandle = -1;
    int FiMaxLength = 8192;
    // The last host resolved, so a name is looked up once per target.
    QString fsResolvedHost;
    quint32 fResolvedAddress = 0;
    TUdpBuffer fBuffer{};

    std::thread fReader;
    TUdpBuffer fReadBuffer{};  // the reader's
    int fiWake = -1;  // an eventfd that ends the reader's wait

    // Set by the GUI thread, read by the reader.
    std::atomic<qsizetype> fiBound{0};
    std::atomic<qsizetype> fiHeldElsewhere{0};

    // Shared, under fLock.
    std::mutex fLock;
    std::condition_variable fRoom;
    // The records the reader is reading, not handed over yet.
    QByteArray fBatch;
    // The system's drop counter as last reported and as the last datagram
    // carried it, the bytes dropped over the bound not noted yet, and
    // whether a run of drops over the bound goes on.
    quint32 fiDropsSeen = 0;
    quint32 fiDropsCarried = 0;
    qint64 fiOverBound = 0;
    bool fbDropping = false;
    // The codes of the error records not reported yet, in order: a seal
    // hands them back to be reported without a look at the rest.
    std::deque<qint64> fHeldErrors;
    TUdpRecords fInbox;         // records handed over, not taken yet
    qsizetype fiQueued = 0;     // bytes of records not handled yet
    qsizetype fiQueueLimit = cUdpReadQueueLimit;
    bool fbDrainPosted = false;
    bool fbStopReader = false;

    // GUI side.
    TUdpRecords fTaken;         // records taken from the inbox
    unsigned fiStarts = 0;      // tells a handler's restart apart
    bool fbHeld = false;
};
