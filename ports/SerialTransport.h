#pragma once
// The serial connection: one worker thread (ports/ThreadSerial.h) that
// drives the port. Opening is at once: the status is open before the port
// has been proven open, and a failure waits as the worker's error text
// until the next fetch. Its receive buffer is the worker's handed-over one,
// so comments written into it stand in order with the data.
//
// A port error is put in order at the fetches: the first fetch that sees it
// still takes whatever is there, the next one takes nothing and makes the
// error the one to show; once it has been shown the port closes.
#include "ports/PortTransport.h"
#include "ports/ThreadSerial.h"

#include <memory>

class TSerialTransport : public TPortTransport {
public:
    // aDevice null: the tty device (tests pass a fake).
    explicit TSerialTransport(std::unique_ptr<ISerialDevice> aDevice = nullptr);

    // The settings in effect from the next opening.
    TSerialSettings& Settings() { return fWorker->Settings; }

    // Drops what was queued before (what was handed over stays for the
    // fetch, ahead of what the opening brings), then opens with the
    // settings and lets the worker serve the port.
    QString Open() override;
    void Close() override;
    // Queues the bytes; the worker sends them in its own time and records
    // them as sent items. A full queue (TThreadSerial::cSendQueueBound)
    // refuses them: EMsg "Send queue full!" (0xA10301) the first time,
    // EAbort until the queue has run empty (opening empties it). Refused
    // bytes are counted.
    void Send(const QByteArray& aStream) override;
    // Bytes refused for a full send queue since opening; the description
    // shows them.
    qint64 RefusedBytes() const { return fiRefused; }

    using TPortTransport::Received;
    bool Received(QByteArray& msData, qsizetype iMaxBytes) override;
    // Everything received until now, what the worker has read but not
    // handed over included, with one note where a run of drops ends. While
    // a port error waits, only what came before it, as the fetches would
    // take it.
    TSealedItems Seal() override;
    QString ReceiveError() const override { return fsReceiveError; }
    void ReceiveErrorShown() override;

    // The pending port error text, empty when none.
    QString ErrorMsg() const { return fWorker->ErrorMsg(); }
    TThreadSerial* Worker() const { return fWorker.get(); }

private:
    // The worker's activity signals, on the GUI thread: transmit, then receive.
    void ThreadDataIndicator(TThreadSerial* aSender, bool aTx, bool aRx);

    // Forgets an error that belonged to the connection before.
    void ClearReceiveError();

    // Released first of all: it stops, is waited for and closes the port.
    std::unique_ptr<TThreadSerial> fWorker;
    // An error has been seen: the items that were there then go out first
    // (bytes of them left), then the error.
    bool fbErrorDue = false;
    qsizetype fiBeforeError = 0;
    // The error to show; nothing is fetched until it has been.
    QString fsReceiveError;
    // "Send queue full!" has been said since the queue last ran empty.
    bool fbQueueFullShown = false;
    qint64 fiRefused = 0;
};
