/*
 * Builds the TCP client dialog's type, address and port rows on the base class's client area and
 * keeps three copies of the address and port in step: the stored project settings, the transport's
 * Settings that the connection uses, and the two edits. LoadSettings and Cancel copy from the
 * store into the transport and the edits through TakeProjectSettings. OK copies the edits into the
 * transport and the store. OK and Cancel then rebuild the status bar from the transport's
 * settings, not from the edits.
 */
#include "ports/formPortTcpClient.h"

#include "core/Format.h"
#include "core/Settings.h"
#include "core/TextRules.h"
#include "ports/KivIpUtils.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>

TfrmPortTcpC::TfrmPortTcpC(QWidget* aOwner)
    : TfrmPortNet(aOwner, std::make_unique<TTcpClientTransport>(), QStringLiteral("frmPortTcpC"),
                  QStringLiteral("TCP Client Socket Setting"))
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
    // An error on the connection closes the port.
    Transport().OnError = [this](const QString&) { OpenAndConnect(false); };
}

// The passed text is ignored, so the bar shows only what was last loaded or applied with OK, never
// unsaved edits.
void TfrmPortTcpC::UpdateStatusBar(const QString&)
{
    const TTcpClientSettings& settings = Transport().Settings;
    TfrmPort::UpdateStatusBar(Format(QStringLiteral("TCP Client %s:%s"), {settings.Address, settings.Port}));
}

void TfrmPortTcpC::TakeProjectSettings(const QString& aAddress)
{
    TTcpClientSettings& settings = Transport().Settings;
    settings.Address = aAddress;
    // Only the address is passed in; the port always comes from the store, so Cancel also undoes
    // an edited port.
    settings.Port = QString::number(TSetting::Instance().TcpCsPort());
    tbAddress->setText(settings.Address);
    tbPort->setText(settings.Port);
}

void TfrmPortTcpC::LoadSettings()
{
    const QString address = TSetting::Instance().TcpCsAddress();
    // An empty stored address falls back to GetLocalIp(); only loading does this.
    TakeProjectSettings(address.isEmpty() ? GetLocalIp() : address);
    TfrmPort::LoadSettings();
}

void TfrmPortTcpC::btOkClick()
{
    TTcpClientSettings& settings = Transport().Settings;
    settings.Address = tbAddress->text();
    settings.Port = tbPort->text();
    TSetting& s = TSetting::Instance();
    s.SetTcpCsAddress(settings.Address);
    // The transport keeps the port text as typed; only the store takes its integer value.
    s.SetTcpCsPort(StrToInt(settings.Port));
    UpdateStatusBar(QString());
    // The base OK runs last, after the transport and the store already hold the new values.
    TfrmPort::btOkClick();
}

void TfrmPortTcpC::btCancelClick()
{
    // The stored address as it is: no local address is filled in here.
    TakeProjectSettings(TSetting::Instance().TcpCsAddress());
    UpdateStatusBar(QString());
}
