/*
 * Wraps a QTemporaryDir whose folder is removed along with the object, adding path helpers and
 * whole-file write and read. TAppDirOverride sets TROVIK_APP_DIR for a scope and puts the previous
 * value back when the scope ends.
 */
#pragma once
// A temporary folder for one test, with helpers for files in it.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

class TTempDir {
public:
    QString Path() const { return fDir.path(); }
    QString File(const QString& aName) const { return fDir.path() + QLatin1Char('/') + aName; }
    QString Write(const QString& aName, const QByteArray& aContent) const
    {
        const QString path = File(aName);
        QFile f(path);
        // A failed open is silent: the path is returned anyway, and the file may not exist.
        if (f.open(QIODevice::WriteOnly))
            f.write(aContent);
        return path;
    }
    QByteArray Read(const QString& aName) const
    {
        QFile f(File(aName));
        // A missing or unreadable file reads as empty, just like an empty file.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QTemporaryDir fDir;
};

// Points TROVIK_APP_DIR at a folder for the scope's life.
class TAppDirOverride {
public:
    explicit TAppDirOverride(const QString& aDir) : fOld(qgetenv("TROVIK_APP_DIR"))
    {
        qputenv("TROVIK_APP_DIR", aDir.toLocal8Bit());
    }
    ~TAppDirOverride()
    {
        // A previous value that was empty is unset rather than restored.
        if (fOld.isEmpty())
            qunsetenv("TROVIK_APP_DIR");
        else
            qputenv("TROVIK_APP_DIR", fOld);
    }

private:
    QByteArray fOld;
};
