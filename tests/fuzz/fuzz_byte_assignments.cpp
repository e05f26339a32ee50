// The byte assignment table's round trip: a project's ByteAssignments text
// (before the first NUL), the initialization file's assignment sections
// (up to the next NUL), then edits of project cells as a user pastes or
// types them: a byte value, a length and that many bytes of UTF-8 text
// (any character; a cut sequence reads as U+FFFD, so surrogate pairs stay
// whole). What the table saves loads back with every text at its byte.
#include "FuzzSupport.h"

#include "core/AnsiCodec.h"
#include "core/EscTaggedStringAddOn.h"
#include "core/IniFileIo.h"
#include "core/StrUtilsEx.h"
#include "core/TextRules.h"
#include "views/ByteAssignmentTexts.h"

#include <vector>

namespace {

struct TCellEdit {
    int Byte;
    QString Text;
};

std::vector<TCellEdit> ReadEdits(const QByteArray& aData)
{
    std::vector<TCellEdit> edits;
    qsizetype p = 0;
    while (p + 2 <= aData.size()) {
        const int byte = quint8(aData[p]);
        const qsizetype length = qMin<qsizetype>(quint8(aData[p + 1]), aData.size() - p - 2);
        edits.push_back({byte, QString::fromUtf8(aData.mid(p + 2, length))});
        p += 2 + length;
    }
    return edits;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInit(EFuzzApp::Core);
    RegisterTagFunctions();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    const auto [project, rest] = FuzzSplit(FuzzBytes(aData, aSize));
    const auto [iniBytes, editBytes] = FuzzSplit(rest);
    const QString text = QString::fromUtf8(project);

    TByteAssignmentTexts texts;
    TKivIniFile ini;
    ini.Parse(DecodeTextFile(iniBytes));
    texts.LoadIni(ini);
    texts.SetProjectText(text);

    const QString loaded = texts.ProjectText();
    if (!loaded.isEmpty()) {
        FuzzCheck(SplitTextLines(loaded).size() == cByteAssignmentRows, "one saved line per grid row", text);
        FuzzCheck(loaded.endsWith(QStringLiteral("\r\n")), "the saved column ends its last line", text);
    }
    // What was saved loads as it was.
    TByteAssignmentTexts reloaded;
    reloaded.LoadIni(ini);
    reloaded.SetProjectText(loaded);
    FuzzCheck(reloaded.ProjectText() == loaded, "a saved column loads unchanged", text);
    for (int i = 0; i < 256; ++i) {
        const QString cell = texts.Cell(bacProject, i + 1);
        FuzzCheck(cell.isEmpty() || (cell.front() > QLatin1Char(' ') && cell.back() > QLatin1Char(' ')),
                  "a loaded text is trimmed", cell);
        const QString own = texts.CellText(bacRxText, i);
        FuzzCheck(texts.RxText(i) == (texts.CellText(bacProject, i).isEmpty() ? own : texts.CellText(bacProject, i)),
                  "the Rx text is the project's, else the file's", cell);
        FuzzCheck(reloaded.RxText(i) == texts.RxText(i) || loaded.isEmpty(), "saving keeps every Rx text", cell);
    }

    // Any text into any cell: the byte shows what the text shows, and its
    // cell stays one line.
    for (const TCellEdit& edit : ReadEdits(editBytes)) {
        texts.SetProjectCell(edit.Byte, edit.Text);
        const QString cell = texts.Cell(bacProject, edit.Byte + 1);
        FuzzCheck(!HasLineBreak(cell), "an edited cell holds no line break", edit.Text);
        FuzzCheck(texts.CellText(bacProject, edit.Byte) == TByteAssignmentTexts::ApplyEscapeTags(edit.Text),
                  "an edited cell shows what its text shows", edit.Text);
    }
    // Saved and loaded: every cell at its byte, as the load trims it, and
    // every byte whose cell the trimming leaves alone shows what it showed.
    const QString saved = texts.ProjectText();
    // The column as the project file keeps it, whatever characters it holds.
    FuzzCheck(saved.isEmpty() || DecodeTextFile(EncodeTextFile(SplitTextLines(saved))) == saved,
              "the saved column comes back from the project file's encoding", saved);
    TByteAssignmentTexts again;
    again.LoadIni(ini);
    again.SetProjectText(saved);
    FuzzCheck(again.ProjectHeader() == (saved.isEmpty() ? TByteAssignmentTexts::Header(bacRxText) : texts.ProjectHeader()),
              "the header comes back", saved);
    for (int i = 0; i < 256; ++i) {
        const QString cell = texts.Cell(bacProject, i + 1);
        FuzzCheck(again.Cell(bacProject, i + 1) == Trim(cell), "a saved cell loads at its byte", cell);
        if (Trim(cell) == cell)
            FuzzCheck(again.RxText(i) == texts.RxText(i), "a saved cell shows what it showed", cell);
    }
    return 0;
}
