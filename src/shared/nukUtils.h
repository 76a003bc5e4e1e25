#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// The variant as an integer; the default for a null or empty variant or one
// whose text is no integer (so 2.5 gives the default).
int VarToIntDef(const QVariant &value, int def);

// Fills list from a ";"-separated text, each part rounded to the nearest
// integer with halves to even, and returns the sum of the items.
int DelimitedToIntList(const QString &text, QList<int> &list);
// The same for the UTF-8 bytes of a text (a reply's value), split in place.
int DelimitedToIntList(QByteArrayView utf8, QList<int> &list);

// Rounding to an integer: nearest, halves to the even neighbour.
qint64 RoundHalfEven(double value);
// Rounding to a number of decimals: halves away from zero.
double RoundToDecimals(double value, int decimals);

// The item at index of an owning list; out of range throws std::out_of_range
// whose message starts with what, the name of the list's owner.
template <typename T>
T *ListItemAt(const std::vector<std::unique_ptr<T>> &list, int index, const char *what)
{
    if (index < 0 || size_t(index) >= list.size())
        throw std::out_of_range(std::string(what) + ": list index out of bounds ("
                                + std::to_string(index) + ")");
    return list[size_t(index)].get();
}
