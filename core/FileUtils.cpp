/*
 * Resolves a path against a base file's folder, cleans it, pins leading ".." at the root and
 * rejects overlong results.
 */
#include "core/FileUtils.h"

#include "core/AppPaths.h"

#include <QDir>
#include <climits>

QString ExpandRelativePath(const QString& aBaseFile, const QString& aRelative)
{
    QString combined;
    if (QDir::isAbsolutePath(aRelative) && !aRelative.isEmpty())
        combined = aRelative;
    else {
        const QString folder = ExtractFilePath(aBaseFile);
        if (folder.isEmpty() && aRelative.isEmpty())
            return QString();
        combined = folder + aRelative;
    }
    QString result = QDir::cleanPath(combined);
    // ".." cannot climb above the root.
    while (result.startsWith(QLatin1String("/../")))
        result.remove(0, 3);
    if (result == QLatin1String("/.."))
        result = QStringLiteral("/");
    // The length is counted in bytes of the local 8-bit encoding; reaching PATH_MAX gives an empty
    // result.
    if (result.toLocal8Bit().size() >= PATH_MAX)
        return QString();
    return result;
}
