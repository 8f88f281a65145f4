/*
 * Carries an avatar from the place it was tapped to the middle of the page, and back again on a
 * tap. The first show event starts the opening move and dismiss() the closing one; both go through
 * moveAvatar(), which also fades the black barrier by stepping m_shade between 0 and 1 for
 * paintEvent(). The close callback runs only when the closing move has finished.
 */
#include "app/features/profile/pages/avatar_full_screen.h"

#include "app/shared/widgets/avatar/avatar_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

AvatarFullScreen::AvatarFullScreen(QString name, std::optional<QString> avatar, QString userId, QRect from,
                                   std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), m_from(from), m_onClose(std::move(onClose)) {
    setObjectName(u"AvatarFullScreen"_s);
    setAttribute(Qt::WA_NoSystemBackground);
    // The id is copied, not moved, because the object name below still reads it.
    m_avatar =
        new AvatarWidget(std::move(name), std::move(avatar), userId, kAvatarSize, std::nullopt, true, this);
    m_avatar->setObjectName(u"avatar_"_s + userId);
    // Taps on the avatar fall through to the page, whose mouseReleaseEvent() closes it.
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QRect AvatarFullScreen::restingRect() const {
    // On a 1000 × 700 page this is (360, 210); a page narrower than 280 gives a negative offset,
    // so the avatar stays centred and is cropped.
    return QRect((width() - kAvatarSize) / 2, (height() - kAvatarSize) / 2, kAvatarSize, kAvatarSize);
}

QRect AvatarFullScreen::startRect() const {
    if (m_from.isEmpty())
        return restingRect();
    // Converted at each call, so the way back follows a page that has moved since it opened.
    return QRect(mapFromGlobal(m_from.topLeft()), m_from.size());
}

void AvatarFullScreen::moveAvatar(const QRect& from, const QRect& to, std::function<void()> done) {
    // A stopped move does not emit finished, so its `done` is dropped.
    if (m_move)
        m_move->stop();
    m_avatar->setAvatarSize(std::max(1, from.width()));
    m_avatar->move(from.topLeft());
    auto* move = new QVariantAnimation(this);
    move->setDuration(kMoveMs);
    move->setEasingCurve(QEasingCurve::OutCubic);
    move->setStartValue(QRectF(from));
    move->setEndValue(QRectF(to));
    // Taken from the present shade, so closing halfway through the opening fades on without a
    // jump.
    const qreal startShade = m_shade;
    const qreal endShade = m_closing ? 0.0 : 1.0;
    connect(move, &QVariantAnimation::valueChanged, this,
            [this, move, startShade, endShade](const QVariant& value) {
                // The avatar is drawn at each size rather than stretched, so it stays sharp.
                const QRect rect = value.toRectF().toRect();
                m_avatar->setAvatarSize(std::max(1, rect.width()));
                m_avatar->move(rect.topLeft());
                // Same curve as the rectangle: at 125 of 250 ms OutCubic gives 0.875.
                m_shade =
                    startShade + (endShade - startShade) * move->easingCurve().valueForProgress(
                                                               qreal(move->currentTime()) / move->duration());
                update();
            });
    connect(move, &QVariantAnimation::finished, this, [this, to, endShade, done = std::move(done)] {
        m_avatar->setAvatarSize(to.width());
        m_avatar->move(to.topLeft());
        m_shade = endShade;
        update();
        // Last, since the callback may take the page away.
        if (done)
            done();
    });
    m_move = move;
    move->start(QAbstractAnimation::DeleteWhenStopped);
}

void AvatarFullScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_opened)
        return;
    m_opened = true;
    moveAvatar(startRect(), restingRect(), {});
}

void AvatarFullScreen::dismiss() {
    if (m_closing)
        return;
    // Set before the move, which reads it to choose the end shade.
    m_closing = true;
    const QRect current(m_avatar->pos(), QSize(int(m_avatar->avatarSize()), int(m_avatar->avatarSize())));
    moveAvatar(current, startRect(), [this] {
        if (m_onClose)
            m_onClose();
    });
}

void AvatarFullScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A running move places the avatar itself.
    if (!m_move || m_move->state() != QAbstractAnimation::Running)
        m_avatar->move(restingRect().topLeft());
}

void AvatarFullScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor barrier(Qt::black);
    barrier.setAlphaF(float(kBarrierOpacity * m_shade));
    painter.fillRect(rect(), barrier);
}

void AvatarFullScreen::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        dismiss();
    QWidget::mouseReleaseEvent(event);
}

}  // namespace zuvaro::app

#include "moc_avatar_full_screen.cpp"
