// What the clipboard and drags carry of a command: a command made of the
// input (FuzzCommandOf) is copied as its "Send(...)" line and dragged as its
// data; the line is one line and each reader of it - a row or a keypad
// slot (the definition), the tree (an "InsertSend" script line) - and the
// reader of dropped data gives back every field.
#include "FuzzCommands.h"

#include "core/EscTaggedStringAddOn.h"

namespace {

std::unique_ptr<TCmdStream> Read(const QString& aDefinition)
{
    try {
        return TCmdStream::CreateObj(nullptr, aDefinition);
    } catch (const Exception& e) {
        FuzzFail("a copied command reads back", aDefinition + QStringLiteral(": ") + e.Message());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInit(EFuzzApp::Core);
    RegisterTagFunctions();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    const std::unique_ptr<TCmdStream> cmd = FuzzCommandOf(FuzzAnyText(FuzzBytes(aData, aSize)));

    const QString line = CmdSendLine(*cmd);
    FuzzCheck(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')), "the clipboard line is one line",
              line);
    FuzzCheck(FuzzSameCommand(Read(line).get(), *cmd), "a pasted line gives the command", line);
    TCmdTree tree(nullptr);
    try {
        tree.ExecScriptLine(nullptr, QStringLiteral("InsertSend") + line.mid(4));
    } catch (const Exception& e) {
        FuzzFail("a line pasted into the tree reads", line + QStringLiteral(": ") + e.Message());
    }
    FuzzCheck(tree.Root()->Count() == 1 && FuzzSameCommand(tree.Root()->Child(0)->Cmd(), *cmd),
              "a line pasted into the tree gives the command", line);

    const QByteArray data = CmdDragData(*cmd);
    FuzzCheck(FuzzSameCommand(Read(CmdDragDefinition(data)).get(), *cmd), "dropped data gives the command",
              CmdDragDefinition(data));
    return 0;
}
