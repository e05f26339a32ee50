// What a monitor makes of the text it shows (received data): the caption's
// summary of a selection in both kinds of monitor, the finds both ways,
// and the bytes its log file gets.
#include "FuzzSupport.h"

#include "core/LogFile.h"
#include "views/MonitorTools.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInit(EFuzzApp::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    const QString text = FuzzText(aData, aSize);
    FuzzCheck(MonitorSelectionInfo(text, false).isEmpty() == text.isEmpty(), "text monitors summarise any text",
              text);
    MonitorSelectionInfo(text, true);
    FuzzCheck(StringToLogBytes(text).size() == text.size(), "one log byte per character", text);

    // The first character (if any) splits a find text from the text.
    if (text.size() < 2)
        return 0;
    const int n = 1 + text.at(0).unicode() % 4;
    const QString what = text.mid(1, n);
    const QString body = text.mid(1 + n);
    for (int end = 0; end <= body.size() && end < 64; ++end) {
        int expected = -1;
        for (int pos = end;;) {
            pos = qMax(0, pos - int(what.size()));
            const int at = int(QStringView(body).mid(pos, end - pos).indexOf(what));
            if (at >= 0) {
                expected = pos + at;
                break;
            }
            if (pos == 0)
                break;
        }
        FuzzCheck(MonitorFindPrevious(body, end, what) == expected, "the backward find lands where the window does",
                  text);
        const int next = MonitorFindNext(body, end, what);
        FuzzCheck(next < 0 || (next >= end && QStringView(body).mid(next).startsWith(what)), "the forward find matches",
                  text);
    }
    return 0;
}
