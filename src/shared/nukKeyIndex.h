#pragma once

#include <QHash>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

template <typename Key, typename Item, typename Tag> class TnukKeyIndex;

// Base of an item that a list finds by key through a TnukKeyIndex. A key
// setter stores through ChangeKey, so the list's index follows the change.
// A copy of an item belongs to no list. An item found by more than one key
// has one base per key, told apart by Tag.
template <typename Key, typename Item, typename Tag = void> class TnukIndexedItem
{
public:
    TnukIndexedItem() = default;
    TnukIndexedItem(const TnukIndexedItem &) {}
    TnukIndexedItem &operator=(const TnukIndexedItem &) { return *this; }

protected:
    ~TnukIndexedItem() = default;

    void ChangeKey(Key &aField, const Key &aValue)
    {
        if (aField == aValue)
            return;
        const Key old = aField;
        aField = aValue;
        if (FKeyIndex)
            FKeyIndex->KeyChanged(static_cast<Item *>(this), old);
    }

private:
    friend class TnukKeyIndex<Key, Item, Tag>;
    TnukKeyIndex<Key, Item, Tag> *FKeyIndex = nullptr;
    // When the item joined its list: list order, since lists only append.
    std::uint64_t FJoined = 0;
};

// The index beside an owning list (a vector of unique_ptr) whose find-or-add
// and lookups take the first item with a key: a hash from each key to its
// items in list order, kept right on every append, removal, clearing and key
// change, so a lookup costs the same however long the list is. aKeyOf reads
// an item's key.
template <typename Key, typename Item, typename Tag = void> class TnukKeyIndex
{
    using TBase = TnukIndexedItem<Key, Item, Tag>;

public:
    using TKeyOf = Key (*)(const Item &);
    using TList = std::vector<std::unique_ptr<Item>>;

    // The list itself is not read: its order is the order of the Added calls,
    // as items are only ever appended.
    TnukKeyIndex(const TList & /*aList*/, TKeyOf aKeyOf)
        : FKeyOf(aKeyOf)
    {}
    TnukKeyIndex(const TnukKeyIndex &) = delete;
    TnukKeyIndex &operator=(const TnukKeyIndex &) = delete;

    // The first item of the list with this key, or nullptr.
    Item *Find(const Key &aKey) const
    {
        ++FProbes;
        const auto it = FFirst.constFind(aKey);
        return it == FFirst.constEnd() ? nullptr : it->First;
    }

    // aItem was appended to the list.
    void Added(Item *aItem)
    {
        static_cast<TBase *>(aItem)->FKeyIndex = this;
        static_cast<TBase *>(aItem)->FJoined = ++FJoinedCount;
        ++FProbes;
        Entry &e = FFirst[FKeyOf(*aItem)];
        if (!e.First)
            e.First = aItem;
        else
            e.Later.push_back(aItem);
    }

    // aItem is about to leave the list (or to change its key from aKey).
    void Removed(Item *aItem) { Unlink(aItem, FKeyOf(*aItem)); }

    // The list was emptied.
    void Cleared() { FFirst.clear(); }

    // Items looked at or hashed so far: one per lookup or insertion. A measure
    // of the work done, for tests that check it grows with the input alone.
    std::int64_t Probes() const { return FProbes; }

private:
    friend class TnukIndexedItem<Key, Item, Tag>;

    struct Entry
    {
        Item *First = nullptr;
        // Further items with the same key, in list order; empty (and without a
        // heap block) for the usual unique key.
        std::vector<Item *> Later;
    };

    void Unlink(Item *aItem, const Key &aKey)
    {
        ++FProbes;
        const auto it = FFirst.find(aKey);
        if (it == FFirst.end())
            return;
        Entry &e = it.value();
        if (e.First == aItem) {
            if (e.Later.empty()) {
                FFirst.erase(it);
                return;
            }
            e.First = e.Later.front();
            e.Later.erase(e.Later.begin());
            return;
        }
        // Searched from the end: an item that takes its key right after it
        // joined the list (the way readers fill items) is the last one there.
        const auto later = std::find(e.Later.rbegin(), e.Later.rend(), aItem);
        if (later != e.Later.rend())
            e.Later.erase(std::next(later).base());
    }

    static std::uint64_t JoinedOf(const Item *aItem)
    {
        return static_cast<const TBase *>(aItem)->FJoined;
    }

    void KeyChanged(Item *aItem, const Key &aOld)
    {
        Unlink(aItem, aOld);
        const Key key = FKeyOf(*aItem);
        ++FProbes;
        Entry &e = FFirst[key];
        if (!e.First) {
            e.First = aItem;
            return;
        }
        // The key is held already: the item goes among its items by list
        // order, which is the order in which they joined the list.
        const std::uint64_t joined = JoinedOf(aItem);
        if (joined < JoinedOf(e.First)) {
            e.Later.insert(e.Later.begin(), e.First);
            e.First = aItem;
            return;
        }
        e.Later.insert(
            std::upper_bound(e.Later.begin(), e.Later.end(), joined,
                             [](std::uint64_t j, const Item *i) { return j < JoinedOf(i); }),
            aItem);
    }

    TKeyOf FKeyOf;
    QHash<Key, Entry> FFirst;
    std::uint64_t FJoinedCount = 0;
    mutable std::int64_t FProbes = 0;
};

// Removes and frees the first item of aList with aKey, if any; aIndex is the
// list's index.
template <typename Key, typename Item, typename Tag>
void EraseFirstByKey(std::vector<std::unique_ptr<Item>> &aList,
                     TnukKeyIndex<Key, Item, Tag> &aIndex, const Key &aKey)
{
    Item *found = aIndex.Find(aKey);
    if (!found)
        return;
    aIndex.Removed(found);
    aList.erase(std::find_if(aList.begin(), aList.end(),
                             [found](const auto &item) { return item.get() == found; }));
}
