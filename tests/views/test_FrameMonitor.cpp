// The frame monitor: applying definitions, cutting passes of port data items
// into rows, the buffer panes, the auto responder, the reset actions, the
// configuration file and the project settings.
#include "core/Exceptions.h"
#include "core/IniFileIo.h"
#include "core/MsgExceptions.h"
#include "core/PixelSizes.h"
#include "core/PortDataItems.h"
#include "core/Settings.h"
#include "decode/FrameMonitorFrames.h"
#include "decode/test_DataFrameFixture.h"
#include "platform/Clock.h"
#include "platform/ScreenInfo.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"
#include "views/formFrameMonitor.h"
#include "widgets/KivAction.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QSplitter>
#include <QTableView>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Readable failures.
static void PrintTo(const QString& aText, std::ostream* aOut)
{
    *aOut << '"' << aText.toStdString() << '"';
}

namespace {

// Port data items of hex bytes, all with aTag.
QByteArray Items(const QString& aHex, EPortItemTag aTag = pitReceived)
{
    QByteArray items;
    for (const char c : HexStrToStr(aHex, true).toLatin1())
        PortDataItems::AppendItem(items, aTag, quint8(c));
    return items;
}

// A frame of the worked example carrying aPayload, with its checksum.
QString ExampleFrame(const QByteArray& aPayload)
{
    quint8 sum = 0x02 + quint8(aPayload.size());
    for (const char c : aPayload)
        sum += quint8(c);
    return QStringLiteral("FF 02 %1 %2 %3")
        .arg(aPayload.size(), 2, 16, QLatin1Char('0'))
        .arg(QString::fromLatin1(aPayload.toHex(' ')))
        .arg(quint8(0xFF - sum), 2, 16, QLatin1Char('0'));
}

QString Text(const QPlainTextEdit* aEdit)
{
    return aEdit->toPlainText();
}

class FrameMonitor : public ::testing::Test {
protected:
    void SetUp() override
    {
        TSetting::InstanceRelease();
        TIniFileIo::InstanceRelease();
        TIniFileIo::Instance().FTxtRxColor = clNavy;
        TIniFileIo::Instance().FTxtTxColor = clGreen;
        fForm = std::make_unique<TfrmFrameMonitor>(nullptr);
        fForm->OnAutoResponse = [this](QObject* aSender, int aDelay, const QString& aCmd, const QString& aDefault) {
            EXPECT_EQ(aSender, fForm.get());
            Responses << QStringLiteral("%1 %2 %3").arg(aDelay).arg(aCmd, aDefault);
        };
    }
    void TearDown() override
    {
        fForm.reset();
        TSetting::InstanceRelease();
        TIniFileIo::InstanceRelease();
    }

    // The project's definition, applied as opening the project does.
    void Define(const QStringList& aLines)
    {
        TSetting::Instance().SetFrameMonConfig(aLines.join(QStringLiteral("\r\n")));
        fForm->LoadSettings();
    }

    QStringList Header() const
    {
        QStringList cells;
        for (int i = 0; i < fForm->Model->columnCount(); ++i)
            cells << fForm->Model->headerData(i, Qt::Horizontal).toString();
        return cells;
    }

    QStringList Row(int aRow) const
    {
        QStringList cells;
        for (int i = 0; i < fForm->Model->columnCount(); ++i)
            cells << fForm->Model->index(aRow, i).data().toString();
        return cells;
    }

    QColor Color(int aRow, int aCol) const
    {
        return fForm->Model->index(aRow, aCol).data(Qt::ForegroundRole).value<QColor>();
    }

    int Rows() const { return fForm->Model->rowCount(); }

    TTempDir fDir;
    TFakeClock fClock{(12 * 3600 + 34 * 60 + 56) * 1000 + 789};
    TScriptedDialogs fDialogs;
    std::unique_ptr<TfrmFrameMonitor> fForm;
    QStringList Responses;
};

TEST_F(FrameMonitor, TheWorkedExampleListsReceivedAndSentFramesInTheirColours)
{
    Define(WorkedExample());
    EXPECT_TRUE(fDialogs.Boxes.isEmpty());
    EXPECT_TRUE(fForm->Defined());
    EXPECT_FALSE(fForm->Grid->isHidden());
    EXPECT_EQ(Header(), (QStringList{"<->", "Junk", "Pre", "Start", "Len", "Payload", "CS"}));

    // A frame in assembly shows in its pane and carries over to the next pass.
    fForm->Data(Items("00 FF 02 03"));
    EXPECT_EQ(Text(fForm->tbRxBuffer), "00 FF 02 03 ");
    EXPECT_EQ(Rows(), 0);

    // The rest of it with a comment between, and a sent frame: both rows
    // come in one insertion and the pane is emptied.
    QSignalSpy inserted(fForm->Model, &QAbstractItemModel::rowsInserted);
    fForm->Data(Items("41 42") + Items("2A", pitComment) + Items("43 34") + Items("FF 02 02 41 42 78", pitSent));
    EXPECT_EQ(inserted.size(), 1);
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(Row(0), (QStringList{"> 12:34:56:789", "00 FF", "FF", "02", "3", "41 42 43", "34"}));
    // The checksum leaves itself out on the receive side only.
    EXPECT_EQ(Row(1), (QStringList{"< 12:34:56:789", "", "FF", "02", "2", "41 42", "78 [00]"}));
    EXPECT_EQ(Text(fForm->tbRxBuffer), "");
    EXPECT_EQ(Text(fForm->tbTxBuffer), "");

    // Valid cells in the direction's colour; the junk of the sent frame,
    // which has none, in red.
    EXPECT_EQ(Color(0, 5), QColor(0, 0, 0x80));
    EXPECT_EQ(Color(1, 5), QColor(0, 0x80, 0));
    EXPECT_EQ(Color(1, 1), QColor(Qt::red));

    // The last row is current and its cell shows in the detail pane.
    EXPECT_EQ(fForm->Grid->currentIndex().row(), 1);
    EXPECT_EQ(fForm->tbDetail->toPlainText(), "< 12:34:56:789");
    fForm->Grid->setCurrentIndex(fForm->Model->index(0, 5));
    EXPECT_EQ(fForm->tbDetail->toPlainText(), "41 42 43");
    fForm->Data(Items(ExampleFrame("Z")));
    EXPECT_EQ(fForm->Grid->currentIndex(), fForm->Model->index(2, 5));
    EXPECT_EQ(fForm->tbDetail->toPlainText(), "5A");
}

// A peer gone in the middle of a frame: after the port opens again the
// first frame of the new stream is a frame of its own.
TEST_F(FrameMonitor, AReopenedPortStartsAFreshReceiveFrame)
{
    Define(WorkedExample());
    fForm->Data(Items("00 FF 02 03 41"));
    EXPECT_EQ(Text(fForm->tbRxBuffer), "00 FF 02 03 41 ");
    fForm->PortOpened();
    EXPECT_EQ(Text(fForm->tbRxBuffer), "");
    fForm->Data(Items(ExampleFrame("Z")));
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Row(0)[5], "5A");
    EXPECT_EQ(Color(0, 6), QColor(0, 0, 0x80));  // its checksum holds
}

// After every pass the newest row is in view, however many rows the pass
// brought.
TEST_F(FrameMonitor, TheNewestRowIsInViewAfterEachPass)
{
    Define(WorkedExample());
    fForm->resize(700, 500);
    fForm->show();
    QApplication::processEvents();
    const auto newestInView = [this] {
        const QRect row = fForm->Grid->visualRect(fForm->Model->index(Rows() - 1, 0));
        return fForm->Grid->viewport()->rect().contains(row);
    };
    for (const int frames : {40, 3, 200, 1, 50}) {
        QByteArray items;
        for (int i = 0; i < frames; ++i)
            items += Items(ExampleFrame(QByteArray(1 + i % 3, char('A' + i % 26))));
        fForm->Data(items);
        QApplication::processEvents();
        EXPECT_TRUE(newestInView()) << frames << " frames, " << Rows() << " rows";
    }
}

TEST_F(FrameMonitor, MessagesWrongValuesAndOverflowShowInThePanes)
{
    Define(WorkedExample({{"FrameField.Junk(Junk, 256)", "FrameField.Junk(Junk, 8)"}}));

    // A length out of range resets the frame; its message is a line of its own.
    fForm->Data(Items("FF 02 40"));
    EXPECT_TRUE(Text(fForm->tbRxBuffer).startsWith("FF 02 \nLength 64 out of range!\n")) << Text(fForm->tbRxBuffer).toStdString();
    fForm->acFrameRxBufferReset->trigger();
    EXPECT_EQ(Text(fForm->tbRxBuffer), "");

    // A wrong checksum that is not mandatory: the frame is listed with the
    // cell in red.
    fForm->Data(Items("FF 02 01 41 00"));
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Row(0).last(), "00 [BB]");
    EXPECT_EQ(Color(0, 6), QColor(Qt::red));

    // A full buffer that never forms a frame is cleared by the next byte,
    // which is decoded anew; a frame after it keeps the byte as junk.
    fForm->Data(Items("01 01 01 01 01 01 01 01 01 01"));
    EXPECT_EQ(Text(fForm->tbRxBuffer), "Cleared by buffer overflow\n01 ");
    fForm->Data(Items(ExampleFrame("AB")));
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(Row(1).mid(1, 2), (QStringList{"01 FF", "FF"}));
}

TEST_F(FrameMonitor, TheGridKeepsTheNewestTenThousandRows)
{
    Define(WorkedExample());
    QByteArray first;
    for (int i = 0; i < cMaxFrameRows; ++i)
        first += Items(ExampleFrame(QByteArray(1, char(i % 200))));
    fForm->Data(first);
    ASSERT_EQ(Rows(), cMaxFrameRows);

    QSignalSpy removed(fForm->Model, &QAbstractItemModel::rowsRemoved);
    fForm->Data(Items(ExampleFrame("\xEE")));
    EXPECT_EQ(Rows(), cMaxFrameRows);
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(Row(0)[5], "01");
    EXPECT_EQ(Row(cMaxFrameRows - 1)[5], "EE");

    // One pass of more frames than the grid keeps shows their newest.
    fForm->Data(first + Items(ExampleFrame("\xDD")));
    EXPECT_EQ(Rows(), cMaxFrameRows);
    EXPECT_EQ(Row(0)[5], "01");
    EXPECT_EQ(Row(cMaxFrameRows - 1)[5], "DD");

    fForm->acFrameResetAll->trigger();
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(fForm->tbDetail->toPlainText(), "");
}

// A 64 KiB field in 16 hex formats made 6.3 MB of row text a frame: the
// cells keep a bounded text and the rows a byte budget, the oldest dropped
// first, whether the frames come one a pass or many in one.
TEST_F(FrameMonitor, RowsStayWithinTheirByteBudgetAndCellsAreCut)
{
    QStringList definition{"FrameField.Junk(Junk, 70000)", "Format(Junk, Hex)", "FrameField.Preamble(Pre, 1)",
                           "Value=FF", "Format(Pre, Hex)", "FrameField.Data(D, 65536)",
                           "Value=" + QString("00").repeated(65536)};
    for (int i = 0; i < 16; ++i)
        definition << QString("Format(H%1, Hex)").arg(i);
    Define(definition);
    ASSERT_TRUE(fForm->Defined());
    EXPECT_EQ(fForm->Model->ByteBudget(), cMaxFrameRowBytes);
    // Frame i carries the byte i first.
    const auto frame = [](int i) {
        QByteArray payload(65536, '\x5A');
        payload[0] = char(i);
        QByteArray items;
        for (const char c : QByteArray(1, '\xFF') + payload)
            PortDataItems::AppendItem(items, pitReceived, quint8(c));
        return items;
    };
    const qint64 budget = 1024 * 1024;
    fForm->Model->SetByteBudget(budget);
    const auto keptBytes = [this] {
        qint64 bytes = 0;
        for (const TFrameRow& row : fForm->Model->Rows())
            bytes += row.Bytes();
        return bytes;
    };

    // Unbounded, 20 frames were 126 MB of rows.
    for (int i = 0; i < 20; ++i) {
        fForm->Data(frame(i));
        ASSERT_GT(Rows(), 0);
        EXPECT_LE(fForm->Model->RowBytes(), budget) << i;
        EXPECT_EQ(fForm->Model->RowBytes(), keptBytes()) << i;
        EXPECT_TRUE(Row(Rows() - 1)[3].startsWith(QString("%1 5A").arg(i, 2, 16, QLatin1Char('0')).toUpper()));
    }
    const int kept = Rows();
    EXPECT_GT(kept, 1);
    EXPECT_LT(kept, 20);
    for (int c = 3; c < 19; ++c) {
        const QString cell = Row(0)[c];
        EXPECT_EQ(cell.size(), cMaxFrameCellChars) << c;
        EXPECT_TRUE(cell.endsWith(QChar(0x2026))) << c;
    }
    // The detail pane shows the cell as kept.
    fForm->Grid->setCurrentIndex(fForm->Model->index(0, 5));
    EXPECT_EQ(fForm->tbDetail->toPlainText(), Row(0)[5]);

    // One pass of more than the budget keeps its newest frames.
    QByteArray pass;
    for (int i = 0; i < 20; ++i)
        pass += frame(0x40 + i);
    fForm->Data(pass);
    EXPECT_EQ(Rows(), kept);
    EXPECT_LE(fForm->Model->RowBytes(), budget);
    EXPECT_EQ(fForm->Model->RowBytes(), keptBytes());
    EXPECT_TRUE(Row(Rows() - 1)[3].startsWith("53 5A"));
    EXPECT_TRUE(Row(0)[3].startsWith(QString("%1 5A").arg(0x40 + 20 - kept, 2, 16).toUpper()));

    fForm->acFrameResetAll->trigger();
    EXPECT_EQ(fForm->Model->RowBytes(), 0);
}

TEST_F(FrameMonitor, TheAutoResponderAsksForEveryReceivedFrame)
{
    const struct {
        const char* Line;
        QStringList Expected;  // requests for two received frames
    } cases[] = {
        {"AutoResponder(Payload, Def, 250)", {"250 41 42 43 Def", "250 5A Def"}},
        {"AutoResponder(\" Payload \",\"De,f\" , 7, extra)", {"7 41 42 43 De,f", "7 5A De,f"}},
        {"AutoResponder(Cmd)", {"100  ", "100  "}},
        {"AutoResponder()", {"100  ", "100  "}},
        {"AutoResponder(Payload, Def, 0)", {}},
        {"AutoResponder(Payload, Def, -1)", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        Responses.clear();
        Define(WorkedExample({}, {QString::fromLatin1(c.Line), "AutoResponder(Len, Other, 5)"}));
        ASSERT_TRUE(fForm->Defined());
        fForm->Data(Items(ExampleFrame("ABC") + " " + ExampleFrame("Z")) + Items(ExampleFrame("S"), pitSent));
        EXPECT_EQ(Responses, c.Expected);
        EXPECT_EQ(Rows(), 3);
    }

    // Without a handler the frames are listed all the same.
    fForm->OnAutoResponse = nullptr;
    fForm->Data(Items(ExampleFrame("ABC")));
    EXPECT_EQ(Rows(), 4);
}

// Definitions that cannot be applied: one box, and no definition at all
// afterwards (also none of the one before).
TEST_F(FrameMonitor, ADefinitionThatCannotBeAppliedLeavesNoDefinition)
{
    // aLine of the worked example for the sending frames, aRxLine for the receive frame.
    const auto RxOnly = [](const QString& aLine, const QString& aRxLine) {
        QStringList lines = WorkedExample();
        const qsizetype i = lines.indexOf(aLine);
        lines[i] = QStringLiteral("Tx.") + aLine;
        lines.insert(i + 1, aRxLine);
        return lines;
    };
    const struct {
        QStringList Lines;
        const char* Box;
    } cases[] = {
        {WorkedExample({{"FrameField.Data(Payload, 0)", "FrameField.Data(Payload, 2)"}}),
         "Frame field \"Payload\" needs a \"Value=\" line of 2 bytes!\r\nID: 343200:0"},
        {WorkedExample({{"Format(Pre, Hex)", "Requirement=Mandatory"}}),
         "A frame field without a format cannot be shown in the grid!\r\nID: 310100:0"},
        {[] {
             QStringList lines = WorkedExample();
             lines.removeAll("Format(Junk, Hex)");
             return lines;
         }(),
         "A frame field without a format cannot be shown in the grid!\r\nID: 310100:0"},
        {WorkedExample({{"Format(Start, Hex)", "Format(Start, Strings[1BLP])"}}),
         "Frame field \"Start\" cannot be shown as Strings[1BLP]!\r\nID: 340800:0"},
        {WorkedExample({{"Format(Len, DBE)", "Format(Len, Strings[1BLP])"}}), "340800:0"},
        {WorkedExample({{"Format(CS, Hex)", "Format(CS, Strings[1BLP])"}}),
         "Frame field \"CS\" cannot be shown as Strings[1BLP]!\r\nID: 340800:0"},
        {RxOnly("Format(Start, Hex)", "Rx.Format(Start, Strings[1BLP])"), "340800:0"},
        {WorkedExample({}, {"AutoResponder(Cmd, Def, x)"}), "'x' is not a valid integer value"},
        {WorkedExample({{"FrameField.Checksum(CS, ByteSum)", "FrameField.Checksum(CS, Crc16)"}}),
         "Unsupported checksum type!"},
        {WorkedExample({{"Value=02", "Rx.Value=0G"}}), "Frame field \"Start\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Box);
        Define(WorkedExample({}, {"AutoResponder(Payload, Def, 10)"}));
        ASSERT_TRUE(fForm->Defined());
        fForm->Data(Items("FF 02"));
        fDialogs.Clear();

        EXPECT_NO_THROW(Define(c.Lines));
        ASSERT_EQ(fDialogs.Boxes.size(), 1);
        EXPECT_TRUE(fDialogs.Boxes[0].Text.contains(QString::fromLatin1(c.Box)))
            << fDialogs.Boxes[0].Text.toStdString();
        EXPECT_EQ(fDialogs.Boxes[0].Type, mtError);
        EXPECT_FALSE(fForm->Defined());
        EXPECT_TRUE(fForm->Grid->isHidden());
        EXPECT_EQ(fForm->AutoResponse().Delay, 0);
        EXPECT_EQ(Text(fForm->tbRxBuffer), "");
        for (TDataFrame* frame : {&fForm->CmdFrame(), &fForm->RxFrame(), &fForm->TxFrame()})
            EXPECT_LE(frame->FieldCount(), 1);
        fForm->Data(Items(ExampleFrame("A")) + Items(ExampleFrame("A"), pitSent));
        EXPECT_EQ(Rows(), 0);
        EXPECT_EQ(Text(fForm->tbRxBuffer), "");
        EXPECT_TRUE(Responses.isEmpty());
    }

    // The last field may go without a format; an empty definition decodes nothing.
    fDialogs.Clear();
    QStringList lines = WorkedExample();
    lines.removeAll("Format(CS, Hex)");
    Define(lines);
    EXPECT_TRUE(fForm->Defined());
    EXPECT_EQ(Header().size(), 6);
    Define({});
    EXPECT_FALSE(fForm->Defined());
    EXPECT_TRUE(fDialogs.Boxes.isEmpty());
}

// Attribute lines no field knows: one warning box for the definition, not
// one per frame that reads it; the definition applies without them.
TEST_F(FrameMonitor, IgnoredAttributeLinesAreOneBoxPerDefinition)
{
    const QString foo = "In frame field \"Start\" invalid attribute \"Foo=1\" ignored!";
    const QString bar = "In frame field \"CS\" invalid attribute \"Rx.Bar=2\" ignored!";
    const QString baz = "In frame field \"CS\" invalid attribute \"Tx.Baz=3\" ignored!";
    const struct {
        QStringList Lines;
        QString Box;
    } cases[] = {
        {WorkedExample({{"Value=02", "Foo=1"}}), foo},
        // Lines for one direction only, and one line twice: the sending
        // frames' lines, then the receive frame's.
        {WorkedExample({{"Value=02", "Foo=1"}}, {"Rx.Bar=2", "Tx.Baz=3", "Rx.Bar=2"}),
         foo + "\r\n" + baz + "\r\n" + bar},
    };
    for (const auto& c : cases) {
        fDialogs.Clear();
        Define(c.Lines);
        EXPECT_TRUE(fForm->Defined());
        EXPECT_EQ(fDialogs.MessageTexts(), QStringList{c.Box});
        ASSERT_EQ(fDialogs.Boxes.size(), 1);
        EXPECT_EQ(fDialogs.Boxes[0].Type, mtWarning);
        // Applied again (a project opened anew): one box again.
        fDialogs.Clear();
        fForm->LoadSettings();
        EXPECT_EQ(fDialogs.Boxes.size(), 1);
    }

    // A definition a frame refuses after an ignored line: that box, then the error.
    fDialogs.Clear();
    Define(WorkedExample({{"Value=02", "Foo=1"}, {"FrameField.Checksum(CS, ByteSum)", "FrameField.Checksum(CS, Crc16)"}}));
    EXPECT_FALSE(fForm->Defined());
    ASSERT_EQ(fDialogs.Boxes.size(), 2);
    EXPECT_EQ(fDialogs.Boxes[0].Text, foo);
    EXPECT_EQ(fDialogs.Boxes[1].Type, mtError);
    EXPECT_TRUE(fDialogs.Boxes[1].Text.contains("Unsupported checksum type!")) << fDialogs.Boxes[1].Text.toStdString();
}

// One item that cannot be handled costs one line in its direction's pane
// per definition and kind of error; the pass goes on.
TEST_F(FrameMonitor, AnItemThatFailsIsReportedOnceAndThePassGoesOn)
{
    Define(WorkedExample({}, {"AutoResponder(Payload, Def, 10)"}));
    fForm->OnAutoResponse = [](QObject*, int, const QString&, const QString&) {
        throw EMsg(QStringLiteral("No answer"), 0x123400, 0);
    };
    const QByteArray pass = Items(ExampleFrame("A")) + Items(ExampleFrame("T"), pitSent) + Items("FF 02");
    fForm->Data(pass);
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(Text(fForm->tbRxBuffer), "No answer\nID: 123400:0\nFF 02 ");
    EXPECT_EQ(Text(fForm->tbTxBuffer), "");

    // Again: the frame goes, the line does not come back.
    fForm->Data(Items("01 42 BA FF"));
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(Text(fForm->tbRxBuffer), "FF ");
    EXPECT_TRUE(fDialogs.Boxes.isEmpty());

    // A definition applied anew reports again.
    Define(WorkedExample({}, {"AutoResponder(Payload, Def, 10)"}));
    fForm->Data(pass);
    EXPECT_EQ(Text(fForm->tbRxBuffer), "No answer\nID: 123400:0\nFF 02 ");
}

// Formats for one direction only: a row with fewer cells than the header
// keeps its empty cells in place and shows the missing ones empty.
TEST_F(FrameMonitor, RowsWithOtherCellsThanTheHeader)
{
    Define(WorkedExample({{"Format(Start, Hex)", "Tx.Format(Start, Hex)"}, {"Format(CS, Hex)", "Tx.Format(CS, Hex)"}},
                         {"Rx.Format(Extra, Str)"}));
    ASSERT_TRUE(fForm->Defined());
    EXPECT_EQ(Header(), (QStringList{"<->", "Junk", "Pre", "Start", "Len", "Payload", "CS"}));
    fForm->Data(Items(ExampleFrame("A")));
    ASSERT_EQ(Rows(), 1);
    // The receive frame has no Start and no CS cell, but an Extra one on CS.
    EXPECT_EQ(Row(0).mid(1), (QStringList{"", "FF", "", "1", "41", QString(QChar(0xBB))}));
    EXPECT_TRUE(fDialogs.Boxes.isEmpty());
    EXPECT_EQ(Text(fForm->tbRxBuffer), "");
}

// The header has a column per caption cell; an empty cell (a field without
// formats) is refused unless it is the last.
TEST(GridHeader, ACaptionCellIsAColumnAndOnlyTheLastMayBeEmpty)
{
    const auto header = [](const QStringList& aCaptions) {
        TFrameRowBuilder b;
        b.Start(false);
        for (const QString& caption : aCaptions) {
            if (caption.isNull())
                b.AddEmptyCell();
            else
                b.AddCell('v', 'l', 'F') += caption;
        }
        return GridHeader(b.Take());
    };
    EXPECT_EQ(header({"<->", "A", QString()}), (QStringList{"<->", "A"}));
    // A tab in a caption cuts it as the tagged header did.
    EXPECT_EQ(header({"<->", "A\tvlF=B", "C\tab"}), (QStringList{"<->", "A", "B", "C"}));
    for (const QStringList& refused : {QStringList{"<->", QString(), "A"}, QStringList{"<->", "A\tb", "C"}}) {
        try {
            header(refused);
            ADD_FAILURE() << "refused: " << refused.join('|').toStdString();
        } catch (const EMsg& e) {
            EXPECT_EQ(e.Id().Value, 0x310100u);
        }
    }
}

TEST_F(FrameMonitor, AConfigurationFileIsCleanedAppliedAndStored)
{
    const QString file = fDir.Write(QStringLiteral("dev.zfc"),
                                    "// device frames\r\n\r\n  FrameField.Junk(Junk, 256) // junk\r\n"
                                    "Format(Junk, Hex)\r\n\t\r\nFrameField.Static(Start, 1)\r\nValue=02 //start\r\n"
                                    "Format(Start, Hex)\r\nFrameField.Data(D, 1)\r\nValue=00\r\nFormat(D, Hex)\r\n");
    const QString stored = QStringLiteral(
        "FrameField.Junk(Junk, 256)\r\nFormat(Junk, Hex)\r\nFrameField.Static(Start, 1)\r\nValue=02\r\n"
        "Format(Start, Hex)\r\nFrameField.Data(D, 1)\r\nValue=00\r\nFormat(D, Hex)\r\n");
    TSetting& setting = TSetting::Instance();

    // Cancelled: nothing changes.
    fDialogs.AnswerFile(QString());
    fForm->LoadFromConfigFile();
    ASSERT_EQ(fDialogs.Boxes.size(), 1);
    EXPECT_EQ(fDialogs.Boxes[0].Kind, TRecordedDialog::dkOpenFile);
    EXPECT_EQ(fDialogs.Boxes[0].FileOptions.Title, "Load frame configuration");
    EXPECT_EQ(fDialogs.Boxes[0].FileOptions.Filter, "Trovik frame config files (*.zfc)|*.zfc|");
    EXPECT_FALSE(setting.Modified());

    for (int i = 0; i < 2; ++i) {
        setting.SetModified(false);
        fDialogs.AnswerFile(file);
        fForm->LoadFromConfigFile();
        EXPECT_EQ(setting.FrameMonConfig(), stored);
        EXPECT_TRUE(setting.Modified());
        EXPECT_EQ(Header(), (QStringList{"<->", "Junk", "Start", "D"}));
    }
    fForm->Data(Items("02 07"));
    EXPECT_EQ(Row(0).mid(2), (QStringList{"02", "07"}));

    // A file that does not apply keeps the project's definition; the
    // monitor has none.
    const QString bad = fDir.Write(QStringLiteral("bad.zfc"), "FrameField.Junk(Junk, 256)\r\nFrameField.Data(D, 2)\r\n");
    setting.SetModified(false);
    fDialogs.Clear();
    fDialogs.AnswerFile(bad);
    fForm->LoadFromConfigFile();
    EXPECT_EQ(fDialogs.MessageTexts().size(), 1);
    EXPECT_EQ(setting.FrameMonConfig(), stored);
    EXPECT_FALSE(setting.Modified());
    EXPECT_FALSE(fForm->Defined());

    // The stored text applies as it was when the project opens again.
    fForm->LoadSettings();
    EXPECT_EQ(Header(), (QStringList{"<->", "Junk", "Start", "D"}));
}

// A definition in UTF-8 keeps its field labels through the project.
TEST_F(FrameMonitor, AConfigurationFileKeepsEveryCharacterThroughTheProject)
{
    const QString file = fDir.Write(QStringLiteral("u.zfc"),
                                    "\xEF\xBB\xBF" "FrameField.Junk(Junk, 256)\r\nFormat(Junk, Hex)\r\n"
                                    "FrameField.Static(\xCE\xA9-Ventil \xE2\x9C\x93, 1)\r\nValue=02\r\n"
                                    "Format(\xCE\xA9-Ventil \xE2\x9C\x93, Hex)\r\n"
                                    "FrameField.Data(\xE4\xB8\xAD, 1)\r\nValue=00\r\nFormat(\xE4\xB8\xAD, Hex)\r\n");
    const QStringList header{"<->", "Junk", QString::fromUtf8("\u03A9-Ventil \u2713"), QString::fromUtf8("\u4E2D")};
    fDialogs.AnswerFile(file);
    fForm->LoadFromConfigFile();
    ASSERT_EQ(Header(), header) << fDialogs.MessageTexts().join("|").toStdString();
    const QString project = fDir.File(QStringLiteral("u.zpf"));
    ASSERT_TRUE(TSetting::Instance().Save(project));
    TSetting::InstanceRelease();
    ASSERT_TRUE(TSetting::Instance().Load(project, 96));
    fForm->LoadSettings();
    EXPECT_EQ(Header(), header);
}

TEST_F(FrameMonitor, ColumnWidthsAndPanelHeightsAreKeptAt96PixelsPerInch)
{
    const TPpiOverride ppi(144);
    TSetting& setting = TSetting::Instance();
    setting.SetFrameMonColWidths(QStringLiteral("0006400100abcde"));
    setting.SetFrameMonBufferHeight(120);
    setting.SetFrameMonTxBufferHeight(40);
    setting.SetFrameMonDetailHeight(0);
    // Projects are opened while the window is hidden.
    fForm->resize(900, 700);
    Define(WorkedExample());
    fForm->show();
    QApplication::processEvents();
    QList<int> widths;
    for (int i = 0; i < 7; ++i)
        widths << fForm->Grid->columnWidth(i);
    // Missing or not a number: 64, wider only where a text needs it.
    EXPECT_EQ(widths, (QList<int>{96, 150, 96, 96, 96, 96, 96}));
    EXPECT_EQ(fForm->plBuffer->height(), 180);
    EXPECT_EQ(fForm->plTxBuffer->height(), 60);
    const int detail = fForm->plDetail->height();

    fForm->Grid->setColumnWidth(2, 30);
    fForm->Grid->setColumnWidth(6, 200000);
    setting.SetModified(false);
    fForm->SaveSettings();
    EXPECT_EQ(setting.FrameMonColWidths(), "000640010000020000640006400064" "99999");
    EXPECT_TRUE(setting.Modified());
    setting.SetModified(false);
    fForm->SaveSettings();
    EXPECT_FALSE(setting.Modified());

    // The splitters store their panel's height at once; a height that
    // stays the same is no change.
    auto* main = qobject_cast<QSplitter*>(fForm->plBuffer->parentWidget());
    ASSERT_TRUE(main);
    QList<int> sizes = main->sizes();
    sizes[0] += 30;
    sizes[1] -= 30;
    main->setSizes(sizes);
    fForm->spBufferMonitorMoved();
    EXPECT_EQ(setting.FrameMonBufferHeight(), 140);
    EXPECT_TRUE(setting.Modified());
    setting.SetModified(false);
    fForm->spBufferMonitorMoved();
    fForm->spTxRxBufferMoved();
    EXPECT_FALSE(setting.Modified());
    EXPECT_EQ(setting.FrameMonTxBufferHeight(), 40);
    fForm->spDetailMoved();
    EXPECT_EQ(setting.FrameMonDetailHeight(), UnscaleByPpi(detail, 144));

    // A definition that did not apply keeps the stored widths.
    const QString stored = setting.FrameMonColWidths();
    Define({"FrameField.Junk(Junk, 256)", "Format(Junk, Hex)", "FrameField.Data(D, 2)", "Format(D, Hex)"});
    ASSERT_FALSE(fForm->Defined());
    setting.SetModified(false);
    fForm->SaveSettings();
    EXPECT_EQ(setting.FrameMonColWidths(), stored);
    EXPECT_FALSE(setting.Modified());
}

// Columns without a stored width show their caption and a frame's cells
// whole; stored widths are taken as they are, however narrow.
TEST_F(FrameMonitor, DefaultColumnWidthsFitTheirTextsAndStoredWidthsWin)
{
    const TPpiOverride ppi(96);
    fClock.Set((19 * 3600 + 30 * 60 + 45) * 1000 + 123);
    const QStringList definition = WorkedExample({{"FrameField.Data(Payload, 0)", "FrameField.Data(Payload of the sensor, 0)"},
                                                  {"Format(Payload, Hex)", "Format(Payload of the sensor, Hex)"}});
    fForm->resize(900, 500);
    Define(definition);
    fForm->show();
    QApplication::processEvents();
    fForm->Data(Items(ExampleFrame("AB")) + Items(ExampleFrame("AB"), pitSent));
    QApplication::processEvents();
    ASSERT_EQ(Rows(), 2);
    ASSERT_EQ(Row(0)[0], "> 19:30:45:123");

    QHeaderView* header = fForm->Grid->horizontalHeader();
    const QFontMetrics metrics(fForm->Grid->font());
    const auto shownWhole = [&](int aRow, int aCol) {
        // As the cell is drawn: 2 pixels in, cut short with an ellipsis.
        const QString text = Row(aRow)[aCol];
        const int room = fForm->Grid->visualRect(fForm->Model->index(aRow, aCol)).width() - 3;
        return metrics.elidedText(text, Qt::ElideRight, room) == text;
    };
    for (int col = 0; col < fForm->Model->columnCount(); ++col) {
        EXPECT_GE(header->sectionSize(col), header->sectionSizeHint(col)) << Header()[col].toStdString();
        for (int row = 0; row < Rows(); ++row)
            EXPECT_TRUE(shownWhole(row, col)) << Row(row)[col].toStdString();
    }
    // The long caption widened its column; the short ones keep 64.
    EXPECT_GT(fForm->Grid->columnWidth(5), 64);
    EXPECT_EQ(fForm->Grid->columnWidth(3), 64);

    // A project's widths win; the columns it has none for are fitted.
    const QList<int> fitted = [&] {
        QList<int> widths;
        for (int col = 0; col < fForm->Model->columnCount(); ++col)
            widths << fForm->Grid->columnWidth(col);
        return widths;
    }();
    TSetting::Instance().SetFrameMonColWidths(QStringLiteral("0004000030"));
    fForm->LoadSettings();
    QList<int> widths;
    for (int col = 0; col < fForm->Model->columnCount(); ++col)
        widths << fForm->Grid->columnWidth(col);
    EXPECT_EQ(widths, (QList<int>{40, 30} + fitted.mid(2)));
}

TEST(FrameMonitorFrames, FrameCommandsReachTheFramesOfTheFrameMonitorThatExists)
{
    const auto id = [](const std::function<void()>& aCall) -> quint32 {
        try {
            aCall();
        } catch (const EMsg& e) {
            return e.Id().Value;
        }
        return 0;
    };
    // Without a frame monitor, its null object.
    IFrameMonitorFrames& none = IFrameMonitorFrames::Null();
    EXPECT_EQ(id([&] { none.CommandFrame(); }), 0x310200u);
    EXPECT_EQ(id([&] { none.RxCommandFrame(); }), 0x310300u);
    TScriptedDialogs dialogs;
    TfrmFrameMonitor monitor(nullptr);
    IFrameMonitorFrames& frames = monitor;
    EXPECT_EQ(&frames.CommandFrame(), &monitor.CmdFrame());
    EXPECT_EQ(&frames.RxCommandFrame(), &monitor.RxFrame());
    EXPECT_TRUE(monitor.CmdFrame().Direction() == QLatin1Char('<'));
    EXPECT_TRUE(monitor.RxFrame().Rx());
}

} // namespace

