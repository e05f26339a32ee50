// The commander in the main window: rows typed and sent to a serial port on
// a pseudo-terminal, the function keys before the main window's actions,
// and the rows kept in the project.
#include "MainWindowFixture.h"

#include "commands/formCommander.h"
#include "core/RegIO.h"
#include "core/Settings.h"
#include "ports/formPort.h"
#include "shell/ActionsController.h"
#include "shell/PortLifecycleController.h"
#include "shell/ProjectController.h"
#include "support/Pty.h"
#include "views/RichEditEx.h"
#include "views/formMonitor.h"
#include "widgets/KivAction.h"
#include "widgets/KivEditCsc.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

namespace {

class CommanderInMainWindow : public MainWindowTest {
protected:
    void TearDown() override
    {
        Frm.reset();
        TSetting::InstanceRelease();
        MainWindowTest::TearDown();
    }

    // What the peer on the pty received within a while.
    QByteArray Received(TPty& aPty, int aCount)
    {
        QByteArray bytes;
        ProcessEventsUntil([&] { return (bytes += aPty.Read(aCount - int(bytes.size()), 0)).size() >= aCount; });
        return bytes;
    }
    bool HexMonitorShows(const QString& aHex)
    {
        return ProcessEventsUntil(
            [&] { return Frm->ToolWindows().Window<TfrmMonitor>(ToolWindowNames::HexMonitor)->RichEdit->PlainText().contains(aHex); });
    }

    std::unique_ptr<TfrmMain> Frm;
};

} // namespace

TEST_F(CommanderInMainWindow, IsTheFirstToolWindowAndShowsWhereItIs)
{
    Frm = Create();
    TfrmCommander* commander = Frm->ToolWindows().Window<TfrmCommander>(ToolWindowNames::Commander);
    ASSERT_TRUE(commander);
    EXPECT_EQ(Frm->DockLayout().ToolWindow("frmCommander"), commander);
    EXPECT_EQ(Frm->DockLayout().ToolWindows().value(0), commander);
    EXPECT_TRUE(Frm->Actions().acCmdShow->Execute());
    EXPECT_TRUE(commander->Visible());
    EXPECT_EQ(commander->Tag, dtPlaced);
}

TEST_F(CommanderInMainWindow, RowsSentToASerialPortOnAPseudoTerminal)
{
    constexpr int kCom = 47;
    TPty pty;
    ASSERT_TRUE(pty.Valid());
    TSerialDeviceOption option(kCom, pty.SlavePath());
    const QString project = fDir.File("cmd.zpf");
    TSetting::Instance().SetInterfaceType(QStringLiteral("RS232"));
    TSetting::Instance().SetComPort(kCom);
    TSetting::Instance().SetCmdEditorHeight(TfrmCommander::RowBottom(12));
    TSetting::Instance().SetCmdDataChunkSourceByteCount(10);  // as every saved project holds it
    ASSERT_TRUE(TSetting::Instance().Save(project));
    TSetting::InstanceRelease();

    Frm = Create();
    Frm->Project().SetCommandLine({project, QStringLiteral("+OpenPort")});
    ASSERT_TRUE(ProcessEventsUntil([&] { return Frm->PortLifecycle().Port() && Frm->PortLifecycle().Port()->Status() == 1; }));
    TfrmCommander* commander = Frm->ToolWindows().Window<TfrmCommander>(ToolWindowNames::Commander);
    ASSERT_TRUE(commander->Visible());
    int beeps = 0;
    commander->OnBeep = [&] { ++beeps; };
    Frm->Actions().acMonShowHexMonitor->Execute();
    Frm->show();
    Frm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Frm.get()));

    // Typed into row 1 and sent with Enter.
    TKivEditCsc* data1 = commander->GetCmdEdit(1);
    data1->setFocus();
    QTest::keyClicks(data1, "AB\\0D");
    QTest::keyClick(data1, Qt::Key_Return);
    EXPECT_EQ(Received(pty, 3), QByteArray("AB\r"));
    EXPECT_TRUE(HexMonitorShows("41 42 0D"));
    EXPECT_EQ(beeps, 1);

    // F1 sends row 1 before the main window's help action.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    EXPECT_EQ(Received(pty, 3), QByteArray("AB\r"));
    EXPECT_EQ(beeps, 2);

    // A Hex row, sent by its function key from the label field.
    commander->GetNameEdit(2)->setText("three");
    commander->GetCmdEdit(2)->setText("41 42,43");
    commander->GetFormatButton(2)->click();
    ASSERT_EQ(commander->RowFormat(2), csHex);
    commander->GetNameEdit(2)->setFocus();
    QTest::keyClick(commander->GetNameEdit(2), Qt::Key_F2);
    EXPECT_EQ(Received(pty, 3), QByteArray("ABC"));
    EXPECT_TRUE(HexMonitorShows("41 42 43"));

    // Tab goes on from the data field to the next row's label.
    data1->setFocus();
    QTest::keyClick(data1, Qt::Key_Tab);
    EXPECT_TRUE(commander->GetNameEdit(2)->hasFocus());

    // The rows survive a save and a reopen.
    EXPECT_TRUE(TSetting::Instance().Modified());
    ASSERT_TRUE(Frm->Project().SaveProject(project));
    commander->GetCmdEdit(1)->clear();
    commander->GetCmdEdit(2)->clear();
    ASSERT_TRUE(Frm->Project().OpenProject(project));
    EXPECT_EQ(commander->GetCmdEdit(1)->text(), "AB\\0D");
    EXPECT_EQ(commander->GetNameEdit(2)->text(), "three");
    EXPECT_EQ(commander->GetCmdEdit(2)->text(), "41 42,43");
    EXPECT_EQ(commander->RowFormat(2), csHex);
    EXPECT_TRUE(fDialogs.Boxes.isEmpty());
}

// The focus starts in row 1's label of a new project. Keys that change no
// text, the rows' own keys and the main window's shortcuts leave the
// project untouched, so opening another asks nothing; a paste through the
// main window's Edit command or a typed character makes it ask.
TEST_F(CommanderInMainWindow, AnUntouchedProjectOpensAnotherWithoutAskingToSave)
{
    Frm = Create();
    Frm->show();
    Frm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Frm.get()));
    TfrmCommander* commander = Frm->ToolWindows().Window<TfrmCommander>(ToolWindowNames::Commander);
    commander->OnBeep = [] {};
    commander->GetNameEdit(1)->setFocus();
    ASSERT_FALSE(TSetting::Instance().Modified());

    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
        {Qt::Key_Shift, Qt::ShiftModifier}, {Qt::Key_Control, Qt::ControlModifier},
        {Qt::Key_Down, Qt::NoModifier},     {Qt::Key_Tab, Qt::NoModifier},
        {Qt::Key_Up, Qt::NoModifier},       {Qt::Key_Backtab, Qt::ShiftModifier},
        {Qt::Key_Right, Qt::NoModifier},    {Qt::Key_F2, Qt::NoModifier},
        {Qt::Key_C, Qt::ControlModifier},   {Qt::Key_O, Qt::ControlModifier},
    };
    for (const auto& [key, modifiers] : keys)
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    EXPECT_TRUE(commander->GetNameEdit(1)->hasFocus());
    ASSERT_EQ(fDialogs.Boxes.size(), 1);
    EXPECT_EQ(fDialogs.Boxes[0].Kind, TRecordedDialog::dkOpenFile);
    EXPECT_FALSE(TSetting::Instance().Modified());

    QApplication::clipboard()->setText("pasted");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(commander->GetNameEdit(1)->text(), "pasted");
    EXPECT_TRUE(TSetting::Instance().Modified());
    fDialogs.Clear();
    fDialogs.AnswerMessage(mrAbort);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(fDialogs.MessageTexts(), QStringList{"Save changes?"});

    // A new project, which asks nothing again; a typed character is a change.
    fDialogs.AnswerMessage(mrNo);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_FALSE(TSetting::Instance().Modified());
    commander->GetNameEdit(1)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(fDialogs.MessageTexts(), QStringList({"Save changes?", "Save changes?"}));
    commander->GetCmdEdit(3)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A);
    EXPECT_TRUE(TSetting::Instance().Modified());
}
