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
            fbNoClientShown = false;
        SetSideStatus(fiServerStatus, fServer.Status());
    };
    fServer.OnDescriptionChanged = [this] { DescriptionChanged(); };
    fServer.OnRead = [this](const QByteArray& aData) {
        DataGrade(edgRxData);
        // Forwarding first: when it fails, nothing is recorded.
        ForwardToServer(aData);
        AddBytesToBuffer(pitSent, aData);
        HoldWhileFull();
    };
    fServer.OnBytesWritten = [this] { HoldWhileFull(); };
    fServer.OnError = [this](const QString& aMessage) { SideFailed(fiServerStatus, aMessage); };

    fClient.OnStatusChanged = [this] { SetSideStatus(fiClientStatus, fClient.Status()); };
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
    fbNoClientShown = false;
    fiDroppedWithoutClient = 0;
    fServer.Close();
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
    fServer.HoldReading(full || fClient.BytesToWrite() > cTcpLoopWriteBound);
    fClient.HoldReading(full || fServer.BytesToWrite() > cTcpLoopWriteBound);
}

void TTcpLoopTransport::SetSideStatus(EPortStatus& aSide, EPortStatus aStatus)
{
    aSide = aStatus;
    // A connection that went takes its unwritten bytes with it.
    HoldWhileFull();
    SetStatus(std::min(fiServerStatus, fiClientStatus));
}

void TTcpLoopTransport::SideFailed(EPortStatus& aSide, const QString& aMessage)
{
    SetSideStatus(aSide, psClosed);
    if (OnError)
        OnError(aMessage);
}

void TTcpLoopTransport::ForwardToServer(const QByteArray& aData)
{
    if (fiClientStatus != psOpen)
        throw EMsg(QStringLiteral("No server connected!"), 0xC30200, 0);
    fClient.Write(aData);
}

bool TTcpLoopTransport::ForwardToClients(const QByteArray& aData)
{
    if (fiServerStatus == psOpen) {
        fServer.Write(aData);
        return true;
    }
    fiDroppedWithoutClient += aData.size();
    DescriptionChanged();
    // A remote server that streams would otherwise raise a box per read.
    if (std::exchange(fbNoClientShown, true))
        return false;
    throw EMsg(QStringLiteral("No client connected!"), 0xC30300, 0);
}
