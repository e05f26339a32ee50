// The value monitor in the main window: made at start and joined as the
// interpreter's partner, shown centred by its action, fed by values that
// arrive on a serial port on a pseudo-terminal, and a project whose fixed
// lines hold a bad one, or whose window fails to load, still opens.
#include "core/Exceptions.h"
#include "core/Settings.h"
#include "ports/formPortSerial.h"
#include "shell/ActionsController.h"
#include "shell/MainWindowFixture.h"
#include "shell/PortLifecycleController.h"
#include "shell/ProjectController.h"
#include "support/Pty.h"
#include "views/formValueMonitor.h"
#include "widgets/KivAction.h"

#include <QCoreApplication>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

// The COM number written into every project here. Each test maps it to its pseudo-terminal through
// TSerialDeviceOption.
constexpr int kCom = 48;

class ValueMonitorInMainWindow : public MainWindowProjectTest {
protected:
    // A serial project on COM kCom whose received byte 0x02 starts aTerms;
    // bRxTx: sent bytes take the received bytes' texts.
    QString SerialProject(const QString& aTerms, const QString& aFixLines, bool bRxTx = false)
    {
        // Entry 0 holds the assignment kind and entries 1 to 256 hold one per byte value, so byte
        // b sits at index 1 + b; for example, 0x02 is at index 3. The entries are saved joined by
        // CRLF.
        QStringList assignments(257);
        assignments[0] = QStringLiteral("RxText");
        assignments[1 + 0x02] = aTerms;
        TSetting& setting = TSetting::Instance();
        setting.SetByteAssigments(assignments.join(QStringLiteral("\r\n")));
        setting.SetByteAssignmentRxTx(bRxTx);
        setting.SetInterfaceType(QStringLiteral("RS232"));
        setting.SetComPort(kCom);
        setting.SetValMonFixLines(aFixLines);
        const QString project = fDir.File(QStringLiteral("values.zpf"));
        setting.SetCmdDataChunkSourceByteCount(10);  // as every saved project holds it
        EXPECT_TRUE(setting.Save(project));
        // The singleton is released after saving, so the main window created afterwards starts
        // from a fresh settings instance instead of these in-memory values.
        TSetting::InstanceRelease();
        return project;
    }
};

// The value monitor exists from the start but is hidden, and is joined as partner. Its action
// shows it floating and placed. Centring means x = main x + (main width − monitor width) / 2: a
// main window at x 100 with width 800 and a monitor of width 300 gives 350.
TEST_F(ValueMonitorInMainWindow, JoinsAtStartIsShownCentredAndLeavesWhenItGoes)
{
    auto frm = Create();
    QCoreApplication::processEvents();
    auto* monitor = frm->ToolWindows().Window<TfrmValueMonitor>(ToolWindowNames::ValueMonitor);
    ASSERT_NE(monitor, nullptr);
    EXPECT_TRUE(monitor->isHidden());
    EXPECT_TRUE(frm->Partners().ValueMonitor.Joined());

    frm->show();
    frm->Actions().acMonShowValueMonitor->trigger();
    EXPECT_TRUE(monitor->Visible());
    EXPECT_TRUE(monitor->isFloating());
    EXPECT_EQ(monitor->Tag, dtPlaced);
    EXPECT_EQ(monitor->x(), frm->x() + (frm->width() - monitor->width()) / 2);
    EXPECT_EQ(monitor->y(), frm->y() + (frm->height() - monitor->height()) / 2);

    // Destroying the window is enough to end the partnership; nothing else is called.
    delete monitor;
    EXPECT_FALSE(frm->Partners().ValueMonitor.Joined());
}

// "%t%s%2u": a 0-terminated label, then its value.
TEST_F(ValueMonitorInMainWindow, ValuesArrivingOnAPseudoTerminalBecomeRows)
{
    TPty pty;
    ASSERT_TRUE(pty.Valid());
    // Maps COM kCom to the pseudo-terminal's slave device for as long as option lives.
    TSerialDeviceOption option(kCom, pty.SlavePath());
    // The fixed line gives the monitor its single row, "Hidden", before any data arrives.
    const QString project = SerialProject(QStringLiteral("%t%s%2u"), QStringLiteral("TNumValueRow;Hidden;0;\r\n"));

    auto frm = Create();
    // "+OpenPort" opens the port once the project is loaded, which happens only as events run, so
    // the test polls until a port exists.
    frm->Project().SetCommandLine({project, QStringLiteral("+OpenPort")});
    ASSERT_TRUE(ProcessEventsUntil([&] { return frm->PortLifecycle().Port() != nullptr; }));
    ASSERT_EQ(frm->PortLifecycle().Port()->Status(), 1);
    frm->show();
    frm->Actions().acMonShowValueMonitor->trigger();
    auto* monitor = frm->ToolWindows().Window<TfrmValueMonitor>(ToolWindowNames::ValueMonitor);
    const auto cell = [&](int aRow, int aCol) { return monitor->ValueModel->index(aRow, aCol).data().toString(); };
    ASSERT_EQ(monitor->ValueModel->rowCount(), 1);

    // The explicit lengths 8 and 10 are needed because the literals hold NUL bytes, which would
    // otherwise end each QByteArray at the first one. Each record is 0x02, a NUL-ended label and
    // two value bytes, high byte first: 0x00 0x7B is 123 and 0x01 0x00 is 256.
    pty.Write(QByteArray("\x02Temp\0\x00\x7B", 8) + QByteArray("\x02Hidden\0\x01\x00", 10));
    // The new label "Temp" becomes row 1, while the fixed row "Hidden" keeps row 0 and receives
    // its value there.
    ASSERT_TRUE(ProcessEventsUntil([&] { return monitor->ValueModel->rowCount() == 2 && cell(1, vcCount) == "1"; }));
    EXPECT_EQ(cell(1, vcLabel), "Temp");
    EXPECT_EQ(cell(1, vcUnsigned), "123");
    EXPECT_EQ(cell(0, vcLabel), "Hidden");
    ASSERT_TRUE(ProcessEventsUntil([&] { return cell(0, vcSigned) == "256"; }));

    // The same label updates its existing row, so the count becomes 2. The hex column shows both
    // bytes as four digits, "007C".
    pty.Write(QByteArray("\x02Temp\0\x00\x7C", 8));
    ASSERT_TRUE(ProcessEventsUntil([&] { return cell(1, vcCount) == "2"; }));
    EXPECT_EQ(cell(1, vcHex), "007C");
    EXPECT_TRUE(fDialogs.Boxes.isEmpty());
}

// A fixed line whose value is "x" is dropped and only "Temp" becomes a row. The port, the Rx/Tx
// assignment action and the unmodified settings show that the rest of the project still loads.
// Exactly one box names the bad line.
TEST_F(ValueMonitorInMainWindow, ABadFixedLineIsReportedOnceAndTheProjectOpensOn)
{
    const QString project =
        SerialProject(QStringLiteral("%t%s%2u"), QStringLiteral("TNumValueRow;Temp;1;\r\nTNumValueRow;Bad;x;\r\n"), true);
    auto frm = Create();
    QCoreApplication::processEvents();
    // Boxes from the start are cleared, so only those caused by OpenProject are counted.
    fDialogs.Clear();

    ASSERT_TRUE(frm->Project().OpenProject(project));
    auto* monitor = frm->ToolWindows().Window<TfrmValueMonitor>(ToolWindowNames::ValueMonitor);
    EXPECT_EQ(monitor->ValueRows().Count(), 1);
    EXPECT_TRUE(qobject_cast<TfrmPortSerial*>(frm->PortLifecycle().Port()));
    EXPECT_TRUE(frm->Actions().acPortByteAssignmentTxRx->Checked());
    EXPECT_FALSE(TSetting::Instance().Modified());
    // The report is checked only after events have run, and exactly one box must be there.
    QCoreApplication::processEvents();
    ASSERT_EQ(fDialogs.Boxes.size(), 1);
    EXPECT_TRUE(fDialogs.Boxes[0].Text.contains(QStringLiteral("TNumValueRow;Bad;x;")));
}

// Any window that fails to load: its box, and the rest of the project.
TEST_F(ValueMonitorInMainWindow, AWindowThatFailsToLoadLeavesTheRestOfTheProjectOpening)
{
    // A docking window whose LoadSettings always throws.
    struct TFailing : TDockingFormBase {
        using TDockingFormBase::TDockingFormBase;
        void LoadSettings() override { throw Exception(QStringLiteral("cannot load")); }
    };
    const QString project = SerialProject(QStringLiteral("%t%s%2u"), QStringLiteral("TStrValueRow;Name;0;\r\n"), true);
    auto frm = Create();
    QCoreApplication::processEvents();
    // Puts the throwing window in the Diagram slot, so opening the project reaches the throw.
    frm->ToolWindows().Replace(ToolWindowNames::Diagram, new TFailing(frm.get(), ToolWindowNames::Diagram));
    fDialogs.Clear();

    ASSERT_TRUE(frm->Project().OpenProject(project));
    // The exception's text is the only message; the value monitor, the port and the actions below
    // still load from the project.
    EXPECT_EQ(fDialogs.MessageTexts(), QStringList{"cannot load"});
    auto* monitor = frm->ToolWindows().Window<TfrmValueMonitor>(ToolWindowNames::ValueMonitor);
    EXPECT_EQ(monitor->ValueRows().Count(), 1);
    EXPECT_TRUE(qobject_cast<TfrmPortSerial*>(frm->PortLifecycle().Port()));
    EXPECT_TRUE(frm->Actions().acPortByteAssignmentTxRx->Checked());
    EXPECT_FALSE(TSetting::Instance().Modified());
}

} // namespace
