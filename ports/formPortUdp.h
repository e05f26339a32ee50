#pragma once
// The UDP port kind's dialog, "UDP Socket Setting", in front of its
// transport (ports/UdpTransport.h); it shows the socket's errors.
#include "ports/PortKinds.h"
#include "ports/UdpTransport.h"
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

    // "UDP %s:%d, %d" with the target address and port and the listening port.
    void UpdateStatusBar(const QString& aText) override;
    void LoadSettings() override;
    // Opens a port that is not open first.
    void Send(const QByteArray& aStream) override;

    // A tag text as typed: ANSI, escape tags expanded, one byte per
    // character. Raises the conversions' errors.
    static QByteArray TagTextToBytes(const QString& aText);

    // The radio group's index: 0 Always, 1 If different from target,
    // 2 Never, -1 none.
    int SourceInfoIndex() const;
    void SetSourceInfoIndex(int aIndex);

    TUdpTransport& Transport() const { return static_cast<TUdpTransport&>(TfrmPort::Transport()); }
    // The socket while the port is open.
    TUdpSocket* Udp() const { return Transport().Udp(); }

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
    // Nothing listening on the target port only warns; every other error
    // closes the port and shows the error.
    void UdpError(const QString& aMessage, int aErrorCode);

    QButtonGroup* fSourceButtons = nullptr;
};
