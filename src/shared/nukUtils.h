#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// The variant as an integer; the default for a null or empty variant or one
// whose text is no integer (so 2.5 gives the default).
int VarToIntDef(const QVariant &value, int def);

// Fills list from a ";"-separated text, each part rounded to the nearest
// integer with halves to even, and returns the sum of the items.
int DelimitedToIntList(const QString &text, QList<int> &list);

// Rounding to an integer: nearest, halves to the even neighbour.
qint64 RoundHalfEven(double value);
// Rounding to a number of decimals: halves away from zero.
double RoundToDecimals(double value, int decimals);
