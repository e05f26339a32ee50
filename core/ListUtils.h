#pragma once
// Freeing the objects that lists hold.
#include <QList>
#include <QString>
#include <utility>

// Deletes every object of aList (empty entries skipped, each freed entry set
// to empty), then clears the list.
template <class T>
void FreeListObjects(QList<T*>& aList)
{
    for (T*& item : aList) {
        if (item) {
            T* obj = item;
            item = nullptr;
            delete obj;
        }
    }
    aList.clear();
}

// The same for the objects attached to the entries of a string list.
template <class T>
void FreeStringsObjects(QList<std::pair<QString, T*>>& aStrings)
{
    for (auto& entry : aStrings) {
        if (entry.second) {
            T* obj = entry.second;
            entry.second = nullptr;
            delete obj;
        }
    }
    aStrings.clear();
}
