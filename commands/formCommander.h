#pragma once
// The commander: the tool window from which the user sends prepared
// commands. Twelve editor rows (send button, label, command text, format
// button) stand above the views of the command tree, the keypad list and
// the data chunk source. Every send leaves through OnSend.
//
// The command tree below the rows holds groups and commands; it is edited
// by the window's actions, its popup menu, the mouse and drag and drop.
// A group with sequence sending on runs as a timed sequence; the frame
// monitor's auto responder has a labelled command sent after a delay; the
// data chunk source panel replaces its label in Text and Frame commands
// by the next chunk of a file. The keypad list holds twelve commands that
// keys of the keyboard or of a remote keypad send.
#include "commands/CmdObjects.h"
#include "commands/CmdSequence.h"
#include "commands/CmdTree.h"
#include "commands/CommandInterfaces.h"
#include "core/DataGrades.h"
#include "core/Partner.h"
#include "widgets/DockingFormBase.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QList>
#include <QPalette>
#include <QStringList>
#include <QPoint>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class QDialog;
class QDrag;
class QFrame;
class QMenu;
class QToolBar;
class TCmdTreeView;
class TKivAction;
class QKeyEvent;
class QListWidget;
class QLineEdit;
class QMimeData;
class QMouseEvent;
class QPixmap;
class QSplitter;
class QTimer;
class QToolButton;
class TKivEditCsc;

class TfrmCommander : public TDockingFormBase, public ICmdOwner, public ICommanderControl, public IAutoResponder {
    Q_OBJECT

public:
    static constexpr int cRowCount = 12;
    // Rows at 96 pixels per inch: row i at 1 + 22 (i - 1), 21 high.
    static constexpr int cRowPitch = 22;
    static constexpr int cRowHeight = 21;
    static int RowTop(int aRow) { return 1 + cRowPitch * (aRow - 1); }
    static int RowBottom(int aRow) { return RowTop(aRow) + cRowHeight; }
    // The data chunk source's byte count when its field holds no number.
    static constexpr int cDefaultDcsByteCount = 10;

    explicit TfrmCommander(QWidget* aOwner);
    ~TfrmCommander() override;

    // The one send path's way out: the bytes of one command.
    TNotifyByteStreamEvent OnSend;
    // The beep that follows a send when the user wants one; the system
    // beep unless replaced.
    std::function<void()> OnBeep;
    // Runs a drag that a row or the tree started; QDrag::exec unless replaced.
    std::function<void(QDrag* aDrag)> OnDragExec;
    // Runs the group and command editors modally; QDialog::exec unless
    // replaced. Returns the dialog's result.
    std::function<int(QDialog* aDialog)> OnExecDialog;

    // Sends aCmd's bytes through OnSend (also none), then beeps when the
    // option is on. Errors of the bytes reach the caller; nothing is sent.
    // bStrict: a missing or refused file is such an error too.
    void SendCmd(const TCmdStream& aCmd, bool bStrict = false);

    void LoadSettings() override;
    void SaveSettings() override;

    // The main window's key hook calls this first: Tab, Shift+Tab, Up and
    // Down between the row fields, and F1 to F12 when they send rows.
    void FormShortCut(QKeyEvent* Msg, bool& Handled) override;

    // The frame monitor whose frames frame commands fill; null: none.
    void JoinFrameMonitor(IFrameMonitorFrames* aFrames) { fFrameMonitor.Join(aFrames); }

    // Row controls by row number (1 to 12); null outside.
    QToolButton* GetSendButton(int i) const;
    QLineEdit* GetNameEdit(int i) const;
    TKivEditCsc* GetCmdEdit(int i) const;
    QToolButton* GetFormatButton(int i) const;
    // The row number of a format button's name; -1 when it has none.
    static int GetFormatButtonRow(const QObject* aButton);
    // The row's format: the Tag of its format button.
    ECmdStream RowFormat(int i) const;

    bool EditorHasFocus() const;
    // The row whose label or data field has the focus.
    bool GetFocusedEditorRow(QLineEdit*& aLabel, TKivEditCsc*& aData, QToolButton*& aFormat) const;
    int FocusedEditorRow() const;
    // A new command made from the focused row (the old one is freed).
    bool GetFocusedEditorCmd(std::unique_ptr<TCmdStream>& aCmd);
    // "Send(" definition ")" of the focused row, while neither of its
    // fields has text selected.
    bool GetFocusedEditorSendLine(QString& aLine);
    bool SetFocusedEditorRow(const QString& aDefinition);
    void ClearFocusedEditorRow();
    void SetEditorRowFromCmd(const TCmdStream& aCmd, int aRow);
    // A definition that gives no command empties the row (format Text);
    // one that fails to prepare raises and leaves the row as it was.
    void SetEditorRowFromDefinition(const QString& aDefinition, int aRow);
    // The format's glyph and the data field's hex painting; the format
    // kept in the button's Tag. Outside 0 to 3: EMsg 0x110100.
    ECmdStream SetFormatButton(QToolButton* aButton, int aFormat);
    // The numbered glyphs of the function keys, else the plain one.
    void SetSendButtonGlyphs(bool bFKeys);

    // The send buttons and the format buttons.
    void sbCmdSendClick(QObject* Sender);
    void sbCmdFmtClick(QObject* Sender);

    // ICmdOwner
    bool CheckForDataChunkLabel(const QString& sCmd) override;
    QString InsertDataChunk(const QString& sCmd) override;
    IFrameMonitorFrames& FrameMonitorFrames() override { return *fFrameMonitor; }

    // The editor's height and the label column's width as the project keeps them.
    int EditorHeight() const { return fiEditorHeight; }
    void SetEditorHeight(int aHeight);
    int NameWidth() const { return fiNameWidth; }
    void SetNameWidth(int aWidth);
    // What a move of the splitter below the rows leaves: the bottom of row
    // 12 at most, and row 12 whole once more than 5 pixels of it show.
    static int SnapEditorHeight(int aHeight);

    // ---- keypad command list ----
    void ShowCmdList(bool bVisible) override;
    bool SendKey(int wKey) override;
    bool PerformRemote(int iKeyId) override;
    bool CmdListShown() const { return !plCmdList->isHidden(); }
    // Frees the slot's old command; aCmd may be null.
    void SetCmdListItem(int iSlot, std::unique_ptr<TCmdStream> aCmd);
    const TCmdStream* CmdListItemCmd(int iSlot) const;
    void SendCmdListItem(int iSlot);
    QString GetCmdListText() const;
    // A line whose definition yields no command leaves its slot empty and
    // is described in rErrors.
    void SetCmdListText(const QString& sText, QStringList& rErrors);
    // A drop at aPoint of the list's viewport, from the list, the tree or
    // an editor row.
    void DropOnCmdList(const QPoint& aPoint, const QMimeData* aData);
    QListWidget* CmdList = nullptr;
    TKivAction* acShowCmdList = nullptr;

    QWidget* plClient = nullptr;
    QWidget* plEditor = nullptr;
    QWidget* plCmdEditorLeft = nullptr;
    QSplitter* Splitter2 = nullptr;
    QWidget* Panel4 = nullptr;
    QSplitter* spCmdEditorAndTreeSplitter = nullptr;
    QWidget* plViews = nullptr;
    QFrame* plTree = nullptr;
    TCmdTreeView* CmdTree = nullptr;
    QToolBar* ToolBarCmd = nullptr;
    QMenu* PopupMenu1 = nullptr;

    // ---- sequences ----
    // Stops a running sequence; True when one ran.
    bool StopSequenceSending() override;
    // A sequence runs while one of its two actions is checked.
    bool SequenceRunning() const;
    // Starts aGroup (a group with sequence sending on) as a sequence: one
    // cycle or continuous. A running one stops first.
    void StartSequence(TCmdNode* aGroup, bool bOnce);
    // One step: the sequence timer's slot, also the first step at start.
    // An error stops the sequence, then shows its box.
    void SequenceSendTimerTimer();
    QTimer* SequenceSendTimer = nullptr;

    // ---- automatic response ----
    // aCmd (else aDefaultCmd) is sent aDelay ms from now; a new request
    // replaces a pending one. A delay of 0 means the responder is off.
    void InitiateAutoResponse(QObject* aSender, int aDelay, const QString& aCmd, const QString& aDefaultCmd) override;
    void AutoResponseTimerTimer();
    QTimer* AutoResponseTimer = nullptr;
    // The first command in tree order labelled exactly aName (letter case
    // counting; groups skipped); null for none.
    TCmdNode* FindCmdNode(const QString& aName) const;
    // Selects and sends that command; False when there is none.
    bool SendCmdByName(const QString& aName);

    // ---- data chunk source ----
    void ShowDataChunkSource(bool bVisible);
    // The panel's own flag: the source is active while it is set, also
    // when the commander itself is hidden.
    bool DataChunkSourceShown() const { return fbDcsShown; }
    TKivAction* acShowDataChunkSource = nullptr;
    QLineEdit* tbDataChunkSourceFileName = nullptr;
    QLineEdit* tbDataChunkSourceLabel = nullptr;
    QLineEdit* tbDataChunkSourceByteCount = nullptr;
    QLineEdit* tbDataChunkSourceFilePosition = nullptr;

    // ---- the command tree ----
    TCmdTree& Tree() { return fCmdTree; }
    // The script file in use and the caption that shows it.
    const QString& FileName() const { return fsFileName; }
    void SetFileName(const QString& aFileName);
    bool TreeHasFocus() const;
    bool CmdListHasFocus() const;
    // The main window's copy and paste.
    bool EditCopy(QString& aCmdDefinition) override;
    bool EditPaste(const QString& aCmdDefinition) override;
    // Recomputes the enabling of the dynamic actions.
    void UpdateActions();
    // The popup menu's preparation, as when it opens.
    void PopupMenu1Popup();
    // Drops what is being dragged at aPoint of the tree's viewport.
    void DropOnTree(const QPoint& aPoint, const QMimeData* aData);
    // The short text of row i in the row submenus.
    QString RowShortText(int i) const;

    TKivAction* acEdit = nullptr;
    TKivAction* acReplace = nullptr;
    TKivAction* acSend = nullptr;
    TKivAction* acInsert = nullptr;
    TKivAction* acAppend = nullptr;
    TKivAction* acDelete = nullptr;
    TKivAction* acDeleteAS = nullptr;
    TKivAction* acDeleteCmd = nullptr;
    TKivAction* acSendSequenceOnce = nullptr;
    TKivAction* acSendSequenceStart = nullptr;
    TKivAction* acSendSequenceStop = nullptr;
    TKivAction* acInsertGroup = nullptr;
    TKivAction* acOpenEditor = nullptr;
    TKivAction* acCmdFileLoad = nullptr;
    TKivAction* acCmdFileSave = nullptr;
    TKivAction* acCmdFileSaveAs = nullptr;
    QList<TKivAction*> aclDynamicActions;

    QAction* mnuInsertGroup = nullptr;
    QAction* mnuEdit = nullptr;
    QAction* mnuReplace = nullptr;
    QMenu* mnuCopyToEditor = nullptr;
    QMenu* mnuReplaceFromEditor = nullptr;
    QMenu* mnuInsertCmd = nullptr;
    QMenu* mnuAppendCmd = nullptr;
    QAction* mnuInsert = nullptr;
    QAction* mnuAppend = nullptr;
    QAction* mnuDelete = nullptr;
    QAction* mnuSend = nullptr;
    QAction* mnuOpenEditor = nullptr;
    QWidget* plCmdList = nullptr;
    QWidget* plDataChunkSource = nullptr;

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    TPartner<IFrameMonitorFrames> fFrameMonitor;
    struct TRow {
        QToolButton* Send = nullptr;
        QLineEdit* Name = nullptr;
        TKivEditCsc* Cmd = nullptr;
        QToolButton* Format = nullptr;
    };

    void CreateRows();
    void LayoutRows();
    void ApplyEditorHeight();
    void ApplyNameWidth();
    // The row a label or data field belongs to, 0 for none.
    int RowOfField(const QObject* aField) const;
    std::unique_ptr<TCmdStream> RowCmd(int aRow);
    void SendRow(int aRow);
    void CreateCmdList();
    bool CmdListEvent(QObject* aWatched, QEvent* aEvent);
    void StartCmdListDrag();
    void OpenCmdListEditor(int iSlot);
    void FocusField(QLineEdit* aField, int aCaret);
    bool FieldMouseDown(QLineEdit* aField, const QMouseEvent* aEvent);
    bool FieldMouseMove(QLineEdit* aField, const QMouseEvent* aEvent);
    void StartRowDrag();
    void DropOnRow(int aRow, const QMimeData* aData);
    void editorSplitterMoved();

    void CreateActions();
    void CreateToolBar();
    void CreatePopupMenu();
    void CreateTree();
    void ShowPopupMenu(QWidget* aControl, const QPoint& aPos);
    void RowMenuClick(QMenu* aMenu, QAction* aItem);
    // The tree's script line run at aNode; errors reach the caller.
    TCmdNode* RunLine(TCmdNode* aNode, const QString& aKeyword, const QString& aDefinition);
    void acSendExecute();
    void acInsertGroupExecute();
    void acOpenEditorExecute();
    void OpenEditor(TCmdNode* aNode);
    void acInsertExecute(const QString& aKeyword);
    void acEditExecute();
    void acReplaceExecute();
    void acDeleteExecute();
    void acCmdFileLoadExecute();
    void acCmdFileSaveExecute();
    void acCmdFileSaveAsExecute();
    void TreeIconClick(TCmdNode* aNode, bool bAlt);
    void StartTreeDrag();
    void SetSequenceSending(bool bOn);
    void ScheduleStep(int aInterval);
    void CreateDataChunkSource();
    // The next chunk as the panel's fields say; the position field follows.
    QByteArray NextDataChunk();

    TCmdTree fCmdTree{this};
    QString fsFileName;
    // The node a drag from the tree carries; 0 for none.
    quint64 fiDragNodeId = 0;
    std::array<TRow, cRowCount> fRows;
    int fiCmdEditorCtrlHeight = 0;
    std::unique_ptr<TCmdStream> foDragCmdStream;
    bool fbDragging = false;
    // The slot a drag from the list started at, -1 for other drags.
    int fiDragSlot = -1;
    QPoint fpDragStart;
    int fiEditorHeight = 0;
    int fiNameWidth = 0;
    std::array<std::unique_ptr<TCmdStream>, 12> fCmdListCmds;
    TCmdSequence fSequence;
    // Steps are planned from the start, so that the time a step takes
    // does not add up over a run.
    QElapsedTimer fSequenceClock;
    qint64 fiSequenceDueNs = 0;
    QPalette fTreePalette;
    QStringList fAutoResponseCmdNames;
    bool fbDcsShown = false;
};

// The commander's glyphs by resource name: "CMDTYPETXT", "CMDTYPEHEX",
// "CMDTYPEFRM", "CMDTYPEFILE", "CMDSEND" and "CMDSEND1" to "CMDSEND12".
QPixmap CommanderGlyph(const QString& aName);
// The commander's own image list (ECmdTreeImage): 1 group, 2 sequence
// group, 4 to 7 the command formats; a null icon elsewhere.
QIcon CommanderImage(int aIndex);
