// The text monitor of the main window over a serial port on a
// pseudo-terminal: what arrives is logged as the monitor wrote it, and
// what the user types in terminal mode goes out on the line.
#include "core/Settings.h"
#include "ports/formPortSerial.h"
#include "shell/ActionsController.h"
#include "shell/MainWindowFixture.h"
#include "shell/PortLifecycleController.h"
#include "shell/ProjectController.h"
#include "support/Pty.h"
#include "views/RichEditEx.h"
#include "views/formMonitor.h"
#include "widgets/KivAction.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr int kCom = 49;

class MonitorLogEndToEnd : public MainWindowProjectTest {
protected:
    QString SerialProject()
    {
        TSetting& setting = TSetting::Instance();
        setting.SetInterfaceType(QStringLiteral("RS232"));
        setting.SetComPort(kCom);
        setting.SetCmdDataChunkSourceByteCount(10);
        const QString project = fDir.File(QStringLiteral("log.zpf"));
        EXPECT_TRUE(setting.Save(project));
        TSetting::InstanceRelease();
        return project;
    }
};

} // namespace

TEST_F(MonitorLogEndToEnd, AMegabyteFromThePtyIsLoggedAndTypedKeysGoOut)
{
    TPty pty;
    ASSERT_TRUE(pty.Valid());
    TSerialDeviceOption option(kCom, pty.SlavePath());
    const QString project = SerialProject();
    auto frm = Create();
    frm->Project().SetCommandLine({project, QStringLiteral("+OpenPort")});
    ASSERT_TRUE(ProcessEventsUntil([&] { return frm->PortLifecycle().Port() != nullptr; }));
    ASSERT_EQ(frm->PortLifecycle().Port()->Status(), 1);
    frm->show();
    auto* monitor = frm->ToolWindows().Window<TfrmMonitor>(ToolWindowNames::TextMonitor);
    ASSERT_NE(monitor, nullptr);
    if (!monitor->Visible())
        frm->Actions().acMonShowTextMonitor->trigger();
    ASSERT_TRUE(monitor->Visible());
    monitor->acMonLogging->trigger();
    ASSERT_TRUE(monitor->acMonLogging->Checked());

    // Printable bytes and 0x80..0x9F, no line breaks: the text monitor
    // writes each as its own character.
    QByteArray data;
    data.reserve(1 << 20);
    for (int i = 0; data.size() < (1 << 20); ++i)
        data += char(0x20 + i % 0xE0);
    // In pieces the line takes while the program reads.
    for (qsizetype at = 0; at < data.size(); at += 1024) {
        pty.Write(data.mid(at, 1024));
        QCoreApplication::processEvents();
    }
    const QString logName = fDir.File(QStringLiteral("Trovik_Text_Monitor.log"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return QFileInfo(logName).size() >= data.size(); }, 20000));
    const QByteArray log = fDir.Read(QStringLiteral("Trovik_Text_Monitor.log"));
    EXPECT_EQ(log.size(), data.size());
    EXPECT_TRUE(log == data) << "the log differs from what came in";

    // Terminal mode: typed characters go to the line, Enter as CR.
    monitor->acTxMode->trigger();
    frm->activateWindow();
    monitor->RichEdit->setFocus();
    QTest::keyClicks(monitor->RichEdit, QStringLiteral("AT"));
    QTest::keyClick(monitor->RichEdit, Qt::Key_Return);
    QByteArray out;
    ProcessEventsUntil([&] {
        out += pty.Read(3 - int(out.size()), 10);
        return out.size() >= 3;
    });
    EXPECT_EQ(out, QByteArray("AT\r"));
}
