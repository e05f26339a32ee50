// Define substitution: the order and case rules, agreement with replacing
// define by define on random lists, and the length guard judged by the
// real result.
#include "commands/Macro.h"
#include "core/MsgExceptions.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

namespace {

// Replacing define by define over the whole line, last define first; none
// when a define grows the line past the limit.
std::optional<QString> ReplaceOneByOne(const QStringList& aDefines, const QString& aLine)
{
    QString result = aLine;
    for (qsizetype i = aDefines.size() - 1; i >= 0; --i) {
        const QString name = aDefines.at(i).section(QLatin1Char('='), 0, 0);
        if (name.isEmpty() || !result.contains(name))
            continue;
        for (const QString& entry : aDefines) {
            if (entry.section(QLatin1Char('='), 0, 0).compare(name, Qt::CaseInsensitive) == 0) {
                const qsizetype before = result.size();
                result.replace(name, entry.mid(entry.indexOf(QLatin1Char('=')) + 1));
                if (result.size() > before && result.size() > cMaxDefineLineLength)
                    return std::nullopt;
                break;
            }
        }
    }
    return result;
}

struct TOutcome {
    QString Text;
    quint32 ErrorId = 0;
};

TOutcome Replace(const QStringList& aDefines, const QString& aLine)
{
    try {
        return {TDefineTable(aDefines).ReplaceDefines(aLine)};
    } catch (const EMsg& e) {
        return {e.Text(), e.Id().Value};
    }
}

QString Times(const QString& aPiece, int aCount)
{
    return aPiece.repeated(aCount);
}

} // namespace

TEST(MacroDefines, AreVisitedLastFirstWithTheirCaseRules)
{
    const struct {
        QStringList Defines;
        QString Line;
        QString Expected;
    } cases[] = {
        // A value may use the names of the defines above it, not below.
        {{"A=1", "B=A+1"}, "B", "1+1"},
        {{"B=A+1", "A=1"}, "B", "A+1"},
        {{"ab=X", "bc=Y"}, "abc", "aY"},
        {{"bc=Y", "ab=X"}, "abc", "Xc"},
        // A value is not searched for its own name again.
        {{"A=AA"}, "A A", "AA AA"},
        // A replacement joins with the text after it into a name above.
        {{"AB=z", "C=A"}, "CB", "z"},
        // Each entry of a name is visited; all take its first value.
        {{"A=B", "B=z", "A=y"}, "A", "z"},
        {{"ab=Z", "a=ab", "a=x"}, Times("a", 10000), Times("Zb", 10000)},
        // Names match with case, values are looked up without.
        {{"Val=5", "VAL=6"}, "VAL Val val", "5 5 val"},
        {{"\u03C2=1", "\u03C3=2"}, "\u03C3", "1"},
        {{QStringLiteral(u"\U00010400=1"), QStringLiteral(u"\U00010428=2")}, QStringLiteral(u"\U00010428"), "1"},
        // Non-overlapping occurrences from the left.
        {{"aa=b"}, "aaaaa", "bba"},
        {{"aba=X"}, "abababa", "XbX"},
        // An entry without "=" is its own name and value; an empty name never matches.
        {{"ab", "=x"}, "abc", "abc"},
        {{"AB", "ab=x"}, "ab", "AB"},
        {{"A=1"}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Defines.join(QLatin1Char(' ')).toStdString() + " on " + c.Line.toStdString());
        EXPECT_EQ(TDefineTable(c.Defines).ReplaceDefines(c.Line), c.Expected);
        EXPECT_EQ(ReplaceOneByOne(c.Defines, c.Line), c.Expected);
    }
}

// Small alphabets make names overlap each other and themselves, values
// build names across their edges, and names repeat in other cases.
TEST(MacroDefines, AgreeWithReplacingDefineByDefine)
{
    const QStringList letters{"a", "b", "A", "B", "\u03C2", "\u03C3", QStringLiteral(u"\U00010400"),
                              QStringLiteral(u"\U00010428")};
    std::mt19937 random(27);
    const auto pick = [&](int aMin, int aMax) { return std::uniform_int_distribution<int>(aMin, aMax)(random); };
    const auto word = [&](int aMin, int aMax, int aLetters) {
        QString s;
        for (int n = pick(aMin, aMax); n > 0; --n)
            s += letters.at(pick(0, aLetters - 1));
        return s;
    };
    const struct {
        int Rounds, Defines, NameLength, LineLength, Letters;
    } shapes[] = {{20000, 6, 3, 12, 4}, {3000, 8, 3, 16, 8}, {40, 300, 5, 400, 2}, {40, 300, 4, 400, 4}};
    for (const auto& shape : shapes) {
        for (int round = 0; round < shape.Rounds; ++round) {
            QStringList defines;
            for (int n = pick(1, shape.Defines); n > 0; --n) {
                const int kind = pick(0, 30);
                defines << (kind == 0   ? word(1, 3, shape.Letters)
                            : kind == 1 ? QLatin1Char('=') + word(0, 3, shape.Letters)
                                        : word(1, shape.NameLength, shape.Letters) + QLatin1Char('=') +
                                              word(0, shape.NameLength + 1, shape.Letters));
            }
            const QString line = word(0, shape.LineLength, shape.Letters);
            const std::optional<QString> expected = ReplaceOneByOne(defines, line);
            const TOutcome outcome = Replace(defines, line);
            const std::string trace = defines.join(QLatin1Char(' ')).toStdString() + " on " + line.toStdString();
            ASSERT_EQ(outcome.ErrorId, expected ? 0u : 0x510500u) << trace;
            if (expected) {
                ASSERT_EQ(outcome.Text, *expected) << trace;
            }
        }
    }
}

TEST(MacroDefines, LengthGuardJudgesTheRealResult)
{
    const QString refused;
    const struct {
        const char* What;
        QStringList Defines;
        QString Line;
        QString Expected; // refused when null
    } cases[] = {
        {"overlapping occurrences count once", {"aa=aaa"}, Times("a", 20000), Times("a", 30000)},
        {"a line over the limit that shrinks", {"LONG=L"}, Times("LONG", 10000), Times("L", 10000)},
        {"a line over the limit that keeps its length", {"ab=cd"}, Times("ab", 20000), Times("cd", 20000)},
        {"a line over the limit without a define", {"zz=zzz"}, Times("a", 40000), Times("a", 40000)},
        {"growth up to the limit", {"a=aa"}, Times("a", 16383) + "b", Times("a", 32766) + "b"},
        {"growth one past the limit", {"a=aa"}, Times("a", 16384) + "b", refused},
        {"a line over the limit that grows", {"b=bb"}, Times("a", 40000) + "b", refused},
        {"growth a define above would undo", {"x=", "a=axx"}, Times("a", 12000), refused},
        {"growth without bound", {"A=xx", "B=AA", "C=BB", "D=CC", "E=DD", "F=EE", "G=FF", "H=GG", "I=HH",
                                  "J=II", "K=JJ", "L=KK", "M=LL", "N=MM", "O=NN", "P=OO"},
         "P", refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const TOutcome outcome = Replace(c.Defines, c.Line);
        if (c.Expected.isNull()) {
            EXPECT_EQ(outcome.ErrorId, 0x510500u);
            EXPECT_TRUE(outcome.Text.startsWith(
                QStringLiteral("Line longer than 32767 characters after define substitution: ")))
                << outcome.Text.left(100).toStdString();
        } else {
            EXPECT_EQ(outcome.ErrorId, 0u) << outcome.Text.left(100).toStdString();
            EXPECT_EQ(outcome.Text.size(), c.Expected.size());
            EXPECT_TRUE(outcome.Text == c.Expected);
        }
    }
}
