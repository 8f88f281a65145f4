/*
 * Builds and paints the small hand-drawn pieces of the search screen: the field box, the centred
 * state view, the load-more button, and the tint and magnifier helpers they share with other code.
 * The constructors read the theme colours for child icons, field text and labels once, while the
 * paint events ask for the field background and the link colour at each paint. No search logic
 * lives here: whoever creates these widgets connects to the field, to the clear button and to the
 * load-more click.
 */
#include "app/features/search/pages/search_page_parts.h"

#include "app/core/theme/app_colors.h"
#include "app/shared/accessibility/accessible_text.h"
#include "framework/clock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

constexpr int kFieldHeight = 36;
constexpr int kFieldRadius = 10;
constexpr int kSearchIcon = 20;
constexpr int kClearIcon = 18;

// A plain painted glyph of a fixed size.
class Glyph : public QWidget {
public:
    using Painter = void (*)(QPainter&, const QRectF&, const QColor&);

    Glyph(int size, Painter paint, QColor color, QWidget* parent)
        : QWidget(parent), m_paint(paint), m_color(std::move(color)) {
        setFixedSize(size, size);
        // The mouse goes to whatever lies beneath, so the glyph on top of the clear button leaves
        // presses to the button.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        m_paint(painter, QRectF(rect()), m_color);
    }

private:
    Painter m_paint;
    QColor m_color;
};

// A default argument is not part of a function pointer's type, so these two wrappers fix `crossed`
// to fit `Glyph::Painter`.
void paintPlainSearch(QPainter& painter, const QRectF& box, const QColor& color) {
    paintSearchGlyph(painter, box, color, false);
}

void paintCrossedSearch(QPainter& painter, const QRectF& box, const QColor& color) {
    paintSearchGlyph(painter, box, color, true);
}

void paintClear(QPainter& painter, const QRectF& box, const QColor& color) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // One pixel of inset keeps the smoothed edge of the disc inside the widget.
    painter.drawEllipse(box.adjusted(1, 1, -1, -1));
    QPen pen(Qt::white, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // The cross fills the middle 32% of the box: at 18 pixels each side gives up 6.12, which
    // leaves arms across a square of 5.76.
    const QRectF cross =
        box.adjusted(box.width() * 0.34, box.height() * 0.34, -box.width() * 0.34, -box.height() * 0.34);
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.topRight(), cross.bottomLeft());
}

}  // namespace

void tintLabel(QLabel* label, const QColor& color) {
    // This replaces the label's whole style sheet, so any rule set on the label before is lost.
    label->setStyleSheet(
        u"QLabel { color: rgba(%1, %2, %3, %4); background: transparent; }"_s.arg(color.red())
            .arg(color.green())
            .arg(color.blue())
            .arg(color.alpha()));
}

void paintSearchGlyph(QPainter& painter, const QRectF& box, const QColor& color, bool crossed) {
    // The glyph is drawn in a square of the shorter side, centred in the box. The stroke is a
    // twelfth of it but at least 1.5: about 1.67 at 20 pixels, 4 at 48.
    const qreal s = qMin(box.width(), box.height());
    const qreal stroke = qMax<qreal>(1.5, s / 12);
    QPen pen(color, stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QPointF origin = box.topLeft() + QPointF((box.width() - s) / 2, (box.height() - s) / 2);
    // The ring spans 0.14 to 0.70 of the side, so its centre is at 0.42 and its radius 0.28. On
    // the diagonal its edge lies at about 0.42 + 0.20 = 0.62, which is where the handle starts.
    const QRectF ring(origin + QPointF(s * 0.14, s * 0.14), QSizeF(s * 0.56, s * 0.56));
    painter.drawEllipse(ring);
    painter.drawLine(origin + QPointF(s * 0.62, s * 0.62), origin + QPointF(s * 0.86, s * 0.86));
    if (crossed) {
        painter.drawLine(origin + QPointF(s * 0.12, s * 0.12), origin + QPointF(s * 0.88, s * 0.88));
    }
}

SearchFieldBox::SearchFieldBox(QWidget* parent) : QWidget(parent) {
    setObjectName(u"SearchFieldBox"_s);
    // At least the box's own height, and as high as a line of the field's font needs.
    setMinimumHeight(kFieldHeight);
    // A fixed vertical policy makes the surrounding layout use the height hint, so the box does
    // not stretch into spare room.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 8, 0);
    row->setSpacing(6);
    row->addWidget(new Glyph(kSearchIcon, &paintPlainSearch, AppColors::textTertiaryFor(parent), this));
    m_field = new QLineEdit(this);
    m_field->setObjectName(u"SearchField"_s);
    setAccessibleNameTexts(m_field, u"Search"_s, u"搜索"_s, u"搜尋"_s);
    m_field->setFrame(false);
    // The box draws the field's background; the application's padding for fields would leave the
    // text less than a line.
    m_field->setStyleSheet(u"QLineEdit { background: transparent; border: none; padding: 0px; }"_s);
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, AppColors::textPrimaryFor(parent));
    palette.setColor(QPalette::PlaceholderText, AppColors::textTertiaryFor(parent));
    m_field->setPalette(palette);
    row->addWidget(m_field, 1);
    m_clear = new QToolButton(this);
    m_clear->setObjectName(u"SearchClear"_s);
    setAccessibleNameTexts(m_clear, u"Clear"_s, u"清除"_s, u"清除"_s);
    m_clear->setAutoRaise(true);
    // The button is 22 square and the glyph 18, so moving the glyph by 2 centres it. Showing the
    // button only while there is text, and clearing the field, is left to the user of
    // `clearButton()`.
    m_clear->setFixedSize(kClearIcon + 4, kClearIcon + 4);
    m_clear->setCursor(Qt::PointingHandCursor);
    auto* glyph = new Glyph(kClearIcon, &paintClear, AppColors::textTertiaryFor(parent), m_clear);
    glyph->move(2, 2);
    row->addWidget(m_clear);
}

void SearchFieldBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::inputBackgroundFor(this));
    painter.drawRoundedRect(QRectF(rect()), kFieldRadius, kFieldRadius);
}

SearchStateView::SearchStateView(Kind kind, const QString& text, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_text(text) {
    setObjectName(kind == Kind::empty ? u"SearchEmptyState"_s : u"SearchNoResults"_s);
    const QColor tertiary = AppColors::textTertiaryFor(parent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, kind == Kind::empty ? 96 : 48, 24, 24);
    column->setSpacing(12);
    const int iconSize = kind == Kind::empty ? 64 : 48;
    column->addWidget(
        new Glyph(iconSize, kind == Kind::empty ? &paintPlainSearch : &paintCrossedSearch, tertiary, this), 0,
        Qt::AlignHCenter);
    auto* label = new QLabel(text, this);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // Only the no-results text gets a size of its own; the empty state keeps the font the label
    // already has.
    QFont font = label->font();
    if (kind == Kind::noResults) {
        font.setPixelSize(16);
    }
    label->setFont(font);
    tintLabel(label, tertiary);
    // The whole width: a label placed at its own hint width wraps at a guessed width and shows
    // only the part of its lines its one-line height holds.
    column->addWidget(label);
    if (kind == Kind::empty) {
        column->addStretch(1);
    }
}

LoadMoreButton::LoadMoreButton(const QString& text, bool loading, QWidget* parent)
    : QToolButton(parent), m_loading(loading) {
    setObjectName(u"SearchLoadMore"_s);
    setText(text);
    setAutoRaise(true);
    // The loading state is fixed for the life of the button, so a change of state needs a new
    // button. Disabled while loading, it cannot be clicked for a second page.
    setEnabled(!loading);
    setCursor(Qt::PointingHandCursor);
    QFont font = this->font();
    font.setPixelSize(14);
    setFont(font);
    const int textWidth = QFontMetrics(font).horizontalAdvance(text);
    // The width is 12 before the text, 6 between text and icon, 18 for the icon and 12 behind it.
    // `paintEvent` places things by the same numbers, so both must change together: a text of 80
    // gives 128, with the icon at 98.
    setFixedSize(textWidth + 18 + 6 + 24, 36);
    if (loading) {
        m_spin = new ClockTimer(this);
        m_spin->setInterval(50);
        connect(m_spin, &ClockTimer::timeout, this, [this] {
            // Twelve ticks of 30 degrees make one turn, and the remainder keeps the angle below
            // 360.
            m_angle = (m_angle + 30) % 360;
            update();
        });
        m_spin->start();
    }
}

void LoadMoreButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor link = AppColors::linkFor(this);
    QColor color = link;
    // Loading also disables the button, but then it keeps the full colour; only a button disabled
    // for another reason is dimmed.
    if (!isEnabled() && !m_loading) {
        color.setAlphaF(0.5);
    }
    painter.setPen(color);
    painter.setFont(font());
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
    const QRectF textBox(12, 0, textWidth, height());
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, text());
    const qreal iconX = textBox.right() + 6;
    if (m_loading) {
        QPen pen(link, 2);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        const QRectF spinner(iconX + 1, (height() - 16) / 2.0, 16, 16);
        // Angles count in sixteenths of a degree and grow anticlockwise, so the negated start
        // turns the three-quarter arc clockwise. The inset of 1 keeps the stroke of 2 inside the
        // 16 square.
        painter.drawArc(spinner.adjusted(1, 1, -1, -1), -m_angle * 16, 270 * 16);
        return;
    }
    // The expand chevron.
    QPen pen(color, 1.8);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    const qreal cy = height() / 2.0;
    painter.drawPolyline(
        QList<QPointF>{{iconX + 4, cy - 2.5}, {iconX + 9, cy + 2.5}, {iconX + 14, cy - 2.5}});
}

}  // namespace zuvaro::app

#include "moc_search_page_parts.cpp"
