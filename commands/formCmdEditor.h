#pragma once
// The command editor: a modal dialog that edits one command's label,
// format, command text and comment, and writes them into the command only
// when "Ok" is pressed and the text prepares for the format.
#include <QDialog>

class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TCmdStream;
class TKivEditCsc;
class TSizeGrip;

class TfrmCmdEditor : public QDialog {
    Q_OBJECT

public:
    explicit TfrmCmdEditor(QWidget* aOwner = nullptr);
    ~TfrmCmdEditor() override;

    // Shows aCmd, which the dialog writes on OK; not owned.
    void Init(TCmdStream* aCmd);

    QFrame* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* tbName = nullptr;
    QComboBox* cboFormat = nullptr;
    QLabel* Label2 = nullptr;
    TKivEditCsc* tbData = nullptr;
    QLabel* Label4 = nullptr;
    QPlainTextEdit* MemoComment = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    void FormCreate();
    void cboFormatChange();
    void btOkClick();

    TSizeGrip* fSizeGrip = nullptr;
    TCmdStream* fCmd = nullptr;
    // The memo turns every line break it is given into its own: while its
    // text is as Init showed it, the comment stays as it was.
    QString fsComment;
    QString fsShownComment;
};

// A memo holds its lines separated by U+2029; the command keeps them
// separated by CR LF.
QString MemoTextToComment(const QString& aMemoText);
QString CommentToMemoText(const QString& aComment);

