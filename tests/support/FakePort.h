#pragma once
// A port kind without a connection, for tests of everything that drives a
// port form: data is pushed in by the test, sends are recorded, the status
// and the answers to instructions are scripted.
#include "ports/formPort.h"

#include <QHash>
#include <QList>

class TFakePort : public TfrmPort {
    Q_OBJECT

public:
    explicit TFakePort(QWidget* aOwner = nullptr);

    // Bytes arriving from the peer: received items, then the Rx signal.
    void Receive(const QByteArray& aBytes);
    // A comment the kind writes between the data (as the UDP kind does).
    void Comment(const QString& aText);
    // Sets the status without opening or closing.
    void SetStatus(int aStatus);
    QByteArray Buffer() const;

    // Status that OpenAndConnect(true) reaches (1 open, 0 waiting).
    int OpenStatus = 1;
    // ExecuteInstruction answers from here; unlisted instructions give 0.
    QHash<QString, int> InstructionResults;
    QStringList Instructions;   // every instruction executed, in order
    QList<QByteArray> Sent;     // every Send, in order

    void UpdateStatusBar(const QString& aText) override;
    EInstructionResult ExecuteInstruction(const QString& aInstruction) override;
    void Send(const QByteArray& aStream) override;
};
