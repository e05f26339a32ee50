/*
 * Implements interpreter terms that take incoming bytes one at a time: each Add stores a byte and
 * returns true once the term is complete. A term's settings come from its term string, mostly
 * through TermDigit. Variable terms collect bytes in the fmsData stream and format them through
 * stream helpers. Assign copies from a term of the same kind: each class calls its base first,
 * then copies its own fields.
 */
#include "decode/InterpreterTerms.h"

#include "core/IniFileIo.h"
#include "core/TextRules.h"
#include "decode/StreamUtils.h"

namespace {

QString Hex2(int aValue)
{
    // Masks to one byte: 10 gives "0A" and -1 gives "FF".
    return QStringLiteral("%1").arg(aValue & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

int TermDigit(const QString& aTerm, int aDefault)
{
    // Reads the character at index 1. A short term or a non-digit gives aDefault; for example,
    // "V4" gives 4.
    return aTerm.size() < 2 ? aDefault : StrToIntDef(QString(aTerm.at(1)), aDefault);
}

int TermHexByte(const QString& aTerm)
{
    if (aTerm.size() < 3)
        return -1;
    const int high = HexDigitValue(aTerm.at(1));
    const int low = HexDigitValue(aTerm.at(2));
    // Example: "x1F" gives 31, and any bad digit gives -1.
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

void TInterpreterTerm::Assign(const TInterpreterTerm&) {}

// --- TITermFormat -----------------------------------------------------------

bool TITermFormat::Add(quint8 aByte)
{
    // The style is rebuilt for each byte. Bits 0x40, 0x20 and 0x10 set the font style, and the low
    // nibble picks a table colour. Bit 0x80 makes that colour the background, with a contrasting
    // text colour.
    FStyle = {};
    if (aByte & 0x40)
        FStyle |= fsBold;
    if (aByte & 0x20)
        FStyle |= fsItalic;
    if (aByte & 0x10)
        FStyle |= fsUnderline;
    const TColor tableColor = TIniFileIo::Instance().FTermFormatColors[aByte & 0x0F];
    if (aByte & 0x80) {
        FBgColor = tableColor;
        FColor = ContrastColor(tableColor);
    } else {
        FBgColor = clNone;
        FColor = tableColor;
    }
    return true;
}

// --- TITermMacro ------------------------------------------------------------

bool TITermMacro::Add(quint8 aByte)
{
    fiKeyId = aByte;
    return true;
}

bool TITermMacro::Perform(int aKeyId, IMacros& aMacros)
{
    return aMacros.Perform(aKeyId);
}

// --- TITermMonitorCmd -------------------------------------------------------

bool TITermMonitorCmd::Add(quint8 aByte)
{
    fbyOptions = aByte;
    return true;
}

// --- TITermDiagram ----------------------------------------------------------

TITermDiagram::TITermDiagram(const QString& aTerm) : FiChannel(TermDigit(aTerm, 1)) {}

bool TITermDiagram::Add(quint8 aByte)
{
    ++fiByteCount;
    // Example: 0x12 then 0x34 give 0x1234, complete after the second byte.
    FwValue = fiByteCount == 1 ? aByte : quint16(FwValue * 256 + aByte);
    return fiByteCount >= 2;
}

QString TITermDiagram::AsString() const
{
    // Example: channel 2 with value 0x1A gives "CH2:001A".
    return QStringLiteral("CH%1:%2").arg(FiChannel).arg(FwValue, 4, 16, QLatin1Char('0')).toUpper();
}

// --- TITermDiagramChannel ---------------------------------------------------

TITermDiagramChannel::TITermDiagramChannel(const QString& aTerm)
    : FiChannel(aTerm.size() >= 3 ? TermDigit(aTerm, 1) : -1)
{
}

bool TITermDiagramChannel::Add(quint8 aByte)
{
    // Without a channel in the term string, the first byte is the channel. Then come the
    // attribute, the mask and caption characters up to a 0 byte, for example 3, 0x10, 0x01, 'A',
    // 0.
    if (FiChannel == -1) {
        FiChannel = aByte;
        return false;
    }
    ++fiByteCount;
    if (fiByteCount == 1)
        FiAttribute = aByte;
    else if (fiByteCount == 2)
        FiMask = aByte;
    else if (aByte != 0)
        FsCaption += QChar(aByte);
    else
        return true;
    return false;
}

QString TITermDiagramChannel::AsString() const
{
    // The example above gives "CH3:A10,M01,A".
    QString text = QStringLiteral("CH") + QString::number(FiChannel) + QStringLiteral(":A") + Hex2(FiAttribute) +
                   QStringLiteral(",M") + Hex2(FiMask);
    if (!FsCaption.isEmpty())
        text += QLatin1Char(',') + FsCaption;
    return text;
}

// --- TITermVariable ---------------------------------------------------------

void TITermVariable::Assign(const TInterpreterTerm& aSource)
{
    if (const auto* source = dynamic_cast<const TITermVariable*>(&aSource)) {
        fmsData = TMemoryStream(source->fmsData.Data());
        fiByteCount = source->fiByteCount;
        fByteTexts = source->fByteTexts;
    }
}

bool TITermVariable::Add(quint8 aByte)
{
    fmsData.Write(&aByte, 1);
    // The term is complete once the stream position reaches the expected count. A count of 0
    // completes on the first byte.
    return fmsData.Position() >= fiByteCount;
}

QString TITermVariable::AsChar() const
{
    return AssignedAnsiText(fmsData, *fByteTexts);
}

QString TITermVariable::AsHex() const
{
    return StreamToHexStr(fmsData);
}

// --- TITVarInitArray --------------------------------------------------------

namespace {

int InitArrayByteCount(const QString& aTerm)
{
    // A term of up to two characters reads one byte; otherwise the digit at index 1 is used, with
    // default 1.
    return aTerm.size() <= 2 ? 1 : TermDigit(aTerm, 1);
}

} // namespace

TITVarInitArray::TITVarInitArray(const QString& aTerm) : TITermVariable(InitArrayByteCount(aTerm))
{
    // A term of two characters or fewer gives ",". A term longer than three gives the characters
    // from index 2 up to, not including, the last; for example, "A4;x" gives ";".
    if (aTerm.size() <= 2)
        FsSeparator = QStringLiteral(",");
    else if (aTerm.size() > 3)
        FsSeparator = aTerm.mid(2, aTerm.size() - 3);
}

int TITVarInitArray::AsInteger() const
{
    return StreamToInteger(fmsData, eboLittleEndian);
}

// --- TITVarValue ------------------------------------------------------------

namespace {

int BytesPerValue(const QString& aTerm)
{
    // Terms of three or more characters use the digit at index 0, with default 0; shorter terms
    // use 1.
    return aTerm.size() >= 3 ? TermDigit(aTerm, 0) : 1;
}

} // namespace

// The expected byte count is bytes per value times the count, worked in 64 bits, with a negative
// count treated as 0.
TITVarValue::TITVarValue(const QString& aTerm, int aValueCount, const QString& aSeparator)
    : TITermVariable(qint64(BytesPerValue(aTerm)) * qMax(0, aValueCount)),
      fiBytesPerValue(BytesPerValue(aTerm)),
      fiValueCount(aValueCount),
      fsSeparator(aSeparator)
{
}

void TITVarValue::Assign(const TInterpreterTerm& aSource)
{
    TITermVariable::Assign(aSource);
    if (const auto* source = dynamic_cast<const TITVarValue*>(&aSource)) {
        fiBytesPerValue = source->fiBytesPerValue;
        fiValueCount = source->fiValueCount;
        fsSeparator = source->fsSeparator;
    }
}

QString TITVarValue::Formatted(quint8 aFormat) const
{
    // A single value is formatted alone; more values go to the list formatter with fiBytesPerValue
    // and fsSeparator.
    if (fiValueCount < 2)
        return FormatStreamValue(fmsData, aFormat, ByteTexts());
    return FormatStreamValues(fmsData, aFormat, fiBytesPerValue, fsSeparator, ByteTexts());
}

// --- TITVarStrArray ---------------------------------------------------------

TITVarStrArray::TITVarStrArray(const QString& aTerm) : TITVarString(aTerm.size() < 3 ? 0 : TermDigit(aTerm, 0)) {}

void TITVarStrArray::Assign(const TInterpreterTerm& aSource)
{
    TITVarString::Assign(aSource);
    if (const auto* source = dynamic_cast<const TITVarStrArray*>(&aSource)) {
        fiByteIndex = source->fiByteIndex;
        fwRegister = source->fwRegister;
    }
}

bool TITVarStrArray::Add(quint8 aByte)
{
    // Once the length is known, fiByteCount holds it and later bytes go to TITVarString::Add.
    if (fiByteCount >= 1)
        return TITVarString::Add(aByte);
    // The length comes first, high byte first.
    ++fiByteIndex;
    if (fiByteIndex == 1) {
        fwRegister = aByte;
        return false;
    }
    // Example: 0x01 then 0x02 announce 258 bytes. A length of 0 completes at once.
    fiByteCount = fwRegister * 256 + aByte;
    return fiByteCount == 0;
}

// --- TITVarStrSz ------------------------------------------------------------

bool TITVarStrSz::Add(quint8 aByte)
{
    // The 0 terminator completes the term and is not stored.
    if (aByte == 0)
        return true;
    fmsData.Write(&aByte, 1);
    return false;
}
