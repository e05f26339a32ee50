// Find, selection information, terminal mode, local typing and logging of
// a monitor, driven through its tool bar, text area and keys.
#include "MonitorFixture.h"
#include "core/LogFile.h"
#include "core/MsgClasses.h"
#include "support/ScriptedDialogs.h"
#include "support/SmallFileSystem.h"
#include "support/TempDir.h"
#include "widgets/KivAction.h"

#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QToolBar>
#include <algorithm>

namespace {

// Adds scripted message boxes, a temporary folder standing in for the application folder, and a
// record of what the monitor sends; each FOnSend call appends one entry, so two typed letters are
// two entries.
struct MonitorToolsFixture : MonitorFixture {
    TScriptedDialogs dialogs;
    TTempDir dir;
    std::unique_ptr<TAppDirOverride> appDir;
    QList<QByteArray> sent;

    void SetUp() override
    {
        MonitorFixture::SetUp();
        // Log files land in the temporary folder, where the logging tests read them back.
        appDir = std::make_unique<TAppDirOverride>(dir.Path());
        mon->FOnSend = [this](QObject*, const QByteArray& aBytes) { sent.append(aBytes); };
        // Key and focus tests need the host window active; the setup fails if it never becomes so.
        host->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    }
    void TearDown() override
    {
        MonitorFixture::TearDown();
        appDir.reset();
    }

    void Show(const QString& aText)
    {
        mon->BeginUpdate(0);
        Rx(aText);
        mon->EndUpdate();
    }
    void Click(QAction* aAction)
    {
        // Clicks the action's tool bar button rather than triggering the action, then processes
        // pending events before the test checks the result.
        QTest::mouseClick(mon->ToolBar1->widgetForAction(aAction), Qt::LeftButton);
        QApplication::processEvents();
    }
    void Find(const QString& aWhat, QAction* aAction)
    {
        mon->cboFindText->setFocus();
        // Selecting all first makes the typed text replace the earlier find text instead of adding
        // to it.
        mon->cboFindText->lineEdit()->selectAll();
        QTest::keyClicks(mon->cboFindText->lineEdit(), aWhat);
        Click(aAction);
    }
    // Moves the caret to aPos only to read its rectangle, then restores anchor and caret in their
    // order; the point is one pixel right of the caret's left edge, at the middle of its line.
    QPoint PointOf(int aPos) const
    {
        TRichEditEx* edit = mon->RichEdit;
        const int keep = edit->CaretPosition(), anchor = edit->AnchorPosition();
        edit->Select(aPos, aPos);
        const QRect r = edit->CaretRect();
        edit->Select(anchor, keep);
        return QPoint(r.left() + 1, r.center().y());
    }
    void Drag(int aFrom, int aTo)
    {
        QWidget* vp = mon->RichEdit->viewport();
        QTest::mousePress(vp, Qt::LeftButton, {}, PointOf(aFrom));
        // A move with the left button held, between press and release, turns the press into a drag
        // that selects.
        QMouseEvent move(QEvent::MouseMove, PointOf(aTo), vp->mapToGlobal(PointOf(aTo)), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(vp, &move);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, PointOf(aTo));
        QApplication::processEvents();
    }
    QStringList History() const
    {
        QStringList h;
        for (int i = 0; i < mon->cboFindText->count(); ++i)
            h << mon->cboFindText->itemText(i);
        return h;
    }
};

} // namespace

TEST_F(MonitorToolsFixture, FindsDownAndUpAndWrapsOnce)
{
    // The CR LF pair becomes one line break, so the second "abc" starts at 8.
    Show(QStringLiteral("abc ABC\r\nabc x"));   // "abc ABC\nabc x"
    mon->RichEdit->SetCaretPosition(0);
    Find(QStringLiteral("abc"), mon->acFindDown);
    EXPECT_EQ(mon->RichEdit->SelectionStart(), 0);
    Click(mon->acFindDown);
    EXPECT_EQ(mon->RichEdit->SelectionStart(), 8);   // case-sensitive, past the line break
    EXPECT_EQ(mon->RichEdit->SelText(), QStringLiteral("abc"));
    EXPECT_TRUE(mon->RichEdit->hasFocus());
    // Up from the selection at 8 goes back to 0 without a question.
    Click(mon->acFindUp);
    EXPECT_EQ(mon->RichEdit->SelectionStart(), 0);
    EXPECT_TRUE(dialogs.Boxes.isEmpty());

    // From the middle: one question, a pass from the start, then found again.
    Click(mon->acFindDown);
    // The answer is queued for the question the next click raises: the click before moved from 0
    // to 8, and after 8 there is no further "abc".
    dialogs.AnswerMessage(mrOk);
    Click(mon->acFindDown);
    // One box only: the step from 0 to 8 asked nothing.
    ASSERT_EQ(dialogs.MessageTexts(),
              QStringList{QStringLiteral("You have searched up to the end of the monitor.\n\r"
                                         "Do you want to continue from the beginning?")});
    EXPECT_EQ(mon->RichEdit->SelectionStart(), 0);

    // Not there: from the start only the box; from the middle a question
    // (cancelled ends it, OK passes once more and then reports).
    struct Case {
        const char* name;
        int caret;
        QAction* action;
        std::vector<int> answers;
        QStringList boxes;
    };
    const QString notFound = QStringLiteral("String \"zz\" not found!");
    // The downward question is taken from the box just shown.
    const QString askDown = dialogs.MessageTexts().first();
    const QString askUp = QStringLiteral("You have serched up to the begin of the monitor.\n\r"
                                         "Do you want to continue from the ending?");
    // Caret 13 is the end of the 13-character text, so an upward pass from there, like a downward
    // one from 0, covers everything and asks nothing.
    const Case cases[] = {
        {"down from the start", 0, mon->acFindDown, {}, {notFound}},
        {"up from the end", 13, mon->acFindUp, {}, {notFound}},
        {"down from the middle", 5, mon->acFindDown, {mrOk}, {askDown, notFound}},
        {"down from the middle, cancelled", 5, mon->acFindDown, {mrCancel}, {askDown}},
        {"up from the middle", 5, mon->acFindUp, {mrOk}, {askUp, notFound}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sees only its own boxes and answers.
        dialogs.Clear();
        for (int a : c.answers)
            dialogs.AnswerMessage(a);
        mon->RichEdit->SetCaretPosition(c.caret);
        Find(QStringLiteral("zz"), c.action);
        EXPECT_EQ(dialogs.MessageTexts(), c.boxes);
    }
    // Wrapping without asking: one pass more, then the box.
    dialogs.Clear();
    // With looping on, going on from the other end needs no answer.
    mon->acFindLoop->SetChecked(true);
    mon->RichEdit->SetCaretPosition(5);
    Click(mon->acFindUp);
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{notFound});
}

TEST_F(MonitorToolsFixture, FindHistoryKeepsTwelveInPlace)
{
    Show(QStringLiteral("text"));
    // Enter in the find box adds nothing by itself.
    mon->cboFindText->setFocus();
    QTest::keyClicks(mon->cboFindText->lineEdit(), QStringLiteral("typed"));
    QTest::keyClick(mon->cboFindText->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(mon->cboFindText->count(), 0);

    for (int i = 1; i <= 13; ++i) {
        // None of these is in "text", so a Cancel is queued for any question about going on from
        // the other end.
        dialogs.AnswerMessage(mrCancel);
        Find(QStringLiteral("w%1").arg(i), mon->acFindDown);
    }
    // Twelve are kept, newest first: "w1" has dropped off.
    ASSERT_EQ(mon->cboFindText->count(), 12);
    EXPECT_EQ(History().first(), QStringLiteral("w13"));
    EXPECT_EQ(History().last(), QStringLiteral("w2"));
    // An entry already listed keeps its place.
    Find(QStringLiteral("w5"), mon->acFindDown);
    // The list runs from w13 down to w2, so "w5" sits at 13 - 5 = 8 and is not moved to the top.
    EXPECT_EQ(History().indexOf(QStringLiteral("w5")), 8);
    EXPECT_EQ(History().first(), QStringLiteral("w13"));
    // The focused selection becomes the find text.
    mon->RichEdit->setFocus();
    // Characters 1 to 3 of "text" are "ex".
    mon->RichEdit->Select(1, 3);
    Click(mon->acFindDown);
    EXPECT_EQ(History().first(), QStringLiteral("ex"));
}

TEST_F(MonitorToolsFixture, SelectionInformationInTheCaption)
{
    Show(QStringLiteral("AB4G"));
    // The drag selects "AB", and the caption appends its information to the title.
    Drag(0, 2);
    EXPECT_EQ(mon->windowTitle(), QStringLiteral("Text Monitor - Hex(2, 131): 41 42"));
    // A plain click empties the selection and the caption loses its suffix.
    QTest::mouseClick(mon->RichEdit->viewport(), Qt::LeftButton, {}, PointOf(1));
    QApplication::processEvents();
    EXPECT_EQ(mon->windowTitle(), QStringLiteral("Text Monitor"));

    TfrmMonitor* hex = NewMonitor(QStringLiteral("Hex Monitor"));
    hex->SetHexMode(true);
    // Swapped so Show, Drag and PointOf act on the hex monitor; swapped back so the fixture is
    // left with the monitor it made.
    std::swap(mon, hex);
    QApplication::processEvents();
    Show(QStringLiteral("41 42 0D 0A 4G"));
    // The first 12 characters, "41 42 0D 0A ", are four bytes: 65 + 66 + 13 + 10 = 154.
    Drag(0, 12);
    EXPECT_EQ(mon->windowTitle(), QStringLiteral("Hex Monitor - Text(4, 154): \"AB||\""));
    // "4G" is not hex, so the caption carries no information.
    Drag(12, 14);
    EXPECT_EQ(mon->windowTitle(), QStringLiteral("Hex Monitor"));
    std::swap(mon, hex);
}

TEST_F(MonitorToolsFixture, TerminalModeSendsTypedCharacters)
{
    Show(QStringLiteral("abc"));
    Click(mon->acTxMode);
    ASSERT_TRUE(mon->acTxMode->Checked());
    // Image 67 marks terminal mode on and 68 off; the caret width is 7 while it is on and 1 after.
    EXPECT_EQ(mon->acTxMode->ImageIndex(), 67);
    mon->RichEdit->setFocus();
    // What this key sends is cleared before the cases check anything.
    QTest::keyClick(mon->RichEdit, Qt::Key_X);
    EXPECT_EQ(mon->RichEdit->CaretWidth(), 7);

    struct Case {
        const char* name;
        std::function<void(QWidget*)> type;
        QList<QByteArray> sent;
        const char* text;
    };
    // Typed keys go to the port and leave the text "abc" alone: Enter from either keyboard is a
    // CR, Shift+Tab a plain tab, and characters are sent in a single-byte code page where the euro
    // is 0x80 and a character it lacks becomes "?". Bare modifiers and Ctrl+A send nothing.
    const Case cases[] = {
        {"letters", [](QWidget* w) { QTest::keyClicks(w, QStringLiteral("hi")); }, {"h", "i"}, "abc"},
        {"enter", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }, {"\r"}, "abc"},
        {"keypad enter", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Enter, Qt::KeypadModifier); }, {"\r"}, "abc"},
        {"backspace, tab, shift+tab, esc",
         [](QWidget* w) {
             QTest::keyClick(w, Qt::Key_Backspace);
             QTest::keyClick(w, Qt::Key_Tab);
             QTest::keyClick(w, Qt::Key_Backtab, Qt::ShiftModifier);
             QTest::keyClick(w, Qt::Key_Escape);
         },
         {"\x08", "\t", "\t", "\x1b"}, "abc"},
        {"modifiers alone", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Shift); QTest::keyClick(w, Qt::Key_Control); }, {}, "abc"},
        {"ctrl+a", [](QWidget* w) { QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier); }, {}, "abc"},
        {"euro", [](QWidget* w) { QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QStringLiteral("\u20ac"), {}); }, {"\x80"}, "abc"},
        {"outside the code page", [](QWidget* w) { QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QStringLiteral("\u4e2d"), {}); }, {"?"}, "abc"},
        {"delete deletes, sends nothing",
         [](QWidget* w) {
             // The caret at 0 makes Delete remove the "a": editing keys act on the text.
             static_cast<TRichEditEx*>(w)->SetCaretPosition(0);
             QTest::keyClick(w, Qt::Key_Delete);
         },
         {}, "bc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        c.type(mon->RichEdit);
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(Text(), QString::fromUtf8(c.text));
    }

    // Ctrl+C copies and sends 0x03.
    sent.clear();
    // The text is "bc" after the Delete case.
    mon->RichEdit->Select(0, 2);
    QTest::keyClick(mon->RichEdit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(sent, QList<QByteArray>{"\x03"});
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("bc"));

    // Composed text is sent like typed text.
    sent.clear();
    // Text committed by an input method is sent as the byte 0xE9 and, like typed keys, not
    // inserted.
    QInputMethodEvent committed;
    committed.setCommitString(QStringLiteral("\u00e9"));
    QApplication::sendEvent(mon->RichEdit, &committed);
    EXPECT_EQ(sent, QList<QByteArray>{"\xe9"});
    EXPECT_EQ(Text(), QStringLiteral("bc"));

    Click(mon->acTxMode);
    EXPECT_EQ(mon->acTxMode->ImageIndex(), 68);
    EXPECT_EQ(mon->RichEdit->CaretWidth(), 1);
}

TEST_F(MonitorToolsFixture, TypedAndPastedTextTakesTheCommentColour)
{
    Show(QStringLiteral("rx"));
    mon->RichEdit->setFocus();
    mon->RichEdit->SetCaretPosition(2);
    // Terminal mode is off, so typing and pasting edit the text and send nothing.
    QTest::keyClicks(mon->RichEdit, QStringLiteral("no"));
    QApplication::clipboard()->setText(QStringLiteral("te"));
    QTest::keyClick(mon->RichEdit, Qt::Key_V, Qt::ControlModifier);
    mon->BeginUpdate(0);
    // Text received after the typing starts a new received run after the comment run.
    Rx(QStringLiteral("RX"));
    mon->EndUpdate();
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(Runs(), (std::vector<TRun>{MakeRun(QStringLiteral("rx"), cRx), MakeRun(QStringLiteral("note"), cComment),
                                         MakeRun(QStringLiteral("RX"), cRx)}));
}

TEST_F(MonitorToolsFixture, LoggingWritesWhatTheMonitorWrote)
{
    // The log is named after the monitor's caption and lies in the application folder.
    const QString file = dir.File(QStringLiteral("Trovik_Text_Monitor.log"));
    EXPECT_EQ(mon->LogFileName(), file);
    // Shown before logging starts, so it stays out of the file.
    Show(QStringLiteral("before "));
    Click(mon->acMonLogging);
    ASSERT_TRUE(mon->acMonLogging->Checked());
    EXPECT_EQ(mon->acMonLogging->Hint(), QStringLiteral("Plain text monitor logging to ") + file);

    QString c1;
    // The C1 control characters 0x80 to 0x9F must reach the file as the same single bytes.
    for (int b = 0x80; b <= 0x9F; ++b)
        c1 += QChar(b);
    mon->BeginUpdate(0);
    Rx(QStringLiteral("a\r\n"));
    Comment(QStringLiteral("note"));
    Rx(c1);
    mon->EndUpdate();
    mon->Perform(emcClosePort);
    QByteArray c1Bytes;
    for (int b = 0x80; b <= 0x9F; ++b)
        c1Bytes += char(b);
    // The CR LF pair, the comment and the C1 bytes are written as they came, and closing the port
    // adds its own line.
    EXPECT_EQ(dir.Read(QStringLiteral("Trovik_Text_Monitor.log")), QByteArray("a\r\nnote") + c1Bytes + "\nPort closed\n");

    // Switched off and on again: appended to the same file.
    Click(mon->acMonLogging);
    EXPECT_FALSE(mon->acMonLogging->Checked());
    EXPECT_EQ(mon->acMonLogging->Hint(), QStringLiteral("Plain text monitor logging"));
    Show(QStringLiteral("unlogged"));
    Click(mon->acMonLogging);
    Show(QStringLiteral("again"));
    // Starting again appends: the earlier content stays, and "unlogged" is missing.
    EXPECT_TRUE(dir.Read(QStringLiteral("Trovik_Text_Monitor.log")).endsWith("Port closed\nagain"));
    // Loading a project switches it off.
    mon->LoadSettings();
    EXPECT_FALSE(mon->acMonLogging->Checked());
    EXPECT_FALSE(mon->Logging());
}

TEST_F(MonitorToolsFixture, AFullDiskSwitchesLoggingOffWithOneReport)
{
    // /dev/full fails every write with no space left; the test needs it and skips without it.
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    // The log's name points at /dev/full.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), dir.File(QStringLiteral("Trovik_Text_Monitor.log"))));
    Click(mon->acMonLogging);
    ASSERT_TRUE(mon->acMonLogging->Checked());
    for (int pass = 0; pass < 3; ++pass)
        Show(QStringLiteral("data "));
    QApplication::processEvents();
    EXPECT_FALSE(mon->acMonLogging->Checked());
    // Three failing updates give one box; logging turns off and the monitor still shows all the
    // text.
    EXPECT_EQ(dialogs.Boxes.size(), 1);
    EXPECT_EQ(Text(), QStringLiteral("data data data "));
}

// Three monitors log into one folder on a disk that fills: one box, which
// names the cause, for the folder's failure; switched on again, the next
// failure is reported again.
TEST_F(MonitorToolsFixture, AFullLogFolderIsOneBoxForAllMonitors)
{
    // A small file system of its own, so the log folder really fills.
    TSmallFileSystem disk(64);
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a small file system (needs root)";
    TAppDirOverride onDisk(disk.Path());
    TLogFolderFailures::Release();
    const std::vector<TfrmMonitor*> monitors{mon, NewMonitor(QStringLiteral("ANSI Monitor")),
                                             NewMonitor(QStringLiteral("Hex Monitor"))};
    QApplication::processEvents();
    const auto switchOn = [](TfrmMonitor* aMonitor) {
        QTest::mouseClick(aMonitor->ToolBar1->widgetForAction(aMonitor->acMonLogging), Qt::LeftButton);
        QApplication::processEvents();
        return aMonitor->acMonLogging->Checked();
    };
    // Passes of the distribution, each feeding every monitor, until no
    // monitor logs any more.
    const auto fill = [&] {
        for (int pass = 0; pass < 5; ++pass) {
            for (TfrmMonitor* m : monitors)
                m->BeginUpdate(0);
            // Each pass gives every monitor 20000 characters inside its update; five passes make
            // 100000 per monitor.
            for (TfrmMonitor* m : monitors)
                m->Add(QString(20000, QLatin1Char('x')), edgRxData, 0, clNone, {}, false);
            for (TfrmMonitor* m : monitors)
                m->EndUpdate();
            QApplication::processEvents();
        }
        // True once no monitor logs any more.
        return std::none_of(monitors.begin(), monitors.end(), [](TfrmMonitor* m) { return m->Logging(); });
    };
    // Any monitor's log file in the folder may be named, since which one fails first is not fixed;
    // the message must end with the system's reason.
    const QRegularExpression noSpace("^Cannot write file \"" + QRegularExpression::escape(disk.Path()) +
                                     "/Trovik_[A-Za-z_]+\\.log\"\\. No space left on device$");

    for (TfrmMonitor* m : monitors)
        ASSERT_TRUE(switchOn(m));
    ASSERT_TRUE(fill());
    // Three monitors failing on one folder raise a single box.
    ASSERT_EQ(dialogs.MessageTexts().size(), 1);
    EXPECT_TRUE(noSpace.match(dialogs.MessageTexts()[0]).hasMatch()) << dialogs.MessageTexts()[0].toStdString();
    for (TfrmMonitor* m : monitors)
        EXPECT_FALSE(m->acMonLogging->Checked());

    dialogs.Clear();
    // Switching one monitor on again and failing once more brings a fresh box.
    ASSERT_TRUE(switchOn(monitors[1]));
    ASSERT_TRUE(fill());
    ASSERT_EQ(dialogs.MessageTexts().size(), 1);
    EXPECT_TRUE(noSpace.match(dialogs.MessageTexts()[0]).hasMatch()) << dialogs.MessageTexts()[0].toStdString();
    TLogFolderFailures::Release();
}

TEST_F(MonitorToolsFixture, ALogThatCannotOpenLeavesTheCheckOff)
{
    QDir(dir.Path()).mkdir(QStringLiteral("Trovik_Text_Monitor.log"));   // a folder in its place
    Click(mon->acMonLogging);
    // Opening fails, so the check is cleared and one box reports it.
    EXPECT_FALSE(mon->acMonLogging->Checked());
    EXPECT_FALSE(mon->Logging());
    EXPECT_EQ(dialogs.Boxes.size(), 1);
}

// A program folder we may not write to (one that is missing): the log goes
// to the data folder, the hint names it and the application log hears of it.
TEST_F(MonitorToolsFixture, AnUnwritableProgramFolderLogsToTheDataFolder)
{
    TTempDir data;
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    // The data folder is redirected to a temporary one and restored once the monitor has logged.
    qputenv("XDG_DATA_HOME", data.Path().toLocal8Bit());
    // The application folder points at a folder that does not exist.
    TAppDirOverride unwritable(dir.File(QStringLiteral("missing")));
    QStringList messages;
    // A message sink at debug level collects the application log's messages; it is released before
    // the assertions, which only read the copies.
    TMsgClass* sink = TMsgClass::CreateSingleton();
    sink->SetLevel(eDebug);
    sink->SetOnNewMsg([&](const void*, TMsgId, const QString& aText) { messages << aText; });
    Click(mon->acMonLogging);
    Show(QStringLiteral("kept"));
    const QString file = mon->LogFileName();
    TMsgClass::ReleaseSingleton();
    qputenv("XDG_DATA_HOME", oldData);
    ASSERT_TRUE(mon->acMonLogging->Checked());
    // The log moved into the data folder, and the hint names the new path.
    EXPECT_TRUE(file.startsWith(data.Path())) << file.toStdString();
    EXPECT_EQ(mon->acMonLogging->Hint(), QStringLiteral("Plain text monitor logging to ") + file);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("kept"));
}

// A focused selection longer than a line edit holds by default is found whole.
TEST_F(MonitorToolsFixture, ALongSelectionIsFoundWhole)
{
    // 40000 characters, more than a QLineEdit holds by default (32767).
    const QString line = QStringLiteral("0123456789").repeated(4000);
    Show(line + QStringLiteral("\r\n") + line);
    mon->RichEdit->setFocus();
    mon->RichEdit->Select(0, int(line.size()));
    Click(mon->acFindDown);
    // Compared with == so a failure prints only the length, not 40000 characters.
    EXPECT_TRUE(History().value(0) == line) << History().value(0).size();
    // The second copy, after the line break, is the one found.
    EXPECT_EQ(mon->RichEdit->SelectionStart(), line.size() + 1);
    EXPECT_TRUE(mon->RichEdit->SelText() == line) << mon->RichEdit->SelText().size();
    EXPECT_TRUE(dialogs.Boxes.isEmpty());
}
