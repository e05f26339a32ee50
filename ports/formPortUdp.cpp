#include "ports/formPortUdp.h"

#include "core/AnsiCodec.h"
#include "core/DataUtils.h"
#include "core/Dialogs.h"
#include "core/EscTaggedString.h"
#include "core/Format.h"
#include "core/MsgExceptions.h"
#include "core/MsgUtils.h"
#include "core/Settings.h"
#include "core/TextRules.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

enum ESourceInfo { esiAlways = 0, esiIfDifferent = 1, esiNever = 2 };

} // namespace

TfrmPortUdp::TfrmPortUdp(QWidget* aOwner)
    : TfrmPortNet(aOwner, QStringLiteral("frmPortUdp"), QStringLiteral("UDP Socket Setting"))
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
    for (int i = 0; i < 3; ++i) {
        auto* button = new QRadioButton(sourceItems[i], rgShowDatagramSource);
        fSourceButtons->addButton(button, i);
        sourceLayout->addWidget(button);
    }
    SetSourceInfoIndex(esiAlways);
    grid->addWidget(rgShowDatagramSource, 3, 0, 1, 2);

    auto* tags = new QGroupBox(QStringLiteral("Monitor datagram formatting"), panel);
    auto* tagGrid = new QGridLayout(tags);
    tbTagAfterTx = new QLineEdit(QStringLiteral("\\0A"), tags);
    tbTagAfterTx->setObjectName(QStringLiteral("tbTagAfterTx"));
    tbTagAfterRx = new QLineEdit(QStringLiteral("\\0A"), tags);
    tbTagAfterRx->setObjectName(QStringLiteral("tbTagAfterRx"));
    AddRow(tagGrid, QStringLiteral("After Tx:"), tbTagAfterTx);
    AddRow(tagGrid, QStringLiteral("After Rx:"), tbTagAfterRx);
    grid->addWidget(tags, 4, 0, 1, 2);
}

int TfrmPortUdp::SourceInfoIndex() const
{
    return fSourceButtons->checkedId();
}

void TfrmPortUdp::SetSourceInfoIndex(int aIndex)
{
    if (QAbstractButton* button = fSourceButtons->button(aIndex)) {
        button->setChecked(true);
        return;
    }
    // Out of range: no item selected.
    if (QAbstractButton* checked = fSourceButtons->checkedButton()) {
        fSourceButtons->setExclusive(false);
        checked->setChecked(false);
        fSourceButtons->setExclusive(true);
    }
}

QByteArray TfrmPortUdp::TagTextToBytes(const QString& aText)
{
    return StrToBytes(TEscTaggedString::Transform(StrToAnsiByteStr(aText)));
}

void TfrmPortUdp::UpdateStatusBar(const QString&)
{
    TfrmPort::UpdateStatusBar(
        Format(QStringLiteral("UDP %s:%d, %d"), {fsTargetIp, int(fwTargetPort), int(fwListeningPort)}));
}

void TfrmPortUdp::LoadSettings()
{
    const TSetting& s = TSetting::Instance();
    fsTargetIp = s.UdpTargetAddress();
    fwTargetPort = quint16(s.UdpTargetPort());
    fwListeningPort = quint16(s.UdpListeningPort());
    SetSourceInfoIndex(s.UdpSourceInfo());
    fTagAfterTx = TagTextToBytes(s.UdpTagAfterTx());
    fTagAfterRx = TagTextToBytes(s.UdpTagAfterRx());
    tbTargetAddress->setText(fsTargetIp);
    tbTargetPort->setText(QString::number(fwTargetPort));
    tbListeningPort->setText(QString::number(fwListeningPort));
    tbTagAfterTx->setText(s.UdpTagAfterTx());
    tbTagAfterRx->setText(s.UdpTagAfterRx());
    TfrmPort::LoadSettings();
}

void TfrmPortUdp::ReleaseSocket()
{
    if (!fUdp)
        return;
    TUdpSocket* udp = fUdp;
    fUdp = nullptr;
    udp->FOnReceive = nullptr;
    udp->FOnError = nullptr;
    // The port is free at once; the object may be inside its own
    // notification, so it goes later.
    udp->Stop();
    udp->deleteLater();
}

void TfrmPortUdp::OpenAndConnect(bool bOpen)
{
    FiStatus = -1;
    if (!bOpen) {
        ReleaseSocket();
    } else if (!fUdp) {
        auto* udp = new TUdpSocket(this);
        fUdp = udp;
        udp->FOnReceive = [this](const QString& aPeerIp, quint16 aPeerPort, const TUdpBuffer& aBuffer, int aSize) {
            UdpReceive(aPeerIp, aPeerPort, aBuffer, aSize);
        };
        udp->FOnError = [this](const QString& aMessage, int aErrorCode) { UdpError(aMessage, aErrorCode); };
        // A failed start has closed the port through UdpError already.
        if (udp->Start(fwListeningPort) && fUdp == udp)
            FiStatus = 1;
    } else if (fUdp->Socket_IsBound()) {
        // Opened again while open: it still is.
        FiStatus = 1;
    }
    TfrmPort::OpenAndConnect(bOpen);
}

void TfrmPortUdp::Send(const QByteArray& aStream)
{
    if (FiStatus != 1)
        OpenAndConnect(true);
    SendDatagram(aStream);
    AddBytesToBuffer(pitSent, aStream);
    AddBytesToBuffer(pitComment, fTagAfterTx);
}

void TfrmPortUdp::SendDatagram(const QByteArray& aStream)
{
    if (!fUdp) {
        TMsg::Error(QStringLiteral("UDP socket not active!"), 0);
        return;
    }
    if (fUdp->SendData(fsTargetIp, fwTargetPort, aStream.constData(), int(aStream.size())) > 0) {
        DataGrade(edgTxData);
    } else {
        TMsg::Error(QStringLiteral("UDP Data send failed!"), 0);
    }
}

void TfrmPortUdp::UdpReceive(const QString& aPeerIp, quint16 aPeerPort, const TUdpBuffer& aBuffer, int aSize)
{
    if (aSize <= 0)
        return;
    DataGrade(edgRxData);
    bool showSource = false;
    switch (SourceInfoIndex()) {
    case esiAlways:
        showSource = true;
        break;
    case esiIfDifferent:
        showSource = aPeerIp != fsTargetIp || aPeerPort != fwTargetPort;
        break;
    case esiNever:
        break;
    default:
        throw EMsg(0xB90300, 0);
    }
    if (showSource)
        AddTextToBuffer(pitComment, Format(QStringLiteral("{%s:%d}"), {aPeerIp, int(aPeerPort)}));
    AddBytesToBuffer(pitReceived, QByteArray::fromRawData(aBuffer.data(), aSize));
    AddBytesToBuffer(pitComment, fTagAfterRx);
}

void TfrmPortUdp::UdpError(const QString& aMessage, int aErrorCode)
{
    if (aErrorCode == 10054) {
        // Nothing listens on the target port; the port stays open.
        MessageDlg(Format(QStringLiteral("UDP destination not reached. (%d)"), {aErrorCode}), mtWarning, mbOK);
        return;
    }
    OpenAndConnect(false);
    MessageDlg(Format(QStringLiteral("UDP %s (%d)"), {aMessage, aErrorCode}), mtError, mbOK);
}

void TfrmPortUdp::btOkClick()
{
    // Each value is taken over in turn: a conversion error stops there and
    // leaves the dialog open.
    fsTargetIp = tbTargetAddress->text();
    fwTargetPort = quint16(StrToInt(tbTargetPort->text()));
    fwListeningPort = quint16(StrToInt(tbListeningPort->text()));
    fTagAfterTx = TagTextToBytes(tbTagAfterTx->text());
    fTagAfterRx = TagTextToBytes(tbTagAfterRx->text());
    TSetting& s = TSetting::Instance();
    s.SetUdpTargetAddress(fsTargetIp);
    s.SetUdpTargetPort(fwTargetPort);
    s.SetUdpListeningPort(fwListeningPort);
    s.SetUdpSourceInfo(SourceInfoIndex());
    s.SetUdpTagAfterTx(tbTagAfterTx->text());
    s.SetUdpTagAfterRx(tbTagAfterRx->text());
    UpdateStatusBar(QString());
    TfrmPort::btOkClick();
}

void TfrmPortUdp::btCancelClick()
{
    const TSetting& s = TSetting::Instance();
    tbTargetAddress->setText(fsTargetIp);
    tbTargetPort->setText(QString::number(fwTargetPort));
    tbListeningPort->setText(QString::number(fwListeningPort));
    SetSourceInfoIndex(s.UdpSourceInfo());
    tbTagAfterTx->setText(s.UdpTagAfterTx());
    tbTagAfterRx->setText(s.UdpTagAfterRx());
    UpdateStatusBar(QString());
}
