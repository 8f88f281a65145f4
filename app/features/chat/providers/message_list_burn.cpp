// Burn-after-reading as the list shows it (locks, countdowns, removal when burned) and local
// deletion; the countdowns and burn states themselves are MessageBurnTimers'. Nothing here
// talks to the server.
#include "app/features/chat/providers/message_list_notifier.h"

#include "app/core/services/storage/message_store.h"
#include "app/features/chat/providers/message_list_burn_rules.h"
#include "app/features/chat/providers/message_list_burn_timers.h"
#include "app/features/chat/providers/message_local_stores.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"

#include <QCoroFuture>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zuvaro::app {

// ---- locks and countdowns ---------------------------------------------------------------------

void MessageListNotifier::_lockIncomingBurnMessagesUpToSeq(qint64 seq) {
    // Rows are published before they are stored, because _saveMessagesToLocal also writes the
    // memory window and takes it from the current state, not from the rows it is given.
    if (!m_mounted)
        return;
    // No result means that seq is not positive or that every covered row is already read and
    // locked as needed, so a repeated call with the same seq publishes and writes nothing.
    std::optional<burn_rules::Applied> applied = burn_rules::withIncomingReadUpTo(state().messages, seq);
    if (!applied)
        return;
    publishMessages(std::move(applied->messages));
    _saveMessagesToLocal(applied->changed);
    m_burn->remember(applied->changed);
}

void MessageListNotifier::_reconcileBurnStateFromCurrentMessages() {
    if (!m_mounted || state().messages.isEmpty())
        return;
    // Locking comes before the countdowns are collected. It touches rows without seconds only, and
    // an incoming row locked here stays out of countdownsToRun until it is revealed.
    if (std::optional<burn_rules::Applied> applied = burn_rules::withReadBurnsLocked(state().messages)) {
        publishMessages(std::move(applied->messages));
        _saveMessagesToLocal(applied->changed);
        m_burn->remember(applied->changed);
    }
    // countdownsToRun returns a list of its own, so the publications made by _startBurnCountdown
    // do not disturb this loop.
    for (const MessageItem& row : burn_rules::countdownsToRun(state().messages)) {
        // Each pass publishes a new state, so the mounted flag is checked again before the next
        // one.
        if (!m_mounted)
            return;
        _startBurnCountdown(row, false);
    }
}

qint64 MessageListNotifier::_startBurnCountdown(const MessageItem& given, bool unlock) {
    // A copy: callers pass rows of the state, which the publication below replaces.
    const MessageItem row = given;
    // A countdown resumes where the row shows it: a row with 7 seconds left of 30 goes on from 7,
    // not from 30.
    const qint64 seconds = burn_rules::countdownSeconds(row, kDefaultBurnSeconds);
    m_burn->cancel(row.id);
    if (std::optional<burn_rules::Applied> applied =
            burn_rules::withCountdown(state().messages, row.id, seconds, unlock)) {
        publishMessages(std::move(applied->messages));
        _saveMessagesToLocal(applied->changed);
        m_burn->remember(applied->changed);
    }
    // The timer starts even if no row had the id. Its next tick then finds no row, and
    // onBurnTicked cancels it or onBurnExpired does nothing.
    m_burn->start(row.id, seconds);
    return seconds;
}

void MessageListNotifier::onBurnTicked(const QString& messageId, qint64 secondsLeft) {
    std::optional<burn_rules::Applied> applied;
    if (m_mounted)
        applied = burn_rules::withCountdown(state().messages, messageId, secondsLeft, false);
    // The row has left the list or the list is unmounted, so the countdown has nothing to show and
    // is stopped from within its own tick.
    if (!applied) {
        m_burn->cancel(messageId);
        return;
    }
    publishMessages(std::move(applied->messages));
    // Ticks rewrite the burn state only, never the stored row.
    m_burn->remember(applied->changed);
}

void MessageListNotifier::onBurnExpired(const QString& messageId) {
    if (m_mounted && apply_rules::indexOfId(state().messages, messageId) >= 0)
        fireAndForget(deleteMessage(messageId));
}

std::optional<qint64> MessageListNotifier::revealBurnMessage(const QString& messageId) {
    if (!m_mounted)
        return std::nullopt;
    // A message is revealed once: the first call clears burnLocked, so a second one returns
    // nothing and does not restart the countdown.
    const qsizetype index = apply_rules::indexOfId(state().messages, messageId);
    if (index < 0)
        return std::nullopt;
    const MessageItem& row = state().messages.at(index);
    if (row.burnAfterRead && row.burnLocked && !row.isOutgoing)
        return _startBurnCountdown(row, true);
    return std::nullopt;
}

// ---- burned and deleted messages ---------------------------------------------------------------

QCoro::Task<void> MessageListNotifier::_removeBurnedIncomingMessagesUpToSeq(qint64 seq) {
    if (seq <= 0 || !m_mounted)
        co_return;
    // The ids come from two sources: the rows in the list now, and the stored rows, which may
    // include messages outside the loaded window.
    QSet<QString> burned = burn_rules::incomingBurnIdsUpTo(state().messages, seq);
    if (m_store.hasDatabase() && !m_currentUserId.isEmpty()) {
        // This object may be destroyed during the database read, so `self` is tested after the
        // co_await before any member is used.
        const QPointer<MessageListNotifier> self = guard();
        QFuture<storage::StorageResult<QSet<QString>>> reading =
            m_store.burnedIncomingIds(m_currentUserId, chatId, seq);
        const storage::StorageResult<QSet<QString>> stored = co_await reading;
        if (!alive(self))
            co_return;
        // A failed read is logged and the removal goes on with the ids found in the list.
        if (stored)
            burned.unite(stored.value());
        else
            debugPrint(u"[Message] Failed to read burned messages: "_s + stored.error());
    }
    // With no burn message to remove, the incoming rows up to seq are still marked read here.
    if (burned.isEmpty()) {
        _lockIncomingBurnMessagesUpToSeq(seq);
        co_return;
    }
    // Countdowns stop before their rows go, so that none ticks for a removed row.
    for (const QString& id : std::as_const(burned))
        m_burn->cancel(id);
    publishMessages(burn_rules::withoutIds(state().messages, burned));
    _rememberCurrentWindow();
    for (const QString& id : std::as_const(burned))
        m_burn->forget(id);
    // Remembered as deleted, the ids are filtered out by withoutDeleted when a window is read or
    // rows are saved later.
    m_deletedIds.addAll(burned);
    deleteStoredRows(burned, seq);
}

// The id is taken by value, so the coroutine owns it whatever happens to the caller's string. An
// unmounted list skips only the publication and the window; the burn state and the stored row are
// removed all the same.
QCoro::Task<void> MessageListNotifier::deleteMessage(QString messageId) {
    if (m_mounted) {
        publishMessages(burn_rules::withoutIds(state().messages, {messageId}));
        _rememberCurrentWindow();
    }
    m_deletedIds.add(messageId);
    m_burn->forget(messageId);
    _forgetAnonymousSend(messageId);
    deleteStoredRows({messageId});
    co_return;
}

void MessageListNotifier::deleteStoredRows(const QSet<QString>& ids, std::optional<qint64> burnedUpToSeq) {
    // Without a database or a user only the stored rows stay. What the callers removed from the
    // list, the window and the burn state stays removed.
    if (!m_store.hasDatabase() || m_currentUserId.isEmpty()) {
        debugPrint(u"[MessageProvider] Failed to delete local messages: the local database is not open"_s);
        return;
    }
    m_store.deleteMessages(m_currentUserId, chatId, ids, burnedUpToSeq);
}

}  // namespace zuvaro::app
