/*
 * Provides loopback helpers for network tests. Two waits are offered: one that runs the Qt event
 * loop and one that sleeps without serving events. The file also probes for free ports, tweaks raw
 * sockets, and supplies small TCP and UDP peers whose readyRead handlers append everything
 * received to public fields. Those fields fill only while the event loop runs, so tests pair the
 * peers with WaitFor. TPortRecorder hooks a port form's callbacks, and the item helpers build or
 * take the port's buffer for comparison.
 */
#include "support/NetPeers.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QUdpSocket>
#include <linux/sock_diag.h>
#include <sys/socket.h>

bool WaitFor(const std::function<bool()>& aDone, int aTimeoutMs)
{
    return QTest::qWaitFor(aDone, aTimeoutMs);
}

bool WaitServingNothing(const std::function<bool()>& aDone, int aTimeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!aDone()) {
        if (clock.elapsed() > aTimeoutMs)
            return false;
        // Sleeps instead of processing events, so queued signals stay undelivered during the wait.
        // It checks every millisecond.
        QThread::msleep(1);
    }
    return true;
}

quint16 FreeTcpPort()
{
    QTcpServer probe;
    // Port 0 makes the system pick an ephemeral port. The probe closes when the function returns,
    // so the number is only known to be free at that moment.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

quint16 FreeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

void ResetConnection(QTcpSocket* aSocket)
{
    // Lingering for no time makes the close send RST.
    const linger now {1, 0};
    setsockopt(int(aSocket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
    // SO_LINGER has to be set before abort closes the descriptor.
    aSocket->abort();
}

sockaddr_in LoopbackAddress(quint16 aPort)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(aPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

qint64 SocketMemory(int aFd, int aVariable)
{
    quint32 memory[SK_MEMINFO_VARS] = {};
    socklen_t length = sizeof memory;
    // length reports how many bytes the system filled. An index at or past that gives -1:
    // aVariable 8 with 32 bytes returned fails because 32 <= 8 * 4.
    if (::getsockopt(aFd, SOL_SOCKET, SO_MEMINFO, memory, &length) != 0 ||
        length <= socklen_t(aVariable * sizeof(quint32)))
        return -1;
    return memory[aVariable];
}

TTcpPeerServer::TTcpPeerServer(quint16 aPort) : fServer(new QTcpServer(this))
{
    fServer->listen(QHostAddress::LocalHost, aPort);
    connect(fServer, &QTcpServer::newConnection, this, [this] {
        // Drains every pending connection on each signal, since several can queue before the slot
        // runs.
        while (QTcpSocket* client = fServer->nextPendingConnection()) {
            Clients.append(client);
            // All clients append to one buffer in arrival order, with no marker between clients.
            connect(client, &QIODevice::readyRead, this, [this, client] { Received += client->readAll(); });
        }
    });
}

TTcpPeerServer::~TTcpPeerServer() = default;

quint16 TTcpPeerServer::Port() const
{
    return fServer->serverPort();
}

bool TTcpPeerServer::WaitForClients(int aCount)
{
    // The lambda captures aCount by reference and is used only inside this call.
    return WaitFor([&] { return Clients.size() >= aCount; });
}

void TTcpPeerServer::SendToAll(const QByteArray& aData)
{
    for (QTcpSocket* client : Clients)
        client->write(aData);
}

void TTcpPeerServer::DisconnectAll()
{
    for (QTcpSocket* client : Clients)
        client->disconnectFromHost();
}

TTcpPeerClient::TTcpPeerClient(quint16 aPort) : Socket(new QTcpSocket(this))
{
    // Connected before connectToHost, so no early data can arrive unhandled.
    connect(Socket, &QIODevice::readyRead, this, [this] { Received += Socket->readAll(); });
    Socket->connectToHost(QHostAddress::LocalHost, aPort);
}

bool TTcpPeerClient::WaitConnected()
{
    return WaitFor([&] { return Connected(); });
}

bool TTcpPeerClient::Connected() const
{
    return Socket->state() == QAbstractSocket::ConnectedState;
}

void TTcpPeerClient::Send(const QByteArray& aData)
{
    Socket->write(aData);
    // flush hands the bytes to the socket at once rather than waiting for the event loop.
    Socket->flush();
}

void TTcpPeerClient::Close()
{
    Socket->disconnectFromHost();
}

bool TTcpPeerClient::WaitDisconnected()
{
    return WaitFor([&] { return Socket->state() == QAbstractSocket::UnconnectedState; });
}

TUdpPeer::TUdpPeer(quint16 aPort) : fSocket(new QUdpSocket(this))
{
    fSocket->bind(QHostAddress::LocalHost, aPort);
    connect(fSocket, &QUdpSocket::readyRead, this, [this] {
        while (fSocket->hasPendingDatagrams()) {
            // pendingDatagramSize returns -1 on failure, so the size is clamped to 0.
            QByteArray datagram(int(qMax<qint64>(fSocket->pendingDatagramSize(), 0)), Qt::Uninitialized);
            const qint64 size = fSocket->readDatagram(datagram.data(), datagram.size());
            // Cut to the bytes actually read; a failed read (-1) appends an empty datagram.
            Datagrams.append(datagram.left(int(qMax<qint64>(size, 0))));
        }
    });
}

quint16 TUdpPeer::Port() const
{
    return fSocket->localPort();
}

void TUdpPeer::SendTo(quint16 aPort, const QByteArray& aData)
{
    fSocket->writeDatagram(aData, QHostAddress::LocalHost, aPort);
}

TPortRecorder::TPortRecorder(TfrmPort& aPort)
{
    // Overwrites any callbacks the form already had. The status is read from the form when the
    // event fires and stored as a number string.
    aPort.FOnStatusChanged = [this, &aPort](QObject*) { Statuses.append(QString::number(aPort.Status())); };
    aPort.FOnDataGrade = [this](QObject*, EDataGrade aGrade) { Grades.append(aGrade); };
    aPort.FOnStatusBarUpdate = [this](const QString& aText) { Descriptions.append(aText); };
}

QByteArray Items(EPortItemTag aTag, const QByteArray& aData)
{
    QByteArray items;
    PortDataItems::AppendBytes(items, aTag, aData);
    return items;
}

QByteArray CommentItems(const QString& aText)
{
    QByteArray items;
    PortDataItems::AppendText(items, pitComment, aText);
    return items;
}

QByteArray TakeItems(TfrmPort& aPort)
{
    QByteArray items;
    aPort.Received(items);
    return items;
}
