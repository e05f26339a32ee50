/*
 * The byte-assignment window: a table of byte values whose columns come from the initialization
 * file, plus a project column the user edits. The model reads every cell from the form's
 * TByteAssignmentTexts, where row 0 holds the column headers, so model row r shows texts row r +
 * 1. The delegate lets only the project column be edited and refuses typed characters above one
 * byte. While the interpreter has no time-out, the caption lists the bytes fed to the current
 * term. Caption and scroll requests are kept pending and applied at once, or when the outermost
 * EndUpdate runs; scrolling also waits until the grid is visible.
 */
#include "views/formByteAssignment.h"

#include "core/Dialogs.h"
#include "core/Format.h"
#include "core/Guarded.h"
#include "core/IniFileIo.h"
#include "core/Settings.h"
#include "widgets/KivEditCsc.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QTableView>
#include <algorithm>
#include <array>

namespace {

const char* const cCaption = "Byte Assignment";
const char* const cCornerText = " #";
// AcceptTyped fills this with the refused character and its code.
const char* const cWideCharWarning = "Unicode char \"%s\" = 0x%.4x is ordinal out of one byte range!";

// What the caption appends for a byte fed to a term: " 4F".
const std::array<QString, 256>& BufferTexts()
{
    // Built once on first use, so that UpdateByteBuffer does no formatting for each byte.
    static const std::array<QString, 256> texts = [] {
        std::array<QString, 256> t;
        for (int i = 0; i < 256; ++i)
            t[i] = Format(QStringLiteral(" %.2x"), {i});
        return t;
    }();
    return texts;
}

// Control characters have no glyph: a cell shows them as the hex tags
// that stand for them ("\0D"), so it neither breaks its line nor looks empty.
QString Visible(const QString& aText)
{
    // The C0 codes, DEL and the C1 range 0x7F–0x9F.
    auto control = [](QChar c) { return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F); };
    // Most cells have no control character and are returned unchanged, without building a copy.
    if (std::none_of(aText.begin(), aText.end(), control))
        return aText;
    QString shown;
    for (const QChar c : aText)
        shown += control(c) ? Format(QStringLiteral("\\%.2x"), {int(c.unicode())}) : QString(c);
    return shown;
}

// The corner above the row header carries the first column's header.
class TCornerLabel : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* aObject, QEvent* aEvent) override
    {
        auto* corner = qobject_cast<QAbstractButton*>(aObject);
        // Other events and other objects go on to their normal handling.
        if (!corner || aEvent->type() != QEvent::Paint)
            return false;
        QStyleOptionHeader opt;
        opt.initFrom(corner);
        // The corner takes no clicks, but is no disabled control.
        opt.palette.setCurrentColorGroup(QPalette::Active);
        opt.state |= QStyle::State_Enabled | QStyle::State_Raised;
        opt.rect = corner->rect();
        opt.position = QStyleOptionHeader::OnlyOneSection;
        opt.text = QString::fromLatin1(cCornerText);
        opt.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        QPainter painter(corner);
        corner->style()->drawControl(QStyle::CE_Header, &opt, &painter, corner);
        // Consuming the paint event keeps the button's own painting from drawing over the header.
        return true;
    }
};

} // namespace

// --- TByteAssignmentModel ---------------------------------------------------

TByteAssignmentModel::TByteAssignmentModel(TByteAssignmentTexts& aTexts, QObject* aParent)
    : QAbstractTableModel(aParent), fTexts(aTexts)
{
}

int TByteAssignmentModel::rowCount(const QModelIndex& aParent) const
{
    // One row fewer than the texts, because texts row 0 is the header row.
    return aParent.isValid() ? 0 : cByteAssignmentRows - 1;
}

int TByteAssignmentModel::columnCount(const QModelIndex& aParent) const
{
    return aParent.isValid() ? 0 : cByteAssignmentColumns;
}

QVariant TByteAssignmentModel::data(const QModelIndex& aIndex, int aRole) const
{
    if (!aIndex.isValid())
        return QVariant();
    const QString cell = fTexts.Cell(aIndex.column(), aIndex.row() + 1);
    switch (aRole) {
    case Qt::DisplayRole:
        // Only the display shows the tags; the edit role gives the raw text, so the editor works
        // on the real characters.
        return Visible(cell);
    case Qt::EditRole:
        return cell;
    default:
        return QVariant();
    }
}

QVariant TByteAssignmentModel::headerData(int aSection, Qt::Orientation aOrientation, int aRole) const
{
    if (aOrientation == Qt::Vertical) {
        // The fixed first column: the byte value.
        if (aRole == Qt::DisplayRole)
            return fTexts.Cell(bacNumber, aSection + 1);
        if (aRole == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    }
    // The horizontal headers are texts row 0.
    if (aRole == Qt::DisplayRole)
        return Visible(fTexts.Cell(aSection, 0));
    if (aRole == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return QVariant();
}

Qt::ItemFlags TByteAssignmentModel::flags(const QModelIndex& aIndex) const
{
    if (!aIndex.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // All other columns can be selected but not edited.
    if (aIndex.column() == bacProject)
        f |= Qt::ItemIsEditable;
    return f;
}

bool TByteAssignmentModel::setData(const QModelIndex& aIndex, const QVariant& aValue, int aRole)
{
    // Returning false leaves the model unchanged for any other column or role.
    if (!aIndex.isValid() || aIndex.column() != bacProject || aRole != Qt::EditRole)
        return false;
    const QStringList errors = fTexts.SetProjectCell(aIndex.row(), aValue.toString());
    emit dataChanged(aIndex, aIndex, {Qt::DisplayRole, Qt::EditRole});
    if (!errors.isEmpty() && OnTagFailures)
        OnTagFailures(errors);
    // The edit counts as accepted even when tags fail; the failures only go to the callback.
    return true;
}

void TByteAssignmentModel::ProjectColumnChanged()
{
    emit headerDataChanged(Qt::Horizontal, bacProject, bacProject);
    // The project text was replaced as a whole, so the view refreshes the whole column.
    emit dataChanged(index(0, bacProject), index(rowCount() - 1, bacProject), {Qt::DisplayRole, Qt::EditRole});
}

// --- TByteAssignmentDelegate ------------------------------------------------

QWidget* TByteAssignmentDelegate::createEditor(QWidget* aParent, const QStyleOptionViewItem& aOption,
                                               const QModelIndex& aIndex) const
{
    QWidget* editor = QStyledItemDelegate::createEditor(aParent, aOption, aIndex);
    // Null when the base delegate made no line edit; the key filter then checks nothing.
    fEditor = qobject_cast<QLineEdit*>(editor);
    if (fEditor)
        KeepAnyLength(fEditor);
    // The filter sees keys and composed text before the line edit does.
    if (editor)
        editor->installEventFilter(const_cast<TByteAssignmentDelegate*>(this));
    return editor;
}

void TByteAssignmentDelegate::setEditorData(QWidget* aEditor, const QModelIndex& aIndex) const
{
    QStyledItemDelegate::setEditorData(aEditor, aIndex);
    TSetting::Modify();
}

void TByteAssignmentDelegate::CloseEditor(bool bCommit)
{
    QLineEdit* editor = fEditor;
    // fEditor is cleared before the signals are emitted, so a repeated call returns at once.
    if (!editor)
        return;
    fEditor = nullptr;
    if (bCommit)
        emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TByteAssignmentDelegate::initStyleOption(QStyleOptionViewItem* aOption, const QModelIndex& aIndex) const
{
    QStyledItemDelegate::initStyleOption(aOption, aIndex);
    // The initialization file's columns look like fixed cells.
    if (aIndex.column() >= bacHex && aIndex.column() <= bacRxText)
        aOption->backgroundBrush = aOption->palette.button();
}

bool TByteAssignmentDelegate::eventFilter(QObject* aObject, QEvent* aEvent)
{
    if (aObject == fEditor) {
        if (aEvent->type() == QEvent::KeyPress) {
            // Returning true swallows the key, so the refused text never reaches the line edit.
            if (!AcceptTyped(static_cast<QKeyEvent*>(aEvent)->text()))
                return true;
        } else if (aEvent->type() == QEvent::InputMethod) {
            if (!AcceptTyped(static_cast<QInputMethodEvent*>(aEvent)->commitString()))
                return true;
        }
    }
    return QStyledItemDelegate::eventFilter(aObject, aEvent);
}

bool TByteAssignmentDelegate::AcceptTyped(const QString& aText)
{
    // Counted in code points, so a surrogate pair is checked as one character; U+20AC (0x20AC >
    // 0xFF), for example, is refused.
    for (const char32_t code : aText.toUcs4()) {
        if (code <= 0xFF)
            continue;
        guarded([code] {
            Dialogs().MessageDlg(
                Format(QString::fromLatin1(cWideCharWarning), {QString::fromUcs4(&code, 1), int(code)}),
                mtWarning, mbOK);
        });
        // The first wide character ends the check, so each keystroke shows at most one warning.
        return false;
    }
    return true;
}

// --- TfrmByteAssignment -----------------------------------------------------

TfrmByteAssignment::TfrmByteAssignment(QWidget* aOwner)
    : TDockingFormBase(aOwner, QStringLiteral("frmByteAssignment")), fsCaption(QString::fromLatin1(cCaption))
{
    SetCaption(fsCaption);
    // The byte buffer is shown only when the interpreter has no time-out.
    fByteBufferOn = TIniFileIo::Instance().FnByteInterpreterTimeout == 0;
    resize(418, 442);
    InitGrid();
}

TfrmByteAssignment::~TfrmByteAssignment()
{
    // The grid asks the model for its header while the base class closes
    // the window, after fTexts has gone.
    delete strg;
    strg = nullptr;
    delete Model;
    Model = nullptr;
}

void TfrmByteAssignment::InitGrid()
{
    Model = new TByteAssignmentModel(fTexts, this);
    // Failures from a cell edit are reported through a queued call, while load failures are
    // reported at once.
    Model->OnTagFailures = [this](const QStringList& aErrors) {
        // Not inside the editor's commit: the box takes the focus.
        QMetaObject::invokeMethod(
            this, [this, aErrors] { ReportTagFailures(aErrors); }, Qt::QueuedConnection);
    };
    Delegate = new TByteAssignmentDelegate(this);

    strg = new QTableView(this);
    strg->setObjectName(QStringLiteral("strg"));
    strg->setModel(Model);
    strg->setItemDelegate(Delegate);
    strg->setSelectionMode(QAbstractItemView::ExtendedSelection);
    strg->setSelectionBehavior(QAbstractItemView::SelectItems);
    strg->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    strg->setWordWrap(false);
    strg->setCornerButtonEnabled(false);
    if (auto* corner = strg->findChild<QAbstractButton*>())
        corner->installEventFilter(new TCornerLabel(strg));
    setWidget(strg);

    const QFontMetrics fm = strg->fontMetrics();
    // The header margin on both sides plus 2 pixels.
    const int pad = 2 * strg->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, strg) + 2;
    auto textWidth = [&](const char* aSample) { return fm.horizontalAdvance(QString::fromLatin1(aSample)) + pad; };

    QHeaderView* rows = strg->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // At least 18 pixels, or the font height plus 4.
    rows->setDefaultSectionSize(qMax(18, fm.height() + 4));
    // Wide enough for the sample "W888" plus padding.
    rows->setFixedWidth(textWidth("W888"));
    rows->setHighlightSections(false);

    QHeaderView* columns = strg->horizontalHeader();
    columns->setHighlightSections(false);
    columns->setStretchLastSection(true);
    columns->setMinimumSectionSize(10);
    strg->setColumnHidden(bacNumber, true);
    strg->setColumnWidth(bacHex, textWidth("WHex"));
    strg->setColumnWidth(bacAnsi, textWidth("WANSIW"));
    strg->setColumnWidth(bacTxText, textWidth("WANSIW"));

    const std::unique_ptr<TKivIniFile> ini = OpenProgramIniFile();
    // Reported directly, since no editor commit is in progress while the grid is being built.
    ReportTagFailures(fTexts.LoadIni(*ini));
    AutoSizeColumn(bacRxText);

    strg->setCurrentIndex(Model->index(0, bacProject));
    // ScrollToTopRow(128) aims at model row 127; the grid is not visible yet, so the request stays
    // pending until showEvent.
    ScrollToTopRow(128);
}

void TfrmByteAssignment::AutoSizeColumn(int aColumn)
{
    // The widest cell as the grid draws it, all rows and the header.
    strg->resizeColumnToContents(aColumn);
    // Kept at 10 pixels or more, the header's minimum section size.
    strg->setColumnWidth(aColumn, qMax(strg->columnWidth(aColumn), 10));
}

void TfrmByteAssignment::ReportTagFailures(const QStringList& aErrors)
{
    if (!aErrors.isEmpty())
        guarded([&] { Dialogs().MessageDlg(aErrors.join(QStringLiteral("\r\n")), mtError, mbOK); });
}

const QString& TfrmByteAssignment::GetAnsi(int iIndex)
{
    return fTexts.Ansi(iIndex);
}

const QString& TfrmByteAssignment::GetTxText(int iIndex)
{
    return fTexts.TxText(iIndex);
}

const QString& TfrmByteAssignment::GetRxText(int iIndex)
{
    // Stored one-based: iIndex 65 gives 66, which ApplyPending turns back into model row 65.
    fiLastRow = quint8(iIndex) + 1;
    return fTexts.RxText(iIndex);
}

QString TfrmByteAssignment::GetCellText(int aColumn, int iIndex) const
{
    return fTexts.CellText(aColumn, iIndex);
}

void TfrmByteAssignment::ResetByteBuffer()
{
    // Resets only when the caption shows a buffer, so an idle reset causes no caption update.
    if (fsCaption != QLatin1String(cCaption))
        SetPendingCaption(QString::fromLatin1(cCaption));
}

void TfrmByteAssignment::InitByteBuffer(quint8 aByte)
{
    if (!fByteBufferOn)
        return;
    // The first byte starts the count, and the caption is replaced rather than appended to.
    fiBufferBytes = 1;
    SetPendingCaption(Format(QStringLiteral("Byte Buffer = %.2x"), {int(aByte)}));
    ScrollToTopRow(fiLastRow);
}

void TfrmByteAssignment::UpdateByteBuffer(quint8 aByte)
{
    // Without a time-out nothing else bounds a term's bytes.
    if (!fByteBufferOn || fiBufferBytes >= cMaxByteBufferCaptionBytes)
        return;
    ++fiBufferBytes;
    // Appended to the pending caption directly, without going through SetPendingCaption.
    fsCaption += BufferTexts()[aByte];
    if (fiUpdateDepth == 0)
        ApplyPending();
}

void TfrmByteAssignment::SetPendingCaption(const QString& aCaption)
{
    fsCaption = aCaption;
    if (fiUpdateDepth == 0)
        ApplyPending();
}

void TfrmByteAssignment::ScrollToTopRow(int aRow)
{
    fiTopRow = aRow;
    if (fiUpdateDepth == 0)
        ApplyPending();
}

void TfrmByteAssignment::BeginUpdate()
{
    ++fiUpdateDepth;
}

void TfrmByteAssignment::EndUpdate()
{
    // An unbalanced EndUpdate changes nothing; only the outermost one applies the pending state.
    if (fiUpdateDepth > 0 && --fiUpdateDepth == 0)
        ApplyPending();
}

void TfrmByteAssignment::ApplyPending()
{
    // SetCaption is called only when the caption really differs.
    if (Caption() != fsCaption)
        SetCaption(fsCaption);
    // A hidden grid has no rows to scroll yet; it scrolls when shown.
    if (fiTopRow >= 1 && strg->isVisible()) {
        strg->scrollTo(Model->index(fiTopRow - 1, bacProject), QAbstractItemView::PositionAtTop);
        // Cleared only after scrolling, so a request made while hidden survives until the grid is
        // shown.
        fiTopRow = -1;
    }
}

void TfrmByteAssignment::showEvent(QShowEvent* aEvent)
{
    TDockingFormBase::showEvent(aEvent);
    // Queued to run after the show completes, when the grid is visible; inside an update it still
    // waits for EndUpdate.
    QMetaObject::invokeMethod(
        this, [this] { if (fiUpdateDepth == 0) ApplyPending(); }, Qt::QueuedConnection);
}

void TfrmByteAssignment::LoadSettings()
{
    // Any open edit is dropped before the project column is replaced, so it cannot write over the
    // loaded text.
    Delegate->CloseEditor(false);
    const QStringList errors = fTexts.SetProjectText(TSetting::Instance().ByteAssigments());
    Model->ProjectColumnChanged();
    ReportTagFailures(errors);
}

void TfrmByteAssignment::SaveSettings()
{
    // An open edit is committed first, so the saved text includes it.
    Delegate->CloseEditor(true);
    TSetting::Instance().SetByteAssigments(fTexts.ProjectText());
}
