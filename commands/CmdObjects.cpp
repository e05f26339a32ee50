/*
 * Turns stored definition lines into command objects, and command objects into the bytes they
 * send. A definition is a semicolon-separated line with double-quote grouping: TCmdStream reads
 * name, command, format word and an optional comment from it and GetDefinition writes them back in
 * that order, while TCmdGroup keeps a name and its sequence settings. TCmdStream holds the text as
 * typed in FsCmd next to a prepared form in fsCmdStream, and SetCmd and SetProperties change both
 * only after preparation succeeds. Stream builds the bytes at send time by format: the prepared
 * text with data-chunk labels filled in by the owner, hex bytes, a frame assembled by
 * TCommandFrame from the owner's frame monitor, or a file's content read with a size cap.
 */
#include "commands/CmdObjects.h"

#include "core/CommaSeparatedValue.h"
#include "core/DataUtils.h"
#include "core/Dialogs.h"
#include "core/EscTaggedString.h"
#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/MsgExceptions.h"
#include "core/Settings.h"
#include "core/TextRules.h"
#include "decode/DataFrame.h"
#include "decode/FrameMonitorFrames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Returns an open descriptor the caller must close. A path that cannot be opened or examined
// raises EFileError; anything but a regular file, such as a directory, FIFO or device, raises
// ERefusedFile. O_CLOEXEC keeps the descriptor out of programs started meanwhile.
int OpenRegularFile(const QString& aFileName, qint64& aSize)
{
    const QByteArray path = QFile::encodeName(aFileName);
    // Non-blocking, so that opening a FIFO without a writer returns at once.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw EFileError(Format(QStringLiteral("Cannot open file \"%s\". %s"), {aFileName, QString::fromLocal8Bit(strerror(errno))}));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // errno is saved before close, which may overwrite it.
        const int error = errno;
        ::close(fd);
        throw EFileError(Format(QStringLiteral("Cannot read file \"%s\". %s"), {aFileName, QString::fromLocal8Bit(strerror(error))}));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw ERefusedFile(QStringLiteral("File is no regular file.\r\n") + aFileName);
    }
    aSize = st.st_size;
    return fd;
}

namespace {

// Indexed by the ECmdStream value, so the words must stay in the order csTxt to csFile.
const char* const cFormatWords[] = {"Text", "Hex", "Frame", "File"};

bool ValidFormat(int aFormat)
{
    return aFormat >= csTxt && aFormat <= csFile;
}

TCommaSeparatedValue SplitDefinition(const QString& aLine)
{
    TCommaSeparatedValue csv;
    csv.SetSeparator(QLatin1Char(';'));
    csv.SetQuotationMarks(QLatin1Char('"'));
    csv.SetStringLine(aLine);
    return csv;
}

// A Boolean field: a number (non-zero is on) or True/False in any case.
bool ReadBoolField(const QString& aText)
{
    bool value = false;
    if (!TSetting::TextToBool(Trim(aText), value))
        throw EConvertError(Format(QStringLiteral("'%s' is not a valid boolean value"), {MsgValue(aText)}));
    return value;
}

// A number field as an unsigned 32-bit value; a negative one wraps, as
// the group's fields always have.
quint32 ReadCardinalField(const QString& aText)
{
    qint64 value = 0;
    // Accepts INT_MIN..UINT_MAX: -1 reads as 4294967295, and 4294967296 is an error.
    if (!TryStrToInt64(aText, value) || value < INT_MIN || value > qint64(UINT_MAX))
        throw EConvertError(Format(QStringLiteral("'%s' is not a valid integer value"), {MsgValue(aText)}));
    return quint32(value);
}

// The whole of a regular file. Refused files raise ERefusedFile, others
// that cannot be read EFileError.
QByteArray ReadWholeRegularFile(const QString& aFileName)
{
    qint64 size = 0;
    const int fd = OpenRegularFile(aFileName, size);
    // The size from fstat is checked before reading, so an oversized file is refused without being
    // read.
    if (size > TCmdStream::cMaxFileSize) {
        ::close(fd);
        throw ERefusedFile(Format(QStringLiteral("File is larger than %d bytes.\r\n"), {TCmdStream::cMaxFileSize}) +
                           aFileName);
    }
    QByteArray content;
    content.reserve(qsizetype(size));
    char buffer[65536];
    bool ok = true;
    while (ok) {
        // Reads in 64 KiB chunks until end of file; an interrupted read is retried.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            content.append(buffer, qsizetype(n));
            // A file that grows while it is read stops at the cap.
            ok = content.size() <= TCmdStream::cMaxFileSize;
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ok = false;
        }
    }
    const int error = errno;
    ::close(fd);
    if (!ok)
        throw EFileError(Format(QStringLiteral("Cannot read file \"%s\". %s"), {aFileName, QString::fromLocal8Bit(strerror(error))}));
    return content;
}

// The command text of a stored definition, set with its bytes. Earlier
// versions read unmarked fields with their backslash pairs kept and wrote a
// typed \\3B or \\22 unmarked, which reads today as \; or \" - a tag that
// cannot be prepared. Where the text cannot be prepared and the earlier
// reading can, that one is taken. What is written today reads back as a text
// that prepares, so it never takes this turn.
void SetStoredCmd(TCmdStream& aCmd, const TCommaSeparatedValue& aCsv, int iIndex)
{
    const QString text = aCsv.GetText(iIndex, false);
    QString kept;
    try {
        aCmd.SetCmd(text);
        return;
    } catch (const Exception&) {
        // When neither reading prepares, the error is that of today's reading.
        kept = aCsv.GetTextPairsKept(iIndex, false);
        // kept == text means the earlier reading gives nothing new, so today's error stands.
        if (kept == text || !TCmdStream::Prepares(aCmd.Format(), kept))
            throw;
    }
    aCmd.SetCmd(kept);
}

} // namespace

// ---- TCmdGroup ------------------------------------------------------------

std::unique_ptr<TCmdGroup> TCmdGroup::CreateObj(ICmdOwner* aOwner, const QString& sDefinition)
{
    auto group = std::make_unique<TCmdGroup>(aOwner);
    // With fewer than six fields only the name is read, and the sequence settings keep the values
    // they already had.
    const TCommaSeparatedValue csv = SplitDefinition(sDefinition + QLatin1Char(';'));
    // An opened quote that never closes leaves no field: no label then.
    if (csv.ValueCount() >= 1)
        group->SetName(csv.GetText(0, false));
    if (csv.ValueCount() >= 6) {
        // The -1 that GetDefinition writes for on reads back as on, since any non-zero number
        // counts as true.
        group->FbSequenceSenderOn = ReadBoolField(csv.GetString(1));
        group->FnInterval = ReadCardinalField(csv.GetValueTrimmed(2));
        group->FnPause = ReadCardinalField(csv.GetValueTrimmed(3));
        group->FnMaxCycles = ReadCardinalField(csv.GetValueTrimmed(4));
    }
    return group;
}

// Reads only the label and leaves the sequence settings as constructed.
std::unique_ptr<TCmdGroup> TCmdGroup::CreateWithLabel(ICmdOwner* aOwner, const QString& sDefinition)
{
    auto group = std::make_unique<TCmdGroup>(aOwner);
    const TCommaSeparatedValue csv = SplitDefinition(sDefinition + QLatin1Char(';'));
    if (csv.ValueCount() >= 1)
        group->SetName(csv.GetText(0, false));
    return group;
}

QString TCmdGroup::GetDefinition() const
{
    // Interval before Pause, the reverse of their order in the object.
    return CsvTextField(FsName, false) + QStringLiteral("; ") + QLatin1String(FbSequenceSenderOn ? "-1" : "0") +
           QStringLiteral("; ") + QString::number(FnInterval) + QStringLiteral("; ") + QString::number(FnPause) +
           QStringLiteral("; ") + QString::number(FnMaxCycles) + QLatin1Char(';');
}

// ---- TCmdStream -----------------------------------------------------------

std::unique_ptr<TCmdStream> TCmdStream::CreateObj(ICmdOwner* aOwner, const QString& aDefinition)
{
    const TCommaSeparatedValue csv = SplitDefinition(aDefinition);
    // Fewer than three fields give no command; ReadListText turns that into an error line.
    if (csv.ValueCount() < 3)
        return nullptr;
    auto cmd = std::make_unique<TCmdStream>(aOwner);
    cmd->SetName(csv.GetText(0, false));
    // The format is set first because preparing the command depends on it; an unknown word falls
    // back to text.
    cmd->FeFormat = FormatOfWord(csv.GetStringTrimmed(2));
    SetStoredCmd(*cmd, csv, 1);
    if (csv.ValueCount() > 3)
        cmd->FsComment = csv.GetText(3, true);
    return cmd;
}

std::unique_ptr<TCmdStream> TCmdStream::CreateObj(ICmdOwner* aOwner, const QString& aName, const QString& aCmd,
                                                  const QString& aComment, int aFormat)
{
    auto cmd = std::make_unique<TCmdStream>(aOwner);
    cmd->SetName(UnescapeTypedCsvText(aName, false));
    cmd->SetFormat(aFormat);
    // SetFormat runs before SetCmd, so an invalid aFormat throws before any text is prepared.
    cmd->SetCmd(UnescapeTypedCsvText(aCmd, false));
    cmd->FsComment = UnescapeTypedCsvText(aComment, true);
    return cmd;
}

QString TCmdStream::GetDefinition() const
{
    // An out-of-range format throws here instead of producing a definition.
    if (!ValidFormat(FeFormat))
        throw EMsg(0x120200, int(FeFormat));
    // A definition is one line, and each text comes back as it was.
    return CsvTextField(FsName, false) + QStringLiteral("; ") + CsvTextField(FsCmd, false) + QStringLiteral("; ") +
           FormatWord(FeFormat) + QStringLiteral("; ") + CsvTextField(FsComment, true) + QLatin1Char(';');
}

QString CmdSendLine(const TCmdStream& aCmd)
{
    // A definition D becomes Send(D).
    return QStringLiteral("Send(") + aCmd.GetDefinition() + QLatin1Char(')');
}

QByteArray CmdDragData(const TCmdStream& aCmd)
{
    // UTF-8 on the way out; CmdDragDefinition reverses it.
    return aCmd.GetDefinition().toUtf8();
}

QString CmdDragDefinition(const QByteArray& aData)
{
    return QString::fromUtf8(aData);
}

QString TCmdStream::FormatWord(ECmdStream aFormat)
{
    if (!ValidFormat(aFormat))
        throw EMsg(0x120200, int(aFormat));
    return QString::fromLatin1(cFormatWords[aFormat]);
}

ECmdStream TCmdStream::FormatOfWord(const QString& aWord)
{
    // Exact, case-sensitive match: Hex gives csHex, while hex or any unknown word gives csTxt.
    for (int i = csTxt; i <= csFile; ++i) {
        if (aWord == QLatin1String(cFormatWords[i]))
            return ECmdStream(i);
    }
    return csTxt;
}

void TCmdStream::SetFormat(int iIndex)
{
    if (!ValidFormat(iIndex))
        throw EMsg(0x120300, iIndex);
    FeFormat = ECmdStream(iIndex);
}

bool TCmdStream::Prepares(ECmdStream aFormat, const QString& aCmd)
{
    // Only Exception failures count as not preparing; other exceptions pass through.
    try {
        PrepareStream(aFormat, aCmd);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

QString TCmdStream::PrepareStream(ECmdStream aFormat, const QString& aCmd)
{
    // A frame keeps its byte text for TCommandFrame at send time, and a file yields an empty
    // string, since Stream reads the file itself.
    switch (aFormat) {
    case csTxt:
        return TEscTaggedString::Transform(StrToAnsiByteStr(aCmd));
    case csHex:
        return HexStrToStr(FilterHexChars(aCmd), true);
    case csFrame:
        return StrToAnsiByteStr(aCmd);
    case csFile:
        return QString();
    }
    throw EMsg(0x120400, int(aFormat));
}

void TCmdStream::SetCmd(const QString& aCmd)
{
    // Prepared first, so a text that fails to prepare leaves both FsCmd and fsCmdStream unchanged.
    fsCmdStream = PrepareStream(FeFormat, aCmd);
    FsCmd = aCmd;
}

void TCmdStream::SetProperties(const QString& sName, const QString& sCmd, int iFormatIdx)
{
    if (!ValidFormat(iFormatIdx))
        throw EMsg(0x120300, iFormatIdx);
    // Everything that can throw comes before the first assignment, so a failure leaves name,
    // format and command as they were.
    QString prepared = PrepareStream(ECmdStream(iFormatIdx), sCmd);
    FsName = sName;
    FeFormat = ECmdStream(iFormatIdx);
    FsCmd = sCmd;
    fsCmdStream = std::move(prepared);
}

QByteArray TCmdStream::Stream(bool bStrict) const
{
    switch (FeFormat) {
    case csTxt:
        // The label is looked for as written and replaced in the prepared bytes.
        if (fOwner && fOwner->CheckForDataChunkLabel(FsCmd))
            return StrToBytes(fOwner->InsertDataChunk(fsCmdStream));
        return StrToBytes(fsCmdStream);
    case csHex:
        return StrToBytes(fsCmdStream);
    case csFrame:
        return FrameStream();
    case csFile:
        // bStrict matters only for this format.
        return FileStream(bStrict);
    }
    throw EMsg(0x120400, int(FeFormat));
}

QByteArray TCmdStream::FrameStream() const
{
    try {
        // Every failure is rethrown as EMsg naming the prepared command; an EMsg keeps its id and
        // value, and other failures get id 0x120600.
        return StrToBytes(TCommandFrame::CommandToFrameStr(fOwner, fsCmdStream, true));
    } catch (const EMsg& e) {
        if (e.Text().isEmpty())
            throw EMsg(QStringLiteral("Invalid command\r\n  \"%s\""), {MsgValue(fsCmdStream)}, e.Id().Value, e.Value());
        throw EMsg(QStringLiteral("Invalid command\r\n  \"%s\"\r\nError: %s"), {MsgValue(fsCmdStream), e.Text()}, e.Id().Value,
                   e.Value());
    } catch (const Exception& e) {
        throw EMsg(QStringLiteral("Invalid command\r\n  \"%s\"\r\nError: %s"), {MsgValue(fsCmdStream), e.Message()}, 0x120600, 0);
    } catch (const std::exception& e) {
        throw EMsg(QStringLiteral("Invalid command\r\n  \"%s\"\r\nError: %s"),
                   {fsCmdStream, QString::fromLocal8Bit(e.what())}, 0x120600, 0);
    }
}

QByteArray TCmdStream::FileStream(bool bStrict) const
{
    // An empty file name sends nothing.
    if (FsCmd.isEmpty())
        return QByteArray();
    QString sFileName = FsCmd;
    // A relative name is tried as it stands, then in the project's folder.
    if (!QFileInfo::exists(sFileName) && QDir::isRelativePath(sFileName))
        sFileName = TSetting::Instance().FileDir() + sFileName;
    try {
        if (!QFileInfo::exists(sFileName))
            throw ERefusedFile(QStringLiteral("File not found.\r\n") + sFileName);
        return ReadWholeRegularFile(sFileName);
    } catch (const ERefusedFile& e) {
        if (bStrict)
            throw;
        Dialogs().MessageDlg(e.Message(), mtError, mbOK);
        return QByteArray();
    }
}

// ---- TCommandFrame --------------------------------------------------------

QString TCommandFrame::ReadName()
{
    // fiPosInCmd is 1-based. For A(1)B(2) from position 1, the name is A and the position moves to
    // 3, just past the parenthesis. Without a '(' the rest of the text is the name.
    const int open = int(fsCmd.indexOf(QLatin1Char('('), fiPosInCmd - 1));
    const int end = open < 0 ? int(fsCmd.size()) : open;
    const QString name = Trim(fsCmd.mid(fiPosInCmd - 1, end - (fiPosInCmd - 1)));
    fiPosInCmd = end + 2;
    return name;
}

QString TCommandFrame::ReadValue()
{
    // From position 3 the value runs up to the ')' at index 3, giving 1, and the position moves to
    // 5, the B. With no ')' left, or the position past the end, EMsg is thrown, so a trailing name
    // without a value fails.
    const int close = fiPosInCmd - 1 < fsCmd.size() ? int(fsCmd.indexOf(QLatin1Char(')'), fiPosInCmd - 1)) : -1;
    if (close < 0)
        throw EMsg(0x130100, 0);
    const QString value = fsCmd.mid(fiPosInCmd - 1, close - (fiPosInCmd - 1));
    fiPosInCmd = close + 2;
    return value;
}

QString TCommandFrame::CommandToFrameStr(ICmdOwner* aCommander, const QString& sCmd, bool bCheckDS)
{
    TDataFrame* frame = nullptr;
    TCommandFrame reader(sCmd);
    QString name;
    try {
        // The frame monitor's frames; without one, EMsg 0x310200 / 0x310300.
        IFrameMonitorFrames& frames = aCommander ? aCommander->FrameMonitorFrames() : IFrameMonitorFrames::Null();
        frame = &frames.CommandFrame();
        // The shared command frame is preset before the fields of this command are set.
        frame->DataStreamPreset();
        // Loops while at least two characters remain: for A(1)x the loop stops after A, leaving
        // the x unread.
        while (reader.fsCmd.size() - reader.fiPosInCmd + 1 > 1) {
            name = reader.ReadName();
            QString value = TEscTaggedString::Transform(reader.ReadValue());
            // Data-chunk labels are filled in per value, after the escape tags are transformed,
            // and only when bCheckDS asks for it.
            if (bCheckDS && aCommander && aCommander->CheckForDataChunkLabel(value))
                value = aCommander->InsertDataChunk(value);
            if (value.isEmpty()) {
                // Sent as last received.
                if (!frames.RxCommandFrame().DataFieldGet(name, value))
                    throw EMsg(QStringLiteral("Unknown data field \"%s\"!"), {MsgValue(name)}, 0x13020A, 0);
            }
            if (!frame->DataFieldSet(name, value))
                throw EMsg(QStringLiteral("Unknown data field \"%s\" or invalid data byte count!"), {MsgValue(name)}, 0x130214, 0);
        }
    } catch (const EMsg&) {
        // An EMsg already carries its id and passes unchanged; other failures are wrapped with the
        // name of the field being read.
        throw;
    } catch (const Exception& e) {
        throw EMsg(QStringLiteral("Failure in data field \"%s\" > %s "), {MsgValue(name), e.Message()}, 0x1302FF, 0);
    } catch (const std::exception& e) {
        throw EMsg(QStringLiteral("Failure in data field \"%s\" > %s "), {MsgValue(name), QString::fromLocal8Bit(e.what())},
                   0x1302FF, 0);
    }
    // Reached only with frame set, since every catch above rethrows.
    return frame->DataStream();
}
