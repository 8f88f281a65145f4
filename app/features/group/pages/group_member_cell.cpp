/*
 * Paints the rows that together look like one members card, and builds the row for a single
 * member. The base row draws its slice of the card in its paint event, and the member row lays its
 * child widgets over that. Those children are created once, in the constructor, from the row's own
 * copy of the member, so a changed member takes a new row. They let the mouse through, so that a
 * click anywhere reaches the row, which queues the tap callback. The accessible description is
 * read back from the labels, which keeps the spoken text equal to the shown one.
 */
#include "app/features/group/pages/group_member_cell.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/theme/app_colors.h"
#include "app/features/profile/common/group_profile_kit.h"
#include "app/features/profile/common/panel_views.h"
#include "app/features/profile/common/profile_kit.h"
#include "app/features/vip/widgets/vip_badge.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/avatar/colored_name_widget.h"
#include "app/shared/widgets/avatar/emoji_status_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Used both for painting the card and for the cell's margins; the content stays inside the card
// only while the two agree.
constexpr int kCardInset = 16;
constexpr qreal kCardRadius = 14;

QColor mutedRed() {
    return QColor::fromRgba(0xFFE57373);
}

// Sizes are in pixels, like the avatar and the margins around the text, not in points.
QFont memberFont(int pixelSize, QFont::Weight weight = QFont::Normal) {
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// A small speaker with a cross beside it.
QPixmap mutedSpeaker(const QColor& color, int size, qreal ratio) {
    // The pixmap is allocated in device pixels and then told its ratio, so painting goes on in
    // logical units. Size 14 at ratio 2 gives 28 by 28 pixels, addressed as 14 by 14.
    QPixmap pixmap(qRound(size * ratio), qRound(size * ratio));
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content, so it must be cleared before the shape is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The shape is laid out on a grid of 24 units. At size 14 the speaker's right edge, 12 on the
    // grid, lands at 7.
    const qreal s = size / 24.0;
    QPainterPath speaker;
    speaker.moveTo(3 * s, 9 * s);
    speaker.lineTo(7 * s, 9 * s);
    speaker.lineTo(12 * s, 4.5 * s);
    speaker.lineTo(12 * s, 19.5 * s);
    speaker.lineTo(7 * s, 15 * s);
    speaker.lineTo(3 * s, 15 * s);
    speaker.closeSubpath();
    // The body is filled without an outline; the pen is set afterwards for the cross alone, whose
    // width scales with the icon too.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(speaker);
    painter.setPen(QPen(color, 2 * s, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(15.5 * s, 9 * s), QPointF(21.5 * s, 15 * s));
    painter.drawLine(QPointF(21.5 * s, 9 * s), QPointF(15.5 * s, 15 * s));
    return pixmap;
}

QLabel* tagLabel(const QString& text, const QColor& color, QWidget* parent) {
    auto* tag = new QLabel(text, parent);
    tag->setObjectName(u"roleTag"_s);
    // Otherwise QLabel guesses the format, and text that looks like markup would be rendered as
    // such.
    tag->setTextFormat(Qt::PlainText);
    tag->setFont(memberFont(11, QFont::Medium));
    // HexArgb keeps the alpha in the colour string. The default form drops it, and the tag's
    // background would become as solid as its text, which has the same colour.
    tag->setStyleSheet(u"QLabel { color: %1; background: %2; border-radius: 4px; padding: 1px 6px; }"_s.arg(
        color.name(QColor::HexArgb), AppColors::withOpacity(color, 0.15).name(QColor::HexArgb)));
    return tag;
}

// The online dot: green with a ring of the card's colour.
class OnlineDot : public QWidget {
public:
    explicit OnlineDot(QWidget* parent) : QWidget(parent) {
        setObjectName(u"onlineDot"_s);
        setFixedSize(MemberCell::kOnlineDot, MemberCell::kOnlineDot);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The pen straddles the outline, half inside and half outside, so the ellipse is inset by
        // 1 px to keep the 2 px ring within the widget. Of the 12 px, 8 px across remain green.
        painter.setPen(QPen(AppColors::cardFor(this), 2));
        painter.setBrush(profileGreen());
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

}  // namespace

// ---- card rows ---------------------------------------------------------------------------

MembersCardRow::MembersCardRow(bool top, bool bottom, bool divider, QWidget* parent)
    : QWidget(parent), m_top(top), m_bottom(bottom), m_divider(divider) {
    // The card is painted by hand: a style sheet background would fill the whole rectangle, side
    // insets and rounded corners included.
    setAttribute(Qt::WA_StyledBackground, false);
}

// Walks the outline clockwise from the left edge. Top and bottom are rounded independently: a
// middle row is a plain rectangle that joins its neighbours, and a row that is both first and last
// has all four corners rounded.
void MembersCardRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A row 400 px wide paints its card from x = 16 to x = 384.
    const QRectF card = QRectF(rect()).adjusted(kCardInset, 0, -kCardInset, 0);
    QPainterPath path;
    const qreal r = kCardRadius;
    path.moveTo(card.left(), card.top() + (m_top ? r : 0));
    if (m_top) {
        // Qt measures these angles in degrees from three o'clock, counter-clockwise. Starting at
        // 180 with a sweep of -90 runs clockwise from the left edge up to the top. Each arc lies
        // in a square of twice the radius, 28 px.
        path.arcTo(QRectF(card.left(), card.top(), 2 * r, 2 * r), 180, -90);
        path.lineTo(card.right() - r, card.top());
        path.arcTo(QRectF(card.right() - 2 * r, card.top(), 2 * r, 2 * r), 90, -90);
    } else {
        path.lineTo(card.right(), card.top());
    }
    if (m_bottom) {
        path.lineTo(card.right(), card.bottom() - r);
        path.arcTo(QRectF(card.right() - 2 * r, card.bottom() - 2 * r, 2 * r, 2 * r), 0, -90);
        path.lineTo(card.left() + r, card.bottom());
        path.arcTo(QRectF(card.left(), card.bottom() - 2 * r, 2 * r, 2 * r), 270, -90);
    } else {
        path.lineTo(card.right(), card.bottom());
        path.lineTo(card.left(), card.bottom());
    }
    path.closeSubpath();
    painter.fillPath(path, AppColors::cardFor(this));
    if (m_divider) {
        painter.setPen(QPen(AppColors::dividerFor(this), 1));
        // Half a pixel up, so that the 1 px line fills the last pixel row and does not spill over
        // the edge. It starts 16 px into the card, level with the avatar, and runs to the card's
        // right edge.
        const qreal y = card.bottom() - 0.5;
        painter.drawLine(QPointF(card.left() + 16, y), QPointF(card.right(), y));
    }
}

// ---- member cell -------------------------------------------------------------------------

MemberCell::MemberCell(ChatMember member, bool first, bool last, std::function<void()> onTap, QWidget* parent)
    : MembersCardRow(first, last, !last, parent), m_member(std::move(member)), m_onTap(std::move(onTap)) {
    setObjectName(u"memberCell"_s);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    // The side margins count from the widget, not the card: 16 + 16 = 32 px on the left and 16 +
    // 12 = 28 px on the right.
    row->setContentsMargins(kCardInset + 16, 10, kCardInset + 12, 10);
    row->setSpacing(12);

    // Read from m_member, as the parameter was moved from in the initialiser list.
    const QString name = m_member.displayName();
    // A box without a layout, so that the dot can lie over the avatar instead of beside it.
    auto* avatarBox = new QWidget(this);
    avatarBox->setFixedSize(kAvatarSize, kAvatarSize);
    avatarBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_avatar =
        new AvatarWidget(name, m_member.avatar, m_member.userId, kAvatarSize, std::nullopt, true, avatarBox);
    if (m_member.isOnline) {
        m_onlineDot = new OnlineDot(avatarBox);
        // 40 - 12 = 28, so the dot fills the bottom right corner of the avatar's square.
        m_onlineDot->move(kAvatarSize - kOnlineDot, kAvatarSize - kOnlineDot);
    }
    row->addWidget(avatarBox);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* first_line = new QHBoxLayout;
    first_line->setSpacing(6);
    m_name = new ColoredNameWidget(name, m_member.nicknameColor, 17, QFont::Medium, std::nullopt, 1,
                                   Qt::ElideRight, this);
    m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
    first_line->addWidget(m_name, 0);
    if (m_member.emojiAvatar && !m_member.emojiAvatar->isEmpty()) {
        m_emoji = new EmojiStatusWidget(*m_member.emojiAvatar, 18, this);
        m_emoji->setAttribute(Qt::WA_TransparentForMouseEvents);
        first_line->addWidget(m_emoji);
    }
    // Both conditions count: a level left over on an inactive membership shows no badge.
    if (m_member.vip.isActive && m_member.vip.level > 0) {
        m_vip = new VipBadge(m_member.vip.level, m_member.vip.badge, m_member.vip.badgeIcon, 18, true, this);
        m_vip->setAttribute(Qt::WA_TransparentForMouseEvents);
        first_line->addWidget(m_vip);
    }
    // The owner is matched first. Any other role above a plain member then gets the admin tag, and
    // a plain member leaves m_roleTag null.
    if (m_member.role == ChatMember::kRoleOwner) {
        m_roleTag = tagLabel(creatorText(), groupProfileInkFor(this), this);
    } else if (m_member.role > ChatMember::kRoleMember) {
        m_roleTag = tagLabel(fallbackAdminName(), profileGreen(), this);
    }
    if (m_roleTag)
        first_line->addWidget(m_roleTag);
    // Takes up the spare width, which keeps the badges and the tag next to the name.
    first_line->addStretch(1);
    column->addLayout(first_line);

    auto* second_line = new QHBoxLayout;
    second_line->setSpacing(4);
    m_status = new QLabel(m_member.isOnline ? pickText(u"Online"_s, u"在线"_s, u"在線"_s)
                                            : pickText(u"Offline"_s, u"离线"_s, u"離線"_s),
                          this);
    m_status->setObjectName(u"memberStatus"_s);
    m_status->setFont(memberFont(13));
    setProfileTextColor(m_status, m_member.isOnline ? profileGreen() : profileGrey());
    second_line->addWidget(m_status);
    if (m_member.isMuted) {
        auto* icon = new QLabel(this);
        icon->setObjectName(u"mutedSpeaker"_s);
        icon->setPixmap(mutedSpeaker(mutedRed(), 14, devicePixelRatioF()));
        second_line->addSpacing(6);
        second_line->addWidget(icon);
        m_mute = new QLabel(m_member.muteStatusText(), this);
        m_mute->setObjectName(u"muteStatus"_s);
        m_mute->setFont(memberFont(13));
        setProfileTextColor(m_mute, mutedRed());
        second_line->addWidget(m_mute);
    }
    second_line->addStretch(1);
    column->addLayout(second_line);
    row->addLayout(column, 1);
    row->addWidget(buildArrowTrailing(this));
    // Runs last and searches all descendants, so it also covers labels made by helpers. A label
    // added after this loop would need the attribute set by itself.
    for (QLabel* label : findChildren<QLabel*>())
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The common end of a mouse release and an accessible press. A row without a callback ignores
// both.
void MemberCell::tap() {
    if (m_onTap)
        m_onTap();
}

PaintedAccessibleFace MemberCell::accessibleFace() const {
    // isHidden() asks whether the label itself was hidden. isVisible() would also fail while the
    // row's window is not showing, and the description would be empty.
    const auto shown = [](const QLabel* label) {
        return label && !label->isHidden() ? label->text() : QString();
    };
    PaintedAccessibleFace face;
    face.role = QAccessible::Button;
    face.name = m_member.displayName();
    face.description = joinAccessibleParts({shown(m_roleTag), shown(m_status), shown(m_mute)});
    face.pressable = true;
    return face;
}

void MemberCell::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside the row after dragging off it is not a tap. The queued call has this row
    // as its context, so Qt drops it if the row is deleted first.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        // The tap may rebuild the list and so dispose this row: run it after the event.
        QMetaObject::invokeMethod(
            this, [this] { tap(); }, Qt::QueuedConnection);
    }
    QWidget::mouseReleaseEvent(event);
}

}  // namespace zuvaro::app

#include "moc_group_member_cell.cpp"
