/*
 * Checks the shared image lists: ImageList1 holds 77 painted 16×16 pictures with null icons
 * outside that range, IconList holds the transmit and receive icons, and pictures shown together
 * must differ. Pictures with a standard name must come from the icon theme. SetUpIconTheme must
 * switch a desktop without an installed theme to the fallback, yet let an installed theme serve
 * first and the fallback fill its gaps. The fixture restores QIcon's process-wide theme settings
 * after each test.
 */
#include "support/TempDir.h"
#include "widgets/ImageList.h"

#include <QDir>
#include <QIcon>
#include <QImage>
#include <QSet>
#include <gtest/gtest.h>

#include <vector>

TEST(ImageList, ImageListsHoldEveryIndexTheWindowsUse)
{
    const TImageList& images = ImageList1();
    ASSERT_EQ(images.Count(), 77);
    // A picture counts as painted if any pixel has nonzero alpha, so a fully transparent one
    // fails.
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
    // Indices -1 and 77 lie outside the list and give null icons.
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

// The tests run offscreen, where the desktop names no icon theme: the
// fallback theme must serve every standard name.
TEST(ImageList, ImagesWithAStandardNameComeFromTheIconTheme)
{
    // Our own pictures: status lights, and what no standard name fits.
    const QSet<int> own = {0,  cImgPortOpen, cImgPortWaiting, cImgPortClosed, 26, 28, 31, 33, 39, 42, 43, 44, 57,
                           58, 59, 60, 61, 62, cImgRemoteOpen, cImgRemoteClosed, 67, 68, 70, 71, cImgTxIdle, cImgTxLit,
                           cImgRxIdle, cImgRxLit};
    // Theme icons with a small theme icon drawn over them.
    const QSet<int> badged = {2, 54};
    const TImageList& images = ImageList1();
    for (int i = 0; i < images.Count(); ++i) {
        const QString name = images.ThemeName(i);
        // Own pictures must have no theme name; every other index must name an icon the current
        // theme can find.
        if (own.contains(i)) {
            EXPECT_TRUE(name.isEmpty()) << i;
            continue;
        }
        ASSERT_FALSE(name.isEmpty()) << "image " << i << " found in no theme";
        EXPECT_TRUE(QIcon::hasThemeIcon(name)) << name.toStdString();
        // Badged pictures are composed from two icons, so their QIcon name is not compared with
        // the theme name.
        if (!badged.contains(i)) {
            EXPECT_EQ(images.Icon(i).name(), name) << i;
        }
    }
}

TEST(ImageList, ImagesShownSideBySideDiffer)
{
    const std::vector<std::vector<int>> groups = {
        // main tool bar
        {8, 9, 10, 12, 13, 14, cImgPortClosed, 15, 24, 26, 29, 30, 31, 33, 34, 38, 39},
        // monitor tool bar
        {45, 50, 51, 5, 68, 27, 44, 28, 48, 49, 32, 69},
        // File, Port, Monitor and Help menus
        {8, 9, 10, 11, 53, 54, 66, 41},
        {cImgPortClosed, 57, 58, 59, 60, 61, 62, 15, 24, 26},
        {30, 31, 33, 34, 45, 50, 51, 5},
        {40, 46, 47, 52},
        // commander actions and tree
        {19, 20, 23, 21, 22, 5, 55, 35, 37, 56, 36, 29},
        {0, 1, 2, 4, 5, 6, 7},
        // frame monitor
        {5, 70, 71, 25, 72},
    };
    const TImageList& images = ImageList1();
    // Every pair within a group is compared as images, so two pictures with the same pixels fail
    // even if they come from different sources.
    for (const std::vector<int>& group : groups) {
        for (size_t a = 0; a < group.size(); ++a) {
            for (size_t b = a + 1; b < group.size(); ++b) {
                EXPECT_NE(images.Pixmap(group[a]).toImage(), images.Pixmap(group[b]).toImage())
                    << group[a] << " looks like " << group[b];
            }
        }
    }
}

// Restores the icon loader's theme settings when the test ends.
class IconThemeSetUp : public ::testing::Test {
protected:
    // Theme search paths, name and fallback are global to the process; restoring them keeps later
    // tests from seeing the Desk theme.
    void TearDown() override
    {
        QIcon::setThemeSearchPaths(fPaths);
        QIcon::setThemeName(fTheme);
        QIcon::setFallbackThemeName(fFallback);
    }

    // A theme "Desk" in fDir that holds a red document-new and nothing else.
    void MakeDeskTheme()
    {
        // index.theme declares one fixed 16-pixel actions directory, and the search path is then
        // set to fDir alone.
        QDir(fDir.Path()).mkpath(QStringLiteral("Desk/16x16/actions"));
        fDir.Write(QStringLiteral("Desk/index.theme"),
                   "[Icon Theme]\nName=Desk\nDirectories=16x16/actions\n\n"
                   "[16x16/actions]\nSize=16\nContext=Actions\nType=Fixed\n");
        QImage red(16, 16, QImage::Format_ARGB32);
        red.fill(Qt::red);
        ASSERT_TRUE(red.save(fDir.File(QStringLiteral("Desk/16x16/actions/document-new.png"))));
        QIcon::setThemeSearchPaths({fDir.Path()});
    }

    TTempDir fDir;
    // These values are captured at construction, before MakeDeskTheme changes anything.
    QStringList fPaths = QIcon::themeSearchPaths();
    QString fTheme = QIcon::themeName();
    QString fFallback = QIcon::fallbackThemeName();
};

TEST_F(IconThemeSetUp, ADesktopWithoutAnInstalledThemeGetsTheFallback)
{
    MakeDeskTheme();
    // An empty name, "hicolor" and a name not installed all lead SetUpIconTheme to choose
    // cFallbackIconTheme.
    for (const char* desktop : {"", "hicolor", "NotInstalled"}) {
        QIcon::setThemeName(QString::fromLatin1(desktop));
        SetUpIconTheme();
        EXPECT_EQ(QIcon::themeName(), QLatin1String(cFallbackIconTheme)) << desktop;
        EXPECT_TRUE(QIcon::hasThemeIcon(QStringLiteral("document-open"))) << desktop;
    }
}

TEST_F(IconThemeSetUp, TheDesktopThemeComesFirstAndTheFallbackFillsItsGaps)
{
    MakeDeskTheme();
    QIcon::setThemeName(QStringLiteral("Desk"));
    SetUpIconTheme();
    EXPECT_EQ(QIcon::themeName(), QLatin1String("Desk"));
    // document-new comes from Desk, red at its centre, while document-open, which Desk lacks,
    // still resolves.
    const QImage mine = QIcon::fromTheme(QStringLiteral("document-new")).pixmap(16, 16).toImage();
    EXPECT_EQ(mine.pixelColor(8, 8), QColor(Qt::red));
    EXPECT_FALSE(QIcon::fromTheme(QStringLiteral("document-open")).isNull());
}
