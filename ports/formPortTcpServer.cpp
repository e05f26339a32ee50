/*
 * Builds the TCP server dialog with a type box, a listening port edit and a list of local
 * addresses, and keeps the port in three places in step: the stored port setting, the transport's
 * Settings.Port text and the edit. LoadSettings and Cancel copy from the store into the transport
 * and the edit. OK copies the edit into the transport and the store, then refreshes the status
 * bar, which reads only the transport.
 */
#include "ports/formPortTcpServer.h"

#include "core/Format.h"
#include "core/Settings.h"
#include "core/TextRules.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>

TfrmPortTcpS::TfrmPortTcpS(QWidget* aOwner)
    : TfrmPortNet(aOwner, std::make_unique<TTcpServerTransport>(), QStringLiteral("frmPortTcpS"),
                  QStringLiteral("TCP Server Socket Setting"))
{
    QWidget* panel = ClientArea();
    QGridLayout* grid = NewGrid(panel);
    ComboBox1 = NewSocketTypeBox(panel, QStringLiteral("ComboBox1"));
    tbPort = NewPortEdit(panel, QStringLiteral("tbPort"));
    lbAddresses = NewAddressList(panel, QStringLiteral("lbAddresses"), false);
    AddRow(grid, QStringLiteral("Type:"), ComboBox1);
    AddRow(grid, QStringLiteral("Port:"), tbPort);
    AddRow(grid, QStringLiteral("Address:"), lbAddresses);
    // An error on any client's connection closes the whole server.
    Transport().OnError = [this](const QString&) { OpenAndConnect(false); };
}

void TfrmPortTcpS::UpdateStatusBar(const QString&)
{
    // E.g. port 2000 with three connected clients gives "TCP Server: 2000=3"; the count is read at
    // each refresh, so it is only as current as the last call.
    TfrmPort::UpdateStatusBar(
        Format(QStringLiteral("TCP Server: %s=%d"), {Transport().Settings.Port, Transport().OpenConnections()}));
}

void TfrmPortTcpS::TakeProjectSettings()
{
    Transport().Settings.Port = QString::number(TSetting::Instance().TcpSsPort());
    tbPort->setText(Transport().Settings.Port);
}

void TfrmPortTcpS::LoadSettings()
{
    // The address list is refilled before the port is taken over, on every load.
    ShowLocalAddresses(lbAddresses);
    TakeProjectSettings();
    TfrmPort::LoadSettings();
}

void TfrmPortTcpS::btOkClick()
{
    Transport().Settings.Port = tbPort->text();
    // The transport keeps the port text as typed; only the store takes its integer value.
    TSetting::Instance().SetTcpSsPort(StrToInt(Transport().Settings.Port));
    UpdateStatusBar(QString());
    TfrmPort::btOkClick();
}

void TfrmPortTcpS::btCancelClick()
{
    TakeProjectSettings();
    UpdateStatusBar(QString());
}
