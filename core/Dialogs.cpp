#include "core/Dialogs.h"

#include <cstdio>

namespace {

// Stands in until the program installs its dialogs: nothing can be shown,
// so a box is written to stderr and answered as cancelled.
class TNoDialogs : public IDialogs {
public:
    int MessageDlg(const QString& aText, EMsgDlgType, int, const QString&) override
    {
        std::fprintf(stderr, "%s\n", aText.toLocal8Bit().constData());
        return mrCancel;
    }
    bool OpenFileDialog(const TFileDialogOptions&, QString&) override { return false; }
    bool SaveFileDialog(const TFileDialogOptions&, QString&) override { return false; }
    bool InputQuery(const QString&, const QString&, QString&) override { return false; }
};

IDialogs* gInstalled = nullptr;
IDialogs* gDefault = nullptr;

} // namespace

IDialogs& Dialogs()
{
    static TNoDialogs noDialogs;
    if (gInstalled)
        return *gInstalled;
    return gDefault ? *gDefault : noDialogs;
}

void SetDialogs(IDialogs* aDialogs)
{
    gInstalled = aDialogs;
}

void SetDefaultDialogs(IDialogs* aDialogs)
{
    gDefault = aDialogs;
}
