#pragma once
// What the data distribution needs of the byte assignment, the byte
// interpreter, the frame monitor and the diagram. The main window holds the
// real windows and hands them to the distribution through these.
#include "core/DataGrades.h"
#include "decode/ByteInterpreter.h"

#include <QByteArray>
#include <QString>

class IByteAssignment {
public:
    virtual ~IByteAssignment() = default;
    // The texts assigned to byte value iIndex (0..255), escape tags applied.
    virtual QString GetAnsi(int iIndex) = 0;
    virtual QString GetTxText(int iIndex) = 0;
    virtual QString GetRxText(int iIndex) = 0;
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
};

class IFrameMonitor {
public:
    virtual ~IFrameMonitor() = default;
    virtual bool IsVisible() const = 0;
    // A whole stream of port data items; comment items are ignored.
    virtual void Data(const QByteArray& msData) = 0;
};

class IDiagram {
public:
    virtual ~IDiagram() = default;
    virtual void Trigger() = 0;
    virtual void SetMark() = 0;
};
