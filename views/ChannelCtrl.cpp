/*
 * Implements a grid widget whose cells are painted, selected and edited through callbacks that its
 * owner sets. Column widths and the row count fix the geometry, and CellRect and MouseToCell
 * convert between cells and pixels, with a one-pixel line after each cell. Every change of
 * selection goes through SetCurrent, which asks OnSelectCell and closes the editor when the cell
 * changes. A single child QLineEdit is the in-place editor: F2 or a printable key opens it while
 * editing is on, and each edit is reported through OnSetEditText.
 */
#include "views/ChannelCtrl.h"

#include "core/Guarded.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QWheelEvent>

TChannelCtrl::TChannelCtrl(QWidget* aParent) : QWidget(aParent)
{
    setObjectName(QStringLiteral("ChannelCtrl"));
    setFocusPolicy(Qt::StrongFocus);
    fEditor = new QLineEdit(this);
    fEditor->setObjectName(QStringLiteral("ChannelCtrlEditor"));
    fEditor->setFrame(false);
    fEditor->hide();
    // textEdited fires only for the user's edits, so loading the cell's text in ShowEditor is not
    // reported back.
    connect(fEditor, &QLineEdit::textEdited, this, [this](const QString& aText) {
        guarded([&] {
            if (OnSetEditText)
                OnSetEditText(fiCol, fiRow, aText);
        });
    });
    // Enter, or the focus going elsewhere, closes the editor.
    connect(fEditor, &QLineEdit::returnPressed, this, [this] { HideEditor(); });
    // With the editor still focused (Enter), the grid takes the focus back; otherwise OnExit runs
    // only when the focus went outside the grid too.
    connect(fEditor, &QLineEdit::editingFinished, this, [this] {
        const bool stays = fEditor->hasFocus();
        fEditor->hide();
        if (stays)
            setFocus();
        else if (!hasFocus())
            guarded([&] {
                if (OnExit)
                    OnExit();
            });
        update();
    });
}

void TChannelCtrl::SetSize(int aColCount, int aRowCount)
{
    // Existing widths are kept and new columns get 64; there is at least one column.
    fColWidths.resize(size_t(qMax(1, aColCount)), 64);
    fiRowCount = qMax(1, aRowCount);
    // Keeps the current column from 1 to ColCount() - 1; with a single column it becomes 0.
    fiCol = qMin(qMax(fiCol, 1), ColCount() - 1);
    fiRow = qMin(fiRow, fiRowCount - 1);
    updateGeometry();
    update();
}

void TChannelCtrl::SetColWidth(int aCol, int aWidth)
{
    // aCol must be a valid column; the index is not checked.
    fColWidths[size_t(aCol)] = aWidth;
    updateGeometry();
    update();
}

void TChannelCtrl::SetRowHeight(int aHeight)
{
    fiRowHeight = aHeight;
    updateGeometry();
    update();
}

// Each column adds its width plus its right grid line: widths 64 and 40 give 106.
int TChannelCtrl::GridWidth() const
{
    int width = 0;
    for (int w : fColWidths)
        width += w + 1;
    return width;
}

// For example, 3 rows of height 19 give 60.
int TChannelCtrl::GridHeight() const { return fiRowCount * (fiRowHeight + 1); }

QSize TChannelCtrl::sizeHint() const { return QSize(GridWidth(), GridHeight()); }

QRect TChannelCtrl::CellRect(int aCol, int aRow) const
{
    int left = 0;
    for (int c = 0; c < aCol; ++c)
        left += fColWidths[size_t(c)] + 1;
    // The rectangle leaves out the grid lines; with widths 64 and 40, column 2 starts at 106.
    return QRect(left, aRow * (fiRowHeight + 1), fColWidths[size_t(aCol)], fiRowHeight);
}

bool TChannelCtrl::MouseToCell(const QPoint& aPos, int& aCol, int& aRow) const
{
    if (aPos.x() < 0 || aPos.y() < 0)
        return false;
    // A point on a row's bottom line counts as that row: with height 19, y = 19 is row 0 and y =
    // 20 is row 1.
    aRow = aPos.y() / (fiRowHeight + 1);
    if (aRow >= fiRowCount)
        return false;
    int left = 0;
    for (int c = 0; c < ColCount(); ++c) {
        left += fColWidths[size_t(c)] + 1;
        // A point on a column's right line belongs to that column; a point past the last line
        // gives false.
        if (aPos.x() < left) {
            aCol = c;
            return true;
        }
    }
    return false;
}

void TChannelCtrl::SetCurrent(int aCol, int aRow)
{
    // Column 0 and cells out of range are ignored, so the arrow keys stop at the edges.
    if (aCol < 1 || aCol >= ColCount() || aRow < 0 || aRow >= fiRowCount)
        return;
    bool canSelect = true;
    if (OnSelectCell)
        OnSelectCell(aCol, aRow, canSelect);
    if (!canSelect)
        return;
    // Selecting the same cell again leaves an open editor alone.
    if (aCol != fiCol || aRow != fiRow)
        HideEditor();
    fiCol = aCol;
    fiRow = aRow;
    update();
}

void TChannelCtrl::SetEditing(bool aOn)
{
    fbEditing = aOn;
    // Turning editing on opens nothing; turning it off closes an open editor.
    if (!aOn)
        HideEditor();
}

bool TChannelCtrl::EditorShown() const { return fEditor->isVisible(); }

void TChannelCtrl::HideEditor()
{
    if (fEditor->isVisible()) {
        // The grid takes the focus first: the editor's loss of it is then no exit.
        if (fEditor->hasFocus())
            setFocus();
        fEditor->hide();
        update();
    }
}

void TChannelCtrl::ShowEditor(const QString& aTyped, bool bTyped)
{
    if (!fbEditing)
        return;
    QString text = OnGetEditText ? OnGetEditText(fiCol, fiRow) : QString();
    fEditor->setGeometry(CellRect(fiCol, fiRow));
    fEditor->setText(text);
    fEditor->show();
    fEditor->setFocus();
    if (bTyped) {
        // The typed key replaces the cell's text, as an edit with its text
        // selected does.
        fEditor->selectAll();
        // The typed text replaces the whole selection, and the owner is told of the result
        // directly.
        fEditor->insert(aTyped);
        if (OnSetEditText)
            OnSetEditText(fiCol, fiRow, fEditor->text());
    } else {
        fEditor->selectAll();
    }
}

void TChannelCtrl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    const QColor gridLine = palette().color(QPalette::Mid);
    for (int r = 0; r < fiRowCount; ++r)
        for (int c = 0; c < ColCount(); ++c) {
            const QRect cell = CellRect(c, r);
            p.fillRect(QRect(cell.right() + 1, cell.top(), 1, cell.height() + 1), gridLine);
            p.fillRect(QRect(cell.left(), cell.bottom() + 1, cell.width() + 1, 1), gridLine);
            // Column 0 is filled in the button colour, the others in the base colour.
            if (c == 0)
                p.fillRect(cell, palette().color(QPalette::Button));
            else
                p.fillRect(cell, palette().color(QPalette::Base));
            if (OnDrawCell) {
                // The clip keeps the owner's drawing inside the cell, and save/restore keeps its
                // painter changes out of the next cell.
                p.save();
                p.setClipRect(cell);
                guarded([&] { OnDrawCell(p, c, r, cell, c == fiCol && r == fiRow); });
                p.restore();
            }
        }
}

void TChannelCtrl::mousePressEvent(QMouseEvent* e)
{
    // A click takes the focus even outside the cells; only the left button selects.
    setFocus();
    int col, row;
    if (MouseToCell(e->position().toPoint(), col, row) && e->button() == Qt::LeftButton)
        SetCurrent(col, row);
}

void TChannelCtrl::mouseReleaseEvent(QMouseEvent* e)
{
    guarded([&] {
        if (OnMouseUp)
            OnMouseUp(e->button(), e->modifiers(), e->position().toPoint());
    });
}

void TChannelCtrl::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    guarded([&] {
        if (OnDblClick)
            OnDblClick();
    });
}

void TChannelCtrl::wheelEvent(QWheelEvent* e)
{
    // Deltas add up, and each full 120 makes one step: two events of 60 give one step on the
    // second.
    fiWheelDelta += e->angleDelta().y();
    bool handled = false;
    while (qAbs(fiWheelDelta) >= 120) {
        const bool up = fiWheelDelta > 0;
        fiWheelDelta += up ? -120 : 120;
        HideEditor();
        guarded([&] { handled = OnMouseWheel && OnMouseWheel(up, e->modifiers()); });
    }
    // Any vertical turn counts as handled while a handler is set, even before a full step, so
    // partial turns do not reach the parent.
    if (e->angleDelta().y() != 0 && OnMouseWheel)
        handled = true;
    e->setAccepted(handled);
}

void TChannelCtrl::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Left: SetCurrent(fiCol - 1, fiRow); return;
    case Qt::Key_Right: SetCurrent(fiCol + 1, fiRow); return;
    case Qt::Key_Up: SetCurrent(fiCol, fiRow - 1); return;
    case Qt::Key_Down: SetCurrent(fiCol, fiRow + 1); return;
    // Enter closes the editor, and reaches the grid after that.
    case Qt::Key_F2: guarded([&] { ShowEditor(QString(), false); }); return;
    default: break;
    }
    const QString text = e->text();
    // Printable text without Ctrl or Alt opens the editor with it; other keys go to QWidget.
    if (!text.isEmpty() && text.at(0).isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        guarded([&] { ShowEditor(text, true); });
        return;
    }
    QWidget::keyPressEvent(e);
}

void TChannelCtrl::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    // Losing the focus to the grid's own editor is no exit.
    if (QApplication::focusWidget() == fEditor)
        return;
    guarded([&] {
        if (OnExit)
            OnExit();
    });
    update();
}
