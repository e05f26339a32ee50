// The checked formatter with a fuzzed format and arguments. Input: the
// format, a NUL, then one argument a line, its kind first: d (integer
// text), f (float text), s (text) or p (pointer as integer text).
#include "FuzzSupport.h"

#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/TextRules.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInit(EFuzzApp::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    const auto [format, rest] = FuzzSplit(FuzzBytes(aData, aSize));
    FmtArgs args;
    if (!rest.isEmpty()) {
        for (const QByteArray& line : rest.split('\n')) {
            const QString value = QString::fromUtf8(line.mid(1));
            qint64 n = 0;
            switch (line.isEmpty() ? 's' : line[0]) {
            case 'd':
                args.append(TryStrToInt64(value, n) ? n : qint64(value.size()));
                break;
            case 'f':
                args.append(value.toDouble());
                break;
            case 'p':
                TryStrToInt64(value, n);
                args.append(reinterpret_cast<const void*>(quintptr(n)));
                break;
            default:
                args.append(value);
                break;
            }
        }
    }
    const QString fmt = QString::fromUtf8(format);
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
        try {
            Format(locale, fmt, args);
        } catch (const EConvertError&) {
        }
    }
    return 0;
}
