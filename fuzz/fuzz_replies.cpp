// The data manager's reply application: the first byte names the command key
// whose value the rest of the input is (or, past the keys, that the rest is a
// whole reply of any pairs), whether the reply belongs to a server that is only
// pinged, and whether it is parsed from UTF-8 bytes, as the pool threads do,
// or from text. Every reader must take whatever comes: a clean return or its
// documented exception, never a crash or undefined behaviour.

#include "nukFuzzReplyKeys.h"
#include "nukFuzzSupport.h"

#include "nukJsonNode.h"
#include "nukTabletConfig.h"
#include "nukWebInterfaceClient.h"

#include <QCoreApplication>

#include <exception>

namespace {

constexpr std::uint8_t kKeyBits = 0x1F;
constexpr std::uint8_t kOnlyPinged = 0x40;
constexpr std::uint8_t kFromText = 0x80;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    nukfuzz::Setup();
    if (size == 0)
        return 0;
    static const bool configured = [] {
        // No server is chosen, so the requests some readers start go nowhere.
        TabletConfig()->SetSelectedServer(nullptr);
        TabletConfig()->SetSettingsReceived(true);
        return true;
    }();
    (void)configured;

    const std::uint8_t selector = data[0];
    const QByteArray rest = nukfuzz::Bytes(data + 1, size - 1);
    const std::size_t key = selector & kKeyBits;
    const QByteArray reply = key < nukfuzz::kReplyKeys.size()
                                 ? QByteArray("{\"") + nukfuzz::kReplyKeys[key] + "\":" + rest + "}"
                                 : rest;

    TnukWebInterfaceClient::TTimings timings;
    timings.TickMs = 3600000; // no schedule during one input
    TnukWebInterfaceClient client(timings);
    TnukStateKind state = stkUnknown;
    QString message;
    int id = 0;
    const bool applyPing = !(selector & kOnlyPinged);
    try {
        if (selector & kFromText) {
            client.ProcessReply(QString::fromUtf8(reply), state, message, id, applyPing);
        } else {
            QString error;
            const auto root = TJsonNode::parse(QByteArray(reply), &error);
            client.ProcessReply(root.get(), error, state, message, id, applyPing);
        }
    } catch (const std::exception &) {
        // A reader's way of ending a reply it cannot take.
    }
    // What the readers queued for the subscribers runs, as it would after the
    // reply's event handler.
    QCoreApplication::sendPostedEvents();
    return 0;
}
