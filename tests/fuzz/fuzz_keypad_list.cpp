// The keypad list text the project keeps: filled filled from the input's
// pieces (every second piece a command, FuzzCommandOf; an empty piece an
// empty slot) are written as the list text and read back, each slot with
// every field as it was, and the text read writes the same text again.
#include "FuzzCommands.h"

#include "commands/CmdListKeys.h"
#include "core/EscTaggedStringAddOn.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInit(EFuzzApp::Core);
    RegisterTagFunctions();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    const QStringList pieces = FuzzPieces(FuzzBytes(aData, aSize));
    CmdList::TSlotCmds filled;
    for (int i = 0; i < CmdList::cSlots && i < pieces.size(); ++i) {
        if (!pieces[i].isEmpty())
            filled[i] = FuzzCommandOf(pieces[i]);
    }
    const QString text = CmdList::ListText(filled);
    FuzzCheck(text.count(QLatin1Char('\n')) == CmdList::cSlots && text.count(QLatin1Char('\r')) == CmdList::cSlots,
              "one line per slot", text);
    QStringList errors;
    const CmdList::TSlotCmds back = CmdList::ReadListText(nullptr, text, errors);
    FuzzCheck(errors.isEmpty(), "a written list reads without errors", text + QStringLiteral(" : ") + errors.join(QLatin1Char('|')));
    for (int i = 0; i < CmdList::cSlots; ++i) {
        FuzzCheck(bool(back[i]) == bool(filled[i]), "a slot comes back filled or empty", text);
        if (filled[i])
            FuzzCheck(FuzzSameCommand(back[i].get(), *filled[i]), "a slot's command comes back", text);
    }
    FuzzCheck(CmdList::ListText(back) == text, "a list read back writes the same text", text);
    return 0;
}
