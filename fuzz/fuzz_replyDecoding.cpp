// How a post's reply becomes text and then a document: the first byte bounds
// the content type that follows it, the rest is the body. The decoding never
// fails; a UTF-8 reply handed on as it stands reads as its UTF-8; a parse
// within a memory budget fails only with a reason; the bytes the pool thread
// parses give the same document as the text does; and a document written out
// parses to itself.

#include "nukFuzzSupport.h"

#include "nukHTTPPostJson.h"
#include "nukHttpClient.h"
#include "nukJsonNode.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    nukfuzz::Setup();
    const nukfuzz::TSplit split = nukfuzz::SplitByFirstByte(nukfuzz::Bytes(data, size), 64);
    const QByteArray &contentType = split.Head;
    const QByteArray &body = split.Rest;

    (void)CharsetOfContentType(contentType);
    const QString text = DecodeReplyText(contentType, body);
    const bool asItStands = ReplyIsUtf8Already(contentType, body);
    if (asItStands)
        nukfuzz::Check(text == QString::fromUtf8(body), "a UTF-8 reply reads as its UTF-8");
    QByteArray utf8 = asItStands ? body : text.toUtf8();

    // A budget of a few times the reply, from the body's own length, so that
    // the parse both fits and is refused (a refusal of the first, optional
    // reservation only makes the lists grow in steps).
    const qint64 budget = qint64(body.size()) * (1 + body.size() % 8) + 64;
    const auto reserve = [budget](qint64 bytes) { return bytes <= budget; };
    QString error;
    const QByteArray parsedBytes = utf8;
    const std::unique_ptr<TJsonNode> root = TJsonNode::parse(std::move(utf8), &error, reserve);
    nukfuzz::Check(bool(root) == error.isEmpty(), "a parse fails with a reason, and only then");

    // Text and bytes agree wherever the text is what its UTF-8 says. A text
    // that still begins with a byte-order mark after the decoder dropped one
    // is left out: the text path skips that second mark too, the bytes path
    // refuses it (a known difference, of no reply a server sends).
    if (QString::fromUtf8(parsedBytes) == text && !text.startsWith(QChar(0xFEFF))) {
        const std::unique_ptr<TJsonNode> fromText = TJsonNode::parse(text);
        const std::unique_ptr<TJsonNode> fromBytes = TJsonNode::parse(parsedBytes);
        nukfuzz::Check(bool(fromText) == bool(fromBytes), "text and bytes parse alike");
        if (fromText) {
            const QString written = fromText->toJson();
            nukfuzz::Check(written == fromBytes->toJson(), "text and bytes give one document");
            const std::unique_ptr<TJsonNode> reparsed = TJsonNode::parse(written);
            nukfuzz::Check(bool(reparsed), "a written document parses");
            nukfuzz::Check(reparsed->toJson() == written, "a written document parses to itself");
        }
    }
    return 0;
}
