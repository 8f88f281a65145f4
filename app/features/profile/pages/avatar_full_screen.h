#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace zuvaro::app {

class AvatarWidget;

// The viewed user's avatar, round and 280 px, in the middle of a see-through page over black
// at 87 %. It moves out of the profile header's avatar when it opens and back into it when it
// closes (`from`, in global coordinates; an empty rectangle starts it in place).
// A tap anywhere closes it.
class AvatarFullScreen : public QWidget {
    Q_OBJECT

public:
    static constexpr int kAvatarSize = 280;
    static constexpr int kMoveMs = 250;
    static constexpr qreal kBarrierOpacity = 0.87;

    // `onClose` takes the page away once the avatar is back in place.
    AvatarFullScreen(QString name, std::optional<QString> avatar, QString userId, QRect from,
                     std::function<void()> onClose, QWidget* parent = nullptr);

    AvatarWidget* avatar() const { return m_avatar; }
    // Where the avatar rests while open, in the page's coordinates.
    QRect restingRect() const;
    bool isClosing() const { return m_closing; }
    // As a tap: moves the avatar back, then closes.
    void dismiss();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRect startRect() const;
    void moveAvatar(const QRect& from, const QRect& to, std::function<void()> done);

    AvatarWidget* m_avatar;
    QRect m_from;
    std::function<void()> m_onClose;
    QPointer<QVariantAnimation> m_move;
    qreal m_shade = 0;  // the barrier's share of its full opacity, with the move
    bool m_opened = false;
    bool m_closing = false;
};

}  // namespace zuvaro::app
