#pragma once
// What every port kind's connection shares: its status, its receive buffer
// of port data items until the distribution fetches them, and the events
// that its form passes on. A transport holds no widget: its form copies
// the settings in and out and shows the errors that the kind reports.
#include "core/DataGrades.h"
#include "core/PortDataItems.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

// A port's status.
enum EPortStatus : int { psClosed = -1, psWaiting = 0, psOpen = 1 };

class TPortTransport : public QObject {
public:
    explicit TPortTransport(QObject* aParent = nullptr);

    EPortStatus Status() const { return fStatus; }

    // Opens the connection, or keeps it open. Returns the text of a
    // failure that the user is to see once the status event has fired,
    // empty when none; failures that come later arrive through the kind's
    // own events.
    virtual QString Open() = 0;
    virtual void Close() = 0;
    // Sends the bytes and records them as sent items.
    virtual void Send(const QByteArray& aStream) = 0;
    // The Received contract (core/PortDataItems.h) on the receive buffer.
    bool Received(QByteArray& msData);
    // Byte size of the receive buffer (twice its item count).
    int ReceiveBufferSize() const;

    // Appended to the receive buffer, so in order with the kind's data.
    void AddBytesToBuffer(EPortItemTag aTag, const QByteArray& aData);
    void AddTextToBuffer(EPortItemTag aTag, const QString& aText);

    // The connection's own events changed the status.
    std::function<void()> OnStatusChanged;
    // Something the port description shows changed (a count of clients).
    std::function<void()> OnDescriptionChanged;
    // Bytes came in (edgRxData) or went out (edgTxData).
    std::function<void(EDataGrade aSignal)> OnDataGrade;

protected:
    // Sets the status and fires OnStatusChanged.
    void SetStatus(EPortStatus aStatus);
    void DataGrade(EDataGrade aSignal);
    void DescriptionChanged();
    // A kind whose items are collected elsewhere names that buffer as its
    // receive buffer.
    void SetReceiveBuffer(QByteArray& aBuffer) { fBuffer = &aBuffer; }

    // The receive buffer of a kind that names no other.
    QByteArray fmsBuffer;
    EPortStatus fStatus = psClosed;

private:
    QByteArray* fBuffer = &fmsBuffer;
};
