#pragma once
// Hidden stand-ins for the debugger window and the macro dialog, which the
// program start creates after the main window.
#include "core/Singleton.h"

#include <QWidget>

class TDebugger : public QWidget, public TRegisteredInstance<TDebugger> {
    Q_OBJECT

public:
    TDebugger();
};

class TfrmMacroDlg : public QWidget, public TRegisteredInstance<TfrmMacroDlg> {
    Q_OBJECT

public:
    TfrmMacroDlg();
};
