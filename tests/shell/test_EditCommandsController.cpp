// Cut, copy and paste of the main window on the focused control and on
// grid cells.
#include "MainWindowFixture.h"

#include "commands/CmdTreeView.h"
#include "commands/formCommander.h"
#include "core/Settings.h"
#include "shell/ActionsController.h"
#include "shell/DockLayoutController.h"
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

class EditCommands : public MainWindowTest {};

// Qt's warnings and errors while a test step runs.
QStringList gWarnings;
void RecordWarning(QtMsgType aType, const QMessageLogContext&, const QString& aText)
{
    if (aType != QtDebugMsg && aType != QtInfoMsg)
        gWarnings << aText;
}

} // namespace

TEST_F(EditCommands, EditActionsWorkOnTheFocusedControlAndOnGridCells)
{
    auto frm = Create();
    auto* client = new QWidget;
    frm->DockLayout().Panel->setCentralWidget(client);
    auto* edit = new QLineEdit(client);
    auto* grid = new QTableWidget(2, 2, client);
    grid->setItem(0, 0, new QTableWidgetItem(QStringLiteral("cell")));
    auto* layout = new QVBoxLayout(client);
    layout->addWidget(edit);
    layout->addWidget(grid);
    frm->show();
    frm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frm.get()));

    edit->setText(QStringLiteral("hello"));
    edit->setFocus();
    edit->selectAll();
    frm->Actions().EditCut1->trigger();
    EXPECT_EQ(edit->text(), QString());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("hello"));
    frm->Actions().EditPaste1->trigger();
    frm->Actions().EditPaste1->trigger();
    EXPECT_EQ(edit->text(), QStringLiteral("hellohello"));

    grid->setFocus();
    grid->setCurrentCell(0, 0);
    frm->Actions().EditCopy1->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("cell"));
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
    auto* tree = new QTreeWidget(client);
    (new QVBoxLayout(client))->addWidget(tree);
    frm->show();
    frm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frm.get()));
    tree->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), tree);

    gWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(RecordWarning);
    frm->Actions().EditCut1->trigger();
    frm->Actions().EditCopy1->trigger();
    frm->Actions().EditPaste1->trigger();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(gWarnings.isEmpty()) << gWarnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(fDialogs.Boxes.isEmpty());
}

// The commander's rows and tree copy and paste command lines through the
// main window's edit actions.
TEST_F(EditCommands, CommandsCopyAndPasteBetweenRowsAndTree)
{
    auto frm = Create();
    auto* commander = qobject_cast<TfrmCommander*>(frm->DockLayout().ToolWindow(QStringLiteral("frmCommander")));
    ASSERT_TRUE(commander);
    frm->show();
    commander->setFloating(false);
    commander->show();
    frm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frm.get()));

    commander->GetNameEdit(2)->setText(QStringLiteral("two"));
    commander->GetCmdEdit(2)->setText(QStringLiteral("41 42"));
    commander->SetFormatButton(commander->GetFormatButton(2), csHex);
    commander->GetCmdEdit(2)->setFocus();
    frm->Actions().EditCopy1->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Send(\"two\"; \"41 42\"; Hex; \"\";)"));

    commander->CmdTree->setFocus();
    TSetting::Instance().SetModified(false);
    frm->Actions().EditPaste1->trigger();
    ASSERT_EQ(commander->Tree().Root()->Count(), 1);
    EXPECT_EQ(commander->Tree().Root()->Child(0)->Cmd()->Cmd(), QStringLiteral("41 42"));
    EXPECT_TRUE(TSetting::Instance().Modified());

    commander->Tree().SetSelected(commander->Tree().Root()->Child(0));
    QApplication::clipboard()->clear();
    frm->Actions().EditCopy1->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Send(\"two\"; \"41 42\"; Hex; \"\";)"));
    commander->GetCmdEdit(5)->setFocus();
    frm->Actions().EditPaste1->trigger();
    EXPECT_EQ(commander->GetNameEdit(5)->text(), QStringLiteral("two"));
    EXPECT_EQ(commander->RowFormat(5), csHex);
}
