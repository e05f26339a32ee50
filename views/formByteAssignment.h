#pragma once
// The byte assignment window: a grid of the 256 byte values with the texts
// the monitors show for them (ANSI, sent and received bytes, read once from
// the initialization file) and the project's own received-byte texts in the
// one editable column. The data distribution asks it for each byte's texts
// through IByteAssignment; while a term collects bytes, the caption can show
// them (the byte buffer).
//
// The texts live in TByteAssignmentTexts; the model only shows them. The
// first column, the byte value, is the grid's fixed row header.
#include "views/ByteAssignmentTexts.h"
#include "views/DataViewInterfaces.h"
#include "widgets/DockingFormBase.h"

#include <QAbstractTableModel>
#include <QLineEdit>
#include <QPointer>
#include <QStyledItemDelegate>
#include <functional>

class QTableView;

// The caption's byte buffer shows at most this many bytes.
constexpr int cMaxByteBufferCaptionBytes = 0x10000;

class TByteAssignmentModel : public QAbstractTableModel {
    Q_OBJECT

public:
    TByteAssignmentModel(TByteAssignmentTexts& aTexts, QObject* aParent);

    int rowCount(const QModelIndex& aParent = QModelIndex()) const override;
    int columnCount(const QModelIndex& aParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& aIndex, int aRole = Qt::DisplayRole) const override;
    QVariant headerData(int aSection, Qt::Orientation aOrientation, int aRole = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& aIndex) const override;
    // Only the project column takes text.
    bool setData(const QModelIndex& aIndex, const QVariant& aValue, int aRole = Qt::EditRole) override;

    // The project column was replaced as a whole.
    void ProjectColumnChanged();

    // The failures of an edited cell's escape tags.
    std::function<void(const QStringList& aErrors)> OnTagFailures;

private:
    TByteAssignmentTexts& fTexts;
};

// Paints the initialization file's columns like fixed cells and gives the
// project column an editor that refuses characters above code 255.
class TByteAssignmentDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* aParent, const QStyleOptionViewItem& aOption,
                          const QModelIndex& aIndex) const override;
    // Editing begins: the project counts as modified, changed or not.
    void setEditorData(QWidget* aEditor, const QModelIndex& aIndex) const override;

    // The open editor, if any.
    QLineEdit* Editor() const { return fEditor; }
    // Closes the open editor, taking its text first when bCommit.
    void CloseEditor(bool bCommit);

protected:
    void initStyleOption(QStyleOptionViewItem* aOption, const QModelIndex& aIndex) const override;
    bool eventFilter(QObject* aObject, QEvent* aEvent) override;

private:
    // False, after the warning, when aText holds a character above code 255.
    static bool AcceptTyped(const QString& aText);

    mutable QPointer<QLineEdit> fEditor;
};

class TfrmByteAssignment : public TDockingFormBase, public IByteAssignment {
    Q_OBJECT

public:
    explicit TfrmByteAssignment(QWidget* aOwner);
    ~TfrmByteAssignment() override;

    // IByteAssignment
    const QString& GetAnsi(int iIndex) override;
    const QString& GetTxText(int iIndex) override;
    // The project's text, else the initialization file's; remembers the row.
    const QString& GetRxText(int iIndex) override;
    void ResetByteBuffer() override;
    void InitByteBuffer(quint8 aByte) override;
    void UpdateByteBuffer(quint8 aByte) override;
    void BeginUpdate() override;
    void EndUpdate() override;

    // The cell of aColumn for byte iIndex with its escape tags applied.
    QString GetCellText(int aColumn, int iIndex) const;

    void LoadSettings() override;
    void SaveSettings() override;

    // The caption shows the byte buffer (the interpreter has no time-out).
    bool ByteBufferOn() const { return fByteBufferOn; }
    void SetByteBufferOn(bool aOn) { fByteBufferOn = aOn; }
    // The grid row of the byte whose Rx text was fetched last.
    int LastRow() const { return fiLastRow; }
    const TByteAssignmentTexts& Texts() const { return fTexts; }

    QTableView* strg = nullptr;
    TByteAssignmentModel* Model = nullptr;
    TByteAssignmentDelegate* Delegate = nullptr;

protected:
    void showEvent(QShowEvent* aEvent) override;

private:
    void InitGrid();
    void AutoSizeColumn(int aColumn);
    void ReportTagFailures(const QStringList& aErrors);
    void SetPendingCaption(const QString& aCaption);
    // Makes grid row aRow the top row, once the grid can show it.
    void ScrollToTopRow(int aRow);
    void ApplyPending();

    TByteAssignmentTexts fTexts;
    int fiLastRow = 0;
    bool fByteBufferOn = false;
    // Inside a pass the caption and the scrolling wait for its end.
    int fiUpdateDepth = 0;
    QString fsCaption;
    int fiBufferBytes = 0;
    int fiTopRow = -1;
};
