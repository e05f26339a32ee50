/*
 * Null objects for the byte interpreter, value monitor and diagram interfaces. Each is a
 * function-local static created on its first call, and its methods do nothing. The interpreter is
 * never active, and its Init and Add return empty strings.
 */
#include "views/DataViewInterfaces.h"

namespace {

class TNoInterpreter final : public IByteInterpreter {
public:
    bool Active() const override { return false; }
    void SetDataGrade(EDataGrade) override {}
    QString Init(const QString&) override { return QString(); }
    QString Add(quint8) override { return QString(); }
};

class TNoValueMonitor final : public IValueMonitor {
public:
    void Add(const QString&, const TITermVariable*, bool&) override {}
};

class TNoDiagram final : public IDiagramValues {
public:
    void AddValue(int, int) override {}
    void SetLine(int, int, int, const QString&) override {}
};

} // namespace

IByteInterpreter& IByteInterpreter::Null()
{
    static TNoInterpreter none;
    return none;
}

IValueMonitor& IValueMonitor::Null()
{
    static TNoValueMonitor none;
    return none;
}

IDiagramValues& IDiagramValues::Null()
{
    static TNoDiagram none;
    return none;
}
