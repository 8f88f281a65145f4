/*
 * Draws a name in one colour or a gradient chosen from a fixed table, with a plain fallback colour
 * when the setting chooses none. Measuring and painting both go through nameFont and layoutLines,
 * so the height promised to a layout matches the lines that are drawn. The setting is kept as raw
 * text and parsed again at each paint through chosenColor, so there is no cached colour to
 * refresh. A colour setter therefore needs only a repaint, while a new name also invalidates the
 * geometry.
 */
#include "app/shared/widgets/avatar/colored_name_widget.h"

#include "app/core/theme/app_colors.h"
#include "app/shared/widgets/line_clamp_label.h"

#include <QDebug>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace zuvaro::app {

namespace {

// Stands for "no width limit" in sizeHint: wide enough that an ordinary name is measured uncut.
constexpr int kMaxLayoutWidth = 100000;

}  // namespace

QDebug operator<<(QDebug debug, const NameColor& color) {
    // Restores the caller's stream settings on return, so nospace() does not leak into what is
    // printed next.
    QDebugStateSaver saver(debug);
    debug.nospace() << "NameColor(" << color.start.name(QColor::HexArgb);
    if (color.end)
        debug << " -> " << color.end->name(QColor::HexArgb);
    debug << ')';
    return debug;
}

// A maxLines of 0 or less is raised to 1, so the `!= 1` tests here and in hasHeightForWidth mean
// "more than one line".
ColoredNameWidget::ColoredNameWidget(QString name, std::optional<QString> nameColor, qreal fontSize,
                                     std::optional<QFont::Weight> fontWeight,
                                     std::optional<QColor> defaultColor, int maxLines,
                                     Qt::TextElideMode overflow, QWidget* parent)
    : QWidget(parent)
    , m_name(std::move(name))
    , m_nameColor(std::move(nameColor))
    , m_fontSize(fontSize)
    , m_fontWeight(fontWeight)
    , m_defaultColor(defaultColor)
    , m_maxLines(std::max(1, maxLines))
    , m_overflow(overflow) {
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Must agree with hasHeightForWidth: only a name that may wrap changes its height with its
    // width.
    policy.setHeightForWidth(m_maxLines != 1);
    setSizePolicy(policy);
}

ColoredNameWidget::~ColoredNameWidget() = default;

// The position in the table is the number stored in settings, so moving an entry changes the
// colour of names already set. The table is built once, on the first call.
const std::array<NameColor, ColoredNameWidget::kNameColorCount>& ColoredNameWidget::nameColors() {
    static const std::array<NameColor, kNameColorCount> table{{
        {QColor(0xFF3390EC), std::nullopt},
        {QColor(0xFF4FAE4E), std::nullopt},
        {QColor(0xFFF5A623), std::nullopt},
        {QColor(0xFFE05656), std::nullopt},
        {QColor(0xFF9B7CE0), std::nullopt},
        {QColor(0xFF50B6C5), std::nullopt},
        {QColor(0xFFFF7EB3), std::nullopt},
        {QColor(0xFF7D8B99), std::nullopt},
        {QColor(0xFF5B9EE1), QColor(0xFF54C7A6)},
        {QColor(0xFF54C7A6), QColor(0xFFB8E986)},
        {QColor(0xFFF5A623), QColor(0xFFE05656)},
        {QColor(0xFF9B7CE0), QColor(0xFF50B6C5)},
        {QColor(0xFF50B6C5), QColor(0xFF5B9EE1)},
        {QColor(0xFFFF7EB3), QColor(0xFFF5A623)},
        {QColor(0xFF5B9EE1), QColor(0xFF9B7CE0)},
        {QColor(0xFFE05656), QColor(0xFF9B7CE0)},
    }};
    return table;
}

// The first item starting with "name:" decides. For "bg:3,name:12" that is entry 12, the gradient
// from 0xFF50B6C5 to 0xFF5B9EE1.
std::optional<NameColor> ColoredNameWidget::nameColorFor(const std::optional<QString>& setting) {
    if (!setting || setting->isEmpty())
        return std::nullopt;
    const QStringList items = setting->split(u',');
    for (const QString& item : items) {
        if (!item.startsWith(u"name:"))
            continue;
        // Unreadable text counts as entry 0; out of range is clamped.
        bool ok = false;
        // Skips the five characters of "name:". "name:99" ends at entry 15, "name:-4" and "name:x"
        // at entry 0, so at() stays within the table.
        const qlonglong index = QStringView(item).mid(5).trimmed().toLongLong(&ok, 10);
        const qlonglong clamped = ok ? std::clamp<qlonglong>(index, 0, kNameColorCount - 1) : 0;
        return nameColors().at(std::size_t(clamped));
    }
    return std::nullopt;
}

void ColoredNameWidget::setName(const QString& name) {
    if (name == m_name)
        return;
    m_name = name;
    updateGeometry();
    update();
    // Comes after m_name is stored, because accessibleTextName reads that member.
    announceAccessibleNameChanged(this);
}

void ColoredNameWidget::setNameColor(const std::optional<QString>& nameColor) {
    m_nameColor = nameColor;
    update();
}

void ColoredNameWidget::setDefaultColor(const std::optional<QColor>& color) {
    m_defaultColor = color;
    update();
}

QColor ColoredNameWidget::effectiveDefaultColor() const {
    if (m_defaultColor)
        return *m_defaultColor;
    return AppColors::brightnessOf(this) == Brightness::dark ? QColor(Qt::white) : QColor(Qt::black);
}

QFont ColoredNameWidget::nameFont() const {
    QFont font = this->font();
    // Pixel sizes must be above zero, so a font size that rounds to 0 becomes 1.
    font.setPixelSize(std::max(1, int(std::lround(m_fontSize))));
    if (m_fontWeight)
        font.setWeight(*m_fontWeight);
    return font;
}

QStringList ColoredNameWidget::layoutLines(qreal width) const {
    QStringList lines = clampTextToLines(m_name, nameFont(), width, m_maxLines, m_overflow);
    // An empty name still counts as one line, which keeps the row's height instead of collapsing
    // it to 0.
    if (lines.isEmpty())
        lines.append(QString());
    return lines;
}

QSize ColoredNameWidget::sizeHint() const {
    const QFontMetricsF metrics(nameFont());
    const QStringList lines = layoutLines(kMaxLayoutWidth);
    qreal width = 0;
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    return QSize(int(std::ceil(width)), int(std::ceil(metrics.height() * lines.size())));
}

// The zero width lets a layout squeeze the name, which is then cut by the overflow mode; one line
// of height is kept.
QSize ColoredNameWidget::minimumSizeHint() const {
    const QFontMetricsF metrics(nameFont());
    return QSize(0, int(std::ceil(metrics.height())));
}

int ColoredNameWidget::heightForWidth(int width) const {
    const QFontMetricsF metrics(nameFont());
    // Rounded once after multiplying: two lines of 16.5 need 33 pixels, not 34.
    return int(std::ceil(metrics.height() * layoutLines(width).size()));
}

void ColoredNameWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = nameFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    const QStringList lines = layoutLines(width());

    qreal textWidth = 0;
    for (const QString& line : lines)
        textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
    // When the text is wider than the widget, the gradient ends at the visible edge, so the end
    // colour is still reached.
    textWidth = std::min<qreal>(textWidth, width());

    const std::optional<NameColor> chosen = chosenColor();
    if (!chosen) {
        painter.setPen(effectiveDefaultColor());
    } else if (!chosen->isGradient()) {
        painter.setPen(chosen->start);
    } else {
        // The glyphs show a left-to-right gradient across the text's own bounds.
        QLinearGradient gradient(QPointF(0, 0), QPointF(std::max<qreal>(textWidth, 1), 0));
        gradient.setColorAt(0, chosen->start);
        gradient.setColorAt(1, *chosen->end);
        // Text takes its colour from the pen, so the gradient goes in as the pen's brush. It lies
        // in widget coordinates, so every line shares the same sweep.
        painter.setPen(QPen(QBrush(gradient), 0));
    }
    qreal y = 0;
    for (const QString& line : lines) {
        painter.drawText(QRectF(0, y, width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += metrics.height();
    }
}

}  // namespace zuvaro::app

#include "moc_colored_name_widget.cpp"
