/*
 * Gives a port form a transport with no connection, so tests can drive it directly. The fake
 * transport's Open takes whatever status the test left in OpenStatus. Received bytes, comments and
 * sends go straight into the form's item buffer. Sends and instructions are recorded in lists the
 * test reads, and the status bar always shows FAKE.
 */
#include "support/FakePort.h"

namespace {

// Opens to the status the port form scripts; sends are the form's.
class TFakeTransport final : public TPortTransport {
public:
    // Keeps a reference rather than a copy, so a test can change OpenStatus at any time before
    // Open reads it.
    explicit TFakeTransport(const int& aOpenStatus) : fOpenStatus(aOpenStatus) {}

    QString Open() override
    {
        fStatus = EPortStatus(fOpenStatus);
        return QString();
    }
    void Close() override { fStatus = psClosed; }
    void Send(const QByteArray&) override {}

    void SetStatus(EPortStatus aStatus) { fStatus = aStatus; }
    QByteArray Buffer() const { return PendingItems(); }

private:
    const int& fOpenStatus;
};

TFakeTransport& FakeTransport(const TfrmPort& aPort)
{
    // The cast holds because the constructor always installs a TFakeTransport.
    return static_cast<TFakeTransport&>(aPort.Transport());
}

} // namespace

TFakePort::TFakePort(QWidget* aOwner) : TfrmPort(aOwner, std::make_unique<TFakeTransport>(OpenStatus))
{
    setObjectName(QStringLiteral("frmPortFake"));
    setWindowTitle(QStringLiteral("Fake Port"));
}

void TFakePort::Receive(const QByteArray& aBytes)
{
    AddBytesToBuffer(pitReceived, aBytes);
    if (FOnDataGrade)
        FOnDataGrade(this, edgRxData);
}

void TFakePort::Comment(const QString& aText)
{
    AddTextToBuffer(pitComment, aText);
}

void TFakePort::SetStatus(int aStatus)
{
    FakeTransport(*this).SetStatus(EPortStatus(aStatus));
}

QByteArray TFakePort::Buffer() const
{
    return FakeTransport(*this).Buffer();
}

void TFakePort::UpdateStatusBar(const QString&)
{
    TfrmPort::UpdateStatusBar(QStringLiteral("FAKE"));
}

EInstructionResult TFakePort::ExecuteInstruction(const QString& aInstruction)
{
    Instructions.append(aInstruction);
    // Records every instruction first; any instruction not listed in InstructionResults answers
    // irUnknown.
    return EInstructionResult(InstructionResults.value(aInstruction, irUnknown));
}

void TFakePort::Send(const QByteArray& aStream)
{
    Sent.append(aStream);
    // Sent bytes reach only the buffer and the Sent list, never the transport.
    AddBytesToBuffer(pitSent, aStream);
    if (FOnDataGrade)
        FOnDataGrade(this, edgTxData);
}
