// Hex text to bytes and back, and the byte stream readers beside them.
#include "FuzzSupport.h"

#include "core/DataUtils.h"
#include "core/Exceptions.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInit(EFuzzApp::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    const QString text = FuzzText(aData, aSize);
    QString bytes;
    bool converted = true;
    try {
        // The true argument makes malformed text raise. The quiet form checked next must then give
        // the same bytes, or the empty string when the loud form raised.
        bytes = HexStrToStr(text, true);
    } catch (const Exception&) {
        converted = false;
    }
    FuzzCheck(HexStrToStr(text, false) == bytes, "the quiet form gives the result or nothing", text);
    if (converted) {
        // The round trip through hex text is checked only for text that converted.
        FuzzCheck(HexStrToStr(StrToHexStr(bytes), true) == bytes, "bytes read back from their hex text", text);
        FuzzCheck(StrToBytes(bytes).size() == bytes.size(), "hex text gives one byte per pair", text);
    }
    const QString digits = FilterHexChars(text);
    for (const QChar c : digits)
        FuzzCheck(HexDigitValue(c) >= 0, "the filter keeps only hex digits", text);
    // This call sits outside any try, so an even count of filtered digits must convert without
    // raising.
    if (digits.size() % 2 == 0)
        HexStrToStr(digits, true);

    // The input's bytes as a stream, read in every format and order.
    const QByteArray raw = FuzzBytes(aData, aSize);
    // Formats 0..4 are each read in both byte orders. A fresh stream over raw for each read makes
    // every read start at the first byte, and only format 4 may raise.
    for (quint8 format = 0; format < 5; ++format) {
        for (const EByteOrder order : {eboBigEndian, eboLittleEndian}) {
            TMemoryStream stream(raw);
            try {
                StreamValueToStr(stream, format, order);
            } catch (const Exception&) {
                FuzzCheck(format > 3, "only an unknown format raises", QString::number(format));
            }
        }
    }
    TMemoryStream stream;
    const qint64 written = StrToStream(text, stream, false, 0x5A);
    FuzzCheck(stream.Size() == text.size(), "the stream is sized to the text");
    // A negative count -n marks the first wide character at index n - 1; for example -3 means
    // text.at(2) is above 0xFF.
    FuzzCheck(written == text.size() || (written < 0 && text.at(-written - 1).unicode() > 0xFF),
              "the count written, or where the first wide character stands", text);
    // For inputs under 3 bytes the length passed here is negative.
    ReadStreamStr(stream, qint64(aSize) - 3);
    StreamToStr(stream);
    return 0;
}
