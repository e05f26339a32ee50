#pragma once
// The base of every port kind: at once the port's settings dialog and the
// owner of its transport. It collects what is received and sent as port
// data items (core/PortDataItems.h) in fmsBuffer until the distribution
// fetches them.
#include "core/PortDataItems.h"
#include "core/Version.h"

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

class QPushButton;
class QWidget;

// A port's status (Status()).
enum EPortStatus : int { psClosed = -1, psWaiting = 0, psOpen = 1 };
// Result of one port instruction (ExecuteInstruction).
enum EInstructionResult : int { irUnknown = 0, irFailed = 1, irDone = 2 };

using TNotifyDataGradeEvent = std::function<void(QObject* Sender, EDataGrade aSignal)>;
using TGetStrProc = std::function<void(const QString& S)>;
// Replaces the macro list's defines in one port instruction.
using TReplaceDefinesFunc = std::function<QString(const QString& aText)>;

class TfrmPort : public QDialog {
    Q_OBJECT

public:
    explicit TfrmPort(QWidget* aOwner = nullptr);
    ~TfrmPort() override;

    // Events, assigned by the main window ("assigned" = non-empty).
    TNotifyDataGradeEvent FOnDataGrade;
    TGetStrProc FOnStatusBarUpdate;
    TNotifyEvent FOnStatusChanged;

    // -1 closed, 0 waiting for the peer, 1 open.
    int Status() const { return FiStatus; }

    // 1. Fires FOnStatusBarUpdate(aText); kinds pass their own description.
    virtual void UpdateStatusBar(const QString& aText);
    // 2. 0 unknown instruction, 1 known but failed, 2 done.
    virtual int ExecuteInstruction(const QString& aInstruction);
    // 3. Kinds copy the project's settings first, then call the base.
    virtual void LoadSettings();
    // 4. Kinds open or close and set FiStatus, then call the base last.
    virtual void OpenAndConnect(bool bOpen);
    // 5. Sends and records the bytes as sent items.
    virtual void Send(const QByteArray& aStream) = 0;
    // 6. With at least one pending byte: msData's content is replaced by the
    // whole buffer, the buffer is emptied, True. Otherwise False and msData
    // is left alone.
    virtual bool Received(QByteArray& msData) = 0;
    // 7. Byte size of the pending buffer (twice its item count).
    virtual int ReceiveBufferSize() = 0;

    // Runs a list of port instructions; True when at least one was done.
    bool InstructDevice(const QString& sStatements, bool bShowErrorDlg);

    // One item per byte, or per character (its low 8 bits), appended to
    // fmsBuffer.
    void AddBytesToBuffer(EPortItemTag aTag, const QByteArray& aData);
    void AddTextToBuffer(EPortItemTag aTag, const QString& aText);

    // The class library's delimited-text rule with "," and the double quote:
    // commas, blanks and control characters end items, quotes group
    // (a doubled quote inside is one quote); empty items are kept.
    static QStringList SplitDelimitedText(const QString& aText);

    // Filled by the macro dialog; empty = no defines.
    static TReplaceDefinesFunc& ReplaceDefines();

    // Cancel, Escape and the close box: the kind's Cancel handler, then
    // the modal result Cancel.
    void reject() override;

    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

protected:
    // Where a kind puts its controls (above the two buttons).
    QWidget* ClientArea() const { return fClientArea; }
    // The kinds' button handlers. The base OK accepts; Cancel (also Escape
    // and the close box) always ends with the modal result Cancel.
    virtual void btOkClick();
    virtual void btCancelClick();

    QByteArray fmsBuffer;
    int FiStatus = -1;

private:
    QWidget* fClientArea = nullptr;
};
