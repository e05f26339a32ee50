#pragma once
// The pixels per inch of the screen that shows a window. Qt already scales
// for high resolution screens, so this is the logical resolution; tests
// inject another.
class QWidget;

namespace ScreenInfo {
// Of aWidget's screen, else of the primary screen; 96 without a screen.
int PixelsPerInch(const QWidget* aWidget = nullptr);
// A value above 0 is answered instead of the screen's; 0 ends that.
void SetPixelsPerInchOverride(int aPpi);
} // namespace ScreenInfo

// Answers aPpi for the scope's life.
class TPpiOverride {
public:
    explicit TPpiOverride(int aPpi) { ScreenInfo::SetPixelsPerInchOverride(aPpi); }
    ~TPpiOverride() { ScreenInfo::SetPixelsPerInchOverride(0); }
};
