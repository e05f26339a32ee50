// The diagram's store, scale arithmetic, byte protocol and picture.
#include "core/Exceptions.h"
#include "core/MsgExceptions.h"
#include "decode/CalcUtils.h"
#include "decode/DataLines.h"
#include "decode/DiagramBuffers.h"
#include "decode/DiagramDrawing.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

// Runs the call and returns the id of an EMsg it throws, or 0 if nothing is thrown. Other
// exceptions pass through.
template <class F>
quint32 MsgIdOf(F&& aCall)
{
    try {
        aCall();
    } catch (const EMsg& e) {
        return e.Id().Value;
    }
    return 0;
}

// Returns the message of an ERangeError thrown by the call, or an empty string if none is thrown.
template <class F>
QString RangeErrorOf(F&& aCall)
{
    try {
        aCall();
    } catch (const ERangeError& e) {
        return e.Message();
    }
    return QString();
}

// Builds reader input as (byte, tag) pairs. Tag 0x01 is counted as received data.
QByteArray Rx(std::initializer_list<int> aBytes, quint8 aTag = 0x01)
{
    QByteArray items;
    for (int b : aBytes) {
        items.append(char(b));
        items.append(char(aTag));
    }
    return items;
}

// Two bytes make one signed 16-bit value, high byte first. 01 02 gives 258, 80 00 gives -32768,
// and FF FE gives -2.
TEST(ByteBuffer, PairsHighByteFirstSigned)
{
    TByteBuffer b;
    EXPECT_FALSE(b.Add(0x01));
    EXPECT_TRUE(b.Add(0x02));
    EXPECT_EQ(b.Value(), 258);
    b.Add(0x80);
    b.Add(0x00);
    EXPECT_EQ(b.Value(), -32768);
    b.Add(0x12);
    // Reset discards the unpaired 0x12. Without it, 0x12 would pair with FF.
    b.Reset();
    EXPECT_FALSE(b.Add(0xFF));
    EXPECT_TRUE(b.Add(0xFE));
    EXPECT_EQ(b.Value(), -2);
}

TEST(DataBuffer, CountersRunRoundTheRing)
{
    // The buffer has 2 channels and 3 slots. After three IncRaster calls the ring is back at slot
    // 0, and the slots hold counters 1, 2 and 3.
    TDataBuffer d(2, 3);
    EXPECT_EQ(d.RasterCounter(), 0);
    for (int i = 0; i < 3; ++i)
        d.IncRaster(0);
    EXPECT_EQ(d.RasterIdx(), 0);
    EXPECT_EQ(d.SlotCounter(0), 1);
    EXPECT_EQ(d.SlotCounter(1), 2);
    EXPECT_EQ(d.SlotCounter(2), 3);
    // A second lap overwrites slot 0, whose counter becomes 4.
    d.IncRaster(0);
    EXPECT_EQ(d.SlotCounter(0), 4);
    EXPECT_EQ(d.RasterCounter(), 4);
}

TEST(DataBuffer, LineReturnsTheNewestClosedRastersOldestFirst)
{
    // Channel 1 gets 11 in raster 0 and 22 in raster 1. The value 5 on channel 0 must not appear
    // in channel 1's line.
    TDataBuffer d(2, 10);
    d.AddValue(1, 11);
    d.IncRaster(0);
    d.AddValue(1, 22);
    d.AddValue(0, 5);
    d.IncRaster(0);
    std::vector<TValue> two(2);
    // Position 0 ends at the newest closed raster, and the output is filled oldest first.
    d.Line(1, 0, two);
    EXPECT_EQ(two[0].Value, 11);
    EXPECT_EQ(two[1].Value, 22);
    EXPECT_TRUE(two[0].Valid && two[1].Valid);
    // One back: the never closed last slot, then counter 1.
    d.Line(1, -1, two);
    EXPECT_FALSE(two[0].Valid);
    EXPECT_EQ(two[0].Value, 0);
    EXPECT_EQ(two[1].Value, 11);
    // A raster not given a value keeps what it held one lap earlier.
    for (int i = 0; i < 10; ++i)
        d.IncRaster(0);
    d.Line(1, 0, two);
    EXPECT_EQ(two[0].Value, 11);
    EXPECT_EQ(two[1].Value, 22);
}

TEST(DataBuffer, FlagsFollowCountersAndSurviveClear)
{
    TDataBuffer d(1, 10);
    d.IncRaster(0);
    d.IncRaster(0);
    // Flags are set by raster counter. Counters 1 and 11 fall in the same slot of the 10-slot
    // ring, so both read the mark.
    d.SetRasterFlag(d.RasterCounter() - 1, rfManualMark);
    EXPECT_EQ(d.GetRasterFlag(1), rfManualMark);
    EXPECT_EQ(d.GetRasterFlag(11), rfManualMark);
    // A negative counter reads as -1, and setting a flag at -1 changes no slot.
    EXPECT_EQ(d.GetRasterFlag(-1), -1);
    d.SetRasterFlag(-1, 4);
    EXPECT_EQ(d.GetRasterFlag(9), rfPlain);
    // Clear resets the counter to 0 but keeps the flags.
    d.Clear();
    EXPECT_EQ(d.RasterCounter(), 0);
    EXPECT_EQ(d.GetRasterFlag(1), rfManualMark);
}

TEST(DataBuffer, RefusalsCarryTheirIds)
{
    TDataBuffer d(2, 4);
    // Channels outside 0..1 and a ring of zero slots are refused with an EMsg, each with its own
    // id.
    EXPECT_EQ(MsgIdOf([&] { d.AddValue(2, 1); }), 0x420202u);
    EXPECT_EQ(MsgIdOf([&] { d.AddValue(-1, 1); }), 0x420200u);
    EXPECT_EQ(MsgIdOf([&] { d.AddValue(300, 1); }), 0x4202FFu);
    EXPECT_EQ(MsgIdOf([] { TDataBuffer(2, 0); }), 0x420300u);
}

TEST(DataBuffer, ManyRastersOnASmallRingCostNoMoreThanFew)
{
    // The walk is a remainder, not a loop per lap: a raster counter far
    // beyond 32 bits still finds its slot at once.
    TDataBuffer d(1, 7);
    // 20 rasters on 7 slots; raster 19 is auto-marked.
    for (int i = 0; i < 20; ++i) {
        d.AddValue(0, i);
        d.IncRaster(i == 19 ? rfAutoMark : rfPlain);
    }
    std::vector<TValue> v(3);
    d.Line(0, -(qint64(1) << 40), v);
    // (1<<40)·7+19 lies in the same slot as 19, so it must find the auto mark at once.
    EXPECT_EQ(d.GetRasterFlag((qint64(1) << 40) * 7 + 19), rfAutoMark);

    // Any position reads the rasters of the one a whole number of laps
    // nearer, down to the lowest, from every slot.
    for (int slot = 0; slot < 7; ++slot, d.IncRaster(rfPlain)) {
        for (const qint64 position : {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::min() + 1,
                                      -(qint64(1) << 40) - 3}) {
            SCOPED_TRACE(testing::Message() << position << " from slot " << d.RasterIdx());
            std::vector<TValue> far(3), near(3);
            d.Line(0, position, far);
            d.Line(0, position % 7, near);
            for (size_t i = 0; i < far.size(); ++i)
                EXPECT_EQ(far[i].Value, near[i].Value) << i;
        }
    }
}

TEST(LineList, ClampsFactorsFindsTriggersAndSwitchesAll)
{
    TLineList lines(3);
    // Factors are clamped to the range 1..100000: 0.5 becomes 1, 250000 becomes 100000, and NaN
    // also becomes 100000.
    lines.SetFactor(0, 0.5f);
    lines.SetFactor(1, 250000.0f);
    lines.SetFactor(2, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(lines.GetFactor(0), 1.0f);
    EXPECT_EQ(lines.GetFactor(1), 100000.0f);
    EXPECT_EQ(lines.GetFactor(2), 100000.0f);
    for (int i = 0; i < 3; ++i)
        lines.SetTrigger(i, i);
    // Triggered returns the lowest line index with that trigger id, or -1 if no line has it.
    EXPECT_EQ(lines.Triggered(7), -1);
    lines.SetTrigger(0, 7);
    lines.SetTrigger(1, 7);
    EXPECT_EQ(lines.Triggered(7), 0);

    lines.SetAllLineAttributes(elpShowDots, false);
    EXPECT_FALSE(lines.Line(2).ShowDots);
    // Interpolation can't be switched for all lines at once. The same call on a list with no lines
    // does not throw.
    EXPECT_EQ(MsgIdOf([&] { lines.SetAllLineAttributes(elpInterpolation, true); }), 0x430200u);
    EXPECT_EQ(MsgIdOf([&] { lines.Line(3); }), 0x430103u);
    EXPECT_EQ(MsgIdOf([&] { lines.SetName(-1, "x"); }), 0x430100u);
    TLineList none(0);
    none.SetAllLineAttributes(elpInterpolation, true);
}

// SplitScaleValue splits a value into a number from 1 up to below 10, times a power-of-ten factor
// or divided by a divisor. For example 2500 gives 2.5·1000, and 0.05 gives 5/100.
TEST(CalcUtils, SplitKeepsTheNumberBetweenOneAndTen)
{
    const struct {
        float Value;
        float Number;
        int Factor, Divisor;
    } cases[] = {
        {1, 1, 1, 1},       {0.1f, 1, 1, 10},   {500, 5, 100, 1},       {2500, 2.5f, 1000, 1},
        {0.05f, 5, 1, 100}, {0.5f, 5, 1, 10},   {7, 7, 1, 1},           {1e-7f, 1, 1, 10000000},
        {0.001f, 1, 1, 1000}, {1000, 1, 1000, 1}, {100000, 1, 100000, 1}, {999, 9.99f, 100, 1},
    };
    for (const auto& c : cases) {
        float number = 0;
        int factor = 0, divisor = 0;
        SplitScaleValue(c.Value, number, factor, divisor);
        EXPECT_FLOAT_EQ(number, c.Number) << c.Value;
        EXPECT_EQ(factor, c.Factor) << c.Value;
        EXPECT_EQ(divisor, c.Divisor) << c.Value;
    }
    float number;
    int factor, divisor;
    // Zero has no such split and raises a range error.
    EXPECT_FALSE(RangeErrorOf([&] { SplitScaleValue(0, number, factor, divisor); }).isEmpty());
}

TEST(CalcUtils, StepsFollowOneTwoFive)
{
    // NextStepUp moves along 1, 2, 5 and carries into the factor. 5 becomes 1 with the factor ×10,
    // and 10 counts as 1 of a decade higher, so it gives 2 with the factor ×10 again.
    int f = 1;
    EXPECT_EQ(NextStepUp(f, 5), 1);
    EXPECT_EQ(f, 10);
    EXPECT_EQ(NextStepUp(f, 10), 2);
    EXPECT_EQ(f, 100);
    EXPECT_EQ(NextStepUp(f, 1), 2);
    EXPECT_EQ(RangeErrorOf([&] { NextStepUp(f, 10.5f); }), "Invalid value to calculate next step!");
    // NextStepDown moves 1 to 5 with the divisor ×10. Values between steps, such as 1.5, round
    // down to a step, and values above 10 are refused.
    int d = 1;
    EXPECT_EQ(NextStepDown(d, 1), 5);
    EXPECT_EQ(d, 10);
    EXPECT_EQ(NextStepDown(d, 1.5f), 1);
    EXPECT_EQ(NextStepDown(d, 10), 5);
    EXPECT_EQ(RangeErrorOf([&] { NextStepDown(d, 11); }), "Invalid value to calculate next step!");
    EXPECT_FLOAT_EQ(FineStepUp(1000, 1), 40);
    EXPECT_FLOAT_EQ(FineStepDown(1000, 1), 20);
    EXPECT_FLOAT_EQ(FineStepUp(1000, 2), 100);
    EXPECT_FLOAT_EQ(FineStepDown(1000, 2), 40);
    EXPECT_EQ(RangeErrorOf([] { FineStepUp(1, 10); }), "Invalid value to calculate next step!");
}

TEST(CalcUtils, ScaleTextsCarryTheirPrefix)
{
    // A fixed English locale keeps the separators predictable.
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    const struct {
        int Factor, Divisor;
        const char* Unit;
        float Number;
        QString Text;
    } cases[] = {
        {1, 10, "s", 2, "200.0 ms"},
        {1, 10, "s", 1, "100.0 ms"},
        {1, 1, "s", 5, "5.00 s"},
        {1000, 1, "s", 1, "1,000 s"},
        {1, 1000000, "s", 1, QString::fromUtf8("1.00 µs")},
        {10, 10, "s", 5, "5.00 s"},
        {1, 10000000, "s", 1, "100.0 ns"},
        {1, 10, "", 1, "100.0 m"},
        {1000, 1, "", 1, "1,000 "},
        {1, 1, "", 2, "2.00 "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScaleValueToStr(c.Factor, c.Divisor, QString::fromLatin1(c.Unit), c.Number, en), c.Text);
    // The group separator comes from the locale, so German writes "1.000".
    EXPECT_EQ(ScaleValueToStr(1000, 1, "", 1, QLocale(QLocale::German, QLocale::Germany)), "1.000 ");
    // 1/2000000000 s is 5·10⁻¹⁰, which is below 10⁻⁹ and therefore refused.
    EXPECT_EQ(RangeErrorOf([&] { ScaleValueToStr(1, 2000000000, "s", 1, en); }), "Value < 10e-9 not supported");
}

TEST(DiagramDataReader, TriggerIdThenTwoBytesMakeAValue)
{
    TLineList lines(2);
    lines.SetTrigger(0, 0);
    lines.SetTrigger(1, 0x20);
    QStringList log;
    TDiagramDataReader r;
    r.OnValue = [&](int ch, int v) { log << QStringLiteral("v%1=%2").arg(ch).arg(v); };
    r.OnMark = [&] { log << "mark"; };
    r.OnClose = [&] { log << "close"; };
    r.Data(Rx({0x00, 0x01, 0x2C, 0xFE, 0xFF}), false, lines);
    // Sent items count only when asked; a tag of anything else never.
    r.Data(Rx({0x20, 0xFF, 0xFF}, 0x10), false, lines);
    r.Data(Rx({0x20, 0xFF}, 0x10) + Rx({0xFF}, 0xB1) + Rx({0xFF}, 0x10), true, lines);
    // An id no channel has leaves nothing pending; a half item is ignored.
    r.Data(Rx({0x33, 0xFF}) + QByteArray(1, char(0x20)), false, lines);
    EXPECT_EQ(log, (QStringList{"v0=300", "mark", "close", "v1=-1", "close"}));
}

// --- the picture ---------------------------------------------------------------

class DiagramPicture : public ::testing::Test {
protected:
    // Two channels on a ring of 100 slots, both lines visible with factor 1000 and distinct
    // colours. Text is measured as 6 px per character.
    DiagramPicture() : data(2, 100), lines(2)
    {
        for (int i = 0; i < 2; ++i) {
            lines.Line(i).Visible = true;
            lines.SetFactor(i, 1000);
            lines.SetColor(i, 0x0000FF + i);
        }
        view.Width = 837;
        view.Height = 200;
        view.TimePerDiv = {1, 1, 10};
        view.SampleInterval = {1, 1, 10};
        view.TextWidth = [](const QString& s) { return int(s.size()) * 6; };
    }

    void Build() { BuildDiagram(view, data, lines, scratch, picture); }

    std::vector<const TDrawItem*> Items(EDrawKind aKind, TColor aColor) const
    {
        std::vector<const TDrawItem*> found;
        for (const TDrawItem& item : picture.Items)
            if (item.Kind == aKind && item.Color == aColor)
                found.push_back(&item);
        return found;
    }
    std::vector<QPoint> Polyline(TColor aColor) const
    {
        const auto lines = Items(EDrawKind::Polyline, aColor);
        if (lines.size() != 1)
            return {};
        return {picture.Points.begin() + lines[0]->First, picture.Points.begin() + lines[0]->First + lines[0]->Count};
    }

    TDataBuffer data;
    TLineList lines;
    TDiagramView view;
    std::vector<TValue> scratch;
    TDiagramPicture picture;
};

TEST_F(DiagramPicture, RastersSpanTheWidthNewestAtTheRight)
{
    Build();
    // Rasters are 50 px wide and 16 fit across 837 px. The 17 points run from -13 to 787 in 50 px
    // steps, and values still at 0 sit on the bottom edge at 200.
    EXPECT_EQ(picture.RasterWidth, 50);
    EXPECT_EQ(picture.RasterCount, 16);
    const auto points = Polyline(0x0000FF);
    ASSERT_EQ(points.size(), 17u);
    EXPECT_EQ(points.front(), QPoint(-13, 200));
    EXPECT_EQ(points.back(), QPoint(787, 200));
    // Before the first close no numbers, values or dots.
    EXPECT_TRUE(Items(EDrawKind::Text, view.TriggerColor).empty());
    EXPECT_TRUE(Items(EDrawKind::Dot, 0x0000FF).empty());
    // The scroll bar can reach the oldest raster but not the newest's slot again.
    EXPECT_EQ(picture.ScrollMin, 16 + 1 - 100);
    EXPECT_EQ(picture.PageStep, 16);

    // With a sample interval of 1/1000 against 1 per division, the picture is replaced by a single
    // message item.
    view.SampleInterval = {1, 1, 1000};
    view.TimePerDiv = {1, 1, 1};
    Build();
    ASSERT_EQ(picture.Items.size(), 1u);
    EXPECT_EQ(picture.Items[0].Kind, EDrawKind::Message);
    EXPECT_EQ(picture.Items[0].Text, "Insufficient resolution!");
}

TEST_F(DiagramPicture, ValuesRiseByDivisionsAndExtremesStayDrawable)
{
    data.AddValue(0, 1000);
    data.AddValue(1, -500);
    data.IncRaster(0);
    data.AddValue(0, 32767);
    data.IncRaster(0);
    Build();
    auto points = Polyline(0x0000FF);
    // With factor 1000, a value of 1000 rises 50 px above the bottom and -500 drops 25 px below
    // it.
    EXPECT_EQ(points[15].y(), 200 - 50);
    EXPECT_EQ(Polyline(0x000100)[15].y(), 200 + 25);
    lines.Line(0).Inverted = true;
    lines.SetOffset(1, 30);
    Build();
    EXPECT_EQ(Polyline(0x0000FF)[15].y(), 200 + 50);
    EXPECT_EQ(Polyline(0x000100)[15].y(), 200 + 25 - 30);

    // A division height and offset far beyond 32 bits of product.
    view.DivHeight = std::numeric_limits<int>::max();
    lines.SetFactor(0, 1);
    lines.SetOffset(0, std::numeric_limits<int>::min());
    Build();
    points = Polyline(0x0000FF);
    for (const QPoint& pt : points) {
        EXPECT_GE(pt.y(), -100000);
        EXPECT_LE(pt.y(), 200 + 100000);
    }
    // A tiny time base makes a raster far wider than the window.
    view.TimePerDiv = {1, 1, 10000000};
    view.SampleInterval = {9.99f, 100, 1};
    Build();
    EXPECT_EQ(picture.RasterCount, 0);
    EXPECT_EQ(Polyline(0x0000FF).front().x(), -100000);
}

TEST_F(DiagramPicture, NumbersFlagsAndValueTexts)
{
    // 20 rasters with value 1000, except 2000 in the last; raster 18 is auto-marked.
    for (int i = 1; i <= 20; ++i) {
        data.AddValue(0, i == 20 ? 2000 : 1000);
        data.IncRaster(i == 18 ? rfAutoMark : rfPlain);
    }
    // The newest closed raster gets a manual mark, drawn 3 px wide one raster width (10 px) left
    // of the right edge.
    data.SetRasterFlag(data.RasterCounter() - 1, rfManualMark);
    view.Width = 837;
    view.TimePerDiv = {1, 1, 1};
    view.SampleInterval = {2, 1, 10};  // w = 10: one-digit numbers fit, two-digit ones do not
    view.TextWidth = [](const QString& s) { return int(s.size()) * 4; };
    Build();
    ASSERT_EQ(picture.RasterWidth, 10);
    QStringList numbers;
    for (const TDrawItem* t : Items(EDrawKind::Text, view.TriggerColor))
        numbers << t->Text;
    EXPECT_EQ(numbers, (QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "20"}));
    const auto manual = Items(EDrawKind::Line, view.ManualMarkColor);
    ASSERT_EQ(manual.size(), 1u);
    EXPECT_EQ(manual[0]->Width, 3);
    EXPECT_EQ(manual[0]->P1.x(), 837 - 10);
    EXPECT_EQ(Items(EDrawKind::Line, view.AutoMarkColor).size(), 1u);
    // Plain sample lines only when asked.
    EXPECT_TRUE(Items(EDrawKind::Line, view.TriggerColor).empty());

    // Equal values 10 px apart at the same height: every other text is
    // left out; the value twice as high stands clear.
    QStringList texts;
    for (const TDrawItem* t : Items(EDrawKind::RotatedText, 0x0000FF))
        texts << t->Text;
    // 20 values give 20 dots but only 11 value texts.
    EXPECT_EQ(texts.size(), 11);
    EXPECT_EQ(texts.back(), "2000");
    EXPECT_EQ(Items(EDrawKind::Dot, 0x0000FF).size(), 20u);
}

TEST_F(DiagramPicture, ARingSmallerThanTheViewDrawsWhatItHolds)
{
    // A ring of only 5 slots holding 12 rasters. The view can show 16, but it draws just the 5
    // held and cannot scroll back.
    TDataBuffer small(2, 5);
    for (int i = 0; i < 12; ++i) {
        small.AddValue(0, 1000);
        small.IncRaster(0);
    }
    BuildDiagram(view, small, lines, scratch, picture);
    EXPECT_EQ(picture.ScrollMin, 0);
    EXPECT_EQ(Polyline(0x0000FF).size(), 5u);
    EXPECT_EQ(Items(EDrawKind::Dot, 0x0000FF).size(), 5u);
}

} // namespace
