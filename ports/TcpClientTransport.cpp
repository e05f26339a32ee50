#include "ports/TcpClientTransport.h"

#include "core/Exceptions.h"
#include "core/TextRules.h"

#include <QTcpSocket>

// --- TTcpClientSocket -------------------------------------------------------

TTcpClientSocket::TTcpClientSocket(QObject* aParent) : QObject(aParent), fSocket(new QTcpSocket)
{
    connect(fSocket, &QAbstractSocket::stateChanged, this, [this](QAbstractSocket::SocketState aState) {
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
        RunSocketHandler([this] {
            if (OnWrite)
                OnWrite();
        });
    });
    connect(fSocket, &QIODevice::readyRead, this, [this] {
        RunSocketHandler([this] {
            const QByteArray data = fSocket->readAll();
            if (!data.isEmpty() && OnRead)
                OnRead(data);
        });
    });
    connect(fSocket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError aError) {
        // The peer's ordinary close is no error: the disconnect follows.
        if (aError == QAbstractSocket::RemoteHostClosedError)
            return;
        RunSocketHandler([this] {
            const QString message = fSocket->errorString();
            if (OnError)
                OnError(message);
            throw Exception(message);
        });
    });
}

TTcpClientSocket::~TTcpClientSocket()
{
    QObject::disconnect(fSocket, nullptr, this, nullptr);
    fSocket->abort();
    // It may be inside one of its own signals.
    DeleteSocketLater(fSocket);
}

void TTcpClientSocket::Open()
{
    if (fbActive)
        return;
    fSocket->connectToHost(Address, Port);
}

void TTcpClientSocket::Close()
{
    if (fSocket->state() == QAbstractSocket::UnconnectedState)
        return;
    // What is still queued goes to the system before the socket closes.
    fSocket->flush();
    fSocket->abort();
}

void TTcpClientSocket::SendBuf(const QByteArray& aData)
{
    fSocket->write(aData);
}

// --- TTcpClientTransport ----------------------------------------------------

TTcpClientTransport::TTcpClientTransport()
    : TTcpTransport(QStringLiteral("Before send, connect a server."), 0xC20100)
{
}

QString TTcpClientTransport::Open()
{
    if (!fSocket) {
        fSocket = new TTcpClientSocket(this);
        fSocket->OnConnecting = [this] { SetStatus(psWaiting); };
        fSocket->OnWrite = [this] { SetStatus(psOpen); };
        fSocket->OnRead = [this](const QByteArray& aData) { DataArrived(aData); };
        fSocket->OnDisconnect = [this] { SetStatus(psClosed); };
        fSocket->OnError = [this](const QString& aMessage) { ConnectionFailed(aMessage); };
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
