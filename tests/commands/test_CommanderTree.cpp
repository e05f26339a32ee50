// The commander's command tree on screen: actions and their enabling, the
// mouse and keys on the tree, copy and paste, the popup menu, script
// files, editors, and drag and drop between the tree and the rows.
#include "commands/CmdTreeView.h"
#include "CmdTreeShape.h"
#include "commands/formCommander.h"
#include "core/AnsiCodec.h"
#include "core/DataUtils.h"
#include "core/IniFileIo.h"
#include "core/RegIO.h"
#include "core/Settings.h"
#include "platform/SerialDevice.h"
#include "support/Pty.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"
#include "widgets/KivAction.h"
#include "widgets/KivEditCsc.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDrag>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QToolTip>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include "commands/formGroupEditor.h"

namespace {

const char* const cScript = "\r\n"
                            "Group(\"G\"; 0; 1000; 500; 0;)\r\n"
                            "{\r\n"
                            "  Send(\"c\"; \"41\"; Hex; \"the comment\";)\r\n"
                            "\r\n"
                            "  Group(\"S\"; -1; 100; 50; 3;)\r\n"
                            "  {\r\n"
                            "    Send(\"s1\"; \"1\"; Text; \"\";)\r\n"
                            "  }\r\n"
                            "}\r\n"
                            "Send(\"t\"; \"top\"; Text; \"\";)\r\n";


class CommanderTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        TSetting::InstanceRelease();
        TRegIO::InstanceRelease();
        TIniFileIo::InstanceRelease();
        TIniFileIo::Instance().FsSeqenceNodeTextFmt = "%s (Loop=%d, Cmd=%d, Max=%d, Count=%d)";
        Frm = std::make_unique<TfrmCommander>(nullptr);
        Frm->OnSend = [this](QObject*, const QByteArray& aStream) { Sent << QString::fromLatin1(aStream); };
        Frm->OnBeep = [] {};
        Frm->OnExecDialog = [this](QDialog* aDialog) {
            ++Editors;
            return OnEditor ? OnEditor(aDialog) : int(QDialog::Rejected);
        };
        TSetting::Instance().SetCmdDefinition(QString::fromLatin1(cScript));
        // What every loaded project holds.
        TSetting::Instance().SetCmdDataChunkSourceByteCount(10);
        Frm->LoadSettings();
        Frm->CmdTree->expandAll();
        Frm->resize(320, 700);
        Frm->show();
        Frm->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Frm.get()));
    }
    void TearDown() override
    {
        Frm.reset();
        TSetting::InstanceRelease();
        TRegIO::InstanceRelease();
        TIniFileIo::InstanceRelease();
    }

    TCmdNode* Node(const QString& aName)
    {
        for (TCmdNode* n : Frm->Tree().Nodes()) {
            if (n->Object()->Name() == aName)
                return n;
        }
        return nullptr;
    }
    TCmdTreeView* View() { return Frm->CmdTree; }
    QWidget* Port() { return Frm->CmdTree->viewport(); }
    QPoint IconOf(const QString& aName) { return View()->Geometry(Node(aName)).Icon.center(); }
    QPoint LabelOf(const QString& aName) { return View()->Geometry(Node(aName)).Label.center(); }
    QPoint ButtonOf(const QString& aName) { return View()->Geometry(Node(aName)).Button.center(); }
    void FocusTree(const QString& aSelect = QString())
    {
        View()->setFocus(Qt::OtherFocusReason);
        if (!aSelect.isEmpty())
            Frm->Tree().SetSelected(Node(aSelect));
        Frm->UpdateActions();
    }
    // Pressed at aFrom and moved with the button held, as a hand starts a drag.
    void DragFrom(const QPoint& aFrom, const QPoint& aBy)
    {
        QTest::mousePress(Port(), Qt::LeftButton, Qt::NoModifier, aFrom);
        const QPointF to = aFrom + aBy;
        QMouseEvent move(QEvent::MouseMove, to, Port()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(Port(), &move);
        QTest::mouseRelease(Port(), Qt::LeftButton, Qt::NoModifier, aFrom + aBy);
    }
    // Pressed on row aRow's command field and moved, as a hand drags the row.
    void DragRow(int aRow)
    {
        QLineEdit* source = Frm->GetCmdEdit(aRow);
        QTest::mousePress(source, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QMouseEvent move(QEvent::MouseMove, QPointF(11, 16), source->mapToGlobal(QPointF(11, 16)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(source, &move);
        QTest::mouseRelease(source, Qt::LeftButton, Qt::NoModifier, QPoint(11, 16));
    }
    void SetRow(int aRow, const QString& aName, const QString& aCmd, ECmdStream aFormat = csTxt)
    {
        Frm->GetNameEdit(aRow)->setText(aName);
        Frm->GetCmdEdit(aRow)->setText(aCmd);
        Frm->SetFormatButton(Frm->GetFormatButton(aRow), aFormat);
    }

    TScriptedDialogs Dialogs;
    std::unique_ptr<TfrmCommander> Frm;
    QStringList Sent;
    int Editors = 0;
    std::function<int(QDialog*)> OnEditor;
};

QStringList ActionNames(const QList<QAction*>& aActions)
{
    QStringList names;
    for (const QAction* a : aActions)
        names << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    return names;
}

} // namespace

TEST_F(CommanderTree, ActionsToolBarAndPopupMenuFromConstruction)
{
    EXPECT_EQ(Frm->acSend->text(), "Send                                Enter");
    EXPECT_EQ(Frm->acInsert->shortcut(), QKeySequence("Ctrl+I"));
    EXPECT_EQ(Frm->acCmdFileLoad->shortcut(), QKeySequence("Ctrl+Alt+L"));
    EXPECT_EQ(Frm->acOpenEditor->toolTip(), "Open Editor...");
    EXPECT_EQ(Frm->acDelete->ImageIndex(), 5);
    EXPECT_EQ(Frm->findChild<QAction*>("acCmdFileSaveAs"), Frm->acCmdFileSaveAs);
    EXPECT_EQ(ActionNames(Frm->ToolBarCmd->actions()).join(' '),
              "acInsert acAppend - acInsertGroup acOpenEditor - acDeleteCmd - acSendSequenceOnce "
              "acSendSequenceStart acSendSequenceStop");
    EXPECT_EQ(ActionNames(Frm->PopupMenu1->actions()).join(' '),
              "mnuInsertGroup mnuEdit mnuReplace mnuCopyToEditor mnuReplaceFromEditor - mnuInsertCmd mnuAppendCmd "
              "mnuInsert mnuAppend mnuDelete - mnuSend - mnuOpenEditor");
    EXPECT_EQ(Frm->mnuAppendCmd->actions().value(11)->objectName(), "smnuAppendCmd12");
    // The keypad list sits in the tree's panel, below the tree.
    EXPECT_EQ(Frm->plCmdList->parentWidget(), Frm->plTree);
    EXPECT_EQ(View()->parentWidget(), Frm->plTree);
    // The commander's own pictures: a group is no "Delete" image.
    EXPECT_EQ(View()->model()->data(View()->Model()->IndexOf(Node("G")), Qt::DecorationRole).value<QIcon>().cacheKey(),
              CommanderImage(ciGroup).cacheKey());
}

TEST_F(CommanderTree, EnablingFollowsTheFocusAndTheSelection)
{
    const auto enabled = [this] {
        QStringList names;
        for (TKivAction* a : Frm->aclDynamicActions) {
            if (a->isEnabled())
                names << a->objectName();
        }
        return names.join(' ');
    };
    Frm->GetCmdEdit(1)->setFocus();
    EXPECT_EQ(enabled(), "acSend acInsert acAppend acDeleteCmd acSendSequenceStop acInsertGroup");
    Frm->Tree().SetSelected(Node("c"));
    EXPECT_EQ(enabled(), "acEdit acReplace acSend acInsert acAppend acDeleteCmd acSendSequenceStop acInsertGroup");
    FocusTree("S");
    EXPECT_EQ(enabled(),
              "acDelete acDeleteCmd acSendSequenceOnce acSendSequenceStart acSendSequenceStop acInsertGroup "
              "acOpenEditor");
    Frm->Tree().SetSelected(Node("G"));
    EXPECT_EQ(enabled(), "acDelete acDeleteCmd acSendSequenceStop acInsertGroup acOpenEditor");
    Frm->Tree().SetSelected(Node("t"));
    EXPECT_EQ(enabled(), "acSend acDelete acDeleteCmd acSendSequenceStop acInsertGroup acOpenEditor");
    Frm->ToolBarCmd->setFocus();
    Frm->UpdateActions();
    EXPECT_EQ(enabled(), "acSendSequenceStop acInsertGroup");
}

TEST_F(CommanderTree, MouseAndKeysOnTheTree)
{
    int once = 0, start = 0;
    Frm->acSendSequenceOnce->OnExecute = [&](QObject*) { ++once; };
    Frm->acSendSequenceStart->OnExecute = [&](QObject*) { ++start; };
    // A click on the label selects; on the icon of the selected command it sends.
    QTest::mouseClick(Port(), Qt::LeftButton, Qt::NoModifier, LabelOf("t"));
    EXPECT_EQ(Frm->Tree().Selected(), Node("t"));
    EXPECT_TRUE(Sent.isEmpty());
    QTest::mouseClick(Port(), Qt::LeftButton, Qt::NoModifier, IconOf("t"));
    EXPECT_EQ(Sent, QStringList{"top"});
    // A sequence group's icon: once, with Alt continuously; a plain
    // group's icon does nothing.
    QTest::mouseClick(Port(), Qt::LeftButton, Qt::NoModifier, IconOf("S"));
    QTest::mouseClick(Port(), Qt::LeftButton, Qt::AltModifier, IconOf("S"));
    QTest::mouseClick(Port(), Qt::LeftButton, Qt::NoModifier, IconOf("G"));
    EXPECT_EQ(once, 1);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(Sent.size(), 1);

    // A double click on a label opens the editor and does not fold the group.
    const QModelIndex g = View()->Model()->IndexOf(Node("G"));
    QTest::mouseClick(Port(), Qt::LeftButton, Qt::NoModifier, LabelOf("G"));
    QTest::mouseDClick(Port(), Qt::LeftButton, Qt::NoModifier, LabelOf("G"));
    EXPECT_EQ(Editors, 1);
    EXPECT_TRUE(View()->isExpanded(g));
    // Keys do not fold or unfold; the box does.
    View()->setFocus();
    for (int key : {Qt::Key_Left, Qt::Key_Minus, Qt::Key_Right, Qt::Key_Asterisk})
        QTest::keyClick(View(), Qt::Key(key));
    EXPECT_TRUE(View()->isExpanded(g));
    EXPECT_EQ(Frm->Tree().Selected(), Node("G"));
    QTest::mouseClick(Port(), Qt::LeftButton, Qt::NoModifier, ButtonOf("G"));
    EXPECT_FALSE(View()->isExpanded(g));
    EXPECT_EQ(Editors, 1);

    // Enter in the tree: a group sends nothing, a command sends.
    QTest::keyClick(View(), Qt::Key_Return);
    EXPECT_EQ(Sent.size(), 1);
    FocusTree("t");
    QTest::keyClick(View(), Qt::Key_Return);
    EXPECT_EQ(Sent, QStringList({"top", "top"}));
}

TEST_F(CommanderTree, CopyAndPaste)
{
    QString text;
    FocusTree("c");
    ASSERT_TRUE(Frm->EditCopy(text));
    EXPECT_EQ(text, "Send(\"c\"; \"41\"; Hex; \"the comment\";)");
    FocusTree("G");
    EXPECT_FALSE(Frm->EditCopy(text));
    EXPECT_EQ(Dialogs.MessageTexts(), QStringList{"Command groups can't be copied!"});
    EXPECT_EQ(Dialogs.Boxes[0].Type, mtInformation);

    EXPECT_FALSE(Frm->EditPaste("send(\"x\"; \"1\"; Text;)"));
    EXPECT_TRUE(Frm->EditPaste("Send(\"p\"; \"1\"; Text; \"\";)"));
    EXPECT_EQ(Shape(Frm->Tree().Root()), "p G[c S[s1]] t");

    // A row copies while nothing of it is selected, and takes a paste.
    SetRow(2, "r", "41 42", csHex);
    Frm->GetCmdEdit(2)->setFocus();
    ASSERT_TRUE(Frm->EditCopy(text));
    EXPECT_EQ(text, "Send(\"r\"; \"41 42\"; Hex; \"\";)");
    Frm->GetCmdEdit(3)->setFocus();
    EXPECT_TRUE(Frm->EditPaste(text));
    EXPECT_EQ(Frm->GetNameEdit(3)->text(), "r");
    EXPECT_EQ(Frm->RowFormat(3), csHex);
}

// A command whose texts hold line breaks, a "}" and backslashes before
// tags: the clipboard line is one line, and it and a drag bring every text
// back into the tree and into a row.
TEST_F(CommanderTree, CopiesAndDragsCarryEveryText)
{
    const QString name = "two\n}", cmd = "a\\\"b", comment = "dir\\;x\r";
    TCmdNode* node = Node("t");
    node->Cmd()->SetProperties(name, cmd, csFrame);
    node->Cmd()->SetComment(comment);
    Frm->Tree().Refresh(node);
    const auto same = [&](const TCmdStream* aCmd) {
        ASSERT_TRUE(aCmd);
        EXPECT_EQ(aCmd->Name(), name);
        EXPECT_EQ(aCmd->Cmd(), cmd);
        EXPECT_EQ(aCmd->Comment(), comment);
        EXPECT_EQ(aCmd->Format(), csFrame);
    };

    QString text;
    FocusTree(name);
    ASSERT_TRUE(Frm->EditCopy(text));
    EXPECT_FALSE(text.contains('\n') || text.contains('\r')) << text.toStdString();
    ASSERT_TRUE(Frm->EditPaste(text));
    EXPECT_EQ(Shape(Frm->Tree().Root()), "G[c S[s1]] " + name + " " + name);
    same(Frm->Tree().Root()->Child(1)->Cmd());
    same(Frm->Tree().Root()->Child(2)->Cmd());

    Frm->GetCmdEdit(2)->setFocus();
    ASSERT_TRUE(Frm->EditPaste(text));
    EXPECT_EQ(Frm->GetNameEdit(2)->text(), name);
    EXPECT_EQ(Frm->GetCmdEdit(2)->text(), cmd);

    // Dropped from elsewhere, only the drag's data tells the command.
    QByteArray carried;
    Frm->OnDragExec = [&](QDrag* aDrag) { carried = aDrag->mimeData()->data("application/x-trovik-command"); };
    DragFrom(LabelOf(name), QPoint(8, 0));
    const auto dropped = TCmdStream::CreateObj(nullptr, CmdDragDefinition(carried));
    same(dropped.get());
}

TEST_F(CommanderTree, RowActionsOnTheSelectedNode)
{
    Frm->Tree().SetSelected(Node("t"));
    SetRow(1, "bad", "414", csHex);
    Frm->GetCmdEdit(1)->setFocus();
    // Replace is all or nothing: an odd hex text leaves the command whole.
    EXPECT_ANY_THROW(Frm->acReplace->Execute());
    const TCmdStream* t = Node("t")->Cmd();
    EXPECT_EQ(t->GetDefinition(), "\"t\"; \"top\"; Text; \"\";");
    SetRow(1, "new", "41 42", csHex);
    Frm->acReplace->Execute();
    EXPECT_EQ(Node("new")->Cmd()->Stream(), QByteArray("AB"));
    EXPECT_EQ(Node("new")->ImageIndex(), int(ciCommand) + int(csHex));
    // Insert goes before the selected node, Append after it.
    SetRow(1, "i", "1");
    Frm->acInsert->Execute();
    SetRow(1, "a", "2");
    Frm->acAppend->Execute();
    EXPECT_EQ(Shape(Frm->Tree().Root()), "G[c S[s1]] i a new");
    // Edit shows the selected command in the row.
    Frm->Tree().SetSelected(Node("c"));
    Frm->acEdit->Execute();
    EXPECT_EQ(Frm->GetCmdEdit(1)->text(), "41");
    EXPECT_EQ(Frm->RowFormat(1), csHex);
    // Delete empties the focused row; in the tree it deletes the subtree.
    Frm->acDeleteCmd->Execute();
    EXPECT_EQ(Frm->GetCmdEdit(1)->text(), "");
    FocusTree("G");
    Frm->acDeleteCmd->Execute();
    EXPECT_EQ(Shape(Frm->Tree().Root()), "i a new");
}

TEST_F(CommanderTree, InsertGroupStandsAfterTheSelectedNode)
{
    FocusTree("s1");
    Dialogs.AnswerInput("last \"one\"");
    Frm->acInsertGroup->Execute();
    EXPECT_EQ(Shape(Frm->Tree().Root()), "G[c S[s1 last \"one\"[]]] t");
    EXPECT_EQ(Dialogs.Boxes[0].Caption, "Create Group");
    EXPECT_EQ(Dialogs.Boxes[0].Text, "Enter group name");
    Frm->Tree().SetSelected(Node("c"));
    Dialogs.AnswerInput("next");
    Frm->acInsertGroup->Execute();
    EXPECT_EQ(Shape(Frm->Tree().Root()), "G[c next[] S[s1 last \"one\"[]]] t");
    EXPECT_EQ(Frm->Tree().Selected(), Node("next"));
    EXPECT_EQ(Node("next")->Group()->Interval(), 1000u);
    Dialogs.CancelInput();
    Frm->acInsertGroup->Execute();
    EXPECT_EQ(Frm->Tree().Nodes().size(), 7u);
    // A backslash before a quote stays; a typed tag reads as its character.
    Dialogs.AnswerInput("a\\\"b\\3B");
    Frm->acInsertGroup->Execute();
    ASSERT_TRUE(Frm->Tree().Selected());
    EXPECT_EQ(Frm->Tree().Selected()->Object()->Name(), "a\\\"b;");
}

TEST_F(CommanderTree, PopupMenuRowsAndVisibility)
{
    SetRow(2, "ABCDEFGHIJKLMNOP", "xyz");
    Frm->GetCmdEdit(2)->setFocus();
    Frm->PopupMenu1Popup();
    EXPECT_EQ(Frm->mnuCopyToEditor->actions()[1]->text(), "2: ABCDEFGHIJKLM...:xyz");
    EXPECT_TRUE(Frm->mnuEdit->isVisible());
    EXPECT_FALSE(Frm->mnuInsertCmd->menuAction()->isVisible());
    EXPECT_FALSE(Frm->mnuCopyToEditor->menuAction()->isVisible());
    FocusTree("t");
    Frm->PopupMenu1Popup();
    EXPECT_FALSE(Frm->mnuEdit->isVisible());
    EXPECT_TRUE(Frm->mnuInsertCmd->menuAction()->isVisible());
    EXPECT_TRUE(Frm->mnuInsertGroup->isVisible());
    EXPECT_FALSE(Frm->mnuReplaceFromEditor->actions()[0]->isEnabled());
    EXPECT_TRUE(Frm->mnuReplaceFromEditor->actions()[1]->isEnabled());

    // The row items: Copy to Editor, Insert and Append.
    Frm->mnuCopyToEditor->actions()[4]->trigger();
    EXPECT_EQ(Frm->GetCmdEdit(5)->text(), "top");
    Frm->mnuInsertCmd->actions()[1]->trigger();
    Frm->Tree().SetSelected(Node("s1"));
    Frm->PopupMenu1Popup();
    Frm->mnuAppendCmd->actions()[4]->trigger();
    EXPECT_EQ(Shape(Frm->Tree().Root()), "G[c S[s1 t]] ABCDEFGHIJKLMNOP t");
}

// A file as the writer writes it comes back byte for byte; loading asks
// with the file in use proposed and keeps the rows as typed.
TEST_F(CommanderTree, ScriptFilesLoadAndSaveBack)
{
    TTempDir dir;
    const QString in = dir.File("in.zcs");
    {
        QFile f(in);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(cScript);
        f.write("Send(\"more\"; \"m\"; Text; \"\";)\r\n");
    }
    SetRow(1, "typed", "kept");
    Dialogs.AnswerFile(in);
    Frm->acCmdFileLoad->Execute();
    EXPECT_EQ(Shape(Frm->Tree().Root()), "G[c S[s1]] t more");
    EXPECT_EQ(Frm->GetCmdEdit(1)->text(), "kept");
    EXPECT_EQ(Frm->windowTitle(), "Commander [in.zcs]");
    EXPECT_TRUE(TSetting::Instance().Modified());
    ASSERT_EQ(Dialogs.Boxes.size(), 1);
    EXPECT_EQ(Dialogs.Boxes[0].FileOptions.Title, "Open Command Script");
    EXPECT_EQ(Dialogs.Boxes[0].FileOptions.Filter, "Trovik command script (*.zcs)|*.zcs|");

    const QString out = dir.File("out.zcs");
    Dialogs.AnswerFile(out);
    Frm->acCmdFileSaveAs->Execute();
    EXPECT_EQ(Dialogs.Boxes[1].FileOptions.Title, "Save Command Script");
    EXPECT_EQ(Dialogs.Boxes[1].FileOptions.DefaultExt, "zcs");
    EXPECT_EQ(dir.Read("out.zcs"), dir.Read("in.zcs"));
    // With the file there, Save asks nothing; Load again proposes it.
    Frm->acCmdFileSave->Execute();
    EXPECT_EQ(Dialogs.Boxes.size(), 2);
    Frm->acCmdFileLoad->Execute();
    EXPECT_EQ(Dialogs.Boxes[2].FileOptions.FileName, out);
    // A cancelled save forgets the name.
    Frm->acCmdFileSaveAs->Execute();
    EXPECT_EQ(Frm->windowTitle(), "Commander");
}

// Texts outside Windows-1252 come back from a saved script.
TEST_F(CommanderTree, ScriptFilesKeepEveryCharacter)
{
    const QString label = QString::fromUtf8("\u03A9-Ventil \u2713");
    const QString comment = QString::fromUtf8("\u2028\u00A0\U0001F600 caf\u00E9");
    Node("t")->Cmd()->SetName(label);
    Node(label)->Cmd()->SetComment(comment);
    Node("G")->Group()->SetName(QString::fromUtf8("\u4E2D"));
    TTempDir dir;
    Dialogs.AnswerFile(dir.File("u.zcs"));
    Frm->acCmdFileSaveAs->Execute();
    const QByteArray bytes = dir.Read("u.zcs");
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF\r\nGroup(\"\xE4\xB8\xAD\"; 0;"));
    EXPECT_TRUE(bytes.contains("Send(\"\xCE\xA9-Ventil \xE2\x9C\x93\"; \"top\"; Text;"));

    Node(label)->Cmd()->SetName("t");
    Dialogs.AnswerFile(dir.File("u.zcs"));
    Frm->acCmdFileLoad->Execute();
    ASSERT_NE(Node(label), nullptr);
    EXPECT_EQ(Node(label)->Cmd()->Comment(), comment);
    EXPECT_NE(Node(QString::fromUtf8("\u4E2D")), nullptr);
    EXPECT_EQ(Frm->Tree().SaveScript(), SplitTextLines(QString::fromUtf8(bytes.mid(3))).join("\r\n") + "\r\n");
}

// The group editor opens on a copy: a project loaded while it is open
// leaves the new tree alone; otherwise OK writes the node.
TEST_F(CommanderTree, EditorsSurviveATreeRebuiltUnderThem)
{
    OnEditor = [](QDialog* aDialog) {
        auto* editor = static_cast<TfrmGroupEditor*>(aDialog);
        editor->tbName->setText("renamed");
        editor->cbSequenceSender->setChecked(true);
        editor->btOk->click();
        return aDialog->result();
    };
    FocusTree("G");
    Frm->acOpenEditor->Execute();
    EXPECT_EQ(Node("renamed")->ImageIndex(), ciSequenceGroup);
    EXPECT_TRUE(TSetting::Instance().Modified());

    OnEditor = [this](QDialog* aDialog) {
        TSetting::Instance().SetCmdDefinition("Group(\"other\")\r\n");
        Frm->LoadSettings();
        static_cast<TfrmGroupEditor*>(aDialog)->btOk->click();
        return aDialog->result();
    };
    FocusTree("S");
    Frm->acOpenEditor->Execute();
    EXPECT_EQ(Shape(Frm->Tree().Root()), "other[]");
}

TEST_F(CommanderTree, DropsOfRowsAndNodes)
{
    // A row dragged onto empty space below the last node goes to the end.
    SetRow(4, "row", "r4");
    const QPoint below(20, View()->Geometry(Node("t")).Row.bottom() + 30);
    Frm->OnDragExec = [&](QDrag* aDrag) { Frm->DropOnTree(below, aDrag->mimeData()); };
    DragRow(4);
    EXPECT_EQ(Shape(Frm->Tree().Root()), "G[c S[s1]] t row");

    // A group dropped on its own child stays; a command onto a group's
    // right side goes after that group.
    const auto dragNode = [&](const QString& aName, const QPoint& aTarget) {
        Frm->OnDragExec = [&](QDrag* aDrag) { Frm->DropOnTree(aTarget, aDrag->mimeData()); };
        DragFrom(LabelOf(aName), QPoint(0, 8));
    };
    dragNode("G", LabelOf("s1"));
    EXPECT_EQ(Shape(Frm->Tree().Root()), "G[c S[s1]] t row");
    const QRect s = View()->Geometry(Node("S")).Label;
    dragNode("row", QPoint(s.right() + 20, s.center().y()));
    EXPECT_EQ(Shape(Frm->Tree().Root()), "G[c S[s1] row] t");
}

// A row dropped onto a group at the nesting limit adds nothing and says
// why, as every other insertion there does.
TEST_F(CommanderTree, ARowDroppedOntoAGroupAtTheNestingLimitSaysWhy)
{
    QString script;
    for (int i = 0; i <= TCmdTree::cMaxLevel; ++i)
        script += QStringLiteral("Group(\"g%1\"; 0; 1000; 500; 0;)\r\n{\r\n").arg(i);
    script += QStringLiteral("}\r\n").repeated(TCmdTree::cMaxLevel + 1);
    TSetting::Instance().SetCmdDefinition(script);
    Frm->LoadSettings();
    Frm->CmdTree->expandAll();
    Frm->resize(1800, 700);
    const QString deepest = QStringLiteral("g%1").arg(TCmdTree::cMaxLevel);
    ASSERT_TRUE(Node(deepest));
    ASSERT_EQ(Node(deepest)->Level(), TCmdTree::cMaxLevel);
    View()->scrollTo(View()->Model()->IndexOf(Node(deepest)));
    QApplication::processEvents();
    const QPoint target = LabelOf(deepest);
    ASSERT_EQ(View()->NodeAt(target), Node(deepest));

    SetRow(4, "row", "r4");
    // Qt hands the drop to the tree's viewport.
    Frm->OnDragExec = [&](QDrag* aDrag) {
        QDragEnterEvent enter(target, Qt::CopyAction, aDrag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Port(), &enter);
        QDropEvent drop(QPointF(target), Qt::CopyAction, aDrag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Port(), &drop);
    };
    Dialogs.Clear();
    TSetting::Instance().SetModified(false);
    DragRow(4);

    ASSERT_EQ(Dialogs.Boxes.size(), 1);
    EXPECT_TRUE(Dialogs.Boxes[0].Text.startsWith("Command groups nested too deep!")) << Dialogs.Boxes[0].Text.toStdString();
    EXPECT_EQ(Dialogs.Boxes[0].Type, mtError);
    EXPECT_EQ(Node(deepest)->Count(), 0);
    EXPECT_FALSE(TSetting::Instance().Modified());
}

// End to end: a command dragged from the tree onto row 3 shows there and
// its bytes reach a serial line.
TEST_F(CommanderTree, ATreeCommandDraggedOntoARowSendsToAPty)
{
    TPty pty;
    ASSERT_TRUE(pty.Valid());
    std::unique_ptr<ISerialDevice> device = CreateSerialDevice();
    ASSERT_EQ(device->Open(pty.SlavePath()), 0);
    ASSERT_EQ(device->Configure(TSerialLineSettings()), 0);
    Frm->OnSend = [&](QObject*, const QByteArray& aStream) {
        int count = 0;
        device->Write(aStream.constData(), int(aStream.size()), count);
    };
    // Qt delivers a drop to the widget that accepted the drag's entry.
    const auto dropOnRow3 = [&](QDrag* aDrag) {
        QLineEdit* target = Frm->GetCmdEdit(3);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, aDrag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, aDrag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
    };
    Frm->OnDragExec = dropOnRow3;
    DragFrom(LabelOf("c"), QPoint(8, 0));
    EXPECT_EQ(Frm->GetNameEdit(3)->text(), "c");
    EXPECT_EQ(Frm->GetCmdEdit(3)->text(), "41");
    EXPECT_EQ(Frm->RowFormat(3), csHex);
    // A group carries no command: the row stays.
    Frm->OnDragExec = [&](QDrag* aDrag) {
        EXPECT_FALSE(aDrag->mimeData()->hasFormat("application/x-trovik-command"));
        dropOnRow3(aDrag);
    };
    DragFrom(LabelOf("S"), QPoint(8, 0));
    EXPECT_EQ(Frm->GetCmdEdit(3)->text(), "41");

    QTest::mouseClick(Frm->GetSendButton(3), Qt::LeftButton);
    EXPECT_EQ(pty.Read(1), QByteArray("A"));
}

// Dragging over the 20 pixel strip at the right edge scrolls the tree a
// line per tick: down in the lower half, up in the upper half unless the
// first node shows; the hint of a node is its command's comment.
TEST_F(CommanderTree, DragScrollingAndHints)
{
    QHelpEvent help(QEvent::ToolTip, LabelOf("c"), Port()->mapToGlobal(LabelOf("c")));
    QApplication::sendEvent(Port(), &help);
    EXPECT_EQ(QToolTip::text(), "the comment");
    QToolTip::hideText();

    QString script;
    for (int i = 0; i < 100; ++i)
        script += QStringLiteral("Send(\"n%1\"; \"1\"; Text;)\r\n").arg(i);
    QStringList errors;
    Frm->Tree().LoadScript(script, errors);
    QScrollBar* bar = View()->verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }, 1000));
    const int edge = Port()->width() - 5;
    View()->DragOverAt(QPoint(edge, 10));
    EXPECT_FALSE(View()->CmdTreeDragTimer->isActive());
    View()->DragOverAt(QPoint(edge, Port()->height() - 10));
    EXPECT_TRUE(View()->CmdTreeDragTimer->isActive());
    EXPECT_FALSE(View()->DragScrollDown());
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() >= 2; }, 1000));
    View()->DragOverAt(QPoint(edge - 30, Port()->height() - 10));
    EXPECT_FALSE(View()->CmdTreeDragTimer->isActive());
    const int at = bar->value();
    View()->DragOverAt(QPoint(edge, 10));
    EXPECT_TRUE(View()->DragScrollDown());
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() < at; }, 1000));
    View()->CmdTreeDragTimer->stop();
}
