#pragma once
// Peers on 127.0.0.1 for the network port kinds' tests, and a recorder of
// a port form's events.
#include "ports/formPort.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>
#include <functional>
#include <netinet/in.h>

class QTcpServer;
class QTcpSocket;
class QUdpSocket;

// Spins the event loop until aDone holds or aTimeoutMs has passed.
bool WaitFor(const std::function<bool()>& aDone, int aTimeoutMs = 5000);
// Waits until aDone holds or aTimeoutMs has passed, serving no event: what
// a handler would take stays where it waits.
bool WaitServingNothing(const std::function<bool()>& aDone, int aTimeoutMs = 60000);
// A port on 127.0.0.1 that nothing uses at the moment.
quint16 FreeTcpPort();
quint16 FreeUdpPort();
// Ends aSocket's connection with a reset instead of the ordinary close.
void ResetConnection(QTcpSocket* aSocket);
// 127.0.0.1:aPort as a socket address.
sockaddr_in LoopbackAddress(quint16 aPort);
// A variable of the socket aFd's memory (SK_MEMINFO_*): the system's drops,
// the bytes its receive side holds; -1 when the system does not tell.
qint64 SocketMemory(int aFd, int aVariable);

// A server on 127.0.0.1 with an ephemeral port (or aPort, for a server
// that comes back); collects its clients and everything they send.
class TTcpPeerServer : public QObject {
public:
    explicit TTcpPeerServer(quint16 aPort = 0);
    ~TTcpPeerServer() override;
    quint16 Port() const;
    bool WaitForClients(int aCount);
    void SendToAll(const QByteArray& aData);
    // Closes every client connection (an ordinary close).
    void DisconnectAll();

    QList<QTcpSocket*> Clients;
    QByteArray Received;

private:
    QTcpServer* fServer;
};

// A client that connects to 127.0.0.1.
class TTcpPeerClient : public QObject {
public:
    explicit TTcpPeerClient(quint16 aPort);
    bool WaitConnected();
    bool Connected() const;
    void Send(const QByteArray& aData);
    void Close();
    bool WaitDisconnected();

    QTcpSocket* Socket;
    QByteArray Received;
};

// A UDP socket bound to 127.0.0.1 that collects the datagrams sent to it.
class TUdpPeer : public QObject {
public:
    explicit TUdpPeer(quint16 aPort = 0);
    quint16 Port() const;
    void SendTo(quint16 aPort, const QByteArray& aData);

    QList<QByteArray> Datagrams;

private:
    QUdpSocket* fSocket;
};

// Records a port form's status events, activity signals and descriptions.
class TPortRecorder {
public:
    explicit TPortRecorder(TfrmPort& aPort);
    QStringList Statuses;      // the status at each status event
    QList<EDataGrade> Grades;
    QStringList Descriptions;
    QString LastDescription() const { return Descriptions.isEmpty() ? QString() : Descriptions.last(); }
};

// The items of aData with the tag, for comparing with a port's buffer.
QByteArray Items(EPortItemTag aTag, const QByteArray& aData);
// A comment's items (one per character).
QByteArray CommentItems(const QString& aText);
// Everything the port has collected (empty when nothing).
QByteArray TakeItems(TfrmPort& aPort);
