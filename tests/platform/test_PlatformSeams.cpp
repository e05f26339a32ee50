/*
 * Tests the platform seams. Fake clock, keyboard and URL opener objects, while alive, replace what
 * the global accessors Clock(), KeyboardState() and UrlOpener() return, and the system objects
 * come back once the fakes are destroyed. Further tests read the system clock for its millisecond
 * count and local time of day, toggle Scroll Lock on a tracked keyboard, inject a pixels-per-inch
 * value and route modifier queries through the installed keyboard state.
 */
#include "platform/Clock.h"
#include "platform/KeyboardState.h"
#include "platform/ScreenInfo.h"
#include "platform/UrlOpener.h"

#include <QThread>
#include <QTime>
#include <QWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

TEST(PlatformSeams, FakesInstallForTheirLifeOnly)
{
    // The system objects' addresses are taken before any fake exists, so the checks after the
    // inner scope can show that the fakes uninstalled themselves.
    IClock* systemClock = &Clock();
    IKeyboardState* systemKeyboard = &KeyboardState();
    IUrlOpener* systemOpener = &UrlOpener();
    {
        // The constructor argument is the starting reading, and no real time is involved: NowMs()
        // gives 1000, and Advance(80) makes it 1080.
        TFakeClock clock(1000);
        TFakeKeyboardState keyboard;
        TRecordingUrlOpener opener;
        EXPECT_EQ(&Clock(), &clock);
        EXPECT_EQ(Clock().NowMs(), 1000);
        clock.Advance(80);
        EXPECT_EQ(Clock().NowMs(), 1080);
        keyboard.ScrollLock = true;
        EXPECT_TRUE(KeyboardState().ScrollLockOn());
        // The recording opener only stores the URL and reports success, so the mailto link reaches
        // nothing outside the test.
        EXPECT_TRUE(UrlOpener().OpenUrl(QUrl(QStringLiteral("mailto:a@b.example"))));
        ASSERT_EQ(opener.Opened.size(), 1);
        EXPECT_EQ(opener.Opened[0].scheme(), QStringLiteral("mailto"));
    }
    EXPECT_EQ(&Clock(), systemClock);
    EXPECT_EQ(&KeyboardState(), systemKeyboard);
    EXPECT_EQ(&UrlOpener(), systemOpener);
}

TEST(PlatformSeams, SystemClockCountsMilliseconds)
{
    // Measured against the standard steady clock: the value moves, never
    // back, and by milliseconds (not seconds, not microseconds).
    using std::chrono::steady_clock;
    const auto ms = [](steady_clock::duration d) {
        return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
    };
    const steady_clock::time_point before = steady_clock::now();
    const qint64 first = Clock().NowMs();
    const steady_clock::time_point start = steady_clock::now();
    qint64 last = first;
    // Spins for 60 ms by the steady clock, checking on every read that the value never goes
    // backwards.
    while (steady_clock::now() - start < std::chrono::milliseconds(60)) {
        const qint64 now = Clock().NowMs();
        ASSERT_GE(now, last);
        last = now;
    }
    const steady_clock::time_point stop = steady_clock::now();
    last = Clock().NowMs();
    const steady_clock::time_point after = steady_clock::now();
    // The clock's elapsed value must lie between the inner span (start..stop) and the outer span
    // (before..after), with 2 ms slack for rounding; e.g. a 60 ms loop inside a 62 ms bracket
    // accepts 58 to 64.
    EXPECT_GE(last - first, ms(stop - start) - 2);
    EXPECT_LE(last - first, ms(after - before) + 2);
}

// The system clock's time of day is the local wall-clock time, also in a
// time zone far from UTC, once the zone is looked up anew.
TEST(PlatformSeams, SystemClockGivesTheLocalTimeOfDay)
{
    // TZ is saved here and restored at the end because tzset() changes process-wide state that
    // later tests would see.
    const QByteArray oldTz = qgetenv("TZ");
    for (const char* zone : {"UTC", "Asia/Kolkata"}) {
        SCOPED_TRACE(zone);
        qputenv("TZ", zone);
        tzset();
        // The offset is kept for a second.
        QThread::msleep(1100);
        // The clock's reading must fall between two QTime readings taken around it; in
        // Asia/Kolkata local time and UTC differ by hours, so a reading that ignored the zone
        // would land far outside the bracket.
        const int before = QTime::currentTime().msecsSinceStartOfDay();
        const int ofDay = Clock().LocalTimeOfDayMs();
        const int after = QTime::currentTime().msecsSinceStartOfDay();
        if (after < before)
            continue;  // midnight passed
        EXPECT_GE(ofDay, before);
        EXPECT_LE(ofDay, after);
    }
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
}

TEST(PlatformSeams, TrackedScrollLockTogglesOnItsKeyOnly)
{
    // Starts off; only Key_ScrollLock presses flip it, so A and NumLock leave it off.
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
    // The real screen value is read first so that the check after the scope can show the override
    // has ended.
    const int screen = ScreenInfo::PixelsPerInch();
    EXPECT_GT(screen, 0);
    {
        // While ppi lives, the widget's query returns 144 instead of its screen's value.
        TPpiOverride ppi(144);
        QWidget w;
        EXPECT_EQ(ScreenInfo::PixelsPerInch(&w), 144);
    }
    EXPECT_EQ(ScreenInfo::PixelsPerInch(), screen);
}

TEST(PlatformSeams, ModifierKeysComeFromTheInstalledState)
{
    TFakeKeyboardState keyboard;
    // Held is a modifier mask that TSysKeyboard's static queries read through the installed fake,
    // so assigning it changes their answers at once without reinstalling anything.
    keyboard.Held = Qt::ShiftModifier | Qt::AltModifier;
    EXPECT_TRUE(TSysKeyboard::ShiftDown());
    EXPECT_TRUE(TSysKeyboard::AltDown());
    EXPECT_FALSE(TSysKeyboard::CtrlDown());
    keyboard.Held = Qt::ControlModifier;
    EXPECT_TRUE(TSysKeyboard::CtrlDown());
    EXPECT_FALSE(TSysKeyboard::ShiftDown());
}
