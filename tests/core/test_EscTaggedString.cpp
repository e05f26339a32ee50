/*
 * Tests TEscTaggedString, a single shared processor that replaces backslash tags in text. It
 * handles doubled backslashes, two-digit hex codes, registered fixed tags, and tag functions that
 * take a bracketed argument. The fixture releases the instance and calls RegisterTagFunctions
 * before each test, then releases it again afterwards, so tags added by one test do not reach the
 * next.
 */
#include "core/EscTaggedString.h"
#include "core/EscTaggedStringAddOn.h"
#include "core/Exceptions.h"

#include <gtest/gtest.h>

namespace {

QString Chr(int aCode) { return QString(QChar(char16_t(aCode))); }

class EscTaggedString : public ::testing::Test {
protected:
    void SetUp() override
    {
        TEscTaggedString::InstanceRelease();
        RegisterTagFunctions();
    }
    void TearDown() override { TEscTaggedString::InstanceRelease(); }
};

// Expands its argument again through the program's processor.
class TTagFuncNested : public TTagFunction {
public:
    using TTagFunction::TTagFunction;
    // Runs Transform on its argument while the outer Transform is still running, so the processor
    // has to allow re-entry.
    QString GetSubstitute() override { return QLatin1Char('<') + TEscTaggedString::Transform(fsData) + QLatin1Char('>'); }
};

} // namespace

TEST_F(EscTaggedString, Transform)
{
    const QString arg255(255, QLatin1Char('x'));
    const QString arg256(256, QLatin1Char('y'));
    struct Case {
        QString in;
        QString out;    // expected result, unless error is set
        QString error;  // expected exception text
    };
    const auto unknown = [](const QString& aRest) { return "Unknown tag in string \"" + aRest + "\"!"; };
    // A doubled backslash gives one backslash, a lone trailing backslash stays, and a backslash
    // before two hex digits gives that code. \L[..] and \FL1[..] put the argument's length, as a
    // character, in front of it, so 255 is the longest allowed and 256 raises with the argument
    // cut to 200 characters. An unknown tag raises and names the text from the tag onward.
    const Case cases[] = {
        {"no tags at all", "no tags at all", {}},
        {"", "", {}},
        {"a\\\\b", "a\\b", {}},
        {"end\\", "end\\", {}},
        {"\\\\\\", "\\\\", {}},
        {"x\\\\41", "x\\41", {}},
        {"\\\\\\41", "\\A", {}},
        {"\\41", "A", {}},
        {"a\\0db", "a\rb", {}},
        {"\\FF\\00\\7f", Chr(0xFF) + Chr(0) + Chr(0x7F), {}},
        {"A\\L[xyz]B", "A" + Chr(3) + "xyzB", {}},
        {"A\\FL1[xyz]B", "A" + Chr(3) + "xyzB", {}},
        {"\\L[]", Chr(0), {}},
        {"\\L[a\\L[b]c", Chr(5) + "a\\L[bc", {}},  // the argument is literal
        {"\\L[" + arg255 + "]", Chr(255) + arg255, {}},
        {"\\L[" + arg256 + "]", {}, "ESC string length > 0xFF: " + arg256.left(200) + QChar(0x2026)},
        {"ok \\4 x", {}, unknown("\\4 x")},
        {"ok\\4", {}, unknown("\\4")},
        {"\\G1", {}, unknown("\\G1")},
        {"\\L[abc", {}, unknown("\\L[abc")},
        {"\\l[abc]", {}, unknown("\\l[abc]")},  // tags are case sensitive
        {"\\FL", {}, unknown("\\FL")},
    };
    for (const Case& c : cases) {
        if (c.error.isEmpty()) {
            EXPECT_EQ(TEscTaggedString::Transform(c.in), c.out) << qPrintable(c.in.left(40));
        } else {
            try {
                TEscTaggedString::Transform(c.in);
                ADD_FAILURE() << "no exception for " << qPrintable(c.in.left(40));
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), c.error);
            }
        }
    }
}

TEST_F(EscTaggedString, SimpleTagsAndPrecedence)
{
    TEscTaggedString& esc = TEscTaggedString::Instance();
    esc.Add(QStringLiteral("\\CR"), QStringLiteral("\r"));
    esc.Add(QStringLiteral("\\41"), QStringLiteral("[forty-one]"));  // registered wins over hex
    // \CR and \41 come from the registered table, while \42 still falls back to the hex rule.
    EXPECT_EQ(esc.Process(QStringLiteral("a\\CRb\\41\\42")), QStringLiteral("a\rb[forty-one]B"));

    // After ClearTags the hex rule still works, but \L[ is no longer known.
    esc.ClearTags();
    EXPECT_EQ(esc.Process(QStringLiteral("\\41")), QStringLiteral("A"));
    EXPECT_THROW(esc.Process(QStringLiteral("\\L[x]")), Exception);
}

TEST_F(EscTaggedString, ReentrantThroughTagFunction)
{
    // The nested tag runs from \N{ to }. The inner call expands \42 and \L[x], and the result is
    // wrapped in angle brackets between the outer A and C.
    TEscTaggedString::Instance().Add(std::make_unique<TTagFuncNested>(QStringLiteral("\\N{"), QLatin1Char('}')));
    EXPECT_EQ(TEscTaggedString::Transform(QStringLiteral("a\\41\\N{\\42\\L[x]}\\43z")),
              "aA<B" + Chr(1) + "x>Cz");
}

TEST(EscReplaceHexTag, OnlyTheGivenCode)
{
    struct Case {
        const char* in;
        int code;
        const char* out;
    };
    // Only tags of the given code are replaced, with hex digits in either case. Other tags and
    // tags cut short are left as they are.
    const Case cases[] = {
        {"a\\22b\\3B", 34, "a\"b\\3B"},
        {"\\22\\22", 34, "\"\""},
        {"\\3b;\\3B", 59, ";;;"},
        // A mark followed by a mark starts no tag; the last one of a run does.
        {"\\\\22", 34, "\\\""},
        {"\\\\\\22\\\\\\\\22", 34, "\\\\\"\\\\\\\""},
        {"\\\\", 34, "\\\\"},
        {"\\2", 34, "\\2"},
        {"x\\2", 34, "x\\2"},
        {"\\zz", 34, "\\zz"},
        {"", 34, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TEscTaggedString::ReplaceHexTag(QString::fromUtf8(c.in), c.code), QString::fromUtf8(c.out)) << c.in;
}
