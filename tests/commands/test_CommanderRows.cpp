// The commander's editor rows: sending with its beep, the row keys, the
// format buttons, drag and drop, the splitter, and the project settings.
#include "commands/formCommander.h"
#include "core/DataUtils.h"
#include "core/MsgExceptions.h"
#include "core/RegIO.h"
#include "core/Settings.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"
#include "widgets/KivAction.h"
#include "widgets/KivEditCsc.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Each test gets a new commander whose send and beep hooks only record: Sent keeps every sent
// stream as hex text, in order, and Beeps counts the beeps.
class CommanderRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Released before the form is built, so it starts from fresh settings.
        TSetting::InstanceRelease();
        TRegIO::InstanceRelease();
        Frm = std::make_unique<TfrmCommander>(nullptr);
        Frm->OnSend = [this](QObject* aSender, const QByteArray& aStream) {
            // Every send must name the form itself as its sender.
            EXPECT_EQ(aSender, Frm.get());
            // Bytes are kept as hex text, so "go" is recorded as "67 6F" and an empty stream as
            // "".
            Sent << StrToHexStr(BytesToStr(aStream));
        };
        Frm->OnBeep = [this] { ++Beeps; };
    }
    void TearDown() override
    {
        // The form is destroyed before the singletons, the reverse of the order SetUp uses.
        Frm.reset();
        TSetting::InstanceRelease();
        TRegIO::InstanceRelease();
    }

    // The format goes through the form's own SetFormatButton, so the row's edit follows it as a
    // click would, e.g. its character set for Hex; the tests rely on this not marking the project.
    void SetRow(int aRow, const QString& aName, const QString& aCmd, ECmdStream aFormat = csTxt)
    {
        Frm->GetNameEdit(aRow)->setText(aName);
        Frm->GetCmdEdit(aRow)->setText(aCmd);
        Frm->SetFormatButton(Frm->GetFormatButton(aRow), aFormat);
    }
    QString RowDefinition(int aRow) const
    {
        // The row's label, data and format become a stream object whose definition text is
        // returned; the fourth field is left empty.
        return TCmdStream::CreateObj(nullptr, Frm->GetNameEdit(aRow)->text(), Frm->GetCmdEdit(aRow)->text(), "",
                                     Frm->RowFormat(aRow))
            ->GetDefinition();
    }
    // The window shown and active, so that its fields take the focus.
    void Show()
    {
        Frm->show();
        Frm->activateWindow();
        // ASSERT stops only this helper; the calling test goes on even when the window never
        // became active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Frm.get()));
    }
    // The handle below the rows dragged with the mouse as a hand does:
    // pressed, moved in small steps until its top is at aY, released.
    void DragEditorHandleTo(int aY)
    {
        QSplitter* splitter = Frm->spCmdEditorAndTreeSplitter;
        // Handle 1 is the one between the editor and the tree below it.
        QSplitterHandle* handle = splitter->handle(1);
        // The grip is the handle's centre, so endY is aY plus that offset and the handle's top
        // ends at aY.
        const QPoint grip(handle->width() / 2, handle->height() / 2);
        const QPoint start = handle->mapTo(splitter, grip);
        const int endY = aY + grip.y();
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, grip);
        // About one move per 8 pixels, at least one: with the handle's top at 22 and aY 100 the 78
        // pixels take 9 moves, and the last one lands exactly on endY.
        const int steps = std::max(1, std::abs(endY - start.y()) / 8);
        for (int i = 1; i <= steps; ++i) {
            const QPoint at(start.x(), start.y() + (endY - start.y()) * i / steps);
            QTest::mouseMove(handle, handle->mapFrom(splitter, at));
        }
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, handle->mapFrom(splitter, QPoint(start.x(), endY)));
    }
    // A key as the main window hands it to the commander first.
    bool ShortCut(int aKey, Qt::KeyboardModifiers aModifiers = Qt::NoModifier)
    {
        // FormShortCut gets the key directly, so only the form's own handling decides, and its
        // answer comes back through handled.
        QKeyEvent key(QEvent::KeyPress, aKey, aModifiers);
        bool handled = false;
        Frm->FormShortCut(&key, handled);
        return handled;
    }

    // Collects the message boxes the form raises and answers its file prompts, so no test waits on
    // a real dialog.
    TScriptedDialogs Dialogs;
    std::unique_ptr<TfrmCommander> Frm;
    QStringList Sent;
    int Beeps = 0;
};

} // namespace

TEST_F(CommanderRows, WindowHasItsTwelveRowsByName)
{
    EXPECT_EQ(Frm->objectName(), "frmCommander");
    EXPECT_EQ(Frm->Caption(), "Commander");
    // All twelve rows can be found both by object name and by the form's accessors, and each
    // starts as Text.
    for (int i = 1; i <= 12; ++i) {
        const QString n = QString::number(i);
        EXPECT_EQ(Frm->findChild<QToolButton*>("sbCmdSend" + n), Frm->GetSendButton(i));
        EXPECT_EQ(Frm->findChild<QLineEdit*>("tbName" + n), Frm->GetNameEdit(i));
        EXPECT_EQ(Frm->findChild<TKivEditCsc*>("tbCmd" + n), Frm->GetCmdEdit(i));
        EXPECT_EQ(Frm->findChild<QToolButton*>("sbCmdFmt" + n), Frm->GetFormatButton(i));
        EXPECT_EQ(TfrmCommander::GetFormatButtonRow(Frm->GetFormatButton(i)), i);
        EXPECT_EQ(Frm->RowFormat(i), csTxt);
    }
    // Indexes outside 1 to 12 give null, and a button that is not a format button gives row -1.
    EXPECT_EQ(Frm->GetNameEdit(0), nullptr);
    EXPECT_EQ(Frm->GetCmdEdit(13), nullptr);
    EXPECT_EQ(TfrmCommander::GetFormatButtonRow(Frm->GetSendButton(1)), -1);
}

TEST_F(CommanderRows, SendButtonsSendTheirRowAndBeep)
{
    // Row 1 has a label but no data, row 2 a text escape, row 3 hex with mixed separators, row 4
    // an odd number of hex digits and row 5 a file that does not exist.
    SetRow(1, "label only", "");
    SetRow(2, "", "AB\\0D");
    SetRow(3, "hex", "41 42,43", csHex);
    SetRow(4, "odd", "414", csHex);
    SetRow(5, "file", "missing.bin", csFile);

    Frm->GetSendButton(1)->click();
    // A row with empty data sends nothing and does not beep.
    EXPECT_TRUE(Sent.isEmpty());
    EXPECT_EQ(Beeps, 0);

    Frm->GetSendButton(2)->click();
    Frm->GetSendButton(3)->click();
    // "AB\0D" sends A, B and the byte 0D; the space and comma both separate the hex digits of row
    // 3.
    EXPECT_EQ(Sent, QStringList({"41 42 0D", "41 42 43"}));
    EXPECT_EQ(Beeps, 2);

    // A row whose bytes fail: the box, no send, no beep.
    Frm->GetSendButton(4)->click();
    EXPECT_EQ(Dialogs.MessageTexts(), QStringList({"Invalid hex stream length!"}));
    EXPECT_EQ(Sent.size(), 2);
    EXPECT_EQ(Beeps, 2);

    // A missing file: its box, an empty send, and the beep.
    Dialogs.Clear();
    Frm->GetSendButton(5)->click();
    ASSERT_EQ(Dialogs.Boxes.size(), 1);
    EXPECT_TRUE(Dialogs.Boxes[0].Text.startsWith("File not found.\r\n"));
    // The missing file still ends in a send, of no bytes, followed by the beep.
    EXPECT_EQ(Sent.last(), "");
    EXPECT_EQ(Beeps, 3);

    // Without the option no beep; without OnSend still the beep.
    TRegIO::Instance().FbCmdBeepOnSend = false;
    Frm->GetSendButton(2)->click();
    EXPECT_EQ(Beeps, 3);
    TRegIO::Instance().FbCmdBeepOnSend = true;
    Frm->OnSend = nullptr;
    Frm->GetSendButton(2)->click();
    EXPECT_EQ(Beeps, 4);
}

TEST_F(CommanderRows, FormatButtonCyclesAndOnlyHexPaintsTheSet)
{
    QToolButton* button = Frm->GetFormatButton(7);
    // Each click moves to the next format, and the fourth click comes back to Text.
    const ECmdStream expected[] = {csHex, csFrame, csFile, csTxt};
    TSetting::Instance().SetModified(false);
    for (ECmdStream format : expected) {
        button->click();
        EXPECT_EQ(Frm->RowFormat(7), format);
        // Only Hex switches the data field's character set on; every click marks the project, so
        // the flag is cleared again before the next one.
        EXPECT_EQ(Frm->GetCmdEdit(7)->CharSetActive(), format == csHex);
        EXPECT_TRUE(TSetting::Instance().Modified());
        TSetting::Instance().SetModified(false);
    }
    // Clicks on row 7 leave row 6 as it was.
    EXPECT_EQ(Frm->RowFormat(6), csTxt);
    quint32 id = 0;
    try {
        // 4 lies past the four formats cycled above, so SetFormatButton throws; id stays 0 when
        // nothing is thrown and then fails the check.
        Frm->SetFormatButton(button, 4);
    } catch (const EMsg& e) {
        id = e.Id().Value;
    }
    EXPECT_EQ(id, 0x110100u);
    // The glyphs exist in their sizes.
    for (const char* name : {"CMDTYPETXT", "CMDTYPEHEX", "CMDTYPEFRM", "CMDTYPEFILE", "CMDSEND1", "CMDSEND12"})
        EXPECT_EQ(CommanderGlyph(name).size(), QSize(16, 16)) << name;
    // The plain send glyph is 7 pixels wide; the numbered ones end at 12, so 13 gives a null
    // image.
    EXPECT_EQ(CommanderGlyph("CMDSEND").size(), QSize(7, 16));
    EXPECT_TRUE(CommanderGlyph("CMDSEND13").isNull());
}

TEST_F(CommanderRows, KeysMoveBetweenTheRowFields)
{
    Show();
    // Every row gets text, so each move can also check that the field it reaches has no selected
    // text.
    for (int i = 1; i <= 12; ++i)
        SetRow(i, QString("label %1").arg(i), QString("data of row %1").arg(i));
    struct Case {
        QLineEdit* from;
        int key;
        Qt::KeyboardModifiers mods;
        QLineEdit* to;  // null: not handled
    };
    // Tab and Shift+Tab or Backtab walk label, data, next label; Up and Down keep to the same
    // column; the first and last fields have nowhere to go and leave the key unhandled.
    const Case cases[] = {
        {Frm->GetNameEdit(1), Qt::Key_Tab, Qt::NoModifier, Frm->GetCmdEdit(1)},
        {Frm->GetCmdEdit(1), Qt::Key_Tab, Qt::NoModifier, Frm->GetNameEdit(2)},
        {Frm->GetCmdEdit(12), Qt::Key_Tab, Qt::NoModifier, nullptr},
        {Frm->GetCmdEdit(5), Qt::Key_Backtab, Qt::ShiftModifier, Frm->GetNameEdit(5)},
        {Frm->GetNameEdit(5), Qt::Key_Backtab, Qt::ShiftModifier, Frm->GetCmdEdit(4)},
        {Frm->GetNameEdit(5), Qt::Key_Tab, Qt::ShiftModifier, Frm->GetCmdEdit(4)},
        {Frm->GetNameEdit(1), Qt::Key_Backtab, Qt::ShiftModifier, nullptr},
        {Frm->GetCmdEdit(3), Qt::Key_Up, Qt::NoModifier, Frm->GetCmdEdit(2)},
        {Frm->GetCmdEdit(1), Qt::Key_Up, Qt::NoModifier, nullptr},
        {Frm->GetNameEdit(11), Qt::Key_Down, Qt::NoModifier, Frm->GetNameEdit(12)},
        {Frm->GetNameEdit(12), Qt::Key_Down, Qt::NoModifier, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from->objectName().toStdString() + " " + QKeySequence(c.key).toString().toStdString());
        c.from->setFocus();
        ASSERT_TRUE(c.from->hasFocus());
        // The key counts as handled exactly when a target field exists.
        EXPECT_EQ(ShortCut(c.key, c.mods), c.to != nullptr);
        if (c.to) {
            EXPECT_TRUE(c.to->hasFocus());
            EXPECT_FALSE(c.to->hasSelectedText());
        }
    }
    // Without a row field nothing is handled but the function keys.
    Frm->GetSendButton(1)->setFocusPolicy(Qt::StrongFocus);
    Frm->GetSendButton(1)->setFocus();
    EXPECT_FALSE(ShortCut(Qt::Key_Tab));
    EXPECT_FALSE(ShortCut(Qt::Key_Down));
    // Neither key sends anything, and neither is handled without a row field.
    EXPECT_TRUE(Sent.isEmpty());
}

TEST_F(CommanderRows, UpKeepsTheCaretColumnAndLeavingShowsTheStart)
{
    Show();
    SetRow(3, "", "0123456789");
    SetRow(4, "", "abcdefghij");
    Frm->GetCmdEdit(4)->setFocus();
    // Caret at column 6 of "abcdefghij", between f and g.
    Frm->GetCmdEdit(4)->setCursorPosition(6);
    EXPECT_TRUE(ShortCut(Qt::Key_Up));
    EXPECT_TRUE(Frm->GetCmdEdit(3)->hasFocus());
    // Row 3 gets the same column 6, and the row left behind shows its start because its caret goes
    // back to 0.
    EXPECT_EQ(Frm->GetCmdEdit(3)->cursorPosition(), 6);
    EXPECT_EQ(Frm->GetCmdEdit(4)->cursorPosition(), 0);
}

TEST_F(CommanderRows, EnterSendsFromTheDataFieldOnlyAndTypingMarksTheProject)
{
    Show();
    SetRow(2, "name", "go");
    TSetting::Instance().SetModified(false);
    // Return in a label field sends nothing and, since it edits nothing, leaves the project
    // unmarked.
    QTest::keyClick(Frm->GetNameEdit(2), Qt::Key_Return);
    EXPECT_TRUE(Sent.isEmpty());
    // Enter edits no label.
    EXPECT_FALSE(TSetting::Instance().Modified());

    TSetting::Instance().SetModified(false);
    QTest::keyClick(Frm->GetCmdEdit(2), Qt::Key_Return);
    // Return and the keypad's Enter both send the row, as 67 6F for "go", and neither changes the
    // text.
    QTest::keyClick(Frm->GetCmdEdit(2), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(Sent, QStringList({"67 6F", "67 6F"}));
    EXPECT_FALSE(TSetting::Instance().Modified());
    EXPECT_EQ(Frm->GetCmdEdit(2)->text(), "go");
    // Only a typed character marks the project.
    QTest::keyClick(Frm->GetCmdEdit(2), Qt::Key_X);
    EXPECT_TRUE(TSetting::Instance().Modified());
    EXPECT_EQ(Frm->GetCmdEdit(2)->text(), "gox");
}

// The focus starts in row 1's label. Keys that change no text leave the
// project as it was; each edit of a label or data field marks it.
TEST_F(CommanderRows, OnlyKeysThatEditAFieldMarkTheProject)
{
    Show();
    // Cleared before SetRow, and the check below proves SetRow itself marks nothing.
    TSetting::Instance().SetModified(false);
    SetRow(2, "name", "41 42", csHex);
    EXPECT_FALSE(TSetting::Instance().Modified());

    // Modifiers, moves, selection, function keys, shortcuts that copy, select or undo, and Escape;
    // none of them changes a field, as the text checks below prove.
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
        {Qt::Key_Shift, Qt::ShiftModifier},  {Qt::Key_Control, Qt::ControlModifier},
        {Qt::Key_Alt, Qt::AltModifier},      {Qt::Key_Left, Qt::NoModifier},
        {Qt::Key_End, Qt::ShiftModifier},    {Qt::Key_Home, Qt::NoModifier},
        {Qt::Key_Up, Qt::NoModifier},        {Qt::Key_Down, Qt::NoModifier},
        {Qt::Key_F1, Qt::NoModifier},        {Qt::Key_F5, Qt::ControlModifier},
        {Qt::Key_O, Qt::ControlModifier},    {Qt::Key_N, Qt::ControlModifier},
        {Qt::Key_C, Qt::ControlModifier},    {Qt::Key_A, Qt::ControlModifier},
        {Qt::Key_Z, Qt::ControlModifier},    {Qt::Key_Escape, Qt::NoModifier},
    };
    // Row 1's label is empty, so this also covers keys pressed in a field with no text.
    for (QLineEdit* field : {Frm->GetNameEdit(1), Frm->GetNameEdit(2), static_cast<QLineEdit*>(Frm->GetCmdEdit(2))}) {
        field->setFocus();
        for (const auto& [key, modifiers] : keys)
            QTest::keyClick(field, key, modifiers);
        EXPECT_FALSE(TSetting::Instance().Modified()) << field->objectName().toStdString();
    }
    EXPECT_EQ(Frm->GetNameEdit(1)->text(), "");
    EXPECT_EQ(Frm->GetNameEdit(2)->text(), "name");
    EXPECT_EQ(Frm->GetCmdEdit(2)->text(), "41 42");

    // The flag is cleared before each key, so each single edit must mark the project on its own.
    const auto marks = [](QLineEdit* aField, Qt::Key aKey, Qt::KeyboardModifiers aModifiers, const char* aText) {
        TSetting::Instance().SetModified(false);
        QTest::keyClick(aField, aKey, aModifiers);
        EXPECT_EQ(aField->text(), aText);
        EXPECT_TRUE(TSetting::Instance().Modified()) << aText;
    };
    QLineEdit* label = Frm->GetNameEdit(2);
    label->setFocus();
    // Caret at the end of "name", so S appends.
    label->setCursorPosition(4);
    marks(label, Qt::Key_S, Qt::NoModifier, "names");
    marks(label, Qt::Key_Backspace, Qt::NoModifier, "name");
    // Caret at the start, so Delete removes the n.
    label->setCursorPosition(0);
    marks(label, Qt::Key_Delete, Qt::NoModifier, "ame");
    TKivEditCsc* data = Frm->GetCmdEdit(2);
    data->setFocus();
    data->setCursorPosition(0);
    // Pasted at column 0 of "41 42", giving "43 41 42".
    QApplication::clipboard()->setText("43 ");
    marks(data, Qt::Key_V, Qt::ControlModifier, "43 41 42");
    // Cut of the whole text empties the field, and Ctrl+Z brings back the pasted text.
    data->selectAll();
    marks(data, Qt::Key_X, Qt::ControlModifier, "");
    marks(data, Qt::Key_Z, Qt::ControlModifier, "43 41 42");
}

TEST_F(CommanderRows, FunctionKeysSendRowsWhenTheOptionIsOn)
{
    SetRow(5, "", "five");
    // F5 sends row 5, "five" as 66 69 76 65.
    EXPECT_TRUE(ShortCut(Qt::Key_F5));
    EXPECT_EQ(Sent, QStringList({"66 69 76 65"}));
    // An empty row: handled, nothing sent.
    EXPECT_TRUE(ShortCut(Qt::Key_F1));
    EXPECT_EQ(Sent.size(), 1);
    // With Ctrl the key stays the main window's (Ctrl+F5 opens the port).
    EXPECT_FALSE(ShortCut(Qt::Key_F5, Qt::ControlModifier));
    // With the option off the function keys stay unhandled and send nothing.
    TRegIO::Instance().FbCmdEditorWithFKeys = false;
    EXPECT_FALSE(ShortCut(Qt::Key_F5));
    EXPECT_EQ(Sent.size(), 1);
    // The send buttons show the keys' numbers only while the option is on.
    Frm->LoadSettings();
    // LoadSettings picks the send glyphs by the option: the plain 7 by 16 glyph when off, the
    // numbered 16 by 16 ones when on.
    EXPECT_EQ(Frm->GetSendButton(1)->iconSize(), QSize(7, 16));
    TRegIO::Instance().FbCmdEditorWithFKeys = true;
    Frm->LoadSettings();
    EXPECT_EQ(Frm->GetSendButton(1)->iconSize(), QSize(16, 16));
}

TEST_F(CommanderRows, FocusedRowOperations)
{
    Show();
    // The label holds a ";" and the data a quote, both characters that the definition writes as
    // tags.
    SetRow(6, "n;", "41 \"", csHex);
    QLineEdit* label = nullptr;
    TKivEditCsc* data = nullptr;
    QToolButton* format = nullptr;
    Frm->GetSendButton(1)->setFocusPolicy(Qt::StrongFocus);
    Frm->GetSendButton(1)->setFocus();
    // A focused send button is no row field, so neither the focus check nor the row lookup
    // succeeds.
    EXPECT_FALSE(Frm->EditorHasFocus());
    EXPECT_FALSE(Frm->GetFocusedEditorRow(label, data, format));
    Frm->GetCmdEdit(6)->setFocus();
    ASSERT_TRUE(Frm->GetFocusedEditorRow(label, data, format));
    EXPECT_EQ(label, Frm->GetNameEdit(6));
    EXPECT_EQ(format, Frm->GetFormatButton(6));
    QString line;
    ASSERT_TRUE(Frm->GetFocusedEditorSendLine(line));
    // The semicolon and the quote come out as \3B and \22, and the format as its name.
    EXPECT_EQ(line, R"(Send("n\3B"; "41 \22"; Hex; "";))");
    Frm->GetCmdEdit(6)->selectAll();
    // With text selected no send line is given.
    EXPECT_FALSE(Frm->GetFocusedEditorSendLine(line));

    // The definition is read into the focused row 6: label x, data A(1), format Frame.
    ASSERT_TRUE(Frm->SetFocusedEditorRow(R"#("x"; "A(1)"; Frame; "";)#"));
    EXPECT_EQ(Frm->GetNameEdit(6)->text(), "x");
    EXPECT_EQ(Frm->RowFormat(6), csFrame);
    // Clearing empties both fields and keeps the format.
    Frm->ClearFocusedEditorRow();
    EXPECT_EQ(Frm->GetNameEdit(6)->text(), "");
    EXPECT_EQ(Frm->GetCmdEdit(6)->text(), "");
    EXPECT_EQ(Frm->RowFormat(6), csFrame);
    // A definition that gives no command empties the row as Text.
    Frm->SetEditorRowFromDefinition("\"only\"; \"two\";", 6);
    EXPECT_EQ(Frm->RowFormat(6), csTxt);
}

// A row dragged up or down onto another row shows there and marks the project.
TEST_F(CommanderRows, DraggingARowOntoAnother)
{
    Show();
    SetRow(2, "src", "41 42", csHex);
    SetRow(9, "old", "old");
    int drags = 0;
    // OnDragExec takes the place of the drag loop: it checks the drag's data and delivers the
    // entry and drop on row 9's label itself.
    Frm->OnDragExec = [&](QDrag* aDrag) {
        ++drags;
        EXPECT_TRUE(aDrag->mimeData()->hasFormat("application/x-trovik-command"));
        QLineEdit* target = Frm->GetNameEdit(9);
        // Qt delivers a drop to the widget that accepted the drag's entry.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, aDrag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, aDrag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
    };
    TSetting::Instance().SetModified(false);
    QLineEdit* source = Frm->GetCmdEdit(2);
    // Sideways the mouse selects text.
    QTest::mousePress(source, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseMove(source, QPoint(30, 11));
    EXPECT_EQ(drags, 0);
    QTest::mouseRelease(source, Qt::LeftButton, Qt::NoModifier, QPoint(30, 11));
    // Up or down it drags.
    QTest::mousePress(source, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    // Built by hand with the left button in its held buttons: 6 pixels down from the press with 1
    // sideways, which starts the drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(11, 16), source->mapToGlobal(QPointF(11, 16)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(source, &move);
    EXPECT_EQ(drags, 1);
    // Row 9 takes row 2's label, data and format, and the drop marks the project.
    EXPECT_EQ(Frm->GetNameEdit(9)->text(), "src");
    EXPECT_EQ(Frm->GetCmdEdit(9)->text(), "41 42");
    EXPECT_EQ(Frm->RowFormat(9), csHex);
    EXPECT_TRUE(TSetting::Instance().Modified());

    // With the Ctrl option the drag starts at the press.
    TRegIO::Instance().FbDragWithCtrl = true;
    SetRow(3, "ctrl", "c");
    // With the option on, a Ctrl press starts the drag at once, with no move.
    QTest::mousePress(Frm->GetNameEdit(3), Qt::LeftButton, Qt::ControlModifier, QPoint(10, 10));
    EXPECT_EQ(drags, 2);
    EXPECT_EQ(Frm->GetNameEdit(9)->text(), "ctrl");
    // Shift and a click select the whole text.
    QTest::mousePress(Frm->GetCmdEdit(2), Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 10));
    EXPECT_EQ(Frm->GetCmdEdit(2)->selectedText(), "41 42");
    EXPECT_EQ(drags, 2);
}

TEST_F(CommanderRows, SplitterSnapsToRowTwelveAndRefusesMore)
{
    // Heights up to 5 pixels into row 12 are kept; from 6 pixels on the height snaps to row 12's
    // bottom, and any height past it gives that bottom too.
    EXPECT_EQ(TfrmCommander::SnapEditorHeight(100), 100);
    EXPECT_EQ(TfrmCommander::SnapEditorHeight(TfrmCommander::RowTop(12) + 5), TfrmCommander::RowTop(12) + 5);
    EXPECT_EQ(TfrmCommander::SnapEditorHeight(TfrmCommander::RowTop(12) + 6), TfrmCommander::RowBottom(12));
    EXPECT_EQ(TfrmCommander::SnapEditorHeight(400), TfrmCommander::RowBottom(12));

    Frm->resize(306, 657);
    Show();
    Frm->SetEditorHeight(TfrmCommander::RowTop(12) + 6);
    QSplitter* splitter = Frm->spCmdEditorAndTreeSplitter;
    // A drag of the handle to a height that shows 6 pixels of row 12.
    splitter->setSizes({TfrmCommander::RowTop(12) + 6, 300});
    emit splitter->splitterMoved(TfrmCommander::RowTop(12) + 6, 1);
    // By the snap checks above 264 is row 12's bottom.
    EXPECT_EQ(Frm->EditorHeight(), 264);
    EXPECT_EQ(Frm->plEditor->height(), 264);
    // A larger editor set on the splitter directly does not grow the panel past row 12.
    splitter->setSizes({500, 100});
    EXPECT_EQ(Frm->plEditor->height(), 264);
}

// A new project shows row 1 only; the handle then drags down to more rows
// and up again, row 12 shows whole once more than 5 pixels of it would
// show and never more, and the height dragged is the project's.
TEST_F(CommanderRows, HandleBelowTheRowsDragsBothWaysAndTheProjectKeepsTheHeight)
{
    TTempDir dir;
    // A file that does not exist gives the new project.
    TSetting::Instance().Load(dir.File("new.zpf"), 96);
    Frm->LoadSettings();
    Frm->resize(306, 657);
    Show();
    QSplitter* splitter = Frm->spCmdEditorAndTreeSplitter;
    EXPECT_EQ(Frm->EditorHeight(), 22);
    EXPECT_EQ(Frm->plEditor->height(), 22);

    const int top12 = TfrmCommander::RowTop(12);
    const int bottom12 = TfrmCommander::RowBottom(12);
    // Each entry is the handle's target top and the height expected after the drag: below 22 row 1
    // still stays, past 5 pixels into row 12 it snaps to its bottom, and nothing goes past that
    // bottom.
    const struct {
        int To;
        int Height;
    } drags[] = {
        {100, 100},          // down: rows 2 to 4 show
        {60, 60},            // up
        {top12 + 5, top12 + 5},
        {top12 + 6, bottom12}, // row 12 whole
        {150, 150},          // up from the full height
        {400, bottom12},     // no further than row 12
        {5, 22},             // row 1 stays
        {180, 180},
    };
    for (const auto& d : drags) {
        DragEditorHandleTo(d.To);
        EXPECT_EQ(Frm->EditorHeight(), d.Height) << d.To;
        EXPECT_EQ(Frm->plEditor->height(), d.Height) << d.To;
        // The tree starts right below the handle.
        EXPECT_EQ(Frm->plViews->y(), d.Height + splitter->handleWidth()) << d.To;
    }
    // A resized window keeps the rows as they were.
    Frm->resize(306, 500);
    QApplication::processEvents();
    EXPECT_EQ(Frm->plEditor->height(), 180);

    // SaveSettings writes the height into the project, and a save, a reload and a new form bring
    // the same 180 back.
    Frm->SaveSettings();
    EXPECT_EQ(TSetting::Instance().CmdEditorHeight(), 180);
    ASSERT_TRUE(TSetting::Instance().Save(dir.File("p.zpf")));
    TSetting::InstanceRelease();
    ASSERT_TRUE(TSetting::Instance().Load(dir.File("p.zpf"), 96));
    Frm = std::make_unique<TfrmCommander>(nullptr);
    Frm->LoadSettings();
    Frm->resize(306, 657);
    Show();
    EXPECT_EQ(Frm->plEditor->height(), 180);
    // A drag on the reloaded form replaces the height a save stores.
    DragEditorHandleTo(120);
    Frm->SaveSettings();
    EXPECT_EQ(TSetting::Instance().CmdEditorHeight(), 120);
}

// ---- project settings ------------------------------------------------------

TEST_F(CommanderRows, RowsSurviveASaveAndAReload)
{
    // The label holds a quote and the data typed tags with a semicolon; the format line checks how
    // they are written.
    SetRow(1, "quote\"", "say \\22hi\\22;", csTxt);
    SetRow(2, "hex", "41 42", csHex);
    SetRow(12, "file", "x.bin", csFile);
    Frm->SetEditorHeight(120);
    Frm->SetNameWidth(80);
    // SaveSettings hands the height and name width to the project settings.
    Frm->SaveSettings();
    TSetting& setting = TSetting::Instance();
    EXPECT_EQ(setting.CmdEditorHeight(), 120);
    EXPECT_EQ(setting.CmdEditorNameWidth(), 80);

    TTempDir dir;
    ASSERT_TRUE(setting.Save(dir.File("p.zpf")));
    // Typed tags are kept as typed: the field is marked and its backslashes
    // tagged too.
    EXPECT_TRUE(dir.Read("p.zpf").contains(R"(CmdEditor1="quote\22"; \"say \5C22hi\5C22\3B"; Text; "";)"));
    ASSERT_TRUE(setting.Load(dir.File("p.zpf"), 96));
    // A second form reads the loaded file, so every value must come from the project and not from
    // the first form.
    auto other = std::make_unique<TfrmCommander>(nullptr);
    other->LoadSettings();
    EXPECT_EQ(other->GetNameEdit(1)->text(), "quote\"");
    EXPECT_EQ(other->GetCmdEdit(1)->text(), "say \\22hi\\22;");
    EXPECT_EQ(other->RowFormat(2), csHex);
    // The loaded hex row also gets its character set.
    EXPECT_TRUE(other->GetCmdEdit(2)->CharSetActive());
    EXPECT_EQ(other->GetCmdEdit(12)->text(), "x.bin");
    EXPECT_EQ(other->RowFormat(12), csFile);
    // Rows that were never set come back empty.
    EXPECT_EQ(other->GetCmdEdit(5)->text(), "");
    EXPECT_EQ(other->EditorHeight(), 120);
    EXPECT_EQ(other->NameWidth(), 80);
    EXPECT_TRUE(Dialogs.Boxes.isEmpty());
}

// The line edits' own limit of 32,767 characters cut long rows silently.
TEST_F(CommanderRows, LongRowsKeepEveryCharacterThroughTheProject)
{
    // 40000 and 200000 characters are both past the 32,767 limit.
    const QString label(40000, QLatin1Char('L'));
    const QString text(200000, QLatin1Char('A'));
    SetRow(1, label, text, csTxt);
    // Checked before any save, so the field itself must hold the whole text.
    EXPECT_EQ(Frm->GetCmdEdit(1)->text().size(), 200000);
    Frm->SaveSettings();
    TTempDir dir;
    ASSERT_TRUE(TSetting::Instance().Save(dir.File("p.zpf")));
    ASSERT_TRUE(TSetting::Instance().Load(dir.File("p.zpf"), 96));
    auto other = std::make_unique<TfrmCommander>(nullptr);
    other->LoadSettings();
    EXPECT_EQ(other->GetNameEdit(1)->text(), label);
    EXPECT_EQ(other->GetCmdEdit(1)->text(), text);
    EXPECT_TRUE(Dialogs.Boxes.isEmpty());
}

// Rows with doubled backslashes come back as typed wherever they travel as a
// definition: through the project, the clipboard line and a drop from
// another window; and they send what they sent before.
TEST_F(CommanderRows, BackslashPairsSurviveTheProjectTheClipboardAndADrop)
{
    struct Row {
        const char* name;
        const char* cmd;
        ECmdStream format;
    };
    // Each row holds doubled backslashes before 3B or 22; semicolons and quotes are in both
    // fields, and every format has a row.
    const Row rows[] = {
        {"r1", R"(\\3B)", csTxt},
        {R"(\\22)", R"(;"\\;\\"\\22)", csTxt},
        {R"(a;"\\3B)", R"(\\3B \\22)", csHex},
        {"frame", R"(A(\\3B)B(\\22))", csFrame},
        {"file", R"(\\22;.bin)", csFile},
    };
    const int count = int(std::size(rows));
    const auto expectRows = [&](TfrmCommander& aFrm, int aFirst) {
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(rows[i].cmd);
            EXPECT_EQ(aFrm.GetNameEdit(aFirst + i)->text(), rows[i].name);
            EXPECT_EQ(aFrm.GetCmdEdit(aFirst + i)->text(), rows[i].cmd);
            EXPECT_EQ(aFrm.RowFormat(aFirst + i), rows[i].format);
        }
    };
    // Only the first three rows of a block are sent, the Text and Hex rows; the frame and file
    // rows are not.
    const auto sendRows = [&](int aFirst) {
        Sent.clear();
        for (int i = 0; i < 3; ++i)
            Frm->GetSendButton(aFirst + i)->click();
        return Sent;
    };
    for (int i = 0; i < count; ++i)
        SetRow(1 + i, rows[i].name, rows[i].cmd, rows[i].format);
    const QStringList sent = sendRows(1);
    // In text a doubled backslash sends one backslash and then the digits as typed, 5C 33 42; in
    // the hex row the same pairs give the bytes 3B and 22.
    EXPECT_EQ(sent, QStringList({"5C 33 42", "3B 22 5C 3B 5C 22 5C 32 32", "3B 22"}));

    Frm->SaveSettings();
    TTempDir dir;
    ASSERT_TRUE(TSetting::Instance().Save(dir.File("p.zpf")));
    // In the file the data field carries the mark, and its doubled backslash is written as typed.
    EXPECT_TRUE(dir.Read("p.zpf").contains(R"(CmdEditor1="r1"; \"\\3B"; Text; "";)"));
    // The rows are emptied first, so every value checked after the reload comes from the file.
    for (int i = 0; i < count; ++i)
        SetRow(1 + i, "", "");
    ASSERT_TRUE(TSetting::Instance().Load(dir.File("p.zpf"), 96));
    Frm->LoadSettings();
    expectRows(*Frm, 1);
    EXPECT_EQ(sendRows(1), sent);

    // Copied as a send line and pasted into the rows below.
    Show();
    // Each row of 1 to 5 is copied as a send line and set into rows 7 to 11.
    for (int i = 0; i < count; ++i) {
        Frm->GetCmdEdit(1 + i)->setFocus();
        QString line;
        ASSERT_TRUE(Frm->GetFocusedEditorSendLine(line));
        Frm->GetCmdEdit(7 + i)->setFocus();
        ASSERT_TRUE(Frm->SetFocusedEditorRow(line));
    }
    expectRows(*Frm, 7);
    EXPECT_EQ(sendRows(7), sent);

    // Dragged with Ctrl and dropped on another commander, which reads the
    // definition the drag carries.
    TfrmCommander other(nullptr);
    TRegIO::Instance().FbDragWithCtrl = true;
    int row = 0;
    // The drop goes to the other form's label in the row given by row, which the loop sets before
    // each press.
    Frm->OnDragExec = [&](QDrag* aDrag) {
        QLineEdit* target = other.GetNameEdit(row);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, aDrag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, aDrag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
    };
    for (row = 1; row <= count; ++row)
        QTest::mousePress(Frm->GetNameEdit(row), Qt::LeftButton, Qt::ControlModifier, QPoint(10, 10));
    expectRows(other, 1);
    EXPECT_TRUE(Dialogs.Boxes.isEmpty());
}

TEST_F(CommanderRows, SavingWithAnOddHexRowStopsWithItsMessageAndStoresNothing)
{
    SetRow(1, "ok", "41");
    SetRow(2, "odd", "414", csHex);
    // A value already stored, which the failed save must leave as it is.
    TSetting::Instance().SetCmdEditorValues("\r\nCmdEditor1=kept");
    try {
        Frm->SaveSettings();
        // Reached only if SaveSettings returns without throwing.
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Invalid hex stream length!");
    }
    // The save stops at the odd hex row before any row is stored, so the earlier value stays.
    EXPECT_EQ(TSetting::Instance().CmdEditorValues(), "\r\nCmdEditor1=kept");
}

// A bad row is skipped and reported once with its key; the other rows load
// and nothing of the project before stays.
TEST_F(CommanderRows, LoadingSkipsABadRowAndLoadsTheRest)
{
    // Rows 3 and 4 are filled before the load, and neither may keep its text.
    SetRow(3, "before", "stays?", csFrame);
    SetRow(4, "before", "stays?");
    TTempDir dir;
    {
        TSetting& s = TSetting::Instance();
        // The file gives rows 1, 3 and 5; row 3's hex has an odd length, and the tree, the keypad
        // list and the data chunk panel get values of their own.
        s.SetCmdEditor(1, R"("a"; "1"; Text; "";)");
        s.SetCmdEditor(3, R"("bad"; "414"; Hex; "";)");
        s.SetCmdEditor(5, R"("e"; "41"; Hex; "";)");
        s.SetCmdDefinition("Group(\"g\"; 0; 1; 2; 3;)");
        s.SetCmdListItems("01: \"k\"; \"1\"; Text; \"\";");
        s.SetCmdDataChunkSourceVisible(true);
        s.SetCmdDataChunkSourceFileName("chunks.bin");
        s.SetCmdDataChunkSourceLabel("$DC$");
        s.SetCmdDataChunkSourceByteCount(7);
        s.SetCmdShowCmdList(true);
        ASSERT_TRUE(s.Save(dir.File("p.zpf")));
        // Released so the load below starts from new settings.
        TSetting::InstanceRelease();
    }
    ASSERT_TRUE(TSetting::Instance().Load(dir.File("p.zpf"), 96));
    Frm->LoadSettings();
    EXPECT_EQ(Frm->GetCmdEdit(1)->text(), "1");
    EXPECT_EQ(Frm->GetCmdEdit(5)->text(), "41");
    EXPECT_EQ(Frm->GetNameEdit(3)->text(), "");
    EXPECT_EQ(Frm->RowFormat(3), csTxt);
    EXPECT_EQ(Frm->GetNameEdit(4)->text(), "");
    ASSERT_EQ(Dialogs.Boxes.size(), 1);
    // One error box names the skipped key and its message; the bad row is left empty as Text.
    EXPECT_EQ(Dialogs.Boxes[0].Text, "Commander entries skipped:\r\nCmdEditor3: Invalid hex stream length!");
    EXPECT_EQ(Dialogs.Boxes[0].Type, mtError);

    // What the panels load passes through a save unchanged.
    ASSERT_EQ(Frm->Tree().Root()->Count(), 1);
    EXPECT_EQ(Frm->Tree().Root()->Child(0)->Group()->GetDefinition(), "\"g\"; 0; 1; 2; 3;");
    EXPECT_EQ(Frm->tbDataChunkSourceByteCount->text(), "7");
    Frm->SaveSettings();
    ASSERT_TRUE(TSetting::Instance().Save(dir.File("q.zpf")));
    TSetting::InstanceRelease();
    TSetting& s = TSetting::Instance();
    ASSERT_TRUE(s.Load(dir.File("q.zpf"), 96));
    // The tree comes back with an empty brace block after its group line.
    EXPECT_EQ(s.CmdDefinition(), "\r\nGroup(\"g\"; 0; 1; 2; 3;)\r\n{\r\n}\r\n");
    // The list is written with all twelve slots, 00 to 11, and the space after the slot's colon is
    // gone.
    EXPECT_EQ(s.CmdListItems(), "00:\r\n01:\"k\"; \"1\"; Text; \"\";\r\n02:\r\n03:\r\n04:\r\n05:\r\n06:\r\n07:\r\n"
                                "08:\r\n09:\r\n10:\r\n11:\r\n");
    EXPECT_TRUE(s.CmdDataChunkSourceVisible());
    EXPECT_EQ(s.CmdDataChunkSourceFileName(), "chunks.bin");
    EXPECT_EQ(s.CmdDataChunkSourceLabel(), "$DC$");
    EXPECT_EQ(s.CmdDataChunkSourceByteCount(), 7);
    EXPECT_TRUE(s.CmdShowCmdList());
    // The skipped row is saved as an empty Text definition, and row 5 as it was read.
    EXPECT_EQ(s.GetCmdEditor(3), R"(""; ""; Text; "";)");
    EXPECT_EQ(s.GetCmdEditor(5), R"("e"; "41"; Hex; "";)");
}

// The earlier version wrote a typed backslash pair before 3B or 22 without
// the mark, and read its fields with the pairs kept. Its project (rows, tree
// and keypad list) and its command script load every command, which sends
// the bytes it sent then, and a save and reopen keeps them.
TEST_F(CommanderRows, CommandsOfEarlierFilesLoadSendAsBeforeAndSurviveASave)
{
    // field is the data as written in the file, cmd the text the edit must show after loading, and
    // sent the bytes the row must send.
    struct Case {
        const char* name;
        const char* field;  // as the earlier version wrote the text
        const char* cmd;
        const char* sent;
    };
    // Single-backslash tags decode to a semicolon or a quote; doubled pairs stay doubled and send
    // a backslash followed by the digits.
    const Case cases[] = {
        {"esc", R"(ESC\\3B)", R"(ESC\\3B)", "45 53 43 5C 33 42"},
        {"say", R"(say \\22hi)", R"(say \\22hi)", "73 61 79 20 5C 32 32 68 69"},
        {"mix", R"(\3B\\3B\22)", R"(;\\3B")", "3B 5C 33 42 22"},
    };
    QString rows;
    QString tree;
    QString keypad;
    QString script;
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The same definition goes into a row, a tree send line, a keypad slot and a script line.
        const QString definition = QStringLiteral(R"("%1"; "%2"; Text; "";)").arg(cases[i].name, cases[i].field);
        rows += QStringLiteral("CmdEditor%1=").arg(i + 1) + definition + "\r\n";
        tree += ">Send(" + definition + ")\r\n";
        // Keypad slots start at 03 and are written with two digits.
        keypad += QStringLiteral(">%1:").arg(i + 3, 2, 10, QLatin1Char('0')) + definition + "\r\n";
        script += "Send(" + definition + ")\r\n";
    }
    TTempDir dir;
    // The file begins with the current header; the tree and keypad blocks each end with a line
    // holding the \x03 character.
    dir.Write("old.zpf", (QString::fromLatin1(TSetting::CurrentHeader) + "\r\n" + rows + "CmdShowCmdSendList=-1\r\nCmdDefinition\r\n" + tree +
                          "\x03\r\nCmdListItems\r\n" + keypad + "\x03\r\n")
                             .toLatin1());
    dir.Write("old.zcs", script.toLatin1());

    // Every command is there and sends from its row, the tree and its slot.
    const auto expectCommands = [&](const char* aAfter) {
        SCOPED_TRACE(aAfter);
        // Nothing may be reported, and the tree must hold one node for each case.
        EXPECT_EQ(Dialogs.MessageTexts(), QStringList());
        ASSERT_EQ(Frm->Tree().Nodes().size(), std::size(cases));
        for (size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            const int row = int(i) + 1;
            const int slot = int(i) + 3;
            SCOPED_TRACE(c.field);
            EXPECT_EQ(Frm->GetCmdEdit(row)->text(), c.cmd);
            EXPECT_EQ(Frm->Tree().Nodes()[i]->Cmd()->Cmd(), c.cmd);
            ASSERT_NE(Frm->CmdListItemCmd(slot), nullptr);
            EXPECT_EQ(Frm->CmdListItemCmd(slot)->Cmd(), c.cmd);
            Sent.clear();
            // Each command is sent from its row, by its name and from its slot, and each of the
            // three sends must give the same bytes.
            Frm->GetSendButton(row)->click();
            EXPECT_TRUE(Frm->SendCmdByName(c.name));
            Frm->SendCmdListItem(slot);
            EXPECT_EQ(Sent, QStringList({c.sent, c.sent, c.sent}));
        }
    };
    ASSERT_TRUE(TSetting::Instance().Load(dir.File("old.zpf"), 96));
    Frm->LoadSettings();
    expectCommands("opening the project");

    // The file prompt is answered with the script; the script load must give every command the
    // same fields and bytes as the project did.
    Dialogs.AnswerFile(dir.File("old.zcs"));
    Frm->acCmdFileLoad->Execute();
    expectCommands("opening the script");
    // The script is then saved and opened again, and then the project is saved and reopened, and
    // each step must keep every command.
    Frm->acCmdFileSave->Execute();
    Dialogs.AnswerFile(dir.File("old.zcs"));
    Frm->acCmdFileLoad->Execute();
    expectCommands("saving the script and opening it again");

    Frm->SaveSettings();
    ASSERT_TRUE(TSetting::Instance().Save(dir.File("new.zpf")));
    TSetting::InstanceRelease();
    ASSERT_TRUE(TSetting::Instance().Load(dir.File("new.zpf"), 96));
    Frm->LoadSettings();
    expectCommands("saving the project and opening it again");
}
