/*
 * Builds the commander's option dialog from three titled groups of check boxes. FormCreate fills
 * the boxes from TSetting and TRegIO when the dialog is made, and btOkClick writes them back. The
 * tree caption options go to TSetting as 0 or 1; the function keys, drag with Ctrl and beep on
 * send go to TRegIO as booleans. TCommanderOptions builds a new dialog on the stack for each
 * Execute, so every run shows the values current at that moment.
 */
#include "commands/formCommanderProperties.h"

#include "core/RegIO.h"
#include "core/Settings.h"
#include "widgets/QtDialogs.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TfrmCommanderProperties::TfrmCommanderProperties(QWidget* aOwner) : QDialog(aOwner)
{
    setObjectName(QStringLiteral("frmCommanderProperties"));
    setWindowTitle(QStringLiteral("Commander Properties"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    // Makes one titled box whose check boxes stack vertically. Each entry gives the member to
    // fill, its object name and its caption, so every box pointer is set before FormCreate reads
    // it.
    const auto group = [this](QGroupBox*& rBox, const char* aName, const char* aTitle,
                              std::initializer_list<std::pair<QCheckBox**, std::pair<const char*, const char*>>> aBoxes) {
        rBox = new QGroupBox(QString::fromLatin1(aTitle), this);
        rBox->setObjectName(QString::fromLatin1(aName));
        auto* layout = new QVBoxLayout(rBox);
        for (const auto& [box, text] : aBoxes) {
            *box = new QCheckBox(QString::fromLatin1(text.second), rBox);
            (*box)->setObjectName(QString::fromLatin1(text.first));
            layout->addWidget(*box);
        }
    };
    group(gbEditor, "gbEditor", "Editor List ",
          {{&cbCmdEditorWithFKeys, {"cbCmdEditorWithFKeys", "Assign function keys F1-F12 to send commands"}}});
    // The doubled ampersand in the drag caption shows a single "&" rather than marking a mnemonic
    // letter.
    group(gbCommandTree, "gbCommandTree", "Command Tree ",
          {{&cbShowLabel, {"cbShowLabel", "Show label in tree items"}},
           {&cbShowCmd, {"cbShowCmd", "Show command in tree item"}},
           {&cbDragWithCtrl, {"cbDragWithCtrl", "Start drag&&drop with control key"}}});
    group(gbSend, "gbSend", "Send", {{&cbAcusticCtrl, {"cbAcusticCtrl", "Acustic control"}}});
    QHBoxLayout* buttons = CreateOkCancelButtons(this, btOk, btCancel);
    // Enter and Esc both close without applying.
    btOk->setDefault(false);
    btOk->setAutoDefault(false);
    btCancel->setDefault(true);
    // Ok is the one path that writes anything: btOkClick stores every box and then accepts.
    connect(btOk, &QPushButton::clicked, this, [this] { btOkClick(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gbEditor);
    layout->addWidget(gbCommandTree);
    layout->addWidget(gbSend);
    layout->addLayout(buttons);
    // A dialog's border: it keeps its size.
    setFixedSize(QSize(311, 218).expandedTo(sizeHint()));
    // Runs after every box exists, since it dereferences all five pointers.
    FormCreate();
}

void TfrmCommanderProperties::FormCreate()
{
    const TSetting& setting = TSetting::Instance();
    const TRegIO& reg = TRegIO::Instance();
    // Tree captions are stored as integers. Only exactly 1 checks the box, so any other stored
    // value shows unchecked and is written back as 0 on Ok.
    cbShowLabel->setChecked(setting.CmdLabelInTree() == 1);
    cbShowCmd->setChecked(setting.CmdCmdInTree() == 1);
    cbCmdEditorWithFKeys->setChecked(reg.FbCmdEditorWithFKeys);
    cbDragWithCtrl->setChecked(reg.FbDragWithCtrl);
    cbAcusticCtrl->setChecked(reg.FbCmdBeepOnSend);
}

void TfrmCommanderProperties::btOkClick()
{
    TSetting& setting = TSetting::Instance();
    setting.SetCmdLabelInTree(cbShowLabel->isChecked() ? 1 : 0);
    setting.SetCmdCmdInTree(cbShowCmd->isChecked() ? 1 : 0);
    TRegIO& reg = TRegIO::Instance();
    reg.FbCmdEditorWithFKeys = cbCmdEditorWithFKeys->isChecked();
    reg.FbDragWithCtrl = cbDragWithCtrl->isChecked();
    reg.FbCmdBeepOnSend = cbAcusticCtrl->isChecked();
    accept();
}

bool TCommanderOptions::Execute()
{
    TfrmCommanderProperties dialog(fOwner);
    // OnExecDialog runs the modal loop (exec by default). Execute is true only when that run
    // returned Accepted, which btOkClick's accept produces.
    return OnExecDialog(&dialog) == QDialog::Accepted;
}
