// The initialization file: the reader's every query over what it parsed,
// and the program's fields read from it.
#include "FuzzSupport.h"

#include "core/AnsiCodec.h"
#include "core/Exceptions.h"
#include "core/IniFileIo.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInit(EFuzzApp::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    // The input is written to a file, and the singleton is released before Load so that each input
    // is parsed from scratch.
    const QString path = FuzzWriteFile(QStringLiteral("trovik.ini"), FuzzBytes(aData, aSize));
    TIniFileIo::InstanceRelease();
    TIniFileIo::Instance().Load(path);

    // A second reader over the same file must report no error text for any input.
    const TKivIniFile ini(path);
    FuzzCheck(ini.ErrorText().isEmpty(), "a readable file reads", ini.ErrorText());
    // The sections the file names, in any letter case.
    QStringList sections;
    // Section names are taken from the raw text: on each line, whatever lies between the first '['
    // and the last ']', trimmed. For example " [ Ports ] x]" gives "Ports ] x".
    for (const QString& line : SplitTextLines(DecodeTextFile(FuzzBytes(aData, aSize)))) {
        const qsizetype open = line.indexOf(QLatin1Char('['));
        const qsizetype close = line.lastIndexOf(QLatin1Char(']'));
        if (open >= 0 && close > open)
            sections.append(line.mid(open + 1, close - open - 1).trimmed());
    }
    for (const QString& section : sections) {
        const QStringList keys = ini.ReadSection(section);
        FuzzCheck(ini.ReadSectionValues(section).size() == keys.size(), "one value line per key", section);
        FuzzCheck(ini.SectionExists(section) == !keys.isEmpty(), "a section exists with a key", section);
        for (const QString& key : keys) {
            FuzzCheck(ini.ValueExists(section, key), "a listed key exists", key);
            // A value read back never exceeds 2047 characters.
            FuzzCheck(ini.ReadString(section, key, QString()).size() <= 2047, "values stop at 2047", key);
            ini.ReadInteger(section, key, 0);
            ini.ReadBool(section, key, false);
            // Only the hex read may raise for a value, so only it is wrapped in a try.
            try {
                ini.ReadHexString(section, key, QString());
            } catch (const Exception&) {
            }
        }
    }
    return 0;
}
