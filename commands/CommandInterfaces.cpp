/*
 * Supplies a stand-by object for each of the five command interfaces that answers without doing
 * anything: false, no change, or an empty body. Each Null() returns one function-local static
 * instance, built on the first call and shared by every caller.
 */
#include "commands/CommandInterfaces.h"

namespace {

class TNoCommander final : public ICommanderControl {
public:
    // Handled is left as the caller set it, so the main window goes on handling the key.
    void FormShortCut(QKeyEvent*, bool&) override {}
};

class TNoCommanderOptions final : public ICommanderOptions {
public:
    bool Execute() override { return false; }
};

class TNoRemoteControl final : public IRemoteControl {
public:
    bool Init(const QString&) override { return false; }
    void Release() override {}
};

class TNoMacroMenu final : public IMacroMenu {
public:
    void LoadSettings(QMenu*, QToolBar*) override {}
};

class TNoAutoResponder final : public IAutoResponder {
public:
    void InitiateAutoResponse(QObject*, int, const QString&, const QString&) override {}
};

} // namespace

IAutoResponder& IAutoResponder::Null()
{
    static TNoAutoResponder none;
    return none;
}

ICommanderControl& ICommanderControl::Null()
{
    static TNoCommander none;
    return none;
}

ICommanderOptions& ICommanderOptions::Null()
{
    static TNoCommanderOptions none;
    return none;
}

IRemoteControl& IRemoteControl::Null()
{
    static TNoRemoteControl none;
    return none;
}

IMacroMenu& IMacroMenu::Null()
{
    static TNoMacroMenu none;
    return none;
}
