/*
 * Shows one chat as a fixed-height row and turns clicks, menu choices and accessibility presses
 * into two callbacks, one for a tap and one for an action. The constructor derives the preview
 * from the chat, creates the child widgets and the thumbnail, and then relayout places everything.
 * Avatar, name, badges and thumbnail are children, while tags, time, preview text and counters are
 * painted by hand from the rects relayout leaves in m_geometry. Layout and painting therefore have
 * to measure the same texts in the same fonts. m_shownTime holds the time text last laid out, and
 * a single-shot timer lays the row out again when that text changes.
 */
#include "app/features/chat_list/widgets/chat_list_item.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/widgets/message_bubble/inline_animations.h"
#include "app/features/chat_list/widgets/chat_list_icons.h"
#include "app/features/vip/widgets/vip_avatar_frame.h"
#include "app/features/vip/widgets/vip_badge.h"
#include "app/shared/views/sticker_image.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/avatar/colored_name_widget.h"
#include "app/shared/widgets/avatar/emoji_status_widget.h"
#include "app/shared/widgets/avatar/official_badge.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"
#include "framework/clock.h"

#include <QContextMenuEvent>
#include <QDebug>
#include <QFontMetricsF>
#include <QImageReader>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zuvaro::app {

using namespace Qt::StringLiterals;

QDebug operator<<(QDebug debug, SwipeAction action) {
    // The table is indexed by the enumerator's value, so its order has to follow the order of
    // SwipeAction, and a new action needs an entry here.
    static const char* const names[] = {"pin", "mute", "read", "delete"};
    // Puts the stream's settings back on return, so the nospace below does not leak into the rest
    // of the caller's output.
    QDebugStateSaver saver(debug);
    debug.nospace() << names[int(action)];
    return debug;
}

namespace {

constexpr qreal kSide = 12;
// Left edge of the name line, the preview line and the divider: the avatar with a margin on both
// sides.
constexpr qreal kContentLeft = kSide + ChatListItem::kAvatarSize + kSide;
constexpr qreal kNameTop = 16;
constexpr qreal kLineHeight = 22;
constexpr qreal kPreviewTop = 40;
constexpr qreal kGap = 4;
constexpr qreal kThumbRadius = 6;

// Pixel sizes are whole numbers in a QFont, so 12.5 becomes 13 and 11.5 becomes 12, and at least 1
// is passed because Qt rejects 0. Layout and painting both get their fonts here; passing the same
// arguments in both places is what keeps measured widths equal to drawn ones.
QFont rowFont(const QWidget* context, qreal pixelSize, int weight = QFont::Normal, bool italic = false) {
    QFont f = context->font();
    f.setPixelSize(qMax(1, int(std::lround(pixelSize))));
    f.setWeight(QFont::Weight(weight));
    f.setItalic(italic);
    return f;
}

// Serves ThumbnailBox and is also handed to the network image as its placeholder and its error
// painter, so a picture that is loading, failed or unavailable looks the same. It saves and
// restores the painter because that painter belongs to the caller.
void paintFallbackBox(QPainter& painter, const QRectF& box, const QWidget* context) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::withOpacity(AppColors::textTertiaryFor(context), 0.14));
    painter.drawRoundedRect(box, kThumbRadius, kThumbRadius);
    const qreal icon = 14;
    chat_list_icons::paint(painter,
                           QRectF(box.center().x() - icon / 2, box.center().y() - icon / 2, icon, icon),
                           chat_list_icons::Glyph::image, AppColors::textTertiaryFor(context));
    painter.restore();
}

// The faint box with an image icon, or a picture file of this device drawn over it.
class ThumbnailBox : public QWidget {
public:
    // A null image is a valid argument and selects the fallback drawing. The mouse attribute is
    // set here because a box made later by the sticker's error builder misses the pass that
    // buildThumbnail makes over the children.
    explicit ThumbnailBox(QImage image, QWidget* parent) : QWidget(parent), m_image(std::move(image)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    bool showsFallback() const { return m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRectF box(rect());
        if (m_image.isNull()) {
            paintFallbackBox(painter, box, this);
            return;
        }
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // A cover fit can reach past the box, so the clip trims the overflow as well as rounding
        // the corners.
        QPainterPath clip;
        clip.addRoundedRect(box, kThumbRadius, kThumbRadius);
        painter.setClipPath(clip);
        painter.drawImage(fittedRect(QSizeF(m_image.size()), box, BoxFit::cover), m_image);
    }

private:
    QImage m_image;
};

// The green online dot with a ring in the page colour, over the avatar's corner.
class OnlineDot : public QWidget {
public:
    explicit OnlineDot(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::backgroundFor(this));
        // Fills the whole disc in the ring's colour first; the green disc on top is inset by 2.5
        // on each side, so a 14 pixel dot keeps a green centre of 9.
        painter.drawEllipse(QRectF(rect()));
        painter.setBrush(QColor(0x4F, 0xAE, 0x4E));
        painter.drawEllipse(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5));
    }
};

// How long until the row's time text can next read differently: each minute within the first
// hour, then at one day and at each further day up to a week; after that it is a date.
std::optional<std::chrono::milliseconds> untilTimeTextChanges(const std::optional<Timestamp>& time,
                                                              Timestamp now) {
    using namespace std::chrono;
    // Without a message time there is no text to keep current, so no timer is wanted.
    if (!time)
        return std::nullopt;
    const milliseconds age = duration_cast<milliseconds>(now - *time);
    // The message lies ahead of this device's clock. Up to a week ahead, the wait runs until the
    // message is one minute old: 10 s ahead gives 10 + 60 = 70 s. Further ahead, no timer is set.
    if (age < 0ms)
        return age < -hours(24 * 7) ? std::nullopt : std::optional<milliseconds>(-age + 60s);
    milliseconds next;
    // Integer division finds the steps already passed, and one more gives the next boundary. An
    // age of 90 s is 1 whole minute, so the boundary is 120 s and the wait 30 s. An age of 25 h is
    // 1 whole day, so the boundary is 48 h and the wait 23 h.
    if (age < 1h)
        next = (age / 1min + 1) * milliseconds(1min);
    else if (age < hours(24 * 7))
        next = (age / hours(24) + 1) * milliseconds(hours(24));
    else
        return std::nullopt;
    return next - age;
}

QImage decodeLocalThumbnail(const QString& path, qreal devicePixelRatio) {
    QImageReader reader(path);
    // Applies the orientation stored in the picture, so a photo taken sideways is shown upright.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    const int side = int(std::ceil(ChatListItem::kThumbnailSize * devicePixelRatio * 2));
    if (size.isValid() && (size.width() > side || size.height() > side))
        reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatioByExpanding));
    // A file that cannot be read or decoded gives a null image, which buildThumbnail answers with
    // the fallback box.
    return reader.read();
}

}  // namespace

ChatListItem::ChatListItem(ChatItem chat, std::function<void()> onTap,
                           std::function<void(SwipeAction)> onSwipeAction, bool isOfficial, bool isSelected,
                           bool hasPendingJoinRequests, std::optional<QString> typingText, QWidget* parent)
    : QWidget(parent)
    , m_chat(std::move(chat))
    , m_onTap(std::move(onTap))
    , m_onSwipeAction(std::move(onSwipeAction))
    , m_official(isOfficial)
    , m_selected(isSelected)
    , m_pendingRequests(hasPendingJoinRequests)
    , m_typingText(std::move(typingText)) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // The order from here matters: buildThumbnail reads the preview, and relayout needs the name
    // widget and the thumbnail to exist. The timer comes last because its first wait starts from a
    // row already laid out.
    m_preview = chat_list_rules::buildPreview(m_chat, m_typingText, m_pendingRequests);
    buildChildren();
    buildThumbnail();
    relayout();
    m_timeTimer = new ClockTimer(this);
    m_timeTimer->setSingleShot(true);
    connect(m_timeTimer, &ClockTimer::timeout, this, &ChatListItem::refreshTime);
    scheduleTimeRefresh();
}

ChatListItem::~ChatListItem() = default;

bool ChatListItem::isDark() const {
    return AppColors::brightnessOf(this) == Brightness::dark;
}

QColor ChatListItem::secondaryColor() const {
    return AppColors::textSecondaryFor(this);
}

QColor ChatListItem::tertiaryColor() const {
    return AppColors::textTertiaryFor(this);
}

QColor ChatListItem::backgroundColor() const {
    return m_selected ? AppColors::emphasisSoftFor(this) : AppColors::surfaceFor(this);
}

// Only groups in a light theme get the red; the dark theme uses the primary text colour for each
// type of chat. The name widget keeps a copy of this colour, so changeEvent has to pass it on
// again when the palette changes.
QColor ChatListItem::nameColor() const {
    if (m_chat.type == ChatItemType::group)
        return isDark() ? AppColors::textPrimaryFor(this) : QColor(0xE5, 0x48, 0x4D);
    return AppColors::textPrimaryFor(this);
}

QString ChatListItem::typeTag() const {
    return chat_list_rules::typeTagText(m_chat.type);
}

// The typing text stands in for the preview only: the marks at the line's end stay.
bool ChatListItem::showsMentionBadge() const {
    return m_chat.hasMention;
}

// The pin mark gives way to anything that needs attention: a pinned chat with 3 unread messages
// shows the count, and one with a mention shows the mention. The pin and the count share one rect
// in m_geometry, which works because they never show together.
bool ChatListItem::showsPinMark() const {
    return m_chat.isPinned && m_chat.unreadCount == 0 && !m_chat.hasMention;
}

bool ChatListItem::showsUnreadBadge() const {
    return !showsPinMark() && m_chat.unreadCount > 0;
}

QString ChatListItem::unreadBadgeText() const {
    return chat_list_rules::unreadBadgeText(m_chat.unreadCount);
}

// Muted chats keep their count but in a faint grey, so that it does not call for attention. The
// result is read at paint time and follows the theme.
QColor ChatListItem::unreadBadgeColor() const {
    if (!m_chat.isMuted)
        return QColor(0xFF, 0x3B, 0x30);
    return isDark() ? AppColors::withOpacity(Qt::white, 0.20) : AppColors::withOpacity(Qt::black, 0.22);
}

void ChatListItem::buildChildren() {
    // Both the flag and a level above 0 are required; with either missing, the row gets the plain
    // avatar and no VIP badge.
    const bool vip = m_chat.isVipActive && m_chat.vipLevel > 0;
    // A private chat is keyed by the other user's id when it is known, and any other chat by its
    // own id.
    const std::optional<QString> colorKey = m_chat.type == ChatItemType::private_ && m_chat.targetUserId
                                                ? m_chat.targetUserId
                                                : std::optional<QString>(m_chat.id);
    // The framed avatar is built at its own size, which may differ from kAvatarSize; relayout
    // centres whatever size hint results on the same slot, so names still line up between rows.
    if (vip) {
        auto* avatar = new AvatarWidget(m_chat.name, m_chat.avatar, colorKey, kVipAvatarSize, 12, false);
        ui_.avatar = new VipAvatarFrame(m_chat.vipLevel, kVipAvatarSize, avatar, 2, 12, false, this);
    } else {
        ui_.avatar = new AvatarWidget(m_chat.name, m_chat.avatar, colorKey, kAvatarSize, 12, false, this);
    }
    if (m_chat.isOnline)
        ui_.onlineDot = new OnlineDot(this);

    // A group's name is never coloured by its owner.
    const std::optional<QString> nameSetting =
        m_chat.type == ChatItemType::group ? std::nullopt : m_chat.nicknameColor;
    ui_.name = new ColoredNameWidget(m_chat.name, nameSetting, 16, QFont::DemiBold, nameColor(), 1,
                                     Qt::ElideRight, this);
    if (m_chat.emojiAvatar && !m_chat.emojiAvatar->isEmpty())
        ui_.emojiStatus = new EmojiStatusWidget(*m_chat.emojiAvatar, 18, this);
    if (m_official)
        ui_.official = new OfficialBadge(16, this);
    if (vip)
        ui_.vipBadge = new VipBadge(m_chat.vipLevel, m_chat.vipBadge, m_chat.vipBadgeIcon, 18, true, this);
    // The search goes through nested children too. Without this, a click on the avatar or the name
    // would land on the child and not reach the row's mouseReleaseEvent. The thumbnail does not
    // exist yet and gets the same treatment in buildThumbnail.
    for (QWidget* child : findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Replaces the thumbnail for the current m_preview, so the preview has to be updated first. It can
// run many times in a row's life and always starts from none: the old widget is deleted before any
// early return. Callers must run relayout afterwards, as the new widget has no position yet.
void ChatListItem::buildThumbnail() {
    delete ui_.thumbnail.data();
    m_thumbnail = Thumbnail::none;
    // Typing and draft lines are text alone, so a thumbnail in the preview data is ignored for
    // them.
    const bool previewHasThumbnail =
        m_preview.form != ChatListPreview::Form::typing && m_preview.form != ChatListPreview::Form::draft;
    const QString source = m_preview.thumbnail;
    if (!previewHasThumbnail || source.isEmpty())
        return;
    // Covers each source that cannot be shown: a local path not allowed, a file that does not
    // decode, or a form of address not handled below.
    const auto fallback = [this] {
        m_thumbnail = Thumbnail::fallback;
        ui_.thumbnail = new ThumbnailBox(QImage(), this);
    };
    if (m_chat.lastMessageType == MessageContentType::sticker) {
        StickerViewOptions options;
        options.source = source;
        options.width = kThumbnailSize;
        options.height = kThumbnailSize;
        options.fit = BoxFit::contain;
        options.animate = true;
        options.repeat = true;
        // Captures nothing, so it does not depend on the row being alive when the sticker fails.
        // m_thumbnail stays at sticker in that case, as only the widget inside changes.
        options.errorBuilder = [](QWidget* parent, const QString&) -> QWidget* {
            return new ThumbnailBox(QImage(), parent);
        };
        m_thumbnail = Thumbnail::sticker;
        ui_.thumbnail = new StickerImage(options, this);
    } else if (chat_list_rules::isLocalPreviewPath(source)) {
        // Only a picture this device keeps in its own folders is opened; any other local path
        // (another user's idea of a file here, a pipe, a device) shows the fallback.
        if (!chat_list_rules::isAppOwnedLocalFile(source)) {
            fallback();
        } else {
            // Decoded on the spot, during construction or a change of typing text, which is why
            // the reader is asked for a reduced size when the picture is large.
            QImage image = decodeLocalThumbnail(source, devicePixelRatioF());
            if (image.isNull()) {
                fallback();
            } else {
                m_thumbnail = Thumbnail::localFile;
                ui_.thumbnail = new ThumbnailBox(std::move(image), this);
            }
        }
    } else if (source.startsWith(u"http://") || source.startsWith(u"https://") ||
               source.startsWith(u"data:")) {
        CachedImageOptions options;
        options.fit = BoxFit::cover;
        options.borderRadius = kThumbRadius;
        options.decodeSize = QSize(kThumbnailDecodePixels, kThumbnailDecodePixels);
        options.placeholder = paintFallbackBox;
        options.error = paintFallbackBox;
        m_thumbnail = Thumbnail::network;
        ui_.thumbnail = new CachedNetworkImage(source, options, this);
    } else {
        fallback();
    }
    ui_.thumbnail->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (QWidget* child : ui_.thumbnail->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A child created after its parent became visible stays hidden until shown. This matters when
    // setTypingText rebuilds the thumbnail in a row already on screen.
    ui_.thumbnail->show();
}

void ChatListItem::setSelected(bool selected) {
    if (selected == m_selected)
        return;
    m_selected = selected;
    // The selection changes nothing but the background, which is looked up while painting, so a
    // repaint is enough and no layout is needed.
    update();
}

void ChatListItem::setTypingText(const std::optional<QString>& typingText) {
    // Empty text and no text both mean that nobody is typing. Going from one to the other is
    // therefore no change and skips the rebuild, which would otherwise recreate the thumbnail and
    // restart its animation.
    const auto normalized = [](const std::optional<QString>& text) {
        return text && !text->isEmpty() ? text : std::nullopt;
    };
    if (normalized(typingText) == normalized(m_typingText))
        return;
    m_typingText = typingText;
    // Preview, thumbnail, layout and repaint each use the result of the step before, so they have
    // to stay in this order.
    m_preview = chat_list_rules::buildPreview(m_chat, m_typingText, m_pendingRequests);
    buildThumbnail();
    relayout();
    update();
    // Announced last, because the description is built from m_typingText when it is asked for and
    // must already give the new text.
    announceAccessibleDescriptionChanged(this);
}

QString ChatListItem::accessibleTextName() const {
    return m_chat.name;
}

QString ChatListItem::accessibleTextDescription() const {
    // Built again for the language of the moment, as the row's own texts are when it is rebuilt.
    const ChatListPreview preview = chat_list_rules::buildPreview(m_chat, m_typingText, m_pendingRequests);
    QStringList parts;
    if (m_chat.type == ChatItemType::group || m_chat.type == ChatItemType::channel)
        parts.append(typeTag());
    // The same rule as in paintPreviewLine: the chip belongs to the ordinary preview and is left
    // out while typing or a draft takes its place.
    if (preview.pendingChip && preview.form != ChatListPreview::Form::typing &&
        preview.form != ChatListPreview::Form::draft)
        parts.append(*preview.pendingChip);
    parts.append(preview.plainText());
    parts.append(m_chat.time());
    if (showsUnreadBadge()) {
        const QString count = unreadBadgeText();
        parts.append(pickText(count + u" unread"_s, count + u" 条未读"_s, count + u" 條未讀"_s));
    }
    if (showsMentionBadge())
        parts.append(pickText(u"@Me"_s, u"@我"_s, u"@我"_s));
    // Spoken for a pinned chat even when an unread count or a mention hides the pin mark.
    if (m_chat.isPinned)
        parts.append(pickText(u"Pinned"_s, u"已置顶"_s, u"已置頂"_s));
    if (m_chat.isMuted)
        parts.append(pickText(u"Muted"_s, u"已静音"_s, u"已靜音"_s));
    if (m_pendingRequests)
        parts.append(pickText(u"Join requests waiting"_s, u"有待处理的入群申请"_s, u"有待處理的入群申請"_s));
    return joinAccessibleParts(parts);
}

// Runs the same callback as a left click, so assistive tools and the mouse open the chat in the
// same way.
void ChatListItem::accessibleTextPress() {
    if (m_onTap)
        m_onTap();
}

QSize ChatListItem::sizeHint() const {
    return QSize(360, kHeight);
}

QSize ChatListItem::minimumSizeHint() const {
    return QSize(160, kHeight);
}

void ChatListItem::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

// Arms the timer for the next moment the text can change, or stops it when no change is expected,
// as for a message a week old. The wait is measured from the current clock on each call, so delays
// do not add up.
void ChatListItem::scheduleTimeRefresh() {
    const std::optional<std::chrono::milliseconds> delay =
        untilTimeTextChanges(m_chat.lastMessageTime, Clock::current().now());
    if (delay)
        m_timeTimer->start(*delay);
    else
        m_timeTimer->stop();
}

void ChatListItem::refreshTime() {
    // The time text's width moves the name line's marks; a new text is laid out before it shows.
    if (m_chat.time() != m_shownTime) {
        relayout();
        update();
    }
    // The timer is single-shot, so it must be armed again even when the text was still the same.
    // If it fires slightly early, the next wait is simply the short remainder.
    scheduleTimeRefresh();
}

void ChatListItem::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Parts painted by hand look their colours up on each paint; the name widget holds its own and
    // must be told. The test covers change events that arrive before buildChildren has made the
    // name, and the cast relies on buildChildren storing nothing else there.
    if (event->type() == QEvent::PaletteChange && ui_.name)
        static_cast<ColoredNameWidget*>(ui_.name.data())->setDefaultColor(nameColor());
}

// Works out each rect from the current width, texts and child size hints, then replaces m_geometry
// as a whole. Starting from an empty Geometry means that no rect of a mark that has gone survives.
// It needs ui_.name to exist, and anything that alters a measured text has to call it again.
void ChatListItem::relayout() {
    Geometry g;
    const qreal w = width();
    const qreal right = w - kSide;
    g.avatar = QRectF(kSide, (kHeight - kAvatarSize) / 2, kAvatarSize, kAvatarSize);
    if (ui_.avatar) {
        const QSize hint = ui_.avatar->sizeHint();
        // Centred on the avatar's slot by size hint, so a framed avatar larger than the slot
        // spreads evenly on all sides.
        ui_.avatar->setGeometry(QRectF(g.avatar.center().x() - hint.width() / 2.0,
                                       g.avatar.center().y() - hint.height() / 2.0, hint.width(),
                                       hint.height())
                                    .toAlignedRect());
    }
    if (ui_.onlineDot) {
        ui_.onlineDot->setGeometry(
            QRectF(g.avatar.right() - 14, g.avatar.bottom() - 14, 14, 14).toAlignedRect());
        // The dot lies over the avatar's corner and must stay above it in the stacking order.
        ui_.onlineDot->raise();
    }

    // Name line, from both ends towards the name.
    const QFontMetricsF timeMetrics(rowFont(this, 12.5, QFont::Medium));
    const QString time = m_chat.time();
    // Recorded together with the width measured from it. Painting draws this copy, and refreshTime
    // and paintEvent compare against it to see whether the layout is out of date.
    m_shownTime = time;
    const qreal timeWidth = std::ceil(timeMetrics.horizontalAdvance(time));
    g.time = QRectF(right - timeWidth, kNameTop, timeWidth, kLineHeight);
    // Sums up the room that everything after the name will take, each with its gap. In a row 360
    // wide, right is 348; a time 40 wide and the mute mark make 48 + 20 = 68, so the name must end
    // by 280. A new mark needs its share here and its placement below, or it runs into the time.
    qreal marks = time.isEmpty() ? 0 : timeWidth + 8;
    const QFontMetricsF tagMetrics(rowFont(this, 10, QFont::DemiBold));
    const qreal tagWidth = std::ceil(tagMetrics.horizontalAdvance(typeTag()) + 10);
    if (m_chat.isMuted)
        marks += 16 + kGap;
    if (m_pendingRequests)
        marks += 8 + 6;
    if (m_chat.type == ChatItemType::channel)
        marks += tagWidth + kGap;
    const qreal vipWidth = ui_.vipBadge ? ui_.vipBadge->sizeHint().width() : 0;
    if (ui_.vipBadge)
        marks += vipWidth + kGap;
    if (ui_.official)
        marks += 16 + kGap;
    if (ui_.emojiStatus)
        marks += 18 + kGap;
    qreal x = kContentLeft;
    // A group's tag stands before the name, so it moves x forward; a channel's tag follows the
    // name and was counted in marks above.
    if (m_chat.type == ChatItemType::group) {
        g.typeTag = QRectF(x, kNameTop + 3, tagWidth, 16);
        x += tagWidth + kGap;
    }
    // A short name takes only its natural width, so the marks follow directly after it. A long one
    // is cut to the space left, and in a very narrow row the width stops at 0 and does not turn
    // negative.
    const qreal nameWidth = qMax<qreal>(0, qMin<qreal>(ui_.name->sizeHint().width(), right - marks - x));
    g.name = QRectF(x, kNameTop, nameWidth, kLineHeight);
    ui_.name->setGeometry(g.name.toAlignedRect());
    x += nameWidth;
    // Places one child after the last one, centred vertically on the name line, and moves x past
    // it. The calls below set the order on screen: emoji status, official badge, VIP badge.
    const auto placeChild = [&x](QWidget* child, qreal side, QRectF* rect) {
        x += kGap;
        const QSize hint = child ? child->sizeHint() : QSize(int(side), int(side));
        *rect = QRectF(x, kNameTop + (kLineHeight - hint.height()) / 2, hint.width(), hint.height());
        if (child)
            child->setGeometry(rect->toAlignedRect());
        x += hint.width();
    };
    if (ui_.emojiStatus)
        placeChild(ui_.emojiStatus, 18, &g.emojiStatus);
    if (ui_.official)
        placeChild(ui_.official, 16, &g.official);
    if (ui_.vipBadge)
        placeChild(ui_.vipBadge, 18, &g.vipBadge);
    if (m_chat.type == ChatItemType::channel) {
        g.channelTag = QRectF(x + kGap, kNameTop + 3, tagWidth, 16);
        x += kGap + tagWidth;
    }
    if (m_pendingRequests) {
        // The gap is 6 and not kGap because the painted halo reaches 2 pixels beyond the dot,
        // which leaves 4 clear, the same as elsewhere.
        g.pendingDot = QRectF(x + 6, kNameTop + (kLineHeight - 8) / 2, 8, 8);
        x += 6 + 8;
    }
    if (m_chat.isMuted)
        g.muted = QRectF(x + kGap, kNameTop + (kLineHeight - 16) / 2, 16, 16);

    // Preview line marks, from the right.
    qreal markX = right;
    const QFontMetricsF badgeMetrics(rowFont(this, 11.5, QFont::Bold));
    // The marks are placed from the right edge inwards, and markX is the right end of the space
    // still free. The pin or the count comes first and the mention to its left.
    if (showsPinMark()) {
        g.badge = QRectF(markX - 20, kPreviewTop + 1, 20, 20);
        markX -= 20 + kGap;
    } else if (showsUnreadBadge()) {
        // A short count stays a circle of 20 and a longer one grows into a pill: a text 7 wide
        // needs 19 and gets 20, while one 20 wide gets 32.
        const qreal bw = qMax<qreal>(20, std::ceil(badgeMetrics.horizontalAdvance(unreadBadgeText()) + 12));
        g.badge = QRectF(markX - bw, kPreviewTop + 1, bw, 20);
        markX -= bw + kGap;
    }
    if (showsMentionBadge()) {
        const QString mention = pickText(u"@Me"_s, u"@我"_s, u"@我"_s);
        const qreal mw = qMax<qreal>(34, std::ceil(badgeMetrics.horizontalAdvance(mention) + 12));
        g.mention = QRectF(markX - mw, kPreviewTop + 1, mw, 20);
        markX -= mw + kGap;
    }
    // The preview text ends 4 before the free edge. In a row 360 wide with one badge of 20, markX
    // is 348 - 24 = 324 and the text stops at 320; with no marks it stops at 344.
    g.previewRight = markX - 4;
    m_geometry = g;

    if (ui_.thumbnail) {
        qreal tx = kContentLeft;
        // The chip is painted and not a child, so its width is worked out again here with the
        // font, padding and gap that paintPreviewLine uses. Both have to change together, or the
        // thumbnail covers the chip or leaves a hole after it.
        if (m_preview.pendingChip) {
            const QFontMetricsF chipMetrics(rowFont(this, 11, QFont::DemiBold));
            tx += std::ceil(chipMetrics.horizontalAdvance(*m_preview.pendingChip) + 12) + kGap;
        }
        ui_.thumbnail->setGeometry(QRectF(tx, kPreviewTop, kThumbnailSize, kThumbnailSize).toAlignedRect());
    }
}

void ChatListItem::paintEvent(QPaintEvent*) {
    ++m_paints;
    // A repaint for another reason may be the first to meet a changed time text (a new language,
    // a clock that jumped): it is laid out first, never drawn into the old text's box.
    if (m_chat.time() != m_shownTime)
        relayout();
    QPainter painter(this);
    // The row fills its whole background first, since the selection colour is part of it and
    // everything else is drawn on top.
    painter.fillRect(rect(), backgroundColor());
    // The divider starts at the text's left edge and lies inside the row's last pixel line.
    painter.fillRect(QRectF(kContentLeft, height() - 0.5, width() - kContentLeft, 0.5),
                     AppColors::dividerFor(this));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintNameLine(painter);
    paintPreviewLine(painter);
}

// Paints only what has no widget of its own; the name, emoji status and badges are children placed
// by relayout over the same line. The rects are taken as they are, so this must not run on a
// layout older than the texts.
void ChatListItem::paintNameLine(QPainter& painter) {
    const Geometry& g = m_geometry;
    const bool dark = isDark();
    const auto paintTag = [&](const QRectF& box, const QColor& fill, const QColor& text) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, 4, 4);
        painter.setFont(rowFont(this, 10, QFont::DemiBold));
        painter.setPen(text);
        painter.drawText(box, Qt::AlignCenter, typeTag());
    };
    if (m_chat.type == ChatItemType::group)
        paintTag(g.typeTag, QColor(0x34, 0x78, 0xF6), Qt::white);
    if (m_chat.type == ChatItemType::channel) {
        paintTag(g.channelTag, dark ? QColor(0x1E, 0x3A, 0x4C) : QColor(0xE3, 0xEF, 0xFB),
                 dark ? QColor(0x65, 0xAA, 0xDD) : QColor(0x00, 0x88, 0xCC));
    }
    if (m_pendingRequests) {
        painter.setPen(Qt::NoPen);
        // A translucent halo 2 pixels wider on each side goes down first, then the solid dot over
        // it.
        painter.setBrush(QColor(0xFF, 0x3B, 0x30, 60));
        painter.drawEllipse(g.pendingDot.adjusted(-2, -2, 2, 2));
        painter.setBrush(QColor(0xFF, 0x3B, 0x30));
        painter.drawEllipse(g.pendingDot);
    }
    if (m_chat.isMuted)
        chat_list_icons::paint(painter, g.muted, chat_list_icons::Glyph::mutedSpeaker, tertiaryColor());
    // Draws the text that was measured and not a freshly built one, so it fits g.time exactly.
    if (!m_shownTime.isEmpty()) {
        painter.setFont(rowFont(this, 12.5, QFont::Medium));
        painter.setPen(tertiaryColor());
        painter.drawText(g.time, Qt::AlignRight | Qt::AlignVCenter, m_shownTime);
    }
}

void ChatListItem::paintPreviewLine(QPainter& painter) {
    const Geometry& g = m_geometry;
    const qreal top = kPreviewTop;
    const qreal right = g.previewRight;
    // x moves along the line as the parts are drawn, and right is the limit already reduced by the
    // marks. Each part is cut to what is left between them.
    qreal x = kContentLeft;
    const QFont body = rowFont(this, 14);
    if (m_preview.form == ChatListPreview::Form::typing) {
        const QFont italic = rowFont(this, 14, QFont::Normal, true);
        painter.setFont(italic);
        painter.setPen(QColor(0x21, 0x96, 0xF3));
        const QString shown =
            QFontMetricsF(italic).elidedText(m_preview.typingText, Qt::ElideRight, right - x);
        painter.drawText(QRectF(x, top, right - x, kLineHeight), Qt::AlignLeft | Qt::AlignVCenter, shown);
        return;
    }
    if (m_preview.form == ChatListPreview::Form::draft) {
        const QFontMetricsF metrics(body);
        painter.setFont(body);
        painter.setPen(QColor(0xE5, 0x39, 0x35));
        const QString label = metrics.elidedText(m_preview.draftLabel, Qt::ElideRight, right - x);
        painter.drawText(QRectF(x, top, right - x, kLineHeight), Qt::AlignLeft | Qt::AlignVCenter, label);
        // Advances by the label as it was cut, so the draft starts right behind what is visible.
        // If the label takes the whole width, the space for the draft is held at 0.
        x += metrics.horizontalAdvance(label);
        painter.setPen(secondaryColor());
        // Simplifying turns line breaks and runs of spaces into single spaces, so a draft of
        // several lines fits the one line here.
        const QString draft =
            metrics.elidedText(m_preview.draft.simplified(), Qt::ElideRight, qMax<qreal>(0, right - x));
        painter.drawText(QRectF(x, top, qMax<qreal>(0, right - x), kLineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, draft);
    } else {
        if (m_preview.pendingChip) {
            const QFont chipFont = rowFont(this, 11, QFont::DemiBold);
            const qreal cw =
                std::ceil(QFontMetricsF(chipFont).horizontalAdvance(*m_preview.pendingChip) + 12);
            const QRectF chip(x, top + 2, cw, 18);
            painter.setPen(Qt::NoPen);
            painter.setBrush(AppColors::withOpacity(QColor(0xFF, 0x3B, 0x30), isDark() ? 0.18 : 0.10));
            painter.drawRoundedRect(chip, 6, 6);
            painter.setFont(chipFont);
            painter.setPen(QColor(0xFF, 0x3B, 0x30));
            painter.drawText(chip, Qt::AlignCenter, *m_preview.pendingChip);
            x += cw + kGap;
        }
        // The thumbnail is a child that relayout has placed at this very x, so the painter only
        // steps over it. It also replaces the type icon: a photo with a thumbnail shows no photo
        // symbol.
        if (ui_.thumbnail) {
            x += kThumbnailSize + kGap;
        } else if (m_preview.icon != ChatListIcon::none) {
            const QColor color = m_preview.iconIsFailure ? QColor(0xE5, 0x39, 0x35) : secondaryColor();
            chat_list_icons::paint(painter, QRectF(x, top + 3, 16, 16), m_preview.icon, color);
            x += 16 + kGap;
        }
        paintPreviewContent(painter, x, right, top);
    }

    if (showsMentionBadge()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xFF, 0x95, 0x00));
        painter.drawRoundedRect(g.mention, 10, 10);
        painter.setFont(rowFont(this, 11.5, QFont::Bold));
        painter.setPen(Qt::white);
        painter.drawText(g.mention, Qt::AlignCenter, pickText(u"@Me"_s, u"@我"_s, u"@我"_s));
    }
    // Tested in the same order as in relayout, which is what makes g.badge the right size: a
    // circle of 20 for the pin, a box fitted to the text for the count.
    if (showsPinMark()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::withOpacity(tertiaryColor(), 0.12));
        painter.drawEllipse(g.badge);
        chat_list_icons::paint(painter, QRectF(g.badge.center().x() - 6, g.badge.center().y() - 6, 12, 12),
                               chat_list_icons::Glyph::pushPin, tertiaryColor());
    } else if (showsUnreadBadge()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(unreadBadgeColor());
        painter.drawRoundedRect(g.badge, 10, 10);
        painter.setFont(rowFont(this, 11.5, QFont::Bold));
        painter.setPen(Qt::white);
        painter.drawText(g.badge, Qt::AlignCenter, unreadBadgeText());
    }
}

// Draws what follows the chip and the thumbnail or icon. Forms made of plain text are drawn as one
// string cut at the end; the emoji forms are drawn piece by piece, since pictures and text
// alternate.
qreal ChatListItem::paintPreviewContent(QPainter& painter, qreal x, qreal right, qreal top) {
    const QFont body = rowFont(this, 14);
    const QFontMetricsF metrics(body);
    const QColor color = secondaryColor();
    const QRectF line(x, top, qMax<qreal>(0, right - x), kLineHeight);
    painter.setFont(body);
    switch (m_preview.form) {
        case ChatListPreview::Form::firstMessage: {
            const QFont italic = rowFont(this, 14, QFont::Normal, true);
            painter.setFont(italic);
            // Multiplied with the colour's own alpha, so a theme colour that is already
            // translucent gets fainter still: 0.5 becomes 0.3.
            painter.setPen(AppColors::withOpacity(color, color.alphaF() * 0.6));
            painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetricsF(italic).elidedText(m_preview.text, Qt::ElideRight, line.width()));
            return right;
        }
        case ChatListPreview::Form::prefixOnly:
        case ChatListPreview::Form::text: {
            painter.setPen(color);
            // Prefix and text are joined before cutting, so the line has one ellipsis at its end
            // and line breaks become spaces.
            const QString text = QString(m_preview.prefix + m_preview.text).simplified();
            painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                             metrics.elidedText(text, Qt::ElideRight, line.width()));
            return right;
        }
        case ChatListPreview::Form::shortEmoji:
        case ChatListPreview::Form::rich:
            break;
        case ChatListPreview::Form::typing:
        case ChatListPreview::Form::draft:
            return x;
    }
    painter.setPen(color);
    if (!m_preview.prefix.isEmpty()) {
        const QString prefix =
            metrics.elidedText(m_preview.prefix, Qt::ElideRight, qMax<qreal>(0, right - x));
        painter.drawText(QRectF(x, top, qMax<qreal>(0, right - x), kLineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, prefix);
        // The pieces follow directly after the prefix, measured as it was cut.
        x += metrics.horizontalAdvance(prefix);
    }
    const qreal ratio = devicePixelRatioF();
    for (const ChatListPreviewPiece& piece : m_preview.pieces) {
        if (x >= right)
            break;
        if (piece.kind == ChatListPreviewPiece::Kind::emoji) {
            // An emoji is drawn whole or not at all, and the line ends at the first that does not
            // fit: at x 310 with size 20, it would reach 330 and is dropped when right is 320.
            // Text pieces are shortened with an ellipsis instead.
            if (x + piece.size > right)
                break;
            // Asked for in device pixels and then marked with the ratio: size 20 at a ratio of 2
            // asks for 40 × 40, which is drawn 20 wide and stays sharp. The ratio is set on this
            // local image, so other holders of the same frame are not affected.
            QImage frame = InlineAnimations::instance().firstFrame(
                piece.asset, (QSizeF(piece.size, piece.size) * ratio).toSize());
            if (!frame.isNull()) {
                frame.setDevicePixelRatio(ratio);
                painter.drawImage(QPointF(x, top + (kLineHeight - piece.size) / 2), frame);
            } else {
                // With no frame to draw, the emoji's text takes its place in a box of the same
                // size, so the pieces after it do not move.
                painter.drawText(QRectF(x, top, piece.size, kLineHeight), Qt::AlignCenter, piece.text);
            }
            x += piece.size;
            continue;
        }
        const QString shown = metrics.elidedText(piece.text, Qt::ElideRight, right - x);
        painter.drawText(QRectF(x, top, right - x, kLineHeight), Qt::AlignLeft | Qt::AlignVCenter, shown);
        x += metrics.horizontalAdvance(shown);
    }
    return x;
}

void ChatListItem::mouseReleaseEvent(QMouseEvent* event) {
    // A press that is dragged off the row and let go outside counts as cancelled and triggers
    // neither the tap nor the menu.
    if (!rect().contains(event->position().toPoint())) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    if (event->button() == Qt::LeftButton) {
        if (m_onTap)
            m_onTap();
        event->accept();
        return;
    }
    if (event->button() == Qt::RightButton) {
        showContextMenu(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ChatListItem::contextMenuEvent(QContextMenuEvent* event) {
    // A right click opened the menu on its release already; the keyboard asks here.
    if (event->reason() == QContextMenuEvent::Mouse) {
        // The base handler ignores the event, so it passes on to the parent widget.
        QWidget::contextMenuEvent(event);
        return;
    }
    showContextMenu(event->globalPos());
    event->accept();
}

QMenu* ChatListItem::showContextMenu(const QPoint& globalPosition) {
    // Only one menu per row: an earlier one is closed, which also deletes it through the attribute
    // set below.
    if (ui_.menu)
        ui_.menu->close();
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QColor card = AppColors::cardFor(this);
    const QColor text = AppColors::textPrimaryFor(this);
    const QColor red(0xE5, 0x39, 0x35);
    // The delete entry is the menu's default item: a style sheet gives its label the red of its
    // icon (a sheet cannot name one action), and keeps it at the others' weight.
    menu->setStyleSheet(QStringLiteral("QMenu { background: %1; padding: 4px 0; }"
                                       "QMenu::item { min-height: 48px; padding: 0 20px 0 12px; color: %2; }"
                                       "QMenu::item:default { color: %4; font-weight: normal; }"
                                       "QMenu::icon { padding-left: 12px; }"
                                       "QMenu::separator { height: 1px; margin: 7px 0; background: %3; }")
                            .arg(card.name(QColor::HexArgb), text.name(QColor::HexArgb),
                                 AppColors::dividerFor(this).name(QColor::HexArgb),
                                 red.name(QColor::HexArgb)));
    const qreal ratio = devicePixelRatioF();
    const QColor link = AppColors::linkFor(this);
    const QColor grey(0x8E, 0x8E, 0x93);
    const QColor orange(0xFF, 0x95, 0x00);
    using chat_list_icons::Glyph;
    // The action is captured by value because the entry fires long after this function has
    // returned. Using the row as the connection's context drops the connection when the row is
    // destroyed.
    const auto add = [&](Glyph glyph, const QColor& color, const QString& label, SwipeAction action) {
        QAction* entry = menu->addAction(chat_list_icons::icon(glyph, color, 20, ratio), label);
        entry->setData(int(action));
        connect(entry, &QAction::triggered, this, [this, action] {
            if (m_onSwipeAction)
                m_onSwipeAction(action);
        });
        return entry;
    };
    // Label and icon show what the choice will do, but both directions send the same SwipeAction,
    // here and for pin and mute below. Whoever receives it has to tell the direction from the
    // chat's state.
    if (m_chat.unreadCount < 1)
        add(Glyph::markUnread, link, pickText(u"Mark as unread"_s, u"标为未读"_s, u"標為未讀"_s),
            SwipeAction::read);
    else
        add(Glyph::markRead, link, pickText(u"Mark as read"_s, u"标为已读"_s, u"標為已讀"_s),
            SwipeAction::read);
    if (m_chat.isPinned)
        add(Glyph::pushPinOutlined, grey, pickText(u"Unpin"_s, u"取消置顶"_s, u"取消置頂"_s),
            SwipeAction::pin);
    else
        add(Glyph::pushPin, grey, pickText(u"Pin"_s, u"置顶"_s, u"置頂"_s), SwipeAction::pin);
    if (m_chat.isMuted)
        add(Glyph::notificationsOn, orange, pickText(u"Unmute"_s, u"取消静音"_s, u"取消靜音"_s),
            SwipeAction::mute);
    else
        add(Glyph::notificationsOff, orange, pickText(u"Mute"_s, u"静音"_s, u"靜音"_s), SwipeAction::mute);
    menu->addSeparator();
    // Default here serves only the style sheet's red label; the entry sends its action when
    // chosen, like the others.
    menu->setDefaultAction(
        add(Glyph::trash, red, pickText(u"Delete"_s, u"删除"_s, u"刪除"_s), SwipeAction::delete_));
    ui_.menu = menu;
    // A 1 × 1 anchor at the pointer: the menu opens there and reports after it closes.
    menu->popup(globalPosition);
    // popup does not wait for a choice, so the caller gets the menu while it is still open. It
    // deletes itself on closing, so the pointer must not be kept beyond that.
    return menu;
}

}  // namespace zuvaro::app

#include "moc_chat_list_item.cpp"
