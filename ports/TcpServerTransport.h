#pragma once
// The TCP server connection: opening listens on a port on every local IPv4
// address; any number of clients may connect; sends go to every client;
// bytes from any client are recorded as received items. Its status is
// waiting while it listens without a client, open with at least one.
//
// TTcpServerSocket is the non-blocking server socket under it: its events
// arrive on the GUI thread.
#include "ports/TcpTransport.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <functional>

class QTcpServer;
class QTcpSocket;

class TTcpServerSocket : public QObject {
    Q_OBJECT

public:
    explicit TTcpServerSocket(QObject* aParent = nullptr);
    ~TTcpServerSocket() override;

    quint16 Port = 0;

    // Starts listening on Port (OnListen follows at once); nothing while
    // listening. False when the port cannot be had, with aError the text
    // for the user.
    bool Open(QString& aError);
    // Stops listening and drops every connection, without client events.
    void Close();
    bool Listening() const;

    // The connections in the order they were accepted.
    int ActiveConnections() const { return int(fConnections.size()); }
    QTcpSocket* Connections(int aIndex) const { return fConnections.at(aIndex); }
    // Hands the bytes to every connection, in order.
    void SendBuf(const QByteArray& aData);
    // Stops reading every connection, also those accepted later (the
    // clients wait), or reads on.
    void HoldReading(bool bHeld);
    // The most that one connection has not yet handed to the system.
    qint64 BytesToWrite() const;

    std::function<void()> OnListen;
    // A client connection has been accepted.
    std::function<void()> OnClientConnect;
    // Everything that has arrived on one connection.
    std::function<void(const QByteArray& aData)> OnClientRead;
    // A connection handed bytes to the system.
    std::function<void()> OnBytesWritten;
    // A client connection has ended.
    std::function<void()> OnClientDisconnect;
    // An error on a connection (not the peer's ordinary close), for the
    // handler to report; its place names the client.
    std::function<void(const TTcpError& aError)> OnClientError;

private:
    void Accept();
    // Reads what Qt still holds of aSocket (a handler of its own); false
    // when this server socket went meanwhile.
    bool ReadLastBytes(QTcpSocket* aSocket);
    void Drop(QTcpSocket* aSocket);

    QTcpServer* fServer;
    QList<QTcpSocket*> fConnections;
    QHash<QTcpSocket*, TTcpReader*> fReaders;
    bool fbHeld = false;
};

struct TTcpServerSettings {
    QString Port;  // as the user gave it; read as an integer at each opening
};

class TTcpServerTransport : public TTcpTransport {
public:
    TTcpServerTransport();

    TTcpServerSettings Settings;

    // Listens on the port of Settings (a port that is no integer raises
    // the conversion's error first). Opened again while listening, the
    // clients and their count stay. Returns the text of a port that
    // cannot be had; the status is closed then.
    QString Open() override;
    // Stops listening and drops every client at once, without their
    // events; the count starts afresh.
    void Close() override;
    void Write(const QByteArray& aData) override;
    void HoldReading(bool bHeld) override;
    qint64 BytesToWrite() const override;

    // The clients connected, as the socket's events count them.
    int OpenConnections() const { return fiOpenConnections; }
    // Null until the first opening; kept until the transport goes.
    TTcpServerSocket* Socket() const { return fSocket; }

private:
    void ConnectionsChanged(int aDelta);

    int fiOpenConnections = 0;
    TTcpServerSocket* fSocket = nullptr;
};
