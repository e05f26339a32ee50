/*
 * Answers the logical pixels per inch of a widget's screen or the primary screen, rounded to the
 * nearest whole number, unless a positive override is set.
 */
#include "platform/ScreenInfo.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace {
int gOverride = 0;
}

int ScreenInfo::PixelsPerInch(const QWidget* aWidget)
{
    if (gOverride > 0)
        return gOverride;
    const QScreen* screen = aWidget ? aWidget->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return 96;
    // For example, 95.6 rounds to 96.
    return int(std::lround(screen->logicalDotsPerInch()));
}

void ScreenInfo::SetPixelsPerInchOverride(int aPpi)
{
    gOverride = aPpi;
}
