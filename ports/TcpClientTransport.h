#pragma once
// The TCP client connection: opening connects to a server; sends go out on
// the connection; every byte that arrives is recorded as a received item.
//
// TTcpClientSocket is the non-blocking client socket under it: its events
// arrive on the GUI thread.
#include "ports/TcpTransport.h"

#include <QObject>
#include <functional>

class QTcpSocket;

class TTcpClientSocket : public QObject {
    Q_OBJECT

public:
    explicit TTcpClientSocket(QObject* aParent = nullptr);
    ~TTcpClientSocket() override;

    // The server, taken at each Open.
    QString Address;
    quint16 Port = 0;

    // Starts a connection; nothing while one is being set up or stands.
    void Open();
    // Ends the connection; OnDisconnect follows at once when one was being
    // set up or stood.
    void Close();
    // Hands the bytes to the connection.
    void SendBuf(const QByteArray& aData);
    // Stops reading the connection (the server waits), or reads on.
    void HoldReading(bool bHeld);
    qint64 BytesToWrite() const;

    // A connection attempt has started.
    std::function<void()> OnConnecting;
    // The connection stands and takes data.
    std::function<void()> OnWrite;
    // Everything that has arrived.
    std::function<void(const QByteArray& aData)> OnRead;
    // The connection handed bytes to the system.
    std::function<void()> OnBytesWritten;
    // The connection ended or was closed, also one that never stood.
    std::function<void()> OnDisconnect;
    // A socket error (not the peer's ordinary close), for the handler to
    // report; its place names the server.
    std::function<void(const TTcpError& aError)> OnError;

private:
    // Reads what Qt still holds (a handler of its own); false when this
    // socket went meanwhile.
    bool ReadLastBytes();

    QTcpSocket* fSocket;
    TPeerResetProbe* fResetProbe;
    TTcpReader* fReader;
    // A connection is being set up or stands.
    bool fbActive = false;
    // The connection of this opening has stood.
    bool fbConnected = false;
};

struct TTcpClientSettings {
    QString Address;  // the server's IPv4 address text or host name
    QString Port;     // as the user gave it; read as an integer at each opening
};

class TTcpClientTransport : public TTcpTransport {
public:
    TTcpClientTransport();

    TTcpClientSettings Settings;

    // Connects to the server of Settings; the status follows the socket's
    // events (waiting while connecting, open once connected). A port that
    // is no integer raises the conversion's error before anything starts.
    QString Open() override;
    // Ends the connection; its disconnect event closes the status.
    void Close() override;
    void Write(const QByteArray& aData) override;
    void HoldReading(bool bHeld) override;
    qint64 BytesToWrite() const override;

    // Null until the first opening; kept until the transport goes.
    TTcpClientSocket* Socket() const { return fSocket; }

private:
    TTcpClientSocket* fSocket = nullptr;
};
