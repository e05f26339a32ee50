#include "core/PixelSizes.h"
#include "views/RichEditEx.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QPainter>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct RichEditFixture : ::testing::Test {
    QWidget host;
    TRichEditEx* edit = nullptr;

    void SetUp() override
    {
        host.resize(800, 600);
        edit = new TRichEditEx(&host);
        QFont f(QStringLiteral("Courier New"));
        f.setPixelSize(13);
        f.setStyleHint(QFont::TypeWriter);
        edit->setFont(f);
        edit->setGeometry(0, 0, 800, 600);
        host.show();
        QApplication::processEvents();
    }

    static QTextCharFormat Colour(Qt::GlobalColor c, bool bold = false)
    {
        QTextCharFormat f;
        f.setForeground(QColor(c));
        if (bold)
            f.setFontWeight(QFont::Bold);
        return f;
    }

    // Where a layout of the whole line at the view's width starts its lines.
    std::vector<int> QtLineStarts(const QString& aLine) const
    {
        QTextLayout tl(aLine, edit->font());
        QTextOption opt;
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        tl.setTextOption(opt);
        const qreal width = edit->viewport()->width() - 2 * edit->document()->documentMargin();
        std::vector<int> starts;
        tl.beginLayout();
        for (QTextLine l = tl.createLine(); l.isValid(); l = tl.createLine()) {
            l.setLineWidth(width);
            starts.push_back(l.textStart());
        }
        tl.endLayout();
        return starts;
    }

    // Where the control starts its rows, in plain text positions.
    std::vector<int> RowStarts() const
    {
        std::vector<int> starts;
        for (int row = 0; row < edit->LineCount(); ++row)
            starts.push_back(edit->ToPlainPos(edit->RowPosition(row)));
        return starts;
    }

    // Row aRow continues the line of the row before.
    bool IsSoftRowAt(int aRow) const
    {
        const int pos = edit->RowPosition(aRow);
        const QTextBlock b = edit->document()->findBlock(pos);
        return pos > b.position() || TRichEditEx::IsSoftRow(b);
    }

    // The colour of each character of the plain text, red "r", blue "b",
    // else "?"; line breaks left out.
    QString Colours() const
    {
        const QString plain = edit->PlainText();
        QString colours;
        for (int i = 0; i < plain.size(); ++i) {
            if (plain[i] == u'\n')
                continue;
            const QColor fg = edit->FormatAt(edit->ToDocPos(i)).foreground().color();
            colours += fg == QColor(Qt::red) ? u'r' : fg == QColor(Qt::blue) ? u'b' : u'?';
        }
        return colours;
    }

    // Every row is drawn as one line by the view itself, and the line
    // counts the document was given before laying out are the true ones.
    void ExpectOneLinePerRow() const
    {
        for (QTextBlock b = edit->document()->firstBlock(); b.isValid(); b = b.next()) {
            const int given = b.lineCount();
            edit->document()->documentLayout()->blockBoundingRect(b);
            const QTextLayout* l = b.layout();
            ASSERT_EQ(l->lineCount(), TRichEditEx::BlockRows(b)) << "block " << b.blockNumber() << " '" << b.text().toStdString() << "'";
            EXPECT_EQ(given, l->lineCount()) << "block " << b.blockNumber();
            ASSERT_LE(l->lineCount(), TRichEditEx::cRowsPerBlock);
            const QString t = b.text();
            for (int i = 1, from = 0; i < l->lineCount(); ++i) {
                from = int(t.indexOf(QChar(0x2028), from)) + 1;
                ASSERT_EQ(l->lineAt(i).textStart(), from) << "block " << b.blockNumber() << " row " << i;
            }
        }
    }

    static QString HexStream(int aBytes)
    {
        QString s;
        for (int i = 0; i < aBytes; ++i)
            s += QStringLiteral("%1 ").arg(i * 37 % 256, 2, 16, QLatin1Char('0')).toUpper();
        return s;
    }
};

}  // namespace

TEST(RichEditGutter, Labels)
{
    struct Case {
        int line, offset;
        const char* label;
    };
    const Case cases[] = {
        {0, 10, "11"}, {1, 10, "\u00B7"}, {3, 10, "\u00B7"}, {4, 10, "15"},
        {0, 0, "1"}, {4, 0, "5"}, {7, 0, "\u00B7"}, {9, 0, "10"},
        {3, 0, "\u00B7"},     // first visible row after scrolling, not a multiple of 5
        {0, 666, "667"}, {299, 300, "600"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GutterLabel(c.line, c.offset), QString::fromUtf8(c.label)) << c.line << "+" << c.offset;

    // While the text fits, one label more than lines; else a screenful.
    EXPECT_EQ(GutterLastLine(0, 20, 0), 0);
    EXPECT_EQ(GutterLastLine(0, 20, 3), 3);
    EXPECT_EQ(GutterLastLine(100, 20, 500), 119);
}

TEST_F(RichEditFixture, ClearResetsOffsetAndKeepsUndoOff)
{
    edit->AppendText(QStringLiteral("abc\r\ndef"), Colour(Qt::red));
    edit->SetLineCountOffset(666);
    edit->Clear();
    EXPECT_EQ(edit->LineCountOffset(), 0);
    EXPECT_EQ(edit->LineCount(), 1);
    EXPECT_EQ(edit->PlainText(), QString());
    EXPECT_FALSE(edit->document()->isUndoRedoEnabled());
}

TEST_F(RichEditFixture, GutterSizeMovesTheText)
{
    const int before = edit->viewport()->geometry().left();
    edit->SetGutterSize(80);
    EXPECT_EQ(edit->viewport()->geometry().left() - before, 80 - 46);
    edit->SetGutterFontColor(Qt::red);
    EXPECT_EQ(edit->viewport()->geometry().left() - before, 80 - 46);
    EXPECT_EQ(edit->GutterFontColor(), QColor(Qt::red));
}

namespace {

// Left and right column of the red pixels in the rows [aTop, aBottom).
std::pair<int, int> RedInk(const QImage& aImage, int aTop, int aBottom)
{
    int left = aImage.width(), right = -1;
    for (int y = qMax(0, aTop); y < qMin(aBottom, aImage.height()); ++y)
        for (int x = 0; x < aImage.width(); ++x) {
            const QRgb p = aImage.pixel(x, y);
            if (qRed(p) > 128 && qRed(p) > 2 * qGreen(p) && qRed(p) > 2 * qBlue(p)) {
                left = qMin(left, x);
                right = qMax(right, x);
            }
        }
    return {left, right};
}

}  // namespace

TEST_F(RichEditFixture, GutterGrowsToShowSevenDigitsWhole)
{
    // The monitor's minimum: six digits.
    const int minimum = GetTextWidth(QStringLiteral("888888"), edit->font()) + 5;
    edit->SetGutterSize(quint16(minimum));
    edit->SetGutterFontColor(Qt::red);
    EXPECT_EQ(edit->GutterWidth(), minimum);

    // The first row is labelled 7,208,960.
    edit->AppendText(QStringLiteral("abc"), Colour(Qt::black));
    edit->SetLineCountOffset(7208959);
    QApplication::processEvents();
    EXPECT_GT(edit->GutterWidth(), minimum);
    EXPECT_EQ(edit->viewport()->geometry().left() - edit->contentsRect().left(), edit->GutterWidth());

    auto* gutter = edit->findChild<QWidget*>(QStringLiteral("Gutter"));
    ASSERT_NE(gutter, nullptr);
    EXPECT_EQ(gutter->width(), edit->GutterWidth());
    const QImage shown = gutter->grab().toImage();
    const int rowBottom = edit->cursorRect(QTextCursor(edit->document())).bottom();
    const auto [left, right] = RedInk(shown, 0, rowBottom);

    // The same label drawn where nothing cuts it.
    const QString label = QStringLiteral("7208960");
    const QFontMetrics fm(edit->font());
    QImage whole(fm.horizontalAdvance(label) + 40, fm.height(), QImage::Format_RGB32);
    whole.fill(edit->palette().color(QPalette::Button));
    {
        QPainter p(&whole);
        p.setFont(edit->font());
        p.setPen(Qt::red);
        p.drawText(20, fm.ascent(), label);
    }
    const auto [wholeLeft, wholeRight] = RedInk(whole, 0, whole.height());
    ASSERT_GE(wholeRight, wholeLeft);
    EXPECT_GE(left, 1);   // clear of the frame's edge
    EXPECT_EQ(right - left, wholeRight - wholeLeft);

    // Fewer digits again: back to the minimum.
    edit->Clear();
    EXPECT_EQ(edit->GutterWidth(), minimum);
    EXPECT_EQ(edit->viewport()->geometry().left() - edit->contentsRect().left(), minimum);
}

TEST_F(RichEditFixture, LineBreaks)
{
    // CR LF is one break, also when split between two writes; lone CR and LF break too.
    edit->AppendText(QStringLiteral("AB\r\nCD\r"), Colour(Qt::red));
    edit->AppendText(QStringLiteral("\nEF\rGH\nIJ"), Colour(Qt::blue));
    EXPECT_EQ(edit->PlainText(), QStringLiteral("AB\nCD\nEF\nGH\nIJ"));
    EXPECT_EQ(edit->LineCount(), 5);
    EXPECT_EQ(edit->AppendCount(), 2);

    // The pair holds also when the rows are cut anew or the head is cut
    // between the two writes.
    edit->AppendText(QStringLiteral("KL\r"), Colour(Qt::red));
    edit->setGeometry(0, 0, 500, 600);
    QApplication::processEvents();
    edit->Rewrap();
    edit->AppendText(QStringLiteral("\nMN\r"), Colour(Qt::red));
    EXPECT_TRUE(edit->PlainText().endsWith(QStringLiteral("IJKL\nMN\n")));
    edit->RemoveHead(edit->RowPosition(edit->LineCount() - 1));   // all but the empty last row
    edit->AppendText(QStringLiteral("\nOP"), Colour(Qt::red));
    EXPECT_EQ(edit->PlainText(), QStringLiteral("OP"));
}

TEST_F(RichEditFixture, StreamIsHeldInRowsThatLookLikeOneWrappedLine)
{
    // A hex stream in runs of changing colour, as a monitor writes it.
    const QString stream = HexStream(3000);
    for (int i = 0, k = 0; i < stream.size(); k++) {
        const int len = qMin(int(stream.size()) - i, 3 * (1 + k % 7));
        edit->AppendText(stream.mid(i, len), Colour(k % 2 ? Qt::red : Qt::blue, k % 3 == 0));
        i += len;
    }
    EXPECT_GT(edit->LineCount(), 50);
    EXPECT_EQ(edit->PlainText(), stream);
    EXPECT_EQ(RowStarts(), QtLineStarts(stream));
    ExpectOneLinePerRow();
    // Full blocks of rows, the line going on in soft row blocks.
    const QTextDocument* doc = edit->document();
    const int rows = edit->LineCount();
    EXPECT_EQ(doc->blockCount(), (rows + TRichEditEx::cRowsPerBlock - 1) / TRichEditEx::cRowsPerBlock);
    for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next()) {
        EXPECT_EQ(TRichEditEx::IsSoftRow(b), b != doc->firstBlock());
        if (b != doc->lastBlock()) {
            EXPECT_EQ(TRichEditEx::BlockRows(b), TRichEditEx::cRowsPerBlock);
        }
    }

    // Copy and selection leave the soft breaks out.
    QTextCursor c = edit->textCursor();
    c.setPosition(edit->ToDocPos(100));
    c.setPosition(edit->ToDocPos(2000), QTextCursor::KeepAnchor);
    edit->setTextCursor(c);
    EXPECT_EQ(edit->SelText(), stream.mid(100, 1900));
    edit->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), stream.mid(100, 1900));
}

TEST_F(RichEditFixture, TextWithoutBlanksAndLinesMixed)
{
    QString text;
    for (int i = 0; i < 500; ++i)
        text += QChar(u'a' + i % 26);
    text += QStringLiteral("\r\nshort line\r\n");
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("word%1 ").arg(i);
    // More rows than a block holds, cut behind the last character written.
    text += QStringLiteral("\r\n") + HexStream(1500).replace(QStringLiteral("0 "), QStringLiteral("0"));
    // Written one character at a time: the rows must not depend on it.
    for (QChar ch : text)
        edit->AppendText(QString(ch), Colour(Qt::black));
    EXPECT_EQ(edit->PlainText(), text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    ExpectOneLinePerRow();
    const QStringList lines = text.split(QLatin1Char('\n'));
    std::vector<int> expected;
    int base = 0;
    for (const QString& l : lines) {
        for (int s : QtLineStarts(l))
            expected.push_back(base + s);
        base += l.size() + 1;
    }
    EXPECT_EQ(RowStarts(), expected);
}

TEST_F(RichEditFixture, EveryByteValueWithoutLineBreaks)
{
    // The text and ANSI monitors show each byte as its own character.
    QString text;
    for (int n = 0; n < 6000; ++n) {
        const int b = n * 7 % 256;
        if (b != '\r' && b != '\n' && b != '\t')
            text += QChar(b);
    }
    edit->AppendText(text.left(2500), Colour(Qt::black));
    edit->AppendText(text.mid(2500), Colour(Qt::black, true));
    EXPECT_EQ(edit->PlainText(), text);
    ExpectOneLinePerRow();
}

TEST_F(RichEditFixture, RewrapAfterResizeKeepsTextAndFormats)
{
    const QString stream = HexStream(2000);
    edit->AppendText(stream.left(3000), Colour(Qt::red));
    edit->AppendText(stream.mid(3000), Colour(Qt::blue));
    const QString colours = Colours();
    // A selection and the row at the top stay with their text.
    QTextCursor sel = edit->textCursor();
    sel.setPosition(edit->ToDocPos(100));
    sel.setPosition(edit->ToDocPos(2000), QTextCursor::KeepAnchor);
    edit->setTextCursor(sel);
    edit->verticalScrollBar()->setValue(20);
    const int topText = edit->ToPlainPos(edit->RowPosition(20)) + 5;
    auto expectTopAndSelection = [&] {
        const int top = edit->verticalScrollBar()->value();
        EXPECT_LE(edit->ToPlainPos(edit->RowPosition(top)), topText);
        EXPECT_GT(edit->ToPlainPos(edit->RowPosition(top + 1)), topText);
        EXPECT_EQ(edit->SelText(), stream.mid(100, 1900));
    };
    edit->setGeometry(0, 0, 430, 600);
    QApplication::processEvents();
    edit->Rewrap();
    expectTopAndSelection();
    EXPECT_EQ(edit->PlainText(), stream);
    EXPECT_EQ(RowStarts(), QtLineStarts(stream));
    ExpectOneLinePerRow();
    EXPECT_EQ(edit->FormatAt(edit->ToDocPos(2999)).foreground().color(), QColor(Qt::red));
    EXPECT_EQ(edit->FormatAt(edit->ToDocPos(3000)).foreground().color(), QColor(Qt::blue));
    // The rows moved across the blocks; the formats stayed with the text.
    EXPECT_GT(edit->document()->blockCount(), 3);
    EXPECT_EQ(Colours(), colours);
    // Wide again: fewer blocks, the same rows as before.
    edit->setGeometry(0, 0, 800, 600);
    QApplication::processEvents();
    edit->Rewrap();
    EXPECT_LT(edit->document()->blockCount(), 4);
    expectTopAndSelection();
    EXPECT_EQ(RowStarts(), QtLineStarts(stream));
    ExpectOneLinePerRow();
    EXPECT_EQ(Colours(), colours);
    edit->setGeometry(0, 0, 430, 600);
    QApplication::processEvents();
    edit->Rewrap();

    // Appending goes on in the new rows.
    edit->AppendText(stream, Colour(Qt::red));
    EXPECT_EQ(RowStarts(), QtLineStarts(stream + stream));
}

TEST_F(RichEditFixture, RemoveHeadCountsWholeLines)
{
    edit->AppendText(QStringLiteral("one\r\ntwo\r\nthree\r\n") + HexStream(1000), Colour(Qt::red));
    const int rows = edit->LineCount();
    // Cut inside "two": "one" goes, the rest of "two" is the first line.
    EXPECT_EQ(edit->RemoveHead(6), 1);
    EXPECT_EQ(edit->LineCount(), rows - 1);
    EXPECT_TRUE(edit->PlainText().startsWith(QStringLiteral("o\nthree\n")));
    // Cut at a row start inside the stream: the first row left is no soft row.
    ASSERT_TRUE(IsSoftRowAt(5));
    const std::vector<int> before = RowStarts();
    const int cut = edit->ToPlainPos(edit->RowPosition(5));
    EXPECT_EQ(edit->RemoveHead(edit->RowPosition(5)), 5);
    EXPECT_FALSE(TRichEditEx::IsSoftRow(edit->document()->firstBlock()));
    EXPECT_FALSE(IsSoftRowAt(0));
    // The rows left are the rows they were.
    std::vector<int> after;
    for (size_t k = 5; k < before.size(); ++k)
        after.push_back(before[k] - cut);
    EXPECT_EQ(RowStarts(), after);
    EXPECT_EQ(edit->LineCount(), int(after.size()));
    ExpectOneLinePerRow();
    edit->AppendText(QStringLiteral("\r\nend"), Colour(Qt::red));
    EXPECT_TRUE(edit->PlainText().endsWith(QStringLiteral(" \nend")));
}

TEST_F(RichEditFixture, BatchWritesOnceAndEndsAtTheEnd)
{
    edit->BeginBatch();
    edit->BeginBatch();
    EXPECT_FALSE(edit->updatesEnabled());
    edit->AppendText(QStringLiteral("abc"), Colour(Qt::red));
    edit->EndBatch();
    EXPECT_FALSE(edit->updatesEnabled());   // the outer batch is still open
    edit->AppendText(QStringLiteral("def"), Colour(Qt::blue));
    edit->EndBatch();
    EXPECT_TRUE(edit->updatesEnabled());
    EXPECT_TRUE(edit->textCursor().atEnd());
    EXPECT_EQ(edit->PlainText(), QStringLiteral("abcdef"));
}

TEST_F(RichEditFixture, WheelScrollsOneLineOrTenWithShift)
{
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("line %1\r\n").arg(i);
    edit->AppendText(text, Colour(Qt::black));
    edit->verticalScrollBar()->setValue(50);
    auto wheel = [&](int delta, Qt::KeyboardModifiers mods) {
        QWheelEvent e(QPointF(100, 100), edit->viewport()->mapToGlobal(QPointF(100, 100)), QPoint(),
                      QPoint(0, delta), Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(edit->viewport(), &e);
    };
    wheel(-120, Qt::NoModifier);
    EXPECT_EQ(edit->verticalScrollBar()->value(), 51);
    wheel(-120, Qt::ShiftModifier);
    EXPECT_EQ(edit->verticalScrollBar()->value(), 61);
    wheel(120, Qt::NoModifier);
    EXPECT_EQ(edit->verticalScrollBar()->value(), 60);
}

TEST_F(RichEditFixture, SelectionBackground)
{
    edit->AppendText(QStringLiteral("abcdef"), Colour(Qt::black));
    QTextCursor c = edit->textCursor();
    c.setPosition(1);
    c.setPosition(4, QTextCursor::KeepAnchor);
    edit->setTextCursor(c);
    EXPECT_TRUE(IsSelBgColorAuto(edit));
    SetSelBgColor(edit, QColor(Qt::yellow));
    EXPECT_FALSE(IsSelBgColorAuto(edit));
    ResetSelBgColor(edit);
    EXPECT_TRUE(IsSelBgColorAuto(edit));
}

TEST_F(RichEditFixture, FormatsFollowTheTextThroughLineBreaksAndBatches)
{
    // Writes of red (r) and blue (b) text; the colour expected for each
    // character of the plain text, a line break left out.
    struct TCase {
        std::vector<std::pair<const char*, char>> Writes;
        const char* Plain;
        const char* Colours;
    };
    const TCase cases[] = {
        {{{"AB\r", 'r'}, {"\nCD", 'b'}}, "AB\nCD", "rrbb"},
        {{{"A\r\n", 'r'}, {"B", 'b'}}, "A\nB", "rb"},
        {{{"X", 'r'}, {"\r\nY", 'b'}}, "X\nY", "rb"},
        {{{"A", 'r'}, {"B", 'b'}, {"C", 'r'}}, "ABC", "rbr"},
        {{{"\r\n", 'r'}, {"Q", 'b'}}, "\nQ", "b"},
        {{{"ab", 'r'}, {"", 'b'}, {"c\nd", 'r'}, {"e", 'b'}}, "abc\nde", "rrrrb"},
    };
    for (const bool batch : {false, true}) {
        for (const TCase& c : cases) {
            edit->Clear();
            if (batch)
                edit->BeginBatch();
            for (const auto& [text, colour] : c.Writes)
                edit->AppendText(QString::fromLatin1(text), Colour(colour == 'r' ? Qt::red : Qt::blue));
            if (batch)
                edit->EndBatch();
            ASSERT_EQ(edit->PlainText(), QString::fromLatin1(c.Plain)) << c.Plain;
            EXPECT_EQ(Colours(), QString::fromLatin1(c.Colours)) << c.Plain << (batch ? " in a batch" : "");
        }
    }
}

TEST_F(RichEditFixture, RowsInViewAreDrawnInTheirFormats)
{
    // 300 lines, every other one on a green background, written in one batch.
    QTextCharFormat green;
    green.setBackground(QColor(Qt::green));
    edit->BeginBatch();
    for (int i = 0; i < 300; ++i)
        edit->AppendText(QStringLiteral("line %1\r\n").arg(i), i % 2 ? green : Colour(Qt::black));
    edit->EndBatch();
    QApplication::processEvents();
    auto greenRows = [&] {
        // Rows whose first text pixel column shows the green background.
        const QImage img = edit->viewport()->grab().toImage();
        int rows = 0;
        const int h = QFontMetrics(edit->font()).lineSpacing();
        for (int y = h / 2; y < img.height(); y += h)
            rows += img.pixelColor(int(edit->document()->documentMargin()) + 1, y) == QColor(Qt::green);
        return rows;
    };
    const int visible = edit->GetVisibleLineCount();
    EXPECT_GE(greenRows(), visible / 2 - 1);
    // Rows never shown before get theirs when they come into view.
    edit->verticalScrollBar()->setValue(0);
    QApplication::processEvents();
    EXPECT_GE(greenRows(), visible / 2 - 1);
    const QTextBlock second = edit->document()->findBlockByNumber(1);
    EXPECT_EQ(second.layout()->formats().size(), 1);
    EXPECT_EQ(edit->FormatRanges(second).size(), 1);
}

TEST_F(RichEditFixture, TypingMovesTheFormatsWithTheText)
{
    // "AAA" red, "BBB" blue; an edit from outside at (position, characters
    // removed, text put in); the colour of each character after it.
    struct TCase {
        int At;
        int Remove;
        const char* Insert;
        const char* Plain;
        const char* Colours;
    };
    const TCase cases[] = {
        {1, 0, "xx", "AxxAABBB", "rrrrrbbb"},    // typed text takes the format before it
        {3, 0, "xx", "AAAxxBBB", "rrrrrbbb"},
        {0, 0, "xx", "xxAAABBB", "rrrrrbbb"},
        {8 - 2, 0, "", "AAABBB", "rrrbbb"},
        {2, 2, "", "AABB", "rrbb"},              // a cut across the change of colour
        {2, 2, "zzz", "AAzzzBB", "rrrrrbb"},
        {1, 0, "\n", "A\nAABBB", "rrrbbb"},      // a line break is no text of the formats
    };
    for (const TCase& c : cases) {
        edit->Clear();
        edit->AppendText(QStringLiteral("AAA"), Colour(Qt::red));
        edit->AppendText(QStringLiteral("BBB"), Colour(Qt::blue));
        QTextCursor cur(edit->document());
        cur.setPosition(c.At);
        cur.setPosition(c.At + c.Remove, QTextCursor::KeepAnchor);
        cur.insertText(QString::fromLatin1(c.Insert));
        ASSERT_EQ(edit->PlainText(), QString::fromLatin1(c.Plain));
        EXPECT_EQ(Colours(), QString::fromLatin1(c.Colours)) << c.Plain;
    }
    // Appending afterwards goes on where the text ends.
    edit->AppendText(QStringLiteral("CC"), Colour(Qt::red));
    EXPECT_EQ(edit->FormatAt(edit->ToDocPos(int(edit->PlainText().size()) - 1)).foreground().color(), QColor(Qt::red));
}

TEST_F(RichEditFixture, RowsAreCountedBeforeTheyAreLaidOut)
{
    // Long lines written in one batch: the scroll range, the rows and the
    // gutter's labels come from the rows the blocks were given.
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QApplication::processEvents();
    const QString stream = HexStream(3000);
    const int lineRows = int(QtLineStarts(stream).size());
    ASSERT_GT(lineRows, 2 * TRichEditEx::cRowsPerBlock);
    edit->SetGutterFontColor(Qt::red);
    edit->BeginBatch();
    for (int i = 0; i < 6; ++i)
        edit->AppendText(stream + QStringLiteral("\r\n"), Colour(i % 2 ? Qt::red : Qt::blue));
    edit->EndBatch();
    QApplication::processEvents();
    const int rows = 6 * lineRows + 1;
    EXPECT_EQ(edit->LineCount(), rows);
    int laidOut = 0;
    for (QTextBlock b = edit->document()->firstBlock(); b.isValid(); b = b.next())
        laidOut += b.layout()->lineCount() > 0;
    EXPECT_LT(laidOut, edit->document()->blockCount() / 2);
    QScrollBar* sb = edit->verticalScrollBar();
    EXPECT_NEAR(sb->maximum(), rows - edit->GetVisibleLineCount(), 1);

    auto* gutter = edit->findChild<QWidget*>(QStringLiteral("Gutter"));
    ASSERT_NE(gutter, nullptr);
    const QFontMetrics fm(edit->font());
    auto inkWidth = [&](const QImage& aImage, int aTop) {
        const auto [left, right] = RedInk(aImage, aTop, aTop + fm.height());
        return right - left;
    };
    auto labelWidth = [&](const QString& aLabel) {
        QImage img(fm.horizontalAdvance(aLabel) + 40, fm.height(), QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        p.setFont(edit->font());
        p.setPen(Qt::red);
        p.drawText(20, fm.ascent(), aLabel);
        p.end();
        return inkWidth(img, 0);
    };
    // Rows at block starts, inside blocks and across lines.
    for (const int row : {0, 44, 99, 2 * lineRows + 34, rows - edit->GetVisibleLineCount()}) {
        SCOPED_TRACE(row);
        sb->setValue(row);
        QApplication::processEvents();
        ASSERT_EQ(sb->value(), row);
        const int top = edit->cursorForPosition(QPoint(int(edit->document()->documentMargin()) + 2, 2)).position();
        EXPECT_GE(top, edit->RowPosition(row));
        EXPECT_LT(top, edit->RowPosition(row + 1));
        const QImage shown = gutter->grab().toImage();
        const int y = edit->cursorRect([&] {
            QTextCursor c(edit->document());
            c.setPosition(edit->RowPosition(row));
            return c;
        }()).top();
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(inkWidth(shown, y + k * fm.lineSpacing()), labelWidth(GutterLabel(row + k, 0)), 1) << "label " << row + k;
    }
    ExpectOneLinePerRow();
}

TEST_F(RichEditFixture, TypingIntoABlockOfRowsMovesTheFormatsAfterIt)
{
    // A line of many rows whose colour changes every 50 characters.
    const QString stream = HexStream(1500);
    for (int i = 0; i < stream.size(); i += 50)
        edit->AppendText(stream.mid(i, 50), Colour(i / 50 % 2 ? Qt::red : Qt::blue));
    ASSERT_GT(edit->document()->blockCount(), 1);
    const QString colours = Colours();

    // Someone types a line break and text into the third row.
    const int at = edit->ToPlainPos(edit->RowPosition(2)) + 10;
    QTextCursor c(edit->document());
    c.setPosition(edit->ToDocPos(at));
    c.insertBlock();
    c.insertText(QStringLiteral("xyz"));
    EXPECT_EQ(edit->PlainText(), stream.left(at) + QStringLiteral("\nxyz") + stream.mid(at));
    const QString typed = colours.left(at) + QString(3, colours[at - 1]) + colours.mid(at);
    EXPECT_EQ(Colours(), typed);
    EXPECT_EQ(edit->LineCount(), int(QtLineStarts(stream).size()) + 1);
    ExpectOneLinePerRow();
    // The runs of the last block agree.
    const QTextBlock last = edit->document()->lastBlock();
    QString lastColours;
    for (const auto& r : edit->TextRuns(last)) {
        EXPECT_FALSE(r.Text.contains(QChar(0x2028)));
        lastColours += QString(r.Text.size(), r.Format.foreground().color() == QColor(Qt::red) ? u'r' : u'b');
    }
    EXPECT_TRUE(typed.endsWith(lastColours));

    // Writing goes on at the end; cut anew, the line keeps its text and formats.
    edit->AppendText(QStringLiteral("END"), Colour(Qt::red));
    EXPECT_EQ(Colours(), typed + QStringLiteral("rrr"));
    edit->Rewrap();
    EXPECT_EQ(Colours(), typed + QStringLiteral("rrr"));
    const QString plain = edit->PlainText();
    const int nl = int(plain.indexOf(u'\n'));
    std::vector<int> expected = QtLineStarts(plain.left(nl));
    for (int s : QtLineStarts(plain.mid(nl + 1)))
        expected.push_back(nl + 1 + s);
    EXPECT_EQ(RowStarts(), expected);
    ExpectOneLinePerRow();
}
