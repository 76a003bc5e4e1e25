#pragma once

#include "nukDateTime.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>

class TRegistryStore;

// Fixed-point currency: a 64-bit count of ten-thousandths.
struct TCurrency
{
    qint64 Value = 0;

    static TCurrency FromDouble(double units) { return {qint64(std::nearbyint(units * 10000.0))}; }
    double ToDouble() const { return double(Value) / 10000.0; }
    friend bool operator==(TCurrency, TCurrency) = default;
};

// Typed access to the per-user registry of the program. Every value lives in
// a section (usually the class name of the window or frame that owns it)
// below the program key. Typed reads heal the store: a value that is missing
// or of another type is written with the caller's default, so the store names
// every value in use after the first run. String and variant reads write
// nothing. Each operation holds the helper's lock from opening its section
// to closing it, so it may be called from any thread.
class TRegistryHelper
{
public:
    // The per-user store; AppName is the executable's name without extension.
    TRegistryHelper();
    TRegistryHelper(std::unique_ptr<TRegistryStore> store, const QString &appName);
    TRegistryHelper(const TRegistryHelper &) = delete;
    TRegistryHelper &operator=(const TRegistryHelper &) = delete;
    virtual ~TRegistryHelper();

    const QString &AppName() const { return FAppName; }
    // The program key, as the sections' root.
    const QString &AppKey() const { return FAppKey; }

    bool ReadBool(const QString &aSection, const QString &aID, bool aDefault);
    int ReadInteger(const QString &aSection, const QString &aID, int aDefault);
    double ReadFloat(const QString &aSection, const QString &aID, double aDefault);
    TDateTime ReadDatetime(const QString &aSection, const QString &aID, TDateTime aDefault);
    TCurrency ReadCurrency(const QString &aSection, const QString &aID, TCurrency aDefault);
    // The stored text; aDefault when it is empty, missing or not a text.
    QString ReadString(const QString &aSection, const QString &aID, const QString &aDefault);
    // The stored text as a string variant, also when empty or missing;
    // aDefault when the section cannot be opened or the value is not a text.
    QVariant ReadVariant(const QString &aSection, const QString &aID,
                         const QVariant &aDefault = QVariant());
    // Replaces alst by "name=text" for every value of the section. Throws
    // ERegistryError when a value is not a text (alst is then unchanged);
    // leaves alst untouched when the section cannot be opened.
    void ReadSection(const QString &aSection, QStringList &alst);

    // Writes skip silently when the section's name is invalid; a failing write
    // throws ERegistryError, and so does a store that cannot be read or
    // written (the value would be lost at the next start without a word).
    void WriteBool(const QString &aSection, const QString &aID, bool Value);
    void WriteInteger(const QString &aSection, const QString &aID, int Value);
    void WriteFloat(const QString &aSection, const QString &aID, double Value);
    void WriteDatetime(const QString &aSection, const QString &aID, TDateTime Value);
    void WriteCurrency(const QString &aSection, const QString &aID, TCurrency Value);
    void WriteString(const QString &aSection, const QString &aID, const QString &Value);
    // The variant's text (empty for a null variant) as a string.
    void WriteVariant(const QString &aSection, const QString &aID, const QVariant &Value);
    // Every "name=text" entry as a string value; the name ends at the first
    // "=", entries without one are left out.
    void WriteSection(const QString &aSection, const QStringList &alst);

    // Values of one section written together, with one write of the store
    // (a window's whole layout at once). Each takes the stored form of its
    // typed write: booleans and integers as DWords, floating-point numbers
    // as their 8 bytes, anything else as its text. Skips and throws as the
    // single writes do.
    void WriteValues(const QString &aSection, const QList<std::pair<QString, QVariant>> &aValues);

    // Deletes the value: false when there was none, aDefault when the section
    // cannot be opened or the store fails.
    bool Delete(const QString &aSection, const QString &aID, bool aDefault);

    // Runs aWrites (Write... calls) for a caller that goes on with the values
    // it holds when the store cannot be written (a read-only file or folder,
    // a full disk): the failure ends neither the program nor the event that
    // wrote. It is reported, to the log and the crash log with aWhere, once
    // until a write succeeds again, so a store that stays read-only does not
    // fill the log. False when the writes failed. Any thread.
    bool WriteOrReport(const QString &aWhere, const std::function<void()> &aWrites);

private:
    std::unique_ptr<TRegistryStore> FReg;
    QString FAppName;
    QString FAppKey;
    QMutex FLock;
    std::atomic<bool> FWriteFailureReported{false};
};

// The one global helper: created on first use (once, whichever thread comes
// first) and freed at program exit. Use it as a pointer: RegistryHelper->ReadBool(...).
class TRegistryHelperRef
{
public:
    TRegistryHelper *operator->() const { return &get(); }
    TRegistryHelper &operator*() const { return get(); }

private:
    static TRegistryHelper &get();
};

inline constexpr TRegistryHelperRef RegistryHelper{};
