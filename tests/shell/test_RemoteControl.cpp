// The remote control on the FTDI stand-in: keys reach the commander, then
// macros; keys that arrive while a macro runs leave nothing behind.
#include "commands/RemoteControl.h"
#include "ports/FtdiRemoteKeypad.h"
#include "support/D2xxStandInScope.h"
#include "support/Pty.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

class RemoteControl : public ::testing::Test {
protected:
    void SetUp() override { Dev = StandInAddDevice(5, 0x04036001, 21, "FT1ABCDE", 8, "Remote Keypad"); }

    static bool WaitFor(const std::function<bool()>& aDone) { return ProcessEventsUntil(aDone, 2000); }
    // Lets the device report whatever it still would.
    static void Settle(int aMs = 150) { ProcessEventsUntil([] { return false; }, aMs); }
    void Inject(std::initializer_list<unsigned char> aBytes)
    {
        const std::vector<unsigned char> bytes(aBytes);
        StandInInject(Dev, bytes.data(), uint32_t(bytes.size()));
    }

    static std::unique_ptr<IRemoteKeypad> Make() { return std::make_unique<TFtdiRemoteKeypad>(); }
    TD2xxStandInScope fScope;
    int Dev = 0;
    std::vector<int> Commander;
    std::vector<int> Macros;
};

} // namespace

TEST_F(RemoteControl, OpensByDescriptionAndClampsItsDelay)
{
    TRemoteControl rc(Make, -1, nullptr, nullptr);
    EXPECT_EQ(rc.DoubleKeyDelay(), 0u);
    EXPECT_EQ(TRemoteControl(Make, 5000, nullptr, nullptr).DoubleKeyDelay(), 1000u);
    EXPECT_FALSE(rc.Init("No Such Keypad"));
    EXPECT_FALSE(rc.DeviceOpen());
    EXPECT_TRUE(rc.Init("Remote Keypad"));
    EXPECT_TRUE(rc.DeviceOpen());
    rc.Release();
    EXPECT_FALSE(rc.DeviceOpen());
}

TEST_F(RemoteControl, KeysGoToTheCommanderThenToMacros)
{
    TRemoteControl rc(Make,
        20, [this](int k) { Commander.push_back(k); return k != 60 && k != 61; },
        [this](int k) { Macros.push_back(k); return k == 60; });
    ASSERT_TRUE(rc.Init("Remote Keypad"));
    Inject({201, 53, 48, 48});
    ASSERT_TRUE(WaitFor([&] { return Commander.size() >= 3; }));
    EXPECT_EQ(Commander, std::vector<int>({201, 213, 58}));
    EXPECT_TRUE(Macros.empty());

    // A code nobody takes is dropped; one a macro takes ends the read.
    Commander.clear();
    Inject({61, 60, 49, 50});
    ASSERT_TRUE(WaitFor([&] { return Macros.size() >= 2; }));
    Settle();
    EXPECT_EQ(Commander, std::vector<int>({61, 60}));
    EXPECT_EQ(Macros, std::vector<int>({61, 60}));
}

TEST_F(RemoteControl, KeysDuringAMacroLeaveNoQueue)
{
    bool bInMacro = false;
    TRemoteControl rc(Make,
        0, [this](int k) { Commander.push_back(k); return k != 60; },
        [&](int k) {
            Macros.push_back(k);
            // The macro runs a loop of its own while keys keep coming.
            bInMacro = true;
            for (int i = 0; i < 200; ++i) {
                Inject({49});
                QCoreApplication::processEvents();
            }
            Settle(200);
            bInMacro = false;
            return true;
        });
    ASSERT_TRUE(rc.Init("Remote Keypad"));
    Inject({60});
    ASSERT_TRUE(WaitFor([&] { return !Macros.empty() && !bInMacro; }));
    Settle(300);
    EXPECT_EQ(Macros, std::vector<int>({60}));
    EXPECT_EQ(Commander, std::vector<int>({60}));
    // The device still serves the next key.
    Inject({50});
    ASSERT_TRUE(WaitFor([&] { return Commander.size() == 2; }));
    EXPECT_EQ(Commander.back(), 50);
    EXPECT_TRUE(rc.DeviceOpen());
}

// A macro started by a key may release the device or open it again (a
// project it opens sets the remote control up anew) while that key's
// handler still runs inside the device's own notification.
TEST_F(RemoteControl, AMacroReleasesOrReopensTheDeviceItsKeyCameFrom)
{
    TRemoteControl* rc = nullptr;
    bool bReopen = false;
    bool bOpened = false;
    TRemoteControl control(Make, 0, [this](int k) { Commander.push_back(k); return k != 60; },
                           [&](int k) {
                               Macros.push_back(k);
                               if (bReopen)
                                   bOpened = rc->Init("Remote Keypad");
                               else
                                   rc->Release();
                               // A key behind it must not be read from the
                               // new device as "arrived meanwhile".
                               Inject({51});
                               return true;
                           });
    rc = &control;
    ASSERT_TRUE(control.Init("Remote Keypad"));
    Inject({60});
    ASSERT_TRUE(WaitFor([&] { return !Macros.empty(); }));
    EXPECT_FALSE(control.DeviceOpen());
    // Closed at once: the adapter is free for another opening.
    EXPECT_TRUE(TFtdiRemoteKeypad().Open("Remote Keypad"));
    // The released device is freed once its key is done.
    ASSERT_TRUE(WaitFor([&] { return control.RetiredDevices() == 0; }));

    bReopen = true;
    Macros.clear();
    Commander.clear();
    ASSERT_TRUE(control.Init("Remote Keypad"));
    Inject({60});
    ASSERT_TRUE(WaitFor([&] { return Commander.size() >= 2; }));
    EXPECT_TRUE(bOpened);
    EXPECT_TRUE(control.DeviceOpen());
    EXPECT_EQ(Commander, std::vector<int>({60, 51}));
    EXPECT_TRUE(WaitFor([&] { return control.RetiredDevices() == 0; }));
}
