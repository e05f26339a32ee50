#pragma once
// What the data distribution and the byte interpreter's wiring need of the
// byte assignment, the byte interpreter, the frame monitor, the value
// monitor and the diagram. The main window holds the real windows and hands
// them on through these.
#include "core/DataGrades.h"
#include "decode/ByteInterpreter.h"
#include "decode/StreamUtils.h"

#include <QByteArray>
#include <QString>

class IByteAssignment : public IByteAssignmentTexts {
public:
    // The caption's byte buffer while a term collects data.
    virtual void ResetByteBuffer() = 0;
    virtual void InitByteBuffer(quint8 aByte) = 0;
    virtual void UpdateByteBuffer(quint8 aByte) = 0;
    // A distribution pass brackets its bytes with these, so that the
    // caption changes once per pass, not once per byte.
    virtual void BeginUpdate() {}
    virtual void EndUpdate() {}
};

class IByteInterpreter {
public:
    virtual ~IByteInterpreter() = default;
    // A term waits for the next received bytes.
    virtual bool Active() const = 0;
    virtual void SetDataGrade(EDataGrade aGrade) = 0;
    // Starts a term string; the text produced at once (empty when a term
    // waits for data).
    virtual QString Init(const QString& sTerms) = 0;
    // Feeds the next byte to the waiting term; its output leaves through
    // the interpreter's own events.
    virtual QString Add(quint8 aByte) = 0;
    // Ends any interpretation (the port opened).
    virtual void Reset() {}

    // Without an interpreter nothing waits and nothing is shown.
    static IByteInterpreter& Null();
};

class IFrameMonitor {
public:
    virtual ~IFrameMonitor() = default;
    virtual bool IsVisible() const = 0;
    // A whole stream of port data items; comment items are ignored.
    virtual void Data(const QByteArray& msData) = 0;
    // The port opened, after what it received before: a frame it left half
    // assembled is not continued by the new stream.
    virtual void PortOpened() {}
};

class IDiagram {
public:
    virtual ~IDiagram() = default;
    virtual void Trigger() = 0;
    virtual void SetMark() = 0;
};

// The value monitor as the byte interpreter feeds it.
class IValueMonitor {
public:
    virtual ~IValueMonitor() = default;
    // A labelled value; bMonitor is True on entry, False keeps the text out
    // of the text monitor. aValue belongs to the caller: copy what is kept.
    virtual void Add(const QString& sLabel, const TITermVariable* aValue, bool& bMonitor) = 0;

    // Without the window the text goes to the text monitor.
    static IValueMonitor& Null();
};

// The diagram's values and lines as the byte interpreter sets them.
class IDiagramValues {
public:
    virtual ~IDiagramValues() = default;
    virtual void AddValue(int aChannel, int aValue) = 0;
    virtual void SetLine(int aChannel, int aSet, int aMask, const QString& aLabel) = 0;

    static IDiagramValues& Null();
};
