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

bool TPortTransport::AddBytesToBuffer(EPortItemTag aTag, const QByteArray& aData)
{
    if (fPendingBound.Active)
        return fPendingBound.AppendBytes(*fBuffer, aTag, aData);
    PortDataItems::AppendBytes(*fBuffer, aTag, aData);
    return true;
}

bool TPortTransport::AddTextToBuffer(EPortItemTag aTag, const QString& aText)
{
    if (fPendingBound.Active)
        return fPendingBound.AppendText(*fBuffer, aTag, aText);
    PortDataItems::AppendText(*fBuffer, aTag, aText);
    return true;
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
