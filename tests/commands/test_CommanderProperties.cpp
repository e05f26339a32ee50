// The commander's options dialog: what it shows, what "Ok" stores, and
// that the other ways out store nothing.
#include "commands/formCommanderProperties.h"
#include "core/RegIO.h"
#include "core/Settings.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeySequence>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Each test starts from the same stored state: both singletons are rebuilt and seeded, so the
// dialog's boxes have known starting marks and any value it writes can be seen afterwards.
class CommanderProperties : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Released first, so that the values set below land on new instances and not on ones an
        // earlier test changed.
        TSetting::InstanceRelease();
        TRegIO::InstanceRelease();
        // A label value of 2 is neither 0 nor 1; the dialog shows it unchecked and "Ok" then
        // writes 0, so a stored value can be told apart from one left alone.
        TSetting::Instance().SetCmdLabelInTree(2);
        TSetting::Instance().SetCmdCmdInTree(1);
        // Cleared so that a set flag afterwards can only come from the dialog storing.
        TSetting::Instance().SetModified(false);
        TRegIO::Instance().FbCmdEditorWithFKeys = true;
        TRegIO::Instance().FbDragWithCtrl = false;
        TRegIO::Instance().FbCmdBeepOnSend = true;
    }
    // Released again so that what the dialog wrote here does not reach the next test.
    void TearDown() override
    {
        TSetting::InstanceRelease();
        TRegIO::InstanceRelease();
    }
    // The dialog shown as the user sees it; aAct closes it.
    int Run(const std::function<void(TfrmCommanderProperties&)>& aAct)
    {
        // OnExecDialog takes over the dialog's run: the lambda shows it, waits until it is active
        // so clicks and keys reach it, lets aAct close it, and reads the result it closed with.
        TCommanderOptions options(nullptr);
        // Stays -1 if Execute never calls the hook, which then fails every Accepted or Rejected
        // check.
        int result = -1;
        options.OnExecDialog = [&](TfrmCommanderProperties* aDialog) {
            aDialog->show();
            aDialog->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(aDialog));
            aAct(*aDialog);
            result = aDialog->result();
            return result;
        };
        options.Execute();
        return result;
    }
    // The exact values SetUp seeded, with the modified flag still false.
    void ExpectUnchanged()
    {
        EXPECT_EQ(TSetting::Instance().CmdLabelInTree(), 2);
        EXPECT_EQ(TSetting::Instance().CmdCmdInTree(), 1);
        EXPECT_FALSE(TSetting::Instance().Modified());
        EXPECT_TRUE(TRegIO::Instance().FbCmdEditorWithFKeys);
        EXPECT_FALSE(TRegIO::Instance().FbDragWithCtrl);
        EXPECT_TRUE(TRegIO::Instance().FbCmdBeepOnSend);
    }
};

} // namespace

TEST_F(CommanderProperties, OkStoresWhatTheBoxesShow)
{
    const int result = Run([](TfrmCommanderProperties& d) {
        EXPECT_EQ(d.windowTitle(), "Commander Properties");
        EXPECT_FALSE(d.cbShowLabel->isChecked()); // a stored 2 is not 1
        EXPECT_TRUE(d.cbShowCmd->isChecked());
        EXPECT_TRUE(d.cbCmdEditorWithFKeys->isChecked());
        EXPECT_FALSE(d.cbDragWithCtrl->isChecked());
        EXPECT_TRUE(d.cbAcusticCtrl->isChecked());
        // The ampersand shows as one, not as a mnemonic on "d".
        EXPECT_EQ(d.cbDragWithCtrl->text().replace("&&", "&"), "Start drag&drop with control key");
        EXPECT_TRUE(QKeySequence::mnemonic(d.cbDragWithCtrl->text()).isEmpty());
        // Top to bottom: editor, tree, send, then the buttons; nothing
        // cut short, and the size is the dialog's own.
        const auto bottomOf = [&](QWidget* w) { return w->mapTo(&d, QPoint(0, w->height())).y(); };
        const auto topOf = [&](QWidget* w) { return w->mapTo(&d, QPoint(0, 0)).y(); };
        EXPECT_LE(bottomOf(d.gbEditor), topOf(d.gbCommandTree));
        EXPECT_LE(bottomOf(d.gbCommandTree), topOf(d.gbSend));
        EXPECT_LE(bottomOf(d.gbSend), topOf(d.btOk));
        EXPECT_LE(bottomOf(d.btCancel), d.height());
        // Every check box is at least as wide as its size hint, so no text is clipped; a failing
        // box is named by its text.
        for (QCheckBox* box : d.findChildren<QCheckBox*>())
            EXPECT_GE(box->width(), box->sizeHint().width()) << box->text().toStdString();
        // Equal minimum and maximum sizes mean the dialog cannot be resized.
        EXPECT_EQ(d.minimumSize(), d.maximumSize());
        EXPECT_GE(d.width(), 311);
        // The mouse turns the drag option on and Space turns the beep off; the label and command
        // boxes stay as shown.
        QTest::mouseClick(d.cbDragWithCtrl, Qt::LeftButton);
        QTest::keyClick(d.cbAcusticCtrl, Qt::Key_Space);
        QTest::mouseClick(d.btOk, Qt::LeftButton);
    });
    // Ok stores every box: the unchecked label becomes 0 in place of the seeded 2, the command
    // stays 1, and both flipped options are written.
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(TSetting::Instance().CmdLabelInTree(), 0);
    EXPECT_EQ(TSetting::Instance().CmdCmdInTree(), 1);
    EXPECT_TRUE(TSetting::Instance().Modified());
    EXPECT_TRUE(TRegIO::Instance().FbDragWithCtrl);
    EXPECT_FALSE(TRegIO::Instance().FbCmdBeepOnSend);
}

TEST_F(CommanderProperties, CancelEscAndEnterStoreNothing)
{
    // Return is pressed on a check box, so Enter must not act as the Ok button.
    const std::vector<std::function<void(TfrmCommanderProperties&)>> ways = {
        [](TfrmCommanderProperties& d) { QTest::mouseClick(d.btCancel, Qt::LeftButton); },
        [](TfrmCommanderProperties& d) { QTest::keyClick(&d, Qt::Key_Escape); },
        [](TfrmCommanderProperties& d) { QTest::keyClick(d.cbShowCmd, Qt::Key_Return); },
    };
    for (const auto& way : ways) {
        const int result = Run([&](TfrmCommanderProperties& d) {
            // Two boxes are changed before leaving, so any store would differ from the seeded
            // values.
            QTest::mouseClick(d.cbShowLabel, Qt::LeftButton);
            QTest::mouseClick(d.cbDragWithCtrl, Qt::LeftButton);
            way(d);
            // Each way out must close the dialog.
            EXPECT_FALSE(d.isVisible());
        });
        EXPECT_EQ(result, QDialog::Rejected);
        // SetUp runs once for the whole loop, so a store by one way would also fail the checks
        // after each later way.
        ExpectUnchanged();
    }
}
