#pragma once
// The text area of the monitor windows: a plain text edit (undo off) with a
// line-number gutter on its left that widens when the numbers need it, a
// line-number offset that survives the trimming of old lines, and wheel
// scrolling by whole lines.
//
// Lines. A monitor often receives a long stream without line breaks (the hex
// monitor always does). One giant text block would be laid out again on
// every append, so the control cuts every line into rows itself, where the
// view would wrap anyway (after blanks, else anywhere, and at most
// cMaxRowChars characters), so the text looks like one wrapped line. A
// "line" of this control - what the gutter numbers, LineCount() counts and
// the monitor's trimming cuts - is therefore a row of the view, as the
// display lines of a rich edit are. When the width of the view changes,
// the rows are cut again.
//
// Each block costs the document and its layout a fixed amount of work, so
// a block holds up to cRowsPerBlock rows of one line, separated by line
// separators (U+2028) in its text. A line break starts a new block; a line
// with more rows goes on in a block marked as a soft row (its block user
// state is cSoftRow). Every block this control makes is given its line
// count at once, so the scroll range and the row numbers are right before
// anything is laid out.
//
// Row breaks (the separators and the ends of soft row blocks) are not
// text: PlainText(), SelText(), copying and the plain positions leave them
// out. Code that searches or reads the text uses those, never
// toPlainText() or QTextDocument::find().
//
// Formats. A busy monitor changes colour or style every few characters, and
// each change of format costs the document a fragment and an insertion of
// its own. So the document holds the text alone, in one format, and the
// control keeps the formats beside it: a list of the points where the
// format changes, counted in characters of text (row breaks do not count,
// so cutting rows anew leaves the list alone). A block gets its formats as
// additional formats of its layout when it is about to be seen; FormatAt()
// and FormatRanges() read them. A batch writes all its texts in one
// insertion when it ends.
#include <QColor>
#include <QHash>
#include <QPlainTextEdit>
#include <QString>
#include <QTextCharFormat>
#include <QTextLayout>
#include <QTimer>
#include <array>
#include <vector>

class QTextBlock;

enum TGutterType { gtLine, gt3DFrame };

// The label of line aLineIndex (0 = the first line of the text) in the
// gutter: its number counted from the first line ever shown when that is a
// multiple of 5 or the line is the first one, else a middle dot.
QString GutterLabel(int aLineIndex, int aLineCountOffset);
// The last line index the gutter labels when aFirst is the first visible
// line: while the text fits, one more than the lines it has.
int GutterLastLine(int aFirst, int aVisible, int aLineCount);

// The background colour of the current selection of aRichEdit.
void SetSelBgColor(QPlainTextEdit* aRichEdit, const QColor& aColor);
void ResetSelBgColor(QPlainTextEdit* aRichEdit);
bool IsSelBgColorAuto(QPlainTextEdit* aRichEdit);

class TRichEditEx : public QPlainTextEdit {
    Q_OBJECT

public:
    // Block user state of a row that continues the line of the block before.
    static constexpr int cSoftRow = 1;
    // No row holds more characters than this, whatever their width.
    static constexpr int cMaxRowChars = 4096;
    // Rows of one line a block holds at most.
    static constexpr int cRowsPerBlock = 32;

    explicit TRichEditEx(QWidget* aOwner);
    ~TRichEditEx() override;

    // Clears the text and the line-number offset.
    virtual void Clear();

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
    int LineCount() const;
    // Document position where row aRow (0 = the first) starts.
    int RowPosition(int aRow) const { return RowPosition(document(), aRow); }
    static int RowPosition(const QTextDocument* aDoc, int aRow);
    // Rows aBlock holds.
    static int BlockRows(const QTextBlock& aBlock);

    // A batch of appends: no repainting until EndBatch, which writes the
    // texts of the batch in one insertion, moves the caret to the end of the
    // text and scrolls it into view. Batches nest; the outermost pair counts.
    void BeginBatch();
    void EndBatch();
    // Appends aText in aFormat at the end, cut into rows. A CR LF pair is
    // one line break, also when a write ends between them. Outside a batch
    // the text is written and the caret moves to the end at once; in a
    // batch it waits for EndBatch or Flush.
    void AppendText(const QString& aText, const QTextCharFormat& aFormat);
    // Writes the texts a batch holds back now.
    void Flush();
    // Characters of the document, the final paragraph end included, and of
    // the texts a batch holds back.
    int CharacterCount() const;
    // Number of texts AppendText has taken since construction.
    int AppendCount() const { return fiAppendCount; }
    // Deletes the text before document position aPos; returns the number of
    // whole rows removed. The line-number offset is left to the caller.
    // Texts held back are written first.
    int RemoveHead(int aPos);

    // The format of the character at document position aDocPos.
    QTextCharFormat FormatAt(int aDocPos) const;
    // The formats of the characters of aBlock, positions from its start;
    // the plain format is left out.
    QList<QTextLayout::FormatRange> FormatRanges(const QTextBlock& aBlock) const;
    // The text of aBlock in runs of one format each, the plain one too.
    struct TTextRun {
        QString Text;
        QTextCharFormat Format;
    };
    std::vector<TTextRun> TextRuns(const QTextBlock& aBlock) const;

    // The text without soft row breaks, line breaks as "\n".
    QString PlainText() const;
    // The selection as PlainText() gives it.
    QString SelText() const;
    // Position in PlainText() of a document position, and back (a position
    // where a row is cut is the end of the row before).
    int ToPlainPos(int aDocPos) const;
    int ToDocPos(int aPlainPos) const { return DocPos(aPlainPos, false); }
    static bool IsSoftRow(const QTextBlock& aBlock);

    // Cuts every line into rows for the present width (done by itself a
    // moment after the width changed).
    void Rewrap();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    friend class TGutter;
    // The state of the row being filled at the end of the text. Offsets
    // count from the start of the last row; widths are in 1/64 pixels.
    struct TRowState {
        int RowStart = 0;       // where the row starts
        int RowChars = 0;       // characters in the row
        qint64 RowX = 0;        // width of the row so far, blanks included
        bool HasBreak = false;  // the row may be cut at BreakAt (after blanks)
        int BreakAt = 0;
        qint64 BreakX = 0;      // width of the row before BreakAt
        bool PendingBlank = false;
    };
    // A cut in a text being written: a soft row break before At, or a line
    // break replacing Len characters at At (Len 1 with NoBreak: a dropped LF).
    struct TCut {
        int At;
        int Len;
        bool Soft;
        bool NoBreak;
    };

    // From Key on (a count of text characters since Clear, row breaks left
    // out) the text has format Format of fFormats.
    struct TFormatRun {
        qint64 Key;
        int Format;
    };
    // A text held back: from At in fPending on, format Format.
    struct TPendingRun {
        int At;
        int Format;
    };

    int FormatIndex(const QTextCharFormat& aFormat);
    // Key of the first character of aBlock, and of the end of the text.
    qint64 BlockKey(const QTextBlock& aBlock) const;
    qint64 EndKey() const;
    // Key of the character at document position aDocPos.
    qint64 KeyAt(int aDocPos) const;
    // The row that holds document position aDocPos.
    int RowOf(int aDocPos) const;
    // Gives aBlock its key, rows and kind.
    static void SetBlock(QTextBlock aBlock, qint64 aKey, int aRows, bool aSoft);
    static void SetRows(QTextBlock aBlock, int aRows);
    // The run that holds the character at aKey (fRuns.end() before the first).
    std::vector<TFormatRun>::const_iterator RunAt(qint64 aKey) const;
    void AddRun(qint64 aKey, int aFormat);
    // An edit not made by this control moves the formats with the text.
    void KeysChanged(int aFrom, int aAdded);
    // Gives aBlock's layout its formats unless it has them; true when set.
    bool ApplyFormats(const QTextBlock& aBlock);
    // The rows in view get their formats.
    void ApplyVisibleFormats();
    // The rows at the end get theirs, in the edit that wrote them.
    void ApplyEndFormats();
    void ApplyFormatsFrom(const QTextBlock& aFirst, int aRows, bool aAnnounce);

    // aAfterBreaks: a position where a row is cut is the start of the next.
    int DocPos(int aPlainPos, bool aAfterBreaks) const;

    void UpdateEditRect();
    // Widens the gutter to the digits of the largest line number; aReset
    // measures anew (after Clear or a change of font or minimum).
    void UpdateGutterWidth(bool aReset = false);
    void PaintGutter(QWidget* aGutter);
    void ContentsChanged();
    void UpdateWrapWidth();

    // Row cutting.
    // Width of character u in 1/64 pixels.
    int Advance(char16_t u, int aStyle)
    {
        if (u < 256) {
            const int w = fAdvance[aStyle][u];
            if (w >= 0)
                return w;
        }
        return MeasureAdvance(u, aStyle);
    }
    int MeasureAdvance(char16_t u, int aStyle);
    void FillAdvances(int aStyle);
    static int StyleOf(const QTextCharFormat& aFormat);
    // Feeds one character at position i; appends to fCuts when a row ends.
    void FeedChar(TRowState& s, char16_t u, int i, int aStyle, qint64 aWidth);
    // Feeds aText (no row breaks), whose first character has key aKey,
    // from position i on.
    void FeedText(TRowState& s, QStringView aText, qint64 aKey, int& i, qint64 aWidth);
    void SyncRowState();
    void ResetRowState();
    void FinishWrite();
    // Tells the view of rows that changed in number without its layout
    // announcing it.
    void RowsChanged();
    void RestoreRowCounts();

    quint16 FwGutterSize = 46;
    TGutterType FGutterType = gt3DFrame;
    QColor FGutterFontColor;
    int FiLineCountOffset = 0;
    int fiOldLineCount = 0;
    int fiAnnouncedLines = 1;     // rows the view last heard of
    int fiGutterWidth = 46;
    int fiGutterDigits = 0;

    QWidget* fGutter = nullptr;
    QTextCursor fEnd;             // private cursor for appends
    int fiBatchDepth = 0;
    int fiBatchDocChars = 0;      // the document's characters while a batch is open
    bool fbBatchWrote = false;
    int fiAppendCount = 0;
    bool fbOwnEdit = false;
    bool fbRowStateValid = false;
    TRowState fRow;
    int fiLastRowLen = 0;         // characters in the last row
    int fiLastBlockRows = 1;      // rows in the last block
    bool fbLastCR = false;        // the last write ended with a lone CR
    qint64 fWrapWidth = 0;        // room for a row, 1/64 pixels
    qint64 fTabWidth = 0;         // a tab counts a full tab stop
    std::vector<TCut> fCuts;
    // Blocks a write makes: soft or not, key, rows.
    struct TNewBlock {
        bool Soft;
        qint64 Key;
        int Rows;
    };
    std::vector<TNewBlock> fNewBlocks;
    QString fOut;
    QTimer fRewrapTimer;
    int fiWheelRest = 0;

    // Formats: the table (index 0 the plain format), the style of each, the
    // last one found, where they change, and the characters cut from the
    // head since Clear. fiFormatGen changes when keys start anew.
    std::vector<QTextCharFormat> fFormats;
    std::vector<int> fFormatStyles;
    int fiLastFormat = 0;
    std::vector<TFormatRun> fRuns;
    qint64 fKeyBase = 0;
    qint64 fLastEndKey = 0;       // EndKey() after the last edit
    int fiFormatGen = 0;
    QTextCharFormat fPlainFormat;
    // Texts of the batch not written yet.
    QString fPending;
    std::vector<TPendingRun> fPendingRuns;

    std::array<std::array<int, 256>, 4> fAdvance;
    std::array<QHash<char16_t, int>, 4> fAdvanceWide;
};
