/*
 * Names the debugger widget "Debugger" and passes it to its TRegisteredInstance base.
 */
#include "shell/Placeholders.h"

TDebugger::TDebugger() : TRegisteredInstance(this)
{
    setObjectName(QStringLiteral("Debugger"));
}
