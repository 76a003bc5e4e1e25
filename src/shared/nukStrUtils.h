#pragma once

#include <QByteArray>
#include <QString>

// The stored-secret cipher. A secret is stored as "aes:" and the Base64 text of
// its bytes, zero-padded to whole 16-byte blocks, each block enciphered with
// AES-256 in ECB mode under the installation's key text (its first 32 bytes,
// zero-padded). The format is shared with installations that already hold
// such values, so it stays as it is; the files that hold them are readable by
// their owner only. Texts without the prefix are the earlier form, in which
// only the first block was enciphered; they are read, never written.
//
// Texts become bytes as UTF-8, the system code page here; deciphered bytes that
// are not valid UTF-8 are read as Windows-1252, as written on Windows.
// The functions keep no state and may be called from any thread.

// Zero bytes up to the next multiple of aBlockSize; an exact non-zero multiple
// stays as it is, and an empty input becomes one block of zeros.
QByteArray PadToBlock(const QByteArray &aData, int aBlockSize);

// With the key text of the settings (DigitalPitchRepair "EncryptionKey").
// Empty when no key is configured.
QString EncryptString(const QString &aText);
// The secret of a stored text of either form; empty when aText is empty, when
// no key is configured, or on any failure. Never throws.
QString DecryptString(const QString &aText);

// The same with the key text given, for callers that hold it themselves.
QString EncryptString(const QString &aText, const QString &aKeyText);
QString DecryptString(const QString &aText, const QString &aKeyText);
