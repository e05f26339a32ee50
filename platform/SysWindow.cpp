/*
 * Raises and activates a widget's top-level window, restoring it first when minimized, and reports
 * which case applied.
 */
#include "platform/SysWindow.h"

#include <QWidget>

int ForceForegroundWindow(QWidget* aWnd)
{
    if (!aWnd)
        return 0;
    QWidget* window = aWnd->window();
    if (window->isActiveWindow())
        return 1;
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
    return 2;
}
