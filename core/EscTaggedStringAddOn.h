#pragma once
// The tag functions that the program registers: "\FL1[text]" and "\L[text]"
// both give the length of text as one character followed by text.
#include "core/EscTaggedString.h"

class TTagFuncLength1 : public TTagFunction {
public:
    using TTagFunction::TTagFunction;
    // Raises Exception "ESC string length > 0xFF: <argument>" for an argument
    // of 256 characters or more. The argument is taken literally.
    QString GetSubstitute() override;
};

// Adds "\FL1[" and "\L[" (end "]") to the processor's instance.
void RegisterTagFunctions();
