/*
 * Sets up and drives an FTDI USB serial port through a two-tab dialog: a device list filled from
 * the D2XX enumeration with the chosen device's details, and a configuration page for how the
 * device is selected, its line settings and the instruction lists run on opening and closing.
 * Saved settings reach the controls through ControlsFromSettings; OK writes them back and opens,
 * Cancel reloads them. ResolveDevice re-enumerates, finds the device the selection names and sets
 * fsPortName, which UpdateStatusBar shows. OpenAndConnect then applies the line settings to
 * Device() and asks the transport to open it, turning each failed step into its own message.
 */
#include "ports/formPortFtdi.h"

#include "core/Dialogs.h"
#include "core/Format.h"
#include "core/Guarded.h"
#include "core/MsgExceptions.h"
#include "core/Settings.h"
#include "core/StrUtilsEx.h"
#include "core/TextRules.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A location equal to this, like 0, is taken as no port id by ResolveDevice.
constexpr quint32 cNoLocation = 0xFFFFFFFF;
// The mode handed to SetBitMode for a CBBB instruction.
constexpr quint8 cCbusBitBang = 0x20;

QLineEdit* NewEdit(QWidget* aParent, const char* aName, const QString& aHint)
{
    auto* edit = new QLineEdit(aParent);
    edit->setObjectName(QLatin1String(aName));
    edit->setToolTip(aHint);
    return edit;
}

QComboBox* NewList(QWidget* aParent, const char* aName, const QStringList& aItems, int aDefault)
{
    auto* combo = new QComboBox(aParent);
    combo->setObjectName(QLatin1String(aName));
    combo->addItems(aItems);
    combo->setCurrentIndex(aDefault);
    return combo;
}

void AddSeparator(QGridLayout* aGrid, QWidget* aParent)
{
    auto* line = new QFrame(aParent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    // The line takes a new row at the bottom and spans both columns.
    aGrid->addWidget(line, aGrid->rowCount(), 0, 1, 2);
}

void AddRow(QGridLayout* aGrid, QWidget* aParent, const QString& aLabel, QWidget* aField)
{
    const int row = aGrid->rowCount();
    auto* label = new QLabel(aLabel, aParent);
    // The buddy makes the label's shortcut focus the field.
    label->setBuddy(aField);
    aGrid->addWidget(label, row, 0);
    aGrid->addWidget(aField, row, 1);
}

// The list's index, or EMsg aId with the index when it lies outside 0..aLast.
int CheckedIndex(const QComboBox* aList, int aLast, quint32 aId)
{
    const int index = aList->currentIndex();
    if (index < 0 || index > aLast)
        throw EMsg(aId, index);
    return index;
}

// Used in the status text: "Odd" gives O, "RTS-CTS" gives R.
QString FirstLetter(const QComboBox* aList)
{
    return aList->currentText().left(1);
}

} // namespace

TfrmPortFtdi::TfrmPortFtdi(QWidget* aOwner) : TfrmPort(aOwner, std::make_unique<TFtdiTransport>())
{
    setObjectName(QStringLiteral("frmPortFtdi"));
    setWindowTitle(QStringLiteral("USB FTDI Device Setting"));
    CreateControls();
    Transport().OnDeviceError = [this](int aErrorCode) { DeviceError(aErrorCode); };
}

TfrmPortFtdi::~TfrmPortFtdi() = default;

void TfrmPortFtdi::CreateControls()
{
    auto* layout = new QVBoxLayout(ClientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    pcPages = new QTabWidget(ClientArea());
    pcPages->setObjectName(QStringLiteral("pcPages"));
    layout->addWidget(pcPages);

    tsDeviceList = new QWidget(pcPages);
    tsDeviceList->setObjectName(QStringLiteral("tsDeviceList"));
    auto* listLayout = new QVBoxLayout(tsDeviceList);
    ListBoxDevices = new QListWidget(tsDeviceList);
    ListBoxDevices->setObjectName(QStringLiteral("ListBoxDevices"));
    ListBoxDevices->setToolTip(QStringLiteral("Double click item to apply to the device selection"));
    MemoDeviceInfo = new QPlainTextEdit(tsDeviceList);
    MemoDeviceInfo->setObjectName(QStringLiteral("MemoDeviceInfo"));
    MemoDeviceInfo->setReadOnly(true);
    MemoDeviceInfo->setToolTip(QStringLiteral("Device information"));
    MemoDeviceInfo->setBackgroundRole(QPalette::Button);
    QPalette memoPalette = MemoDeviceInfo->palette();
    // The read-only memo gets the button colour as its base, so it does not look editable.
    memoPalette.setColor(QPalette::Base, memoPalette.color(QPalette::Button));
    MemoDeviceInfo->setPalette(memoPalette);
    listLayout->addWidget(ListBoxDevices, 1);
    listLayout->addWidget(MemoDeviceInfo, 1);
    pcPages->addTab(tsDeviceList, QStringLiteral("Device List"));

    tsDeviceConfig = new QWidget(pcPages);
    tsDeviceConfig->setObjectName(QStringLiteral("tsDeviceConfig"));
    auto* grid = new QGridLayout(tsDeviceConfig);
    rbSelectByUsbPortId = new QRadioButton(QStringLiteral("USB Port ID:"), tsDeviceConfig);
    rbSelectByUsbPortId->setObjectName(QStringLiteral("rbSelectByUsbPortId"));
    rbSelectBySerialNr = new QRadioButton(QStringLiteral("Serial Number:"), tsDeviceConfig);
    rbSelectBySerialNr->setObjectName(QStringLiteral("rbSelectBySerialNr"));
    rbSelectByDesc = new QRadioButton(QStringLiteral("Description:"), tsDeviceConfig);
    rbSelectByDesc->setObjectName(QStringLiteral("rbSelectByDesc"));
    tbUsbPortId = NewEdit(tsDeviceConfig, "tbUsbPortId",
                          QStringLiteral("Device selection by USB port identification in four digit hex format"));
    tbSerialNr = NewEdit(tsDeviceConfig, "tbSerialNr",
                         QStringLiteral("Device selection by serial number or part of serial number"));
    tbDescription = NewEdit(tsDeviceConfig, "tbDescription",
                            QStringLiteral("Device selection by description or part of description"));
    // The group keeps the three radio buttons exclusive; each shares a grid row with its edit.
    auto* selection = new QButtonGroup(this);
    const std::pair<QRadioButton*, QLineEdit*> rows[] = {
        {rbSelectByUsbPortId, tbUsbPortId}, {rbSelectBySerialNr, tbSerialNr}, {rbSelectByDesc, tbDescription}};
    for (const auto& [radio, edit] : rows) {
        selection->addButton(radio);
        const int row = grid->rowCount();
        grid->addWidget(radio, row, 0);
        grid->addWidget(edit, row, 1);
    }
    AddSeparator(grid, tsDeviceConfig);
    tbBitsPerSec = NewEdit(tsDeviceConfig, "tbBitsPerSec", QString());
    tbBitsPerSec->setText(QStringLiteral("115200"));
    AddRow(grid, tsDeviceConfig, QStringLiteral("Bitrate (bps):"), tbBitsPerSec);
    AddSeparator(grid, tsDeviceConfig);
    // Defaults: 8 data bits (index 1), no parity, 1 stop bit.
    cboDataBits = NewList(tsDeviceConfig, "cboDataBits", {QStringLiteral("7"), QStringLiteral("8")}, 1);
    cboParity = NewList(tsDeviceConfig, "cboParity",
                        {QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even"), QStringLiteral("Mark"),
                         QStringLiteral("Space")},
                        0);
    cboStopBit = NewList(tsDeviceConfig, "cboStopBit", {QStringLiteral("1"), QStringLiteral("2")}, 0);
    AddRow(grid, tsDeviceConfig, QStringLiteral("Data Bits:"), cboDataBits);
    AddRow(grid, tsDeviceConfig, QStringLiteral("Parity:"), cboParity);
    AddRow(grid, tsDeviceConfig, QStringLiteral("Stop Bit:"), cboStopBit);
    AddSeparator(grid, tsDeviceConfig);
    cboFlowMode = NewList(tsDeviceConfig, "cboFlowMode",
                          {QStringLiteral("None"), QStringLiteral("RTS-CTS"), QStringLiteral("DTR-DSR"),
                           QStringLiteral("Xon-Xoff")},
                          0);
    AddRow(grid, tsDeviceConfig, QStringLiteral("Protocol:"), cboFlowMode);
    AddSeparator(grid, tsDeviceConfig);
    tbOpeningInstructions = NewEdit(tsDeviceConfig, "tbOpeningInstructions", QString());
    tbClosingInstructions = NewEdit(tsDeviceConfig, "tbClosingInstructions", QString());
    AddRow(grid, tsDeviceConfig, QStringLiteral("On Opening:"), tbOpeningInstructions);
    AddRow(grid, tsDeviceConfig, QStringLiteral("On Closing:"), tbClosingInstructions);
    // The stretch below the last row keeps the rows at the top of the page.
    grid->setRowStretch(grid->rowCount(), 1);
    pcPages->addTab(tsDeviceConfig, QStringLiteral("Device Configuration"));

    connect(ListBoxDevices, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* aItem) { guarded([&] { ShowDeviceInfo(ListBoxDevices->row(aItem)); }); });
    // A double click also switches to the configuration page, but only for a real device row; with
    // no devices the single placeholder row is 0 and Count is 0, so the page stays.
    connect(ListBoxDevices, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* aItem) {
        guarded([&] {
            ShowDeviceInfo(ListBoxDevices->row(aItem));
            if (fDeviceList && ListBoxDevices->row(aItem) < fDeviceList->Count())
                pcPages->setCurrentWidget(tsDeviceConfig);
        });
    });
}

// The first checked button wins; none checked gives efsNone.
int TfrmPortFtdi::SelectionType() const
{
    if (rbSelectByUsbPortId->isChecked())
        return efsUsbPortId;
    if (rbSelectBySerialNr->isChecked())
        return efsSerialNr;
    if (rbSelectByDesc->isChecked())
        return efsDescription;
    return efsNone;
}

void TfrmPortFtdi::SetSelectionType(int aType)
{
    QRadioButton* on = aType == efsUsbPortId    ? rbSelectByUsbPortId
                       : aType == efsSerialNr   ? rbSelectBySerialNr
                       : aType == efsDescription ? rbSelectByDesc
                                                 : nullptr;
    if (on) {
        on->setChecked(true);
        return;
    }
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // while all three are cleared for an unknown type.
    QButtonGroup* group = rbSelectByUsbPortId->group();
    group->setExclusive(false);
    for (QAbstractButton* button : group->buttons())
        button->setChecked(false);
    group->setExclusive(true);
}

// A fresh enumeration replaces the old list; row i of the widget stands for device index i, shown
// numbered from 1, and a device without a serial number is listed as not available.
void TfrmPortFtdi::RefreshDeviceList()
{
    ListBoxDevices->clear();
    MemoDeviceInfo->clear();
    fDeviceList = std::make_unique<TFtdiD2xxDeviceList>();
    fDeviceList->Load();
    if (fDeviceList->Count() < 1) {
        ListBoxDevices->addItem(QStringLiteral("No FTDI devices found"));
        return;
    }
    for (int i = 0; i < fDeviceList->Count(); ++i) {
        if (fDeviceList->SerialNumber(i).isEmpty())
            ListBoxDevices->addItem(Format(QStringLiteral("Device %d: Not available"), {i + 1}));
        else
            ListBoxDevices->addItem(Format(QStringLiteral("Device %d: USB%s"),
                                           {i + 1, TFtdiD2xxBase::UsbPortId(fDeviceList->LocId(i))}));
    }
}

void TfrmPortFtdi::SelectRow(int aIndex)
{
    ListBoxDevices->setCurrentRow(aIndex);
    // Row -1, when nothing was resolved, leaves no current row and no selection.
    if (aIndex < 0)
        ListBoxDevices->clearSelection();
}

void TfrmPortFtdi::ShowDeviceInfo(int aRow)
{
    MemoDeviceInfo->clear();
    // Rows outside the list, such as the placeholder row, only clear the memo.
    if (!fDeviceList || aRow < 0 || aRow >= fDeviceList->Count())
        return;
    const TFtdiD2xxDeviceList& list = *fDeviceList;
    const QString serial = QString::fromLatin1(list.SerialNumber(aRow));
    const QString desc = QString::fromLatin1(list.Description(aRow));
    // Id holds the vendor in its high 16 bits and the product in its low 16: 0x12345678 shows as
    // Vendor 0x1234, Product 0x5678.
    const QStringList lines = {
        Format(QStringLiteral("USB Port Id = 0x%x"), {qint64(list.LocId(aRow))}),
        Format(QStringLiteral("Vendor Id = 0x%.4x"), {int(list.Id(aRow) >> 16)}),
        Format(QStringLiteral("Product Id = 0x%.4x"), {int(list.Id(aRow) & 0xFFFF)}),
        Format(QStringLiteral("Device Type = FTDI %s"), {list.DeviceTypeName(aRow)}),
        Format(QStringLiteral("Serial Nr. = %s"), {serial}),
        Format(QStringLiteral("Description:\r\n%s"), {desc}),
    };
    // Every CR LF, also any inside the device strings, becomes a single LF in the memo.
    MemoDeviceInfo->setPlainText(lines.join(QStringLiteral("\n")).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    MemoDeviceInfo->moveCursor(QTextCursor::Start);
    // The three selection edits take this device's values, so whichever selection mode is chosen
    // then names it.
    tbUsbPortId->setText(TFtdiD2xxBase::UsbPortId(list.LocId(aRow)));
    tbSerialNr->setText(serial);
    tbDescription->setText(desc);
}

// Every call re-enumerates, clearing the list and memo, and returns the device's location or -1
// when none is found; fsPortName stays "?" when nothing is selected or the port id is unusable.
qint64 TfrmPortFtdi::ResolveDevice(QByteArray& aDeviceId, int& aSelType)
{
    RefreshDeviceList();
    aSelType = SelectionType();
    aDeviceId.clear();
    qint64 result = -1;
    fsPortName = QStringLiteral("?");
    int row = -1;
    const auto byText = [&](EDeviceInfoNoteField aField, const QString& aText, const QString& aShown) {
        const QByteArray text = aText.toLatin1();
        const int i = fDeviceList->Find(aField, text);
        if (i < 0) {
            // Example: serial text XY that no device matches gives fsPortName "?:XY" and result
            // -1.
            fsPortName = Format(QStringLiteral("?:%s"), {aShown});
            return;
        }
        const quint32 loc = fDeviceList->LocId(i);
        // A found device with location 0 is named with "3:" and its text, and the call then
        // returns 0, not -1.
        fsPortName = loc ? Format(QStringLiteral("%s:%s"), {TFtdiD2xxBase::UsbPortId(loc), aShown})
                         : Format(QStringLiteral("3:%s"), {aShown});
        row = i;
        // aDeviceId gets the text GetFullTextFor gives for the found device rather than what was
        // typed.
        aDeviceId = fDeviceList->GetFullTextFor(aField, text);
        result = loc;
    };
    switch (aSelType) {
    case efsUsbPortId: {
        const quint32 loc = TFtdiD2xxBase::UsbPortId(tbUsbPortId->text());
        if (loc == cNoLocation || loc == 0)
            break;
        fsPortName = TFtdiD2xxBase::UsbPortId(loc);
        aDeviceId = tbUsbPortId->text().toLatin1();
        // Whatever Find gives for the row, the parsed location is returned, so a port id is used
        // even when no listed device matches it.
        row = fDeviceList->Find(tbUsbPortId->text());
        result = loc;
        break;
    }
    case efsSerialNr:
        byText(eiSerialNr, tbSerialNr->text(), tbSerialNr->text());
        break;
    case efsDescription:
        // The description is shortened to 16 characters with "..." for the port name only; the
        // search uses the full text.
        byText(eiDescription, tbDescription->text(), ShortenText(tbDescription->text(), QStringLiteral("..."), 16));
        break;
    default:
        break;
    }
    // Selecting and showing the found row refills the edits from the device, so a partial serial
    // or description typed becomes the full one; with row -1 the memo is cleared and the edits
    // keep their text.
    SelectRow(row);
    ShowDeviceInfo(row);
    return result;
}

void TfrmPortFtdi::ApplyLineSettings()
{
    TFtdiRs232& device = Device();
    device.SetBaudrate(quint32(StrToInt(tbBitsPerSec->text())));
    // Each index is checked against the enum's last value before the cast; -1, with nothing
    // chosen, raises EMsg carrying the index.
    device.DataBits = EDataBits(CheckedIndex(cboDataBits, ed8bit, 0xD10214));
    device.Parity = EParity(CheckedIndex(cboParity, epSpace, 0xD10215));
    device.StopBits = EStopBits(CheckedIndex(cboStopBit, es2bit, 0xD10216));
    device.FlowControl = EFlowControl(CheckedIndex(cboFlowMode, efXonXoff, 0xD10217));
}

void TfrmPortFtdi::UpdateStatusBar(const QString&)
{
    bool bOk = false;
    // The rate is read with the user's locale, then in the C locale, else 0; the whole text is
    // made upper case, so the default line settings show as "<rate>,8N1,N".
    double rate = QLocale().toDouble(tbBitsPerSec->text().trimmed(), &bOk);
    if (!bOk)
        rate = tbBitsPerSec->text().trimmed().toDouble(&bOk);
    if (!bOk)
        rate = 0;
    TfrmPort::UpdateStatusBar(Format(QStringLiteral("USB%s %.0n,%s%s%s,%s"),
                                     {fsPortName, rate, cboDataBits->currentText(), FirstLetter(cboParity),
                                      cboStopBit->currentText(), FirstLetter(cboFlowMode)})
                                  .toUpper());
}

EInstructionResult TfrmPortFtdi::ExecuteInstruction(const QString& aInstruction)
{
    // Modem signal names compare without case; a signal the device refuses gives irFailed.
    const auto signal = [this](EModemSignal aSignal, bool bOn) {
        return Device().SetSignal(aSignal, bOn) ? irDone : irFailed;
    };
    if (aInstruction.compare(QLatin1String("SetDTR"), Qt::CaseInsensitive) == 0)
        return signal(emDTR, true);
    if (aInstruction.compare(QLatin1String("ClrDTR"), Qt::CaseInsensitive) == 0)
        return signal(emDTR, false);
    if (aInstruction.compare(QLatin1String("SetRTS"), Qt::CaseInsensitive) == 0)
        return signal(emRTS, true);
    if (aInstruction.compare(QLatin1String("ClrRTS"), Qt::CaseInsensitive) == 0)
        return signal(emRTS, false);
    // CBBB is matched case-sensitively as a prefix; the text between [ and ] must parse as an
    // integer or the instruction raises, and only its low 8 bits are used, so CBBB[5] sets mask 5.
    // A closed device gives irFailed.
    if (aInstruction.startsWith(QLatin1String("CBBB"))) {
        int mask = 0;
        if (!TryStrToInt(GetEnclosedText(aInstruction, u'[', u']'), mask))
            throw EMsg(QStringLiteral("Invalid CBUS instruction \"%s\"!"), {MsgValue(aInstruction)}, 0xD10400, 0);
        if (!Device().IsOpen())
            return irFailed;
        return Device().SetBitMode(quint8(mask & 0xFF), cCbusBitBang) ? irDone : irFailed;
    }
    return irUnknown;
}

void TfrmPortFtdi::ControlsFromSettings()
{
    const TSetting& s = TSetting::Instance();
    SetSelectionType(s.FtdiPortSelectionType());
    tbUsbPortId->setText(s.FtdiUsbPortId());
    tbSerialNr->setText(s.FtdiDeviceSerialNr());
    tbDescription->setText(s.FtdiDeviceDesc());
    tbBitsPerSec->setText(s.FtdiBaudrate());
    // Indices are loaded as saved; ApplyLineSettings checks them when opening.
    cboDataBits->setCurrentIndex(s.FtdiDataBits());
    cboParity->setCurrentIndex(s.FtdiParity());
    cboStopBit->setCurrentIndex(s.FtdiStopBits());
    cboFlowMode->setCurrentIndex(s.FtdiFlowMode());
    tbOpeningInstructions->setText(s.FtdiOnOpening());
    tbClosingInstructions->setText(s.FtdiOnClosing());
}

void TfrmPortFtdi::LoadSettings()
{
    ControlsFromSettings();
    QByteArray id;
    int type = efsNone;
    // Resolving before the base call sets fsPortName, which the base's UpdateStatusBar call,
    // reaching this class's override, then shows.
    ResolveDevice(id, type);
    TfrmPort::LoadSettings();
}

void TfrmPortFtdi::OpenAndConnect(bool bOpen)
{
    if (!bOpen) {
        // Closing instructions run only while the device is open, and before the transport closes.
        if (Device().IsOpen())
            InstructDevice(tbClosingInstructions->text(), true);
        TfrmPort::OpenAndConnect(false);
        return;
    }
    QByteArray deviceId;
    int selType = efsNone;
    const qint64 location = ResolveDevice(deviceId, selType);
    // The status bar shows the resolved name even when opening then fails; the error code is read
    // before any message is raised.
    UpdateStatusBar(QString());
    const int lastError = Device().LastError();
    if (location < 0) {
        switch (selType) {
        case efsNone:
            throw EMsg(QStringLiteral("No FTDI Device selected!"), 0xD10322, lastError);
        case efsSerialNr:
            throw EMsg(QStringLiteral("FTDI Device not found with serial number \"%s\"!"), {MsgValue(tbSerialNr->text())},
                       0xD10320, lastError);
        case efsDescription:
            throw EMsg(QStringLiteral("FTDI Device not found with description \"%s\"!"), {MsgValue(tbDescription->text())},
                       0xD10321, lastError);
        case efsUsbPortId:
            throw EMsg(QStringLiteral("FTDI Device not found with port id \"%s\"!"), {MsgValue(tbUsbPortId->text())},
                       0xD1031F, lastError);
        default:
            throw EMsg(0xD10328, selType);
        }
    }
    ApplyLineSettings();
    // A device found with location 0 gets no " at USB" suffix in the messages.
    const QString suffix =
        location ? Format(QStringLiteral(" at USB%s"), {TFtdiD2xxBase::UsbPortId(quint32(location))}) : QString();
    const EDeviceOpenSteps step = Transport().OpenDevice(deviceId, quint32(selType));
    const int error = Device().LastError();
    // Each failing step gets its own message id, offset from 0xD1030A by its step value.
    const quint32 id = 0xD1030A + quint32(step);
    switch (step) {
    case eoOpened:
        // Opening instructions run on the opened device before the base opens the transport and
        // fires the status event.
        InstructDevice(tbOpeningInstructions->text(), true);
        TfrmPort::OpenAndConnect(true);
        return;
    case eoSetFlowMode:
        throw EMsg(QStringLiteral("Invalid flow mode \"%s\" for FTDI device%s!"), {cboFlowMode->currentText(), suffix},
                   id, error);
    case eoSetDataBits:
        throw EMsg(QStringLiteral("Invalid data bit mode \"%s\" for FTDI device%s!"),
                   {cboDataBits->currentText(), suffix}, id, error);
    case eoSetBaudrate:
        throw EMsg(QStringLiteral("Invalid baudrate \"%s\" for FTDI device%s!"), {MsgValue(tbBitsPerSec->text()), suffix}, id,
                   error);
    case eoResetDevice:
        throw EMsg(QStringLiteral("FTDI device reset failed%s!"), {suffix}, id, error);
    case eoOpenDevice:
        throw EMsg(QStringLiteral("No FTDI device found%s!"), {suffix}, id, error);
    case eoOpening:
        throw EMsg(QStringLiteral("Unknown FTDI device failure%s!"), {suffix}, id, error);
    }
    throw EMsg(0xD10314, int(step));
}

void TfrmPortFtdi::Send(const QByteArray& aStream)
{
    // A closed device is opened first; a failed opening raises out of Send before anything is
    // sent.
    if (!Device().IsOpen())
        OpenAndConnect(true);
    TfrmPort::Send(aStream);
}

void TfrmPortFtdi::DeviceError(int aErrorCode)
{
    // Closing runs the closing instructions only if the device still reports itself open.
    OpenAndConnect(false);
    // Shown once the notification has returned, never inside it.
    QTimer::singleShot(0, this, [aErrorCode] {
        MessageDlg(Format(QStringLiteral("USB FTDI device error %d!"), {aErrorCode}), mtError, mbOK);
    });
}

void TfrmPortFtdi::showEvent(QShowEvent* aEvent)
{
    TfrmPort::showEvent(aEvent);
    guarded([this] {
        // Every showing closes the port, re-resolves the selection and starts on the device list
        // page.
        OpenAndConnect(false);
        QByteArray id;
        int type = efsNone;
        ResolveDevice(id, type);
        pcPages->setCurrentWidget(tsDeviceList);
    });
}

void TfrmPortFtdi::btOkClick()
{
    TSetting& s = TSetting::Instance();
    // The settings are saved before opening, so they stay saved when the opening fails.
    s.SetFtdiPortSelectionType(SelectionType());
    s.SetFtdiUsbPortId(tbUsbPortId->text());
    s.SetFtdiDeviceSerialNr(tbSerialNr->text());
    s.SetFtdiDeviceDesc(tbDescription->text());
    s.SetFtdiBaudrate(tbBitsPerSec->text());
    s.SetFtdiDataBits(cboDataBits->currentIndex());
    s.SetFtdiParity(cboParity->currentIndex());
    s.SetFtdiStopBits(cboStopBit->currentIndex());
    s.SetFtdiFlowMode(cboFlowMode->currentIndex());
    s.SetFtdiOnOpening(tbOpeningInstructions->text());
    s.SetFtdiOnClosing(tbClosingInstructions->text());
    // A failed opening is shown and the dialog stays open.
    try {
        OpenAndConnect(true);
    } catch (...) {
        HandleException(std::current_exception());
        return;
    }
    TfrmPort::btOkClick();
}

void TfrmPortFtdi::btCancelClick()
{
    // Edits are thrown away: the controls return to the saved settings.
    ControlsFromSettings();
}
