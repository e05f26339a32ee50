/*
 * Converts log text to single bytes and appends it to a file that TLogFile opens on demand, can
 * close after each write, and moves to a backup once it grows past FiFileSize. AppendLine and
 * AppendData convert the text and pass the bytes to AppendBytes. AppendBytes opens the file when
 * needed, writes any buffered lines from failed writes first, then the new data, and may call
 * Backup. A failed write closes the file, and with FbBufferOn the text is kept for the next try.
 * TLogFolderFailures keeps a flag per folder that decides when a failure is reported, and
 * LogMessageLine formats application log lines.
 */
#include "core/LogFile.h"

#include "core/AnsiCodec.h"
#include "core/AppPaths.h"
#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/MsgExceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <array>

QByteArray StringToLogBytes(QStringView aText)
{
    QByteArray out;
    AppendLogBytes(out, aText);
    return out;
}

void AppendLogBytes(QByteArray& aOut, QStringView aText)
{
    // Below 0x100 a character is its byte (the C1 controls without a
    // Windows-1252 code included); above, the 27 of Windows-1252.
    static const auto high = [] {
        // Built once, the table maps Unicode codes below its size back to their Windows-1252 byte
        // from AnsiToChar over 0x80..0x9F; a code with no entry stays 0.
        std::array<quint8, 0x2200> t{};
        for (int b = 0x80; b <= 0x9F; ++b) {
            const char16_t c = AnsiToChar(uchar(b)).unicode();
            // Codes below 0x100 are skipped because the direct path already writes them, and the
            // size check keeps the index in range.
            if (c >= 0x100 && c < t.size())
                t[c] = quint8(b);
        }
        return t;
    }();
    // The output grows once by one byte per UTF-16 unit, so a surrogate pair, which lies beyond
    // the table, becomes two '?'.
    const qsizetype at = aOut.size();
    aOut.resize(at + aText.size());
    char* d = aOut.data() + at;
    const char16_t* s = aText.utf16();
    for (qsizetype i = 0; i < aText.size(); ++i) {
        const char16_t c = s[i];
        if (c <= 0xFF) {
            d[i] = char(c);
            continue;
        }
        // Zero, or a code at or beyond the table's size, means there is no Windows-1252 byte, so
        // the character becomes '?'.
        const quint8 b = c < high.size() ? high[c] : 0;
        d[i] = b ? char(b) : '?';
    }
}

TLogFile::TLogFile() = default;

TLogFile::~TLogFile()
{
    Close();
}

bool TLogFile::IsOpen() const
{
    // Close resets the pointer, so a null pointer also counts as closed.
    return ffsFile && ffsFile->isOpen();
}

void TLogFile::SetFileName(const QString& aFileName)
{
    FsFileName = aFileName;
    // The old handle is released before the new name is opened; if Open throws, FsFileName already
    // holds the new name.
    Close();
    Open();
}

void TLogFile::SetBackupDir(const QString& aDir)
{
    if (!QFileInfo(aDir).isDir())
        throw EMsg(QStringLiteral("Backup directory does not exist!"), 0x040100, 0);
    // A trailing '/' is added so BackupName can append the file name directly.
    FsBackupDir = aDir.endsWith(QLatin1Char('/')) ? aDir : aDir + QLatin1Char('/');
}

void TLogFile::SetReleaseAlways(bool aValue)
{
    FbReleaseAlways = aValue;
    // Turning the option on closes a file left open; turning it off leaves the file as it is until
    // the next write.
    if (aValue)
        Close();
}

void TLogFile::Open()
{
    auto file = std::make_unique<QFile>(FsFileName);
    const bool exists = file->exists();
    // WriteOnly would empty an existing file, so it is used only when there is none, and ReadWrite
    // keeps the content.
    if (!file->open(exists ? QIODevice::ReadWrite : QIODevice::WriteOnly))
        throw EFileError(Format(exists ? QStringLiteral("Cannot open file \"%s\". %s")
                                       : QStringLiteral("Cannot create file \"%s\". %s"),
                                {FsFileName, file->errorString()}));
    // Starting at the end makes the first write append.
    file->seek(file->size());
    ffsFile = std::move(file);
}

void TLogFile::Close()
{
    ffsFile.reset();
}

void TLogFile::AppendData(const QString& aData)
{
    AppendBytes(StringToAnsi(aData));
}

void TLogFile::AppendBytes(const QByteArray& aData)
{
    if (!IsOpen()) {
        // The checks run in this order: with AutoOpen off it throws before the name is looked at,
        // and an empty name throws before Open is tried.
        if (!FbAutoOpen)
            throw EMsg(0x040214, 0);
        if (FsFileName.isEmpty())
            throw EMsg(0x04020A, 0);
        Open();
    }
    try {
        auto write = [this](const QByteArray& aBytes) {
            // A full disk first takes part of the bytes without an error;
            // only writing the rest tells why (the system's text).
            qint64 done = 0;
            while (done < aBytes.size()) {
                const qint64 n = ffsFile->write(aBytes.constData() + done, aBytes.size() - done);
                if (n <= 0)
                    break;
                done += n;
            }
            if (done != aBytes.size() || !ffsFile->flush())
                throw EFileError(Format(QStringLiteral("Cannot write file \"%s\". %s"),
                                        {FsFileName, ffsFile->errorString()}));
        };
        // Positioning at the current end before each batch makes every write append.
        ffsFile->seek(ffsFile->size());
        // Buffered lines go first, joined with CR LF and ended by one, so older failed text stays
        // ahead of the new data.
        if (!fslBuffer.isEmpty()) {
            write(StringToAnsi(fslBuffer.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
            fslBuffer.clear();
        }
        write(aData);
        // The size is checked after the write: with a limit of 100000 and a size of 99990, a
        // 50-byte write gives 100040 and triggers Backup.
        if (FiFileSize > 0 && ffsFile->size() > FiFileSize)
            Backup();
        if (FbReleaseAlways)
            Close();
    } catch (...) {
        // A file that failed once is opened anew for the next write.
        Close();
        // Without buffering, the original exception propagates; with buffering, the failure is
        // swallowed and the text kept.
        if (!FbBufferOn)
            throw;
        // The bytes are turned back into text and trimmed, so the line end from AppendLine is not
        // doubled when the buffer is joined with CR LF.
        fslBuffer.append(QStringLiteral("Log Buffer: ") + AnsiToString(aData).trimmed());
    }
}

void TLogFile::AppendLine(const QString& aData)
{
    AppendData(Format(QStringLiteral("%s: %s\r\n"), {DateTimeText(FNow()), aData}));
}

QString TLogFile::DateTimeText(const QDateTime& aNow)
{
    const QLocale locale;
    // The locale's long time without the zone, which a Windows time lacks.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QLatin1Char('t'));
    return locale.toString(aNow.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           aNow.time().toString(timeFormat.trimmed());
}

QString TLogFile::BackupName(const QString& aFileName, const QString& aBackupDir, const QDateTime& aNow)
{
    if (aBackupDir.isEmpty())
        return ChangeFileExt(aFileName, QStringLiteral(".bak"));
    const QString name = aFileName.mid(aFileName.lastIndexOf(QLatin1Char('/')) + 1);
    // The first dot counts, so "app.2.log" keeps "app.", and the yyMMddhhmmss stamp and ".bak"
    // follow; a name without a dot gets no prefix at all.
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return aBackupDir + (dot < 0 ? QString() : name.left(dot + 1)) + aNow.toString(QStringLiteral("yyMMddhhmmss")) +
           QStringLiteral(".bak");
}

void TLogFile::Backup()
{
    Close();
    const QString target = BackupName(FsFileName, FsBackupDir, FNow());
    // An older backup of the same name is removed first because QFile::rename does not overwrite.
    if (QFile::exists(target))
        QFile::remove(target);
    // A move that fails leaves the file in place; the next write appends.
    QFile::rename(FsFileName, target);
}

bool TLogFile::SaveAs(const QString& aFileName)
{
    // An existing target is refused before Close, so a refused call leaves the log untouched.
    if (QFile::exists(aFileName))
        return false;
    Close();
    return QFile::rename(FsFileName, aFileName);
}

bool TLogFile::AssignFileIfExists(const QString& aFileName)
{
    // Asking for the file that is already open does nothing and reports success.
    if (IsOpen() && aFileName == FsFileName)
        return true;
    if (!QFile::exists(aFileName))
        return false;
    Close();
    FsFileName = aFileName;
    Open();
    return true;
}

QString TLogFolderFailures::Folder(const QString& aFileName)
{
    return QFileInfo(aFileName).absolutePath();
}

bool TLogFolderFailures::FirstFailure(const QString& aFileName)
{
    const QString folder = Folder(aFileName);
    // Further failures of the same folder return false until Worked or SwitchedOn remove the
    // entry.
    if (fFailed.contains(folder))
        return false;
    // True marks the report as open, so Worked cannot clear it until Answered sets it to false.
    fFailed.insert(folder, true);
    return true;
}

void TLogFolderFailures::Answered(const QString& aFileName)
{
    const auto failed = fFailed.find(Folder(aFileName));
    if (failed != fFailed.end())
        *failed = false;
}

void TLogFolderFailures::Worked(const QString& aFileName)
{
    if (fFailed.isEmpty())
        return;
    const auto failed = fFailed.constFind(Folder(aFileName));
    // Only an answered failure is cleared; a successful write while the report is still open keeps
    // the entry.
    if (failed != fFailed.constEnd() && !*failed)
        fFailed.erase(failed);
}

void TLogFolderFailures::SwitchedOn(const QString& aFileName)
{
    fFailed.remove(Folder(aFileName));
}

bool TLogFile::IsTimeForBackupCleanUp()
{
    if (FiBackupRetainDays < 1)
        return false;
    const QDate today = FNow().date();
    // This answers true at most once in two days: after a cleanup on day 0, day 1 gives daysTo 1
    // and false, and day 2 gives 2 and true.
    if (fdtLastBackupCleanUp.isValid() && fdtLastBackupCleanUp.daysTo(today) < 2)
        return false;
    fdtLastBackupCleanUp = today;
    return true;
}

QString LogMessageLine(int aLevel, const QString& aText, const QDateTime& aNow)
{
    QString text = aText;
    // CR LF is replaced before the single characters; otherwise it would become "||||".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("||"));
    text.replace(QLatin1Char('\r'), QStringLiteral("||"));
    text.replace(QLatin1Char('\n'), QStringLiteral("||"));
    static const char* const prefixes[] = {"Debug: ", "Trace: ", "Info:  ", "Hint:  ", "Warn:  ", "Error: ", "Fatal: "};
    // Levels 1 to 7 index the prefixes, 1 being Debug; any other number is written in brackets, so
    // 9 gives "[9] text".
    const QString body = aLevel >= 1 && aLevel <= 7 ? QLatin1String(prefixes[aLevel - 1]) + text
                                                    : Format(QStringLiteral("[%d] %s"), {aLevel, text});
    return TLogFile::DateTimeText(aNow) + QLatin1Char(' ') + body;
}
