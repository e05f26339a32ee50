#include "ports/TcpTransport.h"

#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/Guarded.h"
#include "core/MsgExceptions.h"

#include <QList>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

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

bool TcpPendingFull(const TPortTransport& aPort)
{
    return aPort.DisplayRunning() && aPort.ReceiveBufferSize() >= cTcpPendingBound;
}

TTcpReader::TTcpReader(QAbstractSocket* aSocket, const std::function<void(const QByteArray& aData)>& aOnRead)
    : QObject(aSocket), fSocket(aSocket), fOnRead(aOnRead)
{
    // Qt stops taking from the system once it holds this much unread.
    aSocket->setReadBufferSize(cTcpReadBufferSize);
    connect(aSocket, &QIODevice::readyRead, this, [this] {
        if (!fbHeld)
            RunSocketHandler([this] { ReadWaiting(); });
    });
}

void TTcpReader::Hold(bool bHeld)
{
    if (fbHeld == bHeld)
        return;
    fbHeld = bHeld;
    // Later, from the event loop: the hold may end inside a distribution
    // pass, and what is read may raise.
    if (bHeld || std::exchange(fbReadPosted, true))
        return;
    QMetaObject::invokeMethod(this, [this] {
        fbReadPosted = false;
        if (!fbHeld)
            RunSocketHandler([this] { ReadWaiting(); });
    }, Qt::QueuedConnection);
}

void TTcpReader::ReadWaiting()
{
    if (!fSocket->isReadable() || fSocket->bytesAvailable() <= 0)
        return;
    // Reading from Qt's buffer lets it take from the system again.
    const QByteArray data = fSocket->readAll();
    if (!data.isEmpty())
        fOnRead(data);
}

int TcpErrorCode(QAbstractSocket::SocketError aError)
{
    switch (aError) {
    case QAbstractSocket::ConnectionRefusedError: return 10061;
    // Only a reset reaches the error path: an ordinary close is no error.
    case QAbstractSocket::RemoteHostClosedError: return 10054;
    case QAbstractSocket::HostNotFoundError: return 11001;
    case QAbstractSocket::SocketAccessError: return 10013;
    case QAbstractSocket::SocketTimeoutError: return 10060;
    case QAbstractSocket::DatagramTooLargeError: return 10040;
    case QAbstractSocket::AddressInUseError: return 10048;
    case QAbstractSocket::SocketAddressNotAvailableError: return 10049;
    default: return int(aError);
    }
}

QString TcpErrorText(const TTcpError& aError, const QString& aSide)
{
    QString text = Format(QStringLiteral("%s (%d)"), {aError.Text, TcpErrorCode(aError.Error)});
    if (!aError.Place.isEmpty())
        text += QLatin1Char(' ') + aError.Place;
    if (!aSide.isEmpty())
        text += Format(QStringLiteral(" (%s)"), {aSide});
    return text;
}

TPeerResetProbe::TPeerResetProbe(QAbstractSocket* aSocket) : QObject(aSocket)
{
    connect(aSocket, &QAbstractSocket::connected, this, [this, aSocket] { Watch(aSocket); });
    connect(aSocket, &QAbstractSocket::stateChanged, this, [this](QAbstractSocket::SocketState aState) {
        if (aState == QAbstractSocket::UnconnectedState)
            Release();
    });
    if (aSocket->state() == QAbstractSocket::ConnectedState)
        Watch(aSocket);
}

TPeerResetProbe::~TPeerResetProbe()
{
    Release();
}

bool TPeerResetProbe::Reset() const
{
    if (fDescriptor < 0)
        return false;
    // A reset ends the connection; after an ordinary close it waits for
    // our side to close.
    tcp_info info {};
    socklen_t size = sizeof info;
    return getsockopt(fDescriptor, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_state == TCP_CLOSE;
}

void TPeerResetProbe::Watch(QAbstractSocket* aSocket)
{
    Release();
    const qintptr descriptor = aSocket->socketDescriptor();
    if (descriptor >= 0)
        fDescriptor = fcntl(int(descriptor), F_DUPFD_CLOEXEC, 0);
}

void TPeerResetProbe::Release()
{
    if (fDescriptor >= 0)
        ::close(std::exchange(fDescriptor, -1));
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
    if (TcpPendingFull(*this))
        HoldReading(true);
}

void TTcpTransport::BytesWritten()
{
    if (OnBytesWritten)
        OnBytesWritten();
}

void TTcpTransport::DisplayRunningChanged()
{
    HoldWhileFull();
}

void TTcpTransport::ItemsTaken()
{
    HoldWhileFull();
}

void TTcpTransport::HoldWhileFull()
{
    HoldReading(TcpPendingFull(*this));
}

void TTcpTransport::ConnectionFailed(const TTcpError& aError)
{
    const QString message = TcpErrorText(aError, Side);
    fStatus = psClosed;
    if (OnError)
        OnError(message);
    throw Exception(message);
}
