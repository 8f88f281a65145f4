#pragma once

#include "app/features/vip/widgets/vip_mark_style.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace zuvaro::app {

class VipShadowEffect;

// The membership ring around an avatar: a sweep of the class's four colours over one turn
// (gold for SVIP, silver for VIP) with its soft shadow, a separator in the page background with
// a white border, and the avatar inside, as a circle or a rounded square. Below level 1 it adds
// nothing: wrap() gives the avatar itself, and a frame whose level drops shows only the avatar.
// The ring and its shadow are drawn once per look and kept in the pixmap cache, since these
// frames sit in every chat-list row.
class VipAvatarFrame : public QWidget {
    Q_OBJECT

public:
    // The measures of one frame; all in logical pixels.
    struct Rings {
        qreal ringWidth = 0;        // given, else 6 for SVIP and 5 for VIP
        qreal avatarRadius = 0;     // size / 2 for a circle, else min(given or 0.22 × size, 0.28 × size)
        qreal outerSide = 0;        // size + 2 × ringWidth
        qreal outerRadius = 0;      // ringWidth + avatarRadius (a circle: outerSide / 2)
        qreal separatorSide = 0;    // size + 3
        qreal separatorRadius = 0;  // avatarRadius + 1.5
        bool circle = false;

        friend bool operator==(const Rings&, const Rings&) = default;
    };
    static Rings ringsFor(qint64 level, qreal size, std::optional<qreal> ringWidth,
                          std::optional<qreal> borderRadius, bool isCircle);

    // `child` (the avatar) becomes the frame's child, centred in a box of `size`.
    VipAvatarFrame(qint64 level, qreal size, QWidget* child, std::optional<qreal> ringWidth,
                   std::optional<qreal> borderRadius, bool isCircle, QWidget* parent = nullptr);
    ~VipAvatarFrame() override;

    // The avatar framed, or below level 1 the avatar itself, untouched.
    static QWidget* wrap(qint64 level, qreal size, QWidget* child, std::optional<qreal> ringWidth,
                         std::optional<qreal> borderRadius, bool isCircle, QWidget* parent = nullptr);

    void setLevel(qint64 level);
    qint64 level() const { return m_level; }
    QWidget* avatar() const { return m_child; }
    Rings rings() const;

    // Draws the ring and separator of `rings` for `level` with its top left at the origin.
    static void paintRings(QPainter& painter, qint64 level, const Rings& rings, const QColor& separatorFill);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void relayout();

    qint64 m_level;
    qreal m_size;
    std::optional<qreal> m_ringWidth;
    std::optional<qreal> m_borderRadius;
    bool m_circle;
    QPointer<QWidget> m_child;
    QPointer<VipShadowEffect> m_shadow;
};

}  // namespace zuvaro::app
