#include "ports/UdpTransport.h"

#include "core/Format.h"
#include "core/MsgExceptions.h"
#include "core/MsgUtils.h"

TUdpTransport::TUdpTransport() = default;

QString TUdpTransport::Open()
{
    fStatus = psClosed;
    if (!fUdp) {
        fiSystemDropped = 0;
        fiOverBound = 0;
        fPendingBound.Reset();
        auto* udp = new TUdpSocket(this);
        fUdp = udp;
        udp->FOnReceive = [this](const QString& aPeerIp, quint16 aPeerPort, const TUdpBuffer& aBuffer, int aSize) {
            UdpReceive(aPeerIp, aPeerPort, aBuffer, aSize);
        };
        udp->FOnError = [this](const QString& aMessage, int aErrorCode) {
            if (OnError)
                OnError(aMessage, aErrorCode);
        };
        udp->FOnDropped = [this](qint64 aDatagrams) { UdpDropped(aDatagrams); };
        udp->FOnOverBound = [this](qint64 aBytes) { UdpOverBound(aBytes); };
        ShareBound();
        // A failed start has reached OnError already, which may have closed
        // the transport meanwhile.
        if (udp->Start(Settings.ListeningPort) && fUdp == udp)
            fStatus = psOpen;
    } else if (fUdp->Socket_IsBound()) {
        // Opened again while open: it still is.
        fStatus = psOpen;
    }
    return QString();
}

void TUdpTransport::Close()
{
    fStatus = psClosed;
    // What the reader holds came before the close, so its items and notes
    // go before the close's marker.
    if (fUdp)
        fUdp->Finish();
    ReleaseSocket();
}

void TUdpTransport::ReleaseSocket()
{
    if (!fUdp)
        return;
    TUdpSocket* udp = fUdp;
    fUdp = nullptr;
    udp->FOnReceive = nullptr;
    udp->FOnError = nullptr;
    udp->FOnDropped = nullptr;
    udp->FOnOverBound = nullptr;
    // The port is free at once; the object may be inside its own
    // notification, so it goes later.
    udp->Stop();
    udp->deleteLater();
}

void TUdpTransport::Send(const QByteArray& aStream)
{
    SendDatagram(aStream);
    AddBytesToBuffer(pitSent, aStream);
    AddBytesToBuffer(pitComment, Settings.TagAfterTx);
    ShareBound();
}

void TUdpTransport::SendDatagram(const QByteArray& aStream)
{
    if (!fUdp) {
        TMsg::Error(QStringLiteral("UDP socket not active!"), 0);
        return;
    }
    if (fUdp->SendData(Settings.TargetIp, Settings.TargetPort, aStream.constData(), int(aStream.size())) > 0) {
        DataGrade(edgTxData);
    } else {
        TMsg::Error(QStringLiteral("UDP Data send failed!"), 0);
    }
}

QString TUdpTransport::SystemDroppedNote(qint64 iDatagrams)
{
    return QStringLiteral("[%1 datagrams dropped by the system: the display fell behind]").arg(iDatagrams);
}

void TUdpTransport::UdpDropped(qint64 aDatagrams)
{
    fiSystemDropped += aDatagrams;
    WriteDroppedNotes();
}

void TUdpTransport::UdpOverBound(qint64 aBytes)
{
    fiOverBound += aBytes;
    WriteDroppedNotes();
}

bool TUdpTransport::Admits(qsizetype aItems) const
{
    if (!fPendingBound.Active || ReceiveBufferSize() == 0)
        return true;
    const qsizetype held = fUdp ? fUdp->Held() : 0;
    return qsizetype(ReceiveBufferSize()) + held + aItems * PortDataItems::cItemSize <= fPendingBound.Limit;
}

void TUdpTransport::WriteDroppedNotes()
{
    // A note that does not fit waits for room, so that no loss goes unsaid.
    const auto write = [this](qint64& aCount, const QString& aNote) {
        if (aCount > 0 && Admits(aNote.size()) && AddTextToBuffer(pitComment, aNote))
            aCount = 0;
    };
    if (fiSystemDropped > 0)
        write(fiSystemDropped, SystemDroppedNote(fiSystemDropped));
    if (fiOverBound > 0)
        write(fiOverBound, PortDataItems::DroppedNote(fiOverBound));
    ShareBound();
}

void TUdpTransport::ShareBound()
{
    if (fUdp)
        fUdp->SetBound(fPendingBound.Active ? fPendingBound.Limit : 0, qsizetype(ReceiveBufferSize()));
}

void TUdpTransport::ItemsTaken()
{
    ShareBound();
}

void TUdpTransport::DisplayRunningChanged()
{
    ShareBound();
}

void TUdpTransport::UdpReceive(const QString& aPeerIp, quint16 aPeerPort, const TUdpBuffer& aBuffer, int aSize)
{
    if (aSize <= 0)
        return;
    WriteDroppedNotes();
    DataGrade(edgRxData);
    bool showSource = false;
    switch (Settings.SourceInfo) {
    case esiAlways:
        showSource = true;
        break;
    case esiIfDifferent:
        showSource = aPeerIp != Settings.TargetIp || aPeerPort != Settings.TargetPort;
        break;
    case esiNever:
        break;
    default:
        throw EMsg(0xB90300, 0);
    }
    const QString source = showSource ? Format(QStringLiteral("{%s:%d}"), {aPeerIp, int(aPeerPort)}) : QString();
    // The whole datagram with its comments, or nothing of it; nothing goes
    // in before the note of what was dropped.
    if (fiOverBound > 0 || !Admits(source.size() + aSize + Settings.TagAfterRx.size())) {
        fiOverBound += aSize;
        return;
    }
    AddTextToBuffer(pitComment, source);
    AddBytesToBuffer(pitReceived, QByteArray::fromRawData(aBuffer.data(), aSize));
    AddBytesToBuffer(pitComment, Settings.TagAfterRx);
    ShareBound();
}
