#pragma once

#include "app/core/i18n/app_language.h"
#include "app/features/home/widgets/home_icons.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace zuvaro::app {

class CachedNetworkImage;
enum class WSConnectionState;

// One 52 px tile of the shell's rail: its picture (a network image, else the asset icons, else
// a drawn icon), the primary colour at 15 % behind it when active, a badge pill at its top right
// ("99+" above 99) and the label as its tooltip and its accessible name.
class NavRailItem : public QWidget, public PaintedAccessible {
    Q_OBJECT

public:
    struct Picture {
        QString iconPath;
        QString activeIconPath;
        std::optional<HomeIcon> iconData;
        std::optional<HomeIcon> activeIconData;
        QString imageUrl;
    };

    NavRailItem(const QString& label, Picture picture, QWidget* parent = nullptr);

    void setActive(bool active);
    bool isActive() const { return m_active; }
    void setBadge(int badge);
    int badge() const { return m_badge; }
    // "" without a badge, else the count or "99+".
    QString badgeText() const;
    void setLabel(const QString& label);
    void setImageUrl(const QString& url);
    // The network image, while one is given.
    CachedNetworkImage* image() const { return m_image; }
    qreal imageOpacity() const;

    static QString badgeTextFor(int badge);

    PaintedAccessibleFace accessibleFace() const override;
    void accessiblePress() override { Q_EMIT tapped(); }

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPixmap iconPixmap() const;
    void placeImage();

    Picture m_picture;
    bool m_active = false;
    int m_badge = 0;
    QPointer<CachedNetworkImage> m_image;
};

// The rail's connection mark: a 10 px dot (green below 100 ms, orange below 300 ms, red
// from 300 ms and while not connected) with a soft glow and, while connected, the latency.
class ConnectionIndicator : public QWidget, public PaintedAccessible {
    Q_OBJECT

public:
    explicit ConnectionIndicator(QWidget* parent = nullptr);

    void setState(bool connected, int latencyMs, AppLanguage language);
    QColor dotColor() const { return m_color; }
    QString latencyText() const {
        return m_connected ? QString::number(m_latency) + QStringLiteral("ms") : QString();
    }

    static QColor colorFor(bool connected, int latencyMs);
    static QString tooltipFor(bool connected, int latencyMs, AppLanguage language);

    PaintedAccessibleFace accessibleFace() const override { return {QAccessible::StaticText, toolTip(), {}}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_connected = false;
    int m_latency = 0;
    QColor m_color;
};

}  // namespace zuvaro::app
