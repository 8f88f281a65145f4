/*
 * Loads an animation asset asynchronously and plays it while enough of the widget shows. Two
 * independent events meet here: the end of loading and the detector's visibility reports, in
 * either order. Each records its own flag, and playback starts once both hold. The inner view
 * fills the widget and does the drawing.
 */
#include "app/shared/views/visible_lottie.h"

#include "app/shared/views/lottie_composition.h"
#include "app/shared/views/lottie_view.h"
#include "app/shared/views/media_bytes_loader.h"
#include "app/shared/views/visibility_detector.h"
#include "framework/async.h"

#include <atomic>

namespace zuvaro::app {

namespace {
std::atomic<quint64> g_visibleLottieCounter{0};
}

VisibleLottie::VisibleLottie(const QString& assetPath, qreal width, qreal height, QWidget* parent)
    : QWidget(parent)
    , m_assetPath(assetPath)
    , m_box(QSizeF(width, height).toSize())
    , m_visibilityKey(QStringLiteral("visible_lottie_") + QString::number(++g_visibleLottieCounter))
    , m_view(new LottieView(this))
    , m_detector(new VisibilityDetector(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    m_detector->setObjectName(m_visibilityKey);
    m_view->setFit(BoxFit::contain);
    m_view->setRepeat(true);
    m_view->setBoxSize(width, height);
    connect(m_view, &LottieView::playingChanged, this, &VisibleLottie::playingChanged);
    connect(m_detector, &VisibilityDetector::visibleFractionChanged, this,
            &VisibleLottie::onVisibilityChanged);
    // Comes last because a QCoro task runs at once up to its first suspension, and it uses m_view.
    fireAndForget(load());
}

VisibleLottie::~VisibleLottie() = default;

bool VisibleLottie::isPlaying() const {
    return m_view->isPlaying();
}

QCoro::Task<void> VisibleLottie::load() {
    // The widget may be destroyed while the bytes load, so self is tested before any member is
    // used again.
    const QPointer<VisibleLottie> self(this);
    const MediaBytes bytes = co_await loadMediaBytes(m_assetPath, this);
    if (!self || !bytes.ok())
        co_return;
    std::unique_ptr<LottieComposition> composition = LottieComposition::fromJson(bytes.bytes);
    // With unreadable data m_loaded stays false, and later visibility changes start nothing.
    if (!composition)
        co_return;
    m_view->setComposition(std::move(composition));
    onLoaded();
}

void VisibleLottie::onLoaded() {
    m_loaded = true;
    // Covers a widget that came into view before its data arrived; otherwise the next visibility
    // change starts it.
    if (m_visible)
        m_view->play();
}

void VisibleLottie::onVisibilityChanged(qreal fraction) {
    const bool visible = fraction >= kVisibleFraction;
    const bool changed = visible != m_visible;
    // Stored even before loading ends, because onLoaded reads it. A fraction of exactly 0.1 counts
    // as visible, 0.09 does not.
    m_visible = visible;
    if (!changed || !m_loaded)
        return;
    if (visible)
        m_view->play();  // from the frame it stopped on
    else
        m_view->stop();
}

QSize VisibleLottie::sizeHint() const {
    return m_box;
}

void VisibleLottie::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_view->setGeometry(rect());
}

}  // namespace zuvaro::app

#include "moc_visible_lottie.cpp"
