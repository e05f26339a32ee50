#pragma once
// A macro list: the text of named macros with their attributes and
// instructions, and the "#Define" substitution. Parsing runs in four
// passes (defines, substitution, checking, building); a list with a bad
// line or a bad macro is refused as a whole with EMsg.
#include "commands/MacroInstructions.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TMacro {
public:
    // Instructions for the main window go to aMain.
    explicit TMacro(const QString& sName, IMainInstructions& aMain = IMainInstructions::Null());
    TMacro(const TMacro&) = delete;
    TMacro& operator=(const TMacro&) = delete;

    // One trimmed macro line other than "Macro.Create(": sets an attribute
    // or appends an instruction; a line it cannot take goes to ErrorMsg.
    void AddStatement(const QString& sStatement);

    const QString& Name() const { return FsName; }
    bool UserMode() const { return FbUserMode; }
    int ImageIndex() const { return FiImageIndex; }
    const QString& Caption() const { return FsCaption; }
    const QString& Hint() const { return FsHint; }
    const QString& ShortCut() const { return FsShortCut; }
    int RemoteKeyId() const { return FiRemoteKeyId; }
    bool ManualStart() const { return FbManualStart; }
    bool CloseIfDone() const { return FbCloseIfDone; }
    const std::vector<std::unique_ptr<TInstructionBase>>& InstructionList() const { return fslInstructions; }
    const QString& ErrorMsg() const { return FsErrorMsg; }

    static constexpr int cMacroImageIndex = 63;

private:
    IMainInstructions& fMain;
    std::vector<std::unique_ptr<TInstructionBase>> fslInstructions;
    QString FsName;
    bool FbUserMode = true;
    int FiImageIndex = cMacroImageIndex;
    QString FsCaption;
    QString FsHint;
    QString FsShortCut;
    int FiRemoteKeyId = -1;
    bool FbManualStart = false;
    bool FbCloseIfDone = false;
    QString FsErrorMsg;
};

// Shared, so that a running macro outlives a reload of its list.
using TMacroList = std::vector<std::shared_ptr<TMacro>>;

// The define list, entries "name=value" in the order of the text, prepared
// for substitution. Defines are visited last to first, so a value may use
// the names of the defines above it; a name is matched with letter case
// significant and takes the value of its first entry, looked up with letter
// case ignored. Copies share the prepared tables.
class TDefineTable {
public:
    TDefineTable();
    explicit TDefineTable(const QStringList& aDefineList);

    const QStringList& List() const;
    // Raises EMsg 0x510500 when a define would grow the line beyond
    // cMaxDefineLineLength characters; a line already longer may keep or
    // shrink its length.
    QString ReplaceDefines(const QString& sLine) const;

    // The tables built from the list, opaque outside the substitution.
    struct TPrepared;

private:
    std::shared_ptr<const TPrepared> fPrepared;
};
constexpr qsizetype cMaxDefineLineLength = 32767;

// Parses aLines into aMacroList (appended to; macros built before a
// failure stay there for the caller to clean up) and rebuilds aDefines,
// before anything can fail. The substituted lines replace the originals in
// aLines. Raises EMsg 0x510200 for lines that are no keyword and 0x510100
// for the first macro with bad lines.
void ParseMacroList(QStringList& aLines, TDefineTable& aDefines, TMacroList& aMacroList,
                    IMainInstructions& aMain = IMainInstructions::Null());
