/*
 * Tests for TDataFrame run through TFrameRig. Each test gives a frame definition as lines and
 * feeds bytes as hex. It then compares the tagged rows of completed frames, the texts passed to
 * the OnMsg listener, and any dialog boxes. Receiving, sending, row building and definition
 * parsing are all covered. InitDataFields must succeed before any byte is added. When sending,
 * DataStreamPreset comes before DataFieldSet, and DataFieldSet comes before DataStream. In a
 * tagged row each cell is a state letter ('v' valid, 'i' invalid, otherwise 'n'), an alignment
 * letter and a format letter, then '=' and the text. Cells are separated by tabs.
 */
#include "test_DataFrameFixture.h"

#include "core/MsgExceptions.h"
#include "platform/Clock.h"

#include <QTime>

#include <gtest/gtest.h>

namespace {

// Small definitions beside the worked example.
const QStringList kPreambleThenLength = {
    "FrameField.Junk(J, 64)", "Format(J, Hex)",
    "FrameField.Preamble(P, 1)", "Value=FF", "Format(P, Hex)",
    "FrameField.Length(L, 1, DBE)", "Max=4", "Format(L, DBE)",
    "FrameField.Data(D, 0)", "Format(D, Hex)"};

// The length comes straight after the junk, so no byte is ever left over as junk. In "00 02 41 42
// 01" the two-byte length is 2, and Offset=1 adds the checksum byte. The XOR 00^02^41^42 gives the
// expected 01, so the checksum covers the length bytes as well.
const QStringList kLengthFirst = {
    "FrameField.Junk(J, 64)", "Format(J, Hex)",
    "FrameField.Length(L, 2, DBE)", "Max=8", "Offset=1", "Format(L, DBE)",
    "FrameField.Data(D, 0)", "Format(D, Hex)",
    "FrameField.Checksum(CS, ByteXOr)", "Rx.EndOffset=-1", "Format(CS, Hex)"};

// A zero-byte data field directly after the junk completes a frame with each byte it takes.
const QStringList kDataFirst = {"FrameField.Junk(J, 64)", "Format(J, Hex)", "FrameField.Data(D, 0)",
                                "Format(D, Hex)"};

// A ByteSumAsHexStr checksum occupies two bytes of ASCII hex. Here "46 46" is the text "FF", which
// is what an empty sum yields in the worked example's complement scheme.
const QStringList kHexChecksumFirst = {"FrameField.Junk(J, 64)", "Format(J, Hex)",
                                       "FrameField.Checksum(CS, ByteSumAsHexStr)", "Rx.EndOffset=-2",
                                       "Format(CS, Hex)"};

// Nothing follows the preamble, so each byte ends a frame whether or not it matches FF.
const QStringList kPreambleLast = {"FrameField.Junk(J, 64)", "Format(J, Hex)", "FrameField.Preamble(P, 1)",
                                   "Value=FF", "Format(P, Hex)"};

// Only the junk field is defined, so each byte completes a frame on its own.
const QStringList kJunkOnly = {"FrameField.Junk(J, 64)", "Format(J, Hex)"};

// The "Num" length takes two ASCII digits ("30 32" reads as 2) and must stay within Max=99. A
// non-digit such as 78 makes the length invalid.
const QStringList kNumLength = {
    "FrameField.Junk(J, 64)", "Format(J, Hex)",
    "FrameField.Static(S, 1)", "Value=02", "Format(S, Hex)",
    "FrameField.Length(L, 2, Num)", "Max=99", "Format(L, DBE)",
    "FrameField.Data(D, 0)", "Format(D, Hex)"};

// FixByteCount=2 counts the 2-byte field F inside the length. The variable D therefore gets length
// minus 2: length 4 gives AA BB plus CC DD, length 2 leaves D empty, and length 1 gives -1.
const QStringList kFixedPart = {
    "FrameField.Junk(J, 64)", "Format(J, Hex)",
    "FrameField.Static(S, 1)", "Value=02", "Format(S, Hex)",
    "FrameField.Length(L, 1, DBE)", "Max=9", "FixByteCount=2", "Format(L, DBE)",
    "FrameField.Data(F, 2)", "Format(F, Hex)",
    "FrameField.Data(D, 0)", "Format(D, Hex)"};

// When two statics follow each other, a wrong byte in the second one is marked invalid but does
// not reset the frame.
const QStringList kTwoStatics = {
    "FrameField.Junk(J, 64)", "Format(J, Hex)",
    "FrameField.Static(S1, 1)", "Value=02", "Format(S1, Hex)",
    "FrameField.Static(S2, 1)", "Value=03", "Format(S2, Hex)",
    "FrameField.Data(D, 1)", "Format(D, Hex)"};

// A two-byte big-endian length with nothing after it: the frame ends once the length is read. "01
// 2C" is 300, which equals Max, and "01 2D" is 301, which is refused.
const QStringList kWideLength = {
    "FrameField.Junk(J, 64)", "Format(J, Hex)",
    "FrameField.Static(S, 1)", "Value=02", "Format(S, Hex)",
    "FrameField.Length(L, 2, DBE)", "Max=300", "Format(L, DBE)"};

} // namespace

// Each case builds a fresh rig and compares the rows of all completed frames and all listener
// messages. Decoding faults must go to the listener and never to a dialog.
TEST(DataFrame, ReceivesTheWorkedExampleAndItsFaults)
{
    // what names the case in failures. chunks are fed with one Feed call each, so a frame may span
    // several calls. rows hold each completed frame's tagged values without the time cell.
    struct Case {
        const char* what;
        QStringList definition;
        QStringList chunks;
        QStringList rows;
        QStringList messages;
    };
    // The good worked frame is junk, preamble FF, start 02, length 3 in decimal, payload, checksum
    // 34. The expected 34 equals the complement of the byte sum 02+03+41+42+43 = CB, so the
    // preamble is not summed. The same holds for "02 01 41 BB", since 02+01+41 = 44.
    const QString good = "nAh=\tvAh=FF\tvAh=02\tvAb=3\tvAh=41 42 43\tvAh=34";
    const Case cases[] = {
        {"a good frame", WorkedExample(), {"FF 02 03 41 42 43 34"}, {good}, {}},
        {"junk first: the preamble passes 00 on, the start byte swallows 00 and FF",
         WorkedExample(),
         {"00 FF 02 03 41 42 43 34"},
         {"nAh=00 FF\tnAh=00\tvAh=02\tvAb=3\tvAh=41 42 43\tvAh=34"},
         {}},
        {"a wrong checksum is shown and ignored",
         WorkedExample(),
         {"FF 02 03 41 42 43 35"},
         {"nAh=\tvAh=FF\tvAh=02\tvAb=3\tvAh=41 42 43\tiAh=35 [34]"},
         {"Invalid \"CS\" ignored!"}},
        {"a mandatory checksum rejects the frame; the next one carries it as junk",
         WorkedExample({}, {"Requirement=Mandatory"}),
         {"FF 02 03 41 42 43 35 FF 02 03 41 42 43 34"},
         {"nAh=FF 02 03 41 42 43 35 FF\tnAh=FF\tvAh=02\tvAb=3\tvAh=41 42 43\tvAh=34"},
         {"Invalid \"CS\"!"}},
        {"a length out of range resets",
         WorkedExample(),
         {"FF 02 21 FF 02 01 41 BB"},
         {"nAh=FF 02 21 FF\tnAh=FF\tvAh=02\tvAb=1\tvAh=41\tvAh=BB"},
         {"Length 33 out of range!"}},
        {"a length that leaves no room for the checksum",
         WorkedExample({{"Offset=1", "Offset=0"}}),
         {"FF 02 03 41 42 43 34"},
         {},
         {"Frame length is to short!"}},
        {"a wrong start byte after the preamble",
         WorkedExample(),
         {"FF 01 FF 02 00 FD"},
         {"nAh=FF 01 FF\tnAh=FF\tvAh=02\tvAb=0\tvAh=\tvAh=FD"},
         {"Reset after invalid \"Start\"!"}},
        {"frames split across calls and back to back",
         WorkedExample(),
         {"FF 02 03 41", "42 43 34 FF 02", "01 41 BB"},
         {good, "nAh=\tvAh=FF\tvAh=02\tvAb=1\tvAh=41\tvAh=BB"},
         {}},
        {"a byte that resets twice stays behind as junk instead of looping",
         kPreambleThenLength,
         {"05 FF 02 41 42"},
         {"nAh=05\tvAh=FF\tvAb=2\tvAh=41 42"},
         {"Length 5 out of range!", "Length 5 out of range!"}},
        {"a length in first place starts every frame clean",
         kLengthFirst,
         {"00 02 41 42 01 00 02 41 42 01"},
         {"nAh=\tvAb=2\tvAh=41 42\tvAh=01", "nAh=\tvAb=2\tvAh=41 42\tvAh=01"},
         {}},
        {"variable data in first place takes one byte per frame",
         kDataFirst,
         {"41 42"},
         {"nAh=\tvAh=41", "nAh=\tvAh=42"},
         {}},
        {"a hex checksum in first place starts every frame clean",
         kHexChecksumFirst,
         {"46 46 46 46"},
         {"nAh=\tvAh=FF", "nAh=\tvAh=FF"},
         {}},
        {"a preamble in last place: taken or refused, the frame ends",
         kPreambleLast,
         {"FF 00"},
         {"nAh=\tvAh=FF", "nAh=\tnAh=FF"},
         {}},
        {"a junk field alone ends a frame with every byte", kJunkOnly, {"41 42"}, {"nAh=", "nAh="}, {}},
        {"a Num length that is not a number ends the frame with its byte",
         kNumLength,
         {"02 31 78 02 30 32 41 42"},
         {"nAh=02 31 78\tvAh=02\tvAb=2\tvAh=41 42"},
         {"Invalid \"L\"!"}},
        {"a length below the fixed part",
         kFixedPart,
         {"02 01 02 04 AA BB CC DD"},
         {"nAh=02 01\tvAh=02\tvAb=4\tvAh=AA BB\tvAh=CC DD"},
         {"Data lenght -1 out of range!"}},
        {"variable data whose length is all fixed part is complete at once",
         kFixedPart,
         {"02 02 AA BB"},
         {"nAh=\tvAh=02\tvAb=2\tvAh=AA BB\tvAh="},
         {}},
        {"a wrong second static byte is ignored",
         kTwoStatics,
         {"00 01 02 04 55"},
         {"nAh=00 01\tvAh=02\tiAh=04\tvAh=55"},
         {"Invalid \"S2\" ignored!"}},
        {"a two-byte length at the top of its range, and one past it",
         kWideLength,
         {"02 01 2C 02 01 2D"},
         {"nAh=\tvAh=02\tvAb=300"},
         {"Length 301 out of range!"}},
    };
    // The loop runs once per case and its label follows failures.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TFrameRig rig(c.definition);
        // Every case definition is valid; a failed definition would make the comparisons
        // meaningless.
        ASSERT_TRUE(rig.Defined);
        for (const QString& chunk : c.chunks)
            rig.Feed(chunk);
        EXPECT_EQ(rig.Rows, c.rows);
        EXPECT_EQ(rig.Messages, c.messages);
        // Decoding faults are reported through the listener and never open a dialog box.
        EXPECT_TRUE(rig.Dialogs.Boxes.isEmpty());
    }
}

// Follows the worked frame state by state, then checks the full row including its time cell and
// the lookup of fields by name.
TEST(DataFrame, WorkedExampleStatesAndRow)
{
    // This sets the fake clock to milliseconds since midnight: ((13·60+5)·60+9)·1000+7 is
    // 13:05:09.007. The time cell should therefore show "13:05:09:007".
    TFakeClock clock(((13 * 60 + 5) * 60 + 9) * 1000 + 7);
    TFrameRig rig(WorkedExample());
    TDataFrame& f = rig.Frame;
    // Captions start with the time column "<->" and then give one cell per format caption.
    EXPECT_EQ(f.TaggedCaptions(), "vlF=<->\tvlF=Junk\tvlF=Pre\tvlF=Start\tvlF=Len\tvlF=Payload\tvlF=CS");
    // The buffer size is the junk field's count of 256; the overflow test below shows that a junk
    // count of 3 overflows after three bytes.
    EXPECT_EQ(f.BufferSize(), 256);
    EXPECT_TRUE(f.Rx());

    // Add returns true only for the byte that completes a frame.
    EXPECT_FALSE(f.Add(0xFF));
    EXPECT_EQ(f.State(), fsPreamble);
    EXPECT_FALSE(f.Add(0x02));
    EXPECT_EQ(f.State(), fsLoading);
    EXPECT_FALSE(f.Add(0x03));
    EXPECT_EQ(f.State(), fsLoadCount);
    // The length byte 3 plus Offset=1 gives 4 bytes still to come (three payload bytes and the
    // checksum). The data length is 3.
    EXPECT_EQ(f.FrameLength(), 4);
    EXPECT_EQ(f.DataLength(), 3);
    for (const quint8 b : {0x41, 0x42, 0x43})
        EXPECT_FALSE(f.Add(b));
    // After the payload only the checksum byte is left.
    EXPECT_EQ(f.FrameLength(), 1);
    EXPECT_TRUE(f.Add(0x34));
    // The row starts with the time cell, marked with '>' for a received frame.
    EXPECT_EQ(f.TaggedValues(), "vlF=> 13:05:09:007\tnAh=\tvAh=FF\tvAh=02\tvAb=3\tvAh=41 42 43\tvAh=34");

    QString text;
    // Field names are matched case-sensitively. A miss returns false and also clears the output
    // text.
    EXPECT_TRUE(f.DataFieldGet("Payload", text));
    EXPECT_EQ(text, "41 42 43");
    EXPECT_FALSE(f.DataFieldGet("payload", text));
    EXPECT_EQ(text, "");

    // Without a listener nothing is reported, and nothing fails.
    f.SetOnMsg(nullptr);
    // Clear must come first so that the next bytes start a new frame. 0x21 is 33, which is above
    // Max=32, so the frame resets to fsNone without a listener to tell.
    f.Clear();
    rig.Feed("FF 02 21");
    EXPECT_EQ(rig.Messages.size(), 0);
    EXPECT_EQ(f.State(), fsNone);
}

// A row keeps every cell in its place with its state, alignment, format and
// text, the empty cell of a field without formats too, also past the
// first 65536 characters of text.
TEST(FrameRow, CellsKeepTheirPlaceTagsAndText)
{
    // Builds one row cell by cell. AddCell returns the cell's text for appending, and AddEmptyCell
    // stands for a field without formats.
    TFrameRowBuilder b;
    b.Start(true);
    b.AddCell('v', 'l', 'F') += QStringLiteral("> 01:02:03:004");
    b.AddEmptyCell();
    b.AddCell('v', 'A', 'h') += QStringLiteral("FF");
    b.AddCell('n', 'A', 'h');
    // Take hands over the row. The next row must begin with Start again.
    const TFrameRow values = b.Take();
    EXPECT_TRUE(values.Rx());
    ASSERT_EQ(values.CellCount(), 4);
    EXPECT_EQ(values.Cell(0).Text, u"> 01:02:03:004");
    EXPECT_TRUE(values.Cell(1).IsEmpty());
    EXPECT_TRUE(values.Cell(1).Text.isEmpty());
    const TFrameCell ff = values.Cell(2);
    EXPECT_EQ(ff.State, QLatin1Char('v'));
    EXPECT_EQ(ff.Alignment, QLatin1Char('A'));
    EXPECT_EQ(ff.Format, QLatin1Char('h'));
    EXPECT_EQ(ff.Text, u"FF");
    EXPECT_EQ(values.Cell(3).State, QLatin1Char('n'));
    EXPECT_TRUE(values.Cell(3).Text.isEmpty());
    // Any index outside 0..CellCount-1 yields an empty cell instead of failing.
    for (const int beyond : {-1, 4, 7})
        EXPECT_TRUE(values.Cell(beyond).IsEmpty() && values.Cell(beyond).Text.isEmpty()) << beyond;
    // An empty cell adds nothing between its tabs. A cell with a tag but no text still shows its
    // tag and '='.
    EXPECT_EQ(values.Tagged(), "vlF=> 01:02:03:004\t\tvAh=FF\tnAh=");

    // The builder starts each row anew.
    b.Start(false);
    // 70000 characters goes past 65536, so the test shows that text lengths are not cut at 16
    // bits.
    b.AddCell('i', 'A', 's') += QString(70000, QLatin1Char('x'));
    b.AddCell('v', 'A', 'b') += QStringLiteral("7");
    const TFrameRow wide = b.Take();
    EXPECT_FALSE(wide.Rx());
    ASSERT_EQ(wide.CellCount(), 2);
    EXPECT_EQ(wide.Cell(0).Text.size(), 70000);
    EXPECT_EQ(wide.Cell(1).Text, u"7");
    EXPECT_EQ(wide.Cell(1).Format, QLatin1Char('b'));
    // A default row has no cells, and its tagged text is empty.
    EXPECT_EQ(TFrameRow().CellCount(), 0);
    EXPECT_EQ(TFrameRow().Tagged(), "");
}

// With a bound each longer cell is cut to the bound ending in "…", the last
// cell too, and never through a character outside the basic plane; cells
// within it stay whole.
TEST(FrameRow, ABoundCutsLongerCellsToItsLengthWithAnEllipsis)
{
    // This character is a surrogate pair, taking two UTF-16 units.
    const QString clef = QStringLiteral("\U0001D11E");
    struct Case {
        const char* what;
        QString text;
        QString cell;
    };
    // With a bound of 8, a longer text keeps 7 units and gets "…". "123456789" becomes "1234567…".
    // If unit 7 would split the pair, the cut falls back to 6 units. A pair that ends exactly at
    // unit 7 stays.
    const QList<Case> cases{
        {"within the bound", "12345678", "12345678"},
        {"one over", "123456789", "1234567…"},
        {"far over", QString(70000, 'x'), "xxxxxxx…"},
        {"a surrogate pair at the cut", "123456" + clef + "x", "123456…"},
        {"a surrogate pair before the cut", "12345" + clef + "xx", "12345" + clef + "…"},
    };
    TFrameRowBuilder b;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The second argument is the bound on each cell's length.
        b.Start(true, 8);
        b.AddCell('v', 'A', 'h') += c.text;
        b.AddEmptyCell();
        b.AddCell('i', 'A', 's') += c.text;
        const TFrameRow row = b.Take();
        ASSERT_EQ(row.CellCount(), 3);
        EXPECT_EQ(row.Cell(0).Text.toString(), c.cell);
        EXPECT_TRUE(row.Cell(1).IsEmpty());
        EXPECT_EQ(row.Cell(2).Text.toString(), c.cell);
        EXPECT_EQ(row.Cell(2).State, QLatin1Char('i'));
        // The row's size must stay within a small fixed budget above sizeof(TFrameRow), even for
        // the 70000-character text. This shows that the cut is applied to storage, not only to
        // display.
        EXPECT_LE(row.Bytes(), qint64(sizeof(TFrameRow)) + 2 * (2 * 8 + 3 * 5 + 3));
    }
}

// A frame's row for the grid is cut per cell; its tagged text stays whole.
TEST(DataFrame, ABoundedValueRowCutsCellsAndTaggedValuesStaysWhole)
{
    // The payload is a fixed 40-byte field with a hex format and a "D str" string format. Both
    // format captions are attached to D.
    TFrameRig rig({"FrameField.Junk(Junk, 256)", "Format(Junk, Hex)", "FrameField.Data(D, 40)", "Format(D, Hex)",
                   "Format(D str, Str)"});
    ASSERT_TRUE(rig.Defined);
    // 39 bytes leave the 40-byte field one byte short, so no frame is completed yet.
    ASSERT_EQ(rig.Feed(QString("41 ").repeated(39)), 0);
    ASSERT_TRUE(rig.Frame.Add(0x41));
    // ValueRow(10) gives 4 cells: time, junk, D in hex and D as a string. Each is cut to 9
    // characters plus "…".
    const TFrameRow row = rig.Frame.ValueRow(10);
    ASSERT_EQ(row.CellCount(), 4);
    EXPECT_EQ(row.Cell(2).Text, u"41 41 41 …");
    EXPECT_EQ(row.Cell(3).Text, u"AAAAAAAAA…");
    // TaggedValues is not bounded, so it still holds all 40 bytes in both formats.
    EXPECT_EQ(rig.Frame.TaggedValues().section('\t', 2), "vAh=" + QString("41 ").repeated(40).trimmed() +
                                                             "\tvAs=" + QString(40, 'A'));
}

// A row's cells are the fields' own texts, for every kind of field and
// format, with a good and with a bad checksum.
TEST(DataFrame, RowCellsAreTheFieldTexts)
{
    // Every field in every format, after the format it has.
    QStringList definition;
    // Each Format line is followed by four more formats named "<caption> <kind>", one for each of
    // Hex, DBE, DLE and Str. That gives every formatted field 5 formats.
    for (const QString& line : WorkedExample()) {
        definition << line;
        if (line.startsWith("Format("))
            for (const char* kind : {"Hex", "DBE", "DLE", "Str"})
                definition << QString("Format(%1 %2, %2)").arg(line.section('(', 1).section(',', 0, 0), kind);
    }
    // The second frame's checksum is good: the complement of 02+02+00+FF (103, low byte 03) is FC.
    // The other two have wrong checksums, for example 7D would be expected instead of 80. These
    // frames exercise both valid and invalid field states.
    for (const char* frame : {"00 0A FF 02 01 7F 80", "FF 02 02 00 FF FC", "FF 02 04 12 34 56 FF 62"}) {
        TFrameRig rig(definition);
        ASSERT_TRUE(rig.Defined);
        // The frame is fed without its last byte (dropping " XX") and must not complete early.
        ASSERT_EQ(rig.Feed(QString(frame).left(QString(frame).size() - 3)), 0) << frame;
        // The last hex byte, parsed on its own, must complete the frame.
        ASSERT_TRUE(rig.Frame.Add(quint8(QString(frame).right(2).toUInt(nullptr, 16)))) << frame;
        for (int i = 0; i < rig.Frame.FieldCount() - 1; ++i) {
            TDataField* f = rig.Frame.Field(i);
            // This maps the field's evaluation state to the letter used in tagged rows.
            const QChar state = f->State() == evsValid ? 'v' : f->State() == evsInvalid ? 'i' : 'n';
            QStringList expected;
            for (const TFormat& format : f->Formats()) {
                const QString prefix = QString(state) + 'A' + format.Key() + '=';
                // The format key letter decides the expected text: 'h' hex, 'b' big-endian
                // decimal, 'l' little-endian decimal, anything else string.
                switch (format.Key().unicode()) {
                case 'h': expected << prefix + f->AsHex(); break;
                case 'b': expected << prefix + f->AsDec(eboBigEndian); break;
                case 'l': expected << prefix + f->AsDec(eboLittleEndian); break;
                default: expected << prefix + f->AsStr(); break;
                }
            }
            ASSERT_EQ(expected.size(), 5) << f->Name().toStdString();
            EXPECT_EQ(f->TaggedValue().toStdString(), expected.join('\t').toStdString()) << frame << " " << f->Name().toStdString();
        }
    }
}

TEST(DataFrame, RowTimeIsTheLocalTimeOfDay)
{
    // The length 00 and the complement FD of 02 make "FF 02 00 FD" a complete empty frame. Its
    // last byte is added between the two clock readings.
    TFrameRig rig(WorkedExample());
    ASSERT_EQ(rig.Feed("FF 02 00"), 0);
    const QTime before = QTime::currentTime();
    ASSERT_TRUE(rig.Frame.Add(0xFD));
    const QString row = rig.Frame.TaggedValues();
    const QTime after = QTime::currentTime();
    ASSERT_TRUE(row.startsWith("vlF=> "));
    // The "vlF=> " prefix is 6 characters long, and the time after it is the 12 characters
    // "hh:mm:ss:zzz".
    const QTime shown = QTime::fromString(row.mid(6, 12), "hh:mm:ss:zzz");
    ASSERT_TRUE(shown.isValid()) << row.toStdString();
    // Across midnight the test cannot compare.
    if (after >= before) {
        EXPECT_GE(shown, before.addMSecs(-1));
        EXPECT_LE(shown, after.addMSecs(1));
    }
}

TEST(DataFrame, BufferOverflowComesAfterBufferSizeBytes)
{
    // The junk count drops to 3 so that the buffer size becomes 3.
    TFrameRig rig(WorkedExample({{"FrameField.Junk(Junk, 256)", "FrameField.Junk(Junk, 3)"}}));
    for (int i = 0; i < 3; ++i) {
        // 00 is not the preamble FF, so each byte is kept as junk until the buffer is full.
        rig.Frame.Add(0x00);
        EXPECT_FALSE(rig.Frame.BufferOverflow());
    }
    // The fourth byte goes past the buffer size of 3.
    rig.Frame.Add(0x00);
    EXPECT_TRUE(rig.Frame.BufferOverflow());
    rig.Frame.Clear();
    EXPECT_FALSE(rig.Frame.BufferOverflow());
    EXPECT_TRUE(rig.Frame.Buffer().isEmpty());

    // An empty definition: only the sentinel, no buffer size.
    TFrameRig empty(QStringList{"AutoResponder(CS, Ack, 50)"});
    EXPECT_TRUE(empty.Defined);
    EXPECT_EQ(empty.Frame.FieldCount(), 1);
    EXPECT_EQ(empty.Frame.TaggedCaptions(), "vlF=<->");
    EXPECT_EQ(empty.Feed("FF 02 00 FD"), 0);
    EXPECT_FALSE(empty.Frame.Add(0x00));
    EXPECT_TRUE(empty.Frame.BufferOverflow());
}

// Each faulty definition must fail with exactly one OK error box and leave no fields. The box text
// gives the last field defined ("No field object" before the first one), the offending line, the
// error, and usually an ID.
TEST(DataFrame, DefinitionErrorsLeaveNoFields)
{
    const QString junk = "FrameField.Junk(J, 16)";
    struct Case {
        QStringList definition;
        QString box;
    };
    const Case cases[] = {
        {{"Format(X, Hex)"},
         "No field object\r\nLine: Format(X, Hex)\r\nError: No field object for attribute definition!\r\nID: 320100:0"},
        {{"FrameField.Preamble(P, 2)"},
         "No field object\r\nLine: FrameField.Preamble(P, 2)\r\nError: Unsupported length for preamble frame "
         "field!\r\nID: 34010A:0"},
        {{junk, "FrameField.Preamble(P, 2)"},
         "Frame field \"J\"\r\nLine: FrameField.Preamble(P, 2)\r\nError: Unsupported length for preamble frame "
         "field!\r\nID: 34010A:0"},
        {{junk, "FrameField.Static(S, x)"},
         "Frame field \"J\"\r\nLine: FrameField.Static(S, x)\r\nError: Unsupported length for static frame "
         "field!\r\nID: 34010F:0"},
        {{junk, "FrameField.Checksum(CS, Crc16)"},
         "Frame field \"J\"\r\nLine: FrameField.Checksum(CS, Crc16)\r\nError: Unsupported checksum type!\r\nID: "
         "34011E:0"},
        {{junk, "FrameField.Bits(B, 3)"},
         "Frame field \"J\"\r\nLine: FrameField.Bits(B, 3)\r\nError: Unsupported frame field type!\r\nID: 34011E:0"},
        {{"FrameField.Junk(J, lots)"},
         "No field object\r\nLine: FrameField.Junk(J, lots)\r\nError: 'lots' is not a valid integer value"},
        {{"FrameField.Static(S, 1)"},
         "No field object\r\nLine: FrameField.Static(S, 1)\r\nError: The first frame field must be the junk "
         "field!\r\nID: 320500:0"},
        {{junk, "FrameField.Static(S, 1)", "FrameField.Junk(K, 16)"},
         "Frame field \"S\"\r\nLine: FrameField.Junk(K, 16)\r\nError: Only the first frame field may be a junk "
         "field!\r\nID: 320600:0"},
        {{junk, "FrameField.Data(D, 65537)"},
         "Frame field \"J\"\r\nLine: FrameField.Data(D, 65537)\r\nError: Unsupported byte count 65537!\r\nID: "
         "340114:65537"},
        {{junk, "FrameField.Data(D, 4)", "FixByteCount=100000"},
         "Frame field \"D\"\r\nLine: FixByteCount=100000\r\nError: Unsupported byte count 100000!\r\nID: "
         "343300:100000"},
        {{junk, "FrameField.Length(L, 0, Num)"},
         "Frame field \"J\"\r\nLine: FrameField.Length(L, 0, Num)\r\nError: Unsupported length for \"Num\" "
         "format!\r\nID: 34410A:0"},
        {{junk, "FrameField.Length(L, 65537, num)"},
         "Frame field \"J\"\r\nLine: FrameField.Length(L, 65537, num)\r\nError: Unsupported length for \"num\" "
         "format!\r\nID: 34410A:0"},
        {{junk, "FrameField.Length(L, 3)"},
         "Frame field \"J\"\r\nLine: FrameField.Length(L, 3)\r\nError: Unsupported length for \"DLE\" "
         "format!\r\nID: 34410A:0"},
        {{junk, "FrameField.Length(L, 2, ABC)"},
         "Frame field \"J\"\r\nLine: FrameField.Length(L, 2, ABC)\r\nError: Unsupported format \"ABC\"!\r\nID: "
         "344114:0"},
        {{junk, "FrameField.Static(S, 1)", "Value= "},
         "Frame field \"S\"\r\nLine: Value= \r\nError: Invalid byte value configuration \"Value= \"\r\nID: "
         "341100:0"},
        {{junk, "FrameField.Static(S, 1)", "Value=5"},
         "Frame field \"S\"\r\nLine: Value=5\r\nError: Invalid hex stream length!"},
        {{junk, "Format(J)"}, "Frame field \"J\"\r\nLine: Format(J)\r\nError: Invalid csv index 1 to list count 1!"},
        {{junk, "FrameField.Data(D, 4)", "Value=01 02 03"},
         "Frame field \"D\"\r\nLine: Value=01 02 03\r\nError: Invalid value length!\r\nID: 343100:0"},
    };
    // The label for each case is its definition lines joined by " / ".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.definition.join(" / ").toStdString());
        TFrameRig rig(c.definition);
        EXPECT_FALSE(rig.Defined);
        ASSERT_EQ(rig.Dialogs.Boxes.size(), 1);
        EXPECT_EQ(rig.Dialogs.Boxes[0].Text, c.box);
        EXPECT_EQ(rig.Dialogs.Boxes[0].Type, mtError);
        EXPECT_EQ(rig.Dialogs.Boxes[0].Buttons, mbOK);
        EXPECT_EQ(rig.Frame.FieldCount(), 0);
        // A frame without fields decodes and sends nothing.
        EXPECT_EQ(rig.Frame.TaggedCaptions(), "vlF=<->");
        // With no fields, the bytes are neither stored nor completed, and there is nothing to
        // send.
        EXPECT_EQ(rig.Feed("FF 02 00 FD"), 0);
        EXPECT_TRUE(rig.Frame.Buffer().isEmpty());
        EXPECT_EQ(rig.Frame.DataStream(), "");
    }
}

TEST(DataFrame, AttributesForTheOtherDirectionOrNoFieldAreSkipped)
{
    // Format lines attach to the most recently defined field, and their first argument becomes the
    // caption. "Rx." and "Tx." limit a line to one direction. The unknown "Foo=1" and the refused
    // "FixByteCount=0" produce warnings but do not fail the definition, and AutoResponder adds
    // nothing.
    const QStringList definition = {"FrameField.Junk(J, 16)", "Rx.Format(Only Rx, Hex)", "Tx.Format(Only Tx, Hex)",
                                    "Foo=1", "FrameField.Data(D, 2)", "FixByteCount=0", "Value=0102",
                                    "AutoResponder(J, Ack, 10)"};
    const QString foo = "In frame field \"J\" invalid attribute \"Foo=1\" ignored!";
    const QString fix = "In frame field \"D\" invalid attribute \"FixByteCount=0\" ignored!";
    TFrameRig rx(definition, QLatin1Char('>'));
    ASSERT_TRUE(rx.Defined);
    EXPECT_EQ(rx.Dialogs.MessageTexts(), QStringList({foo, fix}));
    EXPECT_EQ(rx.Dialogs.Boxes[0].Type, mtWarning);
    // J shows only the format for this direction. D has no format, so its caption is empty, which
    // leaves the trailing tab.
    EXPECT_EQ(rx.Frame.TaggedCaptions(), "vlF=<->\tvlF=Only Rx\t");
    // The dialogs are cleared before the transmit rig is built, as the rig expects.
    rx.Dialogs.Clear();

    TFrameRig tx(definition, QLatin1Char('<'));
    ASSERT_TRUE(tx.Defined);
    EXPECT_EQ(tx.Dialogs.MessageTexts(), QStringList({foo, fix}));
    EXPECT_EQ(tx.Frame.TaggedCaptions(), "vlF=<->\tvlF=Only Tx\t");
    EXPECT_FALSE(tx.Frame.Rx());
}

TEST(DataFrame, SendsTheExampleFrame)
{
    // A transmit definition ('<') in which only Data has a format. The preamble and start come
    // from their values, while length and checksum are computed.
    TFrameRig rig({"FrameField.Junk(J, 16)", "FrameField.Preamble(Pre, 1)", "Value=FF",
                   "FrameField.Static(Start, 1)", "Value=02", "FrameField.Length(Len, 1, DBE)", "Max=32",
                   "FrameField.Data(Data, 0)", "Format(Data, Hex)", "FrameField.Checksum(CS, ByteSum)"},
                  QLatin1Char('<'));
    ASSERT_TRUE(rig.Defined);
    // DataStreamPreset must come before DataFieldSet so that each send starts from the preset
    // values.
    rig.Frame.DataStreamPreset();
    EXPECT_TRUE(rig.Frame.DataFieldSet("Data", "41 42"));
    EXPECT_FALSE(rig.Frame.DataFieldSet("data", "41 42"));
    // The length is filled in as 2. The checksum 78 is the complement of 02+02+41+42 = 87.
    EXPECT_EQ(StrToHexStr(rig.Frame.DataStream()), "FF 02 02 41 42 78");

    // A data length outside the length's range is refused.
    rig.Frame.DataStreamPreset();
    // 66 'A' characters are 33 hex bytes, one more than Max=32. The field accepts them, and only
    // DataStream refuses them.
    ASSERT_TRUE(rig.Frame.DataFieldSet("Data", QString(33 * 2, QLatin1Char('A'))));
    try {
        rig.Frame.DataStream();
        FAIL() << "no exception";
    } catch (const EMsg& e) {
        EXPECT_EQ(e.Id().Value, 0x320400u);
        EXPECT_EQ(e.Text(), "Invalid data length!");
    }
}

TEST(DataFrame, SentFramesOfZeroToThirtyTwoBytesAreReceivedAsSent)
{
    // The sender and receiver share the worked definition, so each sent stream must decode back to
    // the same payload.
    TFrameRig send(WorkedExample(), QLatin1Char('<'));
    TFrameRig receive(WorkedExample());
    for (int n = 0; n <= 32; ++n) {
        SCOPED_TRACE(n);
        QByteArray payload;
        for (int i = 0; i < n; ++i)
            payload.append(char(i * 37 + n));
        const QString hex = StrToHexStr(QString::fromLatin1(payload));
        send.Frame.DataStreamPreset();
        ASSERT_TRUE(send.Frame.DataFieldSet("Payload", hex));
        const QString bytes = send.Frame.DataStream();
        // The frame is the payload plus 4 bytes: preamble, start, length and checksum.
        ASSERT_EQ(bytes.size(), n + 4);
        EXPECT_EQ(receive.Feed(StrToHexStr(bytes)), 1);
        // Rows accumulate over the loop, so after payload length n there are n+1 rows.
        ASSERT_EQ(receive.Rows.size(), n + 1);
        EXPECT_TRUE(receive.Rows.last().endsWith("\tvAh=" + StrToHexStr(bytes.right(1))));
        QString received;
        // The frame is cleared but its fields keep their values.
        EXPECT_TRUE(receive.Frame.DataFieldGet("Payload", received));
        EXPECT_EQ(received, hex);
    }
    EXPECT_TRUE(receive.Messages.isEmpty());
}

TEST(DataFrame, PresetFillsFieldsAndRefusesAFixedFieldWithoutValue)
{
    // Transmit fields in definition order: static S (Value=0203 gives two bytes, but only 02 is
    // sent), fixed F = AA BB, variable D = 01 02 03, and then a trailing DLE length.
    TFrameRig rig({"FrameField.Junk(J, 16)", "FrameField.Static(S, 1)", "Value=0203", "Format(S, Hex)",
                   "FrameField.Data(F, 2)", "Value=AA BB", "Format(F, Hex)", "FrameField.Data(D, 0)",
                   "Value=01 02 03", "FrameField.Length(L, 1)", "Max=10", "Format(L, DLE)"},
                  QLatin1Char('<'));
    ASSERT_TRUE(rig.Defined);
    rig.Frame.DataStreamPreset();
    EXPECT_EQ(rig.Frame.DataLength(), 3);
    // The length comes after the data here and is filled in as 3, the data length.
    EXPECT_EQ(StrToHexStr(rig.Frame.DataStream()), "02 AA BB 01 02 03 03");

    // A fixed 4-byte data field without a Value line can't be preset.
    TFrameRig noValue({"FrameField.Junk(J, 16)", "FrameField.Data(F, 4)"}, QLatin1Char('<'));
    ASSERT_TRUE(noValue.Defined);
    try {
        noValue.Frame.DataStreamPreset();
        FAIL() << "no exception";
    } catch (const EMsg& e) {
        // The box names the field and what it lacks, not the id alone.
        EXPECT_EQ(e.Message(), "Frame field \"F\" needs a \"Value=\" line of 4 bytes!\r\nID: 343200:0");
    }
}

TEST(DataFrame, CleaningAConfigurationFile)
{
    // Leading and trailing blanks and "\r" are removed. Empty lines and comment-only lines are
    // dropped, and everything from "//" on is cut, even inside quotes.
    EXPECT_EQ(CleanFrameDefinitionLines({"  FrameField.Junk(J, 16) // the junk", "", "\t// only a comment",
                                         "Format(\"a//b\", Hex)", " Value=FF\r"}),
              QStringList({"FrameField.Junk(J, 16)", "Format(\"a", "Value=FF"}));
}
