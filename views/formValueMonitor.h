#pragma once
// The value monitor: the dockable window that lists the labelled values the
// byte interpreter reports, one row per label with its last value in four
// representations and the number of values, and the history of the
// selected row below. Rows can be fixed (the project keeps them, Delete All
// empties them) and can keep their label's text out of the text monitor.
//
// The grids hold no text of their own: models show the rows of a
// TValueRowList. Values change the rows at once and the grids once per
// distribution pass: the first value after a flush posts the next one.
// A bound of the list is reported once, in a box shown after the pass.
#include "decode/ValueRows.h"
#include "views/DataViewInterfaces.h"
#include "widgets/DockingFormBase.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <functional>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QTableView;
class TKivAction;

// The columns of the value grid.
enum EValueColumn : int {
    vcNumber,
    vcLabel,
    vcUnsigned,
    vcSigned,
    vcAnsi,
    vcHex,
    vcCount,
    vcDelete,
    vcFixed,
    vcMonitor,
    vcColumnCount
};

class TValueGridModel : public QAbstractTableModel {
    Q_OBJECT

public:
    TValueGridModel(const TValueRowList& aRows, QObject* aParent);

    int rowCount(const QModelIndex& aParent = QModelIndex()) const override;
    int columnCount(const QModelIndex& aParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& aIndex, int aRole = Qt::DisplayRole) const override;
    QVariant headerData(int aSection, Qt::Orientation aOrientation, int aRole = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& aIndex) const override;

    // The rows the list appended since the last call.
    void Appended();
    void RowChanged(int aRow);
    void AllChanged();
    // aChange changes the list's rows in one of these ways.
    void Reset(const std::function<void()>& aChange);
    void Remove(int aRow, const std::function<void()>& aChange);
    void Move(int aFrom, int aTo, const std::function<void()>& aChange);

private:
    const TValueRowList& fRows;
    int fiRowCount = 0;
};

// The history of one row: one grid row per kept value, oldest first.
class THistoryGridModel : public QAbstractTableModel {
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& aParent = QModelIndex()) const override;
    int columnCount(const QModelIndex& aParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& aIndex, int aRole = Qt::DisplayRole) const override;
    QVariant headerData(int aSection, Qt::Orientation aOrientation, int aRole = Qt::DisplayRole) const override;

    const TValueRow* Row() const { return fRow; }
    // Another row (null: none), shown from its start.
    void SetRow(const TValueRow* aRow);
    // The values the row dropped leave the top, the new ones join below.
    void Sync();
    // Shows what the row holds now.
    bool InSync() const;
    // The cell's text; "?" without a row.
    QString Cell(int aCol, int aRow) const;

private:
    const TValueRow* fRow = nullptr;
    // The number of the first value shown and how many are shown.
    qint64 fiShownOffset = 0;
    int fiShownCount = 0;
    int fiColCount = 0;
};

// Draws a cell's text 2 pixels in from its corner (centred where the model
// says so), a picture centred on an unhighlighted cell.
class TValueCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using TPicture = std::function<const QPixmap*(const QModelIndex&)>;
    TValueCellDelegate(TPicture aPicture, QObject* aParent);
    void paint(QPainter* aPainter, const QStyleOptionViewItem& aOption, const QModelIndex& aIndex) const override;

private:
    TPicture fPicture;
};

// The value grid's header: the picture columns show their pictures.
class TValueGridHeader : public QHeaderView {
    Q_OBJECT

public:
    TValueGridHeader(std::function<const QPixmap*(int)> aPicture, QWidget* aParent);

protected:
    void paintSection(QPainter* aPainter, const QRect& aRect, int aLogicalIndex) const override;

private:
    std::function<const QPixmap*(int)> fPicture;
};

class TfrmValueMonitor : public TDockingFormBase, public IValueMonitor {
    Q_OBJECT

public:
    explicit TfrmValueMonitor(QWidget* aOwner);
    ~TfrmValueMonitor() override;

    // The interpreter's labelled value; aValue stays the caller's.
    void Add(const QString& sCaption, const TITermVariable* aValue, bool& bMonitor) override;

    void LoadSettings() override;
    void SaveSettings() override;

    // What a posted flush does: each row changed since the last one
    // repainted once, the selected row's history brought up to date and
    // scrolled to its newest value.
    void Flush();

    void DeleteAllValueRows();
    void DeleteValueRow(int aIndex);
    void UpdateHistoryGrid(bool bNewSelection);

    TValueRowList& ValueRows() { return fValueRows; }
    TValueRow* SelectedValueRow() const { return fSelectedValueRow; }
    // Grid row of the last mouse press: 0 the header, -1 none.
    int MouseDownRow() const { return fiMouseDownRow; }

    QWidget* plValues = nullptr;
    QTableView* grdValues = nullptr;
    QLabel* imgCheckBoxChecked = nullptr;
    QLabel* imgCheckBox = nullptr;
    QLabel* imgDelete = nullptr;
    QLabel* imgDeletePressed = nullptr;
    QLabel* imgTxtMonitor = nullptr;
    QLabel* imgFixed = nullptr;
    QSplitter* Splitter1 = nullptr;
    QWidget* plHistoryGrid = nullptr;
    QTableView* grdHistory = nullptr;
    QLabel* stHistoryCellText = nullptr;
    QMenu* PopupMenu1 = nullptr;
    TKivAction* DeleteAll1 = nullptr;
    TKivAction* Setallfixed1 = nullptr;
    TKivAction* Clearallfixed1 = nullptr;
    TKivAction* Setallmonitors1 = nullptr;
    TKivAction* Clearallmonitors1 = nullptr;

    TValueGridModel* ValueModel = nullptr;
    THistoryGridModel* HistoryModel = nullptr;

protected:
    bool eventFilter(QObject* aObject, QEvent* aEvent) override;

private:
    void CreateControls();
    void SelectRow(int aIndex);
    void ValueSelectionChanged();
    void grdValuesMouseDown(int aRow, int aCol);
    void grdValuesMouseUp(int aRow, int aCol);
    void HeaderClicked(int aCol);
    void SetAllFixed(bool bFixed);
    void SetAllMonitors(bool bMonitor);
    void FitValueColumns();
    void FitHistoryColumns();
    void FitHistoryCountColumn();
    void ShowHistoryCellText();
    void MarkChanged(int aIndex);
    void PostFlush();
    void ReportLimit(EValueLimit aLimit);
    void PostReport(const QString& aText);
    const QPixmap* ValuePicture(int aCol, int aRow) const;
    const QPixmap* HeaderPicture(int aCol) const;
    int Scaled(int aValue) const;

    // The cell pictures, as the hidden picture controls show them.
    enum EPicture { picCheckBoxChecked, picCheckBox, picDelete, picDeletePressed, picTxtMonitor, picFixed, picCount };
    QPixmap fPictures[picCount];

    TValueRowList fValueRows;
    TValueRow* fSelectedValueRow = nullptr;
    int fiMouseDownRow = -1;
    int fiMouseDownCol = -1;
    bool fbPressTaken = false;
    // The data row whose delete picture is pressed, -1 none.
    int fiDeletePressedRow = -1;
    // Rows changed since the last flush.
    std::vector<int> fChanged;
    std::vector<char> fbChanged;
    bool fbFlushPosted = false;
    // Selection signals while the rows change are the change's own.
    int fiChanging = 0;
};
