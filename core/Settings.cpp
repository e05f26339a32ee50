/*
 * Reads and writes a project file of text lines: a header line, then single-line "name=value"
 * items and multi-line blocks, in the order of the item table that Items() builds. Load checks the
 * header and copies the lines into fslFile with a case-folded name index, and ReadItems then moves
 * each item into its field through a member pointer. Save builds the lines with BuildLines, writes
 * them and reloads the written lines. The per-index channel and command-editor values work
 * differently: their setters append to a group string that BuildLines writes whole, while their
 * getters look keys up in the lines last loaded or saved.
 */
#include "core/Settings.h"

#include "core/Singleton.h"

#include "core/AnsiCodec.h"
#include "core/AppPaths.h"
#include "core/Dialogs.h"
#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/MsgExceptions.h"
#include "core/PixelSizes.h"
#include "core/StrUtilsEx.h"
#include "core/TaggedText.h"
#include "core/TextRules.h"

#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <variant>

namespace {

// A line starting with this one control character ends a block written by FormatMultiLine.
const QLatin1String kEndOfBlock("\x03");
constexpr quint32 kUnknownFormatId = 0x030100;
constexpr quint32 kLineBreakId = 0x030200;

// Older headers: they load, but the user decides whether the converted
// project keeps the file's name.
struct TOldHeader {
    const char* Header;
    const char* Question;
};
// The first line of the file must equal one of these headers or one of kCurrentHeaders exactly. An
// old header loads like a current one; only the question asked after loading differs.
const TOldHeader kOldHeaders[] = {
    {"**** DO NOT CHANGE [Trovik File Generator V2.00] DO NOT CHANGE ****",
     "This is an old Trovik Project File version 2.\r\nUse this file name for the converted projekt?"},
    {"**** DO NOT CHANGE [Trovik File Generator V3.00] DO NOT CHANGE ****",
     "This is an old Trovik Project File version 3.00\r\nUse this file name for the converted projekt?"},
    {"**** DO NOT CHANGE [Trovik File Generator V3.01] DO NOT CHANGE ****",
     "This is an old Trovik Project File version 3.01\r\nUse this file name for the converted projekt?"},
};
// These headers load with no question. CurrentHeader is also the one BuildLines writes, so every
// saved file carries it.
const char* const kCurrentHeaders[] = {
    "**** DO NOT CHANGE [Trovik File Generator V3.05] DO NOT CHANGE ****",
    TSetting::CurrentHeader,
};

// Raised for a file with no line or an unknown first line. Load lets it propagate before
// assigning, so the project stays unchanged.
[[noreturn]] void RaiseUnknownFormat(const QString& aFileName)
{
    throw EMsg(QStringLiteral("Unkown file format in file: \r\n") + aFileName, kUnknownFormatId, 0);
}

// A single-line value or a list entry cannot hold a line break: the rest
// would be read as lines of their own, even as other keys.
void CheckSingleLine(const QString& aKey, const QString& aValue)
{
    if (HasLineBreak(aValue))
        throw EMsg(QStringLiteral("The project cannot be saved: the value of \"%s\" holds a line break."), {aKey},
                   kLineBreakId, 0);
}

// True goes out as -1 and false as 0. TextToBool reads either back, along with any other integer
// and the words True and False.
QString BoolToText(bool aValue) { return aValue ? QStringLiteral("-1") : QStringLiteral("0"); }

// The name of a "name=value" line, or a null string when it has no "=".
QString NameOf(const QString& aLine)
{
    // Only the first "=" splits the line, so a value may itself contain "="; a line without one
    // has a null name, which IndexOfName and SetFileLines skip.
    const qsizetype eq = aLine.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : aLine.left(eq);
}

QString FoldName(const QString& aName) { return aName.toCaseFolded(); }

// Lists of "name=value" lines, looked up by name ignoring letter case.
qsizetype IndexOfName(const QStringList& aList, const QString& aName)
{
    // A linear search that returns the first matching line, comparing names without regard to
    // letter case, so "Main" finds "main=...".
    for (qsizetype i = 0; i < aList.size(); ++i) {
        const QString name = NameOf(aList[i]);
        if (!name.isNull() && name.compare(aName, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString ValueOf(const QStringList& aList, const QString& aName)
{
    const qsizetype i = IndexOfName(aList, aName);
    // A missing name gives a null string, the same as a name whose value is empty.
    return i < 0 ? QString() : aList[i].mid(aList[i].indexOf(QLatin1Char('=')) + 1);
}

// Stores a value under a name; an empty value removes the entry. True when
// the stored value changed.
bool StoreValue(QStringList& aList, const QString& aName, const QString& aValue)
{
    const qsizetype i = IndexOfName(aList, aName);
    const QString old = i < 0 ? QString() : aList[i].mid(aList[i].indexOf(QLatin1Char('=')) + 1);
    // A missing entry counts as empty, so storing an empty value under a missing name returns
    // here, before removeAt could be reached with -1.
    if (old == aValue)
        return false;
    if (aValue.isEmpty())
        aList.removeAt(i);
    else if (i < 0)
        aList.append(aName + QLatin1Char('=') + aValue);
    else
        aList[i] = aName + QLatin1Char('=') + aValue;
    return true;
}

// Each call adds a line break and then "key=value", so a group string starts with a line break and
// has no trailing one. For example, index 3 with value "x" under "CmdEditor%d" adds a break
// followed by "CmdEditor3=x".
void AppendGroupLine(QString& aGroup, const char* aKeyFormat, int iIndex, const QString& aValue)
{
    aGroup += QStringLiteral("\r\n") + Format(QString::fromLatin1(aKeyFormat), {iIndex}) + QLatin1Char('=') + aValue;
}

QString GroupKey(const char* aKeyFormat, int iIndex) { return Format(QString::fromLatin1(aKeyFormat), {iIndex}); }

// Per-index keys.
const char kCmdEditor[] = "CmdEditor%d";
const char kChName[] = "Ch_Name%d";
// Present (as 1) only for a name written with escape tags.
const char kChNameTags[] = "Ch_NameTags%d";
const char kChTrigger[] = "Ch_Trigger%d";
const char kChOffset[] = "Ch_Offset%d";
const char kChFactor[] = "Ch_Factor%d";
const char kChOn[] = "Ch_On%d";
const char kChInv[] = "Ch_Inv%d";
const char kChLine[] = "Ch_Line%d";
const char kChDots[] = "Ch_Dots%d";
const char kChValue[] = "Ch_Value%d";

} // namespace

// ---------------------------------------------------------------------------
// The item table: every item of the file in file order.

enum class EItemKind { ikString, ikInteger, ikBoolean, ikFloat, ikBlock, ikList, ikGroup };

// Bit flags that can be combined on one row of the item table.
enum EItemFlag : unsigned {
    ifNone = 0,
    ifScaleByPpi = 1,   // the default is given at 96 pixels per inch
    ifEarly = 2,        // read right after the item marked ifThenEarly
    // Marks the row after whose read every ifEarly row is read. MainDockCfg carries it, so the
    // byte assignments are read right after it.
    ifThenEarly = 4,
};

// One row of the item table: the file key, how the value is stored, the member it goes to and its
// default. Field and Default must hold the alternatives that match Kind, since ReadItems and
// BuildLines fetch them with std::get and a mismatch throws std::bad_variant_access.
struct TSetting::TItem {
    using TField = std::variant<QString TSetting::*, int TSetting::*, bool TSetting::*, float TSetting::*,
                                QStringList TSetting::*>;
    using TDefault = std::variant<QString, int, bool, float>;

    QString Key;
    EItemKind Kind;
    TField Field;
    // Blocks, lists and groups carry an empty QString default that nothing reads.
    TDefault Default;
    unsigned Flags = ifNone;
};

// Built once, on the first call, as a function-local static. The row order is the order in which
// BuildLines writes lines, and the order in which ReadItems reads them apart from the ifEarly
// rows.
const std::vector<TSetting::TItem>& TSetting::Items()
{
    using K = EItemKind;
    // Each helper pairs a key with a member pointer of one type and the matching default type, so
    // a row's Kind, Field and Default always agree.
    auto str = [](const char* k, QString TSetting::*f, const char* d = "", unsigned fl = ifNone) {
        return TItem{QString::fromLatin1(k), K::ikString, f, QString::fromLatin1(d), fl};
    };
    auto num = [](const char* k, int TSetting::*f, int d, unsigned fl = ifNone) {
        return TItem{QString::fromLatin1(k), K::ikInteger, f, d, fl};
    };
    auto flag = [](const char* k, bool TSetting::*f, bool d, unsigned fl = ifNone) {
        return TItem{QString::fromLatin1(k), K::ikBoolean, f, d, fl};
    };
    auto real = [](const char* k, float TSetting::*f, float d) {
        return TItem{QString::fromLatin1(k), K::ikFloat, f, d, ifNone};
    };
    auto block = [](const char* k, QString TSetting::*f, unsigned fl = ifNone) {
        return TItem{QString::fromLatin1(k), K::ikBlock, f, QString(), fl};
    };
    auto list = [](const char* k, QStringList TSetting::*f) {
        return TItem{QString::fromLatin1(k), K::ikList, f, QString(), ifNone};
    };
    auto group = [](const char* k, QString TSetting::*f) {
        return TItem{QString::fromLatin1(k), K::ikGroup, f, QString(), ifNone};
    };

    static const std::vector<TItem> items = {
        list("WindowPlacement", &TSetting::WinPlacements),
        str("MainDockCfg", &TSetting::FsMainDockingCfg, "", ifThenEarly),
        flag("CmdShowCmdSendList", &TSetting::FbCmdShowCmdList, false),
        flag("CmdSendCmdShortCut", &TSetting::FbCmdSendCmdShortCut, false),
        num("CmdEditorHeight", &TSetting::FiCmdEditorHeight, 22, ifScaleByPpi),
        num("CmdEditorNameWidth", &TSetting::FiCmdEditorNameWidth, 100, ifScaleByPpi),
        group("CmdEditor%d", &TSetting::FsCmdEditorValues),
        block("CmdDefinition", &TSetting::FsCmdDefinition),
        num("CmdLabelInTree", &TSetting::FiCmdLabelInTree, 1),
        num("CmdCmdInTree", &TSetting::FiCmdCmdInTree, 1),
        block("CmdListItems", &TSetting::FsCmdListItems),
        flag("CmdDcsVisible", &TSetting::FbCmdDataChunkSourceVisible, false),
        str("CmdDcsFileName", &TSetting::FsCmdDataChunkSourceFileName, "C:\\...\\DataChunkSourceFileName.dat"),
        str("CmdDcsLabel", &TSetting::FsCmdDataChunkSourceLabel, "@DataChunk"),
        num("CmdDcsByteCount", &TSetting::FiCmdDataChunkSourceByteCount, 10),
        str("CmdRemoteControl", &TSetting::FsCmdRemoteControl),
        list("MonitorProperties", &TSetting::MonitorProperties),
        block("ValMonFixLines", &TSetting::FsValMonFixLines),
        num("FrameMonHeight", &TSetting::FiFrameMonHeight, 0),
        block("FrameMonCfg", &TSetting::FsFrameMonConfig),
        str("FrameMonCW", &TSetting::FsFrameMonColWidths),
        num("FrameMonBufferHeight", &TSetting::FiFrameMonBufferHeight, 0),
        num("FrameMonTxBufferHeight", &TSetting::FiFrameMonTxBufferHeight, 0),
        num("FrameMonDetailHeight", &TSetting::FiFrameMonDetailHeight, 0),
        real("DiaHTpd", &TSetting::FfDiaHTimePerDiv, 0.1f),
        str("DiaHPos", &TSetting::FsDiaHPosition, "0"),
        real("DiaSampleInt", &TSetting::FfDiaSampleInterval, 0.1f),
        flag("DiaSampleLineOn", &TSetting::FbDiaSampleLineOn, false),
        flag("DiaSampleNrOn", &TSetting::FbDiaSampleNrOn, true),
        flag("DDWidthLineOn", &TSetting::FbDiaDivWidthLinesOn, true),
        str("DDWidth", &TSetting::FsDiaDivWidth, "50"),
        flag("DDHeightLineOn", &TSetting::FbDiaDivHeightLinesOn, true),
        str("DDHeight", &TSetting::FsDiaDivHeight, "50"),
        group("Ch_%d", &TSetting::FsDiaLineValues),
        block("MacroDefinition", &TSetting::FsMacroDefinition),
        block("ByteAssignments", &TSetting::FsByteAssigments, ifEarly),
        flag("ByteAssignmentRxTx", &TSetting::FbByteAssignmentRxTx, false, ifEarly),
        str("InterfaceType", &TSetting::FsInterfaceType),
        num("ComPort", &TSetting::FiComPort, 0),
        num("ComBaudrate", &TSetting::FiComBaudrate, 6),
        num("ComDataBits", &TSetting::FiComDataBits, 1),
        num("ComParity", &TSetting::FiComParity, 0),
        num("ComStopBits", &TSetting::FiComStopBits, 0),
        num("ComPolarity", &TSetting::FiComPolarity, 0),
        num("ComDirection", &TSetting::FiComDirection, 0),
        num("ComFlowMode", &TSetting::FiComFlowMode, 0),
        num("FtdiPortSelType", &TSetting::FiFtdiPortSelType, 4),
        str("FtdiUsbPortId", &TSetting::FsFtdiUsbPortId),
        str("FtdiDeviceSerialNr", &TSetting::FsFtdiDeviceSerialNr),
        str("FtdiDeviceDesc", &TSetting::FsFtdiDeviceDesc),
        str("FtdiBaudrate", &TSetting::FsFtdiBaudrate, "115200"),
        num("FtdiDataBits", &TSetting::FiFtdiDataBits, 1),
        num("FtdiParity", &TSetting::FiFtdiParity, 0),
        num("FtdiStopBits", &TSetting::FiFtdiStopBits, 0),
        num("FtdiFlowMode", &TSetting::FiFtdiFlowMode, 0),
        str("FtdiOnOpening", &TSetting::FsFtdiOnOpening, "SetDTR, SetRTS"),
        str("FtdiOnClosing", &TSetting::FsFtdiOnClosing, "ClrRTS, ClrDTR"),
        str("UdpTAddr", &TSetting::FsUdpTargetAddress, "127.0.0.1"),
        num("UdpTPort", &TSetting::FiUdpTargetPort, 100),
        num("UdpLPort", &TSetting::FiUdpListeningPort, 101),
        num("UdpSInfo", &TSetting::FiUdpSourceInfo, 0),
        str("UdpTagTx", &TSetting::FsUdpTagAfterTx),
        str("UdpTagRx", &TSetting::FsUdpTagAfterRx),
        str("TcpCsAddr", &TSetting::FsTcpCsAddress),
        num("TcpCsPort", &TSetting::FiTcpCsPort, 100),
        num("TcpSsAddrIdx", &TSetting::FiTcpSsAddrIdx, 0),
        num("TcpSsPort", &TSetting::FiTcpSsPort, 100),
        num("TcpLSsPort", &TSetting::FiTcpLoopServerPort, 100),
        num("TcpLCsPort", &TSetting::FiTcpLoopClientPort, 100),
        str("TcpLCsAddress", &TSetting::FsTcpLoopClientAddr),
    };
    return items;
}

// ---------------------------------------------------------------------------


TSetting& TSetting::Instance()
{
    return TSingleton<TSetting>::Instance();
}

void TSetting::InstanceRelease() { TSingleton<TSetting>::Release(); }

// Static: it marks the singleton, which need not be the object it is called through.
void TSetting::Modify() { Instance().FbModified = true; }

QString TSetting::FileDir() const
{
    // An empty string while the project has no file.
    return FsFileName.isEmpty() ? QString() : ExtractFilePath(FsFileName);
}

void TSetting::SetFileLines(const QStringList& aLines)
{
    fslFile = aLines;
    fLineIndex.clear();
    fLineIndex.reserve(aLines.size());
    // Backwards, so that the first line of a name wins.
    for (qsizetype i = aLines.size() - 1; i >= 0; --i) {
        const QString name = NameOf(aLines[i]);
        // insert replaces any index already stored for the same folded name. For lines "Key=1" at
        // 3 and "key=2" at 8, the index maps "key" to 3.
        if (!name.isNull())
            fLineIndex.insert(FoldName(name), int(i));
    }
}

// Returns true only for a file with a current header, or for an old one the user agrees to keep
// under its name. It returns false for a missing file or a declined conversion. Any exception from
// the header check or from ReadItems propagates before the assignment below, leaving the project
// unchanged.
bool TSetting::Load(const QString& sFileName, int aDpi)
{
    // Everything goes into a working copy; the project changes only when the
    // whole file has been read.
    TSetting next(*this);
    const TOldHeader* old = nullptr;
    const bool exists = QFileInfo(sFileName).isFile();
    QStringList lines;
    // A missing file is not an error: no lines are read and every item reads its default.
    if (exists) {
        lines = ReadTextFileLines(sFileName);
        // A file without any line has no header either.
        if (lines.isEmpty())
            RaiseUnknownFormat(sFileName);
        const QString& first = lines.first();
        const bool current = std::any_of(std::begin(kCurrentHeaders), std::end(kCurrentHeaders),
                                         [&](const char* h) { return first == QLatin1String(h); });
        if (!current) {
            for (const TOldHeader& o : kOldHeaders)
                if (first == QLatin1String(o.Header))
                    old = &o;
            if (!old)
                RaiseUnknownFormat(sFileName);
        }
    }
    // SetFileLines must come before ReadItems, because every single-value read goes through the
    // index it builds.
    next.SetFileLines(lines);
    next.ReadItems(aDpi);

    bool result = false;
    // With no file, the project holds all defaults and counts as unmodified; FsFileName is carried
    // over from the copy.
    if (!exists) {
        next.FbModified = false;
    } else if (old) {
        // Declining keeps the loaded content but clears the file name, so a plain Save cannot
        // write over the old file. The project is marked modified either way.
        result = Dialogs().MessageDlg(QString::fromLatin1(old->Question), mtConfirmation, mbYesNo) == mrYes;
        next.FsFileName = result ? sFileName : QString();
        next.FbModified = true;
    } else {
        next.FsFileName = sFileName;
        next.FbModified = false;
        result = true;
    }
    *this = std::move(next);
    return result;
}

// Reads every row except the ifEarly ones, in table order, and reads all ifEarly rows right after
// a row marked ifThenEarly. A value that is not a valid boolean makes ReadBool throw
// EConvertError, which ends the reading.
void TSetting::ReadItems(int aDpi)
{
    const std::vector<TItem>& items = Items();
    auto read = [&](const TItem& it) {
        switch (it.Kind) {
        case EItemKind::ikString:
            this->*std::get<QString TSetting::*>(it.Field) = ReadString(it.Key, std::get<QString>(it.Default));
            break;
        case EItemKind::ikInteger: {
            int def = std::get<int>(it.Default);
            // Only the default is scaled to aDpi; a value present in the file is taken as written.
            if (it.Flags & ifScaleByPpi)
                def = ScaleByPpi(def, aDpi);
            this->*std::get<int TSetting::*>(it.Field) = ReadInteger(it.Key, def);
            break;
        }
        case EItemKind::ikBoolean:
            this->*std::get<bool TSetting::*>(it.Field) = ReadBool(it.Key, std::get<bool>(it.Default));
            break;
        case EItemKind::ikFloat:
            this->*std::get<float TSetting::*>(it.Field) = ReadFloat(it.Key, std::get<float>(it.Default));
            break;
        case EItemKind::ikBlock:
            this->*std::get<QString TSetting::*>(it.Field) = ReadMultiLine(fslFile, it.Key);
            break;
        case EItemKind::ikList:
            this->*std::get<QStringList TSetting::*>(it.Field) =
                SplitTextLines(ReadMultiLine(fslFile, it.Key));
            break;
        case EItemKind::ikGroup:
            break;  // looked up key by key through the getters
        }
    };
    for (const TItem& it : items) {
        if (it.Flags & ifEarly)
            continue;
        read(it);
        if (it.Flags & ifThenEarly) {
            for (const TItem& early : items)
                if (early.Flags & ifEarly)
                    read(early);
        }
    }
}

// Starts with CurrentHeader and then writes each row in table order. A line break inside a
// single-line string or a list entry makes CheckSingleLine throw, and since Save writes only the
// finished list, no file is written then.
QStringList TSetting::BuildLines() const
{
    QStringList lines;
    lines.reserve(fslFile.size() + 100);
    lines.append(QString::fromLatin1(CurrentHeader));
    auto single = [&](const TItem& it, const QString& aText) { lines.append(it.Key + QLatin1Char('=') + aText); };
    for (const TItem& it : Items()) {
        switch (it.Kind) {
        case EItemKind::ikString:
            CheckSingleLine(it.Key, this->*std::get<QString TSetting::*>(it.Field));
            single(it, this->*std::get<QString TSetting::*>(it.Field));
            break;
        case EItemKind::ikInteger:
            single(it, QString::number(this->*std::get<int TSetting::*>(it.Field)));
            break;
        case EItemKind::ikBoolean:
            single(it, BoolToText(this->*std::get<bool TSetting::*>(it.Field)));
            break;
        case EItemKind::ikFloat:
            // Floats go out through FloatToText with the locale's decimal separator, which
            // TextToFloat expects back.
            single(it, FloatToText(this->*std::get<float TSetting::*>(it.Field)));
            break;
        case EItemKind::ikBlock:
            lines += FormatMultiLine(it.Key, this->*std::get<QString TSetting::*>(it.Field));
            break;
        case EItemKind::ikList: {
            const QStringList& l = this->*std::get<QStringList TSetting::*>(it.Field);
            for (const QString& entry : l)
                CheckSingleLine(it.Key, entry);
            // Each entry is followed by "\r\n", so a list of "a" and "b" becomes the block text
            // "a\r\nb\r\n", the same shape ReadMultiLine gives on reading.
            lines += FormatMultiLine(it.Key, l.isEmpty() ? QString() : l.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
            break;
        }
        case EItemKind::ikGroup:
            // The group as the window built it: a leading line break and one
            // line per index; the writer ends it with the empty line's break.
            lines.append(this->*std::get<QString TSetting::*>(it.Field));
            break;
        }
    }
    return lines;
}

// With no name given and no current file, nothing is written and the result is false.
bool TSetting::Save(const QString& sFileName)
{
    const QString target = sFileName.isEmpty() ? FsFileName : sFileName;
    if (target.isEmpty())
        return false;
    WriteTextFileLines(target, BuildLines());
    FsFileName = target;
    // Reading the written file back refreshes fslFile and its index, so the group getters then
    // return the values just saved.
    SetFileLines(ReadTextFileLines(target));
    FbModified = false;
    return true;
}

// ---------------------------------------------------------------------------
// Blocks

QStringList TSetting::FormatMultiLine(const QString& aKey, const QString& aValue)
{
    // The key stands alone on a line, each value line follows behind a '>', and the end line
    // closes the block. The '>' keeps a value line from starting with the end character.
    QStringList lines;
    lines.append(aKey);
    for (const QString& l : SplitTextLines(aValue))
        lines.append(QLatin1Char('>') + l);
    lines.append(kEndOfBlock);
    return lines;
}

QString TSetting::ReadMultiLine(const QStringList& aLines, const QString& aKey)
{
    QString result;
    bool found = false;
    // Any line starting with the key opens the block, and the first end line after it closes it;
    // an end line before the key is passed over. Lines without '>' are taken whole. Each line gets
    // "\r\n" after it, so the lines ">a" and ">b" read as "a\r\nb\r\n".
    for (const QString& line : aLines) {
        if (line.startsWith(aKey)) {
            found = true;
        } else if (line.startsWith(kEndOfBlock)) {
            if (found)
                return result;
        } else if (found) {
            result += line.startsWith(QLatin1Char('>')) ? line.mid(1) : line;
            result += QStringLiteral("\r\n");
        }
    }
    // A block without its end line takes the rest of the file; the project
    // still opens, and saving it writes the end line.
    return result;
}

// ---------------------------------------------------------------------------
// Single values

bool TSetting::FindValue(const QString& aKey, QString& aValue) const
{
    // Finds the first line of that name through the folded key. An empty value counts as not
    // found, so a key with nothing after "=" reads back as its default; for example,
    // "CmdDcsLabel=" gives "@DataChunk".
    const auto it = fLineIndex.constFind(FoldName(aKey));
    if (it == fLineIndex.cend())
        return false;
    const QString& line = fslFile[*it];
    aValue = line.mid(line.indexOf(QLatin1Char('=')) + 1);
    return !aValue.isEmpty();
}

QString TSetting::ReadString(const QString& aKey, const QString& aDefault) const
{
    QString v;
    return FindValue(aKey, v) ? v : aDefault;
}

int TSetting::ReadInteger(const QString& aKey, int aDefault) const
{
    QString v;
    // A value that is not an integer also falls back to the default, through StrToIntDef.
    return FindValue(aKey, v) ? StrToIntDef(v, aDefault) : aDefault;
}

bool TSetting::TextToBool(const QString& aText, bool& aValue)
{
    int n = 0;
    if (TryStrToInt(aText, n)) {
        aValue = n != 0;
        return true;
    }
    const bool isTrue = aText.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
    if (!isTrue && aText.compare(QLatin1String("False"), Qt::CaseInsensitive) != 0)
        return false;
    aValue = isTrue;
    return true;
}

bool TSetting::ReadBool(const QString& aKey, bool aDefault) const
{
    QString v;
    if (!FindValue(aKey, v))
        return aDefault;
    bool b = false;
    if (TextToBool(v, b))
        return b;
    // Unlike the other readers, a bad boolean throws instead of giving the default.
    throw EConvertError(Format(QStringLiteral("'%s' is not a valid boolean value"), {MsgValue(v)}));
}

float TSetting::ReadFloat(const QString& aKey, float aDefault) const
{
    QString v;
    float f = 0;
    // A value that TextToFloat rejects gives the default.
    return FindValue(aKey, v) && TextToFloat(v, f) ? f : aDefault;
}

QString TSetting::FloatToText(float aValue)
{
    // Infinity and NaN go out through QString::number. TextToFloat accepts no letters but e and E,
    // so such a value loads as the default.
    if (!std::isfinite(aValue))
        return QString::number(double(aValue));
    // The shortest digits that read back to the same single-precision value,
    // laid out as "%g" would with 15 digits: plain unless the exponent is
    // below -4 or 15 and above.
    char buf[48];
    const auto res = std::to_chars(buf, buf + sizeof(buf), aValue, std::chars_format::scientific);
    const std::string_view sci(buf, size_t(res.ptr - buf));
    const size_t e = sci.find('e');
    const bool negative = sci.front() == '-';
    std::string digits;
    for (char c : sci.substr(negative ? 1 : 0, e - (negative ? 1 : 0)))
        if (c != '.')
            digits += c;
    int exp = 0;
    // Skips the exponent's "+", which from_chars does not accept, and keeps a "-".
    std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exp);

    const QString sep = QLocale().decimalPoint();
    const QString d = QString::fromLatin1(digits.data(), qsizetype(digits.size()));
    QString text;
    // For example, 0.1f is "1e-01", giving digits "1" and exponent -1, so the text is "0.1".
    // 1.5e20f gives "1.5E20", and 0.00001f, with exponent -5, gives "1E-5".
    if (exp < -4 || exp >= 15) {
        text = d.left(1);
        if (d.size() > 1)
            text += sep + d.mid(1);
        text += QLatin1Char('E') + QString::number(exp);
    } else if (exp < 0) {
        // With a negative exponent, zeros fill the space between the separator and the digits;
        // digits "25" with exponent -3 give "0.0025".
        text = QLatin1Char('0') + sep + QString(-exp - 1, QLatin1Char('0')) + d;
    } else if (d.size() <= exp + 1) {
        // All digits fall before the separator, and zeros pad up to exp + 1 places: 1000.0f,
        // digits "1" with exponent 3, gives "1000".
        text = d + QString(exp + 1 - d.size(), QLatin1Char('0'));
    } else {
        // For example, digits "125" with exponent 1 give "12.5".
        text = d.left(exp + 1) + sep + d.mid(exp + 1);
    }
    return negative ? QLatin1Char('-') + text : text;
}

// After trimming, only digits, signs, e, E and the locale separator are accepted. When the locale
// separator is not '.', a '.' rejects the text. With ',' as the separator, "1,5" becomes "1.5" and
// reads as 1.5f, while "1.5" fails.
bool TSetting::TextToFloat(const QString& aText, float& aValue)
{
    QString t = Trim(aText);
    const QString sep = QLocale().decimalPoint();
    if (sep != QLatin1String(".")) {
        if (t.contains(QLatin1Char('.')))
            return false;
        t.replace(sep, QLatin1String("."));
    }
    std::string a;
    a.reserve(size_t(t.size()));
    for (QChar c : t) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || u == '.' || u == '+' || u == '-' || u == 'e' || u == 'E'))
            return false;
        a += char(u);
    }
    // from_chars takes no leading "+".
    if (!a.empty() && a.front() == '+')
        a.erase(0, 1);
    // A second leading '+' is still there after the first is removed and is rejected here, as is
    // an empty text.
    if (a.empty() || a.front() == '+')
        return false;
    // Straight to single precision: correctly rounded, overflow reported.
    float v = 0;
    const auto res = std::from_chars(a.data(), a.data() + a.size(), v);
    // from_chars must use the whole text, and a value out of float range fails rather than
    // becoming infinite.
    if (res.ec != std::errc() || res.ptr != a.data() + a.size() || !std::isfinite(v))
        return false;
    aValue = v;
    return true;
}

// ---------------------------------------------------------------------------
// Per-index groups

void TSetting::SetCmdEditor(int iIndex, const QString& Value) { AppendGroupLine(FsCmdEditorValues, kCmdEditor, iIndex, Value); }
// Reads the lines last loaded or saved, not FsCmdEditorValues, so a value set since then is seen
// only after the project is saved.
QString TSetting::GetCmdEditor(int iIndex) const { return ReadString(GroupKey(kCmdEditor, iIndex), QString()); }

void TSetting::SetChannelName(int iIndex, const QString& Value)
{
    // A line break (a peer's caption may hold one) would end the line and
    // start another key: such a name is written with tags, and marked.
    const bool bTagged = HasLineBreak(Value);
    AppendGroupLine(FsDiaLineValues, kChName, iIndex, bTagged ? TagText(Value) : Value);
    if (bTagged)
        AppendGroupLine(FsDiaLineValues, kChNameTags, iIndex, QStringLiteral("1"));
}
void TSetting::SetChannelTrigger(int iIndex, int Value) { AppendGroupLine(FsDiaLineValues, kChTrigger, iIndex, QString::number(Value)); }
void TSetting::SetChannelOffset(int iIndex, int Value) { AppendGroupLine(FsDiaLineValues, kChOffset, iIndex, QString::number(Value)); }
void TSetting::SetChannelFactor(int iIndex, float Value) { AppendGroupLine(FsDiaLineValues, kChFactor, iIndex, FloatToText(Value)); }
void TSetting::SetChannelOn(int iIndex, bool Value) { AppendGroupLine(FsDiaLineValues, kChOn, iIndex, BoolToText(Value)); }
void TSetting::SetChannelInverted(int iIndex, bool Value) { AppendGroupLine(FsDiaLineValues, kChInv, iIndex, BoolToText(Value)); }
void TSetting::SetChannelLineOn(int iIndex, bool Value) { AppendGroupLine(FsDiaLineValues, kChLine, iIndex, BoolToText(Value)); }
void TSetting::SetChannelDotsOn(int iIndex, bool Value) { AppendGroupLine(FsDiaLineValues, kChDots, iIndex, BoolToText(Value)); }
void TSetting::SetChannelValuesOn(int iIndex, bool Value) { AppendGroupLine(FsDiaLineValues, kChValue, iIndex, BoolToText(Value)); }

QString TSetting::GetChannelName(int iIndex) const
{
    const QString name = ReadString(GroupKey(kChName, iIndex), QString());
    // Only a name marked with Ch_NameTags goes through UntagText; an unmarked name is returned as
    // read.
    if (ReadInteger(GroupKey(kChNameTags, iIndex), 0) == 0)
        return name;
    try {
        return UntagText(name);
    } catch (const Exception&) {
        // A tag no writer gave (an edited file): the name as it stands.
        return name;
    }
}
// The defaults per field are trigger -1, offset 0 and factor 1000, and every flag except inverted
// is on.
int TSetting::GetChannelTrigger(int iIndex) const { return ReadInteger(GroupKey(kChTrigger, iIndex), -1); }
int TSetting::GetChannelOffset(int iIndex) const { return ReadInteger(GroupKey(kChOffset, iIndex), 0); }
float TSetting::GetChannelFactor(int iIndex) const { return ReadFloat(GroupKey(kChFactor, iIndex), 1000.0f); }
bool TSetting::GetChannelOn(int iIndex) const { return ReadBool(GroupKey(kChOn, iIndex), true); }
bool TSetting::GetChannelInverted(int iIndex) const { return ReadBool(GroupKey(kChInv, iIndex), false); }
bool TSetting::GetChannelLineOn(int iIndex) const { return ReadBool(GroupKey(kChLine, iIndex), true); }
bool TSetting::GetChannelDotsOn(int iIndex) const { return ReadBool(GroupKey(kChDots, iIndex), true); }
bool TSetting::GetChannelValuesOn(int iIndex) const { return ReadBool(GroupKey(kChValue, iIndex), true); }

// ---------------------------------------------------------------------------
// Window positions and monitor properties

void TSetting::SetWindowPosition(const QString& sName, TWindowState aWindowState, const TWindowRect& aRect)
{
    // Stored as "state; left, top, right, bottom", for example "0; 10, 20, 300, 400". The modified
    // flag is set only when this text differs from the stored one.
    const QString value = Format(QStringLiteral("%d; %d, %d, %d, %d"),
                                 {int(aWindowState), aRect.Left, aRect.Top, aRect.Right, aRect.Bottom});
    if (StoreValue(WinPlacements, sName, value))
        FbModified = true;
}

bool TSetting::GetWindowPosition(const QString& sName, TWindowState& aWindowState, TWindowRect& aRect) const
{
    const QString text = ValueOf(WinPlacements, sName);
    const qsizetype semi = text.indexOf(QLatin1Char(';'));
    // Needs a ';' and at least four comma-separated parts after it, and each of the five texts
    // must be a whole integer after trimming. Otherwise the result is false and the outputs are
    // left untouched.
    if (semi < 0)
        return false;
    const QStringList parts = text.mid(semi + 1).split(QLatin1Char(','));
    if (parts.size() < 4)
        return false;
    int v[5];
    // The last number takes the rest of the text.
    const QString texts[5] = {text.left(semi), parts[0], parts[1], parts[2],
                              parts.mid(3).join(QLatin1Char(','))};
    for (int i = 0; i < 5; ++i)
        if (!TryStrToInt(Trim(texts[i]), v[i]))
            return false;
    // The state must lie within wsNormal..wsMaximized.
    if (v[0] < wsNormal || v[0] > wsMaximized)
        return false;
    aWindowState = TWindowState(v[0]);
    aRect = TWindowRect{v[1], v[2], v[3], v[4]};
    return true;
}

void TSetting::SetMonitorProperties(const QString& sName, const QString& aValue)
{
    // An empty value removes the entry, through StoreValue.
    if (StoreValue(MonitorProperties, sName, aValue))
        FbModified = true;
}

// Gives an empty string for a name that is not present.
QString TSetting::GetMonitorProperties(const QString& sName) const { return ValueOf(MonitorProperties, sName); }
