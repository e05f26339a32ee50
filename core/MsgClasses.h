#pragma once
// The message sink. The application log creates the one TMsgClass, hooks
// OnNewMsg to its writer and sets Level; TMsg delivers to it. The sink is
// a plain object of the GUI thread (TMsg hands reports from other threads
// over to the GUI thread before touching it).
#include "core/Format.h"
#include "core/MsgTypes.h"

#include <QString>
#include <functional>

class TMsgBase {
public:
    virtual ~TMsgBase() = default;

    const TNotifyMsgEvent& OnNewMsg() const { return FOnNewMsg; }
    void SetOnNewMsg(TNotifyMsgEvent aEvent) { FOnNewMsg = std::move(aEvent); }

    // Delivers to OnNewMsg (sender: this) with aId's TypeNo replaced by aType.
    virtual void NewMsg(TMsgTypeId aType, quint32 aId, const QString& aText);
    // Builds the id from the bytes and delivers to OnNewMsg, sender this / aSender.
    void NewMsg(TMsgTypeId aType, quint8 aUnit, quint8 aMethode, quint8 aParam, const QString& aText);
    void NewMsg(const void* aSender, TMsgTypeId aType, quint8 aUnit, quint8 aMethode, quint8 aParam,
                const QString& aText);

    // 0..7 -> 7 - aNumber (0 = eFatal, 7 = eNone); above 7 and below 0 -> eNone.
    static TMsgTypeId IntToMsgTypeId(int aNumber);
    // "Fatal", "Error", "Warning", "Hint", "Info", "Trace", "Debug" (any case), else aDefault.
    static TMsgTypeId TextToMsgTypeId(const QString& aLevel, TMsgTypeId aDefault);

protected:
    TNotifyMsgEvent FOnNewMsg;
};

class TMsgClass : public TMsgBase {
public:
    using TMsgNoticeEvent = std::function<void(const void* aSender)>;

    // The one sink: created on the first call, returned on every call.
    static TMsgClass* CreateSingleton();
    // Frees the sink; later messages fall back to message boxes.
    static void ReleaseSingleton();
    // The sink, or null. Safe to call from any thread.
    static TMsgClass* GetSingleton();

    TMsgTypeId Level() const { return FLevel; }
    void SetLevel(TMsgTypeId aLevel) { FLevel = aLevel; }
    int Flag() const { return FiFlag; }
    void SetFlag(int aFlag) { FiFlag = aFlag; }
    // When assigned, messages are stored in Id/Text instead of going to OnNewMsg.
    const TMsgNoticeEvent& OnMsgNotice() const { return FOnMsgNotice; }
    void SetOnMsgNotice(TMsgNoticeEvent aEvent) { FOnMsgNotice = std::move(aEvent); }
    TMsgId Id() const { return FId; }
    const QString& Text() const { return FsText; }
    void Clear();

    using TMsgBase::NewMsg;
    // Drops messages below Level; otherwise stores them (OnMsgNotice) or delivers them.
    void NewMsg(TMsgTypeId aType, quint32 aId, const QString& aText) override;

    void Debug(const QString& aText, quint32 aId) { NewMsg(eDebug, aId, aText); }
    void Debug(const QString& aText, const FmtArgs& aArgs, quint32 aId) { NewMsg(eDebug, aId, Format(aText, aArgs)); }
    void Trace(const QString& aText, quint32 aId) { NewMsg(eTrace, aId, aText); }
    void Trace(const QString& aText, const FmtArgs& aArgs, quint32 aId) { NewMsg(eTrace, aId, Format(aText, aArgs)); }
    void Info(const QString& aText, quint32 aId) { NewMsg(eInfo, aId, aText); }
    void Info(const QString& aText, const FmtArgs& aArgs, quint32 aId) { NewMsg(eInfo, aId, Format(aText, aArgs)); }
    void Hint(const QString& aText, quint32 aId) { NewMsg(eHint, aId, aText); }
    void Hint(const QString& aText, const FmtArgs& aArgs, quint32 aId) { NewMsg(eHint, aId, Format(aText, aArgs)); }
    void Warning(const QString& aText, quint32 aId) { NewMsg(eWarning, aId, aText); }
    void Warning(const QString& aText, const FmtArgs& aArgs, quint32 aId)
    {
        NewMsg(eWarning, aId, Format(aText, aArgs));
    }
    void Error(const QString& aText, quint32 aId) { NewMsg(eError, aId, aText); }
    void Error(const QString& aText, const FmtArgs& aArgs, quint32 aId) { NewMsg(eError, aId, Format(aText, aArgs)); }
    void Fatal(const QString& aText, quint32 aId) { NewMsg(eFatal, aId, aText); }
    void Fatal(const QString& aText, const FmtArgs& aArgs, quint32 aId) { NewMsg(eFatal, aId, Format(aText, aArgs)); }

private:
    TMsgClass() = default;

    TMsgNoticeEvent FOnMsgNotice;
    TMsgId FId;
    QString FsText;
    TMsgTypeId FLevel = eNone;
    int FiFlag = 0;
};
