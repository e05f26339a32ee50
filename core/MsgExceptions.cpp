/*
 * Builds the id and message of an EMsg. The parameter is added to the id first. The message is
 * then the id and value alone, or those behind the given text.
 */
#include "core/MsgExceptions.h"

quint32 EMsg::AddParam(quint32 aId, int aParam)
{
    if (aParam < 0)
        return aId;
    // E.g. AddParam(0x120300, 300) adds 255, giving 0x1203FF.
    return aId + quint32(qMin(aParam, 255));
}

QString EMsg::MsgNo() const
{
    return Format(QStringLiteral("%.6x:%d"), {FId.Value, FiValue});
}

void EMsg::Init(quint32 aId, int aParam, int aValue, const QString* aText)
{
    FId = TMsgId(AddParam(aId, aParam));
    FiValue = aValue;
    if (aText) {
        FsText = *aText;
        SetMessage(Format(QStringLiteral("%s\r\nID: %.6x:%d"), {FsText, FId.Value, FiValue}));
    } else {
        SetMessage(MsgNo());
    }
}
