#pragma once
// What the data distribution reads of a port: its received items, the size
// of what waits, whether it is open, and an error that ended receiving. The
// transport offers it; the distribution never sees the settings dialog.
#include "core/PortDataItems.h"

#include <QByteArray>
#include <QString>
#include <deque>
#include <memory>

// A port's status.
enum EPortStatus : int { psClosed = -1, psWaiting = 0, psOpen = 1 };

// One part of the items a port handed over as they stood: taken later in
// slices, oldest first. A kind may make its items only as they are taken.
class TSealedPart {
public:
    virtual ~TSealedPart() = default;
    // The Received contract (core/PortDataItems.h) for at most iMaxBytes of
    // the oldest items.
    virtual bool Take(QByteArray& msData, qsizetype iMaxBytes) = 0;
    // Bytes of items left; a part that makes them as they are taken counts
    // what they are made of.
    virtual qsizetype Size() const = 0;
    // Drops every item left into aTally; here a slice at a time.
    virtual void Drop(PortDataItems::TDropTally& aTally);
};

// Items handed over whole, in parts that follow each other. Moving them
// costs no copy of the items, so a port can hand over any backlog at once.
class TSealedItems {
public:
    TSealedItems() = default;
    TSealedItems(TSealedItems&&) noexcept = default;
    TSealedItems& operator=(TSealedItems&&) noexcept = default;

    void Append(std::unique_ptr<TSealedPart> aPart);
    void Append(TSealedItems&& aItems);
    // Items as they are (a trailing odd byte is ignored).
    void Append(PortDataItems::TItemQueue&& aItems);
    void Append(QByteArray&& aItems);

    // The Received contract for at most iMaxBytes of the oldest items; a
    // take spans two parts only when it asks for everything.
    bool Take(QByteArray& msData, qsizetype iMaxBytes);
    qsizetype Size() const;
    bool IsEmpty() const { return Size() == 0; }
    // Drops every part into aTally, in order.
    void Drop(PortDataItems::TDropTally& aTally);
    // The part appended last, while its items have not all been taken;
    // nullptr when none.
    TSealedPart* Last() const { return fParts.empty() ? nullptr : fParts.back().get(); }

private:
    std::deque<std::unique_ptr<TSealedPart>> fParts;
};

class IPortItemSource {
public:
    virtual ~IPortItemSource() = default;

    // The Received contract (core/PortDataItems.h) on the receive buffer,
    // for at most iMaxBytes of the oldest items (whole items, at least one);
    // the rest waits in order. False while a receive error waits to be shown.
    virtual bool Received(QByteArray& msData, qsizetype iMaxBytes) = 0;
    // Everything pending.
    bool Received(QByteArray& msData) { return Received(msData, PortDataItems::cAllItems); }
    // Everything pending as it stands, with what the port holds but has
    // not made into items yet and the notes of what it lost: what the port
    // receives later follows it. Here through Received.
    virtual TSealedItems Seal();
    // Byte size of the receive buffer (twice its item count).
    virtual int ReceiveBufferSize() const = 0;
    virtual EPortStatus Status() const = 0;

    // An error that ended receiving, to be shown now: the items received
    // before it have gone out with earlier fetches. Empty when none.
    virtual QString ReceiveError() const = 0;
    // The receive error has been shown: the port closes and fires its
    // status event.
    virtual void ReceiveErrorShown() = 0;

    // Whether the display runs. While it runs, a kind that can make its peer
    // wait stops reading while much is pending, and the others drop what
    // exceeds their bound (with a note); while it is stopped, they read on.
    virtual void SetDisplayRunning(bool bRunning) = 0;
};
