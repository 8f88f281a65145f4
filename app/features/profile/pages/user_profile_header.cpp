/*
 * Draws the pieces of a profile page header and lays out the details card under it. The costly
 * drawings are kept as pixmaps beside the values they were made from; a paint compares those
 * values, redraws on a difference and otherwise copies. Setters therefore just store values and
 * ask for a repaint. The text block keeps the full string apart from the shortened one on screen,
 * so each new width can cut it again. Taps leave as signals from the avatar ring and the card,
 * because their child labels and images let the mouse through.
 */
#include "app/features/profile/pages/user_profile_header.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/theme/app_colors.h"
#include "app/features/profile/common/panel_views.h"
#include "app/features/profile/common/profile_icons.h"
#include "app/features/profile/common/profile_kit.h"
#include "app/shared/views/media_source_policy.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>
#include <QSvgRenderer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

// ---- background --------------------------------------------------------------------------

UserProfileHeaderBackground::UserProfileHeaderBackground(QWidget* parent) : QWidget(parent) {
    // Clicks and hover pass to whatever lies beneath, so the block never takes input.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Qt skips erasing the widget before a paint, so paintEvent has to cover every pixel; it does
    // so by filling with the base colour first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void UserProfileHeaderBackground::setLook(const QList<QColor>& gradient, const QColor& foreground,
                                          qreal patternOpacity) {
    // An unchanged look costs no repaint. A changed one clears no pixmap here: paintEvent finds
    // the difference by comparing with the m_composed values.
    if (gradient == m_gradient && foreground == m_foreground && patternOpacity == m_patternOpacity)
        return;
    m_gradient = gradient;
    m_foreground = foreground;
    m_patternOpacity = patternOpacity;
    update();
}

// Returns the pattern for the current size and foreground, redrawing it when either differs from
// the last call. Opacity is left to the caller, so a new gradient or opacity recomposes the block
// without rendering the SVG again.
const QPixmap& UserProfileHeaderBackground::tintedPattern() {
    // Device pixels, so the pattern stays sharp: a 400 x 450 widget at ratio 2 needs 800 x 900.
    const QSize size = this->size() * devicePixelRatioF();
    if (size == m_patternSize && m_foreground == m_patternColor)
        return m_pattern;
    // The key is stored before loading. A failed load thus leaves a null pixmap that counts as
    // current, and the file is not tried again until the size or colour changes.
    m_patternSize = size;
    m_patternColor = m_foreground;
    ++m_patternRenders;
    QSvgRenderer renderer(MediaSourcePolicy::assetFilePath(kPatternAsset));
    if (!renderer.isValid() || size.isEmpty()) {
        m_pattern = QPixmap();
        return m_pattern;
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is moved into the pixmap below.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Covers the block: scaled to its width or height, whichever needs more, cut at the centre.
        const QSizeF natural =
            renderer.defaultSize().isEmpty() ? QSizeF(size) : QSizeF(renderer.defaultSize());
        // The larger ratio wins, so no edge stays bare. For a target of 800 x 900 and a natural
        // size of 400 x 600 the ratios are 2 and 1.5; the drawing becomes 800 x 1200 and starts at
        // y = -150, losing 150 pixels at top and bottom.
        const qreal scale = std::max(size.width() / natural.width(), size.height() / natural.height());
        const QSizeF drawn = natural * scale;
        renderer.render(
            &painter,
            QRectF(QPointF((size.width() - drawn.width()) / 2, (size.height() - drawn.height()) / 2), drawn));
        // SourceIn keeps the alpha already drawn and replaces the colour: a half-transparent
        // pattern pixel becomes the foreground at half strength, and empty pixels stay empty.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), m_foreground);
    }
    m_pattern = QPixmap::fromImage(std::move(image));
    // With the ratio set, 800 pixels at ratio 2 cover 400 logical units, so the pixmap can be
    // drawn at (0, 0) without scaling.
    m_pattern.setDevicePixelRatio(devicePixelRatioF());
    return m_pattern;
}

void UserProfileHeaderBackground::paintEvent(QPaintEvent*) {
    // The gradient with the pattern over it, composed once per size, look and theme: a repaint
    // is one opaque copy. A see-through gradient lies on the page's background.
    const QSize size = this->size() * devicePixelRatioF();
    // Read at every paint, so a changed page background is noticed without a call to setLook.
    const QColor base = AppColors::backgroundFor(this);
    if (m_composed.isNull() || m_composedSize != size || m_composedGradient != m_gradient ||
        m_composedForeground != m_foreground || m_composedOpacity != m_patternOpacity ||
        m_composedBase != base) {
        m_composedBase = base;
        m_composedSize = size;
        m_composedGradient = m_gradient;
        m_composedForeground = m_foreground;
        m_composedOpacity = m_patternOpacity;
        // An empty size still gets one pixel, since a null pixmap could not be painted on and
        // would fail the isNull test each time.
        QPixmap composed(size.isEmpty() ? QSize(1, 1) : size);
        composed.setDevicePixelRatio(devicePixelRatioF());
        composed.fill(base);
        QPainter painter(&composed);
        QLinearGradient gradient(QPointF(0, 0), QPointF(0, height()));
        // Stops are spread evenly: three colours land at 0, 0.5 and 1. A single colour is placed
        // at 0 to avoid dividing by zero.
        for (int i = 0; i < m_gradient.size(); ++i)
            gradient.setColorAt(m_gradient.size() == 1 ? 0.0 : qreal(i) / (m_gradient.size() - 1),
                                m_gradient.at(i));
        painter.fillRect(rect(), m_gradient.isEmpty() ? QBrush(Qt::gray) : QBrush(gradient));
        const QPixmap& pattern = tintedPattern();
        if (!pattern.isNull()) {
            painter.setOpacity(m_patternOpacity);
            painter.drawPixmap(0, 0, pattern);
        }
        // Ended before the assignment, so m_composed can share the finished pixels.
        painter.end();
        m_composed = composed;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_composed);
}

// ---- scroll bar --------------------------------------------------------------------------

ProfileScrollBar::ProfileScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {}

bool ProfileScrollBar::event(QEvent* event) {
    // Hover, presses, timers, palette, style, size, focus and activation may all change how the
    // bar looks.
    const QEvent::Type type = event->type();
    // Paint and update events must keep the pixmap: they pass through here before paintEvent runs,
    // and clearing it for them would force a fresh drawing on every repaint.
    if (type != QEvent::Paint && type != QEvent::UpdateRequest && type != QEvent::UpdateLater)
        m_drawn = QPixmap();
    return QScrollBar::event(event);
}

// QAbstractSlider reports range, value and step changes by calling this directly, not as an event,
// so event() alone would leave an outdated slider position in the pixmap.
void ProfileScrollBar::sliderChange(SliderChange change) {
    m_drawn = QPixmap();
    QScrollBar::sliderChange(change);
}

void ProfileScrollBar::paintEvent(QPaintEvent* event) {
    // While the pointer is over the bar or the slider is held, its parts light up: drawn as
    // the bar draws itself.
    if (underMouse() || isSliderDown()) {
        // Dropped so that the first paint after the pointer leaves or the slider is released
        // starts from the resting look. This path does not raise m_draws.
        m_drawn = QPixmap();
        QScrollBar::paintEvent(event);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // The pixmap's size is in device pixels, hence the comparison with size() * ratio. The ratio
    // is checked too, as it can change when the window moves to another screen.
    if (m_drawn.isNull() || m_drawn.size() != size() * ratio || m_drawn.devicePixelRatio() != ratio) {
        QPixmap drawn(size() * ratio);
        drawn.setDevicePixelRatio(ratio);
        // Parts the style leaves unpainted stay see-through and show what lies behind the bar.
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        QStyleOptionSlider option;
        initStyleOption(&option);
        option.subControls = QStyle::SC_All;
        // No part is marked active, so the stored picture never contains a highlight.
        option.activeSubControls = QStyle::SC_None;
        style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
        painter.end();
        m_drawn = drawn;
        ++m_draws;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_drawn);
}

// ---- avatar ring -------------------------------------------------------------------------

UserProfileAvatarRing::UserProfileAvatarRing(QWidget* avatar, qreal avatarSize, QWidget* parent)
    : QWidget(parent), m_avatar(avatar), m_avatarSize(avatarSize) {
    // The ring becomes the avatar's parent and so deletes it; the pointer passed in must not be
    // null.
    avatar->setParent(this);
    // Presses on the picture reach the ring, whose release handler emits tapped().
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCursor(Qt::PointingHandCursor);
    place();
}

void UserProfileAvatarRing::setVip(bool vip) {
    if (vip == m_vip)
        return;
    m_vip = vip;
    place();
}

void UserProfileAvatarRing::place() {
    // A fixed box of the widest ring, so the membership frame around it keeps its size; the
    // ring and the avatar sit at its centre.
    const int side = qCeil(m_avatarSize + 8);
    setFixedSize(side, side);
    const int offset = qRound((side - m_avatarSize) / 2);
    m_avatar->move(offset, offset);
    update();
}

void UserProfileAvatarRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_vip ? QColor(255, 255, 255, qRound(255 * 0.96)) : QColor(Qt::white));
    // The ring is a filled disc whose middle the avatar covers. With an avatar of 96, membership
    // gives a disc of 100 inset by 2; without it the disc is 104 and fills the box.
    const qreal inset = (width() - outerSize()) / 2;
    painter.drawEllipse(QRectF(inset, inset, outerSize(), outerSize()));
}

void UserProfileAvatarRing::mouseReleaseEvent(QMouseEvent* event) {
    // Letting go outside the box cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

// ---- details -----------------------------------------------------------------------------

namespace {

QColor detailsValueColor(const QWidget* context) {
    return AppColors::brightnessOf(context) == Brightness::dark ? QColor(Qt::white)
                                                                : QColor::fromRgba(0xFF111827);
}

void paintLabel(QLabel* label, const QColor& color) {
    setProfileTextColor(label, color);
}

}  // namespace

ProfileDetailsText::ProfileDetailsText(QString value, QString label, int maxLines, QWidget* parent)
    : QWidget(parent), m_maxLines(maxLines) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_value = new QLabel(this);
    // Text such as "<b>" appears as typed; QLabel would otherwise detect and interpret markup.
    m_value->setTextFormat(Qt::PlainText);
    QFont valueFont = m_value->font();
    valueFont.setPixelSize(19);
    valueFont.setWeight(QFont::Medium);
    m_value->setFont(valueFont);
    m_value->setWordWrap(maxLines > 1);
    // The text's own width is ignored, so a long value cannot widen the page; the layout sets the
    // width and applyValue cuts the text to it.
    m_value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_value->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    QFont labelFont = m_label->font();
    labelFont.setPixelSize(14);
    m_label->setFont(labelFont);
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(m_value);
    column->addWidget(m_label);
    setTexts(value, label);
}

void ProfileDetailsText::setTexts(const QString& value, const QString& label) {
    // The full value is kept here because the label may hold a shortened one; value() returns this
    // text.
    m_valueText = value;
    m_label->setText(label);
    paintLabel(m_value, detailsValueColor(this));
    paintLabel(m_label, AppColors::textSecondaryFor(this));
    applyValue();
}

QString ProfileDetailsText::label() const {
    return m_label->text();
}

void ProfileDetailsText::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Cuts from the full text again, so a wider block regains words that a narrower one had
    // dropped.
    applyValue();
}

void ProfileDetailsText::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange)
        paintLabel(m_value, detailsValueColor(this));
    QWidget::changeEvent(event);
}

// Fits m_valueText to the label's present width: one line is elided by Qt, several lines are
// measured with word wrap and shortened until they fit.
void ProfileDetailsText::applyValue() {
    const QFontMetrics metrics(m_value->font());
    const int lineHeight = qCeil(metrics.height() * 1.35);
    const int width = std::max(1, m_value->width());
    if (m_maxLines <= 1) {
        m_value->setText(metrics.elidedText(m_valueText, Qt::ElideRight, width));
    } else {
        // Cut after the last whole line that fits, with an ellipsis.
        QString shown = m_valueText;
        const QRect bound = metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, shown);
        // With a font height of 22 and three lines the limit is 66; a text wrapping to five lines
        // measures about 110 and is cut.
        if (bound.height() > metrics.height() * m_maxLines) {
            // The ellipsis is measured along with the text, so adding it cannot start a further
            // line. Each round removes a twentieth, at least one character: 200 characters lose
            // 10, then 9. This keeps the rounds few for long texts but may cut slightly more than
            // necessary.
            while (
                !shown.isEmpty() &&
                metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, shown + u"…"_s).height() >
                    metrics.height() * m_maxLines)
                shown.chop(std::max<qsizetype>(1, shown.size() / 20));
            shown += u"…"_s;
        }
        m_value->setText(shown);
    }
    // Keeps room for one line even when the value is empty.
    m_value->setMinimumHeight(lineHeight);
}

ProfileDetailsCard::ProfileDetailsCard(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(14);
    m_bio = new ProfileDetailsText(QString(), QString(), 3, this);
    column->addWidget(m_bio);
    m_usernameRow = new QWidget(this);
    m_usernameRow->setCursor(Qt::PointingHandCursor);
    // The row is a plain QWidget, so its mouse releases are caught in eventFilter.
    m_usernameRow->installEventFilter(this);
    auto* row = new QHBoxLayout(m_usernameRow);
    row->setContentsMargins(0, 0, 0, 0);
    m_username = new ProfileDetailsText(QString(), QString(), 1, m_usernameRow);
    // Covers the block's labels as well, so a tap on the name arrives at the row. The QR button
    // still takes its own left clicks, which therefore do not count as taps on the name.
    m_username->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_username, 1);
    m_qr = new QToolButton(m_usernameRow);
    m_qr->setObjectName(u"qrCardButton"_s);
    m_qr->setAutoRaise(true);
    m_qr->setFixedSize(28, 28);
    m_qr->setIconSize(QSize(22, 22));
    m_qr->setToolTip(pickText(u"QR Card"_s, u"二维码名片"_s, u"QR 名片"_s));
    connect(m_qr, &QToolButton::clicked, this, &ProfileDetailsCard::qrRequested);
    row->addWidget(m_qr);
    column->addWidget(m_usernameRow);
    // Stays hidden until setDetails receives a username.
    m_usernameRow->hide();
}

void ProfileDetailsCard::setDetails(const QString& bio, const std::optional<QString>& username) {
    const AppLocalizations texts = AppLocalizations::current();
    m_bio->setTexts(bio.isEmpty() ? texts.get(u"no_bio") : bio, texts.get(u"bio"));
    // No username, an empty one and one of only spaces all end as an empty string and hide the
    // row; " ann " is shown as "@ann".
    const QString trimmed = username ? username->trimmed() : QString();
    m_usernameRow->setVisible(!trimmed.isEmpty());
    // In the colours of the theme at the time: the page sets its details again after a change.
    m_qr->setIcon(
        QIcon(profileIconPixmap(ProfileIcon::qrCode, AppColors::primaryFor(this), 22, devicePixelRatioF())));
    if (!trimmed.isEmpty())
        m_username->setTexts(u"@"_s + trimmed, texts.get(u"username"));
}

bool ProfileDetailsCard::showsUsername() const {
    // Asks for the row's own hidden flag, as isVisible() would also be false while the card or a
    // parent is not on screen.
    return !m_usernameRow->isHidden();
}

void ProfileDetailsCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::cardFor(this));
    painter.drawRoundedRect(QRectF(rect()), 16, 16);
}

bool ProfileDetailsCard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && watched == m_usernameRow) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The position is relative to the row, which received the event. The signal carries the
        // full value with its "@", even if the label shows it elided.
        if (mouse->button() == Qt::LeftButton && m_usernameRow->rect().contains(mouse->position().toPoint()))
            Q_EMIT usernameTapped(m_username->value());
    }
    // The release is not consumed, so the row still handles it as usual.
    return QWidget::eventFilter(watched, event);
}

}  // namespace zuvaro::app

#include "moc_user_profile_header.cpp"
