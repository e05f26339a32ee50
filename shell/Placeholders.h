#pragma once
// Hidden stand-ins for the debugger window and the macro dialog, which the
// program start creates after the main window.
#include <QWidget>

class TDebugger : public QWidget {
    Q_OBJECT

public:
    TDebugger();
    ~TDebugger() override;
    static TDebugger* Instance();
};

class TfrmMacroDlg : public QWidget {
    Q_OBJECT

public:
    TfrmMacroDlg();
    ~TfrmMacroDlg() override;
    static TfrmMacroDlg* Instance();
};
