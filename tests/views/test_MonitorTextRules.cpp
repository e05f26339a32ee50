#include "views/MonitorTextRules.h"

#include <gtest/gtest.h>
#include <functional>
#include <ostream>
#include <vector>

namespace {

constexpr TColor cRx = clBlue;
constexpr TColor cTx = clRed;
constexpr TColor cComment = clGreen;

// A written run, line breaks shown as "|" so that tables stay readable.
struct TWritten {
    std::string Text;
    TColor Color;
    TColor BgColor = clNone;
    TFontStyles Style = {};
    bool operator==(const TWritten& o) const
    {
        return Text == o.Text && Color == o.Color && BgColor == o.BgColor && Style == o.Style;
    }
};

std::ostream& operator<<(std::ostream& os, const TWritten& w)
{
    os << "{'" << w.Text << "' " << std::hex << w.Color;
    if (w.BgColor != clNone)
        os << " on " << w.BgColor;
    return os << " style " << w.Style.toInt() << std::dec << "}";
}

struct TRulesUnderTest {
    std::vector<TWritten> Written;
    TMonitorTextRules Rules{[this](const TMonitorRun& r) {
        std::string text = r.Text.toString().toStdString();
        for (std::string::size_type at; (at = text.find("\r\n")) != std::string::npos;)
            text.replace(at, 2, "|");
        Written.push_back({text, r.Color, r.BgColor, r.Style});
    }};

    TRulesUnderTest(bool aEcho, bool aNewLineBtwRxTx, bool aCrLfBeforeTx)
    {
        Rules.Options = {aEcho, aNewLineBtwRxTx, aCrLfBeforeTx};
        Rules.Colors = {cRx, cTx, cComment, 0};
    }
    void Rx(const char* t) { Rules.Add(QString::fromLatin1(t), edgRxData, 0, clNone, {}, false); }
    void Tx(const char* t) { Rules.Add(QString::fromLatin1(t), edgTxData, 0, clNone, {}, false); }
    void Comment(const char* t, bool bImmediate = false)
    {
        Rules.Add(QString::fromLatin1(t), edgComment, 0, clNone, fsBold, bImmediate);
    }
};

}  // namespace

TEST(MonitorTextRules, RunsForATableOfFeeds)
{
    using TFeed = std::function<void(TRulesUnderTest&)>;
    struct Case {
        const char* name;
        bool echo, newLineBtwRxTx, crLfBeforeTx;
        TFeed feed;
        std::vector<TWritten> runs;   // after a final Flush
    };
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
             t.Rules.NewCmd();
             t.Tx("C");
             t.Rules.Options.CrLfBeforeTx = true;
             t.Tx("D");
             t.Tx("E");
         },
         {{"C|DE", cTx}}},
        {"a hidden echo keeps the new command for a later shown one", false, false, true,
         [](TRulesUnderTest& t) {
             t.Rx("A");
             t.Rules.NewCmd();
             t.Tx("C");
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
             t.Rules.Add(QStringLiteral("n"), edgRxData, clOlive, clNone, {}, false);
             t.Rules.Add(QStringLiteral("i"), edgNone, clPurple, clYellow, fsBold | fsItalic, false);
             t.Rules.Add(QStringLiteral("k"), edgNone, 0, clNone, {}, false);
         },
         {breakAlone, {"n", clOlive}, {"i", clPurple, clYellow, fsBold | fsItalic}, {"k", 0}}},
        {"a background or style alone starts a new run", true, false, false,
         [](TRulesUnderTest& t) {
             t.Rules.Add(QStringLiteral("a"), edgRxData, 0, clNone, {}, false);
             t.Rules.Add(QStringLiteral("b"), edgRxData, 0, clYellow, {}, false);
             t.Rules.Add(QStringLiteral("c"), edgRxData, 0, clYellow, fsUnderline, false);
         },
         {{"a", cRx}, {"b", cRx, clYellow}, {"c", cRx, clYellow, fsUnderline}}},
        {"an immediate text writes the run at once; empty runs are never written", true, false, false,
         [](TRulesUnderTest& t) {
             t.Rx("A");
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
        EXPECT_TRUE(t.Rules.Pending().Text.isEmpty());
    }
}

TEST(MonitorTextRules, RunsAreWrittenOnlyWhenComplete)
{
    TRulesUnderTest t(true, false, false);
    for (const char* b : {"A", "B", "C"})
        t.Rx(b);
    EXPECT_TRUE(t.Written.empty());
    EXPECT_EQ(t.Rules.Pending().Text.toString(), QStringLiteral("ABC"));
    t.Tx("D");
    EXPECT_EQ(t.Written, (std::vector<TWritten>{{"ABC", cRx}}));
    t.Rules.Flush();
    t.Rules.Flush();
    EXPECT_EQ(t.Written, (std::vector<TWritten>{{"ABC", cRx}, {"D", cTx}}));
}

TEST(MonitorTextRules, RunLimitWritesAGrowingRun)
{
    TRulesUnderTest t(true, false, false);
    t.Rules.SetRunLimit(4);
    for (const char* b : {"AB", "CD", "E"})
        t.Rx(b);
    EXPECT_EQ(t.Written, (std::vector<TWritten>{{"ABCD", cRx}}));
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
    t.Rules.ClearNewCmd();
    t.Tx("T");
    t.Rules.Flush();
    EXPECT_EQ(t.Written, (std::vector<TWritten>{{"T", cTx}}));

    const TMonitorRun state = t.Rules.StateRun(QStringLiteral("<stop>"));
    EXPECT_EQ(state.Text.toString(), QStringLiteral("<stop>"));
    EXPECT_EQ(state.Color, cComment);
    EXPECT_EQ(state.BgColor, clNone);
    EXPECT_EQ(state.Style, TFontStyles(fsBold));
}
