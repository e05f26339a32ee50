// The FTDI port kind in the program, on the stand-in driver library: chosen
// as a user chooses it, set up in its dialog, its traffic in the monitors,
// and an unplugged adapter.
#include "core/Settings.h"
#include "ports/formPortFtdi.h"
#include "shell/ActionsController.h"
#include "shell/PortLifecycleController.h"
#include "shell/StatusPanelsController.h"
#include "shell/ToolWindowRegistry.h"
#include "support/D2xxStandInScope.h"
#include "support/Pty.h"
#include "MainWindowFixture.h"
#include "views/RichEditEx.h"
#include "views/formMonitor.h"
#include "widgets/KivAction.h"
#include "widgets/KivStatusBar.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>

namespace {

// Without its start-up project, which would choose its own kind.
class TfrmMainWithoutProject : public TfrmMain {
protected:
    // The body is empty, so nothing is opened at start and the port kind stays as the test picks
    // it through its actions.
    void OpenCommandLineProject() override {}
};

class FtdiEndToEnd : public MainWindowProjectTest {
protected:
    // A member, so it is built before each test body and destroyed after it; the StandIn calls in
    // the tests work through it.
    TD2xxStandInScope fScope;
};

} // namespace

TEST_F(FtdiEndToEnd, ChosenSetUpUsedAndUnplugged)
{
    // The returned id is used later to inject bytes, take what was sent and unplug the device.
    const int device = StandInAddDevice(5, 0x04036001, 21, "FT1ABCDE", 8, "USB Serial Converter");
    TSetting::Instance().SetFtdiBaudrate(QStringLiteral("115200"));  // as every saved project holds it
    TSetting::Instance().SetFtdiOnOpening(QStringLiteral("SetDTR, SetRTS"));
    auto frm = Create<TfrmMainWithoutProject>();
    TActionsController& actions = frm->Actions();
    EXPECT_TRUE(actions.acPortFtdi->Enabled());
    EXPECT_EQ(actions.acPortFtdi->Caption(), "USB FTDI Device");
    frm->show();
    // Both monitors are shown so that received and sent traffic can be checked in text and in hex.
    for (TKivAction* show : {actions.acMonShowTextMonitor, actions.acMonShowHexMonitor})
        show->Execute();

    // The FTDI kind is chosen through its action, as a user would do it, and no box may appear.
    actions.acPortFtdi->Execute();
    auto* ftdi = qobject_cast<TfrmPortFtdi*>(frm->PortLifecycle().Port());
    ASSERT_TRUE(ftdi);
    EXPECT_EQ(fDialogs.Boxes.size(), 0);

    // The settings dialog: the device by (part of) its serial number, OK.
    StandInClearLog();
    // Clicking the properties button only returns once the dialog has closed. This timer runs
    // inside the dialog's event loop, checks every 10 ms until the dialog is visible, and then
    // drives it.
    QTimer okWhenShown;
    // With ftdi as the context object, the connection is dropped if the form is destroyed.
    QObject::connect(&okWhenShown, &QTimer::timeout, ftdi, [&] {
        if (!ftdi->isVisible())
            return;
        // The timer stops before the clicks, so the dialog is driven only once.
        okWhenShown.stop();
        ftdi->pcPages->setCurrentWidget(ftdi->tsDeviceConfig);
        QTest::mouseClick(ftdi->rbSelectBySerialNr, Qt::LeftButton);
        ftdi->tbSerialNr->setText("1ABC");
        QTest::mouseClick(ftdi->btOk, Qt::LeftButton);
        if (ftdi->isVisible())  // opening failed: the test fails, not hangs
            ftdi->reject();
    });
    okWhenShown.start(10);
    QTest::mouseClick(actions.ToolBar1->widgetForAction(actions.acPortProperties), Qt::LeftButton);
    // The port opens after OK, so the test processes events until its status is psOpen.
    ASSERT_TRUE(ProcessEventsUntil([&] { return ftdi->Status() == psOpen; }));
    // After OK, the field holds the full serial number of the device matched by the partial text.
    EXPECT_EQ(ftdi->tbSerialNr->text(), "FT1ABCDE");
    const std::string log = TD2xxStandInScope::CallLog();
    EXPECT_NE(log.find("FT_OpenEx 1\n"), std::string::npos) << log;
    // If either entry is missing, find returns npos, the largest size_t. A missing
    // FT_SetFlowControl or a missing DTR/RTS pair therefore both fail this less-than, as does the
    // wrong order.
    EXPECT_LT(log.find("FT_SetFlowControl"), log.find("FT_SetDtr\nFT_SetRts\n")) << log;
    // Panel 4 of the status bar names the open port, followed by the start of its baud rate.
    EXPECT_TRUE(frm->StatusPanels().StatusBar->Panel(4).Text.startsWith("USB0015:1ABC 115"));

    TfrmMonitor* text = frm->ToolWindows().Window<TfrmMonitor>(ToolWindowNames::TextMonitor);
    TfrmMonitor* hex = frm->ToolWindows().Window<TfrmMonitor>(ToolWindowNames::HexMonitor);
    // True only when each monitor shows the traffic in its own form: for example, "hello" in text
    // and "68 65 6C 6C 6F" in hex.
    const auto shows = [&](const QString& aText, const QString& aHex) {
        return text->RichEdit->PlainText().contains(aText) && hex->RichEdit->PlainText().contains(aHex);
    };
    StandInInject(device, "hello", 5);
    EXPECT_TRUE(ProcessEventsUntil([&] { return shows("hello", "68 65 6C 6C 6F"); }))
        << text->RichEdit->PlainText().toStdString();

    frm->PortLifecycle().SendToPort(nullptr, "ok");
    char sent[8] = {};
    // sent starts zero-filled, so after taking 2 bytes it is still a terminated string for
    // EXPECT_STREQ.
    EXPECT_EQ(StandInTakeSent(device, sent, sizeof sent), 2u);
    EXPECT_STREQ(sent, "ok");
    EXPECT_TRUE(ProcessEventsUntil([&] { return shows("ok", "6F 6B"); }));

    fDialogs.Clear();
    StandInUnplug(device);
    // The test waits for both the closed status and a box.
    ASSERT_TRUE(ProcessEventsUntil([&] { return ftdi->Status() == psClosed && !fDialogs.Boxes.isEmpty(); }));
    // Another 200 ms of events lets any second box appear, and the exact one-item list on the next
    // line would then fail.
    ProcessEventsUntil([] { return false; }, 200);
    ASSERT_EQ(fDialogs.MessageTexts(), QStringList {"USB FTDI device error 4!"});
    EXPECT_EQ(fDialogs.Boxes[0].Type, mtError);
    // Both monitors must mark the closing.
    EXPECT_TRUE(ProcessEventsUntil([&] { return shows("*** CLOSED", "*** CLOSED"); }));
}

// The settings dialog closes an open FTDI port before it shows, and again
// as it shows: the monitor marks the one change.
TEST_F(FtdiEndToEnd, TheSettingsDialogMarksOneClosing)
{
    StandInAddDevice(5, 0x04036001, 21, "FT1ABCDE", 8, "USB Serial Converter");
    TSetting::Instance().SetFtdiBaudrate(QStringLiteral("115200"));
    TSetting::Instance().SetFtdiPortSelectionType(efsSerialNr);
    // With the device already selected by serial number, acPortOpen can open it without the
    // dialog.
    TSetting::Instance().SetFtdiDeviceSerialNr(QStringLiteral("FT1ABCDE"));
    auto frm = Create<TfrmMainWithoutProject>();
    TActionsController& actions = frm->Actions();
    frm->show();
    actions.acMonShowTextMonitor->Execute();
    actions.acPortFtdi->Execute();
    auto* ftdi = qobject_cast<TfrmPortFtdi*>(frm->PortLifecycle().Port());
    ASSERT_TRUE(ftdi);
    QTest::mouseClick(actions.ToolBar1->widgetForAction(actions.acPortOpen), Qt::LeftButton);
    // No waiting is done here: the status must be psOpen as soon as the click returns.
    ASSERT_EQ(ftdi->Status(), psOpen);

    QTimer cancelWhenShown;
    // Like the OK driver in the test above, but it cancels. The stop keeps it from running twice,
    // and reject ends a dialog that Cancel did not close.
    QObject::connect(&cancelWhenShown, &QTimer::timeout, ftdi, [&] {
        if (!ftdi->isVisible())
            return;
        cancelWhenShown.stop();
        QTest::mouseClick(ftdi->btCancel, Qt::LeftButton);
        if (ftdi->isVisible())  // the test fails, not hangs
            ftdi->reject();
    });
    cancelWhenShown.start(10);
    QTest::mouseClick(actions.ToolBar1->widgetForAction(actions.acPortProperties), Qt::LeftButton);
    // Cancel leaves the port closed even though it was open before the dialog.
    EXPECT_EQ(ftdi->Status(), psClosed);

    TfrmMonitor* text = frm->ToolWindows().Window<TfrmMonitor>(ToolWindowNames::TextMonitor);
    ProcessEventsUntil([&] { return text->RichEdit->PlainText().contains("*** CLOSED"); });
    // The 200 ms wait gives any late marks time to arrive, so the counts below see everything.
    ProcessEventsUntil([] { return false; }, 200);  // nothing more comes
    // The closing before the dialog shows and the one as it shows together give exactly one CLOSED
    // after the one OPENED.
    EXPECT_EQ(text->RichEdit->PlainText().count("*** OPENED"), 1);
    EXPECT_EQ(text->RichEdit->PlainText().count("*** CLOSED"), 1);
}
