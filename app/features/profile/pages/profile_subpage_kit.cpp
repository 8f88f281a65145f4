/*
 * Builds the small widgets that the profile sub-pages share: icon pixmaps, fonts, labels, a top
 * bar, a scroll area, a painted card and a tap area. An icon request first looks for a matching
 * application glyph and otherwise strokes a path written out here. The top bar puts the icon,
 * label and font helpers together and runs the caller's callback when its back button is clicked.
 * Widgets handed in, such as the trailing one or the scrolled content, are taken into the new
 * parent. The card and the tap area are plain QWidgets that add only painting and only release
 * handling.
 */
#include "app/features/profile/pages/profile_subpage_kit.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/theme/app_colors.h"
#include "app/features/profile/common/profile_icons.h"
#include "app/features/profile/common/profile_kit.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/widgets/glyphs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QScrollArea>
#include <QToolButton>
#include <QtMath>

#include <optional>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// The sub-page marks that are the application's own glyphs.
std::optional<AppGlyph> sharedSubpageGlyph(SubpageIcon icon) {
    switch (icon) {
        case SubpageIcon::back:
            return AppGlyph::chevronLeft;
        case SubpageIcon::dots:
            return AppGlyph::moreHorizontal;
        case SubpageIcon::link:
            return AppGlyph::link;
        case SubpageIcon::close:
            return AppGlyph::close;
        case SubpageIcon::noEntry:
            return AppGlyph::block;
        case SubpageIcon::check:
            return AppGlyph::check;
        case SubpageIcon::person:
            return AppGlyph::person;
        case SubpageIcon::group:
            return AppGlyph::group;
        case SubpageIcon::share:
            return AppGlyph::share;
        case SubpageIcon::qrCode:
            return AppGlyph::qrCode;
        case SubpageIcon::send:
            return AppGlyph::send;
        case SubpageIcon::refresh:
            return AppGlyph::refresh;
        default:
            // An empty result sends subpageIconPixmap() on to drawSubpageGlyph(). Both switches
            // have a default, so a new SubpageIcon value needs a case in one of them: with none it
            // falls through both and draws nothing.
            return std::nullopt;
    }
}

// Coordinates are on the 24 × 24 grid. Pen, brush and scaling are whatever the caller set on the
// painter; this only adds the path.
void drawSubpageGlyph(QPainter& p, SubpageIcon icon) {
    QPainterPath path;
    switch (icon) {
        default:
            return;  // drawn from the application's glyphs
        case SubpageIcon::envelope:
            path.addRoundedRect(QRectF(3, 5.5, 18, 13), 2, 2);
            path.moveTo(3.5, 6.5);
            path.lineTo(12, 13);
            path.lineTo(20.5, 6.5);
            break;
        case SubpageIcon::warning:
            path.moveTo(12, 3.5);
            path.lineTo(21.5, 20);
            path.lineTo(2.5, 20);
            path.closeSubpath();
            path.moveTo(12, 10);
            path.lineTo(12, 14);
            // The dot of the exclamation mark is a segment 0.01 units long, so its visible size
            // comes from the pen and not from the path.
            path.moveTo(12, 17);
            path.lineTo(12, 17.01);
            break;
        case SubpageIcon::danger:
            path.moveTo(8.3, 3);
            path.lineTo(15.7, 3);
            path.lineTo(21, 8.3);
            path.lineTo(21, 15.7);
            path.lineTo(15.7, 21);
            path.lineTo(8.3, 21);
            path.lineTo(3, 15.7);
            path.lineTo(3, 8.3);
            path.closeSubpath();
            path.moveTo(12, 8);
            path.lineTo(12, 12.5);
            path.moveTo(12, 16);
            path.lineTo(12, 16.01);
            break;
        case SubpageIcon::personOff:
            path.addEllipse(QPointF(11, 8), 3.5, 3.5);
            path.moveTo(4, 20);
            path.cubicTo(4, 15.5, 7.5, 13.5, 11, 13.5);
            path.cubicTo(14.5, 13.5, 18, 15.5, 18, 20);
            path.moveTo(3, 3);
            path.lineTo(21, 21);
            break;
        case SubpageIcon::copyright:
            path.addEllipse(QPointF(12, 12), 9, 9);
            path.moveTo(14.8, 9.5);
            path.cubicTo(13, 7.3, 8.5, 8, 8.5, 12);
            path.cubicTo(8.5, 16, 13, 16.7, 14.8, 14.5);
            break;
        case SubpageIcon::people:
            path.addEllipse(QPointF(8, 9), 3, 3);
            path.addEllipse(QPointF(16, 9), 3, 3);
            path.moveTo(2.5, 19);
            path.cubicTo(2.5, 15, 5, 14, 8, 14);
            path.cubicTo(11, 14, 13.5, 15, 13.5, 19);
            path.moveTo(13.5, 14.3);
            path.cubicTo(14.3, 14.1, 15.1, 14, 16, 14);
            path.cubicTo(19, 14, 21.5, 15, 21.5, 19);
            break;
    }
    p.drawPath(path);
}

}  // namespace

// The application's glyph wins where there is one, so a path added above for an icon that is also
// in sharedSubpageGlyph() would never be drawn.
QPixmap subpageIconPixmap(SubpageIcon icon, const QColor& color, int size, qreal devicePixelRatio) {
    if (const std::optional<AppGlyph> shared = sharedSubpageGlyph(icon))
        return glyphPixmap(*shared, color, size, devicePixelRatio);
    // The name carries the enum's number, which makes it different for each icon; two icons under
    // one name could not be told apart by it.
    return lineIconPixmap(u"subpage-icon:%1"_s.arg(int(icon)), color, size, devicePixelRatio,
                          [icon](QPainter& p) { drawSubpageGlyph(p, icon); });
}

QFont subpageFont(qreal pixelSize, QFont::Weight weight) {
    QFont font;
    // QFont takes whole pixels and refuses sizes of zero or less, so 12.5 becomes 13 and 0.2 is
    // raised from 0 to 1.
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setWeight(weight);
    return font;
}

QLabel* subpageLabel(const QString& text, qreal pixelSize, QFont::Weight weight, const QColor& color,
                     QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Without this QLabel guesses the format, and a text that looks like markup, such as a name
    // typed by a user, would be rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(subpageFont(pixelSize, weight));
    setProfileTextColor(label, color);
    return label;
}

QWidget* buildSubpageTopBar(QWidget* parent, const QString& title, std::function<void()> onBack,
                            QWidget* trailing) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(u"subpageTopBar"_s);
    bar->setFixedHeight(56);
    // A plain QWidget does not paint its palette's Window colour by itself; the surface colour set
    // below shows only with this on.
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, AppColors::surfaceFor(parent));
    bar->setPalette(palette);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 12, 0);
    row->setSpacing(0);
    auto* back = new QToolButton(bar);
    back->setObjectName(u"subpageBack"_s);
    setAccessibleNameTexts(back, u"Back"_s, u"返回"_s, u"返回"_s);
    back->setAutoRaise(true);
    back->setCursor(Qt::PointingHandCursor);
    back->setFixedSize(48, 48);
    back->setIconSize(QSize(24, 24));
    back->setIcon(QIcon(subpageIconPixmap(SubpageIcon::back, AppColors::primaryFor(parent), 24,
                                          parent ? parent->devicePixelRatioF() : 1.0)));
    // With the bar as context object the connection ends when the bar is destroyed. An empty
    // callback is skipped, as calling an empty std::function throws.
    QObject::connect(back, &QToolButton::clicked, bar, [onBack = std::move(onBack)] {
        if (onBack)
            onBack();
    });
    QLabel* label = subpageLabel(title, 17, QFont::DemiBold, AppColors::textPrimaryFor(parent), bar);
    label->setObjectName(u"subpageTitle"_s);
    label->setAlignment(Qt::AlignCenter);
    // The title stays centred on the bar: both sides take the same width.
    auto* right = new QWidget(bar);
    auto* rightRow = new QHBoxLayout(right);
    rightRow->setContentsMargins(0, 0, 0, 0);
    rightRow->addStretch(1);
    if (trailing) {
        // From here the bar's widget tree owns the trailing widget, so a caller may create it
        // without a parent.
        trailing->setParent(right);
        rightRow->addWidget(trailing);
    }
    // The width is measured once, here, so the trailing widget needs its layout and contents
    // before the call. A hint of 60 gives 68 on both sides, a hint of 30 gives 38 and is raised to
    // 48, and no trailing widget gives 48, the back button's width.
    const int side = std::max(48, trailing ? trailing->sizeHint().width() + 8 : 0);
    right->setFixedWidth(side);
    auto* left = new QWidget(bar);
    left->setFixedWidth(side);
    auto* leftRow = new QHBoxLayout(left);
    leftRow->setContentsMargins(0, 0, 0, 0);
    leftRow->addWidget(back);
    leftRow->addStretch(1);
    row->addWidget(left);
    row->addWidget(label, 1);
    row->addWidget(right);
    return bar;
}

QScrollArea* buildSubpageScroll(QWidget* parent, QWidget* content, const QColor& background) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width. With the horizontal bar off, anything wider than
    // that would be cut, so long texts inside have to wrap.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QString color = background.name(QColor::HexArgb);
    // The child selectors stop at the content widget: cards lie one level deeper and keep their
    // own painting. The ARGB form of the colour name keeps its alpha.
    scroll->setStyleSheet(
        u"QScrollArea, QScrollArea > QWidget, QScrollArea > QWidget > QWidget "
        u"{ background: %1; border: none; }"_s.arg(color));
    // The scroll area takes ownership of the content. Its layout must be set before this call, as
    // a layout added later leaves the content unseen.
    scroll->setWidget(content);
    return scroll;
}

// The colour is read from the parent once, at construction, and is kept until setColor() replaces
// it.
SubpageCard::SubpageCard(qreal radius, QWidget* parent)
    : QWidget(parent), m_radius(radius), m_color(AppColors::cardFor(parent)) {}

void SubpageCard::setColor(const QColor& color) {
    m_color = color;
    update();
}

void SubpageCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}

SubpageTapArea::SubpageTapArea(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
}

// Runs the action without a mouse event, for callers that trigger it from code; an empty action
// does nothing.
void SubpageTapArea::tap() {
    if (m_onTap)
        m_onTap();
}

void SubpageTapArea::mouseReleaseEvent(QMouseEvent* event) {
    // Dragging out of the area before letting go cancels the tap. Such a release, or one of
    // another button, goes to QWidget, which ignores it and so lets it pass to the parent.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
    else
        QWidget::mouseReleaseEvent(event);
}

}  // namespace zuvaro::app

#include "moc_profile_subpage_kit.cpp"
