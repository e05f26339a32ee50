/*
 * Exercises the shared helper routines through table-driven cases: pixel scaling by PPI with
 * rounding and overflow results, CSV text escaping and the quoted text fields that
 * TCommaSeparatedValue reads back, small text-extraction helpers, keyword-line splitting, relative
 * path expansion, freeing owned pointers in lists, and opening the program's ini file. Each table
 * is walked in a loop that tags failures with the input. The last tests rely on helper fixtures: a
 * reference-held counter tracks object lifetimes, and a temporary directory must be set up as the
 * application directory before the ini file is created.
 */
#include "core/CommaSeparatedValue.h"
#include "core/FileUtils.h"
#include "core/IniFileIo.h"
#include "core/ListUtils.h"
#include "core/PixelSizes.h"
#include "core/StrUtilsEx.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <climits>

TEST(SharedRoutines, ScaleByPpi)
{
    struct Case {
        int value, ppi, scaled;
    };
    // The expected values follow value * ppi / 96 with halves rounded away from zero: 22 * 144 /
    // 96 = 33, 1 * 144 / 96 = 1.5 gives 2, and -3 * 144 / 96 = -4.5 gives -5. A ppi of 0 gives 0.
    // A product that overflows int gives -1, while INT_MAX / 2 * 2 = INT_MAX - 1 still fits.
    const Case scale[] = {
        {22, 144, 33}, {100, 120, 125}, {1, 144, 2}, {-3, 144, -5}, {0, 144, 0},
        {10, 96, 10}, {5, 0, 0}, {INT_MAX, 192, -1}, {INT_MIN, 192, -1}, {INT_MAX / 2, 192, INT_MAX - 1},
    };
    for (const Case& c : scale)
        EXPECT_EQ(ScaleByPpi(c.value, c.ppi), c.scaled) << c.value << " at " << c.ppi;

    // The inverse scales by 96 / ppi: 3 * 96 / 144 = 2 and -3 * 96 / 144 = -2 exactly. A zero ppi
    // and an overflowing INT_MAX * 96 / 48 both give -1.
    const Case unscale[] = {
        {33, 144, 22}, {125, 120, 100}, {3, 144, 2}, {-3, 144, -2}, {5, 0, -1}, {INT_MAX, 48, -1},
    };
    for (const Case& c : unscale)
        EXPECT_EQ(UnscaleByPpi(c.value, c.ppi), c.scaled) << c.value << " at " << c.ppi;

    // Signs of every operand, halves away from zero; the one negative result
    // that fits only as INT_MIN.
    EXPECT_EQ(MulDiv(7, 1, -2), -4);
    EXPECT_EQ(MulDiv(-7, -1, 2), 4);
    EXPECT_EQ(MulDiv(-7, 1, -2), 4);
    EXPECT_EQ(MulDiv(INT_MIN, 1, 1), INT_MIN);
    // INT_MIN * -1 is 2^31, which does not fit in int, so the expected result is -1.
    EXPECT_EQ(MulDiv(INT_MIN, -1, 1), -1);
}

TEST(SharedRoutines, CsvEscaping)
{
    struct Case {
        const char* plain;
        const char* escaped;
    };
    // Only ", ; and a CR LF pair become backslash plus two hex digits. A lone CR, a lone LF and a
    // backslash stay as typed, so "\n\r\r\n" keeps its first two characters and tags only the
    // final pair.
    const Case roundTrip[] = {
        {"say \"hi\"; bye\r\nnext", "say \\22hi\\22\\3B bye\\0D\\0Anext"},
        {"lone\r and \n stay, back\\slash too", "lone\r and \n stay, back\\slash too"},
        {"\n\r\r\n", "\n\r\\0D\\0A"},
        {"", ""},
    };
    for (const Case& c : roundTrip) {
        EXPECT_EQ(EscapeCsvText(QString::fromUtf8(c.plain)), QString::fromUtf8(c.escaped)) << c.plain;
        EXPECT_EQ(UnescapeCsvText(QString::fromUtf8(c.escaped), true), QString::fromUtf8(c.plain)) << c.escaped;
    }

    struct Unescape {
        const char* in;
        bool withLineBreaks;
        const char* out;
    };
    // Tag hex digits match in either case. \0D\0A turns into a line break only when withLineBreaks
    // is true. A tag the escaper never writes, such as \41, stays literal. A backslash pair before
    // 22 gives a backslash and a quote.
    const Unescape unescape[] = {
        {"a\\22b\\3Bc\\0D\\0A", false, "a\"b;c\\0D\\0A"},
        {"x\\3by", false, "x;y"},
        {"\\\\22", false, "\\\""},
        {"\\41\\0d\\0a", true, "\\41\r\n"},
    };
    for (const Unescape& c : unescape)
        EXPECT_EQ(UnescapeCsvText(QString::fromUtf8(c.in), c.withLineBreaks), QString::fromUtf8(c.out)) << c.in;
}

// Texts made of backslashes, ";", double quotes, 3B, 22 and line breaks, as
// stored and as read back for a label or command text and for a comment.
// A backslash followed by another starts no tag, the last one of a run
// does: an escaped character after backslashes comes back as it was, a
// stored \\22 as \".
TEST(SharedRoutines, CsvTextsReadBackFromTheirStoredForm)
{
    struct Case {
        const char* text;
        const char* stored;
        const char* back;          // without line breaks
        const char* backComment;   // with them
    };
    const Case cases[] = {
        {R"(\\3B)", R"(\\3B)", R"(\;)", R"(\;)"},
        {R"(\\22)", R"(\\22)", R"(\")", R"(\")"},
        {R"(\\\\3b\\0d\\0A)", R"(\\\\3b\\0d\\0A)", R"(\\\;\\0d\\0A)", "\\\\\\;\\\r\\\n"},
        {R"(;"\\;\\"3B22)", R"(\3B\22\\\3B\\\223B22)", R"(;"\\;\\"3B22)", R"(;"\\;\\"3B22)"},
        {"\\\\\r\n;", R"(\\\0D\0A\3B)", R"(\\\0D\0A;)", "\\\\\r\n;"},
        // A typed tag after a pair reads as its character.
        {R"(\\\3B\22)", R"(\\\3B\22)", R"(\\;")", R"(\\;")"},
        {R"(\;)", R"(\\3B)", R"(\;)", R"(\;)"},
        {R"(\\\")", R"(\\\\22)", R"(\\\")", R"(\\\")"},
        {"\\\r\n", R"(\\0D\0A)", R"(\\0D\0A)", "\\\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each text is escaped once, and that same stored form is read in both modes, so one
        // escaping must satisfy both readers.
        const QString stored = EscapeCsvText(QString::fromUtf8(c.text));
        EXPECT_EQ(stored, QString::fromUtf8(c.stored));
        EXPECT_EQ(UnescapeCsvText(stored, false), QString::fromUtf8(c.back));
        EXPECT_EQ(UnescapeCsvText(stored, true), QString::fromUtf8(c.backComment));
    }
}

// A text field gives back any text. What the unmarked reading gives back is
// written in that form; the rest - line breaks outside a comment, a typed
// tag that reads as its character - goes fully tagged into a field marked
// by a backslash before its quote.
TEST(SharedRoutines, CsvTextFieldsGiveBackTheirText)
{
    struct Case {
        const char* text;
        bool withLineBreaks;
        const char* field;
    };
    // A field starting with \" is the fully tagged form. It is needed when a plain unescape would
    // not return the text, for example a line break outside a comment, or a typed \22 that would
    // read as a quote.
    const Case cases[] = {
        {"plain", false, R"("plain")"},
        {"say \"hi\"; bye", false, R"("say \22hi\22\3B bye")"},
        {R"(AT\0D\0A)", false, R"("AT\0D\0A")"},
        {R"(\\"\\;\5C)", false, R"("\\\22\\\3B\5C")"},
        {"c\r\nd\re", true, R"("c\0D\0Ad\0De")"},
        {"", false, R"("")"},
        {"a\\", false, R"("a\")"},
        {"two\n}", false, R"(\"two\0A}")"},
        {"a\rb", false, R"(\"a\0Db")"},
        {"x\r\ny", false, R"(\"x\0D\0Ay")"},
        // Escaped characters after backslashes read back unmarked.
        {R"(a\"b)", false, R"("a\\22b")"},
        {R"(dir\;x)", false, R"("dir\\3Bx")"},
        {R"(c\"d)", true, R"("c\\22d")"},
        {"c\\\nd", true, R"("c\\0Ad")"},
        // Typed tags after backslashes need the mark.
        {R"(\\3B)", false, R"(\"\\3B")"},
        {R"(x\\22)", false, R"(\"x\\22")"},
        {R"(\\\\0a)", true, R"(\"\\\\0a")"},
        {R"(\22\3b)", false, R"(\"\5C22\5C3b")"},
        {R"(\0d)", true, R"(\"\5C0d")"},
        {"\\5C\\\\0D\\\r\n", false, R"(\"\5C5C\\0D\5C\0D\0A")"},
        {"\n\\", false, R"(\"\0A\")"},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(c.text);
        const QString field = CsvTextField(text, c.withLineBreaks);
        EXPECT_EQ(field, QString::fromUtf8(c.field));
        TCommaSeparatedValue csv;
        // Putting the field first and second in one line, with "; " between and ';' after, checks
        // that the field ends at its own closing quote and does not run into its neighbour.
        csv.SetStringLine(QStringLiteral("Send(") + field + QStringLiteral("; ") + field + QLatin1Char(';'));
        EXPECT_EQ(csv.GetText(0, c.withLineBreaks), text);
        EXPECT_EQ(csv.GetText(1, c.withLineBreaks), text);
    }

    // Unmarked fields read as UnescapeCsvText reads them.
    TCommaSeparatedValue csv;
    // The line starts with "3:" rather than "Send(", yet index 0 still reads the first quoted
    // field. These unmarked fields show that plain fields undergo the same unescape as
    // UnescapeCsvText.
    csv.SetStringLine(R"(3:"a\0D\0Ab"; "\\22\22"; "\0d\3b"; "\41\5C";)");
    EXPECT_EQ(csv.GetText(0, false), R"(a\0D\0Ab)");
    EXPECT_EQ(csv.GetText(1, false), R"(\"")");
    EXPECT_EQ(csv.GetText(2, true), "\r;");
    EXPECT_EQ(csv.GetText(3, true), R"(\41\5C)");
}

TEST(SharedRoutines, TextRoutines)
{
    // The cases expect the text between the first pair of delimiters, or an empty string when the
    // second delimiter is missing.
    EXPECT_EQ(ExtractBetween("a \"b\" c", '"'), "b");
    EXPECT_EQ(ExtractBetween("a \"b c", '"'), "");
    EXPECT_EQ(ExtractBetween("abc", '"'), "");

    EXPECT_EQ(UnquoteText("plain", '"'), "plain");
    EXPECT_EQ(UnquoteText("x \"quoted\" y", '"'), "quoted");
    // Without a quote the whole text comes back; with an unclosed quote, everything after the
    // opening quote comes back.
    EXPECT_EQ(UnquoteText("x \"open", '"'), "open");

    // A limit of zero or less, or one at least the text's length, leaves the text unchanged.
    // Otherwise it keeps that many characters and appends the marker.
    EXPECT_EQ(ShortenText("abcdef", "...", 0), "abcdef");
    EXPECT_EQ(ShortenText("abcdef", "...", -2), "abcdef");
    EXPECT_EQ(ShortenText("abcdef", "...", 6), "abcdef");
    EXPECT_EQ(ShortenText("abcdef", "...", 3), "abc...");

    struct Enclosed {
        const char* in;
        const char* out;
    };
    // Parentheses are matched by depth, so nested pairs stay inside the result. A stray leading
    // ')' is skipped, only the first outer group is returned, and an unbalanced group gives an
    // empty string.
    const Enclosed enclosed[] = {
        {"a(b(c)d)e", "b(c)d"}, {"a(b", ""}, {")x(y)z", "y"}, {"()", ""}, {"(a(b)", ""}, {"no parens", ""},
        {"f((x))(y)", "(x)"},
    };
    for (const Enclosed& c : enclosed)
        EXPECT_EQ(GetEnclosedText(QString::fromUtf8(c.in), '(', ')'), QString::fromUtf8(c.out)) << c.in;

    // Text after the first '=' is trimmed. Without '=', the whole trimmed line is returned.
    EXPECT_EQ(GetTextAfter("Name = Value "), "Value");
    EXPECT_EQ(GetTextAfter("a=b=c"), "b=c");
    EXPECT_EQ(GetTextAfter("  no key\t"), "no key");
    EXPECT_EQ(GetQuotedTextAfter("File = \"my file.txt\" rest"), "my file.txt");
    EXPECT_EQ(GetQuotedTextAfter("File = my file.txt"), "");
    // A '$' prefix reads hexadecimal. A missing or non-numeric value returns the given default of
    // 7.
    EXPECT_EQ(GetIntegerAfter("Size = $1F", 7), 0x1F);
    EXPECT_EQ(GetIntegerAfter("Size = -12", 7), -12);
    EXPECT_EQ(GetIntegerAfter("Size = twelve", 7), 7);
    EXPECT_EQ(GetIntegerAfter("Size =", 7), 7);
}

TEST(SharedRoutines, SplitKeywordLine)
{
    struct Case {
        const char* line;
        bool ok;
        const char* name;
        const char* rest;
    };
    // The name is the first word after the keyword, and the trimmed remainder is the rest. Spaces
    // and tabs both separate words.
    const Case cases[] = {
        {"Define  Port\t COM3 fast ", true, "Port", "COM3 fast"},
        {"Define Name\tValue", true, "Name", "Value"},
        {"Define OnlyName", false, "", ""},
        {"Define   OnlyName   ", false, "", ""},
        {"Define", false, "", ""},
    };
    for (const Case& c : cases) {
        // Both outputs start as "old" so the failing cases show they are cleared to empty, not
        // just left untouched.
        QString name = "old", rest = "old";
        EXPECT_EQ(SplitKeywordLine(QString::fromUtf8(c.line), "Define", name, rest), c.ok) << c.line;
        EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.line;
        EXPECT_EQ(rest, QString::fromUtf8(c.rest)) << c.line;
    }
}

TEST(SharedRoutines, ExpandRelativePath)
{
    struct Case {
        const char* base;
        const char* relative;
        const char* out;
    };
    // The last part of base is dropped as a file name unless base ends in '/'. An absolute
    // relative path ignores base. ".." above the root stops at "/", as in "/trovik" plus "../../x"
    // giving "/x".
    const Case cases[] = {
        {"/opt/trovik/trovik", "tools/run.sh", "/opt/trovik/tools/run.sh"},
        {"/opt/trovik/trovik", "../bin/./x", "/opt/bin/x"},
        {"/opt/trovik/trovik", "/usr/local/../bin/tool", "/usr/bin/tool"},
        {"/opt/trovik/", "x", "/opt/trovik/x"},
        {"/trovik", "../../x", "/x"},
        {"", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandRelativePath(QString::fromUtf8(c.base), QString::fromUtf8(c.relative)), QString::fromUtf8(c.out))
            << c.base << " + " << c.relative;
    // A relative part this long gives an empty result instead of a path.
    EXPECT_EQ(ExpandRelativePath("/a/b", QString(5000, 'x')), "");
}

namespace {
// Counts live instances through a referenced int. The counter must outlive every instance, since
// the destructor decrements it.
struct TCounted {
    explicit TCounted(int& aCount) : fCount(aCount) { ++fCount; }
    ~TCounted() { --fCount; }
    int& fCount;
};
} // namespace

TEST(SharedRoutines, FreeListObjects)
{
    int alive = 0;
    // The null entry checks that empty slots are skipped while every real object is deleted, which
    // brings alive back to 0.
    QList<TCounted*> list{new TCounted(alive), nullptr, new TCounted(alive)};
    FreeListObjects(list);
    EXPECT_EQ(alive, 0);
    EXPECT_TRUE(list.isEmpty());

    QList<std::pair<QString, TCounted*>> strings{{"a", new TCounted(alive)}, {"b", nullptr}};
    FreeStringsObjects(strings);
    EXPECT_EQ(alive, 0);
    EXPECT_TRUE(strings.isEmpty());
}

TEST(SharedRoutines, CreateProgramIniFile)
{
    TTempDir dir;
    // The override is declared after dir, so it is destroyed first and never points at a removed
    // directory. It must exist before CreateProgramIniFile runs so the file is looked up in the
    // temporary directory.
    TAppDirOverride app(dir.Path());
    dir.Write("trovik.ini", "[Diagram]\r\nWidth = 12\r\n");
    const std::unique_ptr<TKivIniFile> ini = CreateProgramIniFile();
    ASSERT_TRUE(ini);
    EXPECT_EQ(ini->FileName(), dir.File("trovik.ini"));
    // Section and key are given in a different case from the file ("[Diagram]", "Width"), so the
    // expected 12 shows that lookup ignores case.
    EXPECT_EQ(ini->ReadInteger("diagram", "WIDTH", 0), 12);
}
