/*
 * Draws and arranges the small widgets a membership page is assembled from, and offers helpers
 * that style labels, render glyphs and swap one widget for another in a layout. The card and the
 * divider look up their theme colour while painting, so a repaint is enough after a theme change,
 * whereas labels and chips take their colours once, when they are styled or built. The chip wrap
 * uses a single placement pass both to measure and to position, so the height it reports is the
 * height it fills.
 */
#include "app/features/vip/pages/vip_page_parts.h"

#include "app/core/theme/app_colors.h"
#include "app/features/vip/widgets/vip_glyphs.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

VipCard::VipCard(QWidget* parent) : QWidget(parent) {}

void VipCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::cardFor(this));
    painter.drawRoundedRect(QRectF(rect()), 14, 14);
}

VipDivider::VipDivider(int inset, QWidget* parent) : QWidget(parent), m_inset(inset) {
    setFixedHeight(1);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VipDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The line runs from the inset to the right edge. With an inset of 60 in a widget 40 wide the
    // length would be -20, so it is held at 0 and nothing is drawn.
    painter.fillRect(QRect(m_inset, 0, qMax(0, width() - m_inset), 1), AppColors::dividerFor(this));
}

VipIconTile::VipIconTile(int side, qreal radius, qreal iconSize, const QColor& fill, const QColor& ink,
                         QWidget* parent)
    : QWidget(parent), m_radius(radius), m_iconSize(iconSize) {
    setFixedSize(side, side);
    // The colours live in dynamic properties, not fields; paintEvent reads them again through
    // fill() and ink(), so a changed property shows at the next paint.
    setProperty("fill", fill);
    setProperty("ink", ink);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QColor VipIconTile::fill() const {
    return property("fill").value<QColor>();
}

QColor VipIconTile::ink() const {
    return property("ink").value<QColor>();
}

void VipIconTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill());
    painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    // Centres the medal: a tile of side 40 with an icon of 22 puts the box's corner at 20 - 11 = 9
    // on both axes.
    const QRectF box(QPointF(width() / 2.0 - m_iconSize / 2.0, height() / 2.0 - m_iconSize / 2.0),
                     QSizeF(m_iconSize, m_iconSize));
    paintVipMedalOutline(painter, box, ink());
}

VipElidedLabel::VipElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize VipElidedLabel::minimumSizeHint() const {
    // A minimum width of 0 lets a layout make the label narrower than its text, which is what
    // brings the ellipsis into play; the height stays that of QLabel.
    return {0, QLabel::minimumSizeHint().height()};
}

void VipElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    const QRect area = contentsRect();
    painter.drawText(area, int(alignment()) | Qt::TextSingleLine,
                     fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
}

VipChipWrap::VipChipWrap(const QStringList& texts, QWidget* parent) : QWidget(parent) {
    setObjectName(u"planChips"_s);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Both colours are written into the chips' style sheets here, so chips built under one theme
    // keep its colours until the wrap is built again.
    const QColor ink = AppColors::textSecondaryFor(parent);
    const QColor fill = AppColors::primaryWithOpacity(parent, 0.08);
    for (const QString& text : texts) {
        auto* chip = new QLabel(text, this);
        chip->setObjectName(u"planChip"_s);
        chip->setTextFormat(Qt::PlainText);
        chip->setStyleSheet(
            u"QLabel { font-size: 11px; color: %1; background: rgba(%2, %3, %4, %5);"
            " border-radius: 9px; padding: 2px 8px; }"_s.arg(ink.name())
                .arg(fill.red())
                .arg(fill.green())
                .arg(fill.blue())
                .arg(fill.alpha()));
        m_chips.append(chip);
    }
}

QStringList VipChipWrap::texts() const {
    QStringList texts;
    for (const QLabel* chip : m_chips) {
        texts.append(chip->text());
    }
    return texts;
}

// Flows the chips left to right and returns the height used; without `apply` nothing moves. Chips
// 50, 40 and 30 wide and 18 high in a width of 100: the first sits at x 0, the second at 56 and
// ends at 96, the third would start at 102, so it wraps to y 24 and the result is 42. No chips
// give 0.
int VipChipWrap::place(int width, bool apply) const {
    constexpr int kGap = 6;
    int x = 0;
    int y = 0;
    int line = 0;
    for (QLabel* chip : m_chips) {
        const QSize size = chip->sizeHint();
        // The test for x > 0 keeps a chip that is wider than the whole row on the line it starts,
        // instead of leaving an empty line above it.
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += line + kGap;
            line = 0;
        }
        if (apply) {
            chip->setGeometry(QRect(QPoint(x, y), size));
        }
        x += size.width() + kGap;
        line = qMax(line, size.height());
    }
    return y + line;
}

int VipChipWrap::heightForWidth(int width) const {
    return place(width, false);
}

QSize VipChipWrap::sizeHint() const {
    int width = 0;
    for (const QLabel* chip : m_chips) {
        // Counts a gap after each chip, the last included, so at the hinted width all chips fit on
        // one line.
        width += chip->sizeHint().width() + 6;
    }
    return {width, place(width, false)};
}

QSize VipChipWrap::minimumSizeHint() const {
    return {0, 0};
}

void VipChipWrap::resizeEvent(QResizeEvent*) {
    // Chips are positioned only here; the size queries run the same pass without touching them.
    place(width(), true);
}

void paintVipMedalOutline(QPainter& painter, const QRectF& box, const QColor& color) {
    const QPainterPath medal = vip_glyphs::medal(box);
    painter.save();
    painter.setBrush(Qt::NoBrush);
    // The stroke grows with the box but never falls below 1.2: a box of 24 gives 1.8, while a box
    // of 12 would give 0.9 and gets 1.2.
    painter.setPen(QPen(color, qMax(1.2, box.width() * 0.075), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(medal);
    painter.restore();
}

void styleVipLabel(QLabel* label, int pixelSize, QFont::Weight weight, const QColor& color) {
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    // The colour goes into the palette as well as the style sheet, because VipElidedLabel paints
    // its text itself with the palette's foreground colour.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setStyleSheet(
        u"color: %1; font-size: %2px; font-weight: %3;"_s.arg(color.name()).arg(pixelSize).arg(int(weight)));
}

QLabel* vipLabel(const QString& text, int pixelSize, QFont::Weight weight, const QColor& color,
                 QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    styleVipLabel(label, pixelSize, weight, color);
    return label;
}

QWidget* vipSectionTitle(const QString& text, QWidget* parent) {
    QLabel* title = vipLabel(text, 14, QFont::DemiBold, AppColors::textSecondaryFor(parent), parent);
    title->setContentsMargins(4, 8, 4, 0);
    return title;
}

QPixmap vipGlyphPixmap(WalletGlyph glyph, const QColor& color, int size) {
    QPixmap pixmap(size * 2, size * 2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintWalletGlyph(painter, QRectF(0, 0, size * 2, size * 2), glyph, color);
    painter.end();
    // Set after painting, because the glyph is drawn in real pixels: size 20 fills a 40 by 40
    // pixmap that then counts as 20 by 20. With the ratio set first, the painter would scale the
    // 40-unit box to twice the pixmap.
    pixmap.setDevicePixelRatio(2.0);
    return pixmap;
}

void replaceVipWidget(QBoxLayout* layout, QWidget* previous, QWidget* next) {
    if (previous) {
        layout->replaceWidget(previous, next);
        // Hidden at once, since deleteLater keeps the old widget alive until the event loop runs
        // and it would otherwise stay visible; the delay also lets a handler of that widget make
        // this call.
        previous->hide();
        previous->deleteLater();
    } else {
        layout->addWidget(next);
    }
    // Shown at once rather than in the event loop's next turn, as a layout shows what it is given,
    // so that the page's height, and where it is scrolled to, hold across the change.
    if (next && !next->testAttribute(Qt::WA_WState_ExplicitShowHide) && next->parentWidget() &&
        next->parentWidget()->isVisible())
        next->show();
}

}  // namespace zuvaro::app
