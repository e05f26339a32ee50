/*
 * Joins the macro dialog to the main window's Macros and MacroMenu partners and gives the Macros
 * menu the dialog's actions. The destructor leaves both partners through the stored references, so
 * both objects must still be alive when it runs.
 */
#include "shell/MacroController.h"

#include "commands/formMacroDlg.h"
#include "shell/ActionsController.h"
#include "shell/Partners.h"
#include "shell/formMain.h"

TMacroController::TMacroController(TfrmMain& aMain, TfrmMacroDlg& aMacroDlg) : fMain(aMain), fMacroDlg(aMacroDlg)
{
    TMainPartners& partners = aMain.Partners();
    partners.Macros.Join(&aMacroDlg);
    partners.MacroMenu.Join(&aMacroDlg);
    // The Macros menu takes the dialog's import, export and reset actions.
    aMain.Actions().AttachToolWindowActions();
}

TMacroController::~TMacroController()
{
    TMainPartners& partners = fMain.Partners();
    partners.Macros.Leave(&fMacroDlg);
    partners.MacroMenu.Leave(&fMacroDlg);
}
