/*
 * Builds one search result as a clickable tile: avatar with a kind badge, name, detail lines, and
 * controls at the right that depend on the kind of result and on whether it is already a contact
 * or joined. The constructor decides this once from the result it is given, adding children in
 * display order and recording the detail texts in m_lines. Clicks on the tile and on the chat or
 * join button end in openRequested, while the add button emits addRequested. One glyph painter
 * serves badges, marks and button icons, handing some shapes to the application's glyphs and
 * drawing the rest itself.
 */
#include "app/features/contacts/widgets/search_result_tile.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/theme/app_colors.h"
#include "app/features/vip/widgets/vip_badge.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/avatar/colored_name_widget.h"
#include "app/shared/widgets/avatar/emoji_status_widget.h"
#include "app/shared/widgets/glyphs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

constexpr int kBadgeSize = 20;
constexpr QColor kContactGreen{0x43, 0xA0, 0x47};

// The avatar with its small round group or channel badge at the lower right.
class ResultAvatar : public QWidget {
public:
    ResultAvatar(const SearchResult& result, QWidget* parent) : QWidget(parent), m_result(result) {
        setFixedSize(SearchResultTile::kAvatarSize, SearchResultTile::kAvatarSize);
        auto* avatar = new AvatarWidget(result.name, result.avatar, result.id, SearchResultTile::kAvatarSize,
                                        qreal(SearchResultTile::kAvatarRadius), false, this);
        avatar->setObjectName(u"ResultAvatar"_s);
        // The picture lets clicks through to this plain widget, which ignores them as QWidget does
        // by default, so they reach the tile and open the result.
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (!result.isUser()) {
            auto* badge = new ContactSearchGlyphView(
                result.isGroup() ? ContactSearchGlyph::group : ContactSearchGlyph::megaphone, kBadgeSize,
                AppColors::onPrimaryFor(this), this);
            badge->setObjectName(result.isGroup() ? u"GroupBadge"_s : u"ChannelBadge"_s);
            badge->move(width() - kBadgeSize + 2, height() - kBadgeSize + 2);
            badge->setAttribute(Qt::WA_TransparentForMouseEvents);
            badge->setAutoFillBackground(false);
            badge->setStyleSheet(u"background: transparent"_s);
            m_badge = badge;
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!m_badge) {
            return;
        }
        // The badge's disc, under the glyph.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(AppColors::backgroundFor(this), 1.5));
        painter.setBrush(AppColors::primaryFor(this));
        painter.drawEllipse(QRectF(m_badge->geometry()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    SearchResult m_result;
    // Null for a person, which makes paintEvent draw no disc; otherwise its geometry says where
    // the disc goes.
    QWidget* m_badge = nullptr;
};

QLabel* lineLabel(const QString& text, const QColor& color, const QString& name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    QFont font = label->font();
    font.setPixelSize(13);
    label->setFont(font);
    // Without this QLabel guesses the format, and a bio containing tags would be rendered as rich
    // text instead of shown as typed.
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// What of these is drawn from the application's glyphs.
std::optional<AppGlyph> sharedContactSearchGlyph(ContactSearchGlyph value) {
    switch (value) {
        case ContactSearchGlyph::search:
            return AppGlyph::search;
        case ContactSearchGlyph::searchOff:
            return AppGlyph::searchOff;
        case ContactSearchGlyph::error:
            return AppGlyph::alertCircle;
        case ContactSearchGlyph::chat:
            return AppGlyph::chatBubble;
        case ContactSearchGlyph::check:
            return AppGlyph::check;
        case ContactSearchGlyph::chevron:
            return AppGlyph::chevronRight;
        case ContactSearchGlyph::back:
            return AppGlyph::chevronLeft;
        case ContactSearchGlyph::clear:
            return AppGlyph::close;
        case ContactSearchGlyph::group:
            return AppGlyph::group;
        case ContactSearchGlyph::megaphone:
            return AppGlyph::megaphone;
        default:
            // Nearby, location, personSearch and personAdd end here, and paintContactSearchGlyph
            // draws them itself. A new enumerator ends here too and stays blank until it gets a
            // case in this switch or in that one.
            return std::nullopt;
    }
}

}  // namespace

void paintContactSearchGlyph(QPainter& painter, const QRectF& box, ContactSearchGlyph glyph,
                             const QColor& color) {
    if (const std::optional<AppGlyph> shared = sharedContactSearchGlyph(glyph)) {
        paintGlyph(painter, box, *shared, color, glyphStrokeAtLeast(qMin(box.width(), box.height()), 1.2));
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = qMin(box.width(), box.height());
    // Centres a square of side s in the box: in a 30 by 20 box s is 20 and the square starts 5
    // pixels from the left.
    const QPointF o = box.center() - QPointF(s / 2, s / 2);
    const auto p = [&](qreal x, qreal y) { return o + QPointF(x * s, y * s); };
    // One twelfth of the side, but at least 1.2: a 24-pixel glyph gets a stroke of 2, a 12-pixel
    // one 1.2 rather than 1.
    QPen pen(color, qMax<qreal>(1.2, s / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (glyph) {
        default:
            break;  // drawn from the application's glyphs
        case ContactSearchGlyph::nearby: {
            QPainterPath arrow;
            arrow.moveTo(p(0.82, 0.18));
            arrow.lineTo(p(0.18, 0.46));
            arrow.lineTo(p(0.5, 0.5));
            arrow.lineTo(p(0.54, 0.82));
            arrow.closeSubpath();
            painter.drawPath(arrow);
            break;
        }
        case ContactSearchGlyph::location: {
            QPainterPath pin;
            pin.moveTo(p(0.5, 0.9));
            pin.cubicTo(p(0.2, 0.55), p(0.2, 0.42), p(0.2, 0.4));
            // The circle has its centre at (0.5, 0.4) and a radius of 0.3. Starting at 180 degrees
            // it picks up where the curve ended, at (0.2, 0.4), and the negative sweep runs
            // clockwise over the top to (0.8, 0.4); a positive one would go round the bottom.
            pin.arcTo(QRectF(p(0.2, 0.1), p(0.8, 0.7)), 180, -180);
            pin.cubicTo(p(0.8, 0.42), p(0.8, 0.55), p(0.5, 0.9));
            painter.drawPath(pin);
            painter.drawEllipse(QRectF(p(0.4, 0.3), p(0.6, 0.5)));
            break;
        }
        case ContactSearchGlyph::personSearch:
        case ContactSearchGlyph::personAdd:
            painter.drawEllipse(QRectF(p(0.22, 0.12), p(0.52, 0.42)));
            // drawArc counts in sixteenths of a degree, so this is the upper half of the circle:
            // shoulders from y 0.79 up to 0.5. The rectangle's lower half reaches past the square,
            // but nothing is drawn there.
            painter.drawArc(QRectF(p(0.08, 0.5), p(0.66, 1.08)), 0, 180 * 16);
            if (glyph == ContactSearchGlyph::personAdd) {
                painter.drawLine(p(0.72, 0.4), p(0.96, 0.4));
                painter.drawLine(p(0.84, 0.28), p(0.84, 0.52));
            } else {
                painter.drawEllipse(QRectF(p(0.62, 0.5), p(0.84, 0.72)));
                painter.drawLine(p(0.82, 0.7), p(0.94, 0.82));
            }
            break;
    }
    painter.restore();
}

ContactSearchGlyphView::ContactSearchGlyphView(ContactSearchGlyph glyph, int size, QColor color,
                                               QWidget* parent)
    : QWidget(parent), m_glyph(glyph), m_color(color) {
    setFixedSize(size, size);
}

void ContactSearchGlyphView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Keeps 18 percent free on each side: a 20-pixel badge draws its glyph in 12.8 pixels, the
    // 28-pixel contact mark in about 17.9.
    const qreal inset = width() * 0.18;
    paintContactSearchGlyph(painter, QRectF(rect()).adjusted(inset, inset, -inset, -inset), m_glyph, m_color);
}

QString SearchResultTile::memberCountText(const SearchResult& result, AppLanguage language) {
    // A person, or a count of zero or less, gives an empty text, which the constructor turns into
    // no line at all.
    if (result.isUser() || result.memberCount <= 0) {
        return {};
    }
    const QString n = QString::number(result.memberCount);
    if (result.isGroup()) {
        return n + pickText(language, result.memberCount == 1 ? u" member"_s : u" members"_s, u" 位成员"_s,
                            u" 位成員"_s);
    }
    // Whatever is neither a person nor a group is worded as a channel: in English 1 gives "1
    // subscriber" and 250 gives "250 subscribers".
    return n + pickText(language, result.memberCount == 1 ? u" subscriber"_s : u" subscribers"_s,
                        u" 订阅者"_s, u" 訂閱者"_s);
}

SearchResultTile::SearchResultTile(const SearchResult& result, AppLanguage language, QWidget* parent)
    : QAbstractButton(parent), m_result(result) {
    setObjectName(u"SearchResultTile_"_s + result.id);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, &SearchResultTile::openRequested);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 12, 10);
    row->setSpacing(12);
    row->addWidget(new ResultAvatar(result, this), 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(4);
    const QColor primary = AppColors::textPrimaryFor(this);
    // A nickname colour is passed on only for a person; groups and channels pass none.
    auto* name = new ColoredNameWidget(result.name, result.isUser() ? result.nicknameColor : std::nullopt, 16,
                                       QFont::DemiBold, primary, 1, Qt::ElideRight, this);
    name->setObjectName(u"ResultName"_s);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    nameRow->addWidget(name, 0);
    if (result.isUser()) {
        if (result.emojiAvatar && !result.emojiAvatar->isEmpty()) {
            auto* emoji = new EmojiStatusWidget(*result.emojiAvatar, 18, this);
            emoji->setObjectName(u"ResultEmojiStatus"_s);
            emoji->setAttribute(Qt::WA_TransparentForMouseEvents);
            nameRow->addWidget(emoji, 0, Qt::AlignVCenter);
            m_emoji = emoji;
        }
        if (result.vip.is_active && result.vip.level >= 1) {
            auto* vip =
                new VipBadge(result.vip.level, result.vip.badge, result.vip.badge_icon, 18, true, this);
            vip->setObjectName(u"ResultVipBadge"_s);
            vip->setAttribute(Qt::WA_TransparentForMouseEvents);
            nameRow->addWidget(vip, 0, Qt::AlignVCenter);
            m_vip = vip;
        }
    }
    nameRow->addStretch(1);
    column->addLayout(nameRow);

    const QColor secondary = AppColors::textSecondaryFor(this);
    // Adds the text to m_lines and its label to the column together, so detailLines matches the
    // lines shown, in the same order. An empty text adds neither, which lets the distance and
    // count calls below skip a check of their own.
    const auto addLine = [&](const QString& text, const QColor& color, const QString& objectName) {
        if (text.isEmpty()) {
            return;
        }
        m_lines.append(text);
        column->addWidget(lineLabel(text, color, objectName, this));
    };
    if (result.username && !result.username->isEmpty()) {
        addLine(u"@"_s + *result.username, AppColors::linkFor(this), u"ResultUsername"_s);
    }
    addLine(formatSearchDistance(result.distanceKm), secondary, u"ResultDistance"_s);
    addLine(memberCountText(result, language), secondary, u"ResultCount"_s);
    if (result.bio && !result.bio->isEmpty()) {
        // One line: the bio's first line, cut to the row.
        QString bio = *result.bio;
        // Each line break becomes a space, so a bio of the two lines "Hi" and "there" is shown as
        // "Hi there". The bio bypasses addLine because its label needs the sizing below, and so
        // has to be appended to m_lines here.
        bio.replace(u'\n', u' ');
        m_lines.append(bio);
        QLabel* label = lineLabel(bio, secondary, u"ResultBio"_s, this);
        label->setMinimumWidth(1);
        // The layout ignores the label's preferred width, and the minimum of 1 lets it shrink;
        // otherwise a long bio would widen the tile or push out the controls at the right. What
        // does not fit is cut off.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        column->addWidget(label);
    }
    row->addLayout(column, 1);

    if (result.isUser()) {
        m_chat = new QPushButton(pickText(language, u"Chat"_s, u"聊天"_s, u"聊天"_s), this);
        m_chat->setObjectName(u"ResultChatButton"_s);
        m_chat->setProperty("buttonStyle", u"outlined"_s);
        QPixmap chatIcon(16, 16);
        chatIcon.fill(Qt::transparent);
        {
            // The inner block ends the painting before the pixmap is copied into the icon; a
            // pixmap should not be copied while a painter is active on it.
            QPainter painter(&chatIcon);
            paintContactSearchGlyph(painter, QRectF(0, 0, 16, 16), ContactSearchGlyph::chat,
                                    AppColors::primaryFor(this));
        }
        m_chat->setIcon(QIcon(chatIcon));
        // The button takes its own clicks, so the tile's clicked signal does not fire as well and
        // openRequested is emitted once.
        connect(m_chat, &QPushButton::clicked, this, &SearchResultTile::openRequested);
        row->addWidget(m_chat, 0, Qt::AlignVCenter);
        if (!result.isContact) {
            m_add = new QToolButton(this);
            m_add->setObjectName(u"ResultAddButton"_s);
            m_add->setToolTip(pickText(language, u"Add to contacts"_s, u"添加到通讯录"_s, u"加入通訊錄"_s));
            QPixmap addIcon(20, 20);
            addIcon.fill(Qt::transparent);
            {
                QPainter painter(&addIcon);
                paintContactSearchGlyph(painter, QRectF(0, 0, 20, 20), ContactSearchGlyph::personAdd,
                                        AppColors::primaryFor(this));
            }
            m_add->setIcon(QIcon(addIcon));
            m_add->setAutoRaise(true);
            connect(m_add, &QToolButton::clicked, this, &SearchResultTile::addRequested);
            row->addWidget(m_add, 0, Qt::AlignVCenter);
        } else {
            m_check = new ContactSearchGlyphView(ContactSearchGlyph::check, 28, kContactGreen, this);
            m_check->setObjectName(u"ResultContactMark"_s);
            row->addWidget(m_check, 0, Qt::AlignVCenter);
        }
    } else if (result.isMember) {
        m_chevron = new ContactSearchGlyphView(ContactSearchGlyph::chevron, 24, secondary, this);
        m_chevron->setObjectName(u"ResultChevron"_s);
        m_chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(m_chevron, 0, Qt::AlignVCenter);
    } else {
        m_join = new QPushButton(result.isGroup() ? pickText(language, u"Join"_s, u"加入"_s, u"加入"_s)
                                                  : pickText(language, u"Subscribe"_s, u"订阅"_s, u"訂閱"_s),
                                 this);
        m_join->setObjectName(u"ResultJoinButton"_s);
        m_join->setProperty("buttonStyle", u"outlined"_s);
        // Joining is not done here: the button asks to open the result, just as a click on the
        // tile does.
        connect(m_join, &QPushButton::clicked, this, &SearchResultTile::openRequested);
        row->addWidget(m_join, 0, Qt::AlignVCenter);
    }
}

QStringList SearchResultTile::detailLines() const {
    return m_lines;
}

void SearchResultTile::paintEvent(QPaintEvent*) {
    // The content is made of child widgets painted over this one, so the tile itself adds only a
    // tint: 8 percent of the text colour while pressed, 4 percent under the pointer, nothing
    // otherwise.
    if (!isDown() && !underMouse()) {
        return;
    }
    QPainter painter(this);
    QColor shade = AppColors::textPrimaryFor(this);
    shade.setAlphaF(isDown() ? 0.08 : 0.04);
    painter.fillRect(rect(), shade);
}

}  // namespace zuvaro::app

#include "moc_search_result_tile.cpp"
