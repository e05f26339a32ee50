// The text file reader and writer: file content to text and lines, and back.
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

    // Written back, the lines read again as they are; lines that Windows-1252
    // carries, and whose bytes start with no byte order mark, are written in
    // it, every other text in UTF-8 after its mark.
    // A lone surrogate (a UTF-16 file can hold one) has no UTF-8: it comes
    // back as "?". A U+FEFF that starts the file reads as a second byte
    // order mark and is dropped.
    QStringList expected = lines;
    if (!expected.isEmpty() && expected[0].startsWith(QChar(0xFEFF)))
        expected[0].remove(0, 1);
    for (QString& line : expected) {
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (line[i].isHighSurrogate() && i + 1 < line.size() && line[i + 1].isLowSurrogate())
                ++i;
            else if (line[i].isSurrogate())
                line[i] = QLatin1Char('?');
        }
    }
    WriteTextFileLines(path, lines);
    FuzzCheck(ReadTextFileLines(path) == expected, "written lines read back as they were", text);
    QByteArray bytes;
    bool fits = true;
    for (const QString& line : lines) {
        for (const QChar c : line)
            fits = fits && CharToAnsi(c) >= 0;
        bytes += StringToAnsi(line) + "\r\n";
    }
    const bool marked = bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    const QByteArray written = FuzzReadFile(path);
    if (fits && !marked)
        FuzzCheck(written == bytes, "Windows-1252 lines are written in it", text);
    else
        FuzzCheck(written.startsWith("\xEF\xBB\xBF"), "other lines are written in UTF-8 after its mark", text);
    StrToAnsiByteStr(text);
    return 0;
}
