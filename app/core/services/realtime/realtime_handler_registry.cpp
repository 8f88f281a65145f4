/*
 * Keeps handlers per frame type and calls them in order when a frame is dispatched. The table
 * holds two views of them: the lists that dispatch walks, and the registrations by id that let a
 * HandlerRegistration remove its handler later. add() fills both, and removal has to update both.
 * The registry owns the table through a shared pointer while registrations hold it weakly, so one
 * that outlives the registry finds no table and does nothing.
 */
#include "app/core/services/realtime/realtime_handler_registry.h"

#include "app/core/services/realtime/websocket_service_p.h"
#include "framework/diagnostics.h"

#include <QHash>
#include <QList>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace realtime_detail {

// Emptied lists are erased, so a type stays in `handlers` only while it has an entry.
struct HandlerTable {
    struct Entry {
        QString type;
        WSHandler handler;
    };

    // Removes the first entry equal to `handler`, and the type when it is left empty.
    void removeFirst(const QString& type, const WSHandler& handler) {
        const auto list = handlers.find(type);
        if (list == handlers.end()) {
            return;
        }
        const qsizetype index = list->indexOf(handler);
        if (index >= 0) {
            list->removeAt(index);
        }
        if (list->isEmpty()) {
            handlers.erase(list);
        }
    }

    // An unknown id is ignored, which covers registrations already dropped by removeSpecific or
    // clear.
    void unregister(const QString& id) {
        const auto it = registrations.find(id);
        if (it == registrations.end()) {
            return;
        }
        // Copied because the erase below invalidates `it`; the copy also keeps the handler's
        // function alive while its list is edited.
        const Entry entry = it.value();
        registrations.erase(it);
        removeFirst(entry.type, entry.handler);
    }

    QHash<QString, QList<WSHandler>> handlers;
    QHash<QString, Entry> registrations;
    // Shared by all types and not set back by clear(), so ids do not repeat: "a" then "b" gives
    // "a_1" and "b_2".
    int counter = 0;
};

}  // namespace realtime_detail

// ---- registration -------------------------------------------------------------------------

HandlerRegistration::HandlerRegistration(std::weak_ptr<realtime_detail::HandlerTable> table, QString id)
    : m_table(std::move(table)), m_id(std::move(id)) {}

HandlerRegistration::HandlerRegistration(HandlerRegistration&& other) noexcept
    : m_table(std::exchange(other.m_table, {})), m_id(std::exchange(other.m_id, {})) {}

HandlerRegistration& HandlerRegistration::operator=(HandlerRegistration&& other) noexcept {
    // Without this check, assigning an object to itself would reset it and remove its own handler.
    if (this != &other) {
        // The handler held until now leaves its registry before the new place is taken over.
        reset();
        m_table = std::exchange(other.m_table, {});
        m_id = std::exchange(other.m_id, {});
    }
    return *this;
}

HandlerRegistration::~HandlerRegistration() {
    reset();
}

void HandlerRegistration::reset() {
    // Cleared before the table is touched: a handler removed here may own this object.
    const std::shared_ptr<realtime_detail::HandlerTable> table = std::exchange(m_table, {}).lock();
    const QString id = std::exchange(m_id, {});
    if (table) {
        table->unregister(id);
    }
}

bool HandlerRegistration::isActive() const {
    const std::shared_ptr<realtime_detail::HandlerTable> table = m_table.lock();
    return table && table->registrations.contains(m_id);
}

// ---- registry -----------------------------------------------------------------------------

RealtimeHandlerRegistry::RealtimeHandlerRegistry()
    : m_table(std::make_shared<realtime_detail::HandlerTable>()) {}

RealtimeHandlerRegistry::~RealtimeHandlerRegistry() = default;

HandlerRegistration RealtimeHandlerRegistry::add(const QString& type, WSHandler handler) {
    // The list and the registration get copies of one handler, which compare equal; unregister
    // relies on that to find the list entry.
    m_table->handlers[type].append(handler);
    QString id = type + u'_' + QString::number(++m_table->counter);
    m_table->registrations.insert(id, realtime_detail::HandlerTable::Entry{type, std::move(handler)});
    return HandlerRegistration(m_table, std::move(id));
}

void RealtimeHandlerRegistry::removeSpecific(const QString& type, const WSHandler& handler) {
    m_table->removeFirst(type, handler);
    // With its registration erased, a HandlerRegistration still held becomes inactive, and its
    // later reset does not take another equal entry from the list.
    for (auto it = m_table->registrations.begin(); it != m_table->registrations.end();) {
        if (it->type == type && it->handler == handler) {
            it = m_table->registrations.erase(it);
        } else {
            ++it;
        }
    }
}

void RealtimeHandlerRegistry::dispatch(const QString& type, const QJsonObject& frame) const {
    const auto it = m_table->handlers.constFind(type);
    if (it == m_table->handlers.cend()) {
        return;
    }
    // A copy: handlers may register or remove handlers while being called.
    const QList<WSHandler> handlers = it.value();
    // A handler removed during this loop still gets the current frame; one added waits for the
    // next dispatch.
    for (const WSHandler& handler : handlers) {
        // A default-constructed WSHandler has no function to call, and calling it would
        // dereference a null pointer.
        if (!handler) {
            continue;
        }
        try {
            handler(frame);
        } catch (...) {
            realtime_detail::log(u"Handler error for "_s + type + u": "_s +
                                 exceptionText(std::current_exception()));
        }
    }
}

int RealtimeHandlerRegistry::count(const QString& type) const {
    // value() yields an empty list for an unknown type, so this gives 0 without inserting the
    // type.
    return int(m_table->handlers.value(type).size());
}

void RealtimeHandlerRegistry::clear() {
    m_table->handlers.clear();
    m_table->registrations.clear();
}

}  // namespace zuvaro::app
