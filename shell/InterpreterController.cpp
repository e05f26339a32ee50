#include "shell/InterpreterController.h"

#include "decode/StreamUtils.h"
#include "shell/DataDistribution.h"
#include "shell/PortController.h"
#include "views/MonitorInterfaces.h"

#include <QApplication>
#include <QSoundEffect>
#include <QUrl>

TInterpreterController::TInterpreterController(TDataDistribution& aDistribution, TPortController& aPortControl,
                                               IMonitor* aTextMonitor)
    : fDistribution(aDistribution),
      fPortControl(aPortControl),
      fInterpreter(std::make_unique<TByteInterpreter>()),
      fAdapter(*fInterpreter)
{
    TByteInterpreter& i = *fInterpreter;
    i.OnTermCommand = [this](QObject* Sender, ETermCommand aCommand) {
        fDistribution.ByteInterpreterTermCommand(Sender, aCommand);
    };
    if (aTextMonitor) {
        i.OnUpdateTextMonitor = [aTextMonitor](const QString& aText, EDataGrade aGrade, TColor aColor,
                                               TColor aBgColor, TFontStyles aStyle, bool bImmediate) {
            aTextMonitor->Add(aText, aGrade, aColor, aBgColor, aStyle, bImmediate);
        };
    }
    // Always assigned: the interpreter's checks of the value list hold
    // whether or not the value monitor has joined.
    i.OnUpdateValueMonitor = [this](const QString& sLabel, const TITermVariable* aValue, bool& bMonitor) {
        if (fInterpreterLinks.UpdateValueMonitor)
            fInterpreterLinks.UpdateValueMonitor(sLabel, aValue, bMonitor);
    };
    i.OnUpdateDiagram = [this](int aChannel, int aValue) {
        if (fInterpreterLinks.AddDiagramValue)
            fInterpreterLinks.AddDiagramValue(aChannel, aValue);
    };
    i.OnModifyDiagramLine = [this](int aChannel, int aSet, int aMask, const QString& aLabel) {
        if (fInterpreterLinks.SetDiagramLine)
            fInterpreterLinks.SetDiagramLine(aChannel, aSet, aMask, aLabel);
    };
    i.Links.Beep = [] { QApplication::beep(); };
    i.Links.PlaySound = [this](const QString& sFileName) { PlaySound(sFileName); };
    i.Links.PerformInstruction = [this](const QString& sStatement) {
        return fPortControl.PerformInstruction(sStatement);
    };
    i.Links.PerformMacroByKey = [this](int iKeyId) { return fPortControl.PerformMacroByKey(iKeyId); };

    StreamUtils::SetAssignedAnsi([this](int iIndex) {
        return fInterpreterLinks.GetAssignedAnsi ? fInterpreterLinks.GetAssignedAnsi(iIndex) : QStringLiteral("?");
    });
    fPortControl.fPortLinks.ResetInterpreter = [this] { fInterpreter->Reset(); };
    fDistribution.SetByteInterpreter(&fAdapter);
}

TInterpreterController::~TInterpreterController()
{
    fInterpreter->OnTermCommand = nullptr;
    fDistribution.SetByteInterpreter(nullptr);
    fPortControl.fPortLinks.ResetInterpreter = nullptr;
    StreamUtils::SetAssignedAnsi({});
}

void TInterpreterController::PlaySound(const QString& sFileName)
{
    if (!fSound)
        fSound = std::make_unique<QSoundEffect>();
    // Starts once loaded; the interpreter goes on meanwhile.
    fSound->setSource(QUrl::fromLocalFile(sFileName));
    fSound->play();
}
