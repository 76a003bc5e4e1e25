/*
 * Typed settings helper over a TRegistryStore: every call takes FLock, opens its section through
 * CreateKey, then reads or writes one value or a whole section. Booleans and integers travel as
 * DWords, and floating-point and currency values as 8 little-endian bytes. Overloads of storedAs
 * and writeStored pick the form from the C++ type that the readHealed and writeIfOpen templates
 * are given. Reads swallow store exceptions and fall back to the caller's default, while writes
 * let ERegistryError through. WriteOrReport turns those throws into one report per run of
 * failures, and TRegistryHelperRef::get builds a single helper lazily.
 */
#include "nukRegistry.h"

#include "nukCrashReport.h"
#include "nukModules.h"
#include "nukRegistryStore.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutexLocker>
#include <QtEndian>

#include <cstring>

namespace {

// Without an application object the name comes from the target of Linux's /proc/self/exe link.
// completeBaseName drops only the last suffix, so a file named a.b.exe gives a.b.
QString executableBaseName()
{
    const QString path = QCoreApplication::instance()
                             ? QCoreApplication::applicationFilePath()
                             : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return QFileInfo(path).completeBaseName();
}

// Floating-point and currency values are stored as their 8 bytes, little
// endian, as the registry holds them.
QByteArray toBytes(qint64 bits)
{
    // The buffer starts as eight zero bytes and qToLittleEndian fills it in place, so the stored
    // layout is the same on any host byte order.
    QByteArray data(8, '\0');
    qToLittleEndian(bits, data.data());
    return data;
}

qint64 fromBytes(const QByteArray &data)
{
    // Reads the first 8 bytes. Callers pass only data that storedAs checked to be exactly 8 bytes
    // long, or their own toBytes result.
    return qFromLittleEndian<qint64>(data.constData());
}

QByteArray doubleToBytes(double value)
{
    qint64 bits;
    // memcpy copies the double's bit pattern without aliasing it as an integer, so 1.0 becomes the
    // integer 0x3FF0000000000000.
    std::memcpy(&bits, &value, sizeof bits);
    return toBytes(bits);
}

double bytesToDouble(const QByteArray &data)
{
    const qint64 bits = fromBytes(data);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The stored form picks the registry type: a DWord for booleans and
// integers, eight bytes for floating-point and currency values.
std::optional<quint32> storedAs(const std::optional<TRegistryValue> &v, quint32)
{
    // The unnamed quint32 parameter only selects this overload. A value of another registry type,
    // such as a string entered by hand, counts as missing.
    if (v && v->Type == TRegistryDataType::DWord)
        return v->DWord;
    return std::nullopt;
}

std::optional<QByteArray> storedAs(const std::optional<TRegistryValue> &v, const QByteArray &)
{
    // Binary data of any length other than 8 counts as missing, which keeps fromBytes from reading
    // past the end.
    if (v && v->Type == TRegistryDataType::Binary && v->Data.size() == 8)
        return v->Data;
    return std::nullopt;
}

void writeStored(TRegistryStore &aReg, const QString &aSection, const QString &aID, quint32 aValue)
{
    aReg.WriteDWord(aSection, aID, aValue);
}

void writeStored(TRegistryStore &aReg, const QString &aSection, const QString &aID,
                 const QByteArray &aValue)
{
    aReg.WriteBinary(aSection, aID, aValue);
}

void writeStored(TRegistryStore &aReg, const QString &aSection, const QString &aID,
                 const QString &aValue)
{
    aReg.WriteString(aSection, aID, aValue);
}

// Typed reads share one shape: a present value of the right type is
// returned, anything else is replaced by the default. Failures, including a
// failing write-back, give the default.
template <typename TStored>
TStored readHealed(QMutex &aLock, TRegistryStore &aReg, const QString &aSection, const QString &aID,
                   const TStored &aDefault)
{
    // The lock spans the check and the write-back, so two threads reading the same missing value
    // cannot interleave their writes.
    QMutexLocker lock(&aLock);
    try {
        // A section that cannot be opened gives the default without writing it.
        if (!aReg.CreateKey(aSection))
            return aDefault;
        if (const auto stored = storedAs(aReg.ReadValue(aSection, aID), aDefault))
            return *stored;
        // The value is missing or of another type, so the default is stored in its place.
        // ReadInteger("Main", "Width", 800) on a fresh store writes DWord 800 and returns 800, and
        // the next call reads that back.
        writeStored(aReg, aSection, aID, aDefault);
    } catch (...) {
    }
    return aDefault;
}

// Opens the section for a write. A name that no key can have is skipped
// without a report, as a key that cannot be opened is; a store that cannot be
// read or written (a file that is no settings file, a full disk) fails the
// write, so that its caller learns that the value is not kept.
bool openForWrite(TRegistryStore &aReg, const QString &aSection)
{
    // An invalid section name returns false without throwing, so the caller writes nothing.
    if (!TRegistryStore::IsValidSection(aSection))
        return false;
    if (!aReg.CreateKey(aSection))
        throw ERegistryError("The settings store " + aReg.FileName().toStdString()
                             + " cannot be read or written");
    return true;
}

template <typename TStored>
void writeIfOpen(QMutex &aLock, TRegistryStore &aReg, const QString &aSection, const QString &aID,
                 const TStored &aValue)
{
    // Holding the lock over both the open and the write keeps another thread from touching the
    // store between the two calls.
    QMutexLocker lock(&aLock);
    if (openForWrite(aReg, aSection))
        writeStored(aReg, aSection, aID, aValue);
}

} // namespace

TRegistryHelper::TRegistryHelper()
    : TRegistryHelper(std::make_unique<TRegistryStore>(), executableBaseName())
{}

// FAppKey is fixed here whatever store or name is passed in.
TRegistryHelper::TRegistryHelper(std::unique_ptr<TRegistryStore> store, const QString &appName)
    : FReg(std::move(store))
    , FAppName(appName)
    , FAppKey(QStringLiteral("\\Software\\Corvantis\\qtx3D"))
{}

TRegistryHelper::~TRegistryHelper() = default;

bool TRegistryHelper::ReadBool(const QString &aSection, const QString &aID, bool aDefault)
{
    // Any nonzero DWord reads as true, so a hand-entered 2 is true. The default is healed as 0 or
    // 1.
    return readHealed(FLock, *FReg, aSection, aID, quint32(aDefault ? 1 : 0)) != 0;
}

int TRegistryHelper::ReadInteger(const QString &aSection, const QString &aID, int aDefault)
{
    // The DWord is reinterpreted as signed: a stored 0xFFFFFFFF reads as -1, and a negative
    // default is healed as its two's-complement bits.
    return qint32(readHealed(FLock, *FReg, aSection, aID, quint32(aDefault)));
}

double TRegistryHelper::ReadFloat(const QString &aSection, const QString &aID, double aDefault)
{
    return bytesToDouble(readHealed(FLock, *FReg, aSection, aID, doubleToBytes(aDefault)));
}

TDateTime TRegistryHelper::ReadDatetime(const QString &aSection, const QString &aID,
                                        TDateTime aDefault)
{
    // The datetime goes through ReadFloat as a double, so it shares the 8-byte form and heals the
    // same way.
    return ReadFloat(aSection, aID, aDefault);
}

TCurrency TRegistryHelper::ReadCurrency(const QString &aSection, const QString &aID,
                                        TCurrency aDefault)
{
    // Currency keeps its raw 64-bit count rather than a double: 1.5 units, Value 15000, is stored
    // as those 8 bytes and comes back without rounding.
    return {fromBytes(readHealed(FLock, *FReg, aSection, aID, toBytes(aDefault.Value)))};
}

QString TRegistryHelper::ReadString(const QString &aSection, const QString &aID,
                                    const QString &aDefault)
{
    // Unlike the typed reads, nothing is written back, so a missing or empty value leaves the
    // store as it was.
    QMutexLocker lock(&FLock);
    try {
        if (!FReg->CreateKey(aSection))
            return aDefault;
        const auto v = FReg->ReadValue(aSection, aID);
        if (v && v->Type == TRegistryDataType::String && !v->Text.isEmpty())
            return v->Text;
    } catch (...) {
    }
    return aDefault;
}

QVariant TRegistryHelper::ReadVariant(const QString &aSection, const QString &aID,
                                      const QVariant &aDefault)
{
    QMutexLocker lock(&FLock);
    try {
        if (!FReg->CreateKey(aSection))
            return aDefault;
        const auto v = FReg->ReadValue(aSection, aID);
        // A missing value gives an empty string variant rather than aDefault.
        if (!v)
            return QVariant(QString());
        if (v->Type == TRegistryDataType::String)
            return QVariant(v->Text);
    } catch (...) {
    }
    return aDefault;
}

void TRegistryHelper::ReadSection(const QString &aSection, QStringList &alst)
{
    QMutexLocker lock(&FLock);
    // There is no try block here, so store exceptions and the type error below reach the caller.
    if (!FReg->CreateKey(aSection))
        return;
    // The entries are collected locally and assigned at the end, so a throw midway leaves alst as
    // it was.
    QStringList entries;
    for (const QString &name : FReg->ValueNames(aSection)) {
        const auto v = FReg->ReadValue(aSection, name);
        if (!v || v->Type != TRegistryDataType::String)
            throw ERegistryError("Invalid data type for '" + name.toStdString() + "'");
        entries << name + u'=' + v->Text;
    }
    alst = entries;
}

void TRegistryHelper::WriteBool(const QString &aSection, const QString &aID, bool Value)
{
    writeIfOpen(FLock, *FReg, aSection, aID, quint32(Value ? 1 : 0));
}

void TRegistryHelper::WriteInteger(const QString &aSection, const QString &aID, int Value)
{
    // The int's bits are kept: -1 is stored as 0xFFFFFFFF, which ReadInteger turns back into -1.
    writeIfOpen(FLock, *FReg, aSection, aID, quint32(Value));
}

void TRegistryHelper::WriteFloat(const QString &aSection, const QString &aID, double Value)
{
    writeIfOpen(FLock, *FReg, aSection, aID, doubleToBytes(Value));
}

void TRegistryHelper::WriteDatetime(const QString &aSection, const QString &aID, TDateTime Value)
{
    WriteFloat(aSection, aID, Value);
}

void TRegistryHelper::WriteCurrency(const QString &aSection, const QString &aID, TCurrency Value)
{
    // The raw count is stored, matching ReadCurrency's form.
    writeIfOpen(FLock, *FReg, aSection, aID, toBytes(Value.Value));
}

void TRegistryHelper::WriteString(const QString &aSection, const QString &aID, const QString &Value)
{
    writeIfOpen(FLock, *FReg, aSection, aID, Value);
}

void TRegistryHelper::WriteVariant(const QString &aSection, const QString &aID,
                                   const QVariant &Value)
{
    // Types that QVariant cannot turn into text also give an empty string through toString.
    WriteString(aSection, aID, Value.isNull() ? QString() : Value.toString());
}

void TRegistryHelper::WriteSection(const QString &aSection, const QStringList &alst)
{
    QMutexLocker lock(&FLock);
    // The lock is held over the whole list, so other calls on this helper never see the section
    // half-written by this one.
    if (!openForWrite(*FReg, aSection))
        return;
    for (const QString &entry : alst) {
        // Splits at the first '=': "a=b=c" stores "b=c" under the name "a", and "=x" stores x
        // under an empty name.
        const qsizetype eq = entry.indexOf(u'=');
        if (eq < 0)
            continue;
        FReg->WriteString(aSection, entry.left(eq), entry.mid(eq + 1));
    }
}

void TRegistryHelper::WriteValues(const QString &aSection,
                                  const QList<std::pair<QString, QVariant>> &aValues)
{
    // The values are converted before the lock is taken, so the conversion holds up no other
    // thread.
    QList<std::pair<QString, TRegistryValue>> stored;
    stored.reserve(aValues.size());
    for (const auto &[id, value] : aValues) {
        TRegistryValue v;
        switch (value.typeId()) {
        case QMetaType::Bool:
            v.Type = TRegistryDataType::DWord;
            v.DWord = value.toBool() ? 1 : 0;
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            v.Type = TRegistryDataType::DWord;
            v.DWord = quint32(value.toInt());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            v.Type = TRegistryDataType::Binary;
            v.Data = doubleToBytes(value.toDouble());
            break;
        default:
            v.Type = TRegistryDataType::String;
            // Every other type, strings included, becomes text the way WriteVariant makes it.
            v.Text = value.isNull() ? QString() : value.toString();
            break;
        }
        stored.append({id, v});
    }
    QMutexLocker lock(&FLock);
    // One call to the store's WriteValues writes the whole list instead of one write per value.
    if (openForWrite(*FReg, aSection))
        FReg->WriteValues(aSection, stored);
}

bool TRegistryHelper::Delete(const QString &aSection, const QString &aID, bool aDefault)
{
    QMutexLocker lock(&FLock);
    try {
        if (!FReg->CreateKey(aSection))
            return aDefault;
        // Returns the store's answer; aDefault comes back only when the section cannot be opened
        // or the store throws.
        return FReg->DeleteValue(aSection, aID);
    } catch (...) {
    }
    return aDefault;
}

bool TRegistryHelper::WriteOrReport(const QString &aWhere, const std::function<void()> &aWrites)
{
    QString failure;
    try {
        aWrites();
        // A success clears the flag, so the next failure after it is reported again.
        FWriteFailureReported = false;
        return true;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    // exchange sets the flag and returns its old value in one atomic step, so of several threads
    // failing at once only the first reports. Later failures pass silently until a success clears
    // the flag.
    if (!FWriteFailureReported.exchange(true)) {
        const QString text = QStringLiteral("Settings not stored (%1): %2").arg(aWhere, failure);
        nukCrashReport::ReportSilent(aWhere, text);
        ModuleManagerLog(1, text);
    }
    return false;
}

TRegistryHelper &TRegistryHelperRef::get()
{
    // A function-local static is built once, under the language's thread-safe guard, on first use
    // and destroyed at exit.
    static TRegistryHelper instance;
    return instance;
}
