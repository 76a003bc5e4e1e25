// The stored-secret cipher's reading side: any stored text under any key gives
// a secret or an empty text, never a crash; and a secret enciphered under a
// key reads back as that secret (without the padding it is trimmed of).
// The first byte bounds the key text that follows it; the rest is the stored
// text, and past the key length the first byte's high bit puts the "aes:"
// prefix of the whole-value form before it.

#include "nukFuzzSupport.h"

#include "nukStrUtils.h"

#include <algorithm>

namespace {

// What the reader trims as padding: characters up to the blank at both ends.
QString withoutPadding(const QString &aText)
{
    const auto padding = [](QChar c) { return c.unicode() <= 32; };
    const auto first = std::find_if_not(aText.cbegin(), aText.cend(), padding);
    const auto last = std::find_if_not(aText.crbegin(), aText.crend(), padding).base();
    return first < last ? QString(first, last - first) : QString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    nukfuzz::Setup();
    const QByteArray input = nukfuzz::Bytes(data, size);
    const nukfuzz::TSplit split = nukfuzz::SplitByFirstByte(input, 48);
    const QString key = QString::fromUtf8(split.Head);
    QString stored = QString::fromUtf8(split.Rest);
    if (!input.isEmpty() && (uchar(input.at(0)) & 0x80))
        stored.prepend(QStringLiteral("aes:"));

    const QString secret = DecryptString(stored, key);
    if (key.isEmpty())
        nukfuzz::Check(secret.isEmpty(), "no key reads no secret");

    const QString plain = QString::fromUtf8(split.Rest);
    const QString enciphered = EncryptString(plain, key);
    if (key.isEmpty()) {
        nukfuzz::Check(enciphered.isEmpty(), "no key stores nothing");
        return 0;
    }
    nukfuzz::Check(enciphered.startsWith(QStringLiteral("aes:")), "stored in the whole form");
    nukfuzz::Check(DecryptString(enciphered, key) == withoutPadding(plain),
                   "a stored secret reads back");
    if (!secret.isEmpty())
        nukfuzz::Check(DecryptString(EncryptString(secret, key), key) == secret,
                       "a secret read stores and reads back the same");
    return 0;
}
