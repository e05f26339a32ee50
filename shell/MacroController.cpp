#include "shell/MacroController.h"

#include "commands/MacroInstructions.h"
#include "commands/formMacroDlg.h"
#include "ports/formPort.h"
#include "shell/ActionsController.h"
#include "shell/PortController.h"
#include "shell/ProjectController.h"
#include "shell/formMain.h"

TMacroController::TMacroController(TfrmMain& aMain, TfrmMacroDlg& aMacroDlg) : fMain(aMain)
{
    TPortController::TPortControlLinks& port = aMain.PortControl().fPortLinks;
    port.PerformMacro = [&aMacroDlg](const QString& sName) { return aMacroDlg.Perform(sName); };
    port.PerformMacroByKey = [&aMacroDlg](int iKeyId) { return aMacroDlg.Perform(iKeyId); };
    aMain.Project().fProjectLinks.LoadMacroSettings = [&aMacroDlg](QMenu* aMenuItem, QToolBar* aToolBar) {
        aMacroDlg.LoadSettings(aMenuItem, aToolBar);
    };
    TfrmPort::ReplaceDefines() = [&aMacroDlg](const QString& aText) { return aMacroDlg.ReplaceDefines(aText); };
    MacroMainLinks().PerformInstruction = [&aMain](const QString& sStatement) {
        return aMain.PerformInstruction(sStatement);
    };
    MacroMainLinks().PerformMenuFunction = [&aMain](const QString& sMenuName, const QString& sItemName) {
        return aMain.PerformMenuFunction(sMenuName, sItemName);
    };
    // The Macros menu takes the dialog's import, export and reset actions.
    aMain.Actions().AttachToolWindowActions();
}

TMacroController::~TMacroController()
{
    TPortController::TPortControlLinks& port = fMain.PortControl().fPortLinks;
    port.PerformMacro = nullptr;
    port.PerformMacroByKey = nullptr;
    fMain.Project().fProjectLinks.LoadMacroSettings = nullptr;
    TfrmPort::ReplaceDefines() = nullptr;
    MacroMainLinks() = TMacroMainLinks();
}
