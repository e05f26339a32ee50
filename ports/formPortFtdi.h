#pragma once
// The FTDI port kind ("USB FTDI"): its dialog "USB FTDI Device Setting"
// with the attached devices on one page and the selection and line
// settings on the other, in front of its transport (ports/FtdiTransport.h).
#include "ports/FtdiTransport.h"
#include "ports/PortKinds.h"
#include "ports/formPort.h"

#include <memory>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;
class QTabWidget;

// The selection type, also the device's open flag.
enum EFtdiSelection : int { efsNone = -1, efsSerialNr = 1, efsDescription = 2, efsUsbPortId = 4 };

class TfrmPortFtdi : public TfrmPort, public TPortKindClass<epkFtdi> {
    Q_OBJECT

public:
    // Loads the driver library (raises without it).
    explicit TfrmPortFtdi(QWidget* aOwner = nullptr);
    ~TfrmPortFtdi() override;

    static void Register()
    {
        SetPortFormFactory(Kind, [](QWidget* aOwner) -> TfrmPort* { return new TfrmPortFtdi(aOwner); });
    }
    static bool Available() { return TFtdiD2xxBase::Available(); }

    // "USB%s %.0n,%s%s%s,%s", upper-cased.
    void UpdateStatusBar(const QString& aText) override;
    // SetDTR, ClrDTR, SetRTS, ClrRTS, CBBB[mask].
    EInstructionResult ExecuteInstruction(const QString& aInstruction) override;
    void LoadSettings() override;
    void OpenAndConnect(bool bOpen) override;
    // Opens a closed port first.
    void Send(const QByteArray& aStream) override;

    // Refreshes the device list and resolves the selection: the location,
    // or -1 with the port name "?"-based.
    qint64 ResolveDevice(QByteArray& aDeviceId, int& aSelType);
    void RefreshDeviceList();
    int SelectionType() const;
    void SetSelectionType(int aType);
    QString PortName() const { return fsPortName; }

    TFtdiTransport& Transport() const { return static_cast<TFtdiTransport&>(TfrmPort::Transport()); }
    TFtdiRs232& Device() const { return Transport().Device(); }

    QTabWidget* pcPages = nullptr;
    QWidget* tsDeviceList = nullptr;
    QWidget* tsDeviceConfig = nullptr;
    QListWidget* ListBoxDevices = nullptr;
    QPlainTextEdit* MemoDeviceInfo = nullptr;
    QRadioButton* rbSelectByUsbPortId = nullptr;
    QRadioButton* rbSelectBySerialNr = nullptr;
    QRadioButton* rbSelectByDesc = nullptr;
    QLineEdit* tbUsbPortId = nullptr;
    QLineEdit* tbSerialNr = nullptr;
    QLineEdit* tbDescription = nullptr;
    QLineEdit* tbBitsPerSec = nullptr;
    QComboBox* cboDataBits = nullptr;
    QComboBox* cboParity = nullptr;
    QComboBox* cboStopBit = nullptr;
    QComboBox* cboFlowMode = nullptr;
    QLineEdit* tbOpeningInstructions = nullptr;
    QLineEdit* tbClosingInstructions = nullptr;

protected:
    void btOkClick() override;
    void btCancelClick() override;
    void showEvent(QShowEvent* aEvent) override;

private:
    void CreateControls();
    // The controls from the project keys.
    void ControlsFromSettings();
    void ApplyLineSettings();
    void ShowDeviceInfo(int aRow);
    void DeviceError(int aErrorCode);
    void SelectRow(int aIndex);

    std::unique_ptr<TFtdiD2xxDeviceList> fDeviceList;
    QString fsPortName = QStringLiteral("?");
};
