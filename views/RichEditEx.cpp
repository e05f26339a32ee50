/*
 * Draws monitor text in a scroll area by hand: fStore cuts the text into rows by the metrics
 * handed to it, and each row is painted as glyph runs from four raw fonts. A gutter of line labels
 * sits to the left, and a caret blinks on a timer. Writes go through AppendText, AppendRuns,
 * InsertText or RemoveHead and end in TextChanged, which refreshes the scroll range, the gutter
 * width and the painting; between BeginBatch and EndBatch, appends only mark the view as written.
 * A font change rebuilds the per-style advance tables and a resize the wrap width; both re-cut the
 * rows through ApplyMetrics, which keeps the top row's character in place.
 */
#include "views/RichEditEx.h"

#include "core/Guarded.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTextLayout>
#include <QWheelEvent>
#include <QPaintEvent>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <utility>
#include <qdrawutil.h>

namespace {

// A label ends this far left of the gutter's right edge.
constexpr int cGutterLabelRight = 6;
// The frame's edge on the left, which a label must not cover.
constexpr int cGutterFrame = 1;
// A tab reaches the next multiple of this many pixels.
constexpr int cTabStop = 80;

inline bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

}  // namespace

// The rows' scroll bar. With thousands of rows, text that streams in moves
// the range by less than a pixel per pass: the bar is repainted only when
// what it shows changed, not on every change of its range.
class TRowScrollBar final : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    // For range, value and step changes the base class, which would repaint, is not called at all;
    // other changes go through it unchanged.
    void sliderChange(SliderChange aChange) override
    {
        if (aChange != SliderRangeChange && aChange != SliderValueChange && aChange != SliderStepsChange) {
            QScrollBar::sliderChange(aChange);
            return;
        }
        // Looked at once this turn of the event loop is done with it: a new
        // range and then the value pass through states never shown.
        if (std::exchange(fbCheckPending, true))
            return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before comparing, so changes that arrive after this check queue a check
                // of their own.
                fbCheckPending = false;
                if (Shown() != fShown)
                    update();
            },
            Qt::QueuedConnection);
    }
    void paintEvent(QPaintEvent* e) override
    {
        // Records what this paint draws; the queued check compares the next state against it.
        fShown = Shown();
        QScrollBar::paintEvent(e);
    }

private:
    // The handle, whether there is anything to scroll, and whether either
    // end is reached (a style may grey the arrows there).
    struct TShown {
        QRect Handle;
        bool Scrolls = false;
        bool Up = false;
        bool Down = false;
        bool operator==(const TShown&) const = default;
    };
    TShown Shown() const
    {
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        // The handle's rectangle comes from the style for the bar's current options, so a move
        // smaller than a pixel gives an equal rectangle.
        return {style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, this),
                minimum() < maximum(), value() > minimum(), value() < maximum()};
    }

    TShown fShown;
    bool fbCheckPending = false;
};

// A child of the editor that paints nothing itself; the editor draws its labels because it knows
// the rows and their y positions.
class TGutter : public QWidget {
public:
    explicit TGutter(TRichEditEx* aEdit) : QWidget(aEdit), fEdit(aEdit) {}

protected:
    void paintEvent(QPaintEvent*) override { fEdit->PaintGutter(this); }

private:
    TRichEditEx* fEdit;
};

// Only every fifth line number and row 0 show digits, and the others show a middle dot. Example:
// with offset 100, index 4 gives n = 105, a number, while index 5 gives 106, a dot.
QString GutterLabel(int aLineIndex, int aLineCountOffset)
{
    const int n = aLineCountOffset + aLineIndex + 1;
    if (n % 5 == 0 || aLineIndex == 0)
        return QString::number(n);
    return QString(QChar(0x00B7));
}

// When all lines fit, the result is aLineCount itself, one past the last row, so a label appears
// below the text. Example: first 0, 30 visible, 12 lines gives 12, which labels rows 0 to 12.
int GutterLastLine(int aFirst, int aVisible, int aLineCount)
{
    return aLineCount < aVisible ? aLineCount : aFirst + aVisible - 1;
}

// Only the background of each format in the selection changes; colour and style are kept.
void SetSelBgColor(TRichEditEx* aRichEdit, const QColor& aColor)
{
    aRichEdit->ChangeSelectionFormat([&aColor](TMonitorTextFormat f) {
        f.Background = aColor;
        return f;
    });
}

void ResetSelBgColor(TRichEditEx* aRichEdit)
{
    aRichEdit->ChangeSelectionFormat([](TMonitorTextFormat f) {
        f.Background = QColor();
        return f;
    });
}

// Only the format at the selection's start is looked at; a text of at most one character always
// counts as automatic.
bool IsSelBgColorAuto(TRichEditEx* aRichEdit)
{
    if (aRichEdit->CharacterCount() <= 1)
        return true;
    return !aRichEdit->FormatAt(aRichEdit->SelectionStart()).Background.isValid();
}

TRichEditEx::TRichEditEx(QWidget* aOwner) : QAbstractScrollArea(aOwner)
{
    FGutterFontColor = palette().color(QPalette::WindowText);
    // The gutter is a child of the scroll area, not of the viewport, so it stays outside the
    // viewport margins set in UpdateEditRect.
    fGutter = new TGutter(this);
    fGutter->setObjectName(QStringLiteral("Gutter"));
    // It paints all of itself: what lies under it is not painted first.
    fGutter->setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setCursor(Qt::IBeamCursor);
    // The scroll value is a row index, so one step is one row.
    setVerticalScrollBar(new TRowScrollBar(Qt::Vertical, this));
    verticalScrollBar()->setSingleStep(1);

    // The flash time covers a full on-and-off cycle, so each phase lasts half of it and never less
    // than 100 ms.
    fBlink.setInterval(qMax(100, QApplication::cursorFlashTime() / 2));
    connect(&fBlink, &QTimer::timeout, this, [this] {
        fbCaretOn = !fbCaretOn;
        // Only the caret's rectangle is repainted on each toggle.
        viewport()->update(CaretRect());
    });
    // While the mouse is held outside the viewport, the caret follows fDragPoint every 50 ms, and
    // Select scrolls it into view, so the selection keeps growing.
    fDragScroll.setInterval(50);
    connect(&fDragScroll, &QTimer::timeout, this, [this] {
        guarded([this] {
            if (fbDragging)
                MoveCaret(PositionAtPoint(fDragPoint), true);
        });
    });
    // UpdateMetrics comes first: it sets fiWrapWidth, which UpdateGutterWidth(true) compares
    // against through UpdateWrapWidth.
    UpdateMetrics();
    UpdateGutterWidth(true);
}

TRichEditEx::~TRichEditEx() = default;

void TRichEditEx::Clear()
{
    fStore.Clear();
    // The offset and the gutter width are reset too, so the gutter may shrink again.
    fiCaret = fiAnchor = 0;
    FiLineCountOffset = 0;
    UpdateGutterWidth(true);
    TextChanged();
}

void TRichEditEx::SetGutterSize(quint16 aValue)
{
    FwGutterSize = aValue;
    UpdateGutterWidth(true);
    update();
}

void TRichEditEx::SetGutterType(TGutterType aValue)
{
    FGutterType = aValue;
    UpdateEditRect();
    update();
}

void TRichEditEx::SetGutterFontColor(const QColor& aValue)
{
    FGutterFontColor = aValue;
    fGutter->update();
}

void TRichEditEx::SetLineCountOffset(int aValue)
{
    FiLineCountOffset = aValue;
    // Without a reset the gutter can only grow here.
    UpdateGutterWidth();
    fGutter->update();
}

int TRichEditEx::GetVisibleLineCount() const
{
    // Only whole rows count; a partly shown bottom row is left out.
    return fiRowHeight > 0 ? viewport()->height() / fiRowHeight : 0;
}

int TRichEditEx::TopRow() const { return qBound(0, verticalScrollBar()->value(), LineCount() - 1); }

int TRichEditEx::RowY(int aRow) const
{
    // The margin above the text shows only above its first row.
    const int top = TopRow();
    // Example: with top row 3, row 5 lies at 2 * fiRowHeight; with top row 0, every row is pushed
    // down by cMargin.
    return (top == 0 ? cMargin : 0) + (aRow - top) * fiRowHeight;
}

int TRichEditEx::PositionAt(int aRow, int aColumn) const
{
    aRow = qBound(0, aRow, LineCount() - 1);
    // The column is clamped to the row's span. Example: for a row from 10 to 20, column 15 gives
    // 20 and column -3 gives 10.
    return qBound(fStore.RowStart(aRow), fStore.RowStart(aRow) + aColumn, fStore.RowEnd(aRow));
}

// ---- geometry and gutter ---------------------------------------------------

void TRichEditEx::UpdateEditRect()
{
    // The text starts right of the gutter and is never drawn under it.
    setViewportMargins(fiGutterWidth, 0, 0, 0);
    const QRect cr = contentsRect();
    // The gutter fills the left strip of the contents rectangle that the viewport margin leaves
    // free.
    fGutter->setGeometry(cr.left(), cr.top(), fiGutterWidth, cr.height());
}

void TRichEditEx::UpdateGutterWidth(bool aReset)
{
    // The largest number is that of the row below the last line; the
    // width follows its digits, so it does not change while scrolling.
    // Until a reset it only grows: trimming the head lowers the line count
    // a moment before the offset follows, and every change of the width
    // cuts all rows anew.
    const qint64 largest = qint64(FiLineCountOffset) + LineCount() + 1;
    // Example: offset 0 and 998 lines give 999, which is 3 digits; 999 lines give 1000, which is
    // 4.
    int digits = 1;
    for (qint64 n = largest; n >= 10; n /= 10)
        ++digits;
    if (digits <= fiGutterDigits && !aReset)
        return;
    fiGutterDigits = digits;
    const QFontMetrics fm(font());
    int digitWidth = 0;
    // The widest digit is used, so any number of that many digits fits.
    for (char16_t c = u'0'; c <= u'9'; ++c)
        digitWidth = qMax(digitWidth, fm.horizontalAdvance(QChar(c)));
    // FwGutterSize acts as a minimum width.
    const int width = qMax(int(FwGutterSize), digits * digitWidth + cGutterLabelRight + cGutterFrame);
    if (width == fiGutterWidth && !aReset)
        return;
    fiGutterWidth = width;
    UpdateEditRect();
    // A new gutter width changes the viewport's width and so the wrap width, which re-cuts the
    // rows only if it really changed.
    UpdateWrapWidth();
}

void TRichEditEx::PaintGutter(QWidget* aGutter)
{
    QPainter p(aGutter);
    const QRect r = aGutter->rect();
    const QPalette& pal = palette();
    QColor back;
    // A 3D frame is a raised one-pixel panel filled with the button colour; otherwise the base
    // colour is used, with a shadow line two pixels inside the right edge.
    if (FGutterType == gt3DFrame) {
        back = pal.color(QPalette::Button);
        qDrawShadePanel(&p, r, pal, false, 1, nullptr);
        p.fillRect(r.adjusted(1, 1, -1, -1), back);
    } else {
        back = pal.color(QPalette::Base);
        p.fillRect(r, back);
        p.setPen(pal.color(QPalette::Shadow));
        p.drawLine(fiGutterWidth - 2, r.top(), fiGutterWidth - 2, r.bottom());
    }

    p.setFont(font());
    p.setPen(FGutterFontColor);
    // Opaque mode fills each label's box with the gutter's background.
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(back);
    const QFontMetrics fm(font());
    // A label per row, one more below the last while the text fits.
    const int first = TopRow();
    const int last = GutterLastLine(first, GetVisibleLineCount(), LineCount());
    // Rows are laid out in viewport coordinates; this offset moves them into the gutter's, since
    // both are placed in the scroll area.
    const int top = viewport()->geometry().top() - aGutter->geometry().top();
    for (int i = first; i <= last; ++i) {
        const int y = top + RowY(i);
        if (y > r.height())
            break;
        const QString label = GutterLabel(i, FiLineCountOffset);
        // Labels are right-aligned cGutterLabelRight pixels from the right edge, on the text's
        // baseline.
        p.drawText(fiGutterWidth - fm.horizontalAdvance(label) - cGutterLabelRight, y + fiAscent, label);
    }
}

void TRichEditEx::UpdateScrollRange()
{
    QScrollBar* sb = verticalScrollBar();
    const int visible = qMax(1, GetVisibleLineCount());
    sb->setPageStep(visible);
    // The last line can be at most the bottom row. Example: 100 lines and 30 visible give a range
    // of 0 to 70.
    sb->setRange(0, qMax(0, LineCount() - visible));
}

// Rows are drawn relative to TopRow, so the pixel deltas are ignored and both widgets repaint in
// full.
void TRichEditEx::scrollContentsBy(int, int)
{
    viewport()->update();
    fGutter->update();
}

// ---- font and rows ---------------------------------------------------------

void TRichEditEx::UpdateMetrics()
{
    const QFontMetricsF fm(font());
    // The row height is at least 1 because it divides y positions and the viewport height.
    fiRowHeight = qMax(1, qCeil(fm.lineSpacing()));
    fiAscent = qRound(fm.ascent());
    TMonitorRowMetrics m;
    // Style bit 0 is bold and bit 1 is italic; the style value indexes the fonts, advances and
    // glyph tables.
    for (int style = 0; style < 4; ++style) {
        QFont f = font();
        f.setBold(style & 1);
        f.setItalic(style & 2);
        fRawFonts[size_t(style)] = QRawFont::fromFont(f);
        fWideAdvance[size_t(style)].clear();
        fWideGlyph[size_t(style)].clear();
        // Each character measured between two letters in one layout, as a
        // layout of the text would place it; the line breaks and the tab
        // never count here.
        QString probe;
        probe.reserve(513);
        for (int c = 0; c < 256; ++c) {
            probe += QLatin1Char('x');
            // Character c sits at index 2c + 1, between 'x' characters at 2c and 2c + 2. CR, LF
            // and tab are replaced so they cannot break or stretch the layout line.
            probe += c == '\r' || c == '\n' || c == '\t' ? QChar(u'x') : QChar(c);
        }
        probe += QLatin1Char('x');
        QTextLayout tl(probe, f);
        tl.beginLayout();
        QTextLine line = tl.createLine();
        // The huge line width keeps all 513 characters on one line, so cursorToX measures them in
        // place.
        line.setLineWidth(1e9);
        tl.endLayout();
        for (int c = 0; c < 256; ++c) {
            const int at = 2 * c + 1;
            // Advances are kept in 1/64 pixel and are never negative. Example: cursor x values of
            // 100.25 and 107.5 give 7.25 * 64 = 464.
            m.Advance[size_t(style)][size_t(c)] = qMax(0, qRound((line.cursorToX(at + 1) - line.cursorToX(at)) * 64));
        }
        QChar chars[256];
        for (int c = 0; c < 256; ++c)
            chars[c] = QChar(c);
        int n = 256;
        // Glyph indexes for the first 256 code points, one table per style.
        fRawFonts[size_t(style)].glyphIndexesForChars(chars, 256, fGlyphs[size_t(style)].data(), &n);
    }
    // Characters from 256 up are measured on demand through Advance and its cache.
    m.WideAdvance = [this](char16_t u, int aStyle) { return int(qRound(Advance(u, aStyle) * 64)); };
    // 80 pixels in 1/64 units, which is 5120.
    m.TabWidth = qint64(cTabStop) * 64;
    // Stored here so the UpdateWrapWidth that follows in the constructor and after font changes
    // finds no change and does not cut the rows twice.
    fiWrapWidth = WrapWidth();
    m.Width = fiWrapWidth;
    ApplyMetrics(m);
}

// Returns pixels. Below 256 it reads the store's table; other characters are measured once as the
// width of "x?x" minus "xx", so kerning with neighbours is included, and kept per style until
// UpdateMetrics clears the cache.
qreal TRichEditEx::Advance(char16_t u, int aStyle) const
{
    if (u < 256)
        return fStore.Metrics().Advance[size_t(aStyle)][u] / 64.0;
    auto& cache = fWideAdvance[size_t(aStyle)];
    auto it = cache.constFind(u);
    if (it != cache.constEnd())
        return *it / 64.0;
    QFont f = font();
    f.setBold(aStyle & 1);
    f.setItalic(aStyle & 2);
    auto natural = [&f](const QString& s) {
        QTextLayout tl(s, f);
        tl.beginLayout();
        QTextLine line = tl.createLine();
        line.setLineWidth(1e9);
        tl.endLayout();
        return qRound(line.naturalTextWidth() * 64);
    };
    const int w = qMax(0, natural(QStringLiteral("x") + QChar(u) + QStringLiteral("x")) - natural(QStringLiteral("xx")));
    cache.insert(u, w);
    return w / 64.0;
}

// Below 256 it reads the table built in UpdateMetrics; other characters are looked up once in the
// style's raw font and cached.
quint32 TRichEditEx::Glyph(char16_t u, int aStyle) const
{
    if (u < 256)
        return fGlyphs[size_t(aStyle)][u];
    auto& cache = fWideGlyph[size_t(aStyle)];
    auto it = cache.constFind(u);
    if (it != cache.constEnd())
        return *it;
    const QChar c(u);
    quint32 g = 0;
    int n = 1;
    fRawFonts[size_t(aStyle)].glyphIndexesForChars(&c, 1, &g, &n);
    cache.insert(u, g);
    return g;
}

qint64 TRichEditEx::WrapWidth() const
{
    const qreal w = viewport()->width() - 2 * cMargin;
    // The wrap width never drops below sixteen widths of '0'. Example: an 8-pixel digit gives 16 *
    // 512 = 8192, which is 128 pixels.
    const qint64 minimum = 16 * qint64(QFontMetricsF(font()).horizontalAdvance(QLatin1Char('0')) * 64);
    return qMax(minimum, qint64(w * 64));
}

void TRichEditEx::UpdateWrapWidth()
{
    const qint64 width = WrapWidth();
    // An equal width skips the re-cut of all rows.
    if (width == fiWrapWidth)
        return;
    fiWrapWidth = width;
    Rewrap();
}

void TRichEditEx::Rewrap()
{
    // The advances are kept and only the width changes.
    TMonitorRowMetrics m = fStore.Metrics();
    m.Width = fiWrapWidth;
    ApplyMetrics(m);
}

void TRichEditEx::ApplyMetrics(const TMonitorRowMetrics& aMetrics)
{
    // The top row, the caret and the selection stay with their text; a
    // view that shows the end with the caret there goes on showing it.
    // Several cuts in a row (a resize shows or hides the scroll bar) keep
    // the same character in the top row.
    const bool atEnd = fiCaret == fStore.Length() && !HasSelection() &&
                       verticalScrollBar()->value() >= verticalScrollBar()->maximum();
    const int top = TopRow();
    // fiTopPos is reused only while it still lies in the top row; TextChanged sets it to -1, so
    // after a write the start of the top row is used.
    const int topPos = fiTopPos >= 0 && fiTopPos <= fStore.Length() && fStore.RowOf(fiTopPos) == top
                           ? fiTopPos
                           : fStore.RowStart(top);
    fStore.SetMetrics(aMetrics);
    UpdateScrollRange();
    if (atEnd) {
        EnsureCaretVisible();
    } else {
        verticalScrollBar()->setValue(fStore.RowOf(topPos));
        // Stored after scrolling, so the next cut with no write in between starts from the same
        // character and not from the new row's start.
        fiTopPos = topPos;
    }
    // A re-cut changes the row count, which can widen the gutter.
    UpdateGutterWidth();
    viewport()->update();
    fGutter->update();
}

// aXs gets one x per position from the row's start to its end inclusive, measured from the text's
// left edge; the last entry is the row's width. A tab jumps to the next multiple of cTabStop: x 95
// gives 160, and x 80 also gives 160.
void TRichEditEx::RowXs(int aRow, std::vector<qreal>& aXs) const
{
    const int from = fStore.RowStart(aRow);
    const int to = fStore.RowEnd(aRow);
    aXs.resize(size_t(to - from) + 1);
    const char16_t* p = fStore.Data();
    qreal x = 0;
    fStore.ForEachRun(from, to, [&](int a, int b, int aFormat) {
        const int style = fStore.Format(aFormat).Style();
        for (int i = a; i < b; ++i) {
            aXs[size_t(i - from)] = x;
            if (p[i] == u'\t')
                x = (std::floor(x / cTabStop) + 1) * cTabStop;
            else
                x += Advance(p[i], style);
        }
    });
    aXs[size_t(to - from)] = x;
}

int TRichEditEx::PositionOnRow(int aRow, qreal aX) const
{
    std::vector<qreal> xs;
    RowXs(aRow, xs);
    const int from = fStore.RowStart(aRow);
    // The position whose boundary is nearer is chosen. Example: with xs 0, 8, 16, aX 3 gives from
    // and aX 5 gives from + 1; anything past 12 gives the row's end.
    for (size_t i = 0; i + 1 < xs.size(); ++i)
        if (aX < (xs[i] + xs[i + 1]) / 2)
            return from + int(i);
    return from + int(xs.size()) - 1;
}

int TRichEditEx::PositionAtPoint(const QPoint& aPoint) const
{
    // floor keeps points above the top row at negative rows, which map to position 0.
    const int row = TopRow() + int(std::floor(qreal(aPoint.y() - RowY(TopRow())) / fiRowHeight));
    if (row < 0)
        return 0;
    if (row >= LineCount())
        return fStore.Length();
    return PositionOnRow(row, aPoint.x() - cMargin);
}

QRect TRichEditEx::CaretRect() const
{
    const int row = fStore.RowOf(fiCaret);
    std::vector<qreal> xs;
    RowXs(row, xs);
    // Clamped so a caret past the row's last entry still takes the row's end x.
    const size_t at = size_t(qBound(0, fiCaret - fStore.RowStart(row), int(xs.size()) - 1));
    return QRect(cMargin + qRound(xs[at]), RowY(row), fiCaretWidth, fiRowHeight);
}

// ---- painting --------------------------------------------------------------

void TRichEditEx::paintEvent(QPaintEvent* e)
{
    QPainter p(viewport());
    const int first = TopRow();
    // One extra row covers a bottom row that is only partly shown.
    const int rows = GetVisibleLineCount() + 1;
    std::vector<qreal> xs;
    for (int r = first; r < LineCount() && r < first + rows; ++r) {
        const int y = RowY(r);
        // Rows outside the update rectangle, such as a blink's small rect, are skipped.
        if (y + fiRowHeight < e->rect().top() || y > e->rect().bottom())
            continue;
        PaintRow(p, r, y, xs);
    }
    // The caret is drawn last, over the text, and only while focused and in its on phase.
    if (fbCaretOn && hasFocus())
        p.fillRect(CaretRect(), palette().color(QPalette::Text));
}

void TRichEditEx::PaintRow(QPainter& p, int aRow, int aY, std::vector<qreal>& aXs)
{
    const int from = fStore.RowStart(aRow);
    const int to = fStore.RowEnd(aRow);
    RowXs(aRow, aXs);
    const qreal left = cMargin;
    auto xAt = [&](int aPos) { return left + aXs[size_t(aPos - from)]; };
    const QPalette& pal = palette();
    const int selFrom = qMax(SelectionStart(), from);
    // The selection is clipped to this row; selFrom >= selTo means none of it lies here.
    const int selTo = qMin(SelectionEnd(), to);

    // Backgrounds, then the selection over them.
    fStore.ForEachRun(from, to, [&](int a, int b, int aFormat) {
        const QColor& bg = fStore.Format(aFormat).Background;
        if (bg.isValid())
            p.fillRect(QRectF(xAt(a), aY, xAt(b) - xAt(a), fiRowHeight), bg);
    });
    const QColor highlight = pal.color(QPalette::Highlight);
    if (selFrom < selTo)
        p.fillRect(QRectF(xAt(selFrom), aY, xAt(selTo) - xAt(selFrom), fiRowHeight), highlight);
    // A selected line break shows as half a selected blank.
    if (to < fStore.Length() && SelectionStart() <= to && to < SelectionEnd())
        p.fillRect(QRectF(xAt(to), aY, Advance(u' ', 0) / 2, fiRowHeight), highlight);

    // The glyphs, one glyph run per format and selection state.
    const char16_t* text = fStore.Data();
    const qreal baseline = aY + fiAscent;
    // Glyphs are gathered per pair of format and selection state, so each pen colour is set once
    // per row.
    struct TGlyphs {
        int Format;
        bool Selected;
        QList<quint32> Glyphs;
        QList<QPointF> Positions;
    };
    std::vector<TGlyphs> groups;
    auto draw = [&](int a, int b, int aFormat, bool bSelected) {
        const TMonitorTextFormat& f = fStore.Format(aFormat);
        const int style = f.Style();
        auto g = std::find_if(groups.begin(), groups.end(),
                              [&](const TGlyphs& x) { return x.Format == aFormat && x.Selected == bSelected; });
        if (g == groups.end()) {
            groups.push_back({aFormat, bSelected, {}, {}});
            g = groups.end() - 1;
        }
        for (int i = a; i < b; ++i) {
            const char16_t u = text[i];
            // Blanks and tabs add no glyph; their backgrounds are already painted.
            if (u == u' ' || u == u'\t')
                continue;
            g->Glyphs.append(Glyph(u, style));
            g->Positions.append(QPointF(xAt(i), baseline));
        }
        // Underline and strike-out are filled at once, per piece, so they lie beneath the glyph
        // runs drawn afterwards.
        if (f.Underline || f.StrikeOut) {
            const QRawFont& raw = fRawFonts[size_t(style)];
            const qreal thickness = qMax<qreal>(1, raw.lineThickness());
            const QColor c = bSelected ? pal.color(QPalette::HighlightedText)
                                       : f.Color.isValid() ? f.Color : pal.color(QPalette::Text);
            if (f.Underline)
                p.fillRect(QRectF(xAt(a), baseline + qMax<qreal>(1, raw.underlinePosition()), xAt(b) - xAt(a), thickness), c);
            if (f.StrikeOut)
                p.fillRect(QRectF(xAt(a), baseline - raw.ascent() / 3, xAt(b) - xAt(a), thickness), c);
        }
    };
    fStore.ForEachRun(from, to, [&](int a, int b, int aFormat) {
        const int s0 = qBound(a, selFrom, b);
        // Example: run 10 to 20 with selection 15 to 30 gives s0 15 and s1 20, so the pieces are
        // 10..15 unselected, 15..20 selected and an empty 20..20.
        const int s1 = qBound(s0, selTo, b);
        if (selFrom >= selTo) {
            draw(a, b, aFormat, false);
            return;
        }
        draw(a, s0, aFormat, false);
        draw(s0, s1, aFormat, true);
        draw(s1, b, aFormat, false);
    });
    for (const TGlyphs& g : groups) {
        // Empty pieces still create groups; they are passed over here.
        if (g.Glyphs.isEmpty())
            continue;
        const TMonitorTextFormat& f = fStore.Format(g.Format);
        QGlyphRun run;
        run.setRawFont(fRawFonts[size_t(f.Style())]);
        run.setGlyphIndexes(g.Glyphs);
        run.setPositions(g.Positions);
        p.setPen(g.Selected ? pal.color(QPalette::HighlightedText)
                            : f.Color.isValid() ? f.Color : pal.color(QPalette::Text));
        // The positions are already absolute viewport points.
        p.drawGlyphRun(QPointF(0, 0), run);
    }
}

// ---- writing ---------------------------------------------------------------

void TRichEditEx::TextChanged()
{
    // After a write the remembered top character no longer holds.
    fiTopPos = -1;
    UpdateScrollRange();
    UpdateGutterWidth();
    viewport()->update();
    fGutter->update();
}

void TRichEditEx::BeginBatch() { ++fiBatchDepth; }

void TRichEditEx::EndBatch()
{
    // An EndBatch with no open batch is ignored, and only the outermost one acts.
    if (fiBatchDepth == 0 || --fiBatchDepth > 0)
        return;
    if (!fbBatchWrote)
        return;
    fbBatchWrote = false;
    // After a batch that wrote, the caret goes to the end and the view scrolls once for the whole
    // batch.
    fiCaret = fiAnchor = fStore.Length();
    TextChanged();
    EnsureCaretVisible();
}

void TRichEditEx::AppendText(const QString& aText, const TMonitorTextFormat& aFormat)
{
    AppendText(aText, fStore.FormatIndex(aFormat));
}

void TRichEditEx::AppendText(QStringView aText, int aFormatIndex)
{
    if (aText.isEmpty())
        return;
    // Each non-empty append counts once, whatever its length.
    ++fiAppendCount;
    fStore.Append(aText, aFormatIndex);
    Appended();
}

void TRichEditEx::AppendRuns(QStringView aText, std::span<const TMonitorTextRun> aRuns)
{
    if (aText.isEmpty())
        return;
    ++fiAppendCount;
    fStore.AppendRuns(aText, aRuns);
    Appended();
}

void TRichEditEx::Appended()
{
    if (fiBatchDepth > 0) {
        fbBatchWrote = true;
        return;
    }
    // Caret and anchor both move to the end, so any selection is dropped with each write.
    fiCaret = fiAnchor = fStore.Length();
    TextChanged();
    EnsureCaretVisible();
}

int TRichEditEx::RemoveHead(int aPos)
{
    aPos = qBound(0, aPos, fStore.Length());
    const int top = TopRow();
    const int rows = fStore.RemoveHead(aPos);
    // Caret and anchor move left with the text and stop at 0 if they lay in the removed part.
    fiCaret = qMax(0, fiCaret - aPos);
    fiAnchor = qMax(0, fiAnchor - aPos);
    if (fiBatchDepth > 0) {
        fbBatchWrote = true;
        return rows;
    }
    TextChanged();
    // The view moves up by the removed rows so the same text stays on top. Example: top 50 and 20
    // rows removed give 30; inside a batch this step is skipped.
    verticalScrollBar()->setValue(top - rows);
    return rows;
}

std::vector<TRichEditEx::TTextRun> TRichEditEx::TextRuns(int aFrom, int aTo) const
{
    std::vector<TTextRun> runs;
    // The range is clamped to the text.
    fStore.ForEachRun(qMax(0, aFrom), qMin(aTo, fStore.Length()), [&](int a, int b, int aFormat) {
        runs.push_back({fStore.Text(a, b), fStore.Format(aFormat)});
    });
    return runs;
}

void TRichEditEx::InsertText(const QString& aText)
{
    // A set input format overrides the format taken from the text.
    if (fInputFormat) {
        InsertText(aText, *fInputFormat);
        return;
    }
    // In the format of the text before the caret (or after it, at the start).
    const int at = SelectionStart();
    InsertText(aText, FormatAt(at > 0 ? at - 1 : 0));
}

void TRichEditEx::InsertText(const QString& aText, const TMonitorTextFormat& aFormat)
{
    const int from = SelectionStart();
    const int to = SelectionEnd();
    const int before = fStore.Length();
    fStore.Replace(from, to, aText, fStore.FormatIndex(aFormat));
    // The caret goes behind the text put in, however its line breaks came.
    fiCaret = fiAnchor = from + fStore.Length() - before + (to - from);
    // -1 drops the column remembered for vertical moves.
    fCaretX = -1;
    TextChanged();
    EnsureCaretVisible();
    ResetBlink();
}

void TRichEditEx::ChangeSelectionFormat(const std::function<TMonitorTextFormat(const TMonitorTextFormat&)>& aChange)
{
    fStore.ChangeFormats(SelectionStart(), SelectionEnd(), aChange);
    viewport()->update();
}

void TRichEditEx::SetCaretWidth(int aWidth)
{
    fiCaretWidth = qMax(1, aWidth);
    viewport()->update();
}

// ---- caret and selection ---------------------------------------------------

void TRichEditEx::Select(int aAnchor, int aCaret)
{
    fiAnchor = qBound(0, aAnchor, fStore.Length());
    fiCaret = qBound(0, aCaret, fStore.Length());
    // Any explicit selection forgets the remembered column; MoveCaret and the line moves put it
    // back afterwards.
    fCaretX = -1;
    EnsureCaretVisible();
    ResetBlink();
    viewport()->update();
}

void TRichEditEx::selectAll()
{
    Select(0, fStore.Length());
    OfferSelection();
}

void TRichEditEx::OfferSelection()
{
    QClipboard* clipboard = QApplication::clipboard();
    // The selection is offered as the primary selection only where the platform has one.
    if (HasSelection() && clipboard->supportsSelection())
        clipboard->setText(SelText(), QClipboard::Selection);
}

void TRichEditEx::copy()
{
    if (HasSelection())
        QApplication::clipboard()->setText(SelText());
}

void TRichEditEx::cut()
{
    if (!HasSelection())
        return;
    copy();
    // Inserting nothing over the selection removes it.
    InsertText(QString());
}

void TRichEditEx::paste()
{
    const QString t = QApplication::clipboard()->text();
    if (!t.isEmpty())
        InsertText(t);
}

void TRichEditEx::MoveCaret(int aPos, bool aKeepAnchor)
{
    // The remembered column survives the Select call, so a drag keeps it.
    const qreal x = fCaretX;
    Select(aKeepAnchor ? fiAnchor : aPos, aPos);
    fCaretX = x;
}

void TRichEditEx::EnsureCaretVisible()
{
    const int row = fStore.RowOf(fiCaret);
    QScrollBar* sb = verticalScrollBar();
    const int visible = qMax(1, GetVisibleLineCount());
    // Scrolls as little as possible: a row above becomes the top row, and a row below becomes the
    // bottom one. Example: 30 visible, value 10 and row 45 give 16.
    if (row < sb->value())
        sb->setValue(row);
    else if (row >= sb->value() + visible)
        sb->setValue(row - visible + 1);
}

void TRichEditEx::ResetBlink()
{
    // Any caret action shows the caret solid and restarts the timer.
    fbCaretOn = true;
    if (hasFocus())
        fBlink.start();
    viewport()->update();
}

// Skips non-word characters back, then the word itself. Example: in "foo  bar", from 5 it goes
// back to 0.
int TRichEditEx::WordStart(int aPos) const
{
    const char16_t* p = fStore.Data();
    while (aPos > 0 && !IsWordChar(QChar(p[aPos - 1])))
        --aPos;
    while (aPos > 0 && IsWordChar(QChar(p[aPos - 1])))
        --aPos;
    return aPos;
}

// Skips the rest of the word, then the gap, landing on the next word's start. Example: "foo bar"
// from 0 gives 4.
int TRichEditEx::WordEnd(int aPos) const
{
    const char16_t* p = fStore.Data();
    const int n = fStore.Length();
    while (aPos < n && IsWordChar(QChar(p[aPos])))
        ++aPos;
    while (aPos < n && !IsWordChar(QChar(p[aPos])))
        ++aPos;
    return aPos;
}

// ---- events ----------------------------------------------------------------

bool TRichEditEx::event(QEvent* e)
{
    // The keys this control handles are not shortcuts of the window; a
    // window's shortcut with Ctrl on an editing key (Ctrl+Del) stays one.
    if (e->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(e);
        const bool standard = k->matches(QKeySequence::Copy) || k->matches(QKeySequence::Cut) ||
                              k->matches(QKeySequence::Paste) || k->matches(QKeySequence::SelectAll);
        const bool plain = !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (standard || (plain && (!k->text().isEmpty() || k->key() == Qt::Key_Delete || k->key() == Qt::Key_Backspace))) {
            e->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(e);
}

bool TRichEditEx::focusNextPrevChild(bool) { return false; }   // tabs are text

void TRichEditEx::keyPressEvent(QKeyEvent* e)
{
    const int row = fStore.RowOf(fiCaret);
    auto rowMove = [&](int aRow) {
        // The caret's x is taken only on the first vertical move, so a run of moves through short
        // rows comes back to the same column.
        if (fCaretX < 0) {
            std::vector<qreal> xs;
            RowXs(row, xs);
            fCaretX = xs[size_t(qBound(0, fiCaret - fStore.RowStart(row), int(xs.size()) - 1))];
        }
        // Moving past the first or last row goes to the text's start or end.
        if (aRow < 0)
            return 0;
        if (aRow >= LineCount())
            return fStore.Length();
        return PositionOnRow(aRow, fCaretX);
    };
    const int page = qMax(1, GetVisibleLineCount());
    const struct {
        QKeySequence::StandardKey Move, Select;
        std::function<int()> Target;
        bool KeepX;
    } moves[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, [&] { return qMin(fiCaret + 1, fStore.Length()); }, false},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, [&] { return qMax(fiCaret - 1, 0); }, false},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, [&] { return WordEnd(fiCaret); }, false},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, [&] { return WordStart(fiCaret); }, false},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, [&] { return rowMove(row + 1); }, true},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, [&] { return rowMove(row - 1); }, true},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, [&] { return rowMove(qMin(row + page, LineCount() - 1)); }, true},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, [&] { return rowMove(qMax(row - page, 0)); }, true},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, [&] { return fStore.RowStart(row); }, false},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, [&] { return fStore.RowEnd(row); }, false},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, [&] { return 0; }, false},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, [&] { return fStore.Length(); }, false},
    };
    for (const auto& m : moves) {
        // The selecting form is checked first; it keeps the anchor, while a plain move collapses
        // the selection onto the target.
        const bool select = e->matches(m.Select);
        if (select || e->matches(m.Move)) {
            const int to = m.Target();
            const qreal x = fCaretX;
            Select(select ? fiAnchor : to, to);
            if (m.KeepX)
                fCaretX = x;
            return;
        }
    }
    if (e->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (e->matches(QKeySequence::Copy)) {
        copy();
    } else if (e->matches(QKeySequence::Cut)) {
        cut();
    } else if (e->matches(QKeySequence::Paste)) {
        paste();
    } else if (e->key() == Qt::Key_Backspace && !(e->modifiers() & Qt::ControlModifier)) {
        if (!HasSelection() && fiCaret > 0)
            fiAnchor = fiCaret - 1;
        InsertText(QString());
    } else if (e->key() == Qt::Key_Delete && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        if (!HasSelection() && fiCaret < fStore.Length())
            fiAnchor = fiCaret + 1;
        InsertText(QString());
    } else if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        InsertText(QStringLiteral("\n"));
    } else if (!e->text().isEmpty() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
               (e->text()[0].isPrint() || e->text()[0] == u'\t')) {
        InsertText(e->text());
    } else {
        // Unhandled keys are ignored so they reach the parent.
        e->ignore();
        return;
    }
    e->accept();
}

void TRichEditEx::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(e);
        return;
    }
    const int pos = PositionAtPoint(e->position().toPoint());
    // Pressed inside the selection: a drag takes its text along, a click
    // without moving puts the caret there.
    if (HasSelection() && !(e->modifiers() & Qt::ShiftModifier) && pos > SelectionStart() && pos < SelectionEnd()) {
        fbMayDragText = true;
        fPressPoint = e->position().toPoint();
        return;
    }
    // Shift extends the selection from the old anchor.
    Select((e->modifiers() & Qt::ShiftModifier) ? fiAnchor : pos, pos);
    fbDragging = true;
    fDragPoint = e->position().toPoint();
}

void TRichEditEx::mouseMoveEvent(QMouseEvent* e)
{
    if (fbMayDragText && (e->buttons() & Qt::LeftButton)) {
        // The drag starts only after the press moves the platform's start distance.
        if ((e->position().toPoint() - fPressPoint).manhattanLength() >= QApplication::startDragDistance()) {
            fbMayDragText = false;
            DragSelectedText();
        }
        return;
    }
    if (!fbDragging || !(e->buttons() & Qt::LeftButton))
        return;
    fDragPoint = e->position().toPoint();
    MoveCaret(PositionAtPoint(fDragPoint), true);
    // Outside the text area the selection goes on while the button is held.
    if (viewport()->rect().contains(fDragPoint))
        fDragScroll.stop();
    else if (!fDragScroll.isActive())
        fDragScroll.start();
}

void TRichEditEx::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        // A press inside the selection that never became a drag places the caret where released.
        if (std::exchange(fbMayDragText, false))
            SetCaretPosition(PositionAtPoint(e->position().toPoint()));
        // The finished drag selection is offered as the primary selection.
        if (std::exchange(fbDragging, false))
            OfferSelection();
        fDragScroll.stop();
        return;
    }
    // The X11 way: the middle button pastes the primary selection where
    // it is clicked.
    QClipboard* clipboard = QApplication::clipboard();
    if (e->button() == Qt::MiddleButton && clipboard->supportsSelection()) {
        const QString text = clipboard->text(QClipboard::Selection);
        if (!text.isEmpty()) {
            SetCaretPosition(PositionAtPoint(e->position().toPoint()));
            InsertText(text);
        }
    }
}

void TRichEditEx::DragSelectedText()
{
    // Copied, never moved: what a monitor showed stays in it.
    auto* data = new QMimeData;
    data->setText(SelText());
    auto* drag = new QDrag(this);
    // The mime data passes to the drag, which owns it from here on.
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction);
}

void TRichEditEx::dragEnterEvent(QDragEnterEvent* e)
{
    // Only text is accepted, whatever else the data holds.
    if (e->mimeData()->hasText())
        e->acceptProposedAction();
}

void TRichEditEx::dragMoveEvent(QDragMoveEvent* e)
{
    if (!e->mimeData()->hasText())
        return;
    e->acceptProposedAction();
}

void TRichEditEx::dropEvent(QDropEvent* e)
{
    if (!e->mimeData()->hasText())
        return;
    const QString text = e->mimeData()->text();
    e->acceptProposedAction();
    // The dropped text is inserted where it is dropped, replacing nothing, since setting the caret
    // clears the selection.
    SetCaretPosition(PositionAtPoint(e->position().toPoint()));
    InsertText(text);
}

void TRichEditEx::inputMethodEvent(QInputMethodEvent* e)
{
    // What an input method composes enters when it is committed.
    if (!e->commitString().isEmpty())
        InsertText(e->commitString());
    e->accept();
}

QVariant TRichEditEx::inputMethodQuery(Qt::InputMethodQuery aQuery) const
{
    switch (aQuery) {
    case Qt::ImCursorRectangle:
        // Input methods place their windows at the caret.
        return CaretRect();
    case Qt::ImEnabled:
        return true;
    default:
        return QAbstractScrollArea::inputMethodQuery(aQuery);
    }
}

void TRichEditEx::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const int pos = PositionAtPoint(e->position().toPoint());
    const char16_t* p = fStore.Data();
    int from = pos;
    int to = pos;
    // Only word characters around the point are taken; on a blank, from and to stay equal and the
    // selection is empty.
    while (from > 0 && IsWordChar(QChar(p[from - 1])))
        --from;
    while (to < fStore.Length() && IsWordChar(QChar(p[to])))
        ++to;
    Select(from, to);
    OfferSelection();
}

void TRichEditEx::focusInEvent(QFocusEvent* e)
{
    QAbstractScrollArea::focusInEvent(e);
    ResetBlink();
}

void TRichEditEx::focusOutEvent(QFocusEvent* e)
{
    QAbstractScrollArea::focusOutEvent(e);
    fBlink.stop();
    // The caret is hidden while unfocused.
    fbCaretOn = false;
    viewport()->update();
}

void TRichEditEx::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    // The margins come first, then the wrap width for the new viewport width, then the range for
    // its new height.
    UpdateEditRect();
    UpdateWrapWidth();
    UpdateScrollRange();
}

void TRichEditEx::changeEvent(QEvent* e)
{
    QAbstractScrollArea::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
        UpdateMetrics();
        // A reset lets the gutter shrink with a smaller font.
        UpdateGutterWidth(true);
    }
}

void TRichEditEx::wheelEvent(QWheelEvent* e)
{
    // One line per notch, ten with Shift.
    int delta = e->angleDelta().y();
    if (delta == 0)
        delta = e->angleDelta().x();
    e->accept();
    if (delta == 0)
        return;
    fiWheelRest += delta;
    // High-resolution wheels send parts of a notch; the remainder is kept. Example: three steps of
    // 40 make one notch, and -130 gives -1 with -10 left.
    const int notches = fiWheelRest / 120;
    if (notches == 0)
        return;
    fiWheelRest -= notches * 120;
    const int step = (e->modifiers() & Qt::ShiftModifier) ? 10 : 1;
    QScrollBar* sb = verticalScrollBar();
    // A positive delta, upward, lowers the value and shows earlier rows.
    sb->setValue(sb->value() - notches * step);
}
