/*
 * Puts the program's dialog interface onto Qt's standard dialogs. Each call builds its dialog on
 * the stack, parented to the active modal widget or window, runs it with exec and hands back the
 * answer. Message boxes map the caller's button bits to Qt buttons and the chosen button back to a
 * result through kButtons. The file dialogs translate the filter with QtFileFilter and share
 * RunFileDialog. The input box is widened by FitInputBox before it opens.
 */
#include "widgets/QtDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QInputDialog>
#include <QBoxLayout>
#include <QDialog>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {

// One row per button: its bit in the caller's button set, Qt's standard button, and the result
// returned when that button is chosen.
struct ButtonMap {
    int Button;
    QMessageBox::StandardButton Qt;
    EModalResult Result;
};

// Rows are walked in this order both when adding buttons and when mapping the answer back, and the
// first row whose Qt button matches gives the result.
constexpr ButtonMap kButtons[] = {
    {mbYes, QMessageBox::Yes, mrYes},           {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},              {mbCancel, QMessageBox::Cancel, mrCancel},
    {mbAbort, QMessageBox::Abort, mrAbort},     {mbRetry, QMessageBox::Retry, mrRetry},
    {mbIgnore, QMessageBox::Ignore, mrIgnore},  {mbAll, QMessageBox::YesToAll, mrAll},
    {mbNoToAll, QMessageBox::NoToAll, mrNoToAll}, {mbYesToAll, QMessageBox::YesToAll, mrYesToAll},
    {mbHelp, QMessageBox::Help, mrHelp},        {mbClose, QMessageBox::Close, mrClose},
};

// QLineEdit's own space between its frame and its text.
constexpr int cLineEditMargin = 1;

QWidget* DialogParent()
{
    // A box opened from a modal dialog is parented to that dialog, so it stays above it; with
    // neither a modal widget nor an active window, the dialog has no parent.
    QWidget* w = QApplication::activeModalWidget();
    if (!w)
        w = QApplication::activeWindow();
    return w;
}

QString Caption(const QString& aCaption)
{
    // An empty caption falls back to a fixed title.
    return aCaption.isEmpty() ? QStringLiteral("Trovik") : aCaption;
}

// What the open and save dialogs share: the suffix, the proposed name, and
// the chosen file when accepted.
bool RunFileDialog(QFileDialog& aDialog, const TFileDialogOptions& aOptions, QString& aFileName)
{
    aDialog.setDefaultSuffix(aOptions.DefaultExt);
    // With no proposed name, the dialog keeps its own selection.
    if (!aOptions.FileName.isEmpty())
        aDialog.selectFile(aOptions.FileName);
    // An accepted dialog with no selected file also counts as cancelled, and only the first
    // selected file is returned.
    if (aDialog.exec() != QDialog::Accepted || aDialog.selectedFiles().isEmpty())
        return false;
    aFileName = aDialog.selectedFiles().constFirst();
    return true;
}

// Qt sizes an input box for its prompt alone: it is also made as wide as
// its caption in the title bar and its value need, within the screen.
void FitInputBox(QInputDialog& aDialog)
{
    const QSize hint = aDialog.sizeHint(); // lays the box out
    // Both width and height start from Qt's hint; only the width grows.
    int width = qMax(hint.width(), WindowTitleWidth(aDialog));
    const QLineEdit* edit = aDialog.findChild<QLineEdit*>();
    if (edit && aDialog.layout()) {
        // The value's text within the edit's margins and frame, within the
        // box's margins.
        QStyleOptionFrame option;
        option.initFrom(edit);
        // The frame width comes from the style, so sizeFromContents adds the same frame the edit
        // draws.
        option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
        const QMargins text = edit->textMargins();
        // The value's advance, plus 1 pixel on each side, plus the text margins: a value 200
        // pixels wide with no text margins needs 202; the height is the edit's own.
        const QSize contents(edit->fontMetrics().horizontalAdvance(aDialog.textValue()) + 2 * cLineEditMargin +
                                 text.left() + text.right(),
                             edit->sizeHint().height());
        const QMargins box = aDialog.layout()->contentsMargins();
        width = qMax(width, box.left() + box.right() +
                                edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, contents, edit).width());
    }
    // The width is capped at the screen's available width, so a long value or caption cannot push
    // the box off screen.
    if (const QScreen* screen = aDialog.screen())
        width = qMin(width, screen->availableGeometry().width());
    aDialog.resize(width, hint.height());
}

} // namespace

int WindowTitleWidth(const QWidget& aWindow)
{
    // The window manager draws the caption in its own font, mostly a bold
    // one: the larger of the two guesses. It centres the caption on the
    // bar, so the buttons' width (three where it keeps all of them, with
    // their margins: four line heights) stays free on either side of it.
    constexpr int cButtonLines = 4;
    // The window's own font made bold is one guess, and the application's font for MDI title bars
    // is the other.
    QFont bold = aWindow.font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const QFontMetrics titleBar(QApplication::font("QMdiSubWindowTitleBar"));
    const QString caption = aWindow.windowTitle();
    const int text = qMax(metrics.horizontalAdvance(caption), titleBar.horizontalAdvance(caption));
    // For a caption 100 pixels wide with 15-pixel lines: 100 + 2 * 4 * 15 = 220.
    return text + 2 * cButtonLines * qMax(metrics.height(), titleBar.height());
}

QString QtFileFilter(const QString& aFilter)
{
    if (!aFilter.contains(QLatin1Char('|')))
        return aFilter;
    const QStringList parts = aFilter.split(QLatin1Char('|'));
    QStringList out;
    // Parts are read as name and patterns pairs; a trailing name without patterns is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i];
        const QString patterns = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
        // With "Text (*.txt)|*.txt;*.log|All|*.*", the name "Text (*.txt)" has a bracket, so its
        // bracketed part is replaced, giving "Text (*.txt *.log)"; "All" becomes "All (*.*)", and
        // the two join as "Text (*.txt *.log);;All (*.*)".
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
    // Each type picks an icon and, when the caller gave no caption, a caption; mtCustom sets
    // neither, so an empty caption gets Caption's fallback.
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
    // With no known button bit set, the box still shows Ok so that it can be closed.
    if (box.buttons().isEmpty())
        box.addButton(QMessageBox::Ok);
    const int answer = box.exec();
    for (const ButtonMap& b : kButtons)
        if (answer == b.Qt)
            return b.Result;
    // An answer that matches no row counts as Cancel when Cancel was offered, and as no result
    // otherwise.
    return (aButtons & mbCancel) ? mrCancel : mrNone;
}

bool TQtDialogs::OpenFileDialog(const TFileDialogOptions& aOptions, QString& aFileName)
{
    QFileDialog dlg(DialogParent(), aOptions.Title, aOptions.InitialDir, QtFileFilter(aOptions.Filter));
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    // Without FileMustExist, the open dialog also accepts a name that does not exist.
    dlg.setFileMode(aOptions.FileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    return RunFileDialog(dlg, aOptions, aFileName);
}

bool TQtDialogs::SaveFileDialog(const TFileDialogOptions& aOptions, QString& aFileName)
{
    QFileDialog dlg(DialogParent(), aOptions.Title, aOptions.InitialDir, QtFileFilter(aOptions.Filter));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    // Qt confirms an overwrite unless told otherwise, so the option is the inverse of
    // OverwritePrompt.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, !aOptions.OverwritePrompt);
    return RunFileDialog(dlg, aOptions, aFileName);
}

bool TQtDialogs::InputQuery(const QString& aCaption, const QString& aPrompt, QString& aValue)
{
    QInputDialog dlg(DialogParent());
    dlg.setWindowTitle(aCaption);
    dlg.setLabelText(aPrompt);
    dlg.setInputMode(QInputDialog::TextInput);
    dlg.setTextEchoMode(QLineEdit::Normal);
    dlg.setTextValue(aValue);
    FitInputBox(dlg);
    // On cancel, aValue keeps the caller's value.
    if (dlg.exec() != QDialog::Accepted)
        return false;
    aValue = dlg.textValue();
    return true;
}

QHBoxLayout* CreateOkCancelButtons(QDialog* aDialog, QPushButton*& aOk, QPushButton*& aCancel)
{
    aOk = new QPushButton(QStringLiteral("Ok"), aDialog);
    aOk->setObjectName(QStringLiteral("btOk"));
    // As the default button, Ok is pressed by Enter.
    aOk->setDefault(true);
    aCancel = new QPushButton(QStringLiteral("Cancel"), aDialog);
    aCancel->setObjectName(QStringLiteral("btCancel"));
    QObject::connect(aCancel, &QPushButton::clicked, aDialog, &QDialog::reject);
    // The layout has no parent; the caller adds it to the dialog's layout, which then owns it.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(aOk);
    buttons->addWidget(aCancel);
    return buttons;
}
