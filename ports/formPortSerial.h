#pragma once
// The serial port kind ("RS232"): its settings dialog "Serial Port Setting"
// in front of its transport (ports/SerialTransport.h), whose worker thread
// drives the port.
#include "ports/PortKinds.h"
#include "ports/SerialTransport.h"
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

    // Makes the serial kind creatable through CreatePortForm.
    static void Register();

    // "COM%d %s,%s%s%s,%s%s%s", upper-cased (e.g. COM1 9600,8N1,DDN), from
    // the controls, which show the settings in effect outside the dialog;
    // then "; %d bytes refused, send queue full" ("byte" for one) once sent
    // bytes were refused since opening.
    void UpdateStatusBar(const QString& aText) override;
    void LoadSettings() override;
    // Opens a closed port first.
    void Send(const QByteArray& aStream) override;

    // The port number of tbPortNr; raises EMsg when it is no integer
    // (0xA1010A, the edit then shows the port in effect) or outside 1..255
    // (0xA10114).
    int GetPortNumber();
    // The controls into the settings in effect from the next opening;
    // raises on the first bad one, the settings before it taken over.
    void ApplySettings();

    TSerialTransport& Transport() const { return static_cast<TSerialTransport&>(TfrmPort::Transport()); }
    TThreadSerial* Thread() const { return Transport().Worker(); }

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

    // The polarity and direction selections in effect (list indexes).
    int fiPolarity = 0;
    int fiDirection = 0;
};
