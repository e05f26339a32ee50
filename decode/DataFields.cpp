/*
 * Turns frame-field definition lines into field objects that a data frame feeds byte by byte, and
 * renders their values as text cells. TFieldLine classifies a line and splits its arguments, and
 * CreateObject builds the matching TDataField subclass; later lines go to SetAttribute, where each
 * class checks its own keys and then defers to its base. While receiving, Enter clears a field and
 * Execute takes its bytes; fields advance the shared frame with NextField, set its state and
 * lengths, or call AbortFrame to reset it. For sending, SetData fills values and Data returns
 * their bytes. TFrameRowBuilder packs cells into one QString that TFrameRow reads back.
 */
#include "decode/DataFields.h"

#include "core/CommaSeparatedValue.h"
#include "core/DataUtils.h"
#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/MsgExceptions.h"
#include "core/StrUtilsEx.h"
#include "core/TextRules.h"
#include "decode/DataFrame.h"
#include "decode/StringLengthPrefixed.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {

// Two upper-case hex digits.
QString HexByte(quint8 aByte)
{
    QString r;
    AppendHexPair(r, aByte);
    return r;
}

// The display text of every byte, built once.
const std::array<QString, 256>& DisplayTexts()
{
    // Built on first use; a static local is initialised only once, even across threads. Codes
    // below 32 become a backslash and two hex digits, so 10 shows as "\0A"; every other code is
    // the character with that Latin-1 code.
    static const std::array<QString, 256> table = [] {
        std::array<QString, 256> t;
        for (int i = 0; i < 256; ++i)
            t[i] = i < 32 ? QLatin1Char('\\') + HexByte(quint8(i)) : QString(QChar(char16_t(i)));
        return t;
    }();
    return table;
}

// The arguments of a definition line: the text inside its first "(" and
// the matching ")", split at commas outside quotation marks.
void SplitArguments(const QString& aLine, TCommaSeparatedValue& aCsv)
{
    aCsv.SetSeparator(QLatin1Char(','));
    aCsv.SetStringLine(GetEnclosedText(aLine, QLatin1Char('('), QLatin1Char(')')) + QLatin1Char(','));
}

// Kind names match without regard to case. Any other name, an empty one included, falls back to
// 'h' (hex). AppendValueText reads the keys as b big-endian decimal, l little-endian decimal, p
// Strings[1BLP], s text and h hex.
QChar KeyOfKind(const QString& aKind)
{
    if (aKind.compare(QLatin1String("Str"), Qt::CaseInsensitive) == 0)
        return QLatin1Char('s');
    if (aKind.compare(QLatin1String("Strings[1BLP]"), Qt::CaseInsensitive) == 0)
        return QLatin1Char('p');
    if (aKind.compare(QLatin1String("DLE"), Qt::CaseInsensitive) == 0)
        return QLatin1Char('l');
    if (aKind.compare(QLatin1String("DBE"), Qt::CaseInsensitive) == 0)
        return QLatin1Char('b');
    return QLatin1Char('h');
}

// '?' is reached only for a value outside the three enumerators.
QChar StateChar(EFieldValueState aState)
{
    switch (aState) {
    case evsNone: return QLatin1Char('n');
    case evsInvalid: return QLatin1Char('i');
    case evsValid: return QLatin1Char('v');
    }
    return QLatin1Char('?');
}

// Wrapping 32-bit arithmetic, as the field values are signed 32-bit and
// the length arithmetic must not overflow into undefined behaviour.
qint32 WrapAdd(qint32 a, qint32 b)
{
    // For example, 0x7FFFFFFF + 1 wraps to -0x80000000.
    return qint32(quint32(a) + quint32(b));
}

qint32 WrapSub(qint32 a, qint32 b)
{
    return qint32(quint32(a) - quint32(b));
}

[[noreturn]] void RaiseByteCount(int aCount, quint32 aId)
{
    throw EMsg(QStringLiteral("Unsupported byte count %d!"), {aCount}, aId, aCount);
}

} // namespace

// --- TFrameRow ---
//
// The block of a row: the texts, then cCellUnits units per cell (state,
// alignment, format, the start of its text in two halves), then the
// direction and the cell count in two halves.

namespace {

// The worked layout for the cells "ab" and "c": text "abc", then marks at units 3–7 (start 0) and
// 8–12 (start 2), then the direction unit and the count 2, 0. That is 3 + 2·5 + 3 = 16 units.
constexpr qsizetype cCellUnits = 5;
constexpr qsizetype cTrailerUnits = 3;

// The first unit holds the low 16 bits and the second the high 16 bits.
quint32 Joined(const QChar* aHalves)
{
    return quint32(aHalves[0].unicode()) | quint32(aHalves[1].unicode()) << 16;
}

QChar* PutHalves(QChar* aOut, quint32 aValue)
{
    *aOut++ = QChar(char16_t(aValue & 0xFFFF));
    *aOut++ = QChar(char16_t(aValue >> 16));
    return aOut;
}

} // namespace

bool TFrameRow::Rx() const
{
    // The direction is the first trailer unit. A row with no data, such as a default one, counts
    // as not received.
    return !fData.isEmpty() && fData.at(fData.size() - cTrailerUnits).unicode() != 0;
}

int TFrameRow::CellCount() const
{
    return fData.isEmpty() ? 0 : int(Joined(fData.constData() + fData.size() - 2));
}

TFrameCell TFrameRow::Cell(int aIndex) const
{
    const int n = CellCount();
    if (aIndex < 0 || aIndex >= n)
        return {};
    const QChar* data = fData.constData();
    // This is the offset of the first mark. A cell's text ends where the next cell's text starts,
    // and the last cell's text ends at the table. In the 16-unit example the table is at 3, so
    // cell 1 runs from 2 to 3 and gives "c".
    const qsizetype table = fData.size() - cTrailerUnits - n * cCellUnits;
    const QChar* mark = data + table + aIndex * cCellUnits;
    const qsizetype start = Joined(mark + 3);
    const qsizetype end = aIndex + 1 < n ? qsizetype(Joined(mark + cCellUnits + 3)) : table;
    // The view points into fData, so it is valid only while this row is alive and unchanged.
    return {mark[0], mark[1], mark[2], QStringView(data + start, end - start)};
}

// Cells are joined by tabs. A non-empty cell writes its state, alignment and format, then '=' and
// its text, for example "vlF=Len\tvAh=0A". A cell for which IsEmpty holds leaves only its tab.
QString TFrameRow::Tagged() const
{
    QString r;
    const int n = CellCount();
    // The texts, and a tag and a tab for each cell.
    r.reserve(fData.size() - cTrailerUnits);
    for (int i = 0; i < n; ++i) {
        const TFrameCell cell = Cell(i);
        if (i > 0)
            r += QLatin1Char('\t');
        if (cell.IsEmpty())
            continue;
        r += cell.State;
        r += cell.Alignment;
        r += cell.Format;
        r += QLatin1Char('=');
        r += cell.Text;
    }
    return r;
}

void TFrameRowBuilder::Start(bool aRx, qsizetype aMaxCellChars)
{
    // Keeps the memory of both: rows are made one after another.
    fText.resize(0);
    fCells.clear();
    fbRx = aRx;
    fnMaxCellChars = aMaxCellChars;
}

// Only the last cell can still grow, because callers append to the string that AddCell returns;
// AddCell and Take therefore trim it before it is closed. A limit of zero or less means no limit.
// With a limit of 5, "abcdefg" becomes "abcd…", which is four characters and an ellipsis.
void TFrameRowBuilder::CutOpenCell()
{
    if (fnMaxCellChars <= 0 || fCells.empty())
        return;
    const qsizetype start = fCells.back().Start;
    if (fText.size() - start <= fnMaxCellChars)
        return;
    qsizetype keep = start + fnMaxCellChars - 1;
    // A character outside the basic plane stays whole or goes.
    if (keep > start && fText.at(keep - 1).isHighSurrogate())
        --keep;
    fText.resize(keep);
    fText += QChar(0x2026);
}

// Text appended to the returned string belongs to this cell until the next AddCell or Take.
QString& TFrameRowBuilder::AddCell(QChar aState, QChar aAlignment, QChar aFormat)
{
    CutOpenCell();
    fCells.push_back({aState.unicode(), aAlignment.unicode(), aFormat.unicode(), quint32(fText.size())});
    return fText;
}

TFrameRow TFrameRowBuilder::Take()
{
    CutOpenCell();
    const qsizetype text = fText.size();
    // The row is sized exactly, so each uninitialised unit is written below: the texts, five units
    // per cell, then the direction and the two count halves. The builder keeps its contents, so
    // Start must clear it before another row is built.
    QString data(text + qsizetype(fCells.size()) * cCellUnits + cTrailerUnits, Qt::Uninitialized);
    QChar* out = std::copy(fText.constData(), fText.constData() + text, data.data());
    for (const TMark& m : fCells) {
        *out++ = QChar(m.State);
        *out++ = QChar(m.Alignment);
        *out++ = QChar(m.Format);
        out = PutHalves(out, m.Start);
    }
    *out++ = QChar(char16_t(fbRx ? 1 : 0));
    PutHalves(out, quint32(fCells.size()));
    return TFrameRow(std::move(data));
}

// Every line has its arguments split. Prefixes match case-sensitively, and Kind keeps its initial
// value when none of them matches.
TFieldLine::TFieldLine(const QString& sCfgLine)
{
    SplitArguments(sCfgLine, Arguments);
    const struct {
        const char* Start;
        EKind Kind;
    } kinds[] = {
        {"FrameField.Junk(", flJunk},       {"FrameField.Preamble(", flPreamble}, {"FrameField.Static(", flStatic},
        {"FrameField.Data(", flData},       {"FrameField.Length(", flLength},     {"FrameField.Checksum(", flChecksum},
    };
    for (const auto& k : kinds) {
        if (sCfgLine.startsWith(QLatin1String(k.Start))) {
            Kind = k.Kind;
            break;
        }
    }
}

QString ByteToDisplayStr(quint8 aByte)
{
    return DisplayTexts()[aByte];
}

// Only codes below 32 are escaped; every other character, including those above 255, is kept as it
// is.
QString StrToDisplayStr(const QString& aText)
{
    QString r;
    r.reserve(aText.size());
    for (const QChar c : aText) {
        if (c.unicode() < 32)
            r.append(DisplayTexts()[c.unicode()]);
        else
            r.append(c);
    }
    return r;
}

// Each character holds one byte, and little-endian puts the lowest byte first: 0x1234 over two
// bytes gives 12 34 big-endian and 34 12 little-endian. Beyond four bytes the shift repeats, so
// byte 4 equals byte 0. A negative count gives an empty string.
QString IntToByteStr(qint32 aValue, int aByteCount, bool aLittleEndian)
{
    QString r(qMax(0, aByteCount), Qt::Uninitialized);
    for (int i = 0; i < aByteCount; ++i) {
        const quint8 b = quint8(quint32(aValue) >> ((8 * i) % 32));
        r[aLittleEndian ? i : aByteCount - 1 - i] = QChar(char16_t(b));
    }
    return r;
}

// --- TDataField ---

TDataField::TDataField(TDataFrame* aDF, const QString& sName, bool bResetOnError)
    : fDataFrame(aDF)
    , fbResetOnError(bResetOnError)
    , FsName(sName)
{
}

TDataField::~TDataField() = default;

// count() reads the second argument as an integer, and text that is not a number counts as 0.
// Preamble and static fields accept only length 1. A data field with a count below 1 gets a
// dynamic length. A length field's type defaults to "DLE" when the third argument is missing.
// Checksum names match without regard to case, and each sum type has two accepted names.
std::unique_ptr<TDataField> TDataField::CreateObject(TDataFrame* aFrame, const TFieldLine& aLine)
{
    const TCommaSeparatedValue& csv = aLine.Arguments;
    const QString name = csv.GetString(0);
    const auto count = [&csv] { return StrToIntDef(csv.GetValueTrimmed(1), 0); };
    switch (aLine.Kind) {
    case TFieldLine::flJunk: return std::make_unique<TDfJunkStream>(aFrame, name, csv.GetInteger(1));
    case TFieldLine::flPreamble:
        if (count() != 1)
            throw EMsg(QStringLiteral("Unsupported length for preamble frame field!"), 0x34010A, 0);
        return std::make_unique<TDfBPreamble>(aFrame, name, false);
    case TFieldLine::flStatic:
        if (count() != 1)
            throw EMsg(QStringLiteral("Unsupported length for static frame field!"), 0x34010F, 0);
        return std::make_unique<TDfByteStatic>(aFrame, name, false);
    case TFieldLine::flData: {
        const int n = count();
        if (n < 1)
            return std::make_unique<TDfStreamDynLen>(aFrame, name);
        if (n > kMaxFieldByteCount)
            RaiseByteCount(n, 0x340114);
        return std::make_unique<TDfStreamFixLen>(aFrame, name, n);
    }
    case TFieldLine::flLength: {
        const QString type = csv.ValueCount() >= 3 ? csv.GetValueTrimmed(2) : QStringLiteral("DLE");
        return std::make_unique<TDfLength>(aFrame, name, type, count(), false);
    }
    case TFieldLine::flChecksum: {
        const QString kind = csv.GetValueTrimmed(1);
        const auto is = [&kind](const char* aName) {
            return kind.compare(QLatin1String(aName), Qt::CaseInsensitive) == 0;
        };
        if (is("ByteSum") || is("ChecksumFromFF"))
            return std::make_unique<TDfCsByteSum>(aFrame, name);
        if (is("ByteSumAsHexStr") || is("ChecksumFromFFasStr"))
            return std::make_unique<TDfCsByteSumAsHexStr>(aFrame, name);
        if (is("ByteXOr"))
            return std::make_unique<TDfCsByteXOr>(aFrame, name);
        throw EMsg(QStringLiteral("Unsupported checksum type!"), 0x34011E, 0);
    }
    case TFieldLine::flOther: break;
    }
    throw EMsg(QStringLiteral("Unsupported frame field type!"), 0x34011E, 0);
}

bool TDataField::Reporting() const
{
    // Callers build message text only when this holds, so frames without a handler skip the
    // formatting.
    return fDataFrame->HasOnMsg();
}

void TDataField::AbortFrame(const QString& aText)
{
    FeState = evsInvalid;
    Msg(aText);
    fDataFrame->Reset();
}

// Each As view of the base class raises EMsg unless a subclass overrides it; Enter, Execute and
// Data do the same.
QString TDataField::AsHex()
{
    throw EMsg(0x340600, 0);
}

QString TDataField::AsStr()
{
    throw EMsg(0x340700, 0);
}

QString TDataField::AsStrings()
{
    throw EMsg(QStringLiteral("Frame field \"%s\" cannot be shown as Strings[1BLP]!"), {MsgValue(Name())}, 0x340800, 0);
}

QString TDataField::AsDec(EByteOrder)
{
    throw EMsg(QStringLiteral("Frame field \"%s\" cannot be shown as a decimal number!"), {MsgValue(Name())}, 0x340800, 0);
}

// "Format(caption, kind)" adds a display format. For "Requirement", only "Mandatory" (in any case)
// sets reset-on-error, and any other text clears it. Keys not known here give false, so a
// subclass's own SetAttribute can report an unknown line.
bool TDataField::SetAttribute(const QString& sCfg)
{
    if (sCfg.startsWith(QLatin1String("Format"))) {
        TCommaSeparatedValue csv;
        SplitArguments(sCfg, csv);
        const QString caption = csv.GetString(0);
        fFormats.append(TFormat(caption, KeyOfKind(csv.GetValueTrimmed(1))));
        return true;
    }
    if (sCfg.startsWith(QLatin1String("Requirement"))) {
        fbResetOnError = GetTextAfter(sCfg).compare(QLatin1String("Mandatory"), Qt::CaseInsensitive) == 0;
        return true;
    }
    return false;
}

void TDataField::Preset() {}

void TDataField::Enter()
{
    throw EMsg(0x340200, 0);
}

bool TDataField::Execute(quint8)
{
    throw EMsg(0x340300, 0);
}

QString TDataField::Data()
{
    throw EMsg(0x340500, 0);
}

bool TDataField::SetData(const QString&)
{
    return false;
}

bool TDataField::SetData(int)
{
    return false;
}

bool TDataField::SetData(const QString&, const QString&)
{
    return false;
}

// The text is cleared first, so a false result leaves it empty. An unknown caption gives false,
// while a known caption with a key outside "bhlps" raises.
bool TDataField::GetData(const QString& aCaption, QString& aText)
{
    aText.clear();
    const int i = IndexOfFormat(aCaption);
    if (i < 0)
        return false;
    const QChar key = fFormats[i].Key();
    if (!QStringLiteral("bhlps").contains(key))
        throw EMsg(0x340A00, 0);
    AppendValueText(aText, key);
    return true;
}

// Subclasses override this to append directly and hand unknown keys back here; a key outside the
// five known ones appends '?'.
void TDataField::AppendValueText(QString& aOut, QChar aKey)
{
    switch (aKey.unicode()) {
    case 'b': aOut += AsDec(eboBigEndian); break;
    case 'h': aOut += AsHex(); break;
    case 'l': aOut += AsDec(eboLittleEndian); break;
    case 'p': aOut += AsStrings(); break;
    case 's': aOut += AsStr(); break;
    default: aOut += QLatin1Char('?'); break;
    }
}

void TDataField::AppendCaptionCells(TFrameRowBuilder& aRow) const
{
    for (const TFormat& f : fFormats)
        aRow.AddCell(QLatin1Char('v'), QLatin1Char('l'), QLatin1Char('F')) += f.Caption();
}

// Every value cell takes its state from FeState and uses the format key as the cell's format.
void TDataField::AppendValueCells(TFrameRowBuilder& aRow)
{
    const QChar state = StateChar(FeState);
    for (const TFormat& f : fFormats)
        AppendValueText(aRow.AddCell(state, QLatin1Char('A'), f.Key()), f.Key());
}

// For a single format captioned "Len" this gives "vlF=Len".
QString TDataField::TaggedCaption() const
{
    TFrameRowBuilder row;
    row.Start(false);
    AppendCaptionCells(row);
    return row.Take().Tagged();
}

QString TDataField::TaggedValue()
{
    TFrameRowBuilder row;
    row.Start(false);
    AppendValueCells(row);
    return row.Take().Tagged();
}

void TDataField::Msg(const QString& aText)
{
    if (!Reporting())
        return;
    // A plain substitution: names may hold "%".
    QString text = aText;
    const qsizetype p = text.indexOf(QLatin1String("%s"));
    if (p >= 0)
        text.replace(p, 2, MsgValue(FsName));
    fDataFrame->Msg(text);
}

int TDataField::IndexOfFormat(const QString& aCaption) const
{
    // This returns the first format whose caption matches exactly, case included.
    for (int i = 0; i < fFormats.size(); ++i)
        if (fFormats[i].Caption() == aCaption)
            return i;
    return -1;
}

QChar TDataField::FormatKey(const QString& aCaption) const
{
    const int i = IndexOfFormat(aCaption);
    // '?' falls to the default branch of each SetData switch, which gives false.
    return i < 0 ? QLatin1Char('?') : fFormats[i].Key();
}

// --- TDfByte ---

TDfByte::TDfByte(TDataFrame* aDF, const QString& sName, bool bResetOnError)
    : TDataField(aDF, sName, bResetOnError)
    , fabyPreset(1, '\0')
{
}

QString TDfByte::AsHex()
{
    return HexByte(fbyValue);
}

QString TDfByte::AsStr()
{
    return ByteToDisplayStr(fbyValue);
}

QString TDfByte::AsDec(EByteOrder)
{
    return QString::number(fbyValue);
}

// A single byte reads the same in either byte order.
void TDfByte::AppendValueText(QString& aOut, QChar aKey)
{
    switch (aKey.unicode()) {
    case 'h': AppendHexPair(aOut, fbyValue); break;
    case 'b':
    case 'l': AppendDecimal(aOut, fbyValue); break;
    default: TDataField::AppendValueText(aOut, aKey); break;
    }
}

bool TDfByte::SetAttribute(const QString& sCfg)
{
    if (!sCfg.startsWith(QLatin1String("Value")))
        return TDataField::SetAttribute(sCfg);
    // Only the first byte of the value is used by Preset. An empty result raises.
    const QString bytes = HexStrToStr(GetTextAfter(sCfg), true);
    if (bytes.isEmpty())
        throw EMsg(QStringLiteral("Invalid byte value configuration \"%s\""), {MsgValue(sCfg)}, 0x341100, 0);
    fabyPreset = bytes.toLatin1();
    return true;
}

void TDfByte::Preset()
{
    fbyValue = quint8(fabyPreset.at(0));
}

void TDfByte::Enter()
{
    FeState = evsNone;
    fbyValue = 0;
}

bool TDfByte::Execute(quint8 byData)
{
    FeState = evsValid;
    fbyValue = byData;
    return true;
}

QString TDfByte::Data()
{
    return QString(QChar(char16_t(fbyValue)));
}

bool TDfByte::SetData(const QString& sStream)
{
    if (sStream.size() != 1)
        return false;
    fbyValue = CharToByte(sStream.at(0), true);
    return true;
}

// Hex text is parsed with a '$' in front. Parse errors and values outside 0–255 give false and
// leave the byte unchanged, so "FF" as hex gives 255 and "256" as decimal gives false.
bool TDfByte::SetData(const QString& aCaption, const QString& aText)
{
    int value = -1;
    try {
        switch (FormatKey(aCaption).unicode()) {
        case 'b':
        case 'l': value = StrToInt(aText); break;
        case 'h': value = StrToInt(QLatin1Char('$') + aText); break;
        case 's':
            if (aText.isEmpty())
                return false;
            value = CharToByte(aText.at(0), true);
            break;
        default: return false;
        }
    } catch (const Exception&) {
        return false;
    }
    if (value < 0 || value > 255)
        return false;
    fbyValue = quint8(value);
    return true;
}

// The byte is stored even when rejected. Outside a preamble, an unexpected byte before any frame
// is swallowed while the field waits. Inside a frame, a mandatory field aborts it; an optional one
// is marked invalid, reported and skipped.
bool TDfByteStatic::Execute(quint8 byData)
{
    fbyValue = byData;
    if (Accepts(byData)) {
        FeState = evsValid;
        fDataFrame->SetState(fsLoading);
        fDataFrame->NextField(false);
        return true;
    }
    switch (fDataFrame->State()) {
    case fsNone:
        // No frame started: wait for the start byte, swallowing the rest.
        return true;
    case fsPreamble:
        AbortFrame(QStringLiteral("Reset after invalid \"%s\"!"));
        return false;
    default:
        if (fbResetOnError) {
            AbortFrame(QStringLiteral("Reset after invalid \"%s\"!"));
            return false;
        }
        FeState = evsInvalid;
        Msg(QStringLiteral("Invalid \"%s\" ignored!"));
        fDataFrame->NextField(false);
        return true;
    }
}

// On a match the frame enters fsPreamble.
bool TDfBPreamble::Execute(quint8 byData)
{
    if (Accepts(byData)) {
        FeState = evsValid;
        fbyValue = byData;
        fDataFrame->SetState(fsPreamble);
        fDataFrame->NextField(false);
        return true;
    }
    // A frame may come without its preamble: pass the byte on.
    FeState = evsNone;
    fDataFrame->SetState(fsNone);
    fDataFrame->NextField(false);
    return false;
}

// --- TDfStream ---

TDfStream::TDfStream(TDataFrame* aDF, const QString& sName)
    : TDataField(aDF, sName, true)
{
}

void TDfStream::ClearBytes()
{
    fabyData.resize(0);
    fiWritePos = 0;
}

QString TDfStream::AsHex()
{
    TMemoryStream ms(fabyData);
    return StreamToHexStr(ms);
}

void TDfStream::AppendValueText(QString& aOut, QChar aKey)
{
    if (aKey == QLatin1Char('h'))
        AppendHexGroups(aOut, reinterpret_cast<const uchar*>(fabyData.constData()), fabyData.size());
    else
        TDataField::AppendValueText(aOut, aKey);
}

// Each byte is shown through the same table as ByteToDisplayStr.
QString TDfStream::AsStr()
{
    QString r;
    for (const char b : fabyData)
        r += DisplayTexts()[quint8(b)];
    return r;
}

// The bytes are read as length-prefixed strings, and control characters in the result are then
// escaped.
QString TDfStream::AsStrings()
{
    TMemoryStream ms(fabyData);
    TStringLengthPrefixed strings;
    strings.Load(ms);
    return StrToDisplayStr(strings.ReadDisplayStr());
}

QString TDfStream::AsDec(EByteOrder aByteOrder)
{
    TMemoryStream ms(fabyData);
    return StreamValueToStr(ms, 0, aByteOrder);
}

// A field that already holds bytes requires a value of the same length. A field with no bytes
// accepts any length. Preset applies the stored value.
bool TDfStream::SetAttribute(const QString& sCfg)
{
    if (!sCfg.startsWith(QLatin1String("Value")))
        return TDataField::SetAttribute(sCfg);
    const QString bytes = HexStrToStr(GetTextAfter(sCfg), true);
    if (!fabyData.isEmpty() && fabyData.size() != bytes.size())
        throw EMsg(QStringLiteral("Invalid value length!"), 0x343100, 0);
    fsPresetStream = bytes;
    return true;
}

// The message names the current byte count as the length required.
void TDfStream::Preset()
{
    if (!SetData(fsPresetStream))
        throw EMsg(QStringLiteral("Frame field \"%s\" needs a \"Value=\" line of %d bytes!"),
                   {MsgValue(Name()), int(fabyData.size())}, 0x343200, 0);
}

QString TDfStream::Data()
{
    return QString::fromLatin1(fabyData);
}

// A field holding bytes takes only a stream of the same size. An empty field accepts any size and
// passes that size to the frame as its data length. A dynamic field therefore keeps its new size
// for later calls until Enter clears it.
bool TDfStream::SetData(const QString& sStream)
{
    if (!fabyData.isEmpty()) {
        if (sStream.size() != fabyData.size())
            return false;
    } else {
        fDataFrame->SetDataLength(int(sStream.size()));
    }
    TMemoryStream ms;
    const bool ok = StrToStream(sStream, ms, false, 0) >= 0;
    fabyData = ms.Data();
    fiWritePos = fabyData.size();
    return ok;
}

// Decimal keys work only for sizes 1, 2 and 4: "258" little-endian over 2 bytes gives 02 01. Parse
// errors give false.
bool TDfStream::SetData(const QString& aCaption, const QString& aText)
{
    try {
        const QChar key = FormatKey(aCaption);
        switch (key.unicode()) {
        case 'h': return SetData(HexStrToStr(aText, true));
        case 'b':
        case 'l': {
            const int value = StrToInt(aText);
            const bool little = key == QLatin1Char('l');
            const qsizetype size = fabyData.size();
            if (size != 1 && size != 2 && size != 4)
                return false;
            return SetData(IntToByteStr(value, int(size), little));
        }
        case 'p': {
            TStringLengthPrefixed strings;
            strings.Load(aText);
            return SetData(strings.ReadStrStream());
        }
        case 's': return SetData(aText);
        default: return false;
        }
    } catch (const Exception&) {
        return false;
    }
}

TDfJunkStream::TDfJunkStream(TDataFrame* aDF, const QString& sName, int iBufferSize)
    : TDfStream(aDF, sName)
{
    aDF->SetBufferSize(iBufferSize);
}

// This field takes no bytes directly; Initialize copies whatever the frame collected as junk.
void TDfJunkStream::Enter()
{
    throw EMsg(0x342100, 0);
}

bool TDfJunkStream::Execute(quint8)
{
    throw EMsg(0x342200, 0);
}

void TDfJunkStream::Initialize()
{
    TMemoryStream junk;
    fDataFrame->GetJunkStream(junk);
    fabyData = junk.Data();
    fiWritePos = fabyData.size();
}

TDfStreamFixLen::TDfStreamFixLen(TDataFrame* aDF, const QString& sName, int iByteCount)
    : TDfStream(aDF, sName)
{
    fabyData = QByteArray(iByteCount, '\0');
}

// Resizing keeps the existing bytes and pads with zeros. The write position is clamped so that it
// stays within the new size.
bool TDfStreamFixLen::SetAttribute(const QString& sCfg)
{
    if (!sCfg.startsWith(QLatin1String("FixByteCount")))
        return TDfStream::SetAttribute(sCfg);
    const int count = GetIntegerAfter(sCfg, 0);
    if (count < 1)
        return false;
    if (count > kMaxFieldByteCount)
        RaiseByteCount(count, 0x343300);
    fabyData.resize(count, '\0');
    fiWritePos = qMin<qsizetype>(fiWritePos, count);
    return true;
}

void TDfStreamFixLen::Enter()
{
    FeState = evsNone;
    fiWritePos = 0;
}

// The field completes when the write position reaches the size. With a size of 3, the third byte
// marks it valid and moves the frame on.
bool TDfStreamFixLen::Execute(quint8 byData)
{
    if (fiWritePos < fabyData.size())
        fabyData[fiWritePos] = char(byData);
    else
        fabyData.append(char(byData));
    if (++fiWritePos >= fabyData.size()) {
        FeState = evsValid;
        fDataFrame->NextField(false);
    }
    return true;
}

// In a running frame a zero data length means no byte will come, so the field completes at once.
void TDfStreamDynLen::Enter()
{
    FeState = evsNone;
    ClearBytes();
    if (fDataFrame->State() != fsNone && fDataFrame->DataLength() == 0) {
        FeState = evsValid;
        fDataFrame->NextField(false);
    }
}

// The count is read before it is lowered. Stepping down stops at the lowest int. With a length of
// 3, the third byte sees 1 and completes the field; a count of 1 or less completes after one byte.
bool TDfStreamDynLen::Execute(quint8 byData)
{
    fabyData.append(char(byData));
    const int left = fDataFrame->DataLength();
    fDataFrame->SetDataLength(left > std::numeric_limits<int>::min() ? left - 1 : left);
    if (left > 1)
        return true;
    FeState = evsValid;
    fDataFrame->NextField(false);
    return true;
}

// --- TDfLength ---

TDfLength::TDfLength(TDataFrame* aDF, const QString& aName, const QString& aType, int aByteCount, bool)
    : TDataField(aDF, aName, false)
{
    // An unknown type whose count is not 1, 2 or 4 raises the length message before the format is
    // checked.
    const bool number = aType.compare(QLatin1String("Num"), Qt::CaseInsensitive) == 0;
    // A "Num" length needs room for its digits, and no more than a field may hold.
    const bool countOk = number ? aByteCount >= 1 && aByteCount <= kMaxFieldByteCount
                                : aByteCount == 1 || aByteCount == 2 || aByteCount == 4;
    if (!countOk)
        throw EMsg(QStringLiteral("Unsupported length for \"%s\" format!"), {MsgValue(aType)}, 0x34410A, 0);
    faValue = QByteArray(aByteCount, '\0');
    if (number)
        fbStringNumber = true;
    else if (aType.compare(QLatin1String("DLE"), Qt::CaseInsensitive) == 0)
        fByteOrder = eboLittleEndian;
    else if (aType.compare(QLatin1String("DBE"), Qt::CaseInsensitive) == 0)
        fByteOrder = eboBigEndian;
    else
        throw EMsg(QStringLiteral("Unsupported format \"%s\"!"), {MsgValue(aType)}, 0x344114, 0);
}

QString TDfLength::AsHex()
{
    // The value is written as unsigned hex, two digits per byte: 300 over 2 bytes gives "012C". A
    // negative value gives eight digits.
    return QString::number(quint32(fiValue), 16).toUpper().rightJustified(2 * faValue.size(), QLatin1Char('0'));
}

QString TDfLength::AsStr()
{
    return QString::number(fiValue);
}

QString TDfLength::AsDec(EByteOrder)
{
    return QString::number(fiValue);
}

void TDfLength::AppendValueText(QString& aOut, QChar aKey)
{
    if (aKey == QLatin1Char('b') || aKey == QLatin1Char('l'))
        AppendDecimal(aOut, fiValue);
    else
        TDataField::AppendValueText(aOut, aKey);
}

bool TDfLength::SetAttribute(const QString& sCfg)
{
    const auto starts = [&sCfg](const char* aKey) { return sCfg.startsWith(QLatin1String(aKey)); };
    // A "Max" line without a number sets 256.
    if (starts("Min"))
        fiMin = GetIntegerAfter(sCfg, 0);
    else if (starts("Max"))
        fiMax = GetIntegerAfter(sCfg, 256);
    else if (starts("Offset"))
        fiOffset = GetIntegerAfter(sCfg, 0);
    else if (starts("FixByteCount"))
        fiFixByteCount = GetIntegerAfter(sCfg, 0);
    else if (starts("EndOffset"))
        fiEndOffset = GetIntegerAfter(sCfg, 0);
    else
        return TDataField::SetAttribute(sCfg);
    return true;
}

void TDfLength::Enter()
{
    FeState = evsNone;
    fiIndex = 0;
    fiValue = 0;
}

bool TDfLength::Execute(quint8 aByte)
{
    // Every way to this field passes Enter; a full array still never overflows.
    if (fiIndex >= faValue.size())
        fiIndex = 0;
    faValue[fiIndex++] = char(aByte);
    if (fiIndex < faValue.size())
        return true;

    // "Num" bytes are read as decimal text, while the others are assembled in field order. For
    // example, DLE bytes 2C 01 give 300, and four bytes can give a negative value.
    if (fbStringNumber) {
        int value = 0;
        if (!TryStrToInt(QString::fromLatin1(faValue), value)) {
            // Not a number: the frame ends here, with this byte.
            AbortFrame(QStringLiteral("Invalid \"%s\"!"));
            return true;
        }
        fiValue = value;
    } else {
        quint32 value = 0;
        const int n = int(faValue.size());
        for (int i = 0; i < n; ++i) {
            const quint8 b = quint8(faValue[fByteOrder == eboBigEndian ? i : n - 1 - i]);
            value = value << 8 | b;
        }
        fiValue = qint32(value);
    }

    if (fiValue < fiMin || fiValue > fiMax) {
        AbortFrame(Reporting() ? Format(QStringLiteral("Length %d out of range!"), {fiValue}) : QString());
        return false;
    }
    // With value 10, FixByteCount 2, Offset 3 and EndOffset 1, the frame length is 12 and the data
    // length is 8.
    fDataFrame->SetFrameLength(WrapAdd(WrapSub(fiValue, fiEndOffset), fiOffset));
    fDataFrame->SetDataLength(WrapSub(fiValue, fiFixByteCount));
    if (fDataFrame->DataLength() < 0) {
        AbortFrame(Reporting() ? Format(QStringLiteral("Data lenght %d out of range!"), {fDataFrame->DataLength()})
                               : QString());
        return false;
    }
    FeState = evsValid;
    // The value is accepted: the frame moves to fsLoadCount and on to the next field.
    fDataFrame->SetState(fsLoadCount);
    fDataFrame->NextField(false);
    return true;
}

QString TDfLength::Data()
{
    // "Num" lengths are written as decimal text with a precision equal to the byte count. The
    // others are written as bytes in the field's order.
    if (fbStringNumber)
        return Format(QStringLiteral("%.") + QString::number(faValue.size()) + QLatin1Char('d'), {fiValue});
    return IntToByteStr(fiValue, int(faValue.size()), fByteOrder == eboLittleEndian);
}

bool TDfLength::SetData(int iVarDataFieldLength)
{
    // This is the reverse of Execute's data length: FixByteCount 2 and data length 8 give 10. A
    // result outside Min–Max gives false and keeps the old value.
    const qint32 value = WrapAdd(fiFixByteCount, iVarDataFieldLength);
    if (value < fiMin || value > fiMax)
        return false;
    fiValue = value;
    return true;
}

// --- checksums ---

bool TDfCheckSum::SetAttribute(const QString& sCfg)
{
    if (sCfg.startsWith(QLatin1String("Offset")))
        fiStartOffset = GetIntegerAfter(sCfg, 0);
    else if (sCfg.startsWith(QLatin1String("EndOffset")))
        fiEndOffset = GetIntegerAfter(sCfg, 0);
    else
        return TDataField::SetAttribute(sCfg);
    return true;
}

TDfCsByteSum::TDfCsByteSum(TDataFrame* aDF, const QString& sName)
    : TDfCheckSum(aDF, sName, false)
{
}

// When the field is not valid, the calculated sum follows in brackets, as in "3A [3B]".
QString TDfCsByteSum::AsHex()
{
    if (FeState == evsValid)
        return HexByte(fbyReceivedCS);
    return HexByte(fbyReceivedCS) + QLatin1String(" [") + HexByte(fbyCalculatedCS) + QLatin1Char(']');
}

void TDfCsByteSum::AppendValueText(QString& aOut, QChar aKey)
{
    // The direct append is used only for a valid hex cell; other cases go through the bracketed
    // views.
    if (aKey == QLatin1Char('h') && FeState == evsValid)
        AppendHexPair(aOut, fbyReceivedCS);
    else
        TDataField::AppendValueText(aOut, aKey);
}

QString TDfCsByteSum::AsStr()
{
    if (FeState == evsValid)
        return ByteToDisplayStr(fbyReceivedCS);
    return ByteToDisplayStr(fbyReceivedCS) + QLatin1String(" [") + ByteToDisplayStr(fbyCalculatedCS) +
           QLatin1Char(']');
}

QString TDfCsByteSum::AsDec(EByteOrder)
{
    if (FeState == evsValid)
        return QString::number(fbyReceivedCS);
    return QString::number(fbyReceivedCS) + QLatin1String(" [") + QString::number(fbyCalculatedCS) +
           QLatin1Char(']');
}

bool TDfCsByteSum::SetAttribute(const QString& sCfg)
{
    // A value that does not parse as hex sets 0. Only "Addition" (in any case) selects adding, and
    // any other operator text subtracts.
    if (sCfg.startsWith(QLatin1String("Value")))
        fbyInitialValue = quint8(StrToIntDef(QLatin1Char('$') + GetTextAfter(sCfg), 0));
    else if (sCfg.startsWith(QLatin1String("Operator")))
        fbAddition = GetTextAfter(sCfg).compare(QLatin1String("Addition"), Qt::CaseInsensitive) == 0;
    else
        return TDfCheckSum::SetAttribute(sCfg);
    return true;
}

void TDfCsByteSum::Enter()
{
    FeState = evsNone;
    fbyReceivedCS = 0;
}

bool TDfCsByteSum::Execute(quint8 byData)
{
    fbyReceivedCS = byData;
    return CheckReceived();
}

bool TDfCsByteSum::CheckReceived()
{
    // The stream is emptied first, because the same member is refilled for each checksum byte.
    fmsFrame.SetSize(0);
    fDataFrame->GetFrameStream(fmsFrame);
    // Bytes that a positive end offset reaches beyond those received count
    // as zero, which changes neither a sum nor an exclusive or: only a
    // negative offset needs applying.
    if (fiEndOffset < 0)
        fmsFrame.SetSize(fmsFrame.Size() + fiEndOffset);
    fbyCalculatedCS = CalcCheckSum(fmsFrame);
    if (fbyCalculatedCS != fbyReceivedCS) {
        // A mandatory field aborts the frame on a mismatch. An optional one is marked invalid and
        // reported, and the frame still moves on.
        if (fbResetOnError) {
            AbortFrame(QStringLiteral("Invalid \"%s\"!"));
            return false;
        }
        FeState = evsInvalid;
        Msg(QStringLiteral("Invalid \"%s\" ignored!"));
    } else {
        FeState = evsValid;
    }
    fDataFrame->NextField(false);
    return true;
}

QString TDfCsByteSum::Data()
{
    return QString(QChar(char16_t(fbyReceivedCS)));
}

bool TDfCsByteSum::SetData(const QString& sStream)
{
    return CalcToSend(sStream);
}

// The result goes into fbyReceivedCS, so Data returns it for sending.
bool TDfCsByteSum::CalcToSend(const QString& sStream)
{
    TMemoryStream bytes;
    if (StrToStream(sStream, bytes, false, 0) < 0)
        return false;
    fbyReceivedCS = CalcCheckSum(bytes);
    return true;
}

quint8 TDfCsByteSum::CalcCheckSum(TMemoryStream& aStream)
{
    const quint8 sum = FoldBytes(aStream, [](quint8 a, quint8 b) { return quint8(a + b); });
    // With an initial value of 0xFF and a byte sum of 0x03, subtraction gives 0xFC and addition
    // gives 0x02.
    return fbAddition ? quint8(fbyInitialValue + sum) : quint8(fbyInitialValue - sum);
}

void TDfCsByteSumAsHexStr::Enter()
{
    FeState = evsNone;
    fsValue.clear();
    fbyReceivedCS = 0;
}

bool TDfCsByteSumAsHexStr::Execute(quint8 byData)
{
    // The checksum arrives as two hex characters; the second completes it. Text that is not hex
    // reads as 0. A third byte without an Enter in between raises.
    switch (fsValue.size()) {
    case 0:
        fsValue = QChar(char16_t(byData));
        return true;
    case 1:
        fsValue += QChar(char16_t(byData));
        fbyReceivedCS = quint8(StrToIntDef(QLatin1Char('$') + fsValue, 0));
        return CheckReceived();
    default: throw EMsg(0x345100, 0);
    }
}

QString TDfCsByteSumAsHexStr::Data()
{
    return fsValue;
}

bool TDfCsByteSumAsHexStr::SetData(const QString& sStream)
{
    if (!CalcToSend(sStream))
        return false;
    // The sum is written as two upper-case hex digits, so 0x3C becomes "3C".
    fsValue = HexByte(fbyReceivedCS);
    return true;
}

quint8 TDfCsByteXOr::CalcCheckSum(TMemoryStream& aStream)
{
    // The initial value and operator attributes do not enter this result.
    return FoldBytes(aStream, [](quint8 a, quint8 b) { return quint8(a ^ b); });
}
