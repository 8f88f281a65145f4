/*
 * Draws an avatar as a picture, a grey loading box or a coloured tile with an initial. Changes to
 * the address or size go through reload(), which settles on the placeholder, the picture already
 * held, a cached one or a background load. Cached and loaded pictures both arrive in onLoaded(),
 * which compares their generation number with m_generation, so an answer to an outdated request is
 * dropped. Painting reads just the stored state and starts no loading.
 */
#include "app/shared/widgets/avatar/avatar_widget.h"

#include "app/core/services/api/api_config.h"
#include "app/core/theme/app_colors.h"
#include "app/shared/widgets/avatar/avatar_image_loader.h"
#include "framework/async.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextBoundaryFinder>

#include <cmath>

namespace zuvaro::app {

namespace {

const QColor kSlate(0xFF374151);
const QColor kLoadingGrey(0xFFE0E0E0);
constexpr int kMaxDecodeSize = 512;

// Holds the widget through a guarded pointer, because it may be destroyed during the load. A
// failed load is delivered too, as a null image, so the widget can leave its loading state.
QCoro::Task<void> loadInto(
    QPointer<AvatarWidget> widget, quint64 generation, QString url, int decodeSize,
    std::function<void(AvatarWidget*, quint64, const QString&, const QImage&)> deliver) {
    const AvatarImage result = co_await loadAvatarImage(url, decodeSize);
    if (widget)
        deliver(widget.data(), generation, url, result.image);
}

}  // namespace

AvatarWidget::AvatarWidget(QString name, std::optional<QString> avatar, std::optional<QString> userId,
                           qreal size, std::optional<qreal> cornerRadius, bool circle, QWidget* parent)
    : QWidget(parent)
    , m_name(std::move(name))
    , m_avatar(std::move(avatar))
    , m_userId(std::move(userId))
    , m_size(size)
    , m_cornerRadius(cornerRadius)
    , m_circle(circle) {
    // Leaves the area outside the rounded shape unpainted, so what lies behind the widget shows at
    // the corners.
    setAttribute(Qt::WA_TranslucentBackground);
    applySize();
    reload();
}

AvatarWidget::~AvatarWidget() = default;

// An empty result means there is nothing to load. The words "null" and "undefined" count as no
// address, also with spaces around them.
QString AvatarWidget::resolveDisplayUrl(const std::optional<QString>& avatar) {
    if (!avatar)
        return {};
    const QString trimmed = avatar->trimmed();
    if (trimmed.isEmpty() || trimmed == u"null" || trimmed == u"undefined")
        return {};
    return api::ApiConfig::getMediaUrl(*avatar);
}

// Slate marks a missing avatar. When one is set but cannot be shown, the colour is chosen from the
// user id, or from the name without an id.
QColor AvatarWidget::placeholderColorFor(const std::optional<QString>& avatar,
                                         const std::optional<QString>& userId, const QString& name) {
    if (!avatar || avatar->isEmpty())
        return kSlate;
    return AppColors::getAvatarColor(userId ? QStringView(*userId) : QStringView(name));
}

QString AvatarWidget::initialFor(const QString& name) {
    if (name.isEmpty())
        return QStringLiteral("?");
    // Cuts at a grapheme boundary, so a letter with combining marks or an emoji built from several
    // code points stays whole. Uppercasing can lengthen the result: "ß" becomes "SS".
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = finder.toNextBoundary();
    const QString first = end > 0 ? name.left(end) : name;
    return first.toUpper();
}

qreal AvatarWidget::cornerRadiusFor(qreal size, std::optional<qreal> cornerRadius, bool circle) {
    if (circle)
        return size / 2;
    // At size 40 the default radius is 8.8 and the cap 11.2, so a requested radius of 20 is drawn
    // as 11.2. The cap does not apply to circles, which get 20.
    return std::min(cornerRadius.value_or(size * 0.22), size * 0.28);
}

// Converts to device pixels within 1 to 512: size 40 at ratio 1.5 decodes at 60, while 300 at
// ratio 2 would need 600 and gets 512.
int AvatarWidget::decodeSizeFor(qreal size, qreal devicePixelRatio) {
    const qreal pixels = std::round(size * devicePixelRatio);
    return int(std::clamp<qreal>(pixels, 1, kMaxDecodeSize));
}

QColor AvatarWidget::placeholderColor() const {
    return placeholderColorFor(m_avatar, m_userId, m_name);
}

QString AvatarWidget::initial() const {
    return initialFor(m_name);
}

qreal AvatarWidget::effectiveCornerRadius() const {
    return cornerRadiusFor(m_size, m_cornerRadius, m_circle);
}

int AvatarWidget::decodeSize() const {
    return decodeSizeFor(m_size, devicePixelRatioF());
}

void AvatarWidget::setName(const QString& name) {
    if (name == m_name)
        return;
    m_name = name;
    update();
}

void AvatarWidget::setAvatar(const std::optional<QString>& avatar) {
    if (avatar == m_avatar)
        return;
    m_avatar = avatar;
    reload();
    // Needed besides reload(), since setDisplay() requests no repaint when the display kind stays
    // the same.
    update();
}

void AvatarWidget::setUserId(const std::optional<QString>& userId) {
    if (userId == m_userId)
        return;
    m_userId = userId;
    update();
}

void AvatarWidget::setAvatarSize(qreal size) {
    if (qFuzzyCompare(size, m_size))
        return;
    m_size = size;
    applySize();
    // Another size usually means another decode size. If both are capped at 512, reload() finds
    // that the held picture still fits and loads nothing.
    reload();
    update();
}

void AvatarWidget::setCornerRadius(std::optional<qreal> cornerRadius) {
    m_cornerRadius = cornerRadius;
    update();
}

void AvatarWidget::setCircle(bool circle) {
    m_circle = circle;
    update();
}

QSize AvatarWidget::sizeHint() const {
    // Rounds up so that a fractional size is not cut off: 40.5 gives a 41-pixel widget, while
    // painting still uses a 40.5 box.
    const int side = int(std::ceil(m_size));
    return QSize(side, side);
}

QSize AvatarWidget::minimumSizeHint() const {
    return sizeHint();
}

void AvatarWidget::applySize() {
    setFixedSize(sizeHint());
}

void AvatarWidget::setDisplay(Display display) {
    if (display == m_display)
        return;
    m_display = display;
    update();
    Q_EMIT displayChanged(display);
}

void AvatarWidget::reload() {
    // Raised before any early return, so even a change to no avatar or to a cached picture
    // invalidates a load still under way.
    const quint64 generation = ++m_generation;
    m_displayUrl = resolveDisplayUrl(m_avatar);
    if (m_displayUrl.isEmpty()) {
        m_image = QImage();
        m_imageUrl.clear();
        setDisplay(Display::placeholder);
        return;
    }
    const int decode = decodeSize();
    // Address and decode size must both match. The same address at a new size is fetched again,
    // and the old picture is stretched meanwhile.
    if (m_displayUrl == m_imageUrl && !m_image.isNull() && m_imageDecodeSize == decode) {
        setDisplay(Display::image);
        return;
    }
    const QImage cached = cachedAvatarImage(m_displayUrl, decode);
    if (!cached.isNull()) {
        // Carries the generation just set, so it passes the check in onLoaded() and is shown
        // without a loading phase.
        onLoaded(generation, m_displayUrl, cached);
        return;
    }
    // The previous picture stays while a changed address loads; without one, the grey box.
    if (m_image.isNull())
        setDisplay(Display::loading);
    auto deliver = [](AvatarWidget* widget, quint64 gen, const QString& url, const QImage& image) {
        widget->onLoaded(gen, url, image);
    };
    fireAndForget(
        loadInto(QPointer<AvatarWidget>(this), generation, m_displayUrl, decode, std::move(deliver)));
}

void AvatarWidget::onLoaded(quint64 generation, const QString& url, const QImage& image) {
    if (generation != m_generation)
        return;
    // A failed load also discards the previous picture, since it belonged to another address or
    // size and would otherwise keep being painted.
    if (image.isNull()) {
        m_image = QImage();
        m_imageUrl.clear();
        setDisplay(Display::placeholder);
        return;
    }
    m_image = image;
    m_imageUrl = url;
    // Loaded pictures are exact squares of the decode size, so the width can stand for it in the
    // next comparison in reload().
    m_imageDecodeSize = image.width();
    // Replacing one picture with another leaves the display kind at image, where setDisplay()
    // returns early, so the repaint is requested here.
    update();
    setDisplay(Display::image);
}

void AvatarWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, m_size, m_size);
    QPainterPath shape;
    if (m_circle) {
        shape.addEllipse(box);
    } else {
        const qreal radius = effectiveCornerRadius();
        shape.addRoundedRect(box, radius, radius);
    }
    painter.setClipPath(shape);

    // The picture is tested before the loading state, which keeps an earlier picture visible while
    // its replacement loads.
    if (!m_image.isNull()) {
        painter.drawImage(box, m_image);
        return;
    }
    if (m_display == Display::loading) {
        painter.fillPath(shape, kLoadingGrey);
        return;
    }
    const QColor color = placeholderColor();
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, color);
    gradient.setColorAt(1, AppColors::withOpacity(color, 0.8));
    painter.fillPath(shape, gradient);

    QFont font = this->font();
    // Size 40 gives 16.8, rounded to 17. Qt requires a pixel size above 0, hence the minimum for
    // very small avatars.
    font.setPixelSize(std::max(1, int(std::lround(m_size * 0.42))));
    font.setWeight(QFont::Medium);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, initial());
}

}  // namespace zuvaro::app

#include "moc_avatar_widget.cpp"
