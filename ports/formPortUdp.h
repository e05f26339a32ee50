#pragma once
// The UDP port kind: opening binds a socket to the listening port; each
// send goes out as one datagram to the target; every datagram that arrives
// is recorded as received items, optionally preceded by its source as a
// comment and followed by the after-Rx comment; sent datagrams are followed
// by the after-Tx comment.
#include "ports/PortKinds.h"
#include "ports/UdpSocket.h"
#include "ports/formPortNet.h"

class QButtonGroup;
class QGroupBox;
class QLineEdit;

class TfrmPortUdp : public TfrmPortNet, public TPortKindClass<epkUdp> {
    Q_OBJECT

public:
    explicit TfrmPortUdp(QWidget* aOwner = nullptr);

    // Makes the kind creatable through CreatePortForm.
    static void Register()
    {
        SetPortFormFactory(Kind, [](QWidget* aOwner) -> TfrmPort* { return new TfrmPortUdp(aOwner); });
    }

    void UpdateStatusBar(const QString& aText) override;
    void LoadSettings() override;
    void OpenAndConnect(bool bOpen) override;
    void Send(const QByteArray& aStream) override;

    // A tag text as typed: ANSI, escape tags expanded, one byte per
    // character. Raises the conversions' errors.
    static QByteArray TagTextToBytes(const QString& aText);

    // The radio group's index: 0 Always, 1 If different from target,
    // 2 Never, -1 none.
    int SourceInfoIndex() const;
    void SetSourceInfoIndex(int aIndex);

    // The socket while the port is open.
    TUdpSocket* Udp() const { return fUdp; }

    QLineEdit* tbTargetAddress = nullptr;
    QLineEdit* tbTargetPort = nullptr;
    QLineEdit* tbListeningPort = nullptr;
    QGroupBox* rgShowDatagramSource = nullptr;
    QLineEdit* tbTagAfterTx = nullptr;
    QLineEdit* tbTagAfterRx = nullptr;

protected:
    void btOkClick() override;
    void btCancelClick() override;

private:
    void SendDatagram(const QByteArray& aStream);
    void UdpReceive(const QString& aPeerIp, quint16 aPeerPort, const TUdpBuffer& aBuffer, int aSize);
    void UdpError(const QString& aMessage, int aErrorCode);
    void ReleaseSocket();

    QButtonGroup* fSourceButtons = nullptr;
    TUdpSocket* fUdp = nullptr;
    QString fsTargetIp;
    quint16 fwTargetPort = 0;
    quint16 fwListeningPort = 0;
    QByteArray fTagAfterTx;
    QByteArray fTagAfterRx;
};
