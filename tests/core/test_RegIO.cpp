/*
 * Checks TRegIO, the singleton that keeps user preferences in the native user-scope QSettings
 * store. Each test clears that store and releases the instance first, so Instance() starts from
 * defaults. CurrentUserLoad reads the keys in a fixed order (mtt, mtb, rfl, lpf, cew, cbs, dwc,
 * mof, mflt, mfla, mflh, DWT) and stops at the first value it cannot convert, leaving that field
 * and all later ones as they were. A missing cbs fails the load like a bad value, while a file
 * without mof and the keys after it still loads. CurrentUserSave writes every field but DWT, and
 * the monitor font is a binary record that MonFontToQFont and MonFontColor turn into a font and a
 * colour.
 */
#include "core/RegIO.h"

#include "support/TempDir.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QtEndian>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Opens the same store TRegIO reads; each call gives a new object, and its writes are flushed when
// it is destroyed at the end of the caller's scope.
std::unique_ptr<QSettings> Store()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("Kivaron"), QStringLiteral("Trovik3"));
}

// Every stored field as "name=value".
QStringList Fields(const TRegIO& r)
{
    // Lists the fields in the order the load reads them, with DWT last, so a test can compare the
    // whole state at once or replace only the last entry; the font record is shown as hex so it
    // compares as text.
    return {
        QStringLiteral("mtt=") + QString::number(r.FbMainShowTooltips),
        QStringLiteral("mtb=") + QString::number(r.FbMainViewToolbar),
        QStringLiteral("rfl=") + r.FsRecentFileList,
        QStringLiteral("lpf=") + QString::number(r.FbLoadPosFromFile),
        QStringLiteral("cew=") + QString::number(r.FbCmdEditorWithFKeys),
        QStringLiteral("cbs=") + QString::number(r.FbCmdBeepOnSend),
        QStringLiteral("dwc=") + QString::number(r.FbDragWithCtrl),
        QStringLiteral("mof=") + QString::fromLatin1(r.FMonFont.toHex()),
        QStringLiteral("mflt=") + QString::number(r.FbMonitorFindLoopTxt),
        QStringLiteral("mfla=") + QString::number(r.FbMonitorFindLoopAnsi),
        QStringLiteral("mflh=") + QString::number(r.FbMonitorFindLoopHex),
        QStringLiteral("DWT=") + QString::number(r.FiDataDistWaitTime),
    };
}

// A font record for Arial, 12 points, bold italic, in blue.
QByteArray ArialRecord()
{
    // Builds a record of kFontRecordSize zero bytes: the colour in the first four bytes, then at
    // offset 4 the height (-16 reads back as 12 points), the weight at 4 + 16 (700 reads as bold),
    // the italic flag at 4 + 20 and the face name as little-endian UTF-16 from 4 + 28.
    QByteArray rec(TRegIO::kFontRecordSize, '\0');
    qToLittleEndian<qint32>(clBlue, rec.data());
    qToLittleEndian<qint32>(-16, rec.data() + 4);
    qToLittleEndian<qint32>(700, rec.data() + 4 + 16);
    rec[4 + 20] = 1;
    const QString face = QStringLiteral("Arial");
    for (int i = 0; i < face.size(); ++i)
        qToLittleEndian<quint16>(face[i].unicode(), rec.data() + 4 + 28 + 2 * i);
    return rec;
}

// Returns a copy of aRecord with only the height field replaced, so every height case starts from
// the same face.
QByteArray WithHeight(QByteArray aRecord, qint32 aHeight)
{
    qToLittleEndian<qint32>(aHeight, aRecord.data() + 4);
    return aRecord;
}

class RegIOTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto s = Store();
        // Clearing the keys and also removing the file leaves nothing from an earlier test;
        // releasing the instance makes the next Instance() build a new one with defaults.
        s->clear();
        s->sync();
        QFile::remove(s->fileName());
        TRegIO::InstanceRelease();
    }
    void TearDown() override { TRegIO::InstanceRelease(); }

    // Writes the first values in load order, each one a valid number.
    static void StoreValidHead(QSettings& s)
    {
        // mtt is stored as an integer and mtb as a text; both read as false, against defaults of
        // true.
        s.setValue(QStringLiteral("mtt"), 0);
        s.setValue(QStringLiteral("mtb"), QStringLiteral("0"));
        s.setValue(QStringLiteral("rfl"), QStringLiteral("a.zpf"));
        // "$1" is read as a hexadecimal number, 1, so lpf loads as true.
        s.setValue(QStringLiteral("lpf"), QStringLiteral("$1"));
        s.setValue(QStringLiteral("cew"), 0);
    }
};

} // namespace

TEST_F(RegIOTest, NeverStoredKeepsDefaults)
{
    TRegIO& r = TRegIO::Instance();
    const QStringList defaults{
        QStringLiteral("mtt=1"), QStringLiteral("mtb=1"), QStringLiteral("rfl="), QStringLiteral("lpf=0"),
        QStringLiteral("cew=1"), QStringLiteral("cbs=1"), QStringLiteral("dwc=0"),
        QStringLiteral("mof=") + QString::fromLatin1(TRegIO::DefaultMonFont().toHex()),
        QStringLiteral("mflt=0"), QStringLiteral("mfla=0"), QStringLiteral("mflh=0"), QStringLiteral("DWT=100"),
    };
    EXPECT_EQ(Fields(r), defaults);
    // With nothing stored the load reports failure and every field keeps its default.
    EXPECT_FALSE(r.CurrentUserLoad());
    EXPECT_EQ(Fields(r), defaults);

    // The default record gives a 10-point, normal-weight, upright font in the window-text colour.
    const QFont font = TRegIO::MonFontToQFont(r.FMonFont);
    EXPECT_EQ(font.family(), QStringLiteral("Courier New"));
    EXPECT_EQ(font.pointSize(), 10);
    EXPECT_EQ(font.weight(), QFont::Normal);
    EXPECT_FALSE(font.italic());
    EXPECT_EQ(TRegIO::MonFontColor(r.FMonFont), clWindowText);
}

TEST_F(RegIOTest, SaveAndLoadRoundTrip)
{
    TRegIO& r = TRegIO::Instance();
    r.FbMainShowTooltips = false;
    r.FbMainViewToolbar = false;
    // Line breaks, blanks, quotes, commas and semicolons in the list must come back unchanged.
    r.FsRecentFileList = QStringLiteral("/a b/one.zpf\r\n@two, three.zpf;\"x\"");
    r.FbLoadPosFromFile = true;
    r.FbCmdEditorWithFKeys = false;
    r.FbCmdBeepOnSend = false;
    r.FbDragWithCtrl = true;
    r.FMonFont = ArialRecord();
    r.FbMonitorFindLoopTxt = true;
    r.FbMonitorFindLoopAnsi = false;
    r.FbMonitorFindLoopHex = true;
    r.FiDataDistWaitTime = 7;   // never stored
    const QStringList saved = Fields(r);
    ASSERT_TRUE(r.CurrentUserSave());
    EXPECT_FALSE(Store()->contains(QStringLiteral("DWT")));

    // The fresh instance starts from defaults, so what it loads must come from the store; DWT,
    // absent, keeps its default of 100.
    TRegIO::InstanceRelease();
    TRegIO& back = TRegIO::Instance();
    ASSERT_TRUE(back.CurrentUserLoad());
    QStringList expected = saved;
    expected.last() = QStringLiteral("DWT=100");
    EXPECT_EQ(Fields(back), expected);

    const QFont font = TRegIO::MonFontToQFont(back.FMonFont);
    EXPECT_EQ(font.family(), QStringLiteral("Arial"));
    EXPECT_EQ(font.pointSize(), 12);
    EXPECT_EQ(font.weight(), QFont::Bold);
    EXPECT_TRUE(font.italic());
    EXPECT_EQ(TRegIO::MonFontColor(back.FMonFont), clBlue);

    // Set by hand, the distribution period is read (as an integer text).
    Store()->setValue(QStringLiteral("DWT"), QStringLiteral("$FA"));
    // The value is read as an integer text, so "$FA" is taken as hexadecimal and gives 250.
    ASSERT_TRUE(back.CurrentUserLoad());
    EXPECT_EQ(back.FiDataDistWaitTime, 250);
}

TEST_F(RegIOTest, HandWrittenFileIsRead)
{
    QString fileName = Store()->fileName();
    QFile f(fileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Written in the INI layout the store uses here: cbs=0x0 shows a 0x prefix is accepted, and
    // mof and the keys after it are left out.
    f.write("[General]\nmtt=0\nmtb=1\nrfl=one.zpf\nlpf=1\ncew=0\ncbs=0x0\ndwc=1\nDWT=50\n");
    f.close();
    TRegIO& r = TRegIO::Instance();
    // Set before the load to show that a key the file lacks leaves its field as it was instead of
    // resetting it to the default.
    r.FbMonitorFindLoopTxt = true;
    ASSERT_TRUE(r.CurrentUserLoad());
    EXPECT_FALSE(r.FbMainShowTooltips);
    EXPECT_EQ(r.FsRecentFileList, QStringLiteral("one.zpf"));
    EXPECT_TRUE(r.FbLoadPosFromFile);
    EXPECT_FALSE(r.FbCmdBeepOnSend);
    EXPECT_TRUE(r.FbDragWithCtrl);
    EXPECT_EQ(r.FMonFont, TRegIO::DefaultMonFont());   // no "mof": unchanged
    EXPECT_TRUE(r.FbMonitorFindLoopTxt);                // no "mflt": unchanged
    EXPECT_EQ(r.FiDataDistWaitTime, 50);
}

TEST_F(RegIOTest, WrongValueStopsTheLoad)
{
    struct Case {
        const char* name;
        QVariant value;
        bool cbsRead;   // the values before the bad one are all read
    };
    // The cbs cases fail when cbs is read, so cbs keeps its default and dwc is never read; the mof
    // and mfla cases fail later, after cbs and dwc. A byte array holding the number 1 is not taken
    // as cbs, and a font record one byte too long is refused.
    const Case cases[] = {
        {"cbs", QStringLiteral("yes"), false},
        {"cbs", QVariant(), false},   // missing
        {"cbs", QStringList{QStringLiteral("1"), QStringLiteral("2")}, false},
        {"cbs", QByteArray("\x01\x00\x00\x00", 4), false},
        {"mof", QStringLiteral("Courier"), true},
        {"mof", QByteArray(TRegIO::kFontRecordSize + 1, '\0'), true},
        {"mfla", QStringLiteral("x"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Called again so each case starts from an empty store and a released instance.
        SetUp();
        {
            // The inner scope destroys this QSettings object, writing its values out before TRegIO
            // reads the store.
            auto s = Store();
            StoreValidHead(*s);
            s->setValue(QStringLiteral("cbs"), 0);
            s->setValue(QStringLiteral("dwc"), 1);
            s->setValue(QStringLiteral("mof"), ArialRecord());
            s->setValue(QStringLiteral("mflt"), 1);
            s->setValue(QStringLiteral("mfla"), 1);
            s->setValue(QStringLiteral("mflh"), 1);
            // A case without a value removes the key, which checks a missing cbs as well.
            if (c.value.isValid())
                s->setValue(QLatin1String(c.name), c.value);
            else
                s->remove(QLatin1String(c.name));
        }
        TRegIO& r = TRegIO::Instance();
        EXPECT_FALSE(r.CurrentUserLoad());
        EXPECT_FALSE(r.FbMainShowTooltips);
        EXPECT_FALSE(r.FbMainViewToolbar);
        EXPECT_EQ(r.FsRecentFileList, QStringLiteral("a.zpf"));
        EXPECT_TRUE(r.FbLoadPosFromFile);
        EXPECT_FALSE(r.FbCmdEditorWithFKeys);
        // cbs is stored as 0 against a default of true, so it is false only if the load got past
        // it; dwc is stored as 1 against a default of false.
        EXPECT_EQ(r.FbCmdBeepOnSend, !c.cbsRead);   // stored 0, default true
        EXPECT_EQ(r.FbDragWithCtrl, c.cbsRead);
        // Only the mfla case gets as far as reading the font record; in the mof cases the field
        // keeps the default record.
        EXPECT_EQ(r.FMonFont == ArialRecord(), QLatin1String(c.name) == QLatin1String("mfla"));
        EXPECT_FALSE(r.FbMonitorFindLoopAnsi);
        EXPECT_FALSE(r.FbMonitorFindLoopHex);
        TRegIO::InstanceRelease();
    }
}

TEST_F(RegIOTest, ShortFontRecordLeavesTheFont)
{
    {
        auto s = Store();
        StoreValidHead(*s);
        s->setValue(QStringLiteral("cbs"), 1);
        s->setValue(QStringLiteral("dwc"), 0);
        // A record shorter than kFontRecordSize does not fail the load, unlike an over-long one,
        // but the font is left as it was.
        s->setValue(QStringLiteral("mof"), QByteArray(4, '\0'));
    }
    TRegIO& r = TRegIO::Instance();
    ASSERT_TRUE(r.CurrentUserLoad());
    EXPECT_EQ(r.FMonFont, TRegIO::DefaultMonFont());
}

TEST_F(RegIOTest, UnwritableStoreReportsFailure)
{
    TTempDir dir;
    // The config folder would have to live below a regular file: even root cannot write there.
    const QString blocker = dir.Write(QStringLiteral("blocker"), "x");
    // <path>/Kivaron/Trovik3.conf
    const QString oldPath = QFileInfo(QFileInfo(Store()->fileName()).path()).path();
    // The store is redirected below a regular file for the save only, and the path is put back
    // right after it so later checks and tests use the usual location.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, blocker + QStringLiteral("/config"));
    TRegIO& r = TRegIO::Instance();
    const bool saved = r.CurrentUserSave();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, oldPath);
    EXPECT_FALSE(saved);
    // The failed save leaves its message in FsLastError.
    EXPECT_EQ(r.FsLastError, QStringLiteral("No permission to write in the user registry file!"));
    // Under the restored path the store was cleared in SetUp, so the load fails as it does with
    // nothing stored.
    EXPECT_FALSE(r.CurrentUserLoad());
}

TEST_F(RegIOTest, SerialDeviceOption)
{
    // The device for a port number comes from the SerialDevices group, under COM followed by the
    // number; a port without an entry gives an empty string.
    Store()->setValue(QStringLiteral("SerialDevices/COM3"), QStringLiteral("/dev/ttyUSB7"));
    EXPECT_EQ(SerialDeviceFor(3), QStringLiteral("/dev/ttyUSB7"));
    EXPECT_EQ(SerialDeviceFor(4), QString());
}

TEST(RegIOFont, HeightsBeyondAnyFontGiveTheDefaultFont)
{
    struct Case {
        qint32 height;
        const char* family;
        int pointSize;
    };
    // The sign of the height does not matter, and the point size is three quarters of it, with a
    // one-unit height still giving 1 point; 2184 gives 1638, the largest accepted. From 2185 on,
    // and for both int32 extremes, the result is the default font.
    const Case cases[] = {
        {-16, "Arial", 12},
        {16, "Arial", 12},
        {-1, "Arial", 1},
        {-2184, "Arial", 1638},
        {2184, "Arial", 1638},
        {-2185, "Courier New", 10},
        {1000000, "Courier New", 10},
        {INT32_MAX, "Courier New", 10},
        {INT32_MIN, "Courier New", 10},
    };
    for (const Case& c : cases) {
        const QFont font = TRegIO::MonFontToQFont(WithHeight(ArialRecord(), c.height));
        EXPECT_EQ(font.family(), QString::fromLatin1(c.family)) << c.height;
        EXPECT_EQ(font.pointSize(), c.pointSize) << c.height;
    }
}
