/*
 * Shows a dockable value monitor: a grid with one row per label (its number, caption, the value in
 * four renderings, a count and three picture columns) above a grid of the selected row's history.
 * TfrmValueMonitor owns fValueRows; TValueGridModel and THistoryGridModel only read it. Structural
 * changes go through the models' Appended, Reset, Remove and Move, which wrap the change in the
 * begin/end notifications views need. Value changes are queued by MarkChanged and repainted
 * together by Flush on a zero-delay timer, which also brings the history grid up to date. An event
 * filter on the values viewport makes the picture columns act as buttons and the "#" column a drag
 * handle for moving rows.
 */
#include "views/formValueMonitor.h"

#include "core/AnsiCodec.h"
#include "core/Dialogs.h"
#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/Guarded.h"
#include "core/PixelSizes.h"
#include "core/Settings.h"
#include "widgets/ImageList.h"
#include "widgets/KivAction.h"
#include "widgets/KivGridUtils.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Row and header height at 96 pixels per inch; CreateControls raises it to the font height plus 4
// where the font is taller.
constexpr int cRowHeight = 18;
constexpr int cPictureSize = 16;
// Widths at 96 pixels per inch; ANSI and Hex share what the others leave.
constexpr int cValueColumnWidths[vcColumnCount] = {30, 40, 65, 65, 0, 0, 40, 20, 20, 20};
// Initial height of the history pane at 96 pixels per inch; the values pane gets 340 - 124 - 3
// (the splitter handle) = 213 before scaling.
constexpr int cHistoryPanelHeight = 124;
constexpr int cCellTextHeight = 17;

// Indexed by column; the last three headers are empty because TValueGridHeader paints a picture
// over them instead.
const char* const cValueHeaders[vcColumnCount] = {"#", "Label", "Unsigned", "Signed", "ANSI", "Hex", "Count",
                                                  "", "", ""};

// A panel that shows its caption centred where no child covers it.
class TCaptionPanel : public QWidget {
public:
    // The caption is also kept as the dynamic property "caption" on the widget.
    TCaptionPanel(const char* aName, const char* aCaption, QWidget* aParent)
        : QWidget(aParent), fsCaption(QString::fromLatin1(aCaption))
    {
        setObjectName(QString::fromLatin1(aName));
        setProperty("caption", fsCaption);
    }

protected:
    // The grid child covers the whole panel while shown, so the caption is visible only while the
    // grid is hidden, for example with no rows or no history.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), Qt::AlignCenter, fsCaption);
    }

private:
    QString fsCaption;
};

// Draws the style's check box indicator, inset by one pixel on each side, into a transparent
// square of cPictureSize.
QPixmap CheckBoxPicture(bool bChecked)
{
    QPixmap picture(cPictureSize, cPictureSize);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    QStyleOptionButton option;
    option.rect = QRect(1, 1, cPictureSize - 2, cPictureSize - 2);
    option.state = QStyle::State_Enabled | (bChecked ? QStyle::State_On : QStyle::State_Off);
    option.palette = QApplication::palette();
    QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter);
    return picture;
}

// The delete picture pushed in: shifted by a pixel on a sunken ground.
QPixmap PressedPicture(const QPixmap& aPicture)
{
    // The result has the same size as aPicture, so drawing it one pixel right and down drops its
    // last column and row.
    QPixmap picture(cPictureSize, cPictureSize);
    picture.fill(QApplication::palette().color(QPalette::Mid));
    QPainter painter(&picture);
    painter.drawPixmap(1, 1, aPicture);
    return picture;
}

// These labels stay hidden; the grids paint from fPictures and never show the labels themselves.
QLabel* PictureLabel(QWidget* aParent, const char* aName, const QPixmap& aPicture)
{
    auto* label = new QLabel(aParent);
    label->setObjectName(QString::fromLatin1(aName));
    label->setPixmap(aPicture);
    label->setFixedSize(cPictureSize, cPictureSize);
    label->hide();
    return label;
}

} // namespace

// --- TValueGridModel ----------------------------------------------------------

TValueGridModel::TValueGridModel(const TValueRowList& aRows, QObject* aParent)
    : QAbstractTableModel(aParent), fRows(aRows)
{
}

// fiRowCount, not fRows.Count(), is what the views see, so rows added to the list appear only once
// Appended, Reset or Remove has notified them.
int TValueGridModel::rowCount(const QModelIndex& aParent) const
{
    return aParent.isValid() ? 0 : fiRowCount;
}

int TValueGridModel::columnCount(const QModelIndex& aParent) const
{
    return aParent.isValid() ? 0 : vcColumnCount;
}

// Guards against fRows.Count() rather than fiRowCount, so a row the list has already dropped
// yields an empty value.
QVariant TValueGridModel::data(const QModelIndex& aIndex, int aRole) const
{
    if (!aIndex.isValid() || aIndex.row() >= fRows.Count())
        return QVariant();
    if (aRole == Qt::TextAlignmentRole) {
        if (aIndex.column() == vcNumber || aIndex.column() == vcCount)
            return int(Qt::AlignHCenter);
        return QVariant();
    }
    if (aRole != Qt::DisplayRole)
        return QVariant();
    const TValueRow* row = fRows.Row(aIndex.row());
    switch (aIndex.column()) {
    case vcNumber:
        // The "#" column is the 1-based position, so it renumbers itself after a move or delete.
        return QString::number(aIndex.row() + 1);
    case vcLabel:
        return row->Caption();
    case vcUnsigned:
        // The four value columns render the same row through AsString with a different format
        // each.
        return row->AsString(evfNum);
    case vcSigned:
        return row->AsString(evfDez);
    case vcAnsi:
        return row->AsString(evfChr);
    case vcHex:
        return row->AsString(evfHex);
    case vcCount:
        return QString::number(row->HistoryCounter());
    }
    return QVariant();
}

QVariant TValueGridModel::headerData(int aSection, Qt::Orientation aOrientation, int aRole) const
{
    if (aOrientation != Qt::Horizontal || aSection < 0 || aSection >= vcColumnCount)
        return QVariant();
    if (aRole == Qt::DisplayRole)
        return QString::fromLatin1(cValueHeaders[aSection]);
    if (aRole == Qt::TextAlignmentRole)
        return int((aSection == vcNumber ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    return QVariant();
}

Qt::ItemFlags TValueGridModel::flags(const QModelIndex& aIndex) const
{
    if (!aIndex.isValid())
        return Qt::NoItemFlags;
    // The picture columns act on a click and are never selected.
    if (aIndex.column() >= vcDelete)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// Only growth is handled: the rows past fiRowCount are inserted as one block at the end, for
// example fiRowCount 3 and Count 5 insert rows 3 to 4.
void TValueGridModel::Appended()
{
    if (fRows.Count() <= fiRowCount)
        return;
    beginInsertRows(QModelIndex(), fiRowCount, fRows.Count() - 1);
    fiRowCount = fRows.Count();
    endInsertRows();
}

// Indexes outside the rows the views know are ignored, so a change reported for a row not yet
// appended is dropped.
void TValueGridModel::RowChanged(int aRow)
{
    if (aRow >= 0 && aRow < fiRowCount)
        emit dataChanged(index(aRow, 0), index(aRow, vcColumnCount - 1));
}

void TValueGridModel::AllChanged()
{
    if (fiRowCount > 0)
        emit dataChanged(index(0, 0), index(fiRowCount - 1, vcColumnCount - 1));
}

// aChange runs between beginResetModel and endResetModel, so the views never ask for data while
// the list and fiRowCount disagree.
void TValueGridModel::Reset(const std::function<void()>& aChange)
{
    beginResetModel();
    aChange();
    fiRowCount = fRows.Count();
    endResetModel();
}

// aRow must be a valid row and aChange must remove exactly that one row, since the views are told
// of a single removal.
void TValueGridModel::Remove(int aRow, const std::function<void()>& aChange)
{
    beginRemoveRows(QModelIndex(), aRow, aRow);
    aChange();
    fiRowCount = fRows.Count();
    endRemoveRows();
}

// Qt's destination is the index before which the row lands, so a move down needs aTo + 1: moving
// row 1 to 3 passes 4. When beginMoveRows refuses the move, aChange is not run and the list stays
// as it was.
void TValueGridModel::Move(int aFrom, int aTo, const std::function<void()>& aChange)
{
    if (!beginMoveRows(QModelIndex(), aFrom, aFrom, QModelIndex(), aTo > aFrom ? aTo + 1 : aTo))
        return;
    aChange();
    endMoveRows();
}

// --- THistoryGridModel --------------------------------------------------------

int THistoryGridModel::rowCount(const QModelIndex& aParent) const
{
    // Grid rows are the history entries only; the history's header line is row 0 of Cell and
    // appears as the horizontal header instead.
    return aParent.isValid() ? 0 : fiShownCount;
}

int THistoryGridModel::columnCount(const QModelIndex& aParent) const
{
    return aParent.isValid() ? 0 : fiColCount;
}

// aRow 0 is the header line and aRow 1 the first grid row. Example: fiShownOffset 10, aRow 3 and a
// history that now starts at offset 12 give entry 1; entries outside 1 to HistoryRowCount give an
// empty cell and no row gives "?".
QString THistoryGridModel::Cell(int aCol, int aRow) const
{
    if (!fRow)
        return QStringLiteral("?");
    if (aRow == 0)
        return fRow->HistoryCell(aCol, 0);
    // Grid row aRow shows the value numbered fiShownOffset + aRow; the row
    // may have moved on since the last Sync.
    const qint64 entry = fiShownOffset + aRow - fRow->HistoryOffset();
    if (entry < 1 || entry > fRow->HistoryRowCount())
        return QString();
    return fRow->HistoryCell(aCol, int(entry));
}

QVariant THistoryGridModel::data(const QModelIndex& aIndex, int aRole) const
{
    if (!aIndex.isValid())
        return QVariant();
    // With no row set every cell is centred; otherwise only the number column is.
    if (aRole == Qt::TextAlignmentRole)
        return aIndex.column() == 0 || !fRow ? QVariant(int(Qt::AlignHCenter)) : QVariant();
    if (aRole != Qt::DisplayRole)
        return QVariant();
    // The number column counts from fiShownOffset, so numbering carries on when the oldest entries
    // drop out instead of restarting at 1.
    if (aIndex.column() == 0 && fRow)
        return QString::number(fiShownOffset + aIndex.row() + 1);
    return Cell(aIndex.column(), aIndex.row() + 1);
}

QVariant THistoryGridModel::headerData(int aSection, Qt::Orientation aOrientation, int aRole) const
{
    if (aOrientation != Qt::Horizontal || aSection < 0 || aSection >= fiColCount)
        return QVariant();
    if (aRole == Qt::DisplayRole)
        return Cell(aSection, 0);
    if (aRole == Qt::TextAlignmentRole)
        return int((aSection == 0 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    return QVariant();
}

// Takes a new snapshot of the row's offset, entry count and column count inside a full reset, so
// the view rebuilds from scratch.
void THistoryGridModel::SetRow(const TValueRow* aRow)
{
    beginResetModel();
    fRow = aRow;
    fiShownOffset = aRow ? aRow->HistoryOffset() : 0;
    fiShownCount = aRow ? int(aRow->HistoryRowCount()) : 0;
    fiColCount = aRow ? aRow->HistoryColCount() : 0;
    endResetModel();
}

// True when the snapshot still matches the row, or when there is no row to follow.
bool THistoryGridModel::InSync() const
{
    return !fRow || (fRow->HistoryOffset() == fiShownOffset && fRow->HistoryRowCount() == fiShownCount);
}

// Brings the grid from the snapshot to the row's current entries by removing rows at the top and
// inserting at the bottom, keeping the selection where it can.
void THistoryGridModel::Sync()
{
    if (!fRow)
        return;
    const qint64 offset = fRow->HistoryOffset();
    const qint64 end = offset + fRow->HistoryRowCount();
    // Cleared: the numbers start again.
    if (offset < fiShownOffset || end < fiShownOffset + fiShownCount) {
        SetRow(fRow);
        return;
    }
    // Example: shown offset 100 with 50 rows, row now at offset 120 with 40 entries (end 160):
    // rows 0 to 19 go, leaving offset 120 with 30 rows, then rows 30 to 39 are added.
    const qint64 gone = offset - fiShownOffset;
    if (gone > 0 && fiShownCount > 0) {
        const int removed = int(qMin<qint64>(gone, fiShownCount));
        beginRemoveRows(QModelIndex(), 0, removed - 1);
        fiShownOffset += removed;
        fiShownCount -= removed;
        endRemoveRows();
    }
    // When every shown row has gone, the snapshot jumps to the row's first entry so the insertion
    // below covers exactly its entries.
    if (fiShownCount == 0)
        fiShownOffset = offset;
    const qint64 added = end - (fiShownOffset + fiShownCount);
    if (added > 0) {
        beginInsertRows(QModelIndex(), fiShownCount, fiShownCount + int(added) - 1);
        fiShownCount += int(added);
        endInsertRows();
    }
}

// --- TValueCellDelegate -------------------------------------------------------

TValueCellDelegate::TValueCellDelegate(TPicture aPicture, QObject* aParent)
    : QStyledItemDelegate(aParent), fPicture(std::move(aPicture))
{
}

// Picture cells get a plain base ground and no selection highlight; text cells are filled,
// highlighted when selected and drawn with the alignment the model reports.
void TValueCellDelegate::paint(QPainter* aPainter, const QStyleOptionViewItem& aOption,
                               const QModelIndex& aIndex) const
{
    const QRect rect = aOption.rect;
    const QPalette& palette = aOption.palette;
    if (const QPixmap* picture = fPicture ? fPicture(aIndex) : nullptr) {
        aPainter->fillRect(rect, palette.color(QPalette::Base));
        KivGridUtils::DrawCellImage(*aPainter, rect, *picture);
        return;
    }
    const bool bSelected = aOption.state & QStyle::State_Selected;
    aPainter->fillRect(rect, palette.color(QPalette::Base));
    KivGridUtils::FillSelectedCell(*aPainter, rect, bSelected, palette.color(QPalette::Highlight));
    aPainter->save();
    aPainter->setFont(aOption.font);
    aPainter->setPen(palette.color(bSelected ? QPalette::HighlightedText : QPalette::Text));
    const Qt::Alignment alignment(aIndex.data(Qt::TextAlignmentRole).toInt());
    KivGridUtils::DrawCellTextAlign(*aPainter, rect, aIndex.data().toString(), alignment);
    aPainter->restore();
}

// --- TValueGridHeader ---------------------------------------------------------

TValueGridHeader::TValueGridHeader(std::function<const QPixmap*(int)> aPicture, QWidget* aParent)
    : QHeaderView(Qt::Horizontal, aParent), fPicture(std::move(aPicture))
{
}

// The stock section is painted first and the picture drawn over it, clipped so it stays within its
// own section.
void TValueGridHeader::paintSection(QPainter* aPainter, const QRect& aRect, int aLogicalIndex) const
{
    QHeaderView::paintSection(aPainter, aRect, aLogicalIndex);
    if (const QPixmap* picture = fPicture(aLogicalIndex)) {
        aPainter->save();
        aPainter->setClipRect(aRect);
        KivGridUtils::DrawCellImage(*aPainter, aRect, *picture);
        aPainter->restore();
    }
}

// --- TfrmValueMonitor ---------------------------------------------------------

TfrmValueMonitor::TfrmValueMonitor(QWidget* aOwner) : TDockingFormBase(aOwner, QStringLiteral("frmValueMonitor"))
{
    SetCaption(QStringLiteral("Value Monitor"));
    // Both callbacks come from fValueRows: limits become a deferred warning and row changes join
    // the queue that Flush repaints.
    fValueRows.OnLimit = [this](EValueLimit aLimit) { ReportLimit(aLimit); };
    fValueRows.OnRowChanged = [this](int aIndex) { MarkChanged(aIndex); };
    CreateControls();
    resize(Scaled(427), Scaled(340));
}

TfrmValueMonitor::~TfrmValueMonitor()
{
    // The views ask the models while the base class closes the window.
    grdValues->viewport()->removeEventFilter(this);
    grdHistory->viewport()->removeEventFilter(this);
    delete grdValues;
    // With the pointers null, eventFilter returns at once for any event still reaching it during
    // destruction.
    grdValues = nullptr;
    delete grdHistory;
    grdHistory = nullptr;
}

int TfrmValueMonitor::Scaled(int aValue) const
{
    return ScaleByPpi(aValue, PixelsPerInch());
}

void TfrmValueMonitor::CreateControls()
{
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Splitter1 = new QSplitter(Qt::Vertical, client);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(3);
    Splitter1->setChildrenCollapsible(false);
    layout->addWidget(Splitter1);

    plValues = new TCaptionPanel("plValues", "No monitored values ", Splitter1);
    plValues->setMinimumHeight(21);
    auto* valuesLayout = new QVBoxLayout(plValues);
    valuesLayout->setContentsMargins(0, 0, 0, 0);

    // The pictures are built once; the delegate and header return pointers into fPictures, which
    // lives as long as the window.
    fPictures[picCheckBoxChecked] = CheckBoxPicture(true);
    fPictures[picCheckBox] = CheckBoxPicture(false);
    fPictures[picDelete] = ImageList1().Pixmap(5);
    fPictures[picDeletePressed] = PressedPicture(fPictures[picDelete]);
    fPictures[picTxtMonitor] = ImageList1().Pixmap(30);
    fPictures[picFixed] = ImageList1().Pixmap(70);
    imgCheckBoxChecked = PictureLabel(plValues, "imgCheckBoxChecked", fPictures[picCheckBoxChecked]);
    imgCheckBox = PictureLabel(plValues, "imgCheckBox", fPictures[picCheckBox]);
    imgDelete = PictureLabel(plValues, "imgDelete", fPictures[picDelete]);
    imgDeletePressed = PictureLabel(plValues, "imgDeletePressed", fPictures[picDeletePressed]);
    imgTxtMonitor = PictureLabel(plValues, "imgTxtMonitor", fPictures[picTxtMonitor]);
    imgFixed = PictureLabel(plValues, "imgFixed", fPictures[picFixed]);

    ValueModel = new TValueGridModel(fValueRows, this);
    grdValues = new QTableView(plValues);
    grdValues->setObjectName(QStringLiteral("grdValues"));
    grdValues->setToolTip(QStringLiteral("value list"));
    // The header is replaced before the model is set, so the model's columns are laid out on the
    // custom header.
    grdValues->setHorizontalHeader(
        new TValueGridHeader([this](int aCol) { return HeaderPicture(aCol); }, grdValues));
    grdValues->setModel(ValueModel);
    grdValues->setItemDelegate(new TValueCellDelegate(
        [this](const QModelIndex& aIndex) { return ValuePicture(aIndex.column(), aIndex.row()); }, grdValues));
    grdValues->setSelectionMode(QAbstractItemView::SingleSelection);
    grdValues->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdValues->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdValues->setWordWrap(false);
    grdValues->setCornerButtonEnabled(false);
    grdValues->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grdValues->verticalHeader()->hide();
    const int rowHeight = qMax(Scaled(cRowHeight), grdValues->fontMetrics().height() + 4);
    grdValues->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grdValues->verticalHeader()->setDefaultSectionSize(rowHeight);
    QHeaderView* columns = grdValues->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setSectionsClickable(true);
    columns->setHighlightSections(false);
    // A minimum of 0 lets ANSI and Hex shrink to nothing when the other columns take all the
    // width.
    columns->setMinimumSectionSize(0);
    columns->setStretchLastSection(false);
    columns->setFixedHeight(rowHeight);
    // Zero entries are ANSI and Hex, which FitValueColumns sizes from what the other columns
    // leave.
    for (int c = 0; c < vcColumnCount; ++c) {
        if (cValueColumnWidths[c] > 0)
            grdValues->setColumnWidth(c, Scaled(cValueColumnWidths[c]));
    }
    grdValues->setContextMenuPolicy(Qt::CustomContextMenu);
    grdValues->hide();
    valuesLayout->addWidget(grdValues);
    grdValues->viewport()->installEventFilter(this);
    connect(columns, &QHeaderView::sectionClicked, this,
            [this](int aCol) { guarded([&] { HeaderClicked(aCol); }); });
    // FitValueColumns itself resizes ANSI and Hex, which emits sectionResized again; skipping
    // those two columns stops that recursion.
    connect(columns, &QHeaderView::sectionResized, this, [this](int aCol, int, int) {
        if (aCol != vcAnsi && aCol != vcHex)
            FitValueColumns();
    });
    connect(grdValues->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { guarded([this] { ValueSelectionChanged(); }); });
    connect(grdValues, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& aPos) { PopupMenu1->popup(grdValues->viewport()->mapToGlobal(aPos)); });

    plHistoryGrid = new TCaptionPanel("plHistoryGrid", "No value history", Splitter1);
    plHistoryGrid->setMinimumHeight(21);
    auto* historyLayout = new QVBoxLayout(plHistoryGrid);
    historyLayout->setContentsMargins(0, 0, 0, 0);
    historyLayout->setSpacing(0);

    HistoryModel = new THistoryGridModel(this);
    grdHistory = new QTableView(plHistoryGrid);
    grdHistory->setObjectName(QStringLiteral("grdHistory"));
    grdHistory->setToolTip(QStringLiteral("Value history list"));
    grdHistory->setModel(HistoryModel);
    grdHistory->setItemDelegate(new TValueCellDelegate(nullptr, grdHistory));
    grdHistory->setSelectionMode(QAbstractItemView::SingleSelection);
    // The history grid selects single cells, and each new current cell shows its full text in
    // stHistoryCellText.
    grdHistory->setSelectionBehavior(QAbstractItemView::SelectItems);
    grdHistory->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdHistory->setWordWrap(false);
    grdHistory->setCornerButtonEnabled(false);
    grdHistory->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grdHistory->verticalHeader()->hide();
    grdHistory->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grdHistory->verticalHeader()->setDefaultSectionSize(rowHeight);
    grdHistory->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grdHistory->horizontalHeader()->setHighlightSections(false);
    grdHistory->horizontalHeader()->setSectionsClickable(false);
    grdHistory->horizontalHeader()->setMinimumSectionSize(0);
    // Only a starting size: FitHistoryColumns and FitHistoryCountColumn set the real widths when a
    // row's history is shown.
    grdHistory->horizontalHeader()->setDefaultSectionSize(Scaled(50));
    grdHistory->horizontalHeader()->setFixedHeight(rowHeight);
    grdHistory->hide();
    historyLayout->addWidget(grdHistory, 1);
    grdHistory->viewport()->installEventFilter(this);
    connect(grdHistory->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { guarded([this] { ShowHistoryCellText(); }); });

    stHistoryCellText = new QLabel(plHistoryGrid);
    stHistoryCellText->setObjectName(QStringLiteral("stHistoryCellText"));
    stHistoryCellText->setToolTip(QStringLiteral("Selected history value"));
    stHistoryCellText->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    stHistoryCellText->setFixedHeight(qMax(Scaled(cCellTextHeight), stHistoryCellText->fontMetrics().height() + 2));
    stHistoryCellText->setTextFormat(Qt::PlainText);
    // The stretch keeps the cell text label at the bottom of the pane while the history grid is
    // hidden.
    historyLayout->addStretch(0);
    historyLayout->addWidget(stHistoryCellText, 0, Qt::AlignBottom);

    Splitter1->addWidget(plValues);
    Splitter1->addWidget(plHistoryGrid);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    Splitter1->setSizes({Scaled(340 - cHistoryPanelHeight - 3), Scaled(cHistoryPanelHeight)});

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // Each entry either makes an action and stores it in the member named by Field, or, with a
    // null Field, a separator.
    const struct {
        TKivAction* TfrmValueMonitor::*Field;
        const char* Name;
        const char* Caption;
        int Image;
        std::function<void()> Execute;
    } items[] = {
        {&TfrmValueMonitor::DeleteAll1, "DeleteAll1", "Delete All", 5,
         [this] {
             // Same steps as a click on the delete header: the history grid is refreshed because
             // the selected row may be gone.
             DeleteAllValueRows();
             UpdateHistoryGrid(false);
             ValueModel->AllChanged();
         }},
        {nullptr, "N1", nullptr, -1, nullptr},
        {&TfrmValueMonitor::Setallfixed1, "Setallfixed1", "Set all fixed", 70, [this] { SetAllFixed(true); }},
        {&TfrmValueMonitor::Clearallfixed1, "Clearallfixed1", "Clear all fixed", 71, [this] { SetAllFixed(false); }},
        {&TfrmValueMonitor::Setallmonitors1, "Setallmonitors1", "Set all monitors", 25,
         [this] { SetAllMonitors(true); }},
        {&TfrmValueMonitor::Clearallmonitors1, "Clearallmonitors1", "Clear all monitors", 25,
         [this] { SetAllMonitors(false); }},
    };
    for (const auto& item : items) {
        if (!item.Field) {
            PopupMenu1->addSeparator()->setObjectName(QString::fromLatin1(item.Name));
            continue;
        }
        auto* action = new TKivAction(this, QString::fromLatin1(item.Name));
        action->SetCaption(QString::fromLatin1(item.Caption));
        action->SetImageIndex(item.Image);
        // The lambda is copied into the action, so it outlives the items array on the stack.
        action->OnExecute = [execute = item.Execute](QObject*) { execute(); };
        PopupMenu1->addAction(action);
        this->*item.Field = action;
    }

    setWidget(client);
}

// Only the delete, fixed and monitor columns have a header picture; others keep their text.
const QPixmap* TfrmValueMonitor::HeaderPicture(int aCol) const
{
    switch (aCol) {
    case vcDelete:
        return &fPictures[picDelete];
    case vcFixed:
        return &fPictures[picFixed];
    case vcMonitor:
        return &fPictures[picTxtMonitor];
    }
    return nullptr;
}

// A null result makes the delegate draw text, so every column left of vcDelete and every row out
// of range is drawn as text.
const QPixmap* TfrmValueMonitor::ValuePicture(int aCol, int aRow) const
{
    if (aCol < vcDelete || aRow < 0 || aRow >= fValueRows.Count())
        return nullptr;
    const TValueRow* row = fValueRows.Row(aRow);
    switch (aCol) {
    case vcDelete:
        // The row under a held press on the delete column shows the pressed picture until the
        // button is released.
        return &fPictures[aRow == fiDeletePressedRow ? picDeletePressed : picDelete];
    case vcFixed:
        return &fPictures[row->Fixed() ? picCheckBoxChecked : picCheckBox];
    case vcMonitor:
        return &fPictures[row->Monitor() ? picCheckBoxChecked : picCheckBox];
    }
    return nullptr;
}

// --- values ---------------------------------------------------------------------

void TfrmValueMonitor::Add(const QString& sCaption, const TITermVariable* aValue, bool& bMonitor)
{
    bool bCreated = false;
    // A negative index means the list took no row for this value, so nothing is shown or queued.
    const int index = fValueRows.Add(sCaption, aValue, bMonitor, bCreated);
    if (index < 0)
        return;
    // The first created row also makes the grid visible; every new row refits ANSI and Hex.
    if (bCreated) {
        ValueModel->Appended();
        if (grdValues->isHidden())
            grdValues->show();
        FitValueColumns();
    }
    MarkChanged(index);
}

// fbChanged marks rows already queued, so a row changed many times before a flush is repainted
// once; fChanged keeps the queue in order of first change.
void TfrmValueMonitor::MarkChanged(int aIndex)
{
    if (size_t(aIndex) >= fbChanged.size())
        fbChanged.resize(size_t(aIndex) + 1, 0);
    if (!fbChanged[size_t(aIndex)]) {
        fbChanged[size_t(aIndex)] = 1;
        fChanged.push_back(aIndex);
    }
    PostFlush();
}

// At most one flush is pending: a zero-delay single shot runs after the current events, so a burst
// of Add calls costs one repaint pass.
void TfrmValueMonitor::PostFlush()
{
    if (fbFlushPosted)
        return;
    fbFlushPosted = true;
    QTimer::singleShot(0, this, [this] { guarded([this] { Flush(); }); });
}

// Also called directly before any move or delete, so no queued index can refer to a row position
// that is about to change.
void TfrmValueMonitor::Flush()
{
    fbFlushPosted = false;
    for (int index : fChanged) {
        fbChanged[size_t(index)] = 0;
        ValueModel->RowChanged(index);
    }
    fChanged.clear();
    // The history grid is touched only for a selected row whose history moved on since the last
    // sync.
    if (fSelectedValueRow && !HistoryModel->InSync())
        UpdateHistoryGrid(false);
}

void TfrmValueMonitor::ReportLimit(EValueLimit aLimit)
{
    if (aLimit == evlRows)
        PostReport(Format(QStringLiteral("More than %d labels: further labels are not listed in the value monitor."),
                          {fValueRows.MaxRows()}));
    else
        PostReport(Format(QStringLiteral("The value monitor holds %d MB of values: the oldest values of the rows "
                                         "holding the most go first, and further labels are not listed."),
                          {int(fValueRows.MaxBytes() / (1024 * 1024))}));
}

// Shown once the running pass is over: a box inside it would hold the
// passes up.
void TfrmValueMonitor::PostReport(const QString& aText)
{
    // aText is captured by value, so the queued call does not depend on the caller's string.
    QMetaObject::invokeMethod(
        this, [aText] { guarded([&] { Dialogs().MessageDlg(aText, mtWarning, mbOK); }); }, Qt::QueuedConnection);
}

// --- columns --------------------------------------------------------------------

void TfrmValueMonitor::FitValueColumns()
{
    const QHeaderView* header = grdValues->horizontalHeader();
    int others = 0;
    for (int c = 0; c < vcColumnCount; ++c) {
        if (c != vcAnsi && c != vcHex)
            others += header->sectionSize(c);
    }
    // A section's size holds its grid line.
    const int width = qMax(0, (grdValues->viewport()->width() - others) / 2);
    grdValues->setColumnWidth(vcAnsi, width);
    grdValues->setColumnWidth(vcHex, width);
    grdValues->viewport()->update();
    grdValues->horizontalHeader()->viewport()->update();
}

// Column 0 keeps its width; the rest is shared equally and the last column takes the remainder.
// Example: 301 pixels over 3 columns gives 100, 100 and 101; with fewer than 2 columns nothing
// changes.
void TfrmValueMonitor::FitHistoryColumns()
{
    const int count = HistoryModel->columnCount();
    if (count < 2)
        return;
    const int w = qMax(0, grdHistory->viewport()->width() - grdHistory->columnWidth(0));
    for (int c = 1; c < count - 1; ++c)
        grdHistory->setColumnWidth(c, w / (count - 1));
    grdHistory->setColumnWidth(count - 1, w - (count - 2) * (w / (count - 1)));
}

// Wide enough for the widest number the row has counted.
void TfrmValueMonitor::FitHistoryCountColumn()
{
    if (!fSelectedValueRow)
        return;
    const qint64 counter = fSelectedValueRow->HistoryCounter();
    // At least 30 scaled pixels, or 50 once the count passes 9999, and never narrower than the
    // number's text plus 8; the other columns are refitted only when this width changes.
    const int least = Scaled(counter > 9999 ? 50 : 30);
    const int text = grdHistory->fontMetrics().horizontalAdvance(QString::number(counter)) + 8;
    const int width = qMax(least, text);
    if (grdHistory->columnWidth(0) != width) {
        grdHistory->setColumnWidth(0, width);
        FitHistoryColumns();
    }
}

// --- history --------------------------------------------------------------------

void TfrmValueMonitor::UpdateHistoryGrid(bool bNewSelection)
{
    // Hides the grid for no row or an empty history; rebuilds it for a new selection, a hidden
    // grid or a different row; otherwise only syncs it, keeping the current cell and its text.
    // Every path that shows the grid scrolls to the newest entry.
    TValueRow* row = fSelectedValueRow;
    if (!row || row->HistoryRowCount() == 0) {
        stHistoryCellText->clear();
        grdHistory->hide();
        if (HistoryModel->Row() != row)
            HistoryModel->SetRow(row);
        return;
    }
    if (bNewSelection || grdHistory->isHidden() || HistoryModel->Row() != row) {
        HistoryModel->SetRow(row);
        grdHistory->show();
        FitHistoryCountColumn();
        FitHistoryColumns();
        stHistoryCellText->clear();
    } else {
        HistoryModel->Sync();
        FitHistoryCountColumn();
        ShowHistoryCellText();
    }
    grdHistory->scrollToBottom();
    grdHistory->viewport()->update();
}

void TfrmValueMonitor::ShowHistoryCellText()
{
    const QModelIndex current = grdHistory->currentIndex();
    // Grid rows are one less than Cell rows because Cell row 0 is the header line; without a
    // current cell the label keeps its text.
    if (current.isValid())
        stHistoryCellText->setText(HistoryModel->Cell(current.column(), current.row() + 1));
}

// --- selection and the mouse ------------------------------------------------------

void TfrmValueMonitor::SelectRow(int aIndex)
{
    // Any index out of range clears the selection, so a row no longer listed leaves nothing
    // selected.
    if (aIndex < 0 || aIndex >= fValueRows.Count()) {
        grdValues->clearSelection();
        return;
    }
    grdValues->setCurrentIndex(ValueModel->index(aIndex, vcNumber));
    grdValues->selectRow(aIndex);
}

void TfrmValueMonitor::ValueSelectionChanged()
{
    // fiChanging is raised around model changes that the code itself makes, so the selection
    // signals they cause do not replace fSelectedValueRow or rebuild the history grid.
    if (fiChanging > 0)
        return;
    const QModelIndexList rows = grdValues->selectionModel()->selectedRows();
    TValueRow* row = rows.isEmpty() ? nullptr : fValueRows.Row(rows.first().row());
    if (row == fSelectedValueRow)
        return;
    fSelectedValueRow = row;
    UpdateHistoryGrid(true);
}

bool TfrmValueMonitor::eventFilter(QObject* aObject, QEvent* aEvent)
{
    if (!grdValues || !grdHistory)
        return false;
    if (aObject == grdHistory->viewport()) {
        if (aEvent->type() == QEvent::Resize)
            FitHistoryColumns();
        return false;
    }
    if (aObject != grdValues->viewport())
        return false;
    switch (aEvent->type()) {
    case QEvent::Resize:
        FitValueColumns();
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(aEvent);
        if (e->button() != Qt::LeftButton)
            return false;
        const QPoint pos = e->position().toPoint();
        const int col = grdValues->columnAt(pos.x());
        const int rowAt = grdValues->rowAt(pos.y());
        // Rows are numbered from 1 here and -1 means no row, so 0 is free for HeaderClicked to
        // mark a press on the header.
        const int row = rowAt < 0 ? -1 : rowAt + 1;
        // The picture columns and "#" are ours from the press to the
        // release; the others select as the view does.
        if (aEvent->type() != QEvent::MouseButtonRelease)
            fbPressTaken = col >= vcDelete || col == vcNumber;
        // fbPressTaken is set on press and double click and only read on release, so a release is
        // swallowed exactly when its press was.
        const bool bTaken = fbPressTaken;
        guarded([&] {
            if (aEvent->type() == QEvent::MouseButtonRelease)
                grdValuesMouseUp(row, col);
            else
                grdValuesMouseDown(row, col);
        });
        return bTaken;
    }
    case QEvent::MouseMove:
        // A press on "#" drags the row; the selection stays.
        return fiMouseDownCol == vcNumber && (static_cast<QMouseEvent*>(aEvent)->buttons() & Qt::LeftButton);
    default:
        return false;
    }
}

// Only a press on a row in the delete column sets the pressed picture; every press records its row
// and column for the release.
void TfrmValueMonitor::grdValuesMouseDown(int aRow, int aCol)
{
    fiMouseDownRow = aRow;
    fiMouseDownCol = aCol;
    if (aRow > 0 && aCol == vcDelete) {
        fiDeletePressedRow = aRow - 1;
        ValueModel->RowChanged(fiDeletePressedRow);
    }
}

void TfrmValueMonitor::grdValuesMouseUp(int aRow, int aCol)
{
    // The pressed picture is cleared before any check, so it goes away even when the release lands
    // elsewhere.
    const int downRow = fiMouseDownRow;
    const int downCol = fiMouseDownCol;
    fiMouseDownCol = -1;
    if (fiDeletePressedRow >= 0) {
        const int pressed = fiDeletePressedRow;
        fiDeletePressedRow = -1;
        ValueModel->RowChanged(pressed);
    }
    // A release acts only when both press and release were on rows; the action follows the release
    // column, and "#" also needs the press there.
    if (downRow < 1 || aRow < 1)
        return;
    if (aRow != downRow) {
        // A row dragged by its number moves there.
        if (downCol == vcNumber) {
            const int from = downRow - 1;
            const int to = aRow - 1;
            // Queued indexes are flushed before the move, while they still refer to the old
            // positions.
            Flush();
            ++fiChanging;
            ValueModel->Move(from, to, [&] { fValueRows.Move(from, to); });
            --fiChanging;
            // The selected row is reselected at its new index, since the view's selection was kept
            // out of fSelectedValueRow during the move.
            SelectRow(fValueRows.IndexOf(fSelectedValueRow));
            ValueModel->AllChanged();
        }
        return;
    }
    const int index = aRow - 1;
    TValueRow* row = fValueRows.Row(index);
    switch (aCol) {
    case vcNumber:
        if (downCol == vcNumber)
            SelectRow(index);
        break;
    case vcDelete:
        // A fixed row is never deleted by its delete picture: only its history is cleared, and the
        // history grid is refreshed if it shows that row.
        if (row->Fixed()) {
            Flush();
            fValueRows.ClearHistory(index);
            if (row == fSelectedValueRow)
                UpdateHistoryGrid(false);
        } else {
            DeleteValueRow(index);
        }
        break;
    case vcFixed:
        row->ToggleFixed();
        break;
    case vcMonitor:
        row->ToggleMonitor();
        break;
    default:
        break;
    }
    ValueModel->AllChanged();
}

void TfrmValueMonitor::HeaderClicked(int aCol)
{
    // Marking the header press as row 0 makes the next release in the grid do nothing, since it
    // needs a press on a row.
    fiMouseDownRow = 0;
    if (fValueRows.Count() == 0)
        return;
    // The toggle follows the selected row, or the first row when none is selected: a selected
    // fixed row makes every row not fixed.
    TValueRow* current = fSelectedValueRow ? fSelectedValueRow : fValueRows.Row(0);
    switch (aCol) {
    case vcDelete:
        DeleteAllValueRows();
        UpdateHistoryGrid(false);
        break;
    case vcFixed:
        SetAllFixed(!current->Fixed());
        break;
    case vcMonitor:
        SetAllMonitors(!current->Monitor());
        break;
    default:
        break;
    }
    ValueModel->AllChanged();
}

void TfrmValueMonitor::SetAllFixed(bool bFixed)
{
    for (int i = 0; i < fValueRows.Count(); ++i)
        fValueRows.Row(i)->SetFixed(bFixed);
    ValueModel->AllChanged();
}

void TfrmValueMonitor::SetAllMonitors(bool bMonitor)
{
    for (int i = 0; i < fValueRows.Count(); ++i)
        fValueRows.Row(i)->SetMonitor(bMonitor);
    ValueModel->AllChanged();
}

// --- deleting ---------------------------------------------------------------------

void TfrmValueMonitor::DeleteValueRow(int aIndex)
{
    // Out-of-range indexes are ignored, so a stale index cannot remove a row.
    if (aIndex < 0 || aIndex >= fValueRows.Count())
        return;
    Flush();
    // A selected row is dropped from the history grid before it is deleted, so the history model
    // never keeps a pointer to a deleted row.
    if (fValueRows.Row(aIndex) == fSelectedValueRow) {
        fSelectedValueRow = nullptr;
        HistoryModel->SetRow(nullptr);
        stHistoryCellText->clear();
        grdHistory->hide();
    }
    ++fiChanging;
    ValueModel->Remove(aIndex, [&] { fValueRows.Delete(aIndex); });
    --fiChanging;
    SelectRow(fValueRows.IndexOf(fSelectedValueRow));
    // The grid hides when the last row goes, which shows the panel's caption again.
    if (fValueRows.Count() == 0)
        grdValues->hide();
}

void TfrmValueMonitor::DeleteAllValueRows()
{
    Flush();
    // The selection is kept only if its row is still listed after DeleteAll; otherwise the history
    // grid lets go of it.
    TValueRow* selected = fSelectedValueRow;
    ++fiChanging;
    ValueModel->Reset([&] { fValueRows.DeleteAll(); });
    --fiChanging;
    if (fValueRows.IndexOf(selected) < 0) {
        fSelectedValueRow = nullptr;
        HistoryModel->SetRow(nullptr);
    }
    SelectRow(fValueRows.IndexOf(fSelectedValueRow));
    if (fValueRows.Count() == 0)
        grdValues->hide();
}

// --- the project ------------------------------------------------------------------

void TfrmValueMonitor::LoadSettings()
{
    // The change queue and all selection state are cleared first, since the indexes and row
    // pointers they hold mean nothing after the list is rebuilt.
    fChanged.clear();
    fbChanged.clear();
    fSelectedValueRow = nullptr;
    HistoryModel->SetRow(nullptr);
    grdValues->hide();
    grdHistory->hide();
    stHistoryCellText->clear();

    QStringList skipped;
    // fiChanging also spans clearSelection, so neither the reset nor the clearing sets a selected
    // row.
    ++fiChanging;
    ValueModel->Reset([&] {
        fValueRows.Clear();
        ReadFixedValueRows(TSetting::Instance().ValMonFixLines(), fValueRows, skipped);
    });
    grdValues->clearSelection();
    --fiChanging;
    if (fValueRows.Count() > 0) {
        grdValues->show();
        FitValueColumns();
    }
    // Skipped lines are reported through PostReport, so the warning waits until the current pass
    // is over.
    if (!skipped.isEmpty())
        PostReport(QStringLiteral("Fixed value lines skipped, their monitor flag is no number:\r\n") +
                   skipped.join(QStringLiteral("\r\n")));
}

void TfrmValueMonitor::SaveSettings()
{
    // Writes the rows that FixedValueRowsText takes from fValueRows; LoadSettings reads them back
    // through ReadFixedValueRows.
    TSetting::Instance().SetValMonFixLines(FixedValueRowsText(fValueRows));
}
