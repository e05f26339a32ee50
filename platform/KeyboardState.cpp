/*
 * Answers Scroll Lock from the X11 keyboard indicator when the program runs on X11, else from the
 * presses the tracked fallback has seen. Xlib is loaded on the first ask, and a failed load is not
 * retried. KeyboardState hands out the system object unless a test installed another through
 * TSeam.
 */
#include "platform/KeyboardState.h"

#include <QGuiApplication>
#include <QString>
#include <dlfcn.h>

namespace {

// The few Xlib entry points we need, declared from the Xlib documentation
// and loaded at run time, so that the program does not depend on libX11.
struct TXKeyboardState {
    // Field order and types must match Xlib's XKeyboardState, because XGetKeyboardControl writes
    // into this struct.
    int key_click_percent;
    int bell_percent;
    unsigned int bell_pitch;
    unsigned int bell_duration;
    unsigned long led_mask;
    int global_auto_repeat;
    char auto_repeats[32];
};

using TXOpenDisplay = void* (*)(const char*);
using TXCloseDisplay = int (*)(void*);
using TXInternAtom = unsigned long (*)(void*, const char*, int);
using TXkbGetNamedIndicator = int (*)(void*, unsigned long, int*, int*, void*, int*);
using TXGetKeyboardControl = int (*)(void*, TXKeyboardState*);

// Scroll Lock is the keyboard's third LED by convention.
constexpr unsigned long cScrollLockLed = 1u << 2;

class TX11Indicator {
public:
    ~TX11Indicator()
    {
        // The display is closed before dlclose, which would unload fClose itself.
        if (fDisplay && fClose)
            fClose(fDisplay);
        if (fLib)
            dlclose(fLib);
    }

    // 1 on, 0 off, -1 when X11 cannot tell.
    int ScrollLock()
    {
        if (!Open())
            return -1;
        int index = 0;
        int state = 0;
        // The named indicator is tried first; when there is no atom or the call fails, the core
        // LED mask is read instead.
        if (fNamed && fAtom && fNamed(fDisplay, fAtom, &index, &state, nullptr, nullptr))
            return state ? 1 : 0;
        if (fControl) {
            TXKeyboardState ks{};
            fControl(fDisplay, &ks);
            return (ks.led_mask & cScrollLockLed) ? 1 : 0;
        }
        return -1;
    }

private:
    bool Open()
    {
        // fTried makes every later call answer from the first attempt, so a missing library costs
        // one try only.
        if (fTried)
            return fDisplay != nullptr;
        fTried = true;
        // Only the xcb platform talks to an X server; on others the tracked fallback answers.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return false;
        fLib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!fLib)
            return false;
        auto open = reinterpret_cast<TXOpenDisplay>(dlsym(fLib, "XOpenDisplay"));
        auto atom = reinterpret_cast<TXInternAtom>(dlsym(fLib, "XInternAtom"));
        fClose = reinterpret_cast<TXCloseDisplay>(dlsym(fLib, "XCloseDisplay"));
        fNamed = reinterpret_cast<TXkbGetNamedIndicator>(dlsym(fLib, "XkbGetNamedIndicator"));
        fControl = reinterpret_cast<TXGetKeyboardControl>(dlsym(fLib, "XGetKeyboardControl"));
        // Only open and close are required; the indicator and control calls are checked where they
        // are used.
        if (!open || !fClose)
            return false;
        fDisplay = open(nullptr);
        if (fDisplay && atom)
            fAtom = atom(fDisplay, "Scroll Lock", 1);
        return fDisplay != nullptr;
    }

    bool fTried = false;
    void* fLib = nullptr;
    void* fDisplay = nullptr;
    unsigned long fAtom = 0;
    TXCloseDisplay fClose = nullptr;
    TXkbGetNamedIndicator fNamed = nullptr;
    TXGetKeyboardControl fControl = nullptr;
};

class TSystemKeyboardState : public IKeyboardState {
public:
    bool ScrollLockOn() override
    {
        const int x11 = fX11.ScrollLock();
        // -1 from X11 means unknown, so the key presses seen decide.
        return x11 >= 0 ? x11 == 1 : fTracked.ScrollLockOn();
    }
    // Presses reach the fallback even while X11 answers, so it stays in step if X11 later fails.
    void NoteKeyPress(int aKey) override { fTracked.NoteKeyPress(aKey); }

private:
    TX11Indicator fX11;
    TTrackedKeyboardState fTracked;
};

} // namespace

IKeyboardState& KeyboardState()
{
    static TSystemKeyboardState system;
    return TSeam<IKeyboardState>::Get(system);
}

void SetKeyboardState(IKeyboardState* aState)
{
    TSeam<IKeyboardState>::Set(aState);
}

void TTrackedKeyboardState::NoteKeyPress(int aKey)
{
    // Each press toggles the flag, which starts off.
    if (aKey == Qt::Key_ScrollLock)
        fbScrollLock = !fbScrollLock;
}

Qt::KeyboardModifiers IKeyboardState::Modifiers() { return QGuiApplication::queryKeyboardModifiers(); }
