// The command editor and the group editor.
#include "commands/CmdObjects.h"
#include "commands/formCmdEditor.h"
#include "commands/formGroupEditor.h"
#include "support/ScriptedDialogs.h"
#include "widgets/KivEditCsc.h"
#include "widgets/WinSizeGrip.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

std::unique_ptr<TCmdStream> HexCmd()
{
    // The data contains a character that is not hex; the tests that use it compare the text and
    // not the bytes.
    return TCmdStream::CreateObj(nullptr, R"("hex cmd"; "41 4x2"; Hex; "first\0D\0Asecond";)");
}

} // namespace

TEST(CmdEditor, ShowsTheCommandAndWritesItOnOk)
{
    const auto cmd = TCmdStream::CreateObj(nullptr, R"("hex cmd"; "41 42"; Hex; "first\0D\0Asecond";)");
    TfrmCmdEditor editor;
    EXPECT_EQ(editor.windowTitle(), "Command Editor");
    // One entry for each data format.
    EXPECT_EQ(editor.cboFormat->count(), 4);
    editor.Init(cmd.get());
    EXPECT_EQ(editor.tbName->text(), "hex cmd");
    EXPECT_EQ(editor.tbData->text(), "41 42");
    EXPECT_EQ(editor.cboFormat->currentText(), "Hex");
    // The character set is active for Hex and is switched off for Frame below.
    EXPECT_TRUE(editor.tbData->CharSetActive());
    // The escaped CR LF of the definition shows as one line break in the memo.
    EXPECT_EQ(editor.MemoComment->toPlainText(), "first\nsecond");

    editor.cboFormat->setCurrentIndex(csFrame);
    EXPECT_FALSE(editor.tbData->CharSetActive());
    editor.tbName->setText("frame");
    editor.tbData->setText("A(01)");
    editor.MemoComment->setPlainText("one\ntwo\n");
    editor.btOk->click();
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    EXPECT_EQ(cmd->Format(), csFrame);
    EXPECT_EQ(cmd->CmdStream(), "A(01)");
    EXPECT_EQ(cmd->Name(), "frame");
    // Every memo line break, the last one included, is stored as CR LF.
    EXPECT_EQ(cmd->Comment(), "one\r\ntwo\r\n");
    // The definition writes the stored CR LF back as its escapes.
    EXPECT_EQ(cmd->GetDefinition(), R"#("frame"; "A(01)"; Frame; "one\0D\0Atwo\0D\0A";)#");
}

// Ok with a text that does not prepare: the box, the dialog stays, the
// command keeps everything.
TEST(CmdEditor, AnInvalidTextOnOkChangesNothing)
{
    // Records message boxes instead of showing them, so the test can read their texts.
    TScriptedDialogs dialogs;
    const auto cmd = TCmdStream::CreateObj(nullptr, R"("text"; "hello"; Text; "c";)");
    TfrmCmdEditor editor;
    editor.Init(cmd.get());
    editor.tbName->setText("new");
    editor.cboFormat->setCurrentIndex(csHex);
    // Three digits cannot form whole bytes, so the hex text does not prepare.
    editor.tbData->setText("414");
    editor.MemoComment->setPlainText("new comment");
    // Shown, so that the test can see the dialog is still open after Ok.
    editor.show();
    editor.btOk->click();
    EXPECT_EQ(dialogs.MessageTexts(), QStringList({"Invalid hex stream length!"}));
    EXPECT_TRUE(editor.isVisible());
    EXPECT_EQ(cmd->GetDefinition(), R"("text"; "hello"; Text; "c";)");
    EXPECT_EQ(cmd->Stream(), QByteArray("hello"));
}

TEST(CmdEditor, EnterConfirmsEscCancels)
{
    // The same edits run once per key: Return must accept and write, Escape must reject and keep
    // the command.
    for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
        const auto cmd = HexCmd();
        TfrmCmdEditor editor;
        editor.Init(cmd.get());
        editor.tbName->setText("changed");
        editor.tbData->setText("7E");
        // exec blocks, so the key is sent from a zero timer that fires inside exec's event loop.
        QTimer::singleShot(0, &editor, [&] { QTest::keyClick(editor.tbName, Qt::Key(key)); });
        const bool bOk = key == Qt::Key_Return;
        EXPECT_EQ(editor.exec(), bOk ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(cmd->Name(), bOk ? "changed" : "hex cmd");
        // Cmd gives the text as entered, so the text with the non-hex character comes back
        // unchanged on Escape.
        EXPECT_EQ(cmd->Cmd(), bOk ? "7E" : "41 4x2");
    }
}

// The memo shows a lone CR or LF and U+2029 as line breaks: Ok on a memo
// as it was shown keeps the comment exactly; an edit of it keeps every
// other character, and each line break becomes CR LF.
TEST(CmdEditor, OkOnAnUnchangedCommentKeepsItExactly)
{
    // Holds a lone CR, a lone LF, CR LF, U+2028, U+2029 and a no-break space.
    const QString comment = QStringLiteral("a\rb\nc\r\nd") + QChar(0x2028) + QStringLiteral("e") + QChar(0x2029) +
                            QStringLiteral("f") + QChar(0xA0) + QStringLiteral("g");
    const auto cmd = TCmdStream::CreateObj(nullptr, R"("c"; "41"; Hex; "";)");
    cmd->SetComment(comment);
    const QString definition = cmd->GetDefinition();
    TfrmCmdEditor editor;
    editor.Init(cmd.get());
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    // Ok without an edit must give back the exact comment and definition.
    QTest::mouseClick(editor.btOk, Qt::LeftButton);
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    EXPECT_EQ(cmd->Comment(), comment);
    EXPECT_EQ(cmd->GetDefinition(), definition);

    editor.Init(cmd.get());
    editor.show();
    // The click focuses the memo, and Ctrl+Home puts the cursor before the first character.
    QTest::mouseClick(editor.MemoComment->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    QTest::keyClick(editor.MemoComment, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(editor.MemoComment, "x");
    QTest::mouseClick(editor.btOk, Qt::LeftButton);
    // A lone CR, a lone LF and U+2029 each become CR LF; CR LF stays one break; U+2028 and the
    // no-break space stay as loaded.
    EXPECT_EQ(cmd->Comment(), QStringLiteral("xa\r\nb\r\nc\r\nd") + QChar(0x2028) + QStringLiteral("e\r\nf") +
                                  QChar(0xA0) + QStringLiteral("g"));
}

// No-break spaces loaded, typed and pasted stay what they are when the
// comment is edited, and one the user turns into a blank becomes a blank.
// Every line break typed or pasted becomes CR LF.
TEST(CmdEditor, AnEditedCommentKeepsItsNoBreakSpaces)
{
    const QString nbsp(QChar(0xA0));
    const struct {
        QString Loaded;
        std::function<void(QPlainTextEdit*)> Edit;
        QString Stored;
    } cases[] = {
        {"a" + nbsp + "b\r\nc" + nbsp,
         [&](QPlainTextEdit* aMemo) {
             // Types at the end, pastes a text with an LF, then presses Return and Shift+Return;
             // the expected text shows that both keys give CR LF.
             QTest::keyClick(aMemo, Qt::Key_End, Qt::ControlModifier);
             QTest::keyClicks(aMemo, " x" + nbsp + "y");
             QApplication::clipboard()->setText(nbsp + "p" + nbsp + "\nq");
             QTest::keyClick(aMemo, Qt::Key_V, Qt::ControlModifier);
             QTest::keyClick(aMemo, Qt::Key_Return);
             QTest::keyClicks(aMemo, "z");
             QTest::keyClick(aMemo, Qt::Key_Return, Qt::ShiftModifier);
             QTest::keyClicks(aMemo, nbsp);
         },
         "a" + nbsp + "b\r\nc" + nbsp + " x" + nbsp + "y" + nbsp + "p" + nbsp + "\r\nq\r\nz\r\n" + nbsp},
        {"a" + nbsp + "b",
         [](QPlainTextEdit* aMemo) {
             // Right moves past "a", Shift+Right selects the no-break space, and the typed blank
             // replaces it.
             QTest::keyClick(aMemo, Qt::Key_Home, Qt::ControlModifier);
             QTest::keyClick(aMemo, Qt::Key_Right);
             QTest::keyClick(aMemo, Qt::Key_Right, Qt::ShiftModifier);
             QTest::keyClicks(aMemo, " ");
         },
         "a b"},
    };
    for (const auto& c : cases) {
        const auto cmd = TCmdStream::CreateObj(nullptr, R"("c"; "41"; Hex; "";)");
        cmd->SetComment(c.Loaded);
        TfrmCmdEditor editor;
        editor.Init(cmd.get());
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
        QTest::mouseClick(editor.MemoComment->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
        // Without focus the key clicks would not reach the memo.
        ASSERT_TRUE(editor.MemoComment->hasFocus());
        c.Edit(editor.MemoComment);
        QTest::mouseClick(editor.btOk, Qt::LeftButton);
        EXPECT_EQ(editor.result(), QDialog::Accepted);
        // Prints the loaded comment when the check fails, to tell the cases apart.
        EXPECT_EQ(cmd->Comment(), c.Stored) << c.Loaded.toStdString();
    }
}

TEST(CmdEditor, ShiftClickSelectsTheDataAndTheGripResizes)
{
    const auto cmd = HexCmd();
    TfrmCmdEditor editor;
    editor.Init(cmd.get());
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    // A plain click selects nothing; a shift-click selects the whole data.
    QTest::mouseClick(editor.tbData, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_FALSE(editor.tbData->hasSelectedText());
    QTest::mouseClick(editor.tbData, Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 5));
    EXPECT_EQ(editor.tbData->selectedText(), "41 4x2");

    EXPECT_EQ(editor.minimumSize(), QSize(220, 136));
    auto* grip = editor.findChild<TSizeGrip*>();
    ASSERT_TRUE(grip);
    // Distance from the grip's top-left to the window's bottom-right: 12 for an 11-pixel grip puts
    // it one pixel in from both edges.
    const auto corner = [&] { return QPoint(editor.width() - grip->x(), editor.height() - grip->y()); };
    // The buttons' distance from the bottom-right corner must stay the same after a resize, so
    // they move with that corner.
    const auto buttonsOffset = [&] { return QPoint(editor.width(), editor.height()) - editor.btCancel->geometry().bottomRight(); };
    EXPECT_EQ(grip->size(), QSize(11, 11));
    EXPECT_EQ(corner(), QPoint(12, 12));
    const QPoint offset = buttonsOffset();
    const int memoHeight = editor.MemoComment->height();
    editor.resize(500, 300);
    // Lets the layout apply the new size before the widgets are measured.
    QApplication::processEvents();
    EXPECT_EQ(corner(), QPoint(12, 12));
    EXPECT_EQ(buttonsOffset(), offset);
    EXPECT_GT(editor.MemoComment->height(), memoHeight);
    EXPECT_GT(editor.tbData->width(), 300);
}

TEST(GroupEditor, ShowsTheGroupAndWritesItOnOk)
{
    // A -1 in the second field shows as a checked sequence sender, as checked below.
    auto group = TCmdGroup::CreateObj(nullptr, R"("g"; -1; 2000; 50; 3;)");
    TfrmGroupEditor editor;
    EXPECT_EQ(editor.windowTitle(), "Group Editor");
    // Before Init the interval shows its default.
    EXPECT_EQ(editor.tbInterval->text(), "10000");
    editor.Init(group.get());
    EXPECT_EQ(editor.tbName->text(), "g");
    EXPECT_TRUE(editor.cbSequenceSender->isChecked());
    EXPECT_EQ(editor.tbInterval->text(), "2000");
    EXPECT_EQ(editor.tbPause->text(), "50");
    EXPECT_EQ(editor.tbMaxCycles->text(), "3");
    EXPECT_EQ(editor.tbPause->maxLength(), 6);

    editor.show();
    editor.tbPause->clear();
    // Characters that are not digits are dropped as they are typed.
    QTest::keyClicks(editor.tbPause, "1a2-b3");
    EXPECT_EQ(editor.tbPause->text(), "123");
    QTest::keyClick(editor.tbPause, Qt::Key_Backspace);
    EXPECT_EQ(editor.tbPause->text(), "12");

    struct Case {
        const char *interval, *pause, *max;
        quint32 eInterval, ePause, eMax;
    };
    // An empty or zero interval and a zero pause are stored as 1, an empty max cycles as 0, and
    // leading zeros are dropped.
    const Case cases[] = {
        {"", "0", "0", 1, 1, 0},
        {"000250", "7", "", 250, 7, 0},
        {"999999", "1", "12", 999999, 1, 12},
    };
    for (const Case& c : cases) {
        editor.tbInterval->setText(c.interval);
        editor.tbPause->setText(c.pause);
        editor.tbMaxCycles->setText(c.max);
        editor.cbSequenceSender->setChecked(false);
        editor.btOk->click();
        EXPECT_EQ(editor.result(), QDialog::Accepted);
        EXPECT_FALSE(group->SequenceSenderOn());
        EXPECT_EQ(group->Interval(), c.eInterval) << c.interval;
        EXPECT_EQ(group->Pause(), c.ePause) << c.pause;
        EXPECT_EQ(group->MaxCycles(), c.eMax) << c.max;
    }
}

// Values of the definition show and stay whole, however long; only what
// is typed is held to six characters.
TEST(GroupEditor, LongValuesOfTheDefinitionStayWholeOnOk)
{
    // Interval and max cycles are longer than the six characters that may be typed.
    auto group = TCmdGroup::CreateObj(nullptr, R"("g"; 0; 1234567; 100; 4294967295;)");
    ASSERT_EQ(group->MaxCycles(), 4294967295u);
    TfrmGroupEditor editor;
    editor.Init(group.get());
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    EXPECT_EQ(editor.tbInterval->text(), "1234567");
    EXPECT_EQ(editor.tbMaxCycles->text(), "4294967295");
    QTest::mouseClick(editor.btOk, Qt::LeftButton);
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    EXPECT_EQ(group->Interval(), 1234567u);
    EXPECT_EQ(group->Pause(), 100u);
    EXPECT_EQ(group->MaxCycles(), 4294967295u);

    // Typing adds nothing to a long value, and a value typed anew stops at
    // six digits.
    editor.show();
    editor.tbMaxCycles->setFocus();
    // Moves the cursor to the end without selecting.
    editor.tbMaxCycles->end(false);
    // A value over six characters takes no typed character, but Backspace still removes one,
    // giving nine digits to which "12" adds nothing.
    QTest::keyClicks(editor.tbMaxCycles, "1");
    EXPECT_EQ(editor.tbMaxCycles->text(), "4294967295");
    QTest::keyClick(editor.tbMaxCycles, Qt::Key_Backspace);
    QTest::keyClicks(editor.tbMaxCycles, "12");
    EXPECT_EQ(editor.tbMaxCycles->text(), "429496729");
    editor.tbInterval->setFocus();
    editor.tbInterval->selectAll();
    // A value typed in place of a selected one stops after six digits.
    QTest::keyClicks(editor.tbInterval, "87654321");
    EXPECT_EQ(editor.tbInterval->text(), "876543");
    QTest::mouseClick(editor.btOk, Qt::LeftButton);
    EXPECT_EQ(group->Interval(), 876543u);
    EXPECT_EQ(group->MaxCycles(), 429496729u);
}

// A label longer than a line edit holds by default stays whole.
TEST(GroupEditor, ALongLabelStaysWholeOnOk)
{
    // 40000 characters, more than QLineEdit's default maximum length of 32767.
    const QString name = QStringLiteral("0123456789").repeated(4000);
    auto group = TCmdGroup::CreateObj(nullptr, R"("g"; 0; 10; 100; 0;)");
    group->SetName(name);
    TfrmGroupEditor editor;
    editor.Init(group.get());
    // Return in the name field accepts the dialog from inside exec.
    QTimer::singleShot(0, &editor, [&] { QTest::keyClick(editor.tbName, Qt::Key_Return); });
    EXPECT_EQ(editor.exec(), QDialog::Accepted);
    EXPECT_EQ(group->Name(), name);
}
