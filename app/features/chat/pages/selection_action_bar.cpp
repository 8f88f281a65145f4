/*
 * Shows the state of a message selection and turns clicks into signals, without acting on the
 * messages itself. The constructor, setSelection, changeEvent and showEvent all lead to refresh,
 * which sets the text and the enabled states at once but draws icons and style only while the bar
 * is visible. m_stale marks drawing that was put off, and showEvent catches up on it. The icons
 * are pixmaps with colour and pixel ratio fixed when drawn, so a new palette or a changed
 * permission needs them drawn again.
 */
#include "app/features/chat/pages/selection_action_bar.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/theme/app_colors.h"
#include "app/shared/widgets/glyphs.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// The selection bar's icons, drawn in the button's colour: the close mark and the trash are the
// application's glyphs, the forward arrow the bar's own.
enum class BarIcon { close, forward, remove };

QIcon barIcon(BarIcon kind, const QColor& color, qreal ratio) {
    const int size = 22;
    // Two pixels, in the glyph set's grid units.
    constexpr qreal kStroke = 2 * 24.0 / 22;
    // The pixmap is sized in device pixels, while drawing goes on in logical units: at a ratio of
    // 1.5 it is 33 by 33 pixels, yet the coordinates below still run from 0 to 22.
    QPixmap pixmap(int(size * ratio), int(size * ratio));
    pixmap.setDevicePixelRatio(ratio);
    // A new QPixmap has undefined content, so it must be cleared before anything is painted on it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    switch (kind) {
        case BarIcon::close:
            paintGlyph(painter, QRectF(0, 0, size, size), AppGlyph::close, color, kStroke);
            break;
        case BarIcon::forward: {
            QPainterPath arrow;
            // The shaft curves from the lower left up to (16, 9); the two lines after it meet at
            // (16.5, 9) to form the head.
            arrow.moveTo(4, 17);
            arrow.cubicTo(5, 11, 9, 9, 16, 9);
            painter.drawPath(arrow);
            painter.drawLine(QPointF(12, 5), QPointF(16.5, 9));
            painter.drawLine(QPointF(12, 13), QPointF(16.5, 9));
            break;
        }
        case BarIcon::remove:
            paintGlyph(painter, QRectF(0, 0, size, size), AppGlyph::trash, color, kStroke);
            break;
    }
    return QIcon(pixmap);
}

// The count line: the text table's, else the built-in text of the language.
QString selectedCountText(int count) {
    const QString key = AppLocalizations::countKey(u"selected_messages_count", count);
    QString text = AppLocalizations::current().get(key);
    // A text equal to its key is taken to mean that the table has no entry.
    if (text == key)
        text = pickText(count == 1 ? u"{count} message selected"_s : u"{count} messages selected"_s,
                        u"已选择 {count} 条消息"_s, u"已選擇 {count} 條消息"_s);
    // The placeholder is filled in here for both sources, so a text in the table needs {count} as
    // well. English uses the singular for 1 only: 0 gives "0 messages selected".
    return text.replace(u"{count}"_s, QString::number(count));
}

}  // namespace

SelectionActionBar::SelectionActionBar(QWidget* parent) : QWidget(parent) {
    setObjectName(u"chat_selection_bar"_s);
    // A QWidget subclass does not paint a style sheet background by itself; without this attribute
    // the background and border set in refresh would not appear.
    setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    m_cancel = new QToolButton(this);
    m_cancel->setObjectName(u"chat_selection_cancel"_s);
    m_cancel->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_cancel->setAutoRaise(true);
    m_cancel->setText(pickText(u"Cancel"_s, u"取消"_s, u"取消"_s));
    row->addWidget(m_cancel);
    m_countLabel = new QLabel(this);
    m_countLabel->setObjectName(u"chat_selection_count"_s);
    m_countLabel->setAlignment(Qt::AlignCenter);
    // The stretch of 1 gives the label all spare width, which holds Cancel at one end and the two
    // action buttons at the other.
    row->addWidget(m_countLabel, 1);
    m_forward = new QToolButton(this);
    m_forward->setObjectName(u"chat_selection_forward"_s);
    m_forward->setAutoRaise(true);
    m_forward->setToolTip(AppLocalizations::current().get(u"forward"));
    row->addWidget(m_forward);
    m_delete = new QToolButton(this);
    m_delete->setObjectName(u"chat_selection_delete"_s);
    m_delete->setAutoRaise(true);
    m_delete->setToolTip(AppLocalizations::current().get(u"delete"));
    row->addWidget(m_delete);
    connect(m_cancel, &QToolButton::clicked, this, &SelectionActionBar::cancelled);
    connect(m_forward, &QToolButton::clicked, this, &SelectionActionBar::forwardRequested);
    connect(m_delete, &QToolButton::clicked, this, &SelectionActionBar::deleteRequested);
    // The bar is not visible yet, so this sets only the text and enabled states; the icons wait
    // for the first showEvent.
    refresh();
}

void SelectionActionBar::setSelection(int count, bool canForward, bool canDelete) {
    m_count = count;
    m_canForward = canForward;
    m_canDelete = canDelete;
    refresh();
}

void SelectionActionBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Colours are looked up through this widget, so a new parent may change them just as a new
    // palette does.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        refresh();
}

void SelectionActionBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt marks a widget visible before it sends the show event, so refresh gets past its isVisible
    // test here.
    if (m_stale)
        refresh();
}

void SelectionActionBar::refresh() {
    m_countLabel->setText(selectedCountText(m_count));
    m_forward->setEnabled(m_canForward);
    m_delete->setEnabled(m_canDelete);
    // Hidden outside selection mode: its icons and colours are drawn when it shows.
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    m_stale = false;
    const bool dark = AppColors::brightnessOf(this) == Brightness::dark;
    const qreal ratio = devicePixelRatioF();
    const QColor grey = AppColors::textTertiaryFor(this);
    m_cancel->setIcon(barIcon(BarIcon::close, AppColors::textPrimaryFor(this), ratio));
    m_forward->setIcon(barIcon(BarIcon::forward, m_canForward ? AppColors::primaryFor(this) : grey, ratio));
    m_delete->setIcon(barIcon(BarIcon::remove, m_canDelete ? QColor(0xE5, 0x39, 0x35) : grey, ratio));
    // HexArgb writes the alpha first: black at alpha 217 becomes #d9000000, about 85 % opaque. The
    // id selector keeps the rule from spreading to the buttons and the label.
    const QString style = u"#chat_selection_bar { background: %1; border-top: 1px solid %2; }"_s.arg(
        (dark ? QColor(0, 0, 0, 217) : QColor(255, 255, 255, 217)).name(QColor::HexArgb),
        AppColors::dividerFor(this).name(QColor::HexArgb));
    // Setting a style sheet makes Qt restyle the widget and its children and can send change
    // events back to changeEvent, so an unchanged style is not set again.
    if (styleSheet() != style)
        setStyleSheet(style);
}

}  // namespace zuvaro::app

#include "moc_selection_action_bar.cpp"
