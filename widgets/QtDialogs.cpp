#include "widgets/QtDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

struct ButtonMap {
    int Button;
    QMessageBox::StandardButton Qt;
    EModalResult Result;
};

constexpr ButtonMap kButtons[] = {
    {mbYes, QMessageBox::Yes, mrYes},           {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},              {mbCancel, QMessageBox::Cancel, mrCancel},
    {mbAbort, QMessageBox::Abort, mrAbort},     {mbRetry, QMessageBox::Retry, mrRetry},
    {mbIgnore, QMessageBox::Ignore, mrIgnore},  {mbAll, QMessageBox::YesToAll, mrAll},
    {mbNoToAll, QMessageBox::NoToAll, mrNoToAll}, {mbYesToAll, QMessageBox::YesToAll, mrYesToAll},
    {mbHelp, QMessageBox::Help, mrHelp},        {mbClose, QMessageBox::Close, mrClose},
};

QWidget* DialogParent()
{
    QWidget* w = QApplication::activeModalWidget();
    if (!w)
        w = QApplication::activeWindow();
    return w;
}

QString Caption(const QString& aCaption)
{
    return aCaption.isEmpty() ? QStringLiteral("Trovik") : aCaption;
}

// What the open and save dialogs share: the suffix, the proposed name, and
// the chosen file when accepted.
bool RunFileDialog(QFileDialog& aDialog, const TFileDialogOptions& aOptions, QString& aFileName)
{
    aDialog.setDefaultSuffix(aOptions.DefaultExt);
    if (!aOptions.FileName.isEmpty())
        aDialog.selectFile(aOptions.FileName);
    if (aDialog.exec() != QDialog::Accepted || aDialog.selectedFiles().isEmpty())
        return false;
    aFileName = aDialog.selectedFiles().constFirst();
    return true;
}

} // namespace

QString QtFileFilter(const QString& aFilter)
{
    if (!aFilter.contains(QLatin1Char('|')))
        return aFilter;
    const QStringList parts = aFilter.split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i];
        const QString patterns = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
        if (!name.contains(QLatin1Char('(')))
            name += QStringLiteral(" (") + patterns + QLatin1Char(')');
        else
            name = name.left(name.indexOf(QLatin1Char('('))).trimmed() + QStringLiteral(" (") + patterns + QLatin1Char(')');
        out << name;
    }
    return out.join(QStringLiteral(";;"));
}

int TQtDialogs::MessageDlg(const QString& aText, EMsgDlgType aType, int aButtons, const QString& aCaption)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString caption = aCaption;
    switch (aType) {
    case mtWarning: icon = QMessageBox::Warning; if (caption.isEmpty()) caption = QStringLiteral("Warning"); break;
    case mtError: icon = QMessageBox::Critical; if (caption.isEmpty()) caption = QStringLiteral("Error"); break;
    case mtInformation: icon = QMessageBox::Information; if (caption.isEmpty()) caption = QStringLiteral("Information"); break;
    case mtConfirmation: icon = QMessageBox::Question; if (caption.isEmpty()) caption = QStringLiteral("Confirm"); break;
    case mtCustom: break;
    }
    QMessageBox box(icon, Caption(caption), aText, QMessageBox::NoButton, DialogParent());
    for (const ButtonMap& b : kButtons)
        if (aButtons & b.Button)
            box.addButton(b.Qt);
    if (box.buttons().isEmpty())
        box.addButton(QMessageBox::Ok);
    const int answer = box.exec();
    for (const ButtonMap& b : kButtons)
        if (answer == b.Qt)
            return b.Result;
    return (aButtons & mbCancel) ? mrCancel : mrNone;
}

bool TQtDialogs::OpenFileDialog(const TFileDialogOptions& aOptions, QString& aFileName)
{
    QFileDialog dlg(DialogParent(), aOptions.Title, aOptions.InitialDir, QtFileFilter(aOptions.Filter));
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(aOptions.FileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    return RunFileDialog(dlg, aOptions, aFileName);
}

bool TQtDialogs::SaveFileDialog(const TFileDialogOptions& aOptions, QString& aFileName)
{
    QFileDialog dlg(DialogParent(), aOptions.Title, aOptions.InitialDir, QtFileFilter(aOptions.Filter));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setOption(QFileDialog::DontConfirmOverwrite, !aOptions.OverwritePrompt);
    return RunFileDialog(dlg, aOptions, aFileName);
}

bool TQtDialogs::InputQuery(const QString& aCaption, const QString& aPrompt, QString& aValue)
{
    bool ok = false;
    const QString answer = QInputDialog::getText(DialogParent(), aCaption, aPrompt, QLineEdit::Normal, aValue, &ok);
    if (ok)
        aValue = answer;
    return ok;
}
