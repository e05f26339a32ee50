// The project keys the windows and the port forms keep: the input gives a
// value to each (any texts, integers and
// floating values up to their limits, Booleans, block lines, window
// positions and monitor properties); the project is saved and loaded again
// and every value must come back, or the save is refused with a message and
// writes nothing. Then the tool windows load that project and save it,
// twice: the second file equals the first. Inputs of odd size run under a
// locale with a decimal comma.
#include "FuzzSupport.h"

#include "core/AnsiCodec.h"
#include "core/Exceptions.h"
#include "core/MsgExceptions.h"
#include "core/Settings.h"
#include "core/StrUtilsEx.h"
#include "views/formDiagram.h"
#include "views/formMonitor.h"

#include <QFile>
#include <QLocale>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Takes values from the input's bytes; zeros once they run out.
class TValueSource {
public:
    // Keeps the pointer, not a copy, so aData must outlive the source.
    TValueSource(const uint8_t* aData, size_t aSize) : fData(aData), fSize(aSize) {}

    // Past the end every draw is zero, so a short input still sets every key: Integer then gives
    // INT_MIN, Float FLT_MAX, Bool false, and Text reads no bytes.
    uint8_t Byte() { return fPos < fSize ? fData[fPos++] : 0; }
    // Any text (FuzzAnyText) of up to 255 bytes.
    QString Text()
    {
        // The length byte is taken first: what is left is counted after it.
        const size_t length = Byte();
        // The length is cut to the bytes that are left: with 10 bytes and the length byte at index
        // 7 saying 200, fPos is 8, n is 2 and fPos ends at 10.
        const size_t n = qMin<size_t>(length, fSize - qMin(fPos, fSize));
        const QByteArray bytes(reinterpret_cast<const char*>(fData + fPos), qsizetype(n));
        fPos += n;
        return FuzzAnyText(bytes);
    }
    int Integer()
    {
        // Selector values 0 to 3 pick edge values directly; 4 to 7 build the value from the next
        // four bytes, most significant first.
        switch (Byte() % 8) {
        case 0: return INT_MIN;
        case 1: return INT_MAX;
        case 2: return 0;
        case 3: return -1;
        default: {
            quint32 v = 0;
            for (int i = 0; i < 4; ++i)
                v = v << 8 | Byte();
            // The cast wraps, so bytes 80 00 00 00 give INT_MIN and FF FF FF FF give -1.
            return int(v);
        }
        }
    }
    float Float()
    {
        // Besides the edge values, the raw bits can give NaN, infinities and denormals; reading
        // back skips any value that is not finite.
        switch (Byte() % 8) {
        case 0: return FLT_MAX;
        case 1: return -FLT_MIN;
        case 2: return std::numeric_limits<float>::denorm_min();
        case 3: return 0.1f;
        default: {
            quint32 bits = 0;
            for (int i = 0; i < 4; ++i)
                bits = bits << 8 | Byte();
            float f = 0;
            // memcpy moves the bits into the float without breaking aliasing rules.
            std::memcpy(&f, &bits, sizeof f);
            return f;
        }
        }
    }
    // Only the low bit of the byte counts.
    bool Bool() { return Byte() & 1; }

private:
    const uint8_t* fData;
    size_t fSize;
    size_t fPos = 0;
};

// One row of a key table: the key name, used in failure messages and looked for in a refused
// save's message, and the getter and setter reached through member pointers, so one loop per value
// type can set and check every key.
template <class T>
struct TKey {
    const char* Key;
    T (TSetting::*Get)() const;
    void (TSetting::*Set)(const T&);
};

// Every single-value key of the windows, the main window and the port
// forms (command definitions, value rows and diagram channels are fuzzed
// on their own).
const TKey<QString> kTexts[] = {
    {"MainDockCfg", &TSetting::MainDockingCfg, &TSetting::SetMainDockingCfg},
    {"CmdDcsFileName", &TSetting::CmdDataChunkSourceFileName, &TSetting::SetCmdDataChunkSourceFileName},
    {"CmdDcsLabel", &TSetting::CmdDataChunkSourceLabel, &TSetting::SetCmdDataChunkSourceLabel},
    {"CmdRemoteControl", &TSetting::CmdRemoteControl, &TSetting::SetCmdRemoteControl},
    {"FrameMonCW", &TSetting::FrameMonColWidths, &TSetting::SetFrameMonColWidths},
    {"DiaHPos", &TSetting::DiaHPosition, &TSetting::SetDiaHPosition},
    {"DDWidth", &TSetting::DiaDivWidth, &TSetting::SetDiaDivWidth},
    {"DDHeight", &TSetting::DiaDivHeight, &TSetting::SetDiaDivHeight},
    {"InterfaceType", &TSetting::InterfaceType, &TSetting::SetInterfaceType},
    {"FtdiUsbPortId", &TSetting::FtdiUsbPortId, &TSetting::SetFtdiUsbPortId},
    {"FtdiDeviceSerialNr", &TSetting::FtdiDeviceSerialNr, &TSetting::SetFtdiDeviceSerialNr},
    {"FtdiDeviceDesc", &TSetting::FtdiDeviceDesc, &TSetting::SetFtdiDeviceDesc},
    {"FtdiBaudrate", &TSetting::FtdiBaudrate, &TSetting::SetFtdiBaudrate},
    {"FtdiOnOpening", &TSetting::FtdiOnOpening, &TSetting::SetFtdiOnOpening},
    {"FtdiOnClosing", &TSetting::FtdiOnClosing, &TSetting::SetFtdiOnClosing},
    {"UdpTAddr", &TSetting::UdpTargetAddress, &TSetting::SetUdpTargetAddress},
    {"UdpTagTx", &TSetting::UdpTagAfterTx, &TSetting::SetUdpTagAfterTx},
    {"UdpTagRx", &TSetting::UdpTagAfterRx, &TSetting::SetUdpTagAfterRx},
    {"TcpCsAddr", &TSetting::TcpCsAddress, &TSetting::SetTcpCsAddress},
    {"TcpLCsAddress", &TSetting::TcpLoopClientAddr, &TSetting::SetTcpLoopClientAddr},
};
// Multi-line values: they read back reshaped by AsBlockReadsBack and are not tested for line
// breaks.
const TKey<QString> kBlocks[] = {
    {"FrameMonCfg", &TSetting::FrameMonConfig, &TSetting::SetFrameMonConfig},
    {"MacroDefinition", &TSetting::MacroDefinition, &TSetting::SetMacroDefinition},
    {"ByteAssignments", &TSetting::ByteAssigments, &TSetting::SetByteAssigments},
};
// Each table's order is the order its values are drawn from the input, and the index that pairs
// each key with its value when reading back.
const TKey<int> kIntegers[] = {
    {"CmdEditorHeight", &TSetting::CmdEditorHeight, &TSetting::SetCmdEditorHeight},
    {"CmdEditorNameWidth", &TSetting::CmdEditorNameWidth, &TSetting::SetCmdEditorNameWidth},
    {"CmdLabelInTree", &TSetting::CmdLabelInTree, &TSetting::SetCmdLabelInTree},
    {"CmdCmdInTree", &TSetting::CmdCmdInTree, &TSetting::SetCmdCmdInTree},
    {"CmdDcsByteCount", &TSetting::CmdDataChunkSourceByteCount, &TSetting::SetCmdDataChunkSourceByteCount},
    {"FrameMonBufferHeight", &TSetting::FrameMonBufferHeight, &TSetting::SetFrameMonBufferHeight},
    {"FrameMonTxBufferHeight", &TSetting::FrameMonTxBufferHeight, &TSetting::SetFrameMonTxBufferHeight},
    {"FrameMonDetailHeight", &TSetting::FrameMonDetailHeight, &TSetting::SetFrameMonDetailHeight},
    {"ComPort", &TSetting::ComPort, &TSetting::SetComPort},
    {"ComBaudrate", &TSetting::ComBaudrate, &TSetting::SetComBaudrate},
    {"ComDataBits", &TSetting::ComDataBits, &TSetting::SetComDataBits},
    {"ComParity", &TSetting::ComParity, &TSetting::SetComParity},
    {"ComStopBits", &TSetting::ComStopBits, &TSetting::SetComStopBits},
    {"ComPolarity", &TSetting::ComPolarity, &TSetting::SetComPolarity},
    {"ComDirection", &TSetting::ComDirection, &TSetting::SetComDirection},
    {"ComFlowMode", &TSetting::ComFlowMode, &TSetting::SetComFlowMode},
    {"FtdiPortSelType", &TSetting::FtdiPortSelectionType, &TSetting::SetFtdiPortSelectionType},
    {"FtdiDataBits", &TSetting::FtdiDataBits, &TSetting::SetFtdiDataBits},
    {"FtdiParity", &TSetting::FtdiParity, &TSetting::SetFtdiParity},
    {"FtdiStopBits", &TSetting::FtdiStopBits, &TSetting::SetFtdiStopBits},
    {"FtdiFlowMode", &TSetting::FtdiFlowMode, &TSetting::SetFtdiFlowMode},
    {"UdpTPort", &TSetting::UdpTargetPort, &TSetting::SetUdpTargetPort},
    {"UdpLPort", &TSetting::UdpListeningPort, &TSetting::SetUdpListeningPort},
    {"UdpSInfo", &TSetting::UdpSourceInfo, &TSetting::SetUdpSourceInfo},
    {"TcpCsPort", &TSetting::TcpCsPort, &TSetting::SetTcpCsPort},
    {"TcpSsAddrIdx", &TSetting::TcpSsAddrIdx, &TSetting::SetTcpSsAddrIdx},
    {"TcpSsPort", &TSetting::TcpSsPort, &TSetting::SetTcpSsPort},
    {"TcpLSsPort", &TSetting::TcpLoopServerPort, &TSetting::SetTcpLoopServerPort},
    {"TcpLCsPort", &TSetting::TcpLoopClientPort, &TSetting::SetTcpLoopClientPort},
};
const TKey<bool> kBooleans[] = {
    {"CmdShowCmdSendList", &TSetting::CmdShowCmdList, &TSetting::SetCmdShowCmdList},
    {"CmdSendCmdShortCut", &TSetting::CmdSendCmdShortCut, &TSetting::SetCmdSendCmdShortCut},
    {"CmdDcsVisible", &TSetting::CmdDataChunkSourceVisible, &TSetting::SetCmdDataChunkSourceVisible},
    {"DiaSampleLineOn", &TSetting::DiaSampleLineOn, &TSetting::SetDiaSampleLineOn},
    {"DiaSampleNrOn", &TSetting::DiaSampleNrOn, &TSetting::SetDiaSampleNrOn},
    {"DDWidthLineOn", &TSetting::DiaDivWidthLinesOn, &TSetting::SetDiaDivWidthLinesOn},
    {"DDHeightLineOn", &TSetting::DiaDivHeightLinesOn, &TSetting::SetDiaDivHeightLinesOn},
    {"ByteAssignmentRxTx", &TSetting::ByteAssignmentRxTx, &TSetting::SetByteAssignmentRxTx},
};
const TKey<float> kFloats[] = {
    {"DiaHTpd", &TSetting::DiaHTimePerDiv, &TSetting::SetDiaHTimePerDiv},
    {"DiaSampleInt", &TSetting::DiaSampleInterval, &TSetting::SetDiaSampleInterval},
};
// Names the program gives window positions and monitor properties.
const char* const kWindowNames[] = {"Desktop", "frmMain", "frmMonitor", "frmMonitor_1", "frmDiagram"};
// Used in this order both when setting and when reading back, so properties[i] belongs to
// kMonitorProperties[i].
const char* const kMonitorProperties[] = {"Text MonitoracShowEcho", "ANSI MonitoracCrLfBeforeTx",
                                          "Hex MonitoracNewLineBtwRxTx"};

// A block reads back line by line, each line ended by CR LF.
QString AsBlockReadsBack(const QString& aValue)
{
    // Every line SplitTextLines gives, the last one too, ends in CR LF, so a value without a final
    // break gains one.
    QString text;
    for (const QString& line : SplitTextLines(aValue))
        text += line + QStringLiteral("\r\n");
    return text;
}

// The project as the windows show and save it.
struct TWindows {
    // No parent; the diagram's second argument is a callback that always answers false.
    TfrmDiagram Diagram{nullptr, [] { return false; }};
    TfrmMonitor Monitor{nullptr};
    void Load()
    {
        // The diagram takes the project before the monitor in both Load and Save, so every pass
        // through the windows keeps one order.
        Diagram.LoadSettings();
        Monitor.LoadSettings();
    }
    void Save()
    {
        Diagram.SaveSettings();
        Monitor.SaveSettings();
    }
};

TWindows& Windows()
{
    // Created once and never deleted; LLVMFuzzerInitialize calls this after FuzzInit so the
    // widgets exist before the first input.
    static TWindows* windows = new TWindows;
    return *windows;
}

// Loads aFile, lets the windows take and give back the project, saves it
// to aTarget.
void SaveThroughTheWindows(const QString& aFile, const QString& aTarget)
{
    // A fresh instance so nothing of the previous project survives; a failing Load here is not
    // caught and ends the run.
    TSetting::InstanceRelease();
    TSetting::Instance().Load(aFile, 96);
    Windows().Load();
    Windows().Save();
    TSetting::Instance().Save(aTarget);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInit(EFuzzApp::Widgets);
    Windows();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    // Odd sizes use a German locale, whose decimal separator is a comma, so the float keys are
    // written and read under both separators.
    QLocale::setDefault(aSize % 2 ? QLocale(QLocale::German, QLocale::Germany)
                                  : QLocale(QLocale::English, QLocale::UnitedStates));
    // The defaults: what an empty text reads back as.
    TSetting::InstanceRelease();
    // Nothing here writes this path; the texts read from it are kept in kTexts order for comparing
    // empty texts on reading back.
    TSetting::Instance().Load(FuzzDir() + QStringLiteral("/no such project.zpf"), 96);
    QStringList defaults;
    for (const TKey<QString>& k : kTexts)
        defaults << (TSetting::Instance().*k.Get)();

    // Each list below runs parallel to its key table and is filled in the order the values are
    // drawn.
    TValueSource in(aData, aSize);
    TSetting& project = TSetting::Instance();
    QStringList breaking;
    QStringList texts, blocks;
    QList<int> integers;
    QList<bool> booleans;
    QList<float> floats;
    for (const TKey<QString>& k : kTexts) {
        texts << in.Text();
        (project.*k.Set)(texts.back());
        // A key whose text holds a line break is named in breaking, which decides below whether
        // the save must be refused.
        if (HasLineBreak(texts.back()))
            breaking << QString::fromLatin1(k.Key);
    }
    for (const TKey<QString>& k : kBlocks) {
        blocks << in.Text();
        (project.*k.Set)(blocks.back());
    }
    for (const TKey<int>& k : kIntegers) {
        integers << in.Integer();
        (project.*k.Set)(integers.back());
    }
    for (const TKey<bool>& k : kBooleans) {
        booleans << in.Bool();
        (project.*k.Set)(booleans.back());
    }
    for (const TKey<float>& k : kFloats) {
        floats << in.Float();
        (project.*k.Set)(floats.back());
    }
    QList<std::pair<TWindowState, TWindowRect>> positions;
    for (const char* name : kWindowNames) {
        // The state is one of three values from one byte; the braced list evaluates its four
        // Integer calls left to right, so the bytes fill the rect members in order.
        const TWindowState state = TWindowState(in.Byte() % 3);
        const TWindowRect rect{in.Integer(), in.Integer(), in.Integer(), in.Integer()};
        project.SetWindowPosition(QString::fromLatin1(name), state, rect);
        positions.append({state, rect});
    }
    QStringList properties;
    for (const char* name : kMonitorProperties) {
        properties << in.Text();
        project.SetMonitorProperties(QString::fromLatin1(name), properties.back());
        // All monitor properties share one name in breaking, the one a refusal is then expected to
        // quote.
        if (HasLineBreak(properties.back()))
            breaking << QStringLiteral("MonitorProperties");
    }

    // A text that would break its line is refused, naming its key; nothing
    // is written.
    const QString first = FuzzDir() + QStringLiteral("/first.zpf");
    // Removed first so that the existence check after a refusal shows what this save wrote, not an
    // earlier input's file.
    QFile::remove(first);
    try {
        project.Save(first);
        // A save that succeeds while a breaking value is present fails this check.
        FuzzCheck(breaking.isEmpty(), "a line break in a single-line value is refused", breaking.join(u' '));
    } catch (const EMsg& e) {
        FuzzCheck(!breaking.isEmpty(), "only a line break refuses the save", e.Message());
        // The message must quote at least one breaking key in double quotes, for example
        // "UdpTAddr"; any one is enough when several break.
        FuzzCheck(std::any_of(breaking.cbegin(), breaking.cend(),
                              [&](const QString& aKey) { return e.Message().contains(QLatin1Char('"') + aKey + QLatin1Char('"')); }),
                  "the refusal names a key that cannot be saved", e.Message());
        FuzzCheck(!QFile::exists(first), "a refused save writes nothing", e.Message());
        // Nothing was saved, so the project must still count as changed.
        FuzzCheck(project.Modified(), "a refused save leaves the project modified", e.Message());
        return 0;
    }

    // Read into a fresh instance so every value comes from the file and none from memory.
    TSetting::InstanceRelease();
    TSetting& back = TSetting::Instance();
    try {
        back.Load(first, 96);
    } catch (const Exception& e) {
        FuzzFail("a saved project loads", e.Message());
    }
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const TKey<QString>& k = kTexts[i];
        // An empty text is expected back as the default recorded before any value was set.
        FuzzCheck((back.*k.Get)() == (texts[i].isEmpty() ? defaults[i] : texts[i]),
                  "a text comes back, an empty one as its default",
                  QString::fromLatin1(k.Key) + QLatin1Char('=') + texts[i]);
    }
    // Each key is bound before its getter is called through it: GCC's
    // bounds check misreads an index inside a call through a member
    // pointer.
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const TKey<QString>& k = kBlocks[i];
        FuzzCheck((back.*k.Get)() == AsBlockReadsBack(blocks[i]), "a block comes back line by line",
                  QString::fromLatin1(k.Key));
    }
    for (qsizetype i = 0; i < integers.size(); ++i) {
        const TKey<int>& k = kIntegers[i];
        // Integers must survive exactly, INT_MIN and INT_MAX included.
        FuzzCheck((back.*k.Get)() == integers[i], "an integer comes back",
                  QString::fromLatin1(k.Key) + QLatin1Char('=') + QString::number(integers[i]));
    }
    for (qsizetype i = 0; i < booleans.size(); ++i) {
        const TKey<bool>& k = kBooleans[i];
        FuzzCheck((back.*k.Get)() == booleans[i], "a Boolean comes back", QString::fromLatin1(k.Key));
    }
    for (qsizetype i = 0; i < floats.size(); ++i) {
        const TKey<float>& k = kFloats[i];
        // NaN never equals itself, so only finite values are compared; these, FLT_MAX and the
        // smallest denormal included, must come back bit for bit equal.
        if (std::isfinite(floats[i]))
            FuzzCheck((back.*k.Get)() == floats[i], "a floating value comes back",
                      QString::fromLatin1(k.Key) + QLatin1Char('=') + TSetting::FloatToText(floats[i]));
    }
    for (qsizetype i = 0; i < positions.size(); ++i) {
        TWindowState state = wsNormal;
        TWindowRect rect;
        // GetWindowPosition must report the name as found, and the state and all four rect values
        // must match.
        FuzzCheck(back.GetWindowPosition(QString::fromLatin1(kWindowNames[i]), state, rect) &&
                      state == positions[i].first && rect == positions[i].second,
                  "a window position comes back", QString::fromLatin1(kWindowNames[i]));
    }
    for (qsizetype i = 0; i < properties.size(); ++i)
        FuzzCheck(back.GetMonitorProperties(QString::fromLatin1(kMonitorProperties[i])) == properties[i],
                  "a monitor property comes back", properties[i]);

    // Saved by the windows, opened and saved again: the same file.
    const QString second = FuzzDir() + QStringLiteral("/second.zpf");
    const QString third = FuzzDir() + QStringLiteral("/third.zpf");
    // The second file is the first after one pass through the windows, the third the second after
    // another pass; only these two are compared, because the first file was written by the setters
    // rather than by the windows.
    SaveThroughTheWindows(first, second);
    SaveThroughTheWindows(second, third);
    FuzzCheck(FuzzReadFile(second) == FuzzReadFile(third), "a project the windows saved saves the same again");
    return 0;
}
