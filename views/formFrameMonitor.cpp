/*
 * Turns a project's frame definition and the port's byte stream into the frame monitor window.
 * ApplyDefinition hands one parsed definition to the command, receive and transmit frames, builds
 * the grid's columns from the command frame's caption row and sizes them from sample rows. Only a
 * successful ApplyDefinition sets fbDefined, and without it Data drops everything. Data feeds each
 * received or sent byte of a pass to its direction's frame; the direction's pane gathers hex text,
 * and each row a frame yields waits in fPendingRows. At the end of the pass the panes are flushed
 * and the pending rows go to the model in one append. Column widths and panel heights are kept in
 * the settings at 96 pixels per inch and scaled to the screen on load.
 */
#include "views/formFrameMonitor.h"

#include "core/AnsiCodec.h"
#include "core/CommaSeparatedValue.h"
#include "core/DataUtils.h"
#include "core/Dialogs.h"
#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/Guarded.h"
#include "core/IniFileIo.h"
#include "core/MsgExceptions.h"
#include "core/PixelSizes.h"
#include "core/PortDataItems.h"
#include "core/Settings.h"
#include "core/StrUtilsEx.h"
#include "core/TextRules.h"
#include "decode/FrameMonitorFrames.h"
#include "widgets/KivAction.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTableView>
#include <QTextCursor>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const char* const cCaption = "Frame Monitor";
const char* const cConfigTitle = "Load frame configuration";
const char* const cConfigFilter = "Trovik frame config files (*.zfc)|*.zfc|";
// Written as the only line of a pane whose frame reported a buffer overflow before its next byte
// was added.
const char* const cOverflowLine = "Cleared by buffer overflow";
// ReadAutoResponse matches only lines that start with exactly this text, so leading blanks or
// another case do not count.
const char* const cAutoResponder = "AutoResponder(";

// Column widths and panel heights are stored at 96 pixels per inch.
constexpr int cDefaultColWidth = 64;
// Each stored column width takes this many characters of the settings string, so column i reads
// characters 5*i to 5*i+4: "0006400120" gives 64 for column 0 and 120 for column 1.
constexpr int cColWidthDigits = 5;
// The largest number that fits in cColWidthDigits digits, so a saved width never spills into the
// next column's characters.
constexpr int cMaxStoredColWidth = 99999;
// The delay ReadAutoResponse gives when its line has fewer than three values.
constexpr int cDefaultAutoRspDelay = 100;

// The design heights of the panels and their least heights.
constexpr int cBufferHeight = 97;
constexpr int cTxBufferHeight = 47;
constexpr int cDetailHeight = 41;
constexpr int cMinBufferMonitor = 44;
constexpr int cMinTxRxBuffer = 20;
constexpr int cMinDetail = 20;
// Only a floor: the rows and the header take the font's height plus 2 or 4 when that is larger.
constexpr int cRowHeight = 18;
// The text of a cell lies this far right of and below its corner.
constexpr int cCellTextOffset = 2;
// A cell's text needs this much beside it: its offset, a pixel at its end
// and the grid line.
constexpr int cCellTextSpace = cCellTextOffset + 2;

// The panels in the window's splitters: the main one, then the buffer one.
constexpr int spiBuffer = 0;
// Also the index of the splitter handle above the grid, which splitterMoved reports when that
// handle moves.
constexpr int spiGrid = 1;
constexpr int spiDetail = 2;
constexpr int spiTxBuffer = 0;
// The handle with this index lies between the Tx and Rx panels.
constexpr int spiRxBuffer = 1;

// A selected cell's background: sky blue.
const QColor cSelectedCellColor(0xA6, 0xCA, 0xF0);

// The undo stack is off because text is only ever appended or replaced by code and would otherwise
// pile up history; a null aHint leaves the tooltip unset.
QPlainTextEdit* MakeMemo(QWidget* aParent, const char* aName, const char* aHint)
{
    auto* memo = new QPlainTextEdit(aParent);
    memo->setObjectName(QString::fromLatin1(aName));
    memo->setReadOnly(true);
    memo->setUndoRedoEnabled(false);
    memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (aHint)
        memo->setToolTip(QString::fromLatin1(aHint));
    return memo;
}

// A panel holding one control that fills it.
QWidget* MakePanel(QWidget* aParent, const char* aName, QWidget* aContent = nullptr)
{
    // No margins or spacing, so aContent covers the whole panel; aContent is reparented into the
    // panel before it joins the layout.
    auto* panel = new QWidget(aParent);
    panel->setObjectName(QString::fromLatin1(aName));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (aContent) {
        aContent->setParent(panel);
        layout->addWidget(aContent);
    }
    return panel;
}

// A colour that does not convert to a valid QColor leaves the memo's palette as it was.
void SetTextColor(QPlainTextEdit* aMemo, TColor aColor)
{
    const QColor c = TColorToQColor(aColor);
    if (!c.isValid())
        return;
    QPalette pal = aMemo->palette();
    pal.setColor(QPalette::Text, c);
    aMemo->setPalette(pal);
}

// aText's width in aMetrics with every digit as wide as the widest one:
// values change and the time runs.
int ValueTextWidth(const QString& aText, const QFontMetrics& aMetrics)
{
    // Finds the digit with the largest advance, keeping '0' on ties.
    QChar widest = QLatin1Char('0');
    for (char16_t digit = u'1'; digit <= u'9'; ++digit)
        if (aMetrics.horizontalAdvance(QChar(digit)) > aMetrics.horizontalAdvance(widest))
            widest = QChar(digit);
    // Only digits are replaced: with '4' as the widest, "12.5 s" is measured as "44.4 s", so the
    // width stays the same whichever digits the value shows.
    QString text = aText;
    for (QChar& c : text)
        if (c.isDigit())
            c = widest;
    return aMetrics.horizontalAdvance(text);
}

// Drops aRows' oldest rows while there are more than cMaxFrameRows or
// their aBytes exceed aBudget.
void DropOldestRows(std::deque<TFrameRow>& aRows, qint64& aBytes, qint64 aBudget)
{
    // Both limits are checked on every step. A single row larger than aBudget is dropped too, so
    // the deque can end empty; aBytes stays the sum of what is left.
    while (!aRows.empty() && (aRows.size() > size_t(cMaxFrameRows) || aBytes > aBudget)) {
        aBytes -= aRows.front().Bytes();
        aRows.pop_front();
    }
}

} // namespace

// --- auto responder -----------------------------------------------------------

TAutoResponse ReadAutoResponse(const QStringList& aLines)
{
    // The default has Delay 0, which means the auto responder is off when no line matches.
    TAutoResponse r;
    for (const QString& line : aLines) {
        if (!line.startsWith(QLatin1String(cAutoResponder)))
            continue;
        TCommaSeparatedValue csv;
        csv.SetSeparator(QLatin1Char(','));
        csv.SetStringLine(GetEnclosedText(line, QLatin1Char('('), QLatin1Char(')')) + QLatin1Char(','));
        const int n = csv.ValueCount();
        // "AutoResponder(Cmd, Default, 250)" gives caption "Cmd", default command "Default" and
        // delay 250; "AutoResponder(Cmd)" gives delay 100.
        if (n > 0)
            r.FieldCaption = csv.GetStringTrimmed(0);
        if (n > 1)
            r.DefaultCmd = csv.GetStringTrimmed(1);
        r.Delay = n > 2 ? csv.GetInteger(2) : cDefaultAutoRspDelay;
        // Only the first matching line counts.
        break;
    }
    return r;
}

// --- the header ---------------------------------------------------------------

QStringList GridHeader(const TFrameRow& aCaptions)
{
    // Columns come out in cell order: one for the first piece of each cell, then one per further
    // tab-separated piece.
    QStringList r;
    const int n = aCaptions.CellCount();
    for (int i = 0; i < n; ++i) {
        const TFrameCell cell = aCaptions.Cell(i);
        const bool lastCell = i == n - 1;
        // Only the last cell may be empty: it is skipped, while an empty cell anywhere else
        // throws.
        if (cell.IsEmpty()) {
            if (!lastCell)
                throw EMsg(QStringLiteral("A frame field without a format cannot be shown in the grid!"), 0x310100, 0);
            continue;
        }
        // The first piece is the caption as it stands, even when it is empty.
        const QList<QStringView> pieces = cell.Text.split(QLatin1Char('\t'));
        r << pieces.front().toString();
        for (qsizetype p = 1; p < pieces.size(); ++p) {
            const QStringView piece = pieces[p];
            // A short piece is tolerated only as the very last piece of the last cell, where it
            // adds no column.
            if (piece.size() < 3) {
                if (!lastCell || p + 1 < pieces.size())
                    throw EMsg(QStringLiteral("A format caption with a tab cannot be shown in the grid!"), 0x310100, 0);
                continue;
            }
            // The first four characters are cut off as the tag: "HEX:raw" gives "raw", and a piece
            // of three or four characters gives an empty caption.
            r << (piece.size() > 4 ? piece.mid(4).toString() : QString());
        }
    }
    return r;
}

// --- TFrameMonitorModel -------------------------------------------------------

TFrameMonitorModel::TFrameMonitorModel(QObject* aParent)
    : QAbstractTableModel(aParent), fRxColor(Qt::black), fTxColor(Qt::black)
{
}

int TFrameMonitorModel::rowCount(const QModelIndex& aParent) const
{
    // A flat table: a valid parent has no children.
    return aParent.isValid() ? 0 : int(fRowBuffer.size());
}

int TFrameMonitorModel::columnCount(const QModelIndex& aParent) const
{
    return aParent.isValid() ? 0 : int(fHeader.size());
}

QVariant TFrameMonitorModel::data(const QModelIndex& aIndex, int aRole) const
{
    // Rows past the buffer, as a view may ask during a reset, give an empty value.
    if (!aIndex.isValid() || aIndex.row() >= int(fRowBuffer.size()))
        return QVariant();
    const TFrameRow& row = fRowBuffer[size_t(aIndex.row())];
    // Only text and its colour come from the model; the delegate paints the selected background
    // itself.
    switch (aRole) {
    case Qt::DisplayRole:
        return row.Cell(aIndex.column()).Text.toString();
    case Qt::ForegroundRole:
        return CellColor(row, row.Cell(aIndex.column()));
    default:
        return QVariant();
    }
}

QVariant TFrameMonitorModel::headerData(int aSection, Qt::Orientation aOrientation, int aRole) const
{
    // Rows have no captions; the vertical header is hidden anyway.
    if (aOrientation != Qt::Horizontal)
        return QVariant();
    if (aRole == Qt::DisplayRole)
        return fHeader.value(aSection);
    if (aRole == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return QVariant();
}

void TFrameMonitorModel::SetHeader(const QStringList& aCaptions)
{
    // The columns change, so the old rows no longer fit and are dropped together with their byte
    // count.
    beginResetModel();
    fRowBuffer.clear();
    fnRowBytes = 0;
    fHeader = aCaptions;
    endResetModel();
}

void TFrameMonitorModel::ClearHeader()
{
    SetHeader(QStringList());
}

void TFrameMonitorModel::ClearRows()
{
    // Skips the reset when nothing is there, so the view keeps its state.
    if (fRowBuffer.empty())
        return;
    beginResetModel();
    fRowBuffer.clear();
    fnRowBytes = 0;
    endResetModel();
}

void TFrameMonitorModel::AppendRows(std::deque<TFrameRow>& aRows)
{
    // The incoming rows are trimmed first, keeping the newest, so they alone never exceed the row
    // count or the byte budget.
    qint64 incoming = 0;
    for (const TFrameRow& row : aRows)
        incoming += row.Bytes();
    // aRows may end empty here, and then nothing is inserted.
    DropOldestRows(aRows, incoming, fnByteBudget);
    if (aRows.empty())
        return;
    // The oldest kept rows make room for the new ones.
    size_t drop = 0;
    qint64 kept = fnRowBytes;
    // With 9,990 rows stored and 20 arriving, 10 of the oldest are dropped; with 60 MiB stored, 6
    // MiB arriving and a 64 MiB budget, the oldest go until at most 58 MiB remain. The loop may
    // drop every stored row.
    while (drop < fRowBuffer.size() &&
           (fRowBuffer.size() - drop + aRows.size() > size_t(cMaxFrameRows) || kept + incoming > fnByteBudget)) {
        kept -= fRowBuffer[drop].Bytes();
        ++drop;
    }
    if (drop > 0) {
        // The removal is announced before the erase so views drop the rows before they are gone.
        beginRemoveRows(QModelIndex(), 0, int(drop) - 1);
        fRowBuffer.erase(fRowBuffer.begin(), fRowBuffer.begin() + qsizetype(drop));
        fnRowBytes = kept;
        endRemoveRows();
    }
    const int first = int(fRowBuffer.size());
    // At least one row arrives, since an empty aRows returned above, so the range is never
    // inverted.
    beginInsertRows(QModelIndex(), first, first + int(aRows.size()) - 1);
    for (TFrameRow& row : aRows)
        fRowBuffer.push_back(std::move(row));
    fnRowBytes += incoming;
    endInsertRows();
    // The moved-from rows are cleared, so the caller gets an empty deque back and can refill it.
    aRows.clear();
}

void TFrameMonitorModel::SetColors(TColor aRxColor, TColor aTxColor)
{
    const QColor rx = TColorToQColor(aRxColor);
    const QColor tx = TColorToQColor(aTxColor);
    // A colour that does not convert falls back to black.
    fRxColor = rx.isValid() ? rx : QColor(Qt::black);
    fTxColor = tx.isValid() ? tx : QColor(Qt::black);
    // Only the foreground role changes, and only when there are rows to repaint.
    if (!fRowBuffer.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::ForegroundRole});
}

QColor TFrameMonitorModel::CellColor(const TFrameRow& aRow, const TFrameCell& aCell) const
{
    // Any state other than 'v' is shown in red, whatever the direction.
    if (aCell.State != QLatin1Char('v'))
        return TColorToQColor(clRed);
    return aRow.Rx() ? fRxColor : fTxColor;
}

// --- TFrameCellDelegate -------------------------------------------------------

void TFrameCellDelegate::paint(QPainter* aPainter, const QStyleOptionViewItem& aOption,
                               const QModelIndex& aIndex) const
{
    // The state is saved so the pen and the font set here do not leak into the next cell.
    aPainter->save();
    if (aOption.state & QStyle::State_Selected)
        aPainter->fillRect(aOption.rect, cSelectedCellColor);
    const QString text = aIndex.data(Qt::DisplayRole).toString();
    if (!text.isEmpty()) {
        aPainter->setPen(aIndex.data(Qt::ForegroundRole).value<QColor>());
        aPainter->setFont(aOption.font);
        // The text starts 2 pixels in from the left and the top and keeps 1 pixel free on the
        // right; the bottom is not inset.
        const QRect r = aOption.rect.adjusted(cCellTextOffset, cCellTextOffset, -1, 0);
        // A cell too narrow for its text says so.
        aPainter->drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                           aOption.fontMetrics.elidedText(text, Qt::ElideRight, r.width()));
    }
    aPainter->restore();
}

// --- TBufferPane --------------------------------------------------------------

void TBufferPane::EndUpdate()
{
    // An EndUpdate without a matching BeginUpdate is ignored; only the outermost one writes the
    // pane.
    if (fiUpdateDepth > 0 && --fiUpdateDepth == 0)
        Flush();
}

void TBufferPane::Clear()
{
    // Keeps its memory: a pane is emptied with every frame.
    fsPending.truncate(0);
    // Marks the pane for replacement, so even with nothing pending the next Flush empties the
    // shown text.
    fbReplace = true;
    fbAtLineStart = true;
    if (fiUpdateDepth == 0)
        Flush();
}

void TBufferPane::AppendByte(quint8 aByte)
{
    // Bytes follow each other on one line; only AddLine breaks it.
    fsPending += ByteToHexText(aByte);
    fbAtLineStart = false;
    if (fiUpdateDepth == 0)
        Flush();
}

void TBufferPane::AddLine(const QString& aText)
{
    // A message that follows bytes starts on a line of its own: pending "0A1B" plus AddLine("err")
    // becomes "0A1B\nerr\n".
    if (!fbAtLineStart)
        fsPending += QLatin1Char('\n');
    // The copy is needed because replace changes its string; Windows line ends become single line
    // breaks.
    fsPending += QString(aText).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    fsPending += QLatin1Char('\n');
    fbAtLineStart = true;
    if (fiUpdateDepth == 0)
        Flush();
}

void TBufferPane::Flush()
{
    // Without an editor the text stays pending; with nothing new and no clear there is nothing to
    // write.
    if (!fEdit || (!fbReplace && fsPending.isEmpty()))
        return;
    if (fbReplace) {
        fEdit->setPlainText(fsPending);
    } else {
        QTextCursor cursor(fEdit->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(fsPending);
    }
    fsPending.truncate(0);
    // After a replace, later flushes append until the next Clear.
    fbReplace = false;
    // The view follows the newest text.
    fEdit->moveCursor(QTextCursor::End);
    fEdit->ensureCursorVisible();
}

// --- TfrmFrameMonitor ---------------------------------------------------------

TfrmFrameMonitor::TfrmFrameMonitor(QWidget* aOwner)
    : TDockingFormBase(aOwner, QStringLiteral("frmFrameMonitor")),
      FCmdFrame(QLatin1Char('<')),
      fRxFrame(QLatin1Char('>')),
      fTxFrame(QLatin1Char('<')),
      fRx{fRxFrame, fRxPane, {}},
      fTx{fTxFrame, fTxPane, {}}
{
    // The window's design size; its 415-pixel height also sizes the grid panel in CreateControls.
    SetCaption(QString::fromLatin1(cCaption));
    resize(691, 415);
    // The actions come first because the toolbar in CreateControls adds them.
    CreateActions();
    CreateControls();
    // The panes get their editors only after CreateControls has made them; until then Flush keeps
    // text pending.
    fRxPane.SetEdit(tbRxBuffer);
    fTxPane.SetEdit(tbTxBuffer);
    // The command frame has no message event: its messages are dropped.
    fRxFrame.SetOnMsg([this](const QString& aText) { fRxPane.AddLine(aText); });
    fTxFrame.SetOnMsg([this](const QString& aText) { fTxPane.AddLine(aText); });
}

TfrmFrameMonitor::~TfrmFrameMonitor() = default;

TDataFrame& TfrmFrameMonitor::CommandFrame()
{
    return FCmdFrame;
}

TDataFrame& TfrmFrameMonitor::RxCommandFrame()
{
    return fRxFrame;
}

void TfrmFrameMonitor::CreateActions()
{
    // One row per action: the member that holds it, its name, caption, hint and the method it
    // runs.
    const struct {
        TKivAction* TfrmFrameMonitor::*Field;
        const char* Name;
        const char* Caption;
        const char* Hint;
        void (TfrmFrameMonitor::*Execute)();
    } defs[] = {
        {&TfrmFrameMonitor::acFrameResetAll, "acFrameResetAll", "Reset", "Reset all|Reset Rx/Tx buffer and frame list",
         &TfrmFrameMonitor::acFrameResetAllExecute},
        {&TfrmFrameMonitor::acFrameRxBufferReset, "acFrameRxBufferReset", "Reset Rx Buffer", "Reset Rx buffer",
         &TfrmFrameMonitor::acFrameRxBufferResetExecute},
        {&TfrmFrameMonitor::acFrameTxBufferReset, "acFrameTxBufferReset", "Reset Tx Buffer", "Reset Tx buffer",
         &TfrmFrameMonitor::acFrameTxBufferResetExecute},
    };
    for (const auto& d : defs) {
        auto* a = new TKivAction(this, QString::fromLatin1(d.Name));
        a->SetCaption(QString::fromLatin1(d.Caption));
        a->SetHint(QString::fromLatin1(d.Hint));
        // The method is called through the captured pointer to member, so every action runs the
        // method of its own row.
        a->OnExecute = [this, execute = d.Execute](QObject*) { (this->*execute)(); };
        // The new action is stored in the member its row names.
        this->*d.Field = a;
    }
}

void TfrmFrameMonitor::CreateControls()
{
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolBar = new QToolBar(client);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar->setMinimumHeight(24);
    ToolBar->addAction(acFrameResetAll);
    ToolBar->addSeparator();
    ToolBar->addAction(acFrameTxBufferReset);
    ToolBar->addAction(acFrameRxBufferReset);
    const std::pair<QToolButton* TfrmFrameMonitor::*, TKivAction*> buttons[] = {
        {&TfrmFrameMonitor::ToolButton1, acFrameResetAll},
        {&TfrmFrameMonitor::ToolButton2, acFrameTxBufferReset},
        {&TfrmFrameMonitor::ToolButton3, acFrameRxBufferReset},
    };
    // Each button is found from the toolbar by its action; the member holds null when none is a
    // QToolButton.
    for (int i = 0; i < 3; ++i) {
        auto* button = qobject_cast<QToolButton*>(ToolBar->widgetForAction(buttons[i].second));
        if (button)
            button->setObjectName(QStringLiteral("ToolButton%1").arg(i + 1));
        this->*buttons[i].first = button;
    }
    layout->addWidget(ToolBar);

    fMainSplitter = new QSplitter(Qt::Vertical, client);
    fMainSplitter->setObjectName(QStringLiteral("spMain"));
    fMainSplitter->setChildrenCollapsible(false);

    // Made without a parent; MakePanel reparents each memo into its panel.
    tbTxBuffer = MakeMemo(nullptr, "tbTxBuffer", "Tx buffer in hex");
    tbRxBuffer = MakeMemo(nullptr, "tbRxBuffer", "Rx buffer in hex");
    plBuffer = MakePanel(fMainSplitter, "plBuffer");
    fBufferSplitter = new QSplitter(Qt::Vertical, plBuffer);
    fBufferSplitter->setObjectName(QStringLiteral("spBuffer"));
    fBufferSplitter->setChildrenCollapsible(false);
    plBuffer->layout()->addWidget(fBufferSplitter);
    plTxBuffer = MakePanel(fBufferSplitter, "plTxBuffer", tbTxBuffer);
    plRxBuffer = MakePanel(fBufferSplitter, "plRxBuffer", tbRxBuffer);
    fBufferSplitter->addWidget(plTxBuffer);
    fBufferSplitter->addWidget(plRxBuffer);
    fBufferSplitter->setStretchFactor(spiTxBuffer, 0);
    fBufferSplitter->setStretchFactor(spiRxBuffer, 1);
    plTxBuffer->setMinimumHeight(cMinTxRxBuffer);
    plRxBuffer->setMinimumHeight(cMinTxRxBuffer);
    // The splitter's handle at index 1 sits above the Rx panel, between it and the Tx panel.
    spTxRxBuffer = fBufferSplitter->handle(spiRxBuffer);
    spTxRxBuffer->setObjectName(QStringLiteral("spTxRxBuffer"));

    Model = new TFrameMonitorModel(this);
    // Parentless until MakePanel moves it into plFrameMonitor.
    Grid = new QTableView();
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setModel(Model);
    Grid->setItemDelegate(new TFrameCellDelegate(Grid));
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setWordWrap(false);
    Grid->setShowGrid(true);
    Grid->setCornerButtonEnabled(false);
    Grid->verticalHeader()->hide();
    Grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Fixed row heights keep every row as tall as the font needs and no taller.
    Grid->verticalHeader()->setDefaultSectionSize(qMax(cRowHeight, Grid->fontMetrics().height() + 2));
    QHeaderView* columns = Grid->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setHighlightSections(false);
    columns->setSectionsClickable(false);
    columns->setMinimumSectionSize(4);
    columns->setFixedHeight(qMax(cRowHeight, Grid->fontMetrics().height() + 4));
    // The grid stays hidden until a definition applies.
    Grid->hide();
    plFrameMonitor = MakePanel(fMainSplitter, "plFrameMonitor", Grid);
    plFrameMonitor->setToolTip(QStringLiteral("Rx/Tx frame list"));
    // Each move of the current cell, by mouse or by CommitRows, shows that cell in the detail
    // pane.
    connect(Grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& aCurrent) {
                if (aCurrent.isValid())
                    GridSelectCell(aCurrent.column(), aCurrent.row());
            });

    tbDetail = MakeMemo(nullptr, "tbDetail", nullptr);
    plDetail = MakePanel(fMainSplitter, "plDetail", tbDetail);

    fMainSplitter->addWidget(plBuffer);
    fMainSplitter->addWidget(plFrameMonitor);
    fMainSplitter->addWidget(plDetail);
    fMainSplitter->setStretchFactor(spiBuffer, 0);
    fMainSplitter->setStretchFactor(spiGrid, 1);
    fMainSplitter->setStretchFactor(spiDetail, 0);
    plBuffer->setMinimumHeight(cMinBufferMonitor);
    plFrameMonitor->setMinimumHeight(cMinBufferMonitor);
    plDetail->setMinimumHeight(cMinDetail);
    spBufferMonitor = fMainSplitter->handle(spiGrid);
    spBufferMonitor->setObjectName(QStringLiteral("spBufferMonitor"));
    spDetail = fMainSplitter->handle(spiDetail);
    spDetail->setObjectName(QStringLiteral("spDetail"));
    layout->addWidget(fMainSplitter, 1);

    // The grid panel gets what the design height leaves: 415 - 24 - 97 - 41 = 253 pixels.
    fMainSplitter->setSizes({cBufferHeight, 415 - 24 - cBufferHeight - cDetailHeight, cDetailHeight});
    fBufferSplitter->setSizes({cTxBufferHeight, cBufferHeight - cTxBufferHeight});

    // The handle index is 1 for the handle above the grid, so any other index counts as the detail
    // handle.
    connect(fMainSplitter, &QSplitter::splitterMoved, this, [this](int, int aIndex) {
        guarded([&] { aIndex == spiGrid ? spBufferMonitorMoved() : spDetailMoved(); });
    });
    connect(fBufferSplitter, &QSplitter::splitterMoved, this,
            [this](int, int) { guarded([this] { spTxRxBufferMoved(); }); });

    setWidget(client);
    // Focus given to the window goes to the grid.
    setFocusProxy(Grid);
}

// --- definitions ----------------------------------------------------------------

bool TfrmFrameMonitor::ApplyDefinition(const QStringList& aLines)
{
    // Everything from an earlier definition goes first: rows, buffers, the auto responder and the
    // errors already reported.
    Grid->hide();
    acFrameResetAllExecute();
    fAutoRsp = TAutoResponse();
    fbDefined = false;
    fRx.Reported.clear();
    fTx.Reported.clear();

    // Read once for the three frames.
    const TFrameDefinition definition(aLines);
    if (!definition.HasFields()) {
        // Nothing to decode: the monitor stays without a definition.
        ClearDefinition();
        return true;
    }
    try {
        const TAutoResponse autoRsp = ReadAutoResponse(aLines);
        // Each frame shows its own box when it refuses the definition; the
        // lines they ignore are one box for the definition, not one per
        // frame.
        QStringList ignored;
        // The first frame that refuses stops the chain, so later frames keep their old fields
        // until ClearDefinition resets all three.
        if (!FCmdFrame.InitDataFields(definition, &ignored) || !fRxFrame.InitDataFields(definition, &ignored) ||
            !fTxFrame.InitDataFields(definition, &ignored)) {
            ClearDefinition();
            return false;
        }
        ShowIgnoredAttributes(ignored);
        // What would fail with the first frame fails here, once: a preset
        // that does not fit, a field without a format before the last, a
        // format its field cannot show.
        fRxFrame.DataStreamPreset();
        FCmdFrame.DataStreamPreset();
        const QStringList header = GridHeader(FCmdFrame.CaptionRow());
        std::vector<TFrameRow> samples;
        // One sample row per frame, cut to cMaxFrameCellChars characters per cell as the grid's
        // rows are.
        for (TDataFrame* frame : {&fRxFrame, &fTxFrame, &FCmdFrame})
            samples.push_back(frame->ValueRow(cMaxFrameCellChars));
        // Taken only after everything that can throw has succeeded.
        fAutoRsp = autoRsp;

        // The widths are read before SetHeader resets the columns. Columns keep their old width by
        // index and new ones get the fitted width: going from 3 to 5 columns, columns 0 to 2 keep
        // theirs and 3 and 4 are fitted.
        QList<int> widths;
        for (int i = 0; i < Model->columnCount(); ++i)
            widths << Grid->columnWidth(i);
        Model->SetHeader(header);
        FitColumnWidths(samples);
        for (int i = 0; i < Model->columnCount(); ++i)
            Grid->setColumnWidth(i, widths.value(i, fFitColWidths.value(i)));
    } catch (const Exception&) {
        ClearDefinition();
        HandleException(std::current_exception());
        return false;
    }
    // The only place that marks the monitor as defined, so Data starts decoding from here on.
    fbDefined = true;
    Grid->show();
    tbDetail->clear();
    return true;
}

void TfrmFrameMonitor::ClearDefinition()
{
    // Definitions without lines cannot fail and leave no fields.
    for (TDataFrame* frame : {&FCmdFrame, &fRxFrame, &fTxFrame})
        frame->InitDataFields(TFrameDefinition());
    fAutoRsp = TAutoResponse();
    fbDefined = false;
    fFitColWidths.clear();
    // Clearing the header drops the grid's rows as well.
    Model->ClearHeader();
    Grid->hide();
}

void TfrmFrameMonitor::LoadSettings()
{
    const TIniFileIo& ini = TIniFileIo::Instance();
    fRxColor = ini.FTxtRxColor;
    fTxColor = ini.FTxtTxColor;
    SetTextColor(tbRxBuffer, fRxColor);
    SetTextColor(tbTxBuffer, fTxColor);
    Model->SetColors(fRxColor, fTxColor);

    const TSetting& setting = TSetting::Instance();
    const int ppi = PixelsPerInch();
    // Stored widths are applied only when the stored definition applied; otherwise the grid has no
    // columns to size.
    if (ApplyDefinition(CleanFrameDefinitionLines(SplitTextLines(setting.FrameMonConfig())))) {
        const QString widths = setting.FrameMonColWidths();
        for (int i = 0; i < Model->columnCount(); ++i) {
            int width = 0;
            // Each column reads its own five characters; a segment that does not parse, or lies
            // past the end of the string, leaves the fitted width.
            if (TryStrToInt(widths.mid(cColWidthDigits * i, cColWidthDigits), width))
                Grid->setColumnWidth(i, ScaleByPpi(width, ppi));
            else
                Grid->setColumnWidth(i, fFitColWidths.value(i));
        }
    }
    // Panel heights are applied whether or not a definition applied; a stored 0 keeps the design
    // height.
    SetPanelHeight(fMainSplitter, spiBuffer, setting.FrameMonBufferHeight());
    SetPanelHeight(fBufferSplitter, spiTxBuffer, setting.FrameMonTxBufferHeight());
    SetPanelHeight(fMainSplitter, spiDetail, setting.FrameMonDetailHeight());
}

void TfrmFrameMonitor::SaveSettings()
{
    // Without a definition there are no columns whose widths could count.
    if (!fbDefined)
        return;
    const int ppi = PixelsPerInch();
    QString widths;
    for (int i = 0; i < Model->columnCount(); ++i) {
        // Widths are stored at 96 pixels per inch and bounded to what five digits hold.
        const int width = qBound(0, UnscaleByPpi(Grid->columnWidth(i), ppi), cMaxStoredColWidth);
        // Zero-padded to five digits: 120 pixels at 144 pixels per inch is stored as "00080".
        widths += Format(QStringLiteral("%.5u"), {width});
    }
    // The project counts as modified only when the widths change.
    TSetting::Instance().SetFrameMonColWidths(widths);
}

void TfrmFrameMonitor::LoadFromConfigFile()
{
    TFileDialogOptions options;
    options.Title = QString::fromLatin1(cConfigTitle);
    options.Filter = QString::fromLatin1(cConfigFilter);
    QString fileName;
    // A cancelled dialog changes nothing.
    if (!Dialogs().OpenFileDialog(options, fileName))
        return;
    acFrameResetAllExecute();
    const QStringList lines = CleanFrameDefinitionLines(ReadTextFileLines(fileName));
    // A definition that fails is not stored, so the project keeps its earlier configuration while
    // the monitor has none.
    if (!ApplyDefinition(lines))
        return;
    TSetting& setting = TSetting::Instance();
    // The lines are stored with a Windows line end after each one; an empty file stores an empty
    // string.
    setting.SetFrameMonConfig(lines.isEmpty() ? QString() : lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    // Marks the project as modified so the new configuration is saved.
    TSetting::Modify();
}

void TfrmFrameMonitor::FitColumnWidths(const std::vector<TFrameRow>& aSamples)
{
    const QFontMetrics metrics(Grid->font());
    // The least width is the design default scaled to the screen.
    const int least = ScaleByPpi(cDefaultColWidth, PixelsPerInch());
    fFitColWidths.clear();
    for (int i = 0; i < Model->columnCount(); ++i) {
        int width = qMax(least, Grid->horizontalHeader()->sectionSizeHint(i));
        for (const TFrameRow& row : aSamples)
            width = qMax(width, ValueTextWidth(row.Cell(i).Text.toString(), metrics) + cCellTextSpace);
        fFitColWidths << width;
    }
}

int TfrmFrameMonitor::PanelHeight(QSplitter* aSplitter, int aIndex) const
{
    // A panel index past the splitter's panels gives 0.
    return aSplitter->sizes().value(aIndex);
}

void TfrmFrameMonitor::SetPanelHeight(QSplitter* aSplitter, int aIndex, int aHeight)
{
    // A stored 0 or less keeps the current height.
    if (aHeight <= 0)
        return;
    // The panel that stretches gives or takes the difference.
    const int stretching = aSplitter == fMainSplitter ? spiGrid : spiRxBuffer;
    QList<int> sizes = aSplitter->sizes();
    const int height = ScaleByPpi(aHeight, PixelsPerInch());
    // With main sizes {97, 253, 41}, setting the detail panel to 60 at 96 pixels per inch gives
    // the grid 253 + 41 - 60 = 234; the stretching panel never goes below 0.
    sizes[stretching] = qMax(0, sizes[stretching] + sizes[aIndex] - height);
    sizes[aIndex] = height;
    aSplitter->setSizes(sizes);
}

void TfrmFrameMonitor::spBufferMonitorMoved()
{
    // Called on every move of the handle, so the project holds the latest height at 96 pixels per
    // inch.
    TSetting::Instance().SetFrameMonBufferHeight(
        UnscaleByPpi(PanelHeight(fMainSplitter, spiBuffer), PixelsPerInch()));
}

void TfrmFrameMonitor::spTxRxBufferMoved()
{
    TSetting::Instance().SetFrameMonTxBufferHeight(
        UnscaleByPpi(PanelHeight(fBufferSplitter, spiTxBuffer), PixelsPerInch()));
}

void TfrmFrameMonitor::spDetailMoved()
{
    TSetting::Instance().SetFrameMonDetailHeight(
        UnscaleByPpi(PanelHeight(fMainSplitter, spiDetail), PixelsPerInch()));
}

// --- the data path --------------------------------------------------------------

void TfrmFrameMonitor::Data(const QByteArray& msData)
{
    // Without a definition no byte is decoded or shown, not even in the buffer panes.
    if (!fbDefined)
        return;
    // The panes and the grid are written once, at the end of the pass,
    // however it ends.
    struct TPass {
        TfrmFrameMonitor& F;
        explicit TPass(TfrmFrameMonitor& aF) : F(aF)
        {
            F.fRxPane.BeginUpdate();
            F.fTxPane.BeginUpdate();
        }
        // Runs however the pass ends, an escaping exception included, so the panes and the grid
        // always get what the pass made.
        ~TPass()
        {
            F.fRxPane.EndUpdate();
            F.fTxPane.EndUpdate();
            F.CommitRows();
        }
    } pass(*this);

    const char* p = msData.constData();
    // A trailing part shorter than one item is skipped, not carried into the next pass.
    const char* end = p + (msData.size() - msData.size() % PortDataItems::cItemSize);
    for (; p < end; p += PortDataItems::cItemSize) {
        const TPortItem item = PortDataItems::DecodeItem(p);
        // Items with any other tag are ignored.
        if (item.Tag == pitReceived)
            DataByte(fRx, item.Byte);
        else if (item.Tag == pitSent)
            DataByte(fTx, item.Byte);
    }
}

void TfrmFrameMonitor::DataByte(TDirection& aSide, quint8 aByte)
{
    try {
        // The overflow is checked before the byte is added, so the byte starts a new frame after
        // the notice line.
        if (aSide.Frame.BufferOverflow()) {
            aSide.Frame.Clear();
            aSide.Pane.Clear();
            aSide.Pane.AddLine(QString::fromLatin1(cOverflowLine));
        }
        // A false result keeps the frame in assembly and shows the byte in the pane; a true one
        // turns the frame into a row.
        if (!aSide.Frame.Add(aByte)) {
            aSide.Pane.AppendByte(aByte);
            return;
        }
        fPendingRows.push_back(aSide.Frame.ValueRow(cMaxFrameCellChars));
        fnPendingBytes += fPendingRows.back().Bytes();
        // The pending rows are kept within the model's budget as they grow, so a long pass never
        // holds more than the grid could keep.
        DropOldestRows(fPendingRows, fnPendingBytes, Model->ByteBudget());
        // Only received frames trigger the auto responder, and before the frame is cleared so
        // AutoRespond can still read its field.
        if (aSide.Frame.Rx() && fAutoRsp.Delay > 0)
            AutoRespond();
        aSide.Frame.Clear();
        aSide.Pane.Clear();
    } catch (const Exception& e) {
        // The frame starts anew; one line per kind of error and definition.
        aSide.Frame.Clear();
        aSide.Pane.Clear();
        // Reported is emptied only by ApplyDefinition, so each message appears once per direction
        // and definition however often it recurs.
        if (!aSide.Reported.contains(e.Message())) {
            aSide.Reported.insert(e.Message());
            aSide.Pane.AddLine(e.Message());
        }
    }
}

void TfrmFrameMonitor::AutoRespond()
{
    QString value;
    if (!fAutoRsp.FieldCaption.isEmpty())
        fRxFrame.DataFieldGet(fAutoRsp.FieldCaption, value);
    // The callback is optional; without one no response is asked for.
    if (OnAutoResponse)
        OnAutoResponse(this, fAutoRsp.Delay, value, fAutoRsp.DefaultCmd);
}

void TfrmFrameMonitor::CommitRows()
{
    if (fPendingRows.empty())
        return;
    // AppendRows empties fPendingRows itself, so only the byte count is reset here.
    Model->AppendRows(fPendingRows);
    fnPendingBytes = 0;
    // Lays the new rows out first: scrolling to a row that the view has not
    // laid out yet leaves the first rows of an empty grid in view.
    Grid->scrollToBottom();
    // The current column is kept; with no current cell the column is -1 and becomes 0.
    const int column = qMax(0, Grid->currentIndex().column());
    // Making the newest row current also shows its cell in the detail pane through the
    // currentChanged connection.
    Grid->setCurrentIndex(Model->index(Model->rowCount() - 1, column));
}

void TfrmFrameMonitor::GridSelectCell(int aCol, int aRow)
{
    const auto& rows = Model->Rows();
    // A row outside the model empties the detail pane.
    tbDetail->setPlainText(aRow >= 0 && aRow < int(rows.size()) ? rows[size_t(aRow)].Cell(aCol).Text.toString()
                                                                  : QString());
}

// --- actions --------------------------------------------------------------------

void TfrmFrameMonitor::acFrameResetAllExecute()
{
    // The panes and frames of both directions go first, then the rows waiting for the model and
    // those it shows.
    acFrameRxBufferResetExecute();
    acFrameTxBufferResetExecute();
    fPendingRows.clear();
    fnPendingBytes = 0;
    Model->ClearRows();
    tbDetail->clear();
}

void TfrmFrameMonitor::PortOpened()
{
    // Only the receive side starts anew when a port opens; the transmit pane and frame keep their
    // contents.
    acFrameRxBufferResetExecute();
}

void TfrmFrameMonitor::acFrameRxBufferResetExecute()
{
    fRxPane.Clear();
    fRxFrame.Clear();
}

void TfrmFrameMonitor::acFrameTxBufferResetExecute()
{
    fTxPane.Clear();
    fTxFrame.Clear();
}
