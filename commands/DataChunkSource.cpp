/*
 * Reads a file in fixed-size chunks that wrap back to its start, finds the path of a chunk file,
 * and puts a chunk's text in place of a label in a command string.
 */
#include "commands/DataChunkSource.h"

#include "commands/CmdObjects.h"
#include "core/DataUtils.h"
#include "core/Exceptions.h"
#include "core/Format.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/types.h>
#include <unistd.h>

namespace {

[[noreturn]] void ThrowReadError(const QString& aFileName, int aError)
{
    throw EFileError(Format(QStringLiteral("Cannot read file \"%s\". %s"),
                            {aFileName, QString::fromLocal8Bit(strerror(aError))}));
}

} // namespace

QByteArray ReadDataChunk(const QString& aFileName, qint64& aPosition, int aCount)
{
    qint64 size = 0;
    const int fd = OpenRegularFile(aFileName, size);
    // A position outside [0, size) restarts at 0. With size 10, position 10 gives start 0, so the
    // chunk after the end is the file's first.
    const qint64 start = aPosition >= 0 && aPosition < size ? aPosition : 0;
    QByteArray chunk(qsizetype(qMax(aCount, 0)), '\0');
    qsizetype got = 0;
    int error = 0;
    if (start > 0 && ::lseek(fd, off_t(start), SEEK_SET) != off_t(start))
        error = errno ? errno : EIO;
    // Loops because read may return fewer bytes than asked for. EINTR retries the read, and 0
    // stops at end of file.
    while (!error && got < chunk.size()) {
        const ssize_t n = ::read(fd, chunk.data() + got, size_t(chunk.size() - got));
        if (n > 0)
            got += n;
        else if (n == 0)
            break;
        else if (errno != EINTR)
            error = errno;
    }
    ::close(fd);
    // The descriptor is already closed here, and aPosition stays as it was when this throws.
    if (error)
        ThrowReadError(aFileName, error);
    chunk.truncate(got);
    aPosition = start + got;
    return chunk;
}

QString DataChunkFilePath(const QString& aFileName, const QString& aProjectDir)
{
    // Plain concatenation, so aProjectDir has to end in a separator for the joined path to be
    // right.
    return QFileInfo::exists(aFileName) ? aFileName : aProjectDir + aFileName;
}

QString ReplaceDataChunkLabel(const QString& sCmd, const QString& aLabel, const QByteArray& aChunk)
{
    if (aLabel.isEmpty())
        return sCmd;
    QString result = sCmd;
    return result.replace(aLabel, BytesToStr(aChunk));
}
