#pragma once
// The UDP connection: opening binds a socket to the listening port; each
// send goes out as one datagram to the target; every datagram that arrives
// is recorded as received items, optionally preceded by its source as a
// comment and followed by the after-Rx comment; sent datagrams are followed
// by the after-Tx comment. Datagrams that the system dropped because they
// were not read in time are noted as a comment where they were lost. While
// the display runs, the pending bound covers what the socket's reader holds
// too: datagrams beyond it are dropped with the pending bound's note. The
// socket's datagrams become items only as far as the display takes them:
// what waits beyond that stays with the reader, which counts it for the
// bound.
#include "ports/PortTransport.h"
#include "ports/UdpSocket.h"

#include <functional>

// When a received datagram's source is shown before it.
enum ESourceInfo : int { esiAlways = 0, esiIfDifferent = 1, esiNever = 2 };

struct TUdpSettings {
    QString TargetIp;  // dotted IPv4 text or host name
    quint16 TargetPort = 0;
    quint16 ListeningPort = 0;
    // An ESourceInfo; any other value raises at the first datagram.
    int SourceInfo = esiAlways;
    QByteArray TagAfterTx;  // the comment after each sent datagram
    QByteArray TagAfterRx;  // the comment after each received datagram
};

class TUdpTransport : public TPortTransport {
public:
    TUdpTransport();

    TUdpSettings Settings;

    // Binds a socket to the listening port, or keeps the bound one; the
    // status is open when it is bound. A new socket starts afresh: no loss
    // of the last one is noted. A failed start reaches OnError first, whose
    // handler may close the transport.
    QString Open() override;
    // Releases the socket at once and keeps what its reader held (within
    // the pending bound, the rest noted as dropped, with the system's drops
    // it has not reported): made into items as they are taken, before
    // anything a new socket receives.
    void Close() override;
    // The datagram goes out (with the transmit signal when something was
    // sent); the bytes and the after-Tx comment are recorded whatever the
    // outcome.
    void Send(const QByteArray& aStream) override;

    using TPortTransport::Received;
    bool Received(QByteArray& msData, qsizetype iMaxBytes) override;
    // Everything received until now: what closed sockets held, the items,
    // then what the socket's reader holds, with the notes of every loss
    // (a run of drops ends here). No copy, and no wait for the reader.
    TSealedItems Seal() override;
    // The items waiting, with what the closed socket's reader held.
    int ReceiveBufferSize() const override;

    // The socket while the transport is open.
    TUdpSocket* Udp() const { return fUdp; }

    // Bytes of items made of the socket's datagrams ahead of the display
    // while it runs: what waits beyond them stays with the reader.
    static constexpr qsizetype cItemStock = 16 * 1024 * 1024;

    // A socket error with its text and Winsock code (0 for the socket's
    // own failures). The transport stays as it is: the handler decides.
    std::function<void(const QString& aMessage, int aErrorCode)> OnError;

    // The note written where the system dropped iDatagrams.
    static QString SystemDroppedNote(qint64 iDatagrams);

protected:
    void ItemsTaken() override;
    void DisplayRunningChanged() override;

private:
    void SendDatagram(const QByteArray& aStream);
    void UdpReceive(const QString& aPeerIp, quint16 aPeerPort, const TUdpBuffer& aBuffer, int aSize);
    void UdpDropped(qint64 aDatagrams);
    void UdpOverBound(qint64 aBytes);
    void UdpSent(const QByteArray& aData);
    // Tells the socket's reader the bound and what waits here.
    void ShareBound();
    // The socket hands over while the items made of its datagrams do not
    // fill the stock.
    void UpdateHold();
    void ReleaseSocket();

    TUdpSocket* fUdp = nullptr;
    // What closed sockets held, ahead of the receive buffer.
    TSealedItems fClosed;
};
