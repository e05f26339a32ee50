/*
 * Builds the main window's status bar and draws its owner-drawn panels: hint text, scroll lock
 * state, port text and state, the remote control image, and the receive and send LEDs. Port data
 * lights an LED and restarts its timer, and the timeout turns the LED back to idle, so it stays
 * lit while data keeps coming. The hint panel takes whatever width the other panels leave, and
 * each width change calls StatusBarResize to share it out again. Application activation and
 * deactivation refresh the scroll lock panel.
 */
#include "shell/StatusPanelsController.h"

#include "core/Guarded.h"
#include "core/PixelSizes.h"
#include "platform/KeyboardState.h"
#include "platform/ScreenInfo.h"
#include "widgets/ImageList.h"
#include "widgets/KivAction.h"
#include "widgets/KivStatusBar.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QPainter>
#include <QTimer>

namespace {

constexpr int cDataLedInterval = 80;
constexpr int cStatusBarHeight = 21;
constexpr int cRemoteControlWidth = 20;

} // namespace

TStatusPanelsController::TStatusPanelsController(QMainWindow* aMainWindow, const TKivAction* aPortOpen)
    : fMainWindow(aMainWindow),
      fPortOpen(aPortOpen),
      fiDataLedTx(cImgTxIdle),
      fiDataLedRx(cImgRxIdle),
      fiRemoteImageIndex(cImgRemoteClosed)
{
    StatusBar = new TKivStatusBar(aMainWindow);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setMinimumHeight(cStatusBarHeight);
    StatusBar->SetPanelCount(cStatusPanelCount);
    for (int i = 0; i < cStatusPanelCount; ++i) {
        TStatusPanel& panel = StatusBar->Panels(i);
        panel.Width = cPanelWidths[i];
        // Only spEmpty is plain text; every other panel is drawn by StatusBarDrawPanel.
        panel.Style = i == spEmpty ? psText : psOwnerDraw;
        panel.Bevel = (i == spHint || i == spScrollLock || i == spPortText) ? pbLowered : pbNone;
    }
    StatusBar->OnDrawPanel = [this](QPainter& aCanvas, int aPanel, const QRect& aRect) {
        StatusBarDrawPanel(aCanvas, aPanel, aRect);
    };
    StatusBar->OnResize = [this] { StatusBarResize(); };
    aMainWindow->setStatusBar(StatusBar);

    TimerDataLedRx = new QTimer(aMainWindow);
    TimerDataLedRx->setObjectName(QStringLiteral("TimerDataLedRx"));
    TimerDataLedTx = new QTimer(aMainWindow);
    TimerDataLedTx->setObjectName(QStringLiteral("TimerDataLedTx"));
    // The timers repeat unless stopped; TimerDataLedTimer stops each on its first timeout, so one
    // data signal lights an LED for one interval.
    for (QTimer* timer : {TimerDataLedRx, TimerDataLedTx}) {
        timer->setInterval(cDataLedInterval);
        connect(timer, &QTimer::timeout, this, [this, timer] { guarded([&] { TimerDataLedTimer(timer); }); });
    }

    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState aState) {
        guarded([&] {
            if (aState == Qt::ApplicationActive)
                ApplicationEvents1Activate();
            else
                ApplicationEvents1Deactivate();
        });
    });
}

TStatusPanelsController::~TStatusPanelsController()
{
    // The bar outlives this controller for a moment while the window goes.
    StatusBar->OnDrawPanel = nullptr;
    StatusBar->OnResize = nullptr;
}

void TStatusPanelsController::ScaleToPpi(int aPpi)
{
    // At 96 nothing is scaled; any other value scales the widths the panels hold at that moment.
    if (aPpi == 96)
        return;
    for (int i = 0; i < StatusBar->PanelCount(); ++i)
        StatusBar->Panels(i).Width = ScaleByPpi(StatusBar->Panel(i).Width, aPpi);
    StatusBar->setMinimumHeight(ScaleByPpi(cStatusBarHeight, aPpi));
    StatusBar->Update();
}

void TStatusPanelsController::Update()
{
    StatusBar->Update();
}

void TStatusPanelsController::StatusBarResize()
{
    int others = 0;
    // The panels after spHint are summed: a bar 600 wide whose other panels take 250 leaves the
    // hint panel 350.
    for (int i = spHint + 1; i < StatusBar->PanelCount(); ++i)
        others += StatusBar->Panel(i).Width;
    StatusBar->Panels(spHint).Width = StatusBar->width() - others;
    StatusBar->Update();
}

void TStatusPanelsController::DrawPanelText(QPainter& aCanvas, const QRect& aRect, const QString& aText,
                                            bool bCentred)
{
    const QFontMetrics fm(StatusBar->font());
    QRect r = aRect;
    r.setLeft(r.left() + 2);
    // Centres the text vertically: a rect 21 high with a font 15 high shifts it down by 3, and the
    // left edge moves in by 2.
    r.translate(0, (aRect.height() - fm.height()) / 2);
    aCanvas.setPen(StatusBar->palette().color(QPalette::WindowText));
    aCanvas.drawText(r, int((bCentred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop), aText);
}

void TStatusPanelsController::DrawPanelImage(QPainter& aCanvas, const QRect& aRect, int aImageIndex)
{
    const TImageList& images = ImageList1();
    // The image is centred vertically the same way, with no horizontal offset.
    images.Draw(aCanvas, aRect.left(), aRect.top() + (aRect.height() - images.Height()) / 2, aImageIndex, true);
}

void TStatusPanelsController::StatusBarDrawPanel(QPainter& aCanvas, int aPanel, const QRect& aRect)
{
    const QString& text = StatusBar->Panel(aPanel).Text;
    switch (aPanel) {
    case spHint:
        DrawPanelText(aCanvas, aRect, text, false);
        break;
    case spScrollLock:
    case spPortText:
        DrawPanelText(aCanvas, aRect, text, true);
        break;
    case spRemoteControl:
        DrawPanelImage(aCanvas, aRect, fiRemoteImageIndex);
        break;
    case spPortState:
        DrawPanelImage(aCanvas, aRect, fPortOpen->ImageIndex());
        break;
    // An idle LED is drawn from the image list; a lit one draws nothing here and is given by the
    // panel icon that PortDataGrade sets.
    case spTxLed:
        if (fiDataLedTx == cImgTxIdle)
            DrawPanelImage(aCanvas, aRect, cImgTxIdle);
        break;
    case spRxLed:
        if (fiDataLedRx == cImgRxIdle)
            DrawPanelImage(aCanvas, aRect, cImgRxIdle);
        break;
    default:
        break;
    }
}

void TStatusPanelsController::SetHintText(const QString& aText)
{
    StatusBar->SetPanelText(spHint, aText);
}

void TStatusPanelsController::PortDataGrade(QObject*, EDataGrade aSignal)
{
    // Stopping before starting restarts the interval, so steady data keeps the LED lit until 80 ms
    // after the last signal; other grades change nothing.
    if (aSignal == edgRxData) {
        TimerDataLedRx->stop();
        fiDataLedRx = cImgRxLit;
        StatusBar->SetPanelIcon(spRxLed, IconList().Icon(cIconRx));
        TimerDataLedRx->start();
    } else if (aSignal == edgTxData) {
        TimerDataLedTx->stop();
        fiDataLedTx = cImgTxLit;
        StatusBar->SetPanelIcon(spTxLed, IconList().Icon(cIconTx));
        TimerDataLedTx->start();
    }
}

void TStatusPanelsController::TimerDataLedTimer(QObject* Sender)
{
    auto* timer = qobject_cast<QTimer*>(Sender);
    if (!timer)
        return;
    // The cleared icon and the idle index let StatusBarDrawPanel draw the idle image again.
    timer->stop();
    if (timer == TimerDataLedRx) {
        fiDataLedRx = cImgRxIdle;
        StatusBar->SetPanelIcon(spRxLed, QIcon());
    } else if (timer == TimerDataLedTx) {
        fiDataLedTx = cImgTxIdle;
        StatusBar->SetPanelIcon(spTxLed, QIcon());
    }
}

int TStatusPanelsController::UpdateScrollLockState(bool bActive)
{
    // Returns 1 or 0 for the key while the application is active, and -1, shown as "?", while it
    // is not.
    int result = -1;
    if (bActive) {
        fbScrlOn = KeyboardState().ScrollLockOn();
        result = fbScrlOn ? 1 : 0;
    } else {
        fbScrlOn = false;
    }
    const char* text = result == 1 ? "SCRL=ON" : result == 0 ? "SCRL=OFF" : "?";
    StatusBar->SetPanelText(spScrollLock, QString::fromLatin1(text));
    return result;
}

void TStatusPanelsController::ApplicationEvents1Activate()
{
    UpdateScrollLockState(true);
}

void TStatusPanelsController::ApplicationEvents1Deactivate()
{
    UpdateScrollLockState(false);
}

void TStatusPanelsController::PortStatusBarUpdate(const QString& S)
{
    // The port text panel is sized to its text plus one 'W' as a margin, and the hint panel then
    // gets what remains.
    StatusBar->SetPanelWidth(spPortText, GetTextWidth(S + QLatin1Char('W'), fMainWindow->font()));
    StatusBar->SetPanelText(spPortText, S);
    StatusBarResize();
}

void TStatusPanelsController::ShowRemoteControl(bool bShown, int aImageIndex)
{
    fiRemoteImageIndex = aImageIndex;
    // A width of 0 hides the panel; a shown panel is 20 pixels, scaled to the window's screen.
    StatusBar->Panels(spRemoteControl).Width =
        bShown ? ScaleByPpi(cRemoteControlWidth, ScreenInfo::PixelsPerInch(fMainWindow)) : 0;
    StatusBarResize();
}
