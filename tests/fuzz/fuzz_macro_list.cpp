// Macro lists: the four parse passes with defines, attributes and every
// statement; what parses is executed as far as it stays inside the process
// (delays count their steps instead of sleeping, programs are not run).
#include "FuzzSupport.h"

#include "commands/Macro.h"
#include "core/MsgExceptions.h"

namespace {

class TNoWait : public IMacroWait {
public:
    void Sleep(int aMs) override { Slept += aMs; }
    void ProcessMessages() override {}
    qint64 Slept = 0;
};

// A main window that answers by the texts' lengths.
class TMainByLength : public IMainInstructions {
public:
    bool PerformInstruction(const QString& s) override { return s.size() % 2 == 0; }
    bool PerformMenuFunction(const QString& m, const QString& i) override { return m.size() < i.size(); }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInit(EFuzzApp::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    const QString text = FuzzText(aData, aSize);
    QStringList lines = text.split(QStringLiteral("\r\n"));
    const qsizetype lineCount = lines.size();
    TDefineTable defines;
    TMacroList macros;
    try {
        static TMainByLength main;
        ParseMacroList(lines, defines, macros, main);
    } catch (const EMsg& e) {
        const quint32 id = e.Id().Value;
        FuzzCheck(id == 0x510100 || id == 0x510200 || id == 0x510500, "only the parser's own refusals", text);
        return 0;
    }
    FuzzCheck(lines.size() == lineCount, "substitution keeps the lines", text);
    for (const QString& define : defines.List())
        FuzzCheck(define.contains(QLatin1Char('=')), "defines are name=value", define);
    for (const std::shared_ptr<TMacro>& macro : macros) {
        FuzzCheck(macro->ErrorMsg().isEmpty(), "a parsed macro has no errors", text);
        FuzzCheck(!macro->Name().contains(QLatin1Char(' ')), "macro names have no blanks", macro->Name());
        for (const auto& instruction : macro->InstructionList()) {
            if (dynamic_cast<TInstructionRun*>(instruction.get()))
                continue;
            TNoWait wait;
            TMacroWaitScope scope(&wait);
            instruction->Execute();
            if (auto* delay = dynamic_cast<TInstructionDelay*>(instruction.get()))
                FuzzCheck(wait.Slept == 0 || wait.Slept <= qint64(delay->Milliseconds()) + 49,
                          "a delay waits no longer than asked, rounded to its steps", text);
        }
    }
    return 0;
}
