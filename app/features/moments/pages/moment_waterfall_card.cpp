// The masonry feed's compact card.
#include "app/core/i18n/pick_text.h"
#include "app/core/theme/app_colors.h"
#include "app/core/theme/app_theme.h"
#include "app/features/moments/pages/moment_cards.h"
#include "app/shared/views/animated_emoji_text.h"
#include "app/shared/views/haptics.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"
#include "framework/clock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zuvaro::app {

namespace {

// Distance in pixels, counted as horizontal plus vertical travel, that the pointer may move before
// a press is dropped. A move of 4 right and 4 down makes 8 and still counts as a press; 5 and 4
// makes 9 and ends it.
constexpr int kLongPressSlop = 8;

QColor waterfallPlaceholderShade(bool dark) {
    return dark ? QColor(0x2C, 0x2C, 0x2E) : QColor(0xF0, 0xF0, 0xF0);
}

// Draws a still three-quarter ring centred in the box. QPainter counts angles in sixteenths of a
// degree, so the arc starts at twelve o'clock and the negative span runs 270 degrees clockwise.
// The ring is inset by 1 because half of the 2-pixel pen falls outside the path: size 24 gives a
// ring of 22 whose stroke just fills 24.
void paintWaterfallSpinner(QPainter& painter, const QRectF& box, const QColor& color, qreal size) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
    const QRectF ring(box.center().x() - size / 2 + 1, box.center().y() - size / 2 + 1, size - 2, size - 2);
    painter.drawArc(ring, 90 * 16, -270 * 16);
    painter.restore();
}

// The heart with the like count beside it.
class WaterfallLikeControl : public QAbstractButton, public PaintedAccessible {
public:
    // The fixed size is taken from the count passed here, and m_count has no setter, so another
    // count needs a new control.
    WaterfallLikeControl(bool liked, const QString& count, QWidget* parent)
        : QAbstractButton(parent), m_liked(liked), m_count(count) {
        setObjectName(u"waterfall_like"_s);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(sizeHint());
    }
    const QString& countText() const { return m_count; }
    PaintedAccessibleFace accessibleFace() const override {
        PaintedAccessibleFace face{QAccessible::Button, pickText(u"Like"_s, u"点赞"_s, u"按讚"_s), m_count,
                                   true};
        face.checked = m_liked;
        return face;
    }
    // Goes through click(), so a press by assistive technology emits the same clicked signal as
    // the mouse and ends in the card's _handleLike.
    void accessiblePress() override { click(); }
    QSize sizeHint() const override {
        QFont font;
        font.setPixelSize(12);
        // Icon 16, then 4 and the text if there is a count, then 4 at the end. A count 20 pixels
        // wide gives 16 + 24 + 4 = 44, and no count gives 20. The paint code starts the text at
        // 22, which leaves it 22 of those 44 pixels, so the font size here and there must stay
        // equal.
        return {16 + (m_count.isEmpty() ? 0 : QFontMetrics(font).horizontalAdvance(m_count) + 4) + 4, 24};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QColor color = m_liked ? QColor(0xE5, 0x39, 0x35) : AppColors::textSecondaryFor(this);
        paintMomentIcon(painter, QRectF(2, 4, 16, 16), m_liked ? MomentIcon::heartFilled : MomentIcon::heart,
                        color);
        if (!m_count.isEmpty()) {
            QFont font;
            font.setPixelSize(12);
            painter.setFont(font);
            painter.setPen(AppColors::textSecondaryFor(this));
            painter.drawText(QRectF(22, 0, width() - 22, height()), Qt::AlignVCenter | Qt::AlignLeft,
                             m_count);
        }
    }

private:
    bool m_liked;
    QString m_count;
};

// The cover's play button and the several-pictures badge, drawn over the picture.
class WaterfallCoverMarks : public QWidget {
public:
    // The two marks are independent: play draws the round button in the middle, and a badge
    // without a value draws no pill. Mouse events pass through, so the marks never take a press
    // from the card.
    WaterfallCoverMarks(bool play, std::optional<int> badge, QWidget* parent)
        : QWidget(parent), m_play(play), m_badge(badge) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    bool play() const { return m_play; }
    std::optional<int> badge() const { return m_badge; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_play) {
            const QRectF button(width() / 2.0 - 22, height() / 2.0 - 22, 44, 44);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 0x8A));
            painter.drawEllipse(button);
            paintMomentIcon(painter, button.adjusted(10, 10, -10, -10), MomentIcon::play, Qt::white);
        }
        if (m_badge) {
            QFont font;
            font.setPixelSize(11);
            font.setWeight(QFont::DemiBold);
            painter.setFont(font);
            const QString text = QString::number(*m_badge);
            // Icon 14, gap 4, the digits, and 12 for the two side paddings of 6. Digits 12 pixels
            // wide give a pill of 42; the text then starts at 6 + 14 + 4 = 24 and has 42 - 28 = 14
            // pixels, 2 more than it needs.
            const qreal w = 14 + 4 + painter.fontMetrics().horizontalAdvance(text) + 12;
            const QRectF pill(width() - 8 - w, height() - 8 - 22, w, 22);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 0x8A));
            painter.drawRoundedRect(pill, 11, 11);
            paintMomentIcon(painter, QRectF(pill.left() + 6, pill.top() + 4, 14, 14),
                            MomentIcon::photoLibrary, Qt::white);
            painter.setPen(Qt::white);
            painter.drawText(QRectF(pill.left() + 24, pill.top(), w - 28, 22),
                             Qt::AlignVCenter | Qt::AlignLeft, text);
        }
    }

private:
    bool m_play;
    std::optional<int> m_badge;
};

}  // namespace

// Builds the whole card once from the post: cover, text, author row. The passive children are made
// transparent for the mouse so that presses on them reach the card's own handlers, while the like
// control keeps its clicks. Nothing here updates a finished card; MomentsPage replaces the card
// when its post changes.
WaterfallMomentCard::WaterfallMomentCard(const Moment& moment, bool isDark, std::function<void()> onLike,
                                         std::function<void()> onTap, LongPress onLongPress, QWidget* parent)
    : QWidget(parent)
    , m_moment(moment)
    , m_dark(isDark)
    , m_onLike(std::move(onLike))
    , m_onTap(std::move(onTap))
    , m_onLongPress(std::move(onLongPress))
    , m_longPressTimer(new ClockTimer(this)) {
    setObjectName(u"waterfall_moment_card"_s);
    setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // _buildCoverImage reads the first address without a check of its own, so it must not be
    // called for a post without media.
    if (!m_moment.media_urls.isEmpty()) {
        m_cover = _buildCoverImage();
        column->addWidget(m_cover);
    }
    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 10, 10, 10);
    body->setSpacing(0);
    if (!m_moment.content.isEmpty()) {
        TextStyle style;
        style.size = 14;
        style.height = 1.3;
        style.color = AppColors::textPrimaryFor(isDark ? Brightness::dark : Brightness::light);
        m_text = new AnimatedEmojiText(m_moment.content, style, 18, 2, TextOverflow::ellipsis, this);
        m_text->setObjectName(u"waterfall_text"_s);
        m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
        body->addWidget(m_text);
        // The gap belongs to the text: a post without text has its author row directly at the
        // body's margin.
        body->addSpacing(8);
    }
    auto* author = new QHBoxLayout;
    author->setContentsMargins(0, 0, 0, 0);
    author->setSpacing(6);
    auto* avatar = new AvatarWidget(m_moment.user_name, m_moment.user_avatar, m_moment.user_id, 20,
                                    std::nullopt, true, this);
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    author->addWidget(avatar);
    auto* name = new QLabel(this);
    name->setObjectName(u"waterfall_author"_s);
    styleMomentLabel(name, 12, 400,
                     AppColors::textSecondaryFor(isDark ? Brightness::dark : Brightness::light));
    name->setText(m_moment.user_name);
    name->setMinimumWidth(10);
    // With an ignored width hint and the stretch of 1, the name takes what the avatar and the like
    // control leave. A long name is cut off instead of widening the card.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    author->addWidget(name, 1);
    // A count of zero becomes an empty text, which makes the control draw the heart alone and
    // shrink to its width.
    auto* like = new WaterfallLikeControl(
        m_moment.is_liked, m_moment.like_count > 0 ? formatCount(m_moment.like_count) : QString(), this);
    connect(like, &QAbstractButton::clicked, this, [this] { _handleLike(); });
    m_like = like;
    author->addWidget(like);
    body->addLayout(author);
    column->addLayout(body);

    // Created after the cover and the body, so it stacks above them.
    m_burst = new MomentLikeBurst(80, 400ms, &MomentLikeBurst::cardOpacity, this);
    m_longPressTimer->setSingleShot(true);
    m_longPressTimer->setInterval(kLongPress);
    connect(m_longPressTimer, &ClockTimer::timeout, this, [this] {
        if (!m_pressed) {
            return;
        }
        // Set before the callback runs, because the button is still down at this moment: the
        // release that follows must find the flag and not open the post as a tap.
        m_longPressed = true;
        Haptics::mediumImpact();
        if (m_onLongPress) {
            m_onLongPress(m_pressGlobal, this);
        }
    });
}

WaterfallMomentCard::~WaterfallMomentCard() = default;

// Chooses shape, address and error picture from three cases: a video (0.8, camera icon), one
// picture (square, broken-image icon) and several pictures (0.85, plain shade with a badge on
// top). The shape is width over height, as the video's 320 by 400 decode size shows.
QWidget* WaterfallMomentCard::_buildCoverImage() {
    const bool video = m_moment.content_type == MomentContentType::video;
    const int count = int(m_moment.media_urls.size());
    qreal aspect = 1.0;
    QSize decode(320, 320);
    QString url = m_moment.media_urls.constFirst();
    CachedImageOptions options;
    options.fit = BoxFit::cover;
    options.fadeInDuration = 150ms;
    const bool dark = m_dark;
    const QColor shade = waterfallPlaceholderShade(dark);
    // The painters capture the colours by value and not the card, so they do not depend on the
    // card being there when the image paints.
    options.placeholder = [shade, dark](QPainter& painter, const QRectF& box, const QWidget*) {
        painter.fillRect(box, shade);
        paintWaterfallSpinner(painter, box, dark ? QColor(0x8E, 0x8E, 0x93) : QColor(0xBD, 0xBD, 0xBD), 24);
    };
    if (video) {
        aspect = 0.8;
        decode = QSize(320, 400);
        // Without a thumbnail the address stays the first media entry, and the camera icon below
        // stands in if that cannot be shown.
        if (m_moment.video_thumbnail && !m_moment.video_thumbnail->isEmpty()) {
            url = *m_moment.video_thumbnail;
        }
        options.error = [shade](QPainter& painter, const QRectF& box, const QWidget*) {
            painter.fillRect(box, shade);
            paintMomentIcon(painter, QRectF(box.center().x() - 16, box.center().y() - 16, 32, 32),
                            MomentIcon::videoCamera, QColor(0x9E, 0x9E, 0x9E));
        };
    } else if (count == 1) {
        options.error = [shade](QPainter& painter, const QRectF& box, const QWidget*) {
            painter.fillRect(box, shade);
            paintMomentIcon(painter, QRectF(box.center().x() - 16, box.center().y() - 16, 32, 32),
                            MomentIcon::brokenImage, QColor(0x9E, 0x9E, 0x9E));
        };
    } else {
        aspect = 0.85;
        decode = QSize(320, 360);
        options.error = [shade](QPainter& painter, const QRectF& box, const QWidget*) {
            painter.fillRect(box, shade);
        };
    }
    options.decodeSize = decode;
    // Only the card's top corners are round; the card clips the rest.
    options.clip = [](const QRectF& box) {
        QPainterPath rounded;
        // The rounded rectangle reaches kRadius below the box, which puts its lower round corners
        // outside. Cutting it with the box leaves round top corners and a straight lower edge: a
        // box 200 high is cut from a shape 200 + kRadius high.
        rounded.addRoundedRect(box.adjusted(0, 0, 0, kRadius), kRadius, kRadius);
        QPainterPath bounds;
        bounds.addRect(box);
        return rounded.intersected(bounds);
    };
    auto* box = new MomentAspectBox(aspect, this);
    box->setObjectName(u"waterfall_cover"_s);
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_coverImage = new CachedNetworkImage(url, options);
    m_coverImage->setObjectName(u"waterfall_cover_image"_s);
    box->setChild(m_coverImage);
    // Three pictures give a badge of 3. One picture gives none, and a video gives none even with
    // several media entries, since it carries the play button instead.
    const std::optional<int> badge = !video && count > 1 ? std::optional<int>(count) : std::nullopt;
    if (video || badge) {
        auto* marks = new WaterfallCoverMarks(video, badge, m_coverImage);
        marks->setObjectName(u"waterfall_cover_marks"_s);
        marks->setGeometry(m_coverImage->rect());
        // Follows the picture's size.
        class Follow : public QObject {
        public:
            // The filter is a child of the marks it resizes, so its plain pointer goes away
            // together with them.
            Follow(QWidget* marks, QObject* parent) : QObject(parent), m_marks(marks) {}
            bool eventFilter(QObject* watched, QEvent* event) override {
                if (event->type() == QEvent::Resize) {
                    m_marks->setGeometry(static_cast<QWidget*>(watched)->rect());
                }
                // Only listens: the picture must still handle its own resize.
                return false;
            }

        private:
            QWidget* m_marks;
        };
        m_coverImage->installEventFilter(new Follow(marks, marks));
    }
    return box;
}

// No value means that the post has no cover.
std::optional<qreal> WaterfallMomentCard::coverAspect() const {
    if (const auto* box = qobject_cast<const MomentAspectBox*>(m_cover)) {
        return box->aspect();
    }
    return std::nullopt;
}

// Finds the marks among the picture's direct children. WaterfallCoverMarks has no Q_OBJECT macro,
// so qobject_cast cannot be used on it and dynamic_cast is. A single picture has no marks at all
// and ends in the last return.
std::optional<int> WaterfallMomentCard::coverBadge() const {
    if (!m_coverImage) {
        return std::nullopt;
    }
    for (const QObject* child : m_coverImage->children()) {
        if (const auto* marks = dynamic_cast<const WaterfallCoverMarks*>(child)) {
            return marks->badge();
        }
    }
    return std::nullopt;
}

bool WaterfallMomentCard::coverShowsPlay() const {
    if (!m_coverImage) {
        return false;
    }
    for (const QObject* child : m_coverImage->children()) {
        if (const auto* marks = dynamic_cast<const WaterfallCoverMarks*>(child)) {
            return marks->play();
        }
    }
    return false;
}

// The description joins the post's text with its topics: topics a and b read as "#a #b", and no
// topics give an empty part. The card is announced as pressable only if there is a tap callback to
// run.
PaintedAccessibleFace WaterfallMomentCard::accessibleFace() const {
    PaintedAccessibleFace face;
    face.role = QAccessible::Button;
    face.name = m_moment.user_name;
    face.description = joinAccessibleParts(
        {m_moment.content, m_moment.topics.isEmpty() ? QString() : u"#"_s + m_moment.topics.join(u" #"_s)});
    face.pressable = bool(m_onTap);
    return face;
}

void WaterfallMomentCard::accessiblePress() {
    if (m_onTap)
        m_onTap();
}

QString WaterfallMomentCard::likeText() const {
    // The cast holds because the constructor stores a WaterfallLikeControl in m_like.
    return static_cast<const WaterfallLikeControl*>(m_like)->countText();
}

// The card does not change its own like state; it only reports the press through m_onLike, and the
// new state arrives with a new card. The burst plays only when the post was not liked yet, so
// taking a like back shows none.
void WaterfallMomentCard::_handleLike() {
    Haptics::selectionClick();
    if (!m_moment.is_liked) {
        _showLikeAnimation = true;
        m_burst->play();
        update();
        // The timer belongs to the card: a card gone by then is not touched.
        ClockTimer::singleShot(kBurstHold, this, [this] {
            _showLikeAnimation = false;
            m_burst->hide();
            update();
        });
    }
    if (m_onLike) {
        m_onLike();
    }
}

void WaterfallMomentCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A soft shadow under the card, within its own bounds.
    painter.setPen(Qt::NoPen);
    // Three layers share their lower edge while their tops start 1.5, 1 and 0.5 pixels down, so
    // they add up. On a light card the alphas are 15, 10 and 5, on a dark one double. The card is
    // then painted 1.5 pixels shorter, which leaves the shadow visible as a strip below it.
    for (int i = 3; i >= 1; --i) {
        painter.setBrush(QColor(0, 0, 0, m_dark ? 10 * i : 5 * i));
        painter.drawRoundedRect(card.adjusted(0, i * 0.5, 0, 0), kRadius, kRadius);
    }
    painter.setBrush(AppColors::cardFor(m_dark ? Brightness::dark : Brightness::light));
    painter.drawRoundedRect(card.adjusted(0, 0, 0, -1.5), kRadius, kRadius);
}

// A left press arms both outcomes: the timer leads to the long press, an earlier release to the
// tap. The global position is kept for the distance check and for placing the menu.
void WaterfallMomentCard::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_longPressed = false;
    m_pressGlobal = event->globalPosition().toPoint();
    m_longPressTimer->start();
}

void WaterfallMomentCard::mouseMoveEvent(QMouseEvent* event) {
    // Measured on the screen and not on the card, so a card scrolling beneath a resting pointer
    // does not count as movement. A dropped press stays dropped even if the pointer comes back.
    if (m_pressed && (event->globalPosition().toPoint() - m_pressGlobal).manhattanLength() > kLongPressSlop) {
        m_pressed = false;
        m_longPressTimer->stop();
    }
}

void WaterfallMomentCard::mouseReleaseEvent(QMouseEvent* event) {
    // Decided before the flags are cleared below. A release outside the card, after a long press
    // or after too much movement is no tap. Releasing another button also ends a held left press.
    const bool tap = m_pressed && !m_longPressed && event->button() == Qt::LeftButton &&
                     rect().contains(event->position().toPoint());
    m_pressed = false;
    m_longPressTimer->stop();
    if (tap && m_onTap) {
        m_onTap();
    }
}

}  // namespace zuvaro::app
