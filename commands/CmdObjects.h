#pragma once
// The commander's command objects: a command (TCmdStream) with a label, a
// command text in one of four formats and a comment, and a command group
// (TCmdGroup) with the settings of its timed sequence. Both write themselves
// as a one-line definition of ";"-ended fields and are made again from one;
// that line is the only form in which commands are stored and exchanged.
// No widgets here: the window that makes a command is reached through
// ICmdOwner, so a command can only be given an owner of that kind.
#include "core/Exceptions.h"
#include "decode/FrameMonitorFrames.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class TDataFrame;

// The format of a command, by ordinal.
enum ECmdStream : quint8 {
    csTxt = 0,    // text with escape tags
    csHex = 1,    // hex digit pairs
    csFrame = 2,  // name(value) pairs for the fields of the command frame
    csFile = 3,   // the name of a file whose bytes are sent
};

// What a command asks of the window that made it: the data chunk source
// and the frame monitor's frames.
class ICmdOwner {
public:
    virtual ~ICmdOwner() = default;
    // Where frame commands are filled; without a frame monitor, its null object.
    virtual IFrameMonitorFrames& FrameMonitorFrames() { return IFrameMonitorFrames::Null(); }
    // True when the data chunk panel is shown and sCmd holds its label.
    virtual bool CheckForDataChunkLabel(const QString& sCmd) = 0;
    // sCmd with every label replaced by one newly read chunk.
    virtual QString InsertDataChunk(const QString& sCmd) = 0;
};

class TCmdBase {
public:
    // aOwner may be null: a command without a window has no data chunks.
    explicit TCmdBase(ICmdOwner* aOwner) : fOwner(aOwner) {}
    virtual ~TCmdBase() = default;
    TCmdBase(const TCmdBase&) = delete;
    TCmdBase& operator=(const TCmdBase&) = delete;

    virtual QString GetDefinition() const = 0;

    const QString& Name() const { return FsName; }
    void SetName(const QString& aName) { FsName = aName; }
    ICmdOwner* Owner() const { return fOwner; }

protected:
    QString FsName;
    ICmdOwner* fOwner;
};

class TCmdGroup : public TCmdBase {
public:
    using TCmdBase::TCmdBase;

    // Always a group: five ";"-ended fields after the label give its
    // settings (EConvertError for text that is no number or Boolean), fewer
    // give the defaults.
    static std::unique_ptr<TCmdGroup> CreateObj(ICmdOwner* aOwner, const QString& sDefinition);
    // Only the label of a definition, the settings at their defaults: what
    // stands in for a group whose settings cannot be read.
    static std::unique_ptr<TCmdGroup> CreateWithLabel(ICmdOwner* aOwner, const QString& sDefinition);
    QString GetDefinition() const override;

    bool SequenceSenderOn() const { return FbSequenceSenderOn; }
    void SetSequenceSenderOn(bool aValue) { FbSequenceSenderOn = aValue; }
    quint32 Pause() const { return FnPause; }
    void SetPause(quint32 aValue) { FnPause = aValue; }
    quint32 Interval() const { return FnInterval; }
    void SetInterval(quint32 aValue) { FnInterval = aValue; }
    quint32 MaxCycles() const { return FnMaxCycles; }
    void SetMaxCycles(quint32 aValue) { FnMaxCycles = aValue; }
    quint32 CycleCount() const { return FnCycleCount; }
    void SetCycleCount(quint32 aValue) { FnCycleCount = aValue; }
    void ClearCycleCount() { FnCycleCount = 0; }
    void IncCycleCount() { ++FnCycleCount; }

private:
    bool FbSequenceSenderOn = false;
    quint32 FnPause = 500;
    quint32 FnInterval = 1000;
    quint32 FnMaxCycles = 0;
    quint32 FnCycleCount = 0;  // never part of a definition
};

class TCmdStream : public TCmdBase {
public:
    using TCmdBase::TCmdBase;

    // From a definition; null for fewer than three fields. An error while
    // preparing the bytes reaches the caller. An unmarked command text that
    // cannot be prepared is read with its backslash pairs kept when that
    // reading prepares, as earlier versions read it.
    static std::unique_ptr<TCmdStream> CreateObj(ICmdOwner* aOwner, const QString& aDefinition);
    // From parts as a user types them, each unescaped with its backslash
    // pairs kept (UnescapeTypedCsvText; the comment with its line breaks).
    static std::unique_ptr<TCmdStream> CreateObj(ICmdOwner* aOwner, const QString& aName, const QString& aCmd,
                                                 const QString& aComment, int aFormat);
    QString GetDefinition() const override;

    ECmdStream Format() const { return FeFormat; }
    // 0 to 3; others raise EMsg 0x120300. The bytes are not prepared again:
    // every caller sets the command text next.
    void SetFormat(int iIndex);
    const QString& Cmd() const { return FsCmd; }
    // Prepares the bytes for the format; on an error the command stays as it was.
    void SetCmd(const QString& aCmd);
    const QString& Comment() const { return FsComment; }
    void SetComment(const QString& aComment) { FsComment = aComment; }
    // Label, format and text at once: the bytes are prepared first, so an
    // invalid text changes nothing.
    void SetProperties(const QString& sName, const QString& sCmd, int iFormatIdx);

    // The bytes prepared from the command text, one character per byte.
    const QString& CmdStream() const { return fsCmdStream; }
    // The bytes to send now (GetStream): data chunks, frames and files are
    // produced anew at every call. A file that is missing or refused shows
    // its box and gives no bytes; bStrict raises its error instead.
    QByteArray Stream(bool bStrict = false) const;

    // The bytes that aCmd prepares for aFormat (nothing for File).
    static QString PrepareStream(ECmdStream aFormat, const QString& aCmd);
    // PrepareStream raises no error for aCmd.
    static bool Prepares(ECmdStream aFormat, const QString& aCmd);
    // The format's word in a definition, and the format of a word (Text
    // for any other word, letter case counting).
    static QString FormatWord(ECmdStream aFormat);
    static ECmdStream FormatOfWord(const QString& aWord);

    // Files larger than this are refused, not read.
    static constexpr qint64 cMaxFileSize = 64 * 1024 * 1024;

private:
    QByteArray FileStream(bool bStrict) const;
    QByteArray FrameStream() const;

    ECmdStream FeFormat = csTxt;
    QString FsCmd;
    QString fsCmdStream;
    QString FsComment;
};

// What the clipboard carries for a command: its definition as the script
// line "Send(" definition ")", which the tree, a row and a keypad slot take
// as a paste.
QString CmdSendLine(const TCmdStream& aCmd);
// What a drag carries for a command: its definition in UTF-8; and the
// definition that dropped data holds.
QByteArray CmdDragData(const TCmdStream& aCmd);
QString CmdDragDefinition(const QByteArray& aData);

// A file refused for sending: missing, not a regular file (a FIFO or a
// device would block the window) or too large.
class ERefusedFile : public EFileError {
public:
    using EFileError::EFileError;
};

// Opens aFileName for reading without blocking and gives its size; raises
// EFileError when it cannot be opened, ERefusedFile when it is no regular
// file. The caller closes the descriptor.
int OpenRegularFile(const QString& aFileName, qint64& aSize);

// Builds the bytes of a frame command from its name(value) pairs through
// the frame monitor's command frame.
class TCommandFrame {
public:
    // The frame bytes, one character per byte; bCheckDS lets the field
    // values take data chunks of aCommander.
    static QString CommandToFrameStr(ICmdOwner* aCommander, const QString& sCmd, bool bCheckDS);

private:
    explicit TCommandFrame(const QString& sCmd) : fsCmd(sCmd) {}
    QString ReadName();
    QString ReadValue();

    QString fsCmd;
    int fiPosInCmd = 1;
};
