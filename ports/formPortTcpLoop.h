#pragma once
// The TCP loop port kind: sits between TCP peers and shows their traffic.
// Its server side listens for local clients, its client side connects to a
// remote server; what a local client sends goes to the remote server, what
// the remote server sends goes to every local client. The local clients'
// bytes are recorded as sent items (with the receive activity signal), the
// remote server's as received items (with the transmit signal). The loop
// sends nothing of its own.
#include "ports/PortKinds.h"
#include "ports/formPortNet.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class TTcpClientSocket;
class TTcpServerSocket;

class TfrmPortTcpLoop : public TfrmPortNet, public TPortKindClass<epkTcpLoop> {
    Q_OBJECT

public:
    explicit TfrmPortTcpLoop(QWidget* aOwner = nullptr);

    // Makes the kind creatable through CreatePortForm.
    static void Register()
    {
        SetPortFormFactory(Kind, [](QWidget* aOwner) -> TfrmPort* { return new TfrmPortTcpLoop(aOwner); });
    }

    void UpdateStatusBar(const QString& aText) override;
    void LoadSettings() override;
    void OpenAndConnect(bool bOpen) override;
    // Always refused.
    void Send(const QByteArray& aStream) override;

    // -1 closed, 0 listening without client, 1 with at least one client.
    int ServerStatus() const { return fiServerStatus; }
    // -1 closed, 0 connecting, 1 connected to the remote server.
    int ClientStatus() const { return fiClientStatus; }
    int OpenServerConnections() const { return fiOpenServerConnections; }

    QComboBox* cboServerType = nullptr;
    QLineEdit* tbServerPort = nullptr;
    QListWidget* lbServerAddresses = nullptr;
    QComboBox* cboClientType = nullptr;
    QLineEdit* tbClientAddress = nullptr;
    QLineEdit* tbClientPort = nullptr;

protected:
    void btOkClick() override;
    void btCancelClick() override;

private:
    // Sets one side's status (fiServerStatus or fiClientStatus), makes the
    // loop's status the smaller of the two and fires the status event.
    void SetSideStatus(int& aSide, int aStatus);
    void ForwardToServer(const QByteArray& aData);
    void ForwardToClients(const QByteArray& aData);
    void CreateSockets();

    int fiOpenServerConnections = 0;
    int fiServerStatus = 0;
    int fiClientStatus = 0;
    TTcpServerSocket* fServer = nullptr;
    TTcpClientSocket* fClient = nullptr;
};
