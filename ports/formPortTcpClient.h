#pragma once
// The TCP client port kind's dialog, "TCP Client Socket Setting", in front
// of its transport (ports/TcpClientTransport.h).
#include "ports/PortKinds.h"
#include "ports/TcpClientTransport.h"
#include "ports/formPortNet.h"

class QComboBox;
class QLineEdit;

class TfrmPortTcpC : public TfrmPortNet, public TPortKindClass<epkTcpClient> {
    Q_OBJECT

public:
    explicit TfrmPortTcpC(QWidget* aOwner = nullptr);

    // Makes the kind creatable through CreatePortForm.
    static void Register()
    {
        SetPortFormFactory(Kind, [](QWidget* aOwner) -> TfrmPort* { return new TfrmPortTcpC(aOwner); });
    }

    // "TCP Client %s:%s" with the address and the port as given.
    void UpdateStatusBar(const QString& aText) override;
    void LoadSettings() override;

    TTcpClientTransport& Transport() const { return static_cast<TTcpClientTransport&>(TfrmPort::Transport()); }
    // Null until the first opening; kept until the form goes.
    TTcpClientSocket* CSocket() const { return Transport().Socket(); }

    QComboBox* ComboBox1 = nullptr;
    QLineEdit* tbAddress = nullptr;
    QLineEdit* tbPort = nullptr;

protected:
    void btOkClick() override;
    void btCancelClick() override;

private:
    // The project's settings into the transport's, then into the edits.
    void TakeProjectSettings(const QString& aAddress);
};
