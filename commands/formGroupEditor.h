#pragma once
// The group editor: a modal dialog that edits a command group's label and
// the settings of its timed sequence, written into the group on "Ok".
#include <QDialog>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TCmdGroup;

class TfrmGroupEditor : public QDialog {
    Q_OBJECT

public:
    explicit TfrmGroupEditor(QWidget* aOwner = nullptr);

    // Shows aCmdGroup, which the dialog writes on OK; not owned.
    void Init(TCmdGroup* aCmdGroup);

    QGroupBox* GroupBox2 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* tbName = nullptr;
    QFrame* Bevel1 = nullptr;
    QCheckBox* cbSequenceSender = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* tbInterval = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* tbPause = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* tbMaxCycles = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    void btOkClick();

    TCmdGroup* fCmdGroup = nullptr;
};
