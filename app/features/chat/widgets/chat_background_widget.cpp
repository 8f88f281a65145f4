/*
 * Paints a chat's backdrop in up to three passes: a base, a tinted pattern and a veil. layersFor
 * turns the setting and the brightness into plain values without touching the widget, and
 * paintEvent asks it afresh and draws what it says. syncPicture keeps one hidden image view for
 * the current source; that view loads the picture, its loaded signal asks for a repaint, and
 * paintEvent draws its pixmap. The pattern is costly to render, so tintedPattern looks first in
 * this view's copy, then in one slot shared by the whole process, before it runs the SVG renderer.
 */
#include "app/features/chat/widgets/chat_background_widget.h"

#include "app/core/theme/app_colors.h"
#include "app/core/theme/brightness.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"

#include <QPainter>
#include <QSvgRenderer>

namespace zuvaro::app {

namespace {

// Takes the larger of the two ratios so that no edge stays bare, and centres the result; what
// sticks out is cut off by the painter. A 100x50 source on a 200x200 target scales by 4 to 400x200
// and starts at x = -100. An empty source returns the target itself, which also avoids dividing by
// zero.
QRectF coverRect(QSizeF source, QSizeF target) {
    if (source.isEmpty())
        return QRectF(QPointF(0, 0), target);
    const qreal scale = qMax(target.width() / source.width(), target.height() / source.height());
    const QSizeF size = source * scale;
    return QRectF(QPointF((target.width() - size.width()) / 2, (target.height() - size.height()) / 2), size);
}

}  // namespace

QString ChatBackgroundWidget::patternAsset() {
    return QStringLiteral("assets/images/backgrounds/bg5.svg");
}

ChatBackgroundWidget::ChatBackgroundWidget(const ChatBackground& background, bool isDark, QWidget* parent)
    : QWidget(parent), m_background(background), m_dark(isDark) {
    setObjectName(QStringLiteral("chat_background"));
    // Qt no longer clears the area before a paint, so the base layer has to fill the whole rect.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    syncPicture();
}

// Defined here because the header only forward-declares QSvgRenderer, and unique_ptr needs the
// complete type to delete it.
ChatBackgroundWidget::~ChatBackgroundWidget() = default;

void ChatBackgroundWidget::setBackground(const ChatBackground& background, bool isDark) {
    if (background == m_background && isDark == m_dark) {
        return;
    }
    m_background = background;
    m_dark = isDark;
    // A change of brightness alone gives the same source, so a picture already there is kept and
    // not loaded again.
    syncPicture();
    update();
}

ChatGradient ChatBackgroundWidget::defaultGradient(bool isDark) {
    ChatGradient gradient;
    gradient.begin = QPointF(0.5, 0.0);
    gradient.end = QPointF(0.5, 1.0);
    if (isDark)
        gradient.colors = {QColor(0xFF1A1A2E), QColor(0xFF16213E)};
    else
        gradient.colors = {QColor(0xFFE8D5E0), QColor(0xFFD4C5E0), QColor(0xFFC5D0E8)};
    return gradient;
}

ChatBackgroundWidget::Layers ChatBackgroundWidget::layersFor(const ChatBackground& background, bool isDark) {
    Layers layers;
    // Shared by the gradient and pattern types, which differ in their gradient and in the dark
    // veil, 0.62 against 0.5. The light theme gets a stronger pattern and no veil.
    const auto gradientLayers = [isDark](const ChatGradient& gradient, qreal veil) {
        Layers result;
        result.base = Layers::Base::gradient;
        result.gradient = gradient;
        result.patternTint = QColor(Qt::white);
        result.patternOpacity = isDark ? 0.08 : 0.15;
        result.veilOpacity = isDark ? veil : 0;
        return result;
    };
    switch (background.type) {
        case ChatBackgroundType::solid:
            layers.base = Layers::Base::color;
            // patternTint stays unset and the veil 0, so a solid setting is painted as the bare
            // colour.
            layers.color = background.color ? *background.color : QColor(isDark ? kSolidDark : kSolidLight);
            return layers;
        case ChatBackgroundType::gradient:
            return gradientLayers(background.gradient && !background.gradient->colors.isEmpty()
                                      ? *background.gradient
                                      : defaultGradient(isDark),
                                  0.62);
        case ChatBackgroundType::image:
            if (!background.imagePath || background.imagePath->isEmpty()) {
                // Exactly the gradient type's drawing for the same setting.
                ChatBackground asGradient = background;
                asGradient.type = ChatBackgroundType::gradient;
                // Goes one level deep at most, as the copy's type is now gradient.
                return layersFor(asGradient, isDark);
            }
            layers.base = Layers::Base::picture;
            layers.color = AppColors::backgroundFor(isDark ? Brightness::dark : Brightness::light);
            layers.pictureOpacity = isDark ? 0.3 : 0.8;
            layers.patternTint = isDark ? QColor(Qt::white) : QColor(Qt::black);
            layers.patternOpacity = 0.1;
            layers.veilOpacity = isDark ? 0.58 : 0;
            return layers;
        case ChatBackgroundType::pattern:
            // The setting's own gradient is not used.
            return gradientLayers(defaultGradient(isDark), 0.5);
    }
    return layers;
}

// An unset path and a refused one both give "", so the caller cannot tell them apart. isFile may
// be null; otherwise it is set to false first, which covers the early returns.
QString ChatBackgroundWidget::pictureSource(const ChatBackground& background, bool* isFile) {
    if (isFile)
        *isFile = false;
    if (background.type != ChatBackgroundType::image || !background.imagePath ||
        background.imagePath->isEmpty())
        return {};
    const MediaSourceDecision decision = MediaSourcePolicy::decideChatBackground(*background.imagePath);
    if (!decision.isAllowed())
        return {};
    if (isFile)
        *isFile = decision.source->kind == MediaSource::Kind::file;
    return decision.source->location;
}

CachedNetworkImage* ChatBackgroundWidget::pictureView() const {
    return m_picture.data();
}

// paintEvent relies on this check before it dereferences m_picture, which is a QPointer and may
// have become null.
bool ChatBackgroundWidget::hasPicture() const {
    return m_picture && m_picture->status() == CachedNetworkImage::Status::loaded &&
           !m_picture->pixmap().isNull();
}

void ChatBackgroundWidget::syncPicture() {
    bool isFile = false;
    const QString source = pictureSource(m_background, &isFile);
    // An unchanged source is enough only if its view still exists or none is wanted; a view that
    // has gone is built again.
    if (source == m_pictureSource && (m_picture || source.isEmpty()))
        return;
    m_pictureSource = source;
    if (m_picture) {
        // Deleted later because this may run inside one of the view's own signals; the pointer is
        // cleared at once so that the old picture is not painted for the new setting.
        m_picture->deleteLater();
        m_picture = nullptr;
    }
    if (source.isEmpty())
        return;
    CachedImageOptions options;
    options.fit = BoxFit::cover;
    options.fadeInDuration = std::chrono::milliseconds(0);
    // Decoding needs some size even before the widget has one; resizeEvent passes on the real one.
    options.decodeSize = size().isEmpty() ? QSize(800, 800) : size();
    options.localFile = isFile;
    options.retryDiagnosticArea = QStringLiteral("ChatBackground");
    m_picture = new CachedNetworkImage(source, options, this);
    m_picture->setObjectName(QStringLiteral("chat_background_picture"));
    m_picture->hide();
    connect(m_picture, &CachedNetworkImage::loaded, this, [this] {
        update();
        Q_EMIT pictureChanged();
    });
    // Asks for no repaint: without a loaded picture the page colour is what is already painted.
    connect(m_picture, &CachedNetworkImage::failed, this, [this] { Q_EMIT pictureChanged(); });
}

void ChatBackgroundWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_picture && !size().isEmpty())
        m_picture->setDecodeSize(size());
}

namespace {

// The last pattern rendered, shared by every view (process-wide, a value only): a chat opened
// again, or the next chat, draws the same picture, and rendering the SVG over a whole window
// took most of what opening a cached chat costs.
struct RenderedPattern {
    // In logical pixels; the image holds size times ratio of them, so 400x600 at 1.5 is 600x900.
    QSize size;
    qreal ratio = 0;
    QColor tint;
    QImage image;
};

RenderedPattern& lastRenderedPattern() {
    static RenderedPattern pattern;
    return pattern;
}

}  // namespace

// The returned reference points to m_pattern, so a later call with another size, tint or pixel
// ratio changes what it shows.
const QImage& ChatBackgroundWidget::tintedPattern(QSize size, QColor tint) {
    const qreal ratio = devicePixelRatioF();
    if (!m_pattern.isNull() && m_patternSize == size && m_patternTint == tint &&
        qFuzzyCompare(m_pattern.devicePixelRatio(), ratio))
        return m_pattern;
    m_patternSize = size;
    m_patternTint = tint;
    RenderedPattern& shared = lastRenderedPattern();
    if (!shared.image.isNull() && shared.size == size && shared.tint == tint &&
        qFuzzyCompare(shared.ratio, ratio)) {
        // QImage shares its pixels until one side writes, so this copies no pixel data.
        m_pattern = shared.image;
        return m_pattern;
    }
    m_pattern = QImage(size * ratio, QImage::Format_ARGB32_Premultiplied);
    // Lets the painter below work in logical coordinates, the same ones `size` is given in.
    m_pattern.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels, and the tinting below depends on their alpha.
    m_pattern.fill(Qt::transparent);
    // Read when first needed; each view keeps its own (the file is small).
    if (!m_renderer)
        m_renderer = std::make_unique<QSvgRenderer>(MediaSourcePolicy::assetFilePath(patternAsset()));
    QSvgRenderer& renderer = *m_renderer;
    // With an unreadable SVG the image stays transparent and is kept in this view, but is not put
    // in the shared slot.
    if (renderer.isValid()) {
        QPainter painter(&m_pattern);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, coverRect(renderer.defaultSize(), size));
        // Every painted pixel takes the one colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // SourceIn multiplies the tint by the alpha already there: empty pixels stay empty and
        // smoothed edges stay soft.
        painter.fillRect(QRect(QPoint(0, 0), size), tint);
        shared = RenderedPattern{size, ratio, tint, m_pattern};
    }
    return m_pattern;
}

void ChatBackgroundWidget::paintEvent(QPaintEvent*) {
    ++m_paints;
    QPainter painter(this);
    const QRectF area = rect();
    const Layers layers = layersFor(m_background, m_dark);
    switch (layers.base) {
        case Layers::Base::color:
            painter.fillRect(area, layers.color);
            break;
        case Layers::Base::gradient:
            painter.fillRect(area, layers.gradient.toLinearGradient(area));
            break;
        case Layers::Base::picture:
            painter.fillRect(area, layers.color);
            if (hasPicture()) {
                const QPixmap& picture = m_picture->pixmap();
                painter.setOpacity(layers.pictureOpacity);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                // The target is worked out from the logical size, while the source rect must be in
                // the pixmap's own pixels.
                painter.drawPixmap(coverRect(picture.deviceIndependentSize(), area.size()), picture,
                                   QRectF(picture.rect()));
                // Opacity is painter state; left as it is, it would also fade the layers drawn
                // after this one.
                painter.setOpacity(1);
            }
            break;
    }
    // An empty size is skipped, since a QImage of that size would be null and could not be painted
    // on.
    if (layers.patternTint && layers.patternOpacity > 0 && !size().isEmpty()) {
        painter.setOpacity(layers.patternOpacity);
        painter.drawImage(QPointF(0, 0), tintedPattern(size(), *layers.patternTint));
        painter.setOpacity(1);
    }
    if (layers.veilOpacity > 0) {
        QColor veil(kVeilColor);
        veil.setAlphaF(float(layers.veilOpacity));
        painter.fillRect(area, veil);
    }
}

}  // namespace zuvaro::app

#include "moc_chat_background_widget.cpp"
