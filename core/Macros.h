#pragma once
// The macro list as the rest of the program uses it: macros started by name
// (the port events) or by remote key id (terms, the remote control), and
// the list's "#Define" substitution (port instructions).
#include <QString>

class IMacros {
public:
    virtual ~IMacros() = default;
    // Runs the macro of that exact name and returns when it has finished;
    // False when there is no such macro.
    virtual bool Perform(const QString& sName) = 0;
    // The same for the first macro with that remote key id.
    virtual bool Perform(int iKeyId) = 0;
    virtual QString ReplaceDefines(const QString& sLine) const = 0;

    // Without a macro list nothing runs and no define applies.
    static IMacros& Null();
};
