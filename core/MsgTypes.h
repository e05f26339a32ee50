#pragma once
// The types shared by the message service and the system's exception.
#include <QString>
#include <QtGlobal>
#include <functional>

// Message level, with fixed ordinal values (log files and filters rely on them).
enum TMsgTypeId : quint8 {
    eNone = 0,
    eDebug = 1,
    eTrace = 2,
    eInfo = 3,
    eHint = 4,
    eWarning = 5,
    eError = 6,
    eFatal = 7
};

// A message id 0xTTUUMMPP: Param (lowest byte), MethodeNo, UnitNo and
// TypeNo (the level in a delivered message, 0 in exception ids).
struct TMsgId {
    quint32 Value = 0;

    constexpr TMsgId() = default;
    constexpr explicit TMsgId(quint32 aValue) : Value(aValue) {}

    static constexpr TMsgId Make(quint8 aTypeNo, quint8 aUnitNo, quint8 aMethodeNo, quint8 aParam)
    {
        return TMsgId(quint32(aTypeNo) << 24 | quint32(aUnitNo) << 16 | quint32(aMethodeNo) << 8 | aParam);
    }

    constexpr quint8 Param() const { return quint8(Value); }
    constexpr quint8 MethodeNo() const { return quint8(Value >> 8); }
    constexpr quint8 UnitNo() const { return quint8(Value >> 16); }
    constexpr quint8 TypeNo() const { return quint8(Value >> 24); }

    constexpr void SetParam(quint8 a) { SetByte(0, a); }
    constexpr void SetMethodeNo(quint8 a) { SetByte(8, a); }
    constexpr void SetUnitNo(quint8 a) { SetByte(16, a); }
    constexpr void SetTypeNo(quint8 a) { SetByte(24, a); }

    friend constexpr bool operator==(TMsgId a, TMsgId b) { return a.Value == b.Value; }

private:
    constexpr void SetByte(int aShift, quint8 a)
    {
        Value = (Value & ~(quint32(0xFF) << aShift)) | quint32(a) << aShift;
    }
};

// Where messages are delivered: the sender (the sink or the reporting
// object, may be null), the id with TypeNo = level, and the text.
using TNotifyMsgEvent = std::function<void(const void* aSender, TMsgId aId, const QString& aText)>;
