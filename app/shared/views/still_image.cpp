/*
 * Loads, decodes and paints one still picture. The constructor starts load(), which waits for the
 * bytes, decodes them on a worker thread and ends in either loaded() or failed(), unless the
 * widget is destroyed first. The result also changes sizeHint(), so both outcomes call
 * updateGeometry().
 */
#include "app/shared/views/still_image.h"

#include "app/shared/views/media_bytes_loader.h"
#include "framework/async.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

namespace zuvaro::app {

namespace {

QImage decode(QByteArray bytes) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the file, so the image's size is already the upright one.
    reader.setAutoTransform(true);
    return reader.read();
}

}  // namespace

StillImage::StillImage(StickerViewOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
    setAttribute(Qt::WA_TranslucentBackground);
    fireAndForget(load());
}

StillImage::~StillImage() = default;

QCoro::Task<void> StillImage::load() {
    // The widget can be destroyed during either wait, so this guard is tested after each one
    // before a member is touched.
    const QPointer<StillImage> self(this);
    const MediaBytes bytes = co_await loadMediaBytes(m_options.source, this);
    if (!self)
        co_return;
    QString error = bytes.error;
    if (bytes.ok()) {
        QImage image = co_await QtConcurrent::run(decode, bytes.bytes);
        if (!self)
            co_return;
        // A null image means the bytes arrived but could not be decoded; the code then falls
        // through to the error path shared with failed loads.
        if (!image.isNull()) {
            m_image = std::move(image);
            updateGeometry();
            update();
            Q_EMIT loaded();
            co_return;
        }
        error = QStringLiteral("Cannot decode image");
    }
    m_error = error;
    if (m_options.errorBuilder) {
        m_errorView = m_options.errorBuilder(this, error);
        if (m_errorView) {
            m_errorView->setParent(this);
            m_errorView->setGeometry(rect());
            m_errorView->show();
        }
    }
    updateGeometry();
    Q_EMIT failed(error);
}

// An error view's hint comes first, then a fully given size. With one side given the other follows
// the picture: width 100 for a 400 by 200 image gives 100 by 50. Until an image is there a missing
// side counts as 0, which also keeps the divisions below away from a null image.
QSize StillImage::sizeHint() const {
    if (m_errorView)
        return m_errorView->sizeHint();
    if (m_options.width && m_options.height)
        return QSizeF(*m_options.width, *m_options.height).toSize();
    if (m_image.isNull())
        return QSize(qRound(m_options.width.value_or(0)), qRound(m_options.height.value_or(0)));
    const QSizeF natural = m_image.size();
    if (m_options.width)
        return QSizeF(*m_options.width, *m_options.width * natural.height() / natural.width()).toSize();
    if (m_options.height)
        return QSizeF(*m_options.height * natural.width() / natural.height(), *m_options.height).toSize();
    return natural.toSize();
}

void StillImage::paintEvent(QPaintEvent*) {
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(rect());
    painter.drawImage(fittedRect(QSizeF(m_image.size()), QRectF(rect()), m_options.fit), m_image);
}

void StillImage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_errorView)
        m_errorView->setGeometry(rect());
}

}  // namespace zuvaro::app

#include "moc_still_image.cpp"
