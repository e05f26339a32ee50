/*
 * Shows a port's traffic as coloured text in a dockable monitor, with a toolbar and context menu
 * of actions, a find box, a terminal mode and an optional plain text log. Text comes in through
 * Add and AddRuns into fRules, which calls back WriteRun and WriteRuns; these map colours to
 * cached format indexes, append to RichEdit, write the log and cut the head of the text when it
 * passes a character limit. BeginUpdate and EndUpdate bracket a batch: the cut happens before it,
 * fRules writes in bounded runs during it, and the gathered text and log are flushed at its
 * outermost end. In terminal mode key presses and composed text are sent through FOnSend as single
 * bytes instead of editing the text.
 */
#include "views/formMonitor.h"

#include "core/AnsiCodec.h"
#include "core/AppPaths.h"
#include "core/Dialogs.h"
#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/Guarded.h"
#include "core/IniFileIo.h"
#include "core/LogFile.h"
#include "core/MsgExceptions.h"
#include "core/MsgUtils.h"
#include "core/PixelSizes.h"
#include "core/Settings.h"
#include "widgets/ImageList.h"
#include "widgets/KivAction.h"
#include "widgets/KivEditCsc.h"
#include "views/MonitorTools.h"
#include "views/RichEditEx.h"

#include <QComboBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// A check state as the project stores it: "-1"/"0", also "True"/"False".
bool ReadCheckState(const QString& aText, bool aDefault)
{
    // b starts at the default, so text TextToBool does not accept (an empty or unknown setting)
    // gives aDefault.
    bool b = aDefault;
    return TSetting::TextToBool(aText, b) ? b : aDefault;
}

}  // namespace

TfrmMonitor::TfrmMonitor(QWidget* aOwner)
    : TDockingFormBase(aOwner, QStringLiteral("frmMonitor")),
      fIniFile(&TIniFileIo::Instance()),
      fRules([this](const TMonitorRun& aRun) { WriteRun(aRun); }, [this](const TMonitorRuns& aRuns) { WriteRuns(aRuns); })
{
    // Text of comment grade is drawn in the same colour that CreateControls gives the user's own
    // input.
    fRules.Colors.Comment = fIniFile->FCommentColor;
    SetCaption(FsTitle);
    resize(468, 215);
    // The actions must exist before CreateControls puts them on the toolbar and menu.
    CreateActions();
    CreateControls();
}

TfrmMonitor::~TfrmMonitor()
{
    // What the last pass gathered still goes to the file.
    if (fLogFile)
        guarded([this] { FlushLog(); });
}

void TfrmMonitor::CreateActions()
{
    // One row per action: Field is a pointer to the member that receives the action, so the loop
    // below fills every member from this table.
    struct TDef {
        TKivAction* TfrmMonitor::*Field;
        const char* Name;
        const char* Caption;
        const char* Hint;
        int Image;
        bool AutoCheck;
    };
    static const TDef defs[] = {
        {&TfrmMonitor::acMonStop, "acMonStop", "Stop", "Stop|Stop monitor update", 45, false},
        {&TfrmMonitor::acMonGoWithBuffer, "acMonGoWithBuffer", "Update and Enable",
         "Update and Enable|Update buffered data and enable monitor updating", 50, false},
        {&TfrmMonitor::acMonGoWithOutBuffer, "acMonGoWithOutBuffer", "Enable",
         "Enable|Enable monitor updating ", 51, false},
        {&TfrmMonitor::acMonDelete, "acMonDelete", "Delete", "Delete|Delete monitor content", 5, false},
        {&TfrmMonitor::acShowEcho, "acShowEcho", "Show Echo", "Echo|Monitoring sent and received data, if selected",
         27, true},
        {&TfrmMonitor::acNewLineBtwRxTx, "acNewLineBtwRxTx", "New Line between Rx/Tx",
         "Insert LF between Rx/Tx|Insert new line between received and sent data", 28, true},
        {&TfrmMonitor::acCrLfBeforeTx, "acCrLfBeforeTx", "New Line before Tx",
         "Insert LF before Tx|Insert new line before new command is send", 44, true},
        {&TfrmMonitor::acFindUp, "acFindUp", "acFindUp", "Find previous", 48, false},
        {&TfrmMonitor::acFindDown, "acFindDown", "acFindDown", "Find next", 49, false},
        {&TfrmMonitor::acFindLoop, "acFindLoop", "acFindLoop", "Find loop without start/end confirmation", 32, true},
        {&TfrmMonitor::acTxMode, "acTxMode", "Terminal Mode",
         "Terminal Mode|Send every monitor keystrokes as like terminal applications", 68, true},
        {&TfrmMonitor::acMonLogging, "acMonLogging", "Plain text monitor logging", "Plain text monitor logging", 69,
         false},
    };
    for (const TDef& d : defs) {
        auto* a = new TKivAction(this, QString::fromLatin1(d.Name));
        a->SetCaption(QString::fromLatin1(d.Caption));
        a->SetHint(QString::fromLatin1(d.Hint));
        a->SetImageIndex(d.Image);
        a->SetAutoCheck(d.AutoCheck);
        this->*d.Field = a;
    }
    // The two Go actions stay disabled until Perform(emcStopDisplay) enables them; Stop starts
    // enabled.
    acMonGoWithBuffer->SetEnabled(false);
    acMonGoWithOutBuffer->SetEnabled(false);
    acShowEcho->SetChecked(true);
    // Ctrl+Del in this monitor clears this monitor only.
    acMonDelete->SetShortCut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    // The shortcut fires only while focus is inside this form, so several monitors can each own
    // Ctrl+Del without clashing; adding the action to the form makes it live without the toolbar.
    acMonDelete->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(acMonDelete);

    acMonStop->OnExecute = [this](QObject*) { MonCtrl(mcStop); };
    acMonGoWithBuffer->OnExecute = [this](QObject*) { MonCtrl(mcGoWithBuffer); };
    acMonGoWithOutBuffer->OnExecute = [this](QObject*) { MonCtrl(mcGoWithOutBuffer); };
    acMonDelete->OnExecute = [this](QObject*) { acMonDeleteExecute(); };
    acFindDown->OnExecute = [this](QObject*) { acFindDownExecute(); };
    acFindUp->OnExecute = [this](QObject*) { acFindUpExecute(); };
    acTxMode->OnExecute = [this](QObject*) { acTxModeExecute(); };
    // Not auto-checked: its check mark is set by acMonLoggingExecute and StopLogging, so it
    // follows whether fLogFile exists.
    acMonLogging->setCheckable(true);
    acMonLogging->OnExecute = [this](QObject*) { acMonLoggingExecute(); };
    // Each of the three options marks the settings modified on use and copies its new state into
    // fRules on every toggle.
    for (TKivAction* a : {acShowEcho, acNewLineBtwRxTx, acCrLfBeforeTx}) {
        a->OnExecute = [](QObject*) { TSetting::Modify(); };
        connect(a, &QAction::toggled, this, [this] { OptionsChanged(); });
    }
    // Brings fRules in line with the initial checks (echo on, the two new-line options off).
    OptionsChanged();
}

void TfrmMonitor::OptionsChanged()
{
    fRules.Options.ShowEcho = acShowEcho->Checked();
    fRules.Options.NewLineBtwRxTx = acNewLineBtwRxTx->Checked();
    fRules.Options.CrLfBeforeTx = acCrLfBeforeTx->Checked();
}

void TfrmMonitor::CreateControls()
{
    auto* client = new QWidget(this);
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolBar1 = new QToolBar(client);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    // Toolbar icons take the image list's size, so every action image shows unscaled.
    ToolBar1->setIconSize(QSize(ImageList1().Width(), ImageList1().Height()));
    ToolBar1->addAction(acMonStop);
    ToolBar1->addAction(acMonGoWithBuffer);
    ToolBar1->addAction(acMonGoWithOutBuffer);
    ToolBar1->addSeparator();
    ToolBar1->addAction(acMonDelete);
    ToolBar1->addSeparator();
    ToolBar1->addAction(acTxMode);
    ToolBar1->addSeparator();
    ToolBar1->addAction(acShowEcho);
    ToolBar1->addAction(acCrLfBeforeTx);
    ToolBar1->addAction(acNewLineBtwRxTx);
    ToolBar1->addSeparator();
    cboFindText = new QComboBox(ToolBar1);
    cboFindText->setObjectName(QStringLiteral("cboFindText"));
    cboFindText->setEditable(true);
    // A selection taken over as the find text is searched whole.
    KeepAnyLength(cboFindText->lineEdit());
    cboFindText->setFixedWidth(118);
    cboFindText->setMaxVisibleItems(12);
    cboFindText->setToolTip(QStringLiteral("Find string. Type in or load selected text from monitor if focused"));
    // The history is kept by the finds; Enter adds nothing by itself.
    cboFindText->setInsertPolicy(QComboBox::NoInsert);
    // Duplicates are kept out by UpdateFindHistory, which compares case-sensitively; the combo's
    // own check is not used.
    cboFindText->setDuplicatesEnabled(true);
    ToolBar1->addWidget(cboFindText);
    ToolBar1->addAction(acFindUp);
    ToolBar1->addAction(acFindDown);
    ToolBar1->addAction(acFindLoop);
    ToolBar1->addSeparator();
    ToolBar1->addAction(acMonLogging);
    layout->addWidget(ToolBar1);

    RichEdit = new TRichEditEx(client);
    RichEdit->setObjectName(QStringLiteral("RichEdit"));
    QFont font(QStringLiteral("Courier New"));
    font.setPixelSize(13);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    // What a monitor shows is Windows-1252 text, which the font holds whole;
    // looking for other fonts for the control characters cost every row laid out.
    font.setStyleStrategy(QFont::NoFontMerging);
    RichEdit->setFont(font);
    RichEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A full monitor's text, taken from the system only as it fills.
    RichEdit->Reserve(2 * cMonitorMaxChars);
    // The selection stays visible while the text area has no focus.
    QPalette pal = RichEdit->palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        pal.setColor(QPalette::Inactive, role, pal.color(QPalette::Active, role));
    RichEdit->setPalette(pal);
    // The gutter is as wide as six digits in the text font plus 5 pixels.
    RichEdit->SetGutterSize(quint16(GetTextWidth(QStringLiteral("888888"), font) + 5));
    SetTextBackground(fIniFile->FMonBackgroundRunColor);
    layout->addWidget(RichEdit, 1);
    // Focusing the form moves focus into the text area.
    setFocusProxy(RichEdit);
    // Keys reach the text area itself, but mouse presses and releases reach its viewport, so both
    // are filtered.
    RichEdit->installEventFilter(this);
    RichEdit->viewport()->installEventFilter(this);
    // What the user types or pastes into the monitor is a note of their
    // own, in the comment colour; received text keeps its colours.
    TMonitorTextFormat local;
    local.Color = TColorToQColor(fIniFile->FCommentColor);
    RichEdit->SetInputFormat(local);

    // Never shown: only its width (7) is read, as the caret width in terminal mode.
    imgTxCaret = new QLabel(client);
    imgTxCaret->setObjectName(QStringLiteral("imgTxCaret"));
    imgTxCaret->setFixedSize(7, 16);
    imgTxCaret->hide();

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(acMonStop);
    PopupMenu1->addAction(acMonGoWithBuffer);
    PopupMenu1->addAction(acMonGoWithOutBuffer);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(acMonDelete);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(acTxMode);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(acShowEcho);
    PopupMenu1->addAction(acCrLfBeforeTx);
    PopupMenu1->addAction(acNewLineBtwRxTx);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(acMonLogging);
    RichEdit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(RichEdit, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& aPos) { PopupMenu1->popup(RichEdit->mapToGlobal(aPos)); });

    setWidget(client);
}

// ---- the display path ---------------------------------------------------

void TfrmMonitor::Add(const QString& aText, EDataGrade aGrade, TColor aColor, TColor aBgColor, TFontStyles aStyle,
                      bool bImmediate)
{
    // A hidden monitor shows nothing later, so it keeps nothing either.
    if (!Visible())
        return;
    // fRules gathers the text and writes it back through WriteRun or WriteRuns.
    fRules.Add(aText, aGrade, aColor, aBgColor, aStyle, bImmediate);
}

void TfrmMonitor::AddRuns(QStringView aText, std::span<const TMonitorRunSpan> aSpans)
{
    if (!Visible())
        return;
    fRules.AddRuns(aText, aSpans);
}

// Callback from fRules for one run; the cut follows every write with the limit KeepWithinLimit
// picks.
void TfrmMonitor::WriteRun(const TMonitorRun& aRun)
{
    WriteText(aRun);
    KeepWithinLimit();
}

void TfrmMonitor::WriteRuns(const TMonitorRuns& aRuns)
{
    // Runs are logged before they are shown, so the log holds the text in arrival order even if
    // the display trims it later.
    if (aRuns.Text.isEmpty() || !Visible())
        return;
    if (fLogFile)
        LogText(aRuns.Text);
    // Consecutive formats differ, and data alternates between two: a
    // format is looked up only when it is neither of the two before it.
    const size_t count = aRuns.Formats.size();
    // fTextRuns is a member reused by every call, so its storage is not allocated again for each
    // pass.
    fTextRuns.resize(count);
    const TMonitorRunFormat* in = aRuns.Formats.data();
    TMonitorTextRun* out = fTextRuns.data();
    const auto same = [](const TMonitorRunFormat& a, const TMonitorRunFormat& b) {
        return a.Color == b.Color && a.BgColor == b.BgColor && a.Style == b.Style;
    };
    for (size_t k = 0; k < count; ++k) {
        const TMonitorRunFormat& f = in[k];
        int index;
        // Example: formats A, B, A, B give a lookup at k = 0 and k = 1, then k = 2 reuses out[0]
        // and k = 3 reuses out[1].
        if (k >= 2 && same(f, in[k - 2]))
            index = out[k - 2].Format;
        else if (k >= 1 && same(f, in[k - 1]))
            index = out[k - 1].Format;
        else
            index = FormatOf(f.Color, f.BgColor, f.Style);
        // Each run keeps its text offset and takes the edit's format index.
        out[k] = {f.Offset, index};
    }
    RichEdit->AppendRuns(aRuns.Text, fTextRuns);
    ShowTxCaret();
    KeepWithinLimit();
}

void TfrmMonitor::KeepWithinLimit()
{
    // A batch is cut when it starts and again only at twice the limit, so
    // that one pass cuts at most once; a write outside a batch (a state
    // text, a comment) keeps to the limit itself, or a port that opens and
    // closes without end would grow the text without end.
    const int limit = fbBatchOpen ? 2 * cMonitorMaxChars : cMonitorMaxChars;
    if (RichEdit->CharacterCount() >= limit)
        TrimText();
}

void TfrmMonitor::WriteText(const TMonitorRun& aRun)
{
    if (aRun.Text.isEmpty() || !Visible())
        return;
    if (fLogFile)
        LogText(aRun.Text);
    // FormatOf turns the colours and style into an index the edit already holds, creating it only
    // on a cache miss.
    RichEdit->AppendText(aRun.Text, FormatOf(aRun.Color, aRun.BgColor, aRun.Style));
    ShowTxCaret();
}

int TfrmMonitor::FormatOf(TColor aColor, TColor aBgColor, TFontStyles aStyle)
{
    // Linear search of a small cache; slots with a negative Index are skipped as empty.
    for (const TCachedFormat& f : fFormats)
        if (f.Index >= 0 && f.Color == aColor && f.BgColor == aBgColor && f.Style == aStyle)
            return f.Index;
    TMonitorTextFormat format;
    format.Color = TColorToQColor(aColor);
    format.Background = TColorToQColor(aBgColor);
    // TFontStyles is a bit set, so each flag is tested with a mask.
    format.Bold = aStyle & fsBold;
    format.Italic = aStyle & fsItalic;
    format.Underline = aStyle & fsUnderline;
    format.StrikeOut = aStyle & fsStrikeOut;
    // Slots are replaced in turn: with N slots, the (N+1)th new format overwrites slot 0, the
    // oldest entry.
    TCachedFormat& f = fFormats[size_t(fiNextFormat)];
    fiNextFormat = (fiNextFormat + 1) % int(fFormats.size());
    f = {aColor, aBgColor, aStyle, RichEdit->FormatIndex(format)};
    return f.Index;
}

void TfrmMonitor::WriteState(const QString& aText)
{
    // StateRun builds the run for a state text in the colours fRules holds for it.
    WriteText(fRules.StateRun(aText));
    KeepWithinLimit();
}

void TfrmMonitor::BeginUpdate(int iNewTextLength)
{
    Q_UNUSED(iNewTextLength);
    // Only the outermost call opens a batch; the depth counts even when hidden, so a batch never
    // opens then and EndUpdate still balances.
    if (fiUpdateDepth++ > 0 || !Visible())
        return;
    fbBatchOpen = true;
    // The cut goes first, as an edit of its own: inside the batch's edit the
    // view would lay out every row anew, not only those the cut touched.
    TrimText();
    RichEdit->BeginBatch();
    // Text gathered outside a batch goes first.
    fRules.Flush();
    // A pass larger than the monitor holds can only show its tail: write it
    // as it grows so that the trimming keeps memory bounded.
    fRules.SetRunLimit(cMonitorMaxChars);
}

void TfrmMonitor::EndUpdate()
{
    // An unmatched EndUpdate is ignored; inner calls only lower the depth, and a batch that was
    // never opened (hidden form) does nothing on close.
    if (fiUpdateDepth == 0 || --fiUpdateDepth > 0 || !fbBatchOpen)
        return;
    fbBatchOpen = false;
    // Removes the run limit BeginUpdate set for the batch.
    fRules.SetRunLimit(0);
    // Text still held by fRules is written before EndBatch, so it belongs to this batch.
    fRules.Flush();
    RichEdit->EndBatch();
    // During a batch LogText only gathers up to cLogWriteBytes; the rest is written here.
    if (fLogFile)
        FlushLog();
}

// Returns -1 while the text from aFrom is under the limit, else the position that cuts about a
// third of it.
int MonitorTrimPosition(const TMonitorTextStore& aText, int aFrom)
{
    const int chars = aText.Length() - aFrom + 1;
    if (chars < cMonitorMaxChars)
        return -1;
    // A third of the rows. Where the rows are few for their length (many
    // short rows before long ones), a third of the characters, from a line
    // start when one is near, so that the text stays bounded.
    constexpr int cNear = 0x10000;
    // Example: 300000 characters from aFrom = 0 over the limit gives third = 100000; if the row
    // cut lands at 3000, below 100000 - 0x10000 = 34464, the start of the line holding 100000 is
    // taken, and if that line starts before 34464 too, the cut is 100000, mid-line.
    const int first = aText.RowOf(aFrom);
    int cut = aText.RowStart(first + (aText.RowCount() - first) / 3);
    const int third = aFrom + chars / 3;
    if (cut < third - cNear) {
        cut = aText.LineStart(aText.LineOf(third));
        if (cut < third - cNear)
            cut = third;
    }
    return cut;
}

void TfrmMonitor::TrimText()
{
    // A third of the rows as often as the text is over the limit, in one
    // move: a batch that grew to twice the limit is not moved twice.
    const TMonitorTextStore& store = RichEdit->Store();
    // Each next cut is computed on what would stay after the last; e.g. a batch at twice the limit
    // loses a third (about 1.33 limits left), then a third of the rest (about 0.89 limits left),
    // and stops there.
    int cut = 0;
    for (int next = MonitorTrimPosition(store); next > cut; next = MonitorTrimPosition(store, cut))
        cut = next;
    // Nothing is over the limit: the text is left as it is.
    if (cut <= 0)
        return;
    const int removed = RichEdit->RemoveHead(cut);
    // The line count offset grows by what RemoveHead reports removed, so it stays in step with the
    // text cut from the head.
    RichEdit->SetLineCountOffset(RichEdit->LineCountOffset() + removed);
}

// ---- commands and actions -------------------------------------------------

void TfrmMonitor::Perform(EMonitorCommands aCommand)
{
    // Each case changes only actions, colours or state texts; data itself comes through Add and
    // AddRuns.
    switch (aCommand) {
    case emcOpenPort:
        WriteState(fIniFile->FsPortOpenedText);
        break;
    case emcClosePort:
        WriteState(fIniFile->FsPortClosedText);
        break;
    case emcStopDisplay:
        // Stop and the two Go actions are enabled in turn, so only the transitions that make sense
        // are offered.
        acMonStop->SetEnabled(false);
        acMonGoWithBuffer->SetEnabled(true);
        acMonGoWithOutBuffer->SetEnabled(true);
        SetTextBackground(fIniFile->FMonBackgroundStopColor);
        WriteState(fIniFile->FsStopText);
        break;
    case emcDisableGoWithBuffer:
        acMonGoWithBuffer->SetEnabled(false);
        break;
    case emcContinueWithBuffer:
    case emcContinueWithoutBuffer:
        acMonStop->SetEnabled(true);
        acMonGoWithBuffer->SetEnabled(false);
        acMonGoWithOutBuffer->SetEnabled(false);
        SetTextBackground(fIniFile->FMonBackgroundRunColor);
        WriteState(aCommand == emcContinueWithBuffer ? fIniFile->FsGoWBText : fIniFile->FsGoWoBText);
        break;
    case emcNewCmd:
        fRules.NewCmd();
        break;
    case emcDeleteContent:
        acMonDeleteExecute();
        break;
    default:
        // An unknown command is an error carrying its value, not a silent no-op.
        throw EMsg(0x250100, int(aCommand));
    }
}

void TfrmMonitor::SetTextBackground(TColor aColor)
{
    const QColor c = TColorToQColor(aColor);
    // A colour with no valid QColor leaves the background as it was.
    if (!c.isValid())
        return;
    QPalette pal = RichEdit->palette();
    pal.setColor(QPalette::Base, c);
    RichEdit->setPalette(pal);
}

void TfrmMonitor::acMonDeleteExecute()
{
    // The pending run stays.
    RichEdit->Clear();
}

void TfrmMonitor::MonCtrl(EMonCtrl aCommand)
{
    // Without a handler the Stop and Go actions do nothing.
    if (FOnMonCtrl)
        FOnMonCtrl(aCommand);
}

// ---- settings ---------------------------------------------------------------

void TfrmMonitor::LoadSettings()
{
    // The old content and any running log belong to the previous settings, so both go before the
    // checks are read.
    acMonDeleteExecute();
    StopLogging();
    TSetting& setting = TSetting::Instance();
    auto read = [&](TKivAction* aAction, bool aDefault) {
        // The key is the monitor's title followed by the action's name, so each monitor keeps its
        // own options.
        aAction->SetChecked(ReadCheckState(setting.GetMonitorProperties(FsTitle + aAction->Name()), aDefault));
    };
    read(acShowEcho, true);
    read(acCrLfBeforeTx, false);
    read(acNewLineBtwRxTx, false);
    // ClearNewCmd runs after the options are read back.
    fRules.ClearNewCmd();
    SetCaption(FsTitle);
}

void TfrmMonitor::SaveSettings()
{
    TSetting& setting = TSetting::Instance();
    for (TKivAction* a : {acShowEcho, acCrLfBeforeTx, acNewLineBtwRxTx})
        setting.SetMonitorProperties(FsTitle + a->Name(), a->Checked() ? QStringLiteral("-1") : QStringLiteral("0"));
}

// ---- find -------------------------------------------------------------------

namespace {

// The same count as the combo's visible items, so the whole history fits in the drop-down.
constexpr int cFindHistory = 12;

QStringView TextOf(const TRichEditEx* aEdit)
{
    // A view into the store's buffer: it is valid only until the text changes, which is why
    // acFindUpExecute takes it again on each pass.
    return QStringView(aEdit->Store().Data(), aEdit->Store().Length());
}

void NotFound(const QString& aWhat)
{
    Dialogs().MessageDlg(Format(QStringLiteral("String \"%s\" not found!"), {MsgValue(aWhat)}), mtInformation, mbOK);
}

} // namespace

void TfrmMonitor::UpdateFindHistory()
{
    // A selection in the focused text area becomes the find text; with the focus in the combo, its
    // text is used as typed.
    if (RichEdit->hasFocus() && RichEdit->HasSelection())
        cboFindText->setEditText(RichEdit->SelText());
    const QString text = cboFindText->currentText();
    // Text already in the history is not moved to the top.
    if (text.isEmpty() || cboFindText->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
        return;
    // The newest entry goes first and the oldest drops off beyond cFindHistory.
    cboFindText->insertItem(0, text);
    while (cboFindText->count() > cFindHistory)
        cboFindText->removeItem(cboFindText->count() - 1);
    cboFindText->setCurrentIndex(0);
}

void TfrmMonitor::SelectMatch(int aPos)
{
    // The selection is as long as the find text, since MonitorFindNext and MonitorFindPrevious
    // report only the start.
    RichEdit->Select(aPos, aPos + int(cboFindText->currentText().size()));
    RichEdit->setFocus();
}

void TfrmMonitor::acFindDownExecute()
{
    for (;;) {
        UpdateFindHistory();
        const QString what = cboFindText->currentText();
        if (what.isEmpty())
            return;
        // The search starts after the selection, so repeated finds step from match to match.
        const int pos = MonitorFindNext(TextOf(RichEdit), RichEdit->SelectionEnd(), what);
        if (pos >= 0) {
            SelectMatch(pos);
            return;
        }
        // A search that began at 0 has covered the whole text, so there is no wrap.
        if (RichEdit->SelectionStart() == 0) {
            NotFound(what);
            return;
        }
        if (!acFindLoop->Checked() &&
            Dialogs().MessageDlg(QStringLiteral("You have searched up to the end of the monitor.\n\r"
                                                "Do you want to continue from the beginning?"),
                                 mtConfirmation, mbOKCancel) != mrOk)
            return;
        // After the caret is moved to 0 the selection starts at 0, so a second miss ends in
        // NotFound: the loop runs at most twice.
        RichEdit->SetCaretPosition(0);
    }
}

void TfrmMonitor::acFindUpExecute()
{
    UpdateFindHistory();
    const QString what = cboFindText->currentText();
    if (what.isEmpty())
        return;
    // The search ends before the selection start, so a repeated find steps backwards from match to
    // match.
    int end = RichEdit->SelectionStart();
    for (;;) {
        const QStringView text = TextOf(RichEdit);
        const int pos = MonitorFindPrevious(text, end, what);
        if (pos >= 0) {
            SelectMatch(pos);
            return;
        }
        // A search ending at the text's end has covered the whole text, so there is no wrap.
        if (end >= text.size()) {
            NotFound(what);
            return;
        }
        if (!acFindLoop->Checked() &&
            Dialogs().MessageDlg(QStringLiteral("You have serched up to the begin of the monitor.\n\r"
                                                "Do you want to continue from the ending?"),
                                 mtConfirmation, mbOKCancel) != mrOk)
            return;
        // Wrapping moves the end to the text's length, so a second miss ends in NotFound: the loop
        // runs at most twice.
        end = int(TextOf(RichEdit).size());
        RichEdit->SetCaretPosition(end);
    }
}

// ---- selection information ---------------------------------------------------

void TfrmMonitor::ShowSelectionInfo()
{
    // The caption shows facts about the selected text, in hex when FbHexMode is set; with no
    // selection it falls back to the title alone.
    SetCaptionInfo(MonitorSelectionInfo(RichEdit->SelText(), FbHexMode));
}

void TfrmMonitor::SetCaptionInfo(const QString& aInfo)
{
    SetCaption(aInfo.isEmpty() ? FsTitle : FsTitle + QStringLiteral(" - ") + aInfo);
}

// ---- terminal mode -------------------------------------------------------------

namespace {

// Keys below code 32 on the Windows keyboard: they edit nothing in
// terminal mode, only their characters are sent.
bool IsControlKey(int aKey)
{
    // The modifier keys are included, so pressing one alone in terminal mode changes nothing in
    // the text.
    switch (aKey) {
    case Qt::Key_Backspace:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Clear:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Pause:
    case Qt::Key_CapsLock:
    case Qt::Key_Escape:
        return true;
    default:
        return false;
    }
}

// The character a key press gives as Windows would type it, -1 for none.
int KeyChar(const QKeyEvent* e)
{
    // The keys that have a control code of their own give it whatever the modifiers.
    switch (e->key()) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    default: break;
    }
    const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (mods == Qt::ControlModifier) {
        const int key = e->key();
        if (key >= Qt::Key_A && key <= Qt::Key_Z)
            return key - Qt::Key_A + 1;
        if (key >= Qt::Key_BracketLeft && key <= Qt::Key_Underscore)
            return key - 0x40;
        return -1;
    }
    // Any Alt or Meta combination, or a key without text, sends nothing.
    if (mods != Qt::NoModifier || e->text().isEmpty())
        return -1;
    const char32_t c = e->text().toUcs4().value(0);
    // Delete's text is no character to send.
    return c < 32 || c == 0x7F ? -1 : int(c);
}

} // namespace

void TfrmMonitor::acTxModeExecute()
{
    if (acTxMode->Checked()) {
        // The image shows the mode's state; the wide caret marks where terminal input goes.
        acTxMode->SetImageIndex(67);
        RichEdit->setFocus();
        ShowTxCaret();
    } else {
        acTxMode->SetImageIndex(68);
        // Width 1 is the normal caret again.
        RichEdit->SetCaretWidth(1);
    }
}

void TfrmMonitor::ShowTxCaret()
{
    // The width is set only when it differs, as this is called after every write, key release and
    // mouse press.
    if (acTxMode->Checked() && RichEdit->hasFocus() && RichEdit->CaretWidth() != imgTxCaret->width())
        RichEdit->SetCaretWidth(imgTxCaret->width());
}

void TfrmMonitor::SendChar(QChar aChar)
{
    if (!FOnSend)
        return;
    // Each character goes out as one byte; a character CharToAnsi cannot map (negative result)
    // goes out as '?'.
    const int b = CharToAnsi(aChar);
    FOnSend(this, QByteArray(1, b < 0 ? '?' : char(b)));
}

bool TfrmMonitor::TerminalKeyPress(QKeyEvent* aEvent)
{
    // Example: 'a' gives 97, sent and swallowed; Enter gives 13, sent and swallowed as a control
    // key; Delete gives -1, nothing sent and the edit deletes; Ctrl+C gives 3, sent while the edit
    // still copies.
    const int c = KeyChar(aEvent);
    // Ctrl+A sends nothing; a character beyond 16 bits is no Windows-1252 one.
    if (c >= 0 && c != 1)
        SendChar(c > 0xFFFF ? QChar(0xFFFD) : QChar(char16_t(c)));
    if (IsControlKey(aEvent->key()))
        return true;
    // A typed character shows only as the port's echo; other keys (Delete,
    // the cursor keys, Ctrl with a letter) keep their effect.
    return c >= 32;
}

// ---- events --------------------------------------------------------------------

bool TfrmMonitor::eventFilter(QObject* aWatched, QEvent* aEvent)
{
    if (aWatched == RichEdit) {
        switch (aEvent->type()) {
        case QEvent::KeyPress:
            // Only in terminal mode does the filter take key presses; otherwise the edit gets them
            // as usual.
            if (acTxMode->Checked())
                return guardedOr(true, [&] { return TerminalKeyPress(static_cast<QKeyEvent*>(aEvent)); });
            break;
        case QEvent::KeyRelease:
            ShowTxCaret();
            break;
        case QEvent::InputMethod:
            // Composed text is typed text: sent in terminal mode.
            if (acTxMode->Checked()) {
                auto* im = static_cast<QInputMethodEvent*>(aEvent);
                guarded([&] {
                    for (char32_t c : im->commitString().toUcs4())
                        SendChar(c > 0xFFFF ? QChar(0xFFFD) : QChar(char16_t(c)));
                });
                // The composed text is accepted as handled, so the edit does not insert it.
                im->accept();
                return true;
            }
            break;
        default:
            break;
        }
    } else if (RichEdit && aWatched == RichEdit->viewport()) {
        // A press may move the focus or caret, so the terminal caret width is checked again.
        if (aEvent->type() == QEvent::MouseButtonPress)
            ShowTxCaret();
        else if (aEvent->type() == QEvent::MouseButtonRelease)
            // After the text area has taken the release.
            QMetaObject::invokeMethod(this, [this] { guarded([this] { ShowSelectionInfo(); }); },
                                      Qt::QueuedConnection);
    }
    // Events not consumed above go on to the base class and then to their target.
    return TDockingFormBase::eventFilter(aWatched, aEvent);
}

// ---- logging -------------------------------------------------------------------

QString TfrmMonitor::LogFileName() const
{
    QString name = Format(QStringLiteral("%s %s.log"), {QStringLiteral("Trovik"), FsTitle});
    // Spaces in the title become underscores in the file name.
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    return AppPaths::WritableDir() + QLatin1Char('/') + name;
}

void TfrmMonitor::acMonLoggingExecute()
{
    // The action toggles: with a log open it stops logging.
    if (fLogFile) {
        StopLogging();
        return;
    }
    const QString fileName = LogFileName();
    auto log = std::make_unique<TLogFile>();
    // Opens the file, appending; a failure leaves logging off.
    log->SetFileName(fileName);
    log->SetReleaseAlways(true);
    log->SetAutoOpen(true);
    log->SetFileSize(0);
    fLogFile = std::move(log);
    TLogFolderFailures::Instance().SwitchedOn(fileName);
    // The buffer is sized once for the amount LogText gathers before writing.
    fLogBuffer.reserve(cLogWriteBytes);
    acMonLogging->SetChecked(true);
    acMonLogging->SetHint(QStringLiteral("Plain text monitor logging to ") + fileName);
    // When the log lands anywhere but the program's folder, the user is told where.
    if (ExtractFilePath(fileName) != AppPaths::AppDir() + QLatin1Char('/'))
        TMsg::Info(QStringLiteral("The program's folder is read-only: %s logs to \"%s\"."), {FsTitle, fileName}, 0);
}

void TfrmMonitor::StopLogging()
{
    // Gathered text is written before the file is closed.
    if (fLogFile)
        FlushLog();
    fLogFile.reset();
    // A fresh empty array also gives back the reserved memory.
    fLogBuffer = QByteArray();
    acMonLogging->SetChecked(false);
    acMonLogging->SetHint(QStringLiteral("Plain text monitor logging"));
}

void TfrmMonitor::LogText(QStringView aText)
{
    AppendLogBytes(fLogBuffer, aText);
    // Outside a batch each text is written at once; in a batch it gathers until cLogWriteBytes or
    // EndUpdate.
    if (!fbBatchOpen || fLogBuffer.size() >= cLogWriteBytes)
        FlushLog();
}

void TfrmMonitor::FlushLog()
{
    if (!fLogFile || fLogBuffer.isEmpty())
        return;
    try {
        // The buffer is cleared only after a successful write, so a failed write does not drop its
        // text silently before the error path.
        fLogFile->AppendBytes(fLogBuffer);
        fLogBuffer.resize(0);
        TLogFolderFailures::Instance().Worked(fLogFile->FileName());
    } catch (const Exception& e) {
        // The display goes on without the log; the user hears of it once,
        // after the pass, and once for all monitors whose logs failed with
        // the folder.
        const QString fileName = fLogFile->FileName();
        // The file is released before StopLogging, so StopLogging does not flush again into the
        // failing file.
        fLogFile.reset();
        StopLogging();
        // Only the first failure for the folder is reported; the others stop quietly.
        if (!TLogFolderFailures::Instance().FirstFailure(fileName))
            return;
        const QString text = e.Message();
        // The dialog is queued so that it shows after the current pass; it captures only copies,
        // not the form.
        QMetaObject::invokeMethod(
            this,
            [text, fileName] {
                guarded([&] { Dialogs().MessageDlg(text, mtError, mbOK); });
                TLogFolderFailures::Instance().Answered(fileName);
            },
            Qt::QueuedConnection);
    }
}
