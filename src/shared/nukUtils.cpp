#include "nukUtils.h"

#include "nukJSONUtils.h"

#include <cmath>

qint64 RoundHalfEven(double value)
{
    // nearbyint follows the current rounding mode, which is round-half-even by default.
    return qint64(std::nearbyint(value));
}

double RoundToDecimals(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

int VarToIntDef(const QVariant &value, int def)
{
    if (!value.isValid() || value.isNull())
        return def;
    const QString text = value.toString();
    if (text.isEmpty())
        return def;
    return StrToIntOpt(text).value_or(def);
}

int DelimitedToIntList(const QString &text, QList<int> &list)
{
    QStringList parts;
    if (!text.isEmpty())
        parts = text.split(QLatin1Char(';'));
    list.resize(parts.size());
    int sum = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString part = parts.at(i);
        if (part.size() >= 2 && part.startsWith(QLatin1Char('"')) && part.endsWith(QLatin1Char('"')))
            part = part.mid(1, part.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\""));
        const double v = StrToFloatOpt(part).value_or(0.0);
        list[i] = int(RoundHalfEven(v));
        sum += list[i];
    }
    return sum;
}
