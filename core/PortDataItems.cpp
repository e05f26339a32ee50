#include "core/PortDataItems.h"

#include <cstring>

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

bool MoveItems(QByteArray& aBuffer, QByteArray& msData, qsizetype iMaxBytes)
{
    const qsizetype whole = aBuffer.size() - aBuffer.size() % cItemSize;
    if (iMaxBytes >= whole)
        return MoveItems(aBuffer, msData);
    const qsizetype size = qMax<qsizetype>(cItemSize, iMaxBytes - iMaxBytes % cItemSize);
    msData.resize(size);
    std::memcpy(msData.data(), aBuffer.constData(), size_t(size));
    // Qt moves the array's start: what stays is not copied.
    aBuffer.remove(0, size);
    return true;
}

QString DroppedNote(qint64 iBytes)
{
    return QStringLiteral("[%1 bytes dropped: the display fell behind]").arg(iBytes);
}

bool TPendingBound::Fits(const QByteArray& aBuffer, qsizetype aSize) const
{
    return !Active || aBuffer.isEmpty() || aBuffer.size() + aSize <= Limit;
}

bool TPendingBound::Admit(QByteArray& aBuffer, qsizetype aSize)
{
    if (fiDropped > 0 && Fits(aBuffer, aSize + DroppedNote(fiDropped).size() * cItemSize))
        WriteNote(aBuffer);
    return fiDropped == 0 && Fits(aBuffer, aSize);
}

template <class W>
bool TPendingBound::AppendCounted(QByteArray& aBuffer, EPortItemTag aTag, qsizetype iItems, W&& aWrite)
{
    if (iItems == 0)
        return true;
    if (Admit(aBuffer, iItems * cItemSize)) {
        aWrite();
        return true;
    }
    if (aTag != pitComment)
        fiDropped += iItems;
    return false;
}

bool TPendingBound::AppendBytes(QByteArray& aBuffer, EPortItemTag aTag, const QByteArray& aData)
{
    return AppendCounted(aBuffer, aTag, aData.size(), [&] { PortDataItems::AppendBytes(aBuffer, aTag, aData); });
}

bool TPendingBound::AppendText(QByteArray& aBuffer, EPortItemTag aTag, QStringView aText)
{
    return AppendCounted(aBuffer, aTag, aText.size(), [&] { PortDataItems::AppendText(aBuffer, aTag, aText); });
}

void TPendingBound::Append(QByteArray& aBuffer, const QByteArray& aItems)
{
    if (aItems.isEmpty())
        return;
    if (Admit(aBuffer, aItems.size())) {
        aBuffer.append(aItems);
        return;
    }
    const char* p = aItems.constData();
    const char* end = p + (aItems.size() - aItems.size() % cItemSize);
    for (; p < end; p += cItemSize)
        fiDropped += DecodeItem(p).Tag != pitComment;
}

void TPendingBound::Taken(QByteArray& aBuffer)
{
    if (fiDropped > 0 && Fits(aBuffer, DroppedNote(fiDropped).size() * cItemSize))
        WriteNote(aBuffer);
}

void TPendingBound::WriteNote(QByteArray& aBuffer)
{
    PortDataItems::AppendText(aBuffer, pitComment, DroppedNote(fiDropped));
    fiDropped = 0;
}

} // namespace PortDataItems
