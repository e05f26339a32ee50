#pragma once
// The two ways a program-wide object is reached through Instance().
#include <memory>

// Created on first use and kept until released; tests release it to start
// afresh. T may keep its constructor private and befriend TSingleton<T>.
template <class T>
class TSingleton {
public:
    static T& Instance()
    {
        std::unique_ptr<T>& slot = Slot();
        if (!slot)
            slot.reset(new T);
        return *slot;
    }
    static void Release() { Slot().reset(); }

private:
    static std::unique_ptr<T>& Slot()
    {
        static std::unique_ptr<T> slot;
        return slot;
    }
};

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
