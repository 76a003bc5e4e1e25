#include "nukIniFile.h"

#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

namespace {

// Windows-1252 0x80..0x9F; the five bytes the code page leaves undefined map to
// the C1 control of the same value, as Windows itself converts them.
constexpr char16_t kCp1252High[32]
    = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
       0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
       0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString decodeCp1252(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        text.append(b >= 0x80 && b < 0xA0 ? QChar(kCp1252High[b - 0x80]) : QChar(char16_t(b)));
    }
    return text;
}

std::optional<int> parseInteger(const QString &text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool negative = false;
    if (t.front() == u'-' || t.front() == u'+') {
        negative = t.front() == u'-';
        t.remove(0, 1);
    }
    int base = 10;
    if (t.startsWith(u'$')) {
        base = 16;
        t.remove(0, 1);
    } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t.remove(0, 2);
    }
    if (t.isEmpty())
        return std::nullopt;
    const auto isDigitOfBase = [base](QChar ch) {
        const char16_t c = ch.unicode();
        if (c >= u'0' && c <= u'9')
            return true;
        return base == 16 && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'));
    };
    if (!std::all_of(t.cbegin(), t.cend(), isDigitOfBase) || t.size() > 18)
        return std::nullopt;
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    const qlonglong s = negative ? -v : v;
    // Hexadecimal texts name bit patterns, so $FFFFFFFF is -1 as on Windows.
    if (base == 16 && !negative && s <= 0xFFFFFFFFLL)
        return int(quint32(s));
    if (s < INT_MIN || s > INT_MAX)
        return std::nullopt;
    return int(s);
}

// A number of the locale's form too small for a double: QLocale refuses it
// as it refuses text that is no number, although its value is 0 (as strtod
// reads it). Told apart by its parts: a mantissa that is a number other than
// 0 and a whole exponent make it a number. 0 with the mantissa's sign then.
std::optional<double> underflowedToZero(const QLocale &locale, const QString &text)
{
    const QString exponential = locale.exponential();
    const qsizetype at = text.lastIndexOf(exponential, -1, Qt::CaseInsensitive);
    if (exponential.isEmpty() || at <= 0)
        return std::nullopt;
    bool mantissaOk = false, exponentOk = false;
    const double mantissa = locale.toDouble(text.left(at), &mantissaOk);
    const double exponent = locale.toDouble(text.mid(at + exponential.size()), &exponentOk);
    if (!mantissaOk || !exponentOk || mantissa == 0 || !std::isfinite(mantissa)
        || exponent != std::trunc(exponent) || exponent >= 0)
        return std::nullopt;
    return std::signbit(mantissa) ? -0.0 : 0.0;
}

} // namespace

QString DecodeCp1252Bytes(const QByteArray &bytes)
{
    return decodeCp1252(bytes);
}

QString DecodeAnsiBytes(const QByteArray &bytes)
{
    // A byte-order mark is text like any other here: only the start of a whole
    // file can hold one that names its encoding.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return decodeCp1252(bytes);
}

bool TnukIniFile::LoadFromFile(const QString &fileName, QString *error)
{
    Clear();
    QFile file(fileName);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot read \"%1\": %2").arg(fileName, file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("Cannot read \"%1\": %2").arg(fileName, file.errorString());
        return false;
    }
    LoadFromBytes(bytes);
    return true;
}

void TnukIniFile::LoadFromBytes(const QByteArray &bytes)
{
    Clear();
    TSection *current = nullptr;
    // Line by line, without a list of every line in between: a large file
    // costs its text once, not three times.
    const auto eachLine = [](auto text, auto &&handle) {
        for (qsizetype from = 0; from <= text.size();) {
            qsizetype end = text.indexOf('\n', from);
            if (end < 0)
                end = text.size();
            auto line = text.sliced(from, end - from);
            if (line.endsWith('\r'))
                line.chop(1);
            handle(line);
            from = end + 1;
        }
    };
    const auto parse = [this, &current](QStringView line) { parseLine(line, current); };
    // The mark at the start of the file names its encoding and is dropped;
    // any further one is part of the text, so the decoders keep it.
    const auto decodeAfterMark = [](QStringDecoder::Encoding encoding, QByteArrayView rest) {
        QStringDecoder dec(encoding, QStringDecoder::Flag::ConvertInitialBom);
        return QString(dec.decode(rest));
    };
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        FEncoding = TEncoding::Utf8Bom;
        const QString text = decodeAfterMark(QStringDecoder::Utf8, QByteArrayView(bytes).sliced(3));
        eachLine(QStringView(text), parse);
        FCrLf = text.contains(QLatin1String("\r\n"));
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const bool le = bytes.startsWith("\xFF\xFE");
        FEncoding = le ? TEncoding::Utf16LE : TEncoding::Utf16BE;
        const QString text = decodeAfterMark(le ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                                             QByteArrayView(bytes).sliced(2));
        eachLine(QStringView(text), parse);
        // Found in the text, not the bytes: the byte pattern of a UTF-16 line
        // end may straddle two characters or stand in a file of one byte each.
        FCrLf = text.contains(QLatin1String("\r\n"));
    } else {
        // Without a mark each line is decoded on its own, so a file edited on
        // both systems loses neither its UTF-8 nor its Windows-1252 lines.
        FEncoding = TEncoding::Ansi;
        eachLine(QByteArrayView(bytes), [&parse](QByteArrayView line) {
            const bool ascii
                = std::all_of(line.begin(), line.end(), [](char c) { return uchar(c) < 0x80; });
            parse(ascii ? QString::fromLatin1(line) : DecodeAnsiBytes(line.toByteArray()));
        });
        FCrLf = bytes.contains("\r\n");
    }
}

void TnukIniFile::parseLine(QStringView line, TSection *&current)
{
    const QStringView s = line.trimmed();
    if (s.isEmpty())
        return;
    if (s.startsWith(u'[') && s.endsWith(u']')) {
        // A repeated section joins the first one, where lookups find it.
        current = &sectionFor(s.sliced(1, s.size() - 2).trimmed().toString());
        return;
    }
    const qsizetype eq = s.indexOf(u'=');
    TLine entry;
    if (!s.startsWith(u';') && eq > 0) {
        entry.isPair = true;
        entry.key = s.left(eq).trimmed().toString();
        entry.value = s.sliced(eq + 1).trimmed().toString();
    } else {
        entry.raw = s.toString();
    }
    if (current)
        current->append(std::move(entry));
    else
        FPreamble.append(entry.raw.isNull() ? s.toString() : entry.raw);
}

QByteArray TnukIniFile::ToBytes() const
{
    const QString eol = FCrLf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString text;
    for (const QString &l : FPreamble)
        text += l + eol;
    bool first = true;
    for (const TSection &s : FSections) {
        if (!first)
            text += eol;
        first = false;
        text += u'[' + s.name + u']' + eol;
        for (const TLine &l : s.lines)
            text += (l.isPair ? l.key + u'=' + l.value : l.raw) + eol;
    }
    // Lines are kept trimmed, so a U+FEFF that followed blanks on the first
    // line would begin a file without a mark and read back as one: the blank
    // before it keeps it text (and is trimmed again on reading).
    if (FEncoding == TEncoding::Ansi && text.startsWith(QChar(0xFEFF)))
        text.prepend(u' ');
    switch (FEncoding) {
    case TEncoding::Ansi: return text.toUtf8();
    case TEncoding::Utf8Bom: return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case TEncoding::Utf16LE:
    case TEncoding::Utf16BE: {
        const bool le = FEncoding == TEncoding::Utf16LE;
        QStringEncoder enc(le ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE);
        QByteArray out = le ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
        out += QByteArray(enc.encode(text));
        return out;
    }
    }
    return text.toUtf8();
}

bool TnukIniFile::SaveToFile(const QString &fileName, QString *error) const
{
    QSaveFile file(fileName);
    const auto fail = [&](const QString &reason) {
        if (error)
            *error = QStringLiteral("Cannot write \"%1\": %2").arg(fileName, reason);
        return false;
    };
    // Unbuffered, so a short write shows here: a buffered QSaveFile can
    // commit a file the disk cut short and report success.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(file.errorString());
    // Before any byte is written, so the secrets are never readable by others.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return fail(file.errorString());
    const QByteArray bytes = ToBytes();
    if (file.write(bytes) != bytes.size())
        return fail(file.errorString());
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

void TnukIniFile::Clear()
{
    FPreamble.clear();
    FSections.clear();
    FSectionIndex.clear();
    FEncoding = TEncoding::Ansi;
    FCrLf = false;
}

QStringList TnukIniFile::Sections() const
{
    QStringList names;
    for (const TSection &s : FSections)
        names.append(s.name);
    return names;
}

QStringList TnukIniFile::Keys(const QString &section) const
{
    QStringList keys;
    if (const TSection *s = findSection(section)) {
        for (const TLine &l : s->lines) {
            if (l.isPair)
                keys.append(l.key);
        }
    }
    return keys;
}

bool TnukIniFile::SectionExists(const QString &section) const
{
    return findSection(section) != nullptr;
}

bool TnukIniFile::ValueExists(const QString &section, const QString &key) const
{
    return findPair(section, key) != nullptr;
}

void TnukIniFile::EraseSection(const QString &section)
{
    const auto it = FSectionIndex.constFind(foldedName(section));
    if (it == FSectionIndex.cend())
        return;
    FSections.removeAt(*it);
    FSectionIndex.clear();
    for (qsizetype i = 0; i < FSections.size(); ++i)
        FSectionIndex.insert(foldedName(FSections.at(i).name), i);
}

void TnukIniFile::DeleteKey(const QString &section, const QString &key)
{
    TSection *s = findSection(section);
    if (!s || s->find(key) < 0)
        return;
    s->lines.removeIf([&key](const TLine &l) {
        return l.isPair && l.key.compare(key, Qt::CaseInsensitive) == 0;
    });
    s->reindex();
}

QString TnukIniFile::ReadString(const QString &section, const QString &key,
                                const QString &def) const
{
    const TLine *l = findPair(section, key);
    return l ? l->value : def;
}

int TnukIniFile::ReadInteger(const QString &section, const QString &key, int def) const
{
    const TLine *l = findPair(section, key);
    if (!l)
        return def;
    return parseInteger(l->value).value_or(def);
}

bool TnukIniFile::ReadBool(const QString &section, const QString &key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double TnukIniFile::ReadFloat(const QString &section, const QString &key, double def) const
{
    const TLine *l = findPair(section, key);
    if (!l || l->value.isEmpty())
        return def;
    QLocale locale;
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = locale.toDouble(l->value, &ok);
    if (ok)
        return std::isfinite(v) ? v : def;
    // Too large stays refused (inf); too small is 0.
    return v == 0 ? underflowedToZero(locale, l->value).value_or(def) : def;
}

void TnukIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    TSection &s = sectionFor(section);
    if (const qsizetype line = s.find(key); line >= 0) {
        s.lines[line].value = value;
        return;
    }
    TLine l;
    l.isPair = true;
    l.key = key;
    l.value = value;
    s.append(std::move(l));
}

void TnukIniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TnukIniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TnukIniFile::WriteFloat(const QString &section, const QString &key, double value)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    WriteString(section, key, locale.toString(value, 'g', 15));
}

QString TnukIniFile::foldedName(const QString &name)
{
    return name.toCaseFolded();
}

void TnukIniFile::TSection::indexFirst(const QString &key, qsizetype line)
{
    // A repeated key stays in the file, but lookups find the first one.
    const QString folded = foldedName(key);
    if (!keyIndex.contains(folded))
        keyIndex.insert(folded, line);
}

void TnukIniFile::TSection::append(TLine &&line)
{
    lines.append(std::move(line));
    if (lines.size() == kScanLines + 1)
        reindex();
    else if (lines.size() > kScanLines && lines.last().isPair)
        indexFirst(lines.last().key, lines.size() - 1);
}

void TnukIniFile::TSection::reindex()
{
    keyIndex.clear();
    if (lines.size() <= kScanLines)
        return;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).isPair)
            indexFirst(lines.at(i).key, i);
    }
}

qsizetype TnukIniFile::TSection::find(const QString &key) const
{
    if (lines.size() > kScanLines) {
        const auto it = keyIndex.constFind(foldedName(key));
        return it == keyIndex.cend() ? -1 : *it;
    }
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).isPair && lines.at(i).key.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

TnukIniFile::TSection &TnukIniFile::sectionFor(const QString &name)
{
    const QString folded = foldedName(name);
    if (const auto it = FSectionIndex.constFind(folded); it != FSectionIndex.cend())
        return FSections[*it];
    FSectionIndex.insert(folded, FSections.size());
    FSections.append(TSection{name, {}, {}});
    return FSections.last();
}

const TnukIniFile::TSection *TnukIniFile::findSection(const QString &name) const
{
    const auto it = FSectionIndex.constFind(foldedName(name));
    return it == FSectionIndex.cend() ? nullptr : &FSections.at(*it);
}

TnukIniFile::TSection *TnukIniFile::findSection(const QString &name)
{
    return const_cast<TSection *>(std::as_const(*this).findSection(name));
}

const TnukIniFile::TLine *TnukIniFile::findPair(const QString &section, const QString &key) const
{
    const TSection *s = findSection(section);
    if (!s)
        return nullptr;
    const qsizetype line = s->find(key);
    return line < 0 ? nullptr : &s->lines.at(line);
}
