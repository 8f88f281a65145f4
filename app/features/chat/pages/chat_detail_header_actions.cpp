// The conversation header: who or what the chat is, the way back with the unread count of the
// other chats, the typing line, and the profile behind a tap.
#include "app/features/chat/pages/chat_detail_header.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/router/app_router.h"
#include "app/core/theme/app_colors.h"
#include "app/core/theme/brightness.h"
#include "app/core/theme/chat_background_notifier.h"
#include "app/features/chat/models/chat_item.h"
#include "app/features/chat/pages/chat_detail_chat_metadata.h"
#include "app/features/chat/pages/chat_detail_header_icons.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/contacts/models/contact_item.h"
#include "app/features/contacts/providers/contact_list_provider.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/vip/widgets/vip_avatar_frame.h"
#include "app/features/vip/widgets/vip_badge.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/avatar/colored_name_widget.h"
#include "app/shared/widgets/avatar/emoji_status_widget.h"
#include "app/shared/widgets/key_focus.h"
#include "framework/async.h"
#include "framework/router/location.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"

#include <QDebug>
#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

QString debugText(const std::optional<QString>& text) {
    return text ? u'"' + *text + u'"' : u"none"_s;
}

}  // namespace

QDebug operator<<(QDebug debug, const ChatHeaderValues& values) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "ChatHeaderValues(" << values.displayName << ", avatar " << debugText(values.avatarUrl)
                    << ", user " << values.avatarUserId << ", colour " << debugText(values.nameColor)
                    << ", emoji " << debugText(values.emojiStatus) << ", vip " << values.vipLevel << ' '
                    << values.vipBadge << ' ' << values.vipBadgeIcon << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const ChatHeaderSubtitle& subtitle) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "ChatHeaderSubtitle(" << subtitle.text << ", " << subtitle.onlineText
                    << (subtitle.typing ? ", typing" : "") << (subtitle.online ? ", online" : "") << ')';
    return debug;
}

// ---- the header's rules ----

namespace {

QString tableText(const QString& key) {
    return AppLocalizations::current().get(key);
}

template <typename T>
std::optional<T> firstPresent(std::initializer_list<std::optional<T>> sources) {
    for (const std::optional<T>& source : sources) {
        if (source)
            return source;
    }
    return std::nullopt;
}

const QColor kOnlineGreen(0x34, 0xC7, 0x59);
const QColor kTypingBlue(0x21, 0x96, 0xF3);

}  // namespace

ChatHeaderValues ChatDetailHeader::headerValuesFor(ChatType chatType, const QString& chatId,
                                                   const QString& displayName,
                                                   const std::optional<QString>& pageAvatar,
                                                   const std::optional<Chat>& details,
                                                   const std::optional<ChatItem>& chatItem,
                                                   const std::optional<ContactItem>& contact) {
    ChatHeaderValues values;
    values.displayName = displayName;
    values.avatarUrl = firstPresent<QString>({contact ? contact->avatar : std::nullopt,
                                              details ? details->avatar : std::nullopt,
                                              chatItem ? chatItem->avatar : std::nullopt, pageAvatar});
    if (chatType == ChatType::private_) {
        values.avatarUserId =
            firstPresent<QString>({contact ? contact->uuid : std::nullopt,
                                   contact ? std::optional<QString>(contact->id) : std::nullopt,
                                   details ? details->targetUserId : std::nullopt,
                                   chatItem ? chatItem->targetUserUuid : std::nullopt,
                                   chatItem ? chatItem->targetUserId : std::nullopt,
                                   std::optional<QString>(chatId)})
                .value_or(chatId);
    } else {
        values.avatarUserId = chatId;
    }
    values.nameColor = firstPresent<QString>({contact ? contact->nicknameColor : std::nullopt,
                                              details ? details->nicknameColor : std::nullopt,
                                              chatItem ? chatItem->nicknameColor : std::nullopt});
    values.emojiStatus = firstPresent<QString>({contact ? contact->emojiAvatar : std::nullopt,
                                                details ? details->emojiAvatar : std::nullopt,
                                                chatItem ? chatItem->emojiAvatar : std::nullopt});
    // Level, badge and icon come together from one source.
    if (contact && contact->vip.is_active && contact->vip.level >= 1) {
        values.vipLevel = contact->vip.level;
        values.vipBadge = contact->vip.badge;
        values.vipBadgeIcon = contact->vip.badge_icon;
    } else if (details && details->vip.isActive && details->vip.level > 0) {
        values.vipLevel = details->vip.level;
        values.vipBadge = details->vip.badge;
        values.vipBadgeIcon = details->vip.badgeIcon;
    } else if (chatItem && chatItem->isVipActive && chatItem->vipLevel > 0) {
        values.vipLevel = chatItem->vipLevel;
        values.vipBadge = chatItem->vipBadge;
        values.vipBadgeIcon = chatItem->vipBadgeIcon;
    }
    return values;
}

ChatHeaderSubtitle ChatDetailHeader::subtitleFor(ChatType chatType, const ChatHeaderDetails& details,
                                                 const std::optional<ChatItem>& chatItem,
                                                 const std::optional<ContactItem>& contact,
                                                 const TypingUsers& typing) {
    ChatHeaderSubtitle subtitle;
    const bool isPrivate = chatType == ChatType::private_;
    if (!typing.isEmpty()) {
        subtitle.typing = true;
        subtitle.text =
            isPrivate ? tableText(u"typing"_s) : typing.lastName() + u' ' + tableText(u"typing"_s);
        return subtitle;
    }
    if (details.loading) {
        subtitle.text = isPrivate ? u"..."_s : tableText(u"loading"_s);
        return subtitle;
    }
    if (details.failed)
        return subtitle;
    if (isPrivate) {
        const bool online = (details.chat && details.chat->onlineCount >= 1) ||
                            (chatItem && chatItem->isOnline) || (contact && contact->isOnline);
        subtitle.online = online;
        subtitle.text = tableText(online ? u"online"_s : u"offline"_s);
        return subtitle;
    }
    if (!details.chat)
        return subtitle;
    if (chatType == ChatType::group) {
        subtitle.text = QString::number(details.chat->memberCount) + u' ' +
                        tableText(AppLocalizations::countKey(u"members", details.chat->memberCount));
        if (details.chat->onlineCount > 0) {
            subtitle.text += u", "_s;
            subtitle.onlineText = QString::number(details.chat->onlineCount) + u' ' + tableText(u"online"_s);
        }
        return subtitle;
    }
    subtitle.text = QString::number(details.chat->memberCount) + u' ' +
                    tableText(AppLocalizations::countKey(u"subscribers", details.chat->memberCount));
    return subtitle;
}

int ChatDetailHeader::unreadTotalExcept(const ChatListState& chatList, const QString& chatId) {
    int total = 0;
    for (const QList<ChatItem>* list : {&chatList.pinnedChats, &chatList.regularChats}) {
        for (const ChatItem& chat : *list) {
            if (chat.id != chatId && chat.unreadCount >= 1)
                total += chat.unreadCount;
        }
    }
    return total;
}

QString ChatDetailHeader::unreadBadgeText(int total) {
    if (total <= 0)
        return {};
    return total >= 100 ? u"99+"_s : QString::number(total);
}

ChatHeaderDetails ChatDetailHeader::_headerDetails() const {
    const AsyncValue<std::optional<Chat>>& value =
        m_container.read(chatDetailProvider(m_page.chatId())).state();
    ChatHeaderDetails details;
    if (value.hasValue()) {
        details.loading = false;
        details.chat = *value.value;
    } else if (value.isLoading() && _headerLastDetails) {
        // Fetched again: the last details stay.
        details.loading = false;
        details.chat = *_headerLastDetails;
    } else if (value.hasError()) {
        details.loading = false;
        details.failed = true;
    }
    return details;
}

ChatHeaderValues ChatDetailHeader::headerValues() const {
    const ChatHeaderDetails details = _headerDetails();
    const ChatMetadata metadata(m_container, m_page);
    const std::optional<ChatItem> chatItem = metadata.currentChatItem();
    const std::optional<ContactItem> contact = metadata.privateContact(details.chat, chatItem);
    return headerValuesFor(m_page.chatType(), m_page.chatId(),
                           metadata.displayName(details.chat, chatItem, contact), m_page.avatarUrl(),
                           details.chat, chatItem, contact);
}

ChatHeaderSubtitle ChatDetailHeader::headerSubtitle() const {
    const ChatHeaderDetails details = _headerDetails();
    const ChatMetadata metadata(m_container, m_page);
    const std::optional<ChatItem> chatItem = metadata.currentChatItem();
    const std::optional<ContactItem> contact = metadata.privateContact(details.chat, chatItem);
    return subtitleFor(m_page.chatType(), details, chatItem, contact, m_typing);
}

// ---- the bar ----

ChatDetailHeader::ChatDetailHeader(ProviderContainer& container, ChatDetailPage& page,
                                   QWidget* backdropSource, QWidget* parent)
    : QWidget(parent), m_container(container), m_page(page), m_embedded(page.isEmbedded()) {
    setObjectName(u"chat_header"_s);
    setFixedHeight(56);
    setAttribute(Qt::WA_StyledBackground, false);
    build(backdropSource);
}

ChatDetailHeader::~ChatDetailHeader() = default;

void ChatDetailHeader::invalidateBackdrop() {
    if (m_embedded || m_backdropQueued)
        return;
    m_backdropQueued = true;
    const QPointer<ChatDetailHeader> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->rebuildBackdrop();
        },
        Qt::QueuedConnection);
}

void ChatDetailHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    invalidateBackdrop();
}

// A new theme.
void ChatDetailHeader::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        invalidateBackdrop();
}

void ChatDetailHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool dark = AppColors::brightnessOf(this) == Brightness::dark;
    QColor color = dark ? QColor(Qt::black) : QColor(Qt::white);
    if (!m_embedded) {
        if (!m_blurred.isNull())
            painter.drawPixmap(rect(), m_blurred);
        color.setAlphaF(0.5);
    } else {
        color = AppColors::surfaceFor(this);
    }
    painter.fillRect(rect(), color);
}

void ChatDetailHeader::rebuildBackdrop() {
    m_backdropQueued = false;
    QWidget* source = m_backdropSource;
    if (!source || width() <= 0 || height() <= 0) {
        m_blurred = QPixmap();
        return;
    }
    // Blurred with a margin around the bar, so that its edges do not fade into nothing.
    const int margin = int(2 * kBlurSigma);
    const QRect under(mapTo(source->window(), QPoint(0, 0)) - source->mapTo(source->window(), QPoint(0, 0)),
                      size());
    const QRect grabbed = under.adjusted(-margin, -margin, margin, margin).intersected(source->rect());
    if (grabbed.isEmpty()) {
        m_blurred = QPixmap();
        return;
    }
    const QPixmap picture = source->grab(grabbed);
    QGraphicsScene scene;
    auto* item = new QGraphicsPixmapItem(picture);
    auto* blur = new QGraphicsBlurEffect();
    blur->setBlurRadius(2 * kBlurSigma);  // the effect's radius is about twice the sigma
    blur->setBlurHints(QGraphicsBlurEffect::QualityHint);
    item->setGraphicsEffect(blur);
    scene.addItem(item);
    QImage image(picture.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        scene.render(&painter, QRectF(image.rect()), item->sceneBoundingRect());
    }
    const qreal ratio = picture.devicePixelRatio();
    const QRect inside(QPointF((under.topLeft() - grabbed.topLeft()) * ratio).toPoint(), size() * ratio);
    m_blurred = QPixmap::fromImage(image.copy(inside));
    m_blurred.setDevicePixelRatio(ratio);
    update();
}

namespace {

// The middle of the bar: tappable over its whole area.
// The name and status in the middle of the bar: a tap opens the chat's profile. A screen reader
// finds a button named by the chat, its status line the description, read when asked.
class HeaderTapArea : public QWidget, public AccessibleText {
public:
    HeaderTapArea(std::function<void()> onTap, std::function<QString()> name,
                  std::function<QString()> description, QWidget* parent)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
        , m_name(std::move(name))
        , m_description(std::move(description)) {
        setObjectName(u"chat_header_info"_s);
        setCursor(Qt::PointingHandCursor);
        makeKeyPressable(this);
    }

    QString accessibleTextName() const override { return m_name(); }
    QString accessibleTextDescription() const override { return m_description(); }
    Role accessibleTextRole() const override { return Role::button; }
    bool accessibleTextPressable() const override { return bool(m_onTap); }
    void accessibleTextPress() override {
        if (m_onTap)
            m_onTap();
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
    std::function<QString()> m_name;
    std::function<QString()> m_description;
};

QToolButton* headerIconButton(HeaderIcon icon, const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(headerIcon(icon, AppColors::textPrimaryFor(parent), 22));
    button->setIconSize(QSize(22, 22));
    button->setFixedSize(40, 40);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QString subtitleHtml(const ChatHeaderSubtitle& subtitle) {
    if (subtitle.typing)
        return u"<i><span style=\"color:%1\">%2</span></i>"_s.arg(kTypingBlue.name(),
                                                                  subtitle.text.toHtmlEscaped());
    if (subtitle.online)
        return u"<span style=\"color:%1\">%2</span>"_s.arg(kOnlineGreen.name(),
                                                           subtitle.text.toHtmlEscaped());
    QString html = subtitle.text.toHtmlEscaped();
    if (!subtitle.onlineText.isEmpty())
        html += u"<span style=\"color:%1\">%2</span>"_s.arg(kOnlineGreen.name(),
                                                            subtitle.onlineText.toHtmlEscaped());
    return html;
}

}  // namespace

void ChatDetailHeader::build(QWidget* backdropSource) {
    ChatDetailHeader* bar = this;
    if (!bar->embedded()) {
        m_backdropSource = backdropSource;
        ChatBackgroundNotifier& background = m_container.read(chatBackgroundProvider);
        const QPointer<ChatDetailHeader> guard(bar);
        connect(&background, &NotifierBase::stateChanged, bar, [guard] {
            if (guard)
                guard->invalidateBackdrop();
        });
    }
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 8, 0);
    row->setSpacing(0);
    m_row = row;
    if (m_page.isEmbedded()) {
        row->addSpacing(12);
    } else {
        row->addWidget(_buildBackButton(bar));
    }
    auto* middle = new HeaderTapArea(
        [this] { _showChatInfo(); }, [this] { return headerValues().displayName; },
        [this] {
            // What the status line shows now.
            return m_shownSubtitle ? joinAccessibleParts({m_shownSubtitle->text, m_shownSubtitle->onlineText})
                                   : QString();
        },
        bar);
    auto* middleLayout = new QHBoxLayout(middle);
    middleLayout->setContentsMargins(0, 0, 0, 0);
    middleLayout->setSpacing(0);
    m_middle = middle;
    row->addWidget(middle, 1);
    if (m_page.chatType() != ChatType::private_) {
        QToolButton* search = headerIconButton(HeaderIcon::search, u"chat_header_search"_s, bar);
        setAccessibleNameTexts(search, u"Search Messages"_s, u"搜索消息"_s, u"搜尋訊息"_s);
        connect(search, &QToolButton::clicked, this, [this] { fireAndForget(openSearchMessages()); });
        row->addWidget(search);
        QToolButton* more = headerIconButton(HeaderIcon::more, u"chat_header_more"_s, bar);
        setAccessibleNameTexts(more, u"More Options"_s, u"更多选项"_s, u"更多選項"_s);
        connect(more, &QToolButton::clicked, this, [this, more] { _showMoreOptions(more); });
        row->addWidget(more);
    }
    watchSources();
    refresh();
}

QWidget* ChatDetailHeader::_buildBackButton(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(u"chat_header_back_box"_s);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QToolButton* back = headerIconButton(HeaderIcon::back, u"chat_header_back"_s, box);
    setAccessibleNameTexts(back, u"Back"_s, u"返回"_s, u"返回"_s);
    connect(back, &QToolButton::clicked, this, &ChatDetailHeader::backRequested);
    layout->addWidget(back);
    auto* badge = new QLabel(box);
    badge->setObjectName(u"chat_header_badge"_s);
    badge->setAlignment(Qt::AlignCenter);
    badge->setMinimumWidth(20);
    badge->setFixedHeight(20);
    badge->setContentsMargins(6, 0, 6, 0);
    const QColor primary = AppColors::primaryFor(parent);
    badge->setStyleSheet(
        u"QLabel { background: %1; color: white; border-radius: 10px; font-size: 12px; "
        u"font-weight: 600; }"_s.arg(primary.name()));
    badge->hide();
    layout->addWidget(badge);
    _backBadge = badge;
    _shownUnreadTotal = -1;
    _refreshBackBadge();
    return box;
}

void ChatDetailHeader::_refreshBackBadge() {
    auto* badge = qobject_cast<QLabel*>(_backBadge.data());
    if (!badge)
        return;
    const int total = unreadTotalExcept(m_container.read(chatListProvider).state(), m_page.chatId());
    if (total == _shownUnreadTotal)
        return;
    _shownUnreadTotal = total;
    const QString text = unreadBadgeText(total);
    badge->setText(text);
    badge->setVisible(!text.isEmpty());
}

void ChatDetailHeader::watchSources() {
    for (const QMetaObject::Connection& connection : std::as_const(_headerConnections))
        disconnect(connection);
    _headerConnections.clear();
    ChatDetailNotifier& details = m_container.read(chatDetailProvider(m_page.chatId()));
    _headerConnections.append(connect(&details, &NotifierBase::stateChanged, this, [this] { refresh(); }));
    ChatListNotifier& chats = m_container.read(chatListProvider);
    _headerConnections.append(connect(&chats, &NotifierBase::stateChanged, this, [this] {
        refresh();
        _refreshBackBadge();
    }));
    ContactListNotifier& contacts = m_container.read(contactListProvider);
    _headerConnections.append(connect(&contacts, &NotifierBase::stateChanged, this, [this] { refresh(); }));
}

void ChatDetailHeader::dispose() {
    m_mounted = false;
    for (const QMetaObject::Connection& connection : std::as_const(_headerConnections))
        disconnect(connection);
    _headerConnections.clear();
}

void ChatDetailHeader::setTypingUsers(const TypingUsers& typing) {
    m_typing = typing;
    refresh();
}

void ChatDetailHeader::refresh() {
    ChatDetailHeader* bar = this;
    if (!m_mounted)
        return;
    const AsyncValue<std::optional<Chat>>& value =
        m_container.read(chatDetailProvider(m_page.chatId())).state();
    if (value.hasValue())
        _headerLastDetails = *value.value;
    const ChatHeaderValues values = headerValues();
    const ChatHeaderSubtitle subtitle = headerSubtitle();
    if (m_shownValues == values && m_content) {
        if (m_shownSubtitle != subtitle && m_subtitleLabel) {
            m_subtitleLabel->setText(subtitleHtml(subtitle));
            m_subtitleLabel->setVisible(!subtitle.isEmpty());
            m_shownSubtitle = subtitle;
        }
        return;
    }
    m_shownValues = values;
    m_shownSubtitle = subtitle;
    delete m_content.data();
    auto* content = new QWidget(m_middle);
    m_content = content;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    if (values.vipLevel < 1) {
        auto* avatar = new AvatarWidget(values.displayName, values.avatarUrl, values.avatarUserId, 40);
        avatar->setObjectName(u"chat_header_avatar"_s);
        row->addWidget(avatar);
    } else {
        auto* avatar = new AvatarWidget(values.displayName, values.avatarUrl, values.avatarUserId, 36);
        avatar->setObjectName(u"chat_header_avatar"_s);
        auto* frame =
            new VipAvatarFrame(values.vipLevel, 36, avatar, std::nullopt, std::nullopt, false, content);
        frame->setObjectName(u"chat_header_avatar_frame"_s);
        row->addWidget(frame);
    }
    auto* texts = new QWidget(content);
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    column->addStretch(1);
    auto* nameRow = new QHBoxLayout();
    nameRow->setContentsMargins(0, 0, 0, 0);
    nameRow->setSpacing(4);
    auto* name = new ColoredNameWidget(values.displayName, values.nameColor, 16, QFont::DemiBold,
                                       std::nullopt, 1, Qt::ElideRight, texts);
    name->setObjectName(u"chat_header_name"_s);
    nameRow->addWidget(name, 0);
    if (values.emojiStatus && !values.emojiStatus->isEmpty()) {
        auto* emoji = new EmojiStatusWidget(*values.emojiStatus, 18, texts);
        emoji->setObjectName(u"chat_header_emoji_status"_s);
        nameRow->addWidget(emoji);
    }
    if (values.vipLevel > 0) {
        auto* badge = new VipBadge(values.vipLevel, values.vipBadge, values.vipBadgeIcon, 18, true, texts);
        badge->setObjectName(u"chat_header_vip_badge"_s);
        nameRow->addWidget(badge);
    }
    nameRow->addStretch(1);
    column->addLayout(nameRow);
    auto* subtitleLabel = new QLabel(texts);
    subtitleLabel->setObjectName(u"chat_header_subtitle"_s);
    subtitleLabel->setTextFormat(Qt::RichText);
    subtitleLabel->setText(subtitleHtml(subtitle));
    subtitleLabel->setVisible(!subtitle.isEmpty());
    QFont small = subtitleLabel->font();
    small.setPixelSize(12);
    subtitleLabel->setFont(small);
    QPalette palette = subtitleLabel->palette();
    palette.setColor(QPalette::WindowText, AppColors::textSecondaryFor(bar));
    subtitleLabel->setPalette(palette);
    m_subtitleLabel = subtitleLabel;
    column->addWidget(subtitleLabel);
    column->addStretch(1);
    row->addWidget(texts, 1);
    m_middle->layout()->addWidget(content);
}

// ---- the tap on the middle ----

void ChatDetailHeader::_showChatInfo() {
    if (!m_mounted)
        return;
    const AsyncValue<std::optional<Chat>>& value =
        m_container.read(chatDetailProvider(m_page.chatId())).state();
    const std::optional<Chat> details = value.hasValue() ? *value.value : std::nullopt;
    const QString name = details && details->name ? *details->name : m_page.chatName();
    const std::optional<QString> avatar = details && details->avatar ? details->avatar : m_page.avatarUrl();
    const QString chatId = m_page.chatId();
    const bool known = avatar && !avatar->isEmpty();
    QString peer;
    if (m_page.chatType() == ChatType::private_) {
        const ChatMetadata metadata(m_container, m_page);
        const std::optional<ChatItem> chatItem = metadata.currentChatItem();
        const std::optional<ContactItem> contact = metadata.privateContact(details, chatItem);
        peer = ChatMetadata::peerUserIdFor(details, chatItem, contact);
        // Never a chat id as a user: without a known peer the tap does nothing.
        if (peer.isEmpty())
            return;
    }
    if (m_page.isEmbedded()) {
        DesktopProfileInfoPtr info;
        switch (m_page.chatType()) {
            case ChatType::group:
                info = makeDesktopProfileInfo(DesktopPanelType::group, chatId, name, avatar);
                break;
            case ChatType::channel:
                info = makeDesktopProfileInfo(DesktopPanelType::channel, chatId, name, avatar);
                break;
            case ChatType::private_:
                info = makeDesktopProfileInfo(DesktopPanelType::user, peer, name, avatar, chatId);
                break;
        }
        m_container.read(desktopProfileProvider).set(info);
        return;
    }
    const QString query = u"name="_s + router::encodeQueryComponent(name) +
                          (known ? u"&avatar="_s + router::encodeQueryComponent(*avatar) : QString());
    QString location;
    switch (m_page.chatType()) {
        case ChatType::group:
            location = u"/group/"_s + router::encodePathSegment(chatId) + u"/profile?"_s + query;
            break;
        case ChatType::channel:
            location = u"/channel/"_s + router::encodePathSegment(chatId) + u"/profile?"_s + query;
            break;
        case ChatType::private_:
            location = u"/user/"_s + router::encodePathSegment(peer) + u'?' + query + u"&chat_id="_s +
                       router::encodeQueryComponent(chatId);
            break;
    }
    m_container.read(appRouterProvider).push(location);
}

}  // namespace zuvaro::app

#include "moc_chat_detail_header.cpp"
