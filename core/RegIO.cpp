/*
 * Keeps the user's own options in a native-format QSettings store of user scope, apart from any
 * project file. CurrentUserLoad and CurrentUserSave each open a fresh store through OpenStore and
 * move the fields of the TRegIO singleton to and from named values. The readers in the anonymous
 * namespace throw EWrongValue, which CurrentUserLoad turns into a false result. The monitor font
 * travels as one byte block, a colour followed by a LOGFONTW, which the static helpers build,
 * check and turn into a QFont and a colour. SerialDeviceFor reads one more value from the same
 * store.
 */
#include "core/RegIO.h"

#include "core/PixelSizes.h"
#include "core/Singleton.h"
#include "core/TextRules.h"

#include <QFileInfo>
#include <QSettings>
#include <QtEndian>
#include <memory>

namespace {

// Every call opens a new store object, so a load, a save and SerialDeviceFor share nothing but
// what the store itself keeps.
std::unique_ptr<QSettings> OpenStore()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("Kivaron"), QStringLiteral("Trovik3"));
}

// A stored value that is missing or not of the kind asked for: ends the load.
struct EWrongValue {};

// Takes any of the four integer kinds directly, or a text only when TryStrToInt accepts it. A
// missing value has no type and so throws, like a float, a list or a byte block. For example, a
// stored text "1" gives 1, while "yes" throws.
int ReadInteger(const QSettings& aStore, const QString& aName)
{
    const QVariant v = aStore.value(aName);
    int result = 0;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return v.toInt();
    case QMetaType::QString:
        if (TryStrToInt(v.toString(), result))
            return result;
        break;
    default:
        break;
    }
    throw EWrongValue();
}

// Any nonzero integer is true, so the 0 or 1 written by CurrentUserSave reads back as written; it
// throws in the same cases as ReadInteger.
bool ReadBool(const QSettings& aStore, const QString& aName)
{
    return ReadInteger(aStore, aName) != 0;
}

// A missing text is an empty one; a list or byte block is of the wrong kind.
QString ReadString(const QSettings& aStore, const QString& aName)
{
    const QVariant v = aStore.value(aName);
    if (!v.isValid())
        return QString();
    switch (v.typeId()) {
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return v.toString();
    default:
        throw EWrongValue();
    }
}

// The font record: colour, then LOGFONTW.
constexpr int kColorSize = 4;
// The LOGFONTW members sit after the 4 colour bytes, at their usual byte positions in that
// structure: height at 0, weight at 16, the one-byte flags at 20 to 23 and the face name at 28.
constexpr int kLfHeight = kColorSize + 0;
constexpr int kLfWeight = kColorSize + 16;
constexpr int kLfItalic = kColorSize + 20;
constexpr int kLfUnderline = kColorSize + 21;
constexpr int kLfStrikeOut = kColorSize + 22;
constexpr int kLfCharSet = kColorSize + 23;
constexpr int kLfFaceName = kColorSize + 28;
// The face name holds 32 UTF-16 units, 64 bytes, which ends the record at 4 + 28 + 64 = 96 bytes.
constexpr int kLfFaceNameChars = 32;
// 1638 points, the largest size the font dialog takes, in pixels at 96 per inch.
constexpr int kMaxFontHeight = 1638 * 96 / 72;

// Reads 4 little-endian bytes at aOffset. Nothing here checks bounds, so the caller must keep
// aOffset + 4 within the record.
qint32 GetInt32(const QByteArray& aRecord, int aOffset)
{
    return qFromLittleEndian<qint32>(aRecord.constData() + aOffset);
}

// Writes 4 little-endian bytes at aOffset, under the same bounds rule as GetInt32.
void PutInt32(QByteArray& aRecord, int aOffset, qint32 aValue)
{
    qToLittleEndian<qint32>(aValue, aRecord.data() + aOffset);
}

} // namespace

TRegIO& TRegIO::Instance()
{
    return TSingleton<TRegIO>::Instance();
}

void TRegIO::InstanceRelease()
{
    TSingleton<TRegIO>::Release();
}

bool TRegIO::CurrentUserLoad()
{
    const std::unique_ptr<QSettings> store = OpenStore();
    // Without a readable store or its file, nothing has been stored yet and every field keeps its
    // current value.
    if (store->status() != QSettings::NoError || !QFileInfo::exists(store->fileName()))
        return false;
    try {
        // The reads run in this order and stop at the first EWrongValue; fields assigned before it
        // keep their new values, and those after it keep their old ones.
        FbMainShowTooltips = ReadBool(*store, QStringLiteral("mtt"));
        FbMainViewToolbar = ReadBool(*store, QStringLiteral("mtb"));
        FsRecentFileList = ReadString(*store, QStringLiteral("rfl"));
        FbLoadPosFromFile = ReadBool(*store, QStringLiteral("lpf"));
        FbCmdEditorWithFKeys = ReadBool(*store, QStringLiteral("cew"));
        FbCmdBeepOnSend = ReadBool(*store, QStringLiteral("cbs"));
        FbDragWithCtrl = ReadBool(*store, QStringLiteral("dwc"));
        // A font record replaces FMonFont only when it has exactly kFontRecordSize bytes.
        ReadFont(*store, QStringLiteral("mof"));
        // The three find wrap-around flags are read as a set: once "mflt" is present, a missing
        // "mfla" or "mflh" throws and the load returns false.
        if (store->contains(QStringLiteral("mflt"))) {
            FbMonitorFindLoopTxt = ReadBool(*store, QStringLiteral("mflt"));
            FbMonitorFindLoopAnsi = ReadBool(*store, QStringLiteral("mfla"));
            FbMonitorFindLoopHex = ReadBool(*store, QStringLiteral("mflh"));
        }
        // "DWT" is only read here and CurrentUserSave never writes it, so it keeps its default of
        // 100 unless the store already holds it.
        if (store->contains(QStringLiteral("DWT")))
            FiDataDistWaitTime = ReadInteger(*store, QStringLiteral("DWT"));
    } catch (const EWrongValue&) {
        return false;
    }
    return true;
}

bool TRegIO::CurrentUserSave()
{
    const std::unique_ptr<QSettings> store = OpenStore();
    const QString noPermission = QStringLiteral("No permission to write in the user registry file!");
    // This is checked before any setValue, so a store that cannot be written gets no value at all.
    if (!store->isWritable()) {
        FsLastError = noPermission;
        return false;
    }
    // Booleans go out as the integers 0 or 1, the kind ReadBool expects back.
    store->setValue(QStringLiteral("mtt"), int(FbMainShowTooltips));
    store->setValue(QStringLiteral("mtb"), int(FbMainViewToolbar));
    store->setValue(QStringLiteral("rfl"), FsRecentFileList);
    store->setValue(QStringLiteral("lpf"), int(FbLoadPosFromFile));
    store->setValue(QStringLiteral("cew"), int(FbCmdEditorWithFKeys));
    store->setValue(QStringLiteral("cbs"), int(FbCmdBeepOnSend));
    store->setValue(QStringLiteral("dwc"), int(FbDragWithCtrl));
    WriteFont(*store, QStringLiteral("mof"));
    store->setValue(QStringLiteral("mflt"), int(FbMonitorFindLoopTxt));
    store->setValue(QStringLiteral("mfla"), int(FbMonitorFindLoopAnsi));
    store->setValue(QStringLiteral("mflh"), int(FbMonitorFindLoopHex));
    // sync writes the values out now. A failure shows only in the status afterwards and is
    // reported with the same message as a store that cannot be written.
    store->sync();
    if (store->status() != QSettings::NoError) {
        FsLastError = noPermission;
        return false;
    }
    return true;
}

// Only a whole record replaces the font; a missing value or a short one
// (4 zero bytes: no font) leaves it as it is.
void TRegIO::ReadFont(const QSettings& aStore, const QString& aName)
{
    const QVariant v = aStore.value(aName);
    if (!v.isValid())
        return;
    if (v.typeId() != QMetaType::QByteArray)
        throw EWrongValue();
    const QByteArray record = v.toByteArray();
    if (record.size() > kFontRecordSize)
        throw EWrongValue();
    if (record.size() == kFontRecordSize)
        FMonFont = record;
}

void TRegIO::WriteFont(QSettings& aStore, const QString& aName) const
{
    // A record of any other size goes out as 4 zero bytes, which ReadFont later sees as short and
    // ignores, so the current font stays.
    aStore.setValue(aName, FMonFont.size() == kFontRecordSize ? FMonFont : QByteArray(kColorSize, '\0'));
}

QByteArray TRegIO::DefaultMonFont()
{
    // The record starts all zero, so every LOGFONTW member not set below is 0, and the face name
    // ends at the zero units after its last character.
    QByteArray record(kFontRecordSize, '\0');
    PutInt32(record, 0, clWindowText);
    // The height for 10 points at 96 pixels per inch is 10 * 96 / 72, about 13, stored negative to
    // ask for the character height.
    PutInt32(record, kLfHeight, -MulDiv(10, 96, 72));
    PutInt32(record, kLfWeight, 400);
    record[kLfCharSet] = 1;   // DEFAULT_CHARSET
    const QString face = QStringLiteral("Courier New");
    for (int i = 0; i < face.size(); ++i)
        qToLittleEndian<quint16>(face[i].unicode(), record.data() + kLfFaceName + 2 * i);
    return record;
}

QFont TRegIO::MonFontToQFont(const QByteArray& aRecord)
{
    // The default record has the right size, so this call recurses only once.
    if (aRecord.size() != kFontRecordSize)
        return MonFontToQFont(DefaultMonFont());
    QString face;
    // Reads up to 32 units and stops at the first zero, so a name that fills all 32 units is taken
    // without a terminator.
    for (int i = 0; i < kLfFaceNameChars; ++i) {
        const quint16 c = qFromLittleEndian<quint16>(aRecord.constData() + kLfFaceName + 2 * i);
        if (c == 0)
            break;
        face.append(QChar(c));
    }
    // The height is in pixels at 96 pixels per inch, negative for the
    // character height, positive for the cell height; either way near enough.
    // A height beyond any font that can be chosen is a broken record.
    const qint64 height = qAbs(qint64(GetInt32(aRecord, kLfHeight)));
    // kMaxFontHeight is 1638 * 96 / 72 = 2184 pixels, and any larger height falls back to the
    // default font. Widening to qint64 keeps qAbs of the smallest int from overflowing.
    if (height > kMaxFontHeight)
        return MonFontToQFont(DefaultMonFont());
    QFont font(face);
    // A height of 0 leaves the QFont's own size. For example, a height of -13 gives 13, and 13 *
    // 72 / 96 = 9.75, which MulDiv brings to a whole point count that is never below 1.
    if (height > 0)
        font.setPointSize(qMax(1, MulDiv(int(height), 72, 96)));
    const int weight = GetInt32(aRecord, kLfWeight);
    // A weight of 0 leaves the QFont default. Any other value is clamped to 1..1000, the range
    // QFont::Weight takes in Qt 6, where 400 is normal and 700 bold, as in LOGFONTW.
    if (weight > 0)
        font.setWeight(QFont::Weight(qBound(1, weight, 1000)));
    font.setItalic(aRecord[kLfItalic] != 0);
    font.setUnderline(aRecord[kLfUnderline] != 0);
    font.setStrikeOut(aRecord[kLfStrikeOut] != 0);
    return font;
}

TColor TRegIO::MonFontColor(const QByteArray& aRecord)
{
    // The colour is the first 4 bytes, little endian; a record too short even for that gives
    // clWindowText.
    return aRecord.size() >= kColorSize ? GetInt32(aRecord, 0) : clWindowText;
}

QString SerialDeviceFor(int aComNumber)
{
    const std::unique_ptr<QSettings> store = OpenStore();
    const QVariant v = store->value(QStringLiteral("SerialDevices/COM") + QString::number(aComNumber));
    // Only a text value counts; a missing value or one of any other kind gives an empty string.
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}
