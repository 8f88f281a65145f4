#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace zuvaro::app {

// A handler of realtime frames: gets the whole decoded frame object. Copies share one
// identity, and two handlers are equal only when they are copies of one another, so keep the
// handler you registered to remove it again with removeSpecific.
class WSHandler {
public:
    using Function = std::function<void(const QJsonObject& frame)>;

    WSHandler() = default;
    template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, WSHandler> &&
                                                      std::is_invocable_v<F&, const QJsonObject&>>>
    WSHandler(F&& function)  // NOLINT(google-explicit-constructor): handlers are passed as lambdas
        : m_function(std::make_shared<const Function>(std::forward<F>(function))) {}

    void operator()(const QJsonObject& frame) const { (*m_function)(frame); }
    explicit operator bool() const { return m_function && *m_function; }

    friend bool operator==(const WSHandler& a, const WSHandler& b) { return a.m_function == b.m_function; }

private:
    std::shared_ptr<const Function> m_function;
};

namespace realtime_detail {
struct HandlerTable;
}

// One handler's place in a registry. Move-only; the handler goes when this is dropped or
// reset. It may outlive its registry (then dropping it does nothing).
class [[nodiscard]] HandlerRegistration {
public:
    HandlerRegistration() = default;
    HandlerRegistration(HandlerRegistration&& other) noexcept;
    HandlerRegistration& operator=(HandlerRegistration&& other) noexcept;
    HandlerRegistration(const HandlerRegistration&) = delete;
    HandlerRegistration& operator=(const HandlerRegistration&) = delete;
    ~HandlerRegistration();

    void reset();
    // "<type>_<n>"; empty when reset.
    const QString& id() const { return m_id; }
    // Whether the registry still holds this registration.
    bool isActive() const;

private:
    friend class RealtimeHandlerRegistry;
    HandlerRegistration(std::weak_ptr<realtime_detail::HandlerTable> table, QString id);

    std::weak_ptr<realtime_detail::HandlerTable> m_table;
    QString m_id;
};

// The frame handlers by type, in the order they were added. A type may hold the same
// handler more than once.
class RealtimeHandlerRegistry {
public:
    RealtimeHandlerRegistry();
    ~RealtimeHandlerRegistry();
    RealtimeHandlerRegistry(const RealtimeHandlerRegistry&) = delete;
    RealtimeHandlerRegistry& operator=(const RealtimeHandlerRegistry&) = delete;

    HandlerRegistration add(const QString& type, WSHandler handler);
    // Removes the first entry equal to `handler` from the type's list and every registration
    // of that type and handler.
    void removeSpecific(const QString& type, const WSHandler& handler);
    // Calls the type's handlers in order on a copy of the list, so a handler may add or remove
    // handlers; what one throws is logged and the rest still run.
    void dispatch(const QString& type, const QJsonObject& frame) const;
    int count(const QString& type) const;
    // Forgets every handler; registrations still held become inactive.
    void clear();

private:
    std::shared_ptr<realtime_detail::HandlerTable> m_table;
};

}  // namespace zuvaro::app
