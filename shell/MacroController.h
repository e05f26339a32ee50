#pragma once
// Joins the macro dialog to the main window: the port's event macros and
// macro keys, the project's macro list, the port instructions' defines, and
// the main-window words and menu functions that macros hand over. Made
// once both exist; undoes the links when it goes.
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
};
