#pragma once

#include "app/shared/accessibility/accessible_text.h"

#include "app/features/vip/widgets/vip_mark_style.h"

#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QWidget>

namespace zuvaro::app {

class VipShadowEffect;

namespace detail {
class VipBadgeIcon;
}

// The small membership mark beside a name. Below level 1 it takes no space. With an icon
// address it is a pill (the icon and the label, in the class's colours); without one it is the
// class's packaged picture, 2.95 × `height` wide, which carries the mark itself (no label).
class VipBadge : public QWidget, public PaintedAccessible {
    Q_OBJECT

public:
    enum class Form { none, pill, picture };
    Q_ENUM(Form)

    // The paddings and type of a pill, compact (lists) or not.
    struct PillMetrics {
        qreal minWidth;
        qreal horizontalPadding;
        qreal iconSide;
        qreal gap;
        qreal fontPixelSize;
        qreal shadowBlur;
    };
    static PillMetrics pillMetrics(bool compact);

    VipBadge(qint64 level, QString text, QString iconUrl, qreal height, bool compact,
             QWidget* parent = nullptr);
    ~VipBadge() override;

    void setLevel(qint64 level);
    void setText(const QString& text);
    void setIconUrl(const QString& iconUrl);
    void setBadgeHeight(qreal height);
    void setCompact(bool compact);

    qint64 level() const { return m_level; }
    Form form() const;
    // The trimmed text, else "VIP" or "SVIP".
    QString label() const;
    // The laid-out size before rounding to whole pixels; empty below level 1.
    QSizeF layoutSize() const { return m_layoutSize; }
    // Where the icon sits in a pill (empty otherwise).
    QRectF iconRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The membership it marks, whether drawn as a label or carried by the picture.
    PaintedAccessibleFace accessibleFace() const override {
        return {QAccessible::StaticText, m_level >= 1 ? label() : QString()};
    }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void relayout();
    QPixmap pillBody(qreal devicePixelRatio) const;

    qint64 m_level;
    QString m_text;
    QString m_iconUrl;
    qreal m_height;
    bool m_compact;
    QSizeF m_layoutSize;
    qreal m_contentLeft = 0;
    qreal m_labelWidth = 0;
    struct Ui {
        QPointer<detail::VipBadgeIcon> icon;
        QPointer<VipShadowEffect> shadow;
    } ui_;
};

// The larger picture-only mark of profile headers: the class's picture at `height`, 2.95 ×
// `height` wide; nothing below level 1.
class VipProfileBadge : public QWidget {
    Q_OBJECT

public:
    VipProfileBadge(qint64 level, qreal height, QWidget* parent = nullptr);

    void setLevel(qint64 level);
    void setBadgeHeight(qreal height);
    qint64 level() const { return m_level; }
    QSizeF layoutSize() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void relayout();

    qint64 m_level;
    qreal m_height;
};

// 2.95: the width of the badge pictures to their height.
inline constexpr qreal kVipPictureAspect = 2.95;

}  // namespace zuvaro::app
