#pragma once
// The project in memory and its file (.zpf).
//
// The file is Windows-1252 text, CRLF, no BOM: a version header, then every
// item in a fixed order, each a "key=value" line, a multi-line block (key
// line, ">"-prefixed lines, a line holding only code 3) or a per-index group
// that the windows build themselves. One table in Settings.cpp names every
// item (key, kind, field, default, load order); loading, saving and the
// defaults are all driven by it.
//
// Loading is all or nothing: a file that cannot be read leaves the project
// in memory exactly as it was. Saving goes through a temporary file, so a
// failed write never harms the existing one.
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

template <class T>
class TSingleton;

// Window states by ordinal, as stored in the window positions.
enum TWindowState { wsNormal = 0, wsMinimized = 1, wsMaximized = 2 };

// A window rectangle as stored: left, top, right, bottom. Callers may put a
// width and height into Right and Bottom; the file does not care.
struct TWindowRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    friend bool operator==(const TWindowRect&, const TWindowRect&) = default;
};

// A typed value with a getter and a setter that marks the project modified
// only when the value changes.
#define TSETTING_VALUE(Type, Name, Field)                                  \
public:                                                                    \
    Type Name() const { return Field; }                                    \
    void Set##Name(const Type& aValue) { AssignValue(Field, aValue); }     \
private:                                                                   \
    Type Field{};

class TSetting {
public:
    static constexpr const char* CurrentHeader =
        "**** DO NOT CHANGE [Trovik File Generator V3.10] DO NOT CHANGE ****";

    // The one project, created empty on the first call.
    static TSetting& Instance();
    // Frees the project; the next Instance() starts afresh (tests).
    static void InstanceRelease();
    // Marks the project modified (changes made outside these properties).
    static void Modify();

    // Reads sFileName; a missing file gives the default project. aDpi scales
    // the default editor row height and name width. True for a current file,
    // or an old one whose name the user keeps. Raises EMsg 0x030100 for an
    // unknown header or an empty file and EConvertError for a bad Boolean;
    // the project is then unchanged.
    bool Load(const QString& sFileName, int aDpi);
    // Writes to sFileName, else to the current file name; false when there
    // is neither. Write errors raise EFileError; a single-line value or a
    // list entry with a line break raises EMsg 0x030200 naming its key, and
    // nothing is written.
    bool Save(const QString& sFileName);

    QString FileName() const { return FsFileName; }
    // The folder of the file name with its trailing "/", empty without one.
    QString FileDir() const;
    bool Modified() const { return FbModified; }
    void SetModified(bool aValue) { FbModified = aValue; }
    // The lines of the file as last read or written.
    const QStringList& FileLines() const { return fslFile; }

    // Editor rows (group "CmdEditor%d"): the setter appends to
    // CmdEditorValues; the getter reads the file as last read or written.
    void SetCmdEditor(int iIndex, const QString& Value);
    QString GetCmdEditor(int iIndex) const;
    const QString& CmdEditorValues() const { return FsCmdEditorValues; }
    void SetCmdEditorValues(const QString& aValue) { FsCmdEditorValues = aValue; }

    // Diagram channels (group "Ch_...%d"), likewise with DiaLineValues. A
    // name holding a line break is written with escape tags and a key
    // "Ch_NameTags%d=1" after it; the getter gives the name back.
    void SetChannelName(int iIndex, const QString& Value);
    void SetChannelTrigger(int iIndex, int Value);
    void SetChannelOffset(int iIndex, int Value);
    void SetChannelFactor(int iIndex, float Value);
    void SetChannelOn(int iIndex, bool Value);
    void SetChannelInverted(int iIndex, bool Value);
    void SetChannelLineOn(int iIndex, bool Value);
    void SetChannelDotsOn(int iIndex, bool Value);
    void SetChannelValuesOn(int iIndex, bool Value);
    QString GetChannelName(int iIndex) const;
    int GetChannelTrigger(int iIndex) const;
    int GetChannelOffset(int iIndex) const;
    float GetChannelFactor(int iIndex) const;
    bool GetChannelOn(int iIndex) const;
    bool GetChannelInverted(int iIndex) const;
    bool GetChannelLineOn(int iIndex) const;
    bool GetChannelDotsOn(int iIndex) const;
    bool GetChannelValuesOn(int iIndex) const;
    const QString& DiaLineValues() const { return FsDiaLineValues; }
    void SetDiaLineValues(const QString& aValue) { FsDiaLineValues = aValue; }

    // Window positions: "state; left, top, right, bottom" by window name.
    void ClearWindowPositions() { WinPlacements.clear(); }
    void SetWindowPosition(const QString& sName, TWindowState aWindowState, const TWindowRect& aRect);
    bool GetWindowPosition(const QString& sName, TWindowState& aWindowState, TWindowRect& aRect) const;

    // Monitor property texts by name.
    void SetMonitorProperties(const QString& sName, const QString& aValue);
    QString GetMonitorProperties(const QString& sName) const;

    // Floating values as the file holds them: the locale's decimal separator,
    // the shortest text that reads back to the same value. The reader also
    // takes the long forms older files carry; false when not a number.
    static QString FloatToText(float aValue);
    static bool TextToFloat(const QString& aText, float& aValue);
    // A Boolean as the project stores it: an integer text (0 is false), also "True"/"False".
    static bool TextToBool(const QString& aText, bool& aValue);

    // Block text of the file (key, ">" lines, end line), and its reading
    // back from lines; a block without its end line reads to the last line.
    static QStringList FormatMultiLine(const QString& aKey, const QString& aValue);
    static QString ReadMultiLine(const QStringList& aLines, const QString& aKey);

    // Typed values, in file order (the key in the comment where it differs).
    TSETTING_VALUE(QString, MainDockingCfg, FsMainDockingCfg)              // MainDockCfg
    TSETTING_VALUE(bool, CmdShowCmdList, FbCmdShowCmdList)                 // CmdShowCmdSendList
    TSETTING_VALUE(bool, CmdSendCmdShortCut, FbCmdSendCmdShortCut)
    TSETTING_VALUE(int, CmdEditorHeight, FiCmdEditorHeight)
    TSETTING_VALUE(int, CmdEditorNameWidth, FiCmdEditorNameWidth)
    TSETTING_VALUE(QString, CmdDefinition, FsCmdDefinition)
    TSETTING_VALUE(int, CmdLabelInTree, FiCmdLabelInTree)
    TSETTING_VALUE(int, CmdCmdInTree, FiCmdCmdInTree)
    TSETTING_VALUE(QString, CmdListItems, FsCmdListItems)
    TSETTING_VALUE(bool, CmdDataChunkSourceVisible, FbCmdDataChunkSourceVisible)            // CmdDcsVisible
    TSETTING_VALUE(QString, CmdDataChunkSourceFileName, FsCmdDataChunkSourceFileName)       // CmdDcsFileName
    TSETTING_VALUE(QString, CmdDataChunkSourceLabel, FsCmdDataChunkSourceLabel)             // CmdDcsLabel
    TSETTING_VALUE(int, CmdDataChunkSourceByteCount, FiCmdDataChunkSourceByteCount)         // CmdDcsByteCount
    TSETTING_VALUE(QString, CmdRemoteControl, FsCmdRemoteControl)
    TSETTING_VALUE(QString, ValMonFixLines, FsValMonFixLines)
    TSETTING_VALUE(QString, FrameMonConfig, FsFrameMonConfig)              // FrameMonCfg
    TSETTING_VALUE(QString, FrameMonColWidths, FsFrameMonColWidths)        // FrameMonCW
    TSETTING_VALUE(int, FrameMonBufferHeight, FiFrameMonBufferHeight)
    TSETTING_VALUE(int, FrameMonTxBufferHeight, FiFrameMonTxBufferHeight)
    TSETTING_VALUE(int, FrameMonDetailHeight, FiFrameMonDetailHeight)
    TSETTING_VALUE(float, DiaHTimePerDiv, FfDiaHTimePerDiv)                // DiaHTpd
    TSETTING_VALUE(QString, DiaHPosition, FsDiaHPosition)                  // DiaHPos
    TSETTING_VALUE(float, DiaSampleInterval, FfDiaSampleInterval)          // DiaSampleInt
    TSETTING_VALUE(bool, DiaSampleLineOn, FbDiaSampleLineOn)
    TSETTING_VALUE(bool, DiaSampleNrOn, FbDiaSampleNrOn)
    TSETTING_VALUE(bool, DiaDivWidthLinesOn, FbDiaDivWidthLinesOn)         // DDWidthLineOn
    TSETTING_VALUE(QString, DiaDivWidth, FsDiaDivWidth)                    // DDWidth
    TSETTING_VALUE(bool, DiaDivHeightLinesOn, FbDiaDivHeightLinesOn)       // DDHeightLineOn
    TSETTING_VALUE(QString, DiaDivHeight, FsDiaDivHeight)                  // DDHeight
    TSETTING_VALUE(QString, MacroDefinition, FsMacroDefinition)
    TSETTING_VALUE(QString, ByteAssigments, FsByteAssigments)              // ByteAssignments
    TSETTING_VALUE(bool, ByteAssignmentRxTx, FbByteAssignmentRxTx)
    TSETTING_VALUE(QString, InterfaceType, FsInterfaceType)
    TSETTING_VALUE(int, ComPort, FiComPort)
    TSETTING_VALUE(int, ComBaudrate, FiComBaudrate)
    TSETTING_VALUE(int, ComDataBits, FiComDataBits)
    TSETTING_VALUE(int, ComParity, FiComParity)
    TSETTING_VALUE(int, ComStopBits, FiComStopBits)
    TSETTING_VALUE(int, ComPolarity, FiComPolarity)
    TSETTING_VALUE(int, ComDirection, FiComDirection)
    TSETTING_VALUE(int, ComFlowMode, FiComFlowMode)
    TSETTING_VALUE(int, FtdiPortSelectionType, FiFtdiPortSelType)          // FtdiPortSelType
    TSETTING_VALUE(QString, FtdiUsbPortId, FsFtdiUsbPortId)
    TSETTING_VALUE(QString, FtdiDeviceSerialNr, FsFtdiDeviceSerialNr)
    TSETTING_VALUE(QString, FtdiDeviceDesc, FsFtdiDeviceDesc)
    TSETTING_VALUE(QString, FtdiBaudrate, FsFtdiBaudrate)
    TSETTING_VALUE(int, FtdiDataBits, FiFtdiDataBits)
    TSETTING_VALUE(int, FtdiParity, FiFtdiParity)
    TSETTING_VALUE(int, FtdiStopBits, FiFtdiStopBits)
    TSETTING_VALUE(int, FtdiFlowMode, FiFtdiFlowMode)
    TSETTING_VALUE(QString, FtdiOnOpening, FsFtdiOnOpening)
    TSETTING_VALUE(QString, FtdiOnClosing, FsFtdiOnClosing)
    TSETTING_VALUE(QString, UdpTargetAddress, FsUdpTargetAddress)          // UdpTAddr
    TSETTING_VALUE(int, UdpTargetPort, FiUdpTargetPort)                    // UdpTPort
    TSETTING_VALUE(int, UdpListeningPort, FiUdpListeningPort)              // UdpLPort
    TSETTING_VALUE(int, UdpSourceInfo, FiUdpSourceInfo)                    // UdpSInfo
    TSETTING_VALUE(QString, UdpTagAfterTx, FsUdpTagAfterTx)                // UdpTagTx
    TSETTING_VALUE(QString, UdpTagAfterRx, FsUdpTagAfterRx)                // UdpTagRx
    TSETTING_VALUE(QString, TcpCsAddress, FsTcpCsAddress)                  // TcpCsAddr
    TSETTING_VALUE(int, TcpCsPort, FiTcpCsPort)
    TSETTING_VALUE(int, TcpSsAddrIdx, FiTcpSsAddrIdx)
    TSETTING_VALUE(int, TcpSsPort, FiTcpSsPort)
    TSETTING_VALUE(int, TcpLoopServerPort, FiTcpLoopServerPort)            // TcpLSsPort
    TSETTING_VALUE(int, TcpLoopClientPort, FiTcpLoopClientPort)            // TcpLCsPort
    TSETTING_VALUE(QString, TcpLoopClientAddr, FsTcpLoopClientAddr)        // TcpLCsAddress

private:
    struct TItem;
    static const std::vector<TItem>& Items();

    TSetting() = default;
    // Copies are the working copies of an all-or-nothing load.
    TSetting(const TSetting&) = default;
    TSetting& operator=(const TSetting&) = default;

    template <class T>
    void AssignValue(T& aField, const T& aValue)
    {
        if (!(aField == aValue)) {
            aField = aValue;
            FbModified = true;
        }
    }

    void SetFileLines(const QStringList& aLines);
    void ReadItems(int aDpi);
    QStringList BuildLines() const;
    // The single-value readers over the file lines.
    bool FindValue(const QString& aKey, QString& aValue) const;
    QString ReadString(const QString& aKey, const QString& aDefault) const;
    int ReadInteger(const QString& aKey, int aDefault) const;
    bool ReadBool(const QString& aKey, bool aDefault) const;
    float ReadFloat(const QString& aKey, float aDefault) const;

    QStringList fslFile;
    // First line of each name (before the first "="), case-folded.
    QHash<QString, int> fLineIndex;
    QString FsFileName;
    bool FbModified = false;
    QStringList WinPlacements;
    QString FsCmdEditorValues;
    QString FsDiaLineValues;
    QStringList MonitorProperties;
    int FiFrameMonHeight = 0;  // FrameMonHeight: kept in the file, nothing reads it

    friend class TSingleton<TSetting>;
};

#undef TSETTING_VALUE
