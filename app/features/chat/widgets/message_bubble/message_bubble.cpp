/*
 * Shows one chat message as a row: an optional sender header, the content, reaction chips and an
 * avatar. A build picks the content for the message type and creates the child widgets; a layout
 * then measures everything for one width and is cached; placing the children and painting both
 * read that same layout. The content keeps measurements of its own from its last layout call, so
 * it must have been laid out for the bubble's width before it is placed or painted. Whatever
 * changes a size has to drop the cached layout and the remembered height together.
 */
#include "app/features/chat/widgets/message_bubble/message_bubble.h"

#include "app/core/router/app_router.h"
#include "app/core/router/page_route.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/widgets/message_bubble/inline_animations.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_content.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_layout.h"
#include "app/features/profile/pages/user_profile_page.h"
#include "app/features/vip/widgets/vip_avatar_frame.h"
#include "app/features/vip/widgets/vip_badge.h"
#include "app/shared/views/emoji_animations.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/views/link_utils.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/avatar/colored_name_widget.h"
#include "app/shared/widgets/avatar/emoji_status_widget.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include <cmath>

namespace zuvaro::app {

namespace {

constexpr qreal kNameSize = 13;
constexpr qreal kNameLineHeight = 1.3;
constexpr qreal kEmojiStatusSize = 14;
constexpr qreal kEmojiStatusGap = 4;
constexpr qreal kVipBadgeHeight = 16;
constexpr qreal kVipBadgeGap = 5;
// Leaves 2 px above and below the animation in a chip 26 px high.
constexpr qreal kChipAnimationSize = 22;
constexpr qreal kChipPadding = 8;
constexpr qreal kChipHeight = 26;
constexpr qreal kChipCountGap = 4;

// The target over the failed mark: invisible, a button to accessibility.
class RetryTarget : public QAbstractButton {
public:
    explicit RetryTarget(QWidget* parent) : QAbstractButton(parent) {
        setAccessibleName(QStringLiteral("Retry send"));
        setToolTip(QStringLiteral("Retry send"));
        setCursor(Qt::PointingHandCursor);
        // A click on the target leaves the keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    // QAbstractButton leaves paintEvent pure virtual, so it has to be defined; painting nothing
    // keeps the mark that the content draws underneath visible.
    void paintEvent(QPaintEvent*) override {}
};

QFont nameFont(const QWidget* context) {
    return bubble_rules::fontOf(context, kNameSize, QFont::DemiBold);
}

QFont chipEmojiFont(const QWidget* context) {
    return bubble_rules::fontOf(context, 14);
}

QFont chipCountFont(const QWidget* context) {
    return bubble_rules::fontOf(context, 12, QFont::Medium);
}

}  // namespace

// The message is read from m_options, not from the parameter, which has been moved from by then;
// m_options must therefore stay declared before m_item. The timers are also made before build()
// runs.
MessageBubble::MessageBubble(ProviderContainer& container, Options options, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_options(std::move(options))
    , m_item(m_options.message)
    , m_longPressTimer(new ClockTimer(this))
    , m_tapTimer(new ClockTimer(this)) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The height follows from the width, so a parent layout asks heightForWidth() rather than
    // relying on a fixed hint.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_longPressTimer->setSingleShot(true);
    m_longPressTimer->setInterval(kLongPressMs);
    connect(m_longPressTimer, &ClockTimer::timeout, this, &MessageBubble::onLongPress);
    m_tapTimer->setSingleShot(true);
    m_tapTimer->setInterval(kDoubleTapMs);
    // The timeout runs tapped once kDoubleTapMs has passed since the timer's start, which leaves
    // room for a second tap to come first.
    connect(m_tapTimer, &ClockTimer::timeout, this, &MessageBubble::tapped);
    build();
}

MessageBubble::~MessageBubble() {
    // Must happen here: by the time the QWidget destructor runs, this class's hideEvent() can no
    // longer be reached to unregister the bubble.
    if (m_registered)
        InlineAnimations::instance().removeClient(this);
}

bool MessageBubble::isDark() const {
    // The theme as of the last build, not the live one; changeEvent() compares the two to see
    // whether a rebuild is due.
    return m_dark;
}

BubbleColors MessageBubble::colors() const {
    return bubble_rules::colorsFor(isMine() ? m_options.outgoingColor : m_options.incomingColor, isMine());
}

BubbleRadii MessageBubble::bubbleRadius(bool mine) const {
    return bubble_rules::radiiFor(mine, m_options.isFirstInGroup, m_options.isLastInGroup);
}

bool MessageBubble::showsAvatarColumn() const {
    // Decides the indent and the narrower column for a whole run of messages from one sender. The
    // avatar itself is made only for the last of the run, so the bubbles above it keep the same
    // left edge.
    return m_options.showSenderName && !isMine();
}

// Runs again for a change of theme, so every step has to replace or remove what an earlier run
// left. It ends by dropping the cached measurements, which belong to the old content and header.
void MessageBubble::build() {
    m_dark = AppColors::brightnessOf(this) == Brightness::dark;
    BubbleContext context;
    context.item = &m_item;
    context.widget = this;
    context.colors = colors();
    context.isMine = isMine();
    context.isDark = m_dark;
    context.radii = bubbleRadius(isMine());
    context.fontSize = m_options.fontSize;
    context.hasReplyTap = m_options.replyTappable;

    std::unique_ptr<BubbleContent> content;
    // Tested before the type, so someone else's locked message gives away nothing of its kind or
    // content. One's own message takes the normal path even when locked.
    if (m_item.burnAfterRead && m_item.burnLocked && !isMine()) {
        content = buildBurnLockedContent(context);
    } else {
        // Without a default, a new message type has to get its own case; otherwise a null content
        // would go on to wrapBurnCountdown().
        switch (m_item.type) {
            case MessageItemType::text:
            case MessageItemType::audio:
            case MessageItemType::gif:
            case MessageItemType::poll:
            case MessageItemType::system:
                content = buildTextContent(context);
                break;
            case MessageItemType::image:
                // An album of one item is shown as a plain image; the album content starts at two.
                content = m_options.albumItems.size() < 2 ? buildImageContent(context)
                                                          : buildAlbumContent(context, m_options.albumItems);
                break;
            case MessageItemType::video:
                content = buildVideoContent(context);
                break;
            case MessageItemType::voice:
                content = buildVoiceContent(context);
                break;
            case MessageItemType::file:
                content = buildFileContent(context);
                break;
            case MessageItemType::sticker:
                content = buildStickerContent(context);
                break;
            case MessageItemType::location:
                content = buildLocationContent(context);
                break;
            case MessageItemType::contact:
                content = buildContactContent(context);
                break;
            case MessageItemType::call:
                content = buildCallContent(context);
                break;
            case MessageItemType::redPacket:
                content = buildRedPacketContent(context, m_options.isGroup);
                break;
            case MessageItemType::transfer:
                content = buildTransferContent(context);
                break;
        }
        content = wrapBurnCountdown(context, std::move(content));
    }
    // The old content is destroyed here, before the new one attaches its views to the bubble.
    m_content = std::move(content);
    m_content->attachViews(*this);
    buildHeader();
    buildAvatar();

    const bool failedWithRetry = isMine() && m_item.status == MessageStatus::failed && m_options.retryable;
    // Retry needs a mark to lie over, so a content that draws no status mark gets no button. An
    // existing button is kept through a rebuild, which also keeps its signal connected just once.
    if (failedWithRetry && m_content->statusMarkRect()) {
        if (!ui_.retry) {
            ui_.retry = new RetryTarget(this);
            connect(ui_.retry, &QAbstractButton::clicked, this, &MessageBubble::retryRequested);
        }
    } else if (ui_.retry) {
        delete ui_.retry.data();
    }
    setMouseTracking(true);
    m_layout.reset();
    m_otherHeight.reset();
    updateAnimationClient();
    // A hidden bubble is not placed now; showEvent() does it later, at the width it then has.
    if (isVisible())
        applyLayout();
    updateGeometry();
    update();
}

// For content that has changed its size but remains the same object: everything is measured and
// placed anew, while the content and the child widgets stay. A change that needs other widgets has
// to go through build().
void MessageBubble::contentChanged() {
    m_layout.reset();
    m_otherHeight.reset();
    if (isVisible())
        applyLayout();
    updateGeometry();
    update();
}

void MessageBubble::buildHeader() {
    // Deleted before the early return, so a header that is switched off leaves nothing behind. The
    // pointers must read as null after the delete, because layoutFor() tests them to decide what
    // takes up room.
    delete ui_.coloredName.data();
    delete ui_.emojiStatus.data();
    delete ui_.vipBadge.data();
    if (!m_options.showSenderName)
        return;
    // Presses on the header's widgets fall through to the bubble, so the whole row reacts as one.
    const auto inert = [](QWidget* child) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
        return child;
    };
    const QString nicknameColor = m_item.senderNicknameColor.value_or(QString());
    // Only a sender with a nickname colour gets a widget for the name; for the others paintEvent()
    // draws the name itself in the fallback colour.
    if (!nicknameColor.isEmpty()) {
        ui_.coloredName =
            inert(new ColoredNameWidget(senderDisplayName(), nicknameColor, kNameSize, QFont::DemiBold,
                                        std::nullopt, 1, Qt::ElideRight, this));
    }
    const QString emoji = m_item.senderEmojiAvatar.value_or(QString());
    if (!emoji.isEmpty())
        ui_.emojiStatus = inert(new EmojiStatusWidget(emoji, kEmojiStatusSize, this));
    if (m_item.senderVipActive && m_item.senderVipLevel > 0) {
        ui_.vipBadge = inert(new VipBadge(m_item.senderVipLevel, m_item.senderVipBadge,
                                          m_item.senderVipBadgeIcon, kVipBadgeHeight, true, this));
    }
}

void MessageBubble::buildAvatar() {
    delete ui_.avatar.data();
    // An earlier bubble of the run gets no view, though layoutFor() still reserves the column.
    if (!showsAvatarColumn() || !m_options.isLastInGroup)
        return;
    QWidget* view = nullptr;
    // The framed avatar is built at its own size but is placed in the same kAvatarSize square as a
    // plain one, so a VIP sender does not shift the row.
    if (m_item.senderVipActive && m_item.senderVipLevel > 0) {
        auto* avatar =
            new AvatarWidget(m_item.senderName, m_item.senderAvatar, m_item.senderId, kVipAvatarSize);
        view = new VipAvatarFrame(m_item.senderVipLevel, kVipAvatarSize, avatar, kVipRingWidth, std::nullopt,
                                  false, this);
    } else {
        view = new AvatarWidget(m_item.senderName, m_item.senderAvatar, m_item.senderId, kAvatarSize,
                                std::nullopt, false, this);
    }
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (QWidget* child : view->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui_.avatar = view;
}

MessageContentView MessageBubble::contentView() const {
    return m_content->view();
}

BubbleContent* MessageBubble::content() const {
    return m_content.get();
}

QWidget* MessageBubble::avatarView() const {
    return ui_.avatar;
}

QWidget* MessageBubble::coloredNameView() const {
    return ui_.coloredName;
}

QWidget* MessageBubble::emojiStatusView() const {
    return ui_.emojiStatus;
}

QWidget* MessageBubble::vipBadgeView() const {
    return ui_.vipBadge;
}

QAbstractButton* MessageBubble::retryButton() const {
    return ui_.retry;
}

QString MessageBubble::senderDisplayName() const {
    // A name of nothing but spaces counts as missing and gets the localized placeholder.
    const QString name = m_item.senderName.trimmed();
    if (!name.isEmpty())
        return name;
    return bubble_rules::localizedUiText(QStringLiteral("Unknown user"), QStringLiteral("未知用户"),
                                         QStringLiteral("未知使用者"));
}

QColor MessageBubble::senderFallbackColor() const {
    const QColor color = bubble_rules::senderColor(m_item.senderId);
    // The name stands on the page, above the bubble; the darker entries of the palette (purple,
    // brown) are lightened there on a dark theme.
    if (!m_dark)
        return color;
    return bubble_rules::readableOn(color, AppColors::backgroundFor(Brightness::dark));
}

// Makes one chip for each different emoji, in the order in which they first appear: reactions A,
// B, A give A with a count of 2, then B with 1. The asset stays empty when no built-in animation
// exists, and both the measuring and the painting of chips go by that.
QList<MessageBubble::ReactionChip> MessageBubble::groupReactions(const QList<MessageReaction>& reactions) {
    QList<ReactionChip> chips;
    for (const MessageReaction& reaction : reactions) {
        auto found = std::find_if(chips.begin(), chips.end(), [&reaction](const ReactionChip& chip) {
            return chip.emoji == reaction.emoji;
        });
        if (found != chips.end()) {
            ++found->count;
            continue;
        }
        ReactionChip chip;
        chip.emoji = reaction.emoji;
        chip.count = 1;
        if (const std::optional<AnimatedEmoji> builtIn = EmojiAnimations::findByEmoji(reaction.emoji);
            builtIn && !builtIn->file.isEmpty()) {
            chip.asset = EmojiAnimations::getPath(builtIn->file);
        }
        chips.append(chip);
    }
    return chips;
}

// Measures all parts from a zero origin first, then moves them to their places once the column's
// size is known. Although const, it replaces the cached layout and lays out the content, so a
// reference it returned is valid only until a call with another width or until the cache is
// dropped.
const MessageBubble::Layout& MessageBubble::layoutFor(int width) const {
    if (m_layout && m_layout->width == width)
        return *m_layout;
    ++m_layouts;
    auto layout = std::make_unique<Layout>();
    layout->width = width;
    const bool mine = isMine();
    const bool avatarColumn = showsAvatarColumn();
    // A row 400 px wide gives a column of at most 300 px, or 280 px beside an avatar.
    // heightForWidth() repeats this formula, so the two must change together.
    const qreal columnMax = std::floor(width * (avatarColumn ? 0.70 : 0.75));
    // The outer spacing applies only at the ends of a run; between its messages the run spacing is
    // used.
    const qreal top = m_options.isFirstInGroup ? kOuterSpacing : kRunSpacing;
    const qreal bottom = m_options.isLastInGroup ? kOuterSpacing : kRunSpacing;

    // The sender header: name, emoji status, VIP badge.
    qreal headerWidth = 0;
    qreal headerHeight = 0;
    if (m_options.showSenderName) {
        // The name needs 13 x 1.3 = 16.9 px and the badge 16, so the header is 17 px high whether
        // or not a badge is present.
        headerHeight = std::ceil(qMax(kNameSize * kNameLineHeight, kVipBadgeHeight));
        const QSizeF emoji = ui_.emojiStatus ? QSizeF(kEmojiStatusSize, kEmojiStatusSize) : QSizeF();
        const QSizeF badge = ui_.vipBadge ? QSizeF(ui_.vipBadge->sizeHint()) : QSizeF();
        const qreal extras = (ui_.emojiStatus ? kEmojiStatusGap + emoji.width() : 0) +
                             (ui_.vipBadge ? kVipBadgeGap + badge.width() : 0);
        // The status and the badge take their room first and the name is cut to the rest: with a
        // 280 px column and only a status, 280 - (4 + 14) leaves 262 px. The lower bound covers a
        // column narrower than the extras.
        const qreal nameMax = qMax<qreal>(0, columnMax - extras);
        qreal nameWidth = 0;
        if (ui_.coloredName) {
            nameWidth = qMin<qreal>(ui_.coloredName->sizeHint().width(), nameMax);
        } else {
            const QFontMetricsF metrics(nameFont(this));
            layout->shownName = metrics.elidedText(senderDisplayName(), Qt::ElideRight, nameMax);
            nameWidth = std::ceil(metrics.horizontalAdvance(layout->shownName));
        }
        layout->name = QRectF(0, 0, nameWidth, headerHeight);
        qreal x = nameWidth;
        if (ui_.emojiStatus) {
            x += kEmojiStatusGap;
            layout->emojiStatus =
                QRectF(x, (headerHeight - emoji.height()) / 2, emoji.width(), emoji.height());
            x += emoji.width();
        }
        if (ui_.vipBadge) {
            x += kVipBadgeGap;
            layout->vipBadge = QRectF(x, (headerHeight - badge.height()) / 2, badge.width(), badge.height());
            x += badge.width();
        }
        headerWidth = x;
    }

    // Leaves the content measured for this width, which its painting and the placing of its views
    // depend on.
    const QSizeF content = m_content->layout(columnMax);

    // Reactions, wrapped into lines of the column's width.
    QList<ReactionChip> chips = groupReactions(m_item.reactions);
    qreal reactionsWidth = 0;
    qreal reactionsHeight = 0;
    if (!chips.isEmpty()) {
        const QFontMetricsF emojiMetrics(chipEmojiFont(this));
        const QFontMetricsF countMetrics(chipCountFont(this));
        qreal x = 0;
        qreal y = 0;
        for (ReactionChip& chip : chips) {
            const bool animated = !chip.asset.isEmpty();
            // An animated chip without a count is 8 + 22 = 30 px wide; a count 7 px wide makes it
            // 30 + 4 + 7 = 41. paintEvent() steps through the same widths, so a change here has to
            // be made there too.
            qreal w = animated ? kChipPadding : 2 * kChipPadding;  // an animation keeps half the spacing
            w += animated ? kChipAnimationSize : emojiMetrics.horizontalAdvance(chip.emoji);
            if (chip.count > 1)
                w += kChipCountGap + countMetrics.horizontalAdvance(QString::number(chip.count));
            w = std::ceil(w);
            // The test for x > 0 lets a chip wider than the column stand alone on its line instead
            // of leaving an empty line before it.
            if (x > 0 && x + w > columnMax) {
                x = 0;
                y += kChipHeight + kReactionsGap;
            }
            chip.rect = QRectF(x, y, w, kChipHeight);
            x += w + kReactionsGap;
            // The gap after the last chip of a line does not count towards the width.
            reactionsWidth = qMax(reactionsWidth, x - kReactionsGap);
        }
        reactionsHeight = y + kChipHeight;
    }

    // The widest of the three parts sets the column; the narrower ones are then aligned to one
    // side of it.
    const qreal columnWidth = qMax(qMax(headerWidth, content.width()), reactionsWidth);
    qreal columnHeight = content.height();
    if (m_options.showSenderName)
        columnHeight += headerHeight + kHeaderGap;
    if (!chips.isEmpty())
        columnHeight += kReactionsGap + reactionsHeight;

    const qreal left = kOuterSpacing + (avatarColumn ? kAvatarSize + kAvatarGap : 0);
    const qreal columnX = mine ? width - kOuterSpacing - columnWidth : left;
    // A short last message still gives the avatar its full height. The column then sits at the
    // bottom of the row, so its lower edge lines up with the avatar's.
    const qreal rowHeight = qMax(columnHeight, avatarColumn && m_options.isLastInGroup ? kAvatarSize : 0.0);
    const qreal columnY = top + rowHeight - columnHeight;
    layout->column = QRectF(columnX, columnY, columnWidth, columnHeight);
    // One's own parts end at the column's right edge, the others start at its left.
    const auto place = [mine, &layout](qreal w) {
        return mine ? layout->column.right() - w : layout->column.left();
    };
    qreal y = columnY;
    if (m_options.showSenderName) {
        layout->header = QRectF(place(headerWidth), y, headerWidth, headerHeight);
        const QPointF offset = layout->header.topLeft();
        layout->name.translate(offset);
        layout->emojiStatus.translate(offset);
        layout->vipBadge.translate(offset);
        y += headerHeight + kHeaderGap;
    }
    layout->content = QRectF(place(content.width()), y, content.width(), content.height());
    y += content.height();
    if (!chips.isEmpty()) {
        y += kReactionsGap;
        layout->reactions = QRectF(place(reactionsWidth), y, reactionsWidth, reactionsHeight);
        // Each line of chips starts at the row's own edge.
        for (ReactionChip& chip : chips) {
            if (mine) {
                qreal lineWidth = 0;
                for (const ReactionChip& other : std::as_const(chips)) {
                    if (other.rect.top() == chip.rect.top())
                        lineWidth = qMax(lineWidth, other.rect.right());
                }
                chip.rect.translate(layout->column.right() - lineWidth, y);
            } else {
                chip.rect.translate(layout->column.left(), y);
            }
        }
    }
    // Filled in for the whole run, so a rectangle here does not mean that there is an avatar view.
    if (avatarColumn)
        layout->avatar = QRectF(kOuterSpacing, top + rowHeight - kAvatarSize, kAvatarSize, kAvatarSize);
    layout->chips = std::move(chips);
    // Rounded up because widget heights are whole pixels; cutting the fraction off would clip the
    // lowest part.
    layout->height = std::ceil(top + rowHeight + bottom);
    m_layout = std::move(layout);
    return *m_layout;
}

// Brings the child widgets to the places in the layout for the current width. Asking for that
// layout first also makes sure that the content is measured before its views are placed.
void MessageBubble::applyLayout() {
    const Layout& layout = layoutFor(width());
    m_content->placeViews(layout.content);
    if (ui_.avatar)
        ui_.avatar->setGeometry(layout.avatar.toAlignedRect());
    if (ui_.coloredName)
        ui_.coloredName->setGeometry(layout.name.toAlignedRect());
    if (ui_.emojiStatus)
        ui_.emojiStatus->setGeometry(layout.emojiStatus.toAlignedRect());
    if (ui_.vipBadge)
        ui_.vipBadge->setGeometry(layout.vipBadge.toAlignedRect());
    if (ui_.retry) {
        if (const std::optional<QRectF> mark = statusMarkRect()) {
            const qreal e = bubble_rules::kRetryExtent;
            // The target reaches kRetryExtent beyond the mark on all sides, since the mark alone
            // is small to hit.
            ui_.retry->setGeometry(mark->adjusted(-e, -e, e, e).toAlignedRect());
            ui_.retry->show();
        }
    }
}

const QList<MessageBubble::ReactionChip>& MessageBubble::reactionChips() const {
    // Laid out on demand, so this and the rectangle readers below work before the first paint. The
    // list belongs to the cached layout and must not be held across a change of size or content.
    return layoutFor(width()).chips;
}

QRectF MessageBubble::avatarRect() const {
    return layoutFor(width()).avatar;
}

QRectF MessageBubble::headerRect() const {
    return layoutFor(width()).header;
}

QRectF MessageBubble::contentRect() const {
    return layoutFor(width()).content;
}

QRectF MessageBubble::reactionsRect() const {
    return layoutFor(width()).reactions;
}

QRectF MessageBubble::columnRect() const {
    return layoutFor(width()).column;
}

std::optional<QRectF> MessageBubble::statusMarkRect() const {
    // Read before the mark, because this call is what lays the content out for the current width;
    // the mark is then moved from the content's coordinates to the bubble's.
    const QRectF content = contentRect();
    const std::optional<QRectF> mark = m_content->statusMarkRect();
    if (!mark)
        return std::nullopt;
    return mark->translated(content.topLeft());
}

bool MessageBubble::placed() const {
    // Before a layout or a caller gave it a size, its width is a default it is never shown at.
    return testAttribute(Qt::WA_Resized) || isVisible();
}

QSize MessageBubble::sizeHint() const {
    // Not placed yet: the width it was last measured at stands in for its own, else the one it
    // is expected at.
    const int width = placed() && this->width() > 0 ? this->width()
                      : m_layout                    ? m_layout->width
                      : m_options.expectedWidth > 0 ? m_options.expectedWidth
                                                    : 480;
    return QSize(width, heightForWidth(width));
}

QSize MessageBubble::minimumSizeHint() const {
    const int width = placed()                      ? qMax(1, this->width())
                      : m_layout                    ? m_layout->width
                      : m_options.expectedWidth > 0 ? m_options.expectedWidth
                                                    : qMax(1, this->width());
    // No minimum width, so a narrow parent may squeeze the bubble, but the full height for the
    // width it is judged by.
    return QSize(0, heightForWidth(width));
}

int MessageBubble::heightForWidth(int width) const {
    // A measure at another width must not disturb the laid-out one.
    if (m_layout && m_layout->width != width && width != this->width()) {
        // A list and its row's layouts ask the same width several times before the row is placed.
        if (m_otherHeight && m_otherHeight->first == width)
            return m_otherHeight->second;
        // Not shown yet, nothing reads the laid-out one before the bubble is placed (every
        // reader lays it out again for the bubble's width): the measured layout is kept.
        if (!isVisible())
            return int(layoutFor(width).height);
        // The laid-out result is set aside so that layoutFor() measures afresh, and is put back
        // afterwards.
        std::unique_ptr<Layout> kept = std::move(m_layout);
        const int height = int(layoutFor(width).height);
        m_layout = std::move(kept);
        // The measure above left the content laid out for the other width. Without this call the
        // next paint would combine the restored layout with content measured for the wrong column.
        m_content->layout(std::floor(this->width() * (showsAvatarColumn() ? 0.70 : 0.75)));
        // One other width is remembered, until build() or contentChanged() drops it.
        m_otherHeight = std::pair(width, height);
        return height;
    }
    return int(layoutFor(width).height);
}

void MessageBubble::paintEvent(QPaintEvent*) {
    ++m_paints;
    const Layout& layout = layoutFor(width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (m_options.showSenderName && !ui_.coloredName) {
        painter.setFont(nameFont(this));
        painter.setPen(senderFallbackColor());
        const QFontMetricsF metrics(painter.font());
        // drawText() at a point takes the baseline: in a 17 px header, a font 15 px high with an
        // ascent of 12 gives 1 + 12 = 13 px from the top.
        painter.drawText(
            QPointF(layout.name.left(),
                    layout.name.top() + (layout.name.height() - metrics.height()) / 2 + metrics.ascent()),
            layout.shownName);
    }
    // One turn a second, taken from the clock and not from a counter: 1250 ms gives 0.25. Bubbles
    // painted at the same moment therefore show the same angle.
    const qreal spinnerTurn = double(Clock::current().elapsedMs() % 1000) / 1000.0;
    painter.save();
    // The content paints from its own origin, the same one its status mark is measured from.
    painter.translate(layout.content.topLeft());
    m_content->paint(painter, spinnerTurn);
    painter.restore();

    if (!layout.chips.isEmpty()) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor fill = m_dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 10);
        const QColor border = m_dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 26);
        const QColor muted =
            m_dark ? AppColors::withOpacity(Qt::white, 0.7) : AppColors::withOpacity(Qt::black, 0.54);
        const QFont emojiFont = chipEmojiFont(this);
        const QFont countFont = chipCountFont(this);
        const qreal ratio = devicePixelRatioF();
        for (const ReactionChip& chip : layout.chips) {
            // Drawn in by half of the 0.5 px border, so the stroke stays inside the chip's
            // rectangle.
            const QRectF pill = chip.rect.adjusted(0.25, 0.25, -0.25, -0.25);
            painter.setPen(QPen(border, 0.5));
            painter.setBrush(fill);
            painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
            qreal x = chip.rect.left() + (chip.asset.isEmpty() ? kChipPadding : kChipPadding / 2);
            bool drawn = false;
            if (!chip.asset.isEmpty()) {
                // At a ratio of 2 this asks for 44 x 44 pixels, which the ratio set on the image
                // turns back into 22 units.
                const QSize pixels = (QSizeF(kChipAnimationSize, kChipAnimationSize) * ratio).toSize();
                QImage frame = InlineAnimations::instance().frame(chip.asset, pixels);
                if (!frame.isNull()) {
                    // QImage shares its data until it is changed, so setting the ratio detaches
                    // this copy and leaves the registry's image alone.
                    frame.setDevicePixelRatio(ratio);
                    painter.drawImage(QPointF(x, chip.rect.center().y() - kChipAnimationSize / 2), frame);
                    drawn = true;
                }
                // Moves on even when no frame was drawn, because layoutFor() reserved the
                // animation's width. The fallback steps back by the same amount and centres the
                // plain emoji in that place, so the count does not move.
                x += kChipAnimationSize;
            }
            if (!drawn) {
                painter.setFont(emojiFont);
                painter.setPen(m_dark ? QColor(Qt::white) : QColor(Qt::black));
                const QFontMetricsF metrics(emojiFont);
                if (chip.asset.isEmpty()) {
                    painter.drawText(
                        QPointF(x, chip.rect.center().y() - metrics.height() / 2 + metrics.ascent()),
                        chip.emoji);
                    x += metrics.horizontalAdvance(chip.emoji);
                } else {
                    painter.drawText(QRectF(x - kChipAnimationSize, chip.rect.top(), kChipAnimationSize,
                                            chip.rect.height()),
                                     Qt::AlignCenter, chip.emoji);
                }
            }
            if (chip.count > 1) {
                x += kChipCountGap;
                painter.setFont(countFont);
                painter.setPen(muted);
                const QFontMetricsF metrics(countFont);
                painter.drawText(QPointF(x, chip.rect.center().y() - metrics.height() / 2 + metrics.ascent()),
                                 QString::number(chip.count));
            }
        }
        painter.restore();
    }
}

void MessageBubble::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyLayout();
}

void MessageBubble::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Needed because build() and contentChanged() leave a hidden bubble unplaced.
    applyLayout();
    updateAnimationClient();
}

void MessageBubble::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateAnimationClient();
}

void MessageBubble::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    const QEvent::Type type = event->type();
    if (type != QEvent::PaletteChange && type != QEvent::ParentChange)
        return;
    // Only a switch between light and dark matters; other palette changes leave the built content
    // as it is.
    const bool dark = AppColors::brightnessOf(this) == Brightness::dark;
    if (dark == m_dark)
        return;
    // A new parent can bring another theme with it; this case is rebuilt at once, outside any walk
    // over the widgets.
    if (type == QEvent::ParentChange) {
        build();
        return;
    }
    // A new theme reaches every widget in one walk, this bubble's views among them, and a build
    // replaces those views: it waits until the walk is over.
    if (m_rebuildQueued)
        return;
    // Several palette events before the queued call runs lead to one rebuild.
    m_rebuildQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_rebuildQueued = false;
            // Checked again because the theme may have switched back, or a change of parent may
            // have rebuilt the bubble, in the meantime.
            if ((AppColors::brightnessOf(this) == Brightness::dark) != m_dark)
                build();
        },
        Qt::QueuedConnection);
}

void MessageBubble::updateAnimationClient() {
    // Called after a build, a show and a hide, the points where the answer can change.
    // m_registered mirrors the state in the registry, so calls without a change do nothing and the
    // destructor knows whether to unregister.
    const bool wanted = isVisible() && m_content && m_content->animates();
    if (wanted == m_registered)
        return;
    m_registered = wanted;
    if (wanted)
        InlineAnimations::instance().addClient(this);
    else
        InlineAnimations::instance().removeClient(this);
}

}  // namespace zuvaro::app

#include "moc_message_bubble.cpp"
