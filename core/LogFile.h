#pragma once
// An append-only text file in Windows-1252 that is moved aside to a backup
// once it grows past a size limit. The application log and the monitors'
// plain-text logs write through it. GUI thread only.
#include "core/Singleton.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QFile;

// A line of the application log: the date and time, a blank, the level's
// prefix ("Info:  " and the like) and aText with every line break (CR LF,
// CR or LF) written as "||"; "[%d] %s" for a level without a prefix. No
// line end.
QString LogMessageLine(int aLevel, const QString& aText, const QDateTime& aNow);

// Text for a log file: Windows-1252, others as "?"; the C1 controls
// U+0080..U+009F that Windows-1252 has no code for are written as their
// own code, the byte a monitor showed them for.
QByteArray StringToLogBytes(QStringView aText);
// The same, appended to aOut.
void AppendLogBytes(QByteArray& aOut, QStringView aText);

class TLogFile {
public:
    TLogFile();
    virtual ~TLogFile();
    TLogFile(const TLogFile&) = delete;
    TLogFile& operator=(const TLogFile&) = delete;

    // Stores the name, closes an open file and opens the new one at once
    // (created when missing).
    QString FileName() const { return FsFileName; }
    virtual void SetFileName(const QString& aFileName);
    // Size limit in bytes; 0 or less: none.
    int FileSize() const { return FiFileSize; }
    void SetFileSize(int aSize) { FiFileSize = aSize; }
    // A folder for backups; empty: beside the file.
    QString BackupDir() const { return FsBackupDir; }
    void SetBackupDir(const QString& aDir);
    int BackupRetainDays() const { return FiBackupRetainDays; }
    void SetBackupRetainDays(int aDays) { FiBackupRetainDays = aDays; }
    // Close the file after every write.
    bool ReleaseAlways() const { return FbReleaseAlways; }
    void SetReleaseAlways(bool aValue);
    // Open a closed file on a write.
    bool AutoOpen() const { return FbAutoOpen; }
    void SetAutoOpen(bool aValue) { FbAutoOpen = aValue; }
    // Keep the data of a failed write for the next one.
    bool BufferOn() const { return FbBufferOn; }
    void SetBufferOn(bool aValue) { FbBufferOn = aValue; }
    bool IsOpen() const;

    // The local date and time (backup names, AppendLine).
    std::function<QDateTime()> FNow = [] { return QDateTime::currentDateTime(); };

    // Writes aData as given, in Windows-1252: no line end added.
    void AppendData(const QString& aData);
    // The same for bytes already converted (StringToLogBytes).
    void AppendBytes(const QByteArray& aData);
    // "<date time>: aData\r\n".
    void AppendLine(const QString& aData);
    // Moves the file to aFileName unless that exists; FileName stays.
    bool SaveAs(const QString& aFileName);
    bool AssignFileIfExists(const QString& aFileName);
    bool IsTimeForBackupCleanUp();

    // Where a backup of aFileName goes at aNow.
    static QString BackupName(const QString& aFileName, const QString& aBackupDir, const QDateTime& aNow);
    // The local date and time as a log line starts with it.
    static QString DateTimeText(const QDateTime& aNow);

private:
    void Open();
    void Close();
    void Backup();

    QStringList fslBuffer;
    std::unique_ptr<QFile> ffsFile;
    int FiFileSize = 100000;
    QString FsFileName;
    QString FsBackupDir;
    int FiBackupRetainDays = 0;
    QDate fdtLastBackupCleanUp;
    bool FbReleaseAlways = true;
    bool FbAutoOpen = true;
    bool FbBufferOn = false;
};

// Logs that share a folder fail together when it fails (a full disk), each
// on its next write. A failure of a folder is reported once: the next one
// only after a log there was switched on again, or after a write there
// worked once the report was answered (a log that still had room for its
// write while the others failed does not end the failure).
class TLogFolderFailures : public TSingleton<TLogFolderFailures> {
public:
    // True for the first failure of aFileName's folder; its report is
    // then open until Answered.
    bool FirstFailure(const QString& aFileName);
    void Answered(const QString& aFileName);
    // A write to aFileName's folder worked.
    void Worked(const QString& aFileName);
    // A log in aFileName's folder was switched on.
    void SwitchedOn(const QString& aFileName);

private:
    static QString Folder(const QString& aFileName);
    // Failed folders, and whether their report is still open.
    QHash<QString, bool> fFailed;
};
