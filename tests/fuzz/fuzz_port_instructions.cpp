// Port instruction lists: the delimited-text split, and InstructDevice over
// a port whose instructions answer by their text.
#include "FuzzSupport.h"

#include "core/TextRules.h"
#include "ports/PortTransport.h"
#include "ports/formPort.h"

#include <QApplication>
#include <memory>

namespace {

// A connection that goes nowhere.
class TNoTransport : public TPortTransport {
public:
    QString Open() override { return QString(); }
    void Close() override {}
    void Send(const QByteArray&) override {}
};

// Records each instruction it is asked to run, in order, and answers from the text's hash, so the
// check below can work out every result from Executed alone.
class TInstructedPort : public TfrmPort {
public:
    TInstructedPort() : TfrmPort(nullptr, std::make_unique<TNoTransport>()) {}
    EInstructionResult ExecuteInstruction(const QString& aInstruction) override
    {
        Executed.append(aInstruction);
        // qHash gives the same value for the same text within a run, so the loop below arrives at
        // the same one of the three results.
        return EInstructionResult(qHash(aInstruction) % 3);
    }
    QStringList Executed;
};

// A define that empties an item, as an undefined macro name would.
class TEmptyDefine : public IMacros {
public:
    bool Perform(const QString&) override { return false; }
    bool Perform(int) override { return false; }
    QString ReplaceDefines(const QString& aText) const override
    {
        // Only the exact text EMPTY becomes empty; any other item is left as it is.
        return aText == QLatin1String("EMPTY") ? QString() : aText;
    }
};

// Quoted items joined by commas: the split gives them back.
QString Quoted(const QStringList& aItems)
{
    QStringList quoted;
    // The item is a copy, so doubling its quotes leaves aItems untouched: a"b becomes "a""b".
    for (QString item : aItems)
        quoted.append(QLatin1Char('"') + item.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'));
    return quoted.join(QLatin1Char(','));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInit(EFuzzApp::Widgets);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    const QString text = FuzzText(aData, aSize);
    const QStringList items = TfrmPort::SplitDelimitedText(text);
    FuzzCheck(TfrmPort::SplitDelimitedText(Quoted(items)) == items, "quoted items split back to themselves", text);

    static TEmptyDefine defines;
    static TPartner<IMacros> macros(&defines);
    // Built once on the first input, after FuzzInit, and kept for the whole run; the macros
    // partner is attached before any instruction runs.
    static TInstructedPort* port = [] {
        auto* p = new TInstructedPort;
        p->UseMacros(macros);
        return p;
    }();
    // Cleared so that only this input's instructions are checked.
    port->Executed.clear();
    const int boxes = FuzzDialogCount();
    const bool done = port->InstructDevice(text, true);
    int failed = 0;
    bool anyDone = false;
    for (const QString& item : port->Executed) {
        FuzzCheck(!item.isEmpty() && item == Trim(item), "instructions arrive trimmed and not empty", item);
        const int result = int(qHash(item) % 3);
        // Every result but irDone counts as a failure, and the number of dialogs opened during
        // InstructDevice must match that count.
        failed += result != irDone;
        anyDone = anyDone || result == irDone;
    }
    FuzzCheck(done == anyDone, "done when one instruction was done", text);
    FuzzCheck(FuzzDialogCount() - boxes == failed, "one box per unknown or failed instruction", text);
    return 0;
}
