/*
 * Shows one pinned entry from the count, index and text of the last setEntry() and turns clicks
 * into signals. setEntry() stores the three and then updates the indicator, the fonts and the
 * label. The full text stays in m_text, so that a resize can cut it afresh to the new width. A
 * palette change restyles the labels, while the background and the bottom line read the theme's
 * colours when painted.
 */
#include "app/features/chat/pages/chat_pinned_bar.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/theme/app_colors.h"
#include "app/core/theme/brightness.h"
#include "app/features/chat/pages/chat_detail_common_widgets.h"
#include "app/shared/widgets/glyphs.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

enum class PinnedIcon { close, menu };

// The pixmap has twice the size and a device pixel ratio of 2, so the painter works in logical
// units and the icon stays sharp on dense screens: a size of 22 gives a 44 px pixmap and a stroke
// 2 units thick.
QIcon pinnedBarIcon(PinnedIcon kind, const QColor& color, int size) {
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The bar's icons are stroked an eleventh of their size thick.
    painter.setPen(QPen(color, size / 11.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const qreal s = size;
    switch (kind) {
        case PinnedIcon::close:
            paintGlyph(painter, QRectF(0, 0, s, s), AppGlyph::close, color, 24.0 / 11.0);
            break;
        case PinnedIcon::menu:
            for (const qreal y : {0.3, 0.5, 0.7}) {
                painter.drawLine(QPointF(s * 0.2, s * y), QPointF(s * 0.8, s * y));
            }
            break;
    }
    return QIcon(pixmap);
}

}  // namespace

ChatPinnedBar::ChatPinnedBar(QWidget* parent) : QWidget(parent) {
    setObjectName(u"chat_pinned_bar"_s);
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(10);
    m_indicator = new AnnouncementStackIndicator(1, 0, this);
    row->addWidget(m_indicator);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    m_title = new QLabel(this);
    m_title->setObjectName(u"chat_pinned_title"_s);
    m_textLabel = new QLabel(this);
    m_textLabel->setObjectName(u"chat_pinned_text"_s);
    // Without this the label would guess the format, and a message that contains markup would be
    // rendered as rich text.
    m_textLabel->setTextFormat(Qt::PlainText);
    m_textLabel->setMinimumWidth(0);
    // Ignored lets the layout make the label narrower than its text. Otherwise a long text would
    // ask for its full width, and elide() would have nothing to cut it to.
    m_textLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_title);
    texts->addWidget(m_textLabel);
    row->addLayout(texts, 1);
    m_dark = AppColors::brightnessOf(parent ? parent : this) == Brightness::dark;
    const QColor iconColor = AppColors::textSecondaryFor(parent ? parent : this);
    m_close = new AnnouncementIconButton(
        pinnedBarIcon(PinnedIcon::close, iconColor, AnnouncementIconButton::kIconSize), m_dark,
        [this] { Q_EMIT closeRequested(); }, this);
    m_close->setObjectName(u"chat_pinned_close"_s);
    row->addWidget(m_close);
    m_list = new AnnouncementIconButton(
        pinnedBarIcon(PinnedIcon::menu, iconColor, AnnouncementIconButton::kIconSize), m_dark,
        [this] { Q_EMIT listRequested(); }, this);
    m_list->setObjectName(u"chat_pinned_list"_s);
    row->addWidget(m_list);
}

void ChatPinnedBar::setEntry(int count, int index, const QString& text) {
    // Compared before the members are overwritten; a repeated call with the same entry announces
    // nothing to a reader.
    const bool changed = text != m_text || count != m_count || index != m_index;
    m_count = count;
    m_index = index;
    m_text = text;
    m_indicator->setState(count, index);
    // Comes before elide(), which measures the text with the font set here.
    restyle();
    m_textLabel->setToolTip(text);
    elide();
    m_list->setVisible(count >= 2);
    if (changed)
        announceAccessibleDescriptionChanged(this);
}

QString ChatPinnedBar::accessibleTextName() const {
    return pickText(u"Pinned Message"_s, u"置顶消息"_s, u"置頂消息"_s);
}

QString ChatPinnedBar::accessibleTextDescription() const {
    // The index counts from 0 and the spoken position from 1: index 1 of 3 entries reads "2 of 3".
    // With a single entry the position stays empty.
    const QString position = m_count >= 2
                                 ? pickText(u"%1 of %2"_s, u"第 %1 条，共 %2 条"_s, u"第 %1 條，共 %2 條"_s)
                                       .arg(m_index + 1)
                                       .arg(m_count)
                                 : QString();
    return joinAccessibleParts({m_text, position});
}

void ChatPinnedBar::accessibleTextPress() {
    Q_EMIT tapped();
}

void ChatPinnedBar::restyle() {
    m_title->setText(pickText(u"Pinned Message"_s, u"置顶消息"_s, u"置頂消息"_s));
    QFont title = m_title->font();
    title.setPixelSize(14);
    title.setBold(true);
    m_title->setFont(title);
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, AppColors::primaryFor(this));
    m_title->setPalette(palette);
    QFont text = m_textLabel->font();
    text.setPixelSize(14);
    m_textLabel->setFont(text);
}

void ChatPinnedBar::elide() {
    const int width = std::max(0, m_textLabel->width());
    // The label is a single line, so line breaks and runs of spaces are folded into one space
    // before the text is cut. m_text itself keeps them, and with it the tooltip.
    m_textLabel->setText(m_textLabel->fontMetrics().elidedText(m_text.simplified(), Qt::ElideRight, width));
}

void ChatPinnedBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::cardFor(this));
    painter.fillRect(QRect(0, height() - 1, width(), 1), AppColors::dividerFor(this));
}

void ChatPinnedBar::mouseReleaseEvent(QMouseEvent* event) {
    // A press that is dragged off the bar before its release is not a tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

void ChatPinnedBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    elide();
}

void ChatPinnedBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // restyle() sets the palette of the title label, not of the bar, so it does not lead back
    // here.
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

}  // namespace zuvaro::app

#include "moc_chat_pinned_bar.cpp"
