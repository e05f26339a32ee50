#pragma once
// One frame of a frame definition: its fields, a receive state machine that
// cuts a byte stream into frames, and the encoder of frames to send.
#include "core/DataUtils.h"
#include "decode/DataFields.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

enum EFrameState { fsNone, fsPreamble, fsLoading, fsLoadCount };

// A frame definition read once: the frames of both directions are built
// from it without reading its text again. Auto responder lines are the
// frame monitor's and are left out.
class TFrameDefinition {
public:
    struct TLine {
        // The whole line, as messages quote it.
        QString Text;
        // A field line's kind and arguments; none for an attribute line.
        std::optional<TFieldLine> Field;
        // An attribute line without its "Rx." or "Tx." prefix.
        QString Attribute;
        // The frames an attribute is for: '>' receive only ("Rx."), '<'
        // sending only ("Tx."), none both.
        QChar Only;
    };

    TFrameDefinition() = default;
    explicit TFrameDefinition(const QStringList& aLines);

    const std::vector<TLine>& Lines() const { return fLines; }
    bool HasFields() const { return fbHasFields; }

private:
    std::vector<TLine> fLines;
    bool fbHasFields = false;
};

// The gathered warnings of ignored attribute lines in one warning box,
// when there are any; aTexts is emptied.
void ShowIgnoredAttributes(QStringList& aTexts);

class TDataFrame {
public:
    using TMsgEvent = std::function<void(const QString& aText)>;

    // cDirection '>' receives, '<' sends.
    explicit TDataFrame(QChar cDirection);
    ~TDataFrame();
    TDataFrame(const TDataFrame&) = delete;
    TDataFrame& operator=(const TDataFrame&) = delete;

    // Builds the fields from the definition. A faulty definition is shown
    // in an error box and leaves the frame without fields (False).
    // Attribute lines a field does not know are ignored, each with a
    // warning box; given aIgnored, their warnings are gathered there
    // instead (each once), so that frames built from one definition can
    // share one box (ShowIgnoredAttributes). When the frame refuses the
    // definition, what was gathered is shown before the error.
    bool InitDataFields(const TFrameDefinition& aDefinition, QStringList* aIgnored = nullptr);
    bool InitDataFields(const QStringList& aScript) { return InitDataFields(TFrameDefinition(aScript)); }

    // Empties the buffer and resets.
    void Clear();
    // Back to the first field, state fsNone; the fields keep their values.
    void Reset();
    // Stores and decodes one received byte; True when it completed a frame.
    // The caller reads the frame and clears before the next byte.
    bool Add(quint8 byData);
    // The buffer holds more than BufferSize bytes; the caller clears.
    bool BufferOverflow() const { return qsizetype(fmsBuffer.size()) > FiBufferSize; }

    // The grid's header: the direction cell "<->", then every field's
    // caption cells; a field without formats leaves an empty cell.
    TFrameRow CaptionRow() const;
    // The row of the frame just completed: the direction and the time of
    // day (from the clock seam), then every field's value cells; a field
    // without formats leaves an empty cell. aMaxCellChars above 0 cuts
    // longer cell texts to that many characters ending in "…"
    // (TFrameRowBuilder::Start).
    TFrameRow ValueRow(qsizetype aMaxCellChars = 0) const;
    // Those rows as tagged text, every cell whole.
    QString TaggedCaptions() const { return CaptionRow().Tagged(); }
    QString TaggedValues() const { return ValueRow().Tagged(); }

    // Send side.
    void DataStreamPreset();
    bool DataFieldSet(const QString& aCaption, const QString& aText);
    bool DataFieldGet(const QString& aCaption, QString& aText) const;
    // The frame's bytes, one character per byte.
    QString DataStream();

    // Called by the fields.
    void SetState(EFrameState eState);
    void NextField(bool bReset);
    void Msg(const QString& sText) const;
    bool HasOnMsg() const { return bool(FOnMsg); }
    void GetJunkStream(TMemoryStream& ms) const;
    void GetFrameStream(TMemoryStream& ms) const;

    int BufferSize() const { return FiBufferSize; }
    void SetBufferSize(int aValue) { FiBufferSize = aValue; }
    EFrameState State() const { return FState; }
    int FrameLength() const { return FiFrameLength; }
    void SetFrameLength(int aValue) { FiFrameLength = aValue; }
    int DataLength() const { return FiDataLength; }
    void SetDataLength(int aValue) { FiDataLength = aValue; }
    bool Rx() const { return FbRx; }
    QChar Direction() const { return fcStreamDirection; }
    const TMsgEvent& OnMsg() const { return FOnMsg; }
    void SetOnMsg(TMsgEvent aEvent) { FOnMsg = std::move(aEvent); }

    // Junk field, defined fields, sentinel; empty after a failed definition.
    int FieldCount() const { return int(fDataFields.size()); }
    TDataField* Field(int aIndex) const { return fDataFields[size_t(aIndex)].get(); }
    int FieldIdx() const { return fiFieldIdx; }
    QByteArrayView Buffer() const { return QByteArrayView(fmsBuffer.data(), qsizetype(fmsBuffer.size())); }

private:
    void FreeFields();
    // The defined fields: between the junk field and the sentinel.
    int LastDefinedField() const { return FieldCount() - 2; }

    // Every byte added since the last Clear.
    std::vector<char> fmsBuffer;
    int FiBufferSize = 0;
    std::vector<std::unique_ptr<TDataField>> fDataFields;
    int fiFieldIdx = 1;
    int fiBufferPosFirstPreamble = -1;
    int fiBufferPosStartOfFrame = -1;
    EFrameState FState = fsNone;
    int FiFrameLength = -1;
    int FiDataLength = 0;
    QChar fcStreamDirection;
    TMsgEvent FOnMsg;
    bool FbRx;
    // Field 1 is prepared (Enter) when it is next offered a byte after a
    // reset, not at the reset: the fields keep their received values until
    // then, and an Enter before the state is fsNone would let a
    // variable-length field complete at once.
    bool fbEnterPending = false;
    // Whether field 1 is of a kind a reset prepares (not a byte field).
    bool fbEnterFirstOnReset = false;
    // Resets so far; Add lets a byte reset the frame only once.
    quint32 fnResets = 0;
};

// The lines of a frame configuration file as the project stores them:
// "//" comments cut, trimmed, empty lines dropped.
QStringList CleanFrameDefinitionLines(const QStringList& aLines);
