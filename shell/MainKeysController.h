#pragma once
// The keys that the main window handles itself, after the commander has
// seen them: Pause stops the display, Esc a sequence, keypad keys send
// the keypad slots while Scroll Lock is on, and Scroll Lock shows the
// keypad list.
class QKeyEvent;
class TDataDistribution;
class TStatusPanelsController;
struct TMainPartners;

class TMainKeysController {
public:
    TMainKeysController(TStatusPanelsController& aStatus, TDataDistribution& aDistribution,
                        const TMainPartners& aPartners);

    void FormShortCut(QKeyEvent* Msg, bool& Handled);

private:
    TStatusPanelsController& fStatus;
    TDataDistribution& fDistribution;
    const TMainPartners& fPartners;
};
