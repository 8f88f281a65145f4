/*
 * Runs one repeating timer per message and keeps each row's lock and remaining seconds in a map
 * that is written to the preferences as a whole. Timers and states are separate: a tick only emits
 * a signal, and it is the receiver that hands the changed row back to remember. The states are
 * read lazily, and every method that edits or looks up an entry loads them first.
 */
#include "app/features/chat/providers/message_list_burn_timers.h"

#include "app/features/chat/providers/message_local_stores.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/json.h"
#include "framework/preferences.h"

#include <QJsonValue>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zuvaro::app {

namespace {

// These keys are part of the stored format, so changing one would make the states already saved
// unreadable under it.
const QString kBurnLocked = u"burn_locked"_s;
const QString kBurnCountdown = u"burn_countdown_seconds"_s;

}  // namespace

MessageBurnTimers::MessageBurnTimers(Preferences* preferences, QString accountId, QString chatId,
                                     QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_accountId(std::move(accountId))
    , m_chatId(std::move(chatId)) {}

// Running timers are children of this object, so Qt deletes them with it.
MessageBurnTimers::~MessageBurnTimers() = default;

void MessageBurnTimers::start(const QString& messageId, qint64 seconds) {
    // Without this, the insert below would overwrite the entry and leave the old timer ticking for
    // the same id, with no handle to stop it.
    cancel(messageId);
    auto* timer = new ClockTimer(this);
    timer->setInterval(1s);
    // The id is captured by value, because the caller's string may be gone when the timer fires.
    connect(timer, &ClockTimer::timeout, this, [this, messageId] { onTick(messageId); });
    m_timers.insert(messageId, Countdown{timer, seconds});
    timer->start();
}

void MessageBurnTimers::onTick(const QString& messageId) {
    const auto found = m_timers.find(messageId);
    if (found == m_timers.end())
        return;
    // A start at 3 emits ticked with 2, then with 1, then expired. A start at 1 or less expires on
    // its first tick.
    if (found->left > 1) {
        // The value is copied out before the signal, because a receiver may cancel this countdown
        // and so invalidate `found`.
        const qint64 left = --found->left;
        Q_EMIT ticked(messageId, left);
        return;
    }
    // The entry is removed first, so receivers of expired no longer find the countdown among the
    // running ones.
    cancel(messageId);
    Q_EMIT expired(messageId);
}

void MessageBurnTimers::cancel(const QString& messageId) {
    // An unknown id yields a default Countdown with a null timer, which makes cancelling twice
    // harmless.
    const Countdown countdown = m_timers.take(messageId);
    if (!countdown.timer)
        return;
    countdown.timer->stop();
    // It may be the timer whose tick is running.
    countdown.timer->deleteLater();
}

void MessageBurnTimers::cancelAll() {
    // The ids are copied first, because each cancel changes the hash.
    const QStringList running = ids();
    for (const QString& id : running)
        cancel(id);
}

void MessageBurnTimers::load() {
    // An engaged m_states means loaded, even when the map is empty, so the preferences are read
    // once.
    if (m_states)
        return;
    const std::optional<QMap<QString, QJsonObject>> stored =
        BurnStateStore(m_preferences, m_accountId, m_chatId).read();
    m_states = stored.value_or(QMap<QString, QJsonObject>());
}

void MessageBurnTimers::writeStates() {
    if (!BurnStateStore(m_preferences, m_accountId, m_chatId)
             .write(m_states.value_or(QMap<QString, QJsonObject>())))
        debugPrint(u"[MessageProvider] Failed to save burn state: no preferences"_s);
}

void MessageBurnTimers::remember(const QList<MessageItem>& rows) {
    bool any = false;
    for (const MessageItem& row : rows) {
        if (!row.burnAfterRead)
            continue;
        // Loading must come before the insert: writeStates replaces the chat's whole stored map,
        // and states not yet read would be lost.
        load();
        QJsonObject entry;
        entry.insert(kBurnLocked, row.burnLocked);
        entry.insert(kBurnCountdown, row.burnCountdownSeconds ? QJsonValue(*row.burnCountdownSeconds)
                                                              : QJsonValue(QJsonValue::Null));
        m_states->insert(row.id, entry);
        any = true;
    }
    // One write covers the whole list, and none is made when it held no burn message.
    if (any)
        writeStates();
}

void MessageBurnTimers::forget(const QString& messageId) {
    load();
    if (m_states->remove(messageId) > 0)
        writeStates();
}

void MessageBurnTimers::forgetAll() {
    // An empty map, not a reset optional, so that load does not read the store again.
    m_states = QMap<QString, QJsonObject>();
    if (!BurnStateStore(m_preferences, m_accountId, m_chatId).remove())
        debugPrint(u"[MessageProvider] Failed to clear burn state: no preferences"_s);
}

MessageItem MessageBurnTimers::withRememberedState(const MessageItem& row) {
    if (!row.burnAfterRead)
        return row;
    load();
    const auto found = m_states->constFind(row.id);
    if (found == m_states->cend())
        return row;
    const QJsonValue seconds = found->value(kBurnCountdown);
    std::optional<qint64> countdown;
    // A stored null or a value of another kind leaves the countdown empty, and the row then shows
    // none, whatever it carried before.
    if (seconds.isDouble())
        countdown = json::truncatedInteger(seconds.toDouble());
    return row.copyWith(
        {.burnCountdownSeconds = countdown, .burnLocked = found->value(kBurnLocked).toBool(false)});
}

}  // namespace zuvaro::app

#include "moc_message_list_burn_timers.cpp"
