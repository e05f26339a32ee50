#pragma once
// The dialog seam: every message box, question, file dialog and input box
// goes through Dialogs(). The program installs the Qt implementation at
// start; tests install a scripted one.
#include <QString>
#include <QStringList>

enum EMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Button set (flags).
enum EMsgDlgBtn : int {
    mbYes = 0x001, mbNo = 0x002, mbOK = 0x004, mbCancel = 0x008, mbAbort = 0x010,
    mbRetry = 0x020, mbIgnore = 0x040, mbAll = 0x080, mbNoToAll = 0x100,
    mbYesToAll = 0x200, mbHelp = 0x400, mbClose = 0x800
};
constexpr int mbOKCancel = mbOK | mbCancel;
constexpr int mbYesNo = mbYes | mbNo;
constexpr int mbYesNoCancel = mbYes | mbNo | mbCancel;
constexpr int mbAbortRetryIgnore = mbAbort | mbRetry | mbIgnore;

// Modal results, with the class library's numbers.
enum EModalResult : int {
    mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
    mrYes = 6, mrNo = 7, mrClose = 8, mrHelp = 9, mrAll = 12, mrNoToAll = 13, mrYesToAll = 14
};

struct TFileDialogOptions {
    QString Title;       // "Open file"
    QString Filter;      // "Trovik project files (*.zpf)" or "Text (*.txt)|*.txt|All|*.*"
    QString DefaultExt;  // "zpf"
    QString InitialDir;
    QString FileName;    // proposed name
    bool OverwritePrompt = true;
    bool FileMustExist = true;
};

class IDialogs {
public:
    virtual ~IDialogs() = default;
    // A message box; aCaption empty = the application title. Returns an EModalResult.
    virtual int MessageDlg(const QString& aText, EMsgDlgType aType, int aButtons,
                           const QString& aCaption = QString()) = 0;
    // Returns false when cancelled; aFileName receives the chosen file.
    virtual bool OpenFileDialog(const TFileDialogOptions& aOptions, QString& aFileName) = 0;
    virtual bool SaveFileDialog(const TFileDialogOptions& aOptions, QString& aFileName) = 0;
    // Returns false when cancelled; aValue holds the proposal and receives the answer.
    virtual bool InputQuery(const QString& aCaption, const QString& aPrompt, QString& aValue) = 0;
};

// The installed seam: what a test installed, else the program's default
// (the Qt dialogs, installed at start), else one that shows nothing.
IDialogs& Dialogs();
// Installs aDialogs (not owned); nullptr restores the default.
void SetDialogs(IDialogs* aDialogs);
// The program's own dialogs (not owned), installed once at start.
void SetDefaultDialogs(IDialogs* aDialogs);

// Shorthands.
inline int MessageDlg(const QString& aText, EMsgDlgType aType, int aButtons)
{
    return Dialogs().MessageDlg(aText, aType, aButtons);
}
inline void ShowMessage(const QString& aText) { Dialogs().MessageDlg(aText, mtCustom, mbOK); }
