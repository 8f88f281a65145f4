#include "app/features/profile/common/panel_views.h"

#include "app/features/profile/common/profile_kit.h"

#include "app/core/theme/app_colors.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "framework/clock.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

constexpr int kSectionInset = 16;
constexpr int kDividerIndent = 16;
const char* const kDividerName = "panelDivider";

QFont panelFont(qreal pixelSize, QFont::Weight weight = QFont::Normal) {
    QFont font;
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setWeight(weight);
    return font;
}

bool isDark(const QWidget* context) {
    return AppColors::brightnessOf(context) == Brightness::dark;
}

void setLabelColor(QLabel* label, const QColor& color) {
    setProfileTextColor(label, color);
}

QLabel* panelLabel(const QString& text, qreal pixelSize, QFont::Weight weight, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(panelFont(pixelSize, weight));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// A hairline in the divider colour, indented from the left.
class PanelDividerLine : public QWidget {
public:
    PanelDividerLine(QColor color, int height, QWidget* parent) : QWidget(parent), m_color(std::move(color)) {
        setObjectName(QString::fromLatin1(kDividerName));
        setFixedHeight(height);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_color, 0.5));
        const qreal y = height() > 0 ? height() - 0.25 : 0.25;
        painter.drawLine(QPointF(kDividerIndent, y), QPointF(width(), y));
    }

private:
    QColor m_color;
};

// A full-width row of a sheet card that runs its action on a click.
class PanelSheetRow : public QWidget {
public:
    PanelSheetRow(std::function<void()> onTap, QWidget* parent) : QWidget(parent), m_onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(57);
    }
    void run() const {
        if (m_onTap)
            m_onTap();
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            run();
    }

private:
    std::function<void()> m_onTap;
};

// One card of a sheet: the card colour, radius 14.
class PanelSheetCard : public QWidget {
public:
    explicit PanelSheetCard(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::cardFor(this));
        painter.drawRoundedRect(QRectF(rect()), 14, 14);
    }
};

}  // namespace

// ---- looks -------------------------------------------------------------------------------

ProfileListLook ProfileListLook::of(ProfileListStyle style) {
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
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const int side = qMax(1, qRound(size * ratio));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (isVectorPath(path)) {
            QSvgRenderer renderer(path);
            if (!renderer.isValid())
                return {};
            renderer.render(&painter, QRectF(0, 0, side, side));
        } else {
            const QImage source(path);
            if (source.isNull())
                return {};
            const QImage scaled = source.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            painter.drawImage(QPointF((side - scaled.width()) / 2.0, (side - scaled.height()) / 2.0), scaled);
        }
        // The picture's own colours give way to the tint; its coverage stays.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(ratio);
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
    m_timer->setInterval(50);
    connect(m_timer, &ClockTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void PanelSpinner::setColor(const QColor& color) {
    m_color = color;
    update();
}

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
    painter.setPen(QPen(m_color.isValid() ? m_color : AppColors::primaryFor(this), m_stroke, Qt::SolidLine,
                        Qt::RoundCap));
    const qreal half = m_stroke / 2;
    painter.drawArc(QRectF(rect()).adjusted(half, half, -half, -half), -m_angle * 16, 270 * 16);
}

// ---- section -----------------------------------------------------------------------------

PanelSection::PanelSection(ProfileListStyle style, QList<QWidget*> children, QColor background,
                           QColor divider, QWidget* parent)
    : QWidget(parent), m_style(style), m_background(std::move(background)), m_divider(std::move(divider)) {
    const ProfileListLook look = ProfileListLook::of(style);
    if (!m_background.isValid())
        m_background = AppColors::cardFor(this);
    if (!m_divider.isValid())
        m_divider = AppColors::dividerFor(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kSectionInset, 0, kSectionInset, 0);
    column->setSpacing(0);
    for (QWidget* child : children) {
        if (!child)
            continue;
        if (look.dropsEmptySpacers && isEmptySpacer(child)) {
            delete child;
            continue;
        }
        m_rows.append(child);
    }
    for (int i = 0; i < m_rows.size(); ++i) {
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
        shadow->setColor(QColor(0, 0, 0, isDark(this) ? qRound(255 * 0.18) : qRound(255 * 0.035)));
        setGraphicsEffect(shadow);
    }
}

QWidget* PanelSection::emptySpacer(QWidget* parent) {
    auto* spacer = new QWidget(parent);
    spacer->setFixedHeight(0);
    return spacer;
}

bool PanelSection::isEmptySpacer(const QWidget* widget) {
    return widget && widget->minimumHeight() == 0 && widget->maximumHeight() == 0 &&
           widget->layout() == nullptr && widget->children().isEmpty();
}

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
        card.adjust(0.5, 0.5, -0.5, -0.5);
    } else {
        painter.setPen(Qt::NoPen);
    }
    painter.setBrush(m_background);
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
    const QRectF tile(4, 2, kSide, kSide);
    // A soft shadow, 4 px down: a few widening rounded rectangles fading out.
    const qreal shadowAlpha = dark ? 0.16 : 0.035;
    for (int i = 4; i >= 1; --i) {
        QColor shade(0, 0, 0, qRound(255 * shadowAlpha / 4));
        painter.setPen(Qt::NoPen);
        painter.setBrush(shade);
        painter.drawRoundedRect(tile.translated(0, 4).adjusted(-i, -i, i, i), 11 + i, 11 + i);
    }
    QLinearGradient gradient(tile.topLeft(), tile.bottomRight());
    const QList<QColor> colors = effectiveTileColors();
    for (int i = 0; i < colors.size(); ++i)
        gradient.setColorAt(colors.size() == 1 ? 0.0 : qreal(i) / (colors.size() - 1), colors.at(i));
    painter.setBrush(gradient);
    painter.setPen(QPen(dark ? QColor::fromRgba(0xFF2C333D) : QColor(255, 255, 255, qRound(255 * 0.85)), 1));
    painter.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
    const QColor color = effectiveIconColor();
    const QRectF glyph(tile.center() - QPointF(10, 10), QSizeF(20, 20));
    QPixmap pixmap;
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
    row->setContentsMargins(look.iconTiles ? 12 : 16, 0, 16, 0);
    row->setSpacing(0);
    if (look.iconTiles) {
        if (m_options.icon || m_options.assetPath) {
            m_tile = new PanelIconTile(m_options.icon, m_options.assetPath, m_options.iconColor,
                                       m_options.tileColors, this);
            row->addWidget(m_tile);
            row->addSpacing(14 - 4);
        }
    } else if (m_options.icon || style == ProfileListStyle::user) {
        m_iconLabel = new QLabel(this);
        m_iconLabel->setFixedSize(24, 24);
        m_iconLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(m_iconLabel);
        row->addSpacing(16);
    }
    m_title = panelLabel(QString(), look.iconTiles ? 16.5 : 17,
                         look.iconTiles ? QFont::Medium : QFont::Normal, this);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_title, 1);
    applyIcon();
    applyTitle();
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
    if (m_trailing && m_trailing != trailing)
        delete m_trailing.data();
    m_trailing = trailing;
    m_options.trailing = nullptr;
    if (trailing) {
        trailing->setParent(this);
        static_cast<QHBoxLayout*>(layout())->addWidget(trailing);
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

void PanelCell::tap() {
    Q_EMIT tapped();
    if (m_options.onTap)
        m_options.onTap();
}

void PanelCell::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton;
    QWidget::mousePressEvent(event);
}

void PanelCell::mouseReleaseEvent(QMouseEvent* event) {
    const bool click =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click)
        tap();
}

void PanelCell::changeEvent(QEvent* event) {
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
    const qreal knob = height() - 4;
    painter.drawEllipse(QRectF(m_checked ? width() - knob - 2 : 2, 2, knob, knob));
}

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
    if (m_onTap)
        m_onTap();
}

void PanelInfoCell::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}

// ---- action button -----------------------------------------------------------------------

PanelActionButton::PanelActionButton(ProfileListStyle style, Options options, QWidget* parent)
    : QWidget(parent), m_style(style), m_options(std::move(options)) {
    setCursor(Qt::PointingHandCursor);
    const bool user = style == ProfileListStyle::user;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(kFace + (user ? 6 : 8));
    m_label = panelLabel(m_options.label, user ? 12 : 13, user ? QFont::Normal : QFont::DemiBold, this);
    m_label->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_label);
    setMinimumWidth(kFace + 8);
    if (ProfileListLook::of(style).busyButtons) {
        m_spinner = new PanelSpinner(24, 2, m_options.color, this);
        m_spinner->setVisible(false);
    }
    applyLook();
}

void PanelActionButton::setBusy(bool busy) {
    m_options.busy = busy;
    applyLook();
}

void PanelActionButton::setColor(const QColor& color) {
    m_options.color = color;
    applyLook();
}

bool PanelActionButton::tap() {
    if (isBusy() || !m_options.onTap)
        return false;
    m_options.onTap();
    return true;
}

QRect PanelActionButton::faceRect() const {
    return QRect((width() - kFace) / 2, 0, kFace, kFace);
}

void PanelActionButton::applyLook() {
    const bool dark = isDark(this);
    QColor labelColor;
    switch (m_style) {
        case ProfileListStyle::user:
            labelColor = m_options.color;
            break;
        case ProfileListStyle::channel:
            labelColor = dark ? QColor(255, 255, 255, qRound(255 * 0.78)) : QColor::fromRgba(0xFF252932);
            break;
        case ProfileListStyle::group:
            labelColor = dark ? QColor::fromRgba(0xFFC3CAD4) : groupProfileInkFor(this);
            break;
    }
    setLabelColor(m_label, labelColor);
    if (m_spinner) {
        m_spinner->setColor(m_options.color);
        m_spinner->move((width() - 24) / 2, (kFace - 24) / 2);
        m_spinner->setVisible(isBusy());
    }
    update();
}

void PanelActionButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange)
        applyLook();
    QWidget::changeEvent(event);
}

void PanelActionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF face = faceRect();
    const bool dark = isDark(this);
    if (m_spinner)
        m_spinner->move(int(face.center().x()) - 12, int(face.center().y()) - 12);
    switch (m_style) {
        case ProfileListStyle::user: {
            painter.setPen(Qt::NoPen);
            painter.setBrush(AppColors::withOpacity(m_options.color, 0.16));
            painter.drawEllipse(face);
            if (!isBusy()) {
                const QPixmap icon =
                    profileIconPixmap(m_options.icon, m_options.color, 26, devicePixelRatioF());
                painter.drawPixmap(face.center() - QPointF(13, 13), icon);
            }
            break;
        }
        case ProfileListStyle::channel: {
            painter.setPen(Qt::NoPen);
            painter.setBrush(dark ? QColor::fromRgba(0xFF24272C) : QColor::fromRgba(0xFFE9EAEE));
            painter.drawRoundedRect(face, 16, 16);
            const QColor ink = dark ? QColor(Qt::white) : QColor::fromRgba(0xFF252932);
            painter.drawPixmap(face.center() - QPointF(12, 12),
                               profileIconPixmap(m_options.icon, ink, 24, devicePixelRatioF()));
            break;
        }
        case ProfileListStyle::group: {
            QLinearGradient gradient(face.topLeft(), face.bottomRight());
            const QList<QColor>& colors = m_options.gradient;
            for (int i = 0; i < colors.size(); ++i)
                gradient.setColorAt(colors.size() == 1 ? 0.0 : qreal(i) / (colors.size() - 1), colors.at(i));
            painter.setBrush(colors.isEmpty() ? QBrush(AppColors::cardFor(this)) : QBrush(gradient));
            painter.setPen(dark ? QPen(QColor::fromRgba(0xFF2C333D), 1) : Qt::NoPen);
            painter.drawRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
            QPixmap icon;
            if (m_options.assetPath)
                icon = GroupProfileAssetIcon::render(*m_options.assetPath, 24, m_options.color,
                                                     devicePixelRatioF());
            else
                icon = profileIconPixmap(m_options.icon, m_options.color, 24, devicePixelRatioF());
            if (!icon.isNull())
                painter.drawPixmap(face.center() - QPointF(12, 12), icon);
            break;
        }
    }
}

void PanelActionButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}

// ---- action sheet ------------------------------------------------------------------------

PanelActionSheet::PanelActionSheet(ProfileListStyle style, std::optional<QString> title,
                                   std::optional<QString> message, QList<PanelActionSheetItem> items,
                                   QString cancelLabel, QWidget* parent)
    : QWidget(parent), m_style(style), m_items(std::move(items)) {
    const ProfileListLook look = ProfileListLook::of(style);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    const QColor accent = look.sheetInk ? groupProfileInkFor(this) : AppColors::linkFor(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 0, 8, 8);
    outer->setSpacing(8);

    auto* main = new PanelSheetCard(this);
    auto* mainColumn = new QVBoxLayout(main);
    mainColumn->setContentsMargins(0, 0, 0, 0);
    mainColumn->setSpacing(0);
    if (title || message) {
        m_header = new QWidget(main);
        auto* headerColumn = new QVBoxLayout(m_header);
        headerColumn->setContentsMargins(16, 14, 16, 14);
        headerColumn->setSpacing(4);
        if (title) {
            QLabel* titleLabel = panelLabel(*title, 13, QFont::DemiBold, m_header);
            titleLabel->setObjectName(u"sheetTitle"_s);
            titleLabel->setAlignment(Qt::AlignCenter);
            titleLabel->setWordWrap(true);
            setLabelColor(titleLabel, Qt::gray);
            headerColumn->addWidget(titleLabel);
        }
        if (message) {
            QLabel* messageLabel = panelLabel(*message, 13, QFont::Normal, m_header);
            messageLabel->setObjectName(u"sheetMessage"_s);
            messageLabel->setAlignment(Qt::AlignCenter);
            messageLabel->setWordWrap(true);
            setLabelColor(messageLabel, Qt::gray);
            headerColumn->addWidget(messageLabel);
        }
        mainColumn->addWidget(m_header);
        mainColumn->addWidget(new PanelDividerLine(AppColors::dividerFor(this), 1, main));
    }
    for (int i = 0; i < m_items.size(); ++i) {
        const PanelActionSheetItem& item = m_items.at(i);
        auto* row = new PanelSheetRow([this, i] { tapItem(i); }, main);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(16, 0, 16, 0);
        rowLayout->addStretch(1);
        QLabel* label = panelLabel(item.label, 20, QFont::Normal, row);
        label->setObjectName(u"sheetItemLabel"_s);
        setLabelColor(label, item.destructive ? profileRed() : accent);
        rowLayout->addWidget(label);
        if (look.sheetTrailing && item.trailing) {
            if (QWidget* trailing = item.trailing()) {
                rowLayout->addSpacing(8);
                rowLayout->addWidget(trailing);
            }
        }
        rowLayout->addStretch(1);
        m_rows.append(row);
        mainColumn->addWidget(row);
        if (i + 1 < m_items.size())
            mainColumn->addWidget(new PanelDividerLine(AppColors::dividerFor(this), 1, main));
    }
    outer->addWidget(main);

    auto* cancelCard = new PanelSheetCard(this);
    auto* cancelColumn = new QVBoxLayout(cancelCard);
    cancelColumn->setContentsMargins(0, 0, 0, 0);
    auto* cancel = new PanelSheetRow([this] { tapCancel(); }, cancelCard);
    auto* cancelLayout = new QHBoxLayout(cancel);
    QLabel* cancelText = panelLabel(cancelLabel, 20, QFont::DemiBold, cancel);
    cancelText->setObjectName(u"sheetCancelLabel"_s);
    cancelText->setAlignment(Qt::AlignCenter);
    setLabelColor(cancelText, accent);
    cancelLayout->addWidget(cancelText);
    cancelColumn->addWidget(cancel);
    m_cancel = cancel;
    outer->addWidget(cancelCard);
}

QStringList PanelActionSheet::labels() const {
    QStringList labels;
    for (const PanelActionSheetItem& item : m_items)
        labels.append(item.label);
    return labels;
}

void PanelActionSheet::tapItem(int index) {
    if (index < 0 || index >= m_items.size())
        return;
    // A copy: the action may close the sheet and so delete this view.
    const std::function<void()> action = m_items.at(index).onTap;
    if (action)
        action();
}

void PanelActionSheet::tapCancel() {
    Q_EMIT cancelled();
}

QColor PanelActionSheet::labelColor(int index) const {
    if (index < 0 || index >= m_rows.size())
        return {};
    const auto* label = m_rows.at(index)->findChild<QLabel*>(u"sheetItemLabel"_s);
    return label ? label->palette().color(QPalette::WindowText) : QColor();
}

ModalBottomSheet* PanelActionSheet::present(QWidget* host, PanelActionSheet* sheet) {
    auto* bottomSheet = new ModalBottomSheet(host, sheet);
    QPointer<ModalBottomSheet> guard(bottomSheet);
    connect(sheet, &PanelActionSheet::cancelled, bottomSheet, [guard] {
        if (guard)
            guard->dismiss();
    });
    bottomSheet->open();
    return bottomSheet;
}

// ---- read-only row -----------------------------------------------------------------------

EditContactReadonlyRow::EditContactReadonlyRow(ProfileIcon icon, QString label, QString value,
                                               QWidget* parent)
    : QWidget(parent) {
    const bool dark = isDark(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    auto* tile = new QLabel(this);
    tile->setFixedSize(32, 32);
    tile->setAlignment(Qt::AlignCenter);
    QPixmap face(32 * devicePixelRatioF(), 32 * devicePixelRatioF());
    face.setDevicePixelRatio(devicePixelRatioF());
    face.fill(Qt::transparent);
    {
        QPainter painter(&face);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(dark ? AppColors::primaryWithOpacity(this, 0.18) : QColor::fromRgba(0xFFF0F3FF));
        painter.drawRoundedRect(QRectF(0, 0, 32, 32), 8, 8);
        painter.drawPixmap(QPointF(7, 7),
                           profileIconPixmap(icon, AppColors::primaryFor(this), 18, devicePixelRatioF()));
    }
    tile->setPixmap(face);
    row->addWidget(tile, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(5);
    m_label = panelLabel(label, 12, QFont::Normal, this);
    setLabelColor(m_label, AppColors::textTertiaryFor(this));
    m_value = panelLabel(value, 16, QFont::Medium, this);
    m_value->setWordWrap(true);
    m_value->setMaximumHeight(qCeil(QFontMetricsF(m_value->font()).height() * 1.35 * 2));
    setLabelColor(m_value, dark ? QColor(Qt::white) : QColor::fromRgba(0xFF111827));
    column->addWidget(m_label);
    column->addWidget(m_value);
    row->addLayout(column, 1);
}

QString EditContactReadonlyRow::label() const {
    return m_label->text();
}

QString EditContactReadonlyRow::value() const {
    return m_value->text();
}

}  // namespace zuvaro::app
