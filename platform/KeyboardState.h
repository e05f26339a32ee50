#pragma once
// The toggle state of the keyboard's Scroll Lock key and the Ctrl, Shift
// and Alt keys held now. Scroll Lock on X11 is the keyboard's indicator;
// elsewhere it is followed from the key presses the program sees (Scroll
// Lock pressed in another program is then missed). The modifiers are the
// window system's, asked at the moment of the call.
#include "platform/Seam.h"

#include <Qt>

class IKeyboardState {
public:
    virtual ~IKeyboardState() = default;
    // True while Scroll Lock is toggled on.
    virtual bool ScrollLockOn() = 0;
    // Every key press the program sees (a Qt::Key code), for the fallback.
    virtual void NoteKeyPress(int aKey) { (void)aKey; }
    // The modifier keys held down now.
    virtual Qt::KeyboardModifiers Modifiers();
};

// The installed keyboard state (the system's unless a test installed another).
IKeyboardState& KeyboardState();
// Installs aState (not owned); nullptr restores the system's.
void SetKeyboardState(IKeyboardState* aState);

// A keyboard whose Scroll Lock the test sets; installs itself for its life.
class TFakeKeyboardState : public IKeyboardState {
public:
    TFakeKeyboardState() : fScope(this) {}
    bool ScrollLockOn() override { return ScrollLock; }
    Qt::KeyboardModifiers Modifiers() override { return Held; }

    bool ScrollLock = false;
    Qt::KeyboardModifiers Held = Qt::NoModifier;

private:
    TSeam<IKeyboardState>::TScope fScope;
};

// Scroll Lock followed from key presses alone (the fallback; tests).
class TTrackedKeyboardState : public IKeyboardState {
public:
    bool ScrollLockOn() override { return fbScrollLock; }
    void NoteKeyPress(int aKey) override;

private:
    bool fbScrollLock = false;
};

// Whether Ctrl, Shift or Alt is held now, through the installed state.
class TSysKeyboard {
public:
    static bool CtrlDown() { return KeyboardState().Modifiers() & Qt::ControlModifier; }
    static bool ShiftDown() { return KeyboardState().Modifiers() & Qt::ShiftModifier; }
    static bool AltDown() { return KeyboardState().Modifiers() & Qt::AltModifier; }
};
