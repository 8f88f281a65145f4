#include "app/shared/widgets/key_focus.h"

#include "app/core/theme/app_colors.h"

#include <QAccessible>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

namespace zuvaro::app {

KeyFocusRing::KeyFocusRing(QObject* owner) : QObject(owner) {}

KeyFocusRing::~KeyFocusRing() {
    follow(nullptr);
}

void KeyFocusRing::follow(QWidget* target) {
    if (target == m_target)
        return;
    if (m_target) {
        m_target->removeEventFilter(this);
        m_target->update();
    }
    m_target = target;
    if (m_target) {
        m_target->installEventFilter(this);
        m_target->update();
    }
}

bool KeyFocusRing::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_target || event->type() != QEvent::Paint || m_painting)
        return false;
    // The element paints itself first; the ring goes over it, inside its edge.
    m_painting = true;
    watched->event(event);
    m_painting = false;
    QPainter painter(m_target);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(AppColors::linkFor(m_target), 2));
    painter.setBrush(Qt::NoBrush);
    const QRectF box = QRectF(m_target->rect()).adjusted(1, 1, -1, -1);
    const qreal radius = qMin(8.0, qMin(box.width(), box.height()) / 2.0);
    painter.drawRoundedRect(box, radius, radius);
    return true;
}

namespace {

// Watches its widget: keys press it, the keyboard's focus shows the ring.
class KeyPressable : public QObject {
public:
    KeyPressable(QWidget* widget, std::function<void()> press)
        : QObject(widget), m_widget(widget), m_press(std::move(press)), m_ring(new KeyFocusRing(this)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_widget)
            return false;
        switch (event->type()) {
            case QEvent::FocusIn:
                if (static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason)
                    m_ring->follow(m_widget);
                break;
            case QEvent::FocusOut:
                m_ring->follow(nullptr);
                break;
            case QEvent::KeyPress: {
                auto* key = static_cast<QKeyEvent*>(event);
                const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
                if (!plain || key->isAutoRepeat() ||
                    (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter &&
                     key->key() != Qt::Key_Space))
                    break;
                if (!m_widget->isEnabled())
                    return true;
                press();
                return true;
            }
            default:
                break;
        }
        return false;
    }

private:
    void press() {
        if (m_press) {
            m_press();
            return;
        }
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(m_widget);
        QAccessibleActionInterface* actions = face ? face->actionInterface() : nullptr;
        if (actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction()))
            actions->doAction(QAccessibleActionInterface::pressAction());
    }

    QWidget* m_widget;
    std::function<void()> m_press;
    KeyFocusRing* m_ring;
};

}  // namespace

void makeKeyPressable(QWidget* widget, std::function<void()> press) {
    if (!widget)
        return;
    widget->setFocusPolicy(Qt::TabFocus);
    widget->installEventFilter(new KeyPressable(widget, std::move(press)));
}

}  // namespace zuvaro::app
