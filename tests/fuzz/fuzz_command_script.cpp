// Command scripts: the input is loaded as a script into a command tree.
// Loading never fails as a whole, never nests beyond the limit, and what
// the tree writes loads again into the same text.
#include "FuzzSupport.h"

#include "commands/CmdTree.h"
#include "core/EscTaggedStringAddOn.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInit(EFuzzApp::Core);
    RegisterTagFunctions();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    // Each line makes at most one node: the tree stays as small as the input.
    const QString script = FuzzText(aData, aSize);
    TCmdTree tree(nullptr);
    QStringList errors;
    tree.LoadScript(script, errors);
    const std::vector<TCmdNode*> nodes = tree.Nodes();
    FuzzCheck(nodes.size() <= size_t(script.count(QLatin1Char('\n')) + script.count(QLatin1Char('\r')) + 1),
              "one node per line at most", script);
    for (const TCmdNode* node : nodes)
        FuzzCheck(node->Level() <= TCmdTree::cMaxLevel, "no node beyond the nesting limit", script);

    const QString written = tree.SaveScript();
    TCmdTree again(nullptr);
    QStringList againErrors;
    again.LoadScript(written, againErrors);
    FuzzCheck(againErrors.isEmpty(), "a written script loads without errors",
              written + QStringLiteral(" : ") + againErrors.join(QLatin1Char('|')));
    FuzzCheck(again.SaveScript() == written, "a written script writes the same text", written);
    return 0;
}
