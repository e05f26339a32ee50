#pragma once
// No exception may leave a slot, action handler, timer or event handler:
// wrap them in guarded(). A caught exception ends in the standard exception
// box (its Message, an error box with OK) shown through the dialog seam.
#include <exception>
#include <utility>

// Shows the standard exception box for the exception in flight (or aEx).
// From another thread the box is handed to the GUI thread.
void HandleException(std::exception_ptr aEx);

template <class F>
void guarded(F&& aFunc)
{
    try {
        std::forward<F>(aFunc)();
    } catch (...) {
        HandleException(std::current_exception());
    }
}

// The same for handlers that return a value; returns aFallback on exception.
template <class R, class F>
R guardedOr(R aFallback, F&& aFunc)
{
    try {
        return std::forward<F>(aFunc)();
    } catch (...) {
        HandleException(std::current_exception());
        return aFallback;
    }
}
