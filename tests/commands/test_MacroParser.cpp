// The macro list language: the four parse passes, defines, attributes, the
// statements and their refusals, each as macro text against what it yields.
#include "commands/Macro.h"
#include "core/AppPaths.h"
#include "core/MsgExceptions.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// Collects what one parse leaves behind: the macros built, the define table as "name=value"
// strings, the input lines as the parser left them, and the text and numeric id of a thrown EMsg.
// On success Error stays empty and ErrorId stays 0.
struct TParsed {
    TMacroList Macros;
    QStringList Defines;
    QStringList Lines;
    QString Error;
    quint32 ErrorId = 0;
};

// Splits on CRLF only, so a lone LF stays inside a line. A fresh TDefineTable per call keeps
// defines from leaking between cases. When an EMsg is thrown, Macros keeps whatever was built
// before the throw, but Defines stays empty because List() is only reached after a successful
// parse.
TParsed Parse(const QString& aText)
{
    TParsed p;
    p.Lines = aText.split(QStringLiteral("\r\n"));
    try {
        TDefineTable defines;
        // p.Lines is handed to the parser itself, so lines it rewrites during define substitution
        // show up in p.Lines afterwards, which the defines test checks.
        ParseMacroList(p.Lines, defines, p.Macros);
        p.Defines = defines.List();
    } catch (const EMsg& e) {
        p.Error = e.Text();
        p.ErrorId = e.Id().Value;
    }
    return p;
}

// What an instruction hands over: the main-window word, the delay, or the
// run's wait time, file and parameters.
QString Describe(const TInstructionBase& aInstruction)
{
    // Tries the three concrete kinds in turn. Any other instruction, such as a menu execute, falls
    // through to the bare word "menu", so the tests cannot tell menu instructions apart by their
    // parameters.
    if (auto* main = dynamic_cast<const TInstructionMain*>(&aInstruction))
        return main->Statement();
    if (auto* delay = dynamic_cast<const TInstructionDelay*>(&aInstruction))
        return QStringLiteral("delay %1").arg(delay->Milliseconds());
    // The two-argument arg fills %2 and %3 in one pass, so a "%3" inside the file name is not then
    // replaced by the parameter.
    if (auto* run = dynamic_cast<const TInstructionRun*>(&aInstruction))
        return QStringLiteral("run %1|%2|%3").arg(run->WaitTime()).arg(run->FileName(), run->Parameter());
    return QStringLiteral("menu");
}

// One "Caption: description" string per instruction, in list order, so a whole macro can be
// compared with a single QStringList.
QStringList Instructions(const TMacro& aMacro)
{
    QStringList out;
    for (const auto& instruction : aMacro.InstructionList())
        out << instruction->Caption() + QStringLiteral(": ") + Describe(*instruction);
    return out;
}

} // namespace

// Each case pairs macro text with the exact message and id. Lines outside any known keyword are
// all listed together with their 1-based numbers. Bad statements inside a macro are gathered under
// a second id, and only for the first macro that has any.
TEST(MacroParser, RefusedListsNameEveryBadLineOrTheFirstBadMacro)
{
    const struct {
        const char* Text;
        quint32 Id;
        const char* Error;
    } cases[] = {
        // Line numbers count blank and comment lines.
        {"// list\r\nfoo\r\n\r\nMacro.Create(A)\r\n  bar baz  \r\n{\r\n}", 0x510200,
         "No or invalid keyword(s) at:\r\nLine 2: foo\r\nLine 5: bar baz"},
        // "Macro." is letter-case significant, "#Define " is not.
        {"macro.Create(A)\r\n#DEFINE X 1", 0x510200, "No or invalid keyword(s) at:\r\nLine 1: macro.Create(A)"},
        {"Macro.Create(A)\r\nMacro.Attribute.Caption= \"x\"\r\nMacro.Bogus()", 0x510100,
         "No or invalid keyword(s) in macro \"A\":\r\nUnknown statement: Macro.Attribute.Caption= \"x\"\r\n"
         "Unknown statement: Macro.Bogus()"},
        {"Macro.Create(A)\r\nMacro.Statement.Delay(\"wait\")", 0x510100,
         "No or invalid keyword(s) in macro \"A\":\r\nNot enough parameters in statement: Macro.Statement.Delay(\"wait\")"},
        {"Macro.Create(A)\r\nMacro.Statement.Delay(\"wait\"; soon)", 0x510100,
         "No or invalid keyword(s) in macro \"A\":\r\nError in statement: Macro.Statement.Delay(\"wait\"; soon)"},
        {"Macro.Create(A)\r\nMacro.Statement.Run(\"r\"; 1)", 0x510100,
         "No or invalid keyword(s) in macro \"A\":\r\nNot enough parameters in statement: Macro.Statement.Run(\"r\"; 1)"},
        {"Macro.Create(A)\r\nMacro.Statement.Menu.Execute(\"m\"; File)", 0x510100,
         "No or invalid keyword(s) in macro \"A\":\r\n"
         "Not enough parameters in statement: Macro.Statement.Menu.Execute(\"m\"; File)"},
        {"Macro.Create(A)\r\nMacro.Statement.Port.Reset(\"r\")", 0x510100,
         "No or invalid keyword(s) in macro \"A\":\r\nUnknown statement: Macro.Statement.Port.Reset(\"r\")"},
        // Only the first bad macro is named.
        {"Macro.Create(A)\r\nMacro.X\r\nMacro.Create(B)\r\nMacro.Y", 0x510100,
         "No or invalid keyword(s) in macro \"A\":\r\nUnknown statement: Macro.X"},
        // Names are replaced as plain text anywhere, statement words too.
        {"#Define Port Line\r\nMacro.Create(A)\r\nMacro.Statement.Port.Open(\"o\")", 0x510100,
         "No or invalid keyword(s) in macro \"A\":\r\nUnknown statement: Macro.Statement.Line.Open(\"o\")"},
    };
    // In the first case, the first input line is a comment, the third is blank, and the fourth,
    // sixth and seventh are accepted, which leaves the second and fifth. The listed text is
    // trimmed, so "  bar baz  " is reported as "bar baz". Streaming c.Text names the failing case
    // in the test output.
    for (const auto& c : cases) {
        const TParsed p = Parse(QString::fromUtf8(c.Text));
        EXPECT_EQ(p.Error, QString::fromUtf8(c.Error)) << c.Text;
        EXPECT_EQ(p.ErrorId, c.Id) << c.Text;
    }
}

// The parse throws on "Macro.X", yet both macros created before it stay in the list the caller
// passed in. The parser does not discard them.
TEST(MacroParser, MacrosBuiltBeforeABadOneStayForTheCallerToCleanUp)
{
    const TParsed p = Parse(QStringLiteral("Macro.Create(A)\r\nMacro.Create(B)\r\nMacro.X"));
    EXPECT_EQ(p.ErrorId, 0x510100u);
    ASSERT_EQ(p.Macros.size(), 2u);
    EXPECT_EQ(p.Macros[1]->Name(), QStringLiteral("B"));
}

// A statement before any Macro.Create is dropped without error. Blanks in a Create name become
// underscores. Leading blanks before an attribute and text after a closing quote are ignored.
TEST(MacroParser, AttributesAndTheirDefaults)
{
    const TParsed p = Parse(QStringLiteral(
        "Macro.Statement.Port.Open(\"dropped before any macro\")\r\n"
        "Macro.Create(My first macro)\r\n"
        "Macro.Create(Two)\r\n"
        "  Macro.Attribute.Caption = \"Second\" tail\r\n"
        "Macro.Attribute.Hint = \"short|long\"\r\n"
        "Macro.Attribute.ShortCut = \"Ctrl+F2\"\r\n"
        "Macro.Attribute.RemoteKeyId = $1F\r\n"
        "Macro.Attribute.Mode = ManualStart, CloseIfDone\r\n"
        "Macro.Create(portevent_afteropen)\r\n"
        "Macro.Attribute.RemoteKeyId = none\r\n"
        "Macro.Attribute.Mode = ManualStart\r\n"
        "Macro.Attribute.Mode = CloseIfDone\r\n"
        "Macro.Create(Lower)\r\n"
        "Macro.Attribute.Mode = manualstart closeifdone"));
    ASSERT_EQ(p.Error, QString());
    ASSERT_EQ(p.Macros.size(), 4u);

    // With no attributes a macro gets these values: caption equal to its name, user mode, image
    // index 63, remote key -1, both mode flags off and an empty instruction list.
    const TMacro& first = *p.Macros[0];
    EXPECT_EQ(first.Name(), QStringLiteral("My_first_macro"));
    EXPECT_EQ(first.Caption(), QStringLiteral("My_first_macro"));
    EXPECT_TRUE(first.UserMode());
    EXPECT_EQ(first.ImageIndex(), 63);
    EXPECT_EQ(first.RemoteKeyId(), -1);
    EXPECT_FALSE(first.ManualStart());
    EXPECT_FALSE(first.CloseIfDone());
    EXPECT_TRUE(first.InstructionList().empty());

    const TMacro& two = *p.Macros[1];
    EXPECT_EQ(two.Caption(), QStringLiteral("Second"));
    EXPECT_EQ(two.Hint(), QStringLiteral("short|long"));
    EXPECT_EQ(two.ShortCut(), QStringLiteral("Ctrl+F2"));
    // "$1F" is read as hexadecimal, giving 31.
    EXPECT_EQ(two.RemoteKeyId(), 0x1F);
    EXPECT_TRUE(two.ManualStart());
    EXPECT_TRUE(two.CloseIfDone());

    // Port-event names in any letter case; a later mode clears the flag it
    // does not name; a key that is no number is none.
    const TMacro& event = *p.Macros[2];
    EXPECT_FALSE(event.UserMode());
    EXPECT_EQ(event.RemoteKeyId(), -1);
    EXPECT_FALSE(event.ManualStart());
    EXPECT_TRUE(event.CloseIfDone());

    // Lower-case mode words separated by a blank instead of a comma set neither flag.
    EXPECT_FALSE(p.Macros[3]->ManualStart());
    EXPECT_FALSE(p.Macros[3]->CloseIfDone());
}

TEST(MacroParser, StatementsAndWhatTheyHandOver)
{
    // The temporary directory stands in as the application directory. This lets the relative Run
    // file resolve against a known path: "tools/../bin/x.sh" becomes the directory's path plus
    // "/bin/x.sh", with ".." folded away.
    TTempDir appDir;
    TAppDirOverride appDirOverride(appDir.Path());
    const TParsed p = Parse(QStringLiteral(
        "Macro.Create(M)\r\n"
        "Macro.Statement.Delay(\"Wait a bit\"; 0x20)\r\n"
        "Macro.Statement.Main.ShowOnTop(\"Show \"me\" now)\r\n"
        "Macro.Statement.Port.Open(Open (port))\r\n"
        "Macro.Statement.Port.Close(\"Close)\r\n"
        "Macro.Statement.Monitor.Comment(\"c1\"; \"a; b\" rest)\r\n"
        "Macro.Statement.Monitor.Comment(\"c2\";  plain text )\r\n"
        "Macro.Statement.Port.Instruct(\"i1\"; \"RTS=1,DTR=0\")\r\n"
        "Macro.Statement.Port.Instruct(\"i2\"; RTS=1,DTR=0)\r\n"
        "Macro.Statement.Run(\"r1\"; 2; tools/../bin/x.sh; -a \"b c\")\r\n"
        "Macro.Statement.Run(\"r2\"; -1; \"/bin/true\")\r\n"
        "Macro.Statement.Menu.Execute(\"m\"; File; Save)"));
    // Caption rules shown below: a quoted caption ends at its next quote, so "Show "me" now" gives
    // "Show ". An unquoted one is kept whole, inner parentheses included. A caption whose quote is
    // never closed loses only the opening quote.
    ASSERT_EQ(p.Error, QString());
    ASSERT_EQ(p.Macros.size(), 1u);
    // Parameter rules: the delay "0x20" is read as hexadecimal (32). A quoted comment loses its
    // quotes and any text after them, while an unquoted one is trimmed. Port.Instruct keeps the
    // quotes it was given. A Run without a parameter hands over an empty one, and its wait of -1
    // is passed on as is.
    EXPECT_EQ(Instructions(*p.Macros[0]),
              (QStringList{
                  "Wait a bit: delay 32",
                  "Show : ShowOnTop",
                  "Open (port): OpenPort",
                  "Close: ClosePort",
                  "c1: MC:a; b",
                  "c2: MC:plain text",
                  "i1: InstructPort:\"RTS=1,DTR=0\"",
                  "i2: InstructPort:RTS=1,DTR=0",
                  "r1: run 2|" + appDir.Path() + "/bin/x.sh|-a \"b c\"",
                  "r2: run -1|/bin/true|",
                  "m: menu",
              }));
}

TEST(MacroParser, DefinesAreSubstitutedLastFirstIntoTheStatementLines)
{
    // "#define" in lower case with a tab as separator is accepted. Later defines are substituted
    // first, so B becomes "A+1" and then A turns that into "1+1". X stays as written, since
    // "#Define X=1" defines nothing.
    const TParsed p = Parse(QStringLiteral(
        "#Define A 1\r\n"
        "#define B\tA+1\r\n"
        "#Define X=1\r\n"
        "#Define Val 5\r\n"
        "#Define VAL 6\r\n"
        "Macro.Create(M)\r\n"
        "   Macro.Statement.Monitor.Comment(\"B\"; B X VAL)   \r\n"
        "  Macro.Statement.Monitor.Comment(\"unchanged\"; x)  \r\n"
        "// comment B"));
    ASSERT_EQ(p.Error, QString());
    // "#Define X=1" has no blank after its name: it defines nothing. A
    // value is looked up ignoring case, so "VAL" takes the value of "Val".
    EXPECT_EQ(p.Defines, (QStringList{"A=1", "B=A+1", "Val=5", "VAL=6"}));
    // The quoted caption "B" is substituted too, giving the caption "1+1".
    EXPECT_EQ(Instructions(*p.Macros[0]), (QStringList{"1+1: MC:1+1 X 5", "unchanged: MC:x"}));
    // Changed lines are stored trimmed, the others as they were.
    EXPECT_EQ(p.Lines.at(6), QStringLiteral("Macro.Statement.Monitor.Comment(\"1+1\"; 1+1 X 5)"));
    EXPECT_EQ(p.Lines.at(7), QStringLiteral("  Macro.Statement.Monitor.Comment(\"unchanged\"; x)  "));
    // Define lines and comment lines are not substituted, so they keep their original text.
    EXPECT_EQ(p.Lines.at(1), QStringLiteral("#define B\tA+1"));
    EXPECT_EQ(p.Lines.at(8), QStringLiteral("// comment B"));
}

TEST(MacroParser, DefinesThatGrowWithoutBoundAreRefused)
{
    // Each define doubles the one before: A has 2 characters, B 4, and the n-th letter 2^n. O
    // already reaches 32768 and Z would reach 2^26, so the instruction line naming Z must be
    // refused once substituted.
    QString text = QStringLiteral("#Define A xx\r\n");
    // c - 1 is the previous letter, and "%2%2" writes its name twice.
    for (char c = 'B'; c <= 'Z'; ++c)
        text += QStringLiteral("#Define %1 %2%2\r\n").arg(QChar(c)).arg(QChar(c - 1));
    const TParsed p = Parse(text + QStringLiteral("Macro.Create(M)\r\nMacro.Statement.Port.Instruct(\"i\"; Z)"));
    EXPECT_EQ(p.ErrorId, 0x510500u);
    EXPECT_TRUE(p.Error.startsWith(QStringLiteral("Line longer than 32767 characters after define substitution"))) << p.Error.toStdString();
    // An empty name never matches.
    EXPECT_EQ(TDefineTable(QStringList{QStringLiteral("=x")}).ReplaceDefines(QStringLiteral("abc")),
              QStringLiteral("abc"));
}
