#pragma once
#include "core/Dialogs.h"

class QDialog;
class QHBoxLayout;
class QPushButton;
class QWidget;

// The dialog seam on Qt's message boxes and file and input dialogs.
class TQtDialogs : public IDialogs {
public:
    int MessageDlg(const QString& aText, EMsgDlgType aType, int aButtons, const QString& aCaption) override;
    bool OpenFileDialog(const TFileDialogOptions& aOptions, QString& aFileName) override;
    bool SaveFileDialog(const TFileDialogOptions& aOptions, QString& aFileName) override;
    bool InputQuery(const QString& aCaption, const QString& aPrompt, QString& aValue) override;
};

// Turns "Text (*.txt)|*.txt|All|*.*" into Qt's "Text (*.txt);;All (*.*)";
// a filter that has no "|" is taken as it is.
QString QtFileFilter(const QString& aFilter);

// The width aWindow needs to show its whole caption in a window manager's
// title bar, beside the window's icon and buttons.
int WindowTitleWidth(const QWidget& aWindow);

// A dialog's row of "Ok" and "Cancel" at its right (btOk the default),
// Cancel rejecting the dialog; the caller connects Ok.
QHBoxLayout* CreateOkCancelButtons(QDialog* aDialog, QPushButton*& aOk, QPushButton*& aCancel);
