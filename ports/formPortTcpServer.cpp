#include "ports/formPortTcpServer.h"

#include "core/Dialogs.h"
#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/MsgExceptions.h"
#include "core/Settings.h"
#include "core/TextRules.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QTcpServer>
#include <QTcpSocket>

// --- TTcpServerSocket -------------------------------------------------------

TTcpServerSocket::TTcpServerSocket(QObject* aParent) : QObject(aParent), fServer(new QTcpServer(this))
{
    connect(fServer, &QTcpServer::newConnection, this, [this] { RunSocketHandler([this] { Accept(); }); });
}

TTcpServerSocket::~TTcpServerSocket()
{
    Close();
    // It may be inside its own signal.
    DeleteSocketLater(fServer);
}

bool TTcpServerSocket::Open(QString& aError)
{
    if (fServer->isListening())
        return true;
    if (!fServer->listen(QHostAddress::AnyIPv4, Port)) {
        aError = Format(QStringLiteral("TCP Server: cannot listen on port %d (%s)."),
                        {int(Port), fServer->errorString()});
        return false;
    }
    if (OnListen)
        OnListen();
    return true;
}

bool TTcpServerSocket::Listening() const
{
    return fServer->isListening();
}

void TTcpServerSocket::Close()
{
    const QList<QTcpSocket*> connections = std::exchange(fConnections, {});
    for (QTcpSocket* socket : connections) {
        QObject::disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        // It may be inside one of its own signals.
        DeleteSocketLater(socket);
    }
    fServer->close();
}

void TTcpServerSocket::SendBuf(const QByteArray& aData)
{
    for (QTcpSocket* socket : fConnections)
        socket->write(aData);
}

void TTcpServerSocket::Accept()
{
    while (QTcpSocket* socket = fServer->nextPendingConnection()) {
        fConnections.append(socket);
        connect(socket, &QIODevice::readyRead, this, [this, socket] {
            RunSocketHandler([this, socket] {
                const QByteArray data = socket->readAll();
                if (!data.isEmpty() && OnClientRead)
                    OnClientRead(data);
            });
        });
        connect(socket, &QAbstractSocket::disconnected, this,
                [this, socket] { RunSocketHandler([this, socket] { Drop(socket); }); });
        connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError aError) {
            // The client's ordinary close is no error: the disconnect follows.
            if (aError == QAbstractSocket::RemoteHostClosedError)
                return;
            RunSocketHandler([this, socket] {
                const QString message = socket->errorString();
                if (OnClientError)
                    OnClientError(message);
                throw Exception(message);
            });
        });
        if (OnClientConnect)
            OnClientConnect();
    }
}

void TTcpServerSocket::Drop(QTcpSocket* aSocket)
{
    if (!fConnections.removeOne(aSocket))
        return;
    QObject::disconnect(aSocket, nullptr, this, nullptr);
    DeleteSocketLater(aSocket);
    if (OnClientDisconnect)
        OnClientDisconnect();
}

// --- TfrmPortTcpS -----------------------------------------------------------

TfrmPortTcpS::TfrmPortTcpS(QWidget* aOwner)
    : TfrmPortNet(aOwner, QStringLiteral("frmPortTcpS"), QStringLiteral("TCP Server Socket Setting"))
{
    QWidget* panel = ClientArea();
    QGridLayout* grid = NewGrid(panel);
    ComboBox1 = NewSocketTypeBox(panel, QStringLiteral("ComboBox1"));
    tbPort = NewPortEdit(panel, QStringLiteral("tbPort"));
    lbAddresses = NewAddressList(panel, QStringLiteral("lbAddresses"), false);
    AddRow(grid, QStringLiteral("Type:"), ComboBox1);
    AddRow(grid, QStringLiteral("Port:"), tbPort);
    AddRow(grid, QStringLiteral("Address:"), lbAddresses);
}

void TfrmPortTcpS::UpdateStatusBar(const QString&)
{
    TfrmPort::UpdateStatusBar(Format(QStringLiteral("TCP Server: %s=%d"), {tbPort->text(), fiOpenConnections}));
}

void TfrmPortTcpS::LoadSettings()
{
    ShowLocalAddresses(lbAddresses);
    tbPort->setText(QString::number(TSetting::Instance().TcpSsPort()));
    TfrmPort::LoadSettings();
}

void TfrmPortTcpS::OpenAndConnect(bool bOpen)
{
    QString listenError;
    if (!bOpen) {
        if (fSSocket)
            fSSocket->Close();
        FiStatus = -1;
        fiOpenConnections = 0;
    } else {
        if (!fSSocket) {
            fSSocket = new TTcpServerSocket(this);
            fSSocket->OnListen = [this] {
                SetStatus(0);
                UpdateStatusBar(QString());
            };
            fSSocket->OnClientConnect = [this] {
                ++fiOpenConnections;
                SetStatus(1);
                UpdateStatusBar(QString());
            };
            fSSocket->OnClientDisconnect = [this] {
                --fiOpenConnections;
                SetStatus(fiOpenConnections > 0 ? 1 : 0);
                UpdateStatusBar(QString());
            };
            fSSocket->OnClientRead = [this](const QByteArray& aData) {
                DataGrade(edgRxData);
                AddBytesToBuffer(pitReceived, aData);
            };
            fSSocket->OnClientError = [this](const QString&) {
                FiStatus = -1;
                OpenAndConnect(false);
            };
        }
        const quint16 port = quint16(StrToInt(tbPort->text()));
        // Opened again while listening: the clients and their count stay.
        if (!fSSocket->Listening()) {
            fiOpenConnections = 0;
            fSSocket->Port = port;
            if (!fSSocket->Open(listenError))
                FiStatus = -1;
        }
    }
    TfrmPort::OpenAndConnect(bOpen);
    if (!listenError.isEmpty())
        MessageDlg(listenError, mtError, mbOK);
}

void TfrmPortTcpS::Send(const QByteArray& aStream)
{
    if (FiStatus != 1)
        throw EMsg(QStringLiteral("No client connected!"), 0xC10100, 0);
    if (!fSSocket)
        return;
    DataGrade(edgTxData);
    fSSocket->SendBuf(aStream);
    AddBytesToBuffer(pitSent, aStream);
}

void TfrmPortTcpS::btOkClick()
{
    TSetting::Instance().SetTcpSsPort(StrToInt(tbPort->text()));
    UpdateStatusBar(QString());
    TfrmPort::btOkClick();
}

void TfrmPortTcpS::btCancelClick()
{
    tbPort->setText(QString::number(TSetting::Instance().TcpSsPort()));
    UpdateStatusBar(QString());
}
