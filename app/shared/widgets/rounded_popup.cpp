#include "app/shared/widgets/rounded_popup.h"

#include <qpa/qplatformnativeinterface.h>
#include <QEvent>
#include <QGuiApplication>
#include <QPainterPath>
#include <QPolygon>
#include <QRegion>
#include <QScreen>
#include <QWidget>

namespace zuvaro::app {

namespace {

class RoundedPopupShape : public QObject {
public:
    RoundedPopupShape(QWidget* popup, qreal radius) : QObject(popup), m_popup(popup), m_radius(radius) {
        popup->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_popup && (event->type() == QEvent::Show || event->type() == QEvent::Resize))
            apply();
        return QObject::eventFilter(watched, event);
    }

private:
    void apply() {
        if (windowSystemComposites(m_popup) || m_popup->size().isEmpty()) {
            m_popup->clearMask();
            return;
        }
        QPainterPath outline;
        outline.addRoundedRect(QRectF(m_popup->rect()), m_radius, m_radius);
        m_popup->setMask(QRegion(outline.toFillPolygon().toPolygon()));
    }

    QWidget* m_popup;
    qreal m_radius;
};

}  // namespace

bool windowSystemComposites(const QWidget* widget) {
    // Every Wayland compositor composites.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return true;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    QScreen* screen = widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    if (!native || !screen)
        return false;
    // The X11 platform answers for the screen's compositing manager; others do not know of one.
    return native->nativeResourceForScreen(QByteArrayLiteral("compositingenabled"), screen) != nullptr;
}

void roundPopupCorners(QWidget* popup, qreal radius) {
    if (!popup)
        return;
    // Without a compositing manager the X server draws a translucent window itself, all of it,
    // its shape ignored: the popup is made opaque (before it has a window) and shaped instead.
    if (!windowSystemComposites(popup) && !popup->testAttribute(Qt::WA_WState_Created)) {
        popup->setAttribute(Qt::WA_TranslucentBackground, false);
        popup->setAttribute(Qt::WA_NoSystemBackground, false);
    }
    new RoundedPopupShape(popup, radius);
}

}  // namespace zuvaro::app
