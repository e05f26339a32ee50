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

// A window that exists once: it registers itself while it lives, and
// Instance() is null before and after.
template <class T>
class TRegisteredInstance {
public:
    static T* Instance() { return fInstance; }

protected:
    explicit TRegisteredInstance(T* aSelf) { fInstance = aSelf; }
    ~TRegisteredInstance()
    {
        if (fInstance == static_cast<T*>(this))
            fInstance = nullptr;
    }

private:
    static inline T* fInstance = nullptr;
};
