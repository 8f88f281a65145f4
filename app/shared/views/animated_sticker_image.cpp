/*
 * Shows one animated picture by handing it to a child widget, a Lottie player or a GIF player,
 * chosen from the suffix of the resolved source. The constructor and setSource both end in
 * rebuild, which passes a new source to the present player if its kind and packing still fit and
 * otherwise replaces it. The child fills this widget, and its size hint is offered to the
 * surrounding layout as this widget's own.
 */
#include "app/shared/views/animated_sticker_image.h"

#include "app/shared/views/animated_gif_image.h"
#include "app/shared/views/lottie_image.h"
#include "app/shared/views/sticker_source.h"

#include <QEvent>

namespace zuvaro::app {

AnimatedStickerImage::AnimatedStickerImage(StickerViewOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
    setAttribute(Qt::WA_TranslucentBackground);
    rebuild();
}

AnimatedStickerImage::~AnimatedStickerImage() = default;

bool AnimatedStickerImage::isTgsSource(QStringView source) {
    return stickerSourcePath(source).endsWith(u".tgs");
}

bool AnimatedStickerImage::isLottieSource(QStringView source) {
    const QString path = stickerSourcePath(source);
    return path.endsWith(u".json") || path.endsWith(u".tgs");
}

void AnimatedStickerImage::setSource(const QString& source) {
    if (source == m_options.source)
        return;
    m_options.source = source;
    rebuild();
}

void AnimatedStickerImage::rebuild() {
    // The resolved address goes into a copy, so m_options keeps the source as the caller wrote it
    // and setSource compares like with like.
    StickerViewOptions resolved = m_options;
    resolved.source = resolveStickerSource(m_options.source);
    // The same kind of player takes a new source itself, so its load generation drops the old one.
    if (auto* lottie = qobject_cast<LottieImage*>(m_player.data())) {
        const auto packing =
            isTgsSource(resolved.source) ? LottieImage::Packing::gzip : LottieImage::Packing::json;
        // setSource hands over just an address, so a change from .json to .tgs needs a new player
        // made with the other packing.
        if (isLottieSource(resolved.source) && lottie->packing() == packing) {
            lottie->setSource(resolved.source);
            return;
        }
    } else if (auto* gif = qobject_cast<AnimatedGifImage*>(m_player.data())) {
        if (!isLottieSource(resolved.source)) {
            gif->setSource(resolved.source);
            return;
        }
    }
    // Null on the first call, which delete accepts; later the QPointer clears itself when its
    // widget dies.
    delete m_player.data();
    if (isLottieSource(resolved.source)) {
        m_player = new LottieImage(
            resolved, isTgsSource(resolved.source) ? LottieImage::Packing::gzip : LottieImage::Packing::json,
            this);
    } else {
        m_player = new AnimatedGifImage(resolved, this);
    }
    m_player->setGeometry(rect());
    // A child added to a parent that is already visible stays hidden until it is shown.
    m_player->show();
    updateGeometry();
}

QSize AnimatedStickerImage::sizeHint() const {
    return m_player ? m_player->sizeHint() : QSize(0, 0);
}

void AnimatedStickerImage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_player)
        m_player->setGeometry(rect());
}

bool AnimatedStickerImage::event(QEvent* event) {
    // The player's size follows what it has loaded.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::event(event);
}

}  // namespace zuvaro::app

#include "moc_animated_sticker_image.cpp"
