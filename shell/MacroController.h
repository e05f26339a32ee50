#pragma once
// Joins the macro dialog to the main window: the macro list for the port's
// event macros, macro keys and the port instructions' defines, the Macros
// menu for a project's macros and the dialog's own actions. Made once both
// exist; the dialog leaves when it goes.
class TfrmMacroDlg;
class TfrmMain;

class TMacroController {
public:
    TMacroController(TfrmMain& aMain, TfrmMacroDlg& aMacroDlg);
    ~TMacroController();
    TMacroController(const TMacroController&) = delete;
    TMacroController& operator=(const TMacroController&) = delete;

private:
    TfrmMain& fMain;
    TfrmMacroDlg& fMacroDlg;
};
