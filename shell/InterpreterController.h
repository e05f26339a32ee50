#pragma once
// The byte interpreter as the main window runs it: fed by the distribution,
// its text to the text monitor, its term commands to the distribution, its
// macros, instructions and port-open reset through the port control, beep
// and sound through the desktop. The value monitor, the diagram and the
// byte assignment's ANSI texts join through links.
#include "decode/ByteInterpreter.h"
#include "views/DataViewInterfaces.h"

#include <QString>
#include <functional>
#include <memory>

class IMonitor;
class QSoundEffect;
class TDataDistribution;
class TPortController;

// The distribution's view of the interpreter.
class TByteInterpreterAdapter final : public IByteInterpreter {
public:
    explicit TByteInterpreterAdapter(TByteInterpreter& aInterpreter) : fInterpreter(aInterpreter) {}
    bool Active() const override { return fInterpreter.Active(); }
    void SetDataGrade(EDataGrade aGrade) override { fInterpreter.SetDataGrade(aGrade); }
    QString Init(const QString& sTerms) override { return fInterpreter.Init(sTerms); }
    QString Add(quint8 aByte) override { return fInterpreter.Add(aByte); }

private:
    TByteInterpreter& fInterpreter;
};

class TInterpreterController {
public:
    // Hands the interpreter to aDistribution and takes the port control's
    // interpreter reset; aTextMonitor may be null.
    TInterpreterController(TDataDistribution& aDistribution, TPortController& aPortControl, IMonitor* aTextMonitor);
    ~TInterpreterController();
    TInterpreterController(const TInterpreterController&) = delete;
    TInterpreterController& operator=(const TInterpreterController&) = delete;

    TByteInterpreter& Interpreter() const { return *fInterpreter; }

    // Windows that join later; an empty member is skipped.
    struct TInterpreterLinks {
        // The value monitor's Add.
        TUpdateValueMonitorEvent UpdateValueMonitor;
        // The diagram's AddValue and SetLine.
        TUpdateDiagramEvent AddDiagramValue;
        TModifyDiagramLineEvent SetDiagramLine;
        // The ANSI text of a byte (the main window's GetAssignedAnsi); "?"
        // while empty.
        std::function<QString(int iIndex)> GetAssignedAnsi;
    };
    TInterpreterLinks fInterpreterLinks;

private:
    void PlaySound(const QString& sFileName);

    TDataDistribution& fDistribution;
    TPortController& fPortControl;
    std::unique_ptr<TByteInterpreter> fInterpreter;
    TByteInterpreterAdapter fAdapter;
    std::unique_ptr<QSoundEffect> fSound;
};
