/*
 * Holds the moments feed of the signed-in account and carries the user's actions on it to the REST
 * API. An operation that calls the server notes the current generation, awaits the request and
 * drops the answer if a reset or disposal came in between. Answers that still count become a new
 * MomentState, built by copyWith or by changing one post in place. Paging position and the set of
 * running likes live beside the state, and reset clears them with it. Realtime frames take a
 * separate path: they raise the unread count and play a sound, without loading anything.
 */
#include "app/features/moments/providers/moment_provider.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/desktop/notification_sound_service.h"
#include "app/core/services/realtime/websocket_service.h"
#include "framework/async.h"
#include "framework/diagnostics.h"
#include "framework/json.h"
#include "framework/state/provider_container.h"
#include "framework/while_alive.h"

#include <QDebug>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QUrlQuery>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Three literals by the app's current language.
QString _momentText(const QString& en, const QString& zhCN, const QString& zhTW) {
    return pickText(en, zhCN, zhTW);
}

QString _momentServerMessage(const QString& message, const QString& en, const QString& zhCN,
                             const QString& zhTW) {
    return localizeServerMessage(message, ServerMessageFallbacks{en, zhCN, zhTW});
}

// Used when the server answered but refused, so its own message can take part in the text; the
// three literals go along as fallbacks.
QString loadFailedText(const QString& message) {
    return _momentServerMessage(message, u"Failed to load moments. Please try again later."_s,
                                u"加载动态失败，请稍后重试"_s, u"載入動態失敗，請稍後重試"_s);
}

QString loadNetworkText() {
    return _momentText(u"Failed to load moments. Check your network and try again."_s,
                       u"加载动态失败，请检查网络后重试"_s, u"載入動態失敗，請檢查網路後重試"_s);
}

QString commentNetworkText() {
    return _momentText(u"Comment failed. Check your network connection"_s, u"评论失败，请检查网络连接"_s,
                       u"留言失敗，請檢查網路連線"_s);
}

// "/moment/<id><tail>", the id one encoded segment.
QString momentPath(const QString& momentId, QStringView tail = {}) {
    // With id "42" and tail u"/like" this gives "/moment/42/like"; without a tail it names the
    // post itself, which is what reading, deleting and changing the visibility use.
    return u"/moment/"_s + api::pathSegment(momentId) + tail;
}

// One page of "/moment/list": the posts, the next cursor (none when empty) and whether more
// follow. A malformed post is left out of the page (and named in `dropped`); the others show.
struct MomentPage {
    QList<Moment> moments;
    std::optional<QString> nextCursor;
    bool hasMore = false;
    QStringList dropped;
};

// Returns nothing, with the reason in `error`, when the envelope itself has the wrong shape; one
// bad post does not fail the page. `error` is written without a check, so it must not be null.
std::optional<MomentPage> readMomentPage(const QJsonValue& data, QString* error) {
    if (!data.isObject()) {
        *error = u"data: expected object"_s;
        return std::nullopt;
    }
    const QJsonObject object = data.toObject();
    const QJsonValue list = object.value(u"list");
    // A missing or null list counts as an empty page, since toArray() then gives an empty array. A
    // list of another kind, such as a string, is an error, because toArray() would quietly turn
    // that into an empty page too.
    if (!list.isUndefined() && !list.isNull() && !list.isArray()) {
        *error = u"list: expected array"_s;
        return std::nullopt;
    }
    const QJsonArray items = list.toArray();
    MomentPage page;
    page.moments.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        QString reason;
        std::optional<Moment> moment = Moment::fromJson(items.at(i), &reason);
        if (moment) {
            page.moments.append(std::move(*moment));
        } else {
            // The index is the place in the server's list, not in page.moments, so the log points
            // at the right entry even after earlier ones were dropped. A bad fourth post is
            // reported as "list[3]: " and its reason.
            page.dropped.append(u"list["_s + QString::number(i) + u"]: "_s + reason);
        }
    }
    // A null cursor is no cursor: its text form "null" would be sent back as one.
    const QJsonValue cursor = object.value(u"next_cursor");
    const QString cursorText = cursor.isNull() ? QString() : json::asText(cursor);
    // An empty cursor is stored as none, which makes loadMoreMoments go on by page number instead.
    if (!cursorText.isEmpty()) {
        page.nextCursor = cursorText;
    }
    // A full page sent is a full page, whatever was left out of it.
    page.hasMore = object.contains(u"has_more") ? object.value(u"has_more") == QJsonValue(true)
                                                : items.size() >= MomentNotifier::kPageSize;
    return page;
}

void reportDroppedMoments(const MomentPage& page) {
    for (const QString& problem : page.dropped) {
        debugPrint(u"[Moment] Malformed moment left out: "_s + problem);
    }
}

// The feed followed by a page; a post already held is replaced in place by the later copy, so
// every id stays once in the feed.
QList<Moment> mergeMomentPage(const QList<Moment>& feed, const QList<Moment>& page) {
    QList<Moment> merged = feed;
    QHash<QString, qsizetype> positions;
    positions.reserve(merged.size() + page.size());
    for (qsizetype i = 0; i < merged.size(); ++i) {
        positions.insert(merged.at(i).id, i);
    }
    for (const Moment& moment : page) {
        const auto found = positions.constFind(moment.id);
        if (found != positions.constEnd()) {
            merged[*found] = moment;
        } else {
            // The index is taken before the append, when size() is the place the post is about to
            // get. Recording it also catches an id that occurs twice within the page itself.
            positions.insert(moment.id, merged.size());
            merged.append(moment);
        }
    }
    return merged;
}

// Options for the POST actions here: likes, publishing, comments and blocks. A request that timed
// out may still have been carried out by the server, so repeating it could publish a post or add a
// comment twice. The DELETE and PUT calls go without it, as doing those twice ends in the same
// result.
api::ApiRequestOptions momentActionOnce() {
    api::ApiRequestOptions options;
    options.repeatAfterTimeout = false;
    return options;
}

}  // namespace

// ---- State -------------------------------------------------------------------------------------

MomentState MomentState::copyWith(const Changes& changes) const {
    MomentState next = *this;
    if (changes.moments) {
        next.moments = *changes.moments;
    }
    if (changes.hotTopics) {
        next.hotTopics = *changes.hotTopics;
    }
    next.isLoading = changes.isLoading.value_or(isLoading);
    next.isLoadingMore = changes.isLoadingMore.value_or(isLoadingMore);
    // An absent error means "keep the current one", so it can't also mean "remove it"; that is why
    // the separate clear flags exist.
    if (changes.error) {
        next.error = changes.error;
    }
    if (changes.successMessage) {
        next.successMessage = changes.successMessage;
    }
    next.hasMore = changes.hasMore.value_or(hasMore);
    next.isInitialized = changes.isInitialized.value_or(isInitialized);
    next.unreadCount = changes.unreadCount.value_or(unreadCount);
    // The clear flags are applied after the assignments above, so that a flag wins over a value
    // given in the same call.
    if (changes.clearError) {
        next.error.reset();
    }
    if (changes.clearSuccessMessage) {
        next.successMessage.reset();
    }
    return next;
}

// Writes posts as their ids and topics as a count, which keeps a long feed readable in a log. The
// saver puts the caller's spacing back, as nospace() would otherwise leak into whatever is
// streamed next.
QDebug operator<<(QDebug debug, const MomentState& state) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "MomentState(moments [";
    for (qsizetype i = 0; i < state.moments.size(); ++i) {
        debug << (i ? ", " : "") << state.moments.at(i).id;
    }
    debug << "], " << state.hotTopics.size() << " topics, loading " << state.isLoading << ", loading more "
          << state.isLoadingMore << ", error " << state.error.value_or(u"none"_s) << ", success "
          << state.successMessage.value_or(u"none"_s) << ", more " << state.hasMore << ", initialized "
          << state.isInitialized << ", unread " << state.unreadCount << ')';
    return debug;
}

// ---- Holder ------------------------------------------------------------------------------------

const Provider<MomentNotifier> momentProvider(u"momentProvider"_s, [](ProviderContainer& container) {
    api::ApiClient& client = container.read(apiClientProvider);
    WebSocketService& webSocket = container.read(webSocketServiceProvider);
    return std::make_unique<MomentNotifier>(container, client, &webSocket);
});

// The container is kept as a plain pointer and must outlive the holder. The client and the
// realtime service are held through QPointer, which turns null when they are destroyed; operations
// therefore test `_apiClient` before using it.
MomentNotifier::MomentNotifier(ProviderContainer& container, api::ApiClient& apiClient,
                               WebSocketService* webSocketService, QObject* parent)
    : Notifier<MomentState>(MomentState{}, parent)
    , _ref(&container)
    , _apiClient(&apiClient)
    , _webSocketService(webSocketService) {
    _setupWebSocketHandlers();
}

MomentNotifier::~MomentNotifier() {
    // Releases the realtime registrations while the object is still whole. It has no effect if
    // dispose() was already called by hand.
    dispose();
}

void MomentNotifier::_setupWebSocketHandlers() {
    if (!_webSocketService) {
        debugPrint(u"[Moment] No realtime connection: notifications are not counted"_s);
        return;
    }
    const QPointer<MomentNotifier> self(this);
    // Builds one callback per notification type. The callback holds a QPointer rather than `this`,
    // so a frame that arrives after the holder is gone finds null and does nothing. The frame's
    // content is ignored: its type alone decides the count and the sound.
    const auto handler = [self](NotificationType type) {
        return [self, type](const QJsonObject&) {
            if (self && !self->_isDisposed) {
                self->_handleMomentNotification(type);
            }
        };
    };
    // The returned registration has to be stored, because the handler stays registered just as
    // long as that object lives; dropping the result would end the counting at once.
    _likeHandlerId =
        _webSocketService->registerHandler(u"moment_like"_s, handler(NotificationType::momentLike));
    _commentHandlerId =
        _webSocketService->registerHandler(u"moment_comment"_s, handler(NotificationType::momentComment));
    _replyHandlerId =
        _webSocketService->registerHandler(u"moment_reply"_s, handler(NotificationType::momentReply));
}

QStringList MomentNotifier::handlerIds() const {
    QStringList ids;
    for (const HandlerRegistration* registration : {&_likeHandlerId, &_commentHandlerId, &_replyHandlerId}) {
        // Without a realtime service the registrations keep their default, empty ids, and these
        // are skipped so that the list comes out empty.
        if (!registration->id().isEmpty()) {
            ids.append(registration->id());
        }
    }
    return ids;
}

void MomentNotifier::_handleMomentNotification(NotificationType type) {
    incrementUnreadCount();
    // The count has already gone up when the sound starts, so a slow or failing sound can't delay
    // or lose it.
    fireAndForget(playMomentSound(type));
}

QCoro::Task<void> MomentNotifier::playMomentSound(NotificationType type) {
    if (!_ref) {
        co_return;
    }
    // The sound service applies the in-app, moment and vibration switches itself.
    NotificationSoundService& sound = _ref->read(notificationSoundServiceProvider);
    // Nobody awaits this task, so a failure of the playback has no caller to reach and ends here
    // as a log line.
    try {
        co_await sound.playNotification(type);
    } catch (const std::exception& error) {
        debugPrint(u"[Moment] Notification sound failed: "_s + QString::fromUtf8(error.what()));
    } catch (...) {
        debugPrint(u"[Moment] Notification sound failed"_s);
    }
}

QCoro::Task<void> MomentNotifier::initialize() {
    // The flag is also set by a load that failed, so calling this again does not retry; refresh()
    // does.
    if (state().isInitialized) {
        co_return;
    }
    // The loads run one after the other, and a failed feed load does not stop the hot topics,
    // since loadMoments reports its refusal through the state rather than to its caller.
    co_await loadMoments();
    co_await loadHotTopics();
}

QCoro::Task<void> MomentNotifier::refresh() {
    return loadMoments();
}

QCoro::Task<void> MomentNotifier::loadMoments() {
    if (_isDisposed || !_apiClient) {
        co_return;
    }
    // Remembered before the request, to be compared when the answer lands. If this is 3 and a
    // reset makes the holder's value 4 meanwhile, isCurrent(3) is false and the answer is dropped.
    const quint64 generation = m_generation;
    // Set before the await, so the loading state shows at once and loadMoreMoments refuses to
    // start while the first page is on its way.
    setState(state().copyWith({.isLoading = true}));
    _currentPage = 1;
    _nextCursor.reset();

    QUrlQuery query;
    query.addQueryItem(u"page_size"_s, QString::number(kPageSize));
    const api::ApiResponse<QJsonValue> response =
        co_await whileAlive(this, _apiClient->get(u"/moment/list"_s, query));
    // No flag is cleared on this path: a reset has already put a fresh state in place, and
    // clearing isLoading here could hide a load that the next account has started.
    if (!isCurrent(generation)) {
        co_return;
    }
    if (response.code() != 0 || !response.data()) {
        debugPrint(u"[Moment] Loading moments refused: "_s + QString::number(response.code()));
        // The posts are left out of the change, so a refresh that fails keeps showing the feed
        // already held, now with an error beside it.
        setState(state().copyWith(
            {.isLoading = false, .error = loadFailedText(response.message()), .isInitialized = true}));
        co_return;
    }
    QString problem;
    std::optional<MomentPage> page = readMomentPage(*response.data(), &problem);
    if (!page) {
        debugPrint(u"[Moment] Loading moments failed: "_s + problem);
        setState(state().copyWith({.isLoading = false, .error = loadNetworkText(), .isInitialized = true}));
        co_return;
    }
    reportDroppedMoments(*page);
    _nextCursor = page->nextCursor;
    // A successful load clears the last load's error, so an empty feed with an error means
    // that the last load failed.
    setState(state().copyWith({.moments = std::move(page->moments),
                               .isLoading = false,
                               .hasMore = page->hasMore,
                               .isInitialized = true,
                               .clearError = true}));
}

QCoro::Task<void> MomentNotifier::loadMoreMoments() {
    // While the first page is loading, a further page has nothing settled to follow, as that load
    // replaces the feed and restarts the paging. The isLoadingMore test keeps a scroll that fires
    // repeatedly from asking for the same page several times.
    if (_isDisposed || !_apiClient || state().isLoadingMore || !state().hasMore || state().isLoading) {
        co_return;
    }
    const quint64 generation = m_generation;
    setState(state().copyWith({.isLoadingMore = true}));
    const int page = _currentPage;

    QUrlQuery query;
    query.addQueryItem(u"page_size"_s, QString::number(kPageSize));
    // The cursor has priority; the page number is the way on when the last answer carried none.
    // After the first load `_currentPage` is 1, so this asks for page 2.
    if (_nextCursor && !_nextCursor->isEmpty()) {
        query.addQueryItem(u"cursor"_s, *_nextCursor);
    } else {
        query.addQueryItem(u"page"_s, QString::number(page + 1));
    }
    const api::ApiResponse<QJsonValue> response =
        co_await whileAlive(this, _apiClient->get(u"/moment/list"_s, query));
    if (!isCurrent(generation)) {
        co_return;
    }
    if (response.code() != 0 || !response.data()) {
        debugPrint(u"[Moment] Loading more moments refused: "_s + QString::number(response.code()));
        // Cursor, page number and hasMore stay as they were, so the next call asks for the same
        // page again. No error text is set; the failure shows just in the log.
        setState(state().copyWith({.isLoadingMore = false}));
        co_return;
    }
    QString problem;
    std::optional<MomentPage> next = readMomentPage(*response.data(), &problem);
    if (!next) {
        debugPrint(u"[Moment] Loading more moments failed: "_s + problem);
        setState(state().copyWith({.isLoadingMore = false}));
        co_return;
    }
    reportDroppedMoments(*next);
    _nextCursor = next->nextCursor;
    // The page number moves on even when the cursor did the paging, so a later answer without a
    // cursor continues from the right number.
    _currentPage = page + 1;
    // The feed is read from the state here, after the await, and not from a copy taken before it;
    // likes, comment counts and removals made during the request would otherwise be undone.
    setState(state().copyWith({.moments = mergeMomentPage(state().moments, next->moments),
                               .isLoadingMore = false,
                               .hasMore = next->hasMore}));
}

QCoro::Task<void> MomentNotifier::loadHotTopics() {
    if (_isDisposed || !_apiClient) {
        co_return;
    }
    const quint64 generation = m_generation;
    const api::ApiResponse<QJsonValue> response =
        co_await whileAlive(this, _apiClient->get(u"/moment/topics/hot"_s));
    if (!isCurrent(generation)) {
        co_return;
    }
    if (response.code() != 0 || !response.data()) {
        // Hot topics fail quietly: the topics already held stay, and `error` is left alone because
        // it would read as a failure of the feed.
        debugPrint(u"[Moment] Loading hot topics refused: "_s + QString::number(response.code()));
        co_return;
    }
    QString problem;
    std::optional<QList<Topic>> topics =
        response.data()->isObject() ? readTopicList(response.data()->toObject().value(u"list"), &problem)
                                    : std::nullopt;
    if (!topics) {
        debugPrint(u"[Moment] Loading hot topics failed: "_s + problem);
        co_return;
    }
    setState(state().copyWith({.hotTopics = std::move(*topics)}));
}

// Shared by likes, comments and the visibility change. `change` gets the post as it is now and
// returns the new one. An id that is not in the feed does nothing, so callers need not check, and
// the search stops at the first match because an id occurs once.
void MomentNotifier::replaceMoment(const QString& momentId,
                                   const std::function<Moment(const Moment&)>& change) {
    const QList<Moment>& feed = state().moments;
    for (qsizetype i = 0; i < feed.size(); ++i) {
        if (feed.at(i).id == momentId) {
            Moment next = change(feed.at(i));
            // A change that gives an equal post ends here and leaves the state untouched.
            if (next == feed.at(i)) {
                return;
            }
            // One post changes in place: a feed nobody else holds is not copied, and whoever
            // holds the previous value keeps it as it was.
            changeInState(&MomentState::moments, [&](QList<Moment>& moments) {
                moments[i] = std::move(next);
                return true;
            });
            return;
        }
    }
}

// Every path out of a like that took a place in the set has to come through here, or the post
// would stay locked against further likes until a reset.
void MomentNotifier::finishLike(const QString& momentId, quint64 generation) {
    // A reset emptied the set for the next account; its own entries are not this one's.
    if (generation == m_generation) {
        _likingMomentIds.remove(momentId);
    }
}

QCoro::Task<void> MomentNotifier::toggleLike(QString momentId) {
    if (_isDisposed || !_apiClient || _likingMomentIds.contains(momentId)) {
        co_return;
    }
    const quint64 generation = m_generation;
    // Entered before the first await, so a second tap is turned away however soon it comes. For a
    // post outside the feed the entry covers both the read and the like that follows.
    _likingMomentIds.insert(momentId);

    const auto inFeed = std::find_if(state().moments.cbegin(), state().moments.cend(),
                                     [&](const Moment& moment) { return moment.id == momentId; });
    if (inFeed == state().moments.cend()) {
        // Not in the feed: the post's own flag decides, and the feed stays as it is.
        const api::ApiResponse<QJsonValue> post =
            co_await whileAlive(this, _apiClient->get(momentPath(momentId)));
        if (!isCurrent(generation)) {
            finishLike(momentId, generation);
            co_return;
        }
        if (post.code() == 0 && post.data()) {
            // A missing or non-boolean flag reads as not liked, so the request then sent is a
            // like.
            const bool liked = post.data()->toObject().value(u"is_liked").toBool(false);
            co_await whileAlive(this, _apiClient->post(momentPath(momentId, liked ? u"/unlike" : u"/like"),
                                                       std::nullopt, {}, momentActionOnce()));
        } else {
            debugPrint(u"[Moment] Reading the post to like failed: "_s + QString::number(post.code()));
        }
        finishLike(momentId, generation);
        co_return;
    }

    // Copied out now, because the replacement below changes the post behind the iterator, and the
    // rollback after the await still needs the old flag.
    const bool wasLiked = inFeed->is_liked;
    // The feed changes before the request is sent. A post with 5 likes, not yet liked, shows 6 and
    // liked at once.
    replaceMoment(momentId, [wasLiked](const Moment& moment) {
        return moment.copyWith({.likeCount = moment.like_count + (wasLiked ? -1 : 1), .isLiked = !wasLiked});
    });
    const api::ApiResponse<QJsonValue> response =
        co_await whileAlive(this, _apiClient->post(momentPath(momentId, wasLiked ? u"/unlike" : u"/like"),
                                                   std::nullopt, {}, momentActionOnce()));
    if (!isCurrent(generation)) {
        finishLike(momentId, generation);
        co_return;
    }
    if (response.code() != 0) {
        debugPrint(u"[Moment] Like refused: "_s + QString::number(response.code()));
        // The rollback applies the opposite step to the post as it is now instead of restoring a
        // saved copy: 6 goes back to 5, while a comment counted during the request is kept.
        replaceMoment(momentId, [wasLiked](const Moment& moment) {
            return moment.copyWith(
                {.likeCount = moment.like_count + (wasLiked ? 1 : -1), .isLiked = wasLiked});
        });
    }
    finishLike(momentId, generation);
}

// Unlike toggleLike, the caller's flag picks the request, and the feed changes after the server
// agrees. This suits a view that shows a post the feed may not hold, as it gets the resulting flag
// back.
QCoro::Task<bool> MomentNotifier::toggleLikeWithState(QString momentId, bool isLiked) {
    if (_isDisposed || !_apiClient || _likingMomentIds.contains(momentId)) {
        co_return isLiked;
    }
    const quint64 generation = m_generation;
    _likingMomentIds.insert(momentId);
    const api::ApiResponse<QJsonValue> response =
        co_await whileAlive(this, _apiClient->post(momentPath(momentId, isLiked ? u"/unlike" : u"/like"),
                                                   std::nullopt, {}, momentActionOnce()));
    // Comes before the checks because each of the exits below needs it; finishLike compares the
    // generation itself.
    finishLike(momentId, generation);
    if (!isCurrent(generation)) {
        co_return isLiked;
    }
    if (response.code() != 0) {
        debugPrint(u"[Moment] Like refused: "_s + QString::number(response.code()));
        co_return isLiked;
    }
    const bool nowLiked = !isLiked;
    replaceMoment(momentId, [nowLiked](const Moment& moment) {
        return moment.copyWith({.likeCount = moment.like_count + (nowLiked ? 1 : -1), .isLiked = nowLiked});
    });
    co_return nowLiked;
}

QCoro::Task<bool> MomentNotifier::publishMoment(QString content, MomentContentType contentType,
                                                QStringList mediaUrls, QStringList topics,
                                                std::optional<QString> videoThumbnail,
                                                MomentVisibility visibility) {
    if (_isDisposed || !_apiClient) {
        co_return false;
    }
    const quint64 generation = m_generation;
    QJsonObject body;
    body.insert(u"content"_s, content);
    body.insert(u"content_type"_s, momentContentTypeWire(contentType));
    body.insert(u"media_urls"_s, QJsonArray::fromStringList(mediaUrls));
    // The key is left out altogether when there is no thumbnail, rather than sent as null.
    if (videoThumbnail) {
        body.insert(u"video_thumbnail"_s, *videoThumbnail);
    }
    body.insert(u"topics"_s, QJsonArray::fromStringList(topics));
    body.insert(u"visibility"_s, momentVisibilityWire(visibility));
    const api::ApiResponse<QJsonValue> response = co_await whileAlive(
        this, _apiClient->post(u"/moment/publish"_s, QJsonValue(body), {}, momentActionOnce()));
    if (!isCurrent(generation)) {
        co_return false;
    }
    const QString message = response.message();
    if (response.code() != 0) {
        debugPrint(u"[Moment] Publishing refused: "_s + QString::number(response.code()));
        // A blank server message gives the localizer nothing to work with, so the text is picked
        // directly in that case.
        const QString text = message.trimmed().isEmpty()
                                 ? _momentText(u"Post failed, please try again"_s, u"发布失败，请重试"_s,
                                               u"發布失敗，請重試"_s)
                                 : _momentServerMessage(message, u"Post failed. Please try again."_s,
                                                        u"发布失败，请重试"_s, u"發布失敗，請重試"_s);
        setState(state().copyWith({.error = text}));
        co_return false;
    }
    // The post exists once the answer is code 0: a status of another kind counts as published.
    qint64 status = 1;
    if (response.data() && response.data()->isObject()) {
        const QJsonValue value = response.data()->toObject().value(u"status");
        if (json::isInteger(value)) {
            status = value.toInteger();
        }
    }
    QString text;
    if (status == 0) {
        const QString review =
            _momentText(u"Post submitted for review"_s, u"动态已提交审核"_s, u"動態已提交審核"_s);
        // The bare message "success" says nothing about a review, so it is replaced. Status 0 with
        // "success" shows "Post submitted for review", while another non-empty message goes
        // through the localizer.
        text = !message.isEmpty() && message != u"success"_s
                   ? _momentServerMessage(message, u"Post submitted for review"_s, u"动态已提交审核"_s,
                                          u"動態已提交審核"_s)
                   : review;
    } else {
        text = _momentText(u"Posted successfully"_s, u"发布成功"_s, u"發布成功"_s);
    }
    setState(state().copyWith({.successMessage = text, .clearError = true}));
    // A post under review leaves the feed as it is; otherwise the first page is loaded again to
    // bring the new post in. The result is true even if that reload fails, since the post itself
    // was accepted.
    if (status != 0) {
        co_await loadMoments();
    }
    co_return true;
}

void MomentNotifier::clearPublishFeedback() {
    // `error` is one field shared by loading, publishing and commenting, so this clears whichever
    // of them wrote it last.
    setState(state().copyWith({.clearError = true, .clearSuccessMessage = true}));
}

QCoro::Task<std::optional<Comment>> MomentNotifier::addComment(QString momentId, QString content) {
    if (_isDisposed || !_apiClient) {
        co_return std::nullopt;
    }
    const quint64 generation = m_generation;
    QJsonObject body;
    body.insert(u"content"_s, content);
    const api::ApiResponse<QJsonValue> response = co_await whileAlive(
        this, _apiClient->post(momentPath(momentId, u"/comment"), QJsonValue(body), {}, momentActionOnce()));
    if (!isCurrent(generation)) {
        co_return std::nullopt;
    }
    if (response.code() != 0 || !response.data()) {
        debugPrint(u"[Moment] Comment refused: "_s + QString::number(response.code()));
        setState(state().copyWith({.error = _momentServerMessage(response.message(), u"Comment failed"_s,
                                                                 u"评论失败"_s, u"留言失敗"_s)}));
        co_return std::nullopt;
    }
    // Counted before the answer is read, because code 0 already means that the comment exists. If
    // the comment then can't be read, the count stays raised and the caller gets nothing together
    // with an error text; an empty result is thus no proof that the comment was not stored.
    replaceMoment(momentId, [](const Moment& moment) {
        return moment.copyWith({.commentCount = moment.comment_count + 1});
    });
    QString problem;
    std::optional<Comment> comment = Comment::fromJson(*response.data(), &problem);
    if (!comment) {
        debugPrint(u"[Moment] Reading the new comment failed: "_s + problem);
        setState(state().copyWith({.error = commentNetworkText()}));
    }
    co_return comment;
}

QCoro::Task<QList<Comment>> MomentNotifier::getComments(QString momentId) {
    if (_isDisposed || !_apiClient) {
        co_return QList<Comment>{};
    }
    const quint64 generation = m_generation;
    QUrlQuery query;
    query.addQueryItem(u"page"_s, u"1"_s);
    query.addQueryItem(u"page_size"_s, QString::number(kPageSize));
    const api::ApiResponse<QJsonValue> response =
        co_await whileAlive(this, _apiClient->get(momentPath(momentId, u"/comments"), query));
    // The order matters: data() is tested before it is dereferenced. A caller can't tell a failure
    // from a post without comments, as both give an empty list and neither touches the state.
    if (!isCurrent(generation) || response.code() != 0 || !response.data() || !response.data()->isObject()) {
        co_return QList<Comment>{};
    }
    QString problem;
    std::optional<QList<Comment>> comments =
        readCommentList(response.data()->toObject().value(u"list"), &problem);
    if (!comments) {
        debugPrint(u"[Moment] Reading comments failed: "_s + problem);
        co_return QList<Comment>{};
    }
    co_return std::move(*comments);
}

QCoro::Task<bool> MomentNotifier::deleteMoment(QString momentId) {
    if (_isDisposed || !_apiClient) {
        co_return false;
    }
    const quint64 generation = m_generation;
    const api::ApiResponse<QJsonValue> response =
        co_await whileAlive(this, _apiClient->del(momentPath(momentId)));
    // False also covers an answer that landed after a reset, so it does not prove that the post
    // still exists on the server.
    if (!isCurrent(generation) || response.code() != 0) {
        co_return false;
    }
    // The post leaves the feed after the server has agreed, unlike a like, so a refusal needs no
    // rollback.
    removeMomentLocally(momentId);
    co_return true;
}

QCoro::Task<bool> MomentNotifier::setPrivate(QString momentId) {
    if (_isDisposed || !_apiClient) {
        co_return false;
    }
    const quint64 generation = m_generation;
    QJsonObject body;
    // The visibility is the one field sent, and the post stays in the feed with its new
    // visibility.
    body.insert(u"visibility"_s, momentVisibilityWire(MomentVisibility::private_));
    const api::ApiResponse<QJsonValue> response =
        co_await whileAlive(this, _apiClient->put(momentPath(momentId), QJsonValue(body)));
    if (!isCurrent(generation) || response.code() != 0) {
        co_return false;
    }
    replaceMoment(momentId, [](const Moment& moment) {
        return moment.copyWith({.visibility = MomentVisibility::private_});
    });
    co_return true;
}

QCoro::Task<bool> MomentNotifier::blockMoment(QString momentId) {
    if (_isDisposed || !_apiClient) {
        co_return false;
    }
    const quint64 generation = m_generation;
    const api::ApiResponse<QJsonValue> response = co_await whileAlive(
        this, _apiClient->post(momentPath(momentId, u"/block"), std::nullopt, {}, momentActionOnce()));
    if (!isCurrent(generation)) {
        co_return false;
    }
    if (response.code() != 0) {
        debugPrint(u"[Moment] Hiding the post refused: "_s + QString::number(response.code()));
        co_return false;
    }
    removeMomentLocally(momentId);
    co_return true;
}

QCoro::Task<bool> MomentNotifier::blockUser(QString userId) {
    if (_isDisposed || !_apiClient) {
        co_return false;
    }
    const quint64 generation = m_generation;
    const api::ApiResponse<QJsonValue> response =
        co_await whileAlive(this, _apiClient->post(u"/moment/block-user/"_s + api::pathSegment(userId),
                                                   std::nullopt, {}, momentActionOnce()));
    if (!isCurrent(generation)) {
        co_return false;
    }
    if (response.code() != 0) {
        debugPrint(u"[Moment] Blocking the user refused: "_s + QString::number(response.code()));
        co_return false;
    }
    // Takes out every post of that author now in the feed, not just the one from which the block
    // was started.
    removeUserMomentsLocally(userId);
    co_return true;
}

void MomentNotifier::removeMomentLocally(const QString& momentId) {
    // Works on a copy, so anyone holding the earlier state keeps its posts. An id that is not
    // there leaves the same posts in the same order.
    QList<Moment> feed = state().moments;
    feed.removeIf([&](const Moment& moment) { return moment.id == momentId; });
    setState(state().copyWith({.moments = std::move(feed)}));
}

void MomentNotifier::removeUserMomentsLocally(const QString& userId) {
    QList<Moment> feed = state().moments;
    feed.removeIf([&](const Moment& moment) { return moment.user_id == userId; });
    setState(state().copyWith({.moments = std::move(feed)}));
}

void MomentNotifier::incrementUnreadCount() {
    // Counts notifications, not posts: two likes and a reply on one post add 3.
    setState(state().copyWith({.unreadCount = state().unreadCount + 1}));
}

void MomentNotifier::clearUnreadCount() {
    setState(state().copyWith({.unreadCount = 0}));
}

void MomentNotifier::reset() {
    // Whatever the previous account still has on its way belongs to an older generation.
    ++m_generation;
    _currentPage = 1;
    _nextCursor.reset();
    _likingMomentIds.clear();
    setState(MomentState{});
}

void MomentNotifier::dispose() {
    if (_isDisposed) {
        return;
    }
    // Set before the registrations are released, so a frame delivered in between is already
    // ignored by its callback. The last state stays readable; operations called from now on return
    // at their first check.
    _isDisposed = true;
    _likeHandlerId.reset();
    _commentHandlerId.reset();
    _replyHandlerId.reset();
    _likingMomentIds.clear();
}

}  // namespace zuvaro::app

#include "moc_moment_provider.cpp"
