// The detail screen's views: the post block with its media, the counts row, the comment rows
// and the input bar with the emoji panel.
#include "app/core/i18n/pick_text.h"
#include "app/core/theme/app_colors.h"
#include "app/core/theme/app_theme.h"
#include "app/features/chat/widgets/panel_emoji_picker.h"
#include "app/features/moments/pages/moment_cards.h"
#include "app/features/moments/pages/moment_detail_page.h"
#include "app/features/moments/pages/moment_video_player.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/views/animated_emoji_text.h"
#include "app/shared/views/clock_animation.h"
#include "app/shared/views/haptics.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"
#include "framework/async.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zuvaro::app {

namespace {

// Used where a stat is active, which of the three counts is just the like item.
const QColor kDetailRed(0xE5, 0x39, 0x35);

Brightness detailBrightness(bool dark) {
    return dark ? Brightness::dark : Brightness::light;
}

// A child that takes its click for itself (avatar, name, pictures).
class DetailTapArea : public QWidget, public PaintedAccessible {
public:
    DetailTapArea(std::function<void()> onTap, QWidget* parent) : QWidget(parent), m_onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }
    // A button doing what its tap does, named by its owner (the author's name) or, for a
    // picture, by what it shows.
    PaintedAccessibleFace accessibleFace() const override {
        return {QAccessible::Button, shownName(), {}, bool(m_onTap)};
    }
    // Assistive tools come in here instead of through the mouse handlers, so the callback is
    // tested again: calling an empty std::function throws.
    void accessiblePress() override {
        if (m_onTap) {
            m_onTap();
        }
    }
    virtual QString shownName() const { return {}; }

protected:
    // A plain QWidget ignores a press, which would then travel on to the parent. Accepting it
    // keeps the tap here and makes this widget the one that gets the matching release.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        // The tap fires on release, with the left button and still inside the area, so a press
        // that is dragged off before letting go is cancelled. Releases of other buttons are
        // swallowed without effect.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
            m_onTap();
        }
    }

private:
    std::function<void()> m_onTap;
};

// The detail's picture looks: a spinner on light or dark grey while loading, a broken-picture
// mark on error, a fade of 200 ms, rounded corners.
CachedImageOptions detailPictureOptions(bool dark, QSize decode, qreal errorIcon) {
    CachedImageOptions options;
    options.fit = BoxFit::cover;
    options.fadeInDuration = 200ms;
    options.decodeSize = decode;
    options.borderRadius = 8;
    const QColor shade = dark ? QColor(0x42, 0x42, 0x42) : QColor(0xEE, 0xEE, 0xEE);
    // The painters run long after this function has returned, so they capture the shade and the
    // icon size by value.
    options.placeholder = [shade](QPainter& painter, const QRectF& box, const QWidget*) {
        // The painter belongs to the caller, so the pen and the antialiasing hint set here are put
        // back before returning.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(box, shade);
        painter.setPen(QPen(QColor(0x9E, 0x9E, 0x9E), 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, from three o'clock, with negative spans
        // clockwise. This one starts at the top and runs 270 degrees to nine o'clock, leaving the
        // upper left quarter open.
        painter.drawArc(QRectF(box.center().x() - 10, box.center().y() - 10, 20, 20), 90 * 16, -270 * 16);
        painter.restore();
    };
    options.error = [shade, errorIcon](QPainter& painter, const QRectF& box, const QWidget*) {
        painter.fillRect(box, shade);
        paintMomentIcon(
            painter,
            QRectF(box.center().x() - errorIcon / 2, box.center().y() - errorIcon / 2, errorIcon, errorIcon),
            MomentIcon::brokenImage, QColor(0x9E, 0x9E, 0x9E));
    };
    return options;
}

// One picture across the width at its own height, once its size is known.
class DetailSinglePicture : public DetailTapArea {
public:
    QString shownName() const override { return pickText(u"Photo"_s, u"图片"_s, u"圖片"_s); }
    DetailSinglePicture(const QString& url, bool dark, std::function<void()> onTap, QWidget* parent)
        : DetailTapArea(std::move(onTap), parent)
        , m_image(new CachedNetworkImage(url, detailPictureOptions(dark, QSize(720, 1440), 64), this)) {
        m_image->setObjectName(u"moment_detail_single"_s);
        // The image covers the whole area, so it has to let the mouse through; otherwise the press
        // would land on it and not on the tap area that opens the preview.
        m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Makes layouts ask heightForWidth for the height instead of relying on the size hint
        // alone.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        // The height changes once the picture is there. Without this notice the layout would go on
        // using the height it got while loading.
        QObject::connect(m_image, &CachedNetworkImage::loaded, this, [this] { updateGeometry(); });
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const QSize picture = m_image->pixmap().size();
        // Until the picture has loaded, and also when loading fails, the area is 200 high. The
        // empty test also keeps a zero width out of the division below.
        if (m_image->status() != CachedNetworkImage::Status::loaded || picture.isEmpty()) {
            return 200;
        }
        // Keeps the picture's proportions: a pixmap of 720 by 1440 shown 360 wide becomes 720
        // high. The lower bound matters for extremely flat pictures, as 1000 by 1 at a width of
        // 320 would round to 0.
        return qMax(1, qRound(width * qreal(picture.height()) / picture.width()));
    }
    // 320 is just a nominal width for the hint; the real height comes from heightForWidth with the
    // width the layout gives.
    QSize sizeHint() const override { return {320, heightForWidth(320)}; }

protected:
    // No layout manages the image, so it has to be stretched to the area by hand on each resize.
    void resizeEvent(QResizeEvent*) override { m_image->setGeometry(rect()); }

private:
    CachedNetworkImage* m_image;
};

// The comments title's badge.
void styleDetailBadge(QLabel* badge, bool dark) {
    // The radius of 9 is half the fixed height of 18, which gives round ends. The background is
    // written as HexArgb because the plain colour name drops the alpha, and the 12 percent tint
    // would turn solid.
    badge->setStyleSheet(
        u"color: %1; background: %2; border-radius: 9px; padding: 0 7px; font-size: 12px;"_s.arg(
            AppColors::primaryFor(detailBrightness(dark)).name(),
            AppColors::primaryWithOpacity(detailBrightness(dark), 0.12).name(QColor::HexArgb)));
    badge->setFixedHeight(18);
}

// A stat of the counts row: the icon and the count or its label.
class DetailStatItem : public QAbstractButton, public PaintedAccessible {
public:
    // Named by what it counts, the count read after it.
    PaintedAccessibleFace accessibleFace() const override {
        PaintedAccessibleFace face;
        face.role = QAccessible::Button;
        switch (m_icon) {
            case MomentIcon::comment:
                face.name = pickText(u"Comments"_s, u"评论"_s, u"評論"_s);
                break;
            case MomentIcon::share:
                face.name = pickText(u"Share"_s, u"分享"_s, u"分享"_s);
                break;
            // Both the outlined and the filled heart end up here, so the name stays the same while
            // the checked state tells whether the post is liked.
            default:
                face.name = pickText(u"Like"_s, u"点赞"_s, u"按讚"_s);
                face.checked = m_active;
                break;
        }
        face.description = m_text;
        // The comment item ignores the mouse, so it is reported as not pressable, and so is the
        // like item while it is disabled.
        face.pressable = isEnabled() && !testAttribute(Qt::WA_TransparentForMouseEvents);
        return face;
    }
    // click() does nothing on a disabled button, so setLikeEnabled(false) holds back this path as
    // well as the mouse.
    void accessiblePress() override { click(); }

    DetailStatItem(MomentIcon icon, QWidget* parent) : QAbstractButton(parent), m_icon(icon) {
        // Clicking a stat does not give it the keyboard focus.
        setFocusPolicy(Qt::NoFocus);
        setFixedHeight(36);
    }
    void set(MomentIcon icon, const QString& text, bool active) {
        m_icon = icon;
        m_text = text;
        m_active = active;
        // The minimum follows the new text, so a count that grows by a digit still fits. The
        // fields alone do not repaint anything, hence the update after it.
        setMinimumWidth(sizeHint().width());
        update();
    }
    const QString& label() const { return m_text; }
    QSize sizeHint() const override {
        QFont font;
        font.setPixelSize(14);
        // Icon 22, gap 6, the text, and 8 of slack. paintEvent takes the slack off again and draws
        // with the same 14 pixel font, so the two must be changed together.
        return {22 + 6 + QFontMetrics(font).horizontalAdvance(m_text) + 8, 36};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = m_active ? kDetailRed : AppColors::textSecondaryFor(this);
        const qreal content = sizeHint().width() - 8;
        // Centres icon and text as one group. With a text 30 wide the content is 58, so in an item
        // 100 wide the icon starts at 21 and the text at 49, which is 28 further on for icon plus
        // gap.
        const qreal x = (width() - content) / 2.0;
        paintMomentIcon(painter, QRectF(x, (height() - 22) / 2.0, 22, 22), m_icon, color);
        QFont font;
        font.setPixelSize(14);
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(QRectF(x + 28, 0, width() - x - 28, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         m_text);
    }

private:
    MomentIcon m_icon;
    QString m_text;
    bool m_active = false;
};

// `_buildStatItem`: the count when above 0, else the label; red while active.
void _buildStatItem(DetailStatItem* item, MomentIcon icon, qint64 count, const QString& label,
                    bool isActive = false) {
    item->set(icon, count > 0 ? QString::number(count) : label, isActive);
}

}  // namespace

// ---- Comment row ------------------------------------------------------------------------------

CommentTile::CommentTile(const Comment& comment, bool isDark, std::function<void(const QString&)> onAuthorTap,
                         QWidget* parent)
    : QWidget(parent), m_comment(comment) {
    setObjectName(u"comment_tile"_s);
    const Brightness b = detailBrightness(isDark);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(10);
    // The parameter is a reference that may be gone by the time of a tap, so both lambdas below
    // take their own copy of the id.
    const QString userId = comment.user_id;
    // onAuthorTap is called without a test, so callers must pass a set function: the check in
    // DetailTapArea sees this wrapping lambda, which is never empty.
    auto* avatarArea = new DetailTapArea([onAuthorTap, userId] { onAuthorTap(userId); }, this);
    avatarArea->setObjectName(u"comment_avatar"_s);
    avatarArea->setAccessibleName(comment.user_name);
    avatarArea->setFixedSize(36, 36);
    auto* avatar = new AvatarWidget(comment.user_name, comment.user_avatar, comment.user_id, 36, std::nullopt,
                                    true, avatarArea);
    // The avatar fills the tap area and would otherwise be the widget under the mouse.
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(avatarArea, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    auto* name = new DetailTapArea([onAuthorTap, userId] { onAuthorTap(userId); }, this);
    name->setObjectName(u"comment_author"_s);
    name->setAccessibleName(comment.user_name);
    auto* nameLayout = new QHBoxLayout(name);
    nameLayout->setContentsMargins(0, 0, 0, 0);
    auto* nameLabel = new QLabel(comment.user_name, name);
    nameLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    styleMomentLabel(nameLabel, 14, 600, AppColors::textPrimaryFor(b));
    nameLayout->addWidget(nameLabel);
    top->addWidget(name);
    auto* time = new QLabel(comment.timeAgo(), this);
    time->setObjectName(u"comment_time"_s);
    styleMomentLabel(time, 12, 400, AppColors::textTertiaryFor(b));
    top->addWidget(time);
    top->addStretch(1);
    column->addLayout(top);
    TextStyle style;
    style.size = 15;
    style.height = 1.4;
    style.color = AppColors::textPrimaryFor(b);
    auto* text = new AnimatedEmojiText(comment.content, style, 20, std::nullopt, std::nullopt, this);
    text->setObjectName(u"comment_text"_s);
    column->addWidget(text);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(16);
    auto* heart = new MomentIconButton(MomentIcon::heart, 24, 16, this);
    heart->setObjectName(u"comment_heart"_s);
    // Named by whose comment it likes, as every comment has one.
    setAccessibleNameTexts(heart, u"Like %1's comment"_s.arg(comment.user_name),
                           u"赞 %1 的评论"_s.arg(comment.user_name),
                           u"讚 %1 的評論"_s.arg(comment.user_name));
    heart->setColors(AppColors::textTertiaryFor(b));
    QObject::connect(heart, &QAbstractButton::clicked, heart, [] { Haptics::selectionClick(); });
    actions->addWidget(heart);
    // With no likes there is no label at all, so the heart is followed directly by the reply text.
    if (comment.like_count > 0) {
        auto* likes = new QLabel(QString::number(comment.like_count), this);
        likes->setObjectName(u"comment_likes"_s);
        styleMomentLabel(likes, 12, 400, AppColors::textTertiaryFor(b));
        actions->addWidget(likes);
    }
    auto* reply = new QLabel(pickText(u"Reply"_s, u"回复"_s, u"回覆"_s), this);
    reply->setObjectName(u"comment_reply"_s);
    styleMomentLabel(reply, 12, 500, AppColors::textTertiaryFor(b));
    actions->addWidget(reply);
    actions->addStretch(1);
    column->addLayout(actions);
    row->addLayout(column, 1);
    m_heart = heart;
    m_reply = reply;
}

void CommentTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QPen(AppColors::dividerFor(this), 0.5));
    // The line starts under the text column and not under the avatar: 16 of margin, 36 of avatar
    // and 10 of spacing make 62. A change to any of these in the constructor has to be repeated
    // here.
    painter.drawLine(QPointF(62, height() - 0.5), QPointF(width(), height() - 0.5));
}

// ---- Counts row -------------------------------------------------------------------------------

MomentDetailCounts::MomentDetailCounts(std::function<Shown()> source, std::function<void()> onLike,
                                       std::function<void()> onShare, QWidget* parent)
    : QWidget(parent), m_source(std::move(source)) {
    // All three functions must be set: the source is already called at the end of this
    // constructor, and the two callbacks are called on click without a test.
    setObjectName(u"moment_detail_counts"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 4, 16, 4);
    auto* like = new DetailStatItem(MomentIcon::heart, this);
    like->setObjectName(u"moment_detail_likes"_s);
    like->setCursor(Qt::PointingHandCursor);
    connect(like, &QAbstractButton::clicked, this, [onLike = std::move(onLike)] { onLike(); });
    auto* comment = new DetailStatItem(MomentIcon::comment, this);
    comment->setObjectName(u"moment_detail_comments"_s);
    // The comment count is only for reading. Clicks pass through it to the row, which has no
    // handler of its own for them.
    comment->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* share = new DetailStatItem(MomentIcon::share, this);
    share->setObjectName(u"moment_detail_shares"_s);
    share->setCursor(Qt::PointingHandCursor);
    connect(share, &QAbstractButton::clicked, this, [onShare = std::move(onShare)] { onShare(); });
    // Equal stretch gives each stat a third of the row, so the icons do not shift much when one
    // count gets longer.
    row->addWidget(like, 1);
    row->addWidget(comment, 1);
    row->addWidget(share, 1);
    m_like = like;
    m_comment = comment;
    m_share = share;
    // Must come last, because it writes into the three item pointers assigned just above.
    refresh();
}

void MomentDetailCounts::refresh() {
    // The row pulls a fresh snapshot and keeps it. likeActive() and the text getters answer from
    // the last refresh, so a change in the source shows only after this has run again.
    m_shown = m_source();
    // The header holds the items as base class pointers because DetailStatItem is private to this
    // file. The casts hold since the constructor creates all three as that type.
    _buildStatItem(static_cast<DetailStatItem*>(m_like),
                   m_shown.liked ? MomentIcon::heartFilled : MomentIcon::heart, m_shown.likes,
                   pickText(u"Likes"_s, u"赞"_s, u"讚"_s), m_shown.liked);
    _buildStatItem(static_cast<DetailStatItem*>(m_comment), MomentIcon::comment, m_shown.comments,
                   pickText(u"Comments"_s, u"评论"_s, u"評論"_s));
    _buildStatItem(static_cast<DetailStatItem*>(m_share), MomentIcon::share, m_shown.shares,
                   pickText(u"Shares"_s, u"分享"_s, u"分享"_s));
}

void MomentDetailCounts::setLikeEnabled(bool enabled) {
    // Qt drops clicks on a disabled button, so the like callback cannot start again until this is
    // switched back on.
    m_like->setEnabled(enabled);
}

QString MomentDetailCounts::likeText() const {
    // The text as displayed, not a number: with no likes this is the translated label.
    return static_cast<const DetailStatItem*>(m_like)->label();
}

QString MomentDetailCounts::commentText() const {
    return static_cast<const DetailStatItem*>(m_comment)->label();
}

QString MomentDetailCounts::shareText() const {
    return static_cast<const DetailStatItem*>(m_share)->label();
}

// ---- The page's blocks ------------------------------------------------------------------------

QWidget* MomentDetailPage::buildMomentBlock() {
    // Builds the block without a parent, so the caller has to place it in a layout. On the way it
    // sets m_avatar, m_nameBlock, m_more and, for posts with media, m_media. The label colours are
    // read once here and stay until the block is built anew.
    const Brightness b = detailBrightness(isDark());
    auto* block = new QWidget;
    block->setObjectName(u"moment_detail_block"_s);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(16, 16, 16, 8);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    // Reads the author's id from m_moment at the time of the tap, so it follows the page's current
    // post and keeps no copy.
    auto* avatarArea = new DetailTapArea([this] { _openUserProfile(m_moment.user_id); }, block);
    avatarArea->setAccessibleName(m_moment.user_name);
    avatarArea->setObjectName(u"moment_detail_avatar"_s);
    avatarArea->setFixedSize(48, 48);
    m_avatar = new AvatarWidget(m_moment.user_name, m_moment.user_avatar, m_moment.user_id, 48, std::nullopt,
                                true, avatarArea);
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    header->addWidget(avatarArea);
    auto* nameArea = new DetailTapArea([this] { _openUserProfile(m_moment.user_id); }, block);
    nameArea->setAccessibleName(m_moment.user_name);
    nameArea->setObjectName(u"moment_detail_name"_s);
    auto* nameColumn = new QVBoxLayout(nameArea);
    nameColumn->setContentsMargins(0, 0, 0, 0);
    nameColumn->setSpacing(2);
    auto* name = new QLabel(m_moment.user_name, nameArea);
    // Both labels let the mouse through, so that name and time act as one tap area leading to the
    // profile.
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    styleMomentLabel(name, 16, 600, AppColors::textPrimaryFor(b));
    nameColumn->addWidget(name);
    auto* time = new QLabel(m_moment.timeAgo(), nameArea);
    time->setObjectName(u"moment_detail_time"_s);
    time->setAttribute(Qt::WA_TransparentForMouseEvents);
    styleMomentLabel(time, 12, 400, AppColors::textTertiaryFor(b));
    nameColumn->addWidget(time);
    m_nameBlock = nameArea;
    header->addWidget(nameArea, 1);
    auto* more = new MomentIconButton(MomentIcon::moreHorizontal, 36, 22, block);
    more->setObjectName(u"moment_detail_more"_s);
    setAccessibleNameTexts(more, u"More"_s, u"更多"_s, u"更多"_s);
    more->setColors(AppColors::textSecondaryFor(b));
    // The menu opens on the press, where the press was (the page's filter takes it).
    more->installEventFilter(this);
    m_more = more;
    header->addWidget(more, 0, Qt::AlignTop);
    column->addLayout(header);
    // Text, media and topics are added only when there is something to show, since an empty widget
    // would still cost the column's spacing of 12.
    if (!m_moment.content.isEmpty()) {
        TextStyle style;
        style.size = 16;
        style.height = 1.6;
        style.color = AppColors::textPrimaryFor(b);
        auto* text = new AnimatedEmojiText(m_moment.content, style, 22, std::nullopt, std::nullopt, block);
        text->setObjectName(u"moment_detail_text"_s);
        column->addWidget(text);
    }
    // _buildMediaGrid relies on this test: it takes the first address of the list without
    // checking. For a post without media m_media stays null, so users of media() must allow for
    // that.
    if (!m_moment.media_urls.isEmpty()) {
        m_media = _buildMediaGrid();
        column->addWidget(m_media);
    }
    if (!m_moment.topics.isEmpty()) {
        column->addWidget(new MomentTopicChips(m_moment.topics, 13, block));
    }
    return block;
}

QWidget* MomentDetailPage::_buildMediaGrid() {
    const QStringList& urls = m_moment.media_urls;
    const bool dark = isDark();
    // The type is tested before the number of addresses, because a video post with a single
    // address would otherwise be shown as a picture. Only the first address is played.
    if (m_moment.content_type == MomentContentType::video) {
        auto* player = new VideoPlayerWidget(urls.constFirst(), m_moment.video_thumbnail);
        player->setObjectName(u"moment_detail_video"_s);
        return player;
    }
    if (urls.size() == 1) {
        // Has no parent yet, like the other two results; adding it to the block's layout gives it
        // one.
        return new DetailSinglePicture(
            urls.constFirst(), dark, [this] { _openImagePreview(0); }, nullptr);
    }
    auto* grid = new QWidget;
    grid->setObjectName(u"moment_detail_grid"_s);
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    for (int i = 0; i < urls.size(); ++i) {
        auto* box = new MomentAspectBox(1.0, grid);
        // The index is captured by value, so each cell opens the preview at its own picture and
        // not at the loop's last value.
        auto* cell = new DetailTapArea([this, i] { _openImagePreview(i); }, nullptr);
        setAccessibleNameTexts(cell, u"Photo"_s, u"图片"_s, u"圖片"_s);
        auto* image =
            new CachedNetworkImage(urls.at(i), detailPictureOptions(dark, QSize(300, 300), 28), cell);
        image->setObjectName(u"moment_detail_cell"_s);
        image->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->setChild(cell);
        // Fills rows of three from the left: the fifth picture, i = 4, goes to row 1, column 1.
        layout->addWidget(box, i / 3, i % 3);
    }
    for (int c = 0; c < 3; ++c) {
        // All three columns get a stretch, even those without a picture. A post with two pictures
        // thus shows them at a third of the width each, as in a full row.
        layout->setColumnStretch(c, 1);
    }
    return grid;
}

QWidget* MomentDetailPage::buildInputBar() {
    const Brightness b = detailBrightness(isDark());
    auto* holder = new QWidget;
    holder->setObjectName(u"moment_detail_input_area"_s);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(holder);
    bar->setObjectName(u"moment_detail_input_bar"_s);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    m_panelButton = new MomentIconButton(MomentIcon::emojiFace, 38, 22, bar);
    m_panelButton->setObjectName(u"moment_detail_panel_button"_s);
    setAccessibleNameTexts(m_panelButton, u"Emoji"_s, u"表情"_s, u"表情"_s);
    connect(m_panelButton, &QAbstractButton::clicked, this, [this] {
        Haptics::selectionClick();
        // The input gives up the focus only when the panel is about to open. The flag still holds
        // the old state at this point, and its opposite is what setPanelOpen receives.
        if (!_showEmojiPanel) {
            m_input->clearFocus();
        }
        setPanelOpen(!_showEmojiPanel);
    });
    row->addWidget(m_panelButton);
    m_input = new QLineEdit(bar);
    m_input->setObjectName(u"moment_detail_input"_s);
    m_input->setPlaceholderText(pickText(u"Write a comment..."_s, u"写评论..."_s, u"寫評論..."_s));
    m_input->setAccessibleName(m_input->placeholderText());
    m_input->setFixedHeight(38);
    m_input->setStyleSheet(
        u"QLineEdit { background: %1; color: %2; border: none; border-radius: 19px; "
        "padding: 0 14px; font-size: 15px; }"_s.arg(AppColors::inputBackgroundFor(b).name(),
                                                    AppColors::textPrimaryFor(b).name()));
    m_input->installEventFilter(this);
    // textEdited is sent for the user's own edits and not for setText, so text set by the program
    // does not mark the selection as usable.
    connect(m_input, &QLineEdit::textEdited, this, [this] { m_selectionValid = true; });
    connect(m_input, &QLineEdit::cursorPositionChanged, this, [this] {
        // The cursor also moves when the program changes the text. Without the focus test such a
        // move would count as a place the user had chosen, and the panel could replace text there.
        if (m_input->hasFocus()) {
            m_selectionValid = true;
        }
    });
    connect(m_input, &QLineEdit::textChanged, this, [this] { refreshSendButton(); });
    row->addWidget(m_input, 1);
    m_send = new MomentIconButton(MomentIcon::send, 44, 20, bar);
    m_send->setObjectName(u"moment_detail_send"_s);
    setAccessibleNameTexts(m_send, u"Send"_s, u"发送"_s, u"發送"_s);
    // A click handler cannot wait for a coroutine, so the send is started and left to finish by
    // itself.
    connect(m_send, &QAbstractButton::clicked, this, [this] { fireAndForget(_sendComment()); });
    m_sendSpinner = new MomentSpinner(18, Qt::white, m_send);
    // Centres the spinner by hand, as no layout holds it: a button of 44 less a spinner of 18
    // leaves 13 on either side. If one of the sizes changes, this has to change too.
    m_sendSpinner->move(13, 13);
    m_sendSpinner->hide();
    row->addWidget(m_send);
    column->addWidget(bar);
    m_panelBox = new QWidget(holder);
    m_panelBox->setObjectName(u"moment_detail_panel_box"_s);
    // The panel starts closed as a box of no height. The picker inside keeps its full height and
    // is held to the top, so the growing box uncovers it instead of squeezing it.
    m_panelBox->setFixedHeight(0);
    auto* panelLayout = new QVBoxLayout(m_panelBox);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    m_panel = new PanelEmojiPicker(
        m_container, [this](const PickerChoice& choice) { handlePanelChoice(choice); }, kPanelHeight,
        m_panelBox);
    m_panel->setFixedHeight(kPanelHeight);
    panelLayout->addWidget(m_panel, 0, Qt::AlignTop);
    column->addWidget(m_panelBox);
    m_panelHeight = new ClockAnimation(250ms, QEasingCurve::OutCubic, this);
    // The animation delivers a fraction of the full height: at 0.5 the box is 130 high.
    connect(m_panelHeight, &ClockAnimation::valueChanged, this,
            [this](qreal v) { m_panelBox->setFixedHeight(qRound(v * kPanelHeight)); });
    m_sendLook = new ClockAnimation(200ms, QEasingCurve::Linear, this);
    // Set before the connection is made, so this start value triggers no refresh; the direct call
    // below paints the first look.
    m_sendLook->setValue(0);
    connect(m_sendLook, &ClockAnimation::valueChanged, this, [this] { refreshSendButton(); });
    // Needs m_send and m_panelButton, which refreshSendButton uses without a test, so it can run
    // only after both have been created.
    refreshSendButton();
    return holder;
}

void MomentDetailPage::refreshSendButton() {
    const QColor primary = AppColors::primaryFor(detailBrightness(isDark()));
    // 0 idle, 1 sending: the look moves between them over 200 ms.
    const qreal busy = m_sendLook ? m_sendLook->value() : 0;
    QColor background = primary;
    // The button fades to half strength while sending: opaque when idle, 0.75 halfway through the
    // change, 0.5 at the end.
    background.setAlphaF(1.0 - 0.5 * busy);
    m_send->setIcon(MomentIcon::send);
    // The arrow vanishes at once by turning transparent, making room for the spinner in the same
    // spot, while the background takes its 200 ms. Icon and spinner follow _isSending, not the
    // animation.
    m_send->setColors(_isSending ? QColor(Qt::transparent) : QColor(Qt::white), background);
    if (m_sendSpinner) {
        m_sendSpinner->setVisible(_isSending);
    }
    // The panel button is restyled here too, so code that changes _showEmojiPanel must call this
    // method for the icon to switch between keyboard and face.
    const bool open = _showEmojiPanel;
    m_panelButton->setIcon(open ? MomentIcon::keyboard : MomentIcon::emojiFace);
    m_panelButton->setColors(
        open ? primary : AppColors::textSecondaryFor(detailBrightness(isDark())),
        open ? AppColors::primaryWithOpacity(detailBrightness(isDark()), 0.12) : QColor(Qt::transparent));
}

void MomentDetailPage::rebuildComments() {
    // takeAt hands over the layout item but leaves its widget alive, so both have to be disposed
    // of. The widget goes through deleteLater because a rebuild may be running inside one of its
    // own event handlers; until the event loop gets to it, it still exists as a child.
    while (QLayoutItem* item = m_commentList->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->deleteLater();
        }
        delete item;
    }
    // Counts the comments held by the page, not the post's total from the counts row. It is set
    // before the early returns, so it reads 0 during the first load.
    m_badge->setText(QString::number(_comments.size()));
    const Brightness b = detailBrightness(isDark());
    // Loading comes first: the list starts out empty, and testing for that earlier would claim
    // there are no comments before the answer is in. It also means that comments already held give
    // way to the spinner during a load.
    if (_isLoading) {
        auto* loading = new QWidget;
        loading->setObjectName(u"moment_detail_comments_loading"_s);
        loading->setFixedHeight(80);
        auto* center = new QVBoxLayout(loading);
        center->addWidget(new MomentSpinner(28, AppColors::primaryFor(b), loading), 0, Qt::AlignCenter);
        m_commentList->addWidget(loading);
        return;
    }
    if (_comments.isEmpty()) {
        auto* empty = new QWidget;
        empty->setObjectName(u"moment_detail_no_comments"_s);
        auto* column = new QVBoxLayout(empty);
        column->setContentsMargins(16, 32, 16, 32);
        column->setSpacing(6);
        auto* icon = new MomentIconButton(MomentIcon::comment, 48, 40, empty);
        // The icon button serves only as a picture here, so it must not react to the mouse.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        icon->setColors(AppColors::textTertiaryFor(b));
        column->addWidget(icon, 0, Qt::AlignHCenter);
        auto* first = new QLabel(pickText(u"No comments yet"_s, u"暂无评论"_s, u"暫無評論"_s), empty);
        first->setObjectName(u"moment_detail_no_comments_title"_s);
        first->setAlignment(Qt::AlignCenter);
        styleMomentLabel(first, 14, 500, AppColors::textSecondaryFor(b));
        column->addWidget(first);
        auto* second =
            new QLabel(pickText(u"Be the first to comment"_s, u"快来抢沙发~"_s, u"快來搶沙發~"_s), empty);
        second->setAlignment(Qt::AlignCenter);
        styleMomentLabel(second, 12, 400, AppColors::textTertiaryFor(b));
        column->addWidget(second);
        m_commentList->addWidget(empty);
        return;
    }
    // Rows appear in the order of _comments. Each tile keeps its own copy of the comment, so
    // changing the list later neither harms nor updates the tiles; that takes another rebuild.
    for (const Comment& comment : _comments) {
        m_commentList->addWidget(
            new CommentTile(comment, isDark(), [this](const QString& userId) { _openUserProfile(userId); }));
    }
}

// styleDetailBadge has internal linkage, so this wrapper is how code outside this file gets the
// same badge look.
void styleMomentDetailBadge(QLabel* badge, bool dark) {
    styleDetailBadge(badge, dark);
}

}  // namespace zuvaro::app
