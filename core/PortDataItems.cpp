#include "core/PortDataItems.h"

namespace PortDataItems {

void AppendBytes(QByteArray& aBuffer, EPortItemTag aTag, const QByteArray& aData)
{
    AppendEach(aBuffer, aTag, aData.cbegin(), aData.cend(), [](char c) { return quint8(c); });
}

void AppendText(QByteArray& aBuffer, EPortItemTag aTag, QStringView aText)
{
    AppendEach(aBuffer, aTag, aText.cbegin(), aText.cend(), [](QChar c) { return quint8(c.unicode() & 0xFF); });
}

bool MoveItems(QByteArray& aBuffer, QByteArray& msData)
{
    if (aBuffer.isEmpty())
        return false;
    msData.swap(aBuffer);
    aBuffer.truncate(0);
    return true;
}

} // namespace PortDataItems
