#pragma once
// The fields of a frame definition. A field takes the bytes of a received
// frame one at a time and tells its frame what follows, produces its bytes
// for sending, accepts typed values, and renders its value in one or more
// display formats (one grid column each).
#include "core/CommaSeparatedValue.h"
#include "core/DataUtils.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

class TDataFrame;

enum EFieldValueState { evsNone, evsInvalid, evsValid };

// The largest byte count a definition may give a field; larger ones are
// refused when the definition is read.
inline constexpr int kMaxFieldByteCount = 65536;

// One display format of a field: its column caption (also the exact,
// case-sensitive name under which frame commands address the field) and
// its key: 's' Str, 'p' Strings[1BLP], 'l' DLE, 'b' DBE, 'h' hex.
class TFormat {
public:
    TFormat(const QString& sCaption, QChar sKey) : FsCaption(sCaption), FcKey(sKey) {}
    const QString& Caption() const { return FsCaption; }
    QChar Key() const { return FcKey; }

private:
    QString FsCaption;
    QChar FcKey;
};

// One cell of a frame row. State: 'v' valid, 'i' invalid, 'n' no value;
// Alignment: 'A' for a field's value, 'l' for a caption and the direction
// cell; Format: the display format's key, 'F' for captions and the
// direction cell. A field without formats leaves an empty cell: no state,
// no text.
struct TFrameCell {
    QChar State;
    QChar Alignment;
    QChar Format;
    QStringView Text;

    bool IsEmpty() const { return State.isNull(); }
};

// A row of typed cells in one block: the cells' texts one after another,
// then per cell its state, alignment, format and where its text starts,
// then the direction and the cell count. One allocation a row (the grid
// keeps thousands), and any cell is found without reading those before it.
class TFrameRow {
public:
    TFrameRow() = default;

    // A row of the receive frame.
    bool Rx() const;
    int CellCount() const;
    // An empty cell for an index the row does not have. The text lives as
    // long as the row.
    TFrameCell Cell(int aIndex) const;
    // "<state><alignment><format>=<text>" per cell, tab separated; an
    // empty cell gives no text.
    QString Tagged() const;
    // The memory the row holds.
    qint64 Bytes() const { return qint64(sizeof(TFrameRow)) + qint64(fData.size()) * qint64(sizeof(QChar)); }

private:
    friend class TFrameRowBuilder;
    explicit TFrameRow(QString aData) : fData(std::move(aData)) {}

    QString fData;
};

// Makes rows: the cells' texts go straight into one buffer that keeps its
// room from row to row; Take copies the row out at its exact size.
class TFrameRowBuilder {
public:
    // aMaxCellChars above 0 (at least 2): a cell text longer than that is
    // cut to that many characters, the last being "…".
    void Start(bool aRx, qsizetype aMaxCellChars = 0);
    // Opens the next cell; what is appended to the returned text until the
    // next cell opens is this cell's text.
    QString& AddCell(QChar aState, QChar aAlignment, QChar aFormat);
    void AddEmptyCell() { AddCell(QChar(), QChar(), QChar()); }
    TFrameRow Take();

private:
    // Cuts the text of the last cell opened to the bound.
    void CutOpenCell();

    struct TMark {
        char16_t State;
        char16_t Alignment;
        char16_t Format;
        quint32 Start;
    };

    QString fText;
    std::vector<TMark> fCells;
    bool fbRx = false;
    qsizetype fnMaxCellChars = 0;
};

// A "FrameField." line read once: the kind of field it makes and its
// arguments (the text inside the first "(" and its ")", split at commas).
struct TFieldLine {
    enum EKind { flJunk, flPreamble, flStatic, flData, flLength, flChecksum, flOther };

    explicit TFieldLine(const QString& sCfgLine);

    EKind Kind = flOther;
    TCommaSeparatedValue Arguments;
};

// A byte below 32 as "\0D", any other as the character of that code.
QString ByteToDisplayStr(quint8 aByte);
QString StrToDisplayStr(const QString& aText);
// The aByteCount low bytes of aValue as a byte string, least significant
// first when aLittleEndian.
QString IntToByteStr(qint32 aValue, int aByteCount, bool aLittleEndian);

class TDataField {
public:
    TDataField(TDataFrame* aDF, const QString& sName, bool bResetOnError);
    virtual ~TDataField();
    TDataField(const TDataField&) = delete;
    TDataField& operator=(const TDataField&) = delete;

    // The field for one "FrameField." definition line; raises for a line
    // the definition cannot use.
    static std::unique_ptr<TDataField> CreateObject(TDataFrame* aFrame, const TFieldLine& aLine);

    // Marks the value invalid, reports aText ("%s" = the name) and resets the frame.
    virtual void AbortFrame(const QString& aText);
    virtual QString AsHex();
    virtual QString AsStr();
    virtual QString AsStrings();
    virtual QString AsDec(EByteOrder aByteOrder);
    // "Format(...)" and "Requirement" lines; False for a line no class takes.
    virtual bool SetAttribute(const QString& sCfg);
    virtual void Preset();
    // The field becomes the current field of a receiving frame.
    virtual void Enter();
    // One received byte; False offers the same byte to the field that is
    // current afterwards.
    virtual bool Execute(quint8 byData);
    // The field's bytes for sending, one character per byte.
    virtual QString Data();
    virtual bool SetData(const QString& sStream);
    virtual bool SetData(int iVarDataFieldLength);
    virtual bool SetData(const QString& aCaption, const QString& aText);
    virtual bool GetData(const QString& aCaption, QString& aText);

    int FormatCount() const { return int(fFormats.size()); }
    const QList<TFormat>& Formats() const { return fFormats; }
    // One cell per format: 'v', 'l', 'F' and the format's caption.
    void AppendCaptionCells(TFrameRowBuilder& aRow) const;
    // One cell per format: the field's state, 'A', the format's key and
    // the value in that format.
    void AppendValueCells(TFrameRowBuilder& aRow);
    // The caption cells as text: "vlF=<caption>" per format, tab separated.
    QString TaggedCaption() const;
    // The value cells as text: "<state>A<key>=<value>" per format, tab separated.
    QString TaggedValue();
    // aText with its first "%s" replaced by the name, to the frame's OnMsg.
    void Msg(const QString& aText);

    int IndexOfFormat(const QString& aCaption) const;
    // The key of the format captioned aCaption, '?' when there is none.
    QChar FormatKey(const QString& aCaption) const;

    const QString& Name() const { return FsName; }
    EFieldValueState State() const { return FeState; }
    bool ResetOnError() const { return fbResetOnError; }

protected:
    // Whether a message would reach anybody (texts are built only then).
    bool Reporting() const;
    // The value in format aKey; the fields that fill most rows write
    // theirs straight into aOut.
    virtual void AppendValueText(QString& aOut, QChar aKey);

    QList<TFormat> fFormats;
    TDataFrame* fDataFrame;
    bool fbResetOnError;
    QString FsName;
    EFieldValueState FeState = evsNone;
};

// A single byte; the accepted values' first is the preset.
class TDfByte : public TDataField {
public:
    TDfByte(TDataFrame* aDF, const QString& sName, bool bResetOnError);
    using TDataField::SetData;

    QString AsHex() override;
    QString AsStr() override;
    QString AsDec(EByteOrder aByteOrder) override;
    bool SetAttribute(const QString& sCfg) override;
    void Preset() override;
    void Enter() override;
    bool Execute(quint8 byData) override;
    QString Data() override;
    bool SetData(const QString& sStream) override;
    bool SetData(const QString& aCaption, const QString& aText) override;

    quint8 Value() const { return fbyValue; }
    const QByteArray& Accepted() const { return fabyPreset; }

protected:
    void AppendValueText(QString& aOut, QChar aKey) override;
    bool Accepts(quint8 byData) const { return fabyPreset.contains(char(byData)); }

    QByteArray fabyPreset;
    quint8 fbyValue = 0;
};

// A byte that must take one of the accepted values.
class TDfByteStatic : public TDfByte {
public:
    using TDfByte::TDfByte;
    bool Execute(quint8 byData) override;
};

// An optional leading byte: refusing one passes it on.
class TDfBPreamble : public TDfByteStatic {
public:
    using TDfByteStatic::TDfByteStatic;
    bool Execute(quint8 byData) override;
};

// The sentinel after the last defined field: a frame is complete when it
// becomes current. Never executed.
class TDfConclusion : public TDataField {
public:
    using TDataField::TDataField;
    void Enter() override {}
};

// A run of bytes.
class TDfStream : public TDataField {
public:
    TDfStream(TDataFrame* aDF, const QString& sName);
    using TDataField::SetData;

    QString AsHex() override;
    QString AsStr() override;
    QString AsStrings() override;
    QString AsDec(EByteOrder aByteOrder) override;
    bool SetAttribute(const QString& sCfg) override;
    void Preset() override;
    QString Data() override;
    bool SetData(const QString& sStream) override;
    bool SetData(const QString& aCaption, const QString& aText) override;

    const QByteArray& Bytes() const { return fabyData; }

protected:
    void AppendValueText(QString& aOut, QChar aKey) override;
    // Empties the bytes, keeping their memory.
    void ClearBytes();

    QString fsPresetStream;
    // The field's bytes, and where a fixed-length field writes the next one.
    QByteArray fabyData;
    qsizetype fiWritePos = 0;
};

// Field 0 of every frame: the bytes that came before the frame.
class TDfJunkStream : public TDfStream {
public:
    TDfJunkStream(TDataFrame* aDF, const QString& sName, int iBufferSize);
    void Enter() override;
    bool Execute(quint8 byData) override;
    // Takes the junk of the frame just completed.
    void Initialize();
};

class TDfStreamFixLen : public TDfStream {
public:
    TDfStreamFixLen(TDataFrame* aDF, const QString& sName, int iByteCount);
    bool SetAttribute(const QString& sCfg) override;
    void Enter() override;
    bool Execute(quint8 byData) override;
};

// Data whose byte count the frame's DataLength gives.
class TDfStreamDynLen : public TDfStream {
public:
    using TDfStream::TDfStream;
    void Enter() override;
    bool Execute(quint8 byData) override;
};

class TDfLength : public TDataField {
public:
    TDfLength(TDataFrame* aDF, const QString& aName, const QString& aType, int aByteCount, bool bResetOnError);
    using TDataField::SetData;

    QString AsHex() override;
    QString AsStr() override;
    QString AsDec(EByteOrder aByteOrder) override;
    bool SetAttribute(const QString& sCfg) override;
    void Enter() override;
    bool Execute(quint8 aByte) override;
    QString Data() override;
    bool SetData(int iVarDataFieldLength) override;

    int Value() const { return fiValue; }
    int Min() const { return fiMin; }
    int Max() const { return fiMax; }

protected:
    void AppendValueText(QString& aOut, QChar aKey) override;

private:
    QByteArray faValue;
    int fiIndex = 0;
    EByteOrder fByteOrder = eboLittleEndian;
    bool fbStringNumber = false;
    qint32 fiValue = 0;
    qint32 fiMin = 0;
    qint32 fiMax = 0;
    qint32 fiOffset = 0;
    qint32 fiFixByteCount = 0;
    qint32 fiEndOffset = 0;
};

class TDfCheckSum : public TDataField {
public:
    using TDataField::TDataField;
    bool SetAttribute(const QString& sCfg) override;
    // The checksum of aStream from the start offset to its end.
    virtual quint8 CalcCheckSum(TMemoryStream& aStream) = 0;

protected:
    // The bytes from the start offset (a negative one counts as 0) to the
    // end combined by aOp from 0; leaves the stream at its end.
    template <class TOp>
    quint8 FoldBytes(TMemoryStream& aStream, TOp aOp) const
    {
        quint8 r = 0;
        const QByteArray& data = aStream.Data();
        for (qint64 i = qMax(0, fiStartOffset); i < data.size(); ++i)
            r = aOp(r, quint8(data[i]));
        aStream.SetPosition(aStream.Size());
        return r;
    }

    qint32 fiStartOffset = 0;
    qint32 fiEndOffset = 0;
};

class TDfCsByteSum : public TDfCheckSum {
public:
    TDfCsByteSum(TDataFrame* aDF, const QString& sName);
    using TDataField::SetData;

    QString AsHex() override;
    QString AsStr() override;
    QString AsDec(EByteOrder aByteOrder) override;
    bool SetAttribute(const QString& sCfg) override;
    void Enter() override;
    bool Execute(quint8 byData) override;
    QString Data() override;
    bool SetData(const QString& sStream) override;
    quint8 CalcCheckSum(TMemoryStream& aStream) override;

    quint8 ReceivedCS() const { return fbyReceivedCS; }
    quint8 CalculatedCS() const { return fbyCalculatedCS; }

protected:
    void AppendValueText(QString& aOut, QChar aKey) override;
    // Checks fbyReceivedCS against the frame received so far and moves on.
    bool CheckReceived();
    // fbyReceivedCS over the bytes to send; False for a character above 255.
    bool CalcToSend(const QString& sStream);

    quint8 fbyInitialValue = 0xFF;
    bool fbAddition = false;
    quint8 fbyCalculatedCS = 0;
    quint8 fbyReceivedCS = 0;

private:
    TMemoryStream fmsFrame;
};

// The byte sum carried as two hexadecimal characters.
class TDfCsByteSumAsHexStr : public TDfCsByteSum {
public:
    using TDfCsByteSum::TDfCsByteSum;
    void Enter() override;
    bool Execute(quint8 byData) override;
    QString Data() override;
    bool SetData(const QString& sStream) override;
    using TDfCsByteSum::SetData;

private:
    QString fsValue;
};

class TDfCsByteXOr : public TDfCsByteSum {
public:
    using TDfCsByteSum::TDfCsByteSum;
    quint8 CalcCheckSum(TMemoryStream& aStream) override;
};
