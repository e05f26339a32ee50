// The recent-file list through the user options: the input as UTF-8 (as
// file names are decoded) split at NUL gives the names opened or saved, in
// order; the list they leave, written to the user options and read back
// into a new list, holds the same names in the same order.
#include "FuzzSupport.h"

#include "core/RegIO.h"
#include "shell/RecentMenuFileList.h"

#include <QDir>
#include <QMenu>
#include <QSettings>

namespace {

QStringList Names(const TRecentMenuFileList& aList)
{
    QStringList names;
    for (int i = 0; i < aList.Count(); ++i)
        names << aList.FileName(i);
    return names;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInit(EFuzzApp::Widgets);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    static QMenu menu;
    static QObject owner;
    const QStringList inserted = FuzzText(aData, aSize).split(QChar(0));
    QStringList held;
    {
        TRecentMenuFileList list(&menu, &owner, 0);
        for (const QString& name : inserted)
            list.Insert(name);
        held = Names(list);
        FuzzCheck(held.size() <= 10, "the list holds at most ten names");
        for (const QString& name : held)
            FuzzCheck(held.count(name) == 1 && !name.contains(QLatin1Char('\r')) && !name.contains(QLatin1Char('\n')),
                      "a held name is listed once and is one line", name);
        TRegIO::InstanceRelease();
        TRegIO::Instance().FsRecentFileList = list.GetFileList();
    }

    // A fresh folder for every input: the settings store caches what it
    // read by file name.
    static int run = 0;
    const QString folder = FuzzDir() + QStringLiteral("/recent/%1").arg(++run);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    FuzzCheck(TRegIO::Instance().CurrentUserSave(), "the user options are written", TRegIO::Instance().FsLastError);
    TRegIO::InstanceRelease();
    FuzzCheck(TRegIO::Instance().CurrentUserLoad(), "the user options are read");

    TRecentMenuFileList again(&menu, &owner, 0);
    again.LoadFileList(TRegIO::Instance().FsRecentFileList);
    FuzzCheck(Names(again) == held, "the names come back in order",
              held.join(QLatin1Char('|')) + QStringLiteral(" -> ") + Names(again).join(QLatin1Char('|')));
    QDir(folder).removeRecursively();
    return 0;
}
