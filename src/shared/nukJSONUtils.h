#pragma once

#include "nukDateTime.h"
#include "nukJsonNode.h"

#include <QString>

// Lenient readers of reply values: a missing (nullptr) or unreadable value gives
// the default; none of them throws. Numbers never follow the user's locale.

QString JSONToStrDef(const TJsonNode *value, const QString &def);
qint32 JSONToIntDef(const TJsonNode *value, qint32 def);
qint64 JSONToInt64Def(const TJsonNode *value, qint64 def);
double JSONToFloatDef(const TJsonNode *value, double def);
TDateTime JSONToDateTimeDef(const TJsonNode *value, TDateTime def);
TDateTime JSONToTimeDef(const TJsonNode *value, TDateTime def);
QString JSONToGUIDDef(const TJsonNode *value, const QString &def);

// The first member of an object by key, nullptr when missing (or value is no object).
inline const TJsonNode *JSONMember(const TJsonNode *object, QStringView key)
{
    return object ? object->find(key) : nullptr;
}

// Date and time read by fixed character positions ("2023-05-17T10:00:00.000").
TDateTime ISOToDateTimeDef(const QString &text, TDateTime def);
// "yyyy-mm-ddThh:nn:ss.zzzZ" of the local time, written unchanged (the "Z" is a
// literal, there is no conversion to UTC); 0, and a value that is no date, give "".
QString DateTimeToISO(TDateTime value);

QString StripGUIDBraces(const QString &text);
QString AddGUIDBraces(const QString &text);

// Decimal integer text (optional sign, digits only, 32 or 64 bit); nothing otherwise.
std::optional<qint32> StrToIntOpt(QStringView text);
std::optional<qint64> StrToInt64Opt(QStringView text);
// Floating text with "." as the decimal separator; nothing otherwise.
std::optional<double> StrToFloatOpt(QStringView text);
// The same two read straight from UTF-8 bytes (a reply's value), with results
// equal to those of the decoded text; nothing is copied when the bytes are ASCII.
std::optional<qint64> Utf8ToInt64Opt(QByteArrayView utf8);
std::optional<double> Utf8ToFloatOpt(QByteArrayView utf8);
// A number as the system writes it into requests and files: "." as separator,
// no thousands separators, never the locale.
QString FloatToStrDot(double value, int decimals = -1);
