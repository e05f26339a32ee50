// Command definitions and frame commands: the input up to its first NUL is
// read as a command and as a group definition and, as a text, written into
// every field of a command and of a group and read back unchanged, and
// written as the version before the marked field wrote it and read back;
// the rest is sent as a frame command through a frame of two one-byte
// fields.
#include "FuzzCommands.h"

#include "core/CommaSeparatedValue.h"
#include "core/EscTaggedStringAddOn.h"
#include "core/Exceptions.h"
#include "core/MsgExceptions.h"
#include "decode/DataFrame.h"
#include "decode/FrameMonitorFrames.h"

namespace {

TDataFrame& Frame(QChar aDirection)
{
    static const QStringList definition = {"FrameField.Junk(J, 16)", "FrameField.Static(A, 1)", "Value=00",
                                           "Format(A, Hex)",         "FrameField.Data(B, 0)",   "Format(B, Hex)",
                                           "FrameField.Checksum(CS, ByteSum)"};
    static TDataFrame tx(QLatin1Char('<'));
    static TDataFrame rx(QLatin1Char('>'));
    static const bool defined = tx.InitDataFields(definition) && rx.InitDataFields(definition);
    FuzzCheck(defined, "the fuzz frame is defined");
    return aDirection == QLatin1Char('<') ? tx : rx;
}

// A commander that lends the two frames.
class TFramesOwner : public ICmdOwner, public IFrameMonitorFrames {
public:
    bool CheckForDataChunkLabel(const QString&) override { return false; }
    QString InsertDataChunk(const QString& sCmd) override { return sCmd; }
    IFrameMonitorFrames& FrameMonitorFrames() override { return *this; }
    TDataFrame& CommandFrame() override { return Frame(QLatin1Char('<')); }
    TDataFrame& RxCommandFrame() override { return Frame(QLatin1Char('>')); }
};

// A definition read, written and read again writes the same line.
template <class T>
void CheckStableDefinition(const T& aObject, const QString& aInput)
{
    const QString written = aObject.GetDefinition();
    std::unique_ptr<T> again;
    try {
        again = T::CreateObj(nullptr, written);
    } catch (const Exception& e) {
        FuzzFail("a written definition reads back", aInput + QStringLiteral(" -> ") + written + QStringLiteral(": ") + e.Message());
    }
    FuzzCheck(bool(again), "a written definition gives an object", written);
    FuzzCheck(again->GetDefinition() == written, "a definition read back writes the same line",
              aInput + QStringLiteral(" -> ") + written + QStringLiteral(" -> ") + again->GetDefinition());
}

// The input's text as label, command text and comment of a command in every
// format that takes it, and as a group's label: written, the definition is
// one line, and read back, every field comes back as it was.
void CheckTextsSurviveTheDefinition(const QString& aText)
{
    for (const ECmdStream format : {csTxt, csHex, csFrame, csFile}) {
        const std::unique_ptr<TCmdStream> cmd = FuzzCommand(aText, aText, aText, format);
        const QString written = cmd->GetDefinition();
        FuzzCheck(!written.contains(QLatin1Char('\r')) && !written.contains(QLatin1Char('\n')),
                  "a definition is one line", written);
        std::unique_ptr<TCmdStream> back;
        try {
            back = TCmdStream::CreateObj(nullptr, written);
        } catch (const Exception& e) {
            FuzzFail("a command written reads back", written + QStringLiteral(": ") + e.Message());
        }
        FuzzCheck(FuzzSameCommand(back.get(), *cmd), "every field of a command comes back", written);
    }
    TCmdGroup group(nullptr);
    group.SetName(aText);
    const QString written = group.GetDefinition();
    FuzzCheck(!written.contains(QLatin1Char('\r')) && !written.contains(QLatin1Char('\n')),
              "a group definition is one line", written);
    FuzzCheck(FuzzSameGroup(TCmdGroup::CreateObj(nullptr, written).get(), group), "a group's label comes back",
              written);
}

// The input's text as the command text of a command in every format,
// written as the version before the marked field wrote every field:
// escaped, never marked. That version read backslash pairs as pairs; where
// its reading prepares, the command loads, with today's reading of the
// field where that prepares, else with the text that version read.
void CheckEarlierDefinitionLoads(const QString& aText)
{
    for (const ECmdStream format : {csTxt, csHex, csFrame, csFile}) {
        const std::unique_ptr<TCmdStream> cmd = FuzzCommand(QString(), aText, QString(), format);
        const QString field = EscapeCsvText(cmd->Cmd());
        const QString earlier = UnescapeTypedCsvText(field, false);
        const QString today = UnescapeCsvText(field, false);
        if (!TCmdStream::Prepares(cmd->Format(), earlier))
            continue;
        const QString written = QStringLiteral("\"\"; \"") + field + QStringLiteral("\"; ") +
                                TCmdStream::FormatWord(cmd->Format()) + QStringLiteral("; \"\";");
        std::unique_ptr<TCmdStream> back;
        try {
            back = TCmdStream::CreateObj(nullptr, written);
        } catch (const Exception& e) {
            FuzzFail("a command an earlier version wrote loads", written + QStringLiteral(": ") + e.Message());
        }
        FuzzCheck(back && back->Format() == cmd->Format(), "an earlier command keeps its format", written);
        const QString want = TCmdStream::Prepares(cmd->Format(), today) ? today : earlier;
        FuzzCheck(back->Cmd() == want, "an earlier command text reads as that version read it, or as today's reading that prepares",
                  written + QStringLiteral(" -> ") + back->Cmd());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInit(EFuzzApp::Core);
    RegisterTagFunctions();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    const auto [first, second] = FuzzSplit(FuzzBytes(aData, aSize));
    const QString definition = FuzzAnyText(first);
    CheckTextsSurviveTheDefinition(definition);
    CheckEarlierDefinitionLoads(definition);
    try {
        if (const std::unique_ptr<TCmdStream> cmd = TCmdStream::CreateObj(nullptr, definition)) {
            FuzzCheck(cmd->Format() <= csFile, "a command has one of the four formats", definition);
            if (cmd->Format() != csFile)
                CheckStableDefinition(*cmd, definition);
        }
    } catch (const Exception&) {
    }
    try {
        const std::unique_ptr<TCmdGroup> group = TCmdGroup::CreateObj(nullptr, definition);
        FuzzCheck(bool(group), "a group definition always gives a group", definition);
        CheckStableDefinition(*group, definition);
    } catch (const EConvertError&) {
    }

    // A frame command fails only with the system's messages.
    const QString frameCmd = FuzzAnyText(second);
    try {
        static TFramesOwner owner;
        TCmdStream cmd(&owner);
        cmd.SetFormat(csFrame);
        cmd.SetCmd(frameCmd);
        cmd.Stream();
    } catch (const EMsg& e) {
        FuzzCheck(e.Text().isEmpty() || e.Text().startsWith(QStringLiteral("Invalid command\r\n")),
                  "frame errors name the command", e.Message());
    }
    return 0;
}
