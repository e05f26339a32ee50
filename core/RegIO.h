#pragma once
// The user's own options (not the project's): tooltips, tool bar, recent
// files, window positions, commander behaviour, find wrap-around, monitor
// font and the distribution period. Kept in the user's settings store
// (organisation "Kivaron", application "Trovik3").
#include "core/ColorUtils.h"

#include <QByteArray>
#include <QFont>
#include <QString>

class QSettings;

class TRegIO {
public:
    // The one object, created with the defaults on the first call.
    static TRegIO& Instance();
    // Frees the object; the next Instance() starts with the defaults again.
    static void InstanceRelease();

    // Reads the stored options. False when nothing was ever stored (every
    // field keeps its value) or when a value is missing or not of its kind
    // (not an integer text; for "mof" not a byte block): the reading stops
    // there, the fields read so far keep their new values.
    bool CurrentUserLoad();
    // Writes the options (all but "DWT"). False with FsLastError set when
    // the store cannot be written.
    bool CurrentUserSave();

    QString FsLastError;
    bool FbMainShowTooltips = true;
    bool FbMainViewToolbar = true;
    QString FsRecentFileList;
    bool FbLoadPosFromFile = false;
    bool FbCmdEditorWithFKeys = true;
    bool FbCmdBeepOnSend = true;
    bool FbDragWithCtrl = false;
    // The monitor font as stored: the colour (4 bytes, little endian) and a
    // Windows LOGFONTW (92 bytes), kept byte for byte. See MonFontToQFont.
    QByteArray FMonFont = DefaultMonFont();
    bool FbMonitorFindLoopTxt = false;
    bool FbMonitorFindLoopAnsi = false;
    bool FbMonitorFindLoopHex = false;
    qint32 FiDataDistWaitTime = 100;

    // The font record size: colour plus LOGFONTW.
    static constexpr int kFontRecordSize = 96;
    // "Courier New", 10 points (at 96 pixels per inch), window text colour.
    static QByteArray DefaultMonFont();
    // What a font record carries over to Qt: face name, size, weight,
    // italic, underline and strike-out. A record of another size gives the
    // default font.
    static QFont MonFontToQFont(const QByteArray& aRecord);
    static TColor MonFontColor(const QByteArray& aRecord);

private:
    void ReadFont(const QSettings& aStore, const QString& aName);
    void WriteFont(QSettings& aStore, const QString& aName) const;
};

// The device path the user set for COM<aComNumber> (option
// "SerialDevices/COM<n>"), or empty when none is set. Never written here.
QString SerialDeviceFor(int aComNumber);
