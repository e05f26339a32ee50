#pragma once
// What the dialogs of the UDP and TCP port kinds share: their controls.
#include "ports/formPort.h"

class QComboBox;
class QGridLayout;
class QLineEdit;
class QListWidget;

class TfrmPortNet : public TfrmPort {
    Q_OBJECT

public:
    // Fills aList with the local addresses followed by "127.0.0.1".
    static void ShowLocalAddresses(QListWidget* aList);

protected:
    TfrmPortNet(QWidget* aOwner, std::unique_ptr<TPortTransport> aTransport, const QString& aName,
                const QString& aCaption);

    // A grid without margins on aParent.
    static QGridLayout* NewGrid(QWidget* aParent);
    // A label and a control as the next row of aGrid.
    static void AddRow(QGridLayout* aGrid, const QString& aLabel, QWidget* aControl);
    // An edit that takes only the digits 0 to 9 (port numbers).
    static QLineEdit* NewPortEdit(QWidget* aParent, const QString& aName, const QString& aText = QString());
    // The connection type list: its one entry "Asynchron", selected.
    static QComboBox* NewSocketTypeBox(QWidget* aParent, const QString& aName);
    // The list of local addresses, for information: button-face colour, no
    // tab stop, single selection; bClearOnFocusOut drops the selection
    // when the list loses the focus.
    static QListWidget* NewAddressList(QWidget* aParent, const QString& aName, bool bClearOnFocusOut);
};
