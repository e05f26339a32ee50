#include "shell/Placeholders.h"

TDebugger::TDebugger() : TRegisteredInstance(this)
{
    setObjectName(QStringLiteral("Debugger"));
}

TfrmMacroDlg::TfrmMacroDlg() : TRegisteredInstance(this)
{
    setObjectName(QStringLiteral("frmMacroDlg"));
}
