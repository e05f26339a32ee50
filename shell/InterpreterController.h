#pragma once
// The byte interpreter as the main window runs it: fed by the distribution,
// its text to the text monitor, its term commands to the distribution, its
// instructions to the main window, its macros to the macro list, its values
// and lines to the value monitor and the diagram, beep and sound through
// the desktop.
#include "decode/ByteInterpreter.h"
#include "views/DataViewInterfaces.h"

#include <QString>
#include <memory>

class IMonitor;
class QSoundEffect;
class TDataDistribution;
struct TMainPartners;

// The distribution's view of the interpreter.
class TByteInterpreterAdapter final : public IByteInterpreter {
public:
    explicit TByteInterpreterAdapter(TByteInterpreter& aInterpreter) : fInterpreter(aInterpreter) {}
    bool Active() const override { return fInterpreter.Active(); }
    void SetDataGrade(EDataGrade aGrade) override { fInterpreter.SetDataGrade(aGrade); }
    QString Init(const QString& sTerms) override { return fInterpreter.Init(sTerms); }
    QString Add(quint8 aByte) override { return fInterpreter.Add(aByte); }
    void Reset() override { fInterpreter.Reset(); }

private:
    TByteInterpreter& fInterpreter;
};

class TInterpreterController final : public IInterpreterSounds {
public:
    // Hands the interpreter to aDistribution; aTextMonitor may be null. The
    // byte assignment, the value monitor, the diagram and the macros are
    // followed in aPartners.
    TInterpreterController(TDataDistribution& aDistribution, IMainInstructions& aMain, const TMainPartners& aPartners,
                           IMonitor* aTextMonitor);
    ~TInterpreterController() override;
    TInterpreterController(const TInterpreterController&) = delete;
    TInterpreterController& operator=(const TInterpreterController&) = delete;

    TByteInterpreter& Interpreter() const { return *fInterpreter; }
    // The interpreter as the distribution and the port see it.
    IByteInterpreter& Adapter() { return fAdapter; }

    void Beep() override;
    void PlaySound(const QString& sFileName) override;

private:
    TDataDistribution& fDistribution;
    std::unique_ptr<TByteInterpreter> fInterpreter;
    TByteInterpreterAdapter fAdapter;
    std::unique_ptr<QSoundEffect> fSound;
};
