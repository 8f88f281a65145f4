#pragma once

#include "app/core/services/realtime/realtime_handler_registry.h"
#include "app/features/moments/providers/moment_records.h"
#include "framework/state/notifier.h"
#include "framework/state/provider.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>

class QDebug;
class QJsonValue;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::api {
class ApiClient;
}

namespace zuvaro::app {

class WebSocketService;
enum class NotificationType;

// The moments feed, its hot topics and the realtime notification count.
struct MomentState {
    QList<Moment> moments;  // in the order the server sends them, one post per id
    QList<Topic> hotTopics;
    bool isLoading = false;      // the first page is on its way
    bool isLoadingMore = false;  // a further page is on its way
    std::optional<QString> error;
    std::optional<QString> successMessage;  // of the last successful publish
    bool hasMore = true;
    bool isInitialized = false;  // the first load has ended, with or without success
    int unreadCount = 0;

    // What a copy changes; a value left out keeps the current one, and the two flags clear
    // whatever value is also given.
    struct Changes {
        std::optional<QList<Moment>> moments = std::nullopt;
        std::optional<QList<Topic>> hotTopics = std::nullopt;
        std::optional<bool> isLoading = std::nullopt;
        std::optional<bool> isLoadingMore = std::nullopt;
        std::optional<QString> error = std::nullopt;
        std::optional<QString> successMessage = std::nullopt;
        std::optional<bool> hasMore = std::nullopt;
        std::optional<bool> isInitialized = std::nullopt;
        std::optional<int> unreadCount = std::nullopt;
        bool clearError = false;
        bool clearSuccessMessage = false;
    };
    MomentState copyWith(const Changes& changes) const;

    friend bool operator==(const MomentState&, const MomentState&) = default;
};

QDebug operator<<(QDebug debug, const MomentState& state);

// The one holder of the moments state: pages the feed, keeps the hot topics, likes, publishes,
// comments, deletes, hides and blocks, and counts the realtime moment notifications with their
// sound. Every operation gives its result as a value and never throws. A sign-out's reset
// starts a new generation: whatever the previous account still has on its way is dropped when
// it lands. UI thread only.
class MomentNotifier : public Notifier<MomentState> {
    Q_OBJECT

public:
    static constexpr int kPageSize = 20;

    // `webSocketService` may be null: the holder then works without realtime counting.
    MomentNotifier(ProviderContainer& container, api::ApiClient& apiClient,
                   WebSocketService* webSocketService, QObject* parent = nullptr);
    ~MomentNotifier() override;

    // The first load, only while nothing has been loaded.
    QCoro::Task<void> initialize();
    QCoro::Task<void> refresh();
    // The first page, replacing the feed.
    QCoro::Task<void> loadMoments();
    // The next page by cursor or page number; a post the feed already holds is replaced in
    // place by its later copy.
    QCoro::Task<void> loadMoreMoments();
    QCoro::Task<void> loadHotTopics();
    // Optimistic for a post of the feed; a post outside it is read first and liked or unliked
    // by its own flag, the feed unchanged. A second call for a post whose request runs does
    // nothing.
    QCoro::Task<void> toggleLike(QString momentId);
    // The new liked flag, or `isLiked` when refused or while a request for the post runs.
    QCoro::Task<bool> toggleLikeWithState(QString momentId, bool isLiked);
    // Whether a like or unlike of the post is on its way (a toggle meanwhile does nothing).
    bool isLiking(const QString& momentId) const { return _likingMomentIds.contains(momentId); }
    QCoro::Task<bool> publishMoment(QString content, MomentContentType contentType, QStringList mediaUrls,
                                    QStringList topics, std::optional<QString> videoThumbnail,
                                    MomentVisibility visibility);
    void clearPublishFeedback();
    QCoro::Task<std::optional<Comment>> addComment(QString momentId, QString content);
    // The first 20 comments; empty on any failure.
    QCoro::Task<QList<Comment>> getComments(QString momentId);
    QCoro::Task<bool> deleteMoment(QString momentId);
    QCoro::Task<bool> setPrivate(QString momentId);
    QCoro::Task<bool> blockMoment(QString momentId);
    QCoro::Task<bool> blockUser(QString userId);
    void removeMomentLocally(const QString& momentId);
    void removeUserMomentsLocally(const QString& userId);
    void incrementUnreadCount();
    void clearUnreadCount();
    // Back to the initial state for the next account; the realtime handlers stay.
    void reset();
    // Ends the holder: the handlers go, late answers and frames change nothing.
    void dispose();

    bool isDisposed() const { return _isDisposed; }
    // The realtime registrations ("moment_like_3"), empty when none.
    QStringList handlerIds() const;

private:
    // The operation's generation is still the holder's and the holder is not disposed.
    bool isCurrent(quint64 generation) const { return !_isDisposed && generation == m_generation; }
    void _setupWebSocketHandlers();
    void _handleMomentNotification(NotificationType type);
    QCoro::Task<void> playMomentSound(NotificationType type);
    void replaceMoment(const QString& momentId, const std::function<Moment(const Moment&)>& change);
    void finishLike(const QString& momentId, quint64 generation);

    ProviderContainer* _ref;
    QPointer<api::ApiClient> _apiClient;
    int _currentPage = 1;
    std::optional<QString> _nextCursor;
    bool _isDisposed = false;
    // Each keeps its handler registered while it lives.
    HandlerRegistration _likeHandlerId;
    HandlerRegistration _commentHandlerId;
    HandlerRegistration _replyHandlerId;
    QPointer<WebSocketService> _webSocketService;
    QSet<QString> _likingMomentIds;
    quint64 m_generation = 0;
};

// Lives as long as its container; a new REST client ends it and the next read builds another.
extern const Provider<MomentNotifier> momentProvider;

}  // namespace zuvaro::app
