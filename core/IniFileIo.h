#pragma once
// The program's initialization file ("trovik.ini" beside the executable):
// program-wide texts, colours, time-outs and switches, read once at start.
//
// TKivIniFile reads such a file the way the Windows profile functions do,
// which the stored files rely on: section and key names ignore letter case,
// the first match wins, values are trimmed, one pair of surrounding double
// or single quotes is removed (the way to keep outer blanks), at most 2047
// characters of a value are returned, and nothing else is escaped (";", ","
// and "\" are plain characters in a value). The file is parsed once.
// Nothing here ever writes the file.
#include "core/ColorUtils.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class TKivIniFile {
public:
    // An empty file: every read gives its default.
    TKivIniFile() = default;
    // Reads and parses aFileName (Windows-1252 unless a BOM says otherwise).
    // A missing file reads as empty. A file that exists but cannot be read
    // also reads as empty and leaves the reason in ErrorText().
    explicit TKivIniFile(const QString& aFileName);

    const QString& FileName() const { return fsFileName; }
    // Why an existing file could not be read; empty when it was read.
    const QString& ErrorText() const { return fsErrorText; }

    QString ReadString(const QString& aSection, const QString& aKey, const QString& aDefault) const;
    // The integer-text rule; a value that is no number gives aDefault.
    int ReadInteger(const QString& aSection, const QString& aKey, int aDefault) const;
    // An integer: 0 is false, any other number true.
    bool ReadBool(const QString& aSection, const QString& aKey, bool aDefault) const;
    // The value without blanks, each pair of hex digits one character of that
    // code. Odd digit count: Exception "Invalid string length %d"; a pair
    // that is not hex: EConvertError.
    QString ReadHexString(const QString& aSection, const QString& aKey, const QString& aDefault) const;

    // Key names of the section as written in the file, in file order.
    QStringList ReadSection(const QString& aSection) const;
    // "key=value" lines of the section, values read as ReadString does.
    QStringList ReadSectionValues(const QString& aSection) const;
    // A section counts as existing when it holds at least one key.
    bool SectionExists(const QString& aSection) const;
    bool ValueExists(const QString& aSection, const QString& aKey) const;

    // Parses file content (already decoded) into this object.
    void Parse(const QString& aText);

private:
    struct TEntry {
        QString Key;     // as written
        QString Value;   // trimmed, quotes still on
    };
    struct TSection {
        QList<TEntry> Entries;             // file order, first occurrence only
        QHash<QString, qsizetype> Index;   // lower-case key -> entry
    };
    const TSection* FindSection(const QString& aSection) const;
    const TEntry* Find(const QString& aSection, const QString& aKey) const;
    static QString ProfileValue(const QString& aRaw);

    QString fsFileName;
    QString fsErrorText;
    QHash<QString, TSection> fSections;    // lower-case section name
};

// The built-in default layout of the main window's dock area for a screen
// resolution: the commander docked left at CommanderWidth, the text monitor
// beside it over the rest of a dock area of DockWidth x DockHeight.
struct TInitialDockingCfg {
    int DockWidth = 0;
    int DockHeight = 0;
    int CommanderWidth = 0;
};

class TIniFileIo {
public:
    // The one object; created on the first call with every field zero or empty.
    static TIniFileIo& Instance();
    // Frees the object; the next Instance() starts afresh (tests).
    static void InstanceRelease();

    // The path the program reads: the executable's name with ".ini".
    static QString ProgramIniFileName();

    // Reads aFileName into the fields; a missing file gives every default.
    // A file that exists but cannot be read leaves the defaults, its reason
    // in FsLastError, and raises EFileError with that text.
    bool Load(const QString& aFileName);

    // Whether FsIniFileName names an existing file (the main window warns
    // when it does not).
    bool IniFileExists() const;

    // A reader on FsIniFileName; raises EMsg 0x050000 (value 0) when the
    // file does not exist.
    std::unique_ptr<TKivIniFile> Open() const;

    // The default dock layout for aDpi pixels per inch; none from 170 on.
    static std::optional<TInitialDockingCfg> LoadInitialDockingCfg(int aDpi);

    QString FsIniFileName;
    QString FsLastError;
    qint32 FiHintHidePause = 0;
    bool FbLogOn = false;
    bool FbLogWindowVisible = false;
    quint32 FnRcDoubleKeyDelay = 0;
    quint32 FnByteInterpreterTimeout = 0;
    QString FsByteInterpreterSound;
    QString FsLabelCmdDelimiter;
    QString FsSeqenceNodeTextFmt;
    TColor FAnsiRxColor = 0;
    TColor FAnsiTxColor = 0;
    TColor FTxtRxColor = 0;
    TColor FTxtRxSubColor = 0;
    TColor FTxtTxColor = 0;
    TColor FTxtTxSubColor = 0;
    TColor FHexRxColor = 0;
    TColor FHexTxColor = 0;
    TColor FCommentColor = 0;
    QString FsPortOpenedText;
    QString FsPortClosedText;
    QString FsStopText;
    QString FsGoWBText;
    QString FsGoWoBText;
    TColor FMonBackgroundRunColor = 0;
    TColor FMonBackgroundStopColor = 0;
    TColor FTermFormatColors[16] = {};

private:
    void ReadFields(const TKivIniFile& aFile);
    void LoadColorAssignment(const TKivIniFile& aFile);
};

// A reader on the program's initialization file (ProgramIniFileName());
// a missing file reads as empty. The windows that read their own sections
// (diagram, byte assignment) go through this.
std::unique_ptr<TKivIniFile> OpenProgramIniFile();
// The same as OpenProgramIniFile; the caller owns the reader.
std::unique_ptr<TKivIniFile> CreateProgramIniFile();
