// The user options as stored: the input is the options file; its font
// record, and the input's first bytes as one, become a font.
#include "FuzzSupport.h"

#include "core/RegIO.h"

#include <QDir>
#include <QSettings>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInit(EFuzzApp::Gui);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    const QByteArray input = FuzzBytes(aData, aSize);
    // A fresh folder for every input: the settings store caches what it read
    // by file name and notices a rewrite only by its time and size.
    static int run = 0;
    const QString folder = QStringLiteral("options/%1").arg(++run);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FuzzDir() + QLatin1Char('/') + folder);
    FuzzWriteFile(folder + QStringLiteral("/Kivaron/Trovik3.conf"), input);
    TRegIO::InstanceRelease();
    TRegIO& options = TRegIO::Instance();
    options.CurrentUserLoad();
    TRegIO::MonFontToQFont(options.FMonFont);
    TRegIO::MonFontColor(options.FMonFont);
    SerialDeviceFor(1);

    QByteArray record = input.left(TRegIO::kFontRecordSize);
    record.resize(TRegIO::kFontRecordSize, '\0');
    const QFont font = TRegIO::MonFontToQFont(record);
    FuzzCheck(font.pointSize() <= 1638, "a font size stays sane", QString::number(font.pointSize()));
    TRegIO::MonFontColor(record);
    QDir(FuzzDir() + QLatin1Char('/') + folder).removeRecursively();
    return 0;
}
