#include "shell/DebuggerStandIn.h"

TDebugger::TDebugger() : TRegisteredInstance(this)
{
    setObjectName(QStringLiteral("Debugger"));
}
