// The conversation's realtime state: its frame handlers, the members typing, the pinned message
// and the latest announcements, and the pinned bar's entries and sheets.
#include "app/features/chat/pages/chat_detail_realtime_state.h"

#include "app/core/services/auth/auth_service.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/theme/app_colors.h"
#include "app/core/theme/brightness.h"
#include "app/features/chat/pages/chat_detail_common_widgets.h"
#include "app/features/chat/pages/chat_detail_header_icons.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_texts.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/json.h"
#include "framework/state/provider_container.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// A member who sends no further start frame is dropped after this time, so a lost stop frame
// cannot leave a name showing for good.
constexpr int kTypingExpiryMs = 8000;
// The user's own typing ends after this long without a change of the composer.
constexpr int kOwnTypingIdleMs = 8000;

// The fallback key is read only when the first key is missing or null, not when it is blank:
// {"message_id": "", "pinned_message_id": "7"} gives nullopt, not "7". Blank text and absent text
// look the same to the callers.
std::optional<QString> readPinnedText(const QJsonObject& data, QStringView key, QStringView fallbackKey) {
    QJsonValue value = data.value(key);
    if (value.isUndefined() || value.isNull())
        value = data.value(fallbackKey);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    const QString text = json::asText(value).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// Used for comparing, not for display. Runs of whitespace, line breaks included, become one space
// and case is dropped, so " Hello\n  World" and "hello world" give the same key.
QString pinnedComparisonKey(const QString& text) {
    static const QRegularExpression blanks(u"\\s+"_s);
    return QString(text.trimmed()).replace(blanks, u" "_s).toLower();
}

}  // namespace

// ---- typing members ----

bool TypingUsers::contains(const QString& userId) const {
    for (const auto& entry : m_entries) {
        if (entry.first == userId)
            return true;
    }
    return false;
}

// Removing first keeps one entry per user and lets a repeated start update the name. With A and B
// typing, start(A) leaves B, A, so lastName() gives A.
void TypingUsers::start(const QString& userId, const QString& name) {
    remove(userId);
    m_entries.append({userId, name});
}

void TypingUsers::remove(const QString& userId) {
    m_entries.removeIf([&userId](const std::pair<QString, QString>& entry) { return entry.first == userId; });
}

QStringList TypingUsers::userIds() const {
    QStringList ids;
    for (const auto& entry : m_entries)
        ids.append(entry.first);
    return ids;
}

// An unknown user gives an empty string, the same as an entry stored with an empty name;
// contains() tells the two apart.
QString TypingUsers::nameOf(const QString& userId) const {
    for (const auto& entry : m_entries) {
        if (entry.first == userId)
            return entry.second;
    }
    return {};
}

// ---- registration ----

ChatRealtimeState::ChatRealtimeState(ProviderContainer& container, ChatDetailPage& page, QObject* parent)
    : QObject(parent), m_container(container), m_page(page) {}

// Destruction does not go through dispose(). The owner has to call dispose() first if an announced
// typing state is to be ended with a stop message.
ChatRealtimeState::~ChatRealtimeState() = default;

// The change runs synchronously before this returns, which is why callers can capture their locals
// by reference. Listeners of changed() are told afterwards and read the finished state.
void ChatRealtimeState::_updateState(const std::function<void()>& change) {
    if (!m_mounted)
        return;
    change();
    Q_EMIT changed();
}

// Nothing sets m_mounted back to true, so a state that was disposed of cannot be started again.
void ChatRealtimeState::start() {
    if (!m_mounted)
        return;
    WebSocketService& socket = m_container.read(webSocketServiceProvider);
    _webSocketService = &socket;
    const AuthState& auth = m_container.read(authServiceProvider).state();
    // Read once here and not refreshed later. Without a signed-in user both stay empty, and the
    // typing handler then skips the comparison with them.
    _typingFilterUserId = auth.user ? auth.user->id : QString();
    _typingFilterUserUuid = auth.user ? auth.user->uuid : QString();
    // The callbacks are held by the socket service, so they capture a guarded pointer and check it
    // and m_mounted on each frame instead of relying on this object being alive.
    const QPointer<ChatRealtimeState> self(this);
    const auto handler = [self](void (ChatRealtimeState::*member)(const QJsonObject&)) {
        return [self, member](const QJsonObject& frame) {
            if (self && self->m_mounted)
                (self.data()->*member)(frame);
        };
    };
    _typingHandler = socket.registerHandler(u"typing"_s, handler(&ChatRealtimeState::_handleTypingFrame));
    _pinnedHandler =
        socket.registerHandler(u"message_pinned"_s, handler(&ChatRealtimeState::_handlePinnedFrame));
    _unpinnedHandler =
        socket.registerHandler(u"message_unpinned"_s, handler(&ChatRealtimeState::_handleUnpinnedFrame));
    // Registered without the shared wrapper because _handleReconnected takes no frame: a
    // reconnection concerns the connection, not one chat.
    _reconnectedHandler = socket.registerHandler(u"reconnected"_s, [self](const QJsonObject&) {
        if (self && self->m_mounted)
            self->_handleReconnected();
    });
    _announcementHandler =
        socket.registerHandler(u"chat_announcement"_s, handler(&ChatRealtimeState::_handleAnnouncementFrame));
    // New, updated and deleted announcements share one handler. It reloads the list from the
    // service rather than patching it from the frame, so the three cases need no separate
    // treatment.
    _announcementUpdatedHandler = socket.registerHandler(
        u"chat_announcement_updated"_s, handler(&ChatRealtimeState::_handleAnnouncementFrame));
    _announcementDeletedHandler = socket.registerHandler(
        u"chat_announcement_deleted"_s, handler(&ChatRealtimeState::_handleAnnouncementFrame));
}

void ChatRealtimeState::dispose() {
    // Must come before the service pointer is cleared below, otherwise the flag would be reset
    // without the other members being told that typing ended.
    stopTyping();
    m_mounted = false;
    // A deleted timer never fires; the handlers go in field order.
    delete _typingTimer.data();
    for (const QPointer<ClockTimer>& timer : std::as_const(_typingExpiryTimers))
        delete timer.data();
    _typingExpiryTimers.clear();
    for (HandlerRegistration* registration :
         {&_typingHandler, &_pinnedHandler, &_unpinnedHandler, &_reconnectedHandler, &_announcementHandler,
          &_announcementUpdatedHandler, &_announcementDeletedHandler}) {
        registration->reset();
    }
    // Cleared directly, without _updateState: m_mounted is already false, so no signal goes out
    // during teardown.
    _typingUsers.clear();
    _webSocketService = nullptr;
}

void ChatRealtimeState::stopTyping() {
    if (!_isTypingSent) {
        return;
    }
    // The flag drops before anything is sent, so a second call, for instance from dispose() after
    // an idle timeout, returns early and sends no duplicate stop.
    _isTypingSent = false;
    if (_typingTimer) {
        _typingTimer->stop();
    }
    if (_webSocketService) {
        _webSocketService->sendTyping(m_page.chatId(), false);
    }
}

// Tells that start() has stored the service and that it still exists. It does not ask the service
// whether its socket is connected at this moment.
bool ChatRealtimeState::hasRealtimeConnection() const {
    return m_mounted && !_webSocketService.isNull();
}

// Announces typing on the first change of a burst and leaves the end to the idle timer. Changes at
// 0 s, 3 s and 6 s send one start at 0 s and, with nothing further, one stop at 14 s.
void ChatRealtimeState::onOwnInputChanged(bool composerEmpty) {
    if (!m_mounted || !_webSocketService)
        return;
    if (composerEmpty) {
        stopTyping();
        if (_typingTimer)
            _typingTimer->stop();
        return;
    }
    if (!_isTypingSent) {
        _isTypingSent = true;
        _webSocketService->sendTyping(m_page.chatId(), true);
    }
    // One live timer: each change starts the 8 s over.
    if (!_typingTimer) {
        // Created on first use and then kept for later bursts; being a child of this object, it
        // also goes away with it.
        _typingTimer = new ClockTimer(this);
        _typingTimer->setSingleShot(true);
        _typingTimer->setInterval(kOwnTypingIdleMs);
        connect(_typingTimer, &ClockTimer::timeout, this, [this] {
            if (_isTypingSent && _webSocketService)
                stopTyping();
        });
    }
    // Starting a running timer restarts its interval, which is what pushes the stop back with each
    // change.
    _typingTimer->start();
}

QStringList ChatRealtimeState::registeredFrameTypes() const {
    QStringList types;
    for (const HandlerRegistration* registration :
         {&_typingHandler, &_pinnedHandler, &_unpinnedHandler, &_reconnectedHandler, &_announcementHandler,
          &_announcementUpdatedHandler, &_announcementDeletedHandler}) {
        if (!registration->isActive())
            continue;
        // The frame type is what stands before the last underscore of the registration id. Cutting
        // at the last one matters because types contain underscores themselves: "message_pinned_3"
        // gives "message_pinned".
        const QString& id = registration->id();
        types.append(id.left(id.lastIndexOf(u'_')));
    }
    return types;
}

// Handlers receive frames by type, whatever the chat, so each handler of a chat's frames asks this
// first. Both ids are compared as text.
bool ChatRealtimeState::_isThisChatsFrame(const QJsonObject& frame) const {
    return json::asText(frame.value(u"chat_id")) == m_page.chatId();
}

// ---- typing ----

void ChatRealtimeState::_handleTypingFrame(const QJsonObject& frame) {
    if (!_isThisChatsFrame(frame))
        return;
    const QString userId = json::asText(frame.value(u"user_id")).trimmed();
    if (userId.isEmpty())
        return;
    // The user's own typing, whichever id the service relays.
    if ((!_typingFilterUserId.isEmpty() && userId == _typingFilterUserId) ||
        (!_typingFilterUserUuid.isEmpty() && userId == _typingFilterUserUuid))
        return;
    // "start" adds or refreshes the member; any other value, a missing one included, counts as a
    // stop.
    const QString action = json::asText(frame.value(u"action"));
    _updateState([this, &frame, &userId, &action] {
        // The old timer goes first in both cases. Left alive after a new start, it would run out
        // on the old schedule; deleting it at once is fine here because this code does not run
        // inside its timeout.
        if (QPointer<ClockTimer> previous = _typingExpiryTimers.take(userId))
            delete previous.data();
        if (action == u"start") {
            // A frame without a usable name still shows the member, under the user id.
            QString name = json::asText(frame.value(u"user_name")).trimmed();
            if (name.isEmpty())
                name = userId;
            _typingUsers.start(userId, name);
            auto* timer = new ClockTimer(this);
            timer->setSingleShot(true);
            timer->setInterval(kTypingExpiryMs);
            const QPointer<ChatRealtimeState> self(this);
            const QPointer<ClockTimer> guard(timer);
            connect(timer, &ClockTimer::timeout, this, [self, guard, userId] {
                if (!self || !self->m_mounted)
                    return;
                // Acts only while this timer is still the one stored for the user, so a timer that
                // has been replaced cannot end a newer typing period.
                if (self->_typingExpiryTimers.value(userId) != guard)
                    return;
                self->_updateState([&self, &userId] {
                    self->_typingUsers.remove(userId);
                    // deleteLater rather than delete, because this runs inside the timeout signal
                    // of the very timer being removed. Expiry is reported through changed() alone.
                    if (QPointer<ClockTimer> expired = self->_typingExpiryTimers.take(userId))
                        expired->deleteLater();
                });
            });
            _typingExpiryTimers.insert(userId, timer);
            timer->start();
        } else {
            _typingUsers.remove(userId);
        }
    });
    // Sent for each frame that passes the checks above, even when a stop names someone who was not
    // listed.
    Q_EMIT typingChanged();
}

// ---- pinned message ----

void ChatRealtimeState::_handlePinnedFrame(const QJsonObject& frame) {
    if (!_isThisChatsFrame(frame))
        return;
    // The frame may carry the pin itself. With an id it is shown at once, without a request;
    // without one the service is asked for the current pin.
    const std::optional<QString> id = readPinnedText(frame, u"message_id", u"pinned_message_id");
    const std::optional<QString> text = readPinnedText(frame, u"message_text", u"pinned_message_text");
    if (id) {
        setPinnedMessage(*id, text.value_or(QString()));
    } else {
        // Raised here as well as in the load, since the load may be deferred: until it runs, a
        // reply to an earlier request must already count as outdated.
        ++_pinnedLoadSequence;  // older loads in flight are stale now
        loadPinnedMessage();
    }
}

void ChatRealtimeState::_handleUnpinnedFrame(const QJsonObject& frame) {
    if (!_isThisChatsFrame(frame))
        return;
    clearPinnedMessage();
}

// Pins and announcements may have changed while the connection was down, so both are fetched
// again. The loads are not awaited; reconnected() can go out before their replies arrive.
void ChatRealtimeState::_handleReconnected() {
    loadPinnedMessage();
    loadLatestAnnouncement();
    Q_EMIT reconnected();
}

void ChatRealtimeState::_handleAnnouncementFrame(const QJsonObject& frame) {
    if (!_isThisChatsFrame(frame))
        return;
    loadLatestAnnouncement();
}

void ChatRealtimeState::loadPinnedMessage() {
    // When deferWithinHold takes the call over, this returns without starting a load, and the
    // callback passes through the same checks later, m_mounted included.
    if (!m_mounted || _pinnedLoadSpacing.deferWithinHold(this, [this] { loadPinnedMessage(); }))
        return;
    // The sequence grows only when a load really starts. A load given 5 makes the reply to load 4
    // stale, so the latest request wins whatever order the replies come in.
    fireAndForget(_runLoadPinnedMessage(++_pinnedLoadSequence));
}

QCoro::Task<void> ChatRealtimeState::_runLoadPinnedMessage(quint64 sequence) {
    // This object and its page may be gone when the coroutine resumes, so the pointer is guarded
    // and the chat id copied before the first suspension; m_mounted is checked before state is
    // touched again.
    const QPointer<ChatRealtimeState> self(this);
    ProviderContainer& container = m_container;
    const QString chatId = m_page.chatId();
    try {
        const api::ApiResponse<QJsonValue> reply =
            co_await container.read(chatServiceProvider).getPinnedMessage(chatId);
        if (!self || !self->m_mounted)
            co_return;
        // A failed request leaves the pin on show as it is. Only a successful reply without data
        // means that nothing is pinned.
        if (reply.code() != 0) {
            zuvaro::debugPrint(u"[Pin] getPinnedMessage failed: "_s + reply.message());
            co_return;
        }
        if (sequence != self->_pinnedLoadSequence)
            co_return;  // a newer load or a pin frame came after it
        if (!reply.data() || reply.data()->isNull() || reply.data()->isUndefined()) {
            // A successful reply with null data clears the pin; an object sets it, and an object
            // without an id clears it through setPinnedMessage. Data of another JSON type changes
            // nothing.
            self->clearPinnedMessage();
        } else if (reply.data()->isObject()) {
            const QJsonObject data = reply.data()->toObject();
            self->setPinnedMessage(
                readPinnedText(data, u"message_id", u"pinned_message_id").value_or(QString()),
                readPinnedText(data, u"message_text", u"pinned_message_text").value_or(QString()));
        }
    } catch (const std::exception& error) {
        zuvaro::debugPrint(u"[Pin] _loadPinnedMessage error: "_s + QString::fromUtf8(error.what()));
    }
}

void ChatRealtimeState::setPinnedMessage(const QString& messageId, const QString& text) {
    if (!m_mounted)
        return;
    // Makes loads in flight stale: if load 5 is waiting when a pin frame arrives, the sequence
    // becomes 6 and the reply to 5 is dropped instead of overwriting the newer pin.
    ++_pinnedLoadSequence;
    const QString id = messageId.trimmed();
    const QString trimmed = text.trimmed();
    _updateState([this, &id, &trimmed] {
        if (id.isEmpty()) {
            _pinnedMessageId.reset();
            _pinnedMessageText.reset();
        } else {
            _pinnedMessageId = id;
            // A pinned message without text, such as a frame that carries just the id, needs this
            // placeholder: pinnedEntries() leaves out blank text, so the pin would otherwise not
            // appear.
            _pinnedMessageText = trimmed.isEmpty() ? chat_texts::localized(u"[Pinned Message]"_s,
                                                                           u"[置顶消息]"_s, u"[置頂訊息]"_s)
                                                   : trimmed;
        }
        // The entries may have shifted, so the bar returns to the first one, and a bar the user
        // had closed is shown again.
        _pinnedEntryIndex = 0;
        _pinnedBarHidden = false;
    });
}

// Announcements stay, so the bar may still have entries. Unlike setPinnedMessage, this does not
// bring back a bar the user has closed.
void ChatRealtimeState::clearPinnedMessage() {
    if (!m_mounted)
        return;
    ++_pinnedLoadSequence;
    _updateState([this] {
        _pinnedMessageId.reset();
        _pinnedMessageText.reset();
        _pinnedEntryIndex = 0;
    });
}

// ---- announcements ----

void ChatRealtimeState::loadLatestAnnouncement() {
    // Private chats do not load announcements. That test stands before deferWithinHold, so no
    // deferred call is set up for them.
    if (!m_mounted || m_page.chatType() == ChatType::private_ ||
        _announcementLoadSpacing.deferWithinHold(this, [this] { loadLatestAnnouncement(); }))
        return;
    fireAndForget(_runLoadLatestAnnouncement(++_announcementLoadSequence));
}

QCoro::Task<void> ChatRealtimeState::_runLoadLatestAnnouncement(quint64 sequence) {
    const QPointer<ChatRealtimeState> self(this);
    ProviderContainer& container = m_container;
    const QString chatId = m_page.chatId();
    try {
        const api::ApiResponse<AnnouncementListResult> reply =
            co_await container.read(chatServiceProvider).getAnnouncements(chatId, 1, 10);
        if (!self || !self->m_mounted)
            co_return;
        // A failed, empty or superseded reply keeps the announcements already shown.
        if (reply.code() != 0 || !reply.data() || sequence != self->_announcementLoadSequence)
            co_return;
        QList<AnnouncementItem> kept;
        for (const AnnouncementItem& item : reply.data()->items) {
            if (!item.content.trimmed().isEmpty())
                kept.append(item);
        }
        // The list is replaced as a whole, even by an empty one, which is how the last deleted
        // announcement leaves the bar.
        self->_updateState([&self, &kept] {
            self->_announcements = kept;
            self->_pinnedEntryIndex = 0;
            self->_pinnedBarHidden = false;
        });
    } catch (const std::exception& error) {
        zuvaro::debugPrint(u"[Announcement] _loadLatestAnnouncement error: "_s +
                           QString::fromUtf8(error.what()));
    }
}

// ---- the pinned entries ----

QList<PinnedEntry> ChatRealtimeState::pinnedEntries() const {
    // Built afresh on each call from the announcements and the pin, keeping the first of equal
    // texts. Announcements "Hello" and "hello " with a pinned "HELLO" give one entry, the first
    // announcement; opening it shows the detail sheet rather than jumping to the message.
    QList<PinnedEntry> entries;
    QSet<QString> seen;
    for (const AnnouncementItem& announcement : _announcements) {
        const QString text = announcement.content.trimmed();
        if (text.isEmpty())
            continue;
        const QString key = pinnedComparisonKey(text);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        entries.append(PinnedEntry{PinnedEntryType::announcement,
                                   u"announcement:"_s + QString::number(announcement.id), text,
                                   std::nullopt});
    }
    const QString pinned = _pinnedMessageText.value_or(QString()).trimmed();
    if (!pinned.isEmpty() && !seen.contains(pinnedComparisonKey(pinned))) {
        // The prefixes keep the two kinds apart: an announcement and a message may share the same
        // number. Without a message id, the key is made from a hash of the text.
        const QString key = _pinnedMessageId ? u"message:"_s + *_pinnedMessageId
                                             : u"message:"_s + QString::number(qHash(pinned));
        entries.append(PinnedEntry{PinnedEntryType::message, key, pinned, _pinnedMessageId});
    }
    return entries;
}

std::optional<PinnedEntry> ChatRealtimeState::currentPinnedEntry() const {
    const QList<PinnedEntry> entries = pinnedEntries();
    // Must precede the clamp: with no entries its upper bound would be -1, below the lower bound,
    // which std::clamp does not allow.
    if (entries.isEmpty())
        return std::nullopt;
    // The stored index can outlive the entries it was chosen from. Index 3 with two entries left
    // gives the entry at 1.
    return entries.at(std::clamp(_pinnedEntryIndex, 0, int(entries.size()) - 1));
}

void ChatRealtimeState::openCurrentPinnedEntry() {
    if (const std::optional<PinnedEntry> entry = currentPinnedEntry())
        _openPinnedEntry(*entry);
}

void ChatRealtimeState::hidePinnedBar() {
    // Lasts until a pin is set, announcements are reloaded or an entry is picked in the list
    // sheet; each of these shows the bar again.
    _updateState([this] { _pinnedBarHidden = true; });
}

void ChatRealtimeState::_openPinnedEntry(const PinnedEntry& entry) {
    if (!m_mounted)
        return;
    // A message with an id is left to the listener of the signal, which does the jump. Everything
    // else has no message to go to, so its text opens in a sheet.
    if (entry.type == PinnedEntryType::message && entry.messageId && !entry.messageId->isEmpty()) {
        Q_EMIT messageJumpRequested(*entry.messageId);
        return;
    }
    _showAnnouncementDetail(entry.text);
}

namespace {

QWidget* pinnedSheetTitle(const QString& text, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* icon = new QLabel(row);
    icon->setPixmap(headerIcon(HeaderIcon::pin, AppColors::primaryFor(parent), 20).pixmap(20, 20));
    layout->addWidget(icon);
    auto* title = new QLabel(text, row);
    title->setObjectName(u"pinned_sheet_title"_s);
    QFont font = title->font();
    font.setPixelSize(16);
    font.setWeight(QFont::Bold);
    title->setFont(font);
    layout->addWidget(title, 1);
    return row;
}

}  // namespace

void ChatRealtimeState::_showAnnouncementDetail(const QString& text) {
    if (!m_mounted || text.trimmed().isEmpty())
        return;
    auto* content = new QWidget();
    content->setObjectName(u"announcement_detail_sheet"_s);
    styleSheetCard(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 20);
    column->setSpacing(12);
    // The title distinguishes channels from the rest; a chat of any other type gets the group
    // wording.
    const bool channel = m_page.chatType() == ChatType::channel;
    column->addWidget(pinnedSheetTitle(
        channel ? chat_texts::localized(u"Channel Announcement"_s, u"频道公告"_s, u"頻道公告"_s)
                : chat_texts::localized(u"Group Announcement"_s, u"群公告"_s, u"群公告"_s),
        content));
    auto* body = new QLabel(text, content);
    body->setObjectName(u"announcement_detail_text"_s);
    body->setWordWrap(true);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(body);
    auto* sheet = new ModalBottomSheet(m_page.window(), content);
    sheet->setObjectName(u"announcement_detail_bottom_sheet"_s);
    sheet->open();
}

void ChatRealtimeState::showPinnedEntryListSheet() {
    if (!m_mounted)
        return;
    // Taken now: the sheet does not follow later changes.
    const QList<PinnedEntry> entries = pinnedEntries();
    if (entries.isEmpty())
        return;
    QWidget* host = m_page.window();
    const bool dark = AppColors::brightnessOf(host) == Brightness::dark;
    auto* content = new QWidget();
    content->setObjectName(u"pinned_list_sheet"_s);
    styleSheetCard(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(10);
    const bool channel = m_page.chatType() == ChatType::channel;
    column->addWidget(pinnedSheetTitle(
        channel ? chat_texts::localized(u"Channel Pinned Messages"_s, u"频道置顶消息"_s, u"頻道置頂消息"_s)
                : chat_texts::localized(u"Group Pinned Messages"_s, u"群置顶消息"_s, u"群置頂消息"_s),
        content));
    auto* scroll = new QScrollArea(content);
    scroll->setObjectName(u"pinned_list_scroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // At most 52% of the window's height, so 416 px for 800 px. It is worked out once, when the
    // sheet is built, and longer lists scroll.
    scroll->setMaximumHeight(int(host->height() * 0.52));
    auto* list = new QWidget(scroll);
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    // Created before the tiles because their tap callbacks need a guarded pointer to it.
    auto* sheet = new ModalBottomSheet(host, content);
    sheet->setObjectName(u"pinned_list_bottom_sheet"_s);
    const QPointer<ModalBottomSheet> guard(sheet);
    const QPointer<ChatRealtimeState> self(this);
    for (int index = 0; index < entries.size(); ++index) {
        if (index > 0) {
            auto* divider = new QFrame(list);
            divider->setFixedHeight(1);
            divider->setStyleSheet(u"background: %1;"_s.arg(AppColors::dividerFor(host).name()));
            listLayout->addWidget(divider);
        }
        // Copied so that the tap callback can own it: the callback runs after this method has
        // returned and its list is gone.
        const PinnedEntry entry = entries.at(index);
        auto* tile = new AnnouncementSheetTile(
            entry.text, index == _pinnedEntryIndex, dark,
            [guard, self, index, entry] {
                // The list closes before the entry opens, so a detail sheet does not come up on
                // top of it. The sheet and this state are checked separately, as either may
                // already be gone.
                if (guard)
                    guard->dismiss();
                if (!self || !self->m_mounted)
                    return;
                // The bar follows the choice by position, while the copied entry is what opens. If
                // the entries have changed since the sheet was built, a position past the end is
                // clamped by currentPinnedEntry().
                self->_updateState([&self, index] {
                    self->_pinnedEntryIndex = index;
                    self->_pinnedBarHidden = false;
                });
                self->_openPinnedEntry(entry);
            },
            list);
        tile->setObjectName(u"pinned_list_tile_"_s + QString::number(index));
        listLayout->addWidget(tile);
    }
    // Takes up the spare height when the tiles do not fill the scroll area, keeping them together
    // at the top.
    listLayout->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll);
    sheet->open();
}

}  // namespace zuvaro::app

#include "moc_chat_detail_realtime_state.cpp"
