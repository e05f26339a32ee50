#pragma once
// A small draw grid: one fixed column, rows of equal height, grid lines of
// one pixel between cells, no scroll bars. It paints nothing of its own:
// its owner draws each cell, answers selection and in-place editing, and
// takes the clicks and wheel turns, through the events below.
#include <QWidget>

#include <functional>
#include <vector>

class QLineEdit;

class TChannelCtrl : public QWidget {
    Q_OBJECT

public:
    explicit TChannelCtrl(QWidget* aParent);

    void SetSize(int aColCount, int aRowCount);
    int ColCount() const { return int(fColWidths.size()); }
    int RowCount() const { return fiRowCount; }
    void SetColWidth(int aCol, int aWidth);
    int ColWidth(int aCol) const { return fColWidths[size_t(aCol)]; }
    void SetRowHeight(int aHeight);
    int RowHeight() const { return fiRowHeight; }
    // The sum over the columns of width + 1, and likewise the rows.
    int GridWidth() const;
    int GridHeight() const;

    QRect CellRect(int aCol, int aRow) const;
    // The cell under aPos; false outside every cell.
    bool MouseToCell(const QPoint& aPos, int& aCol, int& aRow) const;

    int Col() const { return fiCol; }
    int Row() const { return fiRow; }
    // Selects a cell when OnSelectCell allows it.
    void SetCurrent(int aCol, int aRow);

    // Typing or F2 on the current cell opens the in-place editor.
    bool Editing() const { return fbEditing; }
    void SetEditing(bool aOn);
    bool EditorShown() const;
    void HideEditor();
    QLineEdit* Editor() const { return fEditor; }

    std::function<void(QPainter&, int aCol, int aRow, const QRect&, bool bSelected)> OnDrawCell;
    // aCanSelect starts true.
    std::function<void(int aCol, int aRow, bool& aCanSelect)> OnSelectCell;
    std::function<QString(int aCol, int aRow)> OnGetEditText;
    std::function<void(int aCol, int aRow, const QString&)> OnSetEditText;
    std::function<void()> OnExit;
    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, const QPoint&)> OnMouseUp;
    std::function<void()> OnDblClick;
    // bUp for a turn away from the user; returns whether it was handled.
    std::function<bool(bool bUp, Qt::KeyboardModifiers)> OnMouseWheel;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void ShowEditor(const QString& aTyped, bool bTyped);

    std::vector<int> fColWidths;
    int fiRowCount = 0;
    int fiRowHeight = 19;
    int fiCol = 1;
    int fiRow = 0;
    bool fbEditing = false;
    QLineEdit* fEditor = nullptr;
    int fiWheelDelta = 0;
};
