// The project's ByteAssignments text (before the first NUL) and the
// initialization file's assignment sections (after it): what the byte
// assignment table keeps, saves and hands to the data path.
#include "FuzzSupport.h"

#include "core/AnsiCodec.h"
#include "core/EscTaggedStringAddOn.h"
#include "core/IniFileIo.h"
#include "views/ByteAssignmentTexts.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInit(EFuzzApp::Core);
    RegisterTagFunctions();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    const auto [project, iniBytes] = FuzzSplit(FuzzBytes(aData, aSize));
    const QString text = QString::fromUtf8(project);

    TByteAssignmentTexts texts;
    TKivIniFile ini;
    ini.Parse(DecodeTextFile(iniBytes));
    texts.LoadIni(ini);
    texts.SetProjectText(text);

    const QString saved = texts.ProjectText();
    if (!saved.isEmpty()) {
        FuzzCheck(SplitTextLines(saved).size() == cByteAssignmentRows, "one saved line per grid row", text);
        FuzzCheck(saved.endsWith(QStringLiteral("\r\n")), "the saved column ends its last line", text);
    }
    // What was saved loads as it was.
    TByteAssignmentTexts again;
    again.LoadIni(ini);
    again.SetProjectText(saved);
    FuzzCheck(again.ProjectText() == saved, "a saved column loads unchanged", text);

    for (int i = 0; i < 256; ++i) {
        const QString cell = texts.Cell(bacProject, i + 1);
        FuzzCheck(cell.isEmpty() || (cell.front() > QLatin1Char(' ') && cell.back() > QLatin1Char(' ')),
                  "a loaded text is trimmed", cell);
        const QString own = texts.CellText(bacRxText, i);
        FuzzCheck(texts.RxText(i) == (texts.CellText(bacProject, i).isEmpty() ? own : texts.CellText(bacProject, i)),
                  "the Rx text is the project's, else the file's", cell);
        FuzzCheck(again.RxText(i) == texts.RxText(i) || saved.isEmpty(), "saving keeps every Rx text", cell);
    }
    return 0;
}
