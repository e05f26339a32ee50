#pragma once
// The main window's status bar: the hint, the Scroll Lock state, the
// remote control's and the port's images, the port description and the two
// activity lights with their timers.
#include "core/DataGrades.h"

#include <QObject>
#include <QString>

class QMainWindow;
class QPainter;
class QRect;
class QTimer;
class TKivAction;
class TKivStatusBar;

// The status bar's panels, left to right.
enum EStatusPanel {
    spHint,           // the long part of the current hint
    spScrollLock,     // "SCRL=ON", "SCRL=OFF" or "?"
    spRemoteControl,  // the remote control's image; 0 wide without a device
    spPortState,      // the image of acPortOpen
    spPortText,       // the port description, fitted to it
    spTxLed,
    spRxLed,
    spEmpty,
    cStatusPanelCount
};

class TStatusPanelsController : public QObject {
    Q_OBJECT

public:
    // Puts the status bar into aMainWindow; panel spPortState shows the
    // image of aPortOpen.
    TStatusPanelsController(QMainWindow* aMainWindow, const TKivAction* aPortOpen);
    ~TStatusPanelsController() override;

    // Status panel widths at 96 pixels per inch.
    static constexpr int cPanelWidths[cStatusPanelCount] = {500, 70, 20, 20, 50, 20, 20, 15};

    TKivStatusBar* StatusBar = nullptr;
    QTimer* TimerDataLedRx = nullptr;
    QTimer* TimerDataLedTx = nullptr;

    // Scroll Lock is on while the application is active.
    bool ScrlOn() const { return fbScrlOn; }
    // The activity lights: cImgTxIdle/cImgTxLit, cImgRxIdle/cImgRxLit.
    int DataLedTx() const { return fiDataLedTx; }
    int DataLedRx() const { return fiDataLedRx; }
    int RemoteImageIndex() const { return fiRemoteImageIndex; }

    // Panel widths for the main window's pixels per inch (set at 96).
    void ScaleToPpi(int aPpi);
    void StatusBarResize();
    void StatusBarDrawPanel(QPainter& aCanvas, int aPanel, const QRect& aRect);
    void SetHintText(const QString& aText);
    // 1 on, 0 off, -1 inactive.
    int UpdateScrollLockState(bool bActive);
    void ApplicationEvents1Activate();
    void ApplicationEvents1Deactivate();
    // The port form's FOnDataGrade: lights the activity light of the grade.
    void PortDataGrade(QObject* Sender, EDataGrade aSignal);
    void TimerDataLedTimer(QObject* Sender);
    // The port form's FOnStatusBarUpdate: the port description, fitted.
    void PortStatusBarUpdate(const QString& S);
    // The remote control's panel: shown with aImageIndex, or 0 wide.
    void ShowRemoteControl(bool bShown, int aImageIndex);
    void Update();

private:
    void DrawPanelText(QPainter& aCanvas, const QRect& aRect, const QString& aText, bool bCentred);
    void DrawPanelImage(QPainter& aCanvas, const QRect& aRect, int aImageIndex);

    QMainWindow* fMainWindow;
    const TKivAction* fPortOpen;
    bool fbScrlOn = false;
    int fiDataLedTx;
    int fiDataLedRx;
    int fiRemoteImageIndex;
};
