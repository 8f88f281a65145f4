/*
 * Builds a frameless bottom sheet out of rows that paint themselves. The constructor creates the
 * rows and stores the full title and address as tool tips; present() later reads them back,
 * because the room for text is known only once the window's width is. Copy and refresh clicks are
 * passed on as signals and do not close the sheet here, while cancel rejects the dialog. Colours
 * are looked up through AppColors, mostly at paint time.
 */
#include "app/shared/views/in_app_browser_sheet.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/theme/app_colors.h"
#include "app/shared/views/in_app_browser_parts.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

namespace zuvaro::app {

namespace {

constexpr int kCardRadius = 12;

// `text` laid out at `width`, cut after `lines` lines with an ellipsis.
QString elideToLines(const QString& text, const QFont& font, int width, int lines) {
    // Needs `lines` of at least 1, since starts[lines - 1] is read below. Text that already fits
    // comes back unchanged.
    QTextLayout layout(text, font);
    layout.beginLayout();
    QList<int> starts;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the next createLine(), because it decides where this line
        // ends and the next one starts.
        line.setLineWidth(width);
        starts.append(line.textStart());
    }
    layout.endLayout();
    if (starts.size() <= lines)
        return text;
    QStringList kept;
    // Copies the lines before the last one kept. With `lines` 2 that is only the first; trimming
    // removes the space left at the wrap point.
    for (int i = 0; i + 1 < lines; ++i)
        kept.append(text.mid(starts[i], starts[i + 1] - starts[i]).trimmed());
    // Everything from the last kept line onwards goes into one elided line, so the ellipsis stands
    // for all the text that was cut.
    kept.append(QFontMetrics(font).elidedText(text.mid(starts[lines - 1]), Qt::ElideRight, width));
    // The explicit breaks keep the wrapping found here.
    return kept.join(u'\n');
}

// A full-width option row: a 24-pixel icon in the link colour, 14, the label in 16 px.
class SheetOption : public QPushButton {
public:
    SheetOption(BrowserIcon icon, const QString& label, QWidget* parent)
        : QPushButton(label, parent), m_icon(icon) {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QFont font = this->font();
        font.setPixelSize(16);
        setFont(font);
        // 52 pixels: the icon with 14 above and below, matching the icon's y of 14 in
        // paintEvent().
        setFixedHeight(24 + 2 * 14);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The press tint has to be drawn here, since this override replaces the button's own
        // painting.
        if (isDown())
            painter.fillRect(rect(), AppColors::withOpacity(AppColors::textPrimaryFor(this), 0.06));
        drawBrowserIcon(painter, QRectF(20, 14, 24, 24), m_icon, AppColors::linkFor(this));
        painter.setPen(AppColors::textPrimaryFor(this));
        // The label's own look, whatever the style sheet says of buttons.
        QFont label = font();
        label.setPixelSize(16);
        label.setWeight(QFont::Normal);
        painter.setFont(label);
        // The label starts at x = 58, after the left margin, icon and gap, and stops 20 short of
        // the right edge: a row 360 wide leaves it 282.
        painter.drawText(QRect(20 + 24 + 14, 0, width() - 20 - 24 - 14 - 20, height()),
                         Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    BrowserIcon m_icon;
};

// A filled, rounded button with a centred label. It paints itself completely, so its fill follows
// the theme's brightness at each repaint.
class CancelButton : public QPushButton {
public:
    CancelButton(const QString& label, QWidget* parent) : QPushButton(label, parent) {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        QFont font = this->font();
        font.setPixelSize(17);
        font.setWeight(QFont::DemiBold);
        setFont(font);
        // Taken from the font's line height, so the button grows with the font's metrics instead
        // of clipping the label.
        setFixedHeight(QFontMetrics(font).height() + 2 * 14);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::brightnessOf(this) == Brightness::dark ? QColor::fromRgba(0xFF29313A)
                                                                           : QColor::fromRgba(0xFFEEEEEE));
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
        painter.setPen(AppColors::textPrimaryFor(this));
        // Size and weight are set again for the same reason as in SheetOption.
        QFont label = font();
        label.setPixelSize(17);
        label.setWeight(QFont::DemiBold);
        painter.setFont(label);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The drag handle: 36 by 5 in the divider colour.
class SheetHandle : public QWidget {
public:
    explicit SheetHandle(QWidget* parent) : QWidget(parent) { setFixedHeight(5); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::dividerFor(this));
        // Centred by hand: a sheet 360 wide puts the left edge at 162. The radius is half the
        // height, which makes the ends fully round.
        painter.drawRoundedRect(QRectF((width() - 36) / 2.0, 0, 36, 5), 2.5, 2.5);
    }
};

}  // namespace

InAppBrowserSheet::InAppBrowserSheet(const QString& title, const QString& address, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    // Lets what lies beneath show through outside the rounded card that paintEvent() fills.
    setAttribute(Qt::WA_TranslucentBackground);
    // Closing or rejecting the sheet also deletes it, so a pointer to it must not be used after
    // that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(0);
    layout->addWidget(new SheetHandle(this));
    layout->addSpacing(16);
    // Both labels are created here or neither is: without a title the address is not shown, and
    // m_title and m_address stay null.
    if (!title.isEmpty()) {
        m_title = new QLabel(title, this);
        QFont titleFont = m_title->font();
        titleFont.setPixelSize(16);
        titleFont.setWeight(QFont::DemiBold);
        m_title->setFont(titleFont);
        m_title->setAlignment(Qt::AlignHCenter);
        m_title->setWordWrap(true);
        // Holds the uncut title for present(), which replaces the visible text with a shortened
        // one.
        m_title->setToolTip(title);
        m_title->setContentsMargins(16, 0, 16, 0);
        layout->addWidget(m_title);
        layout->addSpacing(4);
        m_address = new QLabel(this);
        QFont addressFont = m_address->font();
        addressFont.setPixelSize(13);
        m_address->setFont(addressFont);
        m_address->setAlignment(Qt::AlignHCenter);
        m_address->setContentsMargins(16, 0, 16, 0);
        m_address->setText(address);
        // As with the title, this is the full text that present() shortens from.
        m_address->setToolTip(address);
        QPalette palette = m_address->palette();
        palette.setColor(QPalette::WindowText, AppColors::textSecondaryFor(parent));
        m_address->setPalette(palette);
        layout->addWidget(m_address);
        layout->addSpacing(16);
    } else {
        // Together with the 16 above, this leaves 24 between the handle and the first option.
        layout->addSpacing(8);
    }
    m_copy = new SheetOption(
        BrowserIcon::copy,
        pickText(QStringLiteral("Copy Link"), QStringLiteral("拷贝链接"), QStringLiteral("複製連結")), this);
    m_refresh = new SheetOption(
        BrowserIcon::refresh,
        pickText(QStringLiteral("Refresh"), QStringLiteral("刷新"), QStringLiteral("重新整理")), this);
    layout->addWidget(m_copy);
    layout->addWidget(m_refresh);
    layout->addSpacing(8);
    // Insets the cancel button by 16 on each side, while the option rows span the whole width so
    // that their press tint reaches both edges.
    auto* cancelRow = new QHBoxLayout;
    cancelRow->setContentsMargins(16, 0, 16, 0);
    m_cancel = new CancelButton(
        pickText(QStringLiteral("Cancel"), QStringLiteral("取消"), QStringLiteral("取消")), this);
    cancelRow->addWidget(m_cancel);
    layout->addLayout(cancelRow);

    connect(m_copy, &QPushButton::clicked, this, &InAppBrowserSheet::copyLinkChosen);
    connect(m_refresh, &QPushButton::clicked, this, &InAppBrowserSheet::refreshChosen);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void InAppBrowserSheet::present(QWidget* anchor) {
    QWidget* window = anchor ? anchor->window() : nullptr;
    // Without an anchor the sheet still opens, but at its default place and with its text uncut.
    if (window) {
        const int width = window->width();
        setFixedWidth(width);
        adjustSize();
        if (m_address) {
            // One line, cut with an ellipsis.
            const int room = width - 32;
            m_address->setText(
                QFontMetrics(m_address->font()).elidedText(m_address->toolTip(), Qt::ElideRight, room));
        }
        // The 32 stands for the label's margins of 16 on each side: a window 360 wide leaves 328
        // for each of at most two lines.
        if (m_title)
            m_title->setText(elideToLines(m_title->toolTip(), m_title->font(), width - 32, 2));
        // A dialog is moved in screen coordinates, hence the mapping. A sheet 240 high in a window
        // 800 high starts at y = 560 of that window.
        const QPoint origin = window->mapToGlobal(QPoint(0, window->height() - height()));
        move(origin);
    }
    // Returns at once, so the user's choice arrives through the signals.
    open();
}

void InAppBrowserSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Only the top corners are rounded; the bottom stays square where the card meets the window's
    // edge.
    QPainterPath card;
    const QRectF area(rect());
    card.moveTo(area.left(), area.bottom() + 1);
    card.lineTo(area.left(), area.top() + kCardRadius);
    // The corner point is the control point, so the curve runs from 12 below it to 12 beside it.
    card.quadTo(area.topLeft(), QPointF(area.left() + kCardRadius, area.top()));
    card.lineTo(area.right() + 1 - kCardRadius, area.top());
    card.quadTo(QPointF(area.right() + 1, area.top()), QPointF(area.right() + 1, area.top() + kCardRadius));
    card.lineTo(area.right() + 1, area.bottom() + 1);
    card.closeSubpath();
    painter.fillPath(card, AppColors::cardFor(this));
}

}  // namespace zuvaro::app

#include "moc_in_app_browser_sheet.cpp"
