// A realtime text frame as WebSocketService receives it: decoded by decodeServerFrame and, when
// it is a frame, dispatched by type through a handler registry as the service does. The
// handlers registered here read the frame's "message" and "data" objects with the wire models'
// readers, as the chat list's and the open chat's handlers begin.
#include "fuzz/fuzz_support.h"
#include "app/core/models/message.h"
#include "app/core/services/realtime/realtime_handler_registry.h"
#include "app/core/services/realtime/ws_message.h"

#include <QJsonObject>
#include <QString>

using namespace zuvaro::app;

namespace {

struct Handlers {
    RealtimeHandlerRegistry registry;
    std::vector<HandlerRegistration> registrations;

    Handlers() {
        const WSHandler readMessage = [](const QJsonObject& frame) {
            QString error;
            Message::fromJson(frame.value(u"message").toObject(), &error);
        };
        const WSHandler readData = [](const QJsonObject& frame) {
            QString error;
            Message::fromJson(frame.value(u"data").toObject(), &error);
        };
        for (const char* type : {"new_message", "message_edited", "message", "chat_message"}) {
            registrations.push_back(registry.add(QString::fromLatin1(type), readMessage));
            registrations.push_back(registry.add(QString::fromLatin1(type), readData));
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    zuvaro::fuzz::startCoreApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Handlers handlers;
    QString error;
    const std::optional<DecodedFrame> decoded =
        decodeServerFrame(QString::fromUtf8(zuvaro::fuzz::inputBytes(data, size)), &error);
    if (decoded) {
        handlers.registry.dispatch(decoded->type, decoded->frame);
    } else if (error.isEmpty()) {
        __builtin_trap();  // a dropped frame has its reason
    }
    return 0;
}
