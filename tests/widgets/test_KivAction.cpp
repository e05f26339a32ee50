/*
 * Tests of TKivAction: how a hint splits into tool tip and status text, the name, caption,
 * shortcut and image accessors, when a trigger or Execute() flips the check mark, what Execute()
 * returns, and how an exception from the handler is handled. Each test builds its own action with
 * no parent, so no state is shared between tests.
 */
#include "core/Exceptions.h"
#include "widgets/ImageList.h"
#include "widgets/KivAction.h"
#include "support/ScriptedDialogs.h"

#include <QMenu>
#include <gtest/gtest.h>

TEST(KivAction, HintSplitsIntoToolTipAndStatusText)
{
    // Short is what GetShortHint returns and what the tool tip should be; Long is the status tip.
    // Only the first bar splits, so "a|b|c" gives "a" and "b|c". A hint with no bar gives the
    // whole text to both parts, and a leading bar leaves the short part empty.
    struct {
        const char* Hint;
        const char* Short;
        const char* Long;
    } const cases[] = {
        {"Open...|Open project file", "Open...", "Open project file"},
        {"Enable|Enable monitor updating ", "Enable", "Enable monitor updating "},
        {"Find previous", "Find previous", "Find previous"},
        {"a|b|c", "a", "b|c"},
        {"|long only", "", "long only"},
    };
    for (const auto& c : cases) {
        TKivAction action(nullptr, QStringLiteral("acTest"));
        action.SetHint(QString::fromLatin1(c.Hint));
        EXPECT_EQ(action.Hint(), QString::fromLatin1(c.Hint));
        EXPECT_EQ(action.statusTip(), QString::fromLatin1(c.Long)) << c.Hint;
        EXPECT_EQ(TKivAction::GetShortHint(QString::fromLatin1(c.Hint)), QString::fromLatin1(c.Short)) << c.Hint;
        // With an empty short part the tool tip is not checked, because QAction falls back to its
        // text when no tool tip is set.
        if (*c.Short) {
            EXPECT_EQ(action.toolTip(), QString::fromLatin1(c.Short)) << c.Hint;
        }
    }
}

TEST(KivAction, NameCaptionShortCutAndImage)
{
    TKivAction action(nullptr, QStringLiteral("acFileSaveAs"));
    action.SetCaption(QStringLiteral("Save &As..."));
    action.SetShortCut(QKeySequence(QStringLiteral("Ctrl+Del")));
    action.SetImageIndex(cImgPortOpen);
    EXPECT_EQ(action.Name(), QStringLiteral("acFileSaveAs"));
    EXPECT_EQ(action.Caption(), QStringLiteral("Save &As..."));
    // The text "Ctrl+Del" must parse to the same sequence as CTRL plus Key_Delete.
    EXPECT_EQ(action.ShortCut(), QKeySequence(Qt::CTRL | Qt::Key_Delete));
    EXPECT_EQ(action.ImageIndex(), cImgPortOpen);
    EXPECT_FALSE(action.icon().isNull());
    // An index of -1 has to clear the icon, not just leave the old one in place.
    action.SetImageIndex(-1);
    EXPECT_TRUE(action.icon().isNull());
}

// What the check mark is after one trigger (menu, tool bar, shortcut) and
// after Execute(), for auto-check and manual-check actions.
TEST(KivAction, OnlyAutoCheckActionsToggleThemselves)
{
    // After is Before flipped only when AutoCheck is set; a manual-check action keeps its mark
    // either way.
    struct {
        bool AutoCheck;
        bool Before;
        bool After;
    } const cases[] = {
        {true, false, true},
        {true, true, false},
        {false, false, false},
        {false, true, true},
    };
    for (const auto& c : cases) {
        // Each case runs once through QAction::trigger and once through Execute, on a fresh action
        // each time, so both routes must agree.
        for (int viaExecute = 0; viaExecute < 2; ++viaExecute) {
            TKivAction action(nullptr, QStringLiteral("acTest"));
            action.SetAutoCheck(c.AutoCheck);
            action.SetChecked(c.Before);
            bool seen = false;
            // The handler records the mark it sees, which proves the toggle happens before the
            // handler runs.
            action.OnExecute = [&](QObject* Sender) {
                EXPECT_EQ(Sender, &action);
                seen = action.Checked();
            };
            if (viaExecute)
                EXPECT_TRUE(action.Execute());
            else
                action.trigger();
            EXPECT_EQ(action.Checked(), c.After) << c.AutoCheck << c.Before << viaExecute;
            EXPECT_EQ(seen, c.After) << "the handler sees the final mark";
        }
    }
}

// With no OnExecute, Execute returns false; once disabled it returns false again and trigger()
// runs nothing, so runs stays at 1.
TEST(KivAction, ExecuteAnswersWhetherAHandlerRan)
{
    TKivAction action(nullptr, QStringLiteral("acTest"));
    EXPECT_FALSE(action.Execute());
    int runs = 0;
    action.OnExecute = [&](QObject*) { ++runs; };
    EXPECT_TRUE(action.Execute());
    action.SetEnabled(false);
    EXPECT_FALSE(action.Execute());
    action.trigger();
    EXPECT_EQ(runs, 1);
}

// A disabled action is not toggled by Execute, even when it is auto-check.
TEST(KivAction, DisabledAutoCheckActionKeepsItsMark)
{
    TKivAction action(nullptr, QStringLiteral("acTest"));
    action.SetAutoCheck(true);
    action.SetEnabled(false);
    EXPECT_FALSE(action.Execute());
    EXPECT_FALSE(action.Checked());
}

// When triggered with the action in a menu, the exception is caught and shown as exactly one error
// box. Execute rethrows it instead and adds no box.
TEST(KivAction, ExceptionFromAMenuEndsInOneBoxExecutePassesItOn)
{
    TScriptedDialogs dialogs;
    TKivAction action(nullptr, QStringLiteral("acTest"));
    action.OnExecute = [](QObject*) { throw Exception(QStringLiteral("Broken handler")); };
    QMenu menu;
    menu.addAction(&action);
    action.trigger();
    ASSERT_EQ(dialogs.Boxes.size(), 1);
    EXPECT_EQ(dialogs.Boxes[0].Text, QStringLiteral("Broken handler"));
    EXPECT_EQ(dialogs.Boxes[0].Type, mtError);
    EXPECT_THROW(action.Execute(), Exception);
    EXPECT_EQ(dialogs.Boxes.size(), 1);
}
