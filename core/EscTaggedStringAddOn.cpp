/*
 * Registers the length-prefix tag functions, whose substitute is the argument preceded by one
 * character holding its length.
 */
#include "core/EscTaggedStringAddOn.h"

#include "core/Exceptions.h"
#include "core/Format.h"

QString TTagFuncLength1::GetSubstitute()
{
    if (fsData.size() >= 256)
        throw Exception(QStringLiteral("ESC string length > 0xFF: ") + MsgValue(fsData));
    // Example: "abc" gives the character with code 3 followed by abc.
    return QChar(char16_t(fsData.size())) + fsData;
}

void RegisterTagFunctions()
{
    TEscTaggedString& esc = TEscTaggedString::Instance();
    esc.Add(std::make_unique<TTagFuncLength1>(QStringLiteral("\\FL1["), QLatin1Char(']')));
    esc.Add(std::make_unique<TTagFuncLength1>(QStringLiteral("\\L["), QLatin1Char(']')));
}
