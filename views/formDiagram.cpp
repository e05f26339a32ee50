/*
 * Draws each data channel as a line over a ring buffer of rasters, fed by the interpreter's calls
 * (AddValue, SetLine, Trigger, SetMark) and by received bytes that fReader turns into values,
 * marks and raster ends. The constructor reads the channel count, the buffer size and the colours
 * from the program initialization file before it allocates fData and fLines, so those sizes stay
 * fixed for the window's life. Painting runs through the PaintBox event filter: BuildPicture
 * gathers the view settings into a TDiagramView, BuildDiagram fills fPicture, and PaintPicture
 * replays its items. The channel grid, the edits and the position labels change each channel's
 * TLineAttribute and the project settings.
 */
#include "views/formDiagram.h"

#include "core/Dialogs.h"
#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/Guarded.h"
#include "core/IniFileIo.h"
#include "core/MsgExceptions.h"
#include "core/PixelSizes.h"
#include "core/Settings.h"
#include "decode/CalcUtils.h"
#include "views/ChannelCtrl.h"
#include "views/formChannelEditor.h"
#include "widgets/KivAction.h"
#include "widgets/KivGridUtils.h"
#include "widgets/WinSizeGrip.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Sections of the program initialization file that ReadIniFile and LoadSettings read.
const QString kDiagram = QStringLiteral("Diagram");
const QString kChannel = QStringLiteral("Diagram Channel");
const QString kPosition = QStringLiteral("Diagram Channel Position");
constexpr int cDefaultRingBufferCount = 10000;
constexpr int cDefaultChannelCount = 2;
// Everything is allocated at creation: more values than this are refused.
constexpr qint64 cMaxValues = 10000000;
// A channel count above this in the initialization file falls back to cDefaultChannelCount, with a
// report.
constexpr int cMaxChannels = 256;

// Rows of the channel grid; column 0 holds the row captions and column c shows channel c - 1.
enum EChannelRow { crName, crFactor, crPosition, crDisplay };

// The helpers below create named child controls from Latin-1 literals.
QLineEdit* MakeEdit(QWidget* aParent, const char* aName, const char* aHint, const char* aText, bool bReadOnly)
{
    auto* edit = new QLineEdit(QString::fromLatin1(aText), aParent);
    edit->setObjectName(QString::fromLatin1(aName));
    edit->setToolTip(QString::fromLatin1(aHint));
    edit->setReadOnly(bReadOnly);
    return edit;
}

QCheckBox* MakeCheck(QWidget* aParent, const char* aName, const char* aCaption, const char* aHint, bool bChecked)
{
    auto* box = new QCheckBox(QString::fromLatin1(aCaption), aParent);
    box->setObjectName(QString::fromLatin1(aName));
    box->setToolTip(QString::fromLatin1(aHint));
    box->setChecked(bChecked);
    return box;
}

QToolButton* MakeFlatButton(QWidget* aParent, const char* aName, const char* aCaption, const char* aHint)
{
    auto* button = new QToolButton(aParent);
    button->setObjectName(QString::fromLatin1(aName));
    button->setText(QString::fromLatin1(aCaption));
    button->setToolTip(QString::fromLatin1(aHint));
    button->setAutoRaise(true);
    return button;
}

QLabel* MakeLabel(QWidget* aParent, const char* aName, const char* aCaption)
{
    auto* label = new QLabel(QString::fromLatin1(aCaption), aParent);
    label->setObjectName(QString::fromLatin1(aName));
    return label;
}

// The glyph a focused settings cell shows: a small pen, 7 × 15 pixels.
QPixmap EditGlyph(int aScale100)
{
    // Pixel sizes follow aScale100 as a percentage, so 150 gives 10 × 22 pixels, while the
    // painter's scale keeps the drawing in the 7 × 15 design grid.
    QPixmap glyph(7 * aScale100 / 100, 15 * aScale100 / 100);
    glyph.fill(Qt::transparent);
    QPainter p(&glyph);
    p.scale(aScale100 / 100.0, aScale100 / 100.0);
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.setBrush(QColor(0xF0, 0xD0, 0x60));
    p.drawRect(2, 1, 3, 9);
    p.setBrush(QColor(0x40, 0x40, 0x40));
    p.drawPolygon(QPolygon({QPoint(2, 11), QPoint(5, 11), QPoint(3, 14)}));
    return glyph;
}

// Reads the trimmed text as a whole number. Text such as "12a" gives 0 with *bOk false, so a
// caller that must tell a typed 0 from bad text passes bOk.
int TextToInt(const QString& aText, bool* bOk = nullptr)
{
    bool ok = false;
    const int value = aText.trimmed().toInt(&ok);
    if (bOk)
        *bOk = ok;
    return ok ? value : 0;
}

} // namespace

TfrmDiagram::TfrmDiagram(QWidget* aOwner, std::function<bool()> aShiftDown)
    : TDockingFormBase(aOwner, QStringLiteral("frmDiagram")), fShiftDown(std::move(aShiftDown))
{
    SetCaption(QStringLiteral("Diagram"));
    // RunModal is a replaceable hook that EditChannel runs its dialog through; by default it runs
    // the dialog's own modal loop.
    RunModal = [](QDialog& aDialog) { return aDialog.exec(); };
    // The reader's callbacks mirror the interpreter's calls: a value goes into the buffer, a mark
    // flags the raster being collected as auto-marked, and a close ends the raster with the
    // pending flag and then clears that flag, as Trigger does.
    fReader.OnValue = [this](int aChannel, int aValue) { fData->AddValue(aChannel, aValue); };
    fReader.OnMark = [this] { fiRasterFlag = rfAutoMark; };
    fReader.OnClose = [this] {
        AdvanceRaster(fiRasterFlag);
        fiRasterFlag = rfPlain;
    };
    // Order matters: ReadIniFile fixes the channel and raster counts that the buffers are sized
    // with, and CreateControls and CreateLines use both fData and fLines.
    ReadIniFile();
    fData = std::make_unique<TDataBuffer>(fiChannelCount, fiRingBufferCount);
    fLines = std::make_unique<TLineList>(fiChannelCount);
    CreateControls();
    CreateLines();
    // Problems found in the initialization file are joined into one warning, shown once the event
    // loop runs.
    if (!fIniReports.isEmpty())
        PostReport(fIniReports.join(QStringLiteral("\r\n")));
}

TfrmDiagram::~TfrmDiagram()
{
    // The labels' and grid's events reach this window while the base closes it.
    for (QLabel* label : fPosLabels)
        label->removeEventFilter(this);
    PaintBox->removeEventFilter(this);
    plDiagram->removeEventFilter(this);
    // The grid's exit handler captures this window, so it is cleared before the members it uses go
    // away.
    ChannelCtrl->OnExit = nullptr;
}

int TfrmDiagram::Scaled(int aValue) const { return ScaleByPpi(aValue, PixelsPerInch()); }

void TfrmDiagram::PostReport(const QString& aText)
{
    // The warning is queued, so no modal dialog opens in the middle of construction or of a data
    // call; the dialog runs inside guarded.
    QMetaObject::invokeMethod(
        this, [aText] { guarded([&] { Dialogs().MessageDlg(aText, mtWarning, mbOK); }); }, Qt::QueuedConnection);
}

void TfrmDiagram::ReadIniFile()
{
    const std::unique_ptr<TKivIniFile> ini = OpenProgramIniFile();
    fbScanTxAlso = ini->ReadBool(kDiagram, QStringLiteral("ScanTxAlso"), false);
    int count = ini->ReadInteger(kChannel, QStringLiteral("Count"), cDefaultChannelCount);
    int rasters = ini->ReadInteger(kDiagram, QStringLiteral("RingBufferCount"), cDefaultRingBufferCount);
    // A count outside 0 to 256 falls back to 2 channels.
    if (count < 0 || count > cMaxChannels) {
        fIniReports << Format(QStringLiteral("Diagram: a channel count of %d is not supported, %d channels are used."),
                              {count, cDefaultChannelCount});
        count = cDefaultChannelCount;
    }
    // The product keeps the buffer at or below 10,000,000 values: 256 channels with 50,000 rasters
    // would need 12,800,000, so the rasters fall back to 10,000. qMax lets a count of 0 still be
    // checked as one channel.
    if (rasters < 1 || qint64(rasters) * qMax(count, 1) > cMaxValues) {
        fIniReports << Format(QStringLiteral("Diagram: a ring buffer of %d rasters is not supported, %d are used."),
                              {rasters, cDefaultRingBufferCount});
        rasters = cDefaultRingBufferCount;
        if (qint64(rasters) * count > cMaxValues)
            count = cDefaultChannelCount;
    }
    fiChannelCount = count;
    fiRingBufferCount = rasters;
    // Colours are stored as integers in the TColor form of constants such as clWindow and are
    // turned into QColor values by TColorToQColor when drawn.
    fDiaBgColor = ini->ReadInteger(kDiagram, QStringLiteral("BackgroundColor"), clWindow);
    fDiaTriggerColor = ini->ReadInteger(kDiagram, QStringLiteral("TriggerColor"), clBlack);
    fDiaManualMarkColor = ini->ReadInteger(kDiagram, QStringLiteral("ManualMarkColor"), clYellow);
    fDiaAutoMarkerColor = ini->ReadInteger(kDiagram, QStringLiteral("AutoMarkColor"), clFuchsia);
    fDiaDivGridColor = ini->ReadInteger(kDiagram, QStringLiteral("DivisionGridColor"), clSilver);
    fDiaChannelPosStepNormal = ini->ReadInteger(kPosition, QStringLiteral("MouseWheelStepNormal"), 1);
    fDiaChannelPosStepShift = ini->ReadInteger(kPosition, QStringLiteral("MouseWheelStepShift"), 10);
    fiDefaultWidth = ini->ReadInteger(kChannel, QStringLiteral("DefaultWidth"), 100);
    fiLabelWidth = ini->ReadInteger(kChannel, QStringLiteral("LabelWidth"), 80);
    // Names default to CH0, CH1 and so on. Exactly one name and one colour are read per channel,
    // and CreateLines indexes fIniColors by channel on that basis.
    for (int i = 0; i < count; ++i) {
        fIniNames << ini->ReadString(kChannel, QStringLiteral("Name%1").arg(i), QStringLiteral("CH%1").arg(i));
        fIniColors.push_back(ini->ReadInteger(kChannel, QStringLiteral("Color%1").arg(i), clFuchsia));
    }
}

// The top panel, the middle row (position-label strip, framed diagram, thin settings strip) and
// the fixed-height bottom panel are stacked without margins or spacing.
void TfrmDiagram::CreateControls()
{
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setWidget(client);
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    plTopPanel = new QWidget(client);
    plTopPanel->setObjectName(QStringLiteral("plTopPanel"));
    plTopPanel->setFixedHeight(Scaled(4));
    layout->addWidget(plTopPanel);

    plMiddlePanel = new QWidget(client);
    plMiddlePanel->setObjectName(QStringLiteral("plMiddlePanel"));
    layout->addWidget(plMiddlePanel, 1);
    auto* middle = new QHBoxLayout(plMiddlePanel);
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    plLinePos = new QWidget(plMiddlePanel);
    plLinePos->setObjectName(QStringLiteral("plLinePos"));
    plLinePos->setToolTip(QStringLiteral("Data channel position"));
    plLinePos->setFixedWidth(Scaled(64));
    middle->addWidget(plLinePos);
    plDiagram = new QFrame(plMiddlePanel);
    plDiagram->setObjectName(QStringLiteral("plDiagram"));
    plDiagram->setToolTip(QStringLiteral("Data channel graph"));
    plDiagram->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    plDiagram->setLineWidth(1);
    plDiagram->setFocusPolicy(Qt::ClickFocus);
    middle->addWidget(plDiagram, 1);
    plSettings = new QWidget(plMiddlePanel);
    plSettings->setObjectName(QStringLiteral("plSettings"));
    plSettings->setFixedWidth(Scaled(4));
    middle->addWidget(plSettings);

    auto* diagram = new QVBoxLayout(plDiagram);
    diagram->setContentsMargins(1, 1, 1, 1);
    diagram->setSpacing(0);
    PaintBox = new QWidget(plDiagram);
    PaintBox->setObjectName(QStringLiteral("PaintBox"));
    // Opaque painting is allowed because PaintPicture first fills the whole box with the
    // background.
    PaintBox->setAttribute(Qt::WA_OpaquePaintEvent);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(Scaled(11));
    PaintBox->setFont(font);
    PaintBox->setMinimumSize(Scaled(40), Scaled(40));
    diagram->addWidget(PaintBox, 1);
    sbHPosition = new QScrollBar(Qt::Horizontal, plDiagram);
    sbHPosition->setObjectName(QStringLiteral("sbHPosition"));
    // Scroll values are zero or negative: 0 shows the newest raster and -n looks n rasters back.
    // BuildPicture replaces this start range with the real one.
    sbHPosition->setRange(-100, 0);
    sbHPosition->setFocusPolicy(Qt::NoFocus);
    diagram->addWidget(sbHPosition);

    plBottomPanel = new QWidget(client);
    plBottomPanel->setObjectName(QStringLiteral("plBottomPanel"));
    plBottomPanel->setFixedHeight(Scaled(117));
    layout->addWidget(plBottomPanel);

    // The channel grid.
    gbChannels = new QGroupBox(QStringLiteral("Data Channels "), plBottomPanel);
    gbChannels->setObjectName(QStringLiteral("gbChannels"));
    gbChannels->setToolTip(QStringLiteral("Data channel settings"));
    ChannelCtrl = new TChannelCtrl(gbChannels);
    // One caption column plus one column per channel, and four rows as in EChannelRow.
    ChannelCtrl->SetSize(fiChannelCount + 1, 4);
    ChannelCtrl->SetRowHeight(qMax(Scaled(19), ChannelCtrl->fontMetrics().height() + 4));
    const int screenWidth = screen() ? screen()->availableGeometry().width() : 1920;
    // A stored width is scaled and then kept between 10 scaled pixels and the screen width, so a
    // bad initialization value can neither hide a column nor stretch it past the screen.
    const auto columnWidth = [&](int aStored) { return qBound(Scaled(10), Scaled(aStored), screenWidth); };
    ChannelCtrl->SetColWidth(0, columnWidth(fiLabelWidth));
    for (int c = 1; c <= fiChannelCount; ++c)
        ChannelCtrl->SetColWidth(c, columnWidth(fiDefaultWidth));
    // The grid keeps exactly its content size, and LayoutBottomPanel sizes the channel group box
    // from it.
    ChannelCtrl->setFixedSize(ChannelCtrl->GridWidth(), ChannelCtrl->GridHeight());
    ChannelCtrl->OnDrawCell = [this](QPainter& p, int c, int r, const QRect& rect, bool bSelected) {
        ChannelCtrlDrawCell(p, c, r, rect, bSelected);
    };
    ChannelCtrl->OnSelectCell = [this](int c, int r, bool& bCan) { ChannelCtrlSelectCell(c, r, bCan); };
    ChannelCtrl->OnGetEditText = [this](int c, int r) { return ChannelCtrlGetEditText(c, r); };
    ChannelCtrl->OnSetEditText = [this](int c, int r, const QString& s) { ChannelCtrlSetEditText(c, r, s); };
    ChannelCtrl->OnExit = [this] { ChannelCtrl->SetEditing(false); };
    ChannelCtrl->OnMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers, const QPoint& pos) {
        ChannelCtrlMouseUp(b, pos);
    };
    // Col() - 1 is the channel; a double click on the caption column gives -1, which EditChannel
    // ignores.
    ChannelCtrl->OnDblClick = [this] { EditChannel(ChannelCtrl->Col() - 1); };
    // A wheel step changes the selected channel's factor or position, depending on the current
    // row, and every step reports true.
    ChannelCtrl->OnMouseWheel = [this](bool bUp, Qt::KeyboardModifiers aMods) {
        StepChannelSetting(ChannelCtrl->Col() - 1, aMods & Qt::ShiftModifier, bUp);
        return true;
    };
    fEditGlyph = EditGlyph(ScaleByPpi(100, PixelsPerInch()));
    Image1 = new QLabel(plBottomPanel);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(fEditGlyph);
    // Image1 stays hidden; its pixmap is the same glyph that ChannelCtrlDrawCell paints into the
    // selected cell.
    Image1->hide();

    // Horizontal.
    gbHorizontal = new QGroupBox(QStringLiteral("Horizontal "), plBottomPanel);
    gbHorizontal->setObjectName(QStringLiteral("gbHorizontal"));
    // The time and interval edits are read-only; a click or typed key reaches ValueDialog through
    // the event filter instead.
    tbTimePerDiv = MakeEdit(gbHorizontal, "tbTimePerDiv", "Horizontal timing", "20", true);
    tbHPosition = MakeEdit(gbHorizontal, "tbHPosition", "Horizontal scroll position", "0", false);
    SpeedButton1 = MakeFlatButton(gbHorizontal, "SpeedButton1", "Set Marker", "Set marker on last trigger event");
    auto* h = new QGridLayout(gbHorizontal);
    h->addWidget(MakeLabel(gbHorizontal, "Label1", "Time/Div:"), 0, 0);
    h->addWidget(tbTimePerDiv, 0, 1);
    h->addWidget(MakeLabel(gbHorizontal, "Label2", "Position:"), 1, 0);
    h->addWidget(tbHPosition, 1, 1);
    h->addWidget(SpeedButton1, 2, 0, 1, 2);

    // Sample.
    gbSample = new QGroupBox(QStringLiteral("Sample "), plBottomPanel);
    gbSample->setObjectName(QStringLiteral("gbSample"));
    tbSampleInterval = MakeEdit(gbSample, "tbSampleInterval", "Sample interval time", "500", true);
    cbShowSampleLines = MakeCheck(gbSample, "cbShowSampleLines", "Line", "Show sample trigger line if checked", true);
    cbShowSampleNr = MakeCheck(gbSample, "cbShowSampleNr", "Number", "Show sample number if checked", true);
    sbResetBuffer = MakeFlatButton(gbSample, "sbResetBuffer", "Reset Buffer", "Clear whole data buffer");
    auto* s = new QGridLayout(gbSample);
    s->addWidget(MakeLabel(gbSample, "Label3", "Interval:"), 0, 0);
    s->addWidget(tbSampleInterval, 0, 1);
    s->addWidget(cbShowSampleLines, 1, 0);
    s->addWidget(cbShowSampleNr, 1, 1);
    s->addWidget(sbResetBuffer, 2, 0, 1, 2);

    // Pixel per division.
    gbDivisionGrid = new QGroupBox(QStringLiteral("Pixel / Division "), plBottomPanel);
    gbDivisionGrid->setObjectName(QStringLiteral("gbDivisionGrid"));
    gbDivisionGrid->setToolTip(QStringLiteral("Pixel per division settings"));
    cbDivWidthLines = MakeCheck(gbDivisionGrid, "cbDivWidthLines", "Width:", "Show horizontal division lines if checked",
                                true);
    tbDivWidth = MakeEdit(gbDivisionGrid, "tbDivWidth", "", "0", false);
    cbDivHeightLines =
        MakeCheck(gbDivisionGrid, "cbDivHeightLines", "Height:", "Show vertical division lines if checked", true);
    tbDivHeight = MakeEdit(gbDivisionGrid, "tbDivHeight", "", "0", false);
    auto* bevel = new QFrame(gbDivisionGrid);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    sbDivWidthLinePos = new QScrollBar(Qt::Horizontal, gbDivisionGrid);
    sbDivWidthLinePos->setObjectName(QStringLiteral("sbDivWidthLinePos"));
    sbDivWidthLinePos->setToolTip(QStringLiteral("Shift horizontal division lines"));
    sbDivWidthLinePos->setRange(0, 100);
    sbDivWidthLinePos->setValue(50);
    sbDivWidthLinePos->setFocusPolicy(Qt::NoFocus);
    auto* d = new QGridLayout(gbDivisionGrid);
    d->addWidget(cbDivWidthLines, 0, 0);
    d->addWidget(tbDivWidth, 0, 1);
    d->addWidget(cbDivHeightLines, 1, 0);
    d->addWidget(tbDivHeight, 1, 1);
    d->addWidget(bevel, 2, 0, 1, 2);
    d->addWidget(sbDivWidthLinePos, 3, 0, 1, 2);

    // The edits show whole texts; they are sized for five digits.
    const int editWidth = tbTimePerDiv->fontMetrics().horizontalAdvance(QStringLiteral("100.0 ms")) + Scaled(12);
    for (QLineEdit* edit : {tbTimePerDiv, tbHPosition, tbSampleInterval, tbDivWidth, tbDivHeight})
        edit->setFixedWidth(editWidth);
    // Through this filter the value edits open ValueDialog, and the position and division edits
    // take only digits and backspace.
    for (QLineEdit* edit : {tbTimePerDiv, tbSampleInterval, tbHPosition, tbDivWidth, tbDivHeight})
        edit->installEventFilter(this);

    acResetBuffer = new TKivAction(this, QStringLiteral("acResetBuffer"));
    acResetBuffer->SetCaption(QStringLiteral("Reset Buffer"));
    acResetBuffer->SetHint(QStringLiteral("Reset Buffer|Reset diagram data buffer and counters"));
    acResetBuffer->OnExecute = [this](QObject*) { Clear(); };
    acSetMarker = new TKivAction(this, QStringLiteral("acSetMarker"));
    acSetMarker->SetCaption(QStringLiteral("Set Marker"));
    acSetMarker->SetHint(QStringLiteral("Set Marker|Set marker at current sample"));
    acSetMarker->SetShortCut(QKeySequence(Qt::CTRL | Qt::Key_M));
    acSetMarker->OnExecute = [this](QObject*) {
        // The marker goes on the raster just before the current raster counter.
        fData->SetRasterFlag(fData->RasterCounter() - 1, rfManualMark);
        DrawDiagram();
    };
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { guarded([this] { acSetMarker->Execute(); }); });
    connect(sbResetBuffer, &QToolButton::clicked, this, [this] { guarded([this] { acResetBuffer->Execute(); }); });

    // Every raster advance restarts this single-shot timer, so a burst of triggers causes one
    // repaint, 100 ms after the last of them.
    RasterUpdateDelay = new QTimer(this);
    RasterUpdateDelay->setObjectName(QStringLiteral("RasterUpdateDelay"));
    RasterUpdateDelay->setInterval(100);
    RasterUpdateDelay->setSingleShot(true);
    connect(RasterUpdateDelay, &QTimer::timeout, this, [this] { guarded([this] { DrawDiagram(); }); });

    // The scroll bar and the position edit update each other; sbHPositionChange blocks the edit's
    // signals so the pair does not loop.
    connect(sbHPosition, &QScrollBar::valueChanged, this, [this] { guarded([this] { sbHPositionChange(); }); });
    connect(tbHPosition, &QLineEdit::textChanged, this, [this] { guarded([this] { tbHPositionChange(); }); });
    connect(tbDivWidth, &QLineEdit::textChanged, this, [this] {
        guarded([this] {
            ApplyDivEdit(tbDivWidth, fiDivWidth);
            DrawDiagram();
        });
    });
    connect(tbDivHeight, &QLineEdit::textChanged, this, [this] {
        guarded([this] {
            ApplyDivEdit(tbDivHeight, fiDivHeight);
            DrawDiagram();
        });
    });
    // clicked is emitted only for user clicks, not for setChecked, so LoadSettings redraws once at
    // its end instead.
    for (QCheckBox* box : {cbShowSampleLines, cbShowSampleNr, cbDivWidthLines, cbDivHeightLines})
        connect(box, &QCheckBox::clicked, this, [this] { DrawDiagram(); });
    connect(sbDivWidthLinePos, &QScrollBar::valueChanged, this, [this] { DrawDiagram(); });
    // Floating or docking decides whether a size grip is shown.
    connect(this, &QDockWidget::topLevelChanged, this, [this] { UpdateSizeGrip(); });

    PaintBox->installEventFilter(this);
    plDiagram->installEventFilter(this);
    // Both scales start at 1 s until LoadSettings applies the project's values.
    SetTimePerDiv(1);
    SetSampleInterval(1);
    LayoutBottomPanel();
}

void TfrmDiagram::LayoutBottomPanel()
{
    // plBottomPanel has no layout, so the group boxes are placed by hand from left to right, 4
    // scaled pixels apart and all of the same height.
    const int gap = Scaled(4);
    const int top = Scaled(2);
    const int height = plBottomPanel->height() > 0 ? Scaled(113) : Scaled(113);
    auto* grid = new QVBoxLayout(gbChannels);
    grid->setContentsMargins(Scaled(8), Scaled(6), Scaled(8), Scaled(4));
    grid->addWidget(ChannelCtrl, 0, Qt::AlignLeft | Qt::AlignVCenter);
    int left = Scaled(4);
    gbChannels->setGeometry(left, top, ChannelCtrl->GridWidth() + Scaled(16), height);
    // right() is inclusive, so right() + 1 is the first free pixel after the box.
    left = gbChannels->geometry().right() + 1 + gap;
    for (QGroupBox* box : {gbHorizontal, gbSample, gbDivisionGrid}) {
        box->setGeometry(left, top, box->sizeHint().width(), height);
        left = box->geometry().right() + 1 + gap;
    }
    // The window becomes wide enough for the last group box plus a margin of 10 scaled pixels.
    const int clientWidth = gbDivisionGrid->geometry().right() + 1 + Scaled(10);
    resize(clientWidth, Scaled(419));
    // Image1 sits at the channel group box's top right corner.
    Image1->move(gbChannels->geometry().right() - Image1->width(), top);
}

void TfrmDiagram::CreateLines()
{
    // All labels get this same height, which LabelTopToOffset relies on.
    const int labelHeight = plLinePos->fontMetrics().height() + 2;
    fPosLabels.assign(size_t(fiChannelCount), nullptr);
    // Labels are created from the last channel down, so channel 0's label is the newest sibling
    // and lies on top where labels overlap.
    for (int ch = fiChannelCount - 1; ch >= 0; --ch) {
        TLineAttribute& line = fLines->Line(ch);
        line.Name = fIniNames.value(ch);
        line.Trigger = ch;
        line.Color = fIniColors[size_t(ch)];
        // Each line starts with a factor of 10000 until LoadSettings applies the project's factor.
        line.SetFactor(10000);
        // The leading space keeps the name off the label's edge; ChannelCtrlDrawCell trims it
        // again, and SaveSettings stores the caption with it.
        auto* label = new QLabel(QLatin1Char(' ') + line.Name, plLinePos);
        label->setObjectName(QStringLiteral("PosLabel%1").arg(ch));
        label->setAutoFillBackground(true);
        QPalette palette = label->palette();
        palette.setColor(QPalette::Window, TColorToQColor(line.Color));
        label->setPalette(palette);
        label->setGeometry(Scaled(4), 0, plLinePos->width() - Scaled(4), labelHeight);
        label->installEventFilter(this);
        fPosLabels[size_t(ch)] = label;
        PlaceLineLabel(ch);
    }
}

// The label's text is the channel's shown name; SetLine, LoadSettings and EditChannel change it,
// while line.Name keeps the initialization file's name.
QString TfrmDiagram::LabelCaption(int aChannel) const { return fPosLabels[size_t(aChannel)]->text(); }

// --- what the interpreter and the distribution call --------------------------------

void TfrmDiagram::AddValue(int aChannel, int aValue)
{
    // Values are dropped while the window is hidden.
    if (!Visible())
        return;
    if (aChannel < 0 || aChannel >= fiChannelCount) {
        // A channel that does not exist is reported once per window; later values for any such
        // channel are dropped silently.
        if (!fbChannelReported) {
            fbChannelReported = true;
            PostReport(Format(QStringLiteral("The diagram has no channel %d: values for it are dropped."), {aChannel}));
        }
        return;
    }
    // Only the low 16 bits count, read as a signed number: 0x1FFFF is stored as -1, and 40000 as
    // -25536.
    fData->AddValue(aChannel, qint16(quint16(aValue & 0xFFFF)));
}

void TfrmDiagram::SetLine(int aChannel, int aAttributes, int aMask, const QString& aCaption)
{
    // Hidden windows and channels that do not exist ignore the call.
    if (!Visible() || aChannel < 0 || aChannel >= fiChannelCount)
        return;
    TLineAttribute& line = fLines->Line(aChannel);
    const struct {
        int Bit;
        bool TLineAttribute::*Field;
    } bits[] = {{0x10, &TLineAttribute::Visible},
                {0x20, &TLineAttribute::Inverted},
                {0x01, &TLineAttribute::ShowLine},
                {0x02, &TLineAttribute::ShowDots},
                {0x04, &TLineAttribute::ShowValues}};
    // Only the bits set in aMask change. For example, mask 0x11 with attributes 0x10 makes the
    // line visible and turns its line drawing off, leaving dots, values and inversion as they
    // were.
    for (const auto& b : bits)
        if (aMask & b.Bit)
            line.*b.Field = (aAttributes & b.Bit) != 0;
    // An empty caption keeps the current label text.
    if (!aCaption.isEmpty())
        fPosLabels[size_t(aChannel)]->setText(aCaption);
    DrawDiagram();
    ChannelCtrl->update();
}

void TfrmDiagram::Trigger()
{
    // Ends the current raster with the pending flag (an auto mark if SetMark came first) and
    // starts the next one plain.
    AdvanceRaster(fiRasterFlag);
    fiRasterFlag = rfPlain;
}

// The mark waits for the raster ended by the next Trigger or reader close.
void TfrmDiagram::SetMark() { fiRasterFlag = rfAutoMark; }

void TfrmDiagram::Clear()
{
    // The reader is reset together with the buffer, so it starts afresh on the next bytes.
    fReader.Reset();
    fData->Clear();
    DrawDiagram();
}

void TfrmDiagram::Data(const QByteArray& msData)
{
    // Hidden windows ignore data; fbScanTxAlso from the initialization file is passed on to the
    // reader with every block.
    if (Visible())
        fReader.Data(msData, fbScanTxAlso, *fLines);
}

void TfrmDiagram::OpenAndConnect(bool)
{
    // A pending mark is dropped, and the current raster ends flagged as the start of a connection.
    fiRasterFlag = rfPlain;
    AdvanceRaster(rfOpenAndConnect);
}

void TfrmDiagram::SetContinueRasterMark()
{
    // A pending mark is dropped, and the current raster ends flagged as a continuation.
    fiRasterFlag = rfPlain;
    AdvanceRaster(rfContinue);
}

void TfrmDiagram::AdvanceRaster(int aFlag)
{
    // Stopping before starting restarts the countdown rather than letting an earlier one run out.
    RasterUpdateDelay->stop();
    fData->IncRaster(aFlag);
    RasterUpdateDelay->start();
}

// --- settings -------------------------------------------------------------------------

namespace {

bool SetScale(float aValue, float aMax, TScaleValue& aScale, QLineEdit* aEdit)
{
    // Accepts 1e-7 up to aMax. The !(aValue > 0) test also rejects NaN, because every comparison
    // with NaN is false.
    if (!(aValue > 0) || aValue < 1e-7f || aValue > aMax)
        return false;
    // The value is split into a number with a factor and divisor, shown with the unit s; setting
    // the cursor to 0 keeps the start of the text in view.
    SplitScaleValue(aValue, aScale.Number, aScale.Factor, aScale.Divisor);
    aEdit->setText(ScaleValueToStr(aScale.Factor, aScale.Divisor, QStringLiteral("s"), aScale.Number));
    aEdit->setCursorPosition(0);
    return true;
}

} // namespace

bool TfrmDiagram::SetTimePerDiv(float aValue) { return SetScale(aValue, 500, fTimePerDiv, tbTimePerDiv); }

bool TfrmDiagram::SetSampleInterval(float aValue) { return SetScale(aValue, 999, fSampleInterval, tbSampleInterval); }

void TfrmDiagram::ApplyDivEdit(QLineEdit* aEdit, int& aTarget)
{
    const int n = TextToInt(aEdit->text());
    QPalette palette = aEdit->palette();
    // Numbers below 10, and text that is no number, turn the edit red and use 10 pixels, so "5"
    // draws 10-pixel divisions.
    if (n >= 10) {
        palette.setColor(QPalette::Base, QApplication::palette().color(QPalette::Base));
        aTarget = n;
    } else {
        palette.setColor(QPalette::Base, QColor(Qt::red));
        aTarget = 10;
    }
    aEdit->setPalette(palette);
    // The shift bar for the width lines gets the range 0 to twice the width and is centred at the
    // width; qMin keeps the doubled value within int. Its signals are blocked, so the caller's
    // DrawDiagram is the only redraw.
    if (aEdit == tbDivWidth) {
        const QSignalBlocker block(sbDivWidthLinePos);
        sbDivWidthLinePos->setMaximum(int(qMin<qint64>(2 * qint64(fiDivWidth), INT_MAX)));
        sbDivWidthLinePos->setValue(fiDivWidth);
    }
}

void TfrmDiagram::LoadSettings()
{
    TSetting& s = TSetting::Instance();
    SetTimePerDiv(s.DiaHTimePerDiv());
    SetSampleInterval(s.DiaSampleInterval());
    tbHPosition->setText(s.DiaHPosition());
    cbShowSampleLines->setChecked(s.DiaSampleLineOn());
    cbShowSampleNr->setChecked(s.DiaSampleNrOn());
    tbDivWidth->setText(s.DiaDivWidth());
    cbDivWidthLines->setChecked(s.DiaDivWidthLinesOn());
    tbDivHeight->setText(s.DiaDivHeight());
    cbDivHeightLines->setChecked(s.DiaDivHeightLinesOn());

    const std::unique_ptr<TKivIniFile> ini = OpenProgramIniFile();
    QStringList skipped;
    for (int ch = 0; ch < fiChannelCount; ++ch) {
        TLineAttribute& line = fLines->Line(ch);
        const QString name = s.GetChannelName(ch);
        // An empty project name falls back to the name from the initialization file.
        fPosLabels[size_t(ch)]->setText(name.isEmpty() ? line.Name : name);
        const int trigger = s.GetChannelTrigger(ch);
        // A negative project trigger is replaced by the IdByte key of the initialization file, 255
        // by default.
        line.Trigger =
            trigger >= 0 ? trigger : ini->ReadInteger(kChannel, QStringLiteral("IdByte%1").arg(ch), 255);
        line.Offset = s.GetChannelOffset(ch);
        line.SetFactor(s.GetChannelFactor(ch));
        // A bad switch keeps its value; the project's later windows still load.
        const struct {
            const char* Key;
            bool TLineAttribute::*Field;
            bool (TSetting::*Get)(int) const;
        } switches[] = {{"Ch_On", &TLineAttribute::Visible, &TSetting::GetChannelOn},
                        {"Ch_Inv", &TLineAttribute::Inverted, &TSetting::GetChannelInverted},
                        {"Ch_Line", &TLineAttribute::ShowLine, &TSetting::GetChannelLineOn},
                        {"Ch_Dots", &TLineAttribute::ShowDots, &TSetting::GetChannelDotsOn},
                        {"Ch_Value", &TLineAttribute::ShowValues, &TSetting::GetChannelValuesOn}};
        // A switch that does not convert keeps its current value and is listed as its key plus
        // channel number, such as Ch_On0.
        for (const auto& sw : switches) {
            try {
                line.*sw.Field = (s.*sw.Get)(ch);
            } catch (const EConvertError&) {
                skipped << QString::fromLatin1(sw.Key) + QString::number(ch);
            }
        }
        PlaceLineLabel(ch);
    }
    // setText emits textChanged only when the text differs, so these calls make fiDivHeight and
    // fiDivWidth match the edits in every case.
    ApplyDivEdit(tbDivHeight, fiDivHeight);
    ApplyDivEdit(tbDivWidth, fiDivWidth);
    // All skipped switches are reported together in one queued warning.
    if (!skipped.isEmpty())
        PostReport(QStringLiteral("Diagram channel settings skipped, their value is no Boolean: ") +
                   skipped.join(QStringLiteral(", ")));
    ChannelCtrl->update();
    DrawDiagram();
}

void TfrmDiagram::SaveSettings()
{
    TSetting& s = TSetting::Instance();
    s.SetDiaHTimePerDiv(float(fTimePerDiv.Value()));
    s.SetDiaHPosition(tbHPosition->text());
    s.SetDiaSampleInterval(float(fSampleInterval.Value()));
    s.SetDiaSampleNrOn(cbShowSampleNr->isChecked());
    s.SetDiaSampleLineOn(cbShowSampleLines->isChecked());
    s.SetDiaDivWidth(tbDivWidth->text());
    s.SetDiaDivWidthLinesOn(cbDivWidthLines->isChecked());
    s.SetDiaDivHeight(tbDivHeight->text());
    s.SetDiaDivHeightLinesOn(cbDivHeightLines->isChecked());
    s.SetDiaLineValues(QString());
    for (int ch = 0; ch < fiChannelCount; ++ch) {
        const TLineAttribute& line = fLines->Line(ch);
        // The shown label caption is stored as the name, not line.Name.
        s.SetChannelName(ch, LabelCaption(ch));
        s.SetChannelTrigger(ch, line.Trigger);
        s.SetChannelOffset(ch, line.Offset);
        s.SetChannelFactor(ch, line.Factor);
        s.SetChannelOn(ch, line.Visible);
        s.SetChannelInverted(ch, line.Inverted);
        s.SetChannelLineOn(ch, line.ShowLine);
        s.SetChannelDotsOn(ch, line.ShowDots);
        s.SetChannelValuesOn(ch, line.ShowValues);
    }
}

// --- the value dialogs and edits ----------------------------------------------------------

void TfrmDiagram::ValueDialog(QLineEdit* aEdit)
{
    // Both read-only value edits share this dialog; the clicked edit decides which scale is asked
    // for and set.
    const bool timePerDiv = aEdit == tbTimePerDiv;
    const TScaleValue& scale = timePerDiv ? fTimePerDiv : fSampleInterval;
    QString text = TSetting::FloatToText(float(scale.Value()));
    if (!Dialogs().InputQuery(timePerDiv ? QStringLiteral("Time per Division") : QStringLiteral("Sample Interval"),
                              timePerDiv ? QStringLiteral("Enter a value between 100e-9..500")
                                         : QStringLiteral("Enter a value between 100e-9..999"),
                              text))
        return;
    float value = 0;
    // Text that does not parse, or a value that is not finite, becomes 0, which SetScale rejects,
    // so the user gets the warning below.
    if (!TSetting::TextToFloat(text.trimmed(), value) || !std::isfinite(value))
        value = 0;
    const bool accepted = timePerDiv ? SetTimePerDiv(value) : SetSampleInterval(value);
    // The project counts as modified only when the value was taken.
    if (accepted) {
        TSetting::Modify();
        DrawDiagram();
    } else {
        Dialogs().MessageDlg(QStringLiteral("Invalid value or not in range - entry ignored!"), mtWarning, mbOK);
    }
}

qint64 TfrmDiagram::HPosition() const
{
    const qint64 p = TextToInt(tbHPosition->text());
    // A typed positive position means the same as its negative: 25 and -25 both look 25 rasters
    // back.
    return p > 0 ? -p : p;
}

void TfrmDiagram::sbHPositionChange()
{
    // fbSettingRange is set while BuildPicture changes the range, whose clamping can move the
    // value; that change must not rewrite the edit while painting.
    if (fbSettingRange)
        return;
    const QSignalBlocker block(tbHPosition);
    tbHPosition->setText(QString::number(sbHPosition->value()));
    DrawDiagram();
}

void TfrmDiagram::tbHPositionChange()
{
    // Text set by code, with the edit unfocused, only redraws; typed text also moves the scroll
    // bar.
    if (!tbHPosition->hasFocus()) {
        DrawDiagram();
        return;
    }
    bool ok = false;
    const int n = TextToInt(tbHPosition->text(), &ok);
    // Text that is no number is replaced by 0; n is already 0 then, so the scroll bar goes to the
    // newest raster.
    if (!ok) {
        const QSignalBlocker block(tbHPosition);
        tbHPosition->setText(QStringLiteral("0"));
    }
    // Typed digits count back from the newest raster.
    sbHPosition->setValue(n > 0 ? -n : n);
    DrawDiagram();
}

bool TfrmDiagram::DiagramWheel(bool bUp)
{
    int factor = fTimePerDiv.Factor;
    int divisor = fTimePerDiv.Divisor;
    float value;
    // The next step up or down may change the factor or divisor, so the new time per division is
    // result × factor / divisor.
    if (bUp) {
        const float result = NextStepUp(factor, fTimePerDiv.Number);
        value = float(double(result) * factor / divisor);
    } else {
        const float result = NextStepDown(divisor, fTimePerDiv.Number);
        value = float(double(result) * factor / divisor);
    }
    // A step outside SetTimePerDiv's range leaves the scale as it was.
    if (SetTimePerDiv(value))
        DrawDiagram();
    // Every wheel step reports true, so the event filter treats the wheel event as handled.
    return true;
}

void TfrmDiagram::PaintBoxMouse(QEvent* aEvent)
{
    auto* e = static_cast<QMouseEvent*>(aEvent);
    const int x = int(e->position().x());
    switch (aEvent->type()) {
    case QEvent::MouseButtonPress:
        // A click gives plDiagram the focus, taking it from the edits and the channel grid.
        plDiagram->setFocus();
        if (e->button() == Qt::LeftButton || e->button() == Qt::MiddleButton) {
            fbMoveDiagram = true;
            fiXDiagramPos = x;
            PaintBox->setCursor(Qt::OpenHandCursor);
        }
        break;
    case QEvent::MouseMove: {
        if (!fbMoveDiagram)
            break;
        // w is one raster's width in pixels; the drag moves the position only once the mouse has
        // gone more than w.
        const qint64 w = DiagramRasterWidth(fTimePerDiv, fSampleInterval, fiDivWidth);
        const int dx = x - fiXDiagramPos;
        if (w >= 1 && qAbs(dx) > w) {
            // The position moves dx / w rasters against the drag direction: with w 8 and dx -20 it
            // moves 2 rasters. fiXDiagramPos then advances by the whole dx.
            const qint64 position = TextToInt(tbHPosition->text()) - dx / w;
            // Only positions of 0 or below are applied, so dragging towards newer data stops at
            // the newest raster.
            if (position < 1)
                sbHPosition->setValue(int(qMax<qint64>(position, INT_MIN)));
            DrawDiagram();
            fiXDiagramPos += dx;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        fbMoveDiagram = false;
        PaintBox->unsetCursor();
        break;
    default: break;
    }
}

bool TfrmDiagram::eventFilter(QObject* aObject, QEvent* aEvent)
{
    // One filter serves PaintBox, plDiagram, the five edits and the position labels; its work runs
    // inside guarded, and events it does not handle go to the base class.
    const QEvent::Type type = aEvent->type();
    bool handled = false;
    guarded([&] {
        if (aObject == PaintBox) {
            if (type == QEvent::Paint) {
                // Every paint event builds the picture anew from the current settings and data.
                QPainter painter(PaintBox);
                PaintPicture(painter, BuildPicture());
                handled = true;
            } else if (type == QEvent::MouseButtonPress || type == QEvent::MouseMove ||
                       type == QEvent::MouseButtonRelease) {
                PaintBoxMouse(aEvent);
            } else if (type == QEvent::Resize) {
                // Resizing the paint box moves the zero line that label positions count from, so
                // every label is placed again.
                for (int ch = 0; ch < fiChannelCount; ++ch)
                    PlaceLineLabel(ch);
            }
        }
        if ((aObject == PaintBox || aObject == plDiagram) && type == QEvent::Wheel) {
            auto* wheel = static_cast<QWheelEvent*>(aEvent);
            if (wheel->angleDelta().y() != 0)
                handled = DiagramWheel(wheel->angleDelta().y() > 0);
        }
        if (auto* edit = qobject_cast<QLineEdit*>(aObject)) {
            const bool valueEdit = edit == tbTimePerDiv || edit == tbSampleInterval;
            // A click, or any key with text, on the time or interval edit opens the dialog instead
            // of editing the text.
            if (valueEdit && type == QEvent::MouseButtonRelease) {
                ValueDialog(edit);
                handled = true;
            } else if (type == QEvent::KeyPress) {
                auto* key = static_cast<QKeyEvent*>(aEvent);
                const QString text = key->text();
                if (valueEdit) {
                    if (!text.isEmpty()) {
                        ValueDialog(edit);
                        handled = true;
                    }
                } else if (!text.isEmpty()) {
                    // Digits and backspace only, at most five digits typed.
                    TSetting::Modify();
                    const QChar c = text.at(0);
                    // room counts the characters left once the selection is replaced: "12345" with
                    // "45" selected leaves 3, so a digit may go in.
                    const bool room = edit->text().size() - edit->selectedText().size() < 5;
                    // handled = true swallows the key. Keys without text, such as the arrows,
                    // pass, and every key with text marks the project modified whether it is taken
                    // or not.
                    handled = !(c == QChar(8) || (c.isDigit() && c.unicode() < 128 && room));
                }
            }
        }
        // A mouse press, move or release on a position label goes to LabelMouse to drag that
        // channel.
        for (size_t ch = 0; ch < fPosLabels.size(); ++ch)
            if (aObject == fPosLabels[ch] && (type == QEvent::MouseButtonPress || type == QEvent::MouseMove ||
                                              type == QEvent::MouseButtonRelease)) {
                LabelMouse(int(ch), aEvent);
                handled = true;
            }
    });
    return handled || TDockingFormBase::eventFilter(aObject, aEvent);
}

void TfrmDiagram::resizeEvent(QResizeEvent* e)
{
    TDockingFormBase::resizeEvent(e);
    UpdateSizeGrip();
}

void TfrmDiagram::changeEvent(QEvent* e)
{
    TDockingFormBase::changeEvent(e);
    // Docking changes the parent, and not always through topLevelChanged.
    if (e->type() == QEvent::WindowStateChange || e->type() == QEvent::ParentChange)
        UpdateSizeGrip();
}

void TfrmDiagram::UpdateSizeGrip()
{
    // A size grip is shown only while the window floats and is neither maximised nor minimised; it
    // lives in plBottomPanel and is deleted otherwise.
    const bool wanted = isFloating() && !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized));
    if (wanted && !fSizeGrip) {
        fSizeGrip = new TSizeGrip(plBottomPanel);
        fSizeGrip->show();
    } else if (!wanted && fSizeGrip) {
        delete fSizeGrip;
        fSizeGrip = nullptr;
    }
}

// --- drawing -------------------------------------------------------------------------------

const TDiagramPicture& TfrmDiagram::BuildPicture()
{
    // Every input of the drawing is copied into one TDiagramView, so BuildDiagram works from plain
    // values. fPicture and fScratch are members kept between paints, and the returned reference
    // stays valid until the next call.
    TDiagramView v;
    v.Width = PaintBox->width();
    v.Height = PaintBox->height();
    v.TimePerDiv = fTimePerDiv;
    v.SampleInterval = fSampleInterval;
    v.DivWidth = fiDivWidth;
    v.DivHeight = fiDivHeight;
    // HPosition gives the scroll position as a zero or negative raster count.
    v.Position = HPosition();
    v.ShowSampleLines = cbShowSampleLines->isChecked();
    v.ShowSampleNr = cbShowSampleNr->isChecked();
    v.DivWidthLines = cbDivWidthLines->isChecked();
    v.DivHeightLines = cbDivHeightLines->isChecked();
    v.DivWidthLinePos = sbDivWidthLinePos->value();
    v.BgColor = fDiaBgColor;
    v.TriggerColor = fDiaTriggerColor;
    v.ManualMarkColor = fDiaManualMarkColor;
    v.AutoMarkColor = fDiaAutoMarkerColor;
    v.DivGridColor = fDiaDivGridColor;
    const QFontMetrics metrics(PaintBox->font());
    v.FontHeight = PaintBox->font().pixelSize();
    // The point size comes from the pixel size at 72 points and 96 pixels per inch: 11 pixels give
    // 8 points.
    v.FontPointSize = qRound(PaintBox->font().pixelSize() * 72.0 / 96.0);
    v.TextWidth = [&metrics](const QString& aText) { return metrics.horizontalAdvance(aText); };
    BuildDiagram(v, *fData, *fLines, fScratch, fPicture);
    // The range is updated only when a raster is at least one pixel wide.
    if (fPicture.RasterWidth >= 1) {
        fbSettingRange = true;
        sbHPosition->setRange(fPicture.ScrollMin, 0);
        sbHPosition->setPageStep(qMax(1, fPicture.PageStep));
        fbSettingRange = false;
    }
    return fPicture;
}

void TfrmDiagram::DrawDiagram()
{
    // update() leaves the repaint to the event loop, and hidden windows skip it.
    if (Visible())
        PaintBox->update();
}

void TfrmDiagram::PaintPicture(QPainter& p, const TDiagramPicture& aPicture)
{
    const QColor background = TColorToQColor(aPicture.Background);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(0, 0, aPicture.Width, aPicture.Height), background);
    p.setFont(PaintBox->font());
    const int ascent = p.fontMetrics().ascent();
    QPen pen;
    // Items are drawn in list order, so later items cover earlier ones; a polyline takes its Count
    // points from the shared Points array, starting at First.
    for (const TDrawItem& item : aPicture.Items) {
        const QColor color = TColorToQColor(item.Color);
        switch (item.Kind) {
        case EDrawKind::Line:
            pen = QPen(color, item.Width, item.Dotted ? Qt::DotLine : Qt::SolidLine, Qt::FlatCap);
            p.setPen(pen);
            p.drawLine(item.P1, item.P2);
            break;
        case EDrawKind::Polyline:
            p.setPen(QPen(color, 1));
            p.drawPolyline(aPicture.Points.data() + item.First, item.Count);
            break;
        case EDrawKind::Dot:
            p.setPen(QPen(color, item.Width, Qt::SolidLine, Qt::RoundCap));
            p.drawPoint(item.P1);
            break;
        case EDrawKind::Text:
            // Sample numbers stand on boxes of the background colour.
            p.setPen(color);
            p.setBackgroundMode(Qt::OpaqueMode);
            p.setBackground(background);
            // Item positions are top-left corners; adding the ascent turns them into baselines.
            p.drawText(item.P1.x(), item.P1.y() + ascent, item.Text);
            p.setBackgroundMode(Qt::TransparentMode);
            break;
        case EDrawKind::RotatedText:
            p.setPen(color);
            // The transform turns the drawing 90 degrees around P1, so the text runs upwards from
            // that point.
            p.setWorldTransform(QTransform(0, -1, 1, 0, item.P1.x(), item.P1.y()));
            p.drawText(0, ascent, item.Text);
            p.resetTransform();
            break;
        case EDrawKind::Message:
            p.setPen(color);
            p.drawText(item.P1.x(), item.P1.y() + ascent, item.Text);
            break;
        }
    }
}

// --- the channel grid ----------------------------------------------------------------------

QString TfrmDiagram::FactorToStr(float aFactor) const
{
    // A factor is shown in the same split form as the scale edits, but without a unit.
    float number;
    int factor, divisor;
    SplitScaleValue(aFactor, number, factor, divisor);
    return ScaleValueToStr(factor, divisor, QString(), number);
}

void TfrmDiagram::ChannelCtrlDrawCell(QPainter& p, int aCol, int aRow, const QRect& aRect, bool bSelected)
{
    const QPalette& pal = ChannelCtrl->palette();
    // Column 0 draws the row captions; every other column draws channel col - 1, row by row as in
    // EChannelRow.
    if (aCol == 0) {
        static const char* const labels[] = {"Name:", "Value/Div:", "Position:", "Display:"};
        p.setPen(pal.color(QPalette::ButtonText));
        KivGridUtils::DrawCellText(p, aRect, QString::fromLatin1(labels[aRow]));
        return;
    }
    const int ch = aCol - 1;
    const TLineAttribute& line = fLines->Line(ch);
    switch (aRow) {
    case crName:
        p.fillRect(aRect, TColorToQColor(line.Color));
        p.setPen(pal.color(QPalette::WindowText));
        KivGridUtils::DrawCellTextAlign(p, aRect, LabelCaption(ch).trimmed(), Qt::AlignHCenter);
        break;
    case crFactor:
    case crPosition: {
        if (bSelected)
            p.fillRect(aRect, pal.color(QPalette::Base));
        p.setPen(pal.color(QPalette::Text));
        KivGridUtils::DrawCellTextAlign(
            p, aRect, aRow == crFactor ? FactorToStr(line.Factor) : QString::number(line.Offset), Qt::AlignHCenter);
        // The pen glyph appears only in the selected cell while the grid has focus, 2 pixels
        // inside its top right corner.
        if (bSelected && ChannelCtrl->hasFocus())
            p.drawPixmap(aRect.right() + 1 - fEditGlyph.width() - 2, aRect.top() + 2, fEditGlyph);
        break;
    }
    case crDisplay:
        p.fillRect(aRect, TColorToQColor(clSilver));
        DrawDisplayCell(p, aRect, line);
        break;
    }
}

void TfrmDiagram::DrawDisplayCell(QPainter& p, const QRect& aRect, const TLineAttribute& aLine)
{
    const QColor face = TColorToQColor(clBtnFace);
    const QColor shadow = TColorToQColor(clBtnShadow);
    const QColor grey = TColorToQColor(clGray);
    // The cell is cut into four equal buttons in the order On/Off, Val, Dot, Inv;
    // ChannelCtrlMouseUp maps clicks with the same quarters and order.
    const int quarter = aRect.width() / 4;
    QRect button(aRect.left(), aRect.top(), quarter, aRect.height());
    DrawDisplayButton(p, button, aLine.Visible ? QStringLiteral("On") : QStringLiteral("Off"),
                      aLine.Visible ? QColor(0xC0, 0xFF, 0xC0) : face,
                      aLine.Visible ? TColorToQColor(clGreen) : shadow);
    button.translate(quarter, 0);
    DrawDisplayButton(p, button, QStringLiteral("Val"), aLine.ShowValues ? QColor(0xA6, 0xCA, 0xF0) : face,
                      aLine.ShowValues ? TColorToQColor(clNavy) : grey);
    button.translate(quarter, 0);
    DrawDisplayButton(p, button, QStringLiteral("Dot"), aLine.ShowDots ? QColor(0xA6, 0xCA, 0xF0) : face,
                      aLine.ShowDots ? TColorToQColor(clNavy) : shadow);
    button.translate(quarter, 0);
    DrawDisplayButton(p, button, QStringLiteral("Inv"), aLine.Inverted ? QColor(0xFF, 0xC0, 0xC0) : face,
                      aLine.Inverted ? TColorToQColor(clMaroon) : grey);
}

void TfrmDiagram::DrawDisplayButton(QPainter& p, const QRect& aRect, const QString& aText, const QColor& aFill,
                                    const QColor& aTextColor)
{
    p.setPen(TColorToQColor(clBtnText));
    p.setBrush(aFill);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.drawRoundedRect(aRect.adjusted(0, 0, -1, -1), 2.5, 2.5);
    p.setBrush(Qt::NoBrush);
    p.setPen(aTextColor);
    const QRect textRect = aRect.adjusted(1, 2, -1, 0);
    const int width = p.fontMetrics().horizontalAdvance(aText);
    // Text is centred when it fits and otherwise starts at the left edge and is clipped.
    const int x = width < textRect.width() ? textRect.left() + (textRect.width() - width) / 2 : textRect.left();
    p.save();
    p.setClipRect(textRect, Qt::IntersectClip);
    p.drawText(x, textRect.top() + p.fontMetrics().ascent(), aText);
    p.restore();
}

void TfrmDiagram::ChannelCtrlSelectCell(int aCol, int aRow, bool& aCanSelect)
{
    ChannelCtrl->SetEditing(true);
    // Raising the channel's label puts it above labels that overlap it.
    if (aCol >= 1)
        fPosLabels[size_t(aCol - 1)]->raise();
    // The name and display rows are never selected. A click on a name moves the selection, queued
    // until the current selection ends, to the same row of that column, or to the factor row if
    // the name row was current.
    if (aRow == crName) {
        aCanSelect = false;
        const int row = ChannelCtrl->Row() == crName ? crFactor : ChannelCtrl->Row();
        if (ChannelCtrl->Col() != aCol || row != ChannelCtrl->Row())
            QMetaObject::invokeMethod(ChannelCtrl, [this, aCol, row] { ChannelCtrl->SetCurrent(aCol, row); },
                                      Qt::QueuedConnection);
    } else if (aRow == crDisplay) {
        aCanSelect = false;
    }
    DrawDiagram();
}

QString TfrmDiagram::ChannelCtrlGetEditText(int aCol, int aRow)
{
    // The project counts as modified as soon as an editor asks for its text.
    TSetting::Modify();
    const TLineAttribute& line = fLines->Line(aCol - 1);
    if (aRow == crFactor)
        return Format(QLocale(), QStringLiteral("%f"), {double(line.Factor)});
    return aRow == crPosition ? QString::number(line.Offset) : QString();
}

void TfrmDiagram::ChannelCtrlSetEditText(int aCol, int aRow, const QString& aValue)
{
    const int ch = aCol - 1;
    if (aRow == crFactor) {
        bool ok = false;
        float value = QLocale().toFloat(aValue.trimmed(), &ok);
        // A factor that is unreadable or not finite is passed on as 0; a position that is no whole
        // number becomes 0 through TextToInt.
        if (!ok || !std::isfinite(value))
            value = 0;
        fLines->SetFactor(ch, value);
    } else if (aRow == crPosition) {
        fLines->SetOffset(ch, TextToInt(aValue));
        // A new position moves the channel's label to the new height.
        PlaceLineLabel(ch);
    }
    DrawDiagram();
}

void TfrmDiagram::ChannelCtrlMouseUp(Qt::MouseButton aButton, const QPoint& aPos)
{
    int col, row;
    if (!ChannelCtrl->MouseToCell(aPos, col, row) || col < 1)
        return;
    const int ch = col - 1;
    if (aButton == Qt::LeftButton) {
        fPosLabels[size_t(ch)]->raise();
        if (row == crDisplay) {
            const QRect cell = ChannelCtrl->CellRect(col, row);
            const int quarter = cell.width() / 4;
            // With a cell 100 wide each quarter is 25, so a click at x 60 in the cell gives 2, the
            // Dot button. A cell too narrow for quarters gives 4, which is skipped.
            const int q = quarter > 0 ? (aPos.x() - cell.left()) / quarter : 4;
            static const ELineAttribute attributes[] = {elpVisible, elpShowValues, elpShowDots, elpInverted};
            static bool TLineAttribute::*const fields[] = {&TLineAttribute::Visible, &TLineAttribute::ShowValues,
                                                            &TLineAttribute::ShowDots, &TLineAttribute::Inverted};
            if (q >= 0 && q < 4) {
                TLineAttribute& line = fLines->Line(ch);
                const bool on = !(line.*fields[q]);
                line.*fields[q] = on;
                // With shift held, the new state is set on every line through
                // SetAllLineAttributes.
                if (fShiftDown && fShiftDown())
                    fLines->SetAllLineAttributes(attributes[q], on);
                TSetting::Modify();
            }
        }
    } else if (aButton == Qt::RightButton) {
        // A right click on any row of a channel column opens its editor.
        EditChannel(ch);
    }
    DrawDiagram();
    ChannelCtrl->update();
}

void TfrmDiagram::StepChannelSetting(int aChannel, bool bShift, bool bUp)
{
    if (aChannel < 0 || aChannel >= fiChannelCount)
        return;
    TLineAttribute& line = fLines->Line(aChannel);
    if (ChannelCtrl->Row() == crFactor) {
        float number;
        int factor, divisor;
        SplitScaleValue(line.Factor, number, factor, divisor);
        double value;
        // Without shift the factor jumps to the next coarse step of its series; with shift a fine
        // step is added to or taken from the current factor.
        if (!bShift && bUp)
            value = double(NextStepUp(factor, number)) * factor / divisor;
        else if (!bShift)
            value = double(NextStepDown(divisor, number)) * factor / divisor;
        else if (bUp)
            value = double(line.Factor) + FineStepUp(factor, number);
        else
            value = double(line.Factor) - FineStepDown(factor, number);
        line.SetFactor(float(value));
        TSetting::Modify();
    } else if (ChannelCtrl->Row() == crPosition) {
        // Positions move by the initialization file's wheel steps, 1 and 10 by default, and the
        // sum is clamped to the int range.
        const qint64 step = bShift ? fDiaChannelPosStepShift : fDiaChannelPosStepNormal;
        line.Offset = int(std::clamp<qint64>(qint64(line.Offset) + (bUp ? step : -step), INT_MIN, INT_MAX));
        TSetting::Modify();
    }
    PlaceLineLabel(aChannel);
    DrawDiagram();
    ChannelCtrl->update();
}

void TfrmDiagram::PlaceLineLabel(int aChannel)
{
    QLabel* label = fPosLabels[size_t(aChannel)];
    // The zero line is the paint box's bottom in plMiddlePanel coordinates, and the offset lifts
    // it. With the box's top at 0, a height of 300, an offset of 100 and a 16-pixel label, the
    // label's top is 300 - 100 - 8 = 192.
    const qint64 zero = qint64(PaintBox->mapTo(plMiddlePanel, QPoint(0, 0)).y()) + PaintBox->height() -
                        fLines->Line(aChannel).Offset;
    // Far away labels wait just outside the panel.
    const qint64 top = std::clamp<qint64>(zero - label->height() / 2, -label->height(), plLinePos->height());
    label->move(label->x(), int(top));
}

int TfrmDiagram::LabelTopToOffset(int aTop) const
{
    QLabel* any = fPosLabels.empty() ? nullptr : fPosLabels[0];
    const int half = any ? any->height() / 2 : 0;
    // This is the inverse of PlaceLineLabel for a top inside the clamp: top 192 with those numbers
    // gives 300 - 8 - 192 = 100. All labels share one height, so label 0's half height serves
    // every channel.
    return PaintBox->mapTo(plMiddlePanel, QPoint(0, 0)).y() + PaintBox->height() - half - aTop;
}

void TfrmDiagram::LabelMouse(int aChannel, QEvent* aEvent)
{
    auto* e = static_cast<QMouseEvent*>(aEvent);
    QLabel* label = fPosLabels[size_t(aChannel)];
    const int y = int(e->position().y());
    switch (aEvent->type()) {
    case QEvent::MouseButtonPress:
        // A press selects the channel's factor cell, so ChannelCtrl->Col() - 1 is this channel
        // during the drag that follows.
        fLineLabel = label;
        label->raise();
        fiYLabelPos = y;
        ChannelCtrl->SetCurrent(aChannel + 1, crFactor);
        ChannelCtrl->setFocus();
        break;
    case QEvent::MouseMove:
        if (fLineLabel == label) {
            // The label follows the mouse where it was taken.
            const int top = qBound(-label->height(), label->y() + y - fiYLabelPos, plLinePos->height());
            label->move(label->x(), top);
            fLines->SetOffset(ChannelCtrl->Col() - 1, LabelTopToOffset(top));
            ChannelCtrl->update();
            DrawDiagram();
        }
        break;
    case QEvent::MouseButtonRelease: fLineLabel = nullptr; break;
    default: break;
    }
}

void TfrmDiagram::EditChannel(int aChannel)
{
    if (aChannel < 0 || aChannel >= fiChannelCount)
        return;
    TLineAttribute& line = fLines->Line(aChannel);
    TfrmChannelEditor dialog(this);
    // The title uses the name from the initialization file, while the edit holds the shown
    // caption.
    dialog.setWindowTitle(Format(QStringLiteral("Editor: %s"), {line.Name}));
    dialog.tbChannelLabel->setText(LabelCaption(aChannel));
    dialog.cbShowLine->setChecked(line.ShowLine);
    // On OK the caption and the line switch change and the project counts as modified; Cancel
    // changes nothing.
    if (RunModal(dialog) == QDialog::Accepted) {
        ChannelCtrl->update();
        fPosLabels[size_t(aChannel)]->setText(dialog.tbChannelLabel->text());
        line.ShowLine = dialog.cbShowLine->isChecked();
        TSetting::Modify();
        DrawDiagram();
    }
}
