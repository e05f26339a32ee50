#pragma once
// A frame fed the way its owner feeds it: a full buffer is cleared first, a
// completed frame is read (its row without the time cell) and cleared.
#include "core/DataUtils.h"
#include "decode/DataFields.h"
#include "decode/DataFrame.h"
#include "support/ScriptedDialogs.h"

#include <QStringList>

// The frame definition that the tests are built around.
inline QStringList WorkedExample()
{
    return {"FrameField.Junk(Junk, 256)", "Format(Junk, Hex)",
            "FrameField.Preamble(Pre, 1)", "Value=FF", "Format(Pre, Hex)",
            "FrameField.Static(Start, 1)", "Value=02", "Format(Start, Hex)",
            "FrameField.Length(Len, 1, DBE)", "Max=32", "Offset=1", "Format(Len, DBE)",
            "FrameField.Data(Payload, 0)", "Format(Payload, Hex)",
            "FrameField.Checksum(CS, ByteSum)", "Rx.EndOffset=-1", "Format(CS, Hex)"};
}

// The worked example with lines replaced (old line, new line) and lines appended.
inline QStringList WorkedExample(const QList<std::pair<QString, QString>>& aReplace, const QStringList& aAppend = {})
{
    QStringList lines = WorkedExample();
    for (const auto& [from, to] : aReplace)
        lines[lines.indexOf(from)] = to;
    return lines + aAppend;
}

struct TFrameRig {
    explicit TFrameRig(const QStringList& aDefinition, QChar aDirection = QLatin1Char('>'))
        : Frame(aDirection)
    {
        Frame.SetOnMsg([this](const QString& aText) { Messages << aText; });
        Defined = Frame.InitDataFields(aDefinition);
    }

    // Feeds hex bytes; returns how many frames they completed.
    int Feed(const QString& aHex)
    {
        int frames = 0;
        for (const char c : HexStrToStr(aHex, true).toLatin1()) {
            if (Frame.BufferOverflow())
                Frame.Clear();
            if (Frame.Add(quint8(c))) {
                ++frames;
                Rows << Frame.TaggedValues().section(QLatin1Char('\t'), 1);
                Frame.Clear();
            }
        }
        return frames;
    }

    TDataField* Field(const QString& aName) const
    {
        for (int i = 0; i < Frame.FieldCount(); ++i)
            if (Frame.Field(i)->Name() == aName)
                return Frame.Field(i);
        return nullptr;
    }

    TScriptedDialogs Dialogs;
    TDataFrame Frame;
    bool Defined = false;
    QStringList Messages;
    QStringList Rows;
};
