#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace nuksim {

// A compact JSON text writer. The simulated server builds every reply with it,
// member by member, so the order of members is the order of the calls.
class TSimJsonWriter
{
public:
    TSimJsonWriter &beginObject();
    TSimJsonWriter &endObject();
    TSimJsonWriter &beginArray();
    TSimJsonWriter &endArray();
    // Starts a member of the open object; the next value call gives its value.
    TSimJsonWriter &key(const char *name);
    TSimJsonWriter &key(const QString &name);

    TSimJsonWriter &value(const QString &text);
    TSimJsonWriter &value(const char *text) { return value(QString::fromUtf8(text)); }
    TSimJsonWriter &value(int number);
    TSimJsonWriter &value(qint64 number);
    TSimJsonWriter &value(double number);
    TSimJsonWriter &value(bool flag);
    TSimJsonWriter &null();
    // A value given as ready JSON text, written unchanged.
    TSimJsonWriter &raw(const QByteArray &json);

    // Shorthands for one member.
    template <typename T> TSimJsonWriter &member(const char *name, const T &v)
    {
        key(name);
        return value(v);
    }

    const QByteArray &text() const { return m_out; }

    // The body of a JSON string: quote, backslash and control characters escaped.
    static QByteArray escape(const QString &text);
    // Numbers as plain text with up to 15 significant digits and a point.
    static QByteArray number(double value);

private:
    void separate();

    QByteArray m_out;
    std::vector<bool> m_first; // per open container: no member written yet
    bool m_afterKey = false;
};

} // namespace nuksim
