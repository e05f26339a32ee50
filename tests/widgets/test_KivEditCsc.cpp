// The checked-character edit paints what is outside its set in grey, and
// the grey follows the edit's scrolling.
#include "widgets/KivEditCsc.h"

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Columns of the edit's picture that hold text of about aColor.
int ColumnsOf(const QImage& aImage, const QColor& aColor)
{
    int columns = 0;
    for (int x = 0; x < aImage.width(); ++x) {
        for (int y = 0; y < aImage.height(); ++y) {
            const QColor c = aImage.pixelColor(x, y);
            if (std::abs(c.red() - aColor.red()) < 24 && std::abs(c.green() - aColor.green()) < 24 &&
                std::abs(c.blue() - aColor.blue()) < 24 && c != QColor(Qt::white)) {
                ++columns;
                break;
            }
        }
    }
    return columns;
}

QImage Picture(QWidget& aWidget)
{
    return aWidget.grab().toImage();
}

} // namespace

TEST(KivEditCsc, PaintsCharactersOutsideTheSetInItsColourWhileActive)
{
    TKivEditCsc edit;
    edit.resize(200, 24);
    edit.SetCharColor(QColor(255, 0, 0));
    edit.setText("41 zz 42");
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    EXPECT_FALSE(edit.CharSetActive());
    EXPECT_EQ(ColumnsOf(Picture(edit), Qt::red), 0);
    edit.SetCharSetActive(true);
    const int red = ColumnsOf(Picture(edit), Qt::red);
    EXPECT_GT(red, 4);
    // Typing keeps the painting on the new text.
    edit.setText("4142");
    EXPECT_EQ(ColumnsOf(Picture(edit), Qt::red), 0);
    edit.setText("41zz42zz");
    EXPECT_GT(ColumnsOf(Picture(edit), Qt::red), red);
    edit.SetCharSetActive(false);
    EXPECT_EQ(ColumnsOf(Picture(edit), Qt::red), 0);
    EXPECT_TRUE(edit.InCharSet('f'));
    EXPECT_FALSE(edit.InCharSet('g'));
    EXPECT_FALSE(edit.InCharSet(QChar(0x100 + '0')));
}

TEST(KivEditCsc, TheColourFollowsTheScrolledText)
{
    TKivEditCsc edit;
    edit.resize(60, 24);
    edit.SetCharColor(QColor(255, 0, 0));
    // Hex digits first, the grey ones at the far end of a long text.
    edit.setText(QString(40, QLatin1Char('A')) + "zzzz");
    edit.SetCharSetActive(true);
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    edit.setCursorPosition(0);
    EXPECT_EQ(ColumnsOf(Picture(edit), Qt::red), 0);
    edit.setCursorPosition(int(edit.text().size()));
    EXPECT_GT(ColumnsOf(Picture(edit), Qt::red), 4);
    // The caret and the selection keep working over the coloured text.
    edit.selectAll();
    EXPECT_EQ(edit.selectedText(), edit.text());
    EXPECT_EQ(edit.cursorPosition(), int(edit.text().size()));
}
