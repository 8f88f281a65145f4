// The small views the moment cards and screens share: the count text, the icons, the icon and
// action buttons, the topic chips and the like burst.
#include "app/core/i18n/pick_text.h"
#include "app/core/theme/app_colors.h"
#include "app/features/moments/pages/moment_cards.h"
#include "app/shared/utils/money_text.h"
#include "app/shared/views/clock_animation.h"
#include "app/shared/views/haptics.h"
#include "app/shared/views/lottie_composition.h"
#include "app/shared/views/lottie_view.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/glyphs.h"

#include <QEvent>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <optional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zuvaro::app {

namespace {

// Everything here is painted by hand with QPainter, apart from the burst, which leaves its picture
// to a Lottie child view. Both button classes draw their mark through paintMomentIcon, which
// prefers a glyph of the application and otherwise strokes its own path. The spinner and the burst
// own a ClockAnimation whose value changes trigger repainting or re-placing, so their look at any
// time follows from that one value. The topic chips derive their height and their painting from
// the same layout function. Widget sizes come from fixed sizes, size hints or height-for-width, so
// layouts can place these views without knowing their content.
const QColor kMomentCardRed(0xE5, 0x39, 0x35);

// Measuring and painting the chips both take their font from here; if they used different fonts,
// the computed chip widths would no longer fit the text. The size must round to at least 1, as Qt
// ignores pixel sizes of zero or less.
QFont momentChipFont(qreal size) {
    QFont font;
    font.setPixelSize(qRound(size));
    font.setWeight(QFont::Medium);
    return font;
}

// The moment marks that are the application's own glyphs.
std::optional<AppGlyph> sharedMomentGlyph(MomentIcon icon) {
    switch (icon) {
        case MomentIcon::heart:
            return AppGlyph::heart;
        case MomentIcon::heartFilled:
            return AppGlyph::heartFilled;
        case MomentIcon::share:
            return AppGlyph::share;
        case MomentIcon::globe:
            return AppGlyph::globe;
        case MomentIcon::people:
            return AppGlyph::group;
        case MomentIcon::person:
            return AppGlyph::person;
        case MomentIcon::lock:
            return AppGlyph::lock;
        case MomentIcon::moreHorizontal:
            return AppGlyph::moreHorizontal;
        case MomentIcon::play:
            return AppGlyph::play;
        case MomentIcon::photoLibrary:
            return AppGlyph::photoLibrary;
        case MomentIcon::brokenImage:
            return AppGlyph::brokenImage;
        case MomentIcon::videoCamera:
            return AppGlyph::videoCamera;
        case MomentIcon::bell:
            return AppGlyph::bell;
        case MomentIcon::bellOff:
            return AppGlyph::bellOff;
        case MomentIcon::plus:
            return AppGlyph::plus;
        case MomentIcon::chevronRight:
            return AppGlyph::chevronRight;
        case MomentIcon::trash:
            return AppGlyph::trash;
        case MomentIcon::search:
            return AppGlyph::search;
        case MomentIcon::searchOff:
            return AppGlyph::searchOff;
        case MomentIcon::close:
            return AppGlyph::close;
        case MomentIcon::back:
            return AppGlyph::arrowLeft;
        case MomentIcon::send:
            return AppGlyph::send;
        case MomentIcon::emojiFace:
            return AppGlyph::emojiFace;
        // An icon that lands here needs a path of its own in paintMomentIcon, or nothing is drawn
        // for it.
        default:
            return std::nullopt;
    }
}

}  // namespace

// Counts below 1000 are written out in full, 1000 to 9999 are given in thousands with "k", and
// from 10000 on in ten-thousands with "w". For example 1500 is passed on as 1.5 for "k" and 12000
// as 1.2 for "w", while 999 stays "999". Negative counts take the plain branch.
QString formatCount(qint64 count) {
    if (count > 9999) {
        return formatAmount(double(count) / 10000.0, 1) + u'w';
    }
    if (count < 1000) {
        return QString::number(count);
    }
    return formatAmount(double(count) / 1000.0, 1) + u'k';
}

MomentIcon visibilityIcon(MomentVisibility visibility) {
    switch (visibility) {
        case MomentVisibility::public_:
            return MomentIcon::globe;
        case MomentVisibility::contacts:
            return MomentIcon::people;
        case MomentVisibility::selected:
            return MomentIcon::person;
        case MomentVisibility::private_:
            return MomentIcon::lock;
    }
    // Reached only by a value outside the cases above. The switch has no default, so a compiler
    // can warn when a new visibility is added without an icon.
    return MomentIcon::globe;
}

// The colour is written as #AARRGGBB so that a translucent colour keeps its alpha. The call
// replaces the label's whole style sheet, so any rules set on it before are lost.
void styleMomentLabel(QLabel* label, qreal pixelSize, int weight, const QColor& color) {
    label->setStyleSheet(u"color: %1; font-size: %2px; font-weight: %3; background: transparent;"_s.arg(
        color.name(QColor::HexArgb), QString::number(qRound(pixelSize)), QString::number(weight)));
}

// Own icons are designed on a 24 by 24 grid that is scaled to the box. The pen is scaled as well:
// its width of 2 becomes about 1.67 pixels in a 20 pixel box. A box that is not square stretches
// the drawing.
void paintMomentIcon(QPainter& painter, const QRectF& box, MomentIcon icon, const QColor& color) {
    if (const std::optional<AppGlyph> shared = sharedMomentGlyph(icon)) {
        paintGlyph(painter, box, *shared, color);
        return;
    }
    // Translation, scale, pen and brush are changed below, so the caller's painter state is saved
    // here and put back by restore() at the end. A return added in between would have to restore
    // it too.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    painter.scale(box.width() / 24.0, box.height() / 24.0);
    painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    QPainterPath path;
    bool fill = false;
    switch (icon) {
        default:
            break;  // drawn from the application's glyphs
        case MomentIcon::comment:
            path.moveTo(4, 5);
            path.lineTo(20, 5);
            path.lineTo(20, 16);
            path.lineTo(10, 16);
            path.lineTo(5, 20);
            path.lineTo(6, 16);
            path.lineTo(4, 16);
            path.closeSubpath();
            break;
        case MomentIcon::article:
            path.addRoundedRect(QRectF(4.5, 3, 15, 18), 2, 2);
            path.moveTo(8, 8);
            path.lineTo(16, 8);
            path.moveTo(8, 12);
            path.lineTo(16, 12);
            path.moveTo(8, 16);
            path.lineTo(13, 16);
            break;
        case MomentIcon::broom:
            path.moveTo(19, 3);
            path.lineTo(12.5, 11);
            path.moveTo(9.5, 9.5);
            path.lineTo(15, 14);
            path.lineTo(11, 21);
            path.lineTo(3, 14.5);
            path.closeSubpath();
            path.moveTo(6, 17);
            path.lineTo(8.5, 14.5);
            path.moveTo(9, 19.5);
            path.lineTo(11, 17);
            break;
        case MomentIcon::compass:
            path.addEllipse(QPointF(12, 12), 9.5, 9.5);
            path.moveTo(15.5, 8.5);
            path.lineTo(13.5, 13.5);
            path.lineTo(8.5, 15.5);
            path.lineTo(10.5, 10.5);
            path.closeSubpath();
            break;
        case MomentIcon::imageOff:
            path.addRoundedRect(QRectF(3.5, 4.5, 17, 15), 2, 2);
            path.moveTo(3.5, 16);
            path.lineTo(9, 11);
            path.lineTo(13, 15);
            path.moveTo(3, 3);
            path.lineTo(21, 21);
            break;
        case MomentIcon::fire:
            path.moveTo(12, 22);
            path.cubicTo(7, 22, 4.5, 18.5, 5, 14.5);
            path.cubicTo(5.5, 10.5, 9, 9, 9.5, 3);
            path.cubicTo(13, 5, 15, 8, 14.5, 11);
            path.cubicTo(16, 10.5, 17, 9, 17, 8);
            path.cubicTo(19.5, 11, 20, 14, 19, 17);
            path.cubicTo(18, 20, 15.5, 22, 12, 22);
            path.closeSubpath();
            fill = true;
            break;
        case MomentIcon::history:
            path.moveTo(3.5, 12);
            // Qt counts angles counter-clockwise from three o'clock, so this starts at the left,
            // where the path already stands, and runs 330 degrees clockwise. It ends at the lower
            // left and leaves a gap of 30 degrees; the two short strokes at the start form the
            // arrow head.
            path.arcTo(QRectF(3.5, 3.5, 17, 17), 180, -330);
            path.moveTo(3.5, 12);
            path.lineTo(1.5, 9.5);
            path.moveTo(3.5, 12);
            path.lineTo(6, 10);
            path.moveTo(12, 7.5);
            path.lineTo(12, 12);
            path.lineTo(15, 14);
            break;
        case MomentIcon::keyboard:
            path.addRoundedRect(QRectF(2, 6, 20, 12), 2, 2);
            // Each key is a line of almost no length, which the round pen caps turn into a dot as
            // wide as the pen.
            for (const qreal x : {6.0, 10.0, 14.0, 18.0}) {
                path.moveTo(x, 10);
                path.lineTo(x + 0.01, 10);
            }
            path.moveTo(8, 14.5);
            path.lineTo(16, 14.5);
            break;
        case MomentIcon::spinner:
            // Moves to the top of the circle first; without it arcTo would join the arc to the
            // path's origin with a straight line. The arc then covers 270 degrees clockwise and
            // leaves the upper left quarter open.
            path.arcMoveTo(QRectF(5, 5, 14, 14), 90);
            path.arcTo(QRectF(5, 5, 14, 14), 90, -270);
            break;
    }
    // Only closed shapes that ask for it are filled; the others keep the empty brush and show as
    // outlines.
    if (fill) {
        painter.setBrush(color);
    }
    painter.drawPath(path);
    painter.restore();
}

// ---- Spinner ----------------------------------------------------------------------------------

MomentSpinner::MomentSpinner(int size, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
    , m_color(color)
    , m_turn(new ClockAnimation(1000ms, QEasingCurve::Linear, this)) {
    setObjectName(u"moment_spinner"_s);
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_turn, &ClockAnimation::valueChanged, this, [this] { update(); });
}

bool MomentSpinner::isTurning() const {
    return m_turn->isRunning();
}

void MomentSpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Resumes from the value at which hideEvent stopped the animation, so the ring goes on from
    // the same angle instead of jumping back to the top.
    m_turn->repeat(m_turn->value());
}

void MomentSpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A hidden spinner needs no repaints, so the clock rests until the next showEvent.
    m_turn->stop();
}

void MomentSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke grows with the widget but never gets thinner than 2 pixels: a size of 24 gives 2,
    // a size of 48 gives 4.
    const qreal pen = qMax(2.0, m_size / 12.0);
    painter.setPen(QPen(m_color, pen, Qt::SolidLine, Qt::RoundCap));
    // Half of the stroke lies outside the ring, so the inset by a full pen width keeps it from
    // being cut off at the widget's edge.
    const QRectF ring = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    // drawArc takes sixteenths of a degree. The start moves back from twelve o'clock as the value
    // grows, which turns the ring clockwise: at 0.25 it is 1440 - 1440 = 0, three o'clock.
    const int start = 90 * 16 - int(m_turn->value() * 360 * 16);
    painter.drawArc(ring, start, -270 * 16);
}

// ---- Aspect box ------------------------------------------------------------------------------

MomentAspectBox::MomentAspectBox(qreal aspect, QWidget* parent) : QWidget(parent), m_aspect(aspect) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The box becomes the child's parent and so its owner. The child must not be null, and as it sits
// in no layout, its geometry is set here and again on each resize.
void MomentAspectBox::setChild(QWidget* child) {
    m_child = child;
    child->setParent(this);
    child->setGeometry(rect());
}

void MomentAspectBox::resizeEvent(QResizeEvent*) {
    if (m_child) {
        m_child->setGeometry(rect());
    }
}

// ---- Icon button ------------------------------------------------------------------------------

MomentIconButton::MomentIconButton(MomentIcon icon, int size, int iconSize, QWidget* parent)
    : QAbstractButton(parent), m_icon(icon), m_size(size), m_iconSize(iconSize) {
    setCursor(Qt::PointingHandCursor);
    setFixedSize(size, size);
    setFocusPolicy(Qt::NoFocus);
    // The theme colour is read once, at construction; a later change of colour has to come in
    // through setColors.
    m_foreground = AppColors::textSecondaryFor(this);
}

void MomentIconButton::setIcon(MomentIcon icon) {
    m_icon = icon;
    update();
}

void MomentIconButton::setColors(const QColor& foreground, const QColor& background) {
    m_foreground = foreground;
    m_background = background;
    update();
}

void MomentIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A fully transparent background skips the disc, leaving the bare icon.
    if (m_background.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_background);
        painter.drawEllipse(QRectF(rect()));
    }
    // Centres the icon: a button of 36 with an icon of 20 leaves 8 pixels on each side.
    const qreal inset = (m_size - m_iconSize) / 2.0;
    paintMomentIcon(painter, QRectF(inset, inset, m_iconSize, m_iconSize), m_icon, m_foreground);
}

// ---- Like burst -------------------------------------------------------------------------------

qreal MomentLikeBurst::cardOpacity(qreal v) {
    // Full until 0.8, then falling gently: 1.0 gives 0.75 and 1.2 gives 0.5. The two parts meet at
    // 0.8, where 2 - 1.25 * 0.8 is 1, so there is no jump.
    return v <= 0.8 ? 1.0 : qBound(0.0, 2.0 - 1.25 * v, 1.0);
}

qreal MomentLikeBurst::detailOpacity(qreal v) {
    // Falls four times as fast as cardOpacity: 0.9 gives 0.5, and from 1.0 on the result is 0. The
    // bounds matter because an elastic curve can run past 1.
    return v <= 0.8 ? 1.0 : qBound(0.0, 1.0 - 5.0 * (v - 0.8), 1.0);
}

qreal MomentLikeBurst::scaleFor(qreal v) {
    // The overshoot of the elastic curve is let through as a bounce, but only up to 1.2 times the
    // size.
    return qBound(0.0, v, 1.2);
}

MomentLikeBurst::MomentLikeBurst(int animationSize, std::chrono::milliseconds duration, OpacityRule rule,
                                 QWidget* parent)
    : QWidget(parent)
    , m_size(animationSize)
    , m_opacity(rule)
    , m_value(new ClockAnimation(duration, QEasingCurve::OutElastic, this))
    , m_animation(new LottieView(this)) {
    setObjectName(u"moment_like_burst"_s);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    m_animation->setObjectName(u"moment_like_burst_animation"_s);
    m_animation->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_animation->setRepeat(false);
    QFile file(MediaSourcePolicy::assetFilePath(u"assets/emoji/lottie/heart_eyes.json"));
    // When the asset cannot be opened the view simply stays without a composition; the burst can
    // still be played.
    if (file.open(QIODevice::ReadOnly)) {
        m_animation->setComposition(LottieComposition::fromJson(file.readAll()));
    }
    // The widget takes ownership of the effect, so the pointer captured by the handler below lives
    // as long as the animation view.
    auto* effect = new QGraphicsOpacityEffect(m_animation);
    m_animation->setGraphicsEffect(effect);
    connect(m_value, &ClockAnimation::valueChanged, this, [this, effect] {
        effect->setOpacity(opacity());
        place();
    });
    // No layout manages this overlay, so it watches its parent's resize events to keep covering
    // it; see eventFilter. It stays hidden until play().
    if (parent) {
        parent->installEventFilter(this);
    }
    hide();
}

MomentLikeBurst::~MomentLikeBurst() = default;

qreal MomentLikeBurst::value() const {
    return m_value->value();
}

// Can be called again while a burst is still running: the value goes back to 0 and the Lottie view
// is stopped before it starts anew. Placing comes before show(), so that the overlay does not
// first appear with stale geometry, and raise() lifts it above its siblings.
void MomentLikeBurst::play() {
    m_value->setValue(0);
    place();
    show();
    raise();
    m_animation->stop();
    m_animation->play();
    m_value->animateTo(1);
}

void MomentLikeBurst::place() {
    if (parentWidget()) {
        setGeometry(parentWidget()->rect());
    }
    // At least 1 pixel, since the scale is 0 at the start of a run. Centring uses the size of the
    // overlay, which is why its own geometry is set first.
    const int side = qMax(1, qRound(m_size * scale()));
    m_animation->setBoxSize(side, side);
    m_animation->setGeometry((width() - side) / 2, (height() - side) / 2, side, side);
}

bool MomentLikeBurst::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched == parent()) {
        place();
    }
    // The event is only observed, not consumed, so the parent still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void MomentLikeBurst::paintEvent(QPaintEvent*) {}

// ---- Topic chips ------------------------------------------------------------------------------

MomentTopicChips::MomentTopicChips(const QStringList& topics, qreal fontSize, QWidget* parent)
    : QWidget(parent), m_fontSize(fontSize) {
    setObjectName(u"moment_topics"_s);
    for (const QString& topic : topics) {
        m_texts.append(u'#' + topic);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QStringList MomentTopicChips::chipTexts() const {
    return m_texts;
}

// Places chips from left to right and starts a new row when the next one does not fit. With a
// width of 200 and chips of 90, 80 and 60, the first two sit at 0 and 98; the third would begin at
// 186 and end at 246, so it opens the next row.
QList<QRectF> MomentTopicChips::chipRects(int width) const {
    const QFontMetricsF metrics(momentChipFont(m_fontSize));
    const qreal height = metrics.height() + 8;
    QList<QRectF> rects;
    qreal x = 0;
    qreal y = 0;
    for (const QString& text : m_texts) {
        // Text plus 10 pixels on each side, limited to the available width and kept positive even
        // for a width of 0.
        const qreal w = qMin(qreal(qMax(width, 1)), metrics.horizontalAdvance(text) + 20);
        // The test for x > 0 keeps a chip that fills the whole width from leaving an empty row
        // above it.
        if (x > 0 && x + w > width) {
            x = 0;
            y += height + 8;
        }
        rects.append(QRectF(x, y, w, height));
        x += w + 8;
    }
    return rects;
}

int MomentTopicChips::heightForWidth(int width) const {
    const QList<QRectF> rects = chipRects(width);
    // All chips are equally high and rows only move down, so the last one marks the bottom.
    // Without topics there is no last chip and the height is 0.
    return rects.isEmpty() ? 0 : qCeil(rects.constLast().bottom());
}

QSize MomentTopicChips::sizeHint() const {
    return {200, heightForWidth(200)};
}

void MomentTopicChips::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(momentChipFont(m_fontSize));
    const QList<QRectF> rects = chipRects(width());
    for (qsizetype i = 0; i < rects.size(); ++i) {
        // Reset for each chip, because drawing the previous text left its colour in the pen, which
        // would outline the next chip.
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::primaryWithOpacity(this, 0.1));
        painter.drawRoundedRect(rects.at(i), rects.at(i).height() / 2, rects.at(i).height() / 2);
        painter.setPen(AppColors::linkFor(this));
        painter.drawText(
            rects.at(i), Qt::AlignCenter,
            painter.fontMetrics().elidedText(m_texts.at(i), Qt::ElideRight, int(rects.at(i).width()) - 12));
    }
}

// ---- Action button ----------------------------------------------------------------------------

PaintedAccessibleFace ActionButton::accessibleFace() const {
    // Describes the painted button to assistive tools. Known icons get a localized name and the
    // visible label becomes the description: a heart labelled "12" is "Like" with "12". For other
    // icons the label itself is the name, so it is not repeated as description. Only the hearts
    // report a checked state.
    PaintedAccessibleFace face;
    face.role = QAccessible::Button;
    switch (m_icon) {
        case MomentIcon::comment:
            face.name = pickText(u"Comment"_s, u"评论"_s, u"評論"_s);
            break;
        case MomentIcon::share:
            face.name = pickText(u"Share"_s, u"分享"_s, u"分享"_s);
            break;
        case MomentIcon::heart:
        case MomentIcon::heartFilled:
            face.name = pickText(u"Like"_s, u"点赞"_s, u"按讚"_s);
            face.checked = m_active;
            break;
        default:
            face.name = m_label.value_or(QString());
            break;
    }
    if (face.name != m_label.value_or(QString()))
        face.description = m_label.value_or(QString());
    face.pressable = isEnabled();
    return face;
}

ActionButton::ActionButton(MomentIcon icon, const std::optional<QString>& label, bool isActive,
                           std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent), m_icon(icon), m_label(label), m_active(isActive) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        // The haptic tick comes with every click, even when no callback was given.
        Haptics::lightImpact();
        if (onTap) {
            onTap();
        }
    });
}

QColor ActionButton::foreground() const {
    return m_active ? kMomentCardRed : AppColors::textSecondaryFor(this);
}

QSize ActionButton::sizeHint() const {
    QFont font;
    font.setPixelSize(13);
    // A label adds its text width and the 6 pixel gap after the icon. A label 30 pixels wide gives
    // 20 + 36 + 16 = 72 in total, the 16 being side padding.
    const int text = m_label ? QFontMetrics(font).horizontalAdvance(*m_label) + 6 : 0;
    return {20 + text + 16, 36};
}

void ActionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = foreground();
    // Icon and label are centred as one block, using the hint without its padding. At a width of
    // 72 the block is 56 wide, so the icon starts at 8 and the text at 34. Font size, icon size
    // and gap must stay equal to those in sizeHint(), or the block drifts off centre.
    const int content = sizeHint().width() - 16;
    qreal x = (width() - content) / 2.0;
    paintMomentIcon(painter, QRectF(x, (height() - 20) / 2.0, 20, 20), m_icon, color);
    if (m_label) {
        QFont font;
        font.setPixelSize(13);
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(QRectF(x + 26, 0, width() - x - 26, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         *m_label);
    }
}

}  // namespace zuvaro::app

#include "moc_moment_cards.cpp"
