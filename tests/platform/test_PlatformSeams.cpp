#include "platform/Clock.h"
#include "platform/ImageList.h"
#include "platform/KeyboardState.h"
#include "platform/KivStatusBar.h"
#include "platform/ScreenInfo.h"
#include "platform/UrlOpener.h"

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

#include <chrono>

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
    while (steady_clock::now() - start < std::chrono::milliseconds(60)) {
        const qint64 now = Clock().NowMs();
        ASSERT_GE(now, last);
        last = now;
    }
    const steady_clock::time_point stop = steady_clock::now();
    last = Clock().NowMs();
    const steady_clock::time_point after = steady_clock::now();
    EXPECT_GE(last - first, ms(stop - start) - 2);
    EXPECT_LE(last - first, ms(after - before) + 2);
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

TEST(PlatformSeams, ImageListsHoldEveryIndexTheWindowsUse)
{
    const TImageList& images = ImageList1();
    ASSERT_EQ(images.Count(), 77);
    for (int i = 0; i < images.Count(); ++i) {
        const QPixmap pm = images.Pixmap(i);
        EXPECT_EQ(pm.size(), QSize(16, 16)) << i;
        const QImage img = pm.toImage().convertToFormat(QImage::Format_ARGB32);
        bool painted = false;
        for (int y = 0; y < img.height() && !painted; ++y)
            for (int x = 0; x < img.width() && !painted; ++x)
                painted = qAlpha(img.pixel(x, y)) > 0;
        EXPECT_TRUE(painted) << "image " << i;
    }
    EXPECT_TRUE(images.Icon(-1).isNull());
    EXPECT_TRUE(images.Icon(77).isNull());
    ASSERT_EQ(IconList().Count(), 2);
    EXPECT_FALSE(IconList().Icon(cIconTx).isNull());
    EXPECT_FALSE(IconList().Icon(cIconRx).isNull());
    EXPECT_FALSE(ProgramIcon().isNull());
    // Idle and lit lights differ, so the user can tell them apart.
    EXPECT_NE(images.Pixmap(cImgRxIdle).toImage(), images.Pixmap(cImgRxLit).toImage());
    EXPECT_NE(images.Pixmap(cImgPortOpen).toImage(), images.Pixmap(cImgPortClosed).toImage());
}

TEST(PlatformSeams, StatusBarPanelsLieSideBySideAndAnIconHidesTheOwnerDrawing)
{
    TKivStatusBar bar;
    bar.resize(400, 22);
    bar.SetPanelCount(3);
    bar.Panels(0).Width = 100;
    bar.Panels(1).Width = 30;
    bar.Panels(1).Style = psOwnerDraw;
    bar.Panels(2).Width = 20;
    EXPECT_EQ(bar.PanelRect(1), QRect(100, 0, 30, 22));
    EXPECT_EQ(bar.PanelRect(2).left(), 130);

    QList<int> drawn;
    bar.OnDrawPanel = [&](QPainter&, int aPanel, const QRect& aRect) {
        drawn << aPanel;
        EXPECT_EQ(aRect, bar.PanelRect(aPanel));
    };
    QImage canvas(400, 22, QImage::Format_ARGB32);
    bar.render(&canvas);
    EXPECT_EQ(drawn, QList<int>{1});

    drawn.clear();
    bar.SetPanelIcon(1, IconList().Icon(cIconRx));
    bar.render(&canvas);
    EXPECT_TRUE(drawn.isEmpty());

    int resized = 0;
    bar.OnResize = [&] { ++resized; };
    bar.show();
    bar.resize(500, 22);
    EXPECT_GE(resized, 1);
}
