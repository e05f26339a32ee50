/*
 * Routes every URL request through a seam: the desktop opener by default, or an installed one,
 * such as the recording opener that tests use.
 */
#include "platform/UrlOpener.h"

#include <QDesktopServices>

namespace {

class TDesktopUrlOpener : public IUrlOpener {
public:
    bool OpenUrl(const QUrl& aUrl) override { return QDesktopServices::openUrl(aUrl); }
};

} // namespace

IUrlOpener& UrlOpener()
{
    static TDesktopUrlOpener desktop;
    return TSeam<IUrlOpener>::Get(desktop);
}

void SetUrlOpener(IUrlOpener* aOpener)
{
    TSeam<IUrlOpener>::Set(aOpener);
}

bool TRecordingUrlOpener::OpenUrl(const QUrl& aUrl)
{
    Opened.append(aUrl);
    return fbResult;
}
