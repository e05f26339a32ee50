#include "views/RichEditEx.h"

#include "core/Guarded.h"

#include <QFontMetrics>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <algorithm>
#include <QTextLayout>
#include <QWheelEvent>
#include <qdrawutil.h>

namespace {

constexpr char16_t cParaSep = 0x2029;
// A label ends this far left of the gutter's right edge.
constexpr int cGutterLabelRight = 6;
// The frame's edge on the left, which a label must not cover.
constexpr int cGutterFrame = 1;

inline bool IsLineBreakChar(char16_t c)
{
    return c == u'\n' || c == 0x2028 || c == cParaSep || c == 0xFDD0 || c == 0xFDD1;
}

inline bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// What a row's layout was given: the formats of the text from Key, Len
// characters long. A row cut or grown since no longer matches.
class TRowFormats : public QTextBlockUserData {
public:
    qint64 Key = -1;
    int Len = -1;
    int Gen = -1;
    bool HasFormats = false;
};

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
            [this](int aFrom, int aRemoved, int aAdded) { KeysChanged(aFrom, aRemoved, aAdded); });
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

int TRichEditEx::LineCount() const { return document()->blockCount(); }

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
    const qint64 largest = qint64(FiLineCountOffset) + document()->blockCount() + 1;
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

    QTextBlock block = firstVisibleBlock();
    const int first = block.isValid() ? block.blockNumber() : 0;
    const int lineCount = document()->blockCount();
    const int last = GutterLastLine(first, GetVisibleLineCount(), lineCount);
    const QPointF offset = contentOffset();
    qreal y = 0;
    for (int i = first; i <= last; ++i) {
        if (block.isValid()) {
            y = blockBoundingGeometry(block).translated(offset).top();
            block = block.next();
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
    if (!fbOwnEdit)
        fbRowStateValid = false;
    const int n = document()->blockCount();
    if (n != fiOldLineCount) {
        fiOldLineCount = n;
        UpdateGutterWidth();
        fGutter->update();
    }
}

void TRichEditEx::resizeEvent(QResizeEvent* e)
{
    QPlainTextEdit::resizeEvent(e);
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
    fiLastBlockLen = 0;
    fbLastCR = false;
    fbRowStateValid = true;
}

void TRichEditEx::SyncRowState()
{
    // The text was changed by someone else: take the row from the last block.
    ResetRowState();
    fCuts.clear();
    const QTextBlock last = document()->lastBlock();
    int i = 0;
    FeedBlock(fRow, last, BlockKey(last), i, fWrapWidth);
    fiLastBlockLen = last.length() - 1;
    fCuts.clear();
}

void TRichEditEx::FeedBlock(TRowState& s, const QTextBlock& aBlock, qint64 aKey, int& i, qint64 aWidth)
{
    const QString t = aBlock.text();
    const int n = int(t.size());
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
            FeedChar(s, t[j].unicode(), i++, style, aWidth);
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
    // started in the last block already (negative positions).
    const int blockLen = fiLastBlockLen;
    TRowState s = fRow;
    s.RowStart -= blockLen;
    s.BreakAt -= blockLen;
    fCuts.clear();

    const int n = int(fPending.size());
    const QChar* p = fPending.constData();
    int i = 0;
    int lastStart = -blockLen;   // where the last block starts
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

    // One paragraph separator per cut, then one insertion.
    fbOwnEdit = true;
    size_t first = 0;
    if (!fCuts.empty() && fCuts[0].At < 0) {
        // The row is cut inside the text already there.
        QTextCursor c(document());
        c.setPosition(document()->lastBlock().position() + blockLen + fCuts[0].At);
        c.insertBlock();
        c.block().setUserState(cSoftRow);
        first = 1;
    }
    fOut.resize(0);   // keeps its capacity
    fOut.reserve(n + int(fCuts.size()) + 1);
    fSepSoft.clear();
    int from = 0;
    for (size_t k = first; k < fCuts.size(); ++k) {
        const TCut& cut = fCuts[k];
        fOut.append(p + from, cut.At - from);
        if (!cut.NoBreak) {
            fOut.append(QChar(cParaSep));
            fSepSoft.push_back(cut.Soft);
        }
        from = cut.At + cut.Len;
    }
    fOut.append(p + from, n - from);

    if (!fOut.isEmpty()) {
        // Appends keep it at the end; moving it (even to where it is)
        // costs a layout of the last block.
        const int end = document()->characterCount() - 1;
        if (fEnd.position() != end || fEnd.hasSelection())
            fEnd.setPosition(end);
        QTextBlock b;
        if (!fSepSoft.empty())
            b = fEnd.block();
        fEnd.insertText(fOut, fPlainFormat);
        for (bool soft : fSepSoft) {
            b = b.next();
            b.setUserState(soft ? cSoftRow : -1);
        }
    }
    fbOwnEdit = false;

    // Keep the row state relative to the new last block.
    fiLastBlockLen = n - lastStart;
    s.RowStart -= lastStart;
    s.BreakAt -= lastStart;
    fRow = s;
    fbLastCR = lastCR;
    fbRowStateValid = true;
    fiBatchDocChars = document()->characterCount();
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
    moveCursor(QTextCursor::End);
    ApplyVisibleFormats();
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
    fbOwnEdit = true;
    fEnd.endEditBlock();
    fbOwnEdit = false;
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
    // Lines before the one holding aPos go; a line cut inside stays as the first.
    const QTextBlock cutBlock = doc->findBlock(aPos);
    const int lines = cutBlock.blockNumber();
    const bool inLastBlock = cutBlock == doc->lastBlock();
    QTextCursor c(doc);
    c.setPosition(aPos, QTextCursor::KeepAnchor);
    fbOwnEdit = true;
    c.removeSelectedText();
    // The first row left starts the text, whatever it continued.
    doc->firstBlock().setUserState(-1);
    fbOwnEdit = false;
    // The keys of the text left stay; the runs before it go.
    fKeyBase += aPos - lines;
    fiBatchDocChars = doc->characterCount();
    fLastEndKey = EndKey();
    auto keep = std::upper_bound(fRuns.begin(), fRuns.end(), fKeyBase,
                                 [](qint64 aKey, const TFormatRun& r) { return aKey < r.Key; });
    if (keep != fRuns.begin())
        fRuns.erase(fRuns.begin(), keep - 1);
    if (inLastBlock)
        fbRowStateValid = false;
    if (fiBatchDepth > 0)
        fbBatchWrote = true;
    else
        ApplyVisibleFormats();
    return lines;
}

void TRichEditEx::Rewrap()
{
    if (fiBatchDepth > 0) {
        fRewrapTimer.start();
        return;
    }
    QTextDocument* doc = document();
    const qint64 width = fWrapWidth;

    // Keep the first visible row and a caret at the end where they were.
    const bool atEnd = textCursor().atEnd() && !textCursor().hasSelection();
    QTextCursor anchor(doc);
    anchor.setPosition(firstVisibleBlock().position());

    QTextCursor c(doc);
    bool began = false;
    std::vector<int> oldCuts;
    fbOwnEdit = true;
    // From the last line to the first, so that edits leave earlier positions.
    QTextBlock lineEnd = doc->lastBlock();
    while (lineEnd.isValid()) {
        QTextBlock lineStart = lineEnd;
        while (IsSoftRow(lineStart) && lineStart.previous().isValid())
            lineStart = lineStart.previous();

        // Where the rows of this line are cut now and where they should be.
        oldCuts.clear();
        fCuts.clear();
        TRowState s;
        int i = 0;
        qint64 key = BlockKey(lineStart);
        for (QTextBlock b = lineStart;; b = b.next()) {
            if (b != lineStart)
                oldCuts.push_back(i);
            FeedBlock(s, b, key, i, width);
            key += b.length() - 1;
            if (b == lineEnd)
                break;
        }
        bool same = oldCuts.size() == fCuts.size();
        for (size_t k = 0; same && k < oldCuts.size(); ++k)
            same = oldCuts[k] == fCuts[k].At;

        const QTextBlock prev = lineStart.previous();
        if (!same) {
            if (!began) {
                c.beginEditBlock();
                began = true;
            }
            const int start = lineStart.position();
            // Join the rows, then cut them anew, each from the end.
            for (size_t k = oldCuts.size(); k-- > 0;) {
                c.setPosition(start + oldCuts[k] + int(k));
                c.deleteChar();
            }
            for (size_t k = fCuts.size(); k-- > 0;) {
                c.setPosition(start + fCuts[k].At);
                c.insertBlock();
            }
            QTextBlock b = doc->findBlock(start);
            b.setUserState(-1);
            for (size_t k = 0; k < fCuts.size(); ++k) {
                b = b.next();
                b.setUserState(cSoftRow);
            }
        }
        lineEnd = prev;
    }
    if (began)
        c.endEditBlock();
    fbOwnEdit = false;
    fCuts.clear();
    fbRowStateValid = false;

    if (began) {
        if (atEnd) {
            moveCursor(QTextCursor::End);
        } else {
            verticalScrollBar()->setValue(anchor.block().firstLineNumber());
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

void TRichEditEx::KeysChanged(int aFrom, int aRemoved, int aAdded)
{
    const qint64 endKey = EndKey();
    if (fbOwnEdit) {
        fLastEndKey = endKey;
        return;
    }
    // Someone typed or pasted into the text: the formats after the edit
    // move with their text, and the text put in takes the format before it.
    const QTextDocument* doc = document();
    const int at = qBound(0, aFrom, doc->characterCount() - 1);
    const QTextBlock first = doc->findBlock(at);
    const qint64 from = BlockKey(first) + (at - first.position());
    const int end = qBound(at, aFrom + aAdded, doc->characterCount() - 1);
    const qint64 added = (end - at) - (doc->findBlock(end).blockNumber() - first.blockNumber());
    const qint64 delta = endKey - fLastEndKey;
    const qint64 removed = added - delta;
    Q_UNUSED(aRemoved);
    fLastEndKey = endKey;
    // A change of format only (or a text replaced by one as long) leaves
    // the formats where they are.
    if (delta == 0)
        return;
    std::vector<TFormatRun> runs;
    runs.reserve(fRuns.size());
    for (const TFormatRun& r : fRuns) {
        qint64 key = r.Key;
        if (key >= from && !(key == fKeyBase && from == fKeyBase))
            key = key < from + removed ? from + added : key + delta;
        if (!runs.empty() && runs.back().Key >= key)
            runs.back().Format = r.Format;   // the run before lost all its text
        else
            runs.push_back({key, r.Format});
        if (runs.size() >= 2 && runs[runs.size() - 2].Format == runs.back().Format)
            runs.pop_back();
    }
    fRuns.swap(runs);
}

qint64 TRichEditEx::BlockKey(const QTextBlock& aBlock) const
{
    // Every block before it ends in one separator that is not text.
    return fKeyBase + aBlock.position() - aBlock.blockNumber();
}

qint64 TRichEditEx::EndKey() const
{
    const QTextDocument* doc = document();
    return fKeyBase + (doc->characterCount() - 1) - (doc->blockCount() - 1);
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
    const qint64 key = BlockKey(aBlock);
    const qint64 len = aBlock.length() - 1;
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
        r.start = int(from - key);
        r.length = int(to - from);
        r.format = fFormats[run->Format];
        ranges.append(r);
    }
    return ranges;
}

std::vector<TRichEditEx::TTextRun> TRichEditEx::TextRuns(const QTextBlock& aBlock) const
{
    std::vector<TTextRun> runs;
    const QString text = aBlock.text();
    int at = 0;
    for (const QTextLayout::FormatRange& r : FormatRanges(aBlock)) {
        if (r.start > at)
            runs.push_back({text.mid(at, r.start - at), fPlainFormat});
        runs.push_back({text.mid(r.start, r.length), r.format});
        at = r.start + r.length;
    }
    if (at < text.size())
        runs.push_back({text.mid(at), fPlainFormat});
    return runs;
}

QTextCharFormat TRichEditEx::FormatAt(int aDocPos) const
{
    const QTextBlock b = document()->findBlock(aDocPos);
    if (!b.isValid())
        return fPlainFormat;
    const auto run = RunAt(BlockKey(b) + (aDocPos - b.position()));
    return run == fRuns.end() ? fPlainFormat : fFormats[run->Format];
}

bool TRichEditEx::ApplyFormats(const QTextBlock& aBlock)
{
    const qint64 key = BlockKey(aBlock);
    const int len = aBlock.length() - 1;
    QTextLayout* layout = aBlock.layout();
    auto* done = static_cast<TRowFormats*>(aBlock.userData());
    if (done && done->Key == key && done->Len == len && done->Gen == fiFormatGen
        && done->HasFormats == !layout->formats().isEmpty())
        return false;
    const QList<QTextLayout::FormatRange> ranges = FormatRanges(aBlock);
    if (ranges.isEmpty() && layout->formats().isEmpty() && !done) {
        // Nothing to give and nothing to take back.
    } else {
        layout->setFormats(ranges);
    }
    if (!done) {
        done = new TRowFormats;
        QTextBlock(aBlock).setUserData(done);
    }
    done->Key = key;
    done->Len = len;
    done->Gen = fiFormatGen;
    done->HasFormats = !ranges.isEmpty();
    return true;
}

void TRichEditEx::ApplyVisibleFormats()
{
    if (fiBatchDepth > 0 || !isVisible())
        return;
    // Each row is one line of the view; a row left out here still gets its
    // formats before it is painted.
    int rows = GetVisibleLineCount() + 2;
    int from = -1;
    int to = -1;
    for (QTextBlock b = firstVisibleBlock(); b.isValid() && rows-- > 0; b = b.next()) {
        if (ApplyFormats(b)) {
            if (from < 0)
                from = b.position();
            to = b.position() + b.length();
        }
    }
    // The layout learns of the changed rows at once, not at the next edit,
    // which would lay out everything from here to the end again.
    if (from >= 0) {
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
        s += b.text();
    }
    return s;
}

int TRichEditEx::ToPlainPos(int aDocPos) const
{
    int soft = 0;
    for (QTextBlock b = document()->firstBlock().next(); b.isValid() && b.position() <= aDocPos; b = b.next())
        if (IsSoftRow(b))
            ++soft;
    return aDocPos - soft;
}

int TRichEditEx::ToDocPos(int aPlainPos) const
{
    // Each soft row adds one separator that the plain text does not have.
    int soft = 0;
    for (QTextBlock b = document()->firstBlock().next(); b.isValid(); b = b.next()) {
        if (!IsSoftRow(b))
            continue;
        if (b.position() - soft - 1 >= aPlainPos)
            break;
        ++soft;
    }
    return aPlainPos + soft;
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
