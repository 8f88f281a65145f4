/*
 * Lays out and paints the grouped-list rows of the profile screens with plain widgets and
 * QPainter. A style is turned into a ProfileListLook, which the constructors read to choose a
 * layout and the section's paint reads again for its card. Where the caller gives no colour,
 * painted parts look up the theme's as they paint, while label text and icon pixmaps keep the
 * colour last put into them until they are applied again. A mouse release and an accessible press
 * end in the same tap or clicked signal, and the screen decides what follows. Tinted pictures come
 * from one render function backed by the application-wide pixmap cache.
 */
#include "app/features/profile/common/panel_views.h"

#include "app/features/profile/common/panel_views_p.h"
#include "app/features/profile/common/profile_kit.h"
#include "app/shared/accessibility/accessible_text.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/theme/app_colors.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "framework/clock.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

using namespace panel_detail;

// ---- looks -------------------------------------------------------------------------------

ProfileListLook ProfileListLook::of(ProfileListStyle style) {
    // Starts from the struct's defaults, so a case lists just what departs from them: a user
    // section keeps radius 10 and its zero-height spacers, a group section gets radius 14 and
    // drops them. A new style without a case here would look like the defaults.
    ProfileListLook look;
    switch (style) {
        case ProfileListStyle::user:
            look.leadingText = true;
            look.busyButtons = true;
            break;
        case ProfileListStyle::channel:
            look.dropsEmptySpacers = true;
            look.sheetTrailing = true;
            break;
        case ProfileListStyle::group:
            look.dropsEmptySpacers = true;
            look.dividerHeight = 1;
            look.cornerRadius = 14;
            look.borderedCard = true;
            look.iconTiles = true;
            look.sheetTrailing = true;
            look.sheetInk = true;
            break;
    }
    return look;
}

QColor groupProfileInkFor(const QWidget* context) {
    return isDark(context) ? AppColors::textPrimaryFor(context) : QColor::fromRgba(0xFF15171A);
}

// ---- tinted asset pictures ---------------------------------------------------------------

GroupProfileAssetIcon::GroupProfileAssetIcon(QString path, int size, QColor color, QWidget* parent)
    : QWidget(parent), m_path(std::move(path)), m_size(size), m_color(std::move(color)) {
    setFixedSize(size, size);
    // Lets a press go through to the widget that holds the picture, so a picture on a tappable row
    // does not swallow the tap.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GroupProfileAssetIcon::setColor(const QColor& color) {
    m_color = color;
    update();
}

bool GroupProfileAssetIcon::isVectorPath(const QString& path) {
    return path.endsWith(u".svg"_s, Qt::CaseInsensitive);
}

QPixmap GroupProfileAssetIcon::render(const QString& path, int size, const QColor& color,
                                      qreal devicePixelRatio) {
    // A ratio of zero or less would leave no pixels to draw, so it counts as 1.
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // The key holds the path and each argument that alters the pixels, the colour with its alpha,
    // so a theme change or a screen of another scale makes a new entry. The file's content is not
    // part of it: a file rewritten under the same path keeps its cached picture until the cache
    // drops it.
    const QString key = u"profile-asset:%1:%2:%3:%4"_s.arg(path).arg(color.rgba()).arg(size).arg(ratio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    // `size` is in logical pixels, `side` in device pixels: 20 at a ratio of 1.5 gives 30. The
    // lower bound of 1 keeps the image valid, since QPainter cannot draw on an empty one.
    const int side = qMax(1, qRound(size * ratio));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The enclosing block ends the painter before the image is moved into the pixmap. The
        // early returns for an unreadable picture also skip the cache insert, so the next paint
        // tries the file again.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (isVectorPath(path)) {
            QSvgRenderer renderer(path);
            if (!renderer.isValid())
                return {};
            // A vector picture is stretched over the whole square, whatever its own proportions; a
            // bitmap keeps its own.
            renderer.render(&painter, QRectF(0, 0, side, side));
        } else {
            const QImage source(path);
            if (source.isNull())
                return {};
            // A 200 × 100 bitmap at a side of 40 becomes 40 × 20 and is drawn at (0, 10); the
            // bands above and below stay transparent and so take no tint.
            const QImage scaled = source.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            painter.drawImage(QPointF((side - scaled.width()) / 2.0, (side - scaled.height()) / 2.0), scaled);
        }
        // The picture's own colours give way to the tint; its coverage stays.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    // Set before the insert, so a cache hit carries the ratio too: 30 device pixels at 1.5 draw as
    // 20 logical ones.
    pixmap.setDevicePixelRatio(ratio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

void GroupProfileAssetIcon::paintEvent(QPaintEvent*) {
    const QPixmap pixmap = render(m_path, m_size, m_color, devicePixelRatioF());
    if (!pixmap.isNull()) {
        QPainter painter(this);
        painter.drawPixmap(0, 0, pixmap);
    }
}

// ---- spinner -----------------------------------------------------------------------------

PanelSpinner::PanelSpinner(int diameter, qreal stroke, QColor color, QWidget* parent)
    : QWidget(parent)
    , m_diameter(diameter)
    , m_stroke(stroke)
    , m_color(std::move(color))
    , m_timer(new ClockTimer(this)) {
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Twelve steps of 30 degrees, 50 ms apart, make a full turn in 600 ms. The timer is not
    // started here; showEvent does that.
    m_timer->setInterval(50);
    connect(m_timer, &ClockTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

// The bar becomes a child of `page` but goes into no layout, so the caller has to place it. The
// other parts belong to the bar, and the returned pointers are good only while it lives.
PanelAddBar buildPanelAddBar(const QString& name, const QString& title, QWidget* page) {
    PanelAddBar parts;
    parts.bar = new QWidget(page);
    parts.bar->setObjectName(name + u"Bar"_s);
    parts.bar->setFixedHeight(56);
    auto* row = new QHBoxLayout(parts.bar);
    row->setContentsMargins(8, 8, 8, 8);
    parts.back = new QToolButton(parts.bar);
    setAccessibleNameTexts(parts.back, u"Back"_s, u"返回"_s, u"返回"_s);
    parts.back->setObjectName(name + u"Back"_s);
    parts.back->setAutoRaise(true);
    parts.back->setIconSize(QSize(24, 24));
    parts.back->setCursor(Qt::PointingHandCursor);
    row->addWidget(parts.back);
    row->addStretch(1);
    parts.title = profileLabel(title, 17, QFont::DemiBold, AppColors::textPrimaryFor(page), parts.bar,
                               ProfileLabelFont::inherited);
    parts.title->setObjectName(name + u"Title"_s);
    row->addWidget(parts.title);
    row->addStretch(1);
    parts.add = new QToolButton(parts.bar);
    parts.add->setObjectName(name + u"Add"_s);
    parts.add->setAutoRaise(true);
    parts.add->setText(u"+"_s);
    QFont plus = parts.add->font();
    plus.setPixelSize(26);
    parts.add->setFont(plus);
    parts.add->setFixedSize(40, 40);
    parts.add->setCursor(Qt::PointingHandCursor);
    row->addWidget(parts.add);
    return parts;
}

// The equal stretches hold the spinner in the middle. It starts turning when the view is shown, so
// the caller has nothing to start or stop.
QWidget* buildPanelSpinnerView(const QColor& color, QWidget* parent) {
    auto* view = new QWidget(parent);
    auto* layout = new QVBoxLayout(view);
    layout->addStretch(1);
    layout->addWidget(new PanelSpinner(32, 3, color, view), 0, Qt::AlignCenter);
    layout->addStretch(1);
    return view;
}

void PanelSpinner::setColor(const QColor& color) {
    m_color = color;
    update();
}

// Ticks run only between show and hide, so a spinner on a hidden page causes no repaints. The
// angle is kept, and the arc goes on from where it stopped.
void PanelSpinner::showEvent(QShowEvent* event) {
    m_timer->start();
    QWidget::showEvent(event);
}

void PanelSpinner::hideEvent(QHideEvent* event) {
    m_timer->stop();
    QWidget::hideEvent(event);
}

void PanelSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // An invalid colour stands for the theme's primary one, looked up at each paint so that it
    // follows the theme.
    painter.setPen(QPen(m_color.isValid() ? m_color : AppColors::primaryFor(this), m_stroke, Qt::SolidLine,
                        Qt::RoundCap));
    // A pen straddles its path, so the arc is drawn half a stroke inwards to avoid clipping: a 32
    // px spinner with a 3 px stroke uses a 29 px square.
    const qreal half = m_stroke / 2;
    // drawArc counts in sixteenths of a degree, counter-clockwise, so the negated angle makes the
    // arc turn clockwise. A span of 270 degrees leaves a quarter open.
    painter.drawArc(QRectF(rect()).adjusted(half, half, -half, -half), -m_angle * 16, 270 * 16);
}

// ---- section -----------------------------------------------------------------------------

PanelSection::PanelSection(ProfileListStyle style, QList<QWidget*> children, QColor background,
                           QColor divider, QWidget* parent)
    : QWidget(parent), m_style(style), m_background(std::move(background)), m_divider(std::move(divider)) {
    const ProfileListLook look = ProfileListLook::of(style);
    // Without colours of the caller's, the theme's are read as the card and its lines paint, so
    // they follow a theme change.
    auto* column = new QVBoxLayout(this);
    // paintEvent narrows the card by the same inset. Changing one without the other would push the
    // rows past the card's edge or away from it.
    column->setContentsMargins(kSectionInset, 0, kSectionInset, 0);
    column->setSpacing(0);
    // The row list is settled before any divider is made, so a dropped spacer leaves no doubled
    // line: a channel section given A, a spacer and B ends up with rows A and B and one divider.
    // Null entries are skipped.
    for (QWidget* child : children) {
        if (!child)
            continue;
        if (look.dropsEmptySpacers && isEmptySpacer(child)) {
            // The section owns its children, so it deletes a spacer it will not show; the caller
            // must not touch that pointer afterwards.
            delete child;
            continue;
        }
        m_rows.append(child);
    }
    for (int i = 0; i < m_rows.size(); ++i) {
        // Adding the row to the layout also makes it a child of the section.
        column->addWidget(m_rows.at(i));
        if (i + 1 < m_rows.size()) {
            // The group copy's divider takes a pixel of its own; the others lie on the row's edge.
            auto* line =
                new PanelDividerLine(m_divider, look.dividerHeight > 0 ? look.dividerHeight : 1, this);
            m_dividers.append(line);
            column->addWidget(line);
        }
    }
    if (look.borderedCard) {
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setOffset(0, 8);
        shadow->setBlurRadius(18);
        // The alpha comes to 46 of 255 in the dark theme and 9 in the light one.
        shadow->setColor(QColor(0, 0, 0, isDark(this) ? qRound(255 * 0.18) : qRound(255 * 0.035)));
        setGraphicsEffect(shadow);
    }
}

QWidget* PanelSection::emptySpacer(QWidget* parent) {
    auto* spacer = new QWidget(parent);
    spacer->setFixedHeight(0);
    return spacer;
}

// A plain widget has a minimum height of 0 as well, so the maximum of 0 is what tells a spacer
// apart. A zero-height widget with a layout or children counts as content and stays.
bool PanelSection::isEmptySpacer(const QWidget* widget) {
    return widget && widget->minimumHeight() == 0 && widget->maximumHeight() == 0 &&
           widget->layout() == nullptr && widget->children().isEmpty();
}

// Lines deleted elsewhere have turned null and are left out, so the list can be shorter than
// dividerCount().
QList<QWidget*> PanelSection::dividers() const {
    QList<QWidget*> lines;
    for (const QPointer<QWidget>& line : m_dividers) {
        if (line)
            lines.append(line);
    }
    return lines;
}

void PanelSection::paintEvent(QPaintEvent*) {
    const ProfileListLook look = ProfileListLook::of(m_style);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF card = QRectF(rect()).adjusted(kSectionInset, 0, -kSectionInset, 0);
    if (look.borderedCard) {
        const QColor border = isDark(this) ? QColor(255, 255, 255, qRound(255 * 0.06))
                                           : QColor(255, 255, 255, qRound(255 * 0.8));
        painter.setPen(QPen(border, 1));
        // Half a pixel inwards makes the 1 px border cover whole pixels and keeps it inside the
        // widget.
        card.adjust(0.5, 0.5, -0.5, -0.5);
    } else {
        painter.setPen(Qt::NoPen);
    }
    painter.setBrush(m_background.isValid() ? m_background : AppColors::cardFor(this));
    painter.drawRoundedRect(card, look.cornerRadius, look.cornerRadius);
}

// ---- icon tile ---------------------------------------------------------------------------

PanelIconTile::PanelIconTile(std::optional<ProfileIcon> icon, std::optional<QString> assetPath,
                             std::optional<QColor> iconColor, QList<QColor> tileColors, QWidget* parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_assetPath(std::move(assetPath))
    , m_iconColor(std::move(iconColor))
    , m_tileColors(std::move(tileColors)) {
    // Room for the shadow below the tile.
    setFixedSize(kSide + 8, kSide + 12);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The caller's colours win; without them the pair is picked from the current theme on each call.
QList<QColor> PanelIconTile::effectiveTileColors() const {
    if (!m_tileColors.isEmpty())
        return m_tileColors;
    if (isDark(this))
        return {QColor::fromRgba(0xFF263342), QColor::fromRgba(0xFF1D2530)};
    return {QColor::fromRgba(0xFFF4F6FA), QColor(Qt::white)};
}

QColor PanelIconTile::effectiveIconColor() const {
    if (m_iconColor)
        return *m_iconColor;
    return isDark(this) ? AppColors::primaryFor(this) : groupProfileInkFor(this);
}

void PanelIconTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDark(this);
    // The tile lies at x 4 to 40 and y 2 to 38 of a 44 × 48 widget. Its widest shadow ring covers
    // x 0 to 44 and y 2 to 46, so it just fits.
    const QRectF tile(4, 2, kSide, kSide);
    // A soft shadow, 4 px down: a few widening rounded rectangles fading out.
    const qreal shadowAlpha = dark ? 0.16 : 0.035;
    // Each of the four layers has a quarter of the shadow's alpha, 10 of 255 in the dark theme and
    // 2 in the light one. All four overlap near the tile and only the widest reaches the rim,
    // which makes the fade.
    for (int i = 4; i >= 1; --i) {
        QColor shade(0, 0, 0, qRound(255 * shadowAlpha / 4));
        painter.setPen(Qt::NoPen);
        painter.setBrush(shade);
        painter.drawRoundedRect(tile.translated(0, 4).adjusted(-i, -i, i, i), 11 + i, 11 + i);
    }
    QLinearGradient gradient(tile.topLeft(), tile.bottomRight());
    const QList<QColor> colors = effectiveTileColors();
    // Spreads the colours evenly: three land at 0, 0.5 and 1. A single colour goes to 0, as the
    // division would otherwise be by zero.
    for (int i = 0; i < colors.size(); ++i)
        gradient.setColorAt(colors.size() == 1 ? 0.0 : qreal(i) / (colors.size() - 1), colors.at(i));
    painter.setBrush(gradient);
    painter.setPen(QPen(dark ? QColor::fromRgba(0xFF2C333D) : QColor(255, 255, 255, qRound(255 * 0.85)), 1));
    painter.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
    const QColor color = effectiveIconColor();
    // The tile's centre is (22, 20), so the 20 px picture starts at (12, 10).
    const QRectF glyph(tile.center() - QPointF(10, 10), QSizeF(20, 20));
    QPixmap pixmap;
    // An asset path wins over an icon. If its picture cannot be read, the tile stays blank and
    // does not fall back to the icon.
    if (m_assetPath)
        pixmap = GroupProfileAssetIcon::render(*m_assetPath, 20, color, devicePixelRatioF());
    else if (m_icon)
        pixmap = profileIconPixmap(*m_icon, color, 20, devicePixelRatioF());
    if (!pixmap.isNull())
        painter.drawPixmap(glyph.topLeft(), pixmap);
}

// ---- cell --------------------------------------------------------------------------------

PanelCell::PanelCell(ProfileListStyle style, Options options, QWidget* parent)
    : QWidget(parent), m_style(style), m_options(std::move(options)) {
    const ProfileListLook look = ProfileListLook::of(style);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(look.iconTiles ? 60 : 54);
    auto* row = new QHBoxLayout(this);
    // The tiled look's chevron has blank room of its own on its right.
    row->setContentsMargins(look.iconTiles ? 12 : 16, 0, look.iconTiles ? 10 : 16, 0);
    row->setSpacing(0);
    if (look.iconTiles) {
        if (m_options.icon || m_options.assetPath) {
            m_tile = new PanelIconTile(m_options.icon, m_options.assetPath, m_options.iconColor,
                                       m_options.tileColors, this);
            row->addWidget(m_tile);
            // The tile widget keeps 4 px blank on each side for its shadow, so 10 here shows as a
            // gap of 14. In the same way the left margin of 12 puts the visible tile at 16, level
            // with the other styles.
            row->addSpacing(14 - 4);
        }
    } else if (m_options.icon || style == ProfileListStyle::user) {
        // A user cell gets this label even without an icon, which keeps the titles of its rows in
        // line and gives setIcon something to fill later.
        m_iconLabel = new QLabel(this);
        m_iconLabel->setFixedSize(24, 24);
        m_iconLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(m_iconLabel);
        row->addSpacing(16);
    }
    m_title = panelLabel(QString(), look.iconTiles ? 16.5 : 17,
                         look.iconTiles ? QFont::Medium : QFont::Normal, this);
    // With its own width ignored, a long title cannot push the cell wider than its section.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_title, 1);
    applyIcon();
    applyTitle();
    // Comes after the title is in the row, because setTrailing appends to the row's end.
    setTrailing(m_options.trailing);
}

void PanelCell::setTitle(const QString& title) {
    m_options.title = title;
    applyTitle();
}

void PanelCell::setTitleColor(const std::optional<QColor>& color) {
    m_options.titleColor = color;
    applyTitle();
}

void PanelCell::setIcon(ProfileIcon icon, const std::optional<QColor>& color) {
    m_options.icon = icon;
    m_options.iconColor = color;
    applyIcon();
}

void PanelCell::setTrailing(QWidget* trailing) {
    // The old view is deleted at once, so do not call this from one of that view's own signal
    // handlers. Passing the present view again does not delete it.
    if (m_trailing && m_trailing != trailing)
        delete m_trailing.data();
    m_trailing = trailing;
    // From here m_trailing alone tracks the view; the plain pointer in the options would dangle
    // once the view is deleted.
    m_options.trailing = nullptr;
    auto* row = static_cast<QHBoxLayout*>(layout());
    if (trailing) {
        trailing->setParent(this);
        // A gap between the title and what follows it, made with the first one.
        if (!m_trailingGap) {
            // The gap stays when the trailing view is removed, so a later one does not add another
            // 6 px.
            row->addSpacing(6);
            m_trailingGap = true;
        }
        row->addWidget(trailing);
        // A child added to a parent already on screen stays hidden until it is shown explicitly.
        trailing->show();
    }
}

QString PanelCell::titleText() const {
    if (ProfileListLook::of(m_style).leadingText && m_options.leadingText)
        return *m_options.leadingText + u' ' + m_options.title;
    return m_options.title;
}

bool PanelCell::hasIconView() const {
    return m_iconLabel != nullptr || m_tile != nullptr;
}

QColor PanelCell::effectiveTitleColor() const {
    if (m_options.titleColor)
        return *m_options.titleColor;
    if (m_style == ProfileListStyle::user)
        return isDark(this) ? QColor(Qt::white) : QColor(Qt::black);
    return AppColors::textPrimaryFor(this);
}

PaintedAccessibleFace PanelCell::accessibleFace() const {
    QStringList values;
    if (m_trailing) {
        // findChildren leaves out the widget it is called on, so a trailing view that is itself a
        // label is put in front.
        QList<QLabel*> labels = m_trailing->findChildren<QLabel*>();
        if (auto* self = qobject_cast<QLabel*>(m_trailing.data()))
            labels.prepend(self);
        for (const QLabel* label : labels) {
            // isHidden() is true for a label hidden on purpose, not for one whose page has yet to
            // be shown, so the text is complete before the first show too.
            if (!label->isHidden() && !label->text().trimmed().isEmpty())
                values.append(label->text().trimmed());
        }
    }
    return {QAccessible::Button, titleText(), values.join(u' '), true};
}

void PanelCell::tap() {
    // The signal goes out before the callback runs, for a click and an accessible press alike.
    Q_EMIT tapped();
    if (m_options.onTap)
        m_options.onTap();
}

void PanelCell::mousePressEvent(QMouseEvent* event) {
    // Remembers that the press began on this cell; a press of another button clears it.
    m_pressed = event->button() == Qt::LeftButton;
    QWidget::mousePressEvent(event);
}

void PanelCell::mouseReleaseEvent(QMouseEvent* event) {
    const bool click =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before tap(), so an action that opens a nested event loop does not find the old
    // press still pending.
    m_pressed = false;
    if (click)
        tap();
}

void PanelCell::changeEvent(QEvent* event) {
    // The title's colour may come from the theme and is stored in the label, so it has to be
    // worked out again when the theme changes.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        applyIcon();
        applyTitle();
    }
    QWidget::changeEvent(event);
}

void PanelCell::applyIcon() {
    if (!m_iconLabel)
        return;
    if (!m_options.icon) {
        m_iconLabel->clear();
        return;
    }
    const QColor color = m_options.iconColor ? *m_options.iconColor : QColor(Qt::gray);
    m_iconLabel->setPixmap(profileIconPixmap(*m_options.icon, color, 24, devicePixelRatioF()));
}

void PanelCell::applyTitle() {
    m_title->setText(titleText());
    setLabelColor(m_title, effectiveTitleColor());
}

// ---- switch ------------------------------------------------------------------------------

PanelSwitch::PanelSwitch(QWidget* parent) : QWidget(parent) {
    setFixedSize(51, 31);
    setCursor(Qt::PointingHandCursor);
}

void PanelSwitch::setChecked(bool checked) {
    // Setting the state emits nothing, so a screen can call this from its clicked handler without
    // a loop.
    if (m_checked == checked)
        return;
    m_checked = checked;
    update();
}

void PanelSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_checked ? AppColors::primaryFor(this)
                               : (isDark(this) ? QColor(0x39, 0x39, 0x3D) : QColor(0xE9, 0xE9, 0xEA)));
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.setBrush(Qt::white);
    // At a height of 31 the knob is 27 px wide. It sits at x = 2 when off and at 51 - 27 - 2 = 22
    // when on, 2 px from the edge either way.
    const qreal knob = height() - 4;
    painter.drawEllipse(QRectF(m_checked ? width() - knob - 2 : 2, 2, knob, knob));
}

PaintedAccessibleFace PanelSwitch::accessibleFace() const {
    PaintedAccessibleFace face{QAccessible::CheckBox, {}, {}, true};
    // Climbs to the nearest enclosing cell, since the switch has no text of its own. Outside a
    // cell the name stays empty.
    for (const QWidget* up = parentWidget(); up; up = up->parentWidget()) {
        if (const auto* cell = qobject_cast<const PanelCell*>(up)) {
            face.name = cell->titleText();
            break;
        }
    }
    face.checked = m_checked;
    return face;
}

// The base handler is not called, so the release stays accepted here and does not go on to the row
// as a tap of its own.
void PanelSwitch::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

// ---- info cell ---------------------------------------------------------------------------

PanelInfoCell::PanelInfoCell(QString value, QString label, std::optional<QColor> valueColor,
                             std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_onTap(std::move(onTap)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(2);
    m_value = panelLabel(value, 17, QFont::Normal, this);
    // A long value wraps and makes the cell taller, not wider.
    m_value->setWordWrap(true);
    setLabelColor(m_value, valueColor ? *valueColor : AppColors::textPrimaryFor(this));
    m_label = panelLabel(label, 13, QFont::Normal, this);
    setLabelColor(m_label, AppColors::textTertiaryFor(this));
    column->addWidget(m_value);
    column->addWidget(m_label);
}

QString PanelInfoCell::value() const {
    return m_value->text();
}

QString PanelInfoCell::label() const {
    return m_label->text();
}

void PanelInfoCell::tap() {
    // Without an action a release does nothing, and accessibleFace reports static text where it
    // would otherwise report a button.
    if (m_onTap)
        m_onTap();
}

void PanelInfoCell::mouseReleaseEvent(QMouseEvent* event) {
    // Qt sends the release to the widget that took the press, so the bounds check is what drops a
    // press that slid off the cell.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}

}  // namespace zuvaro::app

#include "moc_panel_views.cpp"
