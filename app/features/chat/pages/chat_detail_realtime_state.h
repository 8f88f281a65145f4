#pragma once

// The conversation's realtime state: the frames of typing, pins, announcements and the
// reconnection, the members typing, the pinned message and the latest announcements, the
// pinned bar's entries with their sheets, and the user's own typing.

#include "app/core/services/chat/chat_search_models.h"
#include "app/core/services/realtime/realtime_handler_registry.h"
#include "app/features/chat/pages/chat_detail_models.h"
#include "app/features/chat/pages/chat_spaced_load.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace zuvaro {
class ClockTimer;
class ProviderContainer;
}  // namespace zuvaro

namespace zuvaro::app {

class ChatDetailPage;
class WebSocketService;

// The members typing now, in the order of their latest start.
class TypingUsers {
public:
    bool isEmpty() const { return m_entries.isEmpty(); }
    qsizetype size() const { return m_entries.size(); }
    void clear() { m_entries.clear(); }
    bool contains(const QString& userId) const;
    // Moves `userId` to the end with `name`.
    void start(const QString& userId, const QString& name);
    void remove(const QString& userId);
    QStringList userIds() const;
    QString nameOf(const QString& userId) const;
    // The latest starter's name; empty when nobody types.
    QString lastName() const { return m_entries.isEmpty() ? QString() : m_entries.constLast().second; }

private:
    QList<std::pair<QString, QString>> m_entries;
};

class ChatRealtimeState : public QObject {
    Q_OBJECT

public:
    ChatRealtimeState(ProviderContainer& container, ChatDetailPage& page, QObject* parent = nullptr);
    ~ChatRealtimeState() override;

    // Registers the handlers (after the page's first frame).
    void start();
    // Lets go of the handlers and timers; nothing is reported any more.
    void dispose();

    const TypingUsers& typingUsers() const { return _typingUsers; }
    // The pinned entries (announcements first, then the pinned message) and the one the pinned
    // bar shows.
    QList<PinnedEntry> pinnedEntries() const;
    std::optional<PinnedEntry> currentPinnedEntry() const;
    int pinnedEntryIndex() const { return _pinnedEntryIndex; }
    bool pinnedBarHidden() const { return _pinnedBarHidden; }
    // The handlers held now, in registration order (their frame types).
    QStringList registeredFrameTypes() const;
    // The realtime connection is known (from the first frame until the page ends).
    bool hasRealtimeConnection() const;

public Q_SLOTS:
    void loadPinnedMessage();
    void loadLatestAnnouncement();
    // Shows a pinned message in the pinned bar; an empty id clears it.
    void setPinnedMessage(const QString& messageId, const QString& text);
    void clearPinnedMessage();
    // The pinned bar's tap (the current entry), its close button and its list button.
    void openCurrentPinnedEntry();
    void hidePinnedBar();
    void showPinnedEntryListSheet();
    // Ends the user's own typing, when it was announced.
    void stopTyping();
    // The composer changed (its text or its caret): an empty composer ends the user's typing at
    // once; text announces it once per burst and ends it after 8 s without a change.
    void onOwnInputChanged(bool composerEmpty);

Q_SIGNALS:
    // Something the page shows changed.
    void changed();
    // A typing frame changed who is typing.
    void typingChanged();
    // The connection came back (after its own reloads).
    void reconnected();
    // A pinned message entry was opened.
    void messageJumpRequested(const QString& messageId);

private:
    // Applies `change` and says so while mounted; does nothing at all otherwise.
    void _updateState(const std::function<void()>& change);
    void _handleTypingFrame(const QJsonObject& frame);
    void _handlePinnedFrame(const QJsonObject& frame);
    void _handleUnpinnedFrame(const QJsonObject& frame);
    void _handleReconnected();
    void _handleAnnouncementFrame(const QJsonObject& frame);
    bool _isThisChatsFrame(const QJsonObject& frame) const;
    QCoro::Task<void> _runLoadPinnedMessage(quint64 sequence);
    QCoro::Task<void> _runLoadLatestAnnouncement(quint64 sequence);
    void _openPinnedEntry(const PinnedEntry& entry);
    void _showAnnouncementDetail(const QString& text);

    ProviderContainer& m_container;
    ChatDetailPage& m_page;
    bool m_mounted = true;
    std::optional<QString> _pinnedMessageText;
    std::optional<QString> _pinnedMessageId;
    QList<AnnouncementItem> _announcements;
    int _pinnedEntryIndex = 0;
    bool _pinnedBarHidden = false;
    QPointer<ClockTimer> _typingTimer;
    bool _isTypingSent = false;
    TypingUsers _typingUsers;
    QMap<QString, QPointer<ClockTimer>> _typingExpiryTimers;
    HandlerRegistration _typingHandler;
    HandlerRegistration _pinnedHandler;
    HandlerRegistration _unpinnedHandler;
    HandlerRegistration _reconnectedHandler;
    HandlerRegistration _announcementHandler;
    HandlerRegistration _announcementUpdatedHandler;
    HandlerRegistration _announcementDeletedHandler;
    QPointer<WebSocketService> _webSocketService;
    QString _typingFilterUserId;  // the signed-in user's id and uuid at registration
    QString _typingFilterUserUuid;
    quint64 _pinnedLoadSequence = 0;
    SpacedLoad _pinnedLoadSpacing;
    SpacedLoad _announcementLoadSpacing;
    quint64 _announcementLoadSequence = 0;
};

}  // namespace zuvaro::app
