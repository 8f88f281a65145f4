/*
 * Resolves a sticker reference once, at construction, and hands it to a child view that fills this
 * widget. Resizes are passed down to that view, while its size hint and layout requests are passed
 * up.
 */
#include "app/shared/views/sticker_image.h"

#include "app/shared/views/animated_gif_image.h"
#include "app/shared/views/animated_sticker_image.h"
#include "app/shared/views/emoji_store_service.h"
#include "app/shared/views/still_image.h"

#include <QEvent>

namespace zuvaro::app {

StickerImage::StickerImage(StickerViewOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
    setAttribute(Qt::WA_TranslucentBackground);
    m_displayPath = EmojiStoreService::resolveStickerDisplayPath(m_options.source);
    // The view gets a copy with the resolved path; m_options keeps the reference as it was given.
    StickerViewOptions resolved = m_options;
    resolved.source = m_displayPath;
    if (AnimatedStickerImage::isLottieSource(m_displayPath) || AnimatedGifImage::isGifSource(m_displayPath))
        m_content = new AnimatedStickerImage(resolved, this);
    else
        m_content = new StillImage(resolved, this);  // an address, an asset or an app folder file
    m_content->setGeometry(rect());
    m_content->show();
}

StickerImage::~StickerImage() = default;

QSize StickerImage::sizeHint() const {
    return m_content ? m_content->sizeHint() : QSize(0, 0);
}

void StickerImage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(rect());
}

bool StickerImage::event(QEvent* event) {
    // There is no layout here, so a size change in the view arrives as this event and must be
    // announced to the parent.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::event(event);
}

}  // namespace zuvaro::app

#include "moc_sticker_image.cpp"
