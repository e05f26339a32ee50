#include "ports/SerialTransport.h"

#include "core/MsgExceptions.h"

#include <utility>

TSerialTransport::TSerialTransport(std::unique_ptr<ISerialDevice> aDevice)
    : fWorker(std::make_unique<TThreadSerial>(std::move(aDevice)))
{
    fWorker->OnDataIndicator = [this](TThreadSerial* aSender, bool aTx, bool aRx) {
        ThreadDataIndicator(aSender, aTx, aRx);
    };
    SetReceiveBuffer(fWorker->Buffer());
    fWorker->SetPendingBound(&fPendingBound);
    fWorker->start();
}

QString TSerialTransport::Open()
{
    ClearReceiveError();
    fWorker->ClearSendQueue();
    fPendingBound.Reset();
    if (std::exchange(fiRefused, 0))
        DescriptionChanged();
    fWorker->Run();
    fStatus = psOpen;
    return QString();
}

void TSerialTransport::Close()
{
    ClearReceiveError();
    fWorker->Stop();
    fStatus = psClosed;
}

void TSerialTransport::ClearReceiveError()
{
    fbErrorDue = false;
    fiBeforeError = 0;
    fsReceiveError.clear();
}

bool TSerialTransport::Received(QByteArray& msData, qsizetype iMaxBytes)
{
    if (!fsReceiveError.isEmpty())
        return false;
    const QString error = ErrorMsg();
    if (error.isEmpty())
        return TPortTransport::Received(msData, iMaxBytes);
    // What was there when the error was first seen goes out first, in as
    // many slices as the fetches take; the error follows at the next fetch,
    // however much more data there is by then.
    if (!fbErrorDue) {
        fbErrorDue = true;
        fiBeforeError = ReceiveBufferSize();
    }
    if (fiBeforeError > 0 && TPortTransport::Received(msData, qMin<qsizetype>(iMaxBytes, fiBeforeError))) {
        fiBeforeError -= msData.size();
        return true;
    }
    fbErrorDue = false;
    fiBeforeError = 0;
    fsReceiveError = error;
    return false;
}

TSealedItems TSerialTransport::Seal()
{
    if (!fsReceiveError.isEmpty() || !ErrorMsg().isEmpty())
        return IPortItemSource::Seal();
    // What the worker has read came before too, and its drops end the
    // same run as the bound's, with one note.
    TSealedItems sealed;
    fWorker->Collect([&] { sealed = TPortTransport::Seal(); });
    return sealed;
}

void TSerialTransport::ReceiveErrorShown()
{
    if (fsReceiveError.isEmpty())
        return;
    Close();
    // The connection's own event: the form tells the main window.
    SetStatus(psClosed);
}

void TSerialTransport::Send(const QByteArray& aStream)
{
    const bool wasEmpty = fWorker->SendQueue().isEmpty();
    if (fWorker->AppendToSendQueue(aStream)) {
        if (wasEmpty)
            fbQueueFullShown = false;
        return;
    }
    // Said once until the queue has run empty; the later refusals stop
    // their sender (a sequence, a macro, an automatic answer) without a box
    // and show only in the count.
    fiRefused += aStream.size();
    DescriptionChanged();
    if (std::exchange(fbQueueFullShown, true))
        throw EAbort();
    throw EMsg(QStringLiteral("Send queue full!"), 0xA10301, 0);
}

void TSerialTransport::ThreadDataIndicator(TThreadSerial*, bool aTx, bool aRx)
{
    if (aTx)
        DataGrade(edgTxData);
    if (aRx)
        DataGrade(edgRxData);
}
