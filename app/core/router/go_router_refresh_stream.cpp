/*
 * Turns a notifier's state changes into one signal without arguments; direct calls to the slot
 * take the same path.
 */
#include "app/core/router/go_router_refresh_stream.h"

#include "framework/state/notifier.h"

namespace zuvaro::app {

GoRouterRefreshStream::GoRouterRefreshStream(NotifierBase& states, QObject* parent) : QObject(parent) {
    // Using this object as receiver ends the connection with it.
    connect(&states, &NotifierBase::stateChanged, this, &GoRouterRefreshStream::notifyListeners);
}

GoRouterRefreshStream::~GoRouterRefreshStream() = default;

void GoRouterRefreshStream::notifyListeners() {
    Q_EMIT notified();
}

}  // namespace zuvaro::app

#include "moc_go_router_refresh_stream.cpp"
