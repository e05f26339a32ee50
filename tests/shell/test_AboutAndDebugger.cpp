/*
 * Checks the about window's version grid, the tooltip naming the FTDI library's source, the home
 * page link, the column widths and closing with Return. It also checks that Help/About from the
 * main window opens the window modally with the main window as its parent. The last test checks
 * that the debugger window writes info lines and start/stop timings taken from a fake clock.
 */
#include "MainWindowFixture.h"
#include "platform/Clock.h"
#include "platform/UrlOpener.h"
#include "shell/ActionsController.h"
#include "shell/formAbout.h"
#include "shell/formDebugger.h"
#include "widgets/KivAction.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace {

// Joins each row's first two cells with '|' so that a whole grid compares against one string list;
// QTableWidget::item returns null for an empty cell, so every row needs items in both columns.
QStringList GridRows(const QTableWidget& aGrid)
{
    QStringList rows;
    for (int r = 0; r < aGrid.rowCount(); ++r)
        rows << aGrid.item(r, 0)->text() + QLatin1Char('|') + aGrid.item(r, 1)->text();
    return rows;
}

// The header row, then the main version, then one row per port kind; row 3 is the FTDI row whose
// tooltip the test below reads.
const QStringList cRows = {
    "Name|Version",          "Main|V3.11.18",          "Serial RS232|V3.10.12",      "USB FTDI D2XX|V3.02.10",
    "UDP Socket|V3.03.08",   "TCP Client Socket|V3.01.08", "TCP Server Socket|V3.01.08", "TCP Socket Loop|V3.01.06",
};

TEST(AboutWindow, GridListsTheKindsWithAndWithoutTheFtdiLibraryAndNamesItsSource)
{
    struct TCase {
        const char* Library;
        QString Source;
    } const cases[] = {
        {TD2xxStandInScope::cNoLibrary, QStringLiteral("Driver not installed!")},
        {D2XX_STANDIN, QStringLiteral("Driver: present, not loaded yet")},
    };
    // The grid rows stay the same with and without the library; only the FTDI row's tooltip and
    // nothing else changes between the cases.
    for (const TCase& c : cases) {
        TD2xxStandInScope scope(c.Library);
        TfrmAbout about(nullptr);
        EXPECT_EQ(GridRows(*about.strg), cRows);
        EXPECT_EQ(about.strg->item(3, 0)->toolTip(), c.Source);
        EXPECT_EQ(about.lblSwVersion->text(), QStringLiteral("3.11.18 "));
    }
    TD2xxStandInScope scope;
    // After an explicit load, the source text names the chip maker's library instead of the
    // not-installed or not-loaded text.
    LoadD2xxLibrary();
    EXPECT_EQ(FtdiSourceText(), QStringLiteral("Driver: chip maker's library (libftd2xx)"));
}

TEST(AboutWindow, HomePageLinkOpensThroughTheDesktopAndOkCloses)
{
    TRecordingUrlOpener opener;
    TfrmAbout about(nullptr);
    about.show();
    QTest::mouseClick(about.lblHomePageLink, Qt::LeftButton);
    ASSERT_EQ(opener.Opened.size(), 1);
    EXPECT_EQ(opener.Opened.at(0).toString(), about.lblHomePageLink->text());
    // Name and version columns: two fifths and a quarter of the grid.
    const int width = about.strg->viewport()->width();
    // For example, a 500-pixel viewport gives 200 and 125, since integer division truncates.
    EXPECT_EQ(about.strg->columnWidth(0), width * 2 / 5);
    EXPECT_EQ(about.strg->columnWidth(1), width / 4);
    QTest::keyClick(&about, Qt::Key_Return);
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

class AboutFromMainWindow : public MainWindowTest {};

TEST_F(AboutFromMainWindow, HelpAboutShowsTheWindowModally)
{
    auto frm = Create();
    TfrmAbout* shown = nullptr;
    // The zero-delay timer fires inside the modal event loop that trigger starts, so it finds the
    // about window and accepts it; without the accept, trigger would not return.
    QTimer::singleShot(0, [&] {
        shown = qobject_cast<TfrmAbout*>(QApplication::activeModalWidget());
        if (shown)
            shown->accept();
    });
    frm->Actions().acHelpAbout->trigger();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->parent(), frm.get());
}

TEST(Debugger, LinesAndTimingThroughTheClock)
{
    TDebugger::Info(QStringLiteral("nowhere")); // no window: nothing happens
    TFakeClock clock(1000);
    TDebugger debugger;
    TDebugger::Info(QStringLiteral("a"));
    TDebugger::Info(QStringLiteral("%s=%d"), {"b", 2});
    // Stop with no Start reports the clock's whole value, 1000, as the expected "Stop: cold
    // [1000]" line shows.
    debugger.Stop(QStringLiteral("cold")); // no Start: measured from 0
    debugger.Start(QStringLiteral("run"));
    clock.Advance(25);
    debugger.Stop(QStringLiteral("run"));
    debugger.StartEx(QStringLiteral("ex"));
    clock.Advance(7);
    debugger.StopEx();
    // The expected lines hold one "StopEx: ex [7]" entry and no line from this second pair or from
    // ShowValue.
    debugger.StartEx(QStringLiteral("ex"));
    clock.Advance(3);
    debugger.StopEx();
    debugger.ShowValue();
    debugger.MsgX(QStringLiteral("m"));
    EXPECT_EQ(debugger.Memo1->toPlainText().split(QLatin1Char('\n')),
              (QStringList{"0000: Info \"a\"", "0001: Info \"b=2\"", "Stop: cold [1000]", "Start: run",
                           "Stop: run [25]", "StopEx: ex [7]", "Msg: m"}));
}

} // namespace
