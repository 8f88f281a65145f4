/*
 * Draws the rows of the contacts screens: quick entries, dividers, people, and group or channel
 * chats. The rows for people and chats build their child widgets once, in the constructor, from an
 * item they copy, and keep the derived strings so the accessible description can repeat what the
 * labels show. A mouse release inside such a row becomes its tapped signal. The contact row also
 * filters its avatar's events, to report avatar taps separately and to keep the online dot in
 * place. Nothing here updates a row afterwards, so a changed contact or chat needs a new widget.
 */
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
#include <QPainterPath>
#include <QTransform>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

const QColor kOnlineGreen(0x34, 0xc7, 0x59);

// The quick entries' marks, filled, on a 24-unit grid scaled into `box`.
void paintTileIcon(QPainter& painter, const QRectF& box, PanelActionTile::Icon icon, const QColor& color) {
    // The state is saved because the translation, scale and pen set here would otherwise carry
    // over into the label that paintEvent draws next.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    painter.scale(box.width() / 24.0, box.height() / 24.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    switch (icon) {
        case PanelActionTile::Icon::groups: {
            // Three people, the middle one in front.
            painter.drawEllipse(QPointF(12, 7.5), 3.2, 3.2);
            painter.drawEllipse(QPointF(4.6, 9.6), 2.2, 2.2);
            painter.drawEllipse(QPointF(19.4, 9.6), 2.2, 2.2);
            QPainterPath bodies;
            // The middle body begins at x 6 and the side body stays left of it, reaching at most
            // 5.9. A painter path fills odd-even by default, so overlapping parts would come out
            // as holes; keep that gap when changing a curve.
            bodies.moveTo(6, 18.5);
            bodies.lineTo(6, 16.6);
            bodies.cubicTo(6, 14.2, 8.7, 12.6, 12, 12.6);
            bodies.cubicTo(15.3, 12.6, 18, 14.2, 18, 16.6);
            bodies.lineTo(18, 18.5);
            bodies.closeSubpath();
            // The left one behind, and its mirror image on the right.
            QPainterPath side;
            side.moveTo(0.5, 18.5);
            side.lineTo(0.5, 17.2);
            side.cubicTo(0.5, 15.4, 2.3, 13.9, 4.6, 13.9);
            side.cubicTo(5.1, 13.9, 5.5, 14, 5.9, 14.1);
            side.cubicTo(5.3, 14.8, 5, 15.7, 5, 16.6);
            side.lineTo(5, 18.5);
            side.closeSubpath();
            bodies.addPath(side);
            // Maps x to 24 - x and leaves y alone: the outer edge at 0.5 lands on 23.5 and the
            // inner one at 5 on 19.
            bodies.addPath(QTransform(-1, 0, 0, 1, 24, 0).map(side));
            painter.drawPath(bodies);
            break;
        }
        case PanelActionTile::Icon::campaign: {
            // A megaphone with its handle, and three lines of sound.
            QPainterPath horn;
            horn.moveTo(3, 9);
            horn.lineTo(8, 9);
            horn.lineTo(14, 5.5);
            horn.lineTo(14, 18.5);
            horn.lineTo(8, 15);
            horn.lineTo(3, 15);
            horn.closeSubpath();
            painter.drawPath(horn);
            // Drawn apart from the horn, since the two overlap a little near x 8.6 and a single
            // odd-even path would cut that overlap out.
            painter.drawPolygon(
                QPolygonF({QPointF(5.6, 15), QPointF(8.6, 15), QPointF(9.8, 19.8), QPointF(7, 19.8)}));
            painter.setPen(QPen(color, 1.9, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(17.6, 12), QPointF(21.6, 12));
            painter.drawLine(QPointF(17.2, 7.9), QPointF(20.4, 5.8));
            painter.drawLine(QPointF(17.2, 16.1), QPointF(20.4, 18.2));
            break;
        }
    }
    painter.restore();
}

// The 12-pixel online mark with a ring in the page's colour, above the avatar's lower right.
class OnlineDot : public QWidget {
public:
    static constexpr int kSide = 14;

    explicit OnlineDot(QWidget* parent) : QWidget(parent) {
        setFixedSize(kSide, kSide);
        // Lets a press on the dot reach the avatar beneath it, so it still counts as an avatar
        // tap.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(AppColors::backgroundFor(this), 2));
        painter.setBrush(kOnlineGreen);
        // The 2-pixel pen is centred on the outline, so the ring runs from 0 to 14 and fills kSide
        // exactly, leaving a green disc 10 pixels across. A wider pen needs a larger kSide or its
        // edge is clipped.
        painter.drawEllipse(QRectF(1, 1, 12, 12));
    }
};

}  // namespace

PanelActionTile::PanelActionTile(Icon icon, const QString& label, QWidget* parent)
    : QAbstractButton(parent), m_icon(icon) {
    setText(label);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    QFont labelFont = font();
    labelFont.setPixelSize(16);
    setFont(labelFont);
}

void PanelActionTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF iconBox(16, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
    paintTileIcon(painter, iconBox, m_icon, AppColors::primaryFor(this));
    painter.setPen(AppColors::textPrimaryFor(this));
    painter.setFont(font());
    // A 300-pixel tile gives the label 300 - 52 - 16 = 232 pixels; qMax keeps a tile narrower than
    // 68 from producing a negative width.
    const QRect labelBox(kLabelStart, 0, qMax(0, width() - kLabelStart - 16), height());
    painter.drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, labelBox.width()));
}

ContactDivider::ContactDivider(int indent, QWidget* parent) : QWidget(parent), m_indent(indent) {
    setFixedHeight(1);
}

void ContactDivider::paintEvent(QPaintEvent*) {
    // Half a logical pixel, as the chat list draws its own.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // On a screen without scaling the line covers y 0.25 to 0.75 of the single pixel row, which
    // antialiasing renders at half strength.
    painter.setPen(QPen(AppColors::dividerFor(this), 0.5));
    painter.drawLine(QPointF(m_indent, height() / 2.0), QPointF(width(), height() / 2.0));
}

ContactListItem::ContactListItem(const ContactItem& contact, bool official, const QString& statusText,
                                 bool online, QWidget* parent)
    : QWidget(parent), m_contact(contact), m_official(official), m_statusText(statusText) {
    setObjectName(u"ContactListItem"_s);
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    m_avatar = new AvatarWidget(contact.name, contact.avatar, contact.id, 44, 8, false, this);
    // The avatar's release must be caught before it reaches the row; eventFilter also needs the
    // avatar's move and resize events to place the dot.
    m_avatar->installEventFilter(this);
    m_avatar->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_avatar);
    // The dot follows contact.isOnline, while the `online` argument only colours the status text.
    // The dot is outside the layout, so it gets its position from eventFilter once the layout
    // moves the avatar.
    if (contact.isOnline) {
        m_onlineDot = new OnlineDot(this);
        m_onlineDot->raise();
    }

    // The name, and the status line below it when there is one, in the middle of the row.
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addStretch(1);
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
        // showsVipBadge finds the badge by this name, and the accessible description relies on
        // that; change both together.
        badge->setObjectName(u"ContactVipBadge"_s);
        nameRow->addWidget(badge);
    }
    if (official) {
        nameRow->addWidget(new OfficialBadge(16, this));
    }
    nameRow->addStretch(1);
    column->addLayout(nameRow);
    if (!statusText.isEmpty()) {
        auto* status = new QLabel(statusText, this);
        status->setObjectName(u"ContactStatus"_s);
        // The application's style sheet gives every widget the text colour; a palette would not
        // hold against it.
        const QColor color = online ? kOnlineGreen : AppColors::textSecondaryFor(this);
        // name() yields the form #rrggbb, so an online contact gets "color: #34c759;".
        status->setStyleSheet(u"color: %1;"_s.arg(color.name()));
        QFont font = status->font();
        font.setPixelSize(13);
        status->setFont(font);
        column->addWidget(status);
    }
    column->addStretch(1);
    row->addLayout(column, 1);
}

bool ContactListItem::showsVipBadge() const {
    // Asks the child tree rather than the contact, so the answer is what the constructor built.
    return findChild<VipBadge*>(u"ContactVipBadge"_s) != nullptr;
}

bool ContactListItem::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_avatar && event->type() == QEvent::MouseButtonRelease) {
        // Returning true ends the event here; passed on, it could reach the row and emit tapped as
        // well.
        Q_EMIT avatarTapped();
        return true;
    }
    if (watched == m_avatar && m_onlineDot &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        // QRect's right() is left + width - 1: a 44-pixel avatar at (16, 12) has right 59 and
        // bottom 55, which puts the 14-pixel dot at (47, 43), one pixel past the avatar on both
        // sides. The event is not consumed, so the avatar still handles it.
        const QRect avatar = m_avatar->geometry();
        m_onlineDot->move(avatar.right() - 12, avatar.bottom() - 12);
    }
    return QWidget::eventFilter(watched, event);
}

QString ContactListItem::accessibleTextDescription() const {
    QStringList parts{m_statusText};
    if (m_official)
        parts.append(pickText(u"Official"_s, u"官方"_s, u"官方"_s));
    if (showsVipBadge())
        parts.append(u"VIP "_s + QString::number(m_contact.vip.level));
    return joinAccessibleParts(parts);
}

void ContactListItem::mouseReleaseEvent(QMouseEvent* event) {
    // Qt sends the release to the widget that was pressed even when the pointer has left it, so
    // dragging off the row cancels the tap.
    if (rect().contains(event->position().toPoint())) {
        Q_EMIT tapped();
    }
}

DirectoryChatTile::DirectoryChatTile(const ChatItem& chat, QWidget* parent) : QWidget(parent), m_chat(chat) {
    setObjectName(u"DirectoryChatTile"_s);
    setFixedHeight(68);
    // The subtitle falls through three choices: the trimmed last message, a group's member count,
    // then the word for a channel. A message of blanks counts as none, so a group of one then
    // shows "1 member" and a group of five "5 members".
    const QString message = chat.lastMessage.value_or(QString()).trimmed();
    if (!message.isEmpty()) {
        m_subtitle = message;
    } else if (chat.type == ChatItemType::group) {
        const QString n = QString::number(chat.memberCount());
        m_subtitle = pickText(n + (chat.memberCount() == 1 ? u" member"_s : u" members"_s), n + u" 位成员"_s,
                              n + u" 位成員"_s);
    } else {
        m_subtitle = pickText(u"Channel"_s, u"频道"_s, u"頻道"_s);
    }
    if (chat.unreadCount > 0) {
        // Left empty at zero unread, which is how the pill below and the accessible description
        // know to leave the count out.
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
        // A radius of 9 is half the 18-pixel minimum, so a short count sits in a circle and a
        // longer one widens into a pill.
        pill->setStyleSheet(u"background:#ff3b30;color:white;border-radius:9px;padding:0 6px;"_s);
        pill->setMinimumSize(18, 18);
        right->addWidget(pill, 0, Qt::AlignRight);
    }
    row->addLayout(right);
}

QString DirectoryChatTile::accessibleTextDescription() const {
    QStringList parts{m_subtitle, m_chat.time()};
    if (!m_unread.isEmpty())
        parts.append(pickText(m_unread + u" unread"_s, m_unread + u" 条未读"_s, m_unread + u" 條未讀"_s));
    return joinAccessibleParts(parts);
}

void DirectoryChatTile::mouseReleaseEvent(QMouseEvent* event) {
    if (rect().contains(event->position().toPoint())) {
        Q_EMIT tapped();
    }
}

}  // namespace zuvaro::app

#include "moc_contact_rows.cpp"
