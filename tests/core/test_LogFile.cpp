#include "core/AnsiCodec.h"
#include "core/Exceptions.h"
#include "core/LogFile.h"
#include "core/MsgExceptions.h"
#include "support/SmallFileSystem.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <gtest/gtest.h>

namespace {

QByteArray ReadAll(const QString& aFile)
{
    QFile f(aFile);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QDateTime cBackupTime(QDate(2026, 12, 13), QTime(12, 54, 32));

} // namespace

TEST(LogFile, AppendsTheTextAsGivenAndReopensForEachWrite)
{
    TTempDir dir;
    const QString name = dir.Write(QStringLiteral("a.log"), "old;");
    TLogFile log;
    log.SetFileName(name);
    EXPECT_TRUE(log.IsOpen());
    log.SetReleaseAlways(true);
    EXPECT_FALSE(log.IsOpen());
    // No line end added, no translation of line breaks; Windows-1252.
    log.AppendData(QStringLiteral("a\nb\r\u20ac\u4e2d"));
    log.AppendData(QStringLiteral("c"));
    EXPECT_FALSE(log.IsOpen());
    EXPECT_EQ(ReadAll(name), QByteArray("old;a\nb\r\x80?c"));

    // A file that is missing is created by the next write.
    QFile::remove(name);
    log.AppendData(QStringLiteral("new"));
    EXPECT_EQ(ReadAll(name), QByteArray("new"));
}

TEST(LogFile, ClosedFileWithoutAutoOpenOrNameRaises)
{
    TLogFile noName;
    try {
        noName.AppendData(QStringLiteral("x"));
        FAIL();
    } catch (const EMsg& e) {
        EXPECT_EQ(e.Id().Value & 0xFFFFFF, 0x04020Au);
    }
    TTempDir dir;
    TLogFile log;
    log.SetFileName(dir.File(QStringLiteral("b.log")));
    log.SetReleaseAlways(true);
    log.SetAutoOpen(false);
    try {
        log.AppendData(QStringLiteral("x"));
        FAIL();
    } catch (const EMsg& e) {
        EXPECT_EQ(e.Id().Value & 0xFFFFFF, 0x040214u);
    }
    try {
        log.SetBackupDir(dir.File(QStringLiteral("missing")));
        FAIL();
    } catch (const EMsg& e) {
        EXPECT_EQ(e.Id().Value & 0xFFFFFF, 0x040100u);
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Backup directory does not exist!")));
    }
}

TEST(LogFile, GrowingPastTheLimitMovesItToTheBackup)
{
    TTempDir dir;
    const QString name = dir.File(QStringLiteral("Trovik.log"));
    dir.Write(QStringLiteral("Trovik.bak"), "older backup");
    TLogFile log;
    log.SetFileName(name);
    log.SetReleaseAlways(true);
    log.SetFileSize(10);
    log.AppendData(QStringLiteral("0123456789"));   // at the limit: stays
    EXPECT_EQ(ReadAll(name), QByteArray("0123456789"));
    log.AppendData(QStringLiteral("A"));            // past it: the backup
    EXPECT_FALSE(QFile::exists(name));
    EXPECT_EQ(dir.Read(QStringLiteral("Trovik.bak")), QByteArray("0123456789A"));
    log.AppendData(QStringLiteral("next"));
    EXPECT_EQ(ReadAll(name), QByteArray("next"));

    // With a backup folder: the name up to its first dot and the time.
    QDir(dir.Path()).mkdir(QStringLiteral("bak"));
    log.SetBackupDir(dir.File(QStringLiteral("bak")));
    log.FNow = [] { return cBackupTime; };
    log.AppendData(QStringLiteral(" and more"));
    EXPECT_EQ(dir.Read(QStringLiteral("bak/Trovik.261213125432.bak")), QByteArray("next and more"));

    // No limit: it grows.
    log.SetFileSize(0);
    for (int i = 0; i < 20; ++i)
        log.AppendData(QStringLiteral("0123456789"));
    EXPECT_EQ(ReadAll(name).size(), 200);
}

TEST(LogFile, BackupNames)
{
    EXPECT_EQ(TLogFile::BackupName(QStringLiteral("/x/Trovik.log"), QString(), cBackupTime),
              QStringLiteral("/x/Trovik.bak"));
    EXPECT_EQ(TLogFile::BackupName(QStringLiteral("/x.d/trovik"), QString(), cBackupTime),
              QStringLiteral("/x.d/trovik.bak"));
    EXPECT_EQ(TLogFile::BackupName(QStringLiteral("/x/a.b.log"), QStringLiteral("/b/"), cBackupTime),
              QStringLiteral("/b/a.261213125432.bak"));
    EXPECT_EQ(TLogFile::BackupName(QStringLiteral("/x/plain"), QStringLiteral("/b/"), cBackupTime),
              QStringLiteral("/b/261213125432.bak"));
}

TEST(LogFile, AFailedWriteRaisesOrIsBufferedForTheNext)
{
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    TTempDir dir;
    const QString name = dir.File(QStringLiteral("full.log"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), name));
    TLogFile log;
    log.SetFileName(name);
    EXPECT_THROW(log.AppendData(QStringLiteral("x")), EFileError);

    // With buffering on the data waits for a write that succeeds.
    log.SetBufferOn(true);
    EXPECT_NO_THROW(log.AppendData(QStringLiteral(" lost \r\n")));
    QFile::remove(name);
    log.AppendData(QStringLiteral("ok"));
    EXPECT_EQ(ReadAll(name), QByteArray("Log Buffer: lost\r\nok"));
}

// A full disk takes part of a large write without an error and refuses a
// small one only on the flush: either way the box names the cause.
TEST(LogFile, AFullDiskNamesTheCause)
{
    TSmallFileSystem disk(64);
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a small file system (needs root)";
    const QString name = disk.File(QStringLiteral("full.log"));
    TLogFile log;
    log.SetFileName(name);
    for (const int bytes : {100000, 10}) {
        SCOPED_TRACE(bytes);
        try {
            log.AppendBytes(QByteArray(bytes, 'x'));
            ADD_FAILURE() << "no exception";
        } catch (const EFileError& e) {
            EXPECT_EQ(e.Message(), "Cannot write file \"" + name + "\". No space left on device");
        }
    }
}

// A failure of a folder is one report; a write that still worked while the
// report was open does not end it, one after the answer does, and so does
// switching a log on. Folders are apart.
TEST(LogFolderFailures, OneReportPerFailureOfAFolder)
{
    TLogFolderFailures::Release();
    TLogFolderFailures& failures = TLogFolderFailures::Instance();
    EXPECT_TRUE(failures.FirstFailure("/a/one.log"));
    failures.Worked("/a/two.log");
    EXPECT_FALSE(failures.FirstFailure("/a/two.log"));
    EXPECT_TRUE(failures.FirstFailure("/b/one.log"));
    failures.Answered("/a/one.log");
    EXPECT_FALSE(failures.FirstFailure("/a/three.log"));
    failures.Worked("/a/three.log");
    EXPECT_TRUE(failures.FirstFailure("/a/one.log"));
    EXPECT_FALSE(failures.FirstFailure("/b/two.log"));
    failures.SwitchedOn("/b/one.log");
    EXPECT_TRUE(failures.FirstFailure("/b/two.log"));
    TLogFolderFailures::Release();
}

// The C1 controls a monitor shows for the bytes 0x80..0x9F keep their
// byte in a log; the characters of Windows-1252 keep theirs.
TEST(LogFile, LogBytesKeepEveryByteAMonitorShowed)
{
    QString shown;
    for (int b = 0; b < 256; ++b)
        shown += QChar(b);
    QByteArray bytes;
    for (int b = 0; b < 256; ++b)
        bytes += char(b);
    EXPECT_EQ(StringToLogBytes(shown), bytes);
    EXPECT_EQ(StringToLogBytes(QStringLiteral("\u20ac\u0178\u4e2d")), QByteArray("\x80\x9F?"));
    // The plain Windows-1252 writer has no code for most of them.
    EXPECT_EQ(StringToAnsi(QStringLiteral("\u0080\u0081")), QByteArray("?\x81"));
}

TEST(LogFile, MessageLines)
{
    QLocale::setDefault(QLocale::c());
    const QDateTime now(QDate(2026, 12, 15), QTime(1, 2, 3));
    const QString stamp = TLogFile::DateTimeText(now);
    EXPECT_TRUE(stamp.contains(QStringLiteral("01:02:03")) || stamp.contains(QStringLiteral("1:02:03")))
        << stamp.toStdString();
    struct Case {
        int level;
        const char* text;
        const char* line;
    };
    const Case cases[] = {
        {1, "d", "Debug: d"},       {2, "t", "Trace: t"},   {3, "Application Trovik V3.11.18 ", "Info:  Application Trovik V3.11.18 "},
        {4, "h", "Hint:  h"},       {5, "w", "Warn:  w"},   {6, "e", "Error: e"},
        {7, "f", "Fatal: f"},       {0, "n", "[0] n"},      {3, "a\r\nb\rc\nd\n\re", "Info:  a||b||c||d||||e"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LogMessageLine(c.level, QString::fromLatin1(c.text), now),
                  stamp + QLatin1Char(' ') + QLatin1String(c.line));
}
