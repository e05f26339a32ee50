/*
 * Google Test cases that drive a TRichEditEx inside an 800 by 600 host widget and check how it
 * cuts text into rows, labels them in its gutter, scrolls, paints, selects and takes typed,
 * pasted, dropped and composed text. The fixture gives the edit a 13-pixel Courier New font
 * without font merging, so the edit and the reference layouts measure the same glyphs. Its helpers
 * compute expected row starts with a separate QTextLayout, read back the colour of each character,
 * find a character's point through the caret, and build long hex streams. Most tests append text
 * with AppendText and a TMonitorTextFormat, then call QApplication::processEvents so layout and
 * painting settle. They then compare row starts, scroll bar state, clipboard text or grabbed
 * pixels with references built the same way, and RedInk measures red ink so drawn labels can be
 * compared with labels drawn unclipped.
 */
#include "core/PixelSizes.h"
#include "views/RichEditEx.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>
#include <QWheelEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QMimeData>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

struct RichEditFixture : ::testing::Test {
    // Parent of the edit; Qt's parent-child ownership deletes the edit when the fixture's host is
    // destroyed, so the raw pointer below is never deleted by hand.
    QWidget host;
    TRichEditEx* edit = nullptr;

    void SetUp() override
    {
        host.resize(800, 600);
        edit = new TRichEditEx(&host);
        // Every width and pixel check in the tests depends on this exact font, so it is fixed here
        // before any text is added.
        QFont f(QStringLiteral("Courier New"));
        f.setPixelSize(13);
        f.setStyleHint(QFont::TypeWriter);
        // NoFontMerging stops Qt from taking glyphs for missing characters from other fonts, so
        // the edit and QtLineStarts measure with the same font.
        f.setStyleStrategy(QFont::NoFontMerging);
        edit->setFont(f);
        edit->setGeometry(0, 0, 800, 600);
        // The host must be shown for grabs, screen captures and scroll bar visibility to mean
        // anything; processEvents lets the show and resize events run first.
        host.show();
        QApplication::processEvents();
    }

    // Only colour and bold are set; every other field of the format keeps its default.
    static TMonitorTextFormat Colour(Qt::GlobalColor c, bool bold = false)
    {
        TMonitorTextFormat f;
        f.Color = QColor(c);
        f.Bold = bold;
        return f;
    }

    // Where a layout of the whole line at the view's width starts its lines.
    std::vector<int> QtLineStarts(const QString& aLine) const
    {
        QTextLayout tl(aLine, edit->font());
        QTextOption opt;
        // Breaks at blanks where it can and anywhere otherwise, so a run without blanks such as
        // 500 letters is still cut at the width.
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        tl.setTextOption(opt);
        // The usable width is the viewport less cMargin on each side.
        const qreal width = edit->viewport()->width() - 2 * TRichEditEx::cMargin;
        std::vector<int> starts;
        tl.beginLayout();
        for (QTextLine l = tl.createLine(); l.isValid(); l = tl.createLine()) {
            l.setLineWidth(width);
            // Row starts are offsets into aLine, comparable with RowStarts only when the edit
            // holds aLine as its single line.
            starts.push_back(l.textStart());
        }
        tl.endLayout();
        return starts;
    }

    std::vector<int> RowStarts() const
    {
        std::vector<int> starts;
        // One entry per row of the edit, soft rows included, each the text position where the row
        // begins.
        for (int row = 0; row < edit->LineCount(); ++row)
            starts.push_back(edit->RowPosition(row));
        return starts;
    }

    // The colour of each character, red "r", blue "b", else "?"; line
    // breaks left out.
    QString Colours() const
    {
        // PlainText joins lines with a single newline, and FormatAt is indexed in the same
        // positions, so the newline is skipped here only in the output.
        const QString plain = edit->PlainText();
        QString colours;
        for (int i = 0; i < plain.size(); ++i) {
            if (plain[i] == u'\n')
                continue;
            const QColor fg = edit->FormatAt(i).Color;
            // For example, "AAAxy\nBBB\nCC" with the first five red and the rest blue gives
            // "rrrrrbbbbb".
            colours += fg == QColor(Qt::red) ? u'r' : fg == QColor(Qt::blue) ? u'b' : u'?';
        }
        return colours;
    }

    // Centre of character aPos in the viewport.
    QPoint PointOf(int aPos) const
    {
        // The caret is moved to aPos only to read its rectangle, then anchor and caret are put
        // back in their order so a backward selection stays backward.
        const int keep = edit->CaretPosition();
        const int anchor = edit->AnchorPosition();
        edit->Select(aPos, aPos);
        const QRect r = edit->CaretRect();
        edit->Select(anchor, keep);
        // Three pixels right of the caret's left edge lands inside the character at aPos rather
        // than on its border.
        return QPoint(r.left() + 3, r.center().y());
    }

    // Three characters per byte: two upper-case hex digits and a blank. Since 37 is odd, i * 37 %
    // 256 visits all 256 values in 256 bytes; for example i = 7 gives 259 % 256 = 3, written "03
    // ".
    static QString HexStream(int aBytes)
    {
        QString s;
        for (int i = 0; i < aBytes; ++i)
            s += QStringLiteral("%1 ").arg(i * 37 % 256, 2, 16, QLatin1Char('0')).toUpper();
        return s;
    }
};

// Left and right column of the red pixels in the rows [aTop, aBottom).
std::pair<int, int> RedInk(const QImage& aImage, int aTop, int aBottom)
{
    // Starting left past the right edge and right at -1 makes right < left when no red pixel is
    // found, which callers detect.
    int left = aImage.width(), right = -1;
    // Rows are clamped to the image, so a band reaching past its bottom is safe to ask for.
    for (int y = qMax(0, aTop); y < qMin(aBottom, aImage.height()); ++y)
        for (int x = 0; x < aImage.width(); ++x) {
            const QRgb p = aImage.pixel(x, y);
            // A pixel counts as red only when red is strong and dominates both other channels;
            // pure red (255, 0, 0) passes, a light grey (200, 200, 200) does not.
            if (qRed(p) > 128 && qRed(p) > 2 * qGreen(p) && qRed(p) > 2 * qBlue(p)) {
                left = qMin(left, x);
                right = qMax(right, x);
            }
        }
    return {left, right};
}

}  // namespace

TEST(RichEditGutter, Labels)
{
    struct Case {
        int line, offset;
        const char* label;
    };
    // A row is labelled with its number, row + offset + 1, when it is the first row (row 0) or the
    // number is a multiple of 5, else with a middle dot: (1, 10) is 12 and shows a dot, (4, 10) is
    // 15 and shows "15", (0, 666) shows "667".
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
    // 500 lines cannot fit, so the result is the last of 20 rows from 100: 100 + 20 - 1 = 119.
    EXPECT_EQ(GutterLastLine(100, 20, 500), 119);
}

TEST_F(RichEditFixture, ClearResetsOffset)
{
    // The CR LF pair makes two lines, so Clear has something to drop.
    edit->AppendText(QStringLiteral("abc\r\ndef"), Colour(Qt::red));
    edit->SetLineCountOffset(666);
    edit->Clear();
    EXPECT_EQ(edit->LineCountOffset(), 0);
    // An empty edit still counts one row.
    EXPECT_EQ(edit->LineCount(), 1);
    EXPECT_EQ(edit->PlainText(), QString());
    EXPECT_EQ(edit->CaretPosition(), 0);
}

TEST_F(RichEditFixture, GutterSizeMovesTheText)
{
    const int before = edit->viewport()->geometry().left();
    edit->SetGutterSize(80);
    // The viewport moves right by exactly the growth of the gutter over its width before the call,
    // which the test takes as 46 pixels with this font.
    EXPECT_EQ(edit->viewport()->geometry().left() - before, 80 - 46);
    edit->SetGutterFontColor(Qt::red);
    // Changing the label colour must not change the gutter's width.
    EXPECT_EQ(edit->viewport()->geometry().left() - before, 80 - 46);
    EXPECT_EQ(edit->GutterFontColor(), QColor(Qt::red));
}

TEST_F(RichEditFixture, GutterGrowsToShowSevenDigitsWhole)
{
    // The monitor's minimum: six digits.
    const int minimum = GetTextWidth(QStringLiteral("888888"), edit->font()) + 5;
    // Set to exactly the six-digit width so that only a seven-digit label can make the gutter
    // grow.
    edit->SetGutterSize(quint16(minimum));
    edit->SetGutterFontColor(Qt::red);
    EXPECT_EQ(edit->GutterWidth(), minimum);

    // The first row is labelled 7,208,960.
    edit->AppendText(QStringLiteral("abc"), Colour(Qt::black));
    // With this offset the first row's label is 7208960, seven digits, wider than the minimum
    // allows.
    edit->SetLineCountOffset(7208959);
    QApplication::processEvents();
    EXPECT_GT(edit->GutterWidth(), minimum);
    // The viewport's left edge tracks the widened gutter, so text and labels do not overlap.
    EXPECT_EQ(edit->viewport()->geometry().left() - edit->contentsRect().left(), edit->GutterWidth());

    auto* gutter = edit->findChild<QWidget*>(QStringLiteral("Gutter"));
    ASSERT_NE(gutter, nullptr);
    EXPECT_EQ(gutter->width(), edit->GutterWidth());
    const QImage shown = gutter->grab().toImage();
    // Only the band down to the caret's bottom is measured, which here is the one row of "abc".
    const auto [left, right] = RedInk(shown, 0, edit->CaretRect().bottom());

    // The same label drawn where nothing cuts it.
    const QString label = QStringLiteral("7208960");
    const QFontMetrics fm(edit->font());
    // Twenty pixels of room on each side keep the reference label from being clipped.
    QImage whole(fm.horizontalAdvance(label) + 40, fm.height(), QImage::Format_RGB32);
    // Filled with the palette's Button colour, the background the comparison takes for the gutter,
    // so antialiased edges are judged alike.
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
    // Equal ink widths show no digit of the gutter's label was cut off.
    EXPECT_EQ(right - left, wholeRight - wholeLeft);

    // Fewer digits again: back to the minimum.
    edit->Clear();
    // Clear resets the offset, so the labels shrink and the gutter returns to its minimum.
    EXPECT_EQ(edit->GutterWidth(), minimum);
    EXPECT_EQ(edit->viewport()->geometry().left() - edit->contentsRect().left(), minimum);
}

TEST_F(RichEditFixture, RowsAreCutWhereTheViewWouldWrap)
{
    // A hex stream in runs of changing colour and style, as a monitor
    // writes it; text without blanks; lines of words; every byte value.
    const QString stream = HexStream(3000);
    for (int i = 0, k = 0; i < stream.size(); k++) {
        // Runs are 3 to 21 characters, that is 1 to 7 hex bytes, and the last is cut to what
        // remains; for example k = 0 gives 3 blue bold characters, k = 1 gives 6 red, k = 2 gives
        // 9 blue.
        const int len = qMin(int(stream.size()) - i, 3 * (1 + k % 7));
        edit->AppendText(stream.mid(i, len), Colour(k % 2 ? Qt::red : Qt::blue, k % 3 == 0));
        i += len;
    }
    // 3000 bytes make 9000 characters, well over 50 rows at this width.
    EXPECT_GT(edit->LineCount(), 50);
    EXPECT_EQ(edit->PlainText(), stream);
    // The stream is one logical line, so the edit's rows must match a single layout of it whatever
    // the runs of formats.
    EXPECT_EQ(RowStarts(), QtLineStarts(stream));

    QString text;
    for (int i = 0; i < 500; ++i)
        text += QChar(u'a' + i % 26);
    text += QStringLiteral("\r\nshort line\r\n");
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("word%1 ").arg(i);
    // Written one character at a time: the rows must not depend on it.
    edit->Clear();
    for (QChar ch : text)
        edit->AppendText(QString(ch), Colour(Qt::black));
    // The edit stores each CR LF as one newline, so the expected text is rewritten the same way.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(edit->PlainText(), text);
    std::vector<int> expected;
    int base = 0;
    // Each logical line is laid out on its own and its starts shifted by its offset; the + 1
    // counts the newline, so after the 500-letter line the next begins at 501.
    for (const QString& l : text.split(QLatin1Char('\n'))) {
        for (int s : QtLineStarts(l))
            expected.push_back(base + s);
        base += l.size() + 1;
    }
    EXPECT_EQ(RowStarts(), expected);

    // The text and ANSI monitors show each byte as a character of its own.
    QString bytes;
    for (int n = 0; n < 6000; ++n) {
        // Since 7 is odd, n * 7 % 256 runs through all 256 values in each 256 steps.
        const int b = n * 7 % 256;
        // CR, LF and tab are left out, so every kept value is one character on the same line.
        if (b != '\r' && b != '\n' && b != '\t')
            bytes += QChar(b);
    }
    edit->Clear();
    edit->AppendText(bytes.left(2500), Colour(Qt::black));
    // The second half is bold, so the rows are cut across a change of style.
    edit->AppendText(bytes.mid(2500), Colour(Qt::black, true));
    EXPECT_EQ(edit->PlainText(), bytes);
    // A loose bound: 6000 values, less the dropped ones, at well under 200 per row.
    EXPECT_GT(edit->LineCount(), 6000 / 200);
}

TEST_F(RichEditFixture, ResizeCutsAnewKeepingTopRowSelectionAndFormats)
{
    const QString stream = HexStream(2000);
    // HexStream(2000) is 6000 characters, so half is red and half blue.
    edit->AppendText(stream.left(3000), Colour(Qt::red));
    edit->AppendText(stream.mid(3000), Colour(Qt::blue));
    // Taken before any resize, so each width can be checked against the same colours.
    const QString colours = Colours();
    // A selection and the row at the top stay with their text.
    edit->Select(100, 2000);
    // The scroll bar's value is the top row, as WheelAndScrollBarStepByRows confirms.
    edit->verticalScrollBar()->setValue(20);
    // A text position five characters into row 20 marks what must stay at the top after
    // rewrapping.
    const int topText = edit->RowPosition(20) + 5;
    auto expectTopAndSelection = [&] {
        const int top = edit->verticalScrollBar()->value();
        EXPECT_LE(edit->RowPosition(top), topText);
        // The top row after a resize is the one that holds topText: it starts at or before it and
        // the next row starts after it.
        EXPECT_GT(edit->RowPosition(top + 1), topText);
        EXPECT_EQ(edit->SelText(), stream.mid(100, 1900));
    };
    // Narrow, wide and narrow again, so rows are cut anew in both directions and twice at one
    // width.
    for (const int width : {430, 800, 430}) {
        SCOPED_TRACE(width);
        edit->setGeometry(0, 0, width, 600);
        QApplication::processEvents();
        expectTopAndSelection();
        EXPECT_EQ(edit->PlainText(), stream);
        EXPECT_EQ(RowStarts(), QtLineStarts(stream));
        EXPECT_EQ(Colours(), colours);
    }
    // Appending goes on in the new rows, and shows the end.
    edit->AppendText(stream, Colour(Qt::red));
    EXPECT_EQ(RowStarts(), QtLineStarts(stream + stream));
    // The caret moves to the end of the text, 2 * 6000 = 12000.
    EXPECT_EQ(edit->CaretPosition(), 2 * stream.size());
    EXPECT_EQ(edit->verticalScrollBar()->value(), edit->verticalScrollBar()->maximum());
}

TEST_F(RichEditFixture, BatchWritesAtItsEndAndEndsAtTheEnd)
{
    edit->AppendText(QStringLiteral("xyz"), Colour(Qt::red));
    edit->Select(0, 2);
    // Batches nest: only the matching outer EndBatch ends the batch.
    edit->BeginBatch();
    edit->BeginBatch();
    edit->AppendText(QStringLiteral("abc"), Colour(Qt::red));
    edit->EndBatch();
    EXPECT_EQ(edit->SelText(), QStringLiteral("xy"));   // the outer batch is still open
    edit->AppendText(QStringLiteral("def"), Colour(Qt::blue));
    edit->EndBatch();
    // The outer EndBatch drops the selection and puts the caret at the end, position 9.
    EXPECT_FALSE(edit->HasSelection());
    EXPECT_EQ(edit->CaretPosition(), 9);
    EXPECT_EQ(edit->PlainText(), QStringLiteral("xyzabcdef"));
    // All three AppendText calls are counted, the one before the batch included.
    EXPECT_EQ(edit->AppendCount(), 3);
}

TEST_F(RichEditFixture, WheelAndScrollBarStepByRows)
{
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("line %1\r\n").arg(i);
    edit->AppendText(text, Colour(Qt::black));
    QScrollBar* sb = edit->verticalScrollBar();
    // 200 lines each ending in CR LF make 201 rows, the last one empty, so the bar's range stops
    // one screenful short of that.
    EXPECT_EQ(sb->maximum(), 201 - edit->GetVisibleLineCount());
    EXPECT_EQ(sb->pageStep(), edit->GetVisibleLineCount());
    sb->setValue(50);
    auto wheel = [&](int delta, Qt::KeyboardModifiers mods) {
        // angleDelta is (0, delta) and pixelDelta is empty; -120 is one notch towards the end of
        // the text.
        QWheelEvent e(QPointF(100, 100), edit->viewport()->mapToGlobal(QPointF(100, 100)), QPoint(),
                      QPoint(0, delta), Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(edit->viewport(), &e);
    };
    wheel(-120, Qt::NoModifier);
    // One notch scrolls one row.
    EXPECT_EQ(sb->value(), 51);
    wheel(-120, Qt::ShiftModifier);
    // With Shift held one notch scrolls ten rows, 51 to 61.
    EXPECT_EQ(sb->value(), 61);
    wheel(120, Qt::NoModifier);
    EXPECT_EQ(sb->value(), 60);
    sb->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(sb->value(), 61);
    // TopRow follows the scroll bar's value.
    EXPECT_EQ(edit->TopRow(), 61);
}

TEST_F(RichEditFixture, SelectionBackground)
{
    edit->AppendText(QStringLiteral("abcdef"), Colour(Qt::black));
    edit->Select(1, 4);
    EXPECT_TRUE(IsSelBgColorAuto(edit));
    // The colour is set on the selected range [1, 4), so position 3 is yellow and positions 0 and
    // 4 keep no background.
    SetSelBgColor(edit, QColor(Qt::yellow));
    EXPECT_FALSE(IsSelBgColorAuto(edit));
    EXPECT_FALSE(edit->FormatAt(0).Background.isValid());
    EXPECT_EQ(edit->FormatAt(3).Background, QColor(Qt::yellow));
    EXPECT_FALSE(edit->FormatAt(4).Background.isValid());
    ResetSelBgColor(edit);
    EXPECT_TRUE(IsSelBgColorAuto(edit));
}

TEST_F(RichEditFixture, RowsInViewArePaintedInTheirFormats)
{
    // 300 lines, every other one on a green background, written in one batch.
    TMonitorTextFormat green;
    green.Background = Qt::green;
    // The whole text is written in one batch, so painting is checked after EndBatch rather than
    // after each append.
    edit->BeginBatch();
    for (int i = 0; i < 300; ++i)
        edit->AppendText(QStringLiteral("line %1\r\n").arg(i), i % 2 ? green : Colour(Qt::black));
    edit->EndBatch();
    QApplication::processEvents();
    auto greenRows = [&] {
        const QImage img = edit->viewport()->grab().toImage();
        int rows = 0;
        for (int r = 0; r < edit->GetVisibleLineCount(); ++r)
            rows += img.pixelColor(TRichEditEx::cMargin + 1, edit->RowY(edit->TopRow() + r) + 3) == QColor(Qt::green);
        return rows;
    };
    const int visible = edit->GetVisibleLineCount();
    // Every other row is green, so about half the visible rows; the minus one allows for where the
    // alternation starts.
    EXPECT_GE(greenRows(), visible / 2 - 1);
    // Painting is checked again after scrolling from the end to the top.
    edit->verticalScrollBar()->setValue(0);
    QApplication::processEvents();
    EXPECT_GE(greenRows(), visible / 2 - 1);

    // Text in the format's colour and style; the selection in the
    // palette's colours over it.
    edit->Clear();
    TMonitorTextFormat red = Colour(Qt::red);
    red.Underline = true;
    // Twenty equal 'M' characters in red with underline; the selection below covers [5, 10).
    edit->AppendText(QString(20, QLatin1Char('M')), red);
    edit->Select(5, 10);
    const QImage img = edit->viewport()->grab().toImage();
    // The first row starts cMargin pixels down the viewport and is one line spacing high.
    const QRect row(0, TRichEditEx::cMargin, img.width(), QFontMetrics(edit->font()).lineSpacing());
    // Position 7 lies inside the selection and position 15 outside it.
    const QPoint selected = PointOf(7), plain = PointOf(15);
    auto count = [&](int aFrom, int aTo, const QColor& aColour) {
        int n = 0;
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = aFrom; x < aTo; ++x)
                n += img.pixelColor(x, y) == aColour;
        return n;
    };
    // The font is fixed-width, so the step between two caret positions is the width of every
    // character.
    const int charWidth = PointOf(1).x() - PointOf(0).x();
    // More red pixels than the cell's width means both glyph and underline were painted in the
    // format's colour.
    EXPECT_GT(count(plain.x() - 3, plain.x() - 3 + charWidth, QColor(Qt::red)), charWidth);   // glyph and underline
    const QPalette pal = edit->palette();
    EXPECT_GT(count(selected.x() - 3, selected.x() - 3 + charWidth, pal.color(QPalette::Highlight)), charWidth);
    EXPECT_EQ(count(selected.x() - 3, selected.x() - 3 + charWidth, QColor(Qt::red)), 0);
}

TEST_F(RichEditFixture, GutterLabelsFollowTheRowsInView)
{
    const QString stream = HexStream(3000);
    // Rows taken by one stream line at the view's width.
    const int lineRows = int(QtLineStarts(stream).size());
    edit->SetGutterFontColor(Qt::red);
    edit->BeginBatch();
    for (int i = 0; i < 6; ++i)
        edit->AppendText(stream + QStringLiteral("\r\n"), Colour(i % 2 ? Qt::red : Qt::blue));
    edit->EndBatch();
    // Six stream lines, plus one empty row after the last CR LF.
    const int rows = 6 * lineRows + 1;
    EXPECT_EQ(edit->LineCount(), rows);
    QScrollBar* sb = edit->verticalScrollBar();
    EXPECT_EQ(sb->maximum(), rows - edit->GetVisibleLineCount());

    auto* gutter = edit->findChild<QWidget*>(QStringLiteral("Gutter"));
    ASSERT_NE(gutter, nullptr);
    const QFontMetrics fm(edit->font());
    // Width of red ink in one row's band starting at aTop; -1 or less when the band has none.
    auto inkWidth = [&](const QImage& aImage, int aTop) {
        const auto [left, right] = RedInk(aImage, aTop, aTop + fm.height());
        return right - left;
    };
    auto labelWidth = [&](const QString& aLabel) {
        // The reference label is drawn unclipped on white with twenty pixels each side.
        QImage img(fm.horizontalAdvance(aLabel) + 40, fm.height(), QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        p.setFont(edit->font());
        p.setPen(Qt::red);
        p.drawText(20, fm.ascent(), aLabel);
        p.end();
        return inkWidth(img, 0);
    };
    // The top, two rows further down, a row inside the third stream line, and the last screenful.
    for (const int row : {0, 44, 99, 2 * lineRows + 34, rows - edit->GetVisibleLineCount()}) {
        SCOPED_TRACE(row);
        sb->setValue(row);
        QApplication::processEvents();
        // The row at the top is the row at the top of the text; the margin
        // above the text shows only above its first row.
        EXPECT_EQ(edit->RowY(row), row == 0 ? TRichEditEx::cMargin : 0);
        // A point at x = 1 in the top row maps to that row's first position.
        EXPECT_EQ(edit->PositionAtPoint(QPoint(1, edit->RowY(row) + 1)), edit->RowPosition(row));
        const QImage shown = gutter->grab().toImage();
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(inkWidth(shown, edit->RowY(row + k)), labelWidth(GutterLabel(row + k, 0)), 1)
                << "label " << row + k;
    }
}

TEST_F(RichEditFixture, MouseAndKeysSelectAndCopyWithoutRowBreaks)
{
    const QString stream = HexStream(1000);
    edit->AppendText(QStringLiteral("first line\r\n") + stream, Colour(Qt::blue));
    edit->verticalScrollBar()->setValue(0);
    edit->setFocus();
    QApplication::processEvents();
    // A drag from "line" of the first row over rows of the stream.
    const int from = 6;
    // 300 characters into the stream.
    const int to = 11 + 300;
    // The drag must cross soft rows for the copied text to show they add no breaks.
    ASSERT_GT(edit->RowOf(to), 2);
    QTest::mousePress(edit->viewport(), Qt::LeftButton, {}, PointOf(from));
    QTest::mouseMove(edit->viewport(), PointOf(to));
    QTest::mouseRelease(edit->viewport(), Qt::LeftButton, {}, PointOf(to));
    EXPECT_EQ(edit->SelectionStart(), from);
    EXPECT_EQ(edit->SelectionEnd(), to);
    // The one hard line break appears as a newline; the soft rows of the stream add nothing.
    EXPECT_EQ(edit->SelText(), QStringLiteral("line\n") + stream.left(300));
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("line\n") + stream.left(300));
    // The main window's Copy reaches the focused control by the slot's name.
    QApplication::clipboard()->clear();
    // The call only succeeds if "copy" is reachable through the meta-object system by that name.
    ASSERT_TRUE(QMetaObject::invokeMethod(edit, "copy"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("line\n") + stream.left(300));

    // Keys: Shift+Right grows it, Down keeps the column, Home and End stay in the row.
    QTest::keyClick(edit, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(edit->SelectionEnd(), to + 1);
    const int column = edit->ColumnOf(edit->CaretPosition());
    QTest::keyClick(edit, Qt::Key_Down);
    // Down without Shift drops the selection.
    EXPECT_FALSE(edit->HasSelection());
    EXPECT_EQ(edit->ColumnOf(edit->CaretPosition()), column);
    EXPECT_EQ(edit->RowOf(edit->CaretPosition()), edit->RowOf(to + 1) + 1);
    const int row = edit->RowOf(edit->CaretPosition());
    QTest::keyClick(edit, Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(edit->CaretPosition(), edit->RowPosition(row));
    QTest::keyClick(edit, Qt::Key_End);
    // A soft row has no break character, so the end of a row is the position where the next row
    // starts.
    EXPECT_EQ(edit->CaretPosition(), edit->RowPosition(row + 1));   // a soft row ends where the next starts
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(edit->SelText(), edit->PlainText());

    // A double click takes a word.
    QTest::mouseDClick(edit->viewport(), Qt::LeftButton, {}, PointOf(2));
    EXPECT_EQ(edit->SelText(), QStringLiteral("first"));
}

TEST_F(RichEditFixture, TypedAndPastedTextEntersAtTheCaret)
{
    edit->AppendText(QStringLiteral("AAA"), Colour(Qt::red));
    edit->AppendText(QStringLiteral("BBB\r\nCC"), Colour(Qt::blue));
    edit->setFocus();
    QApplication::processEvents();
    // Typed text takes the format before it; Enter breaks the line.
    edit->SetCaretPosition(3);
    QTest::keyClicks(edit, QStringLiteral("xy"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(edit->PlainText(), QStringLiteral("AAAxy\nBBB\nCC"));
    // "xy" takes the red of the 'A' before it: five red, then BBB and CC in blue.
    EXPECT_EQ(Colours(), QStringLiteral("rrrrrbbbbb"));
    EXPECT_EQ(edit->LineCount(), 3);
    // Backspace and Delete; typing over a selection.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(edit->PlainText(), QStringLiteral("AAAxyBB\nCC"));
    // [1, 6) is "AAxyB", replaced by the typed 'z'.
    edit->Select(1, 6);
    QTest::keyClicks(edit, QStringLiteral("z"));
    EXPECT_EQ(edit->PlainText(), QStringLiteral("AzB\nCC"));
    // Pasted text with CR LF pairs; text in a given format.
    QApplication::clipboard()->setText(QStringLiteral("p\r\nq"));
    // Pasted at the caret, position 2; the CR LF becomes one newline and the caret ends after 'q',
    // at 5.
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->PlainText(), QStringLiteral("Azp\nqB\nCC"));
    edit->InsertText(QStringLiteral("!"), Colour(Qt::blue));
    EXPECT_EQ(edit->PlainText(), QStringLiteral("Azp\nq!B\nCC"));
    // The pasted text took the red before it, while InsertText used its own blue format.
    EXPECT_EQ(Colours(), QStringLiteral("rrrrbbbb"));
    EXPECT_EQ(edit->CaretPosition(), 6);
    // The monitor goes on writing at the end.
    edit->AppendText(QStringLiteral("D"), Colour(Qt::red));
    EXPECT_EQ(edit->PlainText(), QStringLiteral("Azp\nq!B\nCCD"));
    EXPECT_EQ(edit->CaretPosition(), 11);
}

// Text can also come by a drop or from an input method, and a click inside
// the selection (which may start dragging it out) without moving puts the
// caret there.
TEST_F(RichEditFixture, DroppedAndComposedTextEntersWhereItIsPut)
{
    edit->AppendText(QStringLiteral("abcdef"), Colour(Qt::blue));
    edit->setFocus();
    QApplication::processEvents();
    QMimeData data;
    data.setText(QStringLiteral("XY"));
    // The drop below is only handled if the drag enter is accepted.
    QDragEnterEvent enter(PointOf(2), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(edit->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    // Dropped at position 2; "XY" takes the blue of the text around it.
    QDropEvent drop(QPointF(PointOf(2)), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(edit->viewport(), &drop);
    EXPECT_EQ(edit->PlainText(), QStringLiteral("abXYcdef"));
    EXPECT_EQ(Colours(), QStringLiteral("bbbbbbbb"));

    // A preedit string only: it is shown while composing but not put into the text.
    QInputMethodEvent composed(QStringLiteral("e"), {});
    QApplication::sendEvent(edit, &composed);
    EXPECT_EQ(edit->PlainText(), QStringLiteral("abXYcdef"));   // not committed yet
    QInputMethodEvent committed;
    // The commit string goes in at the caret, which the drop left after "XY".
    committed.setCommitString(QStringLiteral("\u00e9"));
    QApplication::sendEvent(edit, &committed);
    EXPECT_EQ(edit->PlainText(), QStringLiteral("abXY\u00e9cdef"));

    edit->Select(0, 4);
    // A click without movement inside the selection [0, 4) collapses it to the click point.
    QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, PointOf(2));
    EXPECT_FALSE(edit->HasSelection());
    EXPECT_EQ(edit->CaretPosition(), 2);
}

TEST_F(RichEditFixture, FaceOfTheMonitorTools)
{
    QString text;
    for (int i = 0; i < 2000; ++i)
        text += QStringLiteral("row %1 ").arg(i) + HexStream(i % 40) + QStringLiteral("\r\n");
    edit->AppendText(text, Colour(Qt::blue));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Position <-> row and column.
    for (const int pos : {0, 17, 5000, int(text.size()) / 2, int(text.size())}) {
        const int row = edit->RowOf(pos);
        // Row and column map back to the same position.
        EXPECT_EQ(edit->PositionAt(row, edit->ColumnOf(pos)), pos) << pos;
        EXPECT_LE(edit->RowPosition(row), pos);
    }
    // A range selected is scrolled into view; its text and a range's text.
    const int at = int(text.indexOf(QStringLiteral("row 700 ")));
    // Selecting scrolls the range's end into view.
    edit->Select(at, at + 20);
    EXPECT_EQ(edit->SelText(), text.mid(at, 20));
    // PlainText with a range returns the same text as the selection over it.
    EXPECT_EQ(edit->PlainText(at, at + 20), text.mid(at, 20));
    const int row = edit->RowOf(at + 20);
    EXPECT_GE(row, edit->TopRow());
    EXPECT_LT(row, edit->TopRow() + edit->GetVisibleLineCount());
    edit->SetCaretWidth(7);
    EXPECT_EQ(edit->CaretWidth(), 7);
    // The caret's rectangle takes the width just set.
    EXPECT_EQ(edit->CaretRect().width(), 7);
}

TEST_F(RichEditFixture, TheScrollBarIsRepaintedOnlyWhenWhatItShowsChanges)
{
    struct TPaints : QObject {
        int Count = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            // Counts paint events only; returning false lets the bar still paint.
            Count += e->type() == QEvent::Paint;
            return false;
        }
    } paints;
    QScrollBar* sb = edit->verticalScrollBar();
    sb->installEventFilter(&paints);
    // What the screen shows of the bar, and what a bar in the same state
    // shows when painted anew.
    auto onScreen = [&] {
        const QPoint at = sb->mapTo(&host, QPoint(0, 0));
        // Pixels actually on screen where the bar is, taken from the host's window.
        return host.screen()->grabWindow(host.winId(), at.x(), at.y(), sb->width(), sb->height()).toImage();
    };
    auto painted = [&] {
        // A fresh bar given the same size, range, page step and value; the on-screen bar is up to
        // date when the two images match.
        QScrollBar plain(Qt::Vertical);
        plain.resize(sb->size());
        plain.setRange(sb->minimum(), sb->maximum());
        plain.setPageStep(sb->pageStep());
        plain.setValue(sb->value());
        // Converted to the screen grab's format so the images are compared pixel by pixel.
        return plain.grab().toImage().convertToFormat(onScreen().format());
    };
    QString lines;
    // Lines end in a bare newline, which the edit also takes as a line break.
    for (int i = 0; i < 20000; ++i)
        lines += QStringLiteral("line %1\n").arg(i);
    edit->AppendText(lines, Colour(Qt::black));
    QApplication::processEvents();
    // Appending leaves the view at the end.
    ASSERT_EQ(sb->value(), sb->maximum());
    EXPECT_EQ(onScreen(), painted());

    // Rows stream in at the end: the handle stays where it is.
    const int before = paints.Count;
    for (int i = 0; i < 5; ++i) {
        edit->AppendText(QStringLiteral("more\n"), Colour(Qt::black));
        QApplication::processEvents();
    }
    // No paint event reached the bar while rows were appended at the end.
    EXPECT_EQ(paints.Count, before);
    EXPECT_EQ(sb->value(), sb->maximum());
    EXPECT_EQ(onScreen(), painted());

    // Scrolled, then emptied (nothing to scroll: the bar goes) and filled
    // anew: the bar follows every time.
    for (const auto& step : std::vector<std::function<void()>> {[&] { sb->setValue(0); },
                                                               [&] { sb->setValue(sb->maximum() / 2); },
                                                               [&] { edit->AppendText(QStringLiteral("x"), Colour(Qt::black)); }}) {
        const int count = paints.Count;
        // Scrolling to the top, to the middle, and appending while in the middle must each repaint
        // the bar.
        step();
        QApplication::processEvents();
        EXPECT_GT(paints.Count, count);
        EXPECT_EQ(onScreen(), painted());
    }
    edit->Clear();
    QApplication::processEvents();
    // With the text cleared there is nothing to scroll and the bar is hidden.
    EXPECT_FALSE(sb->isVisible());
    edit->AppendText(lines, Colour(Qt::black));
    QApplication::processEvents();
    EXPECT_TRUE(sb->isVisible());
    // Filled again, the bar reappears and the view is at the end.
    EXPECT_EQ(sb->value(), sb->maximum());
    EXPECT_EQ(onScreen(), painted());
}
