#pragma once
// What the TCP client and server transports share: sending on the
// connection (refused while no peer is connected), what becomes of the
// bytes that arrive and of a connection error and how it reads, and
// running the handlers of Qt socket signals safely.
#include "ports/PortTransport.h"

#include <QAbstractSocket>
#include <functional>

// While the display runs, a TCP kind stops reading once the port's pending
// items take this many bytes (8 MiB of data, far above what one pass
// takes) and reads again when the distribution has taken them below it.
// TCP then holds the peer back, so nothing is lost and nothing piles up.
constexpr qsizetype cTcpPendingBound = 16 * 1024 * 1024;
// Qt's own read buffer of a connection: the most one read takes, and what
// Qt keeps from the system while reading stops (then the peer waits).
constexpr qint64 cTcpReadBufferSize = 256 * 1024;

// Reads a connection for its owner, or stops reading it. Qt signals only
// new data, so what waited in its buffer is read at once after a hold ends.
class TTcpReader : public QObject {
public:
    // A child of aSocket; aOnRead takes everything read.
    TTcpReader(QAbstractSocket* aSocket, const std::function<void(const QByteArray& aData)>& aOnRead);
    void Hold(bool bHeld);
    bool Held() const { return fbHeld; }
    // Reads what Qt holds, also while held: the connection ends or failed,
    // and its last bytes come before that.
    void ReadWaiting();

private:
    QAbstractSocket* fSocket;
    std::function<void(const QByteArray& aData)> fOnRead;
    bool fbHeld = false;
    bool fbReadPosted = false;
};

// Runs a handler of a Qt socket's signal (guarded). A box in the handler
// runs an event loop in which the port may be closed or released: the
// sockets given to DeleteSocketLater meanwhile are deleted only once the
// outermost handler has returned, never under a signal of their own.
void RunSocketHandler(const std::function<void()>& aHandler);
// Detaches aSocket from its parent and deletes it when no socket handler
// runs any more.
void DeleteSocketLater(QObject* aSocket);

// Whether aPort's pending items are above the bound while the display runs.
bool TcpPendingFull(const TPortTransport& aPort);

// A socket error, as a socket reports it to its transport.
struct TTcpError {
    QAbstractSocket::SocketError Error = QAbstractSocket::UnknownSocketError;
    QString Text;   // what went wrong: "Connection refused"
    QString Place;  // what the connection did, with whom: "connecting to 127.0.0.1:5702"
};

// The number shown with a socket error: the platform's socket error code
// where Qt's error has one (10061 refused, 10054 reset, 10048 address in
// use, ...), else Qt's own number for it.
int TcpErrorCode(QAbstractSocket::SocketError aError);
// "Connection refused (10061) connecting to 127.0.0.1:5702", then the side
// of a TCP loop when given: " (remote side)". Without a place, the text and
// the number alone.
QString TcpErrorText(const TTcpError& aError, const QString& aSide = QString());

// Qt reports a peer's reset like its ordinary close. A duplicate of the
// connection's descriptor keeps the connection's state readable after Qt
// has closed its own, which tells the two apart. The duplicate is let go as
// soon as the socket is unconnected, so it never holds a connection open.
class TPeerResetProbe : public QObject {
public:
    // Watches each connection of aSocket (its parent) while it stands.
    explicit TPeerResetProbe(QAbstractSocket* aSocket);
    ~TPeerResetProbe() override;
    // Whether the connection that Qt has just found closed by the peer was
    // reset.
    bool Reset() const;

private:
    void Watch(QAbstractSocket* aSocket);
    void Release();

    int fDescriptor = -1;
};

class TTcpTransport : public TPortTransport {
public:
    // Refused with the kind's EMsg while the status is not open; else the
    // transmit signal, the bytes go to the connection and are recorded as
    // sent items.
    void Send(const QByteArray& aStream) final;
    // Hands the bytes to the connection (every connection of a server) as
    // they are; nothing is recorded.
    virtual void Write(const QByteArray& aData) = 0;
    // Stops reading the connection (every connection of a server), or
    // reads on.
    virtual void HoldReading(bool bHeld) = 0;
    // What the connection (the fullest of a server's) has not yet handed
    // to the system.
    virtual qint64 BytesToWrite() const = 0;

    // Takes the bytes that arrived in place of the kind's own handling
    // (the receive signal, then received items); the TCP loop relays them.
    std::function<void(const QByteArray& aData)> OnRead;
    // The connection handed bytes to the system.
    std::function<void()> OnBytesWritten;
    // A connection error, with its text for the user: the status is closed
    // already, without an event; the handler closes the port. After it the
    // error is raised, so it ends in the standard exception box.
    std::function<void(const QString& aMessage)> OnError;
    // Which side of a TCP loop this is, named after the error texts;
    // empty for a port of its own.
    QString Side;

protected:
    TTcpTransport(const QString& aRefusal, quint32 aRefusalId);

    void DataArrived(const QByteArray& aData);
    // The connection's bytes written: OnBytesWritten.
    void BytesWritten();
    // Reading stops while the display runs with the port's pending items
    // above the bound.
    void DisplayRunningChanged() override;
    void ItemsTaken() override;
    // Reports a socket's error (OnError) and raises it.
    void ConnectionFailed(const TTcpError& aError);

private:
    void HoldWhileFull();

    QString fsRefusal;
    quint32 fRefusalId;
};
