// Cut, copy and paste of the main window on the focused control and on
// grid cells.
#include "MainWindowFixture.h"

#include "shell/ActionsController.h"
#include "shell/DockLayoutController.h"
#include "widgets/KivAction.h"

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
