#pragma once
// The one live object of a window class that the program start creates
// (main window, debugger, macro dialog): the newest registers itself and
// stays reachable through Instance() until it is destroyed.
template <class T>
class TRegisteredInstance {
public:
    static T* Instance() { return sInstance; }

    TRegisteredInstance(const TRegisteredInstance&) = delete;
    TRegisteredInstance& operator=(const TRegisteredInstance&) = delete;

protected:
    explicit TRegisteredInstance(T* aSelf) : fSelf(aSelf) { sInstance = aSelf; }
    ~TRegisteredInstance()
    {
        if (sInstance == fSelf)
            sInstance = nullptr;
    }

private:
    T* fSelf;
    static inline T* sInstance = nullptr;
};
