#pragma once

#include "app/core/services/offline_queue/offline_message.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace zuvaro {
class Preferences;
}

namespace zuvaro::app {

class ConnectivityMonitor;

// The outgoing messages that did not reach the server, kept in the preferences so that they
// survive a restart, and sent again through the sender the app root binds, one at a time,
// whenever the machine is online. Each message belongs to the account that wrote it: a
// pass offers only the signed-in account's messages and keeps the others. A message that
// keeps failing for passing reasons is parked at the retry limit (reported through the
// failure handler, kept in the store and never offered again), so the ones behind it go on.
// UI thread only.
class OfflineMessageQueue : public QObject {
    Q_OBJECT

public:
    static const QString kStorageKey;  // "offline_message_queue"
    static constexpr int kMaxRetries = 3;
    static constexpr std::chrono::milliseconds kRetryPause{2000};

    using SendHandler = std::function<QCoro::Task<OfflineMessageSendResult>(OfflineMessage)>;
    using MarkFailedHandler = std::function<QCoro::Task<void>(OfflineMessage)>;

    // The container builds one (offlineMessageQueueProvider) over its preferences; the app
    // root gives it the realtime service's connectivity monitor. It keeps neither.
    explicit OfflineMessageQueue(Preferences* preferences = nullptr, ConnectivityMonitor* monitor = nullptr,
                                 QObject* parent = nullptr);
    ~OfflineMessageQueue() override;

    void setPreferences(Preferences* preferences);
    void setConnectivityMonitor(ConnectivityMonitor* monitor);
    void setSendHandler(SendHandler handler) { m_sendHandler = std::move(handler); }
    void setMarkFailedHandler(MarkFailedHandler handler) { m_markFailedHandler = std::move(handler); }

    // The signed-in account ("uuid"), "" when nobody is signed in. When another account
    // signs in, its queued messages are sent at once (while online).
    void setAccountId(const QString& accountId);
    QString accountId() const { return m_accountId; }

    // Loads the stored queue, reads the connectivity, follows its changes and drains when
    // online. Once; later calls do nothing.
    QCoro::Task<void> initialize();

    // Replaces a queued message with the same id (the new one goes to the end), saves, and
    // starts a pass when online.
    void enqueue(OfflineMessage message);
    // Removes every message with that id and saves.
    void dequeue(const QString& id);
    // Empties the queue and saves.
    void clear();
    // Removes the messages of one account (the one signing out) and saves.
    void clearAccount(const QString& accountId);

    // One pass: returns at once while another runs, without a sender, or when the signed-in
    // account has nothing to send. Walks a copy of the queue in order; messages queued
    // meanwhile wait for the next pass. Fails only when handling a sender error fails.
    QCoro::Task<void> processQueue();

    bool isOnline() const { return m_online; }
    bool isProcessing() const { return m_processing; }
    bool isInitialized() const { return m_initialized; }
    // Everything queued, parked messages included, in queue order.
    QList<OfflineMessage> messages() const;
    // Whether the message is at the retry limit and no longer offered.
    static bool isParked(const OfflineMessage& message) { return message.retryCount >= kMaxRetries; }

private:
    using Entry = std::shared_ptr<OfflineMessage>;

    // Reads the stored queue the first time the queue is used with a preferences store.
    void ensureLoaded();
    void saveQueue();
    void onConnectivityChanged(const QStringList& results);
    void startPass();
    bool isOffered(const OfflineMessage& message) const;

    QPointer<Preferences> m_preferences;
    QPointer<ConnectivityMonitor> m_monitor;
    QMetaObject::Connection m_monitorConnection;
    // Shared with a running pass, which counts retries on the very message it offered.
    QList<Entry> m_queue;
    bool m_online = true;
    bool m_processing = false;
    bool m_initialized = false;
    bool m_loaded = false;
    QString m_accountId;
    SendHandler m_sendHandler;
    MarkFailedHandler m_markFailedHandler;
};

}  // namespace zuvaro::app
