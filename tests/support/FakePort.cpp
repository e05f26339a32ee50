#include "support/FakePort.h"

TFakePort::TFakePort(QWidget* aOwner) : TfrmPort(aOwner)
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

void TFakePort::UpdateStatusBar(const QString&)
{
    TfrmPort::UpdateStatusBar(QStringLiteral("FAKE"));
}

int TFakePort::ExecuteInstruction(const QString& aInstruction)
{
    Instructions.append(aInstruction);
    return InstructionResults.value(aInstruction, 0);
}

void TFakePort::OpenAndConnect(bool bOpen)
{
    FiStatus = bOpen ? OpenStatus : -1;
    TfrmPort::OpenAndConnect(bOpen);
}

void TFakePort::Send(const QByteArray& aStream)
{
    Sent.append(aStream);
    AddBytesToBuffer(pitSent, aStream);
    if (FOnDataGrade)
        FOnDataGrade(this, edgTxData);
}

bool TFakePort::Received(QByteArray& msData)
{
    ++ReceivedCalls;
    return PortDataItems::MoveItems(fmsBuffer, msData);
}

int TFakePort::ReceiveBufferSize()
{
    return int(fmsBuffer.size());
}
