#pragma once
// A real file system of a few kilobytes (tmpfs) on a temporary folder, for
// what a full disk does. Mounting needs root: Mounted() says whether it
// worked, and a test without it skips.
#include "support/TempDir.h"

#include <sys/mount.h>
#include <string>

class TSmallFileSystem {
public:
    explicit TSmallFileSystem(int aKiB)
    {
        const std::string options = "size=" + std::to_string(aKiB) + "k";
        fbMounted = ::mount("tmpfs", fPath.constData(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~TSmallFileSystem()
    {
        if (fbMounted)
            ::umount2(fPath.constData(), MNT_DETACH);
    }
    TSmallFileSystem(const TSmallFileSystem&) = delete;
    TSmallFileSystem& operator=(const TSmallFileSystem&) = delete;

    bool Mounted() const { return fbMounted; }
    QString Path() const { return fDir.Path(); }
    QString File(const QString& aName) const { return fDir.File(aName); }

private:
    TTempDir fDir;
    QByteArray fPath = fDir.Path().toLocal8Bit();
    bool fbMounted = false;
};
