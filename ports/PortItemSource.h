#pragma once
// What the data distribution reads of a port: its received items, the size
// of what waits, whether it is open, and an error that ended receiving. The
// transport offers it; the distribution never sees the settings dialog.
#include "core/PortDataItems.h"

#include <QByteArray>
#include <QString>

// A port's status.
enum EPortStatus : int { psClosed = -1, psWaiting = 0, psOpen = 1 };

class IPortItemSource {
public:
    virtual ~IPortItemSource() = default;

    // The Received contract (core/PortDataItems.h) on the receive buffer,
    // for at most iMaxBytes of the oldest items (whole items, at least one);
    // the rest waits in order. False while a receive error waits to be shown.
    virtual bool Received(QByteArray& msData, qsizetype iMaxBytes) = 0;
    // Everything pending.
    bool Received(QByteArray& msData) { return Received(msData, PortDataItems::cAllItems); }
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
