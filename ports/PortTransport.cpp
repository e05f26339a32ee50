#include "ports/PortTransport.h"

TPortTransport::TPortTransport(QObject* aParent) : QObject(aParent) {}

bool TPortTransport::Received(QByteArray& msData)
{
    return PortDataItems::MoveItems(*fBuffer, msData);
}

int TPortTransport::ReceiveBufferSize() const
{
    return int(fBuffer->size());
}

void TPortTransport::AddBytesToBuffer(EPortItemTag aTag, const QByteArray& aData)
{
    PortDataItems::AppendBytes(*fBuffer, aTag, aData);
}

void TPortTransport::AddTextToBuffer(EPortItemTag aTag, const QString& aText)
{
    PortDataItems::AppendText(*fBuffer, aTag, aText);
}

void TPortTransport::SetStatus(EPortStatus aStatus)
{
    fStatus = aStatus;
    if (OnStatusChanged)
        OnStatusChanged();
}

void TPortTransport::DataGrade(EDataGrade aSignal)
{
    if (OnDataGrade)
        OnDataGrade(aSignal);
}

void TPortTransport::DescriptionChanged()
{
    if (OnDescriptionChanged)
        OnDescriptionChanged();
}
