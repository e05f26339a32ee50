#pragma once
// The TCP loop port kind's dialog, "TCP Loop", in front of its transport
// (ports/TcpLoopTransport.h).
#include "ports/PortKinds.h"
#include "ports/TcpLoopTransport.h"
#include "ports/formPortNet.h"

class QComboBox;
class QLineEdit;
class QListWidget;

class TfrmPortTcpLoop : public TfrmPortNet, public TPortKindClass<epkTcpLoop> {
    Q_OBJECT

public:
    explicit TfrmPortTcpLoop(QWidget* aOwner = nullptr);

    // Makes the kind creatable through CreatePortForm.
    static void Register()
    {
        SetPortFormFactory(Kind, [](QWidget* aOwner) -> TfrmPort* { return new TfrmPortTcpLoop(aOwner); });
    }

    // "TCP Server %s=%d; Client %s:%s" with the server port as given, the
    // open server connections and the remote server's address and port;
    // then "; %d bytes dropped without client" ("byte" for one) once the remote server's
    // bytes were dropped for want of a local client.
    void UpdateStatusBar(const QString& aText) override;
    void LoadSettings() override;

    TTcpLoopTransport& Transport() const { return static_cast<TTcpLoopTransport&>(TfrmPort::Transport()); }
    EPortStatus ServerStatus() const { return Transport().ServerStatus(); }
    EPortStatus ClientStatus() const { return Transport().ClientStatus(); }
    int OpenServerConnections() const { return Transport().OpenServerConnections(); }

    QComboBox* cboServerType = nullptr;
    QLineEdit* tbServerPort = nullptr;
    QListWidget* lbServerAddresses = nullptr;
    QComboBox* cboClientType = nullptr;
    QLineEdit* tbClientAddress = nullptr;
    QLineEdit* tbClientPort = nullptr;

protected:
    void btOkClick() override;
    void btCancelClick() override;

private:
    // The edits into the transport's settings.
    void TakeEdits();
    // The project's settings into the transport's, then into the edits.
    void TakeProjectSettings(const QString& aClientAddress);
};
