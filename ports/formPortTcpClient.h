#pragma once
// The TCP client port kind: opening connects to a server; sends go out on
// the connection; every byte that arrives is recorded as a received item.
//
// TTcpClientSocket is the non-blocking client socket under it (also the
// TCP loop's client side): its events arrive on the GUI thread.
#include "ports/PortKinds.h"
#include "ports/formPortNet.h"

#include <QObject>
#include <functional>

class QComboBox;
class QLineEdit;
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
    // A connection is being set up or stands.
    bool Active() const { return fbActive; }
    // Hands the bytes to the connection.
    void SendBuf(const QByteArray& aData);
    QTcpSocket* Socket() const { return fSocket; }

    // A connection attempt has started.
    std::function<void()> OnConnecting;
    // The connection stands and takes data.
    std::function<void()> OnWrite;
    // Everything that has arrived.
    std::function<void(const QByteArray& aData)> OnRead;
    // The connection ended or was closed, also one that never stood.
    std::function<void()> OnDisconnect;
    // A socket error (not the peer's ordinary close). After the handler
    // the error is raised, so it ends in the standard exception box.
    std::function<void(const QString& aMessage)> OnError;

private:
    QTcpSocket* fSocket;
    bool fbActive = false;
};

class TfrmPortTcpC : public TfrmPortNet, public TPortKindClass<epkTcpClient> {
    Q_OBJECT

public:
    explicit TfrmPortTcpC(QWidget* aOwner = nullptr);

    // Makes the kind creatable through CreatePortForm.
    static void Register()
    {
        SetPortFormFactory(Kind, [](QWidget* aOwner) -> TfrmPort* { return new TfrmPortTcpC(aOwner); });
    }

    void UpdateStatusBar(const QString& aText) override;
    void LoadSettings() override;
    void OpenAndConnect(bool bOpen) override;
    void Send(const QByteArray& aStream) override;

    // Null until the first opening; kept until the form goes.
    TTcpClientSocket* CSocket() const { return fCSocket; }

    QComboBox* ComboBox1 = nullptr;
    QLineEdit* tbAddress = nullptr;
    QLineEdit* tbPort = nullptr;

protected:
    void btOkClick() override;
    void btCancelClick() override;

private:
    TTcpClientSocket* fCSocket = nullptr;
};
