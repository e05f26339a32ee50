// Sequences, automatic response and the data chunk source of the commander:
// the walk step by step, the window while a sequence runs, responses by
// label, and chunks of a file in place of the label.
#include "commands/CmdSequence.h"
#include "commands/CmdTreeView.h"
#include "commands/DataChunkSource.h"
#include "commands/formCommander.h"
#include "core/IniFileIo.h"
#include "core/MsgExceptions.h"
#include "core/RegIO.h"
#include "core/Settings.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"
#include "widgets/KivAction.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <climits>
#include <utility>
#include <sys/stat.h>

// Readable failures.
static void PrintTo(const QStringList& aList, std::ostream* aOut)
{
    *aOut << aList.join(QStringLiteral(" | ")).toStdString();
}

namespace {

// Returns the first node whose object carries aName, scanning every node of the tree, or nullptr
// when none does; the scripts here give each node a distinct name.
TCmdNode* Find(TCmdTree& aTree, const QString& aName)
{
    for (TCmdNode* n : aTree.Nodes()) {
        if (n->Object()->Name() == aName)
            return n;
    }
    return nullptr;
}

// Runs the walk from aStart until it stops (at most aMax steps): each step
// as "name/interval", the stop as "stop", a cycle as "name#count/interval".
QString Walk(TCmdTree& aTree, const QString& aStart, bool bOnce, int aMax = 40)
{
    TCmdSequence sequence;
    TCmdNode* start = Find(aTree, aStart);
    sequence.Start(aTree, start, bOnce);
    // Each step's node is fed back as the selection for the next step, so the walk here follows
    // the same path the commander's selection would.
    TCmdNode* selected = start;
    QStringList steps;
    // aMax bounds a walk that never stops; the returned text then lacks "stop".
    for (int i = 0; i < aMax; ++i) {
        const TCmdSequence::TStep step = sequence.Step(selected);
        selected = step.Node;
        if (step.Stop) {
            steps << QStringLiteral("stop");
            break;
        }
        QString text = step.Node->Object()->Name();
        // Only a return to the start group is marked with its cycle count, e.g. "G#1/1000" after
        // the first pass.
        if (step.Node == start)
            text += QLatin1Char('#') + QString::number(start->Group()->CycleCount());
        // A step must carry a stream to send exactly when its node holds a command; a step onto a
        // group carries none.
        EXPECT_EQ(step.Send != nullptr, step.Node->Cmd() != nullptr) << text.toStdString();
        steps << text + QLatin1Char('/') + QString::number(step.Interval);
    }
    return steps.join(QLatin1Char(' '));
}

void Load(TCmdTree& aTree, const QString& aScript)
{
    QStringList errors;
    aTree.LoadScript(aScript, errors);
    // A failing ASSERT here leaves only Load; the failure is still recorded, but the calling test
    // goes on.
    ASSERT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

} // namespace

// Group fields: label; sequence sending; Interval; Pause; MaxCycles.
TEST(CmdSequence, StepsOfTheWalk)
{
    // Each case loads Script, walks from "G" with Once and compares the step text. In "zero and
    // too large", Pause 0 is stepped as 1 ms and Interval -1 becomes the largest unsigned value,
    // which is cut to 2147483647 (INT_MAX).
    const struct {
        const char* Name;
        const char* Script;
        bool Once;
        const char* Steps;
    } cases[] = {
        {"three commands, two cycles", "Group(\"G\"; -1; 1000; 200; 2;)\n{\nSend(\"c1\"; \"1\"; Text; \"\";)\n"
                                       "Send(\"c2\"; \"2\"; Text; \"\";)\nSend(\"c3\"; \"3\"; Text; \"\";)\n}\n",
         false, "c1/200 c2/200 c3/200 G#1/1000 c1/200 c2/200 c3/200 stop"},
        {"sent once", "Group(\"G\"; -1; 1000; 200; 2;)\n{\nSend(\"c1\"; \"1\"; Text; \"\";)\n"
                      "Send(\"c2\"; \"2\"; Text; \"\";)\nSend(\"c3\"; \"3\"; Text; \"\";)\n}\n",
         true, "c1/200 c2/200 c3/200 stop"},
        {"empty once", "Group(\"G\"; -1; 1000; 200; 3;)\n{\n}\n", true, "stop"},
        {"empty, three cycles", "Group(\"G\"; -1; 1000; 200; 3;)\n{\n}\n", false, "G#1/1000 G#2/1000 stop"},
        {"nested sequence group", "Group(\"G\"; -1; 1000; 200; 1;)\n{\nSend(\"a\"; \"1\"; Text; \"\";)\n"
                                  "Group(\"N\"; -1; 50; 30; 0;)\n{\nSend(\"b\"; \"2\"; Text; \"\";)\n}\n"
                                  "Send(\"d\"; \"3\"; Text; \"\";)\n}\nSend(\"out\"; \"4\"; Text; \"\";)\n",
         false, "a/200 N/50 b/30 d/30 stop"},
        {"nested plain group", "Group(\"G\"; -1; 1000; 200; 0;)\n{\nSend(\"a\"; \"1\"; Text; \"\";)\n"
                               "Group(\"N\"; 0; 50; 30; 0;)\n{\nSend(\"b\"; \"2\"; Text; \"\";)\n}\n}\n",
         true, "a/200 N/200 b/200 stop"},
        // 0 runs as 1 ms; -1 read into the unsigned field is cut down.
        {"zero and too large", "Group(\"G\"; -1; -1; 0; 2;)\n{\nSend(\"a\"; \"1\"; Text; \"\";)\n}\n", false,
         "a/1 G#1/2147483647 a/1 stop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TCmdTree tree(nullptr);
        Load(tree, QString::fromLatin1(c.Script));
        // The walk always starts from the group named "G", so every script puts it at the top.
        EXPECT_EQ(Walk(tree, "G", c.Once), c.Steps);
    }
}

TEST(CmdSequence, ASelectionElsewhereLeadsBackToTheStartGroup)
{
    TCmdTree tree(nullptr);
    Load(tree, "Group(\"G\"; -1; 1000; 200; 0;)\n{\nSend(\"a\"; \"1\"; Text; \"\";)\n"
               "Group(\"N\"; 0; 1; 1; 0;)\n{\nSend(\"b\"; \"2\"; Text; \"\";)\nSend(\"c\"; \"3\"; Text; \"\";)\n}\n}\n"
               "Group(\"O\"; 0; 1; 1; 0;)\n{\nGroup(\"P\"; 0; 1; 1; 0;)\n{\nSend(\"deep\"; \"4\"; Text; \"\";)\n"
               "Send(\"next\"; \"5\"; Text; \"\";)\n}\n}\n");
    TCmdSequence sequence;
    QStringList reports;
    sequence.OnReport = [&](const QString& aText) { reports << aText; };
    // Started as continuous, so a return to G counts a cycle instead of stopping.
    sequence.Start(tree, Find(tree, "G"), false);
    // Inside the start group: the walk goes on from there.
    EXPECT_EQ(sequence.Step(Find(tree, "b")).Node, Find(tree, "c"));
    // A node deeper in another group: back at the start, not on to its sibling.
    const TCmdSequence::TStep back = sequence.Step(Find(tree, "deep"));
    // From "deep", outside G, the step returns to G itself, sends nothing and counts a cycle.
    EXPECT_EQ(back.Node, Find(tree, "G"));
    EXPECT_EQ(back.Send, nullptr);
    EXPECT_EQ(Find(tree, "G")->Group()->CycleCount(), 1u);
    // A null selection also leads back to the start group.
    EXPECT_EQ(sequence.Step(nullptr).Node, Find(tree, "G"));
    // No pause or interval here exceeds a timer's range, so nothing is reported.
    EXPECT_TRUE(reports.isEmpty());
}

TEST(CmdSequence, ATooLargeValueIsReportedOncePerRun)
{
    TCmdTree tree(nullptr);
    // Read as unsigned 32-bit values, -5 becomes 4294967291 and -7 becomes 4294967289; both exceed
    // INT_MAX.
    Load(tree, "Group(\"G\"; -1; -5; -7; 0;)\n{\nSend(\"a\"; \"1\"; Text; \"\";)\n}\n");
    TCmdSequence sequence;
    QStringList reports;
    sequence.OnReport = [&](const QString& aText) { reports << aText; };
    sequence.Start(tree, Find(tree, "G"), false);
    // Every step, whether onto "a" or back onto G, is clamped to INT_MAX.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(sequence.Step(tree.Selected() ? tree.Selected() : Find(tree, "G")).Interval, INT_MAX);
    // Six clamped steps still give a single report for this run.
    ASSERT_EQ(reports.size(), 1);
    // The first step goes to "a", which uses the pause, so the report names the -7 value.
    EXPECT_EQ(reports[0], "Sequence: a pause or interval of 4294967289 ms is more than a timer takes; "
                          "2147483647 ms are used.");
    // A new Start begins a new run, so the same value is reported again.
    sequence.Start(tree, Find(tree, "G"), false);
    EXPECT_EQ(reports.size(), 2);
}

TEST(DataChunkSource, ChunksWrapAndOnlyRegularFilesAreRead)
{
    TTempDir dir;
    const QString file = dir.Write("data.bin", "abcdefghijklmnopqrstuvwxy");  // 25 bytes
    qint64 position = 0;
    QStringList chunks;
    for (int i = 0; i < 4; ++i) {
        // Each call reads up to the byte count from position and advances it. With 25 bytes and 10
        // per chunk: 0→10, 10→20, 20→25 with a short 5-byte chunk; at 25 the next read starts
        // again at 0 and ends at 10.
        const QByteArray chunk = ReadDataChunk(file, position, 10);
        chunks << QString::fromLatin1(chunk) + "@" + QString::number(position);
    }
    EXPECT_EQ(chunks, QStringList({"abcdefghij@10", "klmnopqrst@20", "uvwxy@25", "abcdefghij@10"}));
    // A position beyond the end (the file shrank) starts again at 0.
    position = 1000000000000LL;
    EXPECT_EQ(ReadDataChunk(file, position, 3), "abc");
    EXPECT_EQ(position, 3);

    // mkfifo creates a named pipe, a file that exists but is not a regular file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.File("fifo")).constData(), 0600), 0);
    position = 7;
    // A FIFO is refused with ERefusedFile, while a missing path raises EFileError.
    EXPECT_THROW(ReadDataChunk(dir.File("fifo"), position, 10), ERefusedFile);
    EXPECT_THROW(ReadDataChunk(dir.File("missing"), position, 10), EFileError);
    // Neither failure moves the position.
    EXPECT_EQ(position, 7);

    // Every occurrence of the label is replaced by the same chunk; the explicit length 7 keeps the
    // zero bytes in the expected text.
    EXPECT_EQ(ReplaceDataChunkLabel("<@L-@L>", "@L", QByteArray("\x00\xFF", 2)),
              QString::fromLatin1("<\x00\xFF-\x00\xFF>", 7));
    // An empty label replaces nothing.
    EXPECT_EQ(ReplaceDataChunkLabel("<@L>", "", "x"), "<@L>");
}

namespace {

// Builds a shown, active commander on freshly released settings singletons. Sends are captured in
// Sent and message boxes in Dialogs.
class CommanderSequences : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Singletons are released before and after each test so no setting leaks from one test
        // into another.
        TSetting::InstanceRelease();
        TRegIO::InstanceRelease();
        TIniFileIo::InstanceRelease();
        // Sets the text format of a sequence group node; the running test checks that the group's
        // text contains "Count=".
        TIniFileIo::Instance().FsSeqenceNodeTextFmt = "%s (Count=%4:d)";
        // What every loaded project holds.
        TSetting::Instance().SetCmdDataChunkSourceByteCount(10);
        // Frm is built after the settings it reads at load.
        Frm = std::make_unique<TfrmCommander>(nullptr);
        // Every sent stream is recorded as Latin-1 text so byte values survive the comparison.
        Frm->OnSend = [this](QObject*, const QByteArray& aStream) { Sent << QString::fromLatin1(aStream); };
        Frm->OnBeep = [] {};
        Frm->resize(320, 600);
        Frm->show();
        Frm->activateWindow();
        // Clicks and focus changes below need the window to be active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Frm.get()));
    }
    void TearDown() override
    {
        // The form is destroyed before the singletons it uses are released.
        Frm.reset();
        TSetting::InstanceRelease();
        TRegIO::InstanceRelease();
        TIniFileIo::InstanceRelease();
    }
    // The script goes in through the settings, and LoadSettings rebuilds the tree from them.
    // Expanding everything gives each node a geometry that clicks can aim at.
    void LoadTree(const QString& aScript)
    {
        TSetting::Instance().SetCmdDefinition(aScript);
        Frm->LoadSettings();
        Frm->CmdTree->expandAll();
    }
    TCmdNode* Node(const QString& aName) { return Find(Frm->Tree(), aName); }
    // UpdateActions is called because action enabling depends on focus and selection.
    void FocusTree(const QString& aSelect)
    {
        Frm->CmdTree->setFocus(Qt::OtherFocusReason);
        Frm->Tree().SetSelected(Node(aSelect));
        Frm->UpdateActions();
    }

    // Scripted dialogs answer and record message boxes instead of showing them.
    TScriptedDialogs Dialogs;
    std::unique_ptr<TfrmCommander> Frm;
    QStringList Sent;
};

} // namespace

TEST_F(CommanderSequences, ARunningSequenceLocksTheTreeUntilAClickStopsIt)
{
    LoadTree("Group(\"G\"; -1; 5; 5; 0;)\n{\nSend(\"a\"; \"A\"; Text; \"\";)\nSend(\"b\"; \"B\"; Text; \"\";)\n}\n");
    FocusTree("G");
    ASSERT_TRUE(Frm->acSendSequenceStart->isEnabled());
    const QColor base = Frm->CmdTree->palette().color(QPalette::Base);
    // With a 5 ms pause and interval the sequence sends quickly. The tree panel is disabled and
    // tinted while the sequence runs.
    Frm->acSendSequenceStart->trigger();
    EXPECT_TRUE(Frm->SequenceRunning());
    EXPECT_TRUE(Frm->acSendSequenceStart->isChecked());
    EXPECT_FALSE(Frm->plTree->isEnabled());
    EXPECT_EQ(Frm->CmdTree->palette().color(QPalette::Base), Frm->palette().color(QPalette::ToolTipBase));
    EXPECT_EQ(Sent, QStringList({"A"}));  // the first step at once
    // With two commands, six sends span at least two passes, hence the cycle count of two or more.
    QTRY_VERIFY_WITH_TIMEOUT(Sent.size() >= 6, 2000);
    EXPECT_TRUE(Node("G")->Group()->CycleCount() >= 2);
    EXPECT_TRUE(Node("G")->Text().contains("Count="));

    // A click on the disabled tree falls through and stops the walk.
    QTest::mouseClick(Frm->CmdTree->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 5));
    EXPECT_FALSE(Frm->SequenceRunning());
    EXPECT_TRUE(Frm->plTree->isEnabled());
    EXPECT_EQ(Frm->CmdTree->palette().color(QPalette::Base), base);
    EXPECT_FALSE(Frm->SequenceSendTimer->isActive());
    // After the stop, 30 ms without new sends shows that no step is still queued.
    const int sent = int(Sent.size());
    QTest::qWait(30);
    EXPECT_EQ(Sent.size(), sent);
    // Returns false when no sequence is running and true when one was stopped.
    EXPECT_FALSE(Frm->StopSequenceSending());

    // Alt click on the group's icon starts it continuously; a plain one once.
    FocusTree("a");
    const QPoint icon = Frm->CmdTree->Geometry(Node("G")).Icon.center();
    QTest::mouseClick(Frm->CmdTree->viewport(), Qt::LeftButton, Qt::AltModifier, icon);
    EXPECT_TRUE(Frm->acSendSequenceStart->isChecked());
    EXPECT_TRUE(Frm->StopSequenceSending());
    EXPECT_FALSE(Frm->SequenceRunning());

    // Loading settings stops a running sequence before the tree is rebuilt.
    FocusTree("G");
    // A once-only run; reloading the settings below must stop it before the tree is replaced.
    Frm->acSendSequenceOnce->trigger();
    EXPECT_TRUE(Frm->acSendSequenceOnce->isChecked());
    LoadTree("Send(\"x\"; \"X\"; Text; \"\";)\n");
    EXPECT_FALSE(Frm->SequenceRunning());
    EXPECT_TRUE(Frm->plTree->isEnabled());
    QTest::qWait(20);
    // Stopping by reload shows no message.
    EXPECT_EQ(Dialogs.MessageTexts(), QStringList());
}

TEST_F(CommanderSequences, AFailingStepStopsTheSequenceThenShowsOneBox)
{
    TTempDir dir;
    LoadTree("Group(\"G\"; -1; 5; 5; 0;)\n{\nSend(\"a\"; \"A\"; Text; \"\";)\nSend(\"f\"; \"" + dir.File("gone.bin") +
             "\"; File; \"\";)\nSend(\"b\"; \"B\"; Text; \"\";)\n}\n");
    bool runningWhileBox = true;
    // Records whether the sequence or its timer was still alive at the moment the box was open.
    Dialogs.WhileMessageOpen = [&] { runningWhileBox = Frm->SequenceRunning() || Frm->SequenceSendTimer->isActive(); };
    FocusTree("G");
    Frm->acSendSequenceStart->trigger();
    // "a" sends, then the missing file fails the step before "b".
    QTRY_VERIFY_WITH_TIMEOUT(!Frm->SequenceRunning(), 2000);
    EXPECT_EQ(Sent, QStringList({"A"}));
    ASSERT_EQ(Dialogs.MessageTexts(), QStringList({"File not found.\r\n" + dir.File("gone.bin")}));
    // The sequence and its timer are stopped before the box appears.
    EXPECT_FALSE(runningWhileBox);
    // The selection stays on the failing node.
    EXPECT_EQ(Frm->Tree().Selected(), Node("f"));
    EXPECT_TRUE(Frm->plTree->isEnabled());
}

TEST_F(CommanderSequences, APortThatRefusesSendsStopsTheSequenceAndSaysSoOnce)
{
    LoadTree("Group(\"G\"; -1; 5; 5; 0;)\n{\nSend(\"a\"; \"A\"; Text; \"\";)\nSend(\"b\"; \"B\"; Text; \"\";)\n}\n");
    // A port whose send queue is full: the first refusal says so, the
    // later ones only stop their sender.
    bool said = false;
    // The first two sends pass. The third, "A" of the second pass, throws the message and marks
    // said. The fourth, the first send of the second run, finds said set and aborts silently.
    // Hence A B A A and one box.
    Frm->OnSend = [&](QObject*, const QByteArray& aStream) {
        Sent << QString::fromLatin1(aStream);
        if (Sent.size() < 3)
            return;
        if (std::exchange(said, true))
            throw EAbort();
        throw EMsg(QStringLiteral("Send queue full!"), 0xA10301, 0);
    };
    for (int run = 0; run < 2; ++run) {
        FocusTree("G");
        Frm->acSendSequenceStart->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!Frm->SequenceRunning(), 2000);
        EXPECT_TRUE(Frm->plTree->isEnabled());
    }
    EXPECT_EQ(Sent, QStringList({"A", "B", "A", "A"}));
    EXPECT_EQ(Dialogs.MessageTexts(), QStringList({"Send queue full!\r\nID: A10301:0"}));
}

TEST_F(CommanderSequences, AnAutoResponseSendsTheExactLabelElseTheDefault)
{
    LoadTree("Group(\"Ping\"; 0; 1; 1; 0;)\n{\nSend(\"ping\"; \"lower\"; Text; \"\";)\n"
             "Send(\"Ping\"; \"exact\"; Text; \"\";)\n}\nSend(\"Def\"; \"default\"; Text; \"\";)\n");
    const struct {
        const char* Cmd;
        const char* Default;
        QStringList Sent;
    } cases[] = {
        {"Ping", "Def", {"exact"}},
        {"PING", "Def", {"default"}},
        {"", "Def", {"default"}},
        {"none", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Cmd);
        Sent.clear();
        // Looks up the command label after the delay. The match is case-sensitive: "PING" and ""
        // fall back to the default, and "none" with no default sends nothing.
        Frm->InitiateAutoResponse(nullptr, 5, c.Cmd, c.Default);
        // The response goes out when the delay has run, however late.
        QTRY_VERIFY_WITH_TIMEOUT(!Frm->AutoResponseTimer->isActive(), 2000);
        EXPECT_EQ(Sent, c.Sent);
    }
    // The last response sent was the default, and its node stays selected.
    EXPECT_EQ(Frm->Tree().Selected(), Node("Def"));

    // A new request replaces the pending one and restarts the delay.
    Sent.clear();
    // Delays long enough that a busy machine does not run them out early.
    Frm->InitiateAutoResponse(nullptr, 600, "ping", "");
    // The second request comes before the first delay has run out and replaces it; only its
    // "exact" goes out, about 600 ms after it.
    QTest::qWait(300);
    Frm->InitiateAutoResponse(nullptr, 600, "Ping", "");
    QTest::qWait(400);
    EXPECT_TRUE(Sent.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(Sent, QStringList({"exact"}), 3000);
    // A delay of 0: the responder is off.
    Frm->InitiateAutoResponse(nullptr, 0, "Ping", "Def");
    EXPECT_FALSE(Frm->AutoResponseTimer->isActive());
}

TEST_F(CommanderSequences, DataChunksReplaceTheLabelWhileThePanelIsShown)
{
    TTempDir dir;
    dir.Write("data.bin", "abcdefghijklmnopqrstuvwxy");
    {
        TSetting& s = TSetting::Instance();
        s.SetCmdDataChunkSourceVisible(true);
        s.SetCmdDataChunkSourceFileName("data.bin");  // found in the project's folder
        s.SetCmdDataChunkSourceLabel("@DC");
        s.SetCmdDataChunkSourceByteCount(10);
        // Row 1 wraps the label in brackets; row 2 holds it twice.
        s.SetCmdEditor(1, "\"\"; \"<@DC>\"; Text; \"\";");
        s.SetCmdEditor(2, "\"\"; \"@DC|@DC\"; Text; \"\";");
        // Saving and reloading the project makes the relative file name resolve in the project's
        // folder.
        ASSERT_TRUE(s.Save(dir.File("p.zpf")));
        TSetting::InstanceRelease();
        ASSERT_TRUE(TSetting::Instance().Load(dir.File("p.zpf"), 96));
    }
    Frm->LoadSettings();
    EXPECT_TRUE(Frm->DataChunkSourceShown());
    EXPECT_TRUE(Frm->acShowDataChunkSource->isChecked());
    QStringList positions;
    for (int i = 0; i < 4; ++i) {
        // Each send takes the next chunk; the position field shows where the following chunk
        // starts.
        Frm->GetSendButton(1)->click();
        positions << Frm->tbDataChunkSourceFilePosition->text();
    }
    EXPECT_EQ(Sent, QStringList({"<abcdefghij>", "<klmnopqrst>", "<uvwxy>", "<abcdefghij>"}));
    EXPECT_EQ(positions, QStringList({"10", "20", "25", "10"}));
    // Twice in one command: one chunk.
    Sent.clear();
    // Both labels in one command get the same chunk and advance the position only once.
    Frm->GetSendButton(2)->click();
    EXPECT_EQ(Sent, QStringList({"klmnopqrst|klmnopqrst"}));
    EXPECT_EQ(Frm->tbDataChunkSourceFilePosition->text(), "20");

    // The panel's own flag counts, also while the commander is hidden.
    Frm->hide();
    Sent.clear();
    Frm->GetSendButton(2)->click();
    EXPECT_EQ(Sent, QStringList({"uvwxy|uvwxy"}));
    Frm->show();

    // Hidden by its action: the label goes out unchanged; the project is modified.
    TSetting::Instance().SetModified(false);
    // Hiding the panel by its action switches replacement off and marks the project modified.
    Frm->acShowDataChunkSource->trigger();
    EXPECT_FALSE(Frm->DataChunkSourceShown());
    EXPECT_FALSE(Frm->plDataChunkSource->isVisible());
    EXPECT_TRUE(TSetting::Instance().Modified());
    Sent.clear();
    Frm->GetSendButton(1)->click();
    EXPECT_EQ(Sent, QStringList({"<@DC>"}));

    // The number fields take digits and Backspace only.
    Frm->acShowDataChunkSource->trigger();
    QLineEdit* count = Frm->tbDataChunkSourceByteCount;
    count->setFocus();
    count->end(false);
    // Starting from "10" at the end, "x" and "-" are rejected and "5" gives "105"; Backspace makes
    // "10" and "3" gives "103".
    QTest::keyClicks(count, "x5-");
    QTest::keyClick(count, Qt::Key_Backspace);
    QTest::keyClicks(count, "3");
    EXPECT_EQ(count->text(), "103");

    // A bad field or a FIFO fails the send with its error: nothing goes out.
    Sent.clear();
    // An empty position field fails the send with the integer conversion message.
    Frm->tbDataChunkSourceFilePosition->clear();
    Frm->GetSendButton(1)->click();
    Frm->tbDataChunkSourceFilePosition->setText("0");
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.File("fifo")).constData(), 0600), 0);
    // The FIFO name fails with "File is no regular file", so neither send goes out.
    Frm->tbDataChunkSourceFileName->setText(dir.File("fifo"));
    Frm->GetSendButton(1)->click();
    EXPECT_TRUE(Sent.isEmpty());
    EXPECT_EQ(Dialogs.MessageTexts(),
              QStringList({"'' is not a valid integer value", "File is no regular file.\r\n" + dir.File("fifo")}));
}

TEST_F(CommanderSequences, AByteCountOutsideItsRangeFallsBackWithOneReport)
{
    // 100000 is outside 1 to 99999, so loading falls back to 10 and reports it once.
    TSetting::Instance().SetCmdDataChunkSourceByteCount(100000);
    Frm->LoadSettings();
    EXPECT_EQ(Frm->tbDataChunkSourceByteCount->text(), "10");
    EXPECT_EQ(Dialogs.MessageTexts(), QStringList({"Commander entries skipped:\r\nCmdDcsByteCount: 100000 is not "
                                                   "within 1 to 99999, 10 is used."}));
    // Saving writes the value in use, 10, back to the settings.
    Frm->SaveSettings();
    EXPECT_EQ(TSetting::Instance().CmdDataChunkSourceByteCount(), 10);
}
