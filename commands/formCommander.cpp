#include "commands/formCommander.h"

#include "core/Dialogs.h"
#include "core/Format.h"
#include "core/Guarded.h"
#include "core/MsgExceptions.h"
#include "core/RegIO.h"
#include "core/Settings.h"
#include "widgets/KivEditCsc.h"
#include "widgets/UserEdits.h"

#include <QApplication>
#include <QDrag>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A drag of a command between the commander's places carries its definition.
const char* const cCommandMimeType = "application/x-trovik-command";

const char* const cFormatGlyphs[] = {"CMDTYPETXT", "CMDTYPEHEX", "CMDTYPEFRM", "CMDTYPEFILE"};

// Colours of the Tango palette.
const QColor cGlyphColors[] = {QColor(0x34, 0x65, 0xa4), QColor(0x4e, 0x9a, 0x06), QColor(0xce, 0x5c, 0x00),
                               QColor(0x55, 0x57, 0x53)};
const QColor cSendColor(0x4e, 0x9a, 0x06);
const QColor cSendOutline(0x2e, 0x5c, 0x03);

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
    return (aKey->modifiers() & Qt::ShiftModifier) || (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier);
}

} // namespace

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
    OnBeep = [] { QApplication::beep(); };
    OnDragExec = [](QDrag* aDrag) { aDrag->exec(Qt::CopyAction); };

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
    // The command tree's place: an empty view until the tree is built.
    plTree = new QFrame(plViews);
    plTree->setObjectName(QStringLiteral("plTree"));
    plTree->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    plTree->setBackgroundRole(QPalette::Base);
    plTree->setAutoFillBackground(true);
    views->addWidget(plTree, 1);
    plCmdList = new QWidget(plViews);
    plCmdList->setObjectName(QStringLiteral("plCmdList"));
    plCmdList->hide();
    views->addWidget(plCmdList);
    plDataChunkSource = new QWidget(plViews);
    plDataChunkSource->setObjectName(QStringLiteral("plDataChunkSource"));
    plDataChunkSource->setFixedHeight(70);
    plDataChunkSource->hide();
    views->addWidget(plDataChunkSource);
    spCmdEditorAndTreeSplitter->setStretchFactor(0, 0);
    spCmdEditorAndTreeSplitter->setStretchFactor(1, 1);

    CreateRows();
    setWidget(plClient);

    fiEditorHeight = RowBottom(cRowCount);
    fiNameWidth = 98;
    connect(spCmdEditorAndTreeSplitter, &QSplitter::splitterMoved, this, [this] { editorSplitterMoved(); });
    connect(Splitter2, &QSplitter::splitterMoved, this, [this] { fiNameWidth = Splitter2->sizes().value(0); });
    spCmdEditorAndTreeSplitter->installEventFilter(this);
    Splitter2->installEventFilter(this);
    plCmdEditorLeft->installEventFilter(this);
    Panel4->installEventFilter(this);
    SetSendButtonGlyphs(TRegIO::Instance().FbCmdEditorWithFKeys);
}

TfrmCommander::~TfrmCommander() = default;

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
        row.Format->setObjectName(QStringLiteral("sbCmdFmt") + n);
        row.Format->setAutoRaise(true);
        row.Format->setFocusPolicy(Qt::NoFocus);
        row.Format->setIconSize(QSize(16, 16));
        row.Format->setAccessibleDescription(QStringLiteral("Toggle through text, hex, frame and file format"));
        connect(row.Format, &QToolButton::clicked, this,
                [this, b = row.Format] { guarded([&] { sbCmdFmtClick(b); }); });
        SetFormatButton(row.Format, csTxt);

        for (QLineEdit* field : {row.Name, static_cast<QLineEdit*>(row.Cmd)}) {
            field->setFixedHeight(cRowHeight);
            field->setAcceptDrops(true);
            field->installEventFilter(this);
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
    fiEditorHeight = std::clamp(aHeight, plEditor->minimumHeight(), RowBottom(cRowCount));
    ApplyEditorHeight();
}

void TfrmCommander::SetNameWidth(int aWidth)
{
    fiNameWidth = std::max(aWidth, plCmdEditorLeft->minimumWidth());
    ApplyNameWidth();
}

int TfrmCommander::SnapEditorHeight(int aHeight)
{
    const int bottom = RowBottom(cRowCount);
    if (aHeight > bottom || aHeight > RowTop(cRowCount) + 5)
        return bottom;
    return aHeight;
}

void TfrmCommander::editorSplitterMoved()
{
    fiEditorHeight = SnapEditorHeight(spCmdEditorAndTreeSplitter->sizes().value(0));
    if (fiEditorHeight != spCmdEditorAndTreeSplitter->sizes().value(0))
        ApplyEditorHeight();
}

// ---- rows ------------------------------------------------------------------

QToolButton* TfrmCommander::GetSendButton(int i) const
{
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
    const int row = aButton ? aButton->objectName().mid(8).toInt(&ok) : 0;
    return ok ? row : -1;
}

ECmdStream TfrmCommander::RowFormat(int i) const
{
    const QToolButton* button = GetFormatButton(i);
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
    if (row == 0 || GetNameEdit(row)->hasSelectedText() || GetCmdEdit(row)->hasSelectedText())
        return false;
    aLine = QStringLiteral("Send(") + RowCmd(row)->GetDefinition() + QLatin1Char(')');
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
    if (aFormat < csTxt || aFormat > csFile)
        throw EMsg(0x110100, aFormat);
    aButton->setIcon(QIcon(CommanderGlyph(QString::fromLatin1(cFormatGlyphs[aFormat]))));
    aButton->setProperty("Tag", aFormat);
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
    if (GetCmdEdit(aRow)->text().isEmpty())
        return;
    SendCmd(*RowCmd(aRow));
}

void TfrmCommander::SendCmd(const TCmdStream& aCmd)
{
    if (OnSend) {
        const QByteArray bytes = aCmd.Stream();
        OnSend(this, bytes);
    }
    if (TRegIO::Instance().FbCmdBeepOnSend && OnBeep)
        OnBeep();
}

// Until the data chunk panel exists no command holds its label.
bool TfrmCommander::CheckForDataChunkLabel(const QString&)
{
    return false;
}

QString TfrmCommander::InsertDataChunk(const QString& sCmd)
{
    return sCmd;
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
    const Qt::KeyboardModifiers mods = Msg->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    QWidget* focus = QApplication::focusWidget();
    const int row = RowOfField(focus);
    const bool inName = row > 0 && focus == GetNameEdit(row);

    if (row > 0 && mods == Qt::NoModifier) {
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
    const auto step = [&errors](const QString& aWhere, const std::function<void()>& aStep) {
        try {
            aStep();
        } catch (const Exception& e) {
            errors << aWhere + QStringLiteral(": ") + e.Message();
        } catch (const std::exception& e) {
            errors << aWhere + QStringLiteral(": ") + QString::fromLocal8Bit(e.what());
        }
    };
    const TSetting& setting = TSetting::Instance();
    SetSendButtonGlyphs(TRegIO::Instance().FbCmdEditorWithFKeys);
    fKept.ShowCmdList = setting.CmdShowCmdList();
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
    fKept.CmdDefinition = setting.CmdDefinition();
    fKept.CmdListItems = setting.CmdListItems();
    fKept.DcsVisible = setting.CmdDataChunkSourceVisible();
    fKept.DcsFileName = setting.CmdDataChunkSourceFileName();
    fKept.DcsLabel = setting.CmdDataChunkSourceLabel();
    fKept.DcsByteCount = setting.CmdDataChunkSourceByteCount();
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
    TCmdStream cmd(this);
    for (int i = 1; i <= cRowCount; ++i) {
        cmd.SetName(GetNameEdit(i)->text());
        cmd.SetFormat(RowFormat(i));
        cmd.SetCmd(GetCmdEdit(i)->text());
        definitions << cmd.GetDefinition();
    }
    setting.SetCmdEditorValues(QString());
    for (int i = 1; i <= cRowCount; ++i)
        setting.SetCmdEditor(i, definitions[i - 1]);
    setting.SetCmdDefinition(fKept.CmdDefinition);
    setting.SetCmdListItems(fKept.CmdListItems);
    setting.SetCmdShowCmdList(fKept.ShowCmdList);
    setting.SetCmdDataChunkSourceVisible(fKept.DcsVisible);
    setting.SetCmdDataChunkSourceFileName(fKept.DcsFileName);
    setting.SetCmdDataChunkSourceLabel(fKept.DcsLabel);
    setting.SetCmdDataChunkSourceByteCount(fKept.DcsByteCount);
}

// ---- field events: keys, focus, mouse, drag and drop ------------------------

bool TfrmCommander::FieldMouseDown(QLineEdit* aField, const QMouseEvent* aEvent)
{
    if (aEvent->button() != Qt::LeftButton || aField->text().isEmpty()) {
        fbDragging = false;
        return false;
    }
    fpDragStart = aEvent->globalPosition().toPoint();
    if (aEvent->modifiers() & Qt::ShiftModifier) {
        aField->setFocus(Qt::MouseFocusReason);
        aField->selectAll();
        return true;
    }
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
    if (!GetFocusedEditorCmd(foDragCmdStream))
        return;
    fbDragging = true;
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(cCommandMimeType), foDragCmdStream->GetDefinition().toUtf8());
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(CommanderGlyph(QString::fromLatin1(cFormatGlyphs[foDragCmdStream->Format()])));
    OnDragExec(drag);
    drag->deleteLater();
    fbDragging = false;
    foDragCmdStream.reset();
}

void TfrmCommander::DropOnRow(int aRow, const QMimeData* aData)
{
    if (foDragCmdStream) {
        SetEditorRowFromCmd(*foDragCmdStream, aRow);
        foDragCmdStream.reset();
    } else if (aData && aData->hasFormat(QString::fromLatin1(cCommandMimeType))) {
        SetEditorRowFromDefinition(QString::fromUtf8(aData->data(QString::fromLatin1(cCommandMimeType))), aRow);
    } else {
        return;
    }
    // A dropped row would otherwise be lost at close without the question.
    TSetting::Modify();
}

bool TfrmCommander::eventFilter(QObject* aWatched, QEvent* aEvent)
{
    const QEvent::Type type = aEvent->type();
    if (type == QEvent::Resize) {
        if (aWatched == spCmdEditorAndTreeSplitter)
            ApplyEditorHeight();
        else if (aWatched == Splitter2)
            ApplyNameWidth();
        else if (aWatched == plCmdEditorLeft || aWatched == Panel4)
            LayoutRows();
        return false;
    }
    const int row = RowOfField(aWatched);
    if (row == 0)
        return false;
    auto* field = static_cast<QLineEdit*>(aWatched);
    const bool bData = field == GetCmdEdit(row);
    return guardedOr(false, [&] {
        switch (type) {
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(aEvent)->key();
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
            static_cast<QDragMoveEvent*>(aEvent)->acceptProposedAction();
            return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(aEvent);
            DropOnRow(row, drop->mimeData());
            drop->acceptProposedAction();
            return true;
        }
        default:
            return false;
        }
    });
}
