#pragma once
// What passes between the ports, the data distribution and the windows: the
// grade of data, the state of the distribution, and the events by which a
// window reports a change or asks to have bytes sent.
#include <QByteArray>
#include <functional>

class QObject;

// The grade of data as it reaches a monitor or is signalled by a port.
enum EDataGrade {
    edgNone = 0,
    edgRxData = 1,   // received
    edgTxData = 2,   // sent
    edgComment = 3,  // a comment written into the monitors
};

// The state of the distribution of port data to the windows.
enum EDispatcherState {
    edsSuspend = 0,                // never entered by the distribution
    edsStop = 1,                   // monitors stopped, data stays in the port's buffer
    edsContinueWithBuffer = 2,     // continue, first distributing what was kept
    edsContinueWithoutBuffer = 3,  // continue, discarding what was kept
    edsContinue = 4,               // normal running
};

// A change that a window reports, with itself as Sender.
using TNotifyEvent = std::function<void(QObject* Sender)>;
// Bytes that a window asks to have sent.
using TNotifyByteStreamEvent = std::function<void(QObject* aSender, const QByteArray& aStream)>;
