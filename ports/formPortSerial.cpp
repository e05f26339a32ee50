/*
 * The serial port dialog: a port number edit with the device path beside it, and lists for the
 * line settings. LoadSettings fills the controls from the project keys, and ApplySettings checks
 * them into the transport's TSerialSettings. OK writes the controls back to the keys, applies
 * them, refreshes the status bar and opens the port. Cancel restores the controls from the
 * transport's settings, so it returns to the last values that were applied, not to the stored
 * keys.
 */
#include "ports/formPortSerial.h"

#include "core/Format.h"
#include "core/Guarded.h"
#include "core/MsgExceptions.h"
#include "core/Settings.h"
#include "core/TextRules.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace {

// The port numbers the dialog accepts.
constexpr int cFirstPort = 1;
constexpr int cLastPort = 255;

// Appends a row after the last one. The list spans columns 1 and 2, beneath the port edit and the
// device label.
QComboBox* AddList(QGridLayout* aGrid, QWidget* aParent, const QString& aLabel, const char* aName,
                   const QStringList& aItems, int aDefault)
{
    const int row = aGrid->rowCount();
    auto* combo = new QComboBox(aParent);
    combo->setObjectName(QLatin1String(aName));
    combo->addItems(aItems);
    combo->setCurrentIndex(aDefault);
    auto* label = new QLabel(aLabel, aParent);
    label->setBuddy(combo);
    aGrid->addWidget(label, row, 0);
    aGrid->addWidget(combo, row, 1, 1, 2);
    return combo;
}

// For example, "Even" gives "E". With no selection, currentText is empty and so is the result.
QString FirstLetter(const QComboBox* aList)
{
    return aList->currentText().left(1);
}

// The list's index, or EMsg aId with the index when it lies outside 0..aLast.
int CheckedIndex(const QComboBox* aList, int aLast, quint32 aId)
{
    const int index = aList->currentIndex();
    if (index < 0 || index > aLast)
        throw EMsg(aId, index);
    return index;
}

} // namespace

// ApplySettings runs right after CreateControls, so the transport holds the defaults (port 1)
// before any settings are loaded.
TfrmPortSerial::TfrmPortSerial(QWidget* aOwner, std::unique_ptr<ISerialDevice> aDevice)
    : TfrmPort(aOwner, std::make_unique<TSerialTransport>(std::move(aDevice)))
{
    setObjectName(QStringLiteral("frmPortSerial"));
    setWindowTitle(QStringLiteral("Serial Port Setting"));
    CreateControls();
    ApplySettings();
}

void TfrmPortSerial::Register()
{
    SetPortFormFactory(epkSerial, [](QWidget* aOwner) -> TfrmPort* { return new TfrmPortSerial(aOwner); });
}

void TfrmPortSerial::CreateControls()
{
    QWidget* panel = ClientArea();
    auto* grid = new QGridLayout(panel);

    tbPortNr = new QLineEdit(QStringLiteral("1"), panel);
    tbPortNr->setObjectName(QStringLiteral("tbPortNr"));
    tbPortNr->setAlignment(Qt::AlignRight);
    tbPortNr->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), tbPortNr));
    tbPortNr->setToolTip(QStringLiteral("Serial port numbers are valid  in range 1..255"));
    auto* portLabel = new QLabel(QStringLiteral("Port Number:"), panel);
    portLabel->setBuddy(tbPortNr);
    lbDevice = new QLabel(panel);
    lbDevice->setObjectName(QStringLiteral("lbDevice"));
    // As wide as the longest default node, whether a device shows or not,
    // so that the dialog keeps its width while the number is typed.
    int width = 0;
    for (const int port : {32, 64, 96})
        width = qMax(width, lbDevice->fontMetrics().horizontalAdvance(DefaultSerialDevicePath(port)));
    lbDevice->setFixedWidth(width);
    grid->addWidget(portLabel, 0, 0);
    grid->addWidget(tbPortNr, 0, 1);
    grid->addWidget(lbDevice, 0, 2);
    // Each edit of the number refreshes the device label.
    connect(tbPortNr, &QLineEdit::textChanged, this, [this] { guarded([this] { ShowDevice(); }); });

    QStringList rates;
    for (const int rate : TSerial::Baudrates())
        rates.append(QString::number(rate));
    // The item order of these lists must follow the enum order, because ApplySettings casts each
    // index straight to eDataBits, eParity, eStopBits or eFlowControl, and btCancelClick casts
    // back. For example, "8" at index 1 stands for d8bit.
    cboBitPerSec = AddList(grid, panel, QStringLiteral("Bitrate (bps):"), "cboBitPerSec", rates, 6);
    cboDataBits = AddList(grid, panel, QStringLiteral("Data Bits:"), "cboDataBits", {"7", "8"}, 1);
    cboParity = AddList(grid, panel, QStringLiteral("Parity:"), "cboParity",
                        {"None", "Odd", "Even", "Mark", "Space"}, 0);
    cboStopBit = AddList(grid, panel, QStringLiteral("Stop Bit:"), "cboStopBit", {"1", "2"}, 0);
    cboPolarity = AddList(grid, panel, QStringLiteral("Bit Polarity:"), "cboPolarity", {"Default", "Inverted"}, 0);
    cboDirection = AddList(grid, panel, QStringLiteral("Bit Direction:"), "cboDirection", {"Default", "Inverted"}, 0);
    cboFlowMode = AddList(grid, panel, QStringLiteral("Protocol:"), "cboFlowMode",
                          {"None", "HDX RTS/CTS", "FDX RTR/CTS", "DTR/DSR", "Xon/Xoff"}, 0);
    // Fills the label for the initial "1" once the width is fixed.
    ShowDevice();
}

void TfrmPortSerial::ShowDevice()
{
    int port = 0;
    // Empty, non-numeric or out-of-range text such as "0" or "256" clears the label and tooltip
    // instead of raising.
    const bool valid = TryStrToInt(tbPortNr->text(), port) && port >= cFirstPort && port <= cLastPort;
    const QString path = valid ? TSerial::DevicePath(port) : QString();
    // A longer node of the user's own is shortened in the middle.
    lbDevice->setText(lbDevice->fontMetrics().elidedText(path, Qt::ElideMiddle, lbDevice->width()));
    lbDevice->setToolTip(path);
}

int TfrmPortSerial::GetPortNumber()
{
    const QString text = tbPortNr->text();
    int port = 0;
    // Non-numeric text is replaced by the transport's current port before raising, so the edit
    // keeps a usable value. An out-of-range number such as 300 keeps its text.
    if (!TryStrToInt(text, port)) {
        tbPortNr->setText(QString::number(Transport().Settings().Port));
        throw EMsg(QStringLiteral("Invalid port number \"%s\"!"), {MsgValue(text)}, 0xA1010A, 0);
    }
    if (port < cFirstPort || port > cLastPort)
        throw EMsg(QStringLiteral("Port number \"%d\" out of range (1..255)!"), {port}, 0xA10114, 0);
    return port;
}

void TfrmPortSerial::ApplySettings()
{
    // Fields are written in order, so a failure part-way leaves the earlier ones changed. A bad
    // port number raises first and changes nothing.
    TSerialSettings& settings = Transport().Settings();
    settings.Port = GetPortNumber();
    settings.Baudrate = StrToInt(cboBitPerSec->currentText());
    // No selection (-1) raises here, as does an index beyond the enum's last value.
    settings.DataBits = eDataBits(CheckedIndex(cboDataBits, d8bit, 0xA10214));
    settings.Parity = eParity(CheckedIndex(cboParity, paSpace, 0xA10215));
    settings.StopBits = eStopBits(CheckedIndex(cboStopBit, st2bit, 0xA10216));
    settings.FlowMode = eFlowControl(CheckedIndex(cboFlowMode, fcXON_XOF, 0xA10217));
    // No selection (-1) counts as "Inverted".
    fiPolarity = cboPolarity->currentIndex();
    fiDirection = cboDirection->currentIndex();
    // The raw indices are kept in fiPolarity and fiDirection because the settings hold only
    // booleans, and Cancel needs the index back.
    settings.Polarity = fiPolarity != 0;
    settings.Direction = fiDirection != 0;
}

void TfrmPortSerial::UpdateStatusBar(const QString&)
{
    // aText is ignored. For port 3 with 9600, "8", "None", "1", "Default", "Default" and "None",
    // this gives "COM3 9600,8N1,DDN". An invalid port number raises before anything is shown.
    const QString text = Format(QStringLiteral("COM%d %s,%s%s%s,%s%s%s"),
                                {GetPortNumber(), cboBitPerSec->currentText(), cboDataBits->currentText(),
                                 FirstLetter(cboParity), cboStopBit->currentText(), FirstLetter(cboPolarity),
                                 FirstLetter(cboDirection), FirstLetter(cboFlowMode)});
    // The refused-bytes note is appended after upper-casing, so it keeps its own case.
    TfrmPort::UpdateStatusBar(text.toUpper()
                              + ByteCountNote(Transport().RefusedBytes(), QLatin1StringView("refused, send queue full")));
}

void TfrmPortSerial::LoadSettings()
{
    TSetting& settings = TSetting::Instance();
    // Stored numbers below 1 are raised to 1. Numbers above 255 are not clamped here, so
    // ApplySettings then raises through GetPortNumber.
    if (settings.ComPort() < cFirstPort)
        settings.SetComPort(cFirstPort);
    tbPortNr->setText(QString::number(settings.ComPort()));
    // The keys hold list indices, not rates.
    cboBitPerSec->setCurrentIndex(settings.ComBaudrate());
    cboDataBits->setCurrentIndex(settings.ComDataBits());
    cboParity->setCurrentIndex(settings.ComParity());
    cboStopBit->setCurrentIndex(settings.ComStopBits());
    cboPolarity->setCurrentIndex(settings.ComPolarity());
    cboDirection->setCurrentIndex(settings.ComDirection());
    cboFlowMode->setCurrentIndex(settings.ComFlowMode());
    // Applies the loaded controls to the transport before the base part of loading runs.
    ApplySettings();
    TfrmPort::LoadSettings();
}

void TfrmPortSerial::Send(const QByteArray& aStream)
{
    // Any status other than psOpen leads to an open attempt before sending.
    if (Status() != psOpen)
        OpenAndConnect(true);
    TfrmPort::Send(aStream);
}

void TfrmPortSerial::btOkClick()
{
    // OK closes the dialog even when taking the settings failed.
    guarded([this] {
        TSetting& settings = TSetting::Instance();
        // The port number is checked first, so an invalid number raises before any key is written.
        settings.SetComPort(GetPortNumber());
        settings.SetComBaudrate(cboBitPerSec->currentIndex());
        settings.SetComDataBits(cboDataBits->currentIndex());
        settings.SetComParity(cboParity->currentIndex());
        settings.SetComStopBits(cboStopBit->currentIndex());
        settings.SetComPolarity(cboPolarity->currentIndex());
        settings.SetComDirection(cboDirection->currentIndex());
        settings.SetComFlowMode(cboFlowMode->currentIndex());
        ApplySettings();
        UpdateStatusBar(QString());
        OpenAndConnect(true);
    });
    accept();
}

void TfrmPortSerial::btCancelClick()
{
    const TSerialSettings& settings = Transport().Settings();
    tbPortNr->setText(QString::number(settings.Port));
    // A rate that is missing from the list makes findText return -1, which leaves no selection.
    cboBitPerSec->setCurrentIndex(cboBitPerSec->findText(QString::number(settings.Baudrate)));
    cboDataBits->setCurrentIndex(int(settings.DataBits));
    cboParity->setCurrentIndex(int(settings.Parity));
    cboStopBit->setCurrentIndex(int(settings.StopBits));
    cboFlowMode->setCurrentIndex(int(settings.FlowMode));
    cboPolarity->setCurrentIndex(fiPolarity);
    cboDirection->setCurrentIndex(fiDirection);
}

void TfrmPortSerial::showEvent(QShowEvent* aEvent)
{
    // A failing open does not keep the dialog from showing.
    guarded([this] { OpenAndConnect(false); });
    TfrmPort::showEvent(aEvent);
}
