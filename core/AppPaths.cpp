/*
 * Finds the program's directory and a writable directory for its files, and splits "/"-separated
 * file names into path, name and extension.
 */
#include "core/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace AppPaths {

QString AppDir()
{
    // A non-empty environment value overrides everything. When it is unset, the application
    // directory is used, or the current directory before a QCoreApplication exists.
    const QByteArray env = qgetenv("TROVIK_APP_DIR");
    if (!env.isEmpty())
        return QDir::cleanPath(QString::fromLocal8Bit(env));
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

QString ExeName()
{
    return AppDir() + QStringLiteral("/trovik");
}

QString WritableDir()
{
    const QString dir = AppDir();
    // When the program directory is not writable, the per-user data location is used, or a
    // directory under home when Qt gives none. mkpath's result is not checked.
    if (QFileInfo(dir).isWritable())
        return dir;
    QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (data.isEmpty())
        data = QDir::homePath() + QStringLiteral("/.local/share/trovik");
    QDir().mkpath(data);
    return data;
}

} // namespace AppPaths

namespace {
qsizetype ExtensionStart(const QString& aFileName)
{
    // A dot counts only after the last "/". For "dir.v/file" the slash is at 5 and the dot at 3,
    // giving -1, so ChangeFileExt appends aExt and ExtractFileExt returns empty.
    const qsizetype slash = aFileName.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = aFileName.lastIndexOf(QLatin1Char('.'));
    return dot > slash ? dot : -1;
}
} // namespace

QString ChangeFileExt(const QString& aFileName, const QString& aExt)
{
    const qsizetype dot = ExtensionStart(aFileName);
    return (dot < 0 ? aFileName : aFileName.left(dot)) + aExt;
}

QString ExtractFilePath(const QString& aFileName)
{
    const qsizetype slash = aFileName.lastIndexOf(QLatin1Char('/'));
    // The path keeps its trailing "/". A name without "/" has an empty path.
    return slash < 0 ? QString() : aFileName.left(slash + 1);
}

QString ExtractFileName(const QString& aFileName)
{
    // With no "/", lastIndexOf gives -1, so the whole string is returned.
    return aFileName.mid(aFileName.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ExtractFileExt(const QString& aFileName)
{
    const qsizetype dot = ExtensionStart(aFileName);
    return dot < 0 ? QString() : aFileName.mid(dot);
}
