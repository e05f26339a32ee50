// A frame configuration file (before the first NUL) as the frame monitor
// cleans and applies it, then the bytes after the NUL as a pass of port data
// items: cleaning, the auto responder line, the header and value rows.
#include "FuzzSupport.h"

#include "core/AnsiCodec.h"
#include "core/Exceptions.h"
#include "core/Settings.h"
#include "core/TextRules.h"
#include "views/formFrameMonitor.h"

#include <QTableView>

namespace {

// The monitor is built on the first call and never deleted, so its grid rows and state carry over
// from one input to the next. The auto response handler only checks the delay it is asked for.
TfrmFrameMonitor& Monitor()
{
    static TfrmFrameMonitor* monitor = [] {
        auto* m = new TfrmFrameMonitor(nullptr);
        m->OnAutoResponse = [](QObject*, int aDelay, const QString&, const QString&) {
            FuzzCheck(aDelay > 0, "an auto response asks for a delay above 0");
        };
        return m;
    }();
    return *monitor;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInit(EFuzzApp::Widgets);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    // FuzzSplit divides the input at its first NUL: the configuration text comes before it and the
    // port data items after it.
    const auto [config, items] = FuzzSplit(FuzzBytes(aData, aSize));
    // The text is decoded, split into lines and cleaned. Every cleaned line must be trimmed, not
    // empty and free of comments, and cleaning a second time must change nothing.
    const QStringList lines = CleanFrameDefinitionLines(SplitTextLines(DecodeTextFile(config)));
    const QString detail = lines.join(QLatin1Char('\n'));
    for (const QString& line : lines)
        FuzzCheck(!line.isEmpty() && !line.contains(QLatin1String("//")) && line == Trim(line),
                  "a cleaned line is trimmed, not empty and free of comments", line);
    FuzzCheck(CleanFrameDefinitionLines(lines) == lines, "cleaning twice changes nothing", detail);

    // readable becomes false when ReadAutoResponse raises EConvertError. In that case LoadSettings
    // must leave no definition.
    bool readable = true;
    try {
        const TAutoResponse rsp = ReadAutoResponse(lines);
        FuzzCheck(rsp.FieldCaption == Trim(rsp.FieldCaption), "the field caption is trimmed", detail);
    } catch (const EConvertError&) {
        readable = false;
    }

    // Applying never throws; a definition is whole or absent.
    TfrmFrameMonitor& monitor = Monitor();
    // The joined lines go into the settings before LoadSettings, because LoadSettings reads the
    // configuration from there.
    TSetting::Instance().SetFrameMonConfig(lines.join(QStringLiteral("\r\n")));
    // The dialog count is taken just before loading, so the difference counts only the boxes that
    // LoadSettings shows.
    const int boxes = FuzzDialogCount();
    monitor.LoadSettings();
    FuzzCheck(FuzzDialogCount() - boxes <= 2,
              "applying shows at most one box for ignored lines and one for a refusal", detail);
    // The grid must be hidden exactly when no definition applies.
    FuzzCheck(monitor.Defined() != monitor.Grid->isHidden(), "the grid shows exactly while a definition applies",
              detail);
    FuzzCheck(readable || !monitor.Defined(), "a bad auto responder delay leaves no definition", detail);
    if (monitor.Defined()) {
        const QStringList& header = monitor.Model->Header();
        FuzzCheck(!header.isEmpty() && header.front() == QLatin1String("<->"),
                  "the header starts with the direction column", detail);
    } else {
        // With no definition, the command frame and the receive frame each keep at most one field.
        FuzzCheck(monitor.CmdFrame().FieldCount() <= 1 && monitor.RxFrame().FieldCount() <= 1,
                  "without a definition the frames have no fields", detail);
    }

    // The items are passed only after loading, so they are decoded against whatever definition
    // applied, or none.
    monitor.Data(items);
    FuzzCheck(monitor.Model->rowCount() <= cMaxFrameRows, "the grid keeps at most its rows", detail);
    FuzzCheck(monitor.Model->RowBytes() <= monitor.Model->ByteBudget(), "the grid's rows keep within their bytes",
              detail);
    // In every row, cell 0 starts with '>' for a received frame and '<' otherwise. An empty cell
    // has empty text; any other cell carries both an alignment and a format.
    for (int r = 0; r < monitor.Model->rowCount(); ++r) {
        const TFrameRow& row = monitor.Model->Rows()[size_t(r)];
        FuzzCheck(row.Cell(0).Text.startsWith(QLatin1Char(row.Rx() ? '>' : '<')),
                  "a row starts with its direction", row.Tagged());
        for (int c = 0; c < row.CellCount(); ++c) {
            const TFrameCell cell = row.Cell(c);
            FuzzCheck(cell.IsEmpty() ? cell.Text.isEmpty()
                                     : !cell.Alignment.isNull() && !cell.Format.isNull(),
                      "a cell is empty or has its four-character prefix", row.Tagged());
            FuzzCheck(cell.Text.size() <= cMaxFrameCellChars, "a cell keeps a bounded text", detail);
        }
    }
    return 0;
}
