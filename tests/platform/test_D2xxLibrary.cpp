/*
 * Checks how the D2xx driver library is chosen and bound. D2xxLibraryAvailable probes without
 * loading: it takes the vendor library when that library has a version entry point reporting at
 * least 0x10000, and otherwise takes a substitute set through SetSources whose function returns
 * true. LoadD2xxLibrary binds whichever one the probe takes, reports it through Source, and raises
 * Exception when neither answers. The cases set the library scope first, then the reported version
 * and the sources, and only then probe.
 */
#include "platform/D2xxLibrary.h"

#include "core/Exceptions.h"
#include "support/D2xxStandInScope.h"

#include <gtest/gtest.h>

TEST(D2xxLibrary, ProbeTakesTheVendorLibraryFromVersionOneOnAndNeverLoads)
{
    struct Case {
        const char* Library;
        uint32_t Version;
        bool Substitute;
        bool Available;
    };
    // 0xFFFF and 0x10000 sit on either side of the accepted version. A substitute makes even a
    // missing library, or a version too low, available.
    const Case cases[] = {
        {D2XX_STANDIN, 0xFFFF, false, false},
        {D2XX_STANDIN, 0x10000, false, true},
        {D2XX_STANDIN_NOVERSION, 0x10408, false, false},  // no version entry point
        {"libno-such-d2xx.so", 0, false, false},
        {"libno-such-d2xx.so", 0, true, true},             // the substitute answers
        {D2XX_STANDIN, 0xFFFF, true, true},
    };
    for (const Case& c : cases) {
        TD2xxStandInScope scope(c.Library);
        StandInSetVersion(c.Version);
        if (c.Substitute) {
            D2xx::TSources sources;
            sources.VendorLibrary = c.Library;
            sources.Substitute = [](D2xx::TEntryPoints&) { return true; };
            TD2xxLibrary::Instance().SetSources(sources);
        }
        EXPECT_EQ(D2xxLibraryAvailable(), c.Available) << c.Library << " " << c.Version;
        // Whether the probe answers yes or no, nothing stays loaded after it.
        EXPECT_FALSE(D2xxLibraryLoaded());
    }
}

TEST(D2xxLibrary, LoadsOnceAndTheProbeLeavesItLoaded)
{
    TD2xxStandInScope scope;
    LoadD2xxLibrary();
    EXPECT_TRUE(D2xxLibraryLoaded());
    EXPECT_EQ(TD2xxLibrary::Instance().Source(), D2xx::esVendor);
    // Probing a library that is already loaded answers yes and leaves it loaded.
    EXPECT_TRUE(D2xxLibraryAvailable());
    EXPECT_TRUE(D2xxLibraryLoaded());
    UnloadD2xxLibrary();
    EXPECT_FALSE(D2xxLibraryLoaded());
}

TEST(D2xxLibrary, MissingLibraryRaisesAndMissingEntryPointRefusesTheCall)
{
    {
        TD2xxStandInScope scope("libno-such-d2xx.so");
        try {
            LoadD2xxLibrary();
            // Reaching this line means the load did not raise.
            FAIL();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("File \"libno-such-d2xx.so\" not found!"));
        }
        EXPECT_FALSE(D2xxLibraryLoaded());
    }
    D2xx::TEntryPoints empty;
    uint32_t count = 99;
    // A table with no entry points refuses the call and still sets the count to zero, here from
    // 99.
    EXPECT_EQ(D2xx::TCalls(empty).CreateDeviceInfoList(count), D2xx::cNotSupported);
    EXPECT_EQ(count, 0u);
}

TEST(D2xxLibrary, TheLoaderBindsTheVendorLibraryOnlyWhenTheProbeTakesIt)
{
    struct Case {
        const char* Library;
        uint32_t Version;
        bool Substitute;
        D2xx::ESource Source;  // esNone: loading raises
    };
    const Case cases[] = {
        {D2XX_STANDIN, 0x10000, true, D2xx::esVendor},
        {D2XX_STANDIN, 0xFFFF, true, D2xx::esSubstitute},
        {D2XX_STANDIN_NOVERSION, 0x10408, true, D2xx::esSubstitute},
        {D2XX_STANDIN, 0xFFFF, false, D2xx::esNone},
        {D2XX_STANDIN_NOVERSION, 0x10408, false, D2xx::esNone},
    };
    for (const Case& c : cases) {
        TD2xxStandInScope scope(c.Library);
        StandInSetVersion(c.Version);
        // One device, so a bound vendor library counts 1, while the substitute's entry point
        // counts 7. The count therefore shows which table was bound.
        StandInAddDevice(5, 0x04036001, 21, "FT1ABCDE", 8, "USB Serial Converter");
        D2xx::TSources sources;
        sources.VendorLibrary = c.Library;
        if (c.Substitute)
            sources.Substitute = [](D2xx::TEntryPoints& t) {
                t.FT_CreateDeviceInfoList = [](uint32_t* aCount) {
                    *aCount = 7;
                    return D2xx::cOk;
                };
                return true;
            };
        TD2xxLibrary::Instance().SetSources(sources);
        EXPECT_EQ(D2xxLibraryAvailable(), c.Source != D2xx::esNone) << c.Library << " " << c.Version;
        if (c.Source == D2xx::esNone) {
            EXPECT_THROW(LoadD2xxLibrary(), Exception) << c.Library << " " << c.Version;
            EXPECT_FALSE(D2xxLibraryLoaded());
            continue;
        }
        LoadD2xxLibrary();
        EXPECT_EQ(TD2xxLibrary::Instance().Source(), c.Source) << c.Library << " " << c.Version;
        uint32_t count = 0;
        EXPECT_EQ(TD2xxLibrary::Instance().Calls().CreateDeviceInfoList(count), D2xx::cOk);
        EXPECT_EQ(count, c.Source == D2xx::esVendor ? 1u : 7u);
    }
}
