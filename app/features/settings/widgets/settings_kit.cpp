/*
 * Builds the shared pieces of the settings screens: section titles, cards of rows, switches, the
 * screen frame, the selection sheet, the confirmation and the exchange of one scrolled column for
 * another. Rows report taps by signal, and new state comes back through their setters. Painted
 * widgets read theme colours while painting, whereas coloured labels hold theirs in a style sheet
 * that changeEvent renews. A column is rebuilt in two steps, retireSettingsColumn and then
 * placeSettingsColumn: the scroll position passes between them as a value, the keyboard focus as
 * properties of the scroll area.
 */
#include "app/features/settings/widgets/settings_kit.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/theme/app_colors.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/views/haptics.h"
#include "app/shared/widgets/key_focus.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/root_dialog.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

constexpr int kCardRadius = 12;
constexpr int kTileHeight = 52;
constexpr int kSwitchWidth = 46;
constexpr int kSwitchHeight = 28;

QColor kitCardColor(bool dark) {
    return AppColors::cardFor(dark ? Brightness::dark : Brightness::light);
}

bool isDarkWidget(const QWidget* widget) {
    return AppColors::brightnessOf(widget) == Brightness::dark;
}

// The events a theme change brings: the application's palette, then its style sheet.
bool isThemeChange(const QEvent* event) {
    return event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange ||
           event->type() == QEvent::StyleChange;
}

// A label's own text colour. The application's style sheet gives every widget its text colour,
// which a palette does not override, so the colour goes into the label's own sheet; only when it
// differs, as a sheet set again sends a style change of its own.
void setTextColor(QWidget* widget, const QColor& color) {
    // HexArgb writes the alpha too, as in #80FFFFFF, so a translucent colour keeps its opacity in
    // the sheet; the plain RGB form would make it opaque.
    const QString sheet = u"color: %1;"_s.arg(color.name(QColor::HexArgb));
    if (widget->styleSheet() != sheet) {
        widget->setStyleSheet(sheet);
    }
}

}  // namespace

void giveSelectionHaptic(SettingsHaptic haptic) {
    if (haptic == SettingsHaptic::global) {
        GlobalHaptics::selection();
    } else {
        Haptics::selectionClick();
    }
}

QString settingsText(const QString& en, const QString& zhCN, const QString& zhTW) {
    return pickText(en, zhCN, zhTW);
}

// ---- section title and note ----

SettingsSectionTitle::SettingsSectionTitle(const QString& text, Options options, QWidget* parent)
    : QLabel(options.upperCase ? text.toUpper() : text, parent), m_options(options) {
    setObjectName(u"settingsSectionTitle"_s);
    QFont font = this->font();
    font.setPixelSize(13);
    font.setWeight(options.semiBold ? QFont::DemiBold : QFont::Normal);
    setFont(font);
    applyColor();
    setContentsMargins(16, 16, 16, 6);
}

void SettingsSectionTitle::applyColor() {
    // Before it has a parent of its own, the title takes the brightness of the one it was given.
    const Brightness brightness = AppColors::brightnessOf(this);
    QColor color;
    switch (m_options.tone) {
        case Tone::tertiary:
            color = AppColors::textTertiaryFor(brightness);
            break;
        case Tone::secondary:
            color = AppColors::textSecondaryFor(brightness);
            break;
        case Tone::muted:
            color = AppColors::withOpacity(AppColors::textSecondaryFor(brightness), 0.7);
            break;
    }
    setTextColor(this, color);
}

void SettingsSectionTitle::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // The brightness is looked up from the widget, so a new parent can change the answer just as a
    // theme change can. The style change that applyColor causes arrives here as well, and ends
    // there because the sheet is then already equal.
    if (isThemeChange(event) || event->type() == QEvent::ParentChange) {
        applyColor();
    }
}

SettingsSectionNote::SettingsSectionNote(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setObjectName(u"settingsSectionNote"_s);
    setWordWrap(true);
    QFont font = this->font();
    font.setPixelSize(12);
    setFont(font);
    applyColor();
    setContentsMargins(16, 6, 16, 4);
}

void SettingsSectionNote::applyColor() {
    setTextColor(this, AppColors::textTertiaryFor(this));
}

void SettingsSectionNote::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (isThemeChange(event) || event->type() == QEvent::ParentChange) {
        applyColor();
    }
}

// ---- card and divider ----

SettingsCard::SettingsCard(QWidget* parent) : QWidget(parent) {
    setObjectName(u"settingsCard"_s);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

// Puts a divider before each row except the first, so three rows get two dividers and none sits at
// the card's edges. Adding the row to the layout also makes it a child of the card.
void SettingsCard::addRow(QWidget* row) {
    if (!m_rows.isEmpty()) {
        m_layout->addWidget(new SettingsDivider(this));
    }
    m_rows.append(row);
    m_layout->addWidget(row);
}

// Paints just the rounded background. The rows are children and are drawn on top of it, so a row
// that fills its own rectangle would cover the rounded corners.
void SettingsCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kitCardColor(isDarkWidget(this)));
    painter.drawRoundedRect(rect(), kCardRadius, kCardRadius);
}

SettingsDivider::SettingsDivider(QWidget* parent) : QWidget(parent) {
    setObjectName(u"settingsDivider"_s);
    setFixedHeight(1);
}

void SettingsDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The indent belongs to the leading side: the line starts kIndent from the left in a
    // left-to-right layout, and stops kIndent short of the right edge in a right-to-left one.
    const QRect line = rect().adjusted(layoutDirection() == Qt::LeftToRight ? kIndent : 0, 0,
                                       layoutDirection() == Qt::LeftToRight ? 0 : -kIndent, 0);
    painter.fillRect(line, AppColors::dividerFor(this));
}

// ---- switch ----

SettingsSwitch::SettingsSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the switch, but a mouse click does not move the keyboard focus to it.
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(kSwitchWidth, kSwitchHeight);
}

QSize SettingsSwitch::sizeHint() const {
    return {kSwitchWidth, kSwitchHeight};
}

void SettingsSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkWidget(this);
    const QColor track = isChecked() ? AppColors::primaryFor(this)
                                     : (dark ? QColor::fromRgba(0xFF3A3F47) : QColor::fromRgba(0xFFD9DCE1));
    // In the 46 by 28 widget the track is 44 by 24 at (1, 2), with end radius 12. The knob is 24 -
    // 4 = 20 wide, 2 inside the track: its left edge is at 1 + 2 = 3 when off and at 45 - 2 - 20 =
    // 23 when on.
    const QRectF area = QRectF(rect()).adjusted(1, 2, -1, -2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(track);
    painter.drawRoundedRect(area, area.height() / 2, area.height() / 2);
    const qreal knob = area.height() - 4;
    const qreal x = isChecked() ? area.right() - 2 - knob : area.left() + 2;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, area.top() + 2, knob, knob));
}

// ---- switch tile ----

SwitchTile::SwitchTile(const QString& title, const QString& subtitle, bool value, QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"switchTile"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 12, 10);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(title, this);
    m_title->setObjectName(u"switchTileTitle"_s);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(16);
    m_title->setFont(titleFont);
    texts->addWidget(m_title);
    // Without a subtitle no label is made, and the title alone sits centred beside the switch.
    // Code that touches m_subtitle has to allow for null.
    if (!subtitle.isEmpty()) {
        m_subtitle = new QLabel(subtitle, this);
        m_subtitle->setObjectName(u"switchTileSubtitle"_s);
        m_subtitle->setWordWrap(true);
        QFont subtitleFont = m_subtitle->font();
        subtitleFont.setPixelSize(13);
        m_subtitle->setFont(subtitleFont);
        texts->addWidget(m_subtitle);
        applySubtitleColor();
    }
    row->addLayout(texts, 1);
    m_switch = new SettingsSwitch(this);
    m_switch->setObjectName(u"switchTileSwitch"_s);
    m_switch->setChecked(value);
    // The title is a separate label, so the switch needs the same text as its own name for a
    // screen reader to say what it switches.
    m_switch->setAccessibleName(title);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    // The switch shows what the screen's state says; a click asks for the other value.
    connect(m_switch, &QAbstractButton::clicked, this, [this] { Q_EMIT changed(!m_switch->isChecked()); });
}

void SwitchTile::applySubtitleColor() {
    if (m_subtitle) {
        setTextColor(m_subtitle, AppColors::textSecondaryFor(this));
    }
}

void SwitchTile::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (isThemeChange(event) || event->type() == QEvent::ParentChange) {
        applySubtitleColor();
    }
}

// setChecked does not emit clicked, so writing the state back from the screen does not raise
// changed again and cannot start a loop.
void SwitchTile::setValue(bool value) {
    m_switch->setChecked(value);
}

bool SwitchTile::value() const {
    return m_switch->isChecked();
}

// A release anywhere on the row asks for the opposite value but leaves the switch as it is; the
// display moves when the owner answers with setValue. An owner that refuses the change therefore
// has nothing to undo. Dragging off the row before releasing cancels the tap.
void SwitchTile::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT changed(!m_switch->isChecked());
    }
}

// ---- tap tile ----

TapTile::TapTile(Options options, QWidget* parent) : QWidget(parent), m_options(std::move(options)) {
    setObjectName(u"tapTile"_s);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(m_options.title);
    setMinimumHeight(kTileHeight);
    // With the fixed vertical policy the row keeps the height of its size hint, which equals the
    // minimum, so spare room in a column does not stretch it. The hint's width of 320 is a
    // preference, and the row may be wider or narrower.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    makeKeyPressable(this);
}

// An equal value returns without a repaint or an announcement, so a screen may push its whole
// state again without a reader repeating it.
void TapTile::setValue(const QString& value) {
    if (value != m_options.value) {
        m_options.value = value;
        update();
        announceAccessibleNameChanged(this);
        announceAccessibleDescriptionChanged(this);
    }
}

// While loading, accessiblePress drops presses, and the arrow cursor shows that. The spinner and,
// for Chevron::plainAndIdle, the missing chevron follow from the same flag at the next paint.
void TapTile::setLoading(bool loading) {
    if (loading != m_options.loading) {
        m_options.loading = loading;
        setCursor(loading ? Qt::ArrowCursor : Qt::PointingHandCursor);
        update();
    }
}

// Decides from the current options at each paint, so the chevron can come and go with setValue and
// setLoading. For plainAndIdle, a title colour of its own or a running load hides it.
bool TapTile::showsChevron() const {
    switch (m_options.chevron) {
        case Chevron::always:
            return true;
        case Chevron::withValue:
            return !m_options.value.isEmpty();
        case Chevron::plainAndIdle:
            return !m_options.titleColor && !m_options.loading;
        case Chevron::never:
            break;
    }
    return false;
}

QSize TapTile::sizeHint() const {
    return {320, kTileHeight};
}

void TapTile::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        return;
    }
    // The mouse goes through the same method as an accessible press, so the loading check and the
    // haptic live in one place.
    accessiblePress();
}

void TapTile::accessiblePress() {
    if (m_options.loading) {
        return;
    }
    giveSelectionHaptic(m_options.haptic);
    Q_EMIT tapped();
}

// Lays the row out from the right edge inwards: chevron, spinner, value, and the title in what
// remains. `right` is the running edge, and each part moves it left by its width and a gap, so the
// order of the blocks is the order on screen.
void TapTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect area = rect().adjusted(16, 0, -12, 0);
    int right = area.right();
    if (showsChevron()) {
        paintSettingsGlyph(painter, SettingsGlyph::chevron, QRectF(right - 18, area.center().y() - 9, 18, 18),
                           AppColors::textTertiaryFor(this));
        right -= 22;
    }
    if (m_options.loading) {
        painter.setPen(settingsGlyphPen(AppColors::primaryFor(this), 2));
        // Angles are in sixteenths of a degree, counted anticlockwise from three o'clock. The arc
        // starts at the top and runs 270 degrees, which leaves the upper right quarter open.
        painter.drawArc(QRectF(right - 16, area.center().y() - 8, 16, 16), 90 * 16, 270 * 16);
        right -= 22;
    }
    QFont font = this->font();
    font.setPixelSize(16);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    int valueWidth = 0;
    if (!m_options.value.isEmpty()) {
        QFont valueFont = font;
        valueFont.setPixelSize(14);
        painter.setFont(valueFont);
        const QFontMetrics valueMetrics(valueFont);
        // Half the row at least, and whatever the title leaves beyond that.
        const int span = right - area.left();
        // With a span of 269, a 100 wide title leaves the value 269 - 100 - 8 = 161. A 200 wide
        // title would leave 61, so the value gets the half, 134, and the title is elided instead.
        const int room = std::max(span / 2, span - metrics.horizontalAdvance(m_options.title) - 8);
        const QString value = valueMetrics.elidedText(m_options.value, Qt::ElideRight, room);
        valueWidth = valueMetrics.horizontalAdvance(value);
        painter.setPen(AppColors::textSecondaryFor(this));
        painter.drawText(QRect(right - valueWidth, area.top(), valueWidth, area.height()),
                         Qt::AlignVCenter | Qt::AlignRight, value);
        // The value was drawn in the 14 pixel font. The title is measured with the 16 pixel one,
        // so that font has to be back before the title is drawn or its elision would not fit.
        painter.setFont(font);
        valueWidth += 8;
    }
    painter.setPen(m_options.titleColor.value_or(AppColors::textPrimaryFor(this)));
    // valueWidth already includes the 8 pixel gap when there is a value and is 0 when there is
    // none, so a row without a value gives the title the full span.
    const int titleRoom = right - valueWidth - area.left();
    painter.drawText(QRect(area.left(), area.top(), titleRoom, area.height()),
                     Qt::AlignVCenter | Qt::AlignLeft,
                     metrics.elidedText(m_options.title, Qt::ElideRight, titleRoom));
}

// ---- hub entry ----

SettingsTile::SettingsTile(SettingsGlyph icon, const QColor& badge, const QString& title,
                           const QString& value, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_badge(badge), m_title(title), m_value(value) {
    setObjectName(u"settingsTile"_s);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
    setMinimumHeight(kTileHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    makeKeyPressable(this);
}

// The name for screen readers is stored apart from the painted title, so both have to change
// together.
void SettingsTile::setTitle(const QString& title) {
    if (title != m_title) {
        m_title = title;
        setAccessibleName(title);
        update();
    }
}

void SettingsTile::setValue(const QString& value) {
    if (value != m_value) {
        m_value = value;
        update();
        announceAccessibleNameChanged(this);
        announceAccessibleDescriptionChanged(this);
    }
}

QSize SettingsTile::sizeHint() const {
    return {320, kTileHeight};
}

void SettingsTile::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        return;
    }
    accessiblePress();
}

void SettingsTile::accessiblePress() {
    giveSelectionHaptic(m_haptic);
    Q_EMIT tapped();
}

namespace {

// Side of the coloured square behind the icon. shownTexts and paintEvent both derive the left edge
// of the title from it.
constexpr int kTileBadge = 30;

// The title and value fonts are made in one place each because shownTexts measures with them and
// paintEvent draws with them; a difference would make the elided texts overlap or end too early.
QFont tileTitleFont(const QWidget* tile) {
    QFont font = tile->font();
    font.setPixelSize(16);
    return font;
}

QFont tileValueFont(const QWidget* tile) {
    QFont font = tile->font();
    font.setPixelSize(14);
    return font;
}

}  // namespace

// Works out the texts as they fit the present width, for paintEvent to draw. The title comes first
// here, unlike in TapTile, where the value is granted half the row: a long title can push the
// value out altogether.
SettingsTile::ShownTexts SettingsTile::shownTexts() const {
    const QRect area = rect().adjusted(16, 0, -12, 0);
    // These edges repeat the geometry of paintEvent and must change with it. A 320 wide tile gives
    // left = 16 + 30 + 14 = 60 and right = 307 - 24 = 283, so a span of 223; a 100 wide title then
    // leaves the value 223 - 100 - 8 = 115.
    const int left = area.left() + kTileBadge + 14;
    const int right = area.right() - 24;
    // A tile narrower than its badge and chevron would give a negative span, so it is held at 0.
    const int span = std::max(0, right - left);
    const QFontMetrics titleMetrics(tileTitleFont(this));
    const QString title = titleMetrics.elidedText(m_title, Qt::ElideRight, span);
    QString value;
    // The value takes what the whole title leaves, less the gap between them.
    const int room = span - titleMetrics.horizontalAdvance(title) - 8;
    if (!m_value.isEmpty() && room > 0) {
        value = QFontMetrics(tileValueFont(this)).elidedText(m_value, Qt::ElideRight, room);
        // A lone ellipsis tells the reader nothing, so a value cut down to that is left out.
        if (value == u"…") {
            value.clear();
        }
    }
    return {title, value};
}

void SettingsTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Brightness brightness = AppColors::brightnessOf(this);
    const QRect area = rect().adjusted(16, 0, -12, 0);
    const QRectF badge(area.left(), area.center().y() - kTileBadge / 2.0 + 0.5, kTileBadge, kTileBadge);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_badge);
    painter.drawRoundedRect(badge, 8, 8);
    // The 30 pixel badge less 6 on each side leaves the icon an 18 pixel box, the same size as the
    // chevron's.
    paintSettingsGlyph(painter, m_icon, badge.adjusted(6, 6, -6, -6), Qt::white);

    int right = area.right();
    paintSettingsGlyph(painter, SettingsGlyph::chevron, QRectF(right - 18, area.center().y() - 9, 18, 18),
                       AppColors::textTertiaryFor(brightness));
    right -= 24;
    const int left = int(badge.right()) + 14;
    const ShownTexts shown = shownTexts();
    if (!shown.value.isEmpty()) {
        painter.setFont(tileValueFont(this));
        const int valueWidth = painter.fontMetrics().horizontalAdvance(shown.value);
        painter.setPen(AppColors::textSecondaryFor(brightness));
        painter.drawText(QRect(right - valueWidth, area.top(), valueWidth, area.height()),
                         Qt::AlignVCenter | Qt::AlignRight, shown.value);
    }
    painter.setFont(tileTitleFont(this));
    painter.setPen(AppColors::textPrimaryFor(brightness));
    // The title's rectangle runs on under the value. The two do not collide because shownTexts
    // gave the value no more than the title left over.
    painter.drawText(QRect(left, area.top(), std::max(0, right - left), area.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, shown.title);
}

// ---- screen frame ----

namespace {

class SettingsBackButton : public QAbstractButton {
public:
    explicit SettingsBackButton(QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The glyph gets 40 - 2 * 9 = 22 pixels, while the whole 40 pixel square takes the click.
        paintSettingsGlyph(painter, SettingsGlyph::backArrow, QRectF(rect()).adjusted(9, 9, -9, -9),
                           AppColors::textPrimaryFor(this));
    }
};

}  // namespace

SettingsScreenFrame::SettingsScreenFrame(Options options, QWidget* body, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_body(body) {
    setObjectName(u"settingsScreenFrame"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // In a desktop panel the frame makes no bar of its own, so there is no back button and no
    // title label, and backRequested is not raised from here.
    if (!m_options.inDesktopPanel) {
        m_bar = new QWidget(this);
        m_bar->setObjectName(u"settingsAppBar"_s);
        m_bar->setFixedHeight(56);
        auto* bar = new QHBoxLayout(m_bar);
        bar->setContentsMargins(4, 0, 4, 0);
        auto* back = new SettingsBackButton(m_bar);
        back->setObjectName(u"backButton"_s);
        setAccessibleNameTexts(back, u"Back"_s, u"返回"_s, u"返回"_s);
        m_back = back;
        // The frame just passes the request on; leaving the screen is up to whoever listens.
        connect(back, &QAbstractButton::clicked, this, &SettingsScreenFrame::backRequested);
        m_title = new QLabel(m_options.title, m_bar);
        m_title->setObjectName(u"settingsAppBarTitle"_s);
        m_title->setAlignment(Qt::AlignCenter);
        QFont font = m_title->font();
        font.setPixelSize(17);
        font.setWeight(QFont::DemiBold);
        m_title->setFont(font);
        bar->addWidget(back);
        bar->addWidget(m_title, 1);
        bar->addSpacing(40);  // keeps the title centred against the back arrow
        column->addWidget(m_bar);
    }
    body->setParent(this);
    column->addWidget(body, 1);
}

void SettingsScreenFrame::setTitle(const QString& title) {
    // The title is kept in the options even when there is no label to show it, as in a desktop
    // panel.
    m_options.title = title;
    if (m_title) {
        m_title->setText(title);
    }
}

void SettingsScreenFrame::paintEvent(QPaintEvent*) {
    // In a desktop panel without a background of its own the frame paints nothing, so whatever
    // lies behind it shows through.
    if (m_options.inDesktopPanel && !m_options.background) {
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), m_options.background.value_or(AppColors::backgroundFor(this)));
}

// ---- selection sheet ----

namespace {

// A painted row of the selection sheet. It does not decide anything itself: mouse, keyboard and
// accessible presses all end in onTap, which the sheet sets after construction. Until then onTap
// is empty, so each path tests it before calling.
class SelectionRow : public QWidget, public PaintedAccessible {
public:
    // One choice among the sheet's: checked when it is the one chosen.
    PaintedAccessibleFace accessibleFace() const override {
        PaintedAccessibleFace face{QAccessible::RadioButton, m_option.title, m_option.subtitle, bool(onTap)};
        face.checked = m_option.selected;
        return face;
    }
    void accessiblePress() override {
        if (onTap) {
            onTap();
        }
    }
    SelectionRow(const SelectionOption& option, QWidget* parent) : QWidget(parent), m_option(option) {
        setObjectName(u"selectionOption"_s);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(option.title);
        // A row with a subtitle is 64 high: 10 above, 24 for the title, 20 for the subtitle and 10
        // below. paintEvent uses the same offsets, 10 and 34.
        setFixedHeight(option.subtitle.isEmpty() ? 52 : 64);
        makeKeyPressable(this, [this] {
            if (onTap)
                onTap();
        });
    }
    std::function<void()> onTap;

protected:
    // The arrows walk the choices as they walk a group of radio buttons.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) {
            QList<SelectionRow*> rows;
            for (QObject* sibling : parentWidget()->children()) {
                // The class has no Q_OBJECT macro, so qobject_cast cannot tell it apart;
                // dynamic_cast picks the rows out and passes over the heading and the layout.
                if (auto* row = dynamic_cast<SelectionRow*>(sibling))
                    rows.append(row);
            }
            // Rows are in the order they were created, which is the order on screen. The walk
            // stops at the ends instead of wrapping: from the last of three rows, Down gives 3,
            // which is out of range, and the focus stays. The arrows move the focus without
            // choosing anything.
            const qsizetype at = rows.indexOf(this) + (event->key() == Qt::Key_Down ? 1 : -1);
            if (at >= 0 && at < rows.size())
                rows.at(at)->setFocus(Qt::TabFocusReason);
            // Accepted even at the ends, so the key does not travel on to a parent and scroll or
            // move something else.
            event->accept();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) {
            onTap();
        }
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRect area = rect().adjusted(20, 0, -20, 0);
        int right = area.right();
        if (m_option.selected) {
            paintSettingsGlyph(painter, SettingsGlyph::check,
                               QRectF(right - 22, area.center().y() - 11, 22, 22),
                               AppColors::primaryFor(this));
            // The tick takes 22 pixels and a gap of 8, so the text of a selected row ends 30
            // pixels earlier.
            right -= 30;
        }
        QFont font = this->font();
        font.setPixelSize(16);
        painter.setFont(font);
        painter.setPen(AppColors::textPrimaryFor(this));
        if (m_option.subtitle.isEmpty()) {
            painter.drawText(QRect(area.left(), area.top(), right - area.left(), area.height()),
                             Qt::AlignVCenter | Qt::AlignLeft, m_option.title);
            return;
        }
        painter.drawText(QRect(area.left(), area.top() + 10, right - area.left(), 24),
                         Qt::AlignVCenter | Qt::AlignLeft, m_option.title);
        QFont small = font;
        small.setPixelSize(13);
        painter.setFont(small);
        painter.setPen(AppColors::textSecondaryFor(this));
        painter.drawText(QRect(area.left(), area.top() + 34, right - area.left(), 20),
                         Qt::AlignVCenter | Qt::AlignLeft, m_option.subtitle);
    }

private:
    SelectionOption m_option;
};

}  // namespace

SelectionSheet::SelectionSheet(const QString& title, QList<SelectionOption> options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
    setObjectName(u"selectionSheet"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 20);
    column->setSpacing(0);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(u"selectionSheetTitle"_s);
    QFont font = heading->font();
    font.setPixelSize(18);
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    heading->setContentsMargins(20, 8, 20, 12);
    column->addWidget(heading);
    for (int i = 0; i < m_options.size(); ++i) {
        auto* row = new SelectionRow(m_options.at(i), this);
        // The row holds its index, not its option, and choose looks the option up again. The index
        // stays right as long as m_options keeps its order.
        row->onTap = [this, i]() { choose(i); };
        column->addWidget(row);
    }
}

// Returns the first option marked as selected, or -1 when none is. With several marked, each row
// still draws its tick.
int SelectionSheet::selectedIndex() const {
    for (int i = 0; i < m_options.size(); ++i) {
        if (m_options.at(i).selected) {
            return i;
        }
    }
    return -1;
}

void SelectionSheet::choose(int index) {
    if (index < 0 || index >= m_options.size()) {
        return;
    }
    // Copied before the signal, because a listener may close or destroy the sheet and its options.
    // After the emit nothing but this copy is used, so no member should be read below it.
    const std::function<void()> action = m_options.at(index).action;
    Q_EMIT chosen(index);
    if (action) {
        action();
    }
}

// Wraps the sheet in a rounded surface, hands that to a modal over `host` and opens it. The result
// comes through each option's action or the sheet's chosen signal, not through the returned modal.
ModalBottomSheet* SelectionSheet::show(QWidget* host, const QString& title, QList<SelectionOption> options) {
    auto* surface = new SettingsSheetSurface;
    surface->setObjectName(u"selectionSheetSurface"_s);
    auto* layout = new QVBoxLayout(surface);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* sheet = new SelectionSheet(title, std::move(options), surface);
    layout->addWidget(sheet);
    auto* modal = new ModalBottomSheet(host, surface);
    // The lambda holds a guarded pointer, which turns null if the modal is destroyed, and the
    // modal is also the connection's context, so the connection ends with it.
    const QPointer<ModalBottomSheet> guard(modal);
    // The sheet closes before the choice runs, as a route is popped before its result is used.
    connect(sheet, &SelectionSheet::chosen, modal, [guard]() {
        if (guard) {
            guard->dismiss();
        }
    });
    modal->open();
    return modal;
}

// ---- confirmation ----

RootDialog* showSettingsConfirmation(QWidget* parent, const QString& title, const QString& text,
                                     const QString& actionText, std::function<void()> action) {
    QList<RootDialog::Button> buttons = {
        {u"cancel"_s, pickText(u"Cancel"_s, u"取消"_s, u"取消"_s), {}},
        {u"confirm"_s, actionText, std::move(action)},
    };
    auto* dialog = new RootDialog(title, text, std::move(buttons), true, parent);
    if (QPushButton* confirm = dialog->button(u"confirm"_s)) {
        // This red is fixed, so it stays the same in the light and the dark theme.
        confirm->setStyleSheet(u"QPushButton { color: #E53935; }"_s);
    }
    dialog->show();
    return dialog;
}

namespace {

// A label in one colour. A colour that is one of the theme's (the three text colours, primary,
// link) for the brightness the label was made under is kept as that role, and takes the role's
// colour of the new brightness on a theme change; any other colour stays as given. A sheet the
// caller set afterwards is left alone.
class SettingsColorLabel : public QLabel {
public:
    SettingsColorLabel(const QString& text, const QColor& color, QWidget* parent)
        : QLabel(text, parent), m_role(roleOf(color, AppColors::brightnessOf(parent))) {
        apply(color);
    }

protected:
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        // A sheet that differs from the last one applied here was set by the caller, and comparing
        // with m_sheet is how that is noticed.
        if (m_role && isThemeChange(event) && styleSheet() == m_sheet) {
            apply((*m_role)(AppColors::brightnessOf(this)));
        }
    }

private:
    using Role = QColor (*)(Brightness);

    static std::optional<Role> roleOf(const QColor& color, Brightness brightness) {
        // The element type picks the overloads that take a Brightness; several of these names are
        // also called with a widget. The order matters when two roles share a colour in a theme,
        // as the first match is the role kept.
        static constexpr Role kRoles[] = {&AppColors::textPrimaryFor, &AppColors::textSecondaryFor,
                                          &AppColors::textTertiaryFor, &AppColors::primaryFor,
                                          &AppColors::linkFor};
        for (Role role : kRoles) {
            if (role(brightness) == color) {
                return role;
            }
        }
        return std::nullopt;
    }

    void apply(const QColor& color) {
        // m_sheet is updated before the sheet is set, so the style change sent from within
        // setStyleSheet finds the two equal in changeEvent, applies the same colour again and
        // stops at the comparison below.
        m_sheet = u"color: %1; background: transparent;"_s.arg(color.name(QColor::HexArgb));
        if (styleSheet() != m_sheet) {
            setStyleSheet(m_sheet);
        }
    }

    std::optional<Role> m_role;
    QString m_sheet;
};

}  // namespace

QLabel* settingsColorLabel(const QString& text, int pixelSize, const QColor& color, QWidget* parent,
                           bool bold) {
    auto* label = new SettingsColorLabel(text, color, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    if (bold)
        font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

QLabel* settingsWrappedLabel(const QString& text, int pixelSize, const QColor& color, QWidget* parent,
                             bool bold) {
    QLabel* label = settingsColorLabel(text, pixelSize, color, parent, bold);
    label->setWordWrap(true);
    return label;
}

// The area is returned without a parent, so the caller has to place it in a layout or own it.
QScrollArea* settingsScrollArea(const QString& objectName) {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(objectName);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The child selectors reach the viewport's direct child, the column, and leave the rows inside
    // it alone. A plain QWidget selector would strip the backgrounds of those as well.
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    return scroll;
}

namespace {

// Names of the properties in which the scroll area carries the focus from one column to the next.
// They live on the scroll area because it outlasts the column.
const char* const kFocusPath = "zuvaroSettingsFocusPath";
const char* const kFocusChecked = "zuvaroSettingsFocusChecked";

// Where `widget` sits under `column`: its index among its parent's child widgets, and so up.
QVariantList widgetPath(const QWidget* column, const QWidget* widget) {
    QVariantList path;
    for (const QWidget* at = widget; at && at != column; at = at->parentWidget()) {
        const QWidget* parent = at->parentWidget();
        if (!parent)
            return {};
        const QList<QWidget*> siblings = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        // The index goes in first and the name in front of it, so the finished path reads name,
        // index from the top down. A switch that is child 4 of a card that is child 2 gives [card
        // name, 2, switch name, 4].
        path.prepend(int(siblings.indexOf(const_cast<QWidget*>(at))));
        path.prepend(at->objectName());
    }
    return path;
}

// Follows a path from widgetPath down a new column. Each step needs both the index and the object
// name to match, so a column whose rows have shifted gives null rather than a different control.
// An empty path gives the column itself, which the caller has to rule out.
QWidget* widgetAtPath(QWidget* column, const QVariantList& path) {
    QWidget* at = column;
    for (qsizetype i = 0; at && i + 1 < path.size(); i += 2) {
        const QList<QWidget*> children = at->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        const int index = path.at(i + 1).toInt();
        at =
            index >= 0 && index < children.size() && children.at(index)->objectName() == path.at(i).toString()
                ? children.at(index)
                : nullptr;
    }
    return at;
}

}  // namespace

// First half of a rebuild: takes the old column out and returns its scroll position, to be handed
// to placeSettingsColumn. With no column in place it still clears the remembered focus and returns
// the bar's value.
int retireSettingsColumn(QScrollArea* scroll) {
    const int position = scroll->verticalScrollBar()->value();
    // Cleared first, so a focus remembered by an earlier rebuild is not restored when this time
    // the focus lies elsewhere.
    scroll->setProperty(kFocusPath, QVariant());
    scroll->setProperty(kFocusChecked, QVariant());
    // The keyboard's place moves to the same control of the new column: remembered here, and let
    // go of before the column leaves, so the toolkit does not pass the focus on to whatever is next.
    QWidget* focus = QApplication::focusWidget();
    if (QWidget* shown = scroll->widget(); shown && focus && shown->isAncestorOf(focus)) {
        scroll->setProperty(kFocusPath, widgetPath(shown, focus));
        if (const auto* button = qobject_cast<QAbstractButton*>(focus); button && button->isCheckable())
            scroll->setProperty(kFocusChecked, button->isChecked());
        focus->clearFocus();
    }
    if (QWidget* old = scroll->takeWidget()) {
        old->hide();
        // takeWidget hands ownership over, so the old column has to be deleted here. The deletion
        // waits for the event loop because the rebuild may have been started by a signal of a
        // control inside this very column.
        old->deleteLater();
    }
    return position;
}

// Second half of a rebuild: puts the new column in, then restores the position and, where the same
// control is found, the focus. retireSettingsColumn must come before it, as setWidget deletes a
// column still in place at once. The scroll area owns the new column from here on.
void placeSettingsColumn(QScrollArea* scroll, QWidget* column, int position) {
    scroll->setWidget(column);
    // A widget given to a shown scroll area stays hidden until shown.
    column->show();
    // The bar's range comes from the new column, so this has to follow setWidget. The bar clamps
    // the value: a position of 900 in a column that scrolls to 600 ends at 600.
    scroll->verticalScrollBar()->setValue(position);
    const QVariantList path = scroll->property(kFocusPath).toList();
    QWidget* focus = path.isEmpty() ? nullptr : widgetAtPath(column, path);
    // If the control is gone, hidden or takes no focus, the focus is left alone rather than given
    // to a neighbour.
    if (!focus || !focus->isVisible() || focus->focusPolicy() == Qt::NoFocus)
        return;
    focus->setFocus(Qt::OtherFocusReason);
    // A switch that now shows the other value tells a reader so, once.
    const QVariant checkedBefore = scroll->property(kFocusChecked);
    const auto* button = qobject_cast<QAbstractButton*>(focus);
    // checkedBefore is invalid when the old control was not checkable, and then nothing is
    // announced. The event is also skipped while no accessibility client is active.
    if (button && checkedBefore.isValid() && checkedBefore.toBool() != button->isChecked() &&
        QAccessible::isActive()) {
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent event(focus, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void SettingsSheetSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::surfaceFor(this));
    QPainterPath path;
    // The shape reaches 20 pixels below the widget, as far as the corner radius, so the lower
    // corners are clipped away: at a height of 300 they begin to curve at 300. The top corners are
    // round and the bottom edge is straight. A larger radius needs an equally larger extension.
    path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 20), 20, 20);
    painter.drawPath(path);
}

}  // namespace zuvaro::app

#include "moc_settings_kit.cpp"
