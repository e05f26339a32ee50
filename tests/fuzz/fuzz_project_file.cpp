// The project file: loaded from the input's bytes, every value read, then
// saved; a saved project loads, and saving it again changes nothing.
// Inputs of odd size load under a locale with a decimal comma.
#include "FuzzSupport.h"

#include "core/Exceptions.h"
#include "core/Settings.h"

#include <QLocale>

namespace {

// Reads whatever per-name and per-index values the project holds.
void ReadEverything(const TSetting& aProject)
{
    for (const QString& line : aProject.FileLines()) {
        const QString name = line.section(QLatin1Char('='), 0, 0);
        TWindowState state = wsNormal;
        TWindowRect rect;
        aProject.GetWindowPosition(name, state, rect);
        aProject.GetWindowPosition(name.mid(1), state, rect);
        aProject.GetMonitorProperties(name.mid(1));
    }
    for (int i = 0; i < 4; ++i) {
        aProject.GetCmdEditor(i);
        aProject.GetChannelName(i);
        aProject.GetChannelTrigger(i);
        aProject.GetChannelOffset(i);
        aProject.GetChannelFactor(i);
        try {
            aProject.GetChannelOn(i);
            aProject.GetChannelInverted(i);
            aProject.GetChannelLineOn(i);
            aProject.GetChannelDotsOn(i);
            aProject.GetChannelValuesOn(i);
        } catch (const EConvertError&) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInit(EFuzzApp::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    QLocale::setDefault(aSize % 2 ? QLocale(QLocale::German, QLocale::Germany)
                                  : QLocale(QLocale::English, QLocale::UnitedStates));
    const QString path = FuzzWriteFile(QStringLiteral("input.zpf"), FuzzBytes(aData, aSize));
    TSetting::InstanceRelease();
    TSetting& project = TSetting::Instance();
    try {
        project.Load(path, 96);
    } catch (const Exception&) {
        return 0;
    }
    ReadEverything(project);

    const QString first = FuzzDir() + QStringLiteral("/first.zpf");
    const QString second = FuzzDir() + QStringLiteral("/second.zpf");
    project.Save(first);
    TSetting::InstanceRelease();
    try {
        TSetting::Instance().Load(first, 96);
    } catch (const Exception& e) {
        FuzzFail("a saved project loads", e.Message());
    }
    TSetting::Instance().Save(second);
    FuzzCheck(FuzzReadFile(first) == FuzzReadFile(second), "a loaded project saves as it was saved");
    return 0;
}
