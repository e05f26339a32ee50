#pragma once
// The toggle state of the keyboard's Scroll Lock key. On X11 it is the
// keyboard's indicator; elsewhere it is followed from the key presses the
// program sees (Scroll Lock pressed in another program is then missed).
#include "platform/Seam.h"

class IKeyboardState {
public:
    virtual ~IKeyboardState() = default;
    // True while Scroll Lock is toggled on.
    virtual bool ScrollLockOn() = 0;
    // Every key press the program sees (a Qt::Key code), for the fallback.
    virtual void NoteKeyPress(int aKey) { (void)aKey; }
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

    bool ScrollLock = false;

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
