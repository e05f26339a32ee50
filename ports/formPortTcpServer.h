#pragma once
// The TCP server port kind: opening listens on a port on every local IPv4
// address; any number of clients may connect; sends go to every client;
// bytes from any client are recorded as received items.
//
// TTcpServerSocket is the non-blocking server socket under it (also the
// TCP loop's server side): its events arrive on the GUI thread.
#include "ports/PortKinds.h"
#include "ports/formPortNet.h"

#include <QList>
#include <QObject>
#include <functional>

class QComboBox;
class QLineEdit;
class QListWidget;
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

    std::function<void()> OnListen;
    // A client connection has been accepted.
    std::function<void()> OnClientConnect;
    // Everything that has arrived on one connection.
    std::function<void(const QByteArray& aData)> OnClientRead;
    // A client connection has ended.
    std::function<void()> OnClientDisconnect;
    // An error on a connection (not the peer's ordinary close). After the
    // handler the error is raised, so it ends in the standard exception box.
    std::function<void(const QString& aMessage)> OnClientError;

private:
    void Accept();
    void Drop(QTcpSocket* aSocket);

    QTcpServer* fServer;
    QList<QTcpSocket*> fConnections;
};

class TfrmPortTcpS : public TfrmPortNet, public TPortKindClass<epkTcpServer> {
    Q_OBJECT

public:
    explicit TfrmPortTcpS(QWidget* aOwner = nullptr);

    // Makes the kind creatable through CreatePortForm.
    static void Register()
    {
        SetPortFormFactory(Kind, [](QWidget* aOwner) -> TfrmPort* { return new TfrmPortTcpS(aOwner); });
    }

    void UpdateStatusBar(const QString& aText) override;
    void LoadSettings() override;
    void OpenAndConnect(bool bOpen) override;
    void Send(const QByteArray& aStream) override;

    int OpenConnections() const { return fiOpenConnections; }
    // Null until the first opening; kept until the form goes.
    TTcpServerSocket* SSocket() const { return fSSocket; }

    QComboBox* ComboBox1 = nullptr;
    QLineEdit* tbPort = nullptr;
    QListWidget* lbAddresses = nullptr;

protected:
    void btOkClick() override;
    void btCancelClick() override;

private:
    int fiOpenConnections = 0;
    TTcpServerSocket* fSSocket = nullptr;
};
