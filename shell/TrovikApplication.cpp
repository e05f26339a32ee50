/*
 * Runs every event delivery through guardedOr, which gives false when delivery throws.
 */
#include "shell/TrovikApplication.h"

#include "core/Guarded.h"

TTrovikApplication::TTrovikApplication(int& argc, char** argv) : QApplication(argc, argv)
{
}

bool TTrovikApplication::notify(QObject* aReceiver, QEvent* aEvent)
{
    return guardedOr(false, [&] { return QApplication::notify(aReceiver, aEvent); });
}
