// Cut, copy and paste of the main window on the focused control and on
// grid cells.
#include "MainWindowFixture.h"

#include "commands/CmdTreeView.h"
#include "commands/formCommander.h"
#include "core/Settings.h"
#include "shell/ActionsController.h"
#include "shell/DockLayoutController.h"
#include "shell/ProjectController.h"
#include "shell/ToolWindowRegistry.h"
#include "views/formByteAssignment.h"
#include "widgets/KivAction.h"
#include "widgets/KivEditCsc.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMainWindow>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Adds nothing to MainWindowTest; it only groups the edit tests, and each test builds its own main
// window through Create.
class EditCommands : public MainWindowTest {};

// Qt's warnings and errors while a test step runs.
QStringList gWarnings;
// A Qt message handler that is installed only around the steps being watched. It keeps the text of
// every message above info level in gWarnings and does not pass anything on to the previous
// handler, so while it is installed those messages are recorded instead of printed.
void RecordWarning(QtMsgType aType, const QMessageLogContext&, const QString& aText)
{
    // Only debug and info are left out, so warnings, criticals and fatal messages all count.
    if (aType != QtDebugMsg && aType != QtInfoMsg)
        gWarnings << aText;
}

// The byte assignment window of aFrm, shown and docked.
TfrmByteAssignment* ShowByteAssignment(TfrmMain& aFrm)
{
    // This is null when the registry holds no byte assignment window, and the caller asserts on
    // that null.
    auto* ba = aFrm.ToolWindows().Window<TfrmByteAssignment>(ToolWindowNames::ByteAssignment);
    if (!ba)
        return nullptr;
    // The action runs only while the window is hidden, so a second call on a shown window does not
    // fire it again.
    aFrm.show();
    if (!ba->isVisible())
        aFrm.Actions().acPortShowByteAssignment->trigger();
    ba->activateWindow();
    // For a docked window, window() is the main window. EXPECT is used here because ASSERT can
    // only be used in functions that return void.
    EXPECT_TRUE(QTest::qWaitForWindowActive(ba->window()));
    return ba;
}

// A click on the project cell of aByte, as a user selects it.
void ClickProjectCell(TfrmByteAssignment& aBa, int aByte)
{
    // The cell to click is row aByte of column bacProject.
    const QModelIndex cell = aBa.Model->index(aByte, bacProject);
    // Scrolling comes first because visualRect gives the cell's place even when it is off screen,
    // and a click there would not land on the cell.
    aBa.strg->scrollTo(cell);
    QTest::mouseClick(aBa.strg->viewport(), Qt::LeftButton, Qt::NoModifier, aBa.strg->visualRect(cell).center());
    // A failed ASSERT here only returns from this helper; the calling test goes on, and its own
    // checks then fail.
    ASSERT_EQ(aBa.strg->currentIndex(), cell);
    ASSERT_EQ(QApplication::focusWidget(), aBa.strg);
}

} // namespace

// A line edit and a 2x2 table share the central widget, so the same Edit actions must act on
// whichever of the two has focus.
TEST_F(EditCommands, EditActionsWorkOnTheFocusedControlAndOnGridCells)
{
    auto frm = Create();
    auto* client = new QWidget;
    // setCentralWidget takes ownership of client, and client owns the edit, the grid and the
    // layout, so none of the raw new calls need a delete.
    frm->DockLayout().Panel->setCentralWidget(client);
    auto* edit = new QLineEdit(client);
    auto* grid = new QTableWidget(2, 2, client);
    grid->setItem(0, 0, new QTableWidgetItem(QStringLiteral("cell")));
    auto* layout = new QVBoxLayout(client);
    layout->addWidget(edit);
    layout->addWidget(grid);
    frm->show();
    frm->activateWindow();
    // The steps below depend on keyboard focus, so the window has to be the active one first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(frm.get()));

    edit->setText(QStringLiteral("hello"));
    edit->setFocus();
    edit->selectAll();
    // With all of "hello" selected, cut leaves the edit empty and puts the text on the clipboard.
    frm->Actions().EditCut1->trigger();
    EXPECT_EQ(edit->text(), QString());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("hello"));
    // After the cut the cursor is at the end. Two pastes therefore append the clipboard twice,
    // which also shows that a paste leaves the clipboard as it was.
    frm->Actions().EditPaste1->trigger();
    frm->Actions().EditPaste1->trigger();
    EXPECT_EQ(edit->text(), QStringLiteral("hellohello"));

    grid->setFocus();
    grid->setCurrentCell(0, 0);
    // Copy on the grid takes the current cell's text, which is item (0,0).
    frm->Actions().EditCopy1->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("cell"));
    // Cell (1,1) has no item at first. The paste has to create one, and the ASSERT_NE guards the
    // dereference on the next check.
    grid->setCurrentCell(1, 1);
    frm->Actions().EditPaste1->trigger();
    ASSERT_NE(grid->item(1, 1), nullptr);
    EXPECT_EQ(grid->item(1, 1)->text(), QStringLiteral("cell"));
}

// Cut, copy and paste on a control that has no such command do nothing,
// as the message would, and say nothing on the error output.
TEST_F(EditCommands, EditActionsOnAControlWithoutEditCommandsDoNothing)
{
    auto frm = Create();
    auto* client = new QWidget;
    frm->DockLayout().Panel->setCentralWidget(client);
    // A tree widget stands for a control that has no cut, copy or paste of its own.
    auto* tree = new QTreeWidget(client);
    (new QVBoxLayout(client))->addWidget(tree);
    frm->show();
    frm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frm.get()));
    tree->setFocus();
    // The triggers below must reach the tree and not some other control.
    ASSERT_EQ(QApplication::focusWidget(), tree);

    // gWarnings is global, so text left from earlier tests is cleared first.
    gWarnings.clear();
    // The previous handler is kept and put back right after the three triggers, so the rest of the
    // test logs as usual.
    const QtMessageHandler previous = qInstallMessageHandler(RecordWarning);
    frm->Actions().EditCut1->trigger();
    frm->Actions().EditCopy1->trigger();
    frm->Actions().EditPaste1->trigger();
    qInstallMessageHandler(previous);
    // The recorded texts are joined into the failure message, so a failure shows what was logged.
    EXPECT_TRUE(gWarnings.isEmpty()) << gWarnings.join(QLatin1Char('\n')).toStdString();
    // No message box may report the missing command either.
    EXPECT_TRUE(fDialogs.Boxes.isEmpty());
}

// The commander's rows and tree copy and paste command lines through the
// main window's edit actions.
TEST_F(EditCommands, CommandsCopyAndPasteBetweenRowsAndTree)
{
    auto frm = Create();
    // qobject_cast gives null if the tool window is missing or is not a TfrmCommander, and the
    // ASSERT catches that.
    auto* commander = qobject_cast<TfrmCommander*>(frm->DockLayout().ToolWindow(QStringLiteral("frmCommander")));
    ASSERT_TRUE(commander);
    frm->show();
    // Docked, the commander sits inside the main window that is waited on below, so focus on its
    // controls is focus in the active window.
    commander->setFloating(false);
    commander->show();
    frm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frm.get()));

    commander->GetNameEdit(2)->setText(QStringLiteral("two"));
    commander->GetCmdEdit(2)->setText(QStringLiteral("41 42"));
    // Row 2 gets a name, a command and the Hex format. Copy from its command edit writes the whole
    // row as one Send line with those three values, as checked below.
    commander->SetFormatButton(commander->GetFormatButton(2), csHex);
    commander->GetCmdEdit(2)->setFocus();
    frm->Actions().EditCopy1->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Send(\"two\"; \"41 42\"; Hex; \"\";)"));

    commander->CmdTree->setFocus();
    // Modified is cleared first, so the check after the paste shows that the paste itself marked
    // the settings as changed.
    TSetting::Instance().SetModified(false);
    frm->Actions().EditPaste1->trigger();
    // Pasting while the tree has focus adds exactly one node under the root, and that node holds
    // the row's command.
    ASSERT_EQ(commander->Tree().Root()->Count(), 1);
    EXPECT_EQ(commander->Tree().Root()->Child(0)->Cmd()->Cmd(), QStringLiteral("41 42"));
    EXPECT_TRUE(TSetting::Instance().Modified());

    commander->Tree().SetSelected(commander->Tree().Root()->Child(0));
    // The clipboard is cleared so that the copy from the tree node is seen to write its line anew.
    QApplication::clipboard()->clear();
    frm->Actions().EditCopy1->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Send(\"two\"; \"41 42\"; Hex; \"\";)"));
    commander->GetCmdEdit(5)->setFocus();
    // Pasting into row 5's command edit fills the whole row: its name and format as well as the
    // command.
    frm->Actions().EditPaste1->trigger();
    EXPECT_EQ(commander->GetNameEdit(5)->text(), QStringLiteral("two"));
    EXPECT_EQ(commander->RowFormat(5), csHex);
}

// Two lines pasted into one byte's cell stay that byte's text through a
// save and a reopening, and every later byte keeps its own.
TEST_F(EditCommands, LinesPastedIntoAByteAssignmentCellMoveNoOtherByte)
{
    // Gives each byte its own text as two lowercase hex digits in angle brackets, for example 0x42
    // gives "<42>" and 0xFF gives "<ff>".
    const auto text = [](int aByte) { return QStringLiteral("<%1>").arg(aByte, 2, 16, QLatin1Char('0')); };
    QStringList lines(257);
    lines[0] = QStringLiteral("RxText");
    for (int b = 0x42; b <= 0xFF; ++b)
        lines[b + 1] = text(b);
    const QString project = fDir.File(QStringLiteral("ba.zpf"));
    TSetting::Instance().SetCmdDataChunkSourceByteCount(10);
    // The lines are joined with CRLF, with one more CRLF after the last line.
    TSetting::Instance().SetByteAssigments(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    ASSERT_TRUE(TSetting::Instance().Save(project));
    // The instance is released after saving, so what the window shows can only come from opening
    // the file.
    TSetting::InstanceRelease();

    auto frm = Create();
    // The start-up opening of a new project comes first.
    QCoreApplication::sendPostedEvents(frm.get(), QEvent::MetaCall);
    ASSERT_TRUE(frm->Project().OpenProject(project));
    TfrmByteAssignment* ba = ShowByteAssignment(*frm);
    ASSERT_TRUE(ba);
    // This checks that the file loaded, using the last byte, before anything is pasted.
    ASSERT_EQ(ba->GetRxText(0xFF), text(0xFF));
    ClickProjectCell(*ba, 0x41);
    QApplication::clipboard()->setText(QStringLiteral("first\r\nsecond"));
    // Ctrl+V goes to the grid, whose current cell is byte 0x41's project cell, and the clipboard
    // holds two lines.
    QTest::keyClick(ba->strg, Qt::Key_V, Qt::ControlModifier);
    // The CRLF stays inside that one cell's text.
    EXPECT_EQ(ba->GetRxText(0x41), QStringLiteral("first\r\nsecond"));

    const QString copy = fDir.File(QStringLiteral("copy.zpf"));
    // Saving to a second file and opening it again makes the checks cover what was written to
    // disk, not only what is in memory.
    ASSERT_TRUE(frm->Project().SaveProject(copy));
    ASSERT_TRUE(frm->Project().OpenProject(copy));
    EXPECT_EQ(ba->GetRxText(0x41), QStringLiteral("first\r\nsecond"));
    // The store holds one line per byte. If the pasted lines ended up as two stored lines, every
    // later byte would read its predecessor's text. The << b part names the byte that failed.
    for (int b = 0x42; b <= 0xFF; ++b)
        EXPECT_EQ(ba->GetRxText(b), text(b)) << b;
    // The texts of any message boxes are joined into the failure message.
    EXPECT_TRUE(fDialogs.Boxes.isEmpty()) << fDialogs.MessageTexts().join(QLatin1Char('|')).toStdString();
}

// Copy in the byte assignment grid takes the cell's text, not what the
// grid shows for it: pasted into another cell, it gives the same bytes.
TEST_F(EditCommands, AByteAssignmentCellCopiesItsOwnText)
{
    auto frm = Create();
    TfrmByteAssignment* ba = ShowByteAssignment(*frm);
    ASSERT_TRUE(ba);
    // The text holds a backslash and a tab, so the cell's stored text can differ from what the
    // grid displays for it.
    const QString text = QStringLiteral("\\\tab");  // 5C 09 61 62
    ClickProjectCell(*ba, 0x30);
    QApplication::clipboard()->setText(text);
    QTest::keyClick(ba->strg, Qt::Key_V, Qt::ControlModifier);
    // Texts() rows run one ahead of the byte here: byte 0x30's text is in row 0x31, and byte
    // 0x31's text is in row 0x32.
    ASSERT_EQ(ba->Texts().Cell(bacProject, 0x31), text);

    QApplication::clipboard()->clear();
    // The clipboard was cleared, so Ctrl+C on the still-current 0x30 cell must write the exact
    // stored text.
    QTest::keyClick(ba->strg, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), text);
    ClickProjectCell(*ba, 0x31);
    QTest::keyClick(ba->strg, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(ba->Texts().Cell(bacProject, 0x32), text);
    // Both bytes now give the same Rx text, so the copied text carried the same bytes.
    EXPECT_EQ(ba->GetRxText(0x31), ba->GetRxText(0x30));
}
