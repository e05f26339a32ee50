// Command scripts: the input is loaded as a script into a command tree.
// Loading never fails as a whole and never nests beyond the limit; what the
// tree writes, saved to a file and loaded from it as the commander does,
// gives the same tree. And a tree built from the
// input's pieces (each a command or a group, or a group's end) with any
// texts comes back from its script node by node, every field equal.
#include "FuzzCommands.h"

#include "core/AnsiCodec.h"
#include "core/EscTaggedStringAddOn.h"

namespace {

void CheckScriptGivesTheTreeBack(const TCmdTree& aTree, const QString& aDetail)
{
    const QString written = aTree.SaveScript();
    const QString file = FuzzDir() + QStringLiteral("/script.zcs");
    WriteTextFileLines(file, SplitTextLines(written));
    TCmdTree again(nullptr);
    QStringList errors;
    again.LoadScript(ReadTextFile(file), errors);
    FuzzCheck(errors.isEmpty(), "a written script loads without errors",
              aDetail + QStringLiteral(" -> ") + written + QStringLiteral(" : ") + errors.join(QLatin1Char('|')));
    FuzzCheck(FuzzSameTree(again, aTree), "a written script loads into the same tree",
              aDetail + QStringLiteral(" -> ") + written);
    FuzzCheck(again.SaveScript() == written, "a written script writes the same text", written);
}

// A piece whose first character is 'g' or 'G' opens a group (a sequence
// group for 'G') labelled with the rest, '}' closes the current one, any
// other piece is a command (FuzzCommandOf).
void BuildTree(TCmdTree& aTree, const QStringList& aPieces)
{
    TCmdNode* current = nullptr;
    quint32 n = 0;
    for (const QString& piece : aPieces) {
        ++n;
        const QChar kind = piece.isEmpty() ? QChar() : piece[0];
        try {
            if (kind == QLatin1Char('}')) {
                current = aTree.OuterNode(current);
            } else if (kind == QLatin1Char('g') || kind == QLatin1Char('G')) {
                TCmdNode* node = aTree.ExecScriptLine(current, QStringLiteral("Group(\"\")"));
                TCmdGroup* group = node->Group();
                group->SetName(piece.mid(1));
                group->SetSequenceSenderOn(kind == QLatin1Char('G'));
                group->SetInterval(n * 7919u);
                group->SetPause(quint32(piece.size()));
                group->SetMaxCycles(0u - n);
                current = node;
            } else {
                aTree.ExecScriptLine(current, QStringLiteral("Send(\"\"; \"\"; File; \"\";)"));
                TCmdNode* parent = current ? current : aTree.Root();
                TCmdNode* node = parent->Child(parent->Count() - 1);
                const std::unique_ptr<TCmdStream> cmd = FuzzCommandOf(piece);
                node->Cmd()->SetProperties(cmd->Name(), cmd->Cmd(), cmd->Format());
                node->Cmd()->SetComment(cmd->Comment());
            }
        } catch (const Exception&) {
            // Nested too deep: that group is left out.
        }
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
    // Each line makes at most one node: the tree stays as small as the input.
    const QString script = FuzzAnyText(FuzzBytes(aData, aSize));
    TCmdTree tree(nullptr);
    QStringList errors;
    tree.LoadScript(script, errors);
    const std::vector<TCmdNode*> nodes = tree.Nodes();
    FuzzCheck(nodes.size() <= size_t(script.count(QLatin1Char('\n')) + script.count(QLatin1Char('\r')) + 1),
              "one node per line at most", script);
    for (const TCmdNode* node : nodes)
        FuzzCheck(node->Level() <= TCmdTree::cMaxLevel, "no node beyond the nesting limit", script);
    CheckScriptGivesTheTreeBack(tree, script);

    TCmdTree built(nullptr);
    BuildTree(built, FuzzPieces(FuzzBytes(aData, aSize)));
    CheckScriptGivesTheTreeBack(built, script);
    return 0;
}
