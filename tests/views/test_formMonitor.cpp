/*
 * Drives monitor windows from the shared fixture through batches opened by BeginUpdate and closed
 * by EndUpdate. Received, sent and comment text is fed in, and commands go through Perform. The
 * checks cover the rich edit's plain text, its coloured runs and its append counts. Text in a
 * batch joins into runs, which are written when the colour changes or at the outermost EndUpdate;
 * immediate comments and state texts are written at once. Trimming keeps the character count near
 * cMonitorMaxChars by cutting about a third of the rows: MonitorTrimPosition computes the cut on a
 * TMonitorTextStore, and the gutter continues its numbering through LineCountOffset. The last
 * tests cover the stop and go actions, the option flags stored in the project, and Ctrl+Del.
 */
#include "MonitorFixture.h"
#include "core/IniFileIo.h"
#include "core/MsgExceptions.h"
#include "core/PixelSizes.h"
#include "core/Settings.h"
#include "widgets/KivAction.h"
#include "views/RichEditEx.h"
#include "views/formMonitor.h"

#include <QApplication>
#include <QMainWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

TEST_F(MonitorFixture, ComponentNamesAndDefaults)
{
    // Each further monitor gets the base object name with a running suffix, _1 and then _2.
    TfrmMonitor* ansi = NewMonitor(QStringLiteral("ANSI Monitor"));
    TfrmMonitor* hex = NewMonitor(QStringLiteral("Hex Monitor"));
    EXPECT_EQ(mon->objectName(), QStringLiteral("frmMonitor"));
    EXPECT_EQ(ansi->objectName(), QStringLiteral("frmMonitor_1"));
    EXPECT_EQ(hex->objectName(), QStringLiteral("frmMonitor_2"));
    // A new monitor is running: stop is enabled and neither go action is.
    EXPECT_TRUE(mon->acMonStop->Enabled());
    EXPECT_FALSE(mon->acMonGoWithBuffer->Enabled());
    EXPECT_FALSE(mon->acMonGoWithOutBuffer->Enabled());
    // The gutter is as wide as six eights in the editor's font, plus 5 pixels.
    EXPECT_EQ(mon->RichEdit->GutterSize(), GetTextWidth(QStringLiteral("888888"), mon->RichEdit->font()) + 5);
    EXPECT_EQ(mon->RichEdit->palette().color(QPalette::Base), QColor(Qt::white));
}

TEST_F(MonitorFixture, GradeLineBreaks)
{
    struct Case {
        const char* name;
        bool echo, newLineBtwRxTx, crLfBeforeTx;
        std::function<void(MonitorFixture&)> feed;
        const char* text;
    };
    // Each case sets the three flags on a fresh monitor, feeds it in one batch and compares the
    // whole text. A break is written as "\n".
    const Case cases[] = {
        {"line between Rx and Tx", true, true, false, [](MonitorFixture& f) { f.Rx("AB"); f.Tx("C"); }, "\nAB\nC"},
        {"echo off drops Tx and its break", false, true, false,
         [](MonitorFixture& f) { f.Rx("AB"); f.Tx("C"); f.Rx("D"); }, "\nABD"},
        {"new command breaks once", true, false, true,
         [](MonitorFixture& f) {
             f.Rx("AB");
             // The new command makes the first Tx after it start a line. The second Tx and the
             // following Rx join that line.
             f.mon->Perform(emcNewCmd);
             f.Tx("C");
             f.Tx("D");
             f.Rx("E");
         },
         "AB\nCDE"},
        {"new command replaces the grade break", true, true, true,
         [](MonitorFixture& f) {
             f.Rx("AB");
             // With both flags set, a single break separates AB from the Tx text, not two.
             f.mon->Perform(emcNewCmd);
             f.Tx("C");
             f.Tx("D");
         },
         "\nAB\nCD"},
        {"comments do not break, the next data does", true, true, false,
         [](MonitorFixture& f) { f.Rx("A"); f.Comment("X"); f.Rx("B"); }, "\nAX\nB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TfrmMonitor* fresh = NewMonitor(QStringLiteral("Fresh"));
        // Swapping makes the fixture's Rx, Tx, Comment and Text act on the fresh monitor. The swap
        // back restores the fixture's own monitor.
        std::swap(mon, fresh);
        mon->acShowEcho->SetChecked(c.echo);
        mon->acNewLineBtwRxTx->SetChecked(c.newLineBtwRxTx);
        mon->acCrLfBeforeTx->SetChecked(c.crLfBeforeTx);
        mon->BeginUpdate(0);
        c.feed(*this);
        mon->EndUpdate();
        EXPECT_EQ(Text(), QString::fromLatin1(c.text));
        std::swap(mon, fresh);
    }
}

TEST_F(MonitorFixture, ColoursAndStyles)
{
    mon->BeginUpdate(0);
    Rx("r");
    Tx("t");
    Comment("c");
    // An explicit colour and background with no grade, in bold and italic.
    mon->Add(QStringLiteral("i"), edgNone, clPurple, clYellow, fsBold | fsItalic, false);
    // An Rx grade with an explicit colour: the run takes clOlive, not the Rx colour.
    mon->Add(QStringLiteral("n"), edgRxData, clOlive, clNone, {}, false);
    mon->EndUpdate();
    const std::vector<TRun> expected = {MakeRun("r", cRx), MakeRun("t", cTx), MakeRun("c", cComment, true),
                                        MakeRun("i", clPurple, true, true, clYellow), MakeRun("n", clOlive)};
    EXPECT_EQ(Runs(), expected);
}

TEST_F(MonitorFixture, OneAppendPerRunAndBatch)
{
    const int before = mon->RichEdit->AppendCount();
    // The three Rx calls join into one run. Only one append happens, when the comment changes the
    // colour, and one more comes for the comment at EndUpdate.
    mon->BeginUpdate(4);
    for (const char* b : {"A", "B", "C"})
        Rx(QString::fromLatin1(b));
    Comment("X");
    EXPECT_EQ(mon->RichEdit->AppendCount(), before + 1);   // the Rx run, at the colour change
    mon->EndUpdate();
    EXPECT_EQ(mon->RichEdit->AppendCount(), before + 2);
    EXPECT_EQ(Runs(), (std::vector<TRun>{MakeRun("ABC", cRx), MakeRun("X", cComment, true)}));

    // An immediate comment after the batch appears once, after it.
    Comment("Z", true);
    EXPECT_EQ(mon->RichEdit->AppendCount(), before + 3);
    EXPECT_EQ(Text(), QStringLiteral("ABCXZ"));
    mon->BeginUpdate(0);
    mon->EndUpdate();
    EXPECT_EQ(Text(), QStringLiteral("ABCXZ"));
}

TEST_F(MonitorFixture, NestedBatchesWriteAtTheOutermostEnd)
{
    mon->BeginUpdate(0);
    Rx("A");
    // The inner EndUpdate writes nothing; only the outermost one writes both pieces.
    mon->BeginUpdate(0);
    Rx("B");
    mon->EndUpdate();
    EXPECT_EQ(Text(), QString());
    mon->EndUpdate();
    EXPECT_EQ(Text(), QStringLiteral("AB"));
    mon->EndUpdate();   // unbalanced: nothing happens
    EXPECT_EQ(Text(), QStringLiteral("AB"));
}

TEST_F(MonitorFixture, HiddenMonitorKeepsNothing)
{
    // Closing hides the monitor and sets Tag to 2.
    mon->close();
    EXPECT_EQ(mon->Tag, 2);
    // While the monitor is hidden, data, an immediate comment and a state text are all dropped.
    // After show, only new data appears.
    mon->BeginUpdate(0);
    Rx("lost");
    Comment("lost too", true);
    mon->Perform(emcClosePort);
    mon->EndUpdate();
    mon->show();
    mon->BeginUpdate(0);
    Rx("seen");
    mon->EndUpdate();
    EXPECT_EQ(Text(), QStringLiteral("seen"));
}

TEST_F(MonitorFixture, DeleteKeepsThePendingRun)
{
    mon->BeginUpdate(0);
    Rx("AB");
    // Deleting in mid-batch clears the shown text. The pending "AB" is not yet written, so it
    // survives together with "C".
    mon->Perform(emcDeleteContent);
    Rx("C");
    mon->EndUpdate();
    EXPECT_EQ(Text(), QStringLiteral("ABC"));
    // The action clears the text and resets the gutter's line offset from 20 to 0.
    mon->RichEdit->SetLineCountOffset(20);
    mon->acMonDelete->Execute();
    EXPECT_EQ(Text(), QString());
    EXPECT_EQ(mon->RichEdit->LineCountOffset(), 0);
}

TEST_F(MonitorFixture, TrimCutsAThirdOfTheLines)
{
    // 900 lines of 2,097,152 characters in all, each line one row.
    host->resize(20000, 600);
    QApplication::processEvents();
    // With cMonitorMaxChars at 2,097,152, each line gets 2329 characters and the last gets 152
    // more. The lines take the letters in turn.
    const int lineLen = (cMonitorMaxChars - 900) / 900;
    const int rest = (cMonitorMaxChars - 900) - lineLen * 900;
    QString text;
    for (int i = 0; i < 900; ++i) {
        text += QString(lineLen + (i == 899 ? rest : 0), QChar(u'a' + i % 26));
        if (i < 899)
            text += QLatin1String("\r\n");
    }
    mon->BeginUpdate(0);
    Rx(text);
    mon->EndUpdate();
    // The batch that reaches the limit keeps all 900 lines. The next, empty batch cuts the first
    // 300, a third.
    ASSERT_EQ(mon->RichEdit->LineCount(), 900);
    ASSERT_EQ(mon->RichEdit->CharacterCount(), cMonitorMaxChars);
    mon->BeginUpdate(0);
    mon->EndUpdate();
    EXPECT_EQ(mon->RichEdit->LineCount(), 600);
    EXPECT_EQ(mon->RichEdit->LineCountOffset(), 300);
    EXPECT_EQ(GutterLabel(0, mon->RichEdit->LineCountOffset()), QStringLiteral("301"));
    EXPECT_TRUE(Text().startsWith(QString(lineLen, QChar(u'a' + 300 % 26)) + QLatin1Char('\n')));
    // Colours survive the cut.
    EXPECT_EQ(Runs().front().Color, TColorToQColor(cRx));
}

TEST_F(MonitorFixture, TrimBoundsAStreamWithoutLineBreaks)
{
    // The hex monitor's case: one line of 2.2 million characters.
    QString stream;
    // Each value becomes two hex digits and a blank, three characters, with no line break. Rows
    // therefore come only from wrapping.
    for (int i = 0; stream.size() < 2200000; ++i)
        stream += QStringLiteral("%1 ").arg(i % 256, 2, 16, QLatin1Char('0')).toUpper();
    mon->BeginUpdate(0);
    Rx(stream);
    mon->EndUpdate();
    const int rows = mon->RichEdit->LineCount();
    mon->BeginUpdate(0);
    mon->EndUpdate();
    const int chars = mon->RichEdit->CharacterCount();
    // After the cut, less than three quarters of the limit remains and a third of the rows is
    // gone. Row 0 is not a soft row.
    EXPECT_LT(chars, cMonitorMaxChars * 3 / 4);
    EXPECT_EQ(mon->RichEdit->LineCountOffset(), rows / 3);
    EXPECT_EQ(mon->RichEdit->LineCount(), rows - rows / 3);
    EXPECT_FALSE(mon->RichEdit->IsSoftRow(0));
    EXPECT_TRUE(stream.endsWith(Text()));
    // The removed length is a multiple of three, so the cut falls after a blank, at the start of a
    // value.
    EXPECT_EQ((stream.size() - Text().size()) % 3, 0);   // cut at a row start, after a blank
}

TEST_F(MonitorFixture, ABatchOverTwiceTheLimitIsCutByThirdsInOneMove)
{
    // 3,000 lines of 1,500 characters: 4.5 million, over twice the limit.
    host->resize(20000, 600);
    QApplication::processEvents();
    QString text;
    for (int i = 0; i < 3000; ++i)
        text += QString(1499, QChar(u'a' + i % 26)) + QLatin1String("\r\n");
    TMonitorTextStore store;
    store.Append(text, 0);
    // The cuts of a third of the rows one after the other, down to below
    // the limit.
    std::vector<int> cuts {0};
    // Each cut is taken from the previous one. A third of 3001 rows is 1000, and a third of the
    // remaining 2001 is 667, so the cuts are 0, 1000 × 1500 and 1667 × 1500. From there no further
    // cut is greater.
    while (MonitorTrimPosition(store, cuts.back()) > cuts.back())
        cuts.push_back(MonitorTrimPosition(store, cuts.back()));
    ASSERT_EQ(cuts.size(), 3u);   // 3,000 lines -> 2,000 -> 1,333
    // The cut taken from the start equals the first step of the sequence.
    EXPECT_EQ(cuts[1], MonitorTrimPosition(store));
    EXPECT_EQ(cuts.back(), 1667 * 1500);

    mon->BeginUpdate(0);
    Rx(text);
    mon->EndUpdate();
    // The monitor makes the same total cut in one write: 1667 lines are gone, 1334 rows remain and
    // the gutter starts at 1668.
    EXPECT_EQ(mon->RichEdit->LineCountOffset(), 1667);
    EXPECT_EQ(mon->RichEdit->LineCount(), 1334);   // and the empty last one
    EXPECT_EQ(GutterLabel(0, mon->RichEdit->LineCountOffset()), QStringLiteral("1668"));
    // The store positions count 1500 per line, while the text holds 1501 per line. The shown text
    // has "\n" for each "\r\n".
    EXPECT_EQ(Text(), text.mid(1667 * 1501).replace(QLatin1String("\r\n"), QLatin1String("\n")));
}

TEST_F(MonitorFixture, StateTextsOutsideABatchKeepToTheLimit)
{
    // A port that opens and closes without end writes only state texts.
    mon->BeginUpdate(0);
    // The batch is 100 characters short of the limit.
    Rx(QString(cMonitorMaxChars - 100, QLatin1Char('x')));
    mon->EndUpdate();
    ASSERT_GT(mon->RichEdit->CharacterCount(), cMonitorMaxChars - 200);
    // Each open or close writes a state text outside any batch, and each must leave the count
    // under the limit. Those writes therefore trim too, and the gutter offset shows that rows were
    // cut.
    for (int i = 0; i < 40; ++i) {
        mon->Perform(i % 2 ? emcClosePort : emcOpenPort);
        EXPECT_LT(mon->RichEdit->CharacterCount(), cMonitorMaxChars) << i;
    }
    EXPECT_GT(mon->RichEdit->LineCountOffset(), 0);
}

TEST_F(MonitorFixture, AHugePassStaysBounded)
{
    // A fast peer can hand a monitor tens of megabytes in one pass: only
    // the tail can be shown, and memory must not follow the pass size.
    const QString piece = QStringLiteral("0123456789ABCDEF").repeated(8);
    const int pieces = 8 * cMonitorMaxChars / int(piece.size());
    mon->BeginUpdate(0);
    for (int i = 0; i < pieces; ++i) {
        Rx(piece);
        // Every 4096 pieces the count is checked mid-batch. It must stay under three times the
        // limit while the batch is still open.
        if (i % 4096 == 0) {
            EXPECT_LT(mon->RichEdit->CharacterCount(), 3 * cMonitorMaxChars);
        }
    }
    Rx(QStringLiteral("END"));
    mon->EndUpdate();
    EXPECT_LT(mon->RichEdit->CharacterCount(), 3 * cMonitorMaxChars);
    // The end of the text is kept, and earlier rows were cut.
    EXPECT_TRUE(Text().endsWith(piece + QStringLiteral("END")));
    EXPECT_GT(mon->RichEdit->LineCountOffset(), 0);
}

// The texts of a pass handed over as spans show what an Add of each shows,
// a state text in mid-pass included; a huge pass of alternating grades
// stays bounded as one of a single grade does.
TEST_F(MonitorFixture, SpansShowWhatTheirAddsShow)
{
    TfrmMonitor* other = NewMonitor(QStringLiteral("Other"));
    QApplication::processEvents();
    // The pieces cover three grades and several styles, plus an empty piece and a CR and an LF in
    // different grades. Each piece has a span at its start offset.
    const std::vector<std::pair<QString, TMonitorRunSpan>> pieces = {
        {"ab", {0, edgRxData, {}}},  {"c", {0, edgTxData, {}}},   {"#", {0, edgComment, fsBold}},
        {"\r", {0, edgRxData, {}}},  {"\n", {0, edgTxData, {}}}, {"", {0, edgRxData, {}}},
        {"<x>", {0, edgRxData, fsBold | fsItalic}}, {"d", {0, edgRxData, {}}}};
    // feed writes each piece to mon by Add, and the same text with its spans to other by a single
    // AddRuns.
    auto feed = [&] {
        QString text;
        std::vector<TMonitorRunSpan> spans;
        for (const auto& [t, span] : pieces) {
            spans.push_back({text.size(), span.Grade, span.Style});
            text += t;
            mon->Add(t, span.Grade, 0, clNone, span.Style, false);
        }
        other->AddRuns(text, spans);
    };
    for (TfrmMonitor* m : {mon, other})
        m->BeginUpdate(0);
    feed();
    // The stop command between the two passes writes its state text in mid-pass on both monitors.
    for (TfrmMonitor* m : {mon, other})
        m->Perform(emcStopDisplay);
    feed();
    for (TfrmMonitor* m : {mon, other})
        m->EndUpdate();
    EXPECT_EQ(Runs(other), Runs(mon));
    EXPECT_EQ(other->RichEdit->PlainText(), Text());

    QString text;
    std::vector<TMonitorRunSpan> spans;
    // 8,388,608 one-character spans alternate between the Rx and Tx grades, so no two neighbours
    // join into one run.
    for (int i = 0; i < 4 * cMonitorMaxChars; ++i) {
        spans.push_back({text.size(), i % 2 ? edgTxData : edgRxData, {}});
        text += QChar(u'a' + i % 26);
    }
    other->BeginUpdate(0);
    other->AddRuns(text, spans);
    other->EndUpdate();
    EXPECT_LT(other->RichEdit->CharacterCount(), 3 * cMonitorMaxChars);
    // The last 1000 characters are kept, while the count stays under three times the limit.
    EXPECT_TRUE(other->RichEdit->PlainText().endsWith(text.right(1000)));
}

TEST(MonitorTrim, CutPosition)
{
    // Rows are cut only at cMaxRowChars here (the widths are 0). Short rows
    // before long ones make a third of the rows a small part of the text:
    // then the cut is bounded by characters too.
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> lines;   // count and length of lines
        int cut;                                  // expected cut position, -1: none
    };
    // Each case builds lines of "x" joined by "\n", with no trailing break, and expects the given
    // cut or -1.
    const int big = cMonitorMaxChars;
    // 700 lines of 3001 characters: a third of 700 rows is 233, so the cut is at 233 × 3001. For
    // the giant line of 2,097,154 characters, the expectation counts rows of 4096: that gives 513
    // rows, and a third is 171. In the last case, a third of the characters falls near 680001.
    // That is where the giant line starts, after the 300000 short lines and the line of 80000, so
    // the cut moves there.
    const Case cases[] = {
        {"below the limit", {{2, 1000}}, -1},
        {"a third of the rows", {{700, 3000}}, 233 * 3001},
        {"one giant line: a third of its rows", {{1, big + 2}}, 171 * 4096},
        {"many short rows, then a giant line: a third of the characters", {{300000, 1}, {1, 1500000}}, 2100001 / 3},
        {"a third of the characters near a line start: cut there", {{300000, 1}, {1, 80000}, {1, 1500000}}, 680001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString text;
        for (const auto& [count, length] : c.lines) {
            const QString line = QString(length, QChar(u'x')) + QLatin1Char('\n');
            for (int i = 0; i < count; ++i)
                text += line;
        }
        // The last "\n" is chopped so the text ends without a break.
        text.chop(1);
        TMonitorTextStore store;
        store.Append(text, 0);
        EXPECT_EQ(MonitorTrimPosition(store), c.cut);
    }
}

TEST_F(MonitorFixture, PerformCommands)
{
    struct Case {
        EMonitorCommands cmd;
        bool stop, goWithBuffer, goWithOutBuffer;
        TColor background;
        const char* written;
    };
    // The rows run in order on one monitor. Stop makes both go actions available and turns the
    // background silver. Going on with or without buffer, opening and closing each restore white
    // and the stop action. Disabling go with buffer writes nothing.
    const Case cases[] = {
        {emcOpenPort, true, false, false, clWhite, "\nPort opened\n"},
        {emcStopDisplay, false, true, true, clSilver, "<stop>"},
        {emcDisableGoWithBuffer, false, false, true, clSilver, ""},
        {emcContinueWithoutBuffer, true, false, false, clWhite, "<go without buffer>"},
        {emcStopDisplay, false, true, true, clSilver, "<stop>"},
        {emcContinueWithBuffer, true, false, false, clWhite, "<go with buffer>"},
        {emcClosePort, true, false, false, clWhite, "\nPort closed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.cmd));
        // The edit is cleared before each command, so only that command's text is compared.
        mon->RichEdit->Clear();
        mon->Perform(c.cmd);
        EXPECT_EQ(mon->acMonStop->Enabled(), c.stop);
        EXPECT_EQ(mon->acMonGoWithBuffer->Enabled(), c.goWithBuffer);
        EXPECT_EQ(mon->acMonGoWithOutBuffer->Enabled(), c.goWithOutBuffer);
        EXPECT_EQ(mon->RichEdit->palette().color(QPalette::Base), TColorToQColor(c.background));
        if (*c.written)
            EXPECT_EQ(Runs(), (std::vector<TRun>{MakeRun(QString::fromLatin1(c.written), cComment, true)}));
        else
            EXPECT_EQ(Text(), QString());
    }

    // State texts go ahead of a pending run.
    mon->RichEdit->Clear();
    mon->BeginUpdate(0);
    Rx("data");
    // The close text is written at once, ahead of "data", which is still pending in the batch.
    mon->Perform(emcClosePort);
    mon->EndUpdate();
    EXPECT_EQ(Text(), QStringLiteral("\nPort closed\ndata"));

    try {
        // 8 is not a command, so Perform throws an EMsg carrying the value 8.
        mon->Perform(EMonitorCommands(8));
        FAIL() << "no exception";
    } catch (const EMsg& e) {
        EXPECT_EQ(e.Id().Value, 0x250100u);
        EXPECT_EQ(e.Value(), 8);
    }
}

TEST_F(MonitorFixture, MonitorControlActionsReachTheMainWindow)
{
    QList<EMonCtrl> commands;
    // The callback records each control command the monitor reports to its owner.
    mon->FOnMonCtrl = [&](EMonCtrl aCommand) { commands << aCommand; };
    mon->acMonStop->trigger();
    // Stop through Perform reports nothing but enables both go actions, so their triggers do
    // report. The list holds only the three triggers.
    mon->Perform(emcStopDisplay);
    mon->acMonGoWithBuffer->trigger();
    mon->acMonGoWithOutBuffer->trigger();
    EXPECT_EQ(commands, (QList<EMonCtrl>{mcStop, mcGoWithBuffer, mcGoWithOutBuffer}));
}

TEST_F(MonitorFixture, SettingsRoundTrip)
{
    TSetting& s = TSetting::Instance();
    // With an empty project, echo is on and both break options are off. The title is "Text
    // Monitor".
    mon->LoadSettings();
    EXPECT_TRUE(mon->acShowEcho->Checked());
    EXPECT_FALSE(mon->acCrLfBeforeTx->Checked());
    EXPECT_FALSE(mon->acNewLineBtwRxTx->Checked());
    EXPECT_EQ(mon->windowTitle(), QStringLiteral("Text Monitor"));

    mon->acShowEcho->SetChecked(false);
    mon->acNewLineBtwRxTx->SetChecked(true);
    mon->SaveSettings();
    // Keys are the window title followed by the action name. On is stored as "-1" and off as "0".
    EXPECT_EQ(s.GetMonitorProperties(QStringLiteral("Text MonitoracShowEcho")), QStringLiteral("0"));
    EXPECT_EQ(s.GetMonitorProperties(QStringLiteral("Text MonitoracCrLfBeforeTx")), QStringLiteral("0"));
    EXPECT_EQ(s.GetMonitorProperties(QStringLiteral("Text MonitoracNewLineBtwRxTx")), QStringLiteral("-1"));

    // "True" and "False" are read, but "yes?" is not, so it leaves the default, which is off.
    s.SetMonitorProperties(QStringLiteral("Text MonitoracShowEcho"), QStringLiteral("True"));
    s.SetMonitorProperties(QStringLiteral("Text MonitoracCrLfBeforeTx"), QStringLiteral("yes?"));
    s.SetMonitorProperties(QStringLiteral("Text MonitoracNewLineBtwRxTx"), QStringLiteral("False"));
    mon->BeginUpdate(0);
    Rx("old");
    mon->EndUpdate();
    // LoadSettings also clears the text shown before it.
    mon->Perform(emcNewCmd);
    mon->LoadSettings();
    EXPECT_TRUE(mon->acShowEcho->Checked());
    EXPECT_FALSE(mon->acCrLfBeforeTx->Checked());   // unreadable: the default
    EXPECT_FALSE(mon->acNewLineBtwRxTx->Checked());
    EXPECT_EQ(Text(), QString());
    // The new-command flag went with the load.
    mon->acCrLfBeforeTx->SetChecked(true);
    Tx("T");
    Comment("", true);
    EXPECT_EQ(Text(), QStringLiteral("T"));
}

TEST_F(MonitorFixture, OptionActionsMarkTheProjectModified)
{
    TSetting::Instance().SetModified(false);
    // Triggering toggles the option on and marks the project modified.
    mon->acNewLineBtwRxTx->trigger();
    EXPECT_TRUE(mon->acNewLineBtwRxTx->Checked());
    EXPECT_TRUE(TSetting::Instance().Modified());
}

TEST_F(MonitorFixture, CtrlDelClearsTheFocusedMonitorOnly)
{
    TfrmMonitor* other = NewMonitor(QStringLiteral("ANSI Monitor"));
    QApplication::processEvents();
    for (TfrmMonitor* m : {mon, other}) {
        m->BeginUpdate(0);
        m->Add(QStringLiteral("text"), edgRxData, 0, clNone, {}, false);
        m->EndUpdate();
    }
    // The host is made active and the first monitor's edit is focused, so Ctrl+Del goes to it.
    host->activateWindow();
    mon->RichEdit->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    // Only the monitor with focus is cleared; the other keeps "text".
    QTest::keyClick(mon->RichEdit, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(Text(), QString());
    EXPECT_EQ(other->RichEdit->PlainText(), QStringLiteral("text"));
}
