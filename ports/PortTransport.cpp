#include "ports/PortTransport.h"

#include <utility>

TPortTransport::TPortTransport(QObject* aParent) : QObject(aParent) {}

bool TPortTransport::Received(QByteArray& msData, qsizetype iMaxBytes)
{
    if (!Take(msData, iMaxBytes))
        return false;
    // A note of loss that waits stands after everything the buffer holds:
    // a take that emptied it carries the note, so that a fetch of all
    // (the one before a close's marker) has every loss before it noted.
    const bool emptied = ReceiveBufferSize() == 0;
    OnBuffer([this](auto& aBuffer) { fPendingBound.Taken(aBuffer); });
    WriteDroppedNotes();
    QByteArray notes;
    if (emptied && Take(notes, PortDataItems::cAllItems))
        msData.append(notes);
    ItemsTaken();
    return true;
}

TSealedItems TPortTransport::Seal()
{
    // What was lost before stands before what comes later.
    WriteDroppedNotes();
    OnBuffer([this](auto& aBuffer) { fPendingBound.EndRun(aBuffer); });
    TSealedItems sealed;
    if (fBuffer)
        sealed.Append(std::exchange(*fBuffer, QByteArray()));
    else
        sealed.Append(std::exchange(fItems, PortDataItems::TItemQueue()));
    ItemsTaken();
    return sealed;
}

bool TPortTransport::Take(QByteArray& msData, qsizetype iMaxBytes)
{
    return fBuffer ? PortDataItems::MoveItems(*fBuffer, msData, iMaxBytes) : fItems.Take(msData, iMaxBytes);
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
    return int(fBuffer ? fBuffer->size() : fItems.size());
}

bool TPortTransport::AddBytesToBuffer(EPortItemTag aTag, const QByteArray& aData)
{
    return OnBuffer([&](auto& aBuffer) {
        if (fPendingBound.Active)
            return fPendingBound.AppendBytes(aBuffer, aTag, aData);
        PortDataItems::AppendBytes(aBuffer, aTag, aData);
        return true;
    });
}

bool TPortTransport::AddTextToBuffer(EPortItemTag aTag, const QString& aText)
{
    return OnBuffer([&](auto& aBuffer) {
        if (fPendingBound.Active)
            return fPendingBound.AppendText(aBuffer, aTag, aText);
        PortDataItems::AppendText(aBuffer, aTag, aText);
        return true;
    });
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
