#pragma once
// What the UDP and TCP port kinds share: the receive buffer handed out by
// the base's contract, status changes with their event, and the pieces of
// their dialogs.
#include "ports/formPort.h"

#include <functional>

class QComboBox;
class QGridLayout;
class QLineEdit;
class QListWidget;

// Runs a handler of a Qt socket's signal (guarded). A box in the handler
// runs an event loop in which the port may be closed or released: the
// sockets given to DeleteSocketLater meanwhile are deleted only once the
// outermost handler has returned, never under a signal of their own.
void RunSocketHandler(const std::function<void()>& aHandler);
// Detaches aSocket from its parent and deletes it when no socket handler
// runs any more.
void DeleteSocketLater(QObject* aSocket);

class TfrmPortNet : public TfrmPort {
    Q_OBJECT

public:
    bool Received(QByteArray& msData) final;
    int ReceiveBufferSize() final;

    // Fills aList with the local addresses followed by "127.0.0.1".
    static void ShowLocalAddresses(QListWidget* aList);

protected:
    TfrmPortNet(QWidget* aOwner, const QString& aName, const QString& aCaption);

    // Sets the status and fires the status event.
    void SetStatus(int aStatus);
    // Fires the activity signal when it is assigned.
    void DataGrade(EDataGrade aSignal);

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
