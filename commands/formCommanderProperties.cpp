#include "commands/formCommanderProperties.h"

#include "core/RegIO.h"
#include "core/Settings.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TfrmCommanderProperties::TfrmCommanderProperties(QWidget* aOwner) : QDialog(aOwner)
{
    setObjectName(QStringLiteral("frmCommanderProperties"));
    setWindowTitle(QStringLiteral("Commander Properties"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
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
    group(gbCommandTree, "gbCommandTree", "Command Tree ",
          {{&cbShowLabel, {"cbShowLabel", "Show label in tree items"}},
           {&cbShowCmd, {"cbShowCmd", "Show command in tree item"}},
           {&cbDragWithCtrl, {"cbDragWithCtrl", "Start drag&drop with control key"}}});
    group(gbSend, "gbSend", "Send", {{&cbAcusticCtrl, {"cbAcusticCtrl", "Acustic control"}}});
    btOk = new QPushButton(QStringLiteral("Ok"), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setAutoDefault(false);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    // Enter and Esc both close without applying.
    btCancel->setDefault(true);
    connect(btOk, &QPushButton::clicked, this, [this] { btOkClick(); });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gbEditor);
    layout->addWidget(gbCommandTree);
    layout->addWidget(gbSend);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);
    resize(311, 218);
    FormCreate();
}

void TfrmCommanderProperties::FormCreate()
{
    const TSetting& setting = TSetting::Instance();
    const TRegIO& reg = TRegIO::Instance();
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
    return OnExecDialog(&dialog) == QDialog::Accepted;
}
