#pragma once

#include "framework/framework_export.h"

#include <QObject>

#include <memory>
#include <utility>

namespace zuvaro {

// HTTP requests of this process under way that a network access of its own sends (media,
// files, avatars); the REST client keeps its own count. A count for diagnostics and test pumps,
// as BackgroundWork: a pump that moves a virtual clock waits until no such request is on its
// way, as its answer would otherwise come after time-outs that ran early. Safe from any thread.
class ZUVARO_FRAMEWORK_EXPORT NetworkWork {
public:
    static void begin();
    static void end();
    // Bytes of an answer came in.
    static void arrived();
    static int running();
    // How many times bytes of an answer have come in, over every request so far: a pump that
    // knows an answer is coming slowly waits until the client has seen its latest bytes.
    static int arrivals();
};

// Counts `reply` (a QNetworkReply) from now until it has finished or is gone, and each time
// bytes of its answer come in.
template <typename Reply>
void countNetworkReply(Reply* reply) {
    NetworkWork::begin();
    const auto counted = std::make_shared<bool>(true);
    const auto leave = [counted] {
        if (std::exchange(*counted, false))
            NetworkWork::end();
    };
    QObject::connect(reply, &Reply::finished, leave);
    QObject::connect(reply, &QObject::destroyed, leave);
    QObject::connect(reply, &Reply::readyRead, [] { NetworkWork::arrived(); });
}

}  // namespace zuvaro
