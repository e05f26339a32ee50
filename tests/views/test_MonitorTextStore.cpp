#include "views/MonitorTextStore.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// Every character one pixel wide, a tab four; rows of aWidth pixels.
TMonitorRowMetrics Metrics(int aWidth)
{
    TMonitorRowMetrics m;
    for (auto& style : m.Advance)
        style.fill(64);
    m.TabWidth = 4 * 64;
    m.Width = qint64(aWidth) * 64;
    return m;
}

std::vector<int> RowStarts(const TMonitorTextStore& s)
{
    std::vector<int> starts;
    for (int r = 0; r < s.RowCount(); ++r)
        starts.push_back(s.RowStart(r));
    return starts;
}

// The rows as the text shows them, soft rows joined by "|".
QString Rows(const TMonitorTextStore& s)
{
    QString out;
    for (int r = 0; r < s.RowCount(); ++r) {
        if (r > 0)
            out += s.IsSoftRow(r) ? QLatin1Char('|') : QLatin1Char('\n');
        out += s.Text(s.RowStart(r), s.RowEnd(r));
    }
    return out;
}

struct TColours {
    TMonitorTextStore& Store;
    int Red;
    int Blue;
    explicit TColours(TMonitorTextStore& s)
        : Store(s), Red(s.FormatIndex({QColor(Qt::red), {}})), Blue(s.FormatIndex({QColor(Qt::blue), {}}))
    {
    }
    int Of(char c) const { return c == 'r' ? Red : Blue; }
    // The colour of every character but the line breaks, "r" or "b".
    QString All() const
    {
        QString out;
        for (int i = 0; i < Store.Length(); ++i)
            if (Store.Data()[i] != u'\n')
                out += Store.FormatAt(i) == Red ? u'r' : Store.FormatAt(i) == Blue ? u'b' : u'?';
        return out;
    }
};

// Row starts and the state at the end match a store cut in one go.
void ExpectRowsAsIfCutAnew(const TMonitorTextStore& s)
{
    TMonitorTextStore fresh;
    fresh.SetMetrics(s.Metrics());
    for (int i = 0; i < s.Length();) {
        const int run = s.FormatAt(i);
        int j = i;
        while (j < s.Length() && s.FormatAt(j) == run)
            ++j;
        fresh.Append(s.Text(i, j), 0);
        i = j;
    }
    EXPECT_EQ(RowStarts(s), RowStarts(fresh));
    // The last row goes on as it would have.
    TMonitorTextStore a = s, b = fresh;
    a.Append(QStringLiteral("0123456789 abcdefghijklmnopqrstuvwxyz 0123"), 0);
    b.Append(QStringLiteral("0123456789 abcdefghijklmnopqrstuvwxyz 0123"), 0);
    EXPECT_EQ(RowStarts(a), RowStarts(b));
}

}  // namespace

TEST(MonitorTextStore, LineBreaksAndFormats)
{
    // Writes of red (r) and blue (b) text; the plain text and the colour of
    // each character, line breaks left out.
    struct TCase {
        std::vector<std::pair<const char*, char>> Writes;
        const char* Plain;
        const char* Colours;
        int Lines;
    };
    const TCase cases[] = {
        {{{"AB\r", 'r'}, {"\nCD", 'b'}}, "AB\nCD", "rrbb", 2},   // a CR LF pair split between writes
        {{{"AB\r\nCD\r", 'r'}, {"\nEF\rGH\nIJ", 'b'}}, "AB\nCD\nEF\nGH\nIJ", "rrrrbbbbbb", 5},
        {{{"A\r\n", 'r'}, {"B", 'b'}}, "A\nB", "rb", 2},
        {{{"X", 'r'}, {"\r\nY", 'b'}}, "X\nY", "rb", 2},
        {{{"A", 'r'}, {"B", 'b'}, {"C", 'r'}}, "ABC", "rbr", 1},
        {{{"\r\n", 'r'}, {"Q", 'b'}}, "\nQ", "b", 2},
        {{{"ab", 'r'}, {"", 'b'}, {"c\nd", 'r'}, {"e", 'b'}}, "abc\nde", "rrrrb", 2},
        {{{"\r", 'r'}, {"\r", 'b'}, {"\n", 'r'}}, "\n\n", "", 3},          // CR CR LF: two breaks
        {{{"a\xe2\x80\xa8" "b\xe2\x80\xa9" "c", 'r'}}, "a\nb\nc", "rrr", 3},  // the other break characters
        {{{"\n", 'r'}, {"\n", 'b'}}, "\n\n", "", 3},
    };
    for (const TCase& c : cases) {
        TMonitorTextStore s;
        TColours colours(s);
        for (const auto& [text, colour] : c.Writes)
            s.Append(QString::fromUtf8(text), colours.Of(colour));
        const QString plain = QString::fromLatin1(c.Plain);
        SCOPED_TRACE(c.Plain);
        EXPECT_EQ(s.Text(0, s.Length()), plain);
        EXPECT_EQ(colours.All(), QString::fromLatin1(c.Colours));
        EXPECT_EQ(s.LineCount(), c.Lines);
        EXPECT_EQ(s.RowCount(), c.Lines);
    }
}

TEST(MonitorTextStore, RowsAreCutAfterBlanksElseAnywhere)
{
    struct TCase {
        const char* Text;
        int Width;
        const char* Rows;
    };
    const TCase cases[] = {
        {"aaa bbb ccc", 7, "aaa bbb |ccc"},          // after the last blank, which may hang over the edge
        {"aaa bbb ccc", 6, "aaa |bbb |ccc"},
        {"abcdefghij", 4, "abcd|efgh|ij"},            // no blank: anywhere
        {"ab cdefghijk", 4, "ab |cdef|ghij|k"},
        {"ab\r\ncdefg\r\n", 3, "ab\ncde|fg\n"},       // lines are cut on their own
        {"a\tb", 3, "a\t|b"},                         // a tab counts a full tab stop
        {"", 3, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        TMonitorTextStore s;
        s.SetMetrics(Metrics(c.Width));
        s.Append(QString::fromLatin1(c.Text), 0);
        EXPECT_EQ(Rows(s), QString::fromLatin1(c.Rows));
        // Written a character at a time, or cut anew: the same rows.
        TMonitorTextStore single;
        single.SetMetrics(Metrics(c.Width));
        for (const char ch : std::string(c.Text))
            single.Append(QString(QLatin1Char(ch)), 0);
        EXPECT_EQ(RowStarts(single), RowStarts(s));
        single.Rewrap();
        EXPECT_EQ(RowStarts(single), RowStarts(s));
    }

    // At most cMaxRowChars characters, blanks too.
    TMonitorTextStore s;
    s.Append(QString(10000, QLatin1Char(' ')) + QString(5000, QLatin1Char('x')), 0);
    EXPECT_EQ(RowStarts(s), (std::vector<int>{0, 4096, 8192, 10000, 14096}));
}

TEST(MonitorTextStore, NoRowIsWiderThanTheView)
{
    // Proportional widths whose blank is narrower than the letters, and a
    // tab of no width: a word that fits after the blanks but not with the
    // letter that did not fit stays where it began and is cut there.
    auto metrics = [](int aWidth, int aTab) {
        TMonitorRowMetrics m;
        for (auto& style : m.Advance)
            style.fill(7 * 64);   // "x" and most letters: cut a row at a time
        for (auto& style : m.Advance) {
            style['W'] = 11 * 64;
            style['i'] = 3 * 64;
            style[' '] = 2 * 64;
        }
        m.TabWidth = qint64(aTab) * 64;
        m.Width = qint64(aWidth) * 64;
        return m;
    };
    struct TCase {
        const char* Text;
        int Width;
        int Tab;
        const char* Rows;
    };
    const TCase cases[] = {
        {" aaaaaaaaaaaaaaa", 100, 4, " aaaaaaaaaaaaaa|a"},    // 2 + 14 * 7 = 100
        {"i aaaaaaaaaaaaaaa", 103, 4, "i aaaaaaaaaaaaaa|a"},
        {"\taaaaaaaaaaaaaaa", 100, 0, "\taaaaaaaaaaaaaa|a"},   // a tab of no width
        {"\t\tWWWWWWWWWW", 100, 0, "\t\tWWWWWWWWW|W"},
        {"aa aaaaaaaaaaaaa", 100, 4, "aa |aaaaaaaaaaaaa"},     // the word fits a row: after the blank
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        TMonitorTextStore s;
        s.SetMetrics(metrics(c.Width, c.Tab));
        s.Append(QString::fromLatin1(c.Text), 0);
        EXPECT_EQ(Rows(s).toStdString(), c.Rows);
    }

    // Random texts in random writes: each row up to its last letter fits.
    const QString alphabet = QStringLiteral("aaaaaaWWi   \t\t\n");
    QRandomGenerator random(41);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const TMonitorRowMetrics m = metrics(12 + int(random.bounded(80)), int(random.bounded(2)) * 5);
        TMonitorTextStore s;
        s.SetMetrics(m);
        for (int write = 0; write < 6; ++write) {
            QString text;
            for (int i = int(random.bounded(60)); i > 0; --i)
                text += alphabet[int(random.bounded(int(alphabet.size())))];
            s.Append(text, 0);
        }
        for (int pass = 0; pass < 2; ++pass) {
            for (int r = 0; r < s.RowCount(); ++r) {
                qint64 x = 0, fill = 0;
                for (int i = s.RowStart(r); i < s.RowEnd(r); ++i) {
                    const char16_t u = s.Data()[i];
                    x += u == u'\t' ? m.TabWidth : m.Advance[0][u];
                    if (u != u' ' && u != u'\t')
                        fill = x;
                }
                ASSERT_LE(fill, m.Width) << "row " << r << ": " << s.Text(s.RowStart(r), s.RowEnd(r)).toStdString();
            }
            s.Rewrap();
        }
    }
}

TEST(MonitorTextStore, RunsOfEqualWidthsAreCutAsOneByOne)
{
    // Characters as wide as "x" are cut a row at a time. The same metrics
    // with "x" (absent from the texts) of no width cut everything one by
    // one: the rows must not differ. Bold has other widths.
    auto metrics = [](int aColumns, bool bPlain) {
        TMonitorRowMetrics m = Metrics(aColumns);
        m.Advance[1]['b'] = 96;
        m.Advance[0]['W'] = m.Advance[1]['W'] = 128;
        m.Advance[0]['x'] = m.Advance[1]['x'] = bPlain ? 64 : 0;
        m.WideAdvance = [](char16_t c, int) { return c == u'\x4E2D' ? 128 : 64; };
        return m;
    };
    const QString alphabet = QStringLiteral("aaaaabbbW  \t\r\n\u00E9\u03A9\u4E2D");
    QRandomGenerator random(29);
    for (int round = 0; round < 60; ++round) {
        const int columns = 1 + int(random.bounded(40));
        SCOPED_TRACE(round);
        TMonitorTextStore plain, single;
        plain.SetMetrics(metrics(columns, true));
        single.SetMetrics(metrics(columns, false));
        const int bold = plain.FormatIndex({{}, {}, true});
        ASSERT_EQ(single.FormatIndex({{}, {}, true}), bold);
        for (int chunk = 0; chunk < 20; ++chunk) {
            QString text;
            const int length = int(random.bounded(round % 10 == 0 ? 300 : 30));
            for (int i = 0; i < length; ++i)
                text += alphabet[int(random.bounded(int(alphabet.size())))];
            const int format = random.bounded(3) == 0 ? bold : 0;
            plain.Append(text, format);
            single.Append(text, format);
        }
        ASSERT_EQ(RowStarts(plain), RowStarts(single));
        plain.RemoveHead(plain.Length() / 3);
        single.RemoveHead(single.Length() / 3);
        plain.Append(QStringLiteral("aaaa aaaaaaaaaaaaaaaaaaaaaaaaaaa"), 0);
        single.Append(QStringLiteral("aaaa aaaaaaaaaaaaaaaaaaaaaaaaaaa"), 0);
        EXPECT_EQ(RowStarts(plain), RowStarts(single));
        // Cut anew at another width.
        plain.SetMetrics(metrics(columns + 3, true));
        single.SetMetrics(metrics(columns + 3, false));
        EXPECT_EQ(RowStarts(plain), RowStarts(single));
    }

    // At most cMaxRowChars, also in a run cut a row at a time.
    TMonitorTextStore s;
    s.SetMetrics(metrics(1 << 20, true));
    s.Append(QString(5000, QLatin1Char('a')) + QStringLiteral(" ") + QString(9000, QLatin1Char('a')), 0);
    EXPECT_EQ(RowStarts(s), (std::vector<int>{0, 4096, 5001, 9097, 13193}));
}

TEST(MonitorTextStore, RowsAndLinesAreFoundByPosition)
{
    // Lines of random length with random formats, in random writes.
    TMonitorTextStore s;
    s.SetMetrics(Metrics(20));
    const TColours colours(s);
    const int formats[] = {0, colours.Red, colours.Blue};
    QRandomGenerator rnd(29);
    QString all;
    for (int k = 0; k < 400; ++k) {
        QString t;
        const int n = rnd.bounded(60);
        for (int i = 0; i < n; ++i) {
            const int x = rnd.bounded(40);
            t += x == 0 ? QStringLiteral("\r\n") : x < 8 ? QStringLiteral(" ") : QString(QChar(u'a' + x % 26));
        }
        s.Append(t, formats[rnd.bounded(3)]);
        all += t;
    }
    all.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    ASSERT_EQ(s.Text(0, s.Length()), all);
    int row = 0;
    int line = 0;
    int lineStart = 0;
    for (int pos = 0; pos <= s.Length(); ++pos) {
        if (pos > 0 && all[pos - 1] == u'\n') {
            ++line;
            lineStart = pos;
        }
        while (row + 1 < s.RowCount() && s.RowStart(row + 1) <= pos)
            ++row;
        ASSERT_EQ(s.RowOf(pos), row) << pos;
        ASSERT_EQ(s.LineOf(pos), line) << pos;
        ASSERT_EQ(s.LineStart(line), lineStart) << pos;
    }
    ExpectRowsAsIfCutAnew(s);
}

TEST(MonitorTextStore, EditsMoveFormatsAndCutTheirLinesAnew)
{
    // "AAA" red, "BBB" blue; a replacement (position, characters removed,
    // text put in, its colour); the colour of each character after it.
    struct TCase {
        int At;
        int Remove;
        const char* Insert;
        char Colour;
        const char* Plain;
        const char* Colours;
    };
    const TCase cases[] = {
        {1, 0, "xx", 'r', "AxxAABBB", "rrrrrbbb"},
        {3, 0, "xx", 'b', "AAAxxBBB", "rrrbbbbb"},
        {0, 0, "xx", 'b', "xxAAABBB", "bbrrrbbb"},
        {2, 2, "", 'r', "AABB", "rrbb"},                     // a cut across the change of colour
        {2, 2, "zzz", 'b', "AAzzzBB", "rrbbbbb"},
        {1, 0, "\r\n", 'r', "A\nAABBB", "rrrbbb"},           // a line break is one character
        {6, 0, "CC", 'r', "AAABBBCC", "rrrbbbrr"},           // at the end
        {0, 6, "", 'r', "", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Plain);
        TMonitorTextStore s;
        s.SetMetrics(Metrics(3));
        TColours colours(s);
        s.Append(QStringLiteral("AAA"), colours.Red);
        s.Append(QStringLiteral("BBB"), colours.Blue);
        s.Replace(c.At, c.At + c.Remove, QString::fromLatin1(c.Insert), colours.Of(c.Colour));
        EXPECT_EQ(s.Text(0, s.Length()), QString::fromLatin1(c.Plain));
        EXPECT_EQ(colours.All(), QString::fromLatin1(c.Colours));
        ExpectRowsAsIfCutAnew(s);
    }

    // Edits in the middle of many lines: the lines after keep their rows.
    TMonitorTextStore s;
    s.SetMetrics(Metrics(7));
    const TColours colours(s);
    QString text;
    for (int i = 0; i < 50; ++i)
        text += QStringLiteral("line %1 of the text\r\n").arg(i);
    s.Append(text, 0);
    s.Replace(100, 100, QStringLiteral("typed\r\nin two lines "), colours.Red);
    const int removedLines = int(s.Text(300, 340).count(QLatin1Char('\n')));
    ASSERT_GT(removedLines, 0);
    s.Replace(300, 340, QString(), 0);
    s.Replace(5, 6, QStringLiteral("x"), colours.Blue);
    EXPECT_EQ(s.LineCount(), 51 + 1 - removedLines);
    ExpectRowsAsIfCutAnew(s);
    // Writing goes on after edits, in a last row that moved: "ab cd" may
    // be cut after its blank when it grows.
    s.Append(QStringLiteral("ab cd"), 0);
    s.Replace(2, 2, QStringLiteral("more"), 0);
    s.Append(QStringLiteral("efg"), 0);
    ExpectRowsAsIfCutAnew(s);
    EXPECT_EQ(s.Text(s.RowStart(s.RowCount() - 1), s.Length()), QStringLiteral("cdefg"));
    s.Append(QStringLiteral("end\r"), 0);
    s.Replace(s.Length(), s.Length(), QStringLiteral("typed"), 0);
    s.Append(QStringLiteral("\nX"), 0);   // no CR is pending after an edit
    EXPECT_TRUE(s.Text(0, s.Length()).endsWith(QStringLiteral("end\ntyped\nX")));
}

TEST(MonitorTextStore, RemoveHeadKeepsTheRowsLeft)
{
    TMonitorTextStore s;
    s.SetMetrics(Metrics(10));
    TColours colours(s);
    s.Append(QStringLiteral("one\r\ntwo\r\nthree\r\n"), colours.Red);
    for (int i = 0; i < 30; ++i)
        s.Append(QStringLiteral("%1 ").arg(i, 2, 16, QLatin1Char('0')), i % 2 ? colours.Red : colours.Blue);
    const std::vector<int> before = RowStarts(s);
    const QString colourText = colours.All();
    // Cut inside "two": "one" goes, the rest of "two" is the first row.
    EXPECT_EQ(s.RemoveHead(6), 1);
    EXPECT_TRUE(s.Text(0, s.Length()).startsWith(QStringLiteral("o\nthree\n")));
    EXPECT_EQ(s.RowCount(), int(before.size()) - 1);
    EXPECT_EQ(colours.All(), colourText.mid(5));
    // Cut at a soft row start: the row left first is no soft row, the rows
    // left are the rows they were.
    const int row = 5;
    ASSERT_TRUE(s.IsSoftRow(row));
    const int cut = s.RowStart(row);
    const std::vector<int> rows = RowStarts(s);
    EXPECT_EQ(s.RemoveHead(cut), row);
    EXPECT_FALSE(s.IsSoftRow(0));
    std::vector<int> expected;
    for (size_t k = row; k < rows.size(); ++k)
        expected.push_back(rows[k] - cut);
    EXPECT_EQ(RowStarts(s), expected);
    EXPECT_EQ(s.LineCount(), 1);
    ExpectRowsAsIfCutAnew(s);

    // A CR LF pair split around a cut.
    s.Append(QStringLiteral("tail\r"), colours.Red);
    const int rowCount = s.RowCount();
    EXPECT_EQ(s.RemoveHead(s.Length() - 2), rowCount - 2);
    s.Append(QStringLiteral("\nOPxyz"), colours.Blue);
    EXPECT_EQ(s.Text(0, s.Length()), QStringLiteral("l\nOPxyz"));
    EXPECT_EQ(colours.All(), QStringLiteral("rbbbbb"));
    // A cut inside the last row: it goes on as the first.
    EXPECT_EQ(s.RemoveHead(4), 1);
    EXPECT_EQ(s.Text(0, s.Length()), QStringLiteral("xyz"));
    ExpectRowsAsIfCutAnew(s);
}

TEST(MonitorTextStore, ManyFormatsAndChangedFormats)
{
    TMonitorTextStore s;
    // More formats than a byte counts.
    for (int i = 0; i < 300; ++i)
        s.Append(QStringLiteral("ab"), s.FormatIndex({QColor::fromRgb(i, 0, 0), {}}));
    for (int i = 0; i < 300; i += 37)
        EXPECT_EQ(s.Format(s.FormatAt(2 * i + 1)).Color, QColor::fromRgb(i, 0, 0)) << i;
    s.RemoveHead(100);
    EXPECT_EQ(s.Format(s.FormatAt(0)).Color, QColor::fromRgb(50, 0, 0));

    // A background given to a range splits the runs at its ends.
    TMonitorTextStore t;
    TColours colours(t);
    t.Append(QStringLiteral("AAAA"), colours.Red);
    t.Append(QStringLiteral("BBBB"), colours.Blue);
    t.ChangeFormats(2, 6, [](TMonitorTextFormat f) {
        f.Background = Qt::yellow;
        return f;
    });
    QString backgrounds;
    for (int i = 0; i < t.Length(); ++i)
        backgrounds += t.Format(t.FormatAt(i)).Background.isValid() ? u'y' : u'-';
    EXPECT_EQ(backgrounds, QStringLiteral("--yyyy--"));
    EXPECT_EQ(t.Format(t.FormatAt(3)).Color, QColor(Qt::red));
    EXPECT_EQ(t.Format(t.FormatAt(4)).Color, QColor(Qt::blue));
    EXPECT_EQ(colours.All(), QStringLiteral("rr????bb"));
}

TEST(MonitorTextStore, RunsAppendedInOneWriteAreAsTheirAppendsOneByOne)
{
    // Random texts of random formats, with line breaks of every kind, CR LF
    // pairs split between runs and between writes, empty runs and runs of
    // a lone LF; bold is wider, so rows are cut over runs of both styles.
    const QString alphabet = QStringLiteral("aaaabbb  \t\r\r\n\n\u2028\u00E9\u4E2D");
    QRandomGenerator random(31);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        TMonitorRowMetrics m = Metrics(1 + int(random.bounded(30)));
        m.Advance[1].fill(96);
        TMonitorTextStore one, each;
        one.SetMetrics(m);
        each.SetMetrics(m);
        std::vector<int> formats;
        for (int f = 0; f < 3; ++f) {
            formats.push_back(one.FormatIndex({QColor::fromRgb(f, 0, 0), {}, f == 2}));
            ASSERT_EQ(each.FormatIndex({QColor::fromRgb(f, 0, 0), {}, f == 2}), formats.back());
        }
        for (int write = 0; write < 8; ++write) {
            QString text;
            std::vector<TMonitorTextRun> runs;
            const int count = 1 + int(random.bounded(12));
            for (int r = 0; r < count; ++r) {
                QString piece;
                const int kind = int(random.bounded(6));
                const int length = kind == 0 ? 0 : kind == 1 ? 1 : int(random.bounded(kind == 2 ? 60 : 6));
                for (int i = 0; i < length; ++i)
                    piece += alphabet[int(random.bounded(int(alphabet.size())))];
                if (kind == 1)
                    piece = QStringLiteral("\n");
                const int format = formats[random.bounded(3u)];
                runs.push_back({text.size(), format});
                text += piece;
                if (!piece.isEmpty())   // as the view writes them
                    each.Append(piece, format);
            }
            one.AppendRuns(text, runs);
            ASSERT_EQ(one.Text(0, one.Length()), each.Text(0, each.Length()));
            ASSERT_EQ(RowStarts(one), RowStarts(each));
            ASSERT_EQ(one.LineCount(), each.LineCount());
            for (int l = 0; l < one.LineCount(); ++l)
                ASSERT_EQ(one.LineStart(l), each.LineStart(l)) << l;
            for (int i = 0; i < one.Length(); ++i)
                ASSERT_EQ(one.FormatAt(i), each.FormatAt(i)) << i;
        }
        // The last row and a CR at the end go on as they would have.
        one.Append(QStringLiteral("\nabc abcabcabcabcabcabcabcabcabcabc"), 0);
        each.Append(QStringLiteral("\nabc abcabcabcabcabcabcabcabcabcabc"), 0);
        EXPECT_EQ(one.Text(0, one.Length()), each.Text(0, each.Length()));
        EXPECT_EQ(RowStarts(one), RowStarts(each));
    }
}

TEST(MonitorTextStore, LineBreaksAreFoundAtEveryPlaceOfALongText)
{
    // Each line break, and characters close to them in value that are none,
    // at every place of a text longer than the stretches scanned at once;
    // also a CR LF pair there.
    const char16_t kinds[] = {u'\r',  u'\n',  0x2028, 0x2029, 0xFDD0, 0xFDD1, u'\t', 0x0B,
                              0x0C,   0x0E,   0x2027, 0x202A, 0xFDCF, 0xFDD2, 0xFFFF, 0};
    const int n = 40;
    for (const char16_t kind : kinds) {
        for (int at = 0; at < n; ++at) {
            for (const bool pair : {false, true}) {
                if (pair && kind != u'\r')
                    continue;
                QString text(n, QLatin1Char('a'));
                text[at] = QChar(kind);
                if (pair)
                    text.insert(at + 1, QLatin1Char('\n'));
                const bool isBreak = kind == u'\r' || IsMonitorLineBreak(kind);
                QString expected(n, QLatin1Char('a'));
                expected[at] = isBreak ? QChar(u'\n') : QChar(kind);
                SCOPED_TRACE(testing::Message() << std::hex << int(kind) << std::dec << " at " << at << " pair " << pair);
                TMonitorTextStore s;
                s.SetMetrics(Metrics(7));
                s.Append(text, 0);
                ASSERT_EQ(s.Text(0, s.Length()), expected);
                ASSERT_EQ(s.LineCount(), isBreak ? 2 : 1);
                if (isBreak) {
                    EXPECT_EQ(s.LineStart(1), at + 1);
                }
                ExpectRowsAsIfCutAnew(s);
            }
        }
    }
}

TEST(MonitorTextStore, WritesCutsAndEditsInAnyOrderKeepTheText)
{
    // Random appends, cuts of the head and replacements against the text
    // they should leave; the room reserved is small, so that appends
    // outgrow it after cuts.
    QRandomGenerator random(37);
    const QString alphabet = QStringLiteral("abc  \r\n\n\u2028");
    auto piece = [&](int aMax) {
        QString t;
        for (int i = int(random.bounded(aMax)); i > 0; --i)
            t += alphabet[int(random.bounded(int(alphabet.size())))];
        return t;
    };
    auto withBreaks = [](QString t) {
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        t.replace(QChar(0x2028), QLatin1Char('\n'));
        return t;
    };
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        TMonitorTextStore s;
        s.SetMetrics(Metrics(9));
        s.Reserve(64);
        QString model;
        for (int step = 0; step < 60; ++step) {
            const int op = int(random.bounded(4));
            if (op <= 1) {
                // Whole CR LF pairs only: the model joins no pair across writes.
                QString t = piece(op == 0 ? 12 : 90);
                while (t.endsWith(QLatin1Char('\r')))
                    t.chop(1);
                s.Append(t, 0);
                model += withBreaks(t);
            } else if (op == 2) {
                const int cut = int(random.bounded(model.size() + 1));
                s.RemoveHead(cut);
                model.remove(0, cut);
            } else {
                const int from = int(random.bounded(model.size() + 1));
                const int to = from + int(random.bounded(model.size() - from + 1));
                const QString t = piece(8).remove(QLatin1Char('\r'));
                s.Replace(from, to, t, 0);
                model.replace(from, to - from, withBreaks(t));
            }
            ASSERT_EQ(s.Text(0, s.Length()), model) << step;
            ASSERT_EQ(QStringView(s.Data(), s.Length()), model) << step;
            ASSERT_EQ(s.LineCount(), model.count(QLatin1Char('\n')) + 1) << step;
        }
        for (int l = 1; l < s.LineCount(); ++l)
            ASSERT_EQ(s.Data()[s.LineStart(l) - 1], u'\n') << l;
        ExpectRowsAsIfCutAnew(s);
    }
}
