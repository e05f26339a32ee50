// The commander's sequences and automatic responses in the main window:
// frames from a serial port on a pseudo-terminal answered by a labelled
// command, and sequences stopped by the port's closing.
#include "MainWindowFixture.h"

#include "commands/CmdTreeView.h"
#include "commands/formCommander.h"
#include "core/Settings.h"
#include "decode/test_DataFrameFixture.h"
#include "ports/formPort.h"
#include "shell/ActionsController.h"
#include "shell/PortLifecycleController.h"
#include "shell/ProjectController.h"
#include "support/Pty.h"
#include "views/formFrameMonitor.h"
#include "widgets/KivAction.h"

#include <QElapsedTimer>
#include <QTest>

namespace {

class SequencesInMainWindow : public MainWindowProjectTest {
protected:
    static constexpr int kCom = 47;

    // A serial project on the pty, opened at start.
    void OpenProject(const QString& aCmdDefinition, const QStringList& aFrameDefinition = {})
    {
        fOption = std::make_unique<TSerialDeviceOption>(kCom, fPty.SlavePath());
        TSetting& s = TSetting::Instance();
        s.SetInterfaceType(QStringLiteral("RS232"));
        s.SetComPort(kCom);
        s.SetCmdDataChunkSourceByteCount(10);
        s.SetCmdDefinition(aCmdDefinition);
        if (!aFrameDefinition.isEmpty())
            s.SetFrameMonConfig(aFrameDefinition.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
        const QString project = fDir.File(QStringLiteral("seq.zpf"));
        ASSERT_TRUE(s.Save(project));
        TSetting::InstanceRelease();
        Frm = Create();
        Frm->Project().SetCommandLine({project, QStringLiteral("+OpenPort")});
        ASSERT_TRUE(ProcessEventsUntil(
            [&] { return Frm->PortLifecycle().Port() && Frm->PortLifecycle().Port()->Status() == 1; }));
        Commander = Frm->ToolWindows().Window<TfrmCommander>(ToolWindowNames::Commander);
        ASSERT_NE(Commander, nullptr);
    }
    QByteArray Received(int aCount)
    {
        QByteArray bytes;
        ProcessEventsUntil([&] { return (bytes += fPty.Read(aCount - int(bytes.size()), 0)).size() >= aCount; });
        return bytes;
    }
    void TearDown() override
    {
        Frm.reset();
        fOption.reset();
        MainWindowProjectTest::TearDown();
    }

    TPty fPty;
    // In the user options, which SetUp clears.
    std::unique_ptr<TSerialDeviceOption> fOption;
    std::unique_ptr<TfrmMain> Frm;
    TfrmCommander* Commander = nullptr;
};

} // namespace

// The frame monitor gets data only while it is shown.
TEST_F(SequencesInMainWindow, AReceivedFrameIsAnsweredByTheCommandItsFieldNames)
{
    ASSERT_TRUE(fPty.Valid());
    OpenProject("Send(\"5A\"; \"pong\"; Text; \"\";)\r\nSend(\"Def\"; \"dflt\"; Text; \"\";)\r\n",
                WorkedExample({}, {"AutoResponder(Payload, Def, 40)"}));
    Frm->show();
    Frm->Actions().acFrameMonShow->trigger();
    auto* monitor = Frm->ToolWindows().Window<TfrmFrameMonitor>(ToolWindowNames::FrameMonitor);
    ASSERT_TRUE(monitor->Visible());

    QElapsedTimer clock;
    clock.start();
    fPty.Write(QByteArray("\xFF\x02\x01\x5A\xA2", 5));
    EXPECT_EQ(Received(4), "pong");
    EXPECT_GE(clock.elapsed(), 40);
    // A value that names no command: the default.
    fPty.Write(QByteArray("\xFF\x02\x03\x41\x42\x43\x34", 7));
    EXPECT_EQ(Received(4), "dflt");
    EXPECT_EQ(fDialogs.MessageTexts(), QStringList());
}

TEST_F(SequencesInMainWindow, ASequenceRunsToThePortAndStopsWhenThePortCloses)
{
    ASSERT_TRUE(fPty.Valid());
    OpenProject("Group(\"G\"; -1; 10; 10; 0;)\r\n{\r\nSend(\"a\"; \"a\"; Text; \"\";)\r\n"
                "Send(\"b\"; \"b\"; Text; \"\";)\r\n}\r\n");
    Frm->show();
    Frm->Actions().acCmdShow->Execute();
    Commander->StartSequence(Commander->Tree().Root()->Child(0), false);
    EXPECT_EQ(Received(6), "ababab");

    // Closed by its action: the sequence stops before the macros run.
    Frm->PortLifecycle().acPortOpenExecute(nullptr);
    EXPECT_FALSE(Commander->SequenceRunning());
    EXPECT_TRUE(Commander->plTree->isEnabled());

    // Esc in the main window stops it; with none running, Esc goes on.
    Commander->StartSequence(Commander->Tree().Root()->Child(0), true);
    ASSERT_TRUE(Commander->SequenceRunning());
    Frm->activateWindow();
    QTest::keyClick(Frm.get(), Qt::Key_Escape);
    EXPECT_FALSE(Commander->SequenceRunning());
    EXPECT_TRUE(Commander->plTree->isEnabled());

    // Closing the window without a port form still stops it.
    Commander->StartSequence(Commander->Tree().Root()->Child(0), true);
    ASSERT_TRUE(Commander->SequenceRunning());
    Frm->PortLifecycle().FreePortForm();
    Frm->PortLifecycle().StopSequenceAndClosePort();
    EXPECT_FALSE(Commander->SequenceRunning());
}
