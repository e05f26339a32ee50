#pragma once
// The text area of the monitor windows: a scroll area that shows the text
// of a TMonitorTextStore and paints only the rows in sight, with a
// line-number gutter on its left that widens when the numbers need it, a
// line-number offset that survives the trimming of old lines, and wheel
// scrolling by whole lines.
//
// A "line" of this control - what the gutter numbers, LineCount() counts
// and the monitor's trimming cuts - is a row of the view: the store cuts
// every line where the view would wrap it, again when the width changes.
// Row breaks are not text: positions, PlainText(), SelText() and copying
// know only the characters and the line breaks ("\n").
//
// The caret and the selection are positions in the text; typed and pasted
// text enters the store at the caret.
#include "views/MonitorTextStore.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QHash>
#include <QRawFont>
#include <QString>
#include <QTimer>
#include <array>
#include <functional>
#include <optional>
#include <vector>

enum TGutterType { gtLine, gt3DFrame };

// The label of line aLineIndex (0 = the first line of the text) in the
// gutter: its number counted from the first line ever shown when that is a
// multiple of 5 or the line is the first one, else a middle dot.
QString GutterLabel(int aLineIndex, int aLineCountOffset);
// The last line index the gutter labels when aFirst is the first visible
// line: while the text fits, one more than the lines it has.
int GutterLastLine(int aFirst, int aVisible, int aLineCount);

class TRichEditEx;
// The background colour of the current selection of aRichEdit.
void SetSelBgColor(TRichEditEx* aRichEdit, const QColor& aColor);
void ResetSelBgColor(TRichEditEx* aRichEdit);
bool IsSelBgColorAuto(TRichEditEx* aRichEdit);

class TRichEditEx : public QAbstractScrollArea {
    Q_OBJECT

public:
    static constexpr int cMaxRowChars = TMonitorTextStore::cMaxRowChars;
    // Room between the text and the edges of the text area.
    static constexpr int cMargin = 4;

    explicit TRichEditEx(QWidget* aOwner);
    ~TRichEditEx() override;

    // Clears the text and the line-number offset.
    virtual void Clear();
    // Room for aChars characters, taken from the system as it is filled.
    void Reserve(int aChars) { fStore.Reserve(aChars); }
    // The text and its rows.
    const TMonitorTextStore& Store() const { return fStore; }

    // The narrowest the gutter gets; it grows when the largest line number
    // it may show would not fit whole.
    quint16 GutterSize() const { return FwGutterSize; }
    void SetGutterSize(quint16 aValue);
    // The width the gutter has now.
    int GutterWidth() const { return fiGutterWidth; }
    TGutterType GutterType() const { return FGutterType; }
    void SetGutterType(TGutterType aValue);
    QColor GutterFontColor() const { return FGutterFontColor; }
    void SetGutterFontColor(const QColor& aValue);
    // Lines removed from the top since the last Clear.
    int LineCountOffset() const { return FiLineCountOffset; }
    void SetLineCountOffset(int aValue);

    // Rows of the font's line height that fit the text area.
    int GetVisibleLineCount() const;
    // Rows of the text.
    int LineCount() const { return fStore.RowCount(); }
    // Position where row aRow (0 = the first) starts.
    int RowPosition(int aRow) const { return fStore.RowStart(qBound(0, aRow, LineCount() - 1)); }
    // The row that holds aPos (a position where a row is cut starts the
    // next), and its column there; and back.
    int RowOf(int aPos) const { return fStore.RowOf(aPos); }
    int ColumnOf(int aPos) const { return aPos - fStore.RowStart(fStore.RowOf(aPos)); }
    int PositionAt(int aRow, int aColumn) const;
    // The row continues the line of the row before.
    bool IsSoftRow(int aRow) const { return fStore.IsSoftRow(aRow); }
    // The first row in view, and where row aRow is drawn in the viewport.
    int TopRow() const;
    int RowY(int aRow) const;

    // A batch of appends: no repainting until EndBatch, which moves the
    // caret to the end of the text and scrolls it into view. Batches nest;
    // the outermost pair counts.
    void BeginBatch();
    void EndBatch();
    bool InBatch() const { return fiBatchDepth > 0; }
    // Appends aText in aFormat at the end. A CR LF pair is one line break,
    // also when a write ends between them. Outside a batch the caret moves
    // to the end at once.
    void AppendText(const QString& aText, const TMonitorTextFormat& aFormat);
    // The same with the index of a format (see FormatIndex).
    void AppendText(QStringView aText, int aFormatIndex);
    // Texts of several formats in one write (see TMonitorTextStore::AppendRuns).
    void AppendRuns(QStringView aText, std::span<const TMonitorTextRun> aRuns);
    // The index of aFormat in the view's table of formats; it stays valid.
    int FormatIndex(const TMonitorTextFormat& aFormat) { return fStore.FormatIndex(aFormat); }
    // Characters of the text, a line break counting one, and one more (the
    // end of the text).
    int CharacterCount() const { return fStore.Length() + 1; }
    // Number of writes AppendText and AppendRuns have taken since construction.
    int AppendCount() const { return fiAppendCount; }
    // Deletes the text before aPos; returns the number of whole rows
    // removed. The line-number offset is left to the caller.
    int RemoveHead(int aPos);

    // The format of the character at aPos.
    TMonitorTextFormat FormatAt(int aPos) const { return fStore.Format(fStore.FormatAt(aPos)); }
    // The text of [aFrom, aTo) in runs of one format each.
    struct TTextRun {
        QString Text;
        TMonitorTextFormat Format;
    };
    std::vector<TTextRun> TextRuns(int aFrom, int aTo) const;

    // The text, line breaks as "\n"; of all and of [aFrom, aTo).
    QString PlainText() const { return fStore.Text(0, fStore.Length()); }
    QString PlainText(int aFrom, int aTo) const { return fStore.Text(aFrom, aTo); }
    // Caret and selection: the selection runs from the anchor to the caret.
    int CaretPosition() const { return fiCaret; }
    int AnchorPosition() const { return fiAnchor; }
    int SelectionStart() const { return qMin(fiCaret, fiAnchor); }
    int SelectionEnd() const { return qMax(fiCaret, fiAnchor); }
    bool HasSelection() const { return fiCaret != fiAnchor; }
    QString SelText() const { return PlainText(SelectionStart(), SelectionEnd()); }
    // Selects from aAnchor to aCaret and scrolls the caret into view.
    void Select(int aAnchor, int aCaret);
    void SetCaretPosition(int aPos) { Select(aPos, aPos); }
    // Text at the caret, in place of the selection: in the input format
    // when one is set, else in the format of the text before it; or in
    // aFormat.
    void InsertText(const QString& aText);
    void InsertText(const QString& aText, const TMonitorTextFormat& aFormat);
    // The format of the text the user puts in (typed, pasted, dropped,
    // composed); none: that of the text before it.
    void SetInputFormat(const std::optional<TMonitorTextFormat>& aFormat) { fInputFormat = aFormat; }
    const std::optional<TMonitorTextFormat>& InputFormat() const { return fInputFormat; }
    // Changes the formats of the selection.
    void ChangeSelectionFormat(const std::function<TMonitorTextFormat(const TMonitorTextFormat&)>& aChange);
    // Width of the caret in pixels.
    int CaretWidth() const { return fiCaretWidth; }
    void SetCaretWidth(int aWidth);
    // Where the caret is drawn, in viewport coordinates.
    QRect CaretRect() const;
    // The text position under aPoint of the viewport.
    int PositionAtPoint(const QPoint& aPoint) const;

    // Cuts every line into rows for the present width (done by itself when
    // the width changes), keeping the top row in view.
    void Rewrap();

public slots:
    // The edit commands: the main window's Cut, Copy and Paste reach the
    // focused control by these names. Copy leaves the row breaks out.
    void cut();
    void copy();
    void paste();
    void selectAll();

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery aQuery) const override;
    bool focusNextPrevChild(bool aNext) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    friend class TGutter;

    void UpdateEditRect();
    // Widens the gutter to the digits of the largest line number; aReset
    // measures anew (after Clear or a change of font or minimum).
    void UpdateGutterWidth(bool aReset = false);
    void PaintGutter(QWidget* aGutter);
    void UpdateScrollRange();
    // The font's widths and glyphs, and the width of a row.
    void UpdateMetrics();
    void UpdateWrapWidth();
    qint64 WrapWidth() const;
    // New widths: rows cut anew, the top row, caret and selection kept.
    void ApplyMetrics(const TMonitorRowMetrics& aMetrics);
    // x of each character of row aRow from the text's left edge, and the
    // end; in pixels.
    void RowXs(int aRow, std::vector<qreal>& aXs) const;
    qreal Advance(char16_t u, int aStyle) const;
    quint32 Glyph(char16_t u, int aStyle) const;
    void PaintRow(QPainter& p, int aRow, int aY, std::vector<qreal>& aXs);
    // After the text changed: scroll range, gutter, repaint.
    void TextChanged();
    // After an append: the caret goes to the end, at once or at the end of the batch.
    void Appended();
    void EnsureCaretVisible();
    void MoveCaret(int aPos, bool aKeepAnchor);
    // Position on row aRow nearest to x (pixels from the text's left edge).
    int PositionOnRow(int aRow, qreal aX) const;
    void ResetBlink();
    int WordStart(int aPos) const;
    int WordEnd(int aPos) const;

    TMonitorTextStore fStore;

    quint16 FwGutterSize = 46;
    TGutterType FGutterType = gt3DFrame;
    QColor FGutterFontColor;
    int FiLineCountOffset = 0;
    int fiGutterWidth = 46;
    int fiGutterDigits = 0;
    QWidget* fGutter = nullptr;

    int fiBatchDepth = 0;
    bool fbBatchWrote = false;
    int fiAppendCount = 0;
    int fiWheelRest = 0;

    // The character the top row is kept on while the rows are cut anew.
    int fiTopPos = -1;
    int fiCaret = 0;
    int fiAnchor = 0;
    int fiCaretWidth = 1;
    std::optional<TMonitorTextFormat> fInputFormat;
    bool fbCaretOn = false;
    QTimer fBlink;
    qreal fCaretX = -1;         // column kept by up and down
    QTimer fDragScroll;
    QPoint fDragPoint;
    bool fbDragging = false;
    // A press inside the selection may start dragging its text out.
    bool fbMayDragText = false;
    QPoint fPressPoint;

    // The selection as the X11 primary selection, where there is one.
    void OfferSelection();
    void DragSelectedText();

    // Font: row height, ascent, widths (1/64 pixels) and glyphs per style
    // (bold | italic << 1) of the characters below 256.
    int fiRowHeight = 16;
    int fiAscent = 12;
    std::array<QRawFont, 4> fRawFonts;
    std::array<std::array<quint32, 256>, 4> fGlyphs{};
    mutable std::array<QHash<char16_t, int>, 4> fWideAdvance;
    mutable std::array<QHash<char16_t, quint32>, 4> fWideGlyph;
    qint64 fiWrapWidth = 0;
};
