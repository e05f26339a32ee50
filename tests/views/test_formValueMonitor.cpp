// The value monitor window: values to rows and history, the mouse on cells
// and header, row moving, the project's fixed lines, the bounds' reports,
// and grids that change once per flush.
#include "core/Settings.h"
#include "decode/ValueTermsFixture.h"
#include "platform/ScreenInfo.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"
#include "views/formValueMonitor.h"
#include "widgets/KivAction.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Each test gets a fresh settings singleton and a floating, shown monitor window; fDialogs
// collects the message boxes the window raises, which tests read through Boxes.
class ValueMonitor : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The singleton is released before the window is built, so no test sees settings that an
        // earlier test left behind.
        TSetting::InstanceRelease();
        fFrm = std::make_unique<TfrmValueMonitor>(nullptr);
        // The window floats and is shown so its grids get real geometry; processEvents lets the
        // show finish before a test clicks on cells.
        fFrm->setFloating(true);
        fFrm->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of SetUp: the window goes first, then the singleton
        // is released.
        fFrm.reset();
        TSetting::InstanceRelease();
    }

    // bMonitor starts true, and Add may clear it; the tests read the returned value as the monitor
    // flag of the row that took the value.
    bool Add(const QString& sCaption, const TITermVariable* aValue)
    {
        bool bMonitor = true;
        fFrm->Add(sCaption, aValue, bMonitor);
        return bMonitor;
    }
    QString Cell(int aRow, int aCol) const { return fFrm->ValueModel->index(aRow, aCol).data().toString(); }
    QString HistoryCell(int aRow, int aCol) const
    {
        return fFrm->HistoryModel->index(aRow, aCol).data().toString();
    }
    // This is the centre of a cell in the value grid's viewport coordinates, which is where QTest
    // mouse events on grdValues land.
    QPoint CellCentre(int aRow, int aCol) const
    {
        return fFrm->grdValues->visualRect(fFrm->ValueModel->index(aRow, aCol)).center();
    }
    void Click(int aRow, int aCol)
    {
        QTest::mouseClick(fFrm->grdValues->viewport(), Qt::LeftButton, {}, CellCentre(aRow, aCol));
    }
    // x is the middle of the section in header viewport coordinates and y is the header's middle,
    // so the click falls on the header section and not on a cell.
    void ClickHeader(int aCol)
    {
        QHeaderView* header = fFrm->grdValues->horizontalHeader();
        const int x = header->sectionViewportPosition(aCol) + header->sectionSize(aCol) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }
    // Captions are read in ValueRows list order, so the tests can compare the list itself against
    // what the grid shows.
    QStringList Captions() const
    {
        QStringList captions;
        for (int i = 0; i < fFrm->ValueRows().Count(); ++i)
            captions << fFrm->ValueRows().Row(i)->Caption();
        return captions;
    }

    TScriptedDialogs fDialogs;
    std::unique_ptr<TfrmValueMonitor> fFrm;
};

TEST_F(ValueMonitor, ValuesBecomeRowsAndTheSelectedRowsHistoryFollowsOncePerFlush)
{
    EXPECT_EQ(fFrm->objectName(), "frmValueMonitor");
    EXPECT_EQ(fFrm->Caption(), "Value Monitor");
    // An empty window shows neither grid; the first Add makes the value grid visible.
    EXPECT_TRUE(fFrm->grdValues->isHidden());
    EXPECT_TRUE(fFrm->grdHistory->isHidden());

    Add(QStringLiteral("Temp"), NumTerm(21).get());
    Add(QStringLiteral("Name"), StrTerm("Bob").get());
    EXPECT_TRUE(fFrm->grdValues->isVisible());
    ASSERT_EQ(fFrm->ValueModel->rowCount(), 2);
    EXPECT_EQ(fFrm->ValueModel->columnCount(), 10);
    // These are the first seven cells of a number row holding 21: number, label, two decimal
    // readings, then ANSI, hex and count; 21 is 0x0015, so hex reads "0015" and the ANSI cell
    // holds the bytes 0x00 and 0x15 as characters.
    const QStringList row0 = {"1", "Temp", "21", "21", QString(QChar(0)) + QChar(21), "0015", "1"};
    for (int c = 0; c < row0.size(); ++c)
        EXPECT_EQ(Cell(0, c), row0[c]) << c;
    EXPECT_EQ(Cell(1, vcAnsi), "Bob");
    // A string row leaves the unsigned cell empty.
    EXPECT_EQ(Cell(1, vcUnsigned), "");

    // A click on the label cell selects the row and shows its history, which has five columns.
    Click(0, vcLabel);
    EXPECT_EQ(fFrm->SelectedValueRow(), fFrm->ValueRows().Row(0));
    ASSERT_TRUE(fFrm->grdHistory->isVisible());
    EXPECT_EQ(fFrm->HistoryModel->columnCount(), 5);
    EXPECT_EQ(fFrm->HistoryModel->headerData(1, Qt::Horizontal).toString(), "Unsigned");

    // Values change the rows at once, the grids at the flush: one
    // dataChanged per changed row, the history's rows inserted and
    // removed, never a reset.
    QSignalSpy changed(fFrm->ValueModel, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(fFrm->HistoryModel, &QAbstractItemModel::modelReset);
    QSignalSpy removed(fFrm->HistoryModel, &QAbstractItemModel::rowsRemoved);
    // This sends 300 more values to each row, numbered 2 to 301 for Temp.
    for (int i = 2; i <= 301; ++i) {
        Add(QStringLiteral("Temp"), NumTerm(quint16(i)).get());
        Add(QStringLiteral("Name"), StrTerm("Al").get());
    }
    // Before the flush, no dataChanged has fired and the history still has its single row;
    // processEvents runs the flush.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(fFrm->HistoryModel->rowCount(), 1);
    QApplication::processEvents();
    // There are two dataChanged signals, one per changed row, however many values each row got.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(reset.count(), 0);
    // After 301 values the history keeps the newest 300: entry 1, the 21, goes in one rowsRemoved,
    // and column 0 shows each entry's number, 2 to 301.
    EXPECT_EQ(removed.count(), 1);
    ASSERT_EQ(fFrm->HistoryModel->rowCount(), 300);
    EXPECT_EQ(HistoryCell(0, 0), "2");
    EXPECT_EQ(HistoryCell(299, 0), "301");
    EXPECT_EQ(HistoryCell(299, 1), "301");
    EXPECT_EQ(Cell(0, vcCount), "301");
    // The history scrolls to its newest row.
    const QScrollBar* bar = fFrm->grdHistory->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());

    // A history cell shows its text below.
    const QModelIndex cell = fFrm->HistoryModel->index(299, 4);
    QTest::mouseClick(fFrm->grdHistory->viewport(), Qt::LeftButton, {},
                      fFrm->grdHistory->visualRect(cell).center());
    EXPECT_EQ(fFrm->stHistoryCellText->text(), "012D");
}

TEST_F(ValueMonitor, PictureCellsActOnReleaseOnThePressedRowAndAreNeverSelected)
{
    for (const char* caption : {"a", "b", "c"})
        Add(QString::fromLatin1(caption), NumTerm(1).get());
    // Row 1 is fixed before the clicks, for the delete case below.
    fFrm->ValueRows().Row(1)->SetFixed(true);
    QApplication::processEvents();

    // The monitor flag: the label's text stays out of the text monitor.
    Click(0, vcMonitor);
    EXPECT_FALSE(fFrm->ValueRows().Row(0)->Monitor());
    // Row "a" now has its monitor flag off, and Add reports that.
    EXPECT_FALSE(Add(QStringLiteral("a"), NumTerm(2).get()));
    // Picture cells act without selecting their row.
    EXPECT_TRUE(fFrm->grdValues->selectionModel()->selectedRows().isEmpty());

    // A press on one row and a release on another does nothing.
    QTest::mousePress(fFrm->grdValues->viewport(), Qt::LeftButton, {}, CellCentre(0, vcFixed));
    // MouseDownRow counts the header as 0, so grid row 0 reads 1; after a header click, as in the
    // next test, it reads 0.
    EXPECT_EQ(fFrm->MouseDownRow(), 1);
    QTest::mouseRelease(fFrm->grdValues->viewport(), Qt::LeftButton, {}, CellCentre(2, vcFixed));
    EXPECT_FALSE(fFrm->ValueRows().Row(0)->Fixed());
    EXPECT_FALSE(fFrm->ValueRows().Row(2)->Fixed());
    // A press and a release on the same row toggle the flag.
    Click(2, vcFixed);
    EXPECT_TRUE(fFrm->ValueRows().Row(2)->Fixed());

    // Delete: a fixed row loses its history, another row goes.
    Click(1, vcDelete);
    EXPECT_EQ(Captions(), (QStringList{"a", "b", "c"}));
    // Fixed row "b" stays, with its history counter back at 0.
    EXPECT_EQ(fFrm->ValueRows().Row(1)->HistoryCounter(), 0);
    Click(0, vcDelete);
    EXPECT_EQ(Captions(), (QStringList{"b", "c"}));
    EXPECT_EQ(fFrm->ValueModel->rowCount(), 2);
    // Rows are renumbered after a delete, so "b" now shows number 1.
    EXPECT_EQ(Cell(0, vcNumber), "1");
}

TEST_F(ValueMonitor, HeaderPicturesActOnEveryRow)
{
    for (const char* caption : {"a", "b", "c"})
        Add(QString::fromLatin1(caption), NumTerm(1).get());
    // Row 2 is fixed and row 1 becomes the current row, so the current row is not fixed.
    fFrm->ValueRows().Row(2)->SetFixed(true);
    Click(1, vcLabel);

    // The current row is not fixed: all are fixed; again: none.
    ClickHeader(vcFixed);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(fFrm->ValueRows().Row(i)->Fixed()) << i;
    ClickHeader(vcFixed);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(fFrm->ValueRows().Row(i)->Fixed()) << i;
    // A header click leaves MouseDownRow at 0.
    EXPECT_EQ(fFrm->MouseDownRow(), 0);

    // The monitor header, with the current row's flag on, clears the flag on every row.
    ClickHeader(vcMonitor);
    EXPECT_FALSE(fFrm->ValueRows().Row(0)->Monitor());
    EXPECT_FALSE(fFrm->ValueRows().Row(2)->Monitor());

    // Delete All keeps the fixed rows where they are, emptied; the
    // selected row went, and its history with it.
    fFrm->ValueRows().Row(0)->SetFixed(true);
    fFrm->ValueRows().Row(2)->SetFixed(true);
    ClickHeader(vcDelete);
    EXPECT_EQ(Captions(), (QStringList{"a", "c"}));
    // Row "c" stays, with its count emptied to 0.
    EXPECT_EQ(Cell(1, vcCount), "0");
    EXPECT_EQ(fFrm->SelectedValueRow(), nullptr);
    EXPECT_TRUE(fFrm->grdHistory->isHidden());

    // The same from the pop-up menu, which also empties the grid.
    fFrm->Clearallfixed1->trigger();
    fFrm->DeleteAll1->trigger();
    EXPECT_EQ(fFrm->ValueRows().Count(), 0);
    EXPECT_TRUE(fFrm->grdValues->isHidden());
}

TEST_F(ValueMonitor, DraggingARowByItsNumberMovesItAndTheCaptionFollowsListOrder)
{
    // Each fixed line is class;caption;monitor flag; ended by CR LF: A on, B on, then a second A
    // off, loaded in that order.
    TSetting::Instance().SetValMonFixLines(
        QStringLiteral("TNumValueRow;A;1;\r\nTNumValueRow;B;1;\r\nTNumValueRow;A;0;\r\n"));
    fFrm->LoadSettings();
    Add(QStringLiteral("B"), NumTerm(5).get());
    QApplication::processEvents();
    // The click selects B, which is grid row 1.
    Click(1, vcSigned);
    const TValueRow* b = fFrm->SelectedValueRow();
    ASSERT_NE(b, nullptr);

    // The press is on row 2's number cell (the A that is off) and the release on row 0; the row
    // lands at the release row, so the order becomes A off, A on, B.
    QTest::mousePress(fFrm->grdValues->viewport(), Qt::LeftButton, {}, CellCentre(2, vcNumber));
    QTest::mouseMove(fFrm->grdValues->viewport(), CellCentre(1, vcNumber));
    QTest::mouseRelease(fFrm->grdValues->viewport(), Qt::LeftButton, {}, CellCentre(0, vcNumber));
    EXPECT_EQ(Captions(), (QStringList{"A", "A", "B"}));
    // The moved "A" comes first now: its monitor flag answers.
    EXPECT_FALSE(Add(QStringLiteral("A"), NumTerm(1).get()));
    EXPECT_EQ(fFrm->ValueRows().Row(0)->HistoryCounter(), 1);
    // The selection stays on its row.
    EXPECT_EQ(fFrm->SelectedValueRow(), b);
    EXPECT_EQ(fFrm->grdValues->selectionModel()->selectedRows().value(0).row(), 2);
    // After the flush, B sits in grid row 2 and shows its value 5.
    QApplication::processEvents();
    EXPECT_EQ(Cell(2, vcUnsigned), "5");
}

TEST_F(ValueMonitor, TheProjectKeepsFixedRowsAndSkipsABadLineWithOneReport)
{
    Add(QStringLiteral("Temp"), NumTerm(1).get());
    Add(QStringLiteral("Name"), StrTerm("x").get());
    Add(QStringLiteral("Loose"), NumTerm(1).get());
    fFrm->ValueRows().Row(0)->SetFixed(true);
    fFrm->ValueRows().Row(1)->SetFixed(true);
    fFrm->ValueRows().Row(1)->SetMonitor(false);
    // Only fixed rows are saved, so Loose is left out; Name is written with flag 0, and the
    // settings are marked modified.
    fFrm->SaveSettings();
    EXPECT_EQ(TSetting::Instance().ValMonFixLines(), "TNumValueRow;Temp;1;\r\nTStrValueRow;Name;0;\r\n");
    EXPECT_TRUE(TSetting::Instance().Modified());

    // Only Temp and Name load, and the blanks around Name are dropped; the report must name the
    // Bad line, whose flag is x, and the Also line, which has no flag.
    TSetting::Instance().SetValMonFixLines(QStringLiteral("TNumValueRow;Temp;1;\r\nTStrValueRow; Name ;0;\r\n"
                                                          "TNumValueRow;Bad;x;\r\nTNumValueRow;Also;;\r\n"
                                                          "TNumValueRow;a;b;1;\r\nTOther;c;1;\r\n"));
    fFrm->LoadSettings();
    EXPECT_EQ(Captions(), (QStringList{"Temp", "Name"}));
    EXPECT_TRUE(fFrm->grdValues->isVisible());
    // Loaded rows replace the old ones, and Temp's count starts again at 0.
    EXPECT_EQ(Cell(0, vcCount), "0");
    EXPECT_EQ(fFrm->ValueRows().Row(1)->ClassName(), "TStrValueRow");
    EXPECT_TRUE(fFrm->ValueRows().Row(1)->Fixed());
    // Name keeps flag 0 from the file, so Add reports false for it.
    EXPECT_FALSE(Add(QStringLiteral("Name"), StrTerm("y").get()));
    EXPECT_TRUE(Add(QStringLiteral("Temp"), NumTerm(2).get()));

    // One report for both bad lines, once loading is over.
    EXPECT_TRUE(fDialogs.Boxes.isEmpty());
    QApplication::processEvents();
    ASSERT_EQ(fDialogs.Boxes.size(), 1);
    EXPECT_EQ(fDialogs.Boxes[0].Type, mtWarning);
    EXPECT_TRUE(fDialogs.Boxes[0].Text.contains(QStringLiteral("TNumValueRow;Bad;x;")));
    EXPECT_TRUE(fDialogs.Boxes[0].Text.contains(QStringLiteral("TNumValueRow;Also;;")));

    // An empty project empties the window.
    TSetting::Instance().SetValMonFixLines(QString());
    fFrm->LoadSettings();
    EXPECT_EQ(fFrm->ValueRows().Count(), 0);
    EXPECT_TRUE(fFrm->grdValues->isHidden());
}

TEST_F(ValueMonitor, FixedRowsWithAnyCaptionSurviveTheProjectFile)
{
    // Labels a peer can send: separators, line breaks, blanks at the ends.
    const QStringList captions = {"a;b", "x\r\ny", "41;42;43", " pad ", QString(QChar(2)) + "stx", "Temp"};
    for (const QString& caption : captions)
        Add(caption, NumTerm(1).get());
    // Setallfixed1 fixes all six rows, so every one of them is saved.
    fFrm->Setallfixed1->trigger();
    fFrm->SaveSettings();
    // The rows make a round trip through a project file on disk and a freshly created singleton.
    TTempDir dir;
    const QString file = dir.File("rows.zpf");
    ASSERT_TRUE(TSetting::Instance().Save(file));
    TSetting::InstanceRelease();
    ASSERT_TRUE(TSetting::Instance().Load(file, 96));
    fFrm->LoadSettings();
    EXPECT_EQ(Captions(), captions);
    // The labels find their rows again.
    Add(" pad ", NumTerm(7).get());
    // " pad ", blanks included, matches row 3 instead of adding a row; its count is 1 because
    // loading reset it to 0.
    EXPECT_EQ(fFrm->ValueRows().Count(), captions.size());
    EXPECT_EQ(Cell(3, vcCount), "1");
}

TEST_F(ValueMonitor, ABoundIsReportedOnceAfterThePassNotInsideIt)
{
    // Limits allow two rows; "c" and "d" still return true but add no row.
    fFrm->ValueRows().SetLimits(2, cMaxValueBytes);
    for (const char* caption : {"a", "b", "c", "d"})
        EXPECT_TRUE(Add(QString::fromLatin1(caption), NumTerm(1).get()));
    EXPECT_EQ(fFrm->ValueModel->rowCount(), 2);
    // The report waits for the event loop, then comes as a single message naming the bound of "2
    // labels".
    EXPECT_TRUE(fDialogs.Boxes.isEmpty());
    QApplication::processEvents();
    ASSERT_EQ(fDialogs.MessageTexts().size(), 1);
    EXPECT_TRUE(fDialogs.Boxes[0].Text.contains(QStringLiteral("2 labels")));
}

TEST_F(ValueMonitor, ColumnsFitTheWindowAndTheWidestCount)
{
    // The pixel density is fixed at 96 so the widths below are predictable.
    const TPpiOverride ppi(96);
    TfrmValueMonitor frm(nullptr);
    frm.setFloating(true);
    frm.show();
    bool bMonitor = true;
    // 10001 values to one row make its count 10001, the widest count text.
    for (int i = 0; i < 10001; ++i)
        frm.Add(QStringLiteral("n"), NumTerm(quint16(i)).get(), bMonitor);
    QApplication::processEvents();
    const QHeaderView* header = frm.grdValues->horizontalHeader();
    EXPECT_EQ(header->sectionSize(vcNumber), 30);
    // ANSI and hex share the same width, and the total width of all columns fits in the viewport.
    EXPECT_EQ(header->sectionSize(vcAnsi), header->sectionSize(vcHex));
    int total = 0;
    for (int c = 0; c < vcColumnCount; ++c)
        total += header->sectionSize(c);
    EXPECT_LE(total, frm.grdValues->viewport()->width());

    QTest::mouseClick(frm.grdValues->viewport(), Qt::LeftButton, {},
                      frm.grdValues->visualRect(frm.ValueModel->index(0, vcLabel)).center());
    ASSERT_TRUE(frm.grdHistory->isVisible());
    const int widest = frm.grdHistory->fontMetrics().horizontalAdvance(QStringLiteral("10001"));
    // The history's first column is at least 50 pixels and wide enough for "10001".
    EXPECT_GE(frm.grdHistory->columnWidth(0), qMax(50, widest));

    // A narrow window leaves the shared columns empty, never negative.
    frm.resize(60, frm.height());
    QApplication::processEvents();
    EXPECT_EQ(header->sectionSize(vcAnsi), 0);
    for (int c = 1; c < frm.HistoryModel->columnCount(); ++c)
        EXPECT_GE(frm.grdHistory->columnWidth(c), 0) << c;
}

} // namespace
