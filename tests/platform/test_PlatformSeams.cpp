#include "platform/Clock.h"
#include "platform/KeyboardState.h"
#include "platform/ScreenInfo.h"
#include "platform/UrlOpener.h"

#include <QWidget>
#include <gtest/gtest.h>

TEST(PlatformSeams, FakesInstallForTheirLifeOnly)
{
    IClock* systemClock = &Clock();
    IKeyboardState* systemKeyboard = &KeyboardState();
    IUrlOpener* systemOpener = &UrlOpener();
    {
        TFakeClock clock(1000);
        TFakeKeyboardState keyboard;
        TRecordingUrlOpener opener;
        EXPECT_EQ(&Clock(), &clock);
        EXPECT_EQ(Clock().NowMs(), 1000);
        clock.Advance(80);
        EXPECT_EQ(Clock().NowMs(), 1080);
        keyboard.ScrollLock = true;
        EXPECT_TRUE(KeyboardState().ScrollLockOn());
        EXPECT_TRUE(UrlOpener().OpenUrl(QUrl(QStringLiteral("mailto:a@b.example"))));
        ASSERT_EQ(opener.Opened.size(), 1);
        EXPECT_EQ(opener.Opened[0].scheme(), QStringLiteral("mailto"));
    }
    EXPECT_EQ(&Clock(), systemClock);
    EXPECT_EQ(&KeyboardState(), systemKeyboard);
    EXPECT_EQ(&UrlOpener(), systemOpener);
}

TEST(PlatformSeams, SystemClockIsMonotonic)
{
    const qint64 first = Clock().NowMs();
    EXPECT_GE(Clock().NowMs(), first);
}

TEST(PlatformSeams, TrackedScrollLockTogglesOnItsKeyOnly)
{
    TTrackedKeyboardState keyboard;
    EXPECT_FALSE(keyboard.ScrollLockOn());
    keyboard.NoteKeyPress(Qt::Key_A);
    keyboard.NoteKeyPress(Qt::Key_NumLock);
    EXPECT_FALSE(keyboard.ScrollLockOn());
    keyboard.NoteKeyPress(Qt::Key_ScrollLock);
    EXPECT_TRUE(keyboard.ScrollLockOn());
    keyboard.NoteKeyPress(Qt::Key_ScrollLock);
    EXPECT_FALSE(keyboard.ScrollLockOn());
}

TEST(PlatformSeams, PixelsPerInchCanBeInjected)
{
    const int screen = ScreenInfo::PixelsPerInch();
    EXPECT_GT(screen, 0);
    {
        TPpiOverride ppi(144);
        QWidget w;
        EXPECT_EQ(ScreenInfo::PixelsPerInch(&w), 144);
    }
    EXPECT_EQ(ScreenInfo::PixelsPerInch(), screen);
}
