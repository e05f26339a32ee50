#pragma once
// The terms of the byte interpreter that wait for data. The interpreter
// feeds a term the data bytes one by one until Add reports it complete,
// then reads its value or text. Value and string terms keep their bytes in
// a stream that grows as the bytes arrive, so a length read from the data
// never decides an allocation up front. The value monitor keeps copies of
// value terms (Assign).
//
// A term text is the "%", the collected characters and the final letter;
// only the character right after "%" is read as a number.
#include "core/ColorUtils.h"
#include "core/DataUtils.h"
#include "core/FontStyles.h"
#include "core/Macros.h"
#include "decode/StreamUtils.h"

#include <QString>

// The character right after "%" as a decimal digit, else aDefault.
int TermDigit(const QString& aTerm, int aDefault);
// The two characters after "%" as a hex byte ("%1Ae" gives 26); -1 when
// they are no hex digits.
int TermHexByte(const QString& aTerm);

class TInterpreterTerm {
public:
    virtual ~TInterpreterTerm() = default;
    // Copies another term's data; nothing in the base.
    virtual void Assign(const TInterpreterTerm& aSource);
    // Takes one data byte; True when the term is complete.
    virtual bool Add(quint8 aByte) = 0;
    virtual QString AsString() const = 0;
};

// "%f" and "%HHf": the format byte sets style, colour and background.
class TITermFormat : public TInterpreterTerm {
public:
    bool Add(quint8 aByte) override;
    QString AsString() const override { return QString(); }

    TColor Color() const { return FColor; }
    TFontStyles Style() const { return FStyle; }
    TColor BgColor() const { return FBgColor; }

private:
    TColor FColor = 0;
    TFontStyles FStyle;
    TColor FBgColor = clNone;
};

// "%e" (the key id is the data byte) and "%HHe" (the key id inline).
class TITermMacro : public TInterpreterTerm {
public:
    bool Add(quint8 aByte) override;
    QString AsString() const override { return QString(); }
    int KeyId() const { return fiKeyId; }

    // Asks the macro list to start the macro with that key id.
    static bool Perform(int aKeyId, IMacros& aMacros);

private:
    int fiKeyId = 0;
};

// "%m": bit 0 output to the text monitor, bit 1 the variable list.
class TITermMonitorCmd : public TInterpreterTerm {
public:
    bool Add(quint8 aByte) override;
    QString AsString() const override { return QString(); }
    bool IsSet(quint8 aMask) const { return (fbyOptions & aMask) != 0; }

private:
    quint8 fbyOptions = 0;
};

// "%g", "%Ng": a big-endian 16-bit value for a diagram channel.
class TITermDiagram : public TInterpreterTerm {
public:
    explicit TITermDiagram(const QString& aTerm);
    bool Add(quint8 aByte) override;
    QString AsString() const override;
    int Channel() const { return FiChannel; }
    quint16 Value() const { return FwValue; }

private:
    int fiByteCount = 0;
    int FiChannel;
    quint16 FwValue = 0;
};

// "%h", "%Nh": attribute, mask and a 0-terminated caption of a diagram
// line; "%h" takes the channel from the first data byte.
class TITermDiagramChannel : public TInterpreterTerm {
public:
    explicit TITermDiagramChannel(const QString& aTerm);
    bool Add(quint8 aByte) override;
    QString AsString() const override;
    int Channel() const { return FiChannel; }
    int Attribute() const { return FiAttribute; }
    int Mask() const { return FiMask; }
    const QString& Caption() const { return FsCaption; }

private:
    int fiByteCount = 0;
    int FiChannel;
    int FiAttribute = 0;
    int FiMask = 0;
    QString FsCaption;
};

// The value and string terms: the data bytes in a stream.
class TITermVariable : public TInterpreterTerm {
public:
    // Complete after aByteCount bytes; a count below 1 completes after the
    // first byte.
    explicit TITermVariable(qint64 aByteCount = 0) : fiByteCount(aByteCount) {}

    void Assign(const TInterpreterTerm& aSource) override;
    bool Add(quint8 aByte) override;
    QString AsString() const override { return AsHex(); }
    virtual QString AsDec() const { return QString(); }
    virtual QString AsNum() const { return QString(); }
    virtual QString AsChar() const;
    virtual QString AsHex() const;

    // The bytes received (the stream's position moves when it is read).
    TMemoryStream& Data() const { return fmsData; }

    // Where AsChar finds the ANSI texts of the bytes; copies keep it.
    void SetByteTexts(IByteAssignmentTexts& aTexts) { fByteTexts = &aTexts; }
    IByteAssignmentTexts& ByteTexts() const { return *fByteTexts; }

protected:
    // Bytes that complete the term.
    qint64 fiByteCount;
    mutable TMemoryStream fmsData;

private:
    IByteAssignmentTexts* fByteTexts = &IByteAssignmentTexts::Null();
};

// "%n", "%Nn", "%N<separator>n": the value count and separator of the
// next value term.
class TITVarInitArray : public TITermVariable {
public:
    explicit TITVarInitArray(const QString& aTerm);
    // The big-endian count of 1, 2 or 4 bytes; other sizes raise EMsg
    // 0x070100.
    int AsInteger() const;
    const QString& Separator() const { return FsSeparator; }

private:
    QString FsSeparator;
};

// "%x", "%Nx": value count values of N bytes each (N 0: see the stream
// routines), as hex; the base of "%u" and "%d".
class TITVarValue : public TITermVariable {
public:
    TITVarValue(const QString& aTerm, int aValueCount, const QString& aSeparator);
    void Assign(const TInterpreterTerm& aSource) override;
    QString AsString() const override { return AsHex(); }
    QString AsDec() const override { return Formatted(0); }
    QString AsNum() const override { return Formatted(1); }
    QString AsChar() const override { return Formatted(3); }
    QString AsHex() const override { return Formatted(2); }

private:
    QString Formatted(quint8 aFormat) const;

    int fiBytesPerValue;
    int fiValueCount;
    QString fsSeparator;
};

class TITVarValNum : public TITVarValue {
public:
    using TITVarValue::TITVarValue;
    QString AsString() const override { return AsNum(); }
};

class TITVarValDez : public TITVarValue {
public:
    using TITVarValue::TITVarValue;
    QString AsString() const override { return AsDec(); }
};

// The string terms: the bytes through the ANSI assignment.
class TITVarString : public TITermVariable {
public:
    using TITermVariable::TITermVariable;
    QString AsString() const override { return AsChar(); }
};

// "%a" (a 2-byte big-endian length, then the bytes) and "%Na" (N bytes).
class TITVarStrArray : public TITVarString {
public:
    explicit TITVarStrArray(const QString& aTerm);
    void Assign(const TInterpreterTerm& aSource) override;
    bool Add(quint8 aByte) override;

private:
    int fiByteIndex = 0;
    quint16 fwRegister = 0;
};

// "%s": the bytes up to a 0 byte, which is not kept.
class TITVarStrSz : public TITVarString {
public:
    TITVarStrSz() = default;
    bool Add(quint8 aByte) override;
};
