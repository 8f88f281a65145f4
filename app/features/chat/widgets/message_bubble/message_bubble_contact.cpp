/*
 * Shows a shared contact as a card and opens that contact's profile when it is tapped. The work is
 * split in two: paint() draws the bubble, username, chevron, hairline, label and time, while
 * avatar, name and emoji status are child widgets that attachViews() creates on the host bubble.
 * layout() computes the rectangles for both halves, and placeViews() then moves the widgets to
 * theirs. attachViews() should run before layout(), because room for the emoji is reserved when
 * its widget exists. hitTest() and runAction() both depend on the message carrying a contact user
 * id.
 */
#include "app/core/i18n/app_localizations.h"
#include "app/core/router/app_router.h"
#include "app/core/router/page_route.h"
#include "app/features/chat/widgets/message_bubble/message_bubble.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_cards.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_media.h"
#include "app/features/chat/widgets/message_bubble/message_card_text.h"
#include "app/features/profile/pages/user_profile_page.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/avatar/colored_name_widget.h"
#include "app/shared/widgets/avatar/emoji_status_widget.h"
#include "framework/state/provider_container.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace zuvaro::app {

using namespace Qt::StringLiterals;

namespace {

constexpr qreal kCardMaxWidth = 260;
constexpr qreal kCardPadding = 12;
constexpr qreal kCardAvatar = 48;
constexpr qreal kCardAvatarGap = 12;
constexpr qreal kCardNameSize = 16;
constexpr qreal kCardUsernameSize = 13;
constexpr qreal kCardEmojiSize = 18;
constexpr qreal kCardChevron = 20;
constexpr qreal kCardLowerVertical = 8;
constexpr qreal kCardIconSize = 14;
constexpr qreal kCardTimeSize = 11;

// Scales the alpha the colour already has instead of replacing it: a text colour at 0.5 faded by
// 0.6 ends at 0.3.
QColor cardFaded(const QColor& color, qreal factor) {
    QColor faded = color;
    faded.setAlphaF(float(color.alphaF() * factor));
    return faded;
}

// A shared contact: the avatar, the coloured name with the emoji status and the "@" name, a
// chevron, and below a hairline the "Contact Card" label with the time. A tap opens the profile.
class ContactCardContent : public BubbleContent {
public:
    explicit ContactCardContent(const BubbleContext& context) : BubbleContent(context) {
        const MessageItem& message = item();
        m_name = card_text::contactName(message);
        const QString username = message.contactUsername.value_or(QString());
        // The "@" is added to a real username alone, so an empty m_username can serve as the sign
        // that there is no second line.
        if (!username.isEmpty())
            m_username = u'@' + username;
        m_label = AppLocalizations::current().get(u"contact_card");
        m_timeRow = measureTimeRow(false, kCardTimeSize);
    }

    // The widgets are children of the host bubble, which would otherwise keep them after this
    // content is replaced. If the host has already destroyed them, the QPointers are null and the
    // deletes do nothing.
    ~ContactCardContent() override {
        delete m_avatar.data();
        delete m_coloredName.data();
        delete m_emoji.data();
    }

    MessageContentView view() const override { return MessageContentView::contact; }

    // Stacks an upper part with avatar, name column and chevron over a lower part with label and
    // time. The card takes the full width allowed, up to 260, and does not shrink to its texts.
    QSizeF layout(qreal maxWidth) override {
        const qreal width = std::floor(qMin(kCardMaxWidth, maxWidth));
        const qreal columnLeft = kCardPadding + kCardAvatar + kCardAvatarGap;
        // At width 260 the column starts at 72 and is 152 wide, after 12 of padding, 20 for the
        // chevron and 4 between them.
        const qreal columnWidth = qMax<qreal>(0, width - columnLeft - kCardPadding - kCardChevron - 4);
        const QFontMetricsF nameMetrics(
            bubble_rules::fontOf(context().widget, kCardNameSize, QFont::DemiBold));
        const QFontMetricsF userMetrics(bubble_rules::fontOf(context().widget, kCardUsernameSize));
        // The emoji takes 22 from the name: in a column of 152 the name gets at most 130, and the
        // emoji follows right after a shorter name.
        const qreal emojiWidth = m_emoji ? 4 + kCardEmojiSize : 0;
        const qreal nameWidth = qMin(columnWidth - emojiWidth, nameMetrics.horizontalAdvance(m_name) + 1);
        const qreal nameHeight = qMax(nameMetrics.height(), m_emoji ? kCardEmojiSize : 0.0);
        const qreal columnHeight = nameHeight + (m_username.isEmpty() ? 0 : 2 + userMetrics.height());
        // The avatar sets the height for ordinary text: a name of 19 and a username of 15 make a
        // column of 36, under 48, so the upper part is 72 high and the column starts at 18.
        const qreal upperHeight = 2 * kCardPadding + qMax(kCardAvatar, columnHeight);
        m_avatarRect = QRectF(kCardPadding, (upperHeight - kCardAvatar) / 2, kCardAvatar, kCardAvatar);
        const qreal columnTop = (upperHeight - columnHeight) / 2;
        // On a very narrow card the emoji can leave less than nothing for the name, so the width
        // is held at 0.
        m_nameRect = QRectF(columnLeft, columnTop, qMax<qreal>(0, nameWidth), nameHeight);
        // Computed whether or not there is an emoji; placeViews() uses it just when the widget
        // exists.
        m_emojiRect = QRectF(m_nameRect.right() + 4, columnTop + (nameHeight - kCardEmojiSize) / 2,
                             kCardEmojiSize, kCardEmojiSize);
        m_shownUsername = userMetrics.elidedText(m_username, Qt::ElideRight, columnWidth);
        m_usernameTop = columnTop + nameHeight + 2;
        m_chevronRect = QRectF(width - kCardPadding - kCardChevron, (upperHeight - kCardChevron) / 2,
                               kCardChevron, kCardChevron);
        m_hairline = upperHeight;
        const qreal lowerHeight = 2 * kCardLowerVertical + qMax(kCardIconSize, m_timeRow.size.height());
        // The half pixel is the thickness of the hairline. With an upper part of 72 and a lower
        // part of 30 the card ends at 102.5, rounded up to 103.
        m_lowerTop = upperHeight + 0.5;
        m_timeOrigin = QPointF(width - kCardPadding - m_timeRow.size.width(),
                               m_lowerTop + (lowerHeight - m_timeRow.size.height()) / 2);
        m_size = QSizeF(width, std::ceil(m_lowerTop + lowerHeight));
        return m_size;
    }

    // Leaves the avatar, name and emoji places empty, since widgets cover them. The drawing starts
    // at 0, 0, the same origin the rectangles of layout() use.
    void paint(QPainter& painter, qreal spinnerTurn) const override {
        const BubbleColors& colors = context().colors;
        const QPainterPath box = bubble_rules::roundedPath(QRectF(QPointF(0, 0), m_size), context().radii);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        bubble_rules::paintSoftShadow(painter, box);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.bubble);
        painter.drawPath(box);
        if (!m_username.isEmpty()) {
            painter.setFont(bubble_rules::fontOf(context().widget, kCardUsernameSize));
            painter.setPen(cardFaded(colors.text, 0.6));
            const QFontMetricsF metrics(painter.font());
            painter.drawText(QPointF(m_nameRect.left(), m_usernameTop + metrics.ascent()), m_shownUsername);
        }
        // The chevron.
        painter.setPen(QPen(cardFaded(colors.text, 0.4), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QRectF c = m_chevronRect;
        // Three points form the arrow: it starts at 0.4 of the width, reaches its tip at 0.65
        // halfway down and returns to 0.4.
        painter.drawPolyline(QList<QPointF>{{c.left() + c.width() * 0.4, c.top() + c.height() * 0.25},
                                            {c.left() + c.width() * 0.65, c.center().y()},
                                            {c.left() + c.width() * 0.4, c.bottom() - c.height() * 0.25}});
        painter.fillRect(QRectF(0, m_hairline, m_size.width(), 0.5), cardFaded(colors.text, 0.1));
        // The card mark and its label.
        const QColor muted = cardFaded(colors.text, 0.5);
        // Taken from the rounded size, so it can be a fraction larger than in layout(): 103 - 72.5
        // gives 30.5 where layout() had 30. The icon and label are centred in this value.
        const qreal lowerHeight = m_size.height() - m_lowerTop;
        const QRectF icon(kCardPadding, m_lowerTop + (lowerHeight - kCardIconSize) / 2, kCardIconSize,
                          kCardIconSize);
        painter.setPen(QPen(muted, 1.3));
        painter.setBrush(Qt::NoBrush);
        // The mark is a small card outline, with a dot for the portrait and two short lines for
        // the text beside it.
        const QRectF card = icon.adjusted(0.5, 2, -0.5, -2);
        painter.drawRoundedRect(card, 1.5, 1.5);
        painter.drawEllipse(QPointF(card.left() + card.width() * 0.3, card.center().y() - 1), 1.6, 1.6);
        painter.drawLine(QPointF(card.left() + card.width() * 0.55, card.center().y() - 1.5),
                         QPointF(card.right() - 1.5, card.center().y() - 1.5));
        painter.drawLine(QPointF(card.left() + card.width() * 0.55, card.center().y() + 1.5),
                         QPointF(card.right() - 1.5, card.center().y() + 1.5));
        painter.setFont(bubble_rules::fontOf(context().widget, 12));
        painter.setPen(muted);
        const QFontMetricsF labelMetrics(painter.font());
        painter.drawText(QPointF(icon.right() + 4, m_lowerTop + (lowerHeight - labelMetrics.height()) / 2 +
                                                       labelMetrics.ascent()),
                         m_label);
        painter.restore();
        paintTimeRow(painter, m_timeRow, m_timeOrigin, spinnerTurn);
    }

    std::optional<BubbleHit> hitTest(const QPointF& point) const override {
        // Without a user id there is no profile to open, so the card offers no action and the
        // point counts as a miss. Otherwise the whole rectangle of the card is one target.
        if (item().contactUserId.value_or(QString()).isEmpty() ||
            !QRectF(QPointF(0, 0), m_size).contains(point))
            return std::nullopt;
        BubbleHit hit;
        hit.kind = BubbleHit::Kind::action;
        return hit;
    }

    void runAction(const BubbleHit&, MessageBubble& host) override {
        const QString userId = item().contactUserId.value_or(QString());
        if (userId.isEmpty())
            return;
        // The page is built by a callback that may run later, so it captures copies of the id,
        // name and avatar and nothing of this content. The container is captured as a pointer and
        // must still exist when the callback runs.
        ProviderContainer* container = &host.container();
        const QString name = m_name;
        const std::optional<QString> avatar = item().contactAvatar;
        pushPageRoute(container->read(appRouterProvider), QStringLiteral("userProfile"),
                      [container, userId, name, avatar]() -> QWidget* {
                          return new UserProfilePage(*container, userId, name, avatar, std::nullopt, false);
                      });
    }

    std::optional<QRectF> statusMarkRect() const override {
        if (!m_timeRow.showStatus)
            return std::nullopt;
        // The time row keeps its status rectangle relative to itself; adding the row's origin
        // gives content coordinates.
        return m_timeRow.statusRect.translated(m_timeOrigin);
    }

    bool animates() const override { return statusAnimates(); }

    // Creates the widgets with the host as parent and keeps guarded pointers to them. It is meant
    // to run once per content, since a second call would replace the pointers the destructor
    // deletes through.
    void attachViews(MessageBubble& host) override {
        const MessageItem& message = item();
        // Lets mouse events pass through a view and the children it has at this moment, so a press
        // on the avatar or name goes to the host like one on the painted card.
        const auto inert = [](QWidget* view) {
            view->setAttribute(Qt::WA_TransparentForMouseEvents);
            for (QWidget* child : view->findChildren<QWidget*>())
                child->setAttribute(Qt::WA_TransparentForMouseEvents);
            view->show();
            return view;
        };
        m_avatar =
            inert(new AvatarWidget(m_name, message.contactAvatar, message.contactUserId.value_or(QString()),
                                   kCardAvatar, std::nullopt, false, &host));
        // An empty colour string is passed on as no colour, the same as a missing one.
        const QString color = message.contactNicknameColor.value_or(QString());
        m_coloredName = inert(new ColoredNameWidget(
            m_name, color.isEmpty() ? std::nullopt : std::optional<QString>(color), kCardNameSize,
            QFont::DemiBold, context().colors.text, 1, Qt::ElideRight, &host));
        const QString emoji = message.contactEmojiAvatar.value_or(QString());
        // Without an emoji no widget is made, and the null pointer makes layout() give the name
        // the whole column.
        if (!emoji.isEmpty())
            m_emoji = inert(new EmojiStatusWidget(emoji, kCardEmojiSize, &host));
    }

    // The rectangles of layout() start at the content's own corner, so they are moved by the
    // content's position in the host. toAlignedRect() rounds outwards to whole pixels: a name from
    // 72 to 172.4 gets a widget reaching 173, so its text is not cut.
    void placeViews(const QRectF& contentRect) override {
        const QPointF origin = contentRect.topLeft();
        if (m_avatar)
            m_avatar->setGeometry(m_avatarRect.translated(origin).toAlignedRect());
        if (m_coloredName)
            m_coloredName->setGeometry(m_nameRect.translated(origin).toAlignedRect());
        if (m_emoji)
            m_emoji->setGeometry(m_emojiRect.translated(origin).toAlignedRect());
    }

    ContactCardFacts facts() const {
        ContactCardFacts facts;
        facts.isContact = true;
        facts.name = m_name;
        facts.usernameLine = m_username;
        // Hands out guarded pointers, which turn null when the widgets go, while the widgets stay
        // under the host's and this content's control.
        facts.avatar = m_avatar.data();
        facts.coloredName = m_coloredName.data();
        facts.emojiStatus = m_emoji.data();
        return facts;
    }

private:
    QString m_name;
    QString m_username;
    QString m_shownUsername;
    QString m_label;
    TimeRow m_timeRow;
    QSizeF m_size;
    QRectF m_avatarRect;
    QRectF m_nameRect;
    QRectF m_emojiRect;
    QRectF m_chevronRect;
    qreal m_usernameTop = 0;
    qreal m_hairline = 0;
    qreal m_lowerTop = 0;
    QPointF m_timeOrigin;
    QPointer<QWidget> m_avatar;
    QPointer<QWidget> m_coloredName;
    QPointer<QWidget> m_emoji;
};

}  // namespace

ContactCardFacts contactCardFacts(const BubbleContent& content) {
    // The class is hidden in this file, so the cast has to happen here. Other content yields
    // default facts with isContact false.
    if (const auto* card = dynamic_cast<const ContactCardContent*>(&content))
        return card->facts();
    return {};
}

std::unique_ptr<BubbleContent> buildContactContent(const BubbleContext& context) {
    return std::make_unique<ContactCardContent>(context);
}

}  // namespace zuvaro::app
