#pragma once
// What the TCP client and server transports share: sending on the
// connection (refused while no peer is connected), what becomes of the
// bytes that arrive and of a connection error, and running the handlers of
// Qt socket signals safely.
#include "ports/PortTransport.h"

#include <functional>

// Runs a handler of a Qt socket's signal (guarded). A box in the handler
// runs an event loop in which the port may be closed or released: the
// sockets given to DeleteSocketLater meanwhile are deleted only once the
// outermost handler has returned, never under a signal of their own.
void RunSocketHandler(const std::function<void()>& aHandler);
// Detaches aSocket from its parent and deletes it when no socket handler
// runs any more.
void DeleteSocketLater(QObject* aSocket);

class TTcpTransport : public TPortTransport {
public:
    // Refused with the kind's EMsg while the status is not open; else the
    // transmit signal, the bytes go to the connection and are recorded as
    // sent items.
    void Send(const QByteArray& aStream) final;
    // Hands the bytes to the connection (every connection of a server) as
    // they are; nothing is recorded.
    virtual void Write(const QByteArray& aData) = 0;

    // Takes the bytes that arrived in place of the kind's own handling
    // (the receive signal, then received items); the TCP loop relays them.
    std::function<void(const QByteArray& aData)> OnRead;
    // A connection error: the status is closed already, without an event;
    // the handler closes the port. After it the error is raised, so it
    // ends in the standard exception box.
    std::function<void(const QString& aMessage)> OnError;

protected:
    TTcpTransport(const QString& aRefusal, quint32 aRefusalId);

    void DataArrived(const QByteArray& aData);
    void ConnectionFailed(const QString& aMessage);

private:
    QString fsRefusal;
    quint32 fRefusalId;
};
