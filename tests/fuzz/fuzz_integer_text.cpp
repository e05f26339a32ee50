// The integer-text rule: blanks, sign, decimal or hex after $, x, 0x.
#include "FuzzSupport.h"

#include "core/Exceptions.h"
#include "core/TextRules.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInit(EFuzzApp::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    const QString text = FuzzText(aData, aSize);
    int v32 = 0;
    qint64 v64 = 0;
    const bool ok32 = TryStrToInt(text, v32);
    const bool ok64 = TryStrToInt64(text, v64);
    // -7 is returned exactly when TryStrToInt fails; otherwise StrToIntDef must give the parsed
    // value.
    FuzzCheck(StrToIntDef(text, -7) == (ok32 ? v32 : -7), "StrToIntDef agrees with TryStrToInt", text);
    try {
        const int v = StrToInt(text);
        // Both branches check the same rule: StrToInt returns v32 exactly when TryStrToInt
        // succeeds.
        FuzzCheck(ok32 && v == v32, "StrToInt raises exactly when TryStrToInt fails", text);
    } catch (const EConvertError&) {
        FuzzCheck(!ok32, "StrToInt raises exactly when TryStrToInt fails", text);
    }
    if (ok32) {
        int back = 0;
        FuzzCheck(TryStrToInt(QString::number(v32), back) && back == v32, "a value reads back from its decimal text",
                  text);
        // Decimal text means the same at both widths; hex wraps differently.
        const bool hex = text.contains(QLatin1Char('$')) || text.contains(QLatin1Char('x'))
                      || text.contains(QLatin1Char('X'));
        // Text with no '$', 'x' or 'X' that reads at 32 bits must also read at 64 bits, to the
        // same value.
        if (!hex)
            FuzzCheck(ok64 && v64 == v32, "decimal text reads alike at 32 and 64 bits", text);
    }
    if (ok64) {
        qint64 back = 0;
        FuzzCheck(TryStrToInt64(QString::number(v64), back) && back == v64,
                  "a 64-bit value reads back from its decimal text", text);
    }
    // The trimmed results are not used; these calls only run each trim on the input.
    Trim(text);
    TrimLeft(text);
    TrimRight(text);
    return 0;
}
