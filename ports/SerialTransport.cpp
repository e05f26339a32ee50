#include "ports/SerialTransport.h"

TSerialTransport::TSerialTransport(std::unique_ptr<ISerialDevice> aDevice)
    : fWorker(std::make_unique<TThreadSerial>(std::move(aDevice)))
{
    fWorker->OnDataIndicator = [this](TThreadSerial* aSender, bool aTx, bool aRx) {
        ThreadDataIndicator(aSender, aTx, aRx);
    };
    SetReceiveBuffer(fWorker->Buffer());
    fWorker->start();
}

QString TSerialTransport::Open()
{
    fWorker->ClearSendQueue();
    fWorker->Buffer().clear();
    fWorker->Run();
    fStatus = psOpen;
    return QString();
}

void TSerialTransport::Close()
{
    fWorker->Stop();
    fStatus = psClosed;
}

void TSerialTransport::Send(const QByteArray& aStream)
{
    fWorker->AppendToSendQueue(aStream);
}

void TSerialTransport::ThreadDataIndicator(TThreadSerial*, bool aTx, bool aRx)
{
    if (aTx)
        DataGrade(edgTxData);
    if (aRx)
        DataGrade(edgRxData);
}
