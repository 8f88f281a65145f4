/*
 * Loads a picture's bytes, decodes one frame at a time and paints the current one. startLoad()
 * raises m_generation, clears the old state and starts load(), which fetches the bytes, opens the
 * codec, checks the canvas size and hands over to showNextFrame(). That method shows a frame and
 * arms the single-shot timer that calls it again. The codec reads through m_buffer from m_bytes,
 * so the three are released together. A failure ends in showError(), which shows the error
 * builder's view, if there is one, in place of the picture.
 */
#include "app/shared/views/animated_gif_image.h"

#include "app/shared/views/media_bytes_loader.h"
#include "app/shared/views/sticker_source.h"
#include "framework/async.h"
#include "framework/clock.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

namespace zuvaro::app {

namespace {

// The canvas every frame of a GIF is drawn on, its logical screen (bytes 6 to 9, little-endian):
// the decoder allocates it whatever size the frames have.
QSize gifLogicalScreenSize(const QByteArray& bytes) {
    if (bytes.size() < 10) {
        return {};
    }
    // The cast to quint8 keeps bytes of 128 and more positive. The low byte comes first: 0x40 and
    // 0x01 give 64 + 256 = 320.
    const auto byteAt = [&bytes](int index) { return int(quint8(bytes.at(index))); };
    return QSize(byteAt(6) | byteAt(7) << 8, byteAt(8) | byteAt(9) << 8);
}

}  // namespace

AnimatedGifImage::AnimatedGifImage(StickerViewOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_frameTimer(new ClockTimer(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    m_frameTimer->setSingleShot(true);
    connect(m_frameTimer, &ClockTimer::timeout, this, [this] { showNextFrame(m_timerGeneration); });
    startLoad();
}

AnimatedGifImage::~AnimatedGifImage() {
    // Pending loads and frames are dropped when they arrive.
    ++m_generation;
    m_frameTimer->stop();
    releaseCodec();
}

bool AnimatedGifImage::isGifSource(QStringView source) {
    return stickerSourcePath(source).endsWith(u".gif");
}

void AnimatedGifImage::setSource(const QString& source) {
    // The same source does not load again, even after a failure.
    if (source == m_options.source)
        return;
    m_options.source = source;
    startLoad();
}

void AnimatedGifImage::setRepeat(bool repeat) {
    if (repeat == m_options.repeat)
        return;
    m_options.repeat = repeat;
    startLoad();
}

bool AnimatedGifImage::isFrameTimerActive() const {
    return m_frameTimer->isActive();
}

void AnimatedGifImage::startLoad() {
    const int generation = ++m_generation;
    m_frameTimer->stop();
    releaseCodec();
    m_current = QImage();
    m_error.clear();
    m_framesShown = 0;
    clearErrorView();
    updateGeometry();
    update();
    fireAndForget(load(generation));
}

QCoro::Task<void> AnimatedGifImage::load(int generation) {
    const QPointer<AnimatedGifImage> self(this);
    const MediaBytes bytes = co_await loadMediaBytes(m_options.source, this);
    // The widget may be deleted or given another source during the wait. self is tested first,
    // since m_generation cannot be read from a deleted widget.
    if (!self || m_generation != generation)
        co_return;
    if (!bytes.ok()) {
        showError(bytes.error);
        co_return;
    }
    m_bytes = bytes.bytes;
    if (!openCodec()) {
        // The reason is read before releaseCodec() destroys the codec.
        const QString why = m_codec ? m_codec->errorString() : QStringLiteral("Unreadable image");
        releaseCodec();
        showError(QStringLiteral("Cannot decode image: ") + why);
        co_return;
    }
    const QSize canvas = m_codec->format() == "gif" ? gifLogicalScreenSize(m_bytes) : m_codec->size();
    // Multiplied in 64 bits, as 50000 x 50000 exceeds an int. A canvas of 4096 x 1024 is exactly
    // the limit and passes.
    if (qint64(canvas.width()) * canvas.height() > kMaxCanvasPixels) {
        releaseCodec();
        showError(QStringLiteral("Cannot decode image: the picture is too large"));
        co_return;
    }
    m_frameCount = m_codec->imageCount();
    showNextFrame(generation);
}

bool AnimatedGifImage::openCodec() {
    // The old codec goes first, as it still points to the buffer that the next line replaces.
    m_codec.reset();
    m_buffer = std::make_unique<QBuffer>(&m_bytes);
    m_buffer->open(QIODevice::ReadOnly);
    m_codec = std::make_unique<QImageReader>(m_buffer.get());
    m_codec->setDecideFormatFromContent(true);
    return m_codec->canRead();
}

void AnimatedGifImage::releaseCodec() {
    m_codec.reset();
    m_buffer.reset();
    m_bytes.clear();
    m_frameCount = 0;
}

void AnimatedGifImage::showNextFrame(int generation) {
    if (!m_codec)
        return;
    // After the last frame the codec starts again with the first.
    if (!m_codec->canRead()) {
        const int count = m_frameCount;
        // Reopening reads m_bytes from the start again, without another download.
        if (!openCodec()) {
            releaseCodec();
            showError(QStringLiteral("Cannot decode image"));
            return;
        }
        m_frameCount = count;
    }
    QImage frame = m_codec->read();
    if (m_generation != generation)
        return;
    if (frame.isNull()) {
        const QString why = m_codec->errorString();
        releaseCodec();
        showError(QStringLiteral("Cannot decode image: ") + why);
        return;
    }
    // The delay belongs to the frame just read, so it is asked for after read().
    const int delay = m_codec->nextImageDelay();
    m_current = std::move(frame);
    ++m_framesShown;
    updateGeometry();
    update();
    Q_EMIT frameShown(m_framesShown);
    if (!m_options.repeat && m_framesShown >= m_frameCount)
        return;  // the last frame stays on screen
    // A count of 0 or 1 leaves the timer off, so a still picture simply stays.
    if (m_frameCount > 1) {
        m_timerGeneration = generation;
        m_frameTimer->start(delay > 0 ? delay : kFallbackFrameDelayMs);
    }
}

void AnimatedGifImage::showError(const QString& error) {
    m_error = error;
    clearErrorView();
    if (m_options.errorBuilder) {
        m_errorView = m_options.errorBuilder(this, error);
        if (m_errorView) {
            m_errorView->setParent(this);
            m_errorView->setGeometry(rect());
            m_errorView->show();
        }
    }
    updateGeometry();
    update();
    Q_EMIT failed(error);
}

void AnimatedGifImage::clearErrorView() {
    // The QPointer turns null by itself, and deleting a null pointer does nothing.
    delete m_errorView.data();
}

QSize AnimatedGifImage::sizeHint() const {
    if (!m_error.isEmpty())
        return m_errorView ? m_errorView->sizeHint() : QSize(0, 0);
    if (m_current.isNull())
        return QSize(0, 0);
    const QSizeF natural = m_current.size();
    // A missing side follows the frame's proportions: a 200 x 100 frame with only a height of 50
    // gets a width of 100. With neither side set, the frame's own size counts.
    const qreal width = m_options.width.value_or(
        m_options.height ? *m_options.height * natural.width() / natural.height() : natural.width());
    const qreal height = m_options.height.value_or(
        m_options.width ? *m_options.width * natural.height() / natural.width() : natural.height());
    return QSizeF(width, height).toSize();
}

void AnimatedGifImage::setClip(std::function<QPainterPath(const QRectF& box)> clip) {
    m_clip = std::move(clip);
    update();
}

void AnimatedGifImage::paintEvent(QPaintEvent*) {
    if (m_current.isNull() || !m_error.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_clip) {
        painter.setRenderHint(QPainter::Antialiasing);
        // The path is asked for on each paint with the current rectangle, so the shape follows a
        // resize.
        painter.setClipPath(m_clip(QRectF(rect())));
    } else {
        painter.setClipRect(rect());
    }
    painter.drawImage(fittedRect(QSizeF(m_current.size()), QRectF(rect()), m_options.fit), m_current);
}

void AnimatedGifImage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The error view is in no layout, so its size is kept in step by hand.
    if (m_errorView)
        m_errorView->setGeometry(rect());
}

}  // namespace zuvaro::app

#include "moc_animated_gif_image.cpp"
