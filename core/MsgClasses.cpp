/*
 * Routes messages either to a per-object callback in TMsgBase or to the single TMsgClass sink,
 * held in an atomic pointer. The sink drops messages below its FLevel. With FOnMsgNotice set, it
 * keeps the latest id and text for the handler to read; otherwise it falls back to the base
 * callback.
 */
#include "core/MsgClasses.h"

#include <atomic>

namespace {
// Read from any thread (TMsg asks whether a sink exists), written on the GUI thread.
std::atomic<TMsgClass*> gSink{nullptr};
} // namespace

void TMsgBase::NewMsg(TMsgTypeId aType, quint32 aId, const QString& aText)
{
    if (!FOnNewMsg)
        return;
    TMsgId id(aId);
    id.SetTypeNo(aType);
    FOnNewMsg(this, id, aText);
}

void TMsgBase::NewMsg(TMsgTypeId aType, quint8 aUnit, quint8 aMethode, quint8 aParam, const QString& aText)
{
    NewMsg(this, aType, aUnit, aMethode, aParam, aText);
}

void TMsgBase::NewMsg(const void* aSender, TMsgTypeId aType, quint8 aUnit, quint8 aMethode, quint8 aParam,
                      const QString& aText)
{
    if (FOnNewMsg)
        FOnNewMsg(aSender, TMsgId::Make(aType, aUnit, aMethode, aParam), aText);
}

TMsgTypeId TMsgBase::IntToMsgTypeId(int aNumber)
{
    if (aNumber < 0 || aNumber > 7)
        return eNone;
    // The numbers run opposite to the enum: 0 gives TMsgTypeId(7) and 7 gives TMsgTypeId(0);
    // anything outside 0..7 gives eNone.
    return TMsgTypeId(7 - aNumber);
}

TMsgTypeId TMsgBase::TextToMsgTypeId(const QString& aLevel, TMsgTypeId aDefault)
{
    static const struct {
        const char* Name;
        TMsgTypeId Level;
    } kLevels[] = {{"Fatal", eFatal}, {"Error", eError}, {"Warning", eWarning}, {"Hint", eHint},
                   {"Info", eInfo},   {"Trace", eTrace}, {"Debug", eDebug}};
    for (const auto& l : kLevels)
        if (aLevel.compare(QLatin1String(l.Name), Qt::CaseInsensitive) == 0)
            return l.Level;
    return aDefault;
}

TMsgClass* TMsgClass::CreateSingleton()
{
    TMsgClass* sink = gSink.load();
    if (!sink) {
        sink = new TMsgClass;
        gSink.store(sink);
    }
    return sink;
}

void TMsgClass::ReleaseSingleton()
{
    // exchange clears the pointer before the delete, so GetSingleton no longer returns the object
    // being freed.
    delete gSink.exchange(nullptr);
}

TMsgClass* TMsgClass::GetSingleton()
{
    return gSink.load();
}

void TMsgClass::Clear()
{
    FId = TMsgId();
    FsText.clear();
}

void TMsgClass::NewMsg(TMsgTypeId aType, quint32 aId, const QString& aText)
{
    // Types ordered below FLevel are dropped, so raising FLevel silences the lower ones.
    if (FLevel > aType)
        return;
    if (FOnMsgNotice) {
        FId = TMsgId(aId);
        FId.SetTypeNo(aType);
        FsText = aText;
        // The handler gets no message arguments; it reads FId and FsText, which stay set until the
        // next message or Clear.
        FOnMsgNotice(nullptr);
        return;
    }
    TMsgBase::NewMsg(aType, aId, aText);
}
