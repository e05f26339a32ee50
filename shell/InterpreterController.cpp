/*
 * Builds the byte interpreter and connects its callbacks to the text monitor, the value monitor,
 * the diagram and the distribution. It then hands the interpreter's adapter to the distribution,
 * which feeds it bytes. The controller itself is the interpreter's sound partner. The destructor
 * detaches the callback and the adapter before the interpreter goes away.
 */
#include "shell/InterpreterController.h"

#include "shell/DataDistribution.h"
#include "shell/Partners.h"
#include "views/MonitorInterfaces.h"

#include <QApplication>
#include <QSoundEffect>
#include <QUrl>

namespace {

TInterpreterPartners InterpreterPartners(IMainInstructions& aMain, const TMainPartners& aPartners,
                                         IInterpreterSounds& aSounds)
{
    TInterpreterPartners partners;
    partners.Main = &aMain;
    partners.Macros = &aPartners.Macros;
    partners.ByteTexts = &aPartners.ByteTexts;
    partners.Sounds = &aSounds;
    return partners;
}

} // namespace

TInterpreterController::TInterpreterController(TDataDistribution& aDistribution, IMainInstructions& aMain,
                                               const TMainPartners& aPartners, IMonitor* aTextMonitor)
    : fDistribution(aDistribution),
      fInterpreter(std::make_unique<TByteInterpreter>(InterpreterPartners(aMain, aPartners, *this))),
      fAdapter(*fInterpreter)
{
    TByteInterpreter& i = *fInterpreter;
    i.OnTermCommand = [this](QObject* Sender, ETermCommand aCommand) {
        fDistribution.ByteInterpreterTermCommand(Sender, aCommand);
    };
    // With no text monitor the text callback stays unset.
    if (aTextMonitor) {
        i.OnUpdateTextMonitor = [aTextMonitor](const QString& aText, EDataGrade aGrade, TColor aColor,
                                               TColor aBgColor, TFontStyles aStyle, bool bImmediate) {
            aTextMonitor->Add(aText, aGrade, aColor, aBgColor, aStyle, bImmediate);
        };
    }
    // Always assigned: the interpreter's checks of the value list hold
    // whether or not the value monitor has joined.
    const TMainPartners& partners = aPartners;
    // The partners are read at call time, so a value monitor or diagram set after construction is
    // reached; aPartners must outlive the controller.
    i.OnUpdateValueMonitor = [&partners](const QString& sLabel, const TITermVariable* aValue, bool& bMonitor) {
        partners.ValueMonitor->Add(sLabel, aValue, bMonitor);
    };
    i.OnUpdateDiagram = [&partners](int aChannel, int aValue) { partners.Diagram->AddValue(aChannel, aValue); };
    i.OnModifyDiagramLine = [&partners](int aChannel, int aSet, int aMask, const QString& aLabel) {
        partners.Diagram->SetLine(aChannel, aSet, aMask, aLabel);
    };
    fDistribution.SetByteInterpreter(&fAdapter);
}

TInterpreterController::~TInterpreterController()
{
    // Detached first, so the distribution no longer reaches the adapter or the term command
    // handler once the members are destroyed.
    fInterpreter->OnTermCommand = nullptr;
    fDistribution.SetByteInterpreter(nullptr);
}

void TInterpreterController::Beep()
{
    QApplication::beep();
}

void TInterpreterController::PlaySound(const QString& sFileName)
{
    // One sound effect is made on first use and reused for each later sound.
    if (!fSound)
        fSound = std::make_unique<QSoundEffect>();
    // Starts once loaded; the interpreter goes on meanwhile.
    fSound->setSource(QUrl::fromLocalFile(sFileName));
    fSound->play();
}
