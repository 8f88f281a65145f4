#pragma once

#include "app/features/chat/models/message_item.h"

#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

namespace zuvaro {
class ClockTimer;
class Preferences;
}  // namespace zuvaro

namespace zuvaro::app {

// The burn-after-reading countdowns of one chat and the burn state of its rows (locked, seconds
// left), kept in the preferences so that a countdown goes on after the chat is opened again.
// A countdown ticks once a second on the framework clock: `ticked` with the seconds left while
// more than one is left, then `expired`. UI thread only.
class MessageBurnTimers : public QObject {
    Q_OBJECT

public:
    // `preferences` keeps the burn states; without it they live in memory only.
    MessageBurnTimers(Preferences* preferences, QString accountId, QString chatId, QObject* parent = nullptr);
    ~MessageBurnTimers() override;

    // ---- countdowns ---------------------------------------------------------------------
    // (Re)starts the countdown of `messageId` at `seconds`.
    void start(const QString& messageId, qint64 seconds);
    void cancel(const QString& messageId);
    void cancelAll();
    // Ids with a running countdown.
    QStringList ids() const { return m_timers.keys(); }

    // ---- burn state of rows ---------------------------------------------------------------
    // Reads the stored states on first use; an unreadable text loads empty and stays stored
    // until the next write replaces it.
    void load();
    // Remembers the lock and seconds of each burn-after-reading row; other rows are ignored.
    void remember(const QList<MessageItem>& rows);
    void forget(const QString& messageId);
    // Forgets every state of the chat, the stored ones included.
    void forgetAll();
    // The row with its remembered lock and seconds; as it is when none is remembered.
    MessageItem withRememberedState(const MessageItem& row);

Q_SIGNALS:
    void ticked(const QString& messageId, qint64 secondsLeft);
    void expired(const QString& messageId);

private:
    struct Countdown {
        ClockTimer* timer = nullptr;  // a child of this object
        qint64 left = 0;
    };

    void onTick(const QString& messageId);
    void writeStates();

    QPointer<Preferences> m_preferences;
    QString m_accountId;
    QString m_chatId;
    QHash<QString, Countdown> m_timers;
    std::optional<QMap<QString, QJsonObject>> m_states;
};

}  // namespace zuvaro::app
