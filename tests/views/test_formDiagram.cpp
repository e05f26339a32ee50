// The diagram window: its settings from the initialization file and the
// project, values, triggers and marks into the ring, the byte protocol,
// the value dialogs, wheel and drag on the drawing, the channel grid and
// the position labels, driven as a user does.
#include "core/Settings.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"
#include "views/ChannelCtrl.h"
#include "views/formChannelEditor.h"
#include "views/formDiagram.h"
#include "widgets/WinSizeGrip.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Two channels with the same trigger byte and a ring of 10000 rasters. The tests below read these
// values back, for instance the names CH0 and CH1, colour 0x00FF00 for channel 1, and a buffer
// size of 10000.
const QByteArray kIni = "[Diagram]\r\nScanTxAlso=0\r\nRingBufferCount=10000\r\n"
                        "[Diagram Channel]\r\nCount=2\r\nDefaultWidth=100\r\nLabelWidth=80\r\n"
                        "Name0=CH0\r\nColor0=$FF00FF\r\nIdByte0=255\r\nName1=CH1\r\nColor1=$00FF00\r\nIdByte1=255\r\n";

// Each test gets a fresh settings singleton, a temporary application directory holding the
// initialization file, scripted message and input boxes, and a host main window for docking.
class Diagram : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Releasing first keeps the project of an earlier test from leaking in. Loading a project
        // file that is never written then leaves every project value at its default.
        TSetting::InstanceRelease();
        // The project of a file that does not exist: every default.
        TSetting::Instance().Load(fDir.File(QStringLiteral("none.zpf")), 96);
    }
    void TearDown() override
    {
        // The window is destroyed before the settings singleton is released, so it never outlives
        // the settings it loaded.
        fFrm.reset();
        TSetting::InstanceRelease();
    }

    // A shown window on aIni, with the project's settings loaded.
    TfrmDiagram& Create(const QByteArray& aIni = kIni, bool bLoad = true)
    {
        // The initialization file goes into the overridden application directory before the window
        // is built, so the constructor can read it.
        fDir.Write(QStringLiteral("trovik.ini"), aIni);
        // The second argument is the window's Shift query. It returns fbShift, so a test sets
        // Shift for the display buttons by assigning that field rather than by sending key state.
        fFrm = std::make_unique<TfrmDiagram>(nullptr, [this] { return fbShift; });
        fFrm->setFloating(true);
        fFrm->show();
        QApplication::processEvents();
        // With bLoad false the window keeps only what the initialization file gives. A test can
        // then load a project of its own and call LoadSettings later.
        if (bLoad)
            fFrm->LoadSettings();
        QApplication::processEvents();
        return *fFrm;
    }

    TChannelCtrl& Grid() const { return *fFrm->ChannelCtrl; }
    // Cells are addressed column first, then row. Column 1 is channel 0 and column 2 is channel 1
    // in the tests below.
    QPoint CellCentre(int aCol, int aRow) const { return Grid().CellRect(aCol, aRow).center(); }
    void ClickCell(int aCol, int aRow, Qt::MouseButton aButton = Qt::LeftButton)
    {
        QTest::mouseClick(&Grid(), aButton, {}, CellCentre(aCol, aRow));
    }
    void Wheel(QWidget* aWidget, QPoint aAt, int aDelta, Qt::KeyboardModifiers aMods = {})
    {
        // A vertical angle delta of 120 is one notch, and a positive delta is away from the user.
        // The event is sent directly, so it reaches the widget whatever the cursor position.
        QWheelEvent e(aAt, aWidget->mapToGlobal(aAt), QPoint(), QPoint(0, aDelta), Qt::NoButton, aMods,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(aWidget, &e);
    }

    // Declared before fAppDir, so the directory exists when the override is built from its path.
    // Members are destroyed in reverse order, so fFrm goes before fHost.
    TTempDir fDir;
    TAppDirOverride fAppDir{fDir.Path()};
    TScriptedDialogs fDialogs;
    QMainWindow fHost;
    std::unique_ptr<TfrmDiagram> fFrm;
    bool fbShift = false;
};

TEST_F(Diagram, AFreshIniAndAnEmptyProjectGiveTheDefaults)
{
    TfrmDiagram& frm = Create();
    EXPECT_EQ(frm.objectName(), "frmDiagram");
    // Names, colours, triggers and the ring size come from the initialization file. The factor,
    // division sizes and time texts are defaults, since the project is empty.
    EXPECT_EQ(frm.Lines().Count(), 2);
    EXPECT_EQ(frm.Lines().GetName(1), "CH1");
    EXPECT_EQ(frm.LabelCaption(0), "CH0");
    EXPECT_EQ(frm.Lines().GetColor(1), 0x00FF00);
    EXPECT_EQ(frm.Lines().GetTrigger(0), 255);
    EXPECT_EQ(frm.Lines().GetFactor(0), 1000.0f);
    EXPECT_EQ(frm.DataBuffer().GetBufferSize(), 10000);
    EXPECT_EQ(frm.DivWidth(), 50);
    EXPECT_EQ(frm.DivHeight(), 50);
    // Whole texts, not cut to the five characters a user may type.
    EXPECT_EQ(frm.tbTimePerDiv->text(), "100.0 ms");
    EXPECT_EQ(frm.tbSampleInterval->text(), "100.0 ms");
    EXPECT_FALSE(frm.cbShowSampleLines->isChecked());
    EXPECT_TRUE(frm.cbShowSampleNr->isChecked());
    EXPECT_EQ(frm.findChild<QAction*>("acSetMarker")->shortcut(), QKeySequence("Ctrl+M"));
    EXPECT_NE(frm.findChild<QAction*>("acResetBuffer"), nullptr);
    EXPECT_TRUE(fDialogs.Boxes.isEmpty());
    // Floating, the window has a size grip; docked, none.
    EXPECT_NE(frm.plBottomPanel->findChild<TSizeGrip*>(), nullptr);
    // Docking into the host and clearing the floating state must remove the grip the floating
    // window had.
    fHost.addDockWidget(Qt::LeftDockWidgetArea, &frm);
    frm.setFloating(false);
    EXPECT_EQ(frm.plBottomPanel->findChild<TSizeGrip*>(), nullptr);
}

TEST_F(Diagram, SettingsGoToTheProjectAndComeBack)
{
    TfrmDiagram& frm = Create();
    // Values are changed through the model and the edits, written to the project and saved. A new
    // window then reads them back over a reloaded singleton.
    frm.Lines().SetFactor(1, 250);
    frm.Lines().SetOffset(1, -20);
    frm.Lines().Line(0).Inverted = true;
    frm.SetTimePerDiv(2);
    frm.tbDivHeight->setText("30");
    frm.SaveSettings();
    const QString file = fDir.File("d.zpf");
    ASSERT_TRUE(TSetting::Instance().Save(file));
    fFrm.reset();
    TSetting::InstanceRelease();
    ASSERT_TRUE(TSetting::Instance().Load(file, 96));

    TfrmDiagram& again = Create();
    EXPECT_EQ(again.Lines().GetFactor(1), 250.0f);
    EXPECT_EQ(again.Lines().GetOffset(1), -20);
    EXPECT_TRUE(again.Lines().Line(0).Inverted);
    EXPECT_FALSE(again.Lines().Line(1).Inverted);
    // SetTimePerDiv takes seconds, so 2 comes back as "2.00 s", while the default 0.1 shows as
    // "100.0 ms".
    EXPECT_EQ(again.tbTimePerDiv->text(), "2.00 s");
    EXPECT_EQ(again.DivHeight(), 30);
    EXPECT_EQ(again.LabelCaption(0), "CH0");
}

TEST_F(Diagram, AnyCaptionAPeerSendsComesBackAndAddsNoKey)
{
    TfrmDiagram& frm = Create();
    // A line break would end the name's line and start a key of the peer's.
    const QString caption = QStringLiteral("p\r\nCh_Offset0=500\n\\41;\"\n");
    // Masks of zero change no flag; only the caption is set.
    frm.SetLine(0, 0, 0, caption);
    frm.SetLine(1, 0, 0, QStringLiteral(" C:\\dir\\0A "));
    frm.SaveSettings();
    const QString file = fDir.File("d.zpf");
    ASSERT_TRUE(TSetting::Instance().Save(file));
    // A name without a line break is written as it stands.
    EXPECT_TRUE(TSetting::Instance().FileLines().contains(QStringLiteral("Ch_Name1= C:\\dir\\0A ")));
    fFrm.reset();
    TSetting::InstanceRelease();
    ASSERT_TRUE(TSetting::Instance().Load(file, 96));

    TfrmDiagram& again = Create();
    // After the reload the caption is whole and channel 0's offset is still 0, so the embedded
    // text did not become an offset key.
    EXPECT_EQ(again.LabelCaption(0), caption);
    EXPECT_EQ(again.LabelCaption(1), QStringLiteral(" C:\\dir\\0A "));
    EXPECT_EQ(again.Lines().GetOffset(0), 0);
}

TEST_F(Diagram, BadSettingsAreReportedOnceAndTheRestLoads)
{
    // Too many values to allocate, and a column wider than any screen.
    TfrmDiagram& frm = Create("[Diagram]\r\nRingBufferCount=9000000\r\n[Diagram Channel]\r\nCount=3\r\n"
                              "DefaultWidth=100000\r\n",
                              false);
    QApplication::processEvents();
    // The count of 9000000 rasters is refused and the ring keeps its size of 10000. The third
    // channel is still created from Count.
    EXPECT_EQ(frm.DataBuffer().GetBufferSize(), 10000);
    EXPECT_EQ(frm.Lines().Count(), 3);
    // The column width of 100000 is limited to the available width of the primary screen.
    EXPECT_LE(frm.ChannelCtrl->ColWidth(1), QApplication::primaryScreen()->availableGeometry().width());
    // Both bad values of the first file give a single box, and that box names the refused count.
    ASSERT_EQ(fDialogs.Boxes.size(), 1);
    EXPECT_TRUE(fDialogs.Boxes[0].Text.contains("9000000"));

    fDialogs.Clear();
    // A Boolean no reader takes, as a hand-edited file may hold.
    const QString file = fDir.Write("bad.zpf", "**** DO NOT CHANGE [Trovik File Generator V3.10] DO NOT CHANGE ****\r\n"
                                               "Ch_On0=0\r\nCh_Dots1=maybe\r\nCh_Factor1=5\r\n");
    ASSERT_TRUE(TSetting::Instance().Load(file, 96));
    // Ch_On0=0 and Ch_Factor1=5 are applied although Ch_Dots1 cannot be read. The single box names
    // that key.
    frm.LoadSettings();
    QApplication::processEvents();
    EXPECT_FALSE(frm.Lines().Line(0).Visible);
    EXPECT_EQ(frm.Lines().GetFactor(1), 5.0f);
    ASSERT_EQ(fDialogs.Boxes.size(), 1);
    EXPECT_TRUE(fDialogs.Boxes[0].Text.contains("Ch_Dots1"));
}

TEST_F(Diagram, ValuesTriggersAndMarksFillTheRing)
{
    TfrmDiagram& frm = Create();
    frm.AddValue(0, 1000);
    frm.AddValue(1, 0x1FFFF);
    // A mark set before the first trigger lands on the raster that trigger closes. Raster 0
    // therefore gets rfAutoMark, and raster 1, closed by the second trigger, stays plain.
    frm.SetMark();
    frm.Trigger();
    // The first trigger starts the delayed redraw.
    EXPECT_TRUE(frm.RasterUpdateDelay->isActive());
    frm.Trigger();
    std::vector<TValue> v(2);
    frm.DataBuffer().Line(1, 0, v);
    // Channel 1 reads back -1, not the 0x1FFFF that was added.
    EXPECT_EQ(v[0].Value, -1);
    frm.DataBuffer().Line(0, 0, v);
    EXPECT_EQ(v[0].Value, 1000);
    EXPECT_EQ(frm.DataBuffer().GetRasterFlag(0), rfAutoMark);
    EXPECT_EQ(frm.DataBuffer().GetRasterFlag(1), rfPlain);

    // A channel the diagram lacks: dropped, reported once.
    frm.AddValue(5, 1);
    // Two values for channel 5 of a two-channel diagram give only one box.
    frm.AddValue(5, 2);
    QApplication::processEvents();
    EXPECT_EQ(fDialogs.Boxes.size(), 1);

    // "Set Marker" flags the last closed raster; hidden, values are dropped
    // but rasters still close.
    QTest::mouseClick(frm.SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(frm.DataBuffer().GetRasterFlag(1), rfManualMark);
    frm.hide();
    // While the window is hidden the value for channel 0 is dropped, so raster 2 holds no valid
    // value. The trigger still closes that raster and the counter reaches 3.
    frm.AddValue(0, 7);
    frm.Trigger();
    frm.DataBuffer().Line(0, 0, v);
    EXPECT_FALSE(v[1].Valid);
    EXPECT_EQ(frm.DataBuffer().RasterCounter(), 3);
    frm.show();
    // Reset empties the ring and the counter returns to 0.
    QTest::mouseClick(frm.sbResetBuffer, Qt::LeftButton);
    EXPECT_EQ(frm.DataBuffer().RasterCounter(), 0);
}

TEST_F(Diagram, TheByteProtocolAndSetLine)
{
    TfrmDiagram& frm = Create(kIni, false);
    // items puts a 0x01 after each byte of its input, so four bytes become eight.
    auto items = [](QByteArray aBytes) {
        QByteArray out;
        for (char b : aBytes)
            out.append(b).append('\x01');
        return out;
    };
    frm.Data(items(QByteArray("\x00\x01\x2C\xFF", 4)));
    std::vector<TValue> v(1);
    frm.DataBuffer().Line(0, 0, v);
    EXPECT_EQ(v[0].Value, 300);

    frm.SetLine(1, 0x20 | 0x01, 0x20 | 0x01 | 0x02, "Temp");
    EXPECT_TRUE(frm.Lines().Line(1).Inverted);
    EXPECT_TRUE(frm.Lines().Line(1).ShowLine);
    EXPECT_FALSE(frm.Lines().Line(1).ShowDots);
    EXPECT_TRUE(frm.Lines().Line(1).ShowValues);
    EXPECT_EQ(frm.LabelCaption(1), "Temp");
    // Channel 2 lies beyond the two lines. The call only has to return, since nothing is checked
    // after it.
    frm.SetLine(2, 0, 0xFF, "x");
}

TEST_F(Diagram, TheValueDialogsTakeOnlyValuesInRange)
{
    TfrmDiagram& frm = Create();
    // The scripted box answers "0.2" when the click opens it. The value 0.2 s is then shown as
    // 200.0 ms and the project is marked modified.
    fDialogs.AnswerInput("0.2");
    QTest::mouseClick(frm.tbTimePerDiv, Qt::LeftButton);
    ASSERT_EQ(fDialogs.Boxes.size(), 1);
    EXPECT_EQ(fDialogs.Boxes[0].Caption, "Time per Division");
    // The range of 100e-9 to 500 seconds given in the prompt bounds the values accepted below.
    EXPECT_EQ(fDialogs.Boxes[0].Text, "Enter a value between 100e-9..500");
    EXPECT_EQ(frm.tbTimePerDiv->text(), "200.0 ms");
    EXPECT_TRUE(TSetting::Instance().Modified());

    // Each input is either not a number, infinite, above 500 or below 100e-9. Each gives the input
    // box and then an error box, and the text stays as it was.
    for (const char* refused : {"nan", "inf", "1000", "abc", "5e-8"}) {
        fDialogs.Clear();
        fDialogs.AnswerInput(refused);
        // A key press on the button opens the dialog just as a click does.
        QTest::keyClick(frm.tbSampleInterval, Qt::Key_A);
        ASSERT_EQ(fDialogs.Boxes.size(), 2) << refused;
        EXPECT_EQ(fDialogs.Boxes[0].Caption, "Sample Interval");
        EXPECT_EQ(fDialogs.Boxes[1].Text, "Invalid value or not in range - entry ignored!");
        EXPECT_EQ(frm.tbSampleInterval->text(), "100.0 ms");
    }
    fDialogs.Clear();
    // Cancel gives the input box only, with no error box and no change.
    fDialogs.CancelInput();
    QTest::mouseClick(frm.tbSampleInterval, Qt::LeftButton);
    EXPECT_EQ(fDialogs.Boxes.size(), 1);
    EXPECT_EQ(frm.tbSampleInterval->text(), "100.0 ms");
}

TEST_F(Diagram, WheelStepsTheTimeBaseAndDragScrollsBack)
{
    TfrmDiagram& frm = Create();
    QWidget* box = frm.PaintBox;
    // One notch up doubles 100 ms to 200 ms, and two notches down then go from 200 to 100 to 50
    // ms.
    Wheel(box, box->rect().center(), 120);
    EXPECT_EQ(frm.tbTimePerDiv->text(), "200.0 ms");
    Wheel(box, box->rect().center(), -120);
    Wheel(box, box->rect().center(), -120);
    EXPECT_EQ(frm.tbTimePerDiv->text(), "50.00 ms");
    frm.SetTimePerDiv(500);
    // At 500 s, the top of the range, a notch up leaves the value at 500.0 s.
    Wheel(box, box->rect().center(), 120);
    EXPECT_EQ(frm.tbTimePerDiv->text(), "500.0 s");
    frm.SetTimePerDiv(0.1f);

    // 200 closed rasters give the drag something to scroll back over.
    for (int i = 0; i < 200; ++i)
        frm.Trigger();
    frm.BuildPicture();
    // w = 50: a drag 120 pixels to the right goes two rasters back.
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(100, 50));
    QTest::mouseMove(box, QPoint(220, 50));
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(220, 50));
    EXPECT_EQ(frm.sbHPosition->value(), -2);
    EXPECT_EQ(frm.tbHPosition->text(), "-2");
    // The scroll bar's minimum reaches back as far as the ring of 10000 rasters holds, counted
    // from the rasters in the picture.
    EXPECT_EQ(frm.sbHPosition->minimum(), frm.BuildPicture().RasterCount + 1 - 10000);
}

TEST_F(Diagram, PositionAndDivisionEditsTakeDigitsOnly)
{
    TfrmDiagram& frm = Create();
    // Cleared so that the check below shows the edit itself marked the project modified.
    TSetting::Instance().SetModified(false);
    frm.tbDivWidth->setFocus();
    frm.tbDivWidth->selectAll();
    // Typed over the selected text, "a" and "-" are refused and only "8" is kept.
    QTest::keyClicks(frm.tbDivWidth, "a-8");
    EXPECT_EQ(frm.tbDivWidth->text(), "8");
    EXPECT_TRUE(TSetting::Instance().Modified());
    // The edit shows 8 but the width in use is 10, so values below 10 are not taken as typed.
    EXPECT_EQ(frm.DivWidth(), 10);
    // Appending zeros gives 80000. It is taken with no upper limit and also moves the
    // line-position scroll bar.
    QTest::keyClicks(frm.tbDivWidth, "00000");
    EXPECT_EQ(frm.tbDivWidth->text(), "80000");
    EXPECT_EQ(frm.DivWidth(), 80000);
    EXPECT_EQ(frm.sbDivWidthLinePos->value(), 80000);

    // 100 rasters at a width of 50 give room to scroll back five.
    for (int i = 0; i < 100; ++i)
        frm.Trigger();
    frm.tbDivWidth->setText("50");
    frm.BuildPicture();
    frm.tbHPosition->setFocus();
    frm.tbHPosition->selectAll();
    // The position edit takes a positive count of rasters back, which the scroll bar shows as its
    // negative.
    QTest::keyClicks(frm.tbHPosition, "5");
    EXPECT_EQ(frm.sbHPosition->value(), -5);
}

TEST_F(Diagram, WheelOnTheGridStepsFactorsAndOffsets)
{
    TfrmDiagram& frm = Create();
    Grid().setFocus();
    // Row 1 of column 1 is the factor of channel 0.
    ClickCell(1, 1);
    ASSERT_EQ(Grid().Row(), 1);
    QStringList factors;
    for (int i = 0; i < 3; ++i) {
        // Each notch up steps the factor from 1000 to 2000 to 5000 to 10000.
        Wheel(&Grid(), CellCentre(1, 1), 120);
        factors << QString::number(frm.Lines().GetFactor(0));
    }
    EXPECT_EQ(factors, (QStringList{"2000", "5000", "10000"}));
    frm.Lines().SetFactor(0, 1000);
    Wheel(&Grid(), CellCentre(1, 1), -120);
    EXPECT_EQ(frm.Lines().GetFactor(0), 500.0f);
    // At 1 a notch down leaves the factor unchanged, and at 100000 so does a notch up.
    frm.Lines().SetFactor(0, 1);
    Wheel(&Grid(), CellCentre(1, 1), -120);
    EXPECT_EQ(frm.Lines().GetFactor(0), 1.0f);
    frm.Lines().SetFactor(0, 100000);
    Wheel(&Grid(), CellCentre(1, 1), 120);
    EXPECT_EQ(frm.Lines().GetFactor(0), 100000.0f);
    frm.Lines().SetFactor(0, 1000);
    // With Shift the steps are finer: a notch up from 1000 gives 1040, and a notch down gives 980.
    Wheel(&Grid(), CellCentre(1, 1), 120, Qt::ShiftModifier);
    EXPECT_EQ(frm.Lines().GetFactor(0), 1040.0f);
    frm.Lines().SetFactor(0, 1000);
    Wheel(&Grid(), CellCentre(1, 1), -120, Qt::ShiftModifier);
    EXPECT_EQ(frm.Lines().GetFactor(0), 980.0f);

    // The offset, and its label following the zero line.
    ClickCell(2, 2);
    const int top = frm.PosLabel(1)->y();
    // Row 2 holds the offset. The two notches together add 11, and the position label moves up by
    // 11 pixels.
    Wheel(&Grid(), CellCentre(2, 2), 120, Qt::ShiftModifier);
    Wheel(&Grid(), CellCentre(2, 2), 120);
    EXPECT_EQ(frm.Lines().GetOffset(1), 11);
    EXPECT_EQ(frm.PosLabel(1)->y(), top - 11);
    // The name row is not selected itself; the display row never.
    ClickCell(1, 0);
    QApplication::processEvents();
    EXPECT_EQ(Grid().Col(), 1);
    EXPECT_EQ(Grid().Row(), 2);
    // The wheel acts on the selected cell, column 1 row 2, not on the display row under the
    // pointer. Channel 0's offset therefore becomes 1.
    Wheel(&Grid(), CellCentre(1, 3), 120);
    EXPECT_EQ(frm.Lines().GetOffset(0), 1);
}

TEST_F(Diagram, TypingInACellChangesTheChannelAtOnce)
{
    TfrmDiagram& frm = Create();
    Grid().setFocus();
    ClickCell(1, 1);
    // F2 opens the editor on the current factor, written with two decimals; Return closes it.
    QTest::keyClick(&Grid(), Qt::Key_F2);
    EXPECT_EQ(Grid().Editor()->text(), "1000.00");
    QTest::keyClick(Grid().Editor(), Qt::Key_Return);
    // A printable key pressed on the grid opens the editor with that key as its text.
    QTest::keyClicks(&Grid(), "a");
    ASSERT_TRUE(Grid().EditorShown());
    QTest::keyClicks(Grid().Editor(), "bc");
    EXPECT_EQ(Grid().Editor()->text(), "abc");
    // Each keystroke is applied at once. "abc" cannot be read as a number, and the factor is
    // expected to be 1.
    EXPECT_EQ(frm.Lines().GetFactor(0), 1.0f);
    QTest::keyClick(Grid().Editor(), Qt::Key_Return);
    EXPECT_FALSE(Grid().EditorShown());

    ClickCell(2, 2);
    QTest::keyClick(&Grid(), Qt::Key_F2);
    EXPECT_EQ(Grid().Editor()->text(), "0");
    Grid().Editor()->selectAll();
    // Typing over the offset sets -20 before any Return is pressed.
    QTest::keyClicks(Grid().Editor(), "-20");
    EXPECT_EQ(frm.Lines().GetOffset(1), -20);
}

TEST_F(Diagram, DisplayButtonsSwitchOneChannelOrAllWithShift)
{
    TfrmDiagram& frm = Create();
    // 102 pixels: buttons of 25, the last 2 pixels belong to none.
    Grid().SetColWidth(2, 102);
    const QRect cell = Grid().CellRect(2, 3);
    const auto click = [&](int aX) { QTest::mouseClick(&Grid(), Qt::LeftButton, {}, QPoint(cell.left() + aX, cell.center().y())); };
    TSetting::Instance().SetModified(false);
    // Without Shift a click changes only channel 1's dots, and it marks the project modified.
    click(60);
    EXPECT_FALSE(frm.Lines().Line(1).ShowDots);
    EXPECT_TRUE(frm.Lines().Line(0).ShowDots);
    EXPECT_TRUE(TSetting::Instance().Modified());
    // With Shift a click applies to every channel: the dots return for channel 1, and the first
    // button hides both channels.
    fbShift = true;
    click(60);
    EXPECT_TRUE(frm.Lines().Line(1).ShowDots);
    click(5);
    EXPECT_FALSE(frm.Lines().Line(0).Visible);
    EXPECT_FALSE(frm.Lines().Line(1).Visible);
    fbShift = false;
    click(80);
    EXPECT_TRUE(frm.Lines().Line(1).Inverted);
    // The fourth button toggles Inverted on channel 1 only, and the click at 101 changes nothing.
    click(101);
    EXPECT_TRUE(frm.Lines().Line(1).Inverted);
    EXPECT_FALSE(frm.Lines().Line(0).Inverted);
}

TEST_F(Diagram, TheChannelEditorChangesCaptionAndLineOnOkOnly)
{
    TfrmDiagram& frm = Create();
    QString caption;
    int answer = QDialog::Rejected;
    // RunModal is replaced by a function that edits the dialog's fields and returns answer, so no
    // modal loop runs.
    frm.RunModal = [&](QDialog& aDialog) {
        auto& editor = static_cast<TfrmChannelEditor&>(aDialog);
        caption = editor.windowTitle();
        editor.tbChannelLabel->setText("Pressure");
        editor.cbShowLine->setChecked(false);
        return answer;
    };
    // A right click opens the editor for column 2, titled after channel 1. Rejected leaves the
    // caption and line as they were.
    ClickCell(2, 1, Qt::RightButton);
    EXPECT_EQ(caption, "Editor: CH1");
    EXPECT_EQ(frm.LabelCaption(1), "CH1");
    EXPECT_TRUE(frm.Lines().Line(1).ShowLine);
    answer = QDialog::Accepted;
    ClickCell(2, 1);
    // With Accepted, a double click on the same cell opens the editor again, and the edited
    // caption and line are applied.
    QTest::mouseDClick(&Grid(), Qt::LeftButton, {}, CellCentre(2, 1));
    EXPECT_EQ(frm.LabelCaption(1), "Pressure");
    EXPECT_FALSE(frm.Lines().Line(1).ShowLine);
}

// A project's caption longer than a line edit holds by default stays whole
// when the channel editor is opened and closed with Enter.
TEST_F(Diagram, ALongCaptionStaysWholeThroughTheChannelEditor)
{
    // 40000 characters, more than the 32767 a QLineEdit holds by default.
    const QString caption = QStringLiteral("0123456789").repeated(4000);
    const QString file = fDir.Write("long.zpf", "**** DO NOT CHANGE [Trovik File Generator V3.10] DO NOT CHANGE ****\r\n"
                                                "Ch_Name1=" + caption.toLatin1() + "\r\n");
    ASSERT_TRUE(TSetting::Instance().Load(file, 96));
    TfrmDiagram& frm = Create();
    ASSERT_TRUE(frm.LabelCaption(1) == caption) << frm.LabelCaption(1).size();
    frm.RunModal = [&](QDialog& aDialog) {
        auto& editor = static_cast<TfrmChannelEditor&>(aDialog);
        // The dialog is really shown, so Return reaches its line edit and accepts the dialog.
        editor.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&editor));
        QTest::keyClick(editor.tbChannelLabel, Qt::Key_Return);
        EXPECT_EQ(editor.result(), QDialog::Accepted);
        return editor.result();
    };
    ClickCell(2, 1, Qt::RightButton);
    // The caption is compared whole, so a cut to the line edit's default maximum would fail here.
    EXPECT_TRUE(frm.LabelCaption(1) == caption) << frm.LabelCaption(1).size();
}

TEST_F(Diagram, DraggingALabelMovesItsZeroLine)
{
    TfrmDiagram& frm = Create();
    QLabel* label = frm.PosLabel(0);
    const int top = label->y();
    // Pressing the label selects column 1, which is channel 0, at row 1.
    QTest::mousePress(label, Qt::LeftButton, {}, QPoint(10, 5));
    EXPECT_EQ(Grid().Col(), 1);
    EXPECT_EQ(Grid().Row(), 1);
    // The move is built by hand so that it carries the held left button in its buttons.
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 5 - 30), label->mapToGlobal(QPointF(10, 5 - 30)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(label, &move);
    QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(10, 5 - 30));
    EXPECT_EQ(label->y(), top - 30);
    // Moving the label up by 30 pixels gives an offset of 30.
    EXPECT_EQ(frm.Lines().GetOffset(0), 30);
    // The zero line lies where the label points.
    const TDiagramPicture& picture = frm.BuildPicture();
    // With an offset of 30 the zero line lies 30 pixels above the bottom of the picture. The
    // label's middle, mapped into the paint box, must be within one pixel of it.
    const int zero = picture.Height - 30;
    const int labelMiddle = frm.PaintBox->mapFrom(frm.plLinePos->parentWidget(), QPoint(0, label->y() + label->height() / 2)).y();
    EXPECT_LE(std::abs(zero - labelMiddle), 1);
}

} // namespace
