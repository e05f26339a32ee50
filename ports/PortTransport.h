#pragma once
// What every port kind's connection shares: its status, its receive buffer
// of port data items until the distribution fetches them (the transport is
// the item source that the distribution reads), and the events that its
// form passes on. A transport holds no widget: its form copies the settings
// in and out and shows the errors that the kind reports, except an error
// found while receiving, which the distribution shows after the items
// received before it.
#include "core/DataGrades.h"
#include "core/PortDataItems.h"
#include "ports/PortItemSource.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

class TPortTransport : public QObject, public IPortItemSource {
public:
    explicit TPortTransport(QObject* aParent = nullptr);

    EPortStatus Status() const override { return fStatus; }

    // Opens the connection, or keeps it open. Returns the text of a
    // failure that the user is to see once the status event has fired,
    // empty when none; failures that come later arrive through the kind's
    // own events.
    virtual QString Open() = 0;
    virtual void Close() = 0;
    // Sends the bytes and records them as sent items.
    virtual void Send(const QByteArray& aStream) = 0;
    using IPortItemSource::Received;
    // The Received contract (core/PortDataItems.h) on the receive buffer;
    // a take that empties it also carries the notes of losses that wait.
    bool Received(QByteArray& msData, qsizetype iMaxBytes) override;
    // The receive buffer as it stands, moved out whole, with the notes of
    // losses that wait at its end.
    TSealedItems Seal() override;
    // Byte size of the receive buffer (twice its item count).
    int ReceiveBufferSize() const override;
    // A kind whose receiving can fail overrides these; here none.
    QString ReceiveError() const override { return QString(); }
    void ReceiveErrorShown() override {}

    void SetDisplayRunning(bool bRunning) override;
    bool DisplayRunning() const { return fbDisplayRunning; }
    // Bytes of items the receive buffer may hold while the display runs,
    // for the kinds that cannot hold their peer back (64 MiB).
    void SetPendingLimit(qsizetype aBytes) { fPendingBound.Limit = aBytes; }

    // Appended to the receive buffer, so in order with the kind's data;
    // within the pending bound while the display runs. False when the bound
    // dropped them.
    bool AddBytesToBuffer(EPortItemTag aTag, const QByteArray& aData);
    bool AddTextToBuffer(EPortItemTag aTag, const QString& aText);

    // The connection's own events changed the status.
    std::function<void()> OnStatusChanged;
    // Something the port description shows changed (a count of clients).
    std::function<void()> OnDescriptionChanged;
    // Bytes came in (edgRxData) or went out (edgTxData).
    std::function<void(EDataGrade aSignal)> OnDataGrade;

protected:
    // Sets the status and fires OnStatusChanged.
    void SetStatus(EPortStatus aStatus);
    void DataGrade(EDataGrade aSignal);
    void DescriptionChanged();
    // A kind whose items are collected elsewhere names that buffer as its
    // receive buffer.
    void SetReceiveBuffer(QByteArray& aBuffer) { fBuffer = &aBuffer; }
    // A copy of the items pending in the receive buffer, oldest first.
    QByteArray PendingItems() const { return fBuffer ? *fBuffer : fItems.Items(); }
    // The receive buffer of a kind that names no other.
    PortDataItems::TItemQueue& ItemQueue() { return fItems; }
    // The display started or stopped running.
    virtual void DisplayRunningChanged() {}
    // The distribution has taken items: a kind that stopped reading may
    // read again.
    virtual void ItemsTaken() {}
    // A kind that counts losses of its own writes their notes that fit
    // (after a take, before ItemsTaken, and whatever the room when the
    // buffer is sealed).
    virtual void WriteDroppedNotes() {}

    // What the receive buffer may hold while the display runs.
    PortDataItems::TPendingBound fPendingBound;

    EPortStatus fStatus = psClosed;

private:
    // The Received contract on the receive buffer, whichever it is.
    bool Take(QByteArray& msData, qsizetype iMaxBytes);
    // aDo(buffer) on the receive buffer, whichever it is.
    template <class F>
    decltype(auto) OnBuffer(F&& aDo)
    {
        return fBuffer ? aDo(*fBuffer) : aDo(fItems);
    }

    // The receive buffer of a kind that names no other: it is read while
    // it grows, so it keeps its items in pieces.
    PortDataItems::TItemQueue fItems;
    QByteArray* fBuffer = nullptr;
    bool fbDisplayRunning = false;
};
