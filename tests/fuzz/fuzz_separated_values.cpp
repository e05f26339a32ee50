// Separated values: the first character is the separator, the second the
// quotation mark, the rest the line.
#include "FuzzSupport.h"

#include "core/CommaSeparatedValue.h"
#include "core/Exceptions.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInit(EFuzzApp::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    const QString input = FuzzText(aData, aSize);
    // The separator and quotation mark take the first two characters, so a shorter input has no
    // line to split.
    if (input.size() < 2)
        return 0;
    TCommaSeparatedValue csv;
    csv.SetSeparator(input[0]);
    csv.SetQuotationMarks(input[1]);
    const QString line = input.mid(2);
    csv.SetStringLine(line);

    QStringList fields;
    // Every accessor runs on each value; a conversion error from the integer or float reading is
    // an accepted outcome.
    for (int i = 0; i < csv.ValueCount(); ++i) {
        fields.append(csv.GetValue(i));
        csv.GetValueTrimmed(i);
        csv.GetString(i);
        csv.GetStringTrimmed(i);
        try {
            csv.GetInteger(i);
        } catch (const EConvertError&) {
        }
        try {
            csv.GetFloat(i);
        } catch (const EConvertError&) {
        }
    }
    if (!fields.isEmpty())
        FuzzCheck(line.startsWith(fields.join(input[0]) + input[0]), "the fields and separators are the line", line);
    try {
        csv.GetValue(csv.ValueCount());
        FuzzFail("an index past the end raises", line);
    } catch (const EListError&) {
        FuzzFail("an index past the end raises the csv error", line);
    } catch (const Exception&) {
    }
    try {
        csv.GetValue(-1);
        FuzzFail("a negative index raises", line);
    } catch (const EListError&) {
    }
    return 0;
}
