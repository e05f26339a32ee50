#include "ports/formPortTcpClient.h"

#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/MsgExceptions.h"
#include "core/Settings.h"
#include "core/TextRules.h"
#include "ports/KivIpUtils.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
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

// --- TfrmPortTcpC -----------------------------------------------------------

TfrmPortTcpC::TfrmPortTcpC(QWidget* aOwner)
    : TfrmPortNet(aOwner, QStringLiteral("frmPortTcpC"), QStringLiteral("TCP Client Socket Setting"))
{
    QWidget* panel = ClientArea();
    QGridLayout* grid = NewGrid(panel);
    ComboBox1 = NewSocketTypeBox(panel, QStringLiteral("ComboBox1"));
    tbAddress = new QLineEdit(panel);
    tbAddress->setObjectName(QStringLiteral("tbAddress"));
    tbPort = NewPortEdit(panel, QStringLiteral("tbPort"));
    AddRow(grid, QStringLiteral("Type:"), ComboBox1);
    AddRow(grid, QStringLiteral("Address:"), tbAddress);
    AddRow(grid, QStringLiteral("Port:"), tbPort);
}

void TfrmPortTcpC::UpdateStatusBar(const QString&)
{
    TfrmPort::UpdateStatusBar(Format(QStringLiteral("TCP Client %s:%s"), {tbAddress->text(), tbPort->text()}));
}

void TfrmPortTcpC::LoadSettings()
{
    const TSetting& s = TSetting::Instance();
    tbAddress->setText(s.TcpCsAddress().isEmpty() ? GetLocalIp() : s.TcpCsAddress());
    tbPort->setText(QString::number(s.TcpCsPort()));
    TfrmPort::LoadSettings();
}

void TfrmPortTcpC::OpenAndConnect(bool bOpen)
{
    if (!bOpen) {
        // The socket's disconnect event sets the status.
        if (fCSocket)
            fCSocket->Close();
    } else {
        if (!fCSocket) {
            fCSocket = new TTcpClientSocket(this);
            fCSocket->OnConnecting = [this] { SetStatus(0); };
            fCSocket->OnWrite = [this] { SetStatus(1); };
            fCSocket->OnRead = [this](const QByteArray& aData) {
                DataGrade(edgRxData);
                AddBytesToBuffer(pitReceived, aData);
            };
            fCSocket->OnDisconnect = [this] { SetStatus(-1); };
            fCSocket->OnError = [this](const QString&) {
                FiStatus = -1;
                OpenAndConnect(false);
            };
        }
        fCSocket->Address = tbAddress->text();
        fCSocket->Port = quint16(StrToInt(tbPort->text()));
        fCSocket->Open();
    }
    TfrmPort::OpenAndConnect(bOpen);
}

void TfrmPortTcpC::Send(const QByteArray& aStream)
{
    if (FiStatus != 1)
        throw EMsg(QStringLiteral("Before send, connect a server."), 0xC20100, 0);
    if (!fCSocket)
        return;
    DataGrade(edgTxData);
    fCSocket->SendBuf(aStream);
    AddBytesToBuffer(pitSent, aStream);
}

void TfrmPortTcpC::btOkClick()
{
    TSetting& s = TSetting::Instance();
    s.SetTcpCsAddress(tbAddress->text());
    s.SetTcpCsPort(StrToInt(tbPort->text()));
    UpdateStatusBar(QString());
    TfrmPort::btOkClick();
}

void TfrmPortTcpC::btCancelClick()
{
    const TSetting& s = TSetting::Instance();
    tbAddress->setText(s.TcpCsAddress());
    tbPort->setText(QString::number(s.TcpCsPort()));
    UpdateStatusBar(QString());
}
