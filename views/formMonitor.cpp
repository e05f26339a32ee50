#include "views/formMonitor.h"

#include "core/IniFileIo.h"
#include "core/MsgExceptions.h"
#include "core/PixelSizes.h"
#include "core/Settings.h"
#include "widgets/ImageList.h"
#include "widgets/KivAction.h"
#include "views/RichEditEx.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// A check state as the project stores it: "-1"/"0", also "True"/"False".
bool ReadCheckState(const QString& aText, bool aDefault)
{
    bool b = aDefault;
    return TSetting::TextToBool(aText, b) ? b : aDefault;
}

}  // namespace

TfrmMonitor::TfrmMonitor(QWidget* aOwner)
    : TDockingFormBase(aOwner, QStringLiteral("frmMonitor")),
      fIniFile(&TIniFileIo::Instance()),
      fRules([this](const TMonitorRun& aRun) { WriteRun(aRun); })
{
    fRules.Colors.Comment = fIniFile->FCommentColor;
    SetCaption(FsTitle);
    resize(468, 215);
    CreateActions();
    CreateControls();
}

TfrmMonitor::~TfrmMonitor() = default;

void TfrmMonitor::CreateActions()
{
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
    acMonGoWithBuffer->SetEnabled(false);
    acMonGoWithOutBuffer->SetEnabled(false);
    acShowEcho->SetChecked(true);
    // Ctrl+Del in this monitor clears this monitor only.
    acMonDelete->SetShortCut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    acMonDelete->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(acMonDelete);

    acMonStop->OnExecute = [this](QObject*) { MonCtrl(mcStop); };
    acMonGoWithBuffer->OnExecute = [this](QObject*) { MonCtrl(mcGoWithBuffer); };
    acMonGoWithOutBuffer->OnExecute = [this](QObject*) { MonCtrl(mcGoWithOutBuffer); };
    acMonDelete->OnExecute = [this](QObject*) { acMonDeleteExecute(); };
    for (TKivAction* a : {acShowEcho, acNewLineBtwRxTx, acCrLfBeforeTx}) {
        a->OnExecute = [](QObject*) { TSetting::Modify(); };
        connect(a, &QAction::toggled, this, [this] { OptionsChanged(); });
    }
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
    cboFindText->setFixedWidth(118);
    cboFindText->setMaxVisibleItems(12);
    cboFindText->setToolTip(QStringLiteral("Find string. Type in or load selected text from monitor if focused"));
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
    RichEdit->SetGutterSize(quint16(GetTextWidth(QStringLiteral("888888"), font) + 5));
    SetTextBackground(fIniFile->FMonBackgroundRunColor);
    layout->addWidget(RichEdit, 1);
    setFocusProxy(RichEdit);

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
    fRules.Add(aText, aGrade, aColor, aBgColor, aStyle, bImmediate);
}

void TfrmMonitor::AddRun(QStringView aText, EDataGrade aGrade, TFontStyles aStyle)
{
    if (!Visible())
        return;
    fRules.Add(aText, aGrade, 0, clNone, aStyle, false);
}

void TfrmMonitor::WriteRun(const TMonitorRun& aRun)
{
    WriteText(aRun);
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
    RichEdit->AppendText(aRun.Text, FormatOf(aRun));
}

int TfrmMonitor::FormatOf(const TMonitorRun& aRun)
{
    for (const TCachedFormat& f : fFormats)
        if (f.Index >= 0 && f.Color == aRun.Color && f.BgColor == aRun.BgColor && f.Style == aRun.Style)
            return f.Index;
    TMonitorTextFormat format;
    format.Color = TColorToQColor(aRun.Color);
    format.Background = TColorToQColor(aRun.BgColor);
    format.Bold = aRun.Style & fsBold;
    format.Italic = aRun.Style & fsItalic;
    format.Underline = aRun.Style & fsUnderline;
    format.StrikeOut = aRun.Style & fsStrikeOut;
    TCachedFormat& f = fFormats[size_t(fiNextFormat)];
    fiNextFormat = (fiNextFormat + 1) % int(fFormats.size());
    f = {aRun.Color, aRun.BgColor, aRun.Style, RichEdit->FormatIndex(format)};
    return f.Index;
}

void TfrmMonitor::WriteState(const QString& aText)
{
    WriteText(fRules.StateRun(aText));
    KeepWithinLimit();
}

void TfrmMonitor::BeginUpdate(int iNewTextLength)
{
    Q_UNUSED(iNewTextLength);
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
    if (fiUpdateDepth == 0 || --fiUpdateDepth > 0 || !fbBatchOpen)
        return;
    fbBatchOpen = false;
    fRules.SetRunLimit(0);
    fRules.Flush();
    RichEdit->EndBatch();
}

int MonitorTrimPosition(const TMonitorTextStore& aText)
{
    const int chars = aText.Length() + 1;
    if (chars < cMonitorMaxChars)
        return -1;
    // A third of the rows. Where the rows are few for their length (many
    // short rows before long ones), a third of the characters, from a line
    // start when one is near, so that the text stays bounded.
    constexpr int cNear = 0x10000;
    int cut = aText.RowStart(aText.RowCount() / 3);
    const int third = chars / 3;
    if (cut < third - cNear) {
        cut = aText.LineStart(aText.LineOf(third));
        if (cut < third - cNear)
            cut = third;
    }
    return cut;
}

void TfrmMonitor::TrimText()
{
    const int cut = MonitorTrimPosition(RichEdit->Store());
    if (cut <= 0)
        return;
    const int removed = RichEdit->RemoveHead(cut);
    RichEdit->SetLineCountOffset(RichEdit->LineCountOffset() + removed);
}

// ---- commands and actions -------------------------------------------------

void TfrmMonitor::Perform(EMonitorCommands aCommand)
{
    switch (aCommand) {
    case emcOpenPort:
        WriteState(fIniFile->FsPortOpenedText);
        break;
    case emcClosePort:
        WriteState(fIniFile->FsPortClosedText);
        break;
    case emcStopDisplay:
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
        throw EMsg(0x250100, int(aCommand));
    }
}

void TfrmMonitor::SetTextBackground(TColor aColor)
{
    const QColor c = TColorToQColor(aColor);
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
    if (FOnMonCtrl)
        FOnMonCtrl(aCommand);
}

// ---- settings ---------------------------------------------------------------

void TfrmMonitor::LoadSettings()
{
    acMonDeleteExecute();
    TSetting& setting = TSetting::Instance();
    auto read = [&](TKivAction* aAction, bool aDefault) {
        aAction->SetChecked(ReadCheckState(setting.GetMonitorProperties(FsTitle + aAction->Name()), aDefault));
    };
    read(acShowEcho, true);
    read(acCrLfBeforeTx, false);
    read(acNewLineBtwRxTx, false);
    fRules.ClearNewCmd();
    SetCaption(FsTitle);
}

void TfrmMonitor::SaveSettings()
{
    TSetting& setting = TSetting::Instance();
    for (TKivAction* a : {acShowEcho, acCrLfBeforeTx, acNewLineBtwRxTx})
        setting.SetMonitorProperties(FsTitle + a->Name(), a->Checked() ? QStringLiteral("-1") : QStringLiteral("0"));
}
