// The commander's keypad command list: its slots and the list text the
// project keeps, keypad keys, remote key codes and sending from the list.
#include "commands/CmdTreeView.h"
#include "commands/formCmdEditor.h"
#include "commands/formCommander.h"
#include "core/DataUtils.h"
#include "core/Exceptions.h"
#include "core/RegIO.h"
#include "core/Settings.h"
#include "support/ScriptedDialogs.h"
#include "widgets/KivAction.h"
#include "widgets/KivEditCsc.h"

#include <QDrag>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString cListText = "03:\"one\"; \"41\"; Hex; \"\";\r\n"
                          "04:\"bad\"; \"414\"; Hex; \"\";\r\n"
                          "11:\"nine\"; \"49\"; Text; \"\";\r\n"
                          "01:\"dd\"; \"4444\"; Hex; \"\";\r\n"
                          "02:\"dot\"; \"2E\"; Hex; \"\";\r\n"
                          "00:\r\n12:x\r\n";

class CommanderCmdList : public ::testing::Test {
protected:
    void SetUp() override
    {
        TSetting::InstanceRelease();
        TRegIO::InstanceRelease();
        Frm = std::make_unique<TfrmCommander>(nullptr);
        Frm->OnSend = [this](QObject*, const QByteArray& aStream) { Sent << StrToHexStr(BytesToStr(aStream)); };
        TSetting::Instance().SetCmdListItems(cListText);
        TSetting::Instance().SetCmdDefinition("Group(\"G\")\r\nSend(\"tc\"; \"54\"; Hex; \"\";)\r\n");
        TSetting::Instance().SetCmdShowCmdList(true);
        TSetting::Instance().SetCmdDataChunkSourceByteCount(10);
        TSetting::Instance().SetModified(false);
        Frm->LoadSettings();
        for (int i = 1; i <= 12; ++i)
            Frm->GetCmdEdit(i)->setText(QStringLiteral("r%1").arg(i));
        Frm->show();
        Frm->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Frm.get()));
        Sent.clear();
    }
    void TearDown() override
    {
        Frm.reset();
        TSetting::InstanceRelease();
        TRegIO::InstanceRelease();
    }

    QWidget* Port() { return Frm->CmdList->viewport(); }
    QRect SlotRect(int iSlot) { return Frm->CmdList->visualItemRect(Frm->CmdList->item(iSlot)); }
    QString SlotText(int iSlot) { return Frm->CmdList->item(iSlot)->text(); }
    // Each drag started is dropped on slot iSlot, as Qt delivers it: to the
    // viewport that accepted its entry.
    void DropDragsOn(int iSlot)
    {
        Frm->OnDragExec = [this, iSlot](QDrag* aDrag) {
            ++Drags;
            const QPoint at = SlotRect(iSlot).center();
            QDragEnterEvent enter(at, Qt::CopyAction, aDrag->mimeData(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(Port(), &enter);
            EXPECT_TRUE(enter.isAccepted());
            QDropEvent drop(at, Qt::CopyAction, aDrag->mimeData(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(Port(), &drop);
        };
    }
    // Pressed at aFrom of aWidget and moved by aBy with the button held.
    static void DragFrom(QWidget* aWidget, const QPoint& aFrom, const QPoint& aBy)
    {
        QTest::mousePress(aWidget, Qt::LeftButton, Qt::NoModifier, aFrom);
        const QPointF to = aFrom + aBy;
        QMouseEvent move(QEvent::MouseMove, to, aWidget->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(aWidget, &move);
        QTest::mouseRelease(aWidget, Qt::LeftButton, Qt::NoModifier, aFrom + aBy);
    }
    QPoint TreeLabel(const QString& aName)
    {
        for (TCmdNode* n : Frm->Tree().Nodes())
            if (n->Object()->Name() == aName)
                return Frm->CmdTree->Geometry(n).Label.center();
        return {};
    }

    TScriptedDialogs Dialogs;
    std::unique_ptr<TfrmCommander> Frm;
    QStringList Sent;
    int Drags = 0;
};

} // namespace

TEST_F(CommanderCmdList, LoadsTheListTextSkippingABadLine)
{
    ASSERT_EQ(Dialogs.Boxes.size(), 1);
    EXPECT_EQ(Dialogs.Boxes[0].Text.toStdString(),
              "Commander entries skipped:\r\nCmdListItems 4: Invalid hex stream length!");
    EXPECT_EQ(Frm->CmdList->count(), 12);
    EXPECT_EQ(Frm->CmdList->item(0)->text(), "  [0]  ");
    EXPECT_TRUE(Frm->CmdList->item(3)->text().startsWith("  [1]  "));
    EXPECT_NE(Frm->CmdList->item(3)->text(), "  [1]  ");
    EXPECT_EQ(Frm->CmdList->item(4)->text(), "  [2]  ");
    EXPECT_EQ(Frm->CmdListItemCmd(4), nullptr);
    ASSERT_NE(Frm->CmdListItemCmd(11), nullptr);
    EXPECT_EQ(Frm->CmdListItemCmd(11)->Cmd(), "49");

    const QString text = Frm->GetCmdListText();
    EXPECT_TRUE(text.startsWith("00:\r\n01:\"dd\"; \"4444\"; Hex;")) << text.toStdString();
    EXPECT_TRUE(text.contains("\r\n04:\r\n05:\r\n"));
    EXPECT_TRUE(text.endsWith("11:\"nine\"; \"49\"; Text; \"\";\r\n")) << text.toStdString();
    QStringList errors;
    Frm->SetCmdListText(text, errors);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(Frm->GetCmdListText(), text);
}

// Slots whose texts hold line breaks or backslashes before tags read back
// from the list text the project keeps.
TEST_F(CommanderCmdList, SlotTextsComeBackFromTheListText)
{
    const QString texts[][3] = {{"two\nlines", "4142", ""}, {"a\rb", "a\\\"b", "c\\\"d"}, {"x\r\ny", "dir\\;x", "\n"}};
    for (int i = 0; i < 3; ++i) {
        auto cmd = std::make_unique<TCmdStream>(nullptr);
        cmd->SetName(texts[i][0]);
        cmd->SetFormat(csFile);
        cmd->SetCmd(texts[i][1]);
        cmd->SetComment(texts[i][2]);
        Frm->SetCmdListItem(5 + i, std::move(cmd));
    }
    const QString text = Frm->GetCmdListText();
    EXPECT_EQ(text.count('\n'), 12);
    QStringList errors;
    Frm->SetCmdListText(text, errors);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
    for (int i = 0; i < 3; ++i) {
        const TCmdStream* cmd = Frm->CmdListItemCmd(5 + i);
        ASSERT_TRUE(cmd) << i;
        EXPECT_EQ(cmd->Name(), texts[i][0]);
        EXPECT_EQ(cmd->Cmd(), texts[i][1]);
        EXPECT_EQ(cmd->Comment(), texts[i][2]);
    }
    EXPECT_EQ(Frm->GetCmdListText(), text);
}

TEST_F(CommanderCmdList, KeypadKeysSendTheirSlotsWhileTheListShows)
{
    EXPECT_TRUE(Frm->SendKey(0x61));  // keypad 1: slot 3
    EXPECT_TRUE(Frm->SendKey(0x6E));  // decimal point: slot 2
    EXPECT_TRUE(Frm->SendKey(0x60));  // keypad 0: an empty slot
    EXPECT_FALSE(Frm->SendKey(0x6A)); // multiply: no slot
    EXPECT_EQ(Sent, QStringList({"41", "2E"})) << Sent.join(",").toStdString();
    EXPECT_EQ(Frm->CmdList->currentRow(), 0);

    Frm->ShowCmdList(false);
    EXPECT_FALSE(Frm->SendKey(0x61));
    EXPECT_EQ(Sent.size(), 2);
}

TEST_F(CommanderCmdList, RemoteCodesSendRowsAndSlots)
{
    EXPECT_TRUE(Frm->PerformRemote(48));
    EXPECT_TRUE(Frm->PerformRemote(58));
    EXPECT_TRUE(Frm->PerformRemote(218));
    EXPECT_FALSE(Frm->PerformRemote(60));
    EXPECT_EQ(Sent, QStringList({"72 31 30", "72 31 31", "44 44"}));

    // Hiding and showing by code leaves the project unmodified; a slot
    // code while hidden is still the commander's but sends nothing.
    EXPECT_TRUE(Frm->PerformRemote(200));
    EXPECT_FALSE(Frm->CmdListShown());
    EXPECT_TRUE(Frm->PerformRemote(217));
    EXPECT_EQ(Sent.size(), 3);
    EXPECT_TRUE(Frm->PerformRemote(201));
    EXPECT_TRUE(Frm->CmdListShown());
    EXPECT_FALSE(TSetting::Instance().Modified());
    // An empty row is not sent.
    Frm->GetCmdEdit(1)->clear();
    EXPECT_TRUE(Frm->PerformRemote(49));
    EXPECT_EQ(Sent.size(), 3);
}

TEST_F(CommanderCmdList, EnterOnASlotSendsIt)
{
    Frm->CmdList->setFocus();
    Frm->CmdList->setCurrentRow(11);
    QTest::keyClick(Frm->CmdList, Qt::Key_Return);
    EXPECT_EQ(Sent, QStringList({"34 39"}));
}

TEST_F(CommanderCmdList, TheActionShowsAndHidesTheListAndMarksTheProject)
{
    EXPECT_TRUE(Frm->acShowCmdList->Checked());
    Frm->acShowCmdList->Execute();
    EXPECT_FALSE(Frm->CmdListShown());
    EXPECT_FALSE(Frm->acShowCmdList->Checked());
    EXPECT_TRUE(TSetting::Instance().Modified());
    Frm->SaveSettings();
    EXPECT_FALSE(TSetting::Instance().CmdShowCmdList());
}

// Drops onto a slot: a slot moves within the list, a tree command and an
// editor row are copied; a group, a drop beside the slots and a move onto
// itself change nothing. Each change marks the project.
TEST_F(CommanderCmdList, DragsOntoSlots)
{
    Frm->CmdTree->expandAll();
    DropDragsOn(7);  // key 5
    // Less than 5 pixels is no drag yet.
    DragFrom(Port(), SlotRect(3).center(), QPoint(0, 4));
    EXPECT_EQ(Drags, 0);
    DragFrom(Port(), SlotRect(3).center(), QPoint(5, 0));
    EXPECT_EQ(Drags, 1);
    EXPECT_TRUE(SlotText(7).startsWith("  [5]  "));
    EXPECT_NE(SlotText(7), "  [5]  ");
    ASSERT_NE(Frm->CmdListItemCmd(7), nullptr);
    EXPECT_EQ(Frm->CmdListItemCmd(7)->Cmd(), "41");
    EXPECT_EQ(Frm->CmdListItemCmd(3), nullptr);
    EXPECT_EQ(SlotText(3), "  [1]  ");
    EXPECT_EQ(Frm->CmdList->currentRow(), 7);
    EXPECT_TRUE(TSetting::Instance().Modified());

    const struct {
        const char* Name;
        std::function<void()> Drag;
        int Slot;
        const char* Cmd;  // what slot 5 holds afterwards, "" for nothing
    } cases[] = {
        {"group", [&] { DragFrom(Frm->CmdTree->viewport(), TreeLabel("G"), QPoint(8, 0)); }, 5, ""},
        {"onto itself", [&] { DragFrom(Port(), SlotRect(7).center(), QPoint(0, 5)); }, 7, ""},
        {"tree command", [&] { DragFrom(Frm->CmdTree->viewport(), TreeLabel("tc"), QPoint(8, 0)); }, 5, "54"},
        {"editor row", [&] {
             Frm->GetCmdEdit(2)->setText("row two");
             QLineEdit* source = Frm->GetCmdEdit(2);
             DragFrom(source, QPoint(10, 10), QPoint(1, 6));
         }, 5, "row two"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TSetting::Instance().SetModified(false);
        Frm->CmdList->setCurrentRow(7);
        DropDragsOn(c.Slot);
        const int drags = Drags;
        c.Drag();
        EXPECT_EQ(Drags, drags + 1);
        const TCmdStream* slot5 = Frm->CmdListItemCmd(5);
        EXPECT_EQ(slot5 ? slot5->Cmd() : QString(), c.Cmd);
        EXPECT_EQ(TSetting::Instance().Modified(), *c.Cmd != 0);
        EXPECT_EQ(Frm->CmdListItemCmd(7)->Cmd(), "41");
    }

    // Beside the slots: nothing.
    TSetting::Instance().SetModified(false);
    Frm->OnDragExec = [this](QDrag* aDrag) {
        Frm->DropOnCmdList(QPoint(5, Port()->height() + 50), aDrag->mimeData());
    };
    DragFrom(Port(), SlotRect(7).center(), QPoint(0, 5));
    EXPECT_FALSE(TSetting::Instance().Modified());
    EXPECT_EQ(Frm->GetCmdListText().count("\"41\""), 1);
}

// A click on a slot's image sends it, one on its caption only selects; a
// double click on the caption edits the slot's command.
TEST_F(CommanderCmdList, ClicksOnASlot)
{
    const QRect r = SlotRect(11);
    // All twelve slots show, each as high as the others.
    EXPECT_LE(r.bottom(), Port()->height());
    EXPECT_EQ(r.height(), SlotRect(0).height());
    const QPoint icon(r.left() + 10, r.center().y());
    const QPoint label(r.left() + 60, r.center().y());
    QTest::mouseClick(Port(), Qt::LeftButton, Qt::NoModifier, label);
    EXPECT_EQ(Frm->CmdList->currentRow(), 11);
    EXPECT_TRUE(Sent.isEmpty());
    QTest::mouseClick(Port(), Qt::LeftButton, Qt::NoModifier, icon);
    EXPECT_EQ(Sent, QStringList({"34 39"}));

    int editors = 0;
    Frm->OnExecDialog = [&](QDialog* aDialog) {
        ++editors;
        auto* editor = static_cast<TfrmCmdEditor*>(aDialog);
        editor->tbData->setText("50");
        editor->btOk->click();
        return aDialog->result();
    };
    TSetting::Instance().SetModified(false);
    QTest::mouseDClick(Port(), Qt::LeftButton, Qt::NoModifier, label);
    EXPECT_EQ(editors, 1);
    EXPECT_EQ(Frm->CmdListItemCmd(11)->Cmd(), "50");
    EXPECT_TRUE(SlotText(11).startsWith("  [9]  "));
    EXPECT_TRUE(TSetting::Instance().Modified());
    EXPECT_EQ(Sent.size(), 1);
}

// With the focus in the list, the commander's send, delete, editor, copy
// and paste work on the selected slot, and the popup menu fits.
TEST_F(CommanderCmdList, TheCommandersActionsOnTheSelectedSlot)
{
    Frm->CmdList->setFocus();
    Frm->CmdList->setCurrentRow(0);  // empty
    EXPECT_FALSE(Frm->acSend->isEnabled());
    EXPECT_FALSE(Frm->acOpenEditor->isEnabled());
    QString copied;
    EXPECT_FALSE(Frm->EditCopy(copied));

    // A right click selects the slot under the pointer.
    QTest::mousePress(Port(), Qt::RightButton, Qt::NoModifier, SlotRect(11).center());
    QTest::mouseRelease(Port(), Qt::RightButton, Qt::NoModifier, SlotRect(11).center());
    EXPECT_EQ(Frm->CmdList->currentRow(), 11);
    for (TKivAction* action : {Frm->acSend, Frm->acDelete, Frm->acDeleteCmd, Frm->acOpenEditor})
        EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();
    Frm->PopupMenu1Popup();
    EXPECT_TRUE(Frm->mnuOpenEditor->isVisible());
    EXPECT_FALSE(Frm->mnuInsertGroup->isVisible());
    EXPECT_FALSE(Frm->mnuCopyToEditor->menuAction()->isVisible());
    EXPECT_FALSE(Frm->mnuReplaceFromEditor->menuAction()->isVisible());

    Frm->acSend->Execute();
    EXPECT_EQ(Sent, QStringList({"34 39"}));
    ASSERT_TRUE(Frm->EditCopy(copied));
    EXPECT_EQ(copied, "Send(\"nine\"; \"49\"; Text; \"\";)");

    // Pasted into an empty slot; a text that gives no command is refused.
    Frm->CmdList->setCurrentRow(0);
    EXPECT_FALSE(Frm->EditPaste("Group(\"g\";)"));
    EXPECT_TRUE(Frm->EditPaste(copied));
    ASSERT_NE(Frm->CmdListItemCmd(0), nullptr);
    EXPECT_EQ(Frm->CmdListItemCmd(0)->Cmd(), "49");
    EXPECT_THROW(Frm->EditPaste("Send(\"odd\"; \"414\"; Hex; \"\";)"), Exception);
    EXPECT_EQ(Frm->CmdListItemCmd(0)->Cmd(), "49");

    TSetting::Instance().SetModified(false);
    Frm->acDelete->Execute();
    EXPECT_EQ(Frm->CmdListItemCmd(0), nullptr);
    EXPECT_EQ(SlotText(0), "  [0]  ");
    EXPECT_TRUE(TSetting::Instance().Modified());
    EXPECT_FALSE(Frm->acSend->isEnabled());
}
