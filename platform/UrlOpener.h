#pragma once
// Asking the desktop to open a web page, a mail address or a file, behind a
// seam so that tests can see what would have been opened.
#include "platform/Seam.h"

#include <QList>
#include <QUrl>

class IUrlOpener {
public:
    virtual ~IUrlOpener() = default;
    // False when the desktop could not open it.
    virtual bool OpenUrl(const QUrl& aUrl) = 0;
};

// The installed opener (the desktop's unless a test installed another).
IUrlOpener& UrlOpener();
// Installs aOpener (not owned); nullptr restores the desktop's.
void SetUrlOpener(IUrlOpener* aOpener);

// Records every request and answers aResult; installs itself for its life.
class TRecordingUrlOpener : public IUrlOpener {
public:
    explicit TRecordingUrlOpener(bool aResult = true) : fbResult(aResult), fScope(this) {}
    bool OpenUrl(const QUrl& aUrl) override;

    QList<QUrl> Opened;

private:
    bool fbResult;
    TSeam<IUrlOpener>::TScope fScope;
};
