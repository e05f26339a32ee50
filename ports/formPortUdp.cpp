/*
 * Builds the UDP dialog: target address and port, listening port, a three-way radio group for
 * showing datagram sources, and two tag texts for the monitor's formatting after Tx and Rx. Values
 * move between the stored settings, the transport's TUdpSettings and the controls. LoadSettings
 * copies store to transport and controls, and OK copies controls to transport and store. Cancel
 * restores the address and ports from the transport and the source choice and tags from the store.
 * Tags stay typed text in the store and the edits but are held as converted bytes in the
 * transport. Socket errors reach UdpError through the transport's OnError.
 */
#include "ports/formPortUdp.h"

#include "core/AnsiCodec.h"
#include "core/DataUtils.h"
#include "core/Dialogs.h"
#include "core/EscTaggedString.h"
#include "core/Format.h"
#include "core/Settings.h"
#include "core/TextRules.h"
#include "widgets/KivEditCsc.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

TfrmPortUdp::TfrmPortUdp(QWidget* aOwner)
    : TfrmPortNet(aOwner, std::make_unique<TUdpTransport>(), QStringLiteral("frmPortUdp"),
                  QStringLiteral("UDP Socket Setting"))
{
    QWidget* panel = ClientArea();
    QGridLayout* grid = NewGrid(panel);
    tbTargetAddress = new QLineEdit(QStringLiteral("888.888.888.888"), panel);
    tbTargetAddress->setObjectName(QStringLiteral("tbTargetAddress"));
    tbTargetPort = NewPortEdit(panel, QStringLiteral("tbTargetPort"));
    tbListeningPort = NewPortEdit(panel, QStringLiteral("tbListeningPort"));
    AddRow(grid, QStringLiteral("Destination Address:"), tbTargetAddress);
    AddRow(grid, QStringLiteral("Destination Port:"), tbTargetPort);
    AddRow(grid, QStringLiteral("Listening Port:"), tbListeningPort);

    rgShowDatagramSource = new QGroupBox(QStringLiteral("Show datagram source in Monitor "), panel);
    rgShowDatagramSource->setObjectName(QStringLiteral("rgShowDatagramSource"));
    auto* sourceLayout = new QVBoxLayout(rgShowDatagramSource);
    fSourceButtons = new QButtonGroup(this);
    const QString sourceItems[] = {QStringLiteral("Always"), QStringLiteral("If different from target"),
                                   QStringLiteral("Never")};
    // The button ids 0..2 are the indexes that SourceInfoIndex returns and SetSourceInfoIndex
    // takes; the loop count must match sourceItems.
    for (int i = 0; i < 3; ++i) {
        auto* button = new QRadioButton(sourceItems[i], rgShowDatagramSource);
        fSourceButtons->addButton(button, i);
        sourceLayout->addWidget(button);
    }
    // Always is checked until LoadSettings applies the stored choice.
    SetSourceInfoIndex(esiAlways);
    grid->addWidget(rgShowDatagramSource, 3, 0, 1, 2);

    auto* tags = new QGroupBox(QStringLiteral("Monitor datagram formatting"), panel);
    auto* tagGrid = new QGridLayout(tags);
    tbTagAfterTx = new QLineEdit(QStringLiteral("\\0A"), tags);
    tbTagAfterTx->setObjectName(QStringLiteral("tbTagAfterTx"));
    tbTagAfterRx = new QLineEdit(QStringLiteral("\\0A"), tags);
    tbTagAfterRx->setObjectName(QStringLiteral("tbTagAfterRx"));
    KeepAnyLength(tbTagAfterTx);
    KeepAnyLength(tbTagAfterRx);
    AddRow(tagGrid, QStringLiteral("After Tx:"), tbTagAfterTx);
    AddRow(tagGrid, QStringLiteral("After Rx:"), tbTagAfterRx);
    grid->addWidget(tags, 4, 0, 1, 2);

    // Unlike the other port kinds, this handler also gets the error code, which UdpError uses to
    // tell a warning from a closing error.
    Transport().OnError = [this](const QString& aMessage, int aErrorCode) { UdpError(aMessage, aErrorCode); };
}

int TfrmPortUdp::SourceInfoIndex() const
{
    // checkedId is -1 when no button is checked, e.g. after SetSourceInfoIndex(5).
    return fSourceButtons->checkedId();
}

void TfrmPortUdp::SetSourceInfoIndex(int aIndex)
{
    // button() gives null for an id never added, so any index outside 0..2 falls through to the
    // clearing below.
    if (QAbstractButton* button = fSourceButtons->button(aIndex)) {
        button->setChecked(true);
        return;
    }
    // Out of range: no item selected.
    if (QAbstractButton* checked = fSourceButtons->checkedButton()) {
        // An exclusive group will not let its checked button be unchecked, so exclusivity is
        // dropped just long enough to clear it.
        fSourceButtons->setExclusive(false);
        checked->setChecked(false);
        fSourceButtons->setExclusive(true);
    }
}

QByteArray TfrmPortUdp::TagTextToBytes(const QString& aText)
{
    // Order matters: the text becomes ANSI bytes first, escape tags are expanded on that byte
    // string, and StrToBytes then builds the byte array from the result.
    return StrToBytes(TEscTaggedString::Transform(StrToAnsiByteStr(aText)));
}

void TfrmPortUdp::UpdateStatusBar(const QString&)
{
    const TUdpSettings& settings = Transport().Settings;
    TfrmPort::UpdateStatusBar(Format(QStringLiteral("UDP %s:%d, %d"),
                                     {settings.TargetIp, int(settings.TargetPort), int(settings.ListeningPort)}));
}

void TfrmPortUdp::LoadSettings()
{
    const TSetting& s = TSetting::Instance();
    TUdpSettings& settings = Transport().Settings;
    settings.TargetIp = s.UdpTargetAddress();
    // Stored values are narrowed to quint16, so only 0..65535 survives unchanged; e.g. 65536
    // becomes 0.
    settings.TargetPort = quint16(s.UdpTargetPort());
    settings.ListeningPort = quint16(s.UdpListeningPort());
    settings.SourceInfo = s.UdpSourceInfo();
    SetSourceInfoIndex(settings.SourceInfo);
    // The transport gets converted bytes while the edits below get the stored text, so the dialog
    // shows tags as typed.
    settings.TagAfterTx = TagTextToBytes(s.UdpTagAfterTx());
    settings.TagAfterRx = TagTextToBytes(s.UdpTagAfterRx());
    tbTargetAddress->setText(settings.TargetIp);
    tbTargetPort->setText(QString::number(settings.TargetPort));
    tbListeningPort->setText(QString::number(settings.ListeningPort));
    tbTagAfterTx->setText(s.UdpTagAfterTx());
    tbTagAfterRx->setText(s.UdpTagAfterRx());
    TfrmPort::LoadSettings();
}

void TfrmPortUdp::Send(const QByteArray& aStream)
{
    // Any status other than psOpen leads to an open attempt before the base Send runs.
    if (Status() != psOpen)
        OpenAndConnect(true);
    TfrmPort::Send(aStream);
}

void TfrmPortUdp::UdpError(const QString& aMessage, int aErrorCode)
{
    // Only wseConnReset is a warning; its message text is not shown, only the code.
    if (aErrorCode == wseConnReset) {
        // Nothing listens on the target port; the port stays open.
        MessageDlg(Format(QStringLiteral("UDP destination not reached. (%d)"), {aErrorCode}), mtWarning, mbOK);
        return;
    }
    // The port is closed before the modal error box appears, so it is already closed while the
    // message is up.
    OpenAndConnect(false);
    MessageDlg(Format(QStringLiteral("UDP %s (%d)"), {aMessage, aErrorCode}), mtError, mbOK);
}

void TfrmPortUdp::btOkClick()
{
    // Each value is taken over in turn: a conversion error stops there and
    // leaves the dialog open.
    TUdpSettings& settings = Transport().Settings;
    settings.TargetIp = tbTargetAddress->text();
    // Narrowed to quint16 as in LoadSettings.
    settings.TargetPort = quint16(StrToInt(tbTargetPort->text()));
    settings.ListeningPort = quint16(StrToInt(tbListeningPort->text()));
    settings.TagAfterTx = TagTextToBytes(tbTagAfterTx->text());
    settings.TagAfterRx = TagTextToBytes(tbTagAfterRx->text());
    settings.SourceInfo = SourceInfoIndex();
    TSetting& s = TSetting::Instance();
    s.SetUdpTargetAddress(settings.TargetIp);
    s.SetUdpTargetPort(settings.TargetPort);
    s.SetUdpListeningPort(settings.ListeningPort);
    s.SetUdpSourceInfo(settings.SourceInfo);
    // The store keeps the tag texts as typed, not the converted bytes, so LoadSettings converts
    // them again.
    s.SetUdpTagAfterTx(tbTagAfterTx->text());
    s.SetUdpTagAfterRx(tbTagAfterRx->text());
    UpdateStatusBar(QString());
    TfrmPort::btOkClick();
}

void TfrmPortUdp::btCancelClick()
{
    const TSetting& s = TSetting::Instance();
    TUdpSettings& settings = Transport().Settings;
    // The address and ports come back from the transport, but the source choice and tags from the
    // store; the transport's tag bytes stay as they were.
    tbTargetAddress->setText(settings.TargetIp);
    tbTargetPort->setText(QString::number(settings.TargetPort));
    tbListeningPort->setText(QString::number(settings.ListeningPort));
    settings.SourceInfo = s.UdpSourceInfo();
    SetSourceInfoIndex(settings.SourceInfo);
    tbTagAfterTx->setText(s.UdpTagAfterTx());
    tbTagAfterRx->setText(s.UdpTagAfterRx());
    UpdateStatusBar(QString());
}
