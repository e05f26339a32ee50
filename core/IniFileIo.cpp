/*
 * Parses an initialization file once into section and key tables that ignore letter case, and
 * answers typed reads from them, each falling back to the caller's default. TKivIniFile's
 * constructor reads the file and hands the text to Parse, which keeps only the first occurrence of
 * each section and key. FindSection and Find lower-case their arguments the same way Parse stored
 * the names, and every value passes through ProfileValue on its way out. TIniFileIo::Load builds
 * such a reader and runs ReadFields over it even when reading failed, and only then reports the
 * failure, so its fields are set in every case.
 */
#include "core/IniFileIo.h"

#include "core/Singleton.h"

#include "core/AnsiCodec.h"
#include "core/AppPaths.h"
#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/MsgExceptions.h"
#include "core/TextRules.h"

#include <QFileInfo>

namespace {

// The profile functions read into a buffer of 2048 characters.
constexpr qsizetype kMaxValueLength = 2047;

const QLatin1Char kOpenBracket('[');
const QLatin1Char kCloseBracket(']');
const QLatin1Char kEquals('=');

} // namespace

// ---------------------------------------------------------------------------
// TKivIniFile

TKivIniFile::TKivIniFile(const QString& aFileName) : fsFileName(aFileName)
{
    // A missing file is not an error: fSections and fsErrorText both stay empty, so every read
    // returns its default.
    if (!QFileInfo::exists(aFileName))
        return;
    // An Exception from reading or decoding is kept as text instead of propagating, and the reader
    // stays as empty as for a missing file; Load relies on this to fill the defaults before it
    // throws.
    try {
        Parse(ReadTextFile(aFileName));
    } catch (const Exception& e) {
        fsErrorText = e.Message();
    }
}

void TKivIniFile::Parse(const QString& aText)
{
    // Clearing first means a second call replaces the earlier text instead of mixing with it.
    fSections.clear();
    QString current;        // lower-case name of the open section
    // Lines before the first section belong to none; the profile functions
    // only ever look at the first section of a name, so the keys of a
    // repeated one are never read either.
    bool inSection = false;
    for (const QString& raw : SplitTextLines(aText)) {
        const QString line = Trim(raw);
        // Only a semicolon at the start of the trimmed line marks a comment; one later in the line
        // stays part of the value.
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(kOpenBracket)) {
            // lastIndexOf takes the final bracket, so "[a]b]" names section "a]b", and "[Gen] x"
            // names "gen" with the text after the bracket ignored.
            const qsizetype close = line.lastIndexOf(kCloseBracket);
            if (close < 0)
                continue;   // a broken header is skipped like any other stray line
            current = Trim(line.mid(1, close - 1)).toLower();
            // For "[A]" and later "[a]", the second lower-cases to the same name, contains() is
            // true, and its lines are skipped until the next new header.
            inSection = !fSections.contains(current);
            if (inSection)
                fSections.insert(current, TSection());
            continue;
        }
        const qsizetype eq = line.indexOf(kEquals);
        // eq <= 0 drops lines without '=' as well as lines that start with '=', whose key would be
        // empty.
        if (!inSection || eq <= 0)
            continue;
        // The line was already trimmed on the left, so only the key's right side needs it: "Name =
        // x" gives key "Name" and value "x".
        const QString key = TrimRight(line.left(eq));
        if (key.isEmpty())
            continue;
        // This always finds an existing section, because inSection is only true after current was
        // inserted.
        TSection& section = fSections[current];
        const QString lower = key.toLower();
        if (section.Index.contains(lower))
            continue;   // the first one wins
        // The index stores the position the entry is about to take, which keeps Index and Entries
        // in step; entries are never removed, so the positions stay valid.
        section.Index.insert(lower, section.Entries.size());
        // The key keeps its written case for ReadSection; the value keeps any quotes, which
        // ProfileValue strips on each read.
        section.Entries.append({key, TrimLeft(line.mid(eq + 1))});
    }
}

const TKivIniFile::TSection* TKivIniFile::FindSection(const QString& aSection) const
{
    const auto s = fSections.constFind(aSection.toLower());
    return s == fSections.cend() ? nullptr : &*s;
}

const TKivIniFile::TEntry* TKivIniFile::Find(const QString& aSection, const QString& aKey) const
{
    const TSection* s = FindSection(aSection);
    if (!s)
        return nullptr;
    const auto i = s->Index.constFind(aKey.toLower());
    // *i is the position Parse stored; the pointer stays valid until the object is parsed again.
    return i == s->Index.cend() ? nullptr : &s->Entries[*i];
}

QString TKivIniFile::ProfileValue(const QString& aRaw)
{
    QString v = aRaw;
    // Only a matching pair is removed: 'x' gives x, while 'x" keeps both quotes, and a
    // one-character value is never stripped.
    if (v.size() >= 2) {
        const QChar q = v.front();
        if ((q == QLatin1Char('"') || q == QLatin1Char('\'')) && v.back() == q)
            v = v.mid(1, v.size() - 2);
    }
    // The cut comes after quote removal, so a quoted value of 2050 characters loses its quotes to
    // 2048 and is then cut to 2047.
    if (v.size() > kMaxValueLength)
        v.truncate(kMaxValueLength);
    return v;
}

QString TKivIniFile::ReadString(const QString& aSection, const QString& aKey, const QString& aDefault) const
{
    const TEntry* e = Find(aSection, aKey);
    // Only a missing key gives aDefault; a key that is present with an empty value returns the
    // empty string.
    return e ? ProfileValue(e->Value) : aDefault;
}

int TKivIniFile::ReadInteger(const QString& aSection, const QString& aKey, int aDefault) const
{
    const TEntry* e = Find(aSection, aKey);
    int v = 0;
    // A value that TryStrToInt rejects falls back to aDefault just as a missing key does; v is
    // used only when both conditions hold.
    return e && TryStrToInt(ProfileValue(e->Value), v) ? v : aDefault;
}

bool TKivIniFile::ReadBool(const QString& aSection, const QString& aKey, bool aDefault) const
{
    // Going through ReadInteger means a value such as "true" yields aDefault, while "2" reads as
    // true.
    return ReadInteger(aSection, aKey, aDefault ? 1 : 0) != 0;
}

QString TKivIniFile::ReadHexString(const QString& aSection, const QString& aKey, const QString& aDefault) const
{
    // The default goes through the same decoding as a stored value, so it must itself be hex text.
    QString digits = ReadString(aSection, aKey, aDefault);
    digits.remove(QLatin1Char(' '));
    // The check runs after blanks are removed: "41 4" leaves three digits and throws, while "41
    // 42" leaves four and gives two characters.
    if (digits.size() % 2 != 0)
        throw Exception(Format(QStringLiteral("Invalid string length %d"), {int(digits.size())}));
    QString result;
    result.reserve(digits.size() / 2);
    for (qsizetype i = 0; i < digits.size(); i += 2)
        result.append(QChar(char16_t(StrToInt(QLatin1Char('$') + digits.mid(i, 2)))));
    return result;
}

QStringList TKivIniFile::ReadSection(const QString& aSection) const
{
    QStringList keys;
    // A missing section gives an empty list, not an error.
    if (const TSection* s = FindSection(aSection))
        for (const TEntry& e : s->Entries)
            keys.append(e.Key);
    return keys;
}

QStringList TKivIniFile::ReadSectionValues(const QString& aSection) const
{
    QStringList lines;
    if (const TSection* s = FindSection(aSection))
        for (const TEntry& e : s->Entries)
            lines.append(e.Key + kEquals + ProfileValue(e.Value));
    return lines;
}

bool TKivIniFile::SectionExists(const QString& aSection) const
{
    const TSection* s = FindSection(aSection);
    // A header with no valid key lines under it reads as absent, even though FindSection finds it.
    return s && !s->Entries.isEmpty();
}

bool TKivIniFile::ValueExists(const QString& aSection, const QString& aKey) const
{
    // True even for an empty value, which is how ReadFields tells an empty delimiter from a
    // missing one.
    return Find(aSection, aKey) != nullptr;
}

// ---------------------------------------------------------------------------
// TIniFileIo

namespace {

// FindSection lower-cases these names, so their case need not match the file.
const QString kGeneral = QStringLiteral("General");
const QString kCommander = QStringLiteral("Commander");
const QString kMonitor = QStringLiteral("Monitor");
const QString kColorAssignment = QStringLiteral("Color Assignment");
const QString kDummy = QStringLiteral("Dummy");

// The two characters backslash and n stand for a line feed in the monitor texts.
QString ReadMonitorText(const TKivIniFile& aFile, const QString& aKey, const QString& aDefault)
{
    // Only the two-character sequence is replaced, after ReadString's unquoting, so a default
    // written with backslash-n converts the same way as a stored value.
    return aFile.ReadString(kMonitor, aKey, aDefault).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
}

} // namespace

TIniFileIo& TIniFileIo::Instance()
{
    return TSingleton<TIniFileIo>::Instance();
}

void TIniFileIo::InstanceRelease()
{
    TSingleton<TIniFileIo>::Release();
}

QString TIniFileIo::ProgramIniFileName()
{
    // The path is the executable's name with its extension replaced by .ini.
    return ChangeFileExt(AppPaths::ExeName(), QStringLiteral(".ini"));
}

bool TIniFileIo::Load(const QString& aFileName)
{
    // The reader is local: ReadFields copies every value into fields, and the parsed text is
    // dropped when Load returns.
    const TKivIniFile file(aFileName);
    // The name is stored before any error, so IniFileExists and Open refer to this file even after
    // a failed load.
    FsIniFileName = aFileName;
    FsLastError.clear();
    // Even an unreadable file leaves every field at its default.
    ReadFields(file);
    // Raising only after ReadFields is what leaves the fields at their defaults when the caller
    // catches the exception.
    if (!file.ErrorText().isEmpty()) {
        FsLastError = file.ErrorText();
        throw EFileError(FsLastError);
    }
    // Always true when it returns; failure is signalled only by the exception.
    return true;
}

void TIniFileIo::ReadFields(const TKivIniFile& f)
{
    FiHintHidePause = f.ReadInteger(kGeneral, QStringLiteral("HintDisplayTime"), 20000);
    FbLogOn = f.ReadBool(kGeneral, QStringLiteral("LogOn"), false);
    // The second key counts only when logging is on; with LogOn 0 the window flag is false
    // whatever the file says.
    FbLogWindowVisible = FbLogOn && f.ReadBool(kGeneral, QStringLiteral("LogWindowVisible"), false);
    FnRcDoubleKeyDelay = quint32(f.ReadInteger(kGeneral, QStringLiteral("RemoteDoubleKeyDelay"), 20));
    FnByteInterpreterTimeout = quint32(f.ReadInteger(kGeneral, QStringLiteral("ByteInterpreterTimeout"), 600));
    FsByteInterpreterSound = f.ReadString(kGeneral, QStringLiteral("ByteAssignmentSound"), QString());

    // Present but empty means no delimiter at all.
    const QString delimiterKey = QStringLiteral("LabelCommandDelimiter");
    // ValueExists is checked first because ReadString cannot tell an empty value from a missing
    // one: a present key gives its stored text, even when empty, and an absent one gives the
    // built-in default.
    FsLabelCmdDelimiter = f.ValueExists(kCommander, delimiterKey)
        ? f.ReadString(kCommander, delimiterKey, QString())
        : QStringLiteral(" \u00BB  ");
    FsSeqenceNodeTextFmt = f.ReadString(kCommander, QStringLiteral("SeqenceNodeTextFormat"),
                                        QStringLiteral("%s (Loop=%d, Cmd=%d, Max=%d, Count=%d)"));

    // One key sets all eight data colours; each keeps its own default without it.
    FAnsiRxColor = f.ReadInteger(kMonitor, kDummy, clBlack);
    FAnsiTxColor = f.ReadInteger(kMonitor, kDummy, clGray);
    FTxtRxColor = f.ReadInteger(kMonitor, kDummy, clNavy);
    FTxtRxSubColor = f.ReadInteger(kMonitor, kDummy, clBlue);
    FTxtTxColor = f.ReadInteger(kMonitor, kDummy, clGreen);
    FTxtTxSubColor = f.ReadInteger(kMonitor, kDummy, clOlive);
    FHexRxColor = f.ReadInteger(kMonitor, kDummy, 0x0000FE);
    FHexTxColor = f.ReadInteger(kMonitor, kDummy, 0x000081);
    // CommentColor has its own key, unlike the eight colours above.
    FCommentColor = f.ReadInteger(kMonitor, QStringLiteral("CommentColor"), clPurple);

    // The defaults carry the same backslash-n escapes as stored values, so ReadMonitorText turns
    // both into line feeds.
    FsPortOpenedText = ReadMonitorText(f, QStringLiteral("PortOpenText"), QStringLiteral("\\n*** OPENED\\n"));
    FsPortClosedText = ReadMonitorText(f, QStringLiteral("PortCloseText"), QStringLiteral("\\n*** CLOSED\\n"));
    FsStopText = ReadMonitorText(f, QStringLiteral("StopText"), QStringLiteral("\\n*** STOP\\n"));
    FsGoWBText = ReadMonitorText(f, QStringLiteral("ContinueWithBufferText"), QStringLiteral("\\n*** CONTINUE\\n"));
    FsGoWoBText = ReadMonitorText(f, QStringLiteral("ContinueWithoutBufferText"),
                                  QStringLiteral("*** CONTINUE without BUFFER\\n"));

    FMonBackgroundRunColor = f.ReadInteger(kMonitor, QStringLiteral("BackgroundRunColor"), clWindow);
    FMonBackgroundStopColor = f.ReadInteger(kMonitor, QStringLiteral("BackgroundStopColor"), clInfoBk);

    LoadColorAssignment(f);
}

void TIniFileIo::LoadColorAssignment(const TKivIniFile& aFile)
{
    // The keys are the numbers 0 to 15 as text; a missing or non-numeric one gives 0.
    for (int i = 0; i < 16; ++i)
        FTermFormatColors[i] = aFile.ReadInteger(kColorAssignment, QString::number(i), 0);
}

bool TIniFileIo::IniFileExists() const
{
    // isFile, unlike exists, is false for a directory of that name.
    return QFileInfo(FsIniFileName).isFile();
}

std::unique_ptr<TKivIniFile> TIniFileIo::Open() const
{
    // The check comes first because TKivIniFile treats a missing file as empty, so without it Open
    // would return a reader holding nothing but defaults.
    if (!IniFileExists())
        throw EMsg(0x050000, 0);
    return std::make_unique<TKivIniFile>(FsIniFileName);
}

std::optional<TInitialDockingCfg> TIniFileIo::LoadInitialDockingCfg(int aDpi)
{
    // The bounds are tested in rising order, so each branch covers its range from the previous
    // bound up to, but excluding, its own; for example 120 dpi fails the first test and gets 1040
    // x 620 with 289.
    if (aDpi < 100)
        return TInitialDockingCfg{832, 495, 211};
    if (aDpi < 125)
        return TInitialDockingCfg{1040, 620, 289};
    if (aDpi < 150)
        return TInitialDockingCfg{1248, 745, 365};
    if (aDpi < 170)
        return TInitialDockingCfg{1456, 869, 400};
    return std::nullopt;
}

std::unique_ptr<TKivIniFile> OpenProgramIniFile()
{
    // Unlike Open, there is no existence check: a missing file yields an empty reader.
    return std::make_unique<TKivIniFile>(TIniFileIo::ProgramIniFileName());
}

std::unique_ptr<TKivIniFile> CreateProgramIniFile()
{
    return OpenProgramIniFile();
}
