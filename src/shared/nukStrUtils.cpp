/*
 * Converts secrets to and from the stored "aes:" form with AES-256 in ECB mode from OpenSSL.
 * EncryptString makes a 32-byte key from the key text, zero-pads the UTF-8 text to whole blocks,
 * enciphers each block in place through aesEcb, and prefixes the Base64 text. DecryptString
 * reverses this, deciphering only the first block of an unprefixed text, then decodes the bytes
 * and trims the padding. Each key and plain-text buffer gets a TWipeOnExit guard declared after
 * it, so the buffer is cleansed before it is destroyed.
 */
#include "nukStrUtils.h"

#include "nukIniFile.h"
#include "nukTabletConfig.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>

namespace {

constexpr int kAesBlock = 16;
constexpr int kAesKeyBytes = 32;
const QString kPrefix = QStringLiteral("aes:");

// Wipes the bytes of a key or a secret once the cipher is done with them,
// whichever way the function is left.
class TWipeOnExit
{
public:
    // Holds a reference, so the guarded array must be declared before the guard and outlive it.
    explicit TWipeOnExit(QByteArray &bytes)
        : FBytes(bytes)
    {}
    ~TWipeOnExit()
    {
        if (!FBytes.isEmpty())
            OPENSSL_cleanse(FBytes.data(), size_t(FBytes.size()));
    }
    TWipeOnExit(const TWipeOnExit &) = delete;
    TWipeOnExit &operator=(const TWipeOnExit &) = delete;

private:
    QByteArray &FBytes;
};

QByteArray keyBytes(const QString &keyText)
{
    QByteArray text = keyText.toUtf8();
    TWipeOnExit wipeText(text);
    // Padding to 32 bytes and then cutting to 32 always gives exactly 32 bytes: a 3-byte key text
    // gets 29 zero bytes, and a 40-byte one loses its last 8.
    return PadToBlock(text, kAesKeyBytes).left(kAesKeyBytes);
}

// Enciphers or deciphers the first `length` bytes of data in place, block by
// block, without padding of the library's own.
bool aesEcb(bool encrypt, const QByteArray &key, QByteArray &data, int length)
{
    using TCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
    TCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    // Partial blocks and keys of any other size are refused before any cipher work; on every false
    // return, data is left unchanged.
    if (!ctx || length <= 0 || length % kAesBlock != 0 || key.size() != kAesKeyBytes)
        return false;
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr, k, nullptr, encrypt ? 1 : 0) != 1)
        return false;
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    // One spare block, because the update call may write up to a block more than its input.
    QByteArray out(length + kAesBlock, '\0');
    TWipeOnExit wipeOut(out);
    int written = 0;
    int tail = 0;
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    const auto *in = reinterpret_cast<const unsigned char *>(data.constData());
    if (EVP_CipherUpdate(ctx.get(), o, &written, in, length) != 1)
        return false;
    // The two parts together must equal the input length, or the result is refused.
    if (EVP_CipherFinal_ex(ctx.get(), o + written, &tail) != 1 || written + tail != length)
        return false;
    std::copy(out.cbegin(), out.cbegin() + length, data.begin());
    return true;
}

// Characters up to the blank count as padding: the zero bytes of the last
// block and any surrounding white space or control characters.
QString trimControls(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Every character at or below the blank counts, so leading and trailing spaces of the secret
    // itself are dropped too.
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QByteArray PadToBlock(const QByteArray &aData, int aBlockSize)
{
    if (aBlockSize <= 0)
        return aData;
    // With block 16: 20 bytes become 2 blocks with 12 zeros added; 16 bytes stay as they are; an
    // empty input gives 16 zeros.
    if (!aData.isEmpty() && aData.size() % aBlockSize == 0)
        return aData;
    const qsizetype blocks = aData.size() / aBlockSize + 1;
    QByteArray padded = aData;
    padded.append(blocks * aBlockSize - aData.size(), '\0');
    return padded;
}

QString EncryptString(const QString &aText, const QString &aKeyText)
{
    // With no key text, nothing is enciphered; the empty result also stands for failure.
    if (aKeyText.isEmpty())
        return {};
    QByteArray key = keyBytes(aKeyText);
    TWipeOnExit wipeKey(key);
    QByteArray text = aText.toUtf8();
    TWipeOnExit wipeText(text);
    QByteArray data = PadToBlock(text, kAesBlock);
    if (!aesEcb(true, key, data, int(data.size())))
        return {};
    return kPrefix + QString::fromLatin1(data.toBase64());
}

QString DecryptString(const QString &aText, const QString &aKeyText)
{
    if (aText.isEmpty() || aKeyText.isEmpty())
        return {};
    const bool wholeValue = aText.startsWith(kPrefix);
    const QString base64 = wholeValue ? aText.mid(kPrefix.size()) : aText;
    // Latin-1 keeps every non-ASCII character a non-Base64 byte, so it fails.
    auto decoded = QByteArray::fromBase64Encoding(
        base64.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    QByteArray data = std::move(decoded.decoded);
    TWipeOnExit wipeData(data);
    if (data.isEmpty() || data.size() % kAesBlock != 0)
        return {};
    QByteArray key = keyBytes(aKeyText);
    TWipeOnExit wipeKey(key);
    // The earlier form deciphers only its first block; the blocks after it are taken as they
    // stand.
    if (!aesEcb(false, key, data, wholeValue ? int(data.size()) : kAesBlock))
        return {};
    // The zero padding decodes to characters below the blank, which trimControls removes.
    return trimControls(DecodeAnsiBytes(data));
}

QString EncryptString(const QString &aText)
{
    // The key is read from the tablet settings on each call.
    return EncryptString(aText, TabletConfig()->DigitalPitchRepairOptions()->EncryptionKey());
}

QString DecryptString(const QString &aText)
{
    return DecryptString(aText, TabletConfig()->DigitalPitchRepairOptions()->EncryptionKey());
}
