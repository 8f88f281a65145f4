/*
 * Keeps outgoing messages in memory and in Preferences, and offers those of the signed-in account
 * to a send handler while online. A new message, a return to online, a sign-in and initialize can
 * each start a pass; processQueue sends one message after another, and m_processing keeps a second
 * pass from running beside it. The verdict decides whether an entry leaves the queue or has its
 * retry count raised, and the whole list is saved after such a change. The queue may be destroyed
 * during a wait, so the coroutines test a guard before they touch members again.
 */
#include "app/core/services/offline_queue/offline_message_queue.h"

#include "app/core/services/offline_queue/offline_message_queue_provider.h"
#include "app/core/services/realtime/connectivity_monitor.h"
#include "app/core/utils/preferences_provider.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/preferences.h"
#include "framework/state/provider_container.h"

#include <QSet>

#include <exception>
#include <optional>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

void log(const QString& line) {
    debugPrint(QString(u"[OfflineQueue] "_s + line));
}

QString statusText(bool online) {
    return online ? u"online"_s : u"offline"_s;
}

}  // namespace

// Messages are found again only under this key; with another one, those already stored would stay
// behind unread.
const QString OfflineMessageQueue::kStorageKey = u"offline_message_queue"_s;

// Only stores the pointers. Loading waits for ensureLoaded, and listening to the monitor for
// initialize.
OfflineMessageQueue::OfflineMessageQueue(Preferences* preferences, ConnectivityMonitor* monitor,
                                         QObject* parent)
    : QObject(parent), m_preferences(preferences), m_monitor(monitor) {}

// A pass that waits on its sender finds the queue gone through its guard and ends.
OfflineMessageQueue::~OfflineMessageQueue() = default;

const Provider<OfflineMessageQueue> offlineMessageQueueProvider(
    u"offlineMessageQueueProvider"_s, [](ProviderContainer& container) {
        // The send handler and the account are not known here and have to be set afterwards; until
        // then a pass ends without sending anything.
        return std::make_unique<OfflineMessageQueue>(&container.read(preferencesProvider));
    });

void OfflineMessageQueue::setPreferences(Preferences* preferences) {
    if (m_preferences != preferences) {
        m_preferences = preferences;
        // The next ensureLoaded then reads the new store. What is in memory counts as queued early
        // and is carried over behind the messages stored there.
        m_loaded = false;
    }
}

void OfflineMessageQueue::setConnectivityMonitor(ConnectivityMonitor* monitor) {
    if (m_monitor == monitor) {
        return;
    }
    // Without this the former monitor would go on changing m_online.
    QObject::disconnect(m_monitorConnection);
    m_monitor = monitor;
    // Before initialize the connection is left to that method. Afterwards a new monitor is
    // listened to but not asked, so m_online keeps its value until a change is reported.
    if (m_initialized && m_monitor) {
        m_monitorConnection = connect(m_monitor, &ConnectivityMonitor::connectivityChanged, this,
                                      &OfflineMessageQueue::onConnectivityChanged);
    }
}

void OfflineMessageQueue::setAccountId(const QString& accountId) {
    if (accountId == m_accountId) {
        return;
    }
    m_accountId = accountId;
    // The account is already set at this point, because isOffered compares against it as soon as
    // the pass starts. An empty id, after a sign-out, starts nothing and leaves the messages in
    // the queue.
    if (!m_accountId.isEmpty() && m_initialized && m_online) {
        startPass();
    }
}

// Gives copies, so a caller cannot alter queued entries. It does not load, so before the first
// load it shows only what was queued in memory.
QList<OfflineMessage> OfflineMessageQueue::messages() const {
    QList<OfflineMessage> result;
    result.reserve(m_queue.size());
    for (const Entry& entry : m_queue) {
        result.append(*entry);
    }
    return result;
}

void OfflineMessageQueue::ensureLoaded() {
    // Without a store m_loaded stays false, so a store set later is still read.
    if (m_loaded || !m_preferences) {
        return;
    }
    m_loaded = true;
    const QStringList stored = m_preferences->getStringList(kStorageKey);
    // What was queued before the store was read (a send in the first seconds after start)
    // stays, behind the stored messages; saving it alone would lose those.
    const QList<Entry> early = m_queue;
    m_queue.clear();
    QSet<QString> ids;
    for (const QString& text : stored) {
        if (std::optional<OfflineMessage> message = OfflineMessage::fromJson(text.toUtf8())) {
            ids.insert(message->id);
            m_queue.append(std::make_shared<OfflineMessage>(std::move(*message)));
        }
    }
    // On the same id the stored message wins. With a and b stored and b and c queued early, the
    // queue becomes a, b, c, with b as it was stored.
    for (const Entry& entry : early) {
        if (!ids.contains(entry->id)) {
            m_queue.append(entry);
        }
    }
    log(u"Loaded "_s + QString::number(m_queue.size()) + u" messages from storage"_s);
    // Without early entries there is nothing new to write back.
    if (!early.isEmpty()) {
        saveQueue();
    }
}

void OfflineMessageQueue::saveQueue() {
    if (!m_preferences) {
        log(u"Save error: no preferences store"_s);
        return;
    }
    // The whole list is written anew each time and in queue order, so the order of sending
    // survives a restart.
    QStringList stored;
    stored.reserve(m_queue.size());
    for (const Entry& entry : std::as_const(m_queue)) {
        stored.append(QString::fromUtf8(entry->toJson()));
    }
    m_preferences->setStringList(kStorageKey, stored);
    // Preferences saves on its worker and only logs a failed save; the queue says what it lost.
    if (!m_preferences->isWritable()) {
        log(u"Save error: could not write "_s + m_preferences->filePath());
    }
}

QCoro::Task<void> OfflineMessageQueue::initialize() {
    if (m_initialized) {
        co_return;
    }
    // Set before the first wait, so a second call made during the connectivity check returns at
    // once instead of connecting again.
    m_initialized = true;
    if (!m_preferences) {
        log(u"Load error: no preferences store"_s);
    }
    ensureLoaded();
    QPointer<OfflineMessageQueue> self(this);
    if (m_monitor) {
        // A copy of its own, as setConnectivityMonitor may change the member while the check is
        // awaited.
        QPointer<ConnectivityMonitor> monitor = m_monitor;
        std::optional<QStringList> results;
        try {
            results = co_await monitor->checkConnectivity();
        } catch (...) {
            // Counted as online until the monitor reports a change.
            log(u"Connectivity check error: "_s + redactSecrets(exceptionText(std::current_exception())));
        }
        if (!self) {
            co_return;
        }
        if (results) {
            m_online = ConnectivityMonitor::isOnline(*results);
        }
        log(u"Initial network status: "_s + statusText(m_online));
        // Asked again, since the monitor may have been removed or replaced during the wait.
        if (m_monitor) {
            m_monitorConnection = connect(m_monitor, &ConnectivityMonitor::connectivityChanged, this,
                                          &OfflineMessageQueue::onConnectivityChanged);
        }
    } else {
        log(u"Initial network status: "_s + statusText(m_online) + u" (no connectivity monitor)"_s);
    }
    // Needed because onConnectivityChanged reacts only to a change from offline to online, which
    // does not come when the network was there from the start.
    if (m_online && !m_queue.isEmpty()) {
        startPass();
    }
}

void OfflineMessageQueue::onConnectivityChanged(const QStringList& results) {
    const bool wasOnline = m_online;
    m_online = ConnectivityMonitor::isOnline(results);
    log(u"Network changed: "_s + statusText(m_online));
    // A change between two kinds of online connection starts nothing. Going offline is noticed by
    // a running pass before its next message.
    if (!wasOnline && m_online) {
        startPass();
    }
}

void OfflineMessageQueue::startPass() {
    // A QCoro task runs at once up to its first wait, so the send handler may be called before
    // this returns. Callers therefore update and save their state first.
    fireAndForget(processQueue());
}

void OfflineMessageQueue::enqueue(OfflineMessage message) {
    ensureLoaded();
    const QString id = message.id;
    // A message queued again under the same id replaces the old entry and moves to the end, with
    // the retry count it brings along.
    m_queue.removeIf([&id](const Entry& entry) { return entry->id == id; });
    m_queue.append(std::make_shared<OfflineMessage>(std::move(message)));
    // Saved before any attempt to send, so the message is already handed to the store when the
    // handler runs.
    saveQueue();
    if (m_online) {
        startPass();
    }
}

// An unknown id removes nothing, but the list is saved all the same.
void OfflineMessageQueue::dequeue(const QString& id) {
    ensureLoaded();
    m_queue.removeIf([&id](const Entry& entry) { return entry->id == id; });
    saveQueue();
}

// Drops the messages of all accounts, in memory and in the store; clearAccount is the narrower
// form.
void OfflineMessageQueue::clear() {
    ensureLoaded();
    m_queue.clear();
    saveQueue();
}

void OfflineMessageQueue::clearAccount(const QString& accountId) {
    // Loading first matters: saving a queue that was not loaded would overwrite the stored
    // messages of the other accounts.
    ensureLoaded();
    m_queue.removeIf([&accountId](const Entry& entry) { return entry->accountId == accountId; });
    saveQueue();
}

bool OfflineMessageQueue::isOffered(const OfflineMessage& message) const {
    // The test for an empty account keeps a message with an empty accountId from matching while
    // nobody is signed in.
    return !m_accountId.isEmpty() && message.accountId == m_accountId && !isParked(message);
}

QCoro::Task<void> OfflineMessageQueue::processQueue() {
    // Two passes at once could offer the same message twice, so a call during a running pass ends
    // here.
    if (m_processing || !m_sendHandler) {
        co_return;
    }
    // The pass walks its own list, because enqueue and dequeue may change m_queue during a wait
    // and would invalidate an iterator over it. The shared entries stay alive even when removed
    // from the queue, and a message queued meanwhile is not part of this pass.
    QList<Entry> pass;
    for (const Entry& entry : std::as_const(m_queue)) {
        if (isOffered(*entry)) {
            pass.append(entry);
        }
    }
    if (pass.isEmpty()) {
        co_return;
    }
    m_processing = true;
    QPointer<OfflineMessageQueue> self(this);
    // Cleared however the pass ends, an error that leaves it included.
    struct ProcessingFlag {
        // A guarded pointer, because the coroutine's frame can outlast the queue.
        QPointer<OfflineMessageQueue> queue;
        ~ProcessingFlag() {
            if (queue) {
                queue->m_processing = false;
            }
        }
    } processing{self};
    log(u"Processing "_s + QString::number(pass.size()) + u" queued messages"_s);

    // Copies, so that a handler bound again during the pass does not vanish under its call.
    const SendHandler send = m_sendHandler;
    const MarkFailedHandler markFailed = m_markFailedHandler;
    for (const Entry& entry : std::as_const(pass)) {
        // Asked anew for each message; those not reached stay queued for a later pass.
        if (!m_online) {
            log(u"Network lost, stopping"_s);
            break;
        }
        // The signed-in account may have changed since the pass began.
        if (!isOffered(*entry)) {
            continue;
        }
        const QString id = entry->id;
        std::exception_ptr error;
        try {
            const OfflineMessageSendResult verdict = co_await send(*entry);
            if (!self) {
                co_return;
            }
            switch (verdict) {
                case OfflineMessageSendResult::success:
                    dequeue(id);
                    log(u"Sent successfully: "_s + id);
                    break;
                case OfflineMessageSendResult::permanentFailure:
                    log(u"Permanent failure, marking failed: "_s + id);
                    // The entry leaves the queue only after it was marked, so an error from the
                    // handler keeps it queued and is counted below.
                    if (markFailed) {
                        co_await markFailed(*entry);
                        if (!self) {
                            co_return;
                        }
                    }
                    dequeue(id);
                    break;
                case OfflineMessageSendResult::retry:
                    // The entry is shared with m_queue, so the new count is part of what saveQueue
                    // writes.
                    entry->retryCount += 1;
                    if (isParked(*entry)) {
                        // Parked: shown failed, never offered again, and the rest go on.
                        log(u"Transient retries exhausted, parked as failed: "_s + id);
                        if (markFailed) {
                            co_await markFailed(*entry);
                            if (!self) {
                                co_return;
                            }
                        }
                    } else {
                        log(u"Retry "_s + QString::number(entry->retryCount) + u'/' +
                            QString::number(kMaxRetries) + u": "_s + id);
                    }
                    // Saved before the pause, so the count is not held back until the pause is
                    // over.
                    saveQueue();
                    // Without a context: delay() with one may touch freed state when the
                    // queue goes after the pause has ended; the check below covers it.
                    co_await delay(kRetryPause);
                    if (!self) {
                        co_return;
                    }
                    // Leaves only the switch: the loop goes on with the next message, and this one
                    // waits for a later pass.
                    break;
            }
        } catch (...) {
            // Only kept here, because co_await is not allowed inside a catch block and the
            // handling below may have to wait for markFailed.
            error = std::current_exception();
        }
        if (!error) {
            continue;
        }
        if (!self) {
            co_return;
        }
        // A sender that fails, or a verdict whose handling fails, counts as a passing
        // failure; a failure here ends the pass and reaches whoever awaits it.
        log(u"Send error: "_s + redactSecrets(exceptionText(error)));
        entry->retryCount += 1;
        if (isParked(*entry)) {
            log(u"Transient error retries exhausted, parked as failed: "_s + id);
            if (markFailed) {
                co_await markFailed(*entry);
                if (!self) {
                    co_return;
                }
            }
        }
        // There is no pause on this path, unlike after a retry verdict; the next message follows
        // at once.
        saveQueue();
    }
}

}  // namespace zuvaro::app

#include "moc_offline_message_queue.cpp"
