// The commander's keypad command list: its slots and the list text the
// project keeps, keypad keys, remote key codes and sending from the list.
#include "commands/formCommander.h"
#include "core/DataUtils.h"
#include "core/RegIO.h"
#include "core/Settings.h"
#include "support/ScriptedDialogs.h"
#include "widgets/KivAction.h"
#include "widgets/KivEditCsc.h"

#include <QListWidget>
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

    TScriptedDialogs Dialogs;
    std::unique_ptr<TfrmCommander> Frm;
    QStringList Sent;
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
