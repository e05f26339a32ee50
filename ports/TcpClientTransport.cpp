/*
 * Turns a QTcpSocket's signals into client callbacks and drives the TCP client transport with
 * them. Each callback runs through RunSocketHandler; fbActive gives one OnConnecting per attempt
 * and one OnDisconnect per end, and fbConnected chooses the error's place text. Before an end or
 * an error is reported, ReadLastBytes hands over the bytes still waiting. The transport creates
 * its socket at the first Open and copies address and port in at every Open.
 */
#include "ports/TcpClientTransport.h"

#include "core/Format.h"
#include "core/TextRules.h"

#include <QPointer>
#include <QTcpSocket>

// --- TTcpClientSocket -------------------------------------------------------

TTcpClientSocket::TTcpClientSocket(QObject* aParent)
    : QObject(aParent), fSocket(new QTcpSocket), fResetProbe(new TPeerResetProbe(fSocket)),
      fReader(new TTcpReader(fSocket, [this](const QByteArray& aData) {
          if (OnRead)
              OnRead(aData);
      }))
{
    // Any state other than unconnected marks an attempt, the first one (lookup or connecting)
    // firing OnConnecting; a return to unconnected fires OnDisconnect only when an attempt was
    // marked, so an idle socket's change stays silent.
    connect(fSocket, &QAbstractSocket::stateChanged, this, [this](QAbstractSocket::SocketState aState) {
        // The bytes that waited while reading was held come before the end.
        if (aState == QAbstractSocket::UnconnectedState && fbActive && !ReadLastBytes())
            return;
        RunSocketHandler([this, aState] {
            if (aState == QAbstractSocket::UnconnectedState) {
                if (!fbActive)
                    return;
                fbActive = false;
                if (OnDisconnect)
                    OnDisconnect();
            } else if (!fbActive) {
                fbActive = true;
                if (OnConnecting)
                    OnConnecting();
            }
        });
    });
    connect(fSocket, &QAbstractSocket::connected, this, [this] {
        fbConnected = true;
        RunSocketHandler([this] {
            if (OnWrite)
                OnWrite();
        });
    });
    connect(fSocket, &QIODevice::bytesWritten, this, [this] {
        RunSocketHandler([this] {
            if (OnBytesWritten)
                OnBytesWritten();
        });
    });
    connect(fSocket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError aError) {
        // The peer's ordinary close is no error: the disconnect follows.
        const bool reset = aError == QAbstractSocket::RemoteHostClosedError;
        if (reset && !fResetProbe->Reset())
            return;
        if (!ReadLastBytes())
            return;
        // Before this opening connected the place reads "connecting to host:port", afterwards "on
        // the connection to host:port".
        const TTcpError error {
            aError, reset ? QStringLiteral("Connection reset by peer") : fSocket->errorString(),
            Format(fbConnected ? QStringLiteral("on the connection to %s:%d") : QStringLiteral("connecting to %s:%d"),
                   {MsgValue(Address), int(Port)})};
        RunSocketHandler([this, error] {
            if (OnError)
                OnError(error);
        });
    });
}

TTcpClientSocket::~TTcpClientSocket()
{
    // Cut off first, so that the state change abort emits reaches no handler of an object being
    // destroyed.
    QObject::disconnect(fSocket, nullptr, this, nullptr);
    fSocket->abort();
    // It may be inside one of its own signals.
    DeleteSocketLater(fSocket);
}

void TTcpClientSocket::Open()
{
    if (fbActive)
        return;
    // Cleared so that a failure of this attempt is named as connecting, not as on the connection.
    fbConnected = false;
    fSocket->connectToHost(Address, Port);
}

void TTcpClientSocket::Close()
{
    if (fSocket->state() == QAbstractSocket::UnconnectedState)
        return;
    // What is still queued goes to the system before the socket closes.
    fSocket->flush();
    // abort emits the change to unconnected before it returns, which is how OnDisconnect follows
    // at once.
    fSocket->abort();
}

void TTcpClientSocket::SendBuf(const QByteArray& aData)
{
    fSocket->write(aData);
}

void TTcpClientSocket::HoldReading(bool bHeld)
{
    fReader->Hold(bHeld);
}

qint64 TTcpClientSocket::BytesToWrite() const
{
    return fSocket->bytesToWrite();
}

bool TTcpClientSocket::ReadLastBytes()
{
    // A handler run inside may destroy this object; the QPointer is null then, and callers must
    // not touch members.
    const QPointer<TTcpClientSocket> self(this);
    RunSocketHandler([this] { fReader->ReadWaiting(); });
    return self;
}

// --- TTcpClientTransport ----------------------------------------------------

TTcpClientTransport::TTcpClientTransport()
    : TTcpTransport(QStringLiteral("Before send, connect a server."), 0xC20100)
{
}

QString TTcpClientTransport::Open()
{
    // Created once, as a child of the transport, and kept across openings; later Opens only take
    // new settings.
    if (!fSocket) {
        fSocket = new TTcpClientSocket(this);
        fSocket->OnConnecting = [this] { SetStatus(psWaiting); };
        fSocket->OnWrite = [this] { SetStatus(psOpen); };
        fSocket->OnRead = [this](const QByteArray& aData) { DataArrived(aData); };
        fSocket->OnBytesWritten = [this] { BytesWritten(); };
        fSocket->OnDisconnect = [this] { SetStatus(psClosed); };
        fSocket->OnError = [this](const TTcpError& aError) { ConnectionFailed(aError); };
    }
    fSocket->Address = Settings.Address;
    fSocket->Port = quint16(StrToInt(Settings.Port));
    fSocket->Open();
    return QString();
}

void TTcpClientTransport::Close()
{
    if (fSocket)
        fSocket->Close();
}

void TTcpClientTransport::Write(const QByteArray& aData)
{
    if (fSocket)
        fSocket->SendBuf(aData);
}

void TTcpClientTransport::HoldReading(bool bHeld)
{
    if (fSocket)
        fSocket->HoldReading(bHeld);
}

qint64 TTcpClientTransport::BytesToWrite() const
{
    // Zero before the first opening.
    return fSocket ? fSocket->BytesToWrite() : 0;
}
