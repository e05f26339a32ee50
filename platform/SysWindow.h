#pragma once
// Bringing a window to the front.
class QWidget;

// Brings aWnd's window to the front: 1 when it already was the active
// window (nothing else is done), 2 after raising and activating it, 0 for
// no window. Window managers refuse to let a program steal the focus, so
// activation is a request that may be granted later.
int ForceForegroundWindow(QWidget* aWnd);
