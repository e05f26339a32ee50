#pragma once
// A dialog seam for tests: records every box and answers from a script.
// Unscripted boxes get a neutral answer (OK, else Cancel, else the first
// button); unscripted file and input dialogs are cancelled.
#include "core/Dialogs.h"

#include <QList>
#include <QString>
#include <deque>
#include <functional>

struct TRecordedDialog {
    enum EKind { dkMessage, dkOpenFile, dkSaveFile, dkInput } Kind = dkMessage;
    QString Text;        // message text, or the prompt
    EMsgDlgType Type = mtCustom;
    int Buttons = 0;
    QString Caption;
    TFileDialogOptions FileOptions;
};

class TScriptedDialogs : public IDialogs {
public:
    // Installs itself for the object's life.
    TScriptedDialogs();
    ~TScriptedDialogs() override;

    // Answers, used in order by the next boxes of that kind.
    void AnswerMessage(int aModalResult) { fMessageAnswers.push_back(aModalResult); }
    void AnswerFile(const QString& aFileName) { fFileAnswers.push_back(aFileName); } // empty = cancel
    void AnswerInput(const QString& aValue) { fInputAnswers.push_back({true, aValue}); }
    void CancelInput() { fInputAnswers.push_back({false, QString()}); }

    // Runs while each message box is open, before it is answered: a real
    // modal box spins an event loop, so timers and the distribution go on.
    std::function<void()> WhileMessageOpen;

    QList<TRecordedDialog> Boxes;
    // Message boxes only.
    QStringList MessageTexts() const;
    void Clear() { Boxes.clear(); }

    int MessageDlg(const QString& aText, EMsgDlgType aType, int aButtons, const QString& aCaption) override;
    bool OpenFileDialog(const TFileDialogOptions& aOptions, QString& aFileName) override;
    bool SaveFileDialog(const TFileDialogOptions& aOptions, QString& aFileName) override;
    bool InputQuery(const QString& aCaption, const QString& aPrompt, QString& aValue) override;

private:
    std::deque<int> fMessageAnswers;
    std::deque<QString> fFileAnswers;
    std::deque<std::pair<bool, QString>> fInputAnswers;
};
