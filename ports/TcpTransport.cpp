#include "ports/TcpTransport.h"

#include "core/Guarded.h"
#include "core/MsgExceptions.h"

#include <QList>

namespace {

// Socket handlers running now (over every port), and the sockets that wait
// for the outermost of them to return. Kept apart from any port object,
// which may itself be released inside a handler.
int gSocketHandlerDepth = 0;
QList<QObject*> gSocketsToDelete;

void DeleteWaitingSockets()
{
    for (QObject* socket : std::exchange(gSocketsToDelete, {}))
        socket->deleteLater();
}

} // namespace

void RunSocketHandler(const std::function<void()>& aHandler)
{
    ++gSocketHandlerDepth;
    guarded(aHandler);
    if (--gSocketHandlerDepth == 0)
        DeleteWaitingSockets();
}

void DeleteSocketLater(QObject* aSocket)
{
    aSocket->setParent(nullptr);
    gSocketsToDelete.append(aSocket);
    if (gSocketHandlerDepth == 0)
        DeleteWaitingSockets();
}

TTcpTransport::TTcpTransport(const QString& aRefusal, quint32 aRefusalId)
    : fsRefusal(aRefusal), fRefusalId(aRefusalId)
{
}

void TTcpTransport::Send(const QByteArray& aStream)
{
    if (fStatus != psOpen)
        throw EMsg(fsRefusal, fRefusalId, 0);
    DataGrade(edgTxData);
    Write(aStream);
    AddBytesToBuffer(pitSent, aStream);
}

void TTcpTransport::DataArrived(const QByteArray& aData)
{
    if (OnRead) {
        OnRead(aData);
        return;
    }
    DataGrade(edgRxData);
    AddBytesToBuffer(pitReceived, aData);
}

void TTcpTransport::ConnectionFailed(const QString& aMessage)
{
    fStatus = psClosed;
    if (OnError)
        OnError(aMessage);
}
