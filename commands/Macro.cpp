#include "commands/Macro.h"

#include "core/Format.h"
#include "core/MsgExceptions.h"
#include "core/StrUtilsEx.h"
#include "core/TextRules.h"

namespace {

enum ELineKind { lkIgnored, lkDefine, lkMacro, lkError };

const QString cDefineKeyword = QStringLiteral("#Define ");
const QString cMacroCreate = QStringLiteral("Macro.Create(");

bool IsComment(const QString& sLine)
{
    return sLine.startsWith(QLatin1Char(':')) || sLine.startsWith(QLatin1String("//"));
}

bool IsDefine(const QString& sLine)
{
    return sLine.startsWith(cDefineKeyword, Qt::CaseInsensitive);
}

// aLine trimmed.
ELineKind LineKind(const QString& aLine)
{
    if (aLine.isEmpty() || IsComment(aLine))
        return lkIgnored;
    if (IsDefine(aLine))
        return lkDefine;
    if (aLine.startsWith(QLatin1Char('{')) || aLine.startsWith(QLatin1Char('}')))
        return lkIgnored;
    if (aLine.startsWith(QLatin1String("Macro.")))
        return lkMacro;
    return lkError;
}

bool IsPortEventName(const QString& sName)
{
    for (const char* name : {"PortEvent_BeforeOpen", "PortEvent_AfterOpen", "PortEvent_BeforeClose",
                             "PortEvent_AfterClose"}) {
        if (sName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

std::unique_ptr<TInstructionBase> CreateInstruction(const QString& sStatement, IMainInstructions& aMain)
{
    const auto starts = [&](const char* aPrefix) { return sStatement.startsWith(QLatin1String(aPrefix)); };
    if (starts("Macro.Statement.Delay("))
        return std::make_unique<TInstructionDelay>();
    if (starts("Macro.Statement.Main.") || starts("Macro.Statement.Monitor.") || starts("Macro.Statement.Port."))
        return std::make_unique<TInstructionMain>(aMain);
    if (starts("Macro.Statement.Menu.Execute("))
        return std::make_unique<TInstructionMenu>(aMain);
    if (starts("Macro.Statement.Run("))
        return std::make_unique<TInstructionRun>();
    return nullptr;
}

void TestMacro(const TMacro* aMacro)
{
    if (aMacro && !aMacro->ErrorMsg().isEmpty())
        throw EMsg(QStringLiteral("No or invalid keyword(s) in macro \"%s\":%s"), {aMacro->Name(), aMacro->ErrorMsg()},
                   0x510100, 0);
}

} // namespace

TMacro::TMacro(const QString& sName, IMainInstructions& aMain)
    : fMain(aMain),
      FsName(sName),
      FbUserMode(!IsPortEventName(sName)),
      FsCaption(sName)
{
}

void TMacro::AddStatement(const QString& sStatement)
{
    const auto has = [&](const char* aKey) { return sStatement.contains(QLatin1String(aKey)); };
    if (sStatement.startsWith(QLatin1String("Macro.Attribute.Caption "))) {
        FsCaption = GetQuotedTextAfter(sStatement);
    } else if (has("Macro.Attribute.Hint ")) {
        FsHint = GetQuotedTextAfter(sStatement);
    } else if (has("Macro.Attribute.ShortCut ")) {
        FsShortCut = GetQuotedTextAfter(sStatement);
    } else if (has("Macro.Attribute.RemoteKeyId ")) {
        FiRemoteKeyId = GetIntegerAfter(sStatement, -1);
    } else if (has("Macro.Attribute.Mode ")) {
        const QString mode = GetTextAfter(sStatement);
        FbManualStart = mode.contains(QLatin1String("ManualStart"));
        FbCloseIfDone = mode.contains(QLatin1String("CloseIfDone"));
    } else if (std::unique_ptr<TInstructionBase> instruction = CreateInstruction(sStatement, fMain)) {
        if (instruction->Init(sStatement))
            fslInstructions.push_back(std::move(instruction));
        else
            FsErrorMsg += QStringLiteral("\r\n") + instruction->ErrorMsg();
    } else {
        FsErrorMsg += QStringLiteral("\r\nUnknown statement: ") + sStatement;
    }
}

QString ReplaceDefines(const QStringList& aDefineList, const QString& sLine)
{
    const auto nameOf = [](const QString& aEntry) { return aEntry.section(QLatin1Char('='), 0, 0); };
    QString result = sLine;
    for (qsizetype i = aDefineList.size() - 1; i >= 0; --i) {
        const QString name = nameOf(aDefineList.at(i));
        if (name.isEmpty() || !result.contains(name))
            continue;
        // The value of the first entry of that name, as a name-value list gives it.
        QString value;
        for (const QString& entry : aDefineList) {
            if (nameOf(entry).compare(name, Qt::CaseInsensitive) == 0) {
                value = entry.mid(entry.indexOf(QLatin1Char('=')) + 1);
                break;
            }
        }
        const qsizetype count = result.count(name);
        if (result.size() + count * (value.size() - name.size()) > cMaxDefineLineLength)
            throw EMsg(QStringLiteral("Line longer than %d characters after define substitution: %s"),
                       {int(cMaxDefineLineLength), ShortenText(sLine, QStringLiteral("..."), 80)}, 0x510500, 0);
        result.replace(name, value);
    }
    return result;
}

void ParseMacroList(QStringList& aLines, QStringList& aDefineList, TMacroList& aMacroList,
                    IMainInstructions& aMain)
{
    // 1. Defines.
    aDefineList.clear();
    for (const QString& line : aLines) {
        const QString trimmed = Trim(line);
        QString name;
        QString value;
        if (IsDefine(trimmed) && SplitKeywordLine(trimmed, cDefineKeyword, name, value))
            aDefineList.append(name + QLatin1Char('=') + value);
    }

    // 2. Substitution, in place.
    for (QString& line : aLines) {
        const QString trimmed = Trim(line);
        if (trimmed.isEmpty() || IsComment(trimmed) || IsDefine(trimmed))
            continue;
        const QString replaced = ReplaceDefines(aDefineList, trimmed);
        if (replaced != trimmed)
            line = replaced;
    }

    // 3. Checking.
    QStringList macroLines;
    QString errors;
    for (qsizetype i = 0; i < aLines.size(); ++i) {
        const QString trimmed = Trim(aLines.at(i));
        switch (LineKind(trimmed)) {
        case lkMacro:
            macroLines.append(trimmed);
            break;
        case lkError:
            errors += Format(QStringLiteral("\r\nLine %d: %s"), {int(i + 1), trimmed});
            break;
        default:
            break;
        }
    }
    if (!errors.isEmpty())
        throw EMsg(QStringLiteral("No or invalid keyword(s) at:") + errors, 0x510200, 0);

    // 4. Building.
    TMacro* current = nullptr;
    for (const QString& line : macroLines) {
        if (line.startsWith(cMacroCreate)) {
            TestMacro(current);
            QString name = GetEnclosedText(line, QLatin1Char('('), QLatin1Char(')'));
            name.replace(QLatin1Char(' '), QLatin1Char('_'));
            aMacroList.push_back(std::make_shared<TMacro>(name, aMain));
            current = aMacroList.back().get();
        } else if (current) {
            current->AddStatement(line);
        }
    }
    TestMacro(current);
}
