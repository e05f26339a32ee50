/*
 * Checks how TMonitorTextRules turns graded text (received, sent, comment or none) into written
 * runs of one colour, background and style, by capturing what it hands to its write callbacks.
 * TRulesUnderTest wraps one rules object whose single-run callback records each run. The tests
 * feed it through Add, AddRuns, NewCmd and the option flags, then Flush, and compare the result
 * with the runs expected. Two randomized tests check that AddRuns over spans writes, character for
 * character, what one Add per span writes, and that a large pass arrives whole in bounded pieces.
 */
#include "views/MonitorTextRules.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <functional>
#include <ostream>
#include <vector>

namespace {

// Distinct colours per grade, so an expected run's colour shows which grade wrote it.
constexpr TColor cRx = clBlue;
constexpr TColor cTx = clRed;
constexpr TColor cComment = clGreen;

// A written run, line breaks shown as "|" so that tables stay readable.
struct TWritten {
    std::string Text;
    TColor Color;
    TColor BgColor = clNone;
    TFontStyles Style = {};
    // All four fields take part, so a run differing only in background or style fails the
    // comparison.
    bool operator==(const TWritten& o) const
    {
        return Text == o.Text && Color == o.Color && BgColor == o.BgColor && Style == o.Style;
    }
};

// Output for gtest failure messages; colours print in hex, and std::dec is restored so later
// output on the stream is decimal again.
std::ostream& operator<<(std::ostream& os, const TWritten& w)
{
    os << "{'" << w.Text << "' " << std::hex << w.Color;
    if (w.BgColor != clNone)
        os << " on " << w.BgColor;
    return os << " style " << w.Style.toInt() << std::dec << "}";
}

struct TRulesUnderTest {
    std::vector<TWritten> Written;
    // Written is declared before Rules, so it is constructed before the callback can push into it.
    TMonitorTextRules Rules{[this](const TMonitorRun& r) {
        std::string text = r.Text.toString().toStdString();
        // Only CR LF pairs become "|"; a lone CR or LF stays, so "A\r" followed by a break "\r\n"
        // prints as "A\r|".
        for (std::string::size_type at; (at = text.find("\r\n")) != std::string::npos;)
            text.replace(at, 2, "|");
        Written.push_back({text, r.Color, r.BgColor, r.Style});
    }};

    TRulesUnderTest(bool aEcho, bool aNewLineBtwRxTx, bool aCrLfBeforeTx)
    {
        // The aggregate order here is echo, break between grades, break before sent text, matching
        // the constructor's parameters.
        Rules.Options = {aEcho, aNewLineBtwRxTx, aCrLfBeforeTx};
        Rules.Colors = {cRx, cTx, cComment, 0};
    }
    // Colour 0, no background and no style let the grade's colour apply, as the table's
    // explicit-colour case shows by contrast.
    void Rx(const char* t) { Rules.Add(QString::fromLatin1(t), edgRxData, 0, clNone, {}, false); }
    void Tx(const char* t) { Rules.Add(QString::fromLatin1(t), edgTxData, 0, clNone, {}, false); }
    void Comment(const char* t, bool bImmediate = false)
    {
        // Comments are added bold, which is why the expected comment runs carry fsBold.
        Rules.Add(QString::fromLatin1(t), edgComment, 0, clNone, fsBold, bImmediate);
    }
};

// A written character with its attributes.
struct TChar {
    // Comparing character by character lets two writers that split runs differently still compare
    // equal.
    char16_t C;
    TColor Color, BgColor;
    int Style;
    bool operator==(const TChar&) const = default;
};

// gtest hook for printing a TChar; CR and LF are spelled out, and a background only shows as
// "/bg", not its value.
void PrintTo(const TChar& c, std::ostream* os)
{
    *os << (c.C == u'\r' ? std::string("CR") : c.C == u'\n' ? std::string("LF") : std::string(1, char(c.C))) << "/"
        << std::hex << c.Color << (c.BgColor == clNone ? "" : "/bg") << "/" << c.Style << std::dec;
}

}  // namespace

// Each case starts fresh rules with its own options, runs its feed, flushes, and compares every
// written run.
TEST(MonitorTextRules, RunsForATableOfFeeds)
{
    using TFeed = std::function<void(TRulesUnderTest&)>;
    struct Case {
        const char* name;
        bool echo, newLineBtwRxTx, crLfBeforeTx;
        TFeed feed;
        std::vector<TWritten> runs;   // after a final Flush
    };
    // A lone break in colour 0; it comes first in exactly the cases that turn on the break between
    // grades.
    const TWritten breakAlone{"|", 0};
    const Case cases[] = {
        {"alternation, echo on: one run per change", true, false, false,
         [](TRulesUnderTest& t) { t.Rx("A"); t.Rx("B"); t.Tx("C"); t.Rx("D"); },
         {{"AB", cRx}, {"C", cTx}, {"D", cRx}}},
        {"echo off: sent text leaves no trace, received text stays one run", false, false, false,
         [](TRulesUnderTest& t) { t.Rx("A"); t.Tx("C"); t.Rx("D"); },
         {{"AD", cRx}}},
        {"breaks between grades go with the text before them", true, true, false,
         [](TRulesUnderTest& t) { t.Rx("AB"); t.Tx("C"); t.Rx("D"); },
         {breakAlone, {"AB|", cRx}, {"C|", cTx}, {"D", cRx}}},
        {"echo off with breaks: the last grade stays, no second break", false, true, false,
         [](TRulesUnderTest& t) { t.Rx("AB"); t.Tx("C"); t.Rx("D"); },
         {breakAlone, {"ABD", cRx}}},
        {"a new command breaks once, before its first sent text", true, false, true,
         [](TRulesUnderTest& t) {
             // Expected "AB|", "CD", "E": the command's break ends the received run, and the
             // second sent text adds no second break.
             t.Rx("AB");
             t.Rules.NewCmd();
             t.Tx("C");
             t.Tx("D");
             t.Rx("E");
         },
         {{"AB|", cRx}, {"CD", cTx}, {"E", cRx}}},
        {"a new command replaces the grade break", true, true, true,
         [](TRulesUnderTest& t) {
             t.Rx("AB");
             t.Rules.NewCmd();
             t.Tx("C");
             t.Tx("D");
         },
         {breakAlone, {"AB|", cRx}, {"CD", cTx}}},
        {"a new command waits while its option is off", true, false, false,
         [](TRulesUnderTest& t) {
             // With the option off, C is written without a break, but the command stays pending.
             t.Rules.NewCmd();
             t.Tx("C");
             // Once the option is on, the still-pending command breaks before D, giving "C|DE" in
             // one sent run.
             t.Rules.Options.CrLfBeforeTx = true;
             t.Tx("D");
             t.Tx("E");
         },
         {{"C|DE", cTx}}},
        {"a hidden echo keeps the new command for a later shown one", false, false, true,
         [](TRulesUnderTest& t) {
             // Echo is off, so C is hidden and does not use up the new command.
             t.Rx("A");
             t.Rules.NewCmd();
             t.Tx("C");
             // D is the first shown sent text, so the break goes in before it and lands at the end
             // of the received run "A|".
             t.Rules.Options.ShowEcho = true;
             t.Tx("D");
         },
         {{"A|", cRx}, {"D", cTx}}},
        {"comments do not break; the data after them does", true, true, false,
         [](TRulesUnderTest& t) { t.Rx("A"); t.Comment("X"); t.Rx("B"); },
         {breakAlone, {"A", cRx}, {"X|", cComment, clNone, fsBold}, {"B", cRx}}},
        {"CR LF split across calls stays in one run", true, false, false,
         [](TRulesUnderTest& t) { t.Rx("A\r"); t.Rx("\nB"); },
         {{"A|B", cRx}}},
        {"CR LF split across grades: the grade break comes between", true, true, false,
         [](TRulesUnderTest& t) { t.Rx("A\r"); t.Tx("\nB"); },
         {breakAlone, {"A\r|", cRx}, {"\nB", cTx}}},
        {"colours as given win; the grade of edgNone adds nothing", true, true, false,
         [](TRulesUnderTest& t) {
             // An explicit colour overrides the grade's; with edgNone and colour 0 the run is
             // written in colour 0.
             t.Rules.Add(QStringLiteral("n"), edgRxData, clOlive, clNone, {}, false);
             t.Rules.Add(QStringLiteral("i"), edgNone, clPurple, clYellow, fsBold | fsItalic, false);
             t.Rules.Add(QStringLiteral("k"), edgNone, 0, clNone, {}, false);
         },
         {breakAlone, {"n", clOlive}, {"i", clPurple, clYellow, fsBold | fsItalic}, {"k", 0}}},
        {"a background or style alone starts a new run", true, false, false,
         [](TRulesUnderTest& t) {
             t.Rules.Add(QStringLiteral("a"), edgRxData, 0, clNone, {}, false);
             // Same grade and colour, but a new background or style still closes the previous run.
             t.Rules.Add(QStringLiteral("b"), edgRxData, 0, clYellow, {}, false);
             t.Rules.Add(QStringLiteral("c"), edgRxData, 0, clYellow, fsUnderline, false);
         },
         {{"a", cRx}, {"b", cRx, clYellow}, {"c", cRx, clYellow, fsUnderline}}},
        {"an immediate text writes the run at once; empty runs are never written", true, false, false,
         [](TRulesUnderTest& t) {
             t.Rx("A");
             // An immediate comment writes the pending "A" and then "X" at once; the empty
             // immediate comment writes nothing.
             t.Comment("X", true);
             t.Comment("", true);
             t.Rx("B");
         },
         {{"A", cRx}, {"X", cComment, clNone, fsBold}, {"B", cRx}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRulesUnderTest t(c.echo, c.newLineBtwRxTx, c.crLfBeforeTx);
        c.feed(t);
        t.Rules.Flush();
        EXPECT_EQ(t.Written, c.runs);
        // After Flush nothing is left pending in any case.
        EXPECT_TRUE(t.Rules.Pending().Text.isEmpty());
    }
}

TEST(MonitorTextRules, RunsAreWrittenOnlyWhenComplete)
{
    // Same-grade texts "A", "B", "C" stay pending as one run until the grade changes.
    TRulesUnderTest t(true, false, false);
    for (const char* b : {"A", "B", "C"})
        t.Rx(b);
    EXPECT_TRUE(t.Written.empty());
    EXPECT_EQ(t.Rules.Pending().Text.toString(), QStringLiteral("ABC"));
    t.Tx("D");
    EXPECT_EQ(t.Written, (std::vector<TWritten>{{"ABC", cRx}}));
    t.Rules.Flush();
    // A second Flush with nothing pending writes nothing, so "D" appears once.
    t.Rules.Flush();
    EXPECT_EQ(t.Written, (std::vector<TWritten>{{"ABC", cRx}, {"D", cTx}}));
}

TEST(MonitorTextRules, RunLimitWritesAGrowingRun)
{
    TRulesUnderTest t(true, false, false);
    // With a limit of 4, feeding "AB", "CD", "E" writes "ABCD" and leaves "E" pending.
    t.Rules.SetRunLimit(4);
    for (const char* b : {"AB", "CD", "E"})
        t.Rx(b);
    EXPECT_EQ(t.Written, (std::vector<TWritten>{{"ABCD", cRx}}));
    // A limit of 0 lets the pending run grow without further writes, to "EFGHIJK".
    t.Rules.SetRunLimit(0);
    for (const char* b : {"FGH", "IJK"})
        t.Rx(b);
    EXPECT_EQ(t.Written.size(), 1u);
    EXPECT_EQ(t.Rules.Pending().Text.toString(), QStringLiteral("EFGHIJK"));
}

TEST(MonitorTextRules, NewCommandFlagAndStateRuns)
{
    TRulesUnderTest t(true, false, true);
    t.Rules.NewCmd();
    EXPECT_TRUE(t.Rules.NewCmdPending());
    // Clearing the flag means "T" is written without a break even though the break-before-sent
    // option is on.
    t.Rules.ClearNewCmd();
    t.Tx("T");
    t.Rules.Flush();
    EXPECT_EQ(t.Written, (std::vector<TWritten>{{"T", cTx}}));

    // StateRun builds a run in the comment colour, bold, with no background, from the text given.
    const TMonitorRun state = t.Rules.StateRun(QStringLiteral("<stop>"));
    EXPECT_EQ(state.Text.toString(), QStringLiteral("<stop>"));
    EXPECT_EQ(state.Color, cComment);
    EXPECT_EQ(state.BgColor, clNone);
    EXPECT_EQ(state.Style, TFontStyles(fsBold));
}

// A pass's texts given as spans write what an Add of each span's text
// writes, character by character in the same attributes, and leave the
// same run pending: for every option, new commands, hidden echo, empty
// spans, CR LF split between spans and a run limit that cuts in mid-run.
TEST(MonitorTextRules, SpansWriteWhatTheirAddsWrite)
{
    // Collects characters and their attributes from either callback kind, so both writers can be
    // compared.
    struct TSide {
        std::vector<TChar> Chars;
        int Writes = 0;
        void Take(QStringView aText, TColor aColor, TColor aBgColor, TFontStyles aStyle)
        {
            for (QChar c : aText)
                Chars.push_back({c.unicode(), aColor, aBgColor, int(aStyle.toInt())});
        }
    };
    // Empty texts, lone CR, lone LF and CR LF exercise empty spans and pairs split between spans.
    const QStringList texts = {"", "a", "bc", "\r", "\n", "xyz", "\r\n"};
    const TFontStyles styles[] = {{}, fsBold | fsItalic, fsBold};
    const EDataGrade grades[] = {edgRxData, edgTxData, edgComment, edgNone};
    // A fixed seed keeps the rounds reproducible.
    QRandomGenerator random(7);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        TSide each, joined;
        TMonitorTextRules eachRules([&](const TMonitorRun& r) { each.Take(r.Text, r.Color, r.BgColor, r.Style); });
        // This one also has the multi-run callback, so AddRuns can use it; a format ends where the
        // next begins or at the text's end.
        TMonitorTextRules joinedRules(
            [&](const TMonitorRun& r) { joined.Take(r.Text, r.Color, r.BgColor, r.Style); },
            [&](const TMonitorRuns& r) {
                ++joined.Writes;
                for (size_t k = 0; k < r.Formats.size(); ++k) {
                    const qsizetype end = k + 1 < r.Formats.size() ? r.Formats[k + 1].Offset : r.Text.size();
                    // A fatal assertion here returns only from the lambda, but the gtest failure
                    // is still recorded.
                    ASSERT_LT(r.Formats[k].Offset, end);   // no empty format
                    joined.Take(r.Text.sliced(r.Formats[k].Offset, end - r.Formats[k].Offset), r.Formats[k].Color,
                                r.Formats[k].BgColor, r.Formats[k].Style);
                }
            });
        // Echo is on in three rounds of four; the other two options are on half the time.
        const TMonitorTextOptions options {random.bounded(4u) != 0, random.bounded(2u) != 0,
                                           random.bounded(2u) != 0};
        for (TMonitorTextRules* r : {&eachRules, &joinedRules}) {
            r->Options = options;
            r->Colors = {cRx, cTx, cComment, 0};
            // Every third round a limit of 7 cuts runs mid-run.
            r->SetRunLimit(round % 3 == 0 ? 7 : 0);
        }
        for (int pass = 0; pass < 6; ++pass) {
            QString text;
            std::vector<TMonitorRunSpan> spans;
            // From 0 to 14 spans, so a pass may be empty.
            const int count = int(random.bounded(15));
            for (int k = 0; k < count; ++k) {
                const QString t = texts[int(random.bounded(int(texts.size())))];
                // Odd rounds draw only the first two grades (received or sent); even rounds draw
                // all four.
                const EDataGrade grade = grades[random.bounded(round % 2 ? 2u : 4u)];
                const TFontStyles style = styles[random.bounded(3u)];
                // The span's offset is taken before its text is appended, so an empty text shares
                // its offset with the next span.
                spans.push_back({text.size(), grade, style});
                text += t;
                eachRules.Add(t, grade, 0, clNone, style, false);
            }
            // The whole pass goes to AddRuns; both sides must match after every pass, pending run
            // included.
            joinedRules.AddRuns(text, spans);
            ASSERT_EQ(joined.Chars, each.Chars) << "pass " << pass;
            const TMonitorRun& a = eachRules.Pending();
            const TMonitorRun& b = joinedRules.Pending();
            ASSERT_EQ(b.Text.toString(), a.Text.toString());
            ASSERT_EQ(b.Color, a.Color);
            ASSERT_EQ(b.BgColor, a.BgColor);
            ASSERT_EQ(b.Style, a.Style);
            // Between passes: a new command, or a text added alone.
            switch (random.bounded(4)) {
            case 0:
                eachRules.NewCmd();
                joinedRules.NewCmd();
                break;
            case 1:
                eachRules.Add(QStringLiteral("k"), edgRxData, 0, clNone, {}, false);
                joinedRules.Add(QStringLiteral("k"), edgRxData, 0, clNone, {}, false);
                break;
            default:
                break;
            }
        }
        eachRules.Flush();
        joinedRules.Flush();
        EXPECT_EQ(joined.Chars, each.Chars);
    }
    // Many alternating texts are one write, not one per run.
    TSide one;
    TMonitorTextRules rules([&](const TMonitorRun&) { ++one.Writes; }, [&](const TMonitorRuns&) { ++one.Writes; });
    rules.Colors = {cRx, cTx, cComment, 0};
    QString text;
    std::vector<TMonitorRunSpan> spans;
    for (int k = 0; k < 100; ++k) {
        spans.push_back({text.size(), k % 2 ? edgTxData : edgRxData, {}});
        text += QStringLiteral("ab");
    }
    rules.AddRuns(text, spans);
    EXPECT_EQ(one.Writes, 1);
}

// A pass far larger than a write's piece, with and without a run limit:
// its text and formats arrive whole and in order, in several writes of
// bounded size, and what is left is the pending run.
TEST(MonitorTextRules, LargePassIsWrittenInPieces)
{
    // Runs without a run limit and with a limit of 700.
    for (const int limit : {0, 700}) {
        SCOPED_TRACE(limit);
        QString written;
        std::vector<TColor> colors;
        int writes = 0;
        qsizetype largest = 0;
        const auto take = [&](QStringView aText, TColor aColor) {
            written += aText;
            colors.insert(colors.end(), size_t(aText.size()), aColor);
        };
        TMonitorTextRules rules([&](const TMonitorRun& r) { take(r.Text, r.Color); },
                                [&](const TMonitorRuns& r) {
                                    ++writes;
                                    largest = std::max(largest, r.Text.size());
                                    for (size_t k = 0; k < r.Formats.size(); ++k) {
                                        const qsizetype end =
                                            k + 1 < r.Formats.size() ? r.Formats[k + 1].Offset : r.Text.size();
                                        take(r.Text.sliced(r.Formats[k].Offset, end - r.Formats[k].Offset),
                                             r.Formats[k].Color);
                                    }
                                });
        rules.Colors = {cRx, cTx, cComment, 0};
        rules.SetRunLimit(limit);
        QString text;
        std::vector<TColor> expected;
        std::vector<TMonitorRunSpan> spans;
        QRandomGenerator random(3);
        while (text.size() < 300000) {
            // Mostly single characters, now and then a long span or an empty one.
            const int kind = int(random.bounded(20));
            // Kind 0 gives a 2000-character span, kind 1 an empty one, and the rest 1 to 3
            // characters.
            const int length = kind == 0 ? 2000 : kind == 1 ? 0 : 1 + int(random.bounded(3));
            const bool sent = random.bounded(2) != 0;
            spans.push_back({text.size(), sent ? edgTxData : edgRxData, {}});
            for (int i = 0; i < length; ++i)
                text += QChar(char16_t(u'a' + text.size() % 26));
            // Expected colours per character come from the span's grade, with no options set.
            expected.insert(expected.end(), size_t(length), sent ? cTx : cRx);
        }
        rules.AddRuns(text, spans);
        EXPECT_GT(writes, 3);
        // No write may exceed 0x10000 characters plus one 2000-character span.
        EXPECT_LE(largest, 0x10000 + 2000);
        // Flush writes what is left pending, so the written text then equals the whole input.
        rules.Flush();
        ASSERT_EQ(written, text);
        EXPECT_EQ(colors, expected);
    }
}
