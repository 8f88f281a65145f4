/*
 * Loads the source, unpacks and decodes it, and then shows a single child: the player, or whatever
 * the error builder returns. Each load carries a generation number, and a new load raises the
 * current one, so a load that resumes late sees the mismatch and drops its result. The child is
 * replaced only through setChild(), which keeps m_child and m_view in step.
 */
#include "app/shared/views/lottie_image.h"

#include "app/shared/views/lottie_composition.h"
#include "app/shared/views/lottie_view.h"
#include "app/shared/views/media_bytes_loader.h"
#include "framework/async.h"

namespace zuvaro::app {

LottieImage::LottieImage(StickerViewOptions options, Packing packing, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_packing(packing) {
    setAttribute(Qt::WA_TranslucentBackground);
    startLoad();
}

LottieImage::~LottieImage() {
    ++m_generation;
}

void LottieImage::setSource(const QString& source) {
    if (source == m_options.source)
        return;
    m_options.source = source;
    startLoad();
}

void LottieImage::startLoad() {
    const int generation = ++m_generation;
    m_error.clear();
    setChild(nullptr);
    fireAndForget(load(generation));
}

QCoro::Task<void> LottieImage::load(int generation) {
    const QPointer<LottieImage> self(this);
    MediaBytes bytes = co_await loadMediaBytes(m_options.source, this);
    // `self` must be tested first: the widget may have been destroyed during the wait, and
    // m_generation with it.
    if (!self || generation != m_generation)
        co_return;
    if (!bytes.ok()) {
        showError(bytes.error);
        co_return;
    }
    QString error;
    QByteArray json = std::move(bytes.bytes);
    if (m_packing == Packing::gzip) {
        std::optional<QByteArray> inflated = gunzip(json, &error);
        if (!inflated) {
            showError(error);
            co_return;
        }
        json = std::move(*inflated);
    }
    std::unique_ptr<LottieComposition> composition = LottieComposition::fromJson(json, &error);
    if (!composition) {
        showError(error);
        co_return;
    }
    auto* view = new LottieView(this);
    view->setFit(m_options.fit);
    view->setRepeat(m_options.repeat);
    view->setBoxSize(m_options.width, m_options.height);
    view->setComposition(std::move(composition));
    setChild(view);
    // Comes after setChild(), which clears m_view.
    m_view = view;
    if (m_options.animate)
        view->play();
    Q_EMIT loaded();
}

void LottieImage::showError(const QString& error) {
    m_error = error;
    // Without an error builder the box is left empty.
    setChild(m_options.errorBuilder ? m_options.errorBuilder(this, error) : nullptr);
    Q_EMIT failed(error);
}

void LottieImage::setChild(QWidget* child) {
    // The old child is deleted at once, unless the same widget is being set again.
    if (m_child != child)
        delete m_child.data();
    // m_view is a plain pointer to the child and would dangle if it outlived the old one.
    m_view = nullptr;
    m_child = child;
    if (child) {
        child->setParent(this);
        child->setGeometry(rect());
        child->show();
    }
    updateGeometry();
}

QSize LottieImage::sizeHint() const {
    // The requested box applies to a player only when both sides are given; otherwise, and for an
    // error widget, the child's own hint counts.
    if (m_child)
        return m_view && m_options.width && m_options.height
                   ? QSizeF(*m_options.width, *m_options.height).toSize()
                   : m_child->sizeHint();
    // With no child, a failed load takes no room, and neither does a gzip source that is still
    // loading.
    if (!m_error.isEmpty() || m_packing == Packing::gzip)
        return QSize(0, 0);
    return QSize(qRound(m_options.width.value_or(0)), qRound(m_options.height.value_or(0)));
}

void LottieImage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout manages the child, so it is resized by hand.
    if (m_child)
        m_child->setGeometry(rect());
}

}  // namespace zuvaro::app

#include "moc_lottie_image.cpp"
