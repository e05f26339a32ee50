#pragma once
// EMsg: the system's exception for internal faults. It carries an id
// 0xUUMMPP (unit, routine, detail), a value and an optional text; its
// Message is "%.6x:%d" (id, value) or "%s\r\nID: %.6x:%d" (text, id, value).
//
// A parameter is added to the id: negative adds nothing, above 255 adds 255.
//
// The id is taken by a constrained template so that a braced argument list
// ({5} or {}) can never be taken for an id: EMsg("x %d", {5}, id, value)
// always selects the formatted form.
#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/MsgTypes.h"

#include <concepts>

class EMsg : public Exception {
public:
    EMsg(std::integral auto aId, int aValue) { Init(quint32(aId), -1, aValue, nullptr); }
    EMsg(std::integral auto aId, int aParam, int aValue) { Init(quint32(aId), aParam, aValue, nullptr); }
    EMsg(const QString& aText, std::integral auto aId, int aValue) { Init(quint32(aId), -1, aValue, &aText); }
    EMsg(const QString& aText, std::integral auto aId, int aParam, int aValue)
    {
        Init(quint32(aId), aParam, aValue, &aText);
    }
    EMsg(const QString& aText, const FmtArgs& aArgs, std::integral auto aId, int aParam, int aValue)
    {
        const QString text = Format(aText, aArgs);
        Init(quint32(aId), aParam, aValue, &text);
    }
    EMsg(const QString& aText, const FmtArgs& aArgs, std::integral auto aId, int aValue)
    {
        const QString text = Format(aText, aArgs);
        Init(quint32(aId), -1, aValue, &text);
    }

    TMsgId Id() const { return FId; }
    int Value() const { return FiValue; }
    const QString& Text() const { return FsText; }
    // "%.6x:%d" of Id and Value.
    QString MsgNo() const;

    // aId plus the parameter rule (negative: nothing, above 255: 255).
    static quint32 AddParam(quint32 aId, int aParam);

private:
    // aText null: the id-only message.
    void Init(quint32 aId, int aParam, int aValue, const QString* aText);

    TMsgId FId;
    int FiValue = 0;
    QString FsText;
};
