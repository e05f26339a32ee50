#pragma once
// What macros and the byte interpreter hand to the main window: its
// instruction words ("ShowOnTop", "MC:…", "InstructPort:…") and its menu
// entries by caption.
#include <QString>

class IMainInstructions {
public:
    virtual ~IMainInstructions() = default;
    // True when the instruction was carried out.
    virtual bool PerformInstruction(const QString& sStatement) = 0;
    virtual bool PerformMenuFunction(const QString& sMenuName, const QString& sItemName) = 0;

    // Without a main window every instruction answers False.
    static IMainInstructions& Null();
};
