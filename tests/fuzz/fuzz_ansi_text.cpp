// The Windows-1252 text reader: file content to text and lines, and back.
#include "FuzzSupport.h"

#include "core/AnsiCodec.h"
#include "core/DataUtils.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInit(EFuzzApp::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    const QByteArray raw = FuzzBytes(aData, aSize);
    const QString ansi = AnsiToString(raw);
    FuzzCheck(ansi.size() == raw.size(), "one character per byte");
    FuzzCheck(StringToAnsi(ansi) == raw, "every byte reads back to itself", QString::fromLatin1(raw.toHex()));

    const QString text = DecodeTextFile(raw);
    const QStringList lines = SplitTextLines(text);
    for (const QString& line : lines)
        FuzzCheck(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')), "lines hold no break",
                  line);
    const QString path = FuzzWriteFile(QStringLiteral("text.txt"), raw);
    FuzzCheck(ReadTextFileLines(path) == lines, "the file reads as its content decodes");

    // Written back, the lines read again as they are (unmappable ones as "?"),
    // unless the first one starts with the bytes of a byte order mark: the
    // file has none of its own, so the reader takes those for one.
    const QByteArray head = StringToAnsi(lines.value(0));
    if (head.startsWith("\xEF\xBB\xBF") || head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF"))
        return 0;
    WriteTextFileLines(path, lines);
    const QStringList again = ReadTextFileLines(path);
    FuzzCheck(again.size() == lines.size(), "written lines read back one for one");
    for (qsizetype i = 0; i < lines.size(); ++i)
        FuzzCheck(again[i] == AnsiToString(StringToAnsi(lines[i])), "a written line reads back", lines[i]);
    StrToAnsiByteStr(text);
    return 0;
}
