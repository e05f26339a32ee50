// A field reports the user's edits of its text: keys that change the text
// and edit commands; not keys that leave it as it was, not text the
// program sets.
#include "widgets/UserEdits.h"

#include "core/MsgExceptions.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QIntValidator>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class UserEdits : public ::testing::Test {
protected:
    void SetUp() override
    {
        OnUserEdit(&Edit, [this] { ++Edits; });
        Edit.show();
        Edit.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Edit));
        Edit.setFocus();
    }
    // aText with the caret at aCaret (and aSelect characters from there
    // selected), as a field the user comes to; the undo history is empty.
    void Start(const QString& aText, int aCaret, int aSelect = 0)
    {
        Edit.setText(aText);
        Edit.setSelection(aCaret, aSelect);
        Edits = 0;
    }

    TScriptedDialogs Dialogs;
    QLineEdit Edit;
    int Edits = 0;
};

} // namespace

TEST_F(UserEdits, KeysThatChangeTheTextAreEditsAndNoOthers)
{
    QApplication::clipboard()->setText(QStringLiteral("clip"));
    const struct {
        const char* Name;
        int Caret;
        int Select;
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        const char* Text; // what the key leaves
        int Edits;
    } cases[] = {
        {"Shift", 1, 0, Qt::Key_Shift, Qt::ShiftModifier, "abc", 0},
        {"Ctrl", 1, 0, Qt::Key_Control, Qt::ControlModifier, "abc", 0},
        {"Alt", 1, 0, Qt::Key_Alt, Qt::AltModifier, "abc", 0},
        {"Left", 1, 0, Qt::Key_Left, Qt::NoModifier, "abc", 0},
        {"Shift+End", 1, 0, Qt::Key_End, Qt::ShiftModifier, "abc", 0},
        {"Up", 1, 0, Qt::Key_Up, Qt::NoModifier, "abc", 0},
        {"F5", 1, 0, Qt::Key_F5, Qt::NoModifier, "abc", 0},
        {"Ctrl+F5", 1, 0, Qt::Key_F5, Qt::ControlModifier, "abc", 0},
        {"Enter", 1, 0, Qt::Key_Return, Qt::NoModifier, "abc", 0},
        {"Escape", 1, 0, Qt::Key_Escape, Qt::NoModifier, "abc", 0},
        {"Ctrl+O", 1, 0, Qt::Key_O, Qt::ControlModifier, "abc", 0},
        {"Ctrl+C", 0, 2, Qt::Key_C, Qt::ControlModifier, "abc", 0},
        {"Ctrl+A", 1, 0, Qt::Key_A, Qt::ControlModifier, "abc", 0},
        {"Ctrl+Z with nothing to undo", 1, 0, Qt::Key_Z, Qt::ControlModifier, "abc", 0},
        {"Backspace at the start", 0, 0, Qt::Key_Backspace, Qt::NoModifier, "abc", 0},
        {"Delete at the end", 3, 0, Qt::Key_Delete, Qt::NoModifier, "abc", 0},
        {"character", 1, 0, Qt::Key_X, Qt::NoModifier, "axbc", 1},
        {"Shift+Delete", 0, 2, Qt::Key_Delete, Qt::ShiftModifier, "c", 1},
        {"Space over a selection", 0, 2, Qt::Key_Space, Qt::NoModifier, " c", 1},
        {"Backspace", 1, 0, Qt::Key_Backspace, Qt::NoModifier, "bc", 1},
        {"Delete", 1, 0, Qt::Key_Delete, Qt::NoModifier, "ac", 1},
        {"Ctrl+Backspace", 3, 0, Qt::Key_Backspace, Qt::ControlModifier, "", 1},
        {"Ctrl+V", 1, 0, Qt::Key_V, Qt::ControlModifier, "aclipbc", 1},
        {"Shift+Insert", 1, 0, Qt::Key_Insert, Qt::ShiftModifier, "aclipbc", 1},
        {"Ctrl+X", 0, 2, Qt::Key_X, Qt::ControlModifier, "c", 1},
    };
    for (const auto& c : cases) {
        Start(QStringLiteral("abc"), c.Caret, c.Select);
        QTest::keyClick(&Edit, c.Key, c.Modifiers);
        EXPECT_EQ(Edit.text(), QString::fromLatin1(c.Text)) << c.Name;
        EXPECT_EQ(Edits, c.Edits) << c.Name;
        // The cut left the clipboard to the next cases as it was.
        QApplication::clipboard()->setText(QStringLiteral("clip"));
    }

    // Undo and redo of a typed character.
    Start(QStringLiteral("abc"), 3);
    QTest::keyClick(&Edit, Qt::Key_D);
    QTest::keyClick(&Edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Edit.text(), "abc");
    QTest::keyClick(&Edit, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Edit.text(), "abcd");
    EXPECT_EQ(Edits, 3);
}

// The main window's edit commands reach a field through its slots.
TEST_F(UserEdits, EditCommandsAreEditsProgramTextAndRefusedKeysAreNot)
{
    QApplication::clipboard()->setText(QStringLiteral("clip"));
    Start(QStringLiteral("abc"), 0, 1);
    Edit.cut();
    Edit.paste();
    Edit.undo();
    EXPECT_EQ(Edit.text(), "bc");
    EXPECT_EQ(Edits, 3);

    Start(QStringLiteral("abc"), 0);
    Edit.setText(QStringLiteral("set"));
    Edit.selectAll();
    Edit.del();
    Edit.setText(QStringLiteral("again"));
    Edit.clear();
    EXPECT_EQ(Edits, 1);

    // Keys the field refuses change nothing.
    QIntValidator digits(0, 999);
    Edit.setValidator(&digits);
    Start(QStringLiteral("12"), 2);
    QTest::keyClick(&Edit, Qt::Key_Q);
    EXPECT_EQ(Edit.text(), "12");
    Edit.setValidator(nullptr);
    Edit.setMaxLength(2);
    QTest::keyClick(&Edit, Qt::Key_3);
    EXPECT_EQ(Edit.text(), "12");
    EXPECT_EQ(Edits, 0);
}

TEST_F(UserEdits, AnEditThatFailsShowsTheExceptionBox)
{
    QLineEdit edit;
    OnUserEdit(&edit, [] { throw EMsg(0x123456, 7); });
    edit.insert(QStringLiteral("x"));
    EXPECT_EQ(Dialogs.MessageTexts(), QStringList{"123456:7"});
}
