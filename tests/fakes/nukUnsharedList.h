#pragma once

#include <QList>

// A copy of a list with storage of its own, for a fake that hands out what
// its serving threads record. A copy sharing the record's storage would be
// detached by the caller's first non-const use, reading that storage without
// the lock while a serving thread grows it in place once the record is its
// only owner again.
template <class T> QList<T> nukUnsharedList(const QList<T> &aList)
{
    return QList<T>(aList.cbegin(), aList.cend());
}
