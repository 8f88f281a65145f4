// The composer's inline attachment panel: its pages of action tiles, the tile itself and the
// page dots.
#include "app/features/chat/pages/chat_detail_attachment_sheet.h"

#include "app/core/theme/app_colors.h"
#include "app/core/theme/brightness.h"
#include "app/features/chat/pages/chat_detail_texts.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/views/clock_animation.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/views/media_source_policy.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Draws and drives a panel of action tiles, split into pages with a row of dots beneath. The sheet
// turns its input callbacks into a list of actions, cuts that list into pages, and each page lays
// its share out in two rows of tiles. A click runs the tile's action, which closes the panel first
// and then calls the chosen callback. Sideways scrolling goes through showPage, which moves the
// pager and the dots together. Most colours are chosen while painting, from the brightness in
// force at that moment.
const QColor kActiveIcon(0xE6, 0x51, 0x00);
const QColor kActiveTile(0xFF, 0xF1, 0xE8);
const QColor kActiveTileDark(0x3A, 0x24, 0x18);
const QColor kActiveBorder(0xFF, 0xB0, 0x83);

constexpr int kSideSpace = 34;
constexpr int kCellGap = 18;
constexpr int kRowGap = 12;
constexpr int kLabelFontPx = 12;

QString attachmentAsset(const QString& name) {
    return u"assets/images/attachment_actions/"_s + name;
}

// The icon's shape as an alpha mask in `color`.
QImage tintedIcon(const QImage& icon, const QColor& color) {
    // The conversion gives the mask an alpha channel to work with, and painting on `out` leaves
    // the caller's image as it was.
    QImage out = icon.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&out);
    // SourceIn keeps the fill colour but scales it by the alpha already in the image: a clear
    // pixel stays clear, and one at half alpha becomes the new colour at half alpha.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(out.rect(), color);
    return out;
}

}  // namespace

// ---- the tile ----

AttachmentOption::AttachmentOption(AttachmentActionData data, QWidget* parent)
    : QWidget(parent), m_data(std::move(data)) {
    setObjectName(u"attachment_option"_s);
    setCursor(Qt::PointingHandCursor);
    setAccessibleTap(this, [this] { trigger(); });
    setAccessibleName(m_data.label);
    setFocusPolicy(Qt::StrongFocus);
    // A tile without an asset, or one whose file can't be read, keeps a null m_icon, which
    // paintEvent replaces with a drawn plus.
    if (!m_data.iconAsset.isEmpty()) {
        QImageReader reader(MediaSourcePolicy::assetFilePath(m_data.iconAsset));
        // Read at twice the drawn size, so the icon has two pixels for each logical one and stays
        // sharp on dense screens.
        reader.setScaledSize(QSize(kIconSize * 2, kIconSize * 2));
        m_icon = reader.read();
    }
    // Set on the widget itself so that sizeHint and paintEvent measure the label with the same
    // font.
    QFont font = this->font();
    font.setPixelSize(kLabelFontPx);
    setFont(font);
}

AttachmentOption::~AttachmentOption() = default;

bool AttachmentOption::dark() const {
    return AppColors::brightnessOf(this) == Brightness::dark;
}

QColor AttachmentOption::iconColor() const {
    if (m_data.active)
        return kActiveIcon;
    return dark() ? QColor(0xD1, 0xD5, 0xDB) : QColor(0x37, 0x41, 0x51);
}

QColor AttachmentOption::tileColor() const {
    if (m_data.active)
        return dark() ? kActiveTileDark : kActiveTile;
    return dark() ? QColor(0x2C, 0x2C, 0x2E) : QColor(Qt::white);
}

// An active tile has the same border in both themes, whereas its fill differs. The inactive
// borders are faint overlays: white at 20 of 255, about 8 percent, or black at 15, about 6
// percent.
QColor AttachmentOption::borderColor() const {
    if (m_data.active)
        return kActiveBorder;
    return dark() ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 15);
}

// The height is the tile, the gap and one line of text, the same sum paintEvent uses to place the
// label. The row's layout may make the widget wider than this, which is why painting centres the
// tile.
QSize AttachmentOption::sizeHint() const {
    return QSize(kTileSize, kTileSize + kLabelGap + QFontMetrics(font()).height());
}

// The common end of a mouse tap and an accessibility tap. An entry without an action still gives
// the haptic tick.
void AttachmentOption::trigger() {
    GlobalHaptics::selection();
    if (m_data.action)
        m_data.action();
}

void AttachmentOption::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
    event->accept();
}

void AttachmentOption::mouseReleaseEvent(QMouseEvent* event) {
    // A tap needs a left press on this tile and a left release inside it, so dragging off before
    // letting go cancels it.
    const bool tapped =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before trigger() runs, since no member may be touched after an action that can
    // destroy the tile.
    m_pressed = false;
    event->accept();
    if (tapped)
        trigger();  // the action may close the panel and so end this tile
}

void AttachmentOption::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel shift puts the one-pixel outline on whole pixels: centred on 0.5, the top
    // edge covers 0 to 1. The size is one less than kTileSize so that the bottom edge ends exactly
    // at kTileSize.
    const QRectF tile((width() - kTileSize) / 2.0 + 0.5, 0.5, kTileSize - 1, kTileSize - 1);
    painter.setPen(QPen(borderColor(), 1));
    painter.setBrush(tileColor());
    painter.drawRoundedRect(tile, 14, 14);

    const QColor color = iconColor();
    const QRectF iconRect(tile.center().x() - kIconSize / 2.0, tile.center().y() - kIconSize / 2.0, kIconSize,
                          kIconSize);
    if (!m_icon.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(iconRect, tintedIcon(m_icon, color));
    } else {
        // The plus that stands in for an icon that cannot be loaded.
        QPen pen(color, 3.5);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        const QPointF c = iconRect.center();
        // Each arm is 0.32 of the icon size, so the plus spans 64 percent of it.
        const qreal arm = kIconSize * 0.32;
        painter.drawLine(QPointF(c.x() - arm, c.y()), QPointF(c.x() + arm, c.y()));
        painter.drawLine(QPointF(c.x(), c.y() - arm), QPointF(c.x(), c.y() + arm));
    }

    painter.setPen(AppColors::textPrimaryFor(this));
    const QFontMetrics metrics(font());
    const QRect labelRect(0, kTileSize + kLabelGap, width(), metrics.height());
    painter.drawText(labelRect, Qt::AlignHCenter | Qt::AlignTop,
                     metrics.elidedText(m_data.label, Qt::ElideRight, width()));
}

// ---- rows and pages ----

AttachmentActionRow::AttachmentActionRow(const QList<AttachmentActionData>& cells, QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"attachment_action_row"_s);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kCellGap);
    for (const AttachmentActionData& cell : cells) {
        // A cell with neither action nor label is a blank. It becomes a plain widget with the same
        // stretch as a tile, so a row with two actions keeps them in the first two columns instead
        // of spreading them out.
        if (cell.action || !cell.label.isEmpty()) {
            layout->addWidget(new AttachmentOption(cell, this), 1);
        } else {
            auto* empty = new QWidget(this);
            empty->setObjectName(u"attachment_empty_cell"_s);
            layout->addWidget(empty, 1);
        }
    }
}

AttachmentActionPage::AttachmentActionPage(const QList<AttachmentActionData>& actions, QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"attachment_action_page"_s);
    // Actions beyond kCells are dropped, and a short list is padded with blanks. The rows then
    // take cells 0 to 3 and 4 to 7.
    QList<AttachmentActionData> cells = actions.mid(0, kCells);
    while (cells.size() < kCells)
        cells.append(AttachmentActionData{});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kSideSpace, 0, kSideSpace, 0);
    layout->setSpacing(kRowGap);
    layout->addWidget(new AttachmentActionRow(cells.mid(0, 4), this));
    layout->addWidget(new AttachmentActionRow(cells.mid(4, 4), this));
    // Takes up the spare height, which keeps both rows at the top of the page.
    layout->addStretch(1);
}

// ---- the dots ----

AttachmentPageDots::AttachmentPageDots(int count, int current, bool dark, QWidget* parent)
    : QWidget(parent)
    , m_count(count)
    , m_current(current)
    , m_previous(current)
    , m_dark(dark)
    , m_animation(new ClockAnimation(std::chrono::milliseconds(160), QEasingCurve::Linear, this)) {
    setObjectName(u"attachment_page_dots"_s);
    // Starting at the end value means the first paint shows the current dot fully lit, with no
    // fade.
    m_animation->setValue(1.0);
    connect(m_animation, &ClockAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

AttachmentPageDots::~AttachmentPageDots() = default;

// Starts the fade from the old dot to the new one. Repeating the current index is ignored, so it
// can't restart the animation. Only one earlier dot is remembered: on a quick move from 0 to 1 to
// 2, dot 0 drops to the unlit colour at once.
void AttachmentPageDots::setCurrent(int current) {
    if (current == m_current)
        return;
    m_previous = m_current;
    m_current = current;
    m_animation->setValue(0.0);
    m_animation->animateTo(1.0);
}

QSize AttachmentPageDots::sizeHint() const {
    // Each dot takes 15 pixels: 7 for the circle and 8 for the space around it, so three dots are
    // 45 wide.
    return QSize(m_count * 15, 7);
}

void AttachmentPageDots::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor on = m_dark ? QColor(255, 255, 255, 200) : QColor(0, 0, 0, 150);
    const QColor off = m_dark ? QColor(255, 255, 255, 60) : QColor(0, 0, 0, 40);
    const qreal t = m_animation->value();
    // Blends each channel, alpha included: f = 0 gives `a` and f = 1 gives `b`. In the dark theme,
    // alpha goes from 60 to 200 and is about 130 halfway.
    const auto mix = [](const QColor& a, const QColor& b, qreal f) {
        return QColor::fromRgbF(
            a.redF() + (b.redF() - a.redF()) * f, a.greenF() + (b.greenF() - a.greenF()) * f,
            a.blueF() + (b.blueF() - a.blueF()) * f, a.alphaF() + (b.alphaF() - a.alphaF()) * f);
    };
    const qreal total = m_count * 15.0;
    // The 4 is half of the 8-pixel space, which centres the circles. In a 45-pixel width three
    // dots start at 4, 19 and 34, and the last ends at 41, leaving 4 on the right as well.
    qreal x = (width() - total) / 2.0 + 4;
    for (int i = 0; i < m_count; ++i) {
        QColor color = off;
        // The current dot is tested first because m_previous equals m_current until the first
        // change; the other order would paint that dot unlit.
        if (i == m_current)
            color = mix(off, on, t);
        else if (i == m_previous)
            color = mix(on, off, t);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(x, (height() - 7) / 2.0, 7, 7));
        x += 15;
    }
}

// ---- the sheet ----

AttachmentSheet::AttachmentSheet(Inputs inputs, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)) {
    setObjectName(u"attachment_sheet"_s);
    auto* layout = new QVBoxLayout(this);
    // The safe area below is nothing on the desktop.
    layout->setContentsMargins(0, 6, 0, 2);
    layout->setSpacing(0);
    m_pager = new QStackedWidget(this);
    m_pager->setObjectName(u"attachment_pager"_s);
    m_pager->setFixedHeight(kPagerHeight);
    const QList<QList<AttachmentActionData>> pages = _buildPages();
    for (const QList<AttachmentActionData>& page : pages)
        m_pager->addWidget(new AttachmentActionPage(page, m_pager));
    layout->addWidget(m_pager);
    // A single page gets no dots, and showPage then finds m_dots null.
    if (pages.size() > 1) {
        layout->addSpacing(2);
        m_dots = new AttachmentPageDots(int(pages.size()), 0,
                                        AppColors::brightnessOf(parent) == Brightness::dark, this);
        layout->addWidget(m_dots, 0, Qt::AlignHCenter);
    }
    showPage(0);
}

AttachmentSheet::~AttachmentSheet() = default;

QString AttachmentSheet::_localizedBurnAfterReadLabel() {
    return chat_texts::localized(u"Burn"_s, u"阅后即焚"_s, u"閱後即焚"_s);
}

// Wraps a callback so that the panel closes before it runs. The closure holds copies of both
// functions and not the sheet, and skips either one if it is empty. The wrapper itself is never
// empty, so an entry without a callback still has an action, which just closes the panel.
std::function<void()> AttachmentSheet::_closeThen(std::function<void()> action) const {
    return [close = m_inputs.close, action = std::move(action)] {
        if (close)
            close();
        if (action)
            action();
    };
}

QList<QList<AttachmentActionData>> AttachmentSheet::_buildPages() const {
    QList<AttachmentActionData> actions;
    actions.append({attachmentAsset(u"album.png"_s), chat_texts::translate(u"album"_s, u"Album"_s),
                    _closeThen(m_inputs.album), false});
    actions.append({attachmentAsset(u"camera.png"_s), chat_texts::translate(u"camera"_s, u"Camera"_s),
                    _closeThen(m_inputs.camera), false});
    // One slot serves both: a call takes precedence over a meeting, and with neither callback the
    // tile is left out.
    if (m_inputs.call) {
        actions.append({attachmentAsset(u"call.png"_s),
                        chat_texts::translate(u"video_call"_s, u"Video Call"_s), _closeThen(m_inputs.call),
                        false});
    } else if (m_inputs.meeting) {
        actions.append({attachmentAsset(u"call.png"_s), chat_texts::translate(u"meeting"_s, u"Meeting"_s),
                        _closeThen(m_inputs.meeting), false});
    }
    // burnActive becomes the entry's active flag, which gives the tile its orange colours.
    if (m_inputs.burnAllowed) {
        actions.append({attachmentAsset(u"burn_after_read.png"_s), _localizedBurnAfterReadLabel(),
                        _closeThen(m_inputs.burnToggle), m_inputs.burnActive});
    }
    actions.append({attachmentAsset(u"favorite.png"_s), chat_texts::translate(u"favorite"_s, u"Favorite"_s),
                    _closeThen(m_inputs.favourites), false});
    actions.append({attachmentAsset(u"file.png"_s), chat_texts::translate(u"file"_s, u"File"_s),
                    _closeThen(m_inputs.file), false});
    QList<QList<AttachmentActionData>> pages;
    // mid() stops at the end of the list, so the last page may be short; AttachmentActionPage pads
    // it. The list holds four to six entries, depending on the optional ones.
    for (qsizetype start = 0; start < actions.size(); start += AttachmentActionPage::kCells)
        pages.append(actions.mid(start, AttachmentActionPage::kCells));
    return pages;
}

int AttachmentSheet::pageCount() const {
    return m_pager ? m_pager->count() : 0;
}

// The search is recursive and includes tiles on pages that aren't showing, so callers who want the
// visible ones must filter.
QList<AttachmentOption*> AttachmentSheet::options() const {
    return findChildren<AttachmentOption*>();
}

// An index outside the pages is ignored rather than wrapped. wheelEvent relies on this: scrolling
// back on page 0 asks for -1 and nothing moves.
void AttachmentSheet::showPage(int index) {
    if (!m_pager || index < 0 || index >= m_pager->count())
        return;
    m_currentPage = index;
    m_pager->setCurrentIndex(index);
    if (m_dots)
        m_dots->setCurrent(index);
}

void AttachmentSheet::wheelEvent(QWheelEvent* event) {
    // More than one page turns with a sideways scroll; one page stays put.
    const int dx = event->angleDelta().x();
    // Each event turns at most one page, whatever its size: a dx of -120 on page 0 leads to page
    // 1, and a positive dx leads back.
    if (pageCount() > 1 && dx != 0)
        showPage(m_currentPage + (dx < 0 ? 1 : -1));
    // Accepted even when no page turns, so the scroll doesn't pass on to the widget behind the
    // panel.
    event->accept();
}

void AttachmentSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Opened, the panel takes the keys at its first entry, where a reader then is.
    if (m_focusedOnce)
        return;
    // Set before the search, so the focus is taken on the first show and later shows leave it
    // where it is.
    m_focusedOnce = true;
    for (AttachmentOption* option : options()) {
        // Tiles on the other pages of the stack are hidden and are skipped here. If none is
        // visible, the focus doesn't move.
        if (option->isVisible()) {
            option->setFocus(Qt::PopupFocusReason);
            return;
        }
    }
}

void AttachmentSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool dark = AppColors::brightnessOf(this) == Brightness::dark;
    painter.fillRect(rect(), dark ? QColor(0x1C, 0x1C, 0x1E) : QColor(0xF5, 0xF6, 0xF8));
}

}  // namespace zuvaro::app

#include "moc_chat_detail_attachment_sheet.cpp"
