/*
 * Appends JSON text to one byte buffer as the calls come, building no tree. Each call that writes
 * a key or a value first runs separate(); m_first holds one flag per open container, pushed by the
 * begin calls and popped by the end calls, so these must pair up.
 */
#include "nukSimJsonWriter.h"

#include <cmath>

namespace nuksim {

// In [1,2] the first value finds its flag true, writes no comma and clears the flag; the second
// finds it false and writes one. A value or container right after key() only clears m_afterKey, so
// no comma follows the colon.
void TSimJsonWriter::separate()
{
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_first.empty()) {
        if (!m_first.back())
            m_out += ',';
        m_first.back() = false;
    }
}

TSimJsonWriter &TSimJsonWriter::beginObject()
{
    separate();
    m_out += '{';
    m_first.push_back(true);
    return *this;
}

TSimJsonWriter &TSimJsonWriter::endObject()
{
    // No separate() here: a closing bracket never takes a comma.
    m_out += '}';
    m_first.pop_back();
    return *this;
}

TSimJsonWriter &TSimJsonWriter::beginArray()
{
    separate();
    m_out += '[';
    m_first.push_back(true);
    return *this;
}

TSimJsonWriter &TSimJsonWriter::endArray()
{
    m_out += ']';
    m_first.pop_back();
    return *this;
}

TSimJsonWriter &TSimJsonWriter::key(const char *name)
{
    return key(QString::fromUtf8(name));
}

TSimJsonWriter &TSimJsonWriter::key(const QString &name)
{
    separate();
    m_out += '"';
    m_out += escape(name);
    m_out += "\":";
    m_afterKey = true;
    return *this;
}

TSimJsonWriter &TSimJsonWriter::value(const QString &text)
{
    separate();
    m_out += '"';
    m_out += escape(text);
    m_out += '"';
    return *this;
}

TSimJsonWriter &TSimJsonWriter::value(int number)
{
    separate();
    m_out += QByteArray::number(number);
    return *this;
}

TSimJsonWriter &TSimJsonWriter::value(qint64 number)
{
    separate();
    m_out += QByteArray::number(number);
    return *this;
}

TSimJsonWriter &TSimJsonWriter::value(double number)
{
    separate();
    m_out += TSimJsonWriter::number(number);
    return *this;
}

TSimJsonWriter &TSimJsonWriter::value(bool flag)
{
    separate();
    m_out += flag ? "true" : "false";
    return *this;
}

TSimJsonWriter &TSimJsonWriter::null()
{
    separate();
    m_out += "null";
    return *this;
}

TSimJsonWriter &TSimJsonWriter::raw(const QByteArray &json)
{
    separate();
    m_out += json;
    return *this;
}

QByteArray TSimJsonWriter::escape(const QString &text)
{
    QByteArray out;
    const QByteArray utf8 = text.toUtf8();
    out.reserve(utf8.size());
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            out += "\\u00";
            out += "0123456789abcdef"[u >> 4];
            out += "0123456789abcdef"[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

QByteArray TSimJsonWriter::number(double value)
{
    // NaN and infinities, which JSON cannot hold, are written as 0.
    if (!std::isfinite(value))
        return "0";
    // Whole values under 1e15 in magnitude print as integers, so 3.0 gives 3; the rest use up to
    // 15 significant digits.
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QByteArray::number(static_cast<qint64>(value));
    return QByteArray::number(value, 'g', 15);
}

} // namespace nuksim
