/*
 * Plays packaged Lottie animations for many widgets at once from one shared store. A request for a
 * frame decodes the file on first use, works out the frame number from the time since a common
 * epoch, and renders only when that number has changed for the file and pixel size. Registered
 * widgets are merely asked to repaint by one timer; they fetch the image themselves while
 * painting.
 */
#include "app/features/chat/widgets/message_bubble/inline_animations.h"

#include "app/shared/views/box_fit.h"
#include "app/shared/views/lottie_composition.h"
#include "app/shared/views/media_source_policy.h"
#include "framework/clock.h"

#include <QFile>
#include <QPainter>
#include <QWidget>

namespace zuvaro::app {

namespace {

// The bytes of a packaged animation; only files the media gate allows are read.
QByteArray readAsset(const QString& assetPath) {
    const MediaSourceDecision decision = MediaSourcePolicy::decide(assetPath);
    if (!decision.source || decision.source->kind != MediaSource::Kind::file)
        return {};
    QFile file(decision.source->location);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // At most 8 MiB is read; whatever lies beyond that in a longer file never reaches the decoder.
    constexpr qint64 kMaxBytes = 8 * 1024 * 1024;
    return file.read(kMaxBytes);
}

QString rendererKey(const QString& assetPath, QSize size) {
    return assetPath + u'@' + QString::number(size.width()) + u'x' + QString::number(size.height());
}

}  // namespace

InlineAnimations& InlineAnimations::instance() {
    // Never deleted, so a widget destroyed late in shutdown can still unregister.
    static InlineAnimations* animations = new InlineAnimations;  // lives as long as the process
    return *animations;
}

InlineAnimations::InlineAnimations() = default;
InlineAnimations::~InlineAnimations() = default;

// The map owns the result, so the pointer must not be kept across clear().
const LottieComposition* InlineAnimations::composition(const QString& assetPath) {
    auto found = m_compositions.constFind(assetPath);
    if (found == m_compositions.cend()) {
        const QByteArray bytes = readAsset(assetPath);
        std::shared_ptr<LottieComposition> decoded;
        if (!bytes.isEmpty())
            decoded = LottieComposition::fromJson(bytes);
        // A failure is stored too, as null, so a bad file is not read again on each repaint.
        found = m_compositions.insert(assetPath, std::move(decoded));
    }
    return found->get();
}

int InlineAnimations::compositionCount() const {
    int count = 0;
    for (const auto& composition : m_compositions)
        count += composition ? 1 : 0;
    return count;
}

bool InlineAnimations::canLoad(const QString& assetPath) {
    return composition(assetPath) != nullptr;
}

QImage InlineAnimations::render(const LottieComposition& composition, int frame, QSize devicePixels) {
    ++m_renders;
    const QRectF box(QPointF(0, 0), QSizeF(devicePixels));
    // A 100 x 50 composition asked for at 44 x 44 is rendered at 44 x 22 and then set into a
    // transparent 44 x 44 image.
    const QRect target = fittedRect(QSizeF(composition.size()), box, BoxFit::contain).toAlignedRect();
    const QImage drawn = composition.render(frame, target.size());
    if (target.size() == devicePixels)
        return drawn;
    QImage image(devicePixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.drawImage(target.topLeft(), drawn);
    return image;
}

InlineAnimations::Renderer& InlineAnimations::renderer(const QString& assetPath, QSize devicePixels) {
    // Creates an empty entry on first use. The reference holds only until another entry is added
    // or the map is cleared.
    return m_renderers[rendererKey(assetPath, devicePixels)];
}

QImage InlineAnimations::frame(const QString& assetPath, QSize devicePixels) {
    const LottieComposition* animation = composition(assetPath);
    if (!animation || devicePixels.isEmpty() || animation->totalFrames() <= 0)
        return {};
    Clock& clock = Clock::current();
    // The epoch starts with the first frame asked for and again when the current clock is a
    // different one, since the times of two clocks cannot be compared.
    if (m_epochMs < 0 || m_epochClock != clock.serial()) {
        m_epochMs = clock.elapsedMs();
        m_epochClock = clock.serial();
    }
    // With 1500 ms elapsed, 30 frames a second and 40 frames in all, frame 45 wraps to 5. The
    // common epoch keeps one file in step at all sizes.
    const qint64 elapsed = qMax<qint64>(0, clock.elapsedMs() - m_epochMs);
    const int frame =
        int(qint64(double(elapsed) * animation->frameRate() / 1000.0) % animation->totalFrames());
    Renderer& entry = renderer(assetPath, devicePixels);
    if (entry.frame != frame || entry.image.isNull()) {
        entry.image = render(*animation, frame, devicePixels);
        entry.frame = frame;
    }
    return entry.image;
}

QImage InlineAnimations::firstFrame(const QString& assetPath, QSize devicePixels) {
    const LottieComposition* animation = composition(assetPath);
    if (!animation || devicePixels.isEmpty())
        return {};
    Renderer& entry = renderer(assetPath, devicePixels);
    // Kept apart from the moving image, so a still and a playing view of one file do not overwrite
    // each other.
    if (entry.first.isNull())
        entry.first = render(*animation, 0, devicePixels);
    return entry.first;
}

void InlineAnimations::addClient(QWidget* client) {
    if (!client || m_clients.contains(client))
        return;
    m_clients.insert(client);
    m_guards.insert(client, QPointer<QWidget>(client));
    updateTimer();
}

void InlineAnimations::removeClient(QWidget* client) {
    if (!m_clients.remove(client))
        return;
    m_guards.remove(client);
    updateTimer();
}

bool InlineAnimations::isTicking() const {
    return m_timer && m_timer->isActive();
}

void InlineAnimations::updateTimer() {
    if (m_clients.isEmpty()) {
        if (m_timer)
            m_timer->stop();
        return;
    }
    // Made for the first client and afterwards only stopped and restarted.
    if (!m_timer) {
        m_timer = new ClockTimer(this);
        m_timer->setInterval(kTickMs);
        connect(m_timer, &ClockTimer::timeout, this, &InlineAnimations::tick);
    }
    if (!m_timer->isActive())
        m_timer->start();
}

void InlineAnimations::tick() {
    // Works on a copy because the loop removes entries. The raw pointer serves only as a key; a
    // null guard means the widget was destroyed without unregistering.
    const QList<QWidget*> clients = m_clients.values();
    for (QWidget* client : clients) {
        const QPointer<QWidget> guard = m_guards.value(client);
        if (!guard) {
            m_clients.remove(client);
            m_guards.remove(client);
            continue;
        }
        // Rows that are hidden or wholly clipped away are not repainted, so they ask for no
        // frames.
        if (guard->isVisible() && !guard->visibleRegion().isEmpty())
            guard->update();
    }
    updateTimer();
}

void InlineAnimations::clear() {
    // Clients and the timer stay, so registered widgets decode their files again at their next
    // paint.
    m_compositions.clear();
    m_renderers.clear();
    m_epochMs = -1;
    m_renders = 0;
}

}  // namespace zuvaro::app

#include "moc_inline_animations.cpp"
