#pragma once
// The TCP server port kind's dialog, "TCP Server Socket Setting", in front
// of its transport (ports/TcpServerTransport.h).
#include "ports/PortKinds.h"
#include "ports/TcpServerTransport.h"
#include "ports/formPortNet.h"

class QComboBox;
class QLineEdit;
class QListWidget;

class TfrmPortTcpS : public TfrmPortNet, public TPortKindClass<epkTcpServer> {
    Q_OBJECT

public:
    explicit TfrmPortTcpS(QWidget* aOwner = nullptr);

    // Makes the kind creatable through CreatePortForm.
    static void Register()
    {
        SetPortFormFactory(Kind, [](QWidget* aOwner) -> TfrmPort* { return new TfrmPortTcpS(aOwner); });
    }

    // "TCP Server: %s=%d" with the port as given and the open connections.
    void UpdateStatusBar(const QString& aText) override;
    void LoadSettings() override;

    TTcpServerTransport& Transport() const { return static_cast<TTcpServerTransport&>(TfrmPort::Transport()); }
    int OpenConnections() const { return Transport().OpenConnections(); }
    // Null until the first opening; kept until the form goes.
    TTcpServerSocket* SSocket() const { return Transport().Socket(); }

    QComboBox* ComboBox1 = nullptr;
    QLineEdit* tbPort = nullptr;
    QListWidget* lbAddresses = nullptr;

protected:
    void btOkClick() override;
    void btCancelClick() override;

private:
    // The project's settings into the transport's, then into the edit.
    void TakeProjectSettings();
};
