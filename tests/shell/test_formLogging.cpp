/*
 * Tests a logging window that, when switched on, writes each message as one time-stamped line to a
 * log file, keeps the newest thousand lines in its memo while shown, and reports a failing file
 * once without raising. When the program folder cannot be written, it falls back to the data
 * folder. The fixture hands each window a clock that always returns cNow, redirects the program
 * folder to a temporary directory and sets the C locale, so expected lines can be built exactly. A
 * last test checks the log of a whole main window.
 */
#include "MainWindowFixture.h"
#include "core/AnsiCodec.h"
#include "core/IniFileIo.h"
#include "core/LogFile.h"
#include "core/MsgClasses.h"
#include "core/MsgUtils.h"
#include "shell/formLogging.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Every window gets this fixed time as its clock, so Line() builds the exact prefix of each
// written line.
const QDateTime cNow(QDate(2026, 12, 15), QTime(1, 2, 3));

struct LoggingTest : ::testing::Test {
    TTempDir dir;
    // The program folder is redirected to the temporary directory, which is where the log file is
    // expected.
    TAppDirOverride appDir{dir.Path()};
    TScriptedDialogs dialogs;
    TIniFileIo ini;

    void SetUp() override
    {
        // The message singleton is released before and after each test, so a sink from one test
        // never carries into the next.
        TMsgClass::ReleaseSingleton();
        // The default locale is set to C, so locale-dependent formatting is the same on every
        // machine.
        QLocale::setDefault(QLocale::c());
    }
    void TearDown() override { TMsgClass::ReleaseSingleton(); }

    std::unique_ptr<TfrmLogging> Create(bool aLogOn)
    {
        ini.FbLogOn = aLogOn;
        return std::make_unique<TfrmLogging>(ini, [] { return cNow; });
    }
    QStringList Lines(const QString& aName = QStringLiteral("trovik.log")) const
    {
        // The file is read as ANSI bytes, decoded and split into lines.
        return SplitTextLines(AnsiToString(dir.Read(aName)));
    }
    static QString Line(const char* aText) { return TLogFile::DateTimeText(cNow) + QLatin1Char(' ') + QLatin1String(aText); }
};

} // namespace

TEST_F(LoggingTest, WritesOneLinePerMessageWhenSwitchedOn)
{
    {
        auto log = Create(true);
        EXPECT_FALSE(log->isVisible());
        EXPECT_EQ(log->windowTitle(), QStringLiteral("Debug Output"));
        EXPECT_EQ(log->FileName(), dir.File(QStringLiteral("trovik.log")));
        TMsg::Warning(QStringLiteral("two\r\nlines"), 0);
        TMsg::Debug(QStringLiteral("d"), 0);
    }
    // Start and closing lines surround the messages. The CRLF inside a message is written as "||",
    // so each message stays on one line.
    EXPECT_EQ(Lines(), (QStringList{Line("Info:  Application Trovik V3.11.18 "), Line("Warn:  two||lines"),
                                    Line("Debug: d"), Line("Info:  Application Closed")}));
    EXPECT_TRUE(dir.Read(QStringLiteral("trovik.log")).endsWith("Closed\r\n"));
    // The sink it made is gone with it.
    EXPECT_EQ(TMsgClass::GetSingleton(), nullptr);
    EXPECT_TRUE(dialogs.Boxes.isEmpty());
}

TEST_F(LoggingTest, SwitchedOffWritesNothingAndKeepsAnExistingSink)
{
    // The sink exists before the window. A switched-off window must leave it in place and leave no
    // OnNewMsg handler behind.
    TMsgClass* sink = TMsgClass::CreateSingleton();
    {
        auto log = Create(false);
        EXPECT_EQ(log->FileName(), QString());
        TMsg::Error(QStringLiteral("nowhere"), 0);
    }
    EXPECT_FALSE(QFile::exists(dir.File(QStringLiteral("trovik.log"))));
    EXPECT_EQ(TMsgClass::GetSingleton(), sink);
    EXPECT_FALSE(bool(sink->OnNewMsg()));
    EXPECT_TRUE(dialogs.Boxes.isEmpty());
}

TEST_F(LoggingTest, AShownWindowKeepsTheNewestThousandLines)
{
    auto log = Create(false);
    log->show();
    for (int i = 0; i < 1005; ++i)
        TMsg::Info(QStringLiteral("m%1").arg(i), 0);
    EXPECT_EQ(log->Memo1->document()->blockCount(), 1000);
    EXPECT_EQ(log->Memo1->document()->lastBlock().text(), Line("Info:  m1004"));
}

TEST_F(LoggingTest, AFailingFileNeverRaisesAndIsReportedOnce)
{
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    // Writing to /dev/full always fails for lack of space, so each log write through the link
    // fails.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), dir.File(QStringLiteral("trovik.log"))));
    auto log = Create(true);
    EXPECT_NO_THROW(TMsg::Error(QStringLiteral("a"), 0));
    EXPECT_NO_THROW(TMsg::Error(QStringLiteral("b"), 0));
    // Pending events must run before the single report box is counted.
    QApplication::processEvents();
    EXPECT_EQ(dialogs.Boxes.size(), 1);
}

// A program folder we may not write to (here one that is missing, which
// even root cannot write to): the log goes to the data folder, and says so.
TEST_F(LoggingTest, AnUnwritableProgramFolderLogsToTheDataFolder)
{
    TTempDir data;
    // XDG_DATA_HOME is saved here and restored below, so the data folder is a temporary directory
    // only for this test.
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.Path().toLocal8Bit());
    TAppDirOverride unwritable(dir.File(QStringLiteral("missing")));
    QString fileName;
    {
        auto log = Create(true);
        fileName = log->FileName();
    }
    qputenv("XDG_DATA_HOME", oldData);
    ASSERT_TRUE(fileName.startsWith(data.Path())) << fileName.toStdString();
    QFile f(fileName);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = SplitTextLines(AnsiToString(f.readAll()));
    ASSERT_GE(lines.size(), 2);
    // The line after the start line records the read-only fallback.
    EXPECT_TRUE(lines[1].contains(QStringLiteral("read-only")));
    EXPECT_TRUE(dialogs.Boxes.isEmpty());
}

// The main window makes the log at its start and frees it last.
TEST_F(MainWindowTest, ApplicationLogRunsFromStartToTheLastTrace)
{
    fDir.Write(QStringLiteral("trovik.ini"), "[General]\r\nLogOn=1\r\n");
    // This sink is created before the window. After the window is destroyed it still exists and
    // still receives the trace line, so the test releases it by hand at the end.
    TMsgClass::CreateSingleton();
    Create().reset();
    const QStringList lines = SplitTextLines(AnsiToString(fDir.Read(QStringLiteral("trovik.log"))));
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral(" Info:  Application Trovik V3.11.18 ")));
    // The release trace is the second-to-last line, written before the closing line.
    EXPECT_TRUE(lines[lines.size() - 2].endsWith(QStringLiteral(" Trace: Release logging.")));
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral(" Info:  Application Closed")));
    EXPECT_NE(TMsgClass::GetSingleton(), nullptr);
    TMsgClass::ReleaseSingleton();
}
