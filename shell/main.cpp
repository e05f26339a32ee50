#include "core/Dialogs.h"
#include "core/MsgClasses.h"
#include "platform/D2xxLibrary.h"
#include "platform/Heap.h"
#include "widgets/ImageList.h"
#include "widgets/QtDialogs.h"
#include "commands/formMacroDlg.h"
#include "shell/MacroController.h"
#include "shell/formDebugger.h"
#include "shell/TrovikApplication.h"
#include "shell/ActionsController.h"
#include "shell/formMain.h"

#include <QLocale>
#include <memory>

int main(int argc, char** argv)
{
    KeepFreedMemory();
    TTrovikApplication app(argc, argv);
    TQtDialogs qtDialogs;
    SetDefaultDialogs(&qtDialogs);
    QLocale::setDefault(QLocale::system());
    QApplication::setApplicationName(QStringLiteral("Trovik"));
    QApplication::setWindowIcon(ProgramIcon());
    // The message sink lives from here to the end: the application log
    // hooks its writer to it while the main window lives; a message before
    // or after goes nowhere rather than stopping the user with a box.
    TMsgClass::CreateSingleton();

    auto frmMain = std::make_unique<TfrmMain>();
    auto debugger = std::make_unique<TDebugger>();
    // Centred on the main window, as its child.
    auto frmMacroDlg = std::make_unique<TfrmMacroDlg>(frmMain.get(), *frmMain);
    auto macroWiring = std::make_unique<TMacroController>(*frmMain, *frmMacroDlg);
    // The message loop runs until the main window has closed, even while a
    // window of our own without owner (debugger, log) is still shown.
    frmMain->OnClosed = [] { QCoreApplication::exit(0); };

    frmMain->show();
    const int result = app.exec();

    macroWiring.reset();
    frmMacroDlg.reset();
    debugger.reset();
    frmMain.reset();
    // No device is open any more.
    UnloadD2xxLibrary();
    TMsgClass::ReleaseSingleton();
    SetDefaultDialogs(nullptr);
    return result;
}
