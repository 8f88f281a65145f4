#pragma once

// Private pieces shared by the files of WebSocketService.

#include "app/core/services/realtime/websocket_service.h"
#include "framework/completion.h"
#include "framework/diagnostics.h"

#include <QList>
#include <QMetaObject>
#include <QString>
#include <QStringView>

#include <memory>
#include <stdexcept>

class QWebSocket;

namespace zuvaro::app {

// An attempt overtaken by a newer connection generation: ends quietly.
class WebSocketService::StaleConnectionAttempt : public std::runtime_error {
public:
    StaleConnectionAttempt() : std::runtime_error("stale connection attempt") {}
};

namespace realtime_detail {

// One WebSocket and the connections that listen to it (its "subscription"). The socket is
// deleted on the event loop, so a channel may be dropped from inside one of its signals.
struct Channel {
    Channel();
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    void cancelSubscription();

    QWebSocket* socket;
    QList<QMetaObject::Connection> subscription;
    // Set while a close waits for the socket; completing it ends the wait.
    std::shared_ptr<Completion> closing;
};

// The opening of the channel did not finish within its time.
class WebSocketTimeoutError : public std::runtime_error {
public:
    WebSocketTimeoutError() : std::runtime_error("WebSocket connection timeout") {}
};

class WebSocketOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "[WS] " and the text, to the diagnostic sink.
void log(QStringView text);
inline void log(const QString& text) {
    log(QStringView(text));
}

}  // namespace realtime_detail

}  // namespace zuvaro::app
