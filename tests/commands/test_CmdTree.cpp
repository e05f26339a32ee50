// The command tree without widgets: script lines, loading and writing,
// captions, moves, and where drops go.
#include "commands/CmdTree.h"
#include "CmdTreeShape.h"
#include "core/IniFileIo.h"
#include "core/MsgExceptions.h"
#include "core/Settings.h"

#include <gtest/gtest.h>

namespace {

// Loads aText into aTree and returns what the tree writes back, so tests compare written script
// text rather than walking nodes. Errors go to a local list first, so aErrors may be null when a
// test does not check them.
QString Load(TCmdTree& aTree, const QString& aText, QStringList* aErrors = nullptr)
{
    QStringList errors;
    aTree.LoadScript(aText, errors);
    if (aErrors)
        *aErrors = errors;
    return aTree.SaveScript();
}


// Linear search over all nodes by object name that returns the first match or null. Callers that
// write Find(...)->Group() rely on the name being present in the loaded script.
TCmdNode* Find(TCmdTree& aTree, const QString& aName)
{
    for (TCmdNode* n : aTree.Nodes()) {
        if (n->Object()->Name() == aName)
            return n;
    }
    return nullptr;
}

// Both settings singletons are released before and after each test, so options one test sets, such
// as caption formats, never reach the next.
class CmdTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        TSetting::InstanceRelease();
        TIniFileIo::InstanceRelease();
    }
    void TearDown() override
    {
        TSetting::InstanceRelease();
        TIniFileIo::InstanceRelease();
    }
    TCmdTree Tree{nullptr};
};

// The exact text SaveScript writes: a blank line before a top-level group, CRLF endings, two
// spaces of indent per level, a blank line before a nested group, and every field written out,
// including an empty comment. Group fields are label, sequence flag, interval, pause and max
// cycles; here S is -1, 100, 50, 3.
const char* const cNested = "\r\n"
                            "Group(\"G\"; 0; 1000; 500; 0;)\r\n"
                            "{\r\n"
                            "  Send(\"c\"; \"1\"; Text; \"\";)\r\n"
                            "\r\n"
                            "  Group(\"S\"; -1; 100; 50; 3;)\r\n"
                            "  {\r\n"
                            "  }\r\n"
                            "}\r\n"
                            "Send(\"t\"; \"41 42\"; Hex; \"note\";)\r\n";

} // namespace

TEST_F(CmdTree, ScriptTextsLoadAndWriteBack)
{
    const struct {
        const char* Script;
        const char* Saved;
    } cases[] = {
        // What the writer writes comes back byte for byte.
        {cNested, cNested},
        // Defaults of a group with only its label; letter case, "{" and
        // comments decide nothing; a command with two fields adds nothing.
        {"Group(\"G\")\r\nsend(\"x\"; \"1\"; Text;)\r\n// Send\r\n{\r\nSend(\"a\"; \"b\";)\r\n",
         "\r\nGroup(\"G\"; 0; 1000; 500; 0;)\r\n{\r\n}\r\n"},
        // Fewer "}" than groups: the last groups stay open.
        {"Group(\"A\")\nGroup(\"B\")\nSend(\"c\"; \"1\"; Text;)",
         "\r\nGroup(\"A\"; 0; 1000; 500; 0;)\r\n{\r\n\r\n  Group(\"B\"; 0; 1000; 500; 0;)\r\n  {\r\n"
         "    Send(\"c\"; \"1\"; Text; \"\";)\r\n  }\r\n}\r\n"},
        // A comment's lone line break tags stay tags: the line stays one.
        {"Send(\"k\"; \"v\"; Text; \"a\\0Db\\0Ac\\0D\\0A\";)",
         "Send(\"k\"; \"v\"; Text; \"a\\0Db\\0Ac\\0D\\0A\";)\r\n"},
        // Any text may stand between the keyword and the label.
        {"  Send  anything (\"k\"; \"v\"; Frame; \"\";)  ", "Send(\"k\"; \"v\"; Frame; \"\";)\r\n"},
    };
    // Every case loads into the same Tree, and the output holds only that case's nodes, so a load
    // replaces the previous content. It also leaves nothing selected.
    for (const auto& c : cases) {
        QStringList errors;
        EXPECT_EQ(Load(Tree, QString::fromUtf8(c.Script), &errors), QString::fromUtf8(c.Saved)) << c.Script;
        EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
        EXPECT_EQ(Tree.Selected(), nullptr);
    }
    // Reloading cNested checks the parsed values. S's -1 turns the sequence sender on and selects
    // the sequence image, G's 0 gives a plain group, and t's Hex format adds csHex to the command
    // image.
    Load(Tree, QString::fromUtf8(cNested));
    EXPECT_EQ(Shape(Tree.Root()), "G[c S[]] t");
    const TCmdGroup* s = Find(Tree, "S")->Group();
    EXPECT_TRUE(s->SequenceSenderOn());
    EXPECT_EQ(s->Interval(), 100u);
    EXPECT_EQ(s->Pause(), 50u);
    EXPECT_EQ(s->MaxCycles(), 3u);
    EXPECT_EQ(Find(Tree, "S")->ImageIndex(), ciSequenceGroup);
    EXPECT_EQ(Find(Tree, "G")->ImageIndex(), ciGroup);
    EXPECT_EQ(Find(Tree, "t")->ImageIndex(), ciCommand + csHex);
}

// A "}" at the top level has no group to close, so ExecScriptLine throws EMsg. Only the low 24
// bits of the id are compared, and the text is matched exactly as emitted.
TEST_F(CmdTree, ATerminatorWithNothingOpenRaises)
{
    try {
        Tree.ExecScriptLine(nullptr, " }");
        FAIL();
    } catch (const EMsg& e) {
        EXPECT_EQ(e.Id().Value & 0xFFFFFF, 0x110200u);
        EXPECT_EQ(e.Value(), 255);
        EXPECT_EQ(e.Text(), "To many group terminators!");
    }
}

// A bad line is skipped with its number; every good line loads, and a
// group whose settings fail still opens its level with its label.
TEST_F(CmdTree, BadLinesAreSkippedAndReportedWithTheirNumbers)
{
    QStringList errors;
    const QString saved = Load(Tree,
                               "Send(\"odd\"; \"414\"; Hex;)\r\n"
                               "Group(\"bad\"; 0; x; 1; 2;)\r\n"
                               "{\r\n"
                               "  Send(\"in\"; \"1\"; Text;)\r\n"
                               "}\r\n"
                               "}\r\n"
                               "Send(\"last\"; \"2\"; Text;)\r\n",
                               &errors);
    EXPECT_EQ(Shape(Tree.Root()), "bad[in] last");
    EXPECT_EQ(Find(Tree, "bad")->Group()->Interval(), 1000u);
    ASSERT_EQ(errors.size(), 3);
    EXPECT_TRUE(errors[0].startsWith("Line 1: Invalid hex stream length!")) << errors[0].toStdString();
    EXPECT_TRUE(errors[1].startsWith("Line 2: ")) << errors[1].toStdString();
    EXPECT_TRUE(errors[2].startsWith("Line 6: To many group terminators!")) << errors[2].toStdString();
    EXPECT_TRUE(saved.endsWith("Send(\"last\"; \"2\"; Text; \"\";)\r\n"));
}

// A pasted command whose label holds a line break and a "}", a group label
// with a CR and texts with backslashes before tags: the script written
// loads into the same tree, every group keeping its members.
TEST_F(CmdTree, LabelsWithLineBreaksStayInTheirGroups)
{
    Load(Tree, cNested);
    // InsertSend at c puts the new command before c inside G. Its label holds a line break and
    // "}", which would end the group if written raw, so the round trip below shows the writer
    // encodes them.
    Tree.ExecScriptLine(Find(Tree, "c"), "InsertSend(\"two\n}\"; \"x\"; Text; \"\";)");
    // Send run at group S appends into S, while AddGroup at S adds the new group after S at the
    // end of G's level.
    Tree.ExecScriptLine(Find(Tree, "S"), "Send(\"A\rB\"; \"\"; Frame; \"\";)");
    Tree.ExecScriptLine(Find(Tree, "S"), "AddGroup(\"g\r\n1\"; -1; 7; 8; 9;)");
    // SetProperties replaces name, command and format; the command puts a backslash before an
    // escaped quote.
    Find(Tree, "A\rB")->Cmd()->SetProperties("A\rB", "a\\\"b", csFrame);
    Find(Tree, "A\rB")->Cmd()->SetComment("c\\\"d");
    const QString shape = "G[two\n} c S[A\rB] g\r\n1[]] t";
    ASSERT_EQ(Shape(Tree.Root()), shape);

    // The written script must load into a fresh tree without errors, rewrite byte for byte, and
    // keep every field.
    const QString script = Tree.SaveScript();
    TCmdTree again(nullptr);
    QStringList errors;
    EXPECT_EQ(Load(again, script, &errors), script);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
    EXPECT_EQ(Shape(again.Root()), shape);
    ASSERT_TRUE(Find(again, "A\rB") && Find(again, "g\r\n1"));
    const TCmdStream* cmd = Find(again, "A\rB")->Cmd();
    EXPECT_EQ(cmd->Cmd(), "a\\\"b");
    EXPECT_EQ(cmd->Comment(), "c\\\"d");
    EXPECT_EQ(cmd->Format(), csFrame);
    EXPECT_EQ(Find(again, "g\r\n1")->Group()->MaxCycles(), 9u);
}

// The script opens cMaxLevel + 10 nested groups, each with one command, then closes them all and
// adds "after". Only one error comes back, no node lies deeper than cMaxLevel, and the surplus "}"
// lines raise nothing, so "after" becomes the root's second child.
TEST_F(CmdTree, NestingBeyondTheLimitIsRefusedOnce)
{
    QString script;
    const int depth = TCmdTree::cMaxLevel + 10;
    for (int i = 0; i < depth; ++i)
        script += QStringLiteral("Group(\"g%1\")\r\nSend(\"c%1\"; \"1\"; Text;)\r\n").arg(i);
    for (int i = 0; i < depth; ++i)
        script += QStringLiteral("}\r\n");
    script += QStringLiteral("Send(\"after\"; \"1\"; Text;)\r\n");
    QStringList errors;
    Load(Tree, script, &errors);
    ASSERT_EQ(errors.size(), 1) << errors.join('|').toStdString();
    EXPECT_TRUE(errors[0].contains("nested deeper")) << errors[0].toStdString();
    int deepest = 0;
    for (const TCmdNode* n : Tree.Nodes())
        deepest = std::max(deepest, n->Level());
    EXPECT_EQ(deepest, TCmdTree::cMaxLevel);
    EXPECT_EQ(Tree.Root()->Count(), 2);
    EXPECT_EQ(Tree.Root()->Child(1)->Object()->Name(), "after");
    // Its own id: 0x110700 is the sequence's.
    try {
        // The group at level cMaxLevel cannot take a child, because the child would be one level
        // too deep. The full id is compared, not just the low bits.
        Tree.ExecScriptLine(Find(Tree, QStringLiteral("g%1").arg(TCmdTree::cMaxLevel)), "Send(\"x\"; \"1\"; Text;)");
        ADD_FAILURE() << "a node beyond the limit was added";
    } catch (const EMsg& e) {
        EXPECT_EQ(e.Id().Value, 0x110800u);
        EXPECT_TRUE(e.Message().startsWith("Command groups nested too deep!")) << e.Message().toStdString();
    }
}

// Each keyword in a tree of a group G holding a, b, c, run at b or at G.
TEST_F(CmdTree, KeywordsPlaceTheirNodes)
{
    // Result is the node ExecScriptLine returns. Group keywords return the new group, command
    // keywords return the group they land in, and "}" at a member of G returns G but at G itself
    // returns null.
    const struct {
        const char* At;
        const char* Line;
        const char* Shape;
        const char* Result;  // name of the returned node, "" for the top level
    } cases[] = {
        {"b", "InsertSend(\"n\"; \"1\"; Text;)", "G[a n b c]", "G"},
        {"b", "AppendSend(\"n\"; \"1\"; Text;)", "G[a b n c]", "G"},
        {"c", "AppendSend(\"n\"; \"1\"; Text;)", "G[a b c n]", "G"},
        {"G", "AddFirst(\"n\"; \"1\"; Text;)", "G[n a b c]", "G"},
        {"G", "Send(\"n\"; \"1\"; Text;)", "G[a b c n]", "G"},
        {"b", "InsertGroup(\"n\")", "G[a n[] b c]", "n"},
        {"b", "AddGroup(\"n\")", "G[a b c n[]]", "n"},
        {"G", "Group(\"n\")", "G[a b c n[]]", "n"},
        {"b", "}", "G[a b c]", "G"},
        {"G", "}", "G[a b c]", ""},
    };
    for (const auto& c : cases) {
        // The tree is reloaded for each case so changes never stack. With no "}", G stays open and
        // holds a, b and c.
        Load(Tree, "Group(\"G\")\r\nSend(\"a\"; \"1\"; Text;)\r\nSend(\"b\"; \"1\"; Text;)\r\nSend(\"c\"; \"1\"; Text;)");
        TCmdNode* result = Tree.ExecScriptLine(Find(Tree, c.At), QString::fromUtf8(c.Line));
        EXPECT_EQ(Shape(Tree.Root()), c.Shape) << c.Line;
        EXPECT_EQ(result ? result->Object()->Name() : QString(), QString::fromUtf8(c.Result)) << c.Line;
    }
    // At the top level without a node: AppendSend and Send at the end.
    Load(Tree, "Send(\"a\"; \"1\"; Text;)");
    Tree.ExecScriptLine(nullptr, "AppendSend(\"z\"; \"1\"; Text;)");
    Tree.ExecScriptLine(nullptr, "AddFirst(\"f\"; \"1\"; Text;)");
    EXPECT_EQ(Shape(Tree.Root()), "f a z");
    EXPECT_EQ(Tree.Selected()->Object()->Name(), "f");
}

TEST_F(CmdTree, CaptionsFollowTheOptions)
{
    // The sequence format takes the label, then interval, pause, max cycles and a count, which is
    // 0 for a group that has not run.
    TIniFileIo::Instance().FsLabelCmdDelimiter = " > ";
    TIniFileIo::Instance().FsSeqenceNodeTextFmt = "%s (Loop=%d, Cmd=%d, Max=%d, Count=%d)";
    Load(Tree, "Send(\"lab\"; \"cmd\"; Text;)\r\nGroup(\"seq\"; -1; 100; 50; 3;)");
    const TCmdNode* cmd = Find(Tree, "lab");
    const TCmdNode* seq = Find(Tree, "seq");
    const struct {
        int Label, Cmd;
        const char* Text;
    } cases[] = {{1, 1, "lab > cmd"}, {1, 0, "lab"}, {0, 1, "cmd"}, {0, 0, "-"}};
    for (const auto& c : cases) {
        TSetting::Instance().SetCmdLabelInTree(c.Label);
        TSetting::Instance().SetCmdCmdInTree(c.Cmd);
        Tree.RefreshAll();
        EXPECT_EQ(cmd->Text(), c.Text);
    }
    EXPECT_EQ(seq->Text().toStdString(), "seq (Loop=100, Cmd=50, Max=3, Count=0)");
    // Asking for a group caption of a command, or a command caption of a group, throws.
    EXPECT_THROW(Tree.GetGroupNodeText(cmd->Object()), EMsg);
    EXPECT_THROW(Tree.GetCmdNodeText(seq->Object()), EMsg);

    // A format the formatter refuses: the default, reported once.
    QStringList reports;
    Tree.OnReport = [&](const QString& aText) { reports << aText; };
    // A format with two %s is refused; the caption falls back to the default text, and OnReport
    // fires once across two refreshes.
    TIniFileIo::Instance().FsSeqenceNodeTextFmt = "%s %s %d";
    Tree.RefreshAll();
    Tree.RefreshAll();
    EXPECT_EQ(seq->Text().toStdString(), "seq (Loop=100, Cmd=50, Max=3, Count=0)");
    EXPECT_EQ(reports.size(), 1);
    // A format with fewer placeholders is accepted and uses only the label and the interval.
    TIniFileIo::Instance().FsSeqenceNodeTextFmt = "[%s|%d]";
    Tree.RefreshAll();
    EXPECT_EQ(seq->Text().toStdString(), "[seq|100]");
}

TEST_F(CmdTree, MovesRefuseTheNodesOwnSubtree)
{
    Load(Tree, "Group(\"A\")\r\nGroup(\"B\")\r\nSend(\"c\"; \"1\"; Text;)\r\n}\r\n}\r\nSend(\"d\"; \"1\"; Text;)");
    TCmdNode* a = Find(Tree, "A");
    // Moving A onto itself or into its own child B returns false and leaves the tree unchanged.
    EXPECT_FALSE(Tree.MoveNode(a, a, 0));
    EXPECT_FALSE(Tree.MoveNode(a, Find(Tree, "B"), 0));
    EXPECT_EQ(Shape(Tree.Root()), "A[B[c]] d");
    // Index 0 inside B puts d before c.
    EXPECT_TRUE(Tree.MoveNode(Find(Tree, "d"), Find(Tree, "B"), 0));
    EXPECT_TRUE(Tree.MoveNode(a, nullptr, 1));
    EXPECT_EQ(Shape(Tree.Root()), "A[B[d c]]");
    Tree.SetSelected(Find(Tree, "c"));
    // Deleting A removes its whole subtree and clears the selection, which pointed at c inside it.
    Tree.DeleteNode(a);
    EXPECT_TRUE(Tree.IsEmpty());
    EXPECT_EQ(Tree.Selected(), nullptr);
}

TEST(CmdTreeHits, HitPositionsFromTheRectangles)
{
    // Row, button, icon and label rectangles. At y = 30 inside the row, x = 5 is left of the
    // button, 25 is in the button, 50 is on the icon, 100 is on the label and 200 is right of it.
    // The row spans y 20 to 39, so y = 50 is nowhere.
    const TCmdNodeGeometry g{QRect(0, 20, 300, 20), QRect(20, 20, 20, 20), QRect(42, 22, 16, 16),
                             QRect(60, 20, 80, 20)};
    EXPECT_EQ(CmdTreeHitTest({5, 30}, g), unsigned(htOnIndent));
    EXPECT_EQ(CmdTreeHitTest({25, 30}, g), unsigned(htOnButton));
    EXPECT_EQ(CmdTreeHitTest({50, 30}, g), unsigned(htOnIcon));
    EXPECT_EQ(CmdTreeHitTest({100, 30}, g), unsigned(htOnLabel));
    EXPECT_EQ(CmdTreeHitTest({200, 30}, g), unsigned(htOnRight));
    EXPECT_EQ(CmdTreeHitTest({100, 50}, g), unsigned(htNowhere));
    // Without children the box is indent.
    const TCmdNodeGeometry leaf{g.Row, QRect(), g.Icon, g.Label};
    EXPECT_EQ(CmdTreeHitTest({25, 30}, leaf), unsigned(htOnIndent));
}

TEST(CmdTreeDrops, DecisionTable)
{
    using D = TCmdDrop;
    const D nothing{};
    // A tree node becomes a move; a copied row becomes a script keyword whose place stays
    // dpEndOfTop.
    const auto mv = [](D::EPlace p) { return D{D::dkMove, p, QString()}; };
    const auto sc = [](const char* k) { return D{D::dkScript, D::dpEndOfTop, QString::fromLatin1(k)}; };
    // Expected[i] belongs to hits[i]. A button hit on a group or command yields nothing, and so
    // does a copied row dropped nowhere on a command.
    const unsigned hits[] = {htOnButton, htOnIcon, htOnLabel, htOnIndent, htOnRight, htNowhere};
    const struct {
        EDropSource Source;
        EDropTarget Target;
        D Expected[6];  // by hits[]
    } cases[] = {
        {EDropSource::TreeNode, EDropTarget::Group,
         {nothing, mv(D::dpBefore), mv(D::dpLastChild), mv(D::dpEndOfLevel), mv(D::dpAfter), mv(D::dpEndOfLevel)}},
        {EDropSource::TreeNode, EDropTarget::Command,
         {nothing, mv(D::dpBefore), mv(D::dpAfter), mv(D::dpAfter), mv(D::dpAfter), mv(D::dpAfter)}},
        {EDropSource::TreeNode, EDropTarget::None,
         {mv(D::dpEndOfTop), mv(D::dpEndOfTop), mv(D::dpEndOfTop), mv(D::dpEndOfTop), mv(D::dpEndOfTop),
          mv(D::dpEndOfTop)}},
        {EDropSource::RowCopy, EDropTarget::Group,
         {nothing, sc("InsertSend"), sc("Send"), sc("InsertSend"), sc("AppendSend"), sc("Send")}},
        {EDropSource::RowCopy, EDropTarget::Command,
         {nothing, sc("InsertSend"), sc("AppendSend"), sc("InsertSend"), sc("AppendSend"), nothing}},
        {EDropSource::RowCopy, EDropTarget::None,
         {sc("AppendSend"), sc("AppendSend"), sc("AppendSend"), sc("AppendSend"), sc("AppendSend"),
          sc("AppendSend")}},
    };
    for (const auto& c : cases) {
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(DecideDrop(c.Source, c.Target, hits[i]), c.Expected[i])
                << int(c.Source) << "/" << int(c.Target) << " hit " << hits[i];
        }
    }
}

// The decisions carried out: onto a group's right side goes after it,
// onto itself or into its own subtree nothing moves.
TEST_F(CmdTree, DropMovesPlaceTheNode)
{
    // A holds B with c and an empty L; d is at the top level.
    const char* script = "Group(\"A\")\r\nGroup(\"B\")\r\nSend(\"c\"; \"1\"; Text;)\r\n}\r\nGroup(\"L\")\r\n}\r\n}\r\n"
                         "Send(\"d\"; \"1\"; Text;)";
    const struct {
        const char* Node;
        const char* Target;
        TCmdDrop::EPlace Place;
        const char* Shape;
    } cases[] = {
        {"d", "L", TCmdDrop::dpAfter, "A[B[c] L[] d]"},
        {"d", "c", TCmdDrop::dpBefore, "A[B[d c] L[]] "},
        {"d", "L", TCmdDrop::dpLastChild, "A[B[c] L[d]]"},
        {"d", "c", TCmdDrop::dpEndOfLevel, "A[B[c d] L[]]"},
        {"A", "c", TCmdDrop::dpAfter, "A[B[c] L[]] d"},
        {"A", "A", TCmdDrop::dpLastChild, "A[B[c] L[]] d"},
        {"c", nullptr, TCmdDrop::dpEndOfTop, "A[B[] L[]] d c"},
    };
    for (const auto& c : cases) {
        Load(Tree, script);
        ApplyDropMove(Tree, Find(Tree, c.Node), c.Target ? Find(Tree, c.Target) : nullptr, c.Place);
        EXPECT_EQ(Shape(Tree.Root()), QString::fromUtf8(c.Shape).trimmed()) << c.Node << " " << c.Place;
    }
}
