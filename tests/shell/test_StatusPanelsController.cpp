// The status bar: panel widths, the hint, the activity lights and the
// Scroll Lock panel.
#include "MainWindowFixture.h"

#include "platform/KeyboardState.h"
#include "platform/ScreenInfo.h"
#include "shell/ActionsController.h"
#include "shell/StatusPanelsController.h"
#include "widgets/ImageList.h"
#include "widgets/KivAction.h"
#include "widgets/KivStatusBar.h"

#include <QApplication>
#include <QStatusTipEvent>
#include <QTest>
#include <QTimer>
#include <QToolBar>

namespace {

class StatusPanels : public MainWindowTest {};

} // namespace

TEST_F(StatusPanels, StatusPanelsScaleWithTheResolutionAndPanelZeroTakesTheRest)
{
    // The 144-ppi widths are 1.5 times those at 96, rounded half up: 15 becomes 22.5, shown as 23.
    struct {
        int Ppi;
        int Widths[8];
    } const cases[] = {
        {96, {500, 70, 20, 20, 50, 20, 20, 15}},
        {144, {750, 105, 30, 30, 75, 30, 30, 23}},
    };
    for (const auto& c : cases) {
        // Each case builds its own window while the override is in force, so the widths are taken
        // at that resolution.
        TPpiOverride ppi(c.Ppi);
        auto frm = Create();
        ASSERT_EQ(frm->StatusPanels().StatusBar->PanelCount(), 8);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(frm->StatusPanels().StatusBar->Panel(i).Width, c.Widths[i]) << c.Ppi << " panel " << i;

        frm->show();
        frm->resize(1200, 700);
        QApplication::processEvents();
        // At 96 ppi panels 1 to 7 sum to 215, so panel 0 gets the bar's width less 215.
        int others = 0;
        for (int i = 1; i < 8; ++i)
            others += frm->StatusPanels().StatusBar->Panel(i).Width;
        EXPECT_EQ(frm->StatusPanels().StatusBar->Panel(0).Width, frm->StatusPanels().StatusBar->width() - others)
            << c.Ppi;
        // Resizing leaves the fixed panels at their scaled widths.
        EXPECT_EQ(frm->StatusPanels().StatusBar->Panel(1).Width, c.Widths[1]);
    }
}

TEST_F(StatusPanels, ActivityLightsLightOnDataAndGoIdle80msAfterTheLast)
{
    auto frm = Create();
    // Rx data lights panel 6 only; Tx stays idle and panel 5 has no icon.
    frm->StatusPanels().PortDataGrade(nullptr, edgRxData);
    EXPECT_EQ(frm->StatusPanels().DataLedRx(), cImgRxLit);
    EXPECT_FALSE(frm->StatusPanels().StatusBar->Panel(6).Icon.isNull());
    EXPECT_EQ(frm->StatusPanels().DataLedTx(), cImgTxIdle);
    EXPECT_TRUE(frm->StatusPanels().StatusBar->Panel(5).Icon.isNull());

    // Data every 40 ms keeps the light on.
    for (int i = 0; i < 5; ++i) {
        // Data every 40 ms comes before the 80 ms idle delay can pass, so the light stays lit; the
        // 200 ms wait afterwards is well past it.
        QTest::qWait(40);
        frm->StatusPanels().PortDataGrade(nullptr, edgRxData);
        EXPECT_EQ(frm->StatusPanels().DataLedRx(), cImgRxLit);
    }
    QTest::qWait(200);
    EXPECT_EQ(frm->StatusPanels().DataLedRx(), cImgRxIdle);
    EXPECT_TRUE(frm->StatusPanels().StatusBar->Panel(6).Icon.isNull());

    frm->StatusPanels().PortDataGrade(nullptr, edgTxData);
    EXPECT_EQ(frm->StatusPanels().DataLedTx(), cImgTxLit);
    EXPECT_FALSE(frm->StatusPanels().StatusBar->Panel(5).Icon.isNull());
    // Comment and none grades light neither light and do not relight Rx.
    frm->StatusPanels().PortDataGrade(nullptr, edgComment);
    frm->StatusPanels().PortDataGrade(nullptr, edgNone);
    EXPECT_EQ(frm->StatusPanels().DataLedRx(), cImgRxIdle);
    EXPECT_TRUE(QTest::qWaitFor([&] { return frm->StatusPanels().DataLedTx() == cImgTxIdle; }, 1000));
    // Once Tx goes idle its timer has stopped.
    EXPECT_FALSE(frm->StatusPanels().TimerDataLedTx->isActive());
}

TEST_F(StatusPanels, ScrollLockPanelFollowsKeyboardAndActivation)
{
    // While the application is inactive the panel shows "?" and the result is -1, whatever the key
    // state; ScrlOn is true only for result 1.
    struct {
        bool Active;
        bool ScrollLock;
        int Result;
        const char* Text;
    } const cases[] = {
        {true, true, 1, "SCRL=ON"},
        {true, false, 0, "SCRL=OFF"},
        {false, true, -1, "?"},
        {false, false, -1, "?"},
    };
    TFakeKeyboardState keyboard;
    auto frm = Create();
    for (const auto& c : cases) {
        keyboard.ScrollLock = c.ScrollLock;
        if (c.Active)
            frm->StatusPanels().ApplicationEvents1Activate();
        else
            frm->StatusPanels().ApplicationEvents1Deactivate();
        EXPECT_EQ(frm->StatusPanels().StatusBar->Panel(1).Text, QString::fromLatin1(c.Text));
        EXPECT_EQ(frm->StatusPanels().ScrlOn(), c.Result == 1);
        EXPECT_EQ(frm->StatusPanels().UpdateScrollLockState(c.Active), c.Result);
    }
}

TEST_F(StatusPanels, StatusTextOfAHintGoesToPanelZero)
{
    auto frm = Create();
    QStatusTipEvent tip(frm->Actions().acFileOpen->statusTip());
    // Sent to the toolbar, the tip reaches the main window and lands in panel 0.
    QApplication::sendEvent(frm->Actions().ToolBar1, &tip);
    EXPECT_EQ(frm->StatusPanels().StatusBar->Panel(0).Text, QStringLiteral("Open project file"));
}
