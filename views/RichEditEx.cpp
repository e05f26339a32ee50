#include "views/RichEditEx.h"

#include "core/Guarded.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QWheelEvent>
#include <algorithm>
#include <qdrawutil.h>

namespace {

constexpr char16_t cParaSep = 0x2029;
// Separates the rows inside a block.
constexpr char16_t cRowSep = 0x2028;
// A label ends this far left of the gutter's right edge.
constexpr int cGutterLabelRight = 6;
// The frame's edge on the left, which a label must not cover.
constexpr int cGutterFrame = 1;

inline bool IsLineBreakChar(char16_t c)
{
    return c == u'\n' || c == 0x2028 || c == cParaSep || c == 0xFDD0 || c == 0xFDD1;
}

inline bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// What the control knows of a block: the key of its first character (-1:
// not known, a block someone else made), its rows, and what its layout was
// given: the formats of the text from FmtKey, FmtLen characters long. A
// block cut or grown since no longer matches.
class TBlockData : public QTextBlockUserData {
public:
    qint64 Key = -1;
    int Rows = 1;   // the rows its separators make
    qint64 FmtKey = -1;
    int FmtLen = -1;
    int Gen = -1;
    bool HasFormats = false;
};

TBlockData* DataOf(const QTextBlock& aBlock) { return static_cast<TBlockData*>(aBlock.userData()); }

TBlockData* MakeData(QTextBlock aBlock)
{
    auto* d = DataOf(aBlock);
    if (!d) {
        d = new TBlockData;
        aBlock.setUserData(d);
    }
    return d;
}

int RowBreaks(QStringView aText) { return int(aText.count(QChar(cRowSep))); }

// Characters of aBlock that are text.
int TextChars(const QTextBlock& aBlock)
{
    const QString t = aBlock.text();
    return int(t.size()) - RowBreaks(t);
}

QString WithoutRowBreaks(QString aText)
{
    aText.remove(QChar(cRowSep));
    return aText;
}

}  // namespace

class TGutter : public QWidget {
public:
    explicit TGutter(TRichEditEx* aEdit) : QWidget(aEdit), fEdit(aEdit) {}

protected:
    void paintEvent(QPaintEvent*) override { fEdit->PaintGutter(this); }

private:
    TRichEditEx* fEdit;
};

QString GutterLabel(int aLineIndex, int aLineCountOffset)
{
    const int n = aLineCountOffset + aLineIndex + 1;
    if (n % 5 == 0 || aLineIndex == 0)
        return QString::number(n);
    return QString(QChar(0x00B7));
}

int GutterLastLine(int aFirst, int aVisible, int aLineCount)
{
    return aLineCount < aVisible ? aLineCount : aFirst + aVisible - 1;
}

void SetSelBgColor(QPlainTextEdit* aRichEdit, const QColor& aColor)
{
    QTextCharFormat f;
    f.setBackground(aColor);
    aRichEdit->textCursor().mergeCharFormat(f);
}

void ResetSelBgColor(QPlainTextEdit* aRichEdit)
{
    // Merging cannot remove a property; an empty brush paints nothing.
    QTextCharFormat f;
    f.setBackground(Qt::NoBrush);
    aRichEdit->textCursor().mergeCharFormat(f);
}

bool IsSelBgColorAuto(QPlainTextEdit* aRichEdit)
{
    const QTextCharFormat f = aRichEdit->textCursor().charFormat();
    return !f.hasProperty(QTextFormat::BackgroundBrush) || f.background().style() == Qt::NoBrush;
}

TRichEditEx::TRichEditEx(QWidget* aOwner) : QPlainTextEdit(aOwner)
{
    setUndoRedoEnabled(false);
    FGutterFontColor = palette().color(QPalette::WindowText);
    fGutter = new TGutter(this);
    fGutter->setObjectName(QStringLiteral("Gutter"));
    fEnd = QTextCursor(document());
    for (auto& t : fAdvance)
        t.fill(-1);
    fFormats.push_back(fPlainFormat);
    fFormatStyles.push_back(0);

    fRewrapTimer.setSingleShot(true);
    fRewrapTimer.setInterval(150);
    connect(&fRewrapTimer, &QTimer::timeout, this, [this] { guarded([this] { Rewrap(); }); });
    connect(document(), &QTextDocument::contentsChanged, this, [this] { ContentsChanged(); });
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int aFrom, int, int aAdded) { KeysChanged(aFrom, aAdded); });
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fiAnnouncedLines = document()->lineCount(); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { ApplyVisibleFormats(); });
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& r, int dy) {
        if (dy != 0)
            fGutter->update();
        else
            fGutter->update(0, r.y(), fGutter->width(), r.height());
    });
    UpdateGutterWidth(true);
    UpdateWrapWidth();
}

TRichEditEx::~TRichEditEx() = default;

void TRichEditEx::Clear()
{
    if (fiBatchDepth > 0) {
        // Keep the open edit block: delete instead of resetting the document.
        QTextCursor c(document());
        c.select(QTextCursor::Document);
        fbOwnEdit = true;
        c.removeSelectedText();
        fbOwnEdit = false;
        fbBatchWrote = true;
    } else {
        fbOwnEdit = true;
        clear();
        fbOwnEdit = false;
        fEnd = QTextCursor(document());
    }
    fPending.clear();
    fPendingRuns.clear();
    fRuns.clear();
    fKeyBase = 0;
    // The block left keeps what it knew of its rows.
    SetBlock(document()->firstBlock(), 0, 1, false);
    fLastEndKey = EndKey();
    fiBatchDocChars = document()->characterCount();
    ++fiFormatGen;
    ResetRowState();
    FiLineCountOffset = 0;
    UpdateGutterWidth(true);
    fGutter->update();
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
    UpdateGutterWidth();
    fGutter->update();
}

int TRichEditEx::GetVisibleLineCount() const
{
    const int h = QFontMetrics(font()).lineSpacing();
    return h > 0 ? viewport()->height() / h : 0;
}

int TRichEditEx::LineCount() const { return document()->lineCount(); }

int TRichEditEx::BlockRows(const QTextBlock& aBlock) { return 1 + RowBreaks(aBlock.text()); }

int TRichEditEx::RowPosition(const QTextDocument* aDoc, int aRow)
{
    const QTextBlock b = aDoc->findBlockByLineNumber(qBound(0, aRow, aDoc->lineCount() - 1));
    if (!b.isValid())
        return 0;
    int k = aRow - b.firstLineNumber();
    if (k <= 0)
        return b.position();
    const QString t = b.text();
    for (int i = 0; i < t.size(); ++i)
        if (t[i] == cRowSep && --k == 0)
            return b.position() + i + 1;
    return b.position() + int(t.size());
}

void TRichEditEx::UpdateEditRect()
{
    // The text starts right of the gutter and is never drawn under it.
    setViewportMargins(fiGutterWidth, 0, 0, 0);
    const QRect cr = contentsRect();
    fGutter->setGeometry(cr.left(), cr.top(), fiGutterWidth, cr.height());
}

void TRichEditEx::UpdateGutterWidth(bool aReset)
{
    // The largest number is that of the row below the last line; the
    // width follows its digits, so it does not change while scrolling.
    // Until a reset it only grows: trimming the head lowers the line count
    // a moment before the offset follows, and every change of the width
    // cuts all rows anew.
    const qint64 largest = qint64(FiLineCountOffset) + document()->lineCount() + 1;
    int digits = 1;
    for (qint64 n = largest; n >= 10; n /= 10)
        ++digits;
    if (digits <= fiGutterDigits && !aReset)
        return;
    fiGutterDigits = digits;
    const QFontMetrics fm(font());
    int digitWidth = 0;
    for (char16_t c = u'0'; c <= u'9'; ++c)
        digitWidth = qMax(digitWidth, fm.horizontalAdvance(QChar(c)));
    const int width = qMax(int(FwGutterSize), digits * digitWidth + cGutterLabelRight + cGutterFrame);
    if (width == fiGutterWidth && !aReset)
        return;
    fiGutterWidth = width;
    UpdateEditRect();
    UpdateWrapWidth();
}

void TRichEditEx::PaintGutter(QWidget* aGutter)
{
    QPainter p(aGutter);
    const QRect r = aGutter->rect();
    const QPalette& pal = palette();
    QColor back;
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
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(back);
    const QFontMetrics fm(font());
    const int rowHeight = fm.height();

    // A label per row: the rows are the lines of the blocks' layouts, and
    // the top block may be partly scrolled off.
    const QPointF offset = contentOffset();
    QTextBlock block = firstVisibleBlock();
    qreal blockTop = 0;
    int line = 0;
    int first = 0;
    if (block.isValid()) {
        blockTop = blockBoundingGeometry(block).translated(offset).top();
        const QTextLayout* l = block.layout();
        while (line + 1 < l->lineCount() && blockTop + l->lineAt(line).rect().bottom() <= 0.5)
            ++line;
        first = block.firstLineNumber() + line;
    }
    const int last = GutterLastLine(first, GetVisibleLineCount(), document()->lineCount());
    qreal y = 0;
    for (int i = first; i <= last; ++i) {
        if (block.isValid() && line >= block.layout()->lineCount()) {
            block = block.next();
            line = 0;
            if (block.isValid())
                blockTop = blockBoundingGeometry(block).translated(offset).top();
        }
        if (block.isValid()) {
            const QTextLayout* l = block.layout();
            y = blockTop + (line < l->lineCount() ? l->lineAt(line).y() : 0);
            ++line;
        } else {
            y += rowHeight;   // the row below the last line
        }
        if (y > r.height())
            break;
        const QString label = GutterLabel(i, FiLineCountOffset);
        p.drawText(fiGutterWidth - fm.horizontalAdvance(label) - cGutterLabelRight, int(y) + fm.ascent(), label);
    }
}

void TRichEditEx::ContentsChanged()
{
    if (!fbOwnEdit) {
        fbRowStateValid = false;
        fbLastCR = false;
    }
    const int n = document()->lineCount();
    if (n != fiOldLineCount) {
        fiOldLineCount = n;
        UpdateGutterWidth();
        fGutter->update();
    }
}

void TRichEditEx::resizeEvent(QResizeEvent* e)
{
    QPlainTextEdit::resizeEvent(e);
    RestoreRowCounts();
    UpdateEditRect();
    UpdateWrapWidth();
    ApplyVisibleFormats();
}

void TRichEditEx::paintEvent(QPaintEvent* e)
{
    // Rows come into view by the scroll bar, a resize or a batch, which
    // give them their formats; this catches any other way.
    ApplyVisibleFormats();
    QPlainTextEdit::paintEvent(e);
}

void TRichEditEx::changeEvent(QEvent* e)
{
    QPlainTextEdit::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
        for (auto& t : fAdvance)
            t.fill(-1);
        for (auto& h : fAdvanceWide)
            h.clear();
        fbRowStateValid = false;
        fWrapWidth = 0;
        RestoreRowCounts();
        UpdateGutterWidth(true);
        UpdateWrapWidth();
    }
}

void TRichEditEx::UpdateWrapWidth()
{
    const qreal w = viewport()->width() - 2 * document()->documentMargin();
    const qint64 minimum = 16 * qint64(QFontMetricsF(font()).horizontalAdvance(QLatin1Char('0')) * 64);
    const qint64 width = qMax(minimum, qint64(w * 64));
    fTabWidth = qint64(tabStopDistance() * 64);
    if (width == fWrapWidth)
        return;
    fWrapWidth = width;
    // Cut the rows anew once the width has settled.
    if (document()->characterCount() > 1)
        fRewrapTimer.start();
}

void TRichEditEx::wheelEvent(QWheelEvent* e)
{
    // One line per notch, ten with Shift; the standard handling (pixel
    // scrolling, Ctrl zoom) does not run.
    int delta = e->angleDelta().y();
    if (delta == 0)
        delta = e->angleDelta().x();
    e->accept();
    if (delta == 0)
        return;
    fiWheelRest += delta;
    const int notches = fiWheelRest / 120;
    if (notches == 0)
        return;
    fiWheelRest -= notches * 120;
    const int step = (e->modifiers() & Qt::ShiftModifier) ? 10 : 1;
    QScrollBar* sb = verticalScrollBar();
    sb->setValue(sb->value() - notches * step);
}

// ---- rows -------------------------------------------------------------

int TRichEditEx::StyleOf(const QTextCharFormat& aFormat)
{
    return (aFormat.fontWeight() >= QFont::Bold ? 1 : 0) | (aFormat.fontItalic() ? 2 : 0);
}

void TRichEditEx::FillAdvances(int aStyle)
{
    // Each character measured between two letters in one layout, as the
    // view will draw it; the line breaks and the tab never count here.
    QFont f = font();
    f.setBold(aStyle & 1);
    f.setItalic(aStyle & 2);
    QString probe;
    probe.reserve(513);
    for (int c = 0; c < 256; ++c) {
        probe += QLatin1Char('x');
        probe += c == '\r' || c == '\n' || c == '\t' ? QChar(u'x') : QChar(c);
    }
    probe += QLatin1Char('x');
    QTextLayout tl(probe, f);
    tl.beginLayout();
    QTextLine line = tl.createLine();
    line.setLineWidth(1e9);
    tl.endLayout();
    for (int c = 0; c < 256; ++c) {
        const int at = 2 * c + 1;
        fAdvance[aStyle][c] = qMax(0, qRound((line.cursorToX(at + 1) - line.cursorToX(at)) * 64));
    }
}

int TRichEditEx::MeasureAdvance(char16_t u, int aStyle)
{
    if (u < 256) {
        FillAdvances(aStyle);
        return fAdvance[aStyle][u];
    }
    auto it = fAdvanceWide[aStyle].constFind(u);
    if (it != fAdvanceWide[aStyle].constEnd())
        return *it;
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
    fAdvanceWide[aStyle].insert(u, w);
    return w;
}

inline void TRichEditEx::FeedChar(TRowState& s, char16_t u, int i, int aStyle, qint64 aWidth)
{
    if (IsBlank(u)) {
        // Blanks may hang over the edge; a tab counts a full tab stop.
        if (s.RowChars >= cMaxRowChars) {
            fCuts.push_back({i, 0, true, false});
            s = TRowState{i};
        }
        s.RowX += u == u'\t' ? fTabWidth : Advance(u, aStyle);
        ++s.RowChars;
        s.PendingBlank = true;
        return;
    }
    if (s.PendingBlank) {
        s.HasBreak = true;
        s.BreakAt = i;
        s.BreakX = s.RowX;
        s.PendingBlank = false;
    }
    const int w = Advance(u, aStyle);
    if ((s.RowX + w > aWidth || s.RowChars >= cMaxRowChars) && s.RowChars > 0) {
        if (s.HasBreak && s.BreakAt > s.RowStart) {
            // After the last blanks, as a wrapped line breaks.
            fCuts.push_back({s.BreakAt, 0, true, false});
            s.RowX -= s.BreakX;
            s.RowChars = i - s.BreakAt;
            s.RowStart = s.BreakAt;
        } else {
            fCuts.push_back({i, 0, true, false});
            s.RowX = 0;
            s.RowChars = 0;
            s.RowStart = i;
        }
        s.HasBreak = false;
    }
    s.RowX += w;
    ++s.RowChars;
}

void TRichEditEx::ResetRowState()
{
    fRow = TRowState{};
    fiLastRowLen = 0;
    fiLastBlockRows = 1;
    fbLastCR = false;
    fbRowStateValid = true;
}

void TRichEditEx::SyncRowState()
{
    // The rows were cut anew, or the text changed: take the row from the
    // end of the last block. A CR the text ended with still pairs with an
    // LF that comes next, unless someone else changed the text.
    const bool lastCR = fbLastCR;
    ResetRowState();
    fbLastCR = lastCR;
    fCuts.clear();
    const QTextBlock last = document()->lastBlock();
    const QString t = last.text();
    const int rowStart = int(t.lastIndexOf(QChar(cRowSep))) + 1;
    const QStringView row = QStringView(t).mid(rowStart);
    int i = 0;
    FeedText(fRow, row, KeyAt(last.position() + rowStart), i, fWrapWidth);
    fiLastRowLen = int(row.size());
    fiLastBlockRows = 1 + RowBreaks(t);
    fCuts.clear();
}

void TRichEditEx::FeedText(TRowState& s, QStringView aText, qint64 aKey, int& i, qint64 aWidth)
{
    const int n = int(aText.size());
    auto run = RunAt(aKey);
    int j = 0;
    while (j < n) {
        int style = 0;
        std::vector<TFormatRun>::const_iterator next;
        if (run == fRuns.end()) {
            next = fRuns.begin();
        } else {
            style = fFormatStyles[run->Format];
            next = run + 1;
        }
        const int end = next == fRuns.end() ? n : int(qBound(qint64(j), qint64(next->Key - aKey), qint64(n)));
        for (; j < end; ++j)
            FeedChar(s, aText[j].unicode(), i++, style, aWidth);
        run = next;
    }
}

void TRichEditEx::AppendText(const QString& aText, const QTextCharFormat& aFormat)
{
    if (aText.isEmpty())
        return;
    ++fiAppendCount;
    const int format = FormatIndex(aFormat);
    if (fPendingRuns.empty() || fPendingRuns.back().Format != format)
        fPendingRuns.push_back({int(fPending.size()), format});
    fPending += aText;
    if (fiBatchDepth > 0) {
        fbBatchWrote = true;
        return;
    }
    Flush();
}

int TRichEditEx::CharacterCount() const
{
    // Asked once a run: in a batch only this control changes the text.
    return (fiBatchDepth > 0 ? fiBatchDocChars : document()->characterCount()) + int(fPending.size());
}

void TRichEditEx::Flush()
{
    if (fPending.isEmpty())
        return;
    if (!fbRowStateValid)
        SyncRowState();

    // Positions count from the start of the pending text; the row may have
    // started in the text already there (negative positions).
    const int rowLen = fiLastRowLen;
    TRowState s = fRow;
    s.RowStart -= rowLen;
    s.BreakAt -= rowLen;
    fCuts.clear();

    const int n = int(fPending.size());
    const QChar* p = fPending.constData();
    int i = 0;
    int lastStart = -rowLen;   // where the last row starts
    if (fbLastCR && p[0] == u'\n') {
        // The LF of a CR LF pair split between two writes.
        fCuts.push_back({0, 1, false, true});
        i = 1;
        s = TRowState{1};
        lastStart = 1;
    }
    bool lastCR = false;
    size_t run = 0;
    int style = 0;
    int nextRunAt = 0;
    for (; i < n; ++i) {
        while (i >= nextRunAt) {
            if (run < fPendingRuns.size()) {
                style = fFormatStyles[fPendingRuns[run].Format];
                ++run;
            }
            nextRunAt = run < fPendingRuns.size() ? fPendingRuns[run].At : n;
        }
        const char16_t u = p[i].unicode();
        if (u == u'\r' || IsLineBreakChar(u)) {
            int len = 1;
            if (u == u'\r') {
                if (i + 1 < n && p[i + 1] == u'\n')
                    len = 2;
                else
                    lastCR = i + 1 == n;
            }
            fCuts.push_back({i, len, false, false});
            i += len - 1;
            s = TRowState{i + 1};
            lastStart = i + 1;
            continue;
        }
        const size_t cuts = fCuts.size();
        FeedChar(s, u, i, style, fWrapWidth);
        if (fCuts.size() != cuts)
            lastStart = fCuts.back().At;
    }

    // Where the formats change: characters a line break replaces are not
    // text of the document.
    const qint64 startKey = EndKey();
    {
        qint64 removed = 0;
        size_t k = 0;
        for (const TPendingRun& r : fPendingRuns) {
            for (; k < fCuts.size() && fCuts[k].At + fCuts[k].Len <= r.At; ++k)
                if (!fCuts[k].Soft)
                    removed += fCuts[k].Len;
            // A run may start between the CR and the LF of a pair.
            const qint64 inside = k < fCuts.size() && !fCuts[k].Soft && fCuts[k].At < r.At ? r.At - fCuts[k].At : 0;
            AddRun(startKey + r.At - removed - inside, r.Format);
        }
    }

    // A row separator per soft cut while the block has room, else a
    // paragraph separator; then one insertion. The blocks get their rows
    // in the same edit, before the layout hears of it.
    QTextDocument* doc = document();
    fbOwnEdit = true;
    fEnd.beginEditBlock();
    QTextBlock last = doc->lastBlock();
    int rows = fiLastBlockRows;
    size_t first = 0;
    if (!fCuts.empty() && fCuts[0].At < 0) {
        // The row is cut inside the text already there.
        QTextCursor c(doc);
        c.setPosition(doc->characterCount() - 1 + fCuts[0].At);
        if (rows < cRowsPerBlock) {
            c.insertText(QString(QChar(cRowSep)), fPlainFormat);
            ++rows;
        } else {
            SetRows(last, rows);
            c.insertBlock();
            last = c.block();
            SetBlock(last, startKey + fCuts[0].At, 1, true);
            rows = 1;
        }
        first = 1;
    }
    fOut.resize(0);   // keeps its capacity
    fOut.reserve(n + int(fCuts.size()) + 1);
    fNewBlocks.clear();
    int lastRows = 0;
    auto endBlock = [&] {
        if (fNewBlocks.empty())
            lastRows = rows;
        else
            fNewBlocks.back().Rows = rows;
    };
    qint64 key = startKey;
    int from = 0;
    for (size_t k = first; k < fCuts.size(); ++k) {
        const TCut& cut = fCuts[k];
        fOut.append(p + from, cut.At - from);
        key += cut.At - from;
        from = cut.At + cut.Len;
        if (cut.NoBreak)
            continue;
        if (cut.Soft && rows < cRowsPerBlock) {
            fOut.append(QChar(cRowSep));
            ++rows;
            continue;
        }
        endBlock();
        fOut.append(QChar(cParaSep));
        fNewBlocks.push_back({cut.Soft, key, 1});
        rows = 1;
    }
    fOut.append(p + from, n - from);
    endBlock();

    if (!fOut.isEmpty()) {
        // Appends keep it at the end; moving it (even to where it is)
        // costs a layout of the last block.
        const int end = doc->characterCount() - 1;
        if (fEnd.position() != end || fEnd.hasSelection())
            fEnd.setPosition(end);
        fEnd.insertText(fOut, fPlainFormat);
    }
    SetRows(last, lastRows);
    QTextBlock b = last;
    for (const TNewBlock& nb : fNewBlocks) {
        b = b.next();
        SetBlock(b, nb.Key, nb.Rows, nb.Soft);
    }
    if (fiBatchDepth == 0)
        ApplyEndFormats();
    fbOwnEdit = true;
    fEnd.endEditBlock();
    fbOwnEdit = false;

    // Keep the row state relative to the new last row.
    fiLastRowLen = n - lastStart;
    fiLastBlockRows = rows;
    s.RowStart -= lastStart;
    s.BreakAt -= lastStart;
    fRow = s;
    fbLastCR = lastCR;
    fbRowStateValid = true;
    fiBatchDocChars = doc->characterCount();
    fLastEndKey = EndKey();
    fPending.resize(0);
    fPendingRuns.clear();
    FinishWrite();
}

void TRichEditEx::FinishWrite()
{
    if (fiBatchDepth > 0) {
        fbBatchWrote = true;
        return;
    }
    RowsChanged();
    moveCursor(QTextCursor::End);
    ApplyVisibleFormats();
}

void TRichEditEx::RestoreRowCounts()
{
    // A change of width or font lays the document out anew, and the layout
    // then counts one row for every block until it lays it out; a block
    // holds at least the rows its separators make.
    for (QTextBlock b = document()->firstBlock(); b.isValid(); b = b.next()) {
        const TBlockData* d = DataOf(b);
        if (d && b.lineCount() < d->Rows)
            b.setLineCount(d->Rows);
    }
    RowsChanged();
}

void TRichEditEx::RowsChanged()
{
    // The layout announces a new size when the blocks change in number or
    // it lays out a block whose rows changed; rows set with the text or a
    // block that only grew need it told.
    const int lines = document()->lineCount();
    if (lines == fiAnnouncedLines)
        return;
    fiAnnouncedLines = lines;
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    emit layout->documentSizeChanged(layout->documentSize());
}

void TRichEditEx::BeginBatch()
{
    if (fiBatchDepth++ > 0)
        return;
    fbBatchWrote = false;
    fiBatchDocChars = document()->characterCount();
    setUpdatesEnabled(false);
    fEnd.beginEditBlock();
}

void TRichEditEx::EndBatch()
{
    if (fiBatchDepth == 0)
        return;
    if (fiBatchDepth == 1)
        Flush();
    if (--fiBatchDepth > 0)
        return;
    if (fbBatchWrote)
        ApplyEndFormats();
    fbOwnEdit = true;
    fEnd.endEditBlock();
    fbOwnEdit = false;
    RowsChanged();
    if (fbBatchWrote)
        moveCursor(QTextCursor::End);
    setUpdatesEnabled(true);
    ApplyVisibleFormats();
}

int TRichEditEx::RemoveHead(int aPos)
{
    Flush();
    QTextDocument* doc = document();
    aPos = qBound(0, aPos, doc->characterCount() - 1);
    if (aPos == 0)
        return 0;
    // Rows before the one holding aPos go; a row cut inside stays as the first.
    const QTextBlock cutBlock = doc->findBlock(aPos);
    const int rows = RowOf(aPos);
    const int rowsLeft = cutBlock.firstLineNumber() + BlockRows(cutBlock) - rows;
    const qint64 cutKey = KeyAt(aPos);
    const bool inLastBlock = cutBlock == doc->lastBlock();
    QTextCursor c(doc);
    fbOwnEdit = true;
    c.beginEditBlock();
    c.setPosition(aPos, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    // The first row left starts the text, whatever it continued.
    SetBlock(doc->firstBlock(), cutKey, rowsLeft, false);
    c.endEditBlock();
    fbOwnEdit = false;
    // The keys of the text left stay; the runs before it go.
    fKeyBase = cutKey;
    fiBatchDocChars = doc->characterCount();
    fLastEndKey = EndKey();
    const auto keep = RunAt(fKeyBase);
    if (keep != fRuns.end())
        fRuns.erase(fRuns.cbegin(), keep);
    if (inLastBlock)
        fbRowStateValid = false;
    if (fiBatchDepth > 0) {
        fbBatchWrote = true;
    } else {
        RowsChanged();
        ApplyVisibleFormats();
    }
    return rows;
}

void TRichEditEx::Rewrap()
{
    if (fiBatchDepth > 0) {
        fRewrapTimer.start();
        return;
    }
    QTextDocument* doc = document();
    const qint64 width = fWrapWidth;

    // Keep the first visible row, the caret and the selection where they
    // were in the text, a caret at the end at the end.
    const QTextCursor caret = textCursor();
    const bool atEnd = caret.atEnd() && !caret.hasSelection();
    const int topPlain = atEnd ? 0 : ToPlainPos(RowPosition(verticalScrollBar()->value()));
    const int anchorPlain = atEnd ? 0 : ToPlainPos(caret.anchor());
    const int caretPlain = atEnd ? 0 : ToPlainPos(caret.position());

    QTextCursor c(doc);
    bool began = false;
    QString line;
    std::vector<int> oldCuts;
    fbOwnEdit = true;
    // From the last line to the first, so that edits leave earlier positions.
    QTextBlock lineEnd = doc->lastBlock();
    while (lineEnd.isValid()) {
        QTextBlock lineStart = lineEnd;
        while (IsSoftRow(lineStart) && lineStart.previous().isValid())
            lineStart = lineStart.previous();

        // The text of the line, where its rows are cut now and where they
        // should be.
        line.resize(0);
        oldCuts.clear();
        for (QTextBlock b = lineStart;; b = b.next()) {
            if (b != lineStart)
                oldCuts.push_back(int(line.size()));
            const QString t = b.text();
            qsizetype from = 0;
            for (qsizetype k = t.indexOf(QChar(cRowSep)); k >= 0; k = t.indexOf(QChar(cRowSep), from)) {
                line.append(QStringView(t).mid(from, k - from));
                oldCuts.push_back(int(line.size()));
                from = k + 1;
            }
            line.append(QStringView(t).mid(from));
            if (b == lineEnd)
                break;
        }
        const qint64 key = BlockKey(lineStart);
        fCuts.clear();
        TRowState s;
        int i = 0;
        FeedText(s, line, key, i, width);
        bool same = oldCuts.size() == fCuts.size();
        for (size_t k = 0; same && k < oldCuts.size(); ++k)
            same = oldCuts[k] == fCuts[k].At;

        const QTextBlock prev = lineStart.previous();
        if (!same) {
            if (!began) {
                c.beginEditBlock();
                began = true;
            }
            // The line written anew, its blocks given their keys and rows.
            fOut.resize(0);
            fNewBlocks.clear();
            fNewBlocks.push_back({false, key, 1});
            int from = 0;
            for (const TCut& cut : fCuts) {
                fOut.append(line.constData() + from, cut.At - from);
                from = cut.At;
                if (fNewBlocks.back().Rows < cRowsPerBlock) {
                    fOut.append(QChar(cRowSep));
                    ++fNewBlocks.back().Rows;
                } else {
                    fOut.append(QChar(cParaSep));
                    fNewBlocks.push_back({true, key + cut.At, 1});
                }
            }
            fOut.append(line.constData() + from, line.size() - from);
            const int start = lineStart.position();
            c.setPosition(start);
            c.setPosition(lineEnd.position() + lineEnd.length() - 1, QTextCursor::KeepAnchor);
            c.insertText(fOut, fPlainFormat);
            QTextBlock b = doc->findBlock(start);
            for (size_t k = 0; k < fNewBlocks.size(); ++k, b = b.next())
                SetBlock(b, fNewBlocks[k].Key, fNewBlocks[k].Rows, fNewBlocks[k].Soft);
        }
        lineEnd = prev;
    }
    if (began)
        c.endEditBlock();
    fbOwnEdit = false;
    fCuts.clear();
    fbRowStateValid = false;
    RestoreRowCounts();

    if (began) {
        if (atEnd) {
            moveCursor(QTextCursor::End);
        } else {
            QTextCursor moved(doc);
            moved.setPosition(DocPos(anchorPlain, true));
            moved.setPosition(DocPos(caretPlain, true), QTextCursor::KeepAnchor);
            if (moved.anchor() != textCursor().anchor() || moved.position() != textCursor().position())
                setTextCursor(moved);
            verticalScrollBar()->setValue(RowOf(DocPos(topPlain, true)));
        }
    }
    ApplyVisibleFormats();
}

// ---- formats ----------------------------------------------------------

int TRichEditEx::FormatIndex(const QTextCharFormat& aFormat)
{
    // Data alternates between a few formats; the table only grows.
    if (fFormats[fiLastFormat] == aFormat)
        return fiLastFormat;
    for (size_t k = 0; k < fFormats.size(); ++k) {
        if (fFormats[k] == aFormat) {
            fiLastFormat = int(k);
            return fiLastFormat;
        }
    }
    fFormats.push_back(aFormat);
    fFormatStyles.push_back(StyleOf(aFormat));
    fiLastFormat = int(fFormats.size()) - 1;
    return fiLastFormat;
}

void TRichEditEx::KeysChanged(int aFrom, int aAdded)
{
    // This control's own edits set the keys themselves.
    if (fbOwnEdit)
        return;
    // Someone typed or pasted into the text: the blocks from the edit on
    // get their keys anew from the blocks before, the formats after the
    // edit move with their text, and the text put in takes the format
    // before it.
    const QTextDocument* doc = document();
    const int at = qBound(0, aFrom, doc->characterCount() - 1);
    const QTextBlock first = doc->findBlock(at);
    const QTextBlock before = first.previous();
    qint64 key = before.isValid() ? BlockKey(before) + TextChars(before) : fKeyBase;
    const qint64 from = key + (at - first.position()) - RowBreaks(first.text().left(at - first.position()));
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        TBlockData* d = MakeData(b);
        d->Key = key;
        const QString t = b.text();
        const int breaks = RowBreaks(t);
        key += t.size() - breaks;
        // A block split off holds the rows of its separators.
        d->Rows = breaks + 1;
        if (b.lineCount() <= breaks)
            b.setLineCount(d->Rows);
    }
    const qint64 endKey = key;
    const int end = qBound(at, aFrom + aAdded, doc->characterCount() - 1);
    qint64 added = 0;
    if (end > at) {
        QTextCursor c(const_cast<QTextDocument*>(doc));
        c.setPosition(at);
        c.setPosition(end, QTextCursor::KeepAnchor);
        const QString put = c.selectedText();
        added = put.size() - put.count(QChar(cRowSep)) - put.count(QChar(cParaSep));
    }
    const qint64 delta = endKey - fLastEndKey;
    const qint64 removed = added - delta;
    fLastEndKey = endKey;
    fbRowStateValid = false;
    fbLastCR = false;
    // A change of format only (or a text replaced by one as long) leaves
    // the formats where they are.
    if (delta == 0)
        return;
    std::vector<TFormatRun> runs;
    runs.swap(fRuns);
    fRuns.reserve(runs.size());
    for (const TFormatRun& r : runs) {
        qint64 k = r.Key;
        if (k >= from && !(k == fKeyBase && from == fKeyBase))
            k = k < from + removed ? from + added : k + delta;
        AddRun(k, r.Format);
    }
}

qint64 TRichEditEx::BlockKey(const QTextBlock& aBlock) const
{
    // A block this control did not make follows the text of those before.
    qint64 chars = 0;
    for (QTextBlock b = aBlock; b.isValid(); b = b.previous()) {
        if (b != aBlock)
            chars += TextChars(b);
        const TBlockData* d = DataOf(b);
        if (d && d->Key >= 0)
            return d->Key + chars;
    }
    return fKeyBase + chars;
}

qint64 TRichEditEx::EndKey() const
{
    const QTextBlock last = document()->lastBlock();
    return BlockKey(last) + TextChars(last);
}

int TRichEditEx::RowOf(int aDocPos) const
{
    const QTextBlock b = document()->findBlock(aDocPos);
    return b.firstLineNumber() + RowBreaks(b.text().left(aDocPos - b.position()));
}

qint64 TRichEditEx::KeyAt(int aDocPos) const
{
    const QTextBlock b = document()->findBlock(aDocPos);
    if (!b.isValid())
        return EndKey();
    const int offset = aDocPos - b.position();
    return BlockKey(b) + offset - RowBreaks(b.text().left(offset));
}

void TRichEditEx::SetRows(QTextBlock aBlock, int aRows)
{
    MakeData(aBlock)->Rows = aRows;
    aBlock.setLineCount(aRows);
}

void TRichEditEx::SetBlock(QTextBlock aBlock, qint64 aKey, int aRows, bool aSoft)
{
    MakeData(aBlock)->Key = aKey;
    SetRows(aBlock, aRows);
    aBlock.setUserState(aSoft ? cSoftRow : -1);
}

std::vector<TRichEditEx::TFormatRun>::const_iterator TRichEditEx::RunAt(qint64 aKey) const
{
    auto it = std::upper_bound(fRuns.begin(), fRuns.end(), aKey,
                               [](qint64 k, const TFormatRun& r) { return k < r.Key; });
    return it == fRuns.begin() ? fRuns.end() : it - 1;
}

void TRichEditEx::AddRun(qint64 aKey, int aFormat)
{
    if (!fRuns.empty() && fRuns.back().Key >= aKey) {
        // The run before holds no text: it takes the new format.
        fRuns.back().Format = aFormat;
        if (fRuns.size() >= 2 && fRuns[fRuns.size() - 2].Format == aFormat)
            fRuns.pop_back();
        return;
    }
    const int last = fRuns.empty() ? 0 : fRuns.back().Format;
    if (last != aFormat)
        fRuns.push_back({aKey, aFormat});
}

QList<QTextLayout::FormatRange> TRichEditEx::FormatRanges(const QTextBlock& aBlock) const
{
    QList<QTextLayout::FormatRange> ranges;
    const QString text = aBlock.text();
    // Where the row separators are, and the position of the text character k.
    std::vector<int> breaks;
    for (int i = 0; i < text.size(); ++i)
        if (text[i] == cRowSep)
            breaks.push_back(i);
    auto posOf = [&breaks](qint64 k) {
        qint64 p = k;
        for (int b : breaks) {
            if (b > p)
                break;
            ++p;
        }
        return int(p);
    };
    const qint64 key = BlockKey(aBlock);
    const qint64 len = text.size() - qint64(breaks.size());
    auto run = RunAt(key);
    if (run == fRuns.end())
        run = fRuns.begin();
    for (; run != fRuns.end() && run->Key < key + len; ++run) {
        if (run->Format == 0)
            continue;
        const qint64 from = qMax(run->Key, key);
        const qint64 to = run + 1 == fRuns.end() ? key + len : qMin(run[1].Key, key + len);
        if (to <= from)
            continue;
        QTextLayout::FormatRange r;
        r.start = posOf(from - key);
        r.length = posOf(to - 1 - key) + 1 - r.start;
        r.format = fFormats[run->Format];
        ranges.append(r);
    }
    return ranges;
}

std::vector<TRichEditEx::TTextRun> TRichEditEx::TextRuns(const QTextBlock& aBlock) const
{
    std::vector<TTextRun> runs;
    const QString text = aBlock.text();
    auto add = [&](qsizetype aFrom, qsizetype aLen, const QTextCharFormat& aFormat) {
        QString t = WithoutRowBreaks(text.mid(aFrom, aLen));
        if (!t.isEmpty())
            runs.push_back({std::move(t), aFormat});
    };
    int at = 0;
    for (const QTextLayout::FormatRange& r : FormatRanges(aBlock)) {
        if (r.start > at)
            add(at, r.start - at, fPlainFormat);
        add(r.start, r.length, r.format);
        at = r.start + r.length;
    }
    if (at < text.size())
        add(at, text.size() - at, fPlainFormat);
    return runs;
}

QTextCharFormat TRichEditEx::FormatAt(int aDocPos) const
{
    if (!document()->findBlock(aDocPos).isValid())
        return fPlainFormat;
    const auto run = RunAt(KeyAt(aDocPos));
    return run == fRuns.end() ? fPlainFormat : fFormats[run->Format];
}

bool TRichEditEx::ApplyFormats(const QTextBlock& aBlock)
{
    const qint64 key = BlockKey(aBlock);
    const int len = aBlock.length() - 1;
    QTextLayout* layout = aBlock.layout();
    TBlockData* done = MakeData(aBlock);
    if (done->FmtKey == key && done->FmtLen == len && done->Gen == fiFormatGen
        && done->HasFormats == !layout->formats().isEmpty())
        return false;
    const QList<QTextLayout::FormatRange> ranges = FormatRanges(aBlock);
    if (!ranges.isEmpty() || !layout->formats().isEmpty() || done->Gen >= 0)
        layout->setFormats(ranges);
    done->FmtKey = key;
    done->FmtLen = len;
    done->Gen = fiFormatGen;
    done->HasFormats = !ranges.isEmpty();
    return true;
}

void TRichEditEx::ApplyVisibleFormats()
{
    if (fiBatchDepth > 0 || !isVisible())
        return;
    // Rows in view and a little more; a row left out here still gets its
    // formats before it is painted.
    ApplyFormatsFrom(firstVisibleBlock(), GetVisibleLineCount() + 2, true);
}

void TRichEditEx::ApplyEndFormats()
{
    // A write ends with the end of the text in view. Its last rows get
    // their formats before the layout hears of the write, so that it lays
    // them out once.
    if (!isVisible())
        return;
    const int rows = GetVisibleLineCount() + 2;
    QTextBlock first = document()->lastBlock();
    for (int n = first.lineCount(); n < rows && first.previous().isValid(); n += first.lineCount())
        first = first.previous();
    ApplyFormatsFrom(first, rows + cRowsPerBlock, false);
}

void TRichEditEx::ApplyFormatsFrom(const QTextBlock& aFirst, int aRows, bool aAnnounce)
{
    int from = -1;
    int to = -1;
    for (QTextBlock b = aFirst; b.isValid() && aRows > 0; b = b.next()) {
        aRows -= qMax(1, b.lineCount());
        if (ApplyFormats(b)) {
            if (from < 0)
                from = b.position();
            to = b.position() + b.length();
        }
    }
    // The layout learns of the changed rows at once, not at the next edit,
    // which would lay out everything from here to the end again. In an
    // edit, the changed layouts join the change it announces at its end.
    if (from >= 0 && aAnnounce) {
        fbOwnEdit = true;
        document()->markContentsDirty(from, to - from);
        fbOwnEdit = false;
    }
}

// ---- plain text -------------------------------------------------------

bool TRichEditEx::IsSoftRow(const QTextBlock& aBlock) { return aBlock.userState() == cSoftRow; }

QString TRichEditEx::PlainText() const
{
    QString s;
    s.reserve(document()->characterCount());
    for (QTextBlock b = document()->firstBlock(); b.isValid(); b = b.next()) {
        if (b != document()->firstBlock() && !IsSoftRow(b))
            s += QLatin1Char('\n');
        s += WithoutRowBreaks(b.text());
    }
    return s;
}

int TRichEditEx::ToPlainPos(int aDocPos) const
{
    // Row breaks before the position: separators in the blocks and the
    // ends of the blocks before soft rows.
    int breaks = 0;
    const QTextBlock first = document()->firstBlock();
    for (QTextBlock b = first; b.isValid() && b.position() <= aDocPos; b = b.next()) {
        if (b != first && IsSoftRow(b))
            ++breaks;
        const int offset = aDocPos - b.position();
        if (offset < b.length()) {
            breaks += RowBreaks(b.text().left(offset));
            break;
        }
        const TBlockData* d = DataOf(b);
        breaks += d ? d->Rows - 1 : RowBreaks(b.text());
    }
    return aDocPos - breaks;
}

int TRichEditEx::DocPos(int aPlainPos, bool aAfterBreaks) const
{
    const QTextBlock first = document()->firstBlock();
    int plain = 0;   // plain position of the start of b
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        const QString t = b.text();
        const int chars = int(t.size()) - RowBreaks(t);
        const QTextBlock next = b.next();
        const bool cutAtEnd = next.isValid() && IsSoftRow(next);
        if (aPlainPos < plain + chars || (aPlainPos == plain + chars && !(aAfterBreaks && cutAtEnd)) || !next.isValid()) {
            int offset = 0;
            for (int p = plain; offset < t.size(); ++offset) {
                if (t[offset] == cRowSep) {
                    if (p == aPlainPos && !aAfterBreaks)
                        break;
                    continue;
                }
                if (p == aPlainPos)
                    break;
                ++p;
            }
            return b.position() + offset;
        }
        plain += chars + (cutAtEnd ? 0 : 1);
    }
    return 0;
}

QString TRichEditEx::SelText() const
{
    const QTextCursor c = textCursor();
    if (!c.hasSelection())
        return QString();
    const QString plain = PlainText();
    const int from = ToPlainPos(c.selectionStart());
    const int to = ToPlainPos(c.selectionEnd());
    return plain.mid(from, to - from);
}

QMimeData* TRichEditEx::createMimeDataFromSelection() const
{
    auto* data = new QMimeData;
    data->setText(SelText());
    return data;
}
