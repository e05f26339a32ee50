#pragma once
// A hidden stand-in for the debugger window, which the program start
// creates after the main window.
#include "core/Singleton.h"

#include <QWidget>

class TDebugger : public QWidget, public TRegisteredInstance<TDebugger> {
    Q_OBJECT

public:
    TDebugger();
};
