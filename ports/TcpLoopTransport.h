#pragma once
// The TCP loop connection: sits between TCP peers and shows their traffic.
// Its server side listens for local clients, its client side connects to a
// remote server; what a local client sends goes to the remote server, what
// the remote server sends goes to every local client. The local clients'
// bytes are recorded as sent items (with the receive activity signal), the
// remote server's as received items (with the transmit signal). The loop
// sends nothing of its own.
//
// Its status is the smaller of the two sides' statuses: open only while a
// local client is connected and the remote connection stands.
#include "ports/TcpClientTransport.h"
#include "ports/TcpServerTransport.h"

// The loop stops reading the side that feeds a connection while that
// connection holds more than this not yet handed to the system: a peer
// that does not read holds back the other peer instead of filling memory.
constexpr qint64 cTcpLoopWriteBound = 4 * 1024 * 1024;

struct TTcpLoopSettings {
    TTcpServerSettings Server;  // where local clients connect
    TTcpClientSettings Client;  // the remote server
};

class TTcpLoopTransport : public TPortTransport {
public:
    TTcpLoopTransport();

    TTcpLoopSettings Settings;

    // Listens for local clients, then connects to the remote server (each
    // port read as an integer just before its side starts). Returns the
    // text of a listening port that cannot be had; the client side is not
    // started then.
    QString Open() override;
    // Drops the local clients without their events, then ends the remote
    // connection.
    void Close() override;
    // Always refused.
    void Send(const QByteArray& aStream) override;

    // -1 closed, 0 listening without client, 1 with at least one client.
    EPortStatus ServerStatus() const { return fiServerStatus; }
    // -1 closed, 0 connecting, 1 connected to the remote server.
    EPortStatus ClientStatus() const { return fiClientStatus; }
    int OpenServerConnections() const { return fServer.OpenConnections(); }
    // The remote server's bytes dropped since opening because no local
    // client was connected.
    qint64 DroppedWithoutClient() const { return fNoClient.Dropped; }
    // The local clients' bytes dropped since opening because the remote
    // connection did not stand.
    qint64 DroppedWithoutServer() const { return fNoServer.Dropped; }

    // An error on a local client's or the remote connection: that side and
    // the loop are closed already; the handler closes the port. After it
    // the error is raised, so it ends in the standard exception box.
    std::function<void(const QString& aMessage)> OnError;

protected:
    void DisplayRunningChanged() override;
    void ItemsTaken() override;

private:
    // Holds the reading of each side while the port's pending items are
    // above the bound (the display runs) or the side it feeds is backed up.
    void HoldWhileFull();
    // Sets one side's status, makes the loop's status the smaller of the
    // two and fires the status event.
    void SetSideStatus(EPortStatus& aSide, EPortStatus aStatus);
    void SideFailed(EPortStatus& aSide, const QString& aMessage);
    // False when the bytes were dropped for want of the remote connection.
    // Only the first such read after opening, or after the remote
    // connection stood, raises "No server connected!"; the later ones are
    // only counted.
    bool ForwardToServer(const QByteArray& aData);
    // The same for want of a local client and "No client connected!".
    bool ForwardToClients(const QByteArray& aData);
    // What one side's absence dropped, and whether its box came.
    struct TMissingSide {
        qint64 Dropped = 0;
        bool Shown = false;
    };
    // Counts aBytes as dropped; raises the box (aText, aId) for the first
    // drop since aMissing.Shown was cleared, else returns false.
    bool Drop(TMissingSide& aMissing, qint64 aBytes, const QString& aText, quint32 aId);

    EPortStatus fiServerStatus = psWaiting;
    EPortStatus fiClientStatus = psWaiting;
    TMissingSide fNoClient;
    TMissingSide fNoServer;
    TTcpServerTransport fServer;
    TTcpClientTransport fClient;
};
