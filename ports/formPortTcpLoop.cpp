/*
 * Builds the TCP loop dialog as two group boxes: a server side with type, listening port and local
 * address list, and a client side with type, remote address and port. The edits are kept in step
 * with the transport's TTcpLoopSettings and the stored project settings. The constructor and OK
 * copy the edits into the transport through TakeEdits, while LoadSettings and Cancel copy the
 * store into the transport and the edits through TakeProjectSettings. OK also writes both ports
 * and the client address to the store before the base OK runs. The status bar reads the
 * transport's settings, its live connection count and its two drop counters.
 */
#include "ports/formPortTcpLoop.h"

#include "core/Format.h"
#include "core/Settings.h"
#include "core/TextRules.h"
#include "ports/KivIpUtils.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

TfrmPortTcpLoop::TfrmPortTcpLoop(QWidget* aOwner)
    : TfrmPortNet(aOwner, std::make_unique<TTcpLoopTransport>(), QStringLiteral("frmPortTcpLoop"),
                  QStringLiteral("TCP Loop"))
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

    // Without this the transport would hold empty settings until LoadSettings or OK; here it takes
    // the edits' initial values, port 100 on both sides and client address 127.0.0.1.
    TakeEdits();
    // An error on either side closes the loop.
    Transport().OnError = [this](const QString&) { OpenAndConnect(false); };
}

void TfrmPortTcpLoop::UpdateStatusBar(const QString&)
{
    const TTcpLoopSettings& settings = Transport().Settings;
    QString text = Format(QStringLiteral("TCP Server %s=%d; Client %s:%s"),
                          {settings.Server.Port, Transport().OpenServerConnections(), settings.Client.Address,
                           settings.Client.Port});
    // Both drop counters go through ByteCountNote, the client-side note before the server-side
    // one.
    text += ByteCountNote(Transport().DroppedWithoutClient(), QLatin1StringView("dropped without client"));
    text += ByteCountNote(Transport().DroppedWithoutServer(), QLatin1StringView("dropped without server"));
    TfrmPort::UpdateStatusBar(text);
}

void TfrmPortTcpLoop::TakeProjectSettings(const QString& aClientAddress)
{
    const TSetting& s = TSetting::Instance();
    TTcpLoopSettings& settings = Transport().Settings;
    // Only the client address is passed in; both ports always come from the store, so Cancel also
    // undoes edited ports.
    settings.Server.Port = QString::number(s.TcpLoopServerPort());
    settings.Client.Port = QString::number(s.TcpLoopClientPort());
    settings.Client.Address = aClientAddress;
    tbServerPort->setText(settings.Server.Port);
    tbClientPort->setText(settings.Client.Port);
    tbClientAddress->setText(settings.Client.Address);
}

void TfrmPortTcpLoop::LoadSettings()
{
    // Both type boxes return to their first entry on every load; OK and Cancel leave them as
    // chosen.
    cboServerType->setCurrentIndex(0);
    cboClientType->setCurrentIndex(0);
    const QString address = TSetting::Instance().TcpLoopClientAddr();
    TakeProjectSettings(address.isEmpty() ? GetLocalIp() : address);
    // The server's address list is refilled on each load only, not on OK or Cancel.
    ShowLocalAddresses(lbServerAddresses);
    TfrmPort::LoadSettings();
}

void TfrmPortTcpLoop::TakeEdits()
{
    TTcpLoopSettings& settings = Transport().Settings;
    settings.Server.Port = tbServerPort->text();
    settings.Client.Port = tbClientPort->text();
    settings.Client.Address = tbClientAddress->text();
}

void TfrmPortTcpLoop::btOkClick()
{
    // TakeEdits runs first, so the store is written from the transport's copy of the edits.
    TakeEdits();
    const TTcpLoopSettings& settings = Transport().Settings;
    TSetting& s = TSetting::Instance();
    s.SetTcpLoopServerPort(StrToInt(settings.Server.Port));
    s.SetTcpLoopClientPort(StrToInt(settings.Client.Port));
    s.SetTcpLoopClientAddr(settings.Client.Address);
    UpdateStatusBar(QString());
    TfrmPort::btOkClick();
}

void TfrmPortTcpLoop::btCancelClick()
{
    // The stored address as it is: no local address is filled in here.
    TakeProjectSettings(TSetting::Instance().TcpLoopClientAddr());
    UpdateStatusBar(QString());
}
