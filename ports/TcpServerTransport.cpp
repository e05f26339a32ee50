/*
 * Accepts TCP clients on a QTcpServer, gives each accepted socket a reader, a reset probe and
 * signal handlers, and keeps it in fConnections and fReaders until Drop or Close removes it. Every
 * socket signal runs through RunSocketHandler, and sockets go through DeleteSocketLater, so none
 * is freed under its own signal. TTcpServerTransport creates the socket at its first Open, wires
 * the socket's callbacks to its data, write and error handling, and counts connect and disconnect
 * events to switch its status between waiting and open.
 */
#include "ports/TcpServerTransport.h"

#include "core/Format.h"
#include "core/TextRules.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

// --- TTcpServerSocket -------------------------------------------------------

TTcpServerSocket::TTcpServerSocket(QObject* aParent) : QObject(aParent), fServer(new QTcpServer(this))
{
    // One newConnection signal may stand for several pending clients, so Accept drains the whole
    // queue.
    connect(fServer, &QTcpServer::newConnection, this, [this] { RunSocketHandler([this] { Accept(); }); });
}

TTcpServerSocket::~TTcpServerSocket()
{
    // Close runs first so that the connections are aborted with their handlers disconnected and no
    // client event fires from the destructor.
    Close();
    // It may be inside its own signal.
    DeleteSocketLater(fServer);
}

bool TTcpServerSocket::Open(QString& aError)
{
    if (fServer->isListening())
        return true;
    // Binds IPv4 addresses only; the error has no place, so TcpErrorText gives the text and code
    // alone.
    if (!fServer->listen(QHostAddress::AnyIPv4, Port)) {
        aError = Format(QStringLiteral("TCP Server: cannot listen on port %d (%s)."),
                        {int(Port), TcpErrorText({fServer->serverError(), fServer->errorString(), QString()})});
        return false;
    }
    if (OnListen)
        OnListen();
    return true;
}

bool TTcpServerSocket::Listening() const
{
    return fServer->isListening();
}

void TTcpServerSocket::Close()
{
    // The list and the reader map are emptied before any abort, so a handler re-entered meanwhile
    // finds no connection to drop or write to.
    const QList<QTcpSocket*> connections = std::exchange(fConnections, {});
    fReaders.clear();
    for (QTcpSocket* socket : connections) {
        QObject::disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        // It may be inside one of its own signals.
        DeleteSocketLater(socket);
    }
    fServer->close();
}

void TTcpServerSocket::SendBuf(const QByteArray& aData)
{
    for (QTcpSocket* socket : fConnections)
        socket->write(aData);
}

void TTcpServerSocket::Accept()
{
    while (QTcpSocket* socket = fServer->nextPendingConnection()) {
        fConnections.append(socket);
        // A child of the socket, made while the socket is connected, so it takes its descriptor
        // duplicate at once.
        auto* resetProbe = new TPeerResetProbe(socket);
        const QString peer = Format(QStringLiteral("%s:%d"), {socket->peerAddress().toString(), int(socket->peerPort())});
        auto* reader = new TTcpReader(socket, [this](const QByteArray& aData) {
            if (OnClientRead)
                OnClientRead(aData);
        });
        // A client accepted while reading is held starts held too, matching HoldReading.
        reader->Hold(fbHeld);
        fReaders.insert(socket, reader);
        connect(socket, &QIODevice::bytesWritten, this, [this] {
            RunSocketHandler([this] {
                if (OnBytesWritten)
                    OnBytesWritten();
            });
        });
        // Drop runs only if this object survived reading the last bytes.
        connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
            // The bytes that waited while reading was held come before the end.
            if (ReadLastBytes(socket))
                RunSocketHandler([this, socket] { Drop(socket); });
        });
        connect(socket, &QAbstractSocket::errorOccurred, this,
                [this, socket, resetProbe, peer](QAbstractSocket::SocketError aError) {
            // The client's ordinary close is no error: the disconnect follows.
            const bool reset = aError == QAbstractSocket::RemoteHostClosedError;
            // An ordinary peer close returns here; the disconnected signal then drops the socket.
            if (reset && !resetProbe->Reset())
                return;
            if (!ReadLastBytes(socket))
                return;
            const TTcpError error {aError, reset ? QStringLiteral("Connection reset by peer") : socket->errorString(),
                                   QStringLiteral("on the connection from ") + peer};
            RunSocketHandler([this, error] {
                if (OnClientError)
                    OnClientError(error);
            });
        });
        if (OnClientConnect)
            OnClientConnect();
    }
}

void TTcpServerSocket::HoldReading(bool bHeld)
{
    fbHeld = bHeld;
    for (TTcpReader* reader : std::as_const(fReaders))
        reader->Hold(bHeld);
}

qint64 TTcpServerSocket::BytesToWrite() const
{
    qint64 most = 0;
    // The fullest connection counts, not the sum: with clients at 10 and 300 unsent bytes the
    // result is 300.
    for (const QTcpSocket* socket : fConnections)
        most = qMax(most, socket->bytesToWrite());
    return most;
}

bool TTcpServerSocket::ReadLastBytes(QTcpSocket* aSocket)
{
    // The QPointer turns null if a handler's event loop destroyed this object during the read.
    const QPointer<TTcpServerSocket> self(this);
    if (TTcpReader* reader = fReaders.value(aSocket))
        RunSocketHandler([reader] { reader->ReadWaiting(); });
    return self;
}

void TTcpServerSocket::Drop(QTcpSocket* aSocket)
{
    // False when Close already took the socket or a second signal arrives, so the client count
    // never falls twice for one client.
    if (!fConnections.removeOne(aSocket))
        return;
    fReaders.remove(aSocket);
    QObject::disconnect(aSocket, nullptr, this, nullptr);
    DeleteSocketLater(aSocket);
    if (OnClientDisconnect)
        OnClientDisconnect();
}

// --- TTcpServerTransport ----------------------------------------------------

TTcpServerTransport::TTcpServerTransport() : TTcpTransport(QStringLiteral("No client connected!"), 0xC10100) {}

QString TTcpServerTransport::Open()
{
    if (!fSocket) {
        fSocket = new TTcpServerSocket(this);
        fSocket->OnListen = [this] {
            SetStatus(psWaiting);
            DescriptionChanged();
        };
        fSocket->OnClientConnect = [this] { ConnectionsChanged(+1); };
        fSocket->OnClientDisconnect = [this] { ConnectionsChanged(-1); };
        fSocket->OnClientRead = [this](const QByteArray& aData) { DataArrived(aData); };
        fSocket->OnBytesWritten = [this] { BytesWritten(); };
        fSocket->OnClientError = [this](const TTcpError& aError) { ConnectionFailed(aError); };
    }
    // The integer is cut to 16 bits, so 70000 becomes 4464.
    const quint16 port = quint16(StrToInt(Settings.Port));
    // A repeated Open while listening keeps the clients and the count.
    if (fSocket->Listening())
        return QString();
    // Reset before opening, because OnListen fires inside Open and must find the count at zero.
    fiOpenConnections = 0;
    fSocket->Port = port;
    QString error;
    if (!fSocket->Open(error))
        fStatus = psClosed;
    return error;
}

void TTcpServerTransport::Close()
{
    if (fSocket)
        fSocket->Close();
    fStatus = psClosed;
    fiOpenConnections = 0;
}

void TTcpServerTransport::Write(const QByteArray& aData)
{
    if (fSocket)
        fSocket->SendBuf(aData);
}

void TTcpServerTransport::HoldReading(bool bHeld)
{
    if (fSocket)
        fSocket->HoldReading(bHeld);
}

qint64 TTcpServerTransport::BytesToWrite() const
{
    return fSocket ? fSocket->BytesToWrite() : 0;
}

void TTcpServerTransport::ConnectionsChanged(int aDelta)
{
    fiOpenConnections += aDelta;
    // With two clients, one leaving gives 1 and the status stays open; the last leaving gives 0
    // and the status goes back to waiting.
    SetStatus(fiOpenConnections > 0 ? psOpen : psWaiting);
    DescriptionChanged();
}
