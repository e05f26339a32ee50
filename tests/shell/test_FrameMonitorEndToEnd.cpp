// The frame monitor in the main window: made at start, shown by its action,
// fed by the distribution while it is open, loaded and saved with the
// project, and frames from a serial port on a pseudo-terminal as rows.
#include "core/PortDataItems.h"
#include "core/Settings.h"
#include "decode/test_DataFrameFixture.h"
#include "platform/ScreenInfo.h"
#include "ports/formPortSerial.h"
#include "shell/ActionsController.h"
#include "shell/DataDistribution.h"
#include "shell/MainWindowFixture.h"
#include "shell/PortLifecycleController.h"
#include "shell/ProjectController.h"
#include "support/Pty.h"
#include "views/formFrameMonitor.h"
#include "widgets/KivAction.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

// The worked example as a project stores it.
QString StoredExample()
{
    return WorkedExample().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QByteArray Received(const QByteArray& aBytes, EPortItemTag aTag = pitReceived)
{
    QByteArray items;
    for (const char c : aBytes)
        PortDataItems::AppendItem(items, aTag, quint8(c));
    return items;
}

const QByteArray cFrame("\xFF\x02\x03\x41\x42\x43\x34", 7);

class FrameMonitorInMainWindow : public MainWindowProjectTest {};

TEST_F(FrameMonitorInMainWindow, ShownByItsActionFedWhileOpenAndKeptWithTheProject)
{
    const QString project = fDir.File(QStringLiteral("frames.zpf"));
    TSetting::Instance().SetFrameMonConfig(StoredExample());
    TSetting::Instance().SetFrameMonColWidths(QStringLiteral("00100"));
    TSetting::Instance().SetCmdDataChunkSourceByteCount(10);  // as every saved project holds it
    ASSERT_TRUE(TSetting::Instance().Save(project));
    TSetting::InstanceRelease();

    const TPpiOverride ppi(96);
    auto frm = Create();
    // The start-up project first.
    QCoreApplication::processEvents();
    TfrmFrameMonitor* monitor = frm->ToolWindows().Window<TfrmFrameMonitor>(ToolWindowNames::FrameMonitor);
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(frm->DockLayout().ToolWindow(QStringLiteral("frmFrameMonitor")), monitor);
    EXPECT_EQ(monitor->Caption(), "Frame Monitor");
    EXPECT_TRUE(monitor->isHidden());
    ASSERT_TRUE(frm->Project().OpenProject(project));
    EXPECT_TRUE(monitor->Defined());
    EXPECT_EQ(monitor->Grid->columnWidth(0), 100);

    // Hidden, it gets nothing; open, every pass.
    frm->show();
    frm->Distribution().Distribute(Received(cFrame));
    EXPECT_EQ(monitor->Model->rowCount(), 0);
    frm->Actions().acFrameMonShow->trigger();
    EXPECT_TRUE(monitor->Visible());
    EXPECT_TRUE(monitor->isFloating());
    EXPECT_EQ(monitor->Tag, dtPlaced);
    frm->Distribution().Distribute(Received(cFrame) + Received(cFrame, pitSent));
    EXPECT_EQ(monitor->Model->rowCount(), 2);

    // Its menu entries act on it.
    frm->Actions().mnuFrame->actions().at(2)->trigger();
    EXPECT_EQ(monitor->Model->rowCount(), 0);

    // The save question counts its column widths while it is open.
    EXPECT_FALSE(TSetting::Instance().Modified());
    monitor->Grid->setColumnWidth(0, 120);
    fDialogs.AnswerMessage(mrNo);
    EXPECT_TRUE(frm->Project().QuerySaveChanges());
    EXPECT_EQ(fDialogs.MessageTexts(), QStringList{"Save changes?"});
    EXPECT_EQ(TSetting::Instance().FrameMonColWidths().left(5), "00120");

    // "Load Configuration..." asks for a file and stores what it applied.
    const QString config = fDir.Write(QStringLiteral("short.zfc"),
                                      "FrameField.Junk(J, 16)\r\nFormat(J, Hex)\r\nFrameField.Static(S, 1)\r\n"
                                      "Value=AA\r\nFormat(S, Hex)\r\n");
    TSetting::Instance().SetModified(false);
    fDialogs.Clear();
    fDialogs.AnswerFile(config);
    frm->Actions().acFrameMonLoadConfig->trigger();
    ASSERT_EQ(fDialogs.Boxes.size(), 1);
    EXPECT_EQ(fDialogs.Boxes[0].FileOptions.Title, "Load frame configuration");
    EXPECT_EQ(monitor->Model->columnCount(), 3);
    EXPECT_TRUE(TSetting::Instance().FrameMonConfig().startsWith("FrameField.Junk(J, 16)\r\n"));
    EXPECT_TRUE(TSetting::Instance().Modified());
}

// A project with the worked example and a serial port on a pseudo-terminal,
// started with "+OpenPort": frames written by the peer and frames sent
// become rows.
TEST_F(FrameMonitorInMainWindow, FramesFromASerialPortOnAPseudoTerminalBecomeRows)
{
    constexpr int kCom = 47;
    TPty pty;
    ASSERT_TRUE(pty.Valid());
    TSerialDeviceOption option(kCom, pty.SlavePath());
    const QString project = fDir.File(QStringLiteral("serial.zpf"));
    TSetting::Instance().SetInterfaceType(QStringLiteral("RS232"));
    TSetting::Instance().SetComPort(kCom);
    TSetting::Instance().SetFrameMonConfig(StoredExample());
    TSetting::Instance().SetCmdDataChunkSourceByteCount(10);  // as every saved project holds it
    ASSERT_TRUE(TSetting::Instance().Save(project));
    TSetting::InstanceRelease();

    auto frm = Create();
    frm->Project().SetCommandLine({project, QStringLiteral("+OpenPort")});
    ASSERT_TRUE(ProcessEventsUntil([&] { return frm->PortLifecycle().Port() != nullptr; }));
    ASSERT_TRUE(qobject_cast<TfrmPortSerial*>(frm->PortLifecycle().Port()));
    ASSERT_EQ(frm->PortLifecycle().Port()->Status(), 1);
    frm->show();
    frm->Actions().acFrameMonShow->trigger();
    TfrmFrameMonitor* monitor = frm->ToolWindows().Window<TfrmFrameMonitor>(ToolWindowNames::FrameMonitor);
    const auto rows = [&] { return monitor->Model->rowCount(); };
    const auto cell = [&](int aRow, int aCol) { return monitor->Model->index(aRow, aCol).data().toString(); };

    // Junk, a frame split over two writes, and a second frame.
    pty.Write(QByteArray("\x00\xFF\x02\x03\x41", 5));
    ASSERT_TRUE(ProcessEventsUntil([&] { return monitor->tbRxBuffer->toPlainText() == "00 FF 02 03 41 "; }))
        << monitor->tbRxBuffer->toPlainText().toStdString();
    pty.Write(QByteArray("\x42\x43\x34", 3) + QByteArray("\xFF\x02\x01\x5A\xA2", 5));
    ASSERT_TRUE(ProcessEventsUntil([&] { return rows() == 2; }));
    EXPECT_EQ(cell(0, 1), "00 FF");
    EXPECT_EQ(cell(0, 5), "41 42 43");
    EXPECT_EQ(cell(1, 5), "5A");
    EXPECT_TRUE(cell(1, 0).startsWith("> "));
    EXPECT_EQ(monitor->tbRxBuffer->toPlainText(), "");

    // A frame sent to the device is listed as sent.
    frm->PortLifecycle().SendToPort(nullptr, cFrame);
    QByteArray sent;
    ProcessEventsUntil([&] { return (sent += pty.Read(cFrame.size(), 0)).size() >= cFrame.size(); });
    EXPECT_EQ(sent, cFrame);
    ASSERT_TRUE(ProcessEventsUntil([&] { return rows() == 3; }));
    EXPECT_TRUE(cell(2, 0).startsWith("< "));
    EXPECT_EQ(cell(2, 5), "41 42 43");
    EXPECT_TRUE(fDialogs.Boxes.isEmpty());
}

} // namespace
