#include "core/Dialogs.h"

#include "platform/QtDialogs.h"

namespace {
IDialogs* gInstalled = nullptr;
}

IDialogs& Dialogs()
{
    static TQtDialogs qtDialogs;
    return gInstalled ? *gInstalled : qtDialogs;
}

void SetDialogs(IDialogs* aDialogs)
{
    gInstalled = aDialogs;
}
