/*
 * Builds a frame's fields from a read definition and drives them. Each received byte goes into one
 * buffer and is offered to the current field, then to the field current after it, until one keeps
 * it. The frame is complete when the sentinel after the last defined field becomes current. Fields
 * move the frame on through NextField and SetState; SetState records where in the buffer the
 * preamble and the frame began, which GetJunkStream and GetFrameStream later use to cut the
 * buffer. On the send side, DataStream puts the preamble bytes first, then the body, with each
 * checksum field computed over the body built before it.
 */
#include "decode/DataFrame.h"

#include "core/Dialogs.h"
#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/MsgExceptions.h"
#include "core/TextRules.h"
#include "decode/DataFields.h"
#include "platform/Clock.h"

#include <utility>

namespace {

// Right only for 0..99; every caller passes hours, minutes, seconds or a remainder of 100.
void AppendTwoDigits(QString& aOut, int aValue)
{
    aOut += QChar(char16_t(u'0' + aValue / 10));
    aOut += QChar(char16_t(u'0' + aValue % 10));
}

// "hh:nn:ss:zzz" of the milliseconds since midnight.
void AppendTimeOfDay(QString& aOut, int aMs)
{
    // Example: 45296789 ms gives "12:34:56:789" (12 h, 34 min, 56 s, then '7' and "89").
    AppendTwoDigits(aOut, aMs / 3600000 % 24);
    aOut += QLatin1Char(':');
    AppendTwoDigits(aOut, aMs / 60000 % 60);
    aOut += QLatin1Char(':');
    AppendTwoDigits(aOut, aMs / 1000 % 60);
    aOut += QLatin1Char(':');
    const int ms = aMs % 1000;
    aOut += QChar(char16_t(u'0' + ms / 100));
    AppendTwoDigits(aOut, ms % 100);
}

} // namespace

TDataFrame::TDataFrame(QChar cDirection)
    : fcStreamDirection(cDirection)
    , FbRx(cDirection == QLatin1Char('>'))
{
    // The same start as after any reset: field 1, no pending frame count, state fsNone.
    Reset();
}

TDataFrame::~TDataFrame() = default;

void TDataFrame::FreeFields()
{
    // With no fields left, Add refuses every byte and a reset no longer marks field 1 for
    // entering.
    fDataFields.clear();
    FiBufferSize = 0;
    fbEnterFirstOnReset = false;
    fbEnterPending = false;
}

TFrameDefinition::TFrameDefinition(const QStringList& aLines)
{
    fLines.reserve(size_t(aLines.size()));
    for (const QString& line : aLines) {
        if (line.startsWith(QLatin1String("AutoResponder(")))
            continue;
        TLine l;
        l.Text = line;
        if (line.startsWith(QLatin1String("FrameField."))) {
            l.Field.emplace(line);
            fbHasFields = true;
        } else if (line.startsWith(QLatin1String("Rx.")) || line.startsWith(QLatin1String("Tx."))) {
            l.Only = line.startsWith(QLatin1String("Rx.")) ? QLatin1Char('>') : QLatin1Char('<');
            l.Attribute = line.mid(3);
        } else {
            l.Attribute = line;
        }
        fLines.push_back(std::move(l));
    }
}

void ShowIgnoredAttributes(QStringList& aTexts)
{
    if (aTexts.isEmpty())
        return;
    // std::exchange empties the list as it is read, so a second call shows nothing again.
    const QString text = std::exchange(aTexts, {}).join(QStringLiteral("\r\n"));
    Dialogs().MessageDlg(text, mtWarning, mbOK);
}

bool TDataFrame::InitDataFields(const TFrameDefinition& aDefinition, QStringList* aIgnored)
{
    // Dropped first, so a failure leaves no fields of the previous definition behind.
    FreeFields();
    // Attribute lines apply to the most recent field line before them.
    TDataField* last = nullptr;
    QString line;
    try {
        for (const TFrameDefinition::TLine& l : aDefinition.Lines()) {
            line = l.Text;
            if (l.Field) {
                std::unique_ptr<TDataField> field = TDataField::CreateObject(this, *l.Field);
                // Field 0 is fed nothing and filled with the junk when a
                // frame completes; a junk field anywhere else would be fed.
                const bool junk = l.Field->Kind == TFieldLine::flJunk;
                if (fDataFields.empty() && !junk)
                    throw EMsg(QStringLiteral("The first frame field must be the junk field!"), 0x320500, 0);
                if (!fDataFields.empty() && junk)
                    throw EMsg(QStringLiteral("Only the first frame field may be a junk field!"), 0x320600, 0);
                last = field.get();
                fDataFields.push_back(std::move(field));
                continue;
            }
            if (!last)
                throw EMsg(QStringLiteral("No field object for attribute definition!"), 0x320100, 0);
            // An attribute for the other direction is skipped silently: no SetAttribute call, no
            // warning.
            if (!l.Only.isNull() && (l.Only == QLatin1Char('>')) != FbRx)
                continue;
            if (!last->SetAttribute(l.Attribute)) {
                const QString warning = Format(QStringLiteral("In frame field \"%s\" invalid attribute \"%s\" ignored!"),
                                               {MsgValue(last->Name()), MsgValue(line)});
                // With aIgnored, a warning that both directions' frames raise for the same line is
                // stored once.
                if (!aIgnored)
                    Dialogs().MessageDlg(warning, mtWarning, mbOK);
                else if (!aIgnored->contains(warning))
                    aIgnored->append(warning);
            }
        }
        // The sentinel is added only when every line was accepted.
        fDataFields.push_back(std::make_unique<TDfConclusion>(this, QStringLiteral("Dummy for conclution"), true));
    } catch (const Exception& e) {
        const QString text =
            last ? Format(QStringLiteral("Frame field \"%s\"\r\nLine: %s\r\nError: %s"), {MsgValue(last->Name()), MsgValue(line), e.Message()})
                 : Format(QStringLiteral("No field object\r\nLine: %s\r\nError: %s"), {MsgValue(line), e.Message()});
        // The frame is left with no fields, so Add returns False at once until a definition
        // succeeds.
        FreeFields();
        Reset();
        if (aIgnored)
            ShowIgnoredAttributes(*aIgnored);
        Dialogs().MessageDlg(text, mtError, mbOK);
        return false;
    }
    // Only when at least one field is defined. A TDfByte field or one derived from it (static,
    // preamble) in position 1 is not marked for entering on reset; any other kind is.
    if (FieldCount() > 2) {
        const TDataField* first = Field(1);
        fbEnterFirstOnReset = !dynamic_cast<const TDfByte*>(first) && !dynamic_cast<const TDfConclusion*>(first);
    }
    // A new definition starts a new frame.
    Reset();
    return true;
}

void TDataFrame::Clear()
{
    fmsBuffer.clear();
    Reset();
}

void TDataFrame::Reset()
{
    // Field 0 is the junk field and is never current, so decoding restarts at 1; a frame length of
    // -1 means no count is running.
    fiFieldIdx = 1;
    FiFrameLength = -1;
    FiDataLength = 0;
    SetState(fsNone);
    fbEnterPending = fbEnterFirstOnReset;
    // Add compares this count before and after a byte to see how often that byte reset the frame.
    ++fnResets;
}

void TDataFrame::SetState(EFrameState eState)
{
    // The index of the byte just added, since Add buffers a byte before any field sees it.
    // Example: with 5 bytes buffered, a first preamble byte records 4, and GetJunkStream later
    // writes bytes 0 to 3.
    const int pos = int(fmsBuffer.size()) - 1;
    switch (eState) {
    case fsNone:
        fiBufferPosFirstPreamble = -1;
        fiBufferPosStartOfFrame = -1;
        break;
    case fsPreamble:
        if (FState == fsNone)
            fiBufferPosFirstPreamble = pos;
        break;
    case fsLoading:
        // Later calls in fsLoading keep the marks. Without a preamble, the junk is taken to end
        // where the frame starts.
        if (FState == fsNone || FState == fsPreamble) {
            fiBufferPosStartOfFrame = pos;
            if (fiBufferPosFirstPreamble == -1)
                fiBufferPosFirstPreamble = pos;
        }
        break;
    case fsLoadCount:
        break;
    default:
        throw EMsg(0x320200, int(eState));
    }
    FState = eState;
}

void TDataFrame::NextField(bool bReset)
{
    // Moving on from the sentinel gives index FieldCount and raises.
    const int idx = bReset ? 1 : fiFieldIdx + 1;
    if (idx < 0 || idx >= FieldCount())
        throw EMsg(0x320300, idx);
    fiFieldIdx = idx;
    // Cleared so that Add does not enter this field a second time.
    fbEnterPending = false;
    Field(idx)->Enter();
}

void TDataFrame::Msg(const QString& sText) const
{
    if (FOnMsg)
        FOnMsg(sText);
}

bool TDataFrame::Add(quint8 byData)
{
    if (fDataFields.empty())
        return false;
    fmsBuffer.push_back(char(byData));
    const quint32 resetsBefore = fnResets;
    // While counting, each byte uses up one of the remaining frame length. Example: with 2 left,
    // two bytes bring it to 0 and a third resets the frame with a message.
    if (FState == fsLoadCount) {
        if (FiFrameLength <= 0) {
            Msg(QStringLiteral("Frame length is to short!"));
            Reset();
        } else {
            --FiFrameLength;
        }
    }
    // The sentinel is never executed: the frame is complete when it is current.
    const int sentinel = FieldCount() - 1;
    while (fiFieldIdx < sentinel) {
        TDataField* field = Field(fiFieldIdx);
        // Entering uses no byte; the loop offers the same byte to this field next.
        if (fbEnterPending) {
            fbEnterPending = false;
            field->Enter();
            continue;
        }
        // True means the field kept the byte. False means the byte is offered again to whichever
        // field is now current.
        if (field->Execute(byData))
            break;
        // A byte that reset the frame a second time would do so for ever
        // (a preamble followed by a length that refuses it): it stays
        // behind as junk.
        if (fnResets - resetsBefore >= 2)
            break;
    }
    if (fiFieldIdx != sentinel)
        return false;
    // InitDataFields admits only a junk line as field 0. It now takes the bytes before this frame.
    static_cast<TDfJunkStream*>(Field(0))->Initialize();
    return true;
}

TFrameRow TDataFrame::CaptionRow() const
{
    TFrameRowBuilder row;
    row.Start(false);
    row.AddCell(QLatin1Char('v'), QLatin1Char('l'), QLatin1Char('F')) += QLatin1String("<->");
    // From 0, so the junk field has its own columns.
    for (int i = 0; i <= LastDefinedField(); ++i) {
        if (Field(i)->FormatCount() == 0)
            row.AddEmptyCell();
        else
            Field(i)->AppendCaptionCells(row);
    }
    return row.Take();
}

TFrameRow TDataFrame::ValueRow(qsizetype aMaxCellChars) const
{
    // Its memory is kept from row to row; the row itself is copied out at
    // its exact size.
    thread_local TFrameRowBuilder row;
    row.Start(FbRx, aMaxCellChars);
    QString& time = row.AddCell(QLatin1Char('v'), QLatin1Char('l'), QLatin1Char('F'));
    time += fcStreamDirection;
    time += QLatin1Char(' ');
    AppendTimeOfDay(time, Clock().LocalTimeOfDayMs());
    for (int i = 0; i <= LastDefinedField(); ++i) {
        // An empty cell keeps the cells after it in their columns.
        if (Field(i)->FormatCount() == 0)
            row.AddEmptyCell();
        else
            Field(i)->AppendValueCells(row);
    }
    return row.Take();
}

void TDataFrame::DataStreamPreset()
{
    // The junk field is not preset. Each field is entered before its preset so that it starts from
    // its entry state.
    for (int i = 1; i <= LastDefinedField(); ++i) {
        Field(i)->Enter();
        Field(i)->Preset();
    }
}

bool TDataFrame::DataFieldSet(const QString& aCaption, const QString& aText)
{
    // The first field that claims the caption takes the text; the search includes field 0 and the
    // sentinel.
    for (const auto& field : fDataFields)
        if (field->SetData(aCaption, aText))
            return true;
    return false;
}

bool TDataFrame::DataFieldGet(const QString& aCaption, QString& aText) const
{
    for (const auto& field : fDataFields)
        if (field->GetData(aCaption, aText))
            return true;
    aText.clear();
    return false;
}

QString TDataFrame::DataStream()
{
    // Only the first length field receives the data length, which SetDataLength must have set
    // beforehand.
    for (int i = 1; i <= LastDefinedField(); ++i) {
        if (dynamic_cast<TDfLength*>(Field(i))) {
            if (!Field(i)->SetData(FiDataLength))
                throw EMsg(QStringLiteral("Invalid data length!"), 0x320400, 0);
            break;
        }
    }
    QString preamble;
    QString body;
    for (int i = 1; i <= LastDefinedField(); ++i) {
        TDataField* field = Field(i);
        if (dynamic_cast<TDfBPreamble*>(field)) {
            preamble += field->Data();
            continue;
        }
        // A checksum covers only the non-preamble bytes before it. Example: fields P (preamble),
        // S, D, C (checksum) give P + S + D + C, with C computed over S + D.
        if (dynamic_cast<TDfCheckSum*>(field))
            field->SetData(body);
        body += field->Data();
    }
    return preamble + body;
}

void TDataFrame::GetJunkStream(TMemoryStream& ms) const
{
    // Nothing is written when no preamble was marked (-1) or the frame began at the first buffered
    // byte (0).
    if (fiBufferPosFirstPreamble <= 0)
        return;
    // Appends, leaving what ms already holds.
    ms.SetPosition(ms.Size());
    ms.Write(fmsBuffer.data(), fiBufferPosFirstPreamble);
}

void TDataFrame::GetFrameStream(TMemoryStream& ms) const
{
    // Without a start mark, the whole buffer is taken.
    const int start = qMax(0, fiBufferPosStartOfFrame);
    ms.SetPosition(ms.Size());
    ms.Write(fmsBuffer.data() + start, qint64(fmsBuffer.size()) - start);
}

QStringList CleanFrameDefinitionLines(const QStringList& aLines)
{
    QStringList r;
    for (QString line : aLines) {
        // Everything from the first "//" on is dropped before trimming.
        const qsizetype comment = line.indexOf(QLatin1String("//"));
        if (comment >= 0)
            line.truncate(comment);
        line = Trim(line);
        if (!line.isEmpty())
            r.append(line);
    }
    return r;
}
