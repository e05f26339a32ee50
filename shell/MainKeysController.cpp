#include "shell/MainKeysController.h"

#include "shell/DataDistribution.h"
#include "shell/Partners.h"
#include "shell/StatusPanelsController.h"

#include <QKeyEvent>

namespace {

// The keypad keys' Windows virtual key codes, which the commander's
// keypad slots go by.
constexpr int VK_NUMPAD0 = 0x60;
constexpr int VK_SEPARATOR = 0x6C;
constexpr int VK_DECIMAL = 0x6E;

// The virtual key of a numeric keypad key, 0 for any other key.
int KeypadVirtualKey(const QKeyEvent* aKey)
{
    if (!(aKey->modifiers() & Qt::KeypadModifier))
        return 0;
    const int key = aKey->key();
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return VK_NUMPAD0 + (key - Qt::Key_0);
    if (key == Qt::Key_Comma)
        return VK_SEPARATOR;
    if (key == Qt::Key_Period)
        return VK_DECIMAL;
    return 0;
}

} // namespace

TMainKeysController::TMainKeysController(TStatusPanelsController& aStatus, TDataDistribution& aDistribution,
                                         const TMainPartners& aPartners)
    : fStatus(aStatus), fDistribution(aDistribution), fPartners(aPartners)
{
}

void TMainKeysController::FormShortCut(QKeyEvent* Msg, bool& Handled)
{
    ICommanderControl& commander = *fPartners.Commander;
    commander.FormShortCut(Msg, Handled);
    if (Handled)
        return;
    const int key = Msg->key();
    if (key == Qt::Key_Pause) {
        // Only the display stops; the distribution goes on as it was.
        fDistribution.SetMonitorsState(emcStopDisplay);
        Handled = true;
    } else if (key == Qt::Key_Escape) {
        Handled = commander.StopSequenceSending();
    } else if (const int vk = KeypadVirtualKey(Msg)) {
        if (fStatus.ScrlOn())
            Handled = commander.SendKey(vk);
    } else if (key == Qt::Key_ScrollLock) {
        fStatus.UpdateScrollLockState(true);
        commander.ShowCmdList(fStatus.ScrlOn());
    }
}
