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
    if (!fPendingBound.Active) {
        PortDataItems::AppendBytes(*fBuffer, aTag, aData);
        return;
    }
    QByteArray items;
    PortDataItems::AppendBytes(items, aTag, aData);
    AppendItems(items);
}

void TPortTransport::AddTextToBuffer(EPortItemTag aTag, const QString& aText)
{
    if (!fPendingBound.Active) {
        PortDataItems::AppendText(*fBuffer, aTag, aText);
        return;
    }
    QByteArray items;
    PortDataItems::AppendText(items, aTag, aText);
    AppendItems(items);
}

void TPortTransport::AppendItems(const QByteArray& aItems)
{
    fPendingBound.Append(*fBuffer, aItems);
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
