#include "ports/UdpTransport.h"

#include "core/Format.h"
#include "core/MsgExceptions.h"
#include "core/MsgUtils.h"

#include <utility>

namespace {

// The items of one datagram: its source as a comment where it is shown, its
// bytes, the after-Rx comment; aPeerIp() gives the sender's address, asked
// for only where it is needed. An unknown source setting raises before
// anything is written.
template <class PeerIp>
void WriteDatagram(PortDataItems::TItemQueue& aOut, const TUdpSettings& aSettings, PeerIp&& aPeerIp,
                   quint16 aPeerPort, const char* aData, qsizetype aSize)
{
    bool showSource = false;
    switch (aSettings.SourceInfo) {
    case esiAlways:
        showSource = true;
        break;
    case esiIfDifferent:
        showSource = aPeerIp() != aSettings.TargetIp || aPeerPort != aSettings.TargetPort;
        break;
    case esiNever:
        break;
    default:
        throw EMsg(0xB90300, 0);
    }
    if (showSource)
        PortDataItems::AppendText(aOut, pitComment, Format(QStringLiteral("{%s:%d}"), {aPeerIp(), int(aPeerPort)}));
    aOut.AppendBytes(pitReceived, QByteArray::fromRawData(aData, aSize));
    aOut.AppendBytes(pitComment, aSettings.TagAfterRx);
}

// The items of what was sent: its bytes, the after-Tx comment.
void WriteSent(PortDataItems::TItemQueue& aOut, const TUdpSettings& aSettings, const QByteArray& aData)
{
    aOut.AppendBytes(pitSent, aData);
    aOut.AppendBytes(pitComment, aSettings.TagAfterTx);
}

// What a socket's reader held at a close or a seal, made into items as they
// are taken, a stretch of records at a time; its errors are not reported
// any more, and the notes of its losses stand where they were lost,
// adjacent ones as one.
class TUdpBacklog final : public TSealedPart {
public:
    TUdpBacklog(TUdpRecords&& aRecords, const TUdpSettings& aSettings)
        : fRecords(std::move(aRecords)), fSettings(aSettings)
    {
    }

    bool Take(QByteArray& msData, qsizetype iMaxBytes) override
    {
        if (fItems.size() < iMaxBytes)
            Make(iMaxBytes);
        return fItems.Take(msData, iMaxBytes);
    }
    // A record becomes about twice its bytes in items.
    qsizetype Size() const override { return fItems.size() + 2 * fRecords.Bytes(); }

    // Counted from the records' totals, without making items of them or a
    // walk through them; the notes of their losses stay, one of each kind.
    void Drop(PortDataItems::TDropTally& aTally) override
    {
        QByteArray items;
        if (fItems.Take(items, PortDataItems::cAllItems))
            aTally.AddItems(items);
        const TUdpRecords::TTotals& left = fRecords.Totals();
        aTally.AddData(left.Data);
        fiSystemDropped += left.SystemDropped;
        fiOverBound += left.OverBound;
        fRecords.clear();
        Notes([&](const QString& aNote) { aTally.AddNote(aNote); });
    }

private:
    // Records made into items in one go at most, once some are there.
    static constexpr int cRecordsPerTake = 4096;

    void Make(qsizetype iMaxBytes)
    {
        const auto note = [this](const QString& aNote) { PortDataItems::AppendText(fItems, pitComment, aNote); };
        TUdpRecord record;
        for (int records = 0; fItems.size() < iMaxBytes && fRecords.Next(record); ++records) {
            Follow(record, note, [&] {
                if (record.Kind == urkSent)
                    WriteSent(fItems, fSettings, QByteArray::fromRawData(record.Data, record.Value));
                else
                    WriteDatagram(fItems, fSettings, [&] { return record.PeerIp(); }, record.Port, record.Data,
                                  record.Value);
            });
            if (records >= cRecordsPerTake && !fItems.isEmpty())
                break;
        }
        if (fRecords.IsEmpty())
            Notes(note);
    }

    // A loss is counted; a datagram with bytes, or what was sent, goes to
    // aData after the notes of the losses before it. Errors are left out.
    template <class N, class D>
    void Follow(const TUdpRecord& aRecord, N&& aNote, D&& aData)
    {
        switch (aRecord.Kind) {
        case urkDatagram:
            if (aRecord.Value == 0)
                break;
            [[fallthrough]];
        case urkSent:
            Notes(aNote);
            aData();
            break;
        case urkError:
            break;
        case urkDropped:
            fiSystemDropped += aRecord.Value;
            break;
        case urkOverBound:
            fiOverBound += aRecord.Value;
            break;
        }
    }

    // The notes of the losses counted since the last items, each to aNote.
    template <class N>
    void Notes(N&& aNote)
    {
        if (fiSystemDropped > 0)
            aNote(TUdpTransport::SystemDroppedNote(std::exchange(fiSystemDropped, 0)));
        if (fiOverBound > 0)
            aNote(PortDataItems::DroppedNote(std::exchange(fiOverBound, 0)));
    }

    PortDataItems::TItemQueue fItems;
    TUdpRecords fRecords;
    const TUdpSettings fSettings;
    qint64 fiSystemDropped = 0;
    qint64 fiOverBound = 0;
};

} // namespace

TUdpTransport::TUdpTransport() = default;

QString TUdpTransport::Open()
{
    fStatus = psClosed;
    if (!fUdp) {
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
        udp->FOnSent = [this](const QByteArray& aData) { UdpSent(aData); };
        ShareBound();
        UpdateHold();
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
    if (!fUdp)
        return;
    // The port is free at once. What the reader held came before the close:
    // after the items made so far, which go with it, and before anything a
    // new socket receives.
    TUdpRecords rest = fUdp->Finish();
    ReleaseSocket();
    if (!rest.IsEmpty()) {
        fClosed.Append(std::exchange(ItemQueue(), PortDataItems::TItemQueue()));
        fClosed.Append(std::make_unique<TUdpBacklog>(std::move(rest), Settings));
    }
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
    udp->FOnSent = nullptr;
    // The port is free at once; the object may be inside its own
    // notification, so it goes later.
    udp->Stop();
    udp->deleteLater();
}

bool TUdpTransport::Received(QByteArray& msData, qsizetype iMaxBytes)
{
    // What closed sockets held is older than anything in the buffer.
    if (!fClosed.Take(msData, iMaxBytes))
        return TPortTransport::Received(msData, iMaxBytes);
    QByteArray rest;
    if (iMaxBytes == PortDataItems::cAllItems && TPortTransport::Received(rest, iMaxBytes))
        msData.append(rest);
    ShareBound();
    return true;
}

TSealedItems TUdpTransport::Seal()
{
    TSealedItems sealed = std::exchange(fClosed, TSealedItems());
    sealed.Append(TPortTransport::Seal());
    // What the reader holds came after the items made so far; made into
    // items only as it is taken.
    if (fUdp) {
        TUdpRecords held = fUdp->Seal();
        if (!held.IsEmpty())
            sealed.Append(std::make_unique<TUdpBacklog>(std::move(held), Settings));
        ShareBound();
        UpdateHold();
    }
    return sealed;
}

int TUdpTransport::ReceiveBufferSize() const
{
    return int(qMin<qsizetype>(TPortTransport::ReceiveBufferSize() + fClosed.Size(), INT_MAX));
}

void TUdpTransport::Send(const QByteArray& aStream)
{
    SendDatagram(aStream);
    // Datagrams that came before and wait with the reader go first.
    if (fUdp && fUdp->Held() > 0) {
        fUdp->AddSent(aStream);
        return;
    }
    AddBytesToBuffer(pitSent, aStream);
    AddBytesToBuffer(pitComment, Settings.TagAfterTx);
    ShareBound();
}

void TUdpTransport::UdpSent(const QByteArray& aData)
{
    WriteSent(ItemQueue(), Settings, aData);
    ShareBound();
    UpdateHold();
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

// The reader places its notes where a loss ended; they go in as they come,
// whatever the room, so that no loss goes unsaid.
void TUdpTransport::UdpDropped(qint64 aDatagrams)
{
    PortDataItems::AppendText(ItemQueue(), pitComment, SystemDroppedNote(aDatagrams));
    ShareBound();
}

void TUdpTransport::UdpOverBound(qint64 aBytes)
{
    PortDataItems::AppendText(ItemQueue(), pitComment, PortDataItems::DroppedNote(aBytes));
    ShareBound();
}

void TUdpTransport::ShareBound()
{
    if (fUdp)
        fUdp->SetBound(fPendingBound.Active ? fPendingBound.Limit : 0, qsizetype(ReceiveBufferSize()));
}

void TUdpTransport::UpdateHold()
{
    if (fUdp)
        fUdp->SetHeld(fPendingBound.Active && ItemQueue().size() >= cItemStock);
}

void TUdpTransport::ItemsTaken()
{
    ShareBound();
    UpdateHold();
}

void TUdpTransport::DisplayRunningChanged()
{
    ShareBound();
    UpdateHold();
}

void TUdpTransport::UdpReceive(const QString& aPeerIp, quint16 aPeerPort, const TUdpBuffer& aBuffer, int aSize)
{
    if (aSize <= 0)
        return;
    // The reader has bounded what waits: a datagram handed over is shown.
    DataGrade(edgRxData);
    WriteDatagram(ItemQueue(), Settings, [&] { return aPeerIp; }, aPeerPort, aBuffer.data(), aSize);
    ShareBound();
    UpdateHold();
}
