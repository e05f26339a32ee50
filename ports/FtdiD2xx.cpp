/*
 * Wraps the driver library in calls that answer results instead of raising: each failing status
 * goes through Check, which keeps it in LastError and answers false. The device list copies the
 * library's node table once per Load and answers its queries from that copy, throwing only for an
 * index outside it. Devices are found by a location id parsed from hexadecimal text, or by a
 * substring of the serial number or description. The open device holds one handle, set by OpenBy
 * and cleared when it fails; the other calls pass that handle to the library as it stands.
 */
#include "ports/FtdiD2xx.h"

#include "core/Exceptions.h"
#include "core/Format.h"

#include <cstring>

bool TFtdiD2xxBase::Check(D2xx::TStatus aStatus)
{
    if (aStatus == D2xx::cOk)
        return true;
    FiLastError = int(aStatus);
    return false;
}

QString TFtdiD2xxBase::UsbPortId(quint32 dwPortId)
{
    // Padded to at least four lowercase digits but never cut: 0x1A2 gives "01a2", 0x12345 gives
    // "12345".
    return QStringLiteral("%1").arg(dwPortId, 4, 16, QLatin1Char('0'));
}

quint32 TFtdiD2xxBase::UsbPortId(const QString& sPortId)
{
    bool bOk = false;
    const QString s = sPortId.trimmed();
    const qulonglong v = s.toULongLong(&bOk, 16);
    // A sign is refused even where the conversion would take it, and values above 32 bits are
    // refused, so " 01a2 " gives 0x1A2 but "-1" gives 0xFFFFFFFF.
    if (!bOk || s.isEmpty() || s.startsWith(QLatin1Char('+')) || s.startsWith(QLatin1Char('-')) || v > 0xFFFFFFFFull)
        return 0xFFFFFFFF;
    return quint32(v);
}

int TFtdiD2xxDeviceList::Load()
{
    // Cleared first, so a failed load leaves an empty list rather than the previous snapshot.
    fList.clear();
    LoadD2xxLibrary();
    uint32_t count = 0;
    if (!Check(Calls().CreateDeviceInfoList(count)))
        return -1;
    if (count > 0) {
        std::vector<D2xx::TNode> nodes(count);
        // Zeroed so that text fields the library does not fill read as empty; strnlen below still
        // stops at the field's end when no terminator was written.
        memset(nodes.data(), 0, nodes.size() * sizeof(D2xx::TNode));
        uint32_t n = count;
        // Here the count succeeded but the table did not: the answer is 0 with the list empty and
        // the status in LastError, unlike the -1 of a failed count.
        if (!Check(Calls().GetDeviceInfoList(nodes.data(), n)))
            return 0;
        // n comes back as the number of nodes filled; taking the minimum means a larger answer
        // never exceeds the space that was allocated.
        nodes.resize(std::min(n, count));
        fList = std::move(nodes);
    }
    return Count();
}

const D2xx::TNode& TFtdiD2xxDeviceList::Node(int i) const
{
    if (i < 0 || i >= Count())
        throw Exception(Format(QStringLiteral("Invalid list index %d (%d)!"), {i, Count()}));
    return fList[size_t(i)];
}

QByteArray TFtdiD2xxDeviceList::SerialNumber(int i) const
{
    const D2xx::TNode& n = Node(i);
    return QByteArray(n.SerialNumber, int(strnlen(n.SerialNumber, sizeof n.SerialNumber)));
}

QByteArray TFtdiD2xxDeviceList::Description(int i) const
{
    const D2xx::TNode& n = Node(i);
    return QByteArray(n.Description, int(strnlen(n.Description, sizeof n.Description)));
}

QString TFtdiD2xxDeviceList::TypeName(quint32 aType)
{
    static const char* const names[] = {"232BM", "232AM", "100AX", "Unknown", "2232C", "232R", "2232H", "4232H"};
    if (aType < std::size(names))
        return QString::fromLatin1(names[aType]);
    return Format(QStringLiteral("Undefined 0x%x"), {int(aType)});
}

QString TFtdiD2xxDeviceList::DeviceTypeName(int i) const
{
    return TypeName(DeviceType(i));
}

int TFtdiD2xxDeviceList::Find(const QString& aLocationId) const
{
    // Text that is not a hexadecimal id becomes 0xFFFFFFFF and is compared with the nodes like any
    // other value.
    const quint32 loc = UsbPortId(aLocationId);
    for (int i = 0; i < Count(); ++i)
        if (fList[size_t(i)].LocId == loc)
            return i;
    return -1;
}

int TFtdiD2xxDeviceList::Find(EDeviceInfoNoteField aField, const QByteArray& sText) const
{
    if (aField != eiSerialNr && aField != eiDescription)
        throw Exception(Format(QStringLiteral("Unknown device info note field: %d!"), {int(aField)}));
    // Checked because every text contains the empty text, which would otherwise match the first
    // device.
    if (sText.isEmpty())
        return -1;
    for (int i = 0; i < Count(); ++i)
        if ((aField == eiSerialNr ? SerialNumber(i) : Description(i)).contains(sText))
            return i;
    return -1;
}

quint32 TFtdiD2xxDeviceList::GetLocIdFor(EDeviceInfoNoteField aField, const QByteArray& sText) const
{
    const int i = Find(aField, sText);
    // Answers 0xFFFFFFFF when nothing matches, the same value that UsbPortId uses for no id.
    return i < 0 ? 0xFFFFFFFF : LocId(i);
}

QByteArray TFtdiD2xxDeviceList::GetFullTextFor(EDeviceInfoNoteField aField, const QByteArray& aText) const
{
    const int i = Find(aField, aText);
    if (i < 0)
        return QByteArray();
    return aField == eiSerialNr ? SerialNumber(i) : Description(i);
}

TFtdiD2xx::TFtdiD2xx()
{
    if (!D2xxLibraryLoaded())
        LoadD2xxLibrary();
}

bool TFtdiD2xx::OpenBy(const QByteArray& aDeviceId, quint32 aFlag)
{
    D2xx::THandle h = nullptr;
    D2xx::TStatus status;
    if (aFlag == D2xx::cOpenByLocation) {
        // The location id travels as the pointer argument itself; text that does not parse fails
        // here without asking the library, so LastError is left unchanged.
        const quint32 loc = UsbPortId(QString::fromLatin1(aDeviceId));
        if (loc == 0xFFFFFFFF) {
            fhDevice = nullptr;
            return false;
        }
        status = Calls().OpenEx(reinterpret_cast<void*>(uintptr_t(loc)), aFlag, h);
    } else {
        // Copied so that data() is a writable buffer; a QByteArray keeps a terminating zero after
        // its bytes.
        QByteArray id = aDeviceId;  // zero-terminated
        status = Calls().OpenEx(id.data(), aFlag, h);
    }
    // The handle is kept only on success, so IsOpen reports false after any failed attempt.
    fhDevice = Check(status) ? h : nullptr;
    return fhDevice != nullptr;
}

bool TFtdiD2xx::Reset()
{
    return IsOpen() && Check(Calls().ResetDevice(fhDevice));
}

bool TFtdiD2xx::GetDeviceInfo(quint32& dwDeviceType, quint16& wPID, quint16& wVID, QByteArray& sSerialnumber,
                              QByteArray& sDescription)
{
    uint32_t type = 0, id = 0;
    std::string serial, desc;
    if (!Check(Calls().GetDeviceInfo(fhDevice, type, id, serial, desc)))
        return false;
    dwDeviceType = type;
    // The combined id holds the vendor id in its upper half: 0x12345678 gives VID 0x1234 and PID
    // 0x5678.
    wVID = quint16(id >> 16);
    wPID = quint16(id & 0xFFFF);
    sSerialnumber = QByteArray::fromStdString(serial);
    sDescription = QByteArray::fromStdString(desc);
    return true;
}

int TFtdiD2xx::Read(QByteArray& aRxData)
{
    uint32_t waiting = 0;
    if (!Check(Calls().GetQueueStatus(fhDevice, waiting)))
        return -1;
    // Nothing is read when the queue is empty, and aRxData keeps its old contents.
    if (waiting == 0)
        return 0;
    QByteArray data(qsizetype(waiting), Qt::Uninitialized);
    uint32_t done = 0;
    const bool bOk = Check(Calls().Read(fhDevice, data.data(), waiting, done));
    // With no bytes read the answer tells success from failure; once some bytes arrived they are
    // returned even when the library reported an error.
    if (done == 0)
        return bOk ? 0 : -2;
    data.truncate(done);
    aRxData = std::move(data);
    return int(done);
}

bool TFtdiD2xx::Write(const QByteArray& aTxData)
{
    uint32_t done = 0;
    // A partial write counts as a failure even though the library accepted the call.
    return Check(Calls().Write(fhDevice, aTxData.constData(), uint32_t(aTxData.size()), done)) &&
           done == uint32_t(aTxData.size());
}

bool TFtdiD2xx::GetBitMode(quint8& byMode)
{
    uint8_t mode = 0;
    if (!Check(Calls().GetBitMode(fhDevice, mode)))
        return false;
    // byMode is only written when the library answered.
    byMode = mode;
    return true;
}

bool TFtdiD2xx::SetBitMode(quint8 byMask, quint8 byMode)
{
    return Check(Calls().SetBitMode(fhDevice, byMask, byMode));
}
