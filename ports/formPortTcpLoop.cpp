#include "ports/formPortTcpLoop.h"

#include "core/Dialogs.h"
#include "core/Format.h"
#include "core/MsgExceptions.h"
#include "core/Settings.h"
#include "core/TextRules.h"
#include "ports/KivIpUtils.h"
#include "ports/formPortTcpClient.h"
#include "ports/formPortTcpServer.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

TfrmPortTcpLoop::TfrmPortTcpLoop(QWidget* aOwner)
    : TfrmPortNet(aOwner, QStringLiteral("frmPortTcpLoop"), QStringLiteral("TCP Loop"))
{
    QWidget* panel = ClientArea();
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* server = new QGroupBox(QStringLiteral("TCP Server Socket "), panel);
    auto* serverGrid = new QGridLayout(server);
    cboServerType = NewSocketTypeBox(server, QStringLiteral("cboServerType"));
    tbServerPort = NewPortEdit(server, QStringLiteral("tbServerPort"), QStringLiteral("100"));
    lbServerAddresses = NewAddressList(server, QStringLiteral("lbServerAddresses"), true);
    AddRow(serverGrid, QStringLiteral("Type:"), cboServerType);
    AddRow(serverGrid, QStringLiteral("Port:"), tbServerPort);
    AddRow(serverGrid, QStringLiteral("Addresses:"), lbServerAddresses);
    layout->addWidget(server);

    auto* client = new QGroupBox(QStringLiteral("TCP Client Socket "), panel);
    auto* clientGrid = new QGridLayout(client);
    cboClientType = NewSocketTypeBox(client, QStringLiteral("cboClientType"));
    tbClientAddress = new QLineEdit(QStringLiteral("127.0.0.1"), client);
    tbClientAddress->setObjectName(QStringLiteral("tbClientAddress"));
    tbClientPort = NewPortEdit(client, QStringLiteral("tbClientPort"), QStringLiteral("100"));
    AddRow(clientGrid, QStringLiteral("Type:"), cboClientType);
    AddRow(clientGrid, QStringLiteral("Address:"), tbClientAddress);
    AddRow(clientGrid, QStringLiteral("Port:"), tbClientPort);
    layout->addWidget(client);
}

void TfrmPortTcpLoop::UpdateStatusBar(const QString&)
{
    TfrmPort::UpdateStatusBar(Format(QStringLiteral("TCP Server %s=%d; Client %s:%s"),
                                     {tbServerPort->text(), fiOpenServerConnections, tbClientAddress->text(),
                                      tbClientPort->text()}));
}

void TfrmPortTcpLoop::LoadSettings()
{
    const TSetting& s = TSetting::Instance();
    cboServerType->setCurrentIndex(0);
    cboClientType->setCurrentIndex(0);
    tbServerPort->setText(QString::number(s.TcpLoopServerPort()));
    tbClientPort->setText(QString::number(s.TcpLoopClientPort()));
    tbClientAddress->setText(s.TcpLoopClientAddr().isEmpty() ? GetLocalIp() : s.TcpLoopClientAddr());
    ShowLocalAddresses(lbServerAddresses);
    TfrmPort::LoadSettings();
}

void TfrmPortTcpLoop::SetSideStatus(int& aSide, int aStatus)
{
    aSide = aStatus;
    SetStatus(qMin(fiServerStatus, fiClientStatus));
}

void TfrmPortTcpLoop::CreateSockets()
{
    if (!fServer) {
        fServer = new TTcpServerSocket(this);
        fServer->OnListen = [this] {
            SetSideStatus(fiServerStatus, 0);
            UpdateStatusBar(QString());
        };
        fServer->OnClientConnect = [this] {
            ++fiOpenServerConnections;
            SetSideStatus(fiServerStatus, 1);
            UpdateStatusBar(QString());
        };
        fServer->OnClientDisconnect = [this] {
            --fiOpenServerConnections;
            SetSideStatus(fiServerStatus, fiOpenServerConnections > 0 ? 1 : 0);
            UpdateStatusBar(QString());
        };
        fServer->OnClientRead = [this](const QByteArray& aData) {
            DataGrade(edgRxData);
            // Forwarding first: when it fails, nothing is recorded.
            ForwardToServer(aData);
            AddBytesToBuffer(pitSent, aData);
        };
        fServer->OnClientError = [this](const QString&) {
            SetSideStatus(fiServerStatus, -1);
            OpenAndConnect(false);
        };
    }
    if (!fClient) {
        fClient = new TTcpClientSocket(this);
        fClient->OnConnecting = [this] { SetSideStatus(fiClientStatus, 0); };
        fClient->OnWrite = [this] { SetSideStatus(fiClientStatus, 1); };
        fClient->OnDisconnect = [this] { SetSideStatus(fiClientStatus, -1); };
        fClient->OnRead = [this](const QByteArray& aData) {
            DataGrade(edgTxData);
            ForwardToClients(aData);
            AddBytesToBuffer(pitReceived, aData);
        };
        fClient->OnError = [this](const QString&) {
            SetSideStatus(fiClientStatus, -1);
            OpenAndConnect(false);
        };
    }
}

void TfrmPortTcpLoop::OpenAndConnect(bool bOpen)
{
    QString listenError;
    if (!bOpen) {
        // Closing the server side drops its clients without their events.
        if (fServer)
            fServer->Close();
        fiServerStatus = -1;
        if (fClient)
            fClient->Close();
        FiStatus = -1;
        fiOpenServerConnections = 0;
    } else {
        CreateSockets();
        const quint16 serverPort = quint16(StrToInt(tbServerPort->text()));
        // Opened again while listening: the clients and their count stay.
        if (!fServer->Listening()) {
            fiOpenServerConnections = 0;
            fServer->Port = serverPort;
            if (!fServer->Open(listenError)) {
                fiServerStatus = -1;
                FiStatus = -1;
            }
        }
        if (listenError.isEmpty()) {
            fClient->Address = tbClientAddress->text();
            fClient->Port = quint16(StrToInt(tbClientPort->text()));
            fClient->Open();
        }
    }
    TfrmPort::OpenAndConnect(bOpen);
    if (!listenError.isEmpty())
        MessageDlg(listenError, mtError, mbOK);
}

void TfrmPortTcpLoop::Send(const QByteArray&)
{
    throw EMsg(QStringLiteral("Send is not available for TCP loop."), 0xC30100, 0);
}

void TfrmPortTcpLoop::ForwardToServer(const QByteArray& aData)
{
    if (fiClientStatus != 1)
        throw EMsg(QStringLiteral("No server connected!"), 0xC30200, 0);
    fClient->SendBuf(aData);
}

void TfrmPortTcpLoop::ForwardToClients(const QByteArray& aData)
{
    if (fiServerStatus != 1)
        throw EMsg(QStringLiteral("No client connected!"), 0xC30300, 0);
    fServer->SendBuf(aData);
}

void TfrmPortTcpLoop::btOkClick()
{
    TSetting& s = TSetting::Instance();
    s.SetTcpLoopServerPort(StrToInt(tbServerPort->text()));
    s.SetTcpLoopClientPort(StrToInt(tbClientPort->text()));
    s.SetTcpLoopClientAddr(tbClientAddress->text());
    UpdateStatusBar(QString());
    TfrmPort::btOkClick();
}

void TfrmPortTcpLoop::btCancelClick()
{
    const TSetting& s = TSetting::Instance();
    tbServerPort->setText(QString::number(s.TcpLoopServerPort()));
    tbClientPort->setText(QString::number(s.TcpLoopClientPort()));
    tbClientAddress->setText(s.TcpLoopClientAddr());
    UpdateStatusBar(QString());
}
