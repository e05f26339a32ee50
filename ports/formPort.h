#pragma once
// The base of every port kind: the port's settings dialog and the thin
// front of its transport (ports/PortTransport.h), which holds the
// connection, its settings and its receive buffer. The main window drives
// a port through this front; the data distribution reads the transport
// itself (ports/PortItemSource.h).
#include "core/DataGrades.h"
#include "core/Macros.h"
#include "core/Partner.h"
#include "core/PortDataItems.h"
#include "ports/PortTransport.h"

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QPushButton;
class QWidget;

// Result of one port instruction (ExecuteInstruction).
enum EInstructionResult : int { irUnknown = 0, irFailed = 1, irDone = 2 };

using TNotifyDataGradeEvent = std::function<void(QObject* Sender, EDataGrade aSignal)>;
using TGetStrProc = std::function<void(const QString& S)>;

class TfrmPort : public QDialog {
    Q_OBJECT

public:
    TfrmPort(QWidget* aOwner, std::unique_ptr<TPortTransport> aTransport);
    ~TfrmPort() override;

    // Events, assigned by the main window ("assigned" = non-empty).
    TNotifyDataGradeEvent FOnDataGrade;
    TGetStrProc FOnStatusBarUpdate;
    TNotifyEvent FOnStatusChanged;

    // The connection behind the form; each kind's form names its own type.
    TPortTransport& Transport() const { return *fTransport; }
    EPortStatus Status() const { return fTransport->Status(); }

    // 1. Fires FOnStatusBarUpdate(aText); kinds pass their own description.
    virtual void UpdateStatusBar(const QString& aText);
    // 2. The base knows no instruction.
    virtual EInstructionResult ExecuteInstruction(const QString& aInstruction);
    // 3. Kinds copy the project's settings first, then call the base.
    virtual void LoadSettings();
    // 4. Opens or closes the transport, then fires the status event (also
    // when opening failed), then shows an opening's failure.
    virtual void OpenAndConnect(bool bOpen);
    // 5. Sends and records the bytes as sent items.
    virtual void Send(const QByteArray& aStream);
    // 6. With at least one pending byte: msData's content is replaced by the
    // whole buffer, the buffer is emptied, True. Otherwise False and msData
    // is left alone; an error that ended receiving is shown then (after
    // the items received before it), and the port closes.
    virtual bool Received(QByteArray& msData);
    // 7. Byte size of the pending buffer (twice its item count).
    virtual int ReceiveBufferSize();

    // Runs a list of port instructions; True when at least one was done.
    bool InstructDevice(const QString& sStatements, bool bShowErrorDlg);

    // One item per byte, or per character (its low 8 bits), appended to
    // the receive buffer.
    void AddBytesToBuffer(EPortItemTag aTag, const QByteArray& aData);
    void AddTextToBuffer(EPortItemTag aTag, const QString& aText);

    // The class library's delimited-text rule with "," and the double quote:
    // commas, blanks and control characters end items, quotes group
    // (a doubled quote inside is one quote); empty items are kept.
    static QStringList SplitDelimitedText(const QString& aText);

    // The macro list whose defines the instructions use; until it is
    // given, none.
    void UseMacros(const TPartner<IMacros>& aMacros) { fMacros = &aMacros; }

    // "; %d bytes <aWhat>" ("byte" for one) for a description; empty for 0.
    static QString ByteCountNote(qint64 aBytes, QLatin1StringView aWhat);

    // Cancel, Escape and the close box: the kind's Cancel handler, then
    // the modal result Cancel.
    void reject() override;

    // The width the dialog needs to show its whole caption in the title bar.
    int TitleWidth() const;

    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

protected:
    // Where a kind puts its controls (above the two buttons).
    QWidget* ClientArea() const { return fClientArea; }
    // The kinds' button handlers. The base OK accepts; Cancel (also Escape
    // and the close box) always ends with the modal result Cancel.
    virtual void btOkClick();
    virtual void btCancelClick();
    void changeEvent(QEvent* aEvent) override;

private:
    // Fires FOnStatusChanged when it is assigned.
    void StatusChanged();

    std::unique_ptr<TPortTransport> fTransport;
    const TPartner<IMacros>* fMacros = &TPartner<IMacros>::None();
    QWidget* fClientArea = nullptr;
};
