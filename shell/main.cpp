#include "core/Dialogs.h"
#include "widgets/ImageList.h"
#include "widgets/QtDialogs.h"
#include "shell/Placeholders.h"
#include "shell/TrovikApplication.h"
#include "shell/ActionsController.h"
#include "shell/formMain.h"

#include <QLocale>
#include <memory>

int main(int argc, char** argv)
{
    TTrovikApplication app(argc, argv);
    TQtDialogs qtDialogs;
    SetDefaultDialogs(&qtDialogs);
    QLocale::setDefault(QLocale::system());
    QApplication::setApplicationName(QStringLiteral("Trovik"));
    QApplication::setWindowIcon(ProgramIcon());

    auto frmMain = std::make_unique<TfrmMain>();
    auto debugger = std::make_unique<TDebugger>();
    auto frmMacroDlg = std::make_unique<TfrmMacroDlg>();
    frmMain->Actions().AttachToolWindowActions();
    // The message loop runs until the main window has closed, even while a
    // window of our own without owner (debugger, log) is still shown.
    frmMain->OnClosed = [] { QCoreApplication::exit(0); };

    frmMain->show();
    const int result = app.exec();

    frmMacroDlg.reset();
    debugger.reset();
    frmMain.reset();
    SetDefaultDialogs(nullptr);
    return result;
}
