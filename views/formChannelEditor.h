#pragma once
// The small dialog that edits a diagram channel's label and line switch.
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TfrmChannelEditor : public QDialog {
    Q_OBJECT

public:
    explicit TfrmChannelEditor(QWidget* aOwner);

    QLabel* Label1 = nullptr;
    QLineEdit* tbChannelLabel = nullptr;
    QCheckBox* cbShowLine = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
};
