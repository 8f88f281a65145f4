// The list card of search results and the tap area the moments screens share.
#include "app/core/i18n/pick_text.h"
#include "app/core/router/app_router.h"
#include "app/core/theme/app_colors.h"
#include "app/core/theme/app_theme.h"
#include "app/features/moments/pages/moment_cards.h"
#include "app/features/moments/pages/moment_detail_page.h"
#include "app/features/moments/pages/moment_media_viewers.h"
#include "app/features/moments/pages/moment_shared.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/views/animated_emoji_text.h"
#include "app/shared/views/haptics.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zuvaro::app {

namespace {

// The loading and the error painter both fill with this shade, so a cell keeps its background when
// it goes from one to the other.
QColor listCardPlaceholderShade(bool dark) {
    return dark ? QColor(0x2C, 0x2C, 0x2E) : QColor(0xF0, 0xF0, 0xF0);
}

// A picture with the list card's looks: a spinner while it loads, a broken-picture mark on
// error, a fade of 150 ms.
CachedImageOptions listCardPictureOptions(bool dark, QSize decode, qreal radius) {
    CachedImageOptions options;
    options.fit = BoxFit::cover;
    options.fadeInDuration = 150ms;
    // The decode size comes from the caller as a fixed figure, not from the widget: 440 by 440 for
    // a lone picture or a video cover, 300 by 300 for a grid cell.
    options.decodeSize = decode;
    options.borderRadius = radius;
    const QColor shade = listCardPlaceholderShade(dark);
    // The painters run long after this function has returned, so they capture the shade and the
    // theme flag by value.
    options.placeholder = [shade, dark](QPainter& painter, const QRectF& box, const QWidget*) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(box, shade);
        painter.setPen(
            QPen(dark ? QColor(0x8E, 0x8E, 0x93) : QColor(0xBD, 0xBD, 0xBD), 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree. The arc starts at twelve o'clock (90 *
        // 16) and runs clockwise for 270 degrees, which leaves the upper left quarter of the ring
        // open.
        painter.drawArc(QRectF(box.center().x() - 10, box.center().y() - 10, 20, 20), 90 * 16, -270 * 16);
        painter.restore();
    };
    options.error = [shade](QPainter& painter, const QRectF& box, const QWidget*) {
        painter.fillRect(box, shade);
        paintMomentIcon(painter, QRectF(box.center().x() - 16, box.center().y() - 16, 32, 32),
                        MomentIcon::brokenImage, QColor(0x9E, 0x9E, 0x9E));
    };
    return options;
}

// A child that takes the click for itself.
class ListCardTapArea : public QWidget, public PaintedAccessible {
public:
    ListCardTapArea(std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), m_onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }
    // A button doing what its tap does; named by its owner (the author's name) or, for a
    // picture, by what it shows.
    PaintedAccessibleFace accessibleFace() const override {
        // The last field is true just when there is a callback, the same test that accessiblePress
        // and mouseReleaseEvent make before they call it.
        return {QAccessible::Button, shownName(), shownExtra(), bool(m_onTap)};
    }
    void accessiblePress() override {
        if (m_onTap) {
            m_onTap();
        }
    }
    // Empty by default: the avatar and name areas get their name through setAccessibleName in the
    // card's constructor, while ListCardPicture overrides both.
    virtual QString shownName() const { return {}; }
    virtual QString shownExtra() const { return {}; }

protected:
    // Accepting the press makes this widget the one that gets the release, and keeps the press
    // from passing up to MomentCard, which would open the detail page instead.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        // The tap counts on release and only inside the area, so sliding off cancels it: on the 42
        // by 42 avatar, a release at (50, 10) does nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
            m_onTap();
        }
    }

private:
    std::function<void()> m_onTap;
};

// A picture filling a tap area, with an optional veil ("+3") or play symbol over it.
class ListCardPicture : public ListCardTapArea {
public:
    ListCardPicture(CachedNetworkImage* image, std::function<void()> onTap, QWidget* parent)
        : ListCardTapArea(std::move(onTap), parent), m_image(image) {
        // Callers create the image without a parent, so the picture becomes its owner here. The
        // image then lets the mouse through, or it would stand between the finger and this tap
        // area.
        image->setParent(this);
        image->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Call this and setPlay before the picture is first shown. The overlay that draws them is made
    // in showEvent, and only if one of them is set by then.
    void setVeil(const QString& veil) { m_veil = veil; }
    void setPlay(bool play) { m_play = play; }

protected:
    // There is no layout in here, so the image and the overlay are both stretched over the whole
    // area by hand. The overlay may not exist yet at the first resize.
    void resizeEvent(QResizeEvent*) override {
        m_image->setGeometry(rect());
        if (m_overlay) {
            m_overlay->setGeometry(rect());
        }
    }
    QString shownName() const override { return pickText(u"Photo"_s, u"图片"_s, u"圖片"_s); }
    QString shownExtra() const override {
        // The play symbol takes precedence over the veil: a picture with both would be announced
        // as a video.
        return m_play ? pickText(u"Video"_s, u"视频"_s, u"影片"_s) : m_veil;
    }
    void showEvent(QShowEvent* event) override {
        // Show events can come many times, so the overlay is made once and kept. Being created
        // after the image, it is stacked above it; it needs its own show() because a child added
        // once its parent is being shown does not appear by itself.
        if (!m_overlay && (!m_veil.isEmpty() || m_play)) {
            m_overlay = new Overlay(this);
            m_overlay->setGeometry(rect());
            m_overlay->show();
        }
        ListCardTapArea::showEvent(event);
    }

private:
    // A widget of its own because the image is a child that covers the picture: anything the
    // picture painted itself would end up underneath. It reads the veil and the play flag from its
    // owner at each paint, and the owner is also its parent, so the pointer stays good.
    class Overlay : public QWidget {
    public:
        explicit Overlay(ListCardPicture* owner) : QWidget(owner), m_owner(owner) {
            setAttribute(Qt::WA_TransparentForMouseEvents);
        }

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            if (!m_owner->m_veil.isEmpty()) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor(0, 0, 0, 0x8A));
                // The corner radius of 8 matches the one _buildMedia gives each picture, so the
                // veil does not stick out at the corners.
                painter.drawRoundedRect(QRectF(rect()), 8, 8);
                QFont font;
                font.setPixelSize(20);
                font.setBold(true);
                painter.setFont(font);
                painter.setPen(Qt::white);
                painter.drawText(rect(), Qt::AlignCenter, m_owner->m_veil);
            }
            if (m_owner->m_play) {
                // A circle of 48 px in the middle: on the 220 px high cover it spans 86 to 134
                // from the top. The inset of 11 on each side leaves 26 px for the symbol.
                const QRectF button(width() / 2.0 - 24, height() / 2.0 - 24, 48, 48);
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor(0, 0, 0, 0x8A));
                painter.drawEllipse(button);
                paintMomentIcon(painter, button.adjusted(11, 11, -11, -11), MomentIcon::play, Qt::white);
            }
        }

    private:
        ListCardPicture* m_owner;
    };

    CachedNetworkImage* m_image;
    QString m_veil;
    bool m_play = false;
    QWidget* m_overlay = nullptr;
};

// The name with the visibility mark.
class ListCardNameLine : public QWidget, public PaintedAccessible {
public:
    // Gives the full name, even where paintEvent has to shorten it.
    PaintedAccessibleFace accessibleFace() const override { return {QAccessible::StaticText, m_name}; }
    ListCardNameLine(const QString& name, MomentVisibility visibility, bool dark, QWidget* parent)
        : QWidget(parent), m_name(name), m_icon(visibilityIcon(visibility)), m_dark(dark) {
        // Clicks fall through to the name area around it, which opens the profile.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedHeight(20);
        // The width is whatever the layout hands out, so a long name cannot push the card wider;
        // paintEvent shortens it to fit.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QFont font;
        font.setPixelSize(15);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        const Brightness b = m_dark ? Brightness::dark : Brightness::light;
        painter.setPen(AppColors::textPrimaryFor(b));
        // Keeps 20 px free for the mark, which needs a gap of 5 and its own 14. At a width of 200
        // the name gets at most 180, and the mark then ends at 199. Below a width of 20 the limit
        // stays at zero instead of turning negative.
        const QString text = painter.fontMetrics().elidedText(m_name, Qt::ElideRight, qMax(0, width() - 20));
        const int w = painter.fontMetrics().horizontalAdvance(text);
        painter.drawText(QRect(0, 0, w + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text);
        // The mark follows the measured text rather than the right edge, so it sits right behind a
        // short name.
        paintMomentIcon(painter, QRectF(w + 5, 3, 14, 14), m_icon, AppColors::textTertiaryFor(b));
    }

private:
    QString m_name;
    MomentIcon m_icon;
    bool m_dark;
};

}  // namespace

// Builds all rows once, from top to bottom; text, media and topics get a widget only if the moment
// has them, so their members are not assigned here otherwise. The callbacks capture this, which
// holds because the widgets that keep them are children of the card. Children that accept a click
// act on it themselves, and what they leave goes to the card's own mouse handlers.
MomentCard::MomentCard(ProviderContainer& container, const Moment& moment, bool isDark,
                       std::function<void()> onLike, std::function<void()> onMore, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_moment(moment)
    , m_dark(isDark)
    , m_onLike(std::move(onLike))
    , m_onMore(std::move(onMore)) {
    setObjectName(u"moment_card"_s);
    setCursor(Qt::PointingHandCursor);
    const Brightness b = isDark ? Brightness::dark : Brightness::light;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 6);
    column->setSpacing(0);

    // Header.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(10);
    auto* avatarArea = new ListCardTapArea([this] { _openUserProfile(); }, this);
    avatarArea->setAccessibleName(m_moment.user_name);
    avatarArea->setObjectName(u"moment_card_avatar"_s);
    avatarArea->setFixedSize(42, 42);
    m_avatar = new AvatarWidget(m_moment.user_name, m_moment.user_avatar, m_moment.user_id, 42, std::nullopt,
                                true, avatarArea);
    // The avatar is only a picture here; the area around it has to receive the click.
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    header->addWidget(avatarArea);
    auto* nameArea = new ListCardTapArea([this] { _openUserProfile(); }, this);
    nameArea->setObjectName(u"moment_card_name"_s);
    nameArea->setAccessibleName(m_moment.user_name);
    auto* nameColumn = new QVBoxLayout(nameArea);
    nameColumn->setContentsMargins(0, 0, 0, 0);
    nameColumn->setSpacing(2);
    nameColumn->addWidget(new ListCardNameLine(m_moment.user_name, m_moment.visibility, isDark, nameArea));
    auto* time = new QLabel(m_moment.timeAgo(), nameArea);
    time->setObjectName(u"moment_card_time"_s);
    time->setAttribute(Qt::WA_TransparentForMouseEvents);
    styleMomentLabel(time, 12, 400, AppColors::textTertiaryFor(b));
    nameColumn->addWidget(time);
    m_nameBlock = nameArea;
    // The stretch gives the name area all the width between the avatar and the button, so a tap on
    // the blank space after a short name opens the profile too.
    header->addWidget(nameArea, 1);
    auto* more = new MomentIconButton(MomentIcon::moreHorizontal, 32, 20, this);
    setAccessibleNameTexts(more, u"More"_s, u"更多"_s, u"更多"_s);
    more->setObjectName(u"moment_card_more"_s);
    more->setColors(AppColors::textSecondaryFor(b));
    connect(more, &QAbstractButton::clicked, this, [this] {
        if (m_onMore) {
            m_onMore();
        }
    });
    m_more = more;
    header->addWidget(more, 0, Qt::AlignTop);
    column->addLayout(header);

    // Content.
    if (!m_moment.content.isEmpty()) {
        // The gap is added inside the test, so a moment without text leaves no empty band here.
        // Media and topics do the same.
        column->addSpacing(10);
        TextStyle style;
        style.size = 15;
        style.height = 1.5;
        style.color = AppColors::textPrimaryFor(b);
        m_text = new AnimatedEmojiText(m_moment.content, style, 20, std::nullopt, std::nullopt, this);
        m_text->setObjectName(u"moment_card_text"_s);
        column->addWidget(m_text);
    }
    // Media: a gap from the content only when both are there.
    if (!m_moment.media_urls.isEmpty()) {
        // Added whether or not there is text; without it, this gap separates the media from the
        // header.
        column->addSpacing(10);
        m_media = _buildMedia();
        column->addWidget(m_media);
    }
    if (!m_moment.topics.isEmpty()) {
        column->addSpacing(10);
        m_topics = new MomentTopicChips(m_moment.topics, 13, this);
        column->addWidget(m_topics);
    }

    // Actions.
    column->addSpacing(6);
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(0);
    // A count of zero or below gives no label at all, so the button shows its icon without a "0";
    // from 1 on, formatCount supplies the text.
    const auto labelOf = [](qint64 count) {
        return count >= 1 ? std::optional<QString>(formatCount(count)) : std::nullopt;
    };
    // The heart, its state and its count are read once, here. A tap only reports through m_onLike
    // and changes neither the moment nor the button.
    m_likeButton = new ActionButton(
        m_moment.is_liked ? MomentIcon::heartFilled : MomentIcon::heart, labelOf(m_moment.like_count),
        m_moment.is_liked,
        [this] {
            if (m_onLike) {
                m_onLike();
            }
        },
        this);
    m_likeButton->setObjectName(u"moment_card_like"_s);
    m_commentButton = new ActionButton(
        MomentIcon::comment, labelOf(m_moment.comment_count), false, [this] { _openMomentDetail(true); },
        this);
    m_commentButton->setObjectName(u"moment_card_comment"_s);
    m_shareButton = new ActionButton(
        MomentIcon::share, labelOf(m_moment.share_count), false, [this] { shareMoment(this, m_moment); },
        this);
    m_shareButton->setObjectName(u"moment_card_share"_s);
    for (ActionButton* button : {m_likeButton, m_commentButton, m_shareButton}) {
        // Equal stretch shares the width of the row evenly among the three buttons.
        actions->addWidget(button, 1);
    }
    column->addLayout(actions);
    column->addStretch(1);  // a taller card keeps its rows at the top
}

// The content type is tested first, so a video gets a single cover however many addresses it has.
// Otherwise one picture fills the width and more of them form a grid. The constructor calls this
// only with a non-empty list. Besides returning the widget, it records the images in m_cells, and
// for a grid also the column count and the veil text.
QWidget* MomentCard::_buildMedia() {
    const QStringList& urls = m_moment.media_urls;
    if (m_moment.content_type == MomentContentType::video) {
        // The video's cover with a play symbol; the detail plays it.
        m_video = true;
        const QString thumbnail = m_moment.video_thumbnail.value_or(QString());
        CachedImageOptions options = listCardPictureOptions(m_dark, QSize(440, 440), 8);
        // A cover that fails to load turns into a plain dark area without the broken-picture mark,
        // as the play symbol is drawn over its middle.
        options.error = [](QPainter& painter, const QRectF& box, const QWidget*) {
            painter.fillRect(box, QColor(0x21, 0x21, 0x21));
        };
        // Without a cover there is nothing to wait for, so the spinner gives way to the same dark
        // fill. This must come after options.error has been replaced, since it copies it.
        if (thumbnail.isEmpty()) {
            options.placeholder = options.error;
        }
        auto* image = new CachedNetworkImage(thumbnail, options);
        image->setObjectName(u"moment_card_video_cover"_s);
        auto* picture = new ListCardPicture(
            image, [this] { _openMomentDetail(false); }, this);
        picture->setObjectName(u"moment_card_video"_s);
        picture->setPlay(true);
        picture->setFixedHeight(220);
        m_cells.append(image);
        return picture;
    }
    if (urls.size() == 1) {
        auto* image =
            new CachedNetworkImage(urls.constFirst(), listCardPictureOptions(m_dark, QSize(440, 440), 8));
        image->setObjectName(u"moment_card_image"_s);
        auto* picture = new ListCardPicture(
            image, [this] { _openImageViewer(0); }, this);
        picture->setObjectName(u"moment_card_single"_s);
        picture->setFixedHeight(220);
        m_cells.append(image);
        return picture;
    }
    // Two pictures sit side by side, three or more go in rows of three: with four, the last one
    // starts a second row.
    m_columns = urls.size() == 2 ? 2 : 3;
    auto* grid = new QWidget(this);
    grid->setObjectName(u"moment_card_grid"_s);
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // Only the first kMaxCells pictures get a cell; the cast is there because qMin wants both
    // arguments of one type.
    const int shown = int(qMin(urls.size(), qsizetype(kMaxCells)));
    for (int i = 0; i < shown; ++i) {
        auto* image = new CachedNetworkImage(urls.at(i), listCardPictureOptions(m_dark, QSize(300, 300), 8));
        image->setObjectName(u"moment_card_cell"_s);
        // The index is captured by value, so each cell opens the viewer at its own picture. No
        // parent is given because the box takes the picture in just below.
        auto* picture = new ListCardPicture(
            image, [this, i] { _openImageViewer(i); }, nullptr);
        // Only the last cell can carry a veil, and only when pictures are left over. It counts
        // those without a cell, not the one beneath it: with kMaxCells + 3 pictures it reads "+3".
        if (i == kMaxCells - 1 && urls.size() > kMaxCells) {
            m_veil = u"+"_s + QString::number(urls.size() - kMaxCells);
            picture->setVeil(m_veil);
        }
        auto* box = new MomentAspectBox(1.0, grid);
        box->setChild(picture);
        // Fills row by row: with three columns, index 4 lands in row 1, column 1, both counted
        // from zero.
        layout->addWidget(box, i / m_columns, i % m_columns);
        m_cells.append(image);
    }
    for (int c = 0; c < m_columns; ++c) {
        // Equal stretch keeps the columns equally wide.
        layout->setColumnStretch(c, 1);
    }
    return grid;
}

// Shared by a tap on the card, a tap on the video cover and the comment button; only the last
// passes true.
void MomentCard::_openMomentDetail(bool showComments) {
    Haptics::selectionClick();
    openMomentDetailPage(m_container, m_moment, showComments);
}

void MomentCard::_openUserProfile() {
    Haptics::selectionClick();
    router::Router& router = m_container.read(appRouterProvider);
    std::optional<QString> avatar;
    // An empty avatar address is passed on as no avatar, just like a missing one.
    if (m_moment.user_avatar && !m_moment.user_avatar->isEmpty()) {
        avatar = m_moment.user_avatar;
    }
    router.push(router.namedLocation(u"userProfile"_s, {{u"userId"_s, m_moment.user_id}},
                                     {{u"name"_s, m_moment.user_name}, {u"avatar"_s, avatar}}));
}

void MomentCard::_openImageViewer(int index) {
    Haptics::selectionClick();
    // Hands over the whole list rather than the cells on show, so a cell's index is valid as it
    // stands and the pictures counted by the veil can be reached as well.
    openImageViewer(m_container, m_moment.media_urls, index, m_moment.id);
}

void MomentCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Brightness b = m_dark ? Brightness::dark : Brightness::light;
    painter.setPen(QPen(AppColors::dividerFor(b), 1));
    painter.setBrush(AppColors::cardFor(b));
    // The inset of half a pixel centres the 1 px outline on whole pixels and keeps it inside the
    // widget: at a width of 300 the line runs from 0.5 to 299.5 and covers 0 to 300.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

void MomentCard::mousePressEvent(QMouseEvent* event) {
    event->accept();  // so that the release comes here
}

// Comes here when the press was not taken by a child, as on the margins and gaps. The card then
// keeps the mouse until the release, so letting go over the avatar still opens the detail page,
// while letting go outside the card does nothing.
void MomentCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        _openMomentDetail(false);
    }
}

}  // namespace zuvaro::app
