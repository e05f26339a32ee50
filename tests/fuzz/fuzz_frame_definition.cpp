// Frame definitions and the bytes they decode: the input is a definition
// text, a NUL, then received bytes. The definition is read (raw lines, or
// cleaned as a configuration file when the input's size is odd), the bytes
// are added in chunks the way the frame monitor adds them, every completed
// frame is rendered, and a send frame of the same definition is filled with
// the received values and turned into bytes.
#include "FuzzSupport.h"

#include "core/MsgExceptions.h"
#include "decode/DataFields.h"
#include "decode/DataFrame.h"

namespace {

// Rendering may raise only for a format the field kind cannot show.
bool RenderingFault(const EMsg& e)
{
    return e.Id().Value == 0x340800;
}

QStringList Captions(const TDataFrame& aFrame)
{
    QStringList r;
    for (int i = 0; i < aFrame.FieldCount(); ++i)
        for (const TFormat& f : aFrame.Field(i)->Formats())
            r << f.Caption();
    return r;
}

void CheckDefined(const TDataFrame& aFrame, bool aDefined, const QString& aText)
{
    FuzzCheck(aDefined == (aFrame.FieldCount() > 0), "a refused definition leaves no fields", aText);
    if (aDefined)
        FuzzCheck(aFrame.FieldCount() == 1 || dynamic_cast<const TDfJunkStream*>(aFrame.Field(0)),
                  "field 0 is the junk field", aText);
}

// Every value of the frame just completed, by caption.
QStringList Values(const TDataFrame& aFrame, const QStringList& aCaptions)
{
    QStringList values;
    for (const QString& caption : aCaptions) {
        QString text;
        try {
            aFrame.DataFieldGet(caption, text);
        } catch (const EMsg& e) {
            FuzzCheck(RenderingFault(e), "reading a field raises only for an unsupported format", e.Message());
        }
        values << text;
    }
    return values;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInit(EFuzzApp::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    const auto [definitionBytes, bytes] = FuzzSplit(FuzzBytes(aData, aSize));
    const QString definitionText = QString::fromUtf8(definitionBytes);
    QStringList definition = definitionText.split(QLatin1Char('\n'));
    if (aSize % 2)
        definition = CleanFrameDefinitionLines(definition);

    TDataFrame receive(QLatin1Char('>'));
    // A listener, so that the messages are formatted.
    QString lastMessage;
    receive.SetOnMsg([&lastMessage](const QString& aText) { lastMessage = aText; });
    const bool defined = receive.InitDataFields(definition);
    CheckDefined(receive, defined, definitionText);
    const QStringList captions = Captions(receive);
    try {
        receive.TaggedCaptions();
    } catch (const Exception& e) {
        FuzzFail("the caption row never raises", e.Message());
    }

    QStringList received;
    // Chunks of 1 to 8 bytes, as port data items bring them.
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        const qsizetype chunk = 1 + quint8(bytes[pos]) % 8;
        for (qsizetype i = pos; i < qMin(bytes.size(), pos + chunk); ++i) {
            if (receive.BufferOverflow())
                receive.Clear();
            bool complete = false;
            try {
                complete = receive.Add(quint8(bytes[i]));
            } catch (const Exception& e) {
                FuzzFail("adding a byte never raises", e.Message());
            }
            FuzzCheck(receive.FieldCount() <= 1 ||
                          (receive.FieldIdx() >= 1 && receive.FieldIdx() < receive.FieldCount()),
                      "the current field lies in the list");
            if (!complete)
                continue;
            try {
                receive.TaggedValues();
            } catch (const EMsg& e) {
                FuzzCheck(RenderingFault(e), "a row raises only for an unsupported format", e.Message());
            }
            received = Values(receive, captions);
            receive.Clear();
        }
        pos += chunk;
    }

    TDataFrame send(QLatin1Char('<'));
    CheckDefined(send, send.InitDataFields(definition), definitionText);
    try {
        send.DataStreamPreset();
        for (qsizetype i = 0; i < received.size(); ++i)
            send.DataFieldSet(captions[i], received[i]);
        const QString stream = send.DataStream();
        for (const QChar c : stream)
            FuzzCheck(c.unicode() <= 0xFF, "a frame to send holds bytes only", stream);
        Values(send, Captions(send));
    } catch (const EMsg& e) {
        // A preset that does not fit its field, or a data length the length refuses.
        FuzzCheck(e.Id().Value == 0x343200 || e.Id().Value == 0x320400, "sending raises only its own faults",
                  e.Message());
    }
    return 0;
}
