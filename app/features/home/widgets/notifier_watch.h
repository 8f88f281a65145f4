/*
 * Keeps a view subscribed to one provider's notifier through a shared state that the callbacks
 * reach only by weak pointer. The constructor subscribes first and then listens for the
 * container's invalidations; a matching one queues a new subscription followed by a call of
 * changed. The destructor cuts both connections and releases the state, so a call still in the
 * queue finds nothing to lock and does nothing.
 */
#pragma once

#include "framework/state/notifier.h"
#include "framework/state/provider_container.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace zuvaro::app {

// Watches one notifier provider for a view, across invalidations: `changed` runs on each state
// change and once the provider has been built again after an invalidation. The view (`context`)
// owns the watch; nothing runs after it is gone.
template <typename T>
class NotifierWatch {
public:
    // The provider is kept as a plain pointer and recognised by its address, so it must outlive
    // the watch. `changed` must not be empty, and it is not called here: the view does its first
    // fill itself.
    NotifierWatch(ProviderContainer& container, const Provider<T>& provider, QObject* context,
                  std::function<void()> changed)
        : m_state(std::make_shared<State>()) {
        m_state->container = &container;
        m_state->provider = &provider;
        m_state->context = context;
        m_state->changed = std::move(changed);
        subscribe(m_state);
        const std::weak_ptr<State> weak = m_state;
        m_state->invalidation = QObject::connect(
            &container, &ProviderContainer::invalidated, context, [weak](const ProviderBase* invalidated) {
                const std::shared_ptr<State> state = weak.lock();
                if (!state || invalidated != state->provider) {
                    return;
                }
                // Never from inside the invalidation: the container is still disposing.
                QMetaObject::invokeMethod(
                    state->context.data(),
                    [weak] {
                        if (const std::shared_ptr<State> alive = weak.lock()) {
                            // Subscribing comes first, so that `changed` reads the rebuilt
                            // notifier through get().
                            subscribe(alive);
                            alive->changed();
                        }
                    },
                    Qt::QueuedConnection);
            });
    }
    ~NotifierWatch() {
        QObject::disconnect(m_state->connection);
        QObject::disconnect(m_state->invalidation);
    }
    NotifierWatch(const NotifierWatch&) = delete;
    NotifierWatch& operator=(const NotifierWatch&) = delete;

    // The reference can be to another notifier after an invalidation, so fetch it anew instead of
    // keeping it.
    T& get() const { return m_state->subscription.get(); }
    T* operator->() const { return &get(); }

private:
    struct State {
        QPointer<ProviderContainer> container;
        const Provider<T>* provider = nullptr;
        QPointer<QObject> context;
        std::function<void()> changed;
        Subscription<T> subscription;
        QMetaObject::Connection connection;
        QMetaObject::Connection invalidation;
    };

    static void subscribe(const std::shared_ptr<State>& state) {
        // Cuts the previous connection so that one state change can't run `changed` twice. On the
        // first call the handle is empty and this does nothing.
        QObject::disconnect(state->connection);
        if (!state->container || !state->context) {
            return;
        }
        // Stored before connecting, since the connection below is made to the notifier this
        // subscription gives.
        state->subscription = state->container->watch(*state->provider);
        const std::weak_ptr<State> weak = state;
        state->connection = QObject::connect(&state->subscription.get(), &NotifierBase::stateChanged,
                                             state->context.data(), [weak] {
                                                 if (const std::shared_ptr<State> alive = weak.lock()) {
                                                     alive->changed();
                                                 }
                                             });
    }

    std::shared_ptr<State> m_state;
};

}  // namespace zuvaro::app
