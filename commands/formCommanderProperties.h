#pragma once
// The commander's options: how tree items are captioned (the project's)
// and the function keys, drag with Ctrl and beep on send (the user's).
// Read when the dialog is made, written only by "Ok".
#include "commands/CommandInterfaces.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QGroupBox;
class QPushButton;

class TfrmCommanderProperties : public QDialog {
public:
    explicit TfrmCommanderProperties(QWidget* aOwner);

    void FormCreate();
    void btOkClick();

    QGroupBox* gbEditor = nullptr;
    QGroupBox* gbCommandTree = nullptr;
    QGroupBox* gbSend = nullptr;
    QCheckBox* cbCmdEditorWithFKeys = nullptr;
    QCheckBox* cbShowLabel = nullptr;
    QCheckBox* cbShowCmd = nullptr;
    QCheckBox* cbDragWithCtrl = nullptr;
    QCheckBox* cbAcusticCtrl = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
};

// Opens the dialog over the main window; the run of the modal loop is a
// seam for tests.
class TCommanderOptions : public ICommanderOptions {
public:
    explicit TCommanderOptions(QWidget* aOwner) : fOwner(aOwner) {}
    bool Execute() override;

    std::function<int(TfrmCommanderProperties*)> OnExecDialog = [](TfrmCommanderProperties* aDialog) {
        return aDialog->exec();
    };

private:
    QWidget* fOwner;
};
