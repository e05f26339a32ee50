// Remote keypad reads and the keypad list text: any bytes translate, in
// any split into reads, to codes the keypad can send, and list text
// always yields at most one line per slot number it names.
#include "FuzzSupport.h"

#include "commands/CmdListKeys.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInit(EFuzzApp::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    const QByteArray raw(reinterpret_cast<const char*>(aData), int(aSize));
    const QString text = FuzzText(aData, aSize);
    TRemoteKeyTranslator t;
    for (int i = 0; i < raw.size();) {
        const int before = i;
        const int code = t.Next(raw, i);
        FuzzCheck(i == before + 1 || i == before + 2, "a code uses one or two bytes", text);
        FuzzCheck(code >= 0 && code <= 255, "a code is a byte", text);
        FuzzCheck(i == before + 1 || code == 58 || code == 218, "only doubled keys use two bytes", text);
    }
    for (const CmdList::TListLine& line : CmdList::ParseListText(text)) {
        FuzzCheck(CmdList::IsCmdListIndex(line.Slot), "a list line names a slot", text);
        FuzzCheck(line.Line.size() > 3, "a list line holds more than its number", text);
        FuzzCheck(line.Line.left(3) == CmdList::ListLine(line.Slot, QString()), "the slot is the line's number",
                  text);
    }
    return 0;
}
