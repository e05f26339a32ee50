/*
 * Checks the monitor's forward and backward search and its selection caption. GrowingWindow is a
 * reference backward search that widens its window leftwards round by round, and the random test
 * requires MonitorFindPrevious to agree with it. A text of 0x200000 characters checks that a
 * backward search there ends and still reaches position 0. The caption cases fix the byte count,
 * the byte sum and when the long form is used.
 */
#include "views/MonitorTools.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// The backward find as the growing window does it, round by round.
int GrowingWindow(const QString& aText, int aEnd, const QString& aWhat)
{
    const int n = int(aWhat.size());
    int pos = aEnd;
    for (;;) {
        // Each round the window starts n further left, clamped at 0; for "aaab", end 4 and "aa",
        // the window [2,4) holds "ab", then [0,4) holds "aaab" and the answer is 0.
        pos = qMax(0, pos - n);
        // Only [pos, aEnd) is searched, so a match must end at or before aEnd, and indexOf gives
        // the leftmost match in that window.
        const int at = int(aText.mid(pos, aEnd - pos).indexOf(aWhat));
        if (at >= 0)
            return pos + at;
        if (pos == 0)
            return -1;
    }
}

} // namespace

TEST(MonitorFind, NextAndPrevious)
{
    const QString text = QStringLiteral("abc ABC abc\nabc");
    struct Case {
        const char* what;
        int from;
        int next, previous;
    };
    // Next returns the first match starting at or after the position, previous one ending at or
    // before it: "abc" backwards from 1 is -1, since the match at 0 ends at 3. Matching is
    // case-sensitive, and an empty pattern finds nothing.
    const Case cases[] = {
        {"abc", 0, 0, -1},   {"abc", 1, 8, -1},     {"abc", 15, -1, 12}, {"abc", 12, 12, 8},
        {"ABC", 5, -1, -1}, {"ABC", 7, -1, 4},   {"c\na", 9, 10, -1},  {"c\na", 15, -1, 10}, {"", 3, -1, -1},
        {"abcd", 15, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MonitorFindNext(text, c.from, QString::fromLatin1(c.what)), c.next) << c.from;
        EXPECT_EQ(MonitorFindPrevious(text, c.from, QString::fromLatin1(c.what)), c.previous) << c.from;
    }
    // The window grows from the end: "aa" in "aaab" lands on position 0.
    EXPECT_EQ(MonitorFindPrevious(QStringLiteral("aaab"), 4, QStringLiteral("aa")), 0);
}

// The same answers as the window that grows round by round, on texts
// full of overlapping matches.
TEST(MonitorFind, PreviousAgreesWithTheGrowingWindow)
{
    QRandomGenerator rnd(34);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int len = int(rnd.bounded(0, 24));
        for (int i = 0; i < len; ++i)
            text += QChar(u'a' + rnd.bounded(0, 2));
        QString what;
        const int n = int(rnd.bounded(1, 5));
        for (int i = 0; i < n; ++i)
            what += QChar(u'a' + rnd.bounded(0, 2));
        const int end = int(rnd.bounded(0, len + 1));
        ASSERT_EQ(MonitorFindPrevious(text, end, what), GrowingWindow(text, end, what))
            << text.toStdString() << " " << what.toStdString() << " " << end;
    }
}

// A search that rescanned its growing window each round would not end here
// (its speed is the benchmark's to show, not a test's).
TEST(MonitorFind, BackwardsInAFullMonitor)
{
    // Only "x" here, so "xy" matches partly at every position, and the last call's one match is at
    // position 0.
    const QString full(0x200000, QLatin1Char('x'));
    EXPECT_EQ(MonitorFindPrevious(full, int(full.size()), QStringLiteral("y")), -1);
    EXPECT_EQ(MonitorFindPrevious(full, int(full.size()), QStringLiteral("xy")), -1);
    EXPECT_EQ(MonitorFindPrevious(QStringLiteral("y") + full, int(full.size()) + 1, QStringLiteral("y")), 0);
}

TEST(MonitorSelectionInfo, Captions)
{
    struct Case {
        QString selection;
        bool hex;
        QString info;
    };
    const QString long128(128, QLatin1Char('A'));
    // Sums are decimal: "AB" is 0x41 + 0x42 = 131, a line break counts as 0x0D, 127 bytes still
    // list their hex and 128 switch to the long form. In hex mode control bytes show as "|", and
    // malformed hex gives no caption.
    const Case cases[] = {
        {QString(), false, QString()},
        {QStringLiteral("AB"), false, QStringLiteral("Hex(2, 131): 41 42")},
        {QStringLiteral("A\nB"), false, QStringLiteral("Hex(3, 144): 41 0D 42")},
        {QString(127, QLatin1Char('A')), false, QStringLiteral("Hex(127, 8255): ") + QStringLiteral("41 ").repeated(126) + QStringLiteral("41")},
        {long128, false, QStringLiteral("Byte Count = 128, Byte Sum = 8320")},
        {QStringLiteral("41 42 0D 0A "), true, QStringLiteral("Text(4, 154): \"AB||\"")},
        {QStringLiteral("41 00"), true, QStringLiteral("Text(2, 65): \"A|\"")},
        {QStringLiteral("4G"), true, QString()},
        {QStringLiteral("41 4"), true, QString()},
        {QStringLiteral("41\n42"), true, QString()},
        {QStringLiteral("41 ").repeated(342), true, QStringLiteral("Byte Count = 342, Byte Sum = 22230")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MonitorSelectionInfo(c.selection, c.hex), c.info) << c.selection.left(20).toStdString();
}
