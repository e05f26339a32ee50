/*
 * Builds and runs the commander window. It has a fixed set of editor rows, each with a send
 * button, label, data field and format button, above a command tree, an optional keypad command
 * list and an optional data chunk source panel. Rows, tree and list exchange commands through menu
 * items, actions, copy and paste, and drag and drop that carries a command definition. The tree
 * model is changed only by script lines such as InsertSend(...) run at a node, or by its own move
 * and replace calls. Sending goes through OnSend. A group sequence is stepped by a single-shot
 * timer and keeps the tree disabled until SetSequenceSending(false). LoadSettings and SaveSettings
 * move everything to and from the project settings.
 */
#include "commands/formCommander.h"

#include "platform/KeyboardState.h"

#include "commands/CmdListKeys.h"
#include "commands/CmdTreeView.h"
#include "commands/DataChunkSource.h"
#include "commands/formCmdEditor.h"
#include "commands/formGroupEditor.h"
#include "core/AnsiCodec.h"
#include "core/CommaSeparatedValue.h"
#include "core/Dialogs.h"
#include "core/Format.h"
#include "core/Guarded.h"
#include "core/MsgExceptions.h"
#include "core/RegIO.h"
#include "core/Settings.h"
#include "platform/KeyboardState.h"
#include "widgets/KivAction.h"
#include "widgets/KivEditCsc.h"
#include "widgets/UserEdits.h"

#include <QApplication>
#include <QDrag>
#include <QDialog>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// A drag of a command between the commander's places carries its definition.
const char* const cCommandMimeType = "application/x-trovik-command";

// Indexed by the ECmdStream value, from csTxt to csFile. CommanderGlyph turns each name into its
// pixmap.
const char* const cFormatGlyphs[] = {"CMDTYPETXT", "CMDTYPEHEX", "CMDTYPEFRM", "CMDTYPEFILE"};

// Colours of the Tango palette.
const QColor cGlyphColors[] = {QColor(0x34, 0x65, 0xa4), QColor(0x4e, 0x9a, 0x06), QColor(0xce, 0x5c, 0x00),
                               QColor(0x55, 0x57, 0x53)};
const QColor cSendColor(0x4e, 0x9a, 0x06);
const QColor cSendOutline(0x2e, 0x5c, 0x03);

// Every drag is accepted over a row or the list; a drop goes to aDrop.
bool TakeDragEvent(QEvent* aEvent, const std::function<void(const QDropEvent&)>& aDrop)
{
    auto* drag = static_cast<QDropEvent*>(aEvent);
    if (aEvent->type() == QEvent::Drop)
        aDrop(*drag);
    // Enter and move events are accepted as well, so the cursor shows that a drop is possible.
    // Only a Drop calls aDrop.
    drag->acceptProposedAction();
    return true;
}

// A badge of one or two letters, as the format buttons show them.
QPixmap LetterBadge(const QString& aText, const QColor& aColor)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(aColor.darker(130));
    p.setBrush(aColor);
    p.drawRoundedRect(QRectF(0.5, 1.5, 15, 13), 2.5, 2.5);
    QFont font = QApplication::font();
    // Each badge is drawn on a 16x16 transparent pixmap. Text longer than one character, such as
    // "0x" or "[ ]", gets an 8 px font so it fits; a single letter gets 10 px.
    font.setPixelSize(aText.size() > 1 ? 8 : 10);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 1, 16, 14), Qt::AlignCenter, aText);
    return pixmap;
}

QPixmap FileGlyph(const QColor& aColor)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath page;
    page.moveTo(3.5, 1.5);
    page.lineTo(9.5, 1.5);
    page.lineTo(13.5, 5.5);
    page.lineTo(13.5, 14.5);
    page.lineTo(3.5, 14.5);
    page.closeSubpath();
    p.setPen(aColor);
    p.setBrush(Qt::white);
    p.drawPath(page);
    p.drawPolyline(QPolygonF({QPointF(9.5, 1.5), QPointF(9.5, 5.5), QPointF(13.5, 5.5)}));
    for (int y : {8, 10, 12})
        p.drawLine(QPointF(5.5, y + 0.5), QPointF(11.5, y + 0.5));
    return pixmap;
}

// The send arrow, alone (7 wide) or with the row's function key number.
QPixmap SendGlyph(int aKey)
{
    // Without a key number, the arrow is 9 px high and stands alone in a 7 px wide image. With a
    // number, the arrow is 7 px high at the top of a 16 px image, and the number is right-aligned
    // in the lower 8 px.
    QPixmap pixmap(aKey > 0 ? 16 : 7, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(cSendOutline);
    p.setBrush(cSendColor);
    const qreal top = aKey > 0 ? 1.5 : 3.5;
    const qreal height = aKey > 0 ? 7 : 9;
    p.drawPolygon(QPolygonF({QPointF(0.5, top), QPointF(6.5, top + height / 2), QPointF(0.5, top + height)}));
    if (aKey > 0) {
        QFont font = QApplication::font();
        font.setPixelSize(8);
        font.setBold(true);
        p.setFont(font);
        p.setPen(QColor(0x2e, 0x34, 0x36));
        p.drawText(QRect(0, 8, 16, 8), Qt::AlignRight | Qt::AlignVCenter, QString::number(aKey));
    }
    return pixmap;
}

bool HasShift(const QKeyEvent* aKey)
{
    // Also asks the system keyboard state, so a held Shift still counts when the event does not
    // carry it.
    return (aKey->modifiers() & Qt::ShiftModifier) || TSysKeyboard::ShiftDown();
}

} // namespace

// Maps a glyph name to its pixmap. CMDSEND with a number from 1 to cRowCount gives the numbered
// arrow; for example, CMDSEND7 gives an arrow with 7 under it. CMDSEND0, CMDSEND13 or an unknown
// name gives a null pixmap.
QPixmap CommanderGlyph(const QString& aName)
{
    if (aName == QLatin1String("CMDTYPETXT"))
        return LetterBadge(QStringLiteral("T"), cGlyphColors[csTxt]);
    if (aName == QLatin1String("CMDTYPEHEX"))
        return LetterBadge(QStringLiteral("0x"), cGlyphColors[csHex]);
    if (aName == QLatin1String("CMDTYPEFRM"))
        return LetterBadge(QStringLiteral("[ ]"), cGlyphColors[csFrame]);
    if (aName == QLatin1String("CMDTYPEFILE"))
        return FileGlyph(cGlyphColors[csFile]);
    if (aName == QLatin1String("CMDSEND"))
        return SendGlyph(0);
    if (aName.startsWith(QLatin1String("CMDSEND"))) {
        bool ok = false;
        // The number starts after the 7 characters of CMDSEND.
        const int key = aName.mid(7).toInt(&ok);
        if (ok && key >= 1 && key <= TfrmCommander::cRowCount)
            return SendGlyph(key);
    }
    return QPixmap();
}

TfrmCommander::TfrmCommander(QWidget* aOwner) : TDockingFormBase(aOwner, QStringLiteral("frmCommander"))
{
    SetCaption(QStringLiteral("Commander"));
    resize(306, 657);
    // Beep, drag execution and dialog execution go through these hooks, so each can be replaced
    // without a real beep, drag loop or modal dialog.
    OnBeep = [] { QApplication::beep(); };
    OnDragExec = [](QDrag* aDrag) { aDrag->exec(Qt::CopyAction | Qt::MoveAction); };
    OnExecDialog = [](QDialog* aDialog) { return aDialog->exec(); };

    plClient = new QWidget(this);
    plClient->setObjectName(QStringLiteral("plClient"));
    auto* client = new QVBoxLayout(plClient);
    client->setContentsMargins(0, 0, 0, 0);
    client->setSpacing(0);

    spCmdEditorAndTreeSplitter = new QSplitter(Qt::Vertical, plClient);
    spCmdEditorAndTreeSplitter->setObjectName(QStringLiteral("spCmdEditorAndTreeSplitter"));
    spCmdEditorAndTreeSplitter->setHandleWidth(2);
    spCmdEditorAndTreeSplitter->setChildrenCollapsible(false);
    spCmdEditorAndTreeSplitter->setOpaqueResize(true);
    client->addWidget(spCmdEditorAndTreeSplitter);

    plEditor = new QWidget(spCmdEditorAndTreeSplitter);
    plEditor->setObjectName(QStringLiteral("plEditor"));
    plEditor->setMinimumHeight(22);
    // The editor pane never grows taller than the bottom of the last row.
    plEditor->setMaximumHeight(RowBottom(cRowCount));
    auto* editor = new QVBoxLayout(plEditor);
    editor->setContentsMargins(0, 0, 0, 0);
    Splitter2 = new QSplitter(Qt::Horizontal, plEditor);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->setHandleWidth(2);
    Splitter2->setChildrenCollapsible(false);
    editor->addWidget(Splitter2);
    plCmdEditorLeft = new QWidget(Splitter2);
    plCmdEditorLeft->setObjectName(QStringLiteral("plCmdEditorLeft"));
    plCmdEditorLeft->setMinimumWidth(23);
    Panel4 = new QWidget(Splitter2);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel4->setMinimumWidth(23);
    Splitter2->setStretchFactor(0, 0);
    Splitter2->setStretchFactor(1, 1);

    plViews = new QWidget(spCmdEditorAndTreeSplitter);
    plViews->setObjectName(QStringLiteral("plViews"));
    auto* views = new QVBoxLayout(plViews);
    views->setContentsMargins(0, 0, 0, 0);
    views->setSpacing(0);
    // The tree with the keypad list at its bottom: a running sequence
    // disables both.
    plTree = new QFrame(plViews);
    plTree->setObjectName(QStringLiteral("plTree"));
    plTree->setFrameStyle(QFrame::NoFrame);
    auto* tree = new QVBoxLayout(plTree);
    tree->setContentsMargins(0, 0, 0, 0);
    tree->setSpacing(0);
    views->addWidget(plTree, 1);
    plCmdList = new QWidget(plTree);
    plCmdList->setObjectName(QStringLiteral("plCmdList"));
    // Stays hidden until ShowCmdList shows it with its computed height.
    plCmdList->hide();
    CreateDataChunkSource();
    views->addWidget(plDataChunkSource);
    spCmdEditorAndTreeSplitter->setStretchFactor(0, 0);
    spCmdEditorAndTreeSplitter->setStretchFactor(1, 1);

    // The order matters. UpdateActions does nothing until both acSend and CmdTree exist. The popup
    // menu copies icons, texts and shortcuts from the actions, so it is built after CreateActions.
    CreateRows();
    CreateActions();
    CreateTree();
    tree->addWidget(CmdTree, 1);
    tree->addWidget(plCmdList);
    CreateCmdList();
    // Kept so that SetSequenceSending can restore the tree's colours after tinting it for a
    // running sequence.
    fTreePalette = CmdTree->palette();
    CreatePopupMenu();
    CreateToolBar();
    client->insertWidget(0, ToolBarCmd);
    setWidget(plClient);

    // The kept sizes start at the full editor height and a 98 px label column. ApplyEditorHeight
    // and ApplyNameWidth put them back on each resize of their splitter.
    fiEditorHeight = RowBottom(cRowCount);
    fiNameWidth = 98;
    connect(spCmdEditorAndTreeSplitter, &QSplitter::splitterMoved, this, [this] { editorSplitterMoved(); });
    // A move of this handle only updates the kept width; nothing is pushed back.
    connect(Splitter2, &QSplitter::splitterMoved, this, [this] { fiNameWidth = Splitter2->sizes().value(0); });
    spCmdEditorAndTreeSplitter->installEventFilter(this);
    Splitter2->installEventFilter(this);
    plCmdEditorLeft->installEventFilter(this);
    Panel4->installEventFilter(this);
    // A click that falls through the disabled tree panel stops the sequence.
    plViews->installEventFilter(this);

    SequenceSendTimer = new QTimer(this);
    SequenceSendTimer->setObjectName(QStringLiteral("SequenceSendTimer"));
    SequenceSendTimer->setSingleShot(true);
    // A coarse timer may be 5 % late on every step.
    SequenceSendTimer->setTimerType(Qt::PreciseTimer);
    connect(SequenceSendTimer, &QTimer::timeout, this, [this] { SequenceSendTimerTimer(); });
    AutoResponseTimer = new QTimer(this);
    AutoResponseTimer->setObjectName(QStringLiteral("AutoResponseTimer"));
    AutoResponseTimer->setSingleShot(true);
    AutoResponseTimer->setTimerType(Qt::PreciseTimer);
    AutoResponseTimer->setInterval(100);
    connect(AutoResponseTimer, &QTimer::timeout, this, [this] { guarded([&] { AutoResponseTimerTimer(); }); });
    fSequence.OnReport = [this](const QString& aText) {
        // After the step: the box must not hold up the walk.
        QMetaObject::invokeMethod(
            this, [aText] { guarded([&] { Dialogs().MessageDlg(aText, mtWarning, mbOK); }); }, Qt::QueuedConnection);
    };
    // The send buttons show numbered arrows only when the function-key preference is on.
    SetSendButtonGlyphs(TRegIO::Instance().FbCmdEditorWithFKeys);
}

TfrmCommander::~TfrmCommander()
{
    // The view and the enabling go before the tree they look at.
    disconnect(qApp, nullptr, this, nullptr);
    // Deleted explicitly while the form's other members still exist. The focus connection is cut
    // first, so no UpdateActions runs on a half-destroyed tree.
    delete CmdTree;
    CmdTree = nullptr;
}

void TfrmCommander::CreateRows()
{
    QFont labelFont(QStringLiteral("Tahoma"));
    labelFont.setPointSize(8);
    labelFont.setBold(true);
    for (int i = 1; i <= cRowCount; ++i) {
        TRow& row = fRows[size_t(i - 1)];
        const QString n = QString::number(i);
        row.Send = new QToolButton(plCmdEditorLeft);
        row.Send->setObjectName(QStringLiteral("sbCmdSend") + n);
        row.Send->setAutoRaise(true);
        row.Send->setFocusPolicy(Qt::NoFocus);
        row.Send->setAccessibleDescription(QStringLiteral("send definied command"));
        // Each lambda captures its own button, and sbCmdSendClick finds the row by comparing
        // button pointers.
        connect(row.Send, &QToolButton::clicked, this, [this, b = row.Send] { guarded([&] { sbCmdSendClick(b); }); });

        row.Name = new QLineEdit(plCmdEditorLeft);
        row.Name->setObjectName(QStringLiteral("tbName") + n);
        row.Name->setFont(labelFont);
        row.Name->setAccessibleDescription(QStringLiteral("Enter data label"));
        KeepAnyLength(row.Name);

        row.Cmd = new TKivEditCsc(Panel4);
        row.Cmd->setObjectName(QStringLiteral("tbCmd") + n);
        row.Cmd->setAccessibleDescription(QStringLiteral("Enter command data"));
        KeepAnyLength(row.Cmd);

        row.Format = new QToolButton(Panel4);
        // GetFormatButtonRow reads the row number back from the text after the 8 characters of
        // sbCmdFmt.
        row.Format->setObjectName(QStringLiteral("sbCmdFmt") + n);
        row.Format->setAutoRaise(true);
        row.Format->setFocusPolicy(Qt::NoFocus);
        row.Format->setIconSize(QSize(16, 16));
        row.Format->setAccessibleDescription(QStringLiteral("Toggle through text, hex, frame and file format"));
        connect(row.Format, &QToolButton::clicked, this,
                [this, b = row.Format] { guarded([&] { sbCmdFmtClick(b); }); });
        // Must come after the data field is created, because SetFormatButton looks up that field
        // to set its character set.
        SetFormatButton(row.Format, csTxt);

        // Label and data fields share the same handling: fixed height, drops accepted, events
        // through eventFilter, the commander's own context menu, and a user edit marking the
        // settings modified.
        for (QLineEdit* field : {row.Name, static_cast<QLineEdit*>(row.Cmd)}) {
            field->setFixedHeight(cRowHeight);
            field->setAcceptDrops(true);
            field->installEventFilter(this);
            field->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(field, &QWidget::customContextMenuRequested, this,
                    [this, field](const QPoint& aPos) { ShowPopupMenu(field, aPos); });
            OnUserEdit(field, [] { TSetting::Modify(); });
        }
        row.Send->setFixedSize(23, cRowHeight);
        row.Format->setFixedSize(23, cRowHeight);
    }
    // The twelve labels first, then the twelve data fields.
    QWidget* previous = fRows[0].Name;
    for (int i = 1; i < cRowCount; ++i) {
        setTabOrder(previous, fRows[size_t(i)].Name);
        previous = fRows[size_t(i)].Name;
    }
    for (const TRow& row : fRows) {
        setTabOrder(previous, row.Cmd);
        previous = row.Cmd;
    }
}

// Send button and label from the left of the label column, the data field
// across the rest with the format button at its right edge.
void TfrmCommander::LayoutRows()
{
    const int left = plCmdEditorLeft->width();
    const int right = Panel4->width();
    for (int i = 1; i <= cRowCount; ++i) {
        const TRow& row = fRows[size_t(i - 1)];
        const int y = RowTop(i);
        row.Send->move(0, y);
        // Rows are placed by hand, not by a layout. The label starts 24 px right, after the 23 px
        // send button, and the data field leaves 24 px for the format button. Example: with Panel4
        // 200 px wide, the data field is 176 px wide and the format button sits at x = 177.
        row.Name->setGeometry(24, y, std::max(0, left - 24), cRowHeight);
        row.Cmd->setGeometry(0, y, std::max(0, right - 24), cRowHeight);
        row.Format->move(right - 23, y);
    }
}

// Each splitter gets its kept size back only when it is resized itself:
// the label column splitter is resized by every move of the handle below
// the rows, and giving the old editor height back then would undo the move.
void TfrmCommander::ApplyEditorHeight()
{
    // The space to share excludes the handle. Before the splitter has a height, nothing is set.
    const int total = spCmdEditorAndTreeSplitter->height() - spCmdEditorAndTreeSplitter->handleWidth();
    if (total > 0)
        spCmdEditorAndTreeSplitter->setSizes({fiEditorHeight, std::max(0, total - fiEditorHeight)});
}

void TfrmCommander::ApplyNameWidth()
{
    const int width = Splitter2->width() - Splitter2->handleWidth();
    if (width > 0)
        Splitter2->setSizes({fiNameWidth, std::max(0, width - fiNameWidth)});
}

void TfrmCommander::SetEditorHeight(int aHeight)
{
    // Kept between the editor's 22 px minimum and the bottom of the last row.
    fiEditorHeight = std::clamp(aHeight, plEditor->minimumHeight(), RowBottom(cRowCount));
    ApplyEditorHeight();
}

void TfrmCommander::SetNameWidth(int aWidth)
{
    // Only a lower bound applies; the splitter itself limits the upper end.
    fiNameWidth = std::max(aWidth, plCmdEditorLeft->minimumWidth());
    ApplyNameWidth();
}

int TfrmCommander::SnapEditorHeight(int aHeight)
{
    const int bottom = RowBottom(cRowCount);
    // A height more than 5 px below the last row's top, or beyond the bottom, snaps to the full
    // editor. With the last row's top at T, a height of T + 6 snaps to RowBottom(cRowCount), while
    // T + 5 stays as it is.
    if (aHeight > bottom || aHeight > RowTop(cRowCount) + 5)
        return bottom;
    return aHeight;
}

void TfrmCommander::editorSplitterMoved()
{
    fiEditorHeight = SnapEditorHeight(spCmdEditorAndTreeSplitter->sizes().value(0));
    // Sizes are pushed back only when snapping changed the value, so a plain move of the handle is
    // left alone.
    if (fiEditorHeight != spCmdEditorAndTreeSplitter->sizes().value(0))
        ApplyEditorHeight();
}

// ---- rows ------------------------------------------------------------------

QToolButton* TfrmCommander::GetSendButton(int i) const
{
    // Rows are numbered from 1. Any other number gives null, which callers such as SetFormatButton
    // rely on.
    return i >= 1 && i <= cRowCount ? fRows[size_t(i - 1)].Send : nullptr;
}

QLineEdit* TfrmCommander::GetNameEdit(int i) const
{
    return i >= 1 && i <= cRowCount ? fRows[size_t(i - 1)].Name : nullptr;
}

TKivEditCsc* TfrmCommander::GetCmdEdit(int i) const
{
    return i >= 1 && i <= cRowCount ? fRows[size_t(i - 1)].Cmd : nullptr;
}

QToolButton* TfrmCommander::GetFormatButton(int i) const
{
    return i >= 1 && i <= cRowCount ? fRows[size_t(i - 1)].Format : nullptr;
}

int TfrmCommander::GetFormatButtonRow(const QObject* aButton)
{
    bool ok = false;
    // Example: sbCmdFmt7 gives 7. A null object, or a name with no number after the first 8
    // characters, gives -1.
    const int row = aButton ? aButton->objectName().mid(8).toInt(&ok) : 0;
    return ok ? row : -1;
}

ECmdStream TfrmCommander::RowFormat(int i) const
{
    const QToolButton* button = GetFormatButton(i);
    // The format lives in the button's Tag property, set only by SetFormatButton. When there is no
    // button, csTxt is returned.
    return button ? ECmdStream(button->property("Tag").toInt()) : csTxt;
}

int TfrmCommander::RowOfField(const QObject* aField) const
{
    for (int i = 1; i <= cRowCount; ++i) {
        const TRow& row = fRows[size_t(i - 1)];
        if (aField && (aField == row.Name || aField == row.Cmd))
            return i;
    }
    return 0;
}

int TfrmCommander::FocusedEditorRow() const
{
    // Returns 0 when the focus is in no row field; callers treat 0 as "no row".
    return RowOfField(QApplication::focusWidget());
}

bool TfrmCommander::EditorHasFocus() const
{
    return FocusedEditorRow() > 0;
}

bool TfrmCommander::GetFocusedEditorRow(QLineEdit*& aLabel, TKivEditCsc*& aData, QToolButton*& aFormat) const
{
    const int row = FocusedEditorRow();
    if (row == 0)
        return false;
    aLabel = GetNameEdit(row);
    aData = GetCmdEdit(row);
    aFormat = GetFormatButton(row);
    return true;
}

std::unique_ptr<TCmdStream> TfrmCommander::RowCmd(int aRow)
{
    // The comment stays empty, because rows hold none. The row's number must be valid, since the
    // edits are dereferenced.
    return TCmdStream::CreateObj(this, GetNameEdit(aRow)->text(), GetCmdEdit(aRow)->text(), QString(),
                                 RowFormat(aRow));
}

bool TfrmCommander::GetFocusedEditorCmd(std::unique_ptr<TCmdStream>& aCmd)
{
    aCmd.reset();
    const int row = FocusedEditorRow();
    if (row == 0)
        return false;
    aCmd = RowCmd(row);
    return true;
}

bool TfrmCommander::GetFocusedEditorSendLine(QString& aLine)
{
    const int row = FocusedEditorRow();
    // Refused while either field of the row has selected text, so EditCopy returns false for it.
    if (row == 0 || GetNameEdit(row)->hasSelectedText() || GetCmdEdit(row)->hasSelectedText())
        return false;
    aLine = CmdSendLine(*RowCmd(row));
    return true;
}

bool TfrmCommander::SetFocusedEditorRow(const QString& aDefinition)
{
    const int row = FocusedEditorRow();
    if (row == 0)
        return false;
    SetEditorRowFromDefinition(aDefinition, row);
    return true;
}

void TfrmCommander::ClearFocusedEditorRow()
{
    if (const int row = FocusedEditorRow()) {
        GetNameEdit(row)->clear();
        GetCmdEdit(row)->clear();
    }
}

void TfrmCommander::SetEditorRowFromCmd(const TCmdStream& aCmd, int aRow)
{
    if (aRow < 1 || aRow > cRowCount)
        return;
    GetNameEdit(aRow)->setText(aCmd.Name());
    GetCmdEdit(aRow)->setText(aCmd.Cmd());
    SetFormatButton(GetFormatButton(aRow), aCmd.Format());
}

void TfrmCommander::SetEditorRowFromDefinition(const QString& aDefinition, int aRow)
{
    if (aRow < 1 || aRow > cRowCount)
        return;
    // A definition that does not parse, so that CreateObj gives null, clears the row to an empty
    // text row instead of keeping its old contents.
    if (const std::unique_ptr<TCmdStream> cmd = TCmdStream::CreateObj(this, aDefinition)) {
        SetEditorRowFromCmd(*cmd, aRow);
        return;
    }
    GetNameEdit(aRow)->clear();
    GetCmdEdit(aRow)->clear();
    SetFormatButton(GetFormatButton(aRow), csTxt);
}

ECmdStream TfrmCommander::SetFormatButton(QToolButton* aButton, int aFormat)
{
    // Throws before anything is changed when the format is outside csTxt to csFile.
    if (aFormat < csTxt || aFormat > csFile)
        throw EMsg(0x110100, aFormat);
    aButton->setIcon(QIcon(CommanderGlyph(QString::fromLatin1(cFormatGlyphs[aFormat]))));
    aButton->setProperty("Tag", aFormat);
    // For a button with no row number, GetCmdEdit(-1) gives null and no field is touched.
    if (TKivEditCsc* data = GetCmdEdit(GetFormatButtonRow(aButton)))
        data->SetCharSetActive(aFormat == csHex);
    return ECmdStream(aFormat);
}

void TfrmCommander::SetSendButtonGlyphs(bool bFKeys)
{
    for (int i = 1; i <= cRowCount; ++i) {
        const QPixmap glyph = CommanderGlyph(bFKeys ? QStringLiteral("CMDSEND%1").arg(i) : QStringLiteral("CMDSEND"));
        QToolButton* button = GetSendButton(i);
        button->setIcon(QIcon(glyph));
        button->setIconSize(glyph.size());
    }
}

void TfrmCommander::sbCmdFmtClick(QObject* Sender)
{
    auto* button = qobject_cast<QToolButton*>(Sender);
    const int row = GetFormatButtonRow(button);
    if (row < 1 || row > cRowCount)
        return;
    // Cycles text, hex, frame, file and back again: the value after csFile wraps to 0 through %
    // (csFile + 1).
    SetFormatButton(button, (RowFormat(row) + 1) % (csFile + 1));
    TSetting::Modify();
}

// ---- sending ---------------------------------------------------------------

void TfrmCommander::sbCmdSendClick(QObject* Sender)
{
    for (int i = 1; i <= cRowCount; ++i) {
        if (GetSendButton(i) == Sender) {
            SendRow(i);
            return;
        }
    }
}

void TfrmCommander::SendRow(int aRow)
{
    // A row with an empty data field sends nothing, even when it has a label.
    if (GetCmdEdit(aRow)->text().isEmpty())
        return;
    SendCmd(*RowCmd(aRow));
}

void TfrmCommander::SendCmd(const TCmdStream& aCmd, bool bStrict)
{
    if (OnSend) {
        // The command is prepared only when a receiver is set. The beep, if enabled, still sounds
        // without one.
        const QByteArray bytes = aCmd.Stream(bStrict);
        OnSend(this, bytes);
    }
    if (TRegIO::Instance().FbCmdBeepOnSend && OnBeep)
        OnBeep();
}

bool TfrmCommander::CheckForDataChunkLabel(const QString& sCmd)
{
    const QString label = tbDataChunkSourceLabel->text();
    // True only while the panel is shown and the label is non-empty and appears in the text. This
    // matters because an empty label would be contained in every text.
    return fbDcsShown && !label.isEmpty() && sCmd.contains(label);
}

QString TfrmCommander::InsertDataChunk(const QString& sCmd)
{
    // Each call consumes the next chunk and moves the position field on.
    return ReplaceDataChunkLabel(sCmd, tbDataChunkSourceLabel->text(), NextDataChunk());
}

// ---- keys ------------------------------------------------------------------

void TfrmCommander::FocusField(QLineEdit* aField, int aCaret)
{
    // Fields take the focus without selecting their text.
    aField->setFocus(Qt::OtherFocusReason);
    aField->setCursorPosition(aCaret);
}

void TfrmCommander::FormShortCut(QKeyEvent* Msg, bool& Handled)
{
    const int key = Msg->key();
    // Shift is masked out here, so Tab and Shift+Tab both arrive with no modifier and are told
    // apart by HasShift.
    const Qt::KeyboardModifiers mods = Msg->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    QWidget* focus = QApplication::focusWidget();
    const int row = RowOfField(focus);
    const bool inName = row > 0 && focus == GetNameEdit(row);

    if (row > 0 && mods == Qt::NoModifier) {
        // Tab goes from the label to the data field of the same row, and from a data field to the
        // next row's label. In the last data field it is left unhandled.
        if ((key == Qt::Key_Tab && !HasShift(Msg))) {
            if (inName) {
                FocusField(GetCmdEdit(row), GetCmdEdit(row)->cursorPosition());
                Handled = true;
            } else if (row < cRowCount) {
                FocusField(GetNameEdit(row + 1), GetNameEdit(row + 1)->cursorPosition());
                Handled = true;
            }
        } else if (key == Qt::Key_Backtab || key == Qt::Key_Tab) {
            if (!inName) {
                FocusField(GetNameEdit(row), GetNameEdit(row)->cursorPosition());
                Handled = true;
            } else if (row > 1) {
                FocusField(GetCmdEdit(row - 1), GetCmdEdit(row - 1)->cursorPosition());
                Handled = true;
            }
        } else if ((key == Qt::Key_Up && row > 1) || (key == Qt::Key_Down && row < cRowCount)) {
            const int target = key == Qt::Key_Up ? row - 1 : row + 1;
            const int caret = static_cast<QLineEdit*>(focus)->cursorPosition();
            FocusField(inName ? GetNameEdit(target) : GetCmdEdit(target), caret);
            Handled = true;
        }
    }
    // Function keys act only with the preference on and only when no row key was handled. For
    // example, F5 sends row 5.
    if (Handled || !TRegIO::Instance().FbCmdEditorWithFKeys)
        return;
    // The function keys alone: with Ctrl or Alt they stay the main window's.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12 && mods == Qt::NoModifier) {
        Handled = true;
        SendRow(key - Qt::Key_F1 + 1);
    }
}

// ---- settings --------------------------------------------------------------

void TfrmCommander::LoadSettings()
{
    // Every step runs; a bad entry is skipped and reported once, with where
    // it stood, and every good one loads.
    QStringList errors;
    // Each step catches its own exception and records it with its place, so the following steps
    // still run.
    const auto step = [&errors](const QString& aWhere, const std::function<void()>& aStep) {
        try {
            aStep();
        } catch (const Exception& e) {
            errors << aWhere + QStringLiteral(": ") + e.Message();
        } catch (const std::exception& e) {
            errors << aWhere + QStringLiteral(": ") + QString::fromLocal8Bit(e.what());
        }
    };
    // The tree is rebuilt: no sequence may walk it meanwhile.
    SetSequenceSending(false);
    const TSetting& setting = TSetting::Instance();
    SetSendButtonGlyphs(TRegIO::Instance().FbCmdEditorWithFKeys);
    ShowCmdList(setting.CmdShowCmdList());
    // Both sizes pass through the setters, so stored values outside the allowed range are clamped
    // rather than applied.
    SetEditorHeight(setting.CmdEditorHeight());
    SetNameWidth(setting.CmdEditorNameWidth());
    for (int i = 1; i <= cRowCount; ++i) {
        const QString key = QStringLiteral("CmdEditor%1").arg(i);
        step(key, [&] {
            try {
                SetEditorRowFromDefinition(setting.GetCmdEditor(i), i);
            } catch (...) {
                // Nothing of the previous project stays in the row.
                SetEditorRowFromDefinition(QString(), i);
                throw;
            }
        });
    }
    QStringList treeErrors;
    // Besides a thrown exception, the tree reports per-line errors through treeErrors. These are
    // merged below, each prefixed with CmdDefinition.
    step(QStringLiteral("CmdDefinition"), [&] { fCmdTree.LoadScript(setting.CmdDefinition(), treeErrors); });
    for (const QString& error : treeErrors)
        errors << QStringLiteral("CmdDefinition: ") + error;
    QStringList listErrors;
    // List errors are merged as ReadListText worded them, with no prefix.
    SetCmdListText(setting.CmdListItems(), listErrors);
    errors << listErrors;
    // The position is the program's, not the project's: it stays.
    ShowDataChunkSource(setting.CmdDataChunkSourceVisible());
    tbDataChunkSourceFileName->setText(setting.CmdDataChunkSourceFileName());
    tbDataChunkSourceLabel->setText(setting.CmdDataChunkSourceLabel());
    for (QLineEdit* field : {tbDataChunkSourceFileName, tbDataChunkSourceLabel})
        field->setCursorPosition(0);
    int byteCount = setting.CmdDataChunkSourceByteCount();
    // A byte count outside cMinDataChunkByteCount to cMaxDataChunkByteCount is replaced by
    // cDefaultDcsByteCount and reported with all four numbers.
    if (byteCount < cMinDataChunkByteCount || byteCount > cMaxDataChunkByteCount) {
        errors << Format(QStringLiteral("CmdDcsByteCount: %d is not within %d to %d, %d is used."),
                         {byteCount, cMinDataChunkByteCount, cMaxDataChunkByteCount, cDefaultDcsByteCount});
        byteCount = cDefaultDcsByteCount;
    }
    tbDataChunkSourceByteCount->setText(QString::number(byteCount));
    // All errors of the load appear together in one box.
    if (!errors.isEmpty())
        Dialogs().MessageDlg(QStringLiteral("Commander entries skipped:\r\n") + errors.join(QStringLiteral("\r\n")),
                             mtError, mbOK);
}

void TfrmCommander::SaveSettings()
{
    TSetting& setting = TSetting::Instance();
    setting.SetCmdEditorHeight(fiEditorHeight);
    setting.SetCmdEditorNameWidth(fiNameWidth);
    // Every row prepares before anything is stored: a Hex row with an odd
    // count of digits stops the save with its message.
    QStringList definitions;
    // One scratch command is reused for every row, and its definition text is collected before any
    // row setting is written.
    TCmdStream cmd(this);
    for (int i = 1; i <= cRowCount; ++i) {
        cmd.SetName(GetNameEdit(i)->text());
        // The format is set before the text, so the text is prepared for the row's own format.
        cmd.SetFormat(RowFormat(i));
        cmd.SetCmd(GetCmdEdit(i)->text());
        definitions << cmd.GetDefinition();
    }
    setting.SetCmdEditorValues(QString());
    for (int i = 1; i <= cRowCount; ++i)
        setting.SetCmdEditor(i, definitions[i - 1]);
    setting.SetCmdDefinition(fCmdTree.SaveScript());
    setting.SetCmdListItems(GetCmdListText());
    setting.SetCmdShowCmdList(CmdListShown());
    setting.SetCmdDataChunkSourceVisible(fbDcsShown);
    setting.SetCmdDataChunkSourceFileName(tbDataChunkSourceFileName->text());
    setting.SetCmdDataChunkSourceLabel(tbDataChunkSourceLabel->text());
    bool ok = false;
    const int byteCount = tbDataChunkSourceByteCount->text().toInt(&ok);
    // A byte count field that does not read as a number is saved as the default.
    setting.SetCmdDataChunkSourceByteCount(ok ? byteCount : cDefaultDcsByteCount);
}

// ---- field events: keys, focus, mouse, drag and drop ------------------------

bool TfrmCommander::FieldMouseDown(QLineEdit* aField, const QMouseEvent* aEvent)
{
    // Buttons other than the left, and clicks on empty fields, neither select nor drag, and they
    // clear the drag flag.
    if (aEvent->button() != Qt::LeftButton || aField->text().isEmpty()) {
        fbDragging = false;
        return false;
    }
    // Kept as the origin for the movement threshold in FieldMouseMove.
    fpDragStart = aEvent->globalPosition().toPoint();
    // Shift+click selects the whole text and is consumed, as in the command editor.
    if (aEvent->modifiers() & Qt::ShiftModifier) {
        aField->setFocus(Qt::MouseFocusReason);
        aField->selectAll();
        return true;
    }
    // With the Ctrl-drag preference on, Ctrl+click focuses the field and starts the drag at once,
    // so the drag takes this row.
    if (TRegIO::Instance().FbDragWithCtrl && (aEvent->modifiers() & Qt::ControlModifier)) {
        aField->setFocus(Qt::MouseFocusReason);
        StartRowDrag();
        return true;
    }
    return false;
}

bool TfrmCommander::FieldMouseMove(QLineEdit* aField, const QMouseEvent* aEvent)
{
    const QPoint delta = aEvent->globalPosition().toPoint() - fpDragStart;
    // Sideways the mouse selects text; up or down it drags the row.
    if ((aEvent->buttons() & Qt::LeftButton) && !aField->text().isEmpty() && !TRegIO::Instance().FbDragWithCtrl &&
        std::abs(delta.x()) < 4 && std::abs(delta.y()) > 4) {
        StartRowDrag();
        return true;
    }
    fbDragging = false;
    return false;
}

void TfrmCommander::StartRowDrag()
{
    // The dragged command is taken from the focused row. With no row focused, nothing starts.
    if (!GetFocusedEditorCmd(foDragCmdStream))
        return;
    fbDragging = true;
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(cCommandMimeType), CmdDragData(*foDragCmdStream));
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(CommanderGlyph(QString::fromLatin1(cFormatGlyphs[foDragCmdStream->Format()])));
    // The drag runs to its end inside OnDragExec. Meanwhile, foDragCmdStream holds the copy, so a
    // drop inside this window reads it directly.
    OnDragExec(drag);
    drag->deleteLater();
    fbDragging = false;
    foDragCmdStream.reset();
}

void TfrmCommander::DropOnRow(int aRow, const QMimeData* aData)
{
    // A drag from this window brings its own copy, which is used and then dropped. Otherwise, the
    // definition carried by the mime data is read. Anything else changes nothing and marks nothing
    // modified.
    if (foDragCmdStream) {
        SetEditorRowFromCmd(*foDragCmdStream, aRow);
        foDragCmdStream.reset();
    } else if (aData && aData->hasFormat(QString::fromLatin1(cCommandMimeType))) {
        SetEditorRowFromDefinition(CmdDragDefinition(aData->data(QString::fromLatin1(cCommandMimeType))), aRow);
    } else {
        return;
    }
    // A dropped row would otherwise be lost at close without the question.
    TSetting::Modify();
}

bool TfrmCommander::eventFilter(QObject* aWatched, QEvent* aEvent)
{
    const QEvent::Type type = aEvent->type();
    // A click on plViews while plTree is disabled can only come from a running sequence, and it
    // stops that sequence.
    if (aWatched == plViews && type == QEvent::MouseButtonPress && !plTree->isEnabled()) {
        SetSequenceSending(false);
        return true;
    }
    if (aWatched == tbDataChunkSourceByteCount || aWatched == tbDataChunkSourceFilePosition) {
        // Of what types characters, digits and Backspace only; moving,
        // Delete and Tab still work.
        if (type == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(aEvent);
            const QString text = key->text();
            const bool moves = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab || text.isEmpty()
                               || text.at(0) == QChar(0x7F) || text.at(0) == QLatin1Char('\b');
            // Example: typing 'a' is swallowed, while '7', Backspace and Delete (0x7F) pass
            // through.
            if (!moves && (text.at(0) < QLatin1Char('0') || text.at(0) > QLatin1Char('9')))
                return true;
        }
        return false;
    }
    // Each resize puts the kept sizes or the hand layout back. The event is not consumed, so the
    // widget still resizes itself.
    if (type == QEvent::Resize) {
        if (aWatched == spCmdEditorAndTreeSplitter)
            ApplyEditorHeight();
        else if (aWatched == Splitter2)
            ApplyNameWidth();
        else if (aWatched == plCmdEditorLeft || aWatched == Panel4)
            LayoutRows();
        return false;
    }
    if (CmdList && (aWatched == CmdList || aWatched == CmdList->viewport()))
        return guardedOr(false, [&] { return CmdListEvent(aWatched, aEvent); });
    const int row = RowOfField(aWatched);
    if (row == 0)
        return false;
    auto* field = static_cast<QLineEdit*>(aWatched);
    const bool bData = field == GetCmdEdit(row);
    return guardedOr(false, [&] {
        switch (type) {
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(aEvent)->key();
            // Enter in a data field sends its row. In a label it passes on, where FormShortCut or
            // the field may use it.
            if (bData && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
                SendRow(row);
                return true;
            }
            return false;
        }
        case QEvent::FocusOut:
            // The beginning of a long text shows.
            field->setCursorPosition(0);
            return false;
        case QEvent::MouseButtonPress:
            return FieldMouseDown(field, static_cast<QMouseEvent*>(aEvent));
        case QEvent::MouseMove:
            return FieldMouseMove(field, static_cast<QMouseEvent*>(aEvent));
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            // Every drag over a row field is accepted; a drop fills that row.
            return TakeDragEvent(aEvent, [&](const QDropEvent& aDrop) { DropOnRow(row, aDrop.mimeData()); });
        default:
            return false;
        }
    });
}

// ---- the command tree ----------------------------------------------------------

namespace {

// A drag from the tree names its node; only a command also carries its
// definition, so that a row never reads a group as a command.
const char* const cTreeNodeMimeType = "application/x-trovik-tree-node";

QPixmap FolderGlyph(bool bSequence)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor edge(0xc4, 0xa0, 0x00);
    p.setPen(edge);
    p.setBrush(QColor(0xed, 0xd4, 0x00));
    QPainterPath folder;
    folder.moveTo(1.5, 3.5);
    folder.lineTo(6.5, 3.5);
    folder.lineTo(8.0, 5.0);
    folder.lineTo(14.5, 5.0);
    folder.lineTo(14.5, 13.5);
    folder.lineTo(1.5, 13.5);
    folder.closeSubpath();
    p.drawPath(folder);
    p.setBrush(QColor(0xfc, 0xe9, 0x4f));
    p.drawRect(QRectF(1.5, 6.5, 13, 7));
    // Groups that run as a sequence carry a green send arrow over the folder.
    if (bSequence) {
        p.setPen(cSendOutline);
        p.setBrush(cSendColor);
        p.drawPolygon(QPolygonF({QPointF(6.5, 7.5), QPointF(12.5, 10.5), QPointF(6.5, 13.5)}));
    }
    return pixmap;
}

} // namespace

QIcon CommanderImage(int aIndex)
{
    // Image indices: 1 is a folder, 2 a sequence folder, and 4 to 7 the four formats in csTxt to
    // csFile order, which callers reach as 4 + format. Indices 0 and 3, and any index out of
    // range, give a null icon. The icons are built once.
    static const QIcon images[] = {
        QIcon(), QIcon(FolderGlyph(false)), QIcon(FolderGlyph(true)), QIcon(),
        QIcon(CommanderGlyph(QString::fromLatin1(cFormatGlyphs[csTxt]))),
        QIcon(CommanderGlyph(QString::fromLatin1(cFormatGlyphs[csHex]))),
        QIcon(CommanderGlyph(QString::fromLatin1(cFormatGlyphs[csFrame]))),
        QIcon(CommanderGlyph(QString::fromLatin1(cFormatGlyphs[csFile]))),
    };
    return aIndex >= 0 && aIndex < int(std::size(images)) ? images[aIndex] : QIcon();
}

void TfrmCommander::CreateActions()
{
    const struct {
        TKivAction* TfrmCommander::*Field;
        const char* Name;
        const char* Caption;
        const char* Hint;
        const char* ShortCut;
        int Image;
        bool Dynamic;
    } defs[] = {
        {&TfrmCommander::acEdit, "acEdit", "&Edit", "Edit|Load selected object into editor", "Ctrl+E", 19, true},
        {&TfrmCommander::acReplace, "acReplace", "&Replace", "Replace|Replace selected object with editor data",
         "Ctrl+R", 20, true},
        // Enter sends from the tree itself and from a row's data field.
        {&TfrmCommander::acSend, "acSend", "Send                                Enter", "Send|Send selected object",
         "", 23, true},
        {&TfrmCommander::acInsert, "acInsert", "&Insert",
         "Insert Command|Insert editor command before selected object in tree", "Ctrl+I", 21, true},
        {&TfrmCommander::acAppend, "acAppend", "&Append",
         "Append Command|Append editor command next to selected object in tree", "Ctrl+A", 22, true},
        {&TfrmCommander::acDelete, "acDelete", "Delete", "Delete|Delete selected object", "", 5, true},
        {&TfrmCommander::acDeleteAS, "acDeleteAS", "Delete", "Delete|Delete selected command", "", 5, true},
        {&TfrmCommander::acDeleteCmd, "acDeleteCmd", "Delete", "Delete|Delete selected command", "", 5, true},
        {&TfrmCommander::acSendSequenceOnce, "acSendSequenceOnce", "Send Sequence Once",
         "Send Sequence Once|Send selected sequence commands once", "", 55, true},
        {&TfrmCommander::acSendSequenceStart, "acSendSequenceStart", "Start Sequence",
         "Start Sequence|Start selected sequence continuous command sending", "", 23, true},
        {&TfrmCommander::acSendSequenceStop, "acSendSequenceStop", "Stop Sequence",
         "Stop Sequence|Stop sequence command sending", "", 35, true},
        {&TfrmCommander::acInsertGroup, "acInsertGroup", "Insert Group...",
         "Insert Group...|Insert group item before selected object in tree", "", 37, true},
        {&TfrmCommander::acOpenEditor, "acOpenEditor", "Open Object Editor...", "Open Editor...|Open object editor dialog",
         "", 56, true},
        {&TfrmCommander::acCmdFileLoad, "acCmdFileLoad", "&Load Command Script", "Load script|Load command script file",
         "Ctrl+Alt+L", -1, false},
        {&TfrmCommander::acCmdFileSave, "acCmdFileSave", "&Save Command Script", "Save script|Save command script file",
         "Ctrl+Alt+S", -1, false},
        {&TfrmCommander::acCmdFileSaveAs, "acCmdFileSaveAs", "Save Command Script &As...",
         "Save Script As...|Save command script with different file name", "", -1, false},
    };
    // Actions marked Dynamic go into aclDynamicActions; the three script-file actions do not. An
    // Image of -1 leaves the action without an image.
    for (const auto& d : defs) {
        auto* action = new TKivAction(this, QString::fromLatin1(d.Name));
        action->SetCaption(QString::fromLatin1(d.Caption));
        action->SetHint(QString::fromLatin1(d.Hint));
        action->SetShortCut(QKeySequence(QString::fromLatin1(d.ShortCut)));
        // The keys work wherever the focus is inside the window, docked or not.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        if (d.Image >= 0)
            action->SetImageIndex(d.Image);
        // The pointer-to-member stores the new action into the field named in its table entry.
        this->*d.Field = action;
        if (d.Dynamic)
            aclDynamicActions.append(action);
        addAction(action);
    }
    // These start disabled. UpdateActions switches them by focus and selection.
    for (TKivAction* action : {acEdit, acReplace, acSend, acInsert, acAppend, acDelete})
        action->SetEnabled(false);
    acDeleteAS->SetEnabled(false);
    acSendSequenceOnce->SetEnabled(false);
    acSendSequenceStart->SetEnabled(false);

    acEdit->OnExecute = [this](QObject*) { acEditExecute(); };
    acReplace->OnExecute = [this](QObject*) { acReplaceExecute(); };
    acSend->OnExecute = [this](QObject*) { acSendExecute(); };
    acInsert->OnExecute = [this](QObject*) { acInsertExecute(QStringLiteral("InsertSend")); };
    acAppend->OnExecute = [this](QObject*) { acInsertExecute(QStringLiteral("AppendSend")); };
    for (TKivAction* action : {acDelete, acDeleteAS, acDeleteCmd})
        action->OnExecute = [this](QObject*) { acDeleteExecute(); };
    acInsertGroup->OnExecute = [this](QObject*) { acInsertGroupExecute(); };
    acOpenEditor->OnExecute = [this](QObject*) { acOpenEditorExecute(); };
    acCmdFileLoad->OnExecute = [this](QObject*) { acCmdFileLoadExecute(); };
    acCmdFileSave->OnExecute = [this](QObject*) { acCmdFileSaveExecute(); };
    acCmdFileSaveAs->OnExecute = [this](QObject*) { acCmdFileSaveAsExecute(); };
    // Starts only on a selected group whose sequence sender is on; any other selection does
    // nothing.
    const auto startSelected = [this](bool bOnce) {
        TCmdNode* node = fCmdTree.Selected();
        if (node && node->Group() && node->Group()->SequenceSenderOn())
            StartSequence(node, bOnce);
    };
    acSendSequenceOnce->OnExecute = [startSelected](QObject*) { startSelected(true); };
    acSendSequenceStart->OnExecute = [startSelected](QObject*) { startSelected(false); };
    acSendSequenceStop->OnExecute = [this](QObject*) { SetSequenceSending(false); };

    acShowDataChunkSource = new TKivAction(this, QStringLiteral("acShowDataChunkSource"));
    acShowDataChunkSource->SetCaption(QStringLiteral("Show/Hide Data Chunk Source"));
    acShowDataChunkSource->SetHint(QStringLiteral(
        "Chunk Source|Show/hide data chunk source panel. Data chunk source is active if visible only."));
    acShowDataChunkSource->SetAutoCheck(true);
    acShowDataChunkSource->OnExecute = [this](QObject*) {
        ShowDataChunkSource(acShowDataChunkSource->Checked());
        TSetting::Modify();
    };
    addAction(acShowDataChunkSource);

    acShowCmdList = new TKivAction(this, QStringLiteral("acShowCmdList"));
    acShowCmdList->SetCaption(QStringLiteral("Show/Hide Command List"));
    acShowCmdList->SetHint(QStringLiteral("Command List|Show/hide command list panel"));
    acShowCmdList->SetImageIndex(36);
    acShowCmdList->SetAutoCheck(true);
    acShowCmdList->SetChecked(true);
    // The check state is the source of truth. It is applied to the panel and stored with the
    // project.
    acShowCmdList->OnExecute = [this](QObject*) {
        ShowCmdList(acShowCmdList->Checked());
        TSetting::Modify();
    };
    addAction(acShowCmdList);

    // No idle time runs the update here: the enabling follows the focus
    // and the tree's selection.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* aNow) {
        // Focus moving into a popup is ignored, so opening a menu does not change which actions
        // are enabled.
        if (aNow && aNow->window()->windowType() == Qt::Popup)
            return;
        UpdateActions();
    });
}

void TfrmCommander::CreateToolBar()
{
    ToolBarCmd = new QToolBar(plClient);
    ToolBarCmd->setObjectName(QStringLiteral("ToolBarCmd"));
    ToolBarCmd->setFixedHeight(24);
    ToolBarCmd->setIconSize(QSize(16, 16));
    ToolBarCmd->setMovable(false);
    ToolBarCmd->setFloatable(false);
    // Each null entry becomes a separator.
    for (TKivAction* action : {acInsert, acAppend, static_cast<TKivAction*>(nullptr), acInsertGroup, acOpenEditor,
                               static_cast<TKivAction*>(nullptr), acDeleteCmd, static_cast<TKivAction*>(nullptr),
                               acSendSequenceOnce, acSendSequenceStart, acSendSequenceStop}) {
        if (action)
            ToolBarCmd->addAction(action);
        else
            ToolBarCmd->addSeparator();
    }
}

void TfrmCommander::CreatePopupMenu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    const auto named = [](QAction* aItem, const char* aName) {
        aItem->setObjectName(QString::fromLatin1(aName));
        return aItem;
    };
    // An item of its own for an action, so that hiding it hides it here only.
    const auto actionItem = [this, named](TKivAction* aAction, const char* aName) {
        auto* item = named(new QAction(aAction->icon(), aAction->text(), PopupMenu1), aName);
        item->setShortcut(aAction->shortcut());
        item->setStatusTip(aAction->statusTip());
        item->setEnabled(aAction->isEnabled());
        // The item follows the action's enabled state, but its visibility stays its own.
        connect(aAction, &QAction::changed, item, [item, aAction] { item->setEnabled(aAction->isEnabled()); });
        connect(item, &QAction::triggered, aAction, [aAction] { guarded([&] { aAction->Execute(); }); });
        PopupMenu1->addAction(item);
        return item;
    };
    // Builds a submenu with one item per row, named s plus the menu name plus the row, for example
    // smnuInsertCmd3. RowMenuClick checks that name against the item's position.
    const auto rowMenu = [this](const char* aName, const char* aCaption, const char* aHint) {
        auto* menu = new QMenu(QString::fromLatin1(aCaption), PopupMenu1);
        menu->setObjectName(QString::fromLatin1(aName));
        menu->menuAction()->setObjectName(QString::fromLatin1(aName));
        menu->menuAction()->setStatusTip(TKivAction::GetLongHint(QString::fromLatin1(aHint)));
        for (int i = 1; i <= cRowCount; ++i) {
            const QString name = QStringLiteral("s%1%2").arg(QString::fromLatin1(aName)).arg(i);
            menu->addAction(name)->setObjectName(name);
        }
        connect(menu, &QMenu::triggered, this, [this, menu](QAction* aItem) { guarded([&] { RowMenuClick(menu, aItem); }); });
        PopupMenu1->addMenu(menu);
        return menu;
    };
    mnuInsertGroup = actionItem(acInsertGroup, "mnuInsertGroup");
    mnuEdit = actionItem(acEdit, "mnuEdit");
    mnuReplace = actionItem(acReplace, "mnuReplace");
    mnuCopyToEditor = rowMenu("mnuCopyToEditor", "Copy to Editor", "Editor|Copy selection to  editor");
    mnuReplaceFromEditor =
        rowMenu("mnuReplaceFromEditor", "Replace by Editor", "Replace|Replace selected object by a command  from editor");
    PopupMenu1->addSeparator();
    mnuInsertCmd = rowMenu("mnuInsertCmd", "Insert", "Insert|Insert command before selection");
    mnuAppendCmd = rowMenu("mnuAppendCmd", "Append", "Append|Append command after selection");
    mnuInsert = actionItem(acInsert, "mnuInsert");
    mnuAppend = actionItem(acAppend, "mnuAppend");
    mnuDelete = actionItem(acDelete, "mnuDelete");
    PopupMenu1->addSeparator();
    mnuSend = actionItem(acSend, "mnuSend");
    PopupMenu1->addSeparator();
    mnuOpenEditor = actionItem(acOpenEditor, "mnuOpenEditor");
    // Visibility, enabling and row captions are refreshed each time, just before the menu shows.
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { guarded([&] { PopupMenu1Popup(); }); });
}

void TfrmCommander::CreateTree()
{
    CmdTree = new TCmdTreeView(fCmdTree, plTree);
    // Read at every use, so a change of the preference applies without rebuilding the view.
    CmdTree->DragWithCtrl = [] { return TRegIO::Instance().FbDragWithCtrl; };
    CmdTree->OnIconClick = [this](TCmdNode* aNode, bool bAlt) { TreeIconClick(aNode, bAlt); };
    CmdTree->OnLabelDoubleClick = [this](TCmdNode* aNode) { OpenEditor(aNode); };
    // Enter in the tree goes through the same path as the Send action.
    CmdTree->OnEnter = [this] { acSendExecute(); };
    CmdTree->OnStartDrag = [this] { StartTreeDrag(); };
    CmdTree->OnDropped = [this](const QPoint& aPoint, const QMimeData* aData) { DropOnTree(aPoint, aData); };
    connect(CmdTree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& aPos) { ShowPopupMenu(CmdTree, aPos); });
    // Unlike sequence reports, tree reports open their box immediately.
    fCmdTree.OnReport = [](const QString& aText) { Dialogs().MessageDlg(aText, mtWarning, mbOK); };
    connect(CmdTree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateActions(); });
}

void TfrmCommander::ShowPopupMenu(QWidget* aControl, const QPoint& aPos)
{
    // The tree keeps its own focus. Other controls take it, so UpdateActions and PopupMenu1Popup
    // see them as the focused place.
    if (aControl != CmdTree)
        aControl->setFocus(Qt::PopupFocusReason);
    UpdateActions();
    // The tree and the list report positions in viewport coordinates; other controls use their
    // own.
    const QPoint global = aControl == CmdTree   ? CmdTree->viewport()->mapToGlobal(aPos)
                          : aControl == CmdList ? CmdList->viewport()->mapToGlobal(aPos)
                                                : aControl->mapToGlobal(aPos);
    PopupMenu1->popup(global);
}

bool TfrmCommander::TreeHasFocus() const
{
    return CmdTree && QApplication::focusWidget() == CmdTree;
}

bool TfrmCommander::CmdListHasFocus() const
{
    return CmdList && QApplication::focusWidget() == CmdList;
}

void TfrmCommander::SetFileName(const QString& aFileName)
{
    fsFileName = aFileName;
    // Example: the file name C:/x/Test.zcs gives the caption "Commander [Test.zcs]", and an empty
    // name gives plain "Commander".
    SetCaption(aFileName.isEmpty()
                   ? QStringLiteral("Commander")
                   : QStringLiteral("%1 [%2]").arg(QStringLiteral("Commander"), QFileInfo(aFileName).fileName()));
}

void TfrmCommander::UpdateActions()
{
    // Focus changes arrive while the form is still being built, before acSend or CmdTree exist.
    if (!acSend || !CmdTree)
        return;
    // Only real changes are applied, so popup items mirroring an action are not refreshed for
    // nothing.
    const auto enable = [](TKivAction* aAction, bool bOn) {
        if (aAction->isEnabled() != bOn)
            aAction->SetEnabled(bOn);
    };
    QList<TKivAction*> on;
    TCmdNode* selected = fCmdTree.Selected();
    // Precedence of places: a row field first, then the tree with a selection, then the list on a
    // filled slot. With none of these, only Insert Group and Stop Sequence stay enabled.
    if (EditorHasFocus()) {
        on << acAppend << acInsert << acDeleteCmd << acSend;
        if (selected)
            on << acEdit << acReplace;
    } else if (TreeHasFocus() && selected) {
        on << acInsertGroup << acOpenEditor;
        if (const TCmdGroup* group = selected->Group()) {
            on << acDelete << acDeleteCmd;
            if (group->SequenceSenderOn())
                on << acSendSequenceStart << acSendSequenceOnce;
        } else {
            on << acSend << acDelete << acDeleteCmd;
        }
    } else if (CmdListHasFocus() && CmdListItemCmd(CmdList->currentRow())) {
        on << acSend << acDelete << acDeleteCmd << acOpenEditor;
    }
    for (TKivAction* action : {acOpenEditor, acEdit, acReplace, acInsert, acAppend, acDelete, acDeleteCmd, acDeleteAS,
                               acSend, acSendSequenceStart, acSendSequenceOnce})
        enable(action, on.contains(action));
    enable(acInsertGroup, true);
    enable(acSendSequenceStop, true);
}

void TfrmCommander::PopupMenu1Popup()
{
    const bool bEditor = EditorHasFocus();
    const bool bTree = TreeHasFocus();
    const bool bList = CmdListHasFocus();
    const bool bSelected = fCmdTree.Selected() != nullptr;
    // The row-only items show only while a row field has focus.
    for (QAction* item : {mnuEdit, mnuReplace, mnuInsert, mnuAppend})
        item->setVisible(bEditor);
    mnuInsertGroup->setVisible(!bEditor && bTree);
    mnuOpenEditor->setVisible(!bEditor && (bTree || bList));
    // The copy and replace submenus are hidden for row focus and list focus, and need a tree
    // selection to be enabled.
    mnuCopyToEditor->menuAction()->setVisible(!bEditor && !bList);
    mnuReplaceFromEditor->menuAction()->setVisible(!bEditor && !bList);
    mnuCopyToEditor->menuAction()->setEnabled(bSelected);
    mnuReplaceFromEditor->menuAction()->setEnabled(bSelected);
    mnuDelete->setVisible(!bEditor);
    mnuInsertCmd->menuAction()->setVisible(bTree);
    mnuAppendCmd->menuAction()->setVisible(bTree);
    for (int i = 1; i <= cRowCount; ++i) {
        const QString text = RowShortText(i);
        const QString caption = QStringLiteral("%1: %2").arg(i).arg(text);
        for (QMenu* menu : {mnuCopyToEditor, mnuReplaceFromEditor, mnuInsertCmd, mnuAppendCmd}) {
            QAction* item = menu->actions().value(i - 1);
            item->setText(caption);
            // Copy to Editor may target an empty row, because it fills the row. The other submenus
            // need the row to have some text, for example a caption such as "3: Ping:AT".
            if (menu != mnuCopyToEditor)
                item->setEnabled(!text.isEmpty());
        }
    }
}

QString TfrmCommander::RowShortText(int i) const
{
    // A text longer than 15 characters keeps its first 13 plus "...". For example, a 17-character
    // label shows 16 characters. Label and data are joined with ':' only when both are non-empty.
    const auto cut = [](const QString& aText) { return aText.size() > 15 ? aText.left(13) + QStringLiteral("...") : aText; };
    const QString label = cut(GetNameEdit(i)->text());
    const QString data = cut(GetCmdEdit(i)->text());
    if (data.isEmpty())
        return label;
    if (label.isEmpty())
        return data;
    return label + QLatin1Char(':') + data;
}

TCmdNode* TfrmCommander::RunLine(TCmdNode* aNode, const QString& aKeyword, const QString& aDefinition)
{
    // Example: the keyword InsertSend and definition d give the line InsertSend(d), run at aNode.
    return fCmdTree.ExecScriptLine(aNode, aKeyword + QLatin1Char('(') + aDefinition + QLatin1Char(')'));
}

void TfrmCommander::RowMenuClick(QMenu* aMenu, QAction* aItem)
{
    const int row = aMenu->actions().indexOf(aItem) + 1;
    const QString expected = QStringLiteral("s%1%2").arg(aMenu->objectName()).arg(row);
    // The clicked item must sit at the position its name says. Otherwise an error is thrown, with
    // the submenu's position in the popup added to its id.
    if (row < 1 || row > cRowCount || aItem->objectName() != expected)
        throw EMsg(0x110400 + PopupMenu1->actions().indexOf(aMenu->menuAction()), row);
    TCmdNode* selected = fCmdTree.Selected();
    TCmdStream* cmd = selected ? selected->Cmd() : nullptr;
    if (aMenu == mnuCopyToEditor) {
        if (cmd)
            SetEditorRowFromCmd(*cmd, row);
    } else if (aMenu == mnuReplaceFromEditor) {
        if (cmd) {
            cmd->SetProperties(GetNameEdit(row)->text(), GetCmdEdit(row)->text(), RowFormat(row));
            fCmdTree.Refresh(selected);
        }
    } else {
        const QString definition = RowCmd(row)->GetDefinition();
        if (aMenu == mnuInsertCmd) {
            // Insert goes before the selection. Append goes before the next sibling when there is
            // one, and otherwise runs as Send on the selection's outer node.
            RunLine(selected, QStringLiteral("InsertSend"), definition);
        } else if (selected && selected->NextSibling()) {
            RunLine(selected->NextSibling(), QStringLiteral("InsertSend"), definition);
        } else if (selected) {
            RunLine(fCmdTree.OuterNode(selected), QStringLiteral("Send"), definition);
        } else {
            RunLine(nullptr, QStringLiteral("InsertSend"), definition);
        }
    }
    // Marked modified even when Copy or Replace found no command selected.
    TSetting::Modify();
}

// ---- tree actions --------------------------------------------------------------

void TfrmCommander::acSendExecute()
{
    // A focused row sends first. Without a focused tree, only a focused list slot can send. In the
    // tree, a selected group is not sent by this action.
    if (const int row = FocusedEditorRow()) {
        SendRow(row);
        return;
    }
    if (!TreeHasFocus()) {
        if (CmdListHasFocus())
            SendCmdListItem(CmdList->currentRow());
        return;
    }
    if (const TCmdNode* node = fCmdTree.Selected(); node && node->Cmd())
        SendCmd(*node->Cmd());
}

void TfrmCommander::TreeIconClick(TCmdNode* aNode, bool bAlt)
{
    if (const TCmdStream* cmd = aNode->Cmd()) {
        SendCmd(*cmd);
    } else if (const TCmdGroup* group = aNode->Group(); group && group->SequenceSenderOn()) {
        // Alt starts continuous sending, and a plain click sends once. Both go through the
        // actions, so the same group checks apply.
        if (bAlt)
            acSendSequenceStart->Execute();
        else
            acSendSequenceOnce->Execute();
    }
}

void TfrmCommander::acInsertGroupExecute()
{
    QString name = QStringLiteral("Group");
    // Cancelling the name prompt changes nothing.
    if (!Dialogs().InputQuery(QStringLiteral("Create Group"), QStringLiteral("Enter group name"), name))
        return;
    TSetting::Modify();
    // Tags typed in the name read as their characters, as in the rows.
    const QString definition = CsvTextField(UnescapeCsvText(name, false), false) + QLatin1Char(';');
    TCmdNode* selected = fCmdTree.Selected();
    // The group is placed as Append places commands: before the next sibling, or at the end of the
    // outer node.
    if (selected && selected->NextSibling())
        RunLine(selected->NextSibling(), QStringLiteral("InsertGroup"), definition);
    else
        RunLine(fCmdTree.OuterNode(selected), QStringLiteral("Group"), definition);
}

void TfrmCommander::acOpenEditorExecute()
{
    if (TreeHasFocus())
        OpenEditor(fCmdTree.Selected());
    else if (CmdListHasFocus())
        OpenCmdListEditor(CmdList->currentRow());
}

void TfrmCommander::OpenEditor(TCmdNode* aNode)
{
    if (!aNode || !aNode->Object())
        return;
    // The editor works on a copy: the tree may be rebuilt while it is open
    // (a macro that reloads the project), and the node found again on OK.
    const quint64 id = aNode->Id();
    const bool bGroup = aNode->Group() != nullptr;
    std::unique_ptr<TCmdBase> copy;
    int result = QDialog::Rejected;
    if (bGroup) {
        std::unique_ptr<TCmdGroup> group = TCmdGroup::CreateObj(this, aNode->Group()->GetDefinition());
        // The copy gets the original's cycle count in addition to its definition.
        group->SetCycleCount(aNode->Group()->CycleCount());
        TfrmGroupEditor editor(this);
        editor.Init(group.get());
        result = OnExecDialog(&editor);
        copy = std::move(group);
    } else {
        std::unique_ptr<TCmdStream> cmd = TCmdStream::CreateObj(this, aNode->Cmd()->GetDefinition());
        TfrmCmdEditor editor(this);
        editor.Init(cmd.get());
        result = OnExecDialog(&editor);
        copy = std::move(cmd);
    }
    if (result != QDialog::Accepted)
        return;
    TCmdNode* node = fCmdTree.FindById(id);
    // If the node is gone, or has changed between group and command, the accepted edit is dropped
    // without a message.
    if (!node || (node->Group() != nullptr) != bGroup)
        return;
    TSetting::Modify();
    // The tree takes ownership of the edited copy in place of the node's object.
    fCmdTree.ReplaceObject(node, std::move(copy));
}

void TfrmCommander::acInsertExecute(const QString& aKeyword)
{
    // The settings are marked modified even when no row has focus and nothing is inserted.
    TSetting::Modify();
    if (const int row = FocusedEditorRow())
        RunLine(fCmdTree.Selected(), aKeyword, RowCmd(row)->GetDefinition());
}

void TfrmCommander::acEditExecute()
{
    const TCmdNode* node = fCmdTree.Selected();
    if (!node || !node->Object())
        return;
    TSetting::Modify();
    // With a group selected, nothing is copied into the row.
    if (const int row = FocusedEditorRow(); row && node->Cmd())
        SetEditorRowFromCmd(*node->Cmd(), row);
}

void TfrmCommander::acReplaceExecute()
{
    TCmdNode* node = fCmdTree.Selected();
    if (!node || !node->Object())
        return;
    TSetting::Modify();
    const int row = FocusedEditorRow();
    TCmdStream* cmd = node->Cmd();
    if (!row || !cmd)
        return;
    // All at once or not at all: the bytes are prepared before anything changes.
    cmd->SetProperties(GetNameEdit(row)->text(), GetCmdEdit(row)->text(), RowFormat(row));
    fCmdTree.Refresh(node);
}

void TfrmCommander::acDeleteExecute()
{
    TSetting::Modify();
    // What is deleted depends on focus: a row field clears its row, the tree deletes its selected
    // node, and the list empties its current slot.
    if (EditorHasFocus())
        ClearFocusedEditorRow();
    else if (TreeHasFocus())
        fCmdTree.DeleteNode(fCmdTree.Selected());
    else if (CmdListHasFocus())
        SetCmdListItem(CmdList->currentRow(), nullptr);
}

bool TfrmCommander::EditCopy(QString& aCmdDefinition)
{
    // A row without a selection gives its send line. A row with a selection gives false, so that
    // its text is not taken as a command.
    if (GetFocusedEditorSendLine(aCmdDefinition))
        return true;
    if (EditorHasFocus())
        return false;
    const TCmdNode* node = fCmdTree.Selected();
    const TCmdStream* cmd = nullptr;
    if (TreeHasFocus() && node) {
        cmd = node->Cmd();
        if (!cmd) {
            Dialogs().MessageDlg(QStringLiteral("Command groups can't be copied!"), mtInformation, mbOK);
            return false;
        }
    } else if (CmdListHasFocus()) {
        cmd = CmdListItemCmd(CmdList->currentRow());
    }
    if (!cmd)
        return false;
    aCmdDefinition = CmdSendLine(*cmd);
    return true;
}

bool TfrmCommander::EditPaste(const QString& aCmdDefinition)
{
    // Only texts that start with Send are taken.
    if (!aCmdDefinition.startsWith(QLatin1String("Send")))
        return false;
    if (SetFocusedEditorRow(aCmdDefinition))
        return true;
    if (TreeHasFocus()) {
        // The first 4 characters are replaced. For example, Send(x) becomes InsertSend(x),
        // inserted at the selection.
        fCmdTree.ExecScriptLine(fCmdTree.Selected(), QStringLiteral("InsertSend") + aCmdDefinition.mid(4));
        return true;
    }
    const int slot = CmdList->currentRow();
    if (!CmdListHasFocus() || !CmdList::IsCmdListIndex(slot))
        return false;
    std::unique_ptr<TCmdStream> cmd = TCmdStream::CreateObj(this, aCmdDefinition);
    // A list paste that does not parse throws, with the slot in the error.
    if (!cmd)
        throw EMsg(0x110600, slot);
    SetCmdListItem(slot, std::move(cmd));
    return true;
}

// ---- script files ----------------------------------------------------------------

namespace {

TFileDialogOptions ScriptDialog(const char* aTitle, const QString& aFileName)
{
    TFileDialogOptions options;
    options.Title = QString::fromLatin1(aTitle);
    // The filter is written as description|pattern pairs.
    options.Filter = QStringLiteral("Trovik command script (*.zcs)|*.zcs|");
    options.DefaultExt = QStringLiteral("zcs");
    options.FileName = aFileName;
    return options;
}

} // namespace

void TfrmCommander::acCmdFileSaveExecute()
{
    QString name = fsFileName;
    // Asks for a name only when none is set or the file no longer exists. Cancelling forgets the
    // file name.
    if (name.isEmpty() || !QFileInfo::exists(name)) {
        if (!Dialogs().SaveFileDialog(ScriptDialog("Save Command Script", name), name)) {
            SetFileName(QString());
            return;
        }
    }
    WriteTextFileLines(name, SplitTextLines(fCmdTree.SaveScript()));
    SetFileName(name);
}

void TfrmCommander::acCmdFileSaveAsExecute()
{
    // Clearing the name forces the save dialog.
    fsFileName.clear();
    acCmdFileSaveExecute();
}

void TfrmCommander::acCmdFileLoadExecute()
{
    // Always asks, proposing the file in use; only the tree is replaced,
    // the rows keep what the user typed.
    QString name = fsFileName;
    TFileDialogOptions options = ScriptDialog("Open Command Script", name);
    // The overwrite prompt is off because the dialog opens an existing file.
    options.OverwritePrompt = false;
    if (!Dialogs().OpenFileDialog(options, name))
        return;
    const QString text = ReadTextFile(name);
    QStringList errors;
    // The running sequence stops before the tree it walks is replaced.
    SetSequenceSending(false);
    fCmdTree.LoadScript(text, errors);
    TSetting::Modify();
    SetFileName(name);
    if (!errors.isEmpty())
        Dialogs().MessageDlg(QStringLiteral("Commander entries skipped:\r\n") + errors.join(QStringLiteral("\r\n")),
                             mtError, mbOK);
}

// ---- tree drag and drop ------------------------------------------------------------

void TfrmCommander::StartTreeDrag()
{
    const TCmdNode* node = fCmdTree.Selected();
    if (!node)
        return;
    auto* data = new QMimeData;
    // Every tree drag carries the node's id; only a command also carries its definition and a
    // local copy.
    data->setData(QString::fromLatin1(cTreeNodeMimeType), QByteArray::number(node->Id()));
    foDragCmdStream.reset();
    if (const TCmdStream* cmd = node->Cmd()) {
        foDragCmdStream = TCmdStream::CreateObj(this, cmd->GetDefinition());
        data->setData(QString::fromLatin1(cCommandMimeType), CmdDragData(*cmd));
    }
    // The id is kept for the length of the drag, so DropOnTree and DropOnCmdList can recognise a
    // drag from this tree.
    fiDragNodeId = node->Id();
    fbDragging = true;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(CommanderImage(node->ImageIndex()).pixmap(16, 16));
    OnDragExec(drag);
    drag->deleteLater();
    fbDragging = false;
    fiDragNodeId = 0;
    foDragCmdStream.reset();
}

void TfrmCommander::DropOnTree(const QPoint& aPoint, const QMimeData* aData)
{
    try {
        TCmdNode* target = CmdTree->NodeAt(aPoint);
        const unsigned hit = CmdTree->HitTest(aPoint);
        const EDropTarget kind = !target ? EDropTarget::None
                                 : target->Group() ? EDropTarget::Group
                                                   : EDropTarget::Command;
        TCmdNode* dragged = nullptr;
        // A node counts as dragged only when the mime data names the same id as the drag in
        // progress from this tree.
        if (fiDragNodeId && aData && aData->hasFormat(QString::fromLatin1(cTreeNodeMimeType))
            && aData->data(QString::fromLatin1(cTreeNodeMimeType)) == QByteArray::number(fiDragNodeId))
            dragged = fCmdTree.FindById(fiDragNodeId);
        if (dragged) {
            const TCmdDrop drop = DecideDrop(EDropSource::TreeNode, kind, hit);
            // The tree changes only when DecideDrop chooses a move and ApplyDropMove carries it
            // out. The moved node stays selected.
            if (drop.Kind == TCmdDrop::dkMove && ApplyDropMove(fCmdTree, dragged, target, drop.Place)) {
                fCmdTree.SetSelected(dragged);
                TSetting::Modify();
            }
            return;
        }
        // A tree drag whose node is gone is ignored, as is an outside drag with no local copy;
        // only row and list copies go on.
        if (fiDragNodeId || !foDragCmdStream)
            return;
        // Row and list copies are inserted with the script keyword that DecideDrop chooses for the
        // place.
        const TCmdDrop drop = DecideDrop(EDropSource::RowCopy, kind, hit);
        if (drop.Kind != TCmdDrop::dkScript)
            return;
        RunLine(target, drop.Keyword, foDragCmdStream->GetDefinition());
        TSetting::Modify();
    } catch (const EMsg& e) {
        // Refused for its place, the drop says so as every other insertion;
        // a drop that cannot be read does nothing more.
        if (e.Id().Value == TCmdTree::cNestedTooDeepId)
            HandleException(std::current_exception());
    } catch (...) {
    }
}

// ---- sequences -------------------------------------------------------------------

bool TfrmCommander::SequenceRunning() const
{
    // The check state of the two actions is the running flag; the timer reads it before each step.
    return acSendSequenceOnce->isChecked() || acSendSequenceStart->isChecked();
}

bool TfrmCommander::StopSequenceSending()
{
    if (!SequenceRunning())
        return false;
    SetSequenceSending(false);
    return true;
}

void TfrmCommander::StartSequence(TCmdNode* aGroup, bool bOnce)
{
    // Any sequence in progress is stopped, and its checks cleared, before the new one starts.
    SetSequenceSending(false);
    fSequence.Start(fCmdTree, aGroup, bOnce);
    fCmdTree.SetSelected(aGroup);
    (bOnce ? acSendSequenceOnce : acSendSequenceStart)->SetChecked(true);
    SetSequenceSending(true);
    // The clock restarts with the due time at 0, so the first step runs at once and later steps
    // are planned from it.
    fSequenceClock.start();
    fiSequenceDueNs = 0;
    SequenceSendTimerTimer();
}

void TfrmCommander::SetSequenceSending(bool bOn)
{
    if (bOn) {
        // While a sequence runs, the tree panel is disabled and its background takes the tooltip
        // colour.
        plTree->setEnabled(false);
        QPalette palette = fTreePalette;
        palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
        CmdTree->setPalette(palette);
        return;
    }
    SequenceSendTimer->stop();
    fSequence.Stop();
    // A disabled tree also counts as running, so a stop made after the checks were cleared still
    // re-enables it.
    const bool bWasRunning = SequenceRunning() || !plTree->isEnabled();
    acSendSequenceOnce->SetChecked(false);
    acSendSequenceStart->SetChecked(false);
    // When nothing was running, the focus is not pulled to the tree.
    if (!bWasRunning)
        return;
    plTree->setEnabled(true);
    CmdTree->setPalette(fTreePalette);
    CmdTree->setFocus(Qt::OtherFocusReason);
    UpdateActions();
}

void TfrmCommander::ScheduleStep(int aInterval)
{
    // Planned from the previous step's planned time; a step that came late
    // (a box held the window) plans from now.
    const qint64 now = fSequenceClock.nsecsElapsed();
    // Worked example: with the due time at 1000 ms, now at 1030 ms and an interval of 100 ms, the
    // due time becomes 1100 ms and the timer waits 70 ms. If now is already 1200 ms, the due time
    // becomes 1200 ms and the timer fires at once. The +500000 ns rounds to the nearest
    // millisecond.
    fiSequenceDueNs += qint64(aInterval) * 1000000;
    if (fiSequenceDueNs < now)
        fiSequenceDueNs = now;
    SequenceSendTimer->start(int((fiSequenceDueNs - now + 500000) / 1000000));
}

void TfrmCommander::SequenceSendTimerTimer()
{
    SequenceSendTimer->stop();
    // Both the checked actions and the sequence object must agree that it runs; otherwise
    // everything is stopped.
    if (!SequenceRunning() || !fSequence.Running()) {
        SetSequenceSending(false);
        return;
    }
    try {
        // Each step starts from the current selection and leaves its node selected.
        const TCmdSequence::TStep step = fSequence.Step(fCmdTree.Selected());
        fCmdTree.SetSelected(step.Node);
        if (step.Stop) {
            SetSequenceSending(false);
            return;
        }
        // Sequence sends are prepared with bStrict set.
        if (step.Send)
            SendCmd(*step.Send, true);
        ScheduleStep(step.Interval);
    } catch (...) {
        // Stopped first: the box must not find the walk going on.
        const std::exception_ptr error = std::current_exception();
        SetSequenceSending(false);
        HandleException(error);
    }
}

// ---- automatic response ----------------------------------------------------------

void TfrmCommander::InitiateAutoResponse(QObject*, int aDelay, const QString& aCmd, const QString& aDefaultCmd)
{
    // A new request replaces a pending one. A delay of 0 or less stores the names but schedules
    // nothing.
    AutoResponseTimer->stop();
    fAutoResponseCmdNames = {aCmd, aDefaultCmd};
    if (aDelay > 0)
        AutoResponseTimer->start(aDelay);
}

void TfrmCommander::AutoResponseTimerTimer()
{
    AutoResponseTimer->stop();
    // The named command is tried first, then the default. Empty names are skipped, and the first
    // command found is sent.
    for (const QString& name : std::as_const(fAutoResponseCmdNames)) {
        if (!name.isEmpty() && SendCmdByName(name))
            return;
    }
}

TCmdNode* TfrmCommander::FindCmdNode(const QString& aName) const
{
    // Returns the first command node, in the order of Nodes(), whose name matches exactly.
    for (TCmdNode* node : fCmdTree.Nodes()) {
        if (node->Cmd() && node->Cmd()->Name() == aName)
            return node;
    }
    return nullptr;
}

bool TfrmCommander::SendCmdByName(const QString& aName)
{
    TCmdNode* node = FindCmdNode(aName);
    if (!node)
        return false;
    // The node is selected before sending, so the tree shows which command answered.
    fCmdTree.SetSelected(node);
    SendCmd(*node->Cmd());
    return true;
}

// ---- data chunk source -----------------------------------------------------------

void TfrmCommander::CreateDataChunkSource()
{
    plDataChunkSource = new QWidget(plViews);
    plDataChunkSource->setObjectName(QStringLiteral("plDataChunkSource"));
    // The panel has a fixed height and is hidden until ShowDataChunkSource shows it.
    plDataChunkSource->setFixedHeight(70);
    plDataChunkSource->setAccessibleDescription(QStringLiteral("Data chunk source panel"));
    plDataChunkSource->hide();
    const auto field = [this](const char* aName, const char* aHint) {
        auto* f = new QLineEdit(plDataChunkSource);
        f->setObjectName(QString::fromLatin1(aName));
        f->setAccessibleDescription(QString::fromLatin1(aHint));
        f->setContextMenuPolicy(Qt::NoContextMenu);
        f->setFixedHeight(21);
        // textEdited fires only on user edits, so the setText calls during loading do not mark the
        // project modified.
        connect(f, &QLineEdit::textEdited, this, [] { TSetting::Modify(); });
        return f;
    };
    tbDataChunkSourceFileName = field("tbDataChunkSourceFileName",
                                      "Data chunk source file name with full path or file name only if in project "
                                      "file directory");
    tbDataChunkSourceLabel = field("tbDataChunkSourceLabel", "Substitute label to use in text or frame commands");
    tbDataChunkSourceByteCount = field("tbDataChunkSourceByteCount", "Byte count to read from data chunk");
    tbDataChunkSourceByteCount->setMaxLength(5);
    tbDataChunkSourceByteCount->setFixedWidth(40);
    tbDataChunkSourceFilePosition = field("tbDataChunkSourceFilePosition", "Current position in data chunk file");
    tbDataChunkSourceFilePosition->setFixedWidth(58);
    tbDataChunkSourceFilePosition->setText(QStringLiteral("0"));
    tbDataChunkSourceLabel->setText(QStringLiteral("@DataChunk"));
    tbDataChunkSourceLabel->setMinimumWidth(60);
    tbDataChunkSourceByteCount->setText(QString::number(cDefaultDcsByteCount));
    // The digit-only key filter in eventFilter applies to these two fields.
    for (QLineEdit* digits : {tbDataChunkSourceByteCount, tbDataChunkSourceFilePosition})
        digits->installEventFilter(this);

    // The file name and the label widen with the panel; the byte count and
    // the position keep to its right edge.
    auto* rows = new QVBoxLayout(plDataChunkSource);
    rows->setContentsMargins(4, 2, 2, 4);
    rows->setSpacing(1);
    auto* title = new QLabel(QStringLiteral("Data Chunk Source"), plDataChunkSource);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    rows->addWidget(title);
    const auto label = [this](const char* aText) {
        auto* l = new QLabel(QString::fromLatin1(aText), plDataChunkSource);
        l->setFixedWidth(l->sizeHint().width() + 3);
        return l;
    };
    auto* file = new QHBoxLayout;
    file->setSpacing(0);
    QLabel* fileLabel = label("File:");
    QLabel* labelLabel = label("Label:");
    // Both labels get the wider of their two widths, so the file and label fields start at the
    // same x.
    const int left = std::max(fileLabel->width(), labelLabel->width());
    fileLabel->setFixedWidth(left);
    labelLabel->setFixedWidth(left);
    file->addWidget(fileLabel);
    file->addWidget(tbDataChunkSourceFileName, 1);
    rows->addLayout(file);
    auto* second = new QHBoxLayout;
    second->setSpacing(0);
    second->addWidget(labelLabel);
    second->addWidget(tbDataChunkSourceLabel, 1);
    second->addSpacing(4);
    second->addWidget(label("Bytes:"));
    second->addWidget(tbDataChunkSourceByteCount);
    second->addSpacing(5);
    second->addWidget(label("Pos:"));
    second->addWidget(tbDataChunkSourceFilePosition);
    rows->addLayout(second);
}

void TfrmCommander::ShowDataChunkSource(bool bVisible)
{
    // This flag, not the widget's visibility, decides whether CheckForDataChunkLabel substitutes.
    fbDcsShown = bVisible;
    plDataChunkSource->setVisible(bVisible);
    acShowDataChunkSource->SetChecked(bVisible);
}

QByteArray TfrmCommander::NextDataChunk()
{
    const auto number = [](const QLineEdit* aField) {
        bool ok = false;
        const qint64 value = aField->text().toLongLong(&ok);
        if (!ok)
            throw EConvertError(Format(QStringLiteral("'%s' is not a valid integer value"), {MsgValue(aField->text())}));
        return value;
    };
    const qint64 count = number(tbDataChunkSourceByteCount);
    qint64 position = number(tbDataChunkSourceFilePosition);
    const QString path = DataChunkFilePath(tbDataChunkSourceFileName->text(), TSetting::Instance().FileDir());
    // The count is bounded to 0 to cMaxDataChunkByteCount. The position, as ReadDataChunk leaves
    // it, is written back to the field for the next chunk.
    const QByteArray chunk = ReadDataChunk(path, position, int(qBound(qint64(0), count, qint64(cMaxDataChunkByteCount))));
    tbDataChunkSourceFilePosition->setText(QString::number(position));
    return chunk;
}

// ---- keypad command list ----------------------------------------------------

namespace {

// The list's rows, with where a row's image is drawn: a click there sends.
class TCmdListView : public QListWidget {
public:
    using QListWidget::QListWidget;
    QRect IconRect(int iRow) const
    {
        // Builds the same view-item option that painting uses, so the rectangle found matches
        // where the row's image is drawn.
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        const QModelIndex index = model()->index(iRow, 0);
        option.rect = visualRect(index);
        option.features |= QStyleOptionViewItem::HasDecoration;
        option.decorationSize = iconSize();
        return style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, this);
    }
};

// A slot's image; an empty slot's is blank, so that every caption starts
// at the same place and every row is as high.
QIcon CmdListImage(int aIndex)
{
    if (aIndex != 0)
        return CommanderImage(aIndex);
    static const QIcon blank = [] {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        return QIcon(pixmap);
    }();
    return blank;
}

} // namespace

void TfrmCommander::CreateCmdList()
{
    auto* layout = new QVBoxLayout(plCmdList);
    layout->setContentsMargins(0, 0, 0, 0);
    CmdList = new TCmdListView(plCmdList);
    CmdList->setObjectName(QStringLiteral("CmdList"));
    CmdList->setIconSize(QSize(16, 16));
    CmdList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    CmdList->setSelectionMode(QAbstractItemView::SingleSelection);
    CmdList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    CmdList->setUniformItemSizes(true);
    // Drags and drops are the commander's own, as for the tree and rows.
    CmdList->setDragEnabled(false);
    CmdList->viewport()->setAcceptDrops(true);
    layout->addWidget(CmdList);
    // One item per slot, each captioned with its key and shown with the blank image until a
    // command fills it.
    for (int i = 0; i < CmdList::cSlots; ++i)
        CmdList->addItem(new QListWidgetItem(CmdListImage(0), CmdList::KeyCaption(i)));
    CmdList->installEventFilter(this);
    CmdList->viewport()->installEventFilter(this);
    CmdList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(CmdList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& aPos) { ShowPopupMenu(CmdList, aPos); });
    connect(CmdList, &QListWidget::currentRowChanged, this, [this] { UpdateActions(); });
}

bool TfrmCommander::CmdListEvent(QObject* aWatched, QEvent* aEvent)
{
    if (aWatched == CmdList) {
        // On the list widget itself only Enter is handled, sending the current slot; other events
        // go to the viewport branch.
        if (aEvent->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(aEvent)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        SendCmdListItem(CmdList->currentRow());
        return true;
    }
    switch (aEvent->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(aEvent);
        // The press first selects the row under the cursor. Only a left press on a filled slot may
        // start a drag.
        const int at = CmdList->indexAt(mouse->position().toPoint()).row();
        if (at >= 0)
            CmdList->setCurrentRow(at);
        if (mouse->button() != Qt::LeftButton || !CmdListItemCmd(CmdList->currentRow())) {
            fbDragging = false;
            return false;
        }
        fpDragStart = mouse->globalPosition().toPoint();
        if (TRegIO::Instance().FbDragWithCtrl && (mouse->modifiers() & Qt::ControlModifier)) {
            CmdList->setFocus(Qt::MouseFocusReason);
            StartCmdListDrag();
            return true;
        }
        fbDragging = false;
        return false;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(aEvent);
        if (!(mouse->buttons() & Qt::LeftButton))
            return false;
        const QPoint delta = mouse->globalPosition().toPoint() - fpDragStart;
        // Any move of 5 px or more in any direction starts a drag, unlike row fields, which need a
        // mostly vertical move.
        if (!TRegIO::Instance().FbDragWithCtrl && (std::abs(delta.x()) >= 5 || std::abs(delta.y()) >= 5)
            && CmdListItemCmd(CmdList->currentRow()))
            StartCmdListDrag();
        else
            fbDragging = false;
        // A held button does not move the selection along.
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const QPoint at = static_cast<QMouseEvent*>(aEvent)->position().toPoint();
        const int slot = CmdList->indexAt(at).row();
        // A release on a row's image sends that slot; elsewhere it only selects.
        if (slot >= 0 && static_cast<TCmdListView*>(CmdList)->IconRect(slot).contains(at))
            SendCmdListItem(slot);
        return false;
    }
    case QEvent::MouseButtonDblClick: {
        const QPoint at = static_cast<QMouseEvent*>(aEvent)->position().toPoint();
        const int slot = CmdList->indexAt(at).row();
        // A double click outside the image opens the editor, and is consumed either way so the
        // list does not start editing.
        if (slot >= 0 && !static_cast<TCmdListView*>(CmdList)->IconRect(slot).contains(at))
            OpenCmdListEditor(CmdList->currentRow());
        return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return TakeDragEvent(aEvent, [&](const QDropEvent& aDrop) {
            DropOnCmdList(aDrop.position().toPoint(), aDrop.mimeData());
        });
    default:
        return false;
    }
}

void TfrmCommander::StartCmdListDrag()
{
    const int slot = CmdList->currentRow();
    const TCmdStream* cmd = CmdListItemCmd(slot);
    if (!cmd)
        return;
    foDragCmdStream = TCmdStream::CreateObj(this, cmd->GetDefinition());
    fbDragging = true;
    // Marks the drag as coming from the list, so DropOnCmdList treats it as a move.
    fiDragSlot = slot;
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(cCommandMimeType), CmdDragData(*cmd));
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(CommanderImage(4 + int(cmd->Format())).pixmap(16, 16));
    OnDragExec(drag);
    drag->deleteLater();
    fbDragging = false;
    fiDragSlot = -1;
    foDragCmdStream.reset();
}

void TfrmCommander::DropOnCmdList(const QPoint& aPoint, const QMimeData*)
{
    const int target = CmdList->indexAt(aPoint).row();
    const TCmdNode* node = fiDragNodeId ? fCmdTree.FindById(fiDragNodeId) : nullptr;
    // The source is decided in this order: a list drag, a tree drag, a local row copy, and then
    // anything else.
    const CmdList::EDropSource source = fiDragSlot >= 0 ? CmdList::dsList
                                        : fiDragNodeId ? CmdList::dsTree
                                        : foDragCmdStream ? CmdList::dsEditorRow
                                                          : CmdList::dsOther;
    const int selected = CmdList->currentRow();
    const CmdList::TDropDecision drop =
        CmdList::DecideDrop(source, target, selected, node && node->Cmd(), foDragCmdStream != nullptr);
    switch (drop.Action) {
    case CmdList::TDropDecision::daMove:
        // A move fills the target from the selected slot and empties the selected slot, then
        // selects the target.
        SetCmdListItem(target, std::move(fCmdListCmds[size_t(selected)]));
        SetCmdListItem(selected, nullptr);
        CmdList->setCurrentRow(target);
        break;
    case CmdList::TDropDecision::daCopyTreeCommand:
        SetCmdListItem(target, TCmdStream::CreateObj(this, node->Cmd()->GetDefinition()));
        break;
    case CmdList::TDropDecision::daCopyDragCopy:
        SetCmdListItem(target, TCmdStream::CreateObj(this, foDragCmdStream->GetDefinition()));
        break;
    default:
        break;
    }
    // Settings are marked modified only when the decision says so.
    if (drop.Modified)
        TSetting::Modify();
}

void TfrmCommander::OpenCmdListEditor(int iSlot)
{
    const TCmdStream* cmd = CmdListItemCmd(iSlot);
    if (!cmd)
        return;
    // The editor works on a copy; the slot is replaced only on OK.
    std::unique_ptr<TCmdStream> copy = TCmdStream::CreateObj(this, cmd->GetDefinition());
    TfrmCmdEditor editor(this);
    editor.Init(copy.get());
    if (OnExecDialog(&editor) != QDialog::Accepted)
        return;
    TSetting::Modify();
    SetCmdListItem(iSlot, std::move(copy));
}

void TfrmCommander::ShowCmdList(bool bVisible)
{
    if (bVisible) {
        const int rowHeight = std::max(CmdList->sizeHintForRow(0), 1);
        // Example: with 18 px rows and a 1 px frame, the panel is 18 × cSlots + 2 + 5 px high. The
        // row height is never taken as less than 1.
        plCmdList->setFixedHeight(rowHeight * CmdList::cSlots + 2 * CmdList->frameWidth() + 5);
    }
    plCmdList->setVisible(bVisible);
    acShowCmdList->SetChecked(bVisible);
}

void TfrmCommander::SetCmdListItem(int iSlot, std::unique_ptr<TCmdStream> aCmd)
{
    // An out-of-range slot changes nothing, and the passed command is destroyed.
    if (!CmdList::IsCmdListIndex(iSlot))
        return;
    QListWidgetItem* item = CmdList->item(iSlot);
    QString caption = CmdList::KeyCaption(iSlot);
    int image = 0;
    if (aCmd) {
        // The caption is the key's caption followed by the tree's text for the command, and the
        // image is 4 + format. An empty slot keeps only its key caption and the blank image.
        caption += fCmdTree.GetCmdNodeText(aCmd.get());
        image = 4 + int(aCmd->Format());
    }
    fCmdListCmds[iSlot] = std::move(aCmd);
    item->setText(caption);
    item->setIcon(CmdListImage(image));
    // The actions follow the selected slot's contents, not only its choice.
    if (iSlot == CmdList->currentRow())
        UpdateActions();
}

const TCmdStream* TfrmCommander::CmdListItemCmd(int iSlot) const
{
    return CmdList::IsCmdListIndex(iSlot) ? fCmdListCmds[iSlot].get() : nullptr;
}

void TfrmCommander::SendCmdListItem(int iSlot)
{
    // A hidden list sends nothing. Otherwise the slot is selected and focused even when it is
    // empty.
    if (!CmdList::IsCmdListIndex(iSlot) || !CmdListShown())
        return;
    CmdList->setCurrentRow(iSlot);
    CmdList->setFocus();
    if (fCmdListCmds[iSlot])
        SendCmd(*fCmdListCmds[iSlot]);
}

QString TfrmCommander::GetCmdListText() const
{
    return CmdList::ListText(fCmdListCmds);
}

void TfrmCommander::SetCmdListText(const QString& sText, QStringList& rErrors)
{
    CmdList::TSlotCmds cmds = CmdList::ReadListText(this, sText, rErrors);
    for (int i = 0; i < CmdList::cSlots; ++i)
        SetCmdListItem(i, std::move(cmds[i]));
}

bool TfrmCommander::SendKey(int wKey)
{
    // Returns true for a mapped key even when its slot is empty, so the key counts as used. It
    // returns false only when the list is hidden or the key has no slot.
    if (!CmdListShown())
        return false;
    const int slot = CmdList::SlotOfVirtualKey(wKey);
    if (slot < 0)
        return false;
    CmdList->setCurrentRow(slot);
    CmdList->setFocus();
    if (fCmdListCmds[slot])
        SendCmd(*fCmdListCmds[slot]);
    return true;
}

bool TfrmCommander::PerformRemote(int iKeyId)
{
    const CmdList::TRemoteTarget target = CmdList::RemoteTarget(iKeyId);
    switch (target.Kind) {
    // A row target's Index counts from 0, so it is sent as row Index + 1. Keys with no target
    // return false.
    case CmdList::TRemoteTarget::rtRow: SendRow(target.Index + 1); return true;
    case CmdList::TRemoteTarget::rtSlot: SendCmdListItem(target.Index); return true;
    case CmdList::TRemoteTarget::rtShowList: ShowCmdList(true); return true;
    case CmdList::TRemoteTarget::rtHideList: ShowCmdList(false); return true;
    default: return false;
    }
}
