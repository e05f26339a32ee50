#pragma once
// The frame monitor: the dockable window that applies the project's frame
// definition to three frames (command, receive, transmit), cuts the received
// and the sent bytes of each distribution pass into frames, lists every
// complete frame as one row of a grid, shows the bytes of the frames being
// assembled in two hex buffer panes and the selected cell in a detail pane,
// and asks the commander for an automatic response to received frames.
//
// The grid holds no text of its own: a model shows the frames' rows of
// typed cells (at most cMaxFrameRows and cMaxFrameRowBytes, the oldest
// dropped first), which a pass adds in one batch.
// A definition that cannot be applied is reported once and leaves the
// monitor without one; an error while one item is decoded goes as a line
// into that direction's buffer pane and the pass goes on.
#include "core/ColorUtils.h"
#include "decode/DataFrame.h"
#include "decode/FrameMonitorFrames.h"
#include "views/DataViewInterfaces.h"
#include "widgets/DockingFormBase.h"

#include <QAbstractTableModel>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

class QPlainTextEdit;
class QSplitter;
class QSplitterHandle;
class QTableView;
class QToolBar;
class QToolButton;
class TKivAction;

// The grid keeps at most this many frame rows.
constexpr int cMaxFrameRows = 10000;
// ... holding at most this many bytes, and so do the rows a pass makes for
// it: a field may hold 64 KiB and show it in many formats.
constexpr qint64 cMaxFrameRowBytes = qint64(64) * 1024 * 1024;
// A cell keeps at most this many characters of its value, the last of a
// longer one being "…"; the detail pane shows the same.
constexpr int cMaxFrameCellChars = 4096;

// The auto responder line of a definition: the caption of the format whose
// value names the command, the default command's label, and the delay in
// ms (0 or less: off).
struct TAutoResponse {
    QString FieldCaption;
    QString DefaultCmd;
    int Delay = 0;
};

// The first "AutoResponder(" line of aLines (none: off). A delay that is
// not a number raises EConvertError; a missing one is 100.
TAutoResponse ReadAutoResponse(const QStringList& aLines);

// The frame monitor asks the commander to send the command labelled aCmd,
// else aDefaultCmd, aDelay ms from now.
using TNotifyAutoRespond =
    std::function<void(QObject* aSender, int aDelay, const QString& aCmd, const QString& aDefaultCmd)>;

// The grid's column captions from a frame's caption row: one per cell. A
// field without formats leaves an empty cell, which the grid refuses (EMsg
// 0x310100) unless it is the last, which is dropped. A tab cuts a caption
// as it cuts tagged text: each piece after it is a column of its own whose
// first four characters count as its tag, and a piece shorter than three
// characters is refused unless it ends the row.
QStringList GridHeader(const TFrameRow& aCaptions);

// The grid's rows and header. Rows with fewer cells than the header show
// the missing ones empty; cells beyond the header are not shown.
class TFrameMonitorModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit TFrameMonitorModel(QObject* aParent);

    int rowCount(const QModelIndex& aParent = QModelIndex()) const override;
    int columnCount(const QModelIndex& aParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& aIndex, int aRole = Qt::DisplayRole) const override;
    QVariant headerData(int aSection, Qt::Orientation aOrientation, int aRole = Qt::DisplayRole) const override;

    // New column captions (GridHeader) and no rows.
    void SetHeader(const QStringList& aCaptions);
    void ClearHeader();
    const QStringList& Header() const { return fHeader; }
    // Frees every row.
    void ClearRows();
    // Appends a pass's rows, dropping the oldest beyond cMaxFrameRows or
    // the byte budget.
    void AppendRows(std::deque<TFrameRow>& aRows);
    const std::deque<TFrameRow>& Rows() const { return fRowBuffer; }
    // The bytes the rows hold (TFrameRow::Bytes).
    qint64 RowBytes() const { return fnRowBytes; }
    // cMaxFrameRowBytes unless set; a new budget counts from the next
    // append on.
    qint64 ByteBudget() const { return fnByteBudget; }
    void SetByteBudget(qint64 aBytes) { fnByteBudget = aBytes; }

    void SetColors(TColor aRxColor, TColor aTxColor);
    // The text colour of a cell: red unless its state is valid, else the
    // direction's colour.
    QColor CellColor(const TFrameRow& aRow, const TFrameCell& aCell) const;

private:
    std::deque<TFrameRow> fRowBuffer;
    qint64 fnRowBytes = 0;
    qint64 fnByteBudget = cMaxFrameRowBytes;
    QStringList fHeader;
    QColor fRxColor;
    QColor fTxColor;
};

// Draws a cell's value 2 pixels in from its top left corner in its colour;
// a selected cell on sky blue.
class TFrameCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* aPainter, const QStyleOptionViewItem& aOption, const QModelIndex& aIndex) const override;
};

// One hex buffer pane. Inside a pass the text only grows in memory; the
// pane is written once at the end of the pass (replaced when it was
// cleared, else appended to) and scrolled to its last line.
class TBufferPane {
public:
    void SetEdit(QPlainTextEdit* aEdit) { fEdit = aEdit; }

    void BeginUpdate() { ++fiUpdateDepth; }
    void EndUpdate();
    void Clear();
    void AppendByte(quint8 aByte);
    // aText on a line of its own.
    void AddLine(const QString& aText);

private:
    void Flush();

    QPlainTextEdit* fEdit = nullptr;
    QString fsPending;
    bool fbReplace = false;
    bool fbAtLineStart = true;
    int fiUpdateDepth = 0;
};

class TfrmFrameMonitor : public TDockingFormBase, public IFrameMonitor, public IFrameMonitorFrames {
    Q_OBJECT

public:
    explicit TfrmFrameMonitor(QWidget* aOwner);
    ~TfrmFrameMonitor() override;

    // IFrameMonitor: open, docked or floating.
    bool IsVisible() const override { return Visible(); }
    // One pass of port data items; only received (0x01) and sent (0x10)
    // items count. Frames in assembly carry over to the next pass.
    void Data(const QByteArray& msData) override;

    void LoadSettings() override;
    void SaveSettings() override;
    // Asks for a frame configuration file, applies it and stores it in the
    // project when it applied.
    virtual void LoadFromConfigFile();

    // The frames that frame commands fill and read.
    void PortOpened() override;
    TDataFrame& CommandFrame() override;
    TDataFrame& RxCommandFrame() override;

    TDataFrame& CmdFrame() { return FCmdFrame; }
    TDataFrame& RxFrame() { return fRxFrame; }
    TDataFrame& TxFrame() { return fTxFrame; }
    const TAutoResponse& AutoResponse() const { return fAutoRsp; }
    // A definition with fields is applied.
    bool Defined() const { return fbDefined; }

    // Raised for every received frame while the auto responder is on.
    TNotifyAutoRespond OnAutoResponse;

    // The splitters store their panel's height in the project at once.
    void spBufferMonitorMoved();
    void spTxRxBufferMoved();
    void spDetailMoved();
    // The detail pane shows the cell of grid row aRow (data rows from 0).
    void GridSelectCell(int aCol, int aRow);

    QToolBar* ToolBar = nullptr;
    QToolButton* ToolButton1 = nullptr;
    QToolButton* ToolButton2 = nullptr;
    QToolButton* ToolButton3 = nullptr;
    QWidget* plBuffer = nullptr;
    QWidget* plTxBuffer = nullptr;
    QWidget* plRxBuffer = nullptr;
    QPlainTextEdit* tbTxBuffer = nullptr;
    QPlainTextEdit* tbRxBuffer = nullptr;
    QWidget* plFrameMonitor = nullptr;
    QTableView* Grid = nullptr;
    QWidget* plDetail = nullptr;
    QPlainTextEdit* tbDetail = nullptr;
    QSplitterHandle* spTxRxBuffer = nullptr;
    QSplitterHandle* spBufferMonitor = nullptr;
    QSplitterHandle* spDetail = nullptr;
    TFrameMonitorModel* Model = nullptr;

    TKivAction* acFrameResetAll = nullptr;
    TKivAction* acFrameRxBufferReset = nullptr;
    TKivAction* acFrameTxBufferReset = nullptr;

private:
    // The frame of one direction with its pane and the errors it reported.
    struct TDirection {
        TDataFrame& Frame;
        TBufferPane& Pane;
        QSet<QString> Reported;
    };

    void CreateActions();
    void CreateControls();
    // True when aLines applied (no field lines: applied, but nothing to
    // decode). A failure is shown once and leaves no definition.
    bool ApplyDefinition(const QStringList& aLines);
    void ClearDefinition();
    // The widths that show each column's caption and aSamples' cells
    // whole, at least the design default: what a column gets that has no
    // width of its own.
    void FitColumnWidths(const std::vector<TFrameRow>& aSamples);
    void DataByte(TDirection& aSide, quint8 aByte);
    void AutoRespond();
    void CommitRows();
    // The stored height of a panel at 96 pixels per inch; 0 keeps it.
    void SetPanelHeight(QSplitter* aSplitter, int aIndex, int aHeight);
    int PanelHeight(QSplitter* aSplitter, int aIndex) const;
    void acFrameResetAllExecute();
    void acFrameRxBufferResetExecute();
    void acFrameTxBufferResetExecute();

    TDataFrame FCmdFrame;
    TDataFrame fRxFrame;
    TDataFrame fTxFrame;
    TBufferPane fRxPane;
    TBufferPane fTxPane;
    TDirection fRx;
    TDirection fTx;
    std::deque<TFrameRow> fPendingRows;
    qint64 fnPendingBytes = 0;
    TColor fRxColor = clBlack;
    TColor fTxColor = clBlack;
    TAutoResponse fAutoRsp;
    bool fbDefined = false;
    QList<int> fFitColWidths;
    QSplitter* fMainSplitter = nullptr;
    QSplitter* fBufferSplitter = nullptr;
};
