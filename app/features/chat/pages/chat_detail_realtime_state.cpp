// The conversation's realtime state: its eleven frame handlers, the members typing, the pinned
// message and the latest announcements, and the pinned bar's entries and sheets.
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/theme/app_colors.h"
#include "app/core/theme/brightness.h"
#include "app/features/chat/pages/chat_detail_common_widgets.h"
#include "app/features/chat/pages/chat_detail_header_icons.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/json.h"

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

constexpr int kTypingExpiryMs = 8000;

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

QString pinnedComparisonKey(const QString& text) {
    static const QRegularExpression blanks(u"\\s+"_s);
    return QString(text.trimmed()).replace(blanks, u" "_s).toLower();
}

}  // namespace

// ---- registration ----

void ChatDetailPageState::_setupTypingListener() {
    if (!m_mounted)
        return;
    WebSocketService& socket = m_container.read(webSocketServiceProvider);
    _webSocketService = &socket;
    const AuthState& auth = m_container.read(authServiceProvider).state();
    _typingFilterUserId = auth.user ? auth.user->id : QString();
    _typingFilterUserUuid = auth.user ? auth.user->uuid : QString();
    const QPointer<ChatDetailPageState> self(this);
    const auto handler = [self](void (ChatDetailPageState::*member)(const QJsonObject&)) {
        return [self, member](const QJsonObject& frame) {
            if (self && self->m_mounted)
                (self.data()->*member)(frame);
        };
    };
    _typingHandler = socket.registerHandler(u"typing"_s, handler(&ChatDetailPageState::_handleTypingFrame));
    _pinnedHandler =
        socket.registerHandler(u"message_pinned"_s, handler(&ChatDetailPageState::_handlePinnedFrame));
    _unpinnedHandler =
        socket.registerHandler(u"message_unpinned"_s, handler(&ChatDetailPageState::_handleUnpinnedFrame));
    _reconnectedHandler = socket.registerHandler(u"reconnected"_s, [self](const QJsonObject&) {
        if (self && self->m_mounted)
            self->_handleReconnected();
    });
    _announcementHandler = socket.registerHandler(u"chat_announcement"_s,
                                                  handler(&ChatDetailPageState::_handleAnnouncementFrame));
    _announcementUpdatedHandler = socket.registerHandler(
        u"chat_announcement_updated"_s, handler(&ChatDetailPageState::_handleAnnouncementFrame));
    _announcementDeletedHandler = socket.registerHandler(
        u"chat_announcement_deleted"_s, handler(&ChatDetailPageState::_handleAnnouncementFrame));
    _meetingStartedHandler =
        socket.registerHandler(u"meeting_started"_s, handler(&ChatDetailPageState::_handleMeetingWsChanged));
    _meetingEndedHandler =
        socket.registerHandler(u"meeting_ended"_s, handler(&ChatDetailPageState::_handleMeetingWsChanged));
    _meetingInviteHandler =
        socket.registerHandler(u"meeting_invite"_s, handler(&ChatDetailPageState::_handleMeetingWsChanged));
    _meetingTitleHandler = socket.registerHandler(u"meeting_title_updated"_s,
                                                  handler(&ChatDetailPageState::_handleMeetingWsChanged));
}

QStringList ChatDetailPageState::registeredFrameTypes() const {
    QStringList types;
    for (const HandlerRegistration* registration :
         {&_typingHandler, &_pinnedHandler, &_unpinnedHandler, &_reconnectedHandler, &_announcementHandler,
          &_announcementUpdatedHandler, &_announcementDeletedHandler, &_meetingStartedHandler,
          &_meetingEndedHandler, &_meetingInviteHandler, &_meetingTitleHandler}) {
        if (!registration->isActive())
            continue;
        const QString& id = registration->id();
        types.append(id.left(id.lastIndexOf(u'_')));
    }
    return types;
}

bool ChatDetailPageState::_isThisChatsFrame(const QJsonObject& frame) const {
    return json::asText(frame.value(u"chat_id")) == m_page.chatId();
}

// ---- typing ----

void ChatDetailPageState::_handleTypingFrame(const QJsonObject& frame) {
    if (!_isThisChatsFrame(frame))
        return;
    const QString userId = json::asText(frame.value(u"user_id")).trimmed();
    if (userId.isEmpty())
        return;
    // The user's own typing, whichever id the service relays.
    if ((!_typingFilterUserId.isEmpty() && userId == _typingFilterUserId) ||
        (!_typingFilterUserUuid.isEmpty() && userId == _typingFilterUserUuid))
        return;
    const QString action = json::asText(frame.value(u"action"));
    _updateState([this, &frame, &userId, &action] {
        if (QPointer<ClockTimer> previous = _typingExpiryTimers.take(userId))
            delete previous.data();
        if (action == u"start") {
            QString name = json::asText(frame.value(u"user_name")).trimmed();
            if (name.isEmpty())
                name = userId;
            _typingUsers.start(userId, name);
            auto* timer = new ClockTimer(this);
            timer->setSingleShot(true);
            timer->setInterval(kTypingExpiryMs);
            const QPointer<ChatDetailPageState> self(this);
            const QPointer<ClockTimer> guard(timer);
            connect(timer, &ClockTimer::timeout, this, [self, guard, userId] {
                if (!self || !self->m_mounted)
                    return;
                if (self->_typingExpiryTimers.value(userId) != guard)
                    return;
                self->_updateState([&self, &userId] {
                    self->_typingUsers.remove(userId);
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
    _refreshHeader();
}

// ---- pinned message ----

void ChatDetailPageState::_handlePinnedFrame(const QJsonObject& frame) {
    if (!_isThisChatsFrame(frame))
        return;
    const std::optional<QString> id = readPinnedText(frame, u"message_id", u"pinned_message_id");
    const std::optional<QString> text = readPinnedText(frame, u"message_text", u"pinned_message_text");
    if (id) {
        _setPinnedMessage(*id, text.value_or(QString()));
    } else {
        ++_pinnedLoadSequence;  // older loads in flight are stale now
        _loadPinnedMessage();
    }
}

void ChatDetailPageState::_handleUnpinnedFrame(const QJsonObject& frame) {
    if (!_isThisChatsFrame(frame))
        return;
    _clearPinnedMessage();
}

void ChatDetailPageState::_handleReconnected() {
    _loadPinnedMessage();
    _loadLatestAnnouncement();
    if (m_page.chatType() == ChatType::group)
        _loadActiveMeeting();
}

void ChatDetailPageState::_handleAnnouncementFrame(const QJsonObject& frame) {
    if (!_isThisChatsFrame(frame))
        return;
    _loadLatestAnnouncement();
}

bool ChatDetailPageState::_deferWithinHold(SpacedLoad& load, void (ChatDetailPageState::*rerun)()) {
    constexpr qint64 kHoldUs = 300'000;
    const qint64 now = Clock::current().now().microsecondsSinceEpoch();
    if (load.lastStartUs && now - *load.lastStartUs < kHoldUs) {
        if (!load.deferred) {
            load.deferred = true;
            const int waitMs = int((kHoldUs - (now - *load.lastStartUs)) / 1000) + 1;
            _runWhenMounted(waitMs, [this, &load, rerun] {
                load.deferred = false;
                (this->*rerun)();
            });
        }
        return true;
    }
    load.lastStartUs = now;
    return false;
}

void ChatDetailPageState::_loadPinnedMessage() {
    if (!m_mounted || _deferWithinHold(_pinnedLoadSpacing, &ChatDetailPageState::_loadPinnedMessage))
        return;
    fireAndForget(_runLoadPinnedMessage(++_pinnedLoadSequence));
}

QCoro::Task<void> ChatDetailPageState::_runLoadPinnedMessage(quint64 sequence) {
    const QPointer<ChatDetailPageState> self(this);
    ProviderContainer& container = m_container;
    const QString chatId = m_page.chatId();
    try {
        const api::ApiResponse<QJsonValue> reply =
            co_await container.read(chatServiceProvider).getPinnedMessage(chatId);
        if (!self || !self->m_mounted)
            co_return;
        if (reply.code() != 0) {
            zuvaro::debugPrint(u"[Pin] getPinnedMessage failed: "_s + reply.message());
            co_return;
        }
        if (sequence != self->_pinnedLoadSequence)
            co_return;  // a newer load or a pin frame came after it
        if (!reply.data() || reply.data()->isNull() || reply.data()->isUndefined()) {
            self->_clearPinnedMessage();
        } else if (reply.data()->isObject()) {
            const QJsonObject data = reply.data()->toObject();
            self->_setPinnedMessage(
                readPinnedText(data, u"message_id", u"pinned_message_id").value_or(QString()),
                readPinnedText(data, u"message_text", u"pinned_message_text").value_or(QString()));
        }
    } catch (const std::exception& error) {
        zuvaro::debugPrint(u"[Pin] _loadPinnedMessage error: "_s + QString::fromUtf8(error.what()));
    }
}

void ChatDetailPageState::_setPinnedMessage(const QString& messageId, const QString& text) {
    if (!m_mounted)
        return;
    ++_pinnedLoadSequence;
    const QString id = messageId.trimmed();
    const QString trimmed = text.trimmed();
    _updateState([this, &id, &trimmed] {
        if (id.isEmpty()) {
            _pinnedMessageId.reset();
            _pinnedMessageText.reset();
        } else {
            _pinnedMessageId = id;
            _pinnedMessageText = trimmed.isEmpty()
                                     ? _localizedText(u"[Pinned Message]"_s, u"[置顶消息]"_s, u"[置頂訊息]"_s)
                                     : trimmed;
        }
        _pinnedEntryIndex = 0;
        _pinnedBarHidden = false;
    });
}

void ChatDetailPageState::_clearPinnedMessage() {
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

void ChatDetailPageState::_loadLatestAnnouncement() {
    if (!m_mounted || m_page.chatType() == ChatType::private_ ||
        _deferWithinHold(_announcementLoadSpacing, &ChatDetailPageState::_loadLatestAnnouncement))
        return;
    fireAndForget(_runLoadLatestAnnouncement(++_announcementLoadSequence));
}

QCoro::Task<void> ChatDetailPageState::_runLoadLatestAnnouncement(quint64 sequence) {
    const QPointer<ChatDetailPageState> self(this);
    ProviderContainer& container = m_container;
    const QString chatId = m_page.chatId();
    try {
        const api::ApiResponse<AnnouncementListResult> reply =
            co_await container.read(chatServiceProvider).getAnnouncements(chatId, 1, 10);
        if (!self || !self->m_mounted)
            co_return;
        if (reply.code() != 0 || !reply.data() || sequence != self->_announcementLoadSequence)
            co_return;
        QList<AnnouncementItem> kept;
        for (const AnnouncementItem& item : reply.data()->items) {
            if (!item.content.trimmed().isEmpty())
                kept.append(item);
        }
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

QList<PinnedEntry> ChatDetailPageState::_pinnedEntries() const {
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
        const QString key = _pinnedMessageId ? u"message:"_s + *_pinnedMessageId
                                             : u"message:"_s + QString::number(qHash(pinned));
        entries.append(PinnedEntry{PinnedEntryType::message, key, pinned, _pinnedMessageId});
    }
    return entries;
}

std::optional<PinnedEntry> ChatDetailPageState::_currentPinnedEntry() const {
    const QList<PinnedEntry> entries = _pinnedEntries();
    if (entries.isEmpty())
        return std::nullopt;
    return entries.at(std::clamp(_pinnedEntryIndex, 0, int(entries.size()) - 1));
}

void ChatDetailPageState::_openPinnedEntry(const PinnedEntry& entry) {
    if (!m_mounted)
        return;
    if (entry.type == PinnedEntryType::message && entry.messageId && !entry.messageId->isEmpty()) {
        _scrollToMessage(*entry.messageId);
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

void ChatDetailPageState::_showAnnouncementDetail(const QString& text) {
    if (!m_mounted || text.trimmed().isEmpty())
        return;
    auto* content = new QWidget();
    content->setObjectName(u"announcement_detail_sheet"_s);
    styleSheetCard(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 20);
    column->setSpacing(12);
    const bool channel = m_page.chatType() == ChatType::channel;
    column->addWidget(
        pinnedSheetTitle(channel ? _localizedText(u"Channel Announcement"_s, u"频道公告"_s, u"頻道公告"_s)
                                 : _localizedText(u"Group Announcement"_s, u"群公告"_s, u"群公告"_s),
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

void ChatDetailPageState::_showPinnedEntryListSheet() {
    if (!m_mounted)
        return;
    // Taken now: the sheet does not follow later changes.
    const QList<PinnedEntry> entries = _pinnedEntries();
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
        channel ? _localizedText(u"Channel Pinned Messages"_s, u"频道置顶消息"_s, u"頻道置頂消息"_s)
                : _localizedText(u"Group Pinned Messages"_s, u"群置顶消息"_s, u"群置頂消息"_s),
        content));
    auto* scroll = new QScrollArea(content);
    scroll->setObjectName(u"pinned_list_scroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(int(host->height() * 0.52));
    auto* list = new QWidget(scroll);
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    auto* sheet = new ModalBottomSheet(host, content);
    sheet->setObjectName(u"pinned_list_bottom_sheet"_s);
    const QPointer<ModalBottomSheet> guard(sheet);
    const QPointer<ChatDetailPageState> self(this);
    for (int index = 0; index < entries.size(); ++index) {
        if (index > 0) {
            auto* divider = new QFrame(list);
            divider->setFixedHeight(1);
            divider->setStyleSheet(u"background: %1;"_s.arg(AppColors::dividerFor(host).name()));
            listLayout->addWidget(divider);
        }
        const PinnedEntry entry = entries.at(index);
        auto* tile = new AnnouncementSheetTile(
            entry.text, index == _pinnedEntryIndex, dark,
            [guard, self, index, entry] {
                if (guard)
                    guard->dismiss();
                if (!self || !self->m_mounted)
                    return;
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
    listLayout->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll);
    sheet->open();
}

}  // namespace zuvaro::app
