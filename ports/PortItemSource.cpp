/*
 * Sealed items hold a port's received items in parts, each a queue or a flat byte array, taken
 * oldest part first. Parts without items are not kept on append, and a part is popped once it is
 * exhausted. A bounded take stops at the first part that yields, while a take of everything joins
 * every part. The base Seal moves all that Received returns into a single array part.
 */
#include "ports/PortItemSource.h"

#include <utility>

namespace {

class TQueuePart final : public TSealedPart {
public:
    explicit TQueuePart(PortDataItems::TItemQueue&& aItems) : fItems(std::move(aItems)) {}
    bool Take(QByteArray& msData, qsizetype iMaxBytes) override { return fItems.Take(msData, iMaxBytes); }
    qsizetype Size() const override { return fItems.size(); }

private:
    PortDataItems::TItemQueue fItems;
};

class TArrayPart final : public TSealedPart {
public:
    explicit TArrayPart(QByteArray&& aItems) : fItems(std::move(aItems))
    {
        // Cuts off a trailing partial item: with items of two bytes, a 7-byte array keeps 6 bytes.
        fItems.truncate(fItems.size() - fItems.size() % PortDataItems::cItemSize);
    }
    bool Take(QByteArray& msData, qsizetype iMaxBytes) override
    {
        return PortDataItems::MoveItems(fItems, msData, iMaxBytes);
    }
    qsizetype Size() const override { return fItems.size(); }

private:
    QByteArray fItems;
};

} // namespace

void TSealedItems::Append(std::unique_ptr<TSealedPart> aPart)
{
    if (aPart && aPart->Size() > 0)
        fParts.push_back(std::move(aPart));
}

void TSealedItems::Append(TSealedItems&& aItems)
{
    for (auto& part : aItems.fParts)
        fParts.push_back(std::move(part));
    aItems.fParts.clear();
}

void TSealedItems::Append(PortDataItems::TItemQueue&& aItems)
{
    if (!aItems.isEmpty())
        Append(std::make_unique<TQueuePart>(std::move(aItems)));
    aItems.clear();
}

void TSealedItems::Append(QByteArray&& aItems)
{
    // An array shorter than one item holds nothing whole and is not kept.
    if (aItems.size() >= PortDataItems::cItemSize)
        Append(std::make_unique<TArrayPart>(std::move(aItems)));
    aItems.clear();
}

bool TSealedItems::Take(QByteArray& msData, qsizetype iMaxBytes)
{
    // Everything is asked for only where a copy of it all is the point.
    const bool all = iMaxBytes == PortDataItems::cAllItems;
    bool taken = false;
    QByteArray piece;
    while (!fParts.empty()) {
        // The first part that yields writes into msData; any later ones, reached only when
        // everything is asked for, go into piece and are appended after it.
        if (!fParts.front()->Take(taken ? piece : msData, iMaxBytes)) {
            // A part that yields nothing is discarded, and the next one is tried.
            fParts.pop_front();
            continue;
        }
        if (taken)
            msData.append(piece);
        taken = true;
        if (!all) {
            // A bounded take that emptied its part pops it, so Last and Size see only parts with
            // items left.
            if (fParts.front()->Size() == 0)
                fParts.pop_front();
            return true;
        }
    }
    return taken;
}

void TSealedPart::Drop(PortDataItems::TDropTally& aTally)
{
    // Items are taken 8 MiB at a time, so a large part is never copied out whole.
    constexpr qsizetype cSlice = 8 * 1024 * 1024;
    QByteArray items;
    while (Take(items, cSlice))
        aTally.AddItems(items);
}

void TSealedItems::Drop(PortDataItems::TDropTally& aTally)
{
    for (auto& part : fParts)
        part->Drop(aTally);
    fParts.clear();
    aTally.End();
}

qsizetype TSealedItems::Size() const
{
    qsizetype size = 0;
    for (const auto& part : fParts)
        size += part->Size();
    return size;
}

TSealedItems IPortItemSource::Seal()
{
    TSealedItems sealed;
    QByteArray items;
    if (Received(items))
        sealed.Append(std::move(items));
    return sealed;
}
