#include "ByteAssignmentFixture.h"
#include "core/EscTaggedStringAddOn.h"
#include "core/EscTaggedString.h"
#include "core/IniFileIo.h"
#include "core/Settings.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"
#include "views/ByteAssignmentTexts.h"
#include "views/formByteAssignment.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

TEST_F(ByteAssignment, WithoutAnInitializationFileEveryByteIsItsOwnCharacter)
{
    TfrmByteAssignment& frm = Create();
    EXPECT_EQ(frm.objectName(), QStringLiteral("frmByteAssignment"));
    EXPECT_EQ(frm.Caption(), QStringLiteral("Byte Assignment"));
    for (int b : {0, 10, 65, 92, 255}) {
        EXPECT_EQ(frm.GetAnsi(b), Own(b)) << b;
        EXPECT_EQ(frm.GetTxText(b), Own(b)) << b;
        EXPECT_EQ(frm.GetRxText(b), Own(b)) << b;
    }
    EXPECT_EQ(frm.GetCellText(bacNumber, 65), QStringLiteral(" 65"));
    EXPECT_EQ(frm.GetCellText(bacHex, 10), QStringLiteral("0A"));
    EXPECT_TRUE(fDialogs.Boxes.isEmpty());

    // The grid: the header row from the model, the byte value as the fixed
    // row header, only the project column editable.
    const TByteAssignmentModel& model = *frm.Model;
    EXPECT_EQ(model.rowCount(), 256);
    EXPECT_EQ(model.columnCount(), 6);
    QStringList headers;
    for (int c = 0; c < 6; ++c)
        headers << model.headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{" #", "Hex", "ANSI", "TxText", "RxText", "RxText"}));
    EXPECT_EQ(model.headerData(7, Qt::Vertical).toString(), QStringLiteral("  7"));
    EXPECT_TRUE(frm.strg->isColumnHidden(bacNumber));
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(bool(model.flags(model.index(3, c)) & Qt::ItemIsEditable), c == bacProject) << c;
    EXPECT_EQ(frm.strg->currentIndex(), model.index(0, bacProject));
}

TEST_F(ByteAssignment, InitializationFileSectionsWithTheirEscapeTags)
{
    WriteIni("[ANSI Assignment]\r\n65=<A>\r\n92=\\\\\r\n"
             "[text tx assignment]\r\n13=<CR>\r\n"
             "[Text Rx Assignment]\r\n13=\\0D\\0A\r\n10=\\L[ab]\r\n32=\"  \"\r\n");
    TfrmByteAssignment& frm = Create();

    EXPECT_EQ(frm.GetAnsi(65), QStringLiteral("<A>"));
    // Two characters stand as they are: the doubled backslash stays.
    EXPECT_EQ(frm.GetAnsi(92), QStringLiteral("\\\\"));
    EXPECT_EQ(frm.GetTxText(13), QStringLiteral("<CR>"));
    EXPECT_EQ(frm.GetRxText(13), QStringLiteral("\r\n"));
    EXPECT_EQ(frm.GetRxText(10), QStringLiteral("\x02" "ab"));
    EXPECT_EQ(frm.GetRxText(32), QStringLiteral("  "));
    // Bytes the file leaves out keep their own character.
    EXPECT_EQ(frm.GetAnsi(13), Own(13));
    EXPECT_EQ(frm.GetTxText(10), Own(10));
    // The grid shows the file's text; control characters as their hex tags.
    EXPECT_EQ(frm.Model->data(frm.Model->index(13, bacRxText), Qt::EditRole).toString(), QStringLiteral("\\0D\\0A"));
    EXPECT_EQ(frm.Model->data(frm.Model->index(13, bacAnsi)).toString(), QStringLiteral("\\0D"));
    EXPECT_TRUE(fDialogs.Boxes.isEmpty());
}

TEST_F(ByteAssignment, AProjectTextOverridesOnlyTheReceivedByteText)
{
    WriteIni("[Text Rx Assignment]\r\n10=<LF>\r\n");
    TfrmByteAssignment& frm = Create();

    QStringList lines(257);
    lines[0] = QStringLiteral("RxText");
    lines[11] = QStringLiteral("  \\0D\\0A\t ");   // byte 10; trimmed on loading
    TSetting::Instance().SetByteAssigments(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    frm.LoadSettings();

    EXPECT_EQ(frm.GetRxText(10), QStringLiteral("\r\n"));
    EXPECT_EQ(frm.LastRow(), 11);
    EXPECT_EQ(frm.GetTxText(10), Own(10));
    EXPECT_EQ(frm.GetAnsi(10), Own(10));
    EXPECT_EQ(frm.GetCellText(bacRxText, 10), QStringLiteral("<LF>"));
    EXPECT_EQ(frm.Model->data(frm.Model->index(10, bacProject), Qt::EditRole).toString(), QStringLiteral("\\0D\\0A"));
    EXPECT_EQ(frm.GetRxText(11), Own(11));

    // An empty project value takes the texts away again.
    TSetting::Instance().SetByteAssigments(QString());
    frm.LoadSettings();
    EXPECT_EQ(frm.GetRxText(10), QStringLiteral("<LF>"));
}

TEST_F(ByteAssignment, ProjectColumnTextRules)
{
    TByteAssignmentTexts texts;
    const QString crlf = QStringLiteral("\r\n");
    const struct {
        const char* Stored;
        const char* Saved;   // what SaveSettings writes back
        const char* Header;
    } cases[] = {
        {"", "", "RxText"},
        // Only the header: nothing to keep.
        {"RxText\r\n", "", "RxText"},
        {"RxText\r\n\r\n \r\n", "", "RxText"},
        // The header alone is nothing to keep either.
        {"Mine\r\n", "", "Mine"},
        // Lines beyond the last byte are not used.
        {nullptr, nullptr, "RxText"},
    };
    for (const auto& c : cases) {
        QString stored, saved;
        if (c.Stored) {
            stored = QString::fromLatin1(c.Stored);
        } else {
            for (int row = 0; row < 300; ++row)
                stored += (row == 0 ? QStringLiteral("RxText") : QString::number(row)) + crlf;
        }
        EXPECT_TRUE(texts.SetProjectText(stored).isEmpty());
        EXPECT_EQ(texts.ProjectHeader(), QString::fromLatin1(c.Header)) << c.Stored;
        if (c.Saved) {
            saved = QString::fromLatin1(c.Saved);
            if (!saved.isEmpty())
                saved += QString(crlf).repeated(256);
        } else {
            for (int row = 0; row < 257; ++row)
                saved += (row == 0 ? QStringLiteral("RxText") : QString::number(row)) + crlf;
        }
        EXPECT_EQ(texts.ProjectText(), saved) << c.Stored;
    }
    // Bare line feeds and carriage returns separate lines as CR LF does.
    texts.SetProjectText(QStringLiteral("RxText\nA\rB\r\nC"));
    EXPECT_EQ(texts.RxText(0), QStringLiteral("A"));
    EXPECT_EQ(texts.RxText(1), QStringLiteral("B"));
    EXPECT_EQ(texts.RxText(2), QStringLiteral("C"));
    EXPECT_EQ(texts.RxText(3), Own(3));
}

// A cell is one line of the stored column: a line break put into it is
// held as its tag, so that the byte shows the same text before and after
// saving and no later byte moves.
TEST_F(ByteAssignment, ALineBreakInACellIsHeldAsItsTag)
{
    const struct {
        const char* Edited;
        const char* Held;
        const char* Shown;
        bool Reported;   // its own tags fail
    } cases[] = {
        {"one\r\ntwo", "one\\0D\\0Atwo", "one\r\ntwo", false},
        {"\\41\n", "\\41\\0A", "A\n", false},
        {"\r", "\\0D", "\r", false},
        // Two characters stand as they are: the backslash is no tag.
        {"\\\n", "\\\\\\0A", "\\\n", false},
        // Inside a tag's argument, the tag would count differently: the
        // whole text is held as it shows.
        {"\\L[a\nb]", "\\03a\\0Ab", "\x03" "a\nb", false},
        {"\\q\r\n", "\\\\q\\0D\\0A", "\\q\r\n", true},
    };
    for (const auto& c : cases) {
        TByteAssignmentTexts texts;
        const QStringList errors = texts.SetProjectCell(0x41, QString::fromLatin1(c.Edited));
        EXPECT_EQ(texts.Cell(bacProject, 0x42), QString::fromLatin1(c.Held)) << c.Edited;
        EXPECT_EQ(texts.RxText(0x41), QString::fromLatin1(c.Shown)) << c.Edited;
        EXPECT_EQ(errors.size(), c.Reported ? 1 : 0) << c.Edited;
        texts.SetProjectCell(0x42, QStringLiteral("next"));

        TByteAssignmentTexts again;
        again.SetProjectText(texts.ProjectText());
        EXPECT_EQ(again.RxText(0x41), QString::fromLatin1(c.Shown)) << c.Edited;
        EXPECT_EQ(again.RxText(0x42), QStringLiteral("next")) << c.Edited;
        EXPECT_EQ(again.RxText(0x43), Own(0x43)) << c.Edited;
    }
}

TEST_F(ByteAssignment, ProjectRoundTripOfTheEditedColumn)
{
    TfrmByteAssignment& frm = Create();
    frm.show();
    TSetting::Instance().SetModified(false);

    QLineEdit* editor = EditProjectCell(0x41);
    ASSERT_NE(editor, nullptr);
    // Beginning to edit is a change of the project, whatever follows.
    EXPECT_TRUE(TSetting::Instance().Modified());
    editor->setText(QStringLiteral("%1u \\41"));
    frm.SaveSettings();   // takes the open editor's text
    EXPECT_EQ(frm.Delegate->Editor(), nullptr);
    EXPECT_EQ(frm.GetRxText(0x41), QStringLiteral("%1u A"));

    const QString file = fDir.File(QStringLiteral("p.zpf"));
    ASSERT_TRUE(TSetting::Instance().Save(file));
    const QString stored = TSetting::Instance().ByteAssigments();
    EXPECT_TRUE(stored.startsWith(QStringLiteral("RxText\r\n\r\n")));
    EXPECT_EQ(stored.split(QStringLiteral("\r\n")).value(0x42), QStringLiteral("%1u \\41"));

    TSetting::InstanceRelease();
    ASSERT_TRUE(TSetting::Instance().Load(file, 96));
    EXPECT_EQ(TSetting::Instance().ByteAssigments(), stored);
    fForm.reset();
    TfrmByteAssignment& again = Create();
    again.LoadSettings();
    EXPECT_EQ(again.GetRxText(0x41), QStringLiteral("%1u A"));
    EXPECT_EQ(again.Model->data(again.Model->index(0x41, bacProject), Qt::EditRole).toString(),
              QStringLiteral("%1u \\41"));
    again.SaveSettings();
    EXPECT_EQ(TSetting::Instance().ByteAssigments(), stored);
}

TEST_F(ByteAssignment, TypingACharacterAboveOneByteIsRefusedWithAWarning)
{
    TfrmByteAssignment& frm = Create();
    frm.show();
    QLineEdit* editor = EditProjectCell(5);
    ASSERT_NE(editor, nullptr);

    Type(editor, QStringLiteral("a"));
    Type(editor, QString(QChar(0x20AC)));
    Type(editor, QString(QChar(0xE9)));
    EXPECT_EQ(editor->text(), QStringLiteral("a") + QChar(0xE9));
    ASSERT_EQ(fDialogs.Boxes.size(), 1);
    EXPECT_EQ(fDialogs.Boxes[0].Text, QStringLiteral("Unicode char \"") + QChar(0x20AC) +
                                          QStringLiteral("\" = 0x20AC is ordinal out of one byte range!"));
    EXPECT_EQ(fDialogs.Boxes[0].Type, mtWarning);
    EXPECT_EQ(fDialogs.Boxes[0].Buttons, int(mbOK));

    // Pasted text is taken as it stands.
    editor->insert(QString(QChar(0x20AC)));
    frm.Delegate->CloseEditor(true);
    EXPECT_EQ(frm.GetRxText(5), QStringLiteral("a") + QChar(0xE9) + QChar(0x20AC));
    EXPECT_EQ(fDialogs.Boxes.size(), 1);
}

// A project text longer than a line edit holds by default stays whole when
// its cell is opened, by double click or F2, and committed unchanged.
TEST_F(ByteAssignment, ALongCellStaysWholeWhenCommittedUnchanged)
{
    const QString text = QStringLiteral("0123456789").repeated(4000);
    const QString crlf = QStringLiteral("\r\n");
    for (const bool bDoubleClick : {true, false}) {
        TSetting::Instance().SetByteAssigments(QStringLiteral("RxText") + crlf.repeated(0x42) + text + crlf);
        TfrmByteAssignment& frm = Create();
        frm.LoadSettings();
        ASSERT_EQ(frm.GetRxText(0x41), text);
        frm.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frm));
        QTableView* grid = frm.strg;
        const QModelIndex index = frm.Model->index(0x41, bacProject);
        grid->scrollTo(index);
        const QPoint at = grid->visualRect(index).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        ASSERT_EQ(grid->currentIndex(), index);
        if (bDoubleClick)
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        else
            QTest::keyClick(grid, Qt::Key_F2);
        const QPointer<QLineEdit> editor = frm.Delegate->Editor();
        ASSERT_NE(editor, nullptr) << bDoubleClick;
        QTest::keyClick(editor, Qt::Key_Return);
        // Enter commits once the event loop runs.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !editor || !editor->isVisible(); })) << bDoubleClick;
        EXPECT_EQ(frm.GetRxText(0x41), text) << bDoubleClick;
        frm.SaveSettings();
        EXPECT_EQ(TSetting::Instance().ByteAssigments().split(crlf).value(0x42), text) << bDoubleClick;
    }
}

TEST_F(ByteAssignment, TheByteBufferCaptionChangesOncePerPass)
{
    TfrmByteAssignment& frm = Create();
    const QString caption = QStringLiteral("Byte Assignment");

    // With a time-out the caption stays.
    frm.InitByteBuffer(0x80);
    frm.UpdateByteBuffer(0x41);
    EXPECT_EQ(frm.Caption(), caption);

    frm.SetByteBufferOn(true);
    QSignalSpy titles(&frm, &QWidget::windowTitleChanged);
    frm.GetRxText(0x80);
    frm.BeginUpdate();
    frm.ResetByteBuffer();
    frm.InitByteBuffer(0x80);
    for (int b : {0x41, 0x0A, 0xFF})
        frm.UpdateByteBuffer(quint8(b));
    EXPECT_EQ(frm.Caption(), caption);
    frm.EndUpdate();
    EXPECT_EQ(frm.Caption(), QStringLiteral("Byte Buffer = 80 41 0A FF"));
    EXPECT_EQ(titles.size(), 1);

    frm.ResetByteBuffer();
    EXPECT_EQ(frm.Caption(), caption);
    frm.ResetByteBuffer();
    EXPECT_EQ(titles.size(), 2);

    // Without a time-out nothing else bounds the bytes of a term.
    frm.BeginUpdate();
    frm.InitByteBuffer(0x01);
    for (int i = 0; i < cMaxByteBufferCaptionBytes + 100; ++i)
        frm.UpdateByteBuffer(0x02);
    frm.EndUpdate();
    EXPECT_EQ(frm.Caption().size(), QStringLiteral("Byte Buffer = 01").size() + 3 * (cMaxByteBufferCaptionBytes - 1));
}

