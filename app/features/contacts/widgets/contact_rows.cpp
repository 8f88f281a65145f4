#include "app/features/contacts/widgets/contact_rows.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/theme/app_colors.h"
#include "app/features/contacts/utils/contact_sections.h"
#include "app/features/vip/widgets/vip_badge.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/avatar/colored_name_widget.h"
#include "app/shared/widgets/avatar/emoji_status_widget.h"
#include "app/shared/widgets/avatar/official_badge.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

const QColor kOnlineGreen(0x34, 0xc7, 0x59);

}  // namespace

ContactListItem::ContactListItem(const ContactItem& contact, bool official, const QString& statusText,
                                 bool online, QWidget* parent)
    : QWidget(parent), m_contact(contact), m_official(official), m_statusText(statusText) {
    setObjectName(u"ContactListItem"_s);
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    m_avatar = new AvatarWidget(contact.name, contact.avatar, contact.id, 44, 8, false, this);
    m_avatar->installEventFilter(this);
    m_avatar->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_avatar);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(4);
    auto* name = new ColoredNameWidget(contact.name, contact.nicknameColor, 16, QFont::Medium,
                                       AppColors::textPrimaryFor(this), 1, Qt::ElideRight, this);
    nameRow->addWidget(name, 0);
    if (contact.emojiAvatar && !contact.emojiAvatar->isEmpty()) {
        nameRow->addWidget(new EmojiStatusWidget(*contact.emojiAvatar, 18, this));
    }
    if (contact.vip.is_active && contact.vip.level > 0) {
        auto* badge =
            new VipBadge(contact.vip.level, contact.vip.badge, contact.vip.badge_icon, 18, true, this);
        badge->setObjectName(u"ContactVipBadge"_s);
        nameRow->addWidget(badge);
    }
    if (official) {
        nameRow->addWidget(new OfficialBadge(16, this));
    }
    nameRow->addStretch(1);
    column->addLayout(nameRow);
    auto* status = new QLabel(statusText, this);
    status->setObjectName(u"ContactStatus"_s);
    QPalette palette = status->palette();
    palette.setColor(QPalette::WindowText, online ? kOnlineGreen : AppColors::textSecondaryFor(this));
    status->setPalette(palette);
    QFont font = status->font();
    font.setPixelSize(13);
    status->setFont(font);
    column->addWidget(status);
    row->addLayout(column, 1);
}

bool ContactListItem::showsVipBadge() const {
    return findChild<VipBadge*>(u"ContactVipBadge"_s) != nullptr;
}

bool ContactListItem::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_avatar && event->type() == QEvent::MouseButtonRelease) {
        Q_EMIT avatarTapped();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ContactListItem::mouseReleaseEvent(QMouseEvent* event) {
    if (rect().contains(event->position().toPoint())) {
        Q_EMIT tapped();
    }
}

void ContactListItem::paintEvent(QPaintEvent*) {
    if (!m_contact.isOnline) {
        return;
    }
    // The online dot over the avatar's lower right corner.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect avatar = m_avatar->geometry();
    const QRectF dot(avatar.right() - 11, avatar.bottom() - 11, 12, 12);
    painter.setPen(QPen(AppColors::backgroundFor(this), 2));
    painter.setBrush(kOnlineGreen);
    painter.drawEllipse(dot);
}

DirectoryChatTile::DirectoryChatTile(const ChatItem& chat, QWidget* parent) : QWidget(parent), m_chat(chat) {
    setObjectName(u"DirectoryChatTile"_s);
    setFixedHeight(68);
    const QString message = chat.lastMessage.value_or(QString()).trimmed();
    if (!message.isEmpty()) {
        m_subtitle = message;
    } else if (chat.type == ChatItemType::group) {
        const QString n = QString::number(chat.memberCount());
        m_subtitle = pickText(n + u" members"_s, n + u" 位成员"_s, n + u" 位成員"_s);
    } else {
        m_subtitle = pickText(u"Channel"_s, u"频道"_s, u"頻道"_s);
    }
    if (chat.unreadCount > 0) {
        m_unread = unreadBadgeText(chat.unreadCount);
    }
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    row->addWidget(new AvatarWidget(chat.name, chat.avatar, chat.id, 44, 10, false, this));
    auto* column = new QVBoxLayout;
    auto* name = new QLabel(chat.name, this);
    QFont nameFont = name->font();
    nameFont.setPixelSize(16);
    name->setFont(nameFont);
    column->addWidget(name);
    auto* subtitle = new QLabel(m_subtitle, this);
    QPalette palette = subtitle->palette();
    palette.setColor(QPalette::WindowText, AppColors::textSecondaryFor(this));
    subtitle->setPalette(palette);
    column->addWidget(subtitle);
    row->addLayout(column, 1);
    auto* right = new QVBoxLayout;
    const QString time = chat.time();
    if (!time.isEmpty()) {
        right->addWidget(new QLabel(time, this), 0, Qt::AlignRight);
    }
    if (!m_unread.isEmpty()) {
        auto* pill = new QLabel(m_unread, this);
        pill->setObjectName(u"UnreadPill"_s);
        pill->setAlignment(Qt::AlignCenter);
        pill->setStyleSheet(u"background:#ff3b30;color:white;border-radius:9px;padding:0 6px;"_s);
        pill->setMinimumSize(18, 18);
        right->addWidget(pill, 0, Qt::AlignRight);
    }
    row->addLayout(right);
}

void DirectoryChatTile::mouseReleaseEvent(QMouseEvent* event) {
    if (rect().contains(event->position().toPoint())) {
        Q_EMIT tapped();
    }
}

}  // namespace zuvaro::app
