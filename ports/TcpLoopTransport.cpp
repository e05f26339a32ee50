/*
 * Joins a TCP server side and a TCP client side into one loop by wiring their callbacks in the
 * constructor. A read on either side is forwarded to the other and recorded, or dropped and
 * counted when that side is not open; reads, write progress and status changes recheck
 * HoldWhileFull. The side statuses are kept in fiServerStatus and fiClientStatus, the loop's
 * status being their minimum.
 */
#include "ports/TcpLoopTransport.h"

#include "core/MsgExceptions.h"

#include <algorithm>
#include <utility>

TTcpLoopTransport::TTcpLoopTransport()
{
    fServer.Side = QStringLiteral("local side");
    fClient.Side = QStringLiteral("remote side");
    fServer.OnStatusChanged = [this] {
        // A local client is there again: its next absence is shown again.
        if (fServer.Status() == psOpen)
            fNoClient.Shown = false;
        SetSideStatus(fiServerStatus, fServer.Status());
    };
    fServer.OnDescriptionChanged = [this] { DescriptionChanged(); };
    fServer.OnRead = [this](const QByteArray& aData) {
        DataGrade(edgRxData);
        // Forwarding first: what is dropped is not recorded.
        if (ForwardToServer(aData))
            AddBytesToBuffer(pitSent, aData);
        HoldWhileFull();
    };
    fServer.OnBytesWritten = [this] { HoldWhileFull(); };
    fServer.OnError = [this](const QString& aMessage) { SideFailed(fiServerStatus, aMessage); };

    fClient.OnStatusChanged = [this] {
        // The remote connection stands again: its next absence is shown again.
        if (fClient.Status() == psOpen)
            fNoServer.Shown = false;
        SetSideStatus(fiClientStatus, fClient.Status());
    };
    fClient.OnRead = [this](const QByteArray& aData) {
        DataGrade(edgTxData);
        if (ForwardToClients(aData))
            AddBytesToBuffer(pitReceived, aData);
        HoldWhileFull();
    };
    fClient.OnBytesWritten = [this] { HoldWhileFull(); };
    fClient.OnError = [this](const QString& aMessage) { SideFailed(fiClientStatus, aMessage); };
}

QString TTcpLoopTransport::Open()
{
    fServer.Settings = Settings.Server;
    fClient.Settings = Settings.Client;
    const QString error = fServer.Open();
    // A failed listen closes the server side and the loop at once, without waiting for an event,
    // and leaves the client side unopened.
    if (!error.isEmpty()) {
        fiServerStatus = psClosed;
        fStatus = psClosed;
        return error;
    }
    fClient.Open();
    return QString();
}

void TTcpLoopTransport::Close()
{
    // Resetting counters and shown flags makes the drop counts and the first box start again from
    // the next opening.
    fNoClient = {};
    fNoServer = {};
    fServer.Close();
    // Set directly since closing the server side drops its clients without events; the client
    // side's status is left to its disconnect event.
    fiServerStatus = psClosed;
    fClient.Close();
    fStatus = psClosed;
}

void TTcpLoopTransport::Send(const QByteArray&)
{
    throw EMsg(QStringLiteral("Send is not available for TCP loop."), 0xC30100, 0);
}

void TTcpLoopTransport::DisplayRunningChanged()
{
    HoldWhileFull();
}

void TTcpLoopTransport::ItemsTaken()
{
    HoldWhileFull();
}

void TTcpLoopTransport::HoldWhileFull()
{
    const bool full = TcpPendingFull(*this);
    // Each side's reads feed the other side's writes: with 5 MiB unwritten on the remote
    // connection the server side is held, and the client side's write progress releases it once
    // that falls to 4 MiB or below.
    fServer.HoldReading(full || fClient.BytesToWrite() > cTcpLoopWriteBound);
    fClient.HoldReading(full || fServer.BytesToWrite() > cTcpLoopWriteBound);
}

void TTcpLoopTransport::SetSideStatus(EPortStatus& aSide, EPortStatus aStatus)
{
    aSide = aStatus;
    // A connection that went takes its unwritten bytes with it.
    HoldWhileFull();
    // Statuses order closed, waiting, open; a server side open with the client side connecting
    // gives waiting.
    SetStatus(std::min(fiServerStatus, fiClientStatus));
}

void TTcpLoopTransport::SideFailed(EPortStatus& aSide, const QString& aMessage)
{
    SetSideStatus(aSide, psClosed);
    if (OnError)
        OnError(aMessage);
}

bool TTcpLoopTransport::ForwardToServer(const QByteArray& aData)
{
    if (fiClientStatus != psOpen)
        return Drop(fNoServer, aData.size(), QStringLiteral("No server connected!"), 0xC30200);
    fClient.Write(aData);
    return true;
}

bool TTcpLoopTransport::ForwardToClients(const QByteArray& aData)
{
    if (fiServerStatus != psOpen)
        return Drop(fNoClient, aData.size(), QStringLiteral("No client connected!"), 0xC30300);
    fServer.Write(aData);
    return true;
}

bool TTcpLoopTransport::Drop(TMissingSide& aMissing, qint64 aBytes, const QString& aText, quint32 aId)
{
    aMissing.Dropped += aBytes;
    DescriptionChanged();
    // A peer that streams would otherwise raise a box per read.
    if (std::exchange(aMissing.Shown, true))
        return false;
    // The throw leaves the caller's read handler, so the first dropped bytes are not recorded
    // either.
    throw EMsg(aText, aId, 0);
}
