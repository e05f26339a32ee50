#include "shell/Placeholders.h"

namespace {
TDebugger* gDebugger = nullptr;
TfrmMacroDlg* gfrmMacroDlg = nullptr;
} // namespace

TDebugger::TDebugger()
{
    setObjectName(QStringLiteral("Debugger"));
    gDebugger = this;
}

TDebugger::~TDebugger()
{
    if (gDebugger == this)
        gDebugger = nullptr;
}

TDebugger* TDebugger::Instance()
{
    return gDebugger;
}

TfrmMacroDlg::TfrmMacroDlg()
{
    setObjectName(QStringLiteral("frmMacroDlg"));
    gfrmMacroDlg = this;
}

TfrmMacroDlg::~TfrmMacroDlg()
{
    if (gfrmMacroDlg == this)
        gfrmMacroDlg = nullptr;
}

TfrmMacroDlg* TfrmMacroDlg::Instance()
{
    return gfrmMacroDlg;
}
