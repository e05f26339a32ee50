// The option actions (tool tips, tool bar) and the help actions.
#include "MainWindowFixture.h"

#include "platform/UrlOpener.h"
#include "shell/ActionsController.h"
#include "shell/HelpOptionsController.h"
#include "widgets/KivAction.h"

#include <QToolBar>

namespace {

class HelpOptions : public MainWindowTest {};

} // namespace

TEST_F(HelpOptions, ShowTooltipsDoesNotToggleItselfShowToolbarHidesTheBar)
{
    auto frm = Create();
    const bool before = frm->Actions().acOptionShowTooltips->Checked();
    frm->Actions().acOptionShowTooltips->trigger();
    EXPECT_EQ(frm->Actions().acOptionShowTooltips->Checked(), !before);
    EXPECT_EQ(frm->HelpOptions().ShowTooltips(), !before);
    frm->Actions().acOptionShowTooltips->trigger();
    EXPECT_EQ(frm->Actions().acOptionShowTooltips->Checked(), before);
    EXPECT_EQ(frm->HelpOptions().ShowTooltips(), before);

    frm->show();
    frm->Actions().acOptionShowToolBar->trigger();
    EXPECT_FALSE(frm->Actions().acOptionShowToolBar->Checked());
    EXPECT_TRUE(frm->Actions().ToolBar1->isHidden());
    frm->Actions().acOptionShowToolBar->trigger();
    EXPECT_TRUE(frm->Actions().acOptionShowToolBar->Checked());
    EXPECT_FALSE(frm->Actions().ToolBar1->isHidden());
}

TEST_F(HelpOptions, HelpActionsOpenHomePageAndMailThroughTheDesktop)
{
    TRecordingUrlOpener opener;
    auto frm = Create();
    frm->Actions().acHelpHomePage->trigger();
    frm->Actions().acHelpMail->trigger();
    ASSERT_EQ(opener.Opened.size(), 2);
    EXPECT_EQ(opener.Opened[0], QUrl(QString::fromLatin1(THelpOptionsController::cHomePage)));
    EXPECT_EQ(opener.Opened[1].scheme(), QStringLiteral("mailto"));
}

TEST_F(HelpOptions, AHiddenToolBarStaysHiddenAfterARestart)
{
    {
        auto frm = Create();
        frm->show();
        frm->Actions().acOptionShowToolBar->trigger();
        frm->Actions().acOptionShowTooltips->trigger();
        EXPECT_TRUE(frm->close());
    }
    auto frm = Create();
    EXPECT_TRUE(frm->Actions().ToolBar1->isHidden());
    EXPECT_FALSE(frm->Actions().acOptionShowToolBar->Checked());
    EXPECT_TRUE(frm->Actions().acOptionShowTooltips->Checked());
    EXPECT_TRUE(frm->HelpOptions().ShowTooltips());
}
