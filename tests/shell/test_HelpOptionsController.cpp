// The option actions (tool tips, tool bar) and the help actions.
#include "MainWindowFixture.h"

#include "core/RegIO.h"

#include "platform/UrlOpener.h"
#include "shell/ActionsController.h"
#include "shell/HelpOptionsController.h"
#include "widgets/KivAction.h"

#include <QTest>
#include <QToolBar>

namespace {

// Adds nothing to MainWindowTest; it only groups these tests.
class HelpOptions : public MainWindowTest {};

} // namespace

TEST_F(HelpOptions, ShowTooltipsDoesNotToggleItselfShowToolbarHidesTheBar)
{
    auto frm = Create();
    const bool before = frm->Actions().acOptionShowTooltips->Checked();
    frm->Actions().acOptionShowTooltips->trigger();
    // Each trigger flips Checked exactly once, and HelpOptions follows it. If the action also
    // toggled itself, its state would come back unchanged.
    EXPECT_EQ(frm->Actions().acOptionShowTooltips->Checked(), !before);
    EXPECT_EQ(frm->HelpOptions().ShowTooltips(), !before);
    frm->Actions().acOptionShowTooltips->trigger();
    EXPECT_EQ(frm->Actions().acOptionShowTooltips->Checked(), before);
    EXPECT_EQ(frm->HelpOptions().ShowTooltips(), before);

    frm->show();
    // The tool bar option starts checked, so the first trigger unchecks it and hides ToolBar1, and
    // the second shows it again.
    frm->Actions().acOptionShowToolBar->trigger();
    EXPECT_FALSE(frm->Actions().acOptionShowToolBar->Checked());
    EXPECT_TRUE(frm->Actions().ToolBar1->isHidden());
    frm->Actions().acOptionShowToolBar->trigger();
    EXPECT_TRUE(frm->Actions().acOptionShowToolBar->Checked());
    EXPECT_FALSE(frm->Actions().ToolBar1->isHidden());
}

TEST_F(HelpOptions, HelpActionsOpenHomePageAndMailThroughTheDesktop)
{
    // Made before the window. Opened lists, in order, each URL handed to it.
    TRecordingUrlOpener opener;
    auto frm = Create();
    frm->Actions().acHelpHomePage->trigger();
    frm->Actions().acHelpMail->trigger();
    ASSERT_EQ(opener.Opened.size(), 2);
    // The home page must match the constant exactly; the mail link is checked only by its scheme.
    EXPECT_EQ(opener.Opened[0], QUrl(QString::fromLatin1(THelpOptionsController::cHomePage)));
    EXPECT_EQ(opener.Opened[1].scheme(), QStringLiteral("mailto"));
}

// Help, home page and mail that the desktop cannot open say so in a box; a
// help file that is missing is not handed to the desktop at all.
TEST_F(HelpOptions, HelpHomePageAndMailThatCannotBeOpenedSaySoInABox)
{
    auto frm = Create();
    const QString help = fDir.File(QStringLiteral("trovikG.chm"));
    // A file is written so that the help action has an existing file to hand over. It is removed
    // further down.
    fDir.Write(QStringLiteral("trovikG.chm"), "help");
    struct {
        TKivAction* Action;
        QString Text;
    } const cases[] = {
        {frm->Actions().acHelpDoc, QStringLiteral("Help file \"%1\" cannot be opened!").arg(help)},
        {frm->Actions().acHelpHomePage,
         QStringLiteral("Home page \"%1\" cannot be opened!").arg(THelpOptionsController::cHomePage)},
        {frm->Actions().acHelpMail, QStringLiteral("E-mail to \"info@kivaron.example\" cannot be opened!")},
    };
    for (const auto& c : cases) {
        const std::string row = c.Action->Name().toStdString();
        // Each action runs twice: once with an opener that accepts, which must give no box, and
        // once with one that refuses, which must give a single error box.
        for (bool opens : {true, false}) {
            TRecordingUrlOpener opener(opens);
            fDialogs.Clear();
            c.Action->trigger();
            // In both passes the action hands exactly one URL to the opener.
            EXPECT_EQ(opener.Opened.size(), 1) << row;
            if (opens) {
                EXPECT_TRUE(fDialogs.Boxes.isEmpty()) << row;
                continue;
            }
            ASSERT_EQ(fDialogs.Boxes.size(), 1) << row;
            EXPECT_EQ(fDialogs.Boxes[0].Text, c.Text) << row;
            EXPECT_EQ(fDialogs.Boxes[0].Type, mtError) << row;
            // The error box has OK as its only button.
            EXPECT_EQ(fDialogs.Boxes[0].Buttons, int(mbOK)) << row;
        }
    }

    // With the file gone, the help action must not reach the opener at all.
    QFile::remove(help);
    TRecordingUrlOpener opener;
    fDialogs.Clear();
    // F1 is help while the commander's rows do not take the function keys.
    TRegIO::Instance().FbCmdEditorWithFKeys = false;
    // The key goes to the main window itself, not to any control in it.
    QTest::keyClick(frm.get(), Qt::Key_F1);
    EXPECT_TRUE(opener.Opened.isEmpty());
    // The missing file gives the same text as a help file that the desktop failed to open.
    EXPECT_EQ(fDialogs.MessageTexts(), QStringList{cases[0].Text});
}

TEST_F(HelpOptions, AHiddenToolBarStaysHiddenAfterARestart)
{
    // Also after a test that left its project modified.
    TSetting::Modify();
    // TearDown and SetUp are run by hand, so the windows below start from a fresh fixture even
    // though the settings were marked modified.
    TearDown();
    SetUp();

    {
        // The first window lives only in this block. It has to close without being refused, and it
        // is gone before the second window is made.
        auto frm = Create();
        frm->show();
        frm->Actions().acOptionShowToolBar->trigger();
        // Tooltips are toggled in the same run, and the restarted window must show them as
        // checked.
        frm->Actions().acOptionShowTooltips->trigger();
        EXPECT_TRUE(frm->close());
    }
    auto frm = Create();
    EXPECT_TRUE(frm->Actions().ToolBar1->isHidden());
    EXPECT_FALSE(frm->Actions().acOptionShowToolBar->Checked());
    EXPECT_TRUE(frm->Actions().acOptionShowTooltips->Checked());
    EXPECT_TRUE(frm->HelpOptions().ShowTooltips());
}
