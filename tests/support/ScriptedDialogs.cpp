/*
 * Records every dialog request in Boxes and answers it from the queue for its kind, falling back
 * to a default when that queue is empty. Messages, files and input queries each pop their own
 * deque from the front. Open and save dialogs share the file queue. The constructor and destructor
 * install and remove the object through SetDialogs, so it stands in for the dialogs only during
 * its lifetime.
 */
#include "support/ScriptedDialogs.h"

TScriptedDialogs::TScriptedDialogs() { SetDialogs(this); }

TScriptedDialogs::~TScriptedDialogs() { SetDialogs(nullptr); }

QStringList TScriptedDialogs::MessageTexts() const
{
    QStringList out;
    for (const TRecordedDialog& b : Boxes)
        if (b.Kind == TRecordedDialog::dkMessage)
            out << b.Text;
    return out;
}

int TScriptedDialogs::MessageDlg(const QString& aText, EMsgDlgType aType, int aButtons, const QString& aCaption)
{
    TRecordedDialog rec;
    rec.Kind = TRecordedDialog::dkMessage;
    rec.Text = aText;
    rec.Type = aType;
    rec.Buttons = aButtons;
    rec.Caption = aCaption;
    Boxes.append(rec);
    // Runs after the box is recorded but before an answer is taken, so it can see the box in Boxes
    // and can still queue the answer.
    if (WhileMessageOpen)
        WhileMessageOpen();
    if (!fMessageAnswers.empty()) {
        const int answer = fMessageAnswers.front();
        fMessageAnswers.pop_front();
        return answer;
    }
    // The default picks by button mask, OK before Cancel before Yes: mbYes|mbCancel gives
    // mrCancel, and any other mask gives mrOk.
    if (aButtons & mbOK)
        return mrOk;
    if (aButtons & mbCancel)
        return mrCancel;
    if (aButtons & mbYes)
        return mrYes;
    return mrOk;
}

static bool AnswerFileDialog(QList<TRecordedDialog>& aBoxes, std::deque<QString>& aAnswers,
                             TRecordedDialog::EKind aKind, const TFileDialogOptions& aOptions, QString& aFileName)
{
    TRecordedDialog rec;
    rec.Kind = aKind;
    rec.Text = aOptions.Title;
    rec.FileOptions = aOptions;
    aBoxes.append(rec);
    // With no scripted answer the dialog is cancelled, though it is still recorded.
    if (aAnswers.empty())
        return false;
    const QString answer = aAnswers.front();
    aAnswers.pop_front();
    // An empty scripted name also cancels and leaves aFileName untouched.
    if (answer.isEmpty())
        return false;
    aFileName = answer;
    return true;
}

bool TScriptedDialogs::OpenFileDialog(const TFileDialogOptions& aOptions, QString& aFileName)
{
    return AnswerFileDialog(Boxes, fFileAnswers, TRecordedDialog::dkOpenFile, aOptions, aFileName);
}

bool TScriptedDialogs::SaveFileDialog(const TFileDialogOptions& aOptions, QString& aFileName)
{
    return AnswerFileDialog(Boxes, fFileAnswers, TRecordedDialog::dkSaveFile, aOptions, aFileName);
}

bool TScriptedDialogs::InputQuery(const QString& aCaption, const QString& aPrompt, QString& aValue)
{
    TRecordedDialog rec;
    rec.Kind = TRecordedDialog::dkInput;
    rec.Text = aPrompt;
    rec.Caption = aCaption;
    Boxes.append(rec);
    if (fInputAnswers.empty())
        return false;
    auto [ok, value] = fInputAnswers.front();
    fInputAnswers.pop_front();
    // aValue changes only when the answer is accepted; a cancel leaves it as it was.
    if (ok)
        aValue = value;
    return ok;
}
