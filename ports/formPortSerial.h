#pragma once
// The serial port kind ("RS232"): its settings dialog "Serial Port Setting"
// and the worker thread that drives the port.
#include "ports/PortKinds.h"
#include "ports/ThreadSerial.h"
#include "ports/formPort.h"

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;

class TfrmPortSerial : public TfrmPort, public TPortKindClass<epkSerial> {
    Q_OBJECT

public:
    // aDevice null: the tty device (tests pass a fake).
    explicit TfrmPortSerial(QWidget* aOwner = nullptr, std::unique_ptr<ISerialDevice> aDevice = nullptr);
    ~TfrmPortSerial() override;

    // Makes the serial kind creatable through CreatePortForm.
    static void Register();

    // "COM%d %s,%s%s%s,%s%s%s", upper-cased (e.g. COM1 9600,8N1,DDN).
    void UpdateStatusBar(const QString& aText) override;
    void LoadSettings() override;
    void OpenAndConnect(bool bOpen) override;
    void Send(const QByteArray& aStream) override;
    // Shows a pending port error and closes the port (False) instead.
    bool Received(QByteArray& msData) override;
    int ReceiveBufferSize() override;

    // The port number of tbPortNr; raises EMsg when it is no integer
    // (0xA1010A, the edit then shows the port in effect) or outside 1..255
    // (0xA10114).
    int GetPortNumber();
    // The controls into the worker; raises on the first bad one.
    void ApplySettings();
    void ThreadDataIndicator(TThreadSerial* aSender, bool aTx, bool aRx);

    TThreadSerial* Thread() const { return fThread.get(); }

    QLineEdit* tbPortNr = nullptr;
    QLabel* lbDevice = nullptr;  // the device that the number names
    QComboBox* cboBitPerSec = nullptr;
    QComboBox* cboDataBits = nullptr;
    QComboBox* cboParity = nullptr;
    QComboBox* cboStopBit = nullptr;
    QComboBox* cboPolarity = nullptr;
    QComboBox* cboDirection = nullptr;
    QComboBox* cboFlowMode = nullptr;

protected:
    void btOkClick() override;
    void btCancelClick() override;
    void showEvent(QShowEvent* aEvent) override;

private:
    void CreateControls();
    void ShowDevice();

    std::unique_ptr<TThreadSerial> fThread;
    int fiPolarity = 0;
    int fiDirection = 0;
};
