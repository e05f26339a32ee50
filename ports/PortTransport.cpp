#include "ports/PortTransport.h"

TPortTransport::TPortTransport(QObject* aParent) : QObject(aParent) {}

bool TPortTransport::Received(QByteArray& msData, qsizetype iMaxBytes)
{
    if (!PortDataItems::MoveItems(*fBuffer, msData, iMaxBytes))
        return false;
    fPendingBound.Taken(*fBuffer);
    ItemsTaken();
    return true;
}

void TPortTransport::SetDisplayRunning(bool bRunning)
{
    if (fbDisplayRunning == bRunning)
        return;
    fbDisplayRunning = bRunning;
    fPendingBound.Active = bRunning;
    DisplayRunningChanged();
}

int TPortTransport::ReceiveBufferSize() const
{
    return int(fBuffer->size());
}

void TPortTransport::AddBytesToBuffer(EPortItemTag aTag, const QByteArray& aData)
{
    if (fPendingBound.Active)
        fPendingBound.AppendBytes(*fBuffer, aTag, aData);
    else
        PortDataItems::AppendBytes(*fBuffer, aTag, aData);
}

void TPortTransport::AddTextToBuffer(EPortItemTag aTag, const QString& aText)
{
    if (fPendingBound.Active)
        fPendingBound.AppendText(*fBuffer, aTag, aText);
    else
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
