#pragma once
// A small UDP endpoint: binds one socket to a local port on every local
// address, reads every datagram that arrives (on the GUI thread, through a
// socket notifier) and passes it on with its sender, sends datagrams to a
// host and port, and reports every failure as a text with a Winsock error
// code through OnError. It shows nothing itself.
//
// The handler of OnError may close the socket (Stop) and release the
// object with deleteLater; the object checks after every report whether it
// still exists and is still bound before it goes on.
#include <QObject>
#include <QString>
#include <array>
#include <functional>

class QSocketNotifier;

using TUdpBuffer = std::array<char, 8192>;
// aBuffer's first aSize bytes are the datagram (aSize may be 0).
using TNotifyUdpReceive =
    std::function<void(const QString& aPeerIp, quint16 aPeerPort, const TUdpBuffer& aBuffer, int aSize)>;
// aErrorCode: 0 for the object's own failures, else a Winsock error code.
using TNotifyUdpError = std::function<void(const QString& aMessage, int aErrorCode)>;

class TUdpSocket : public QObject {
    Q_OBJECT

public:
    explicit TUdpSocket(QObject* aParent = nullptr);
    ~TUdpSocket() override;

    // Creates the socket and binds it to aListeningPort on every local
    // address, without sharing the port with any other socket; True when
    // bound.
    bool Start(quint16 aListeningPort);
    // Closes the socket; the object stays usable for another Start.
    void Stop();

    // Sends aSize bytes as one datagram; the count sent, 0 on any failure.
    int SendData(const QString& aHost, quint16 aPort, const void* aBuffer, int aSize);
    // One datagram of at most 512 bytes to 255.255.255.255.
    int Broadcast(quint16 aPort, const void* aBuffer, int aSize, bool bLocal);

    bool Socket_IsBound() const { return fbIsBound; }
    int Socket_Handle() const { return fiHandle; }
    // The largest datagram sent or read: the smallest of 8192 and the
    // socket's send and receive buffer sizes.
    int MaxLength() const { return FiMaxLength; }

    TNotifyUdpReceive FOnReceive;
    TNotifyUdpError FOnError;

    // The Winsock error text of aCode followed by "!".
    static QString WinSockErrorText(int aCode);
    // The Winsock error code that stands for an errno of a datagram socket.
    static int WinSockErrorCode(int aErrno);

private:
    void ReadReady();
    // Takes one error that the network reported for an earlier datagram;
    // false when there is none.
    bool ReadQueuedError(int& aCode);
    void ReportError(const QString& aMessage, int aErrorCode);
    // The IPv4 address of aHost in network order, INADDR_NONE when not found.
    quint32 ResolveHostAddress(const QString& aHost);

    QSocketNotifier* fNotifier = nullptr;
    bool fbIsBound = false;
    int fiHandle = -1;
    int FiMaxLength = 8192;
    // The last host resolved, so a name is looked up once per target.
    QString fsResolvedHost;
    quint32 fResolvedAddress = 0;
    TUdpBuffer fBuffer{};
};
