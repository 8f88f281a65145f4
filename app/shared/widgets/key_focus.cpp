/*
 * Draws a ring around the widget that holds the keyboard's focus and turns Return, Enter and Space
 * into presses. A KeyPressable filter, owned by the widget it watches, hands that widget to its
 * KeyFocusRing on focus-in and takes it back on focus-out; the ring is a child layer of the ringed
 * widget. Push buttons take another path: one application-wide filter clicks the focused one.
 */
#include "app/shared/widgets/key_focus.h"

#include "app/core/theme/app_colors.h"
#include "app/shared/accessibility/accessible_text.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

namespace zuvaro::app {

namespace {

// The ring itself, over its element's children.
class RingLayer : public QWidget {
public:
    explicit RingLayer(QWidget* target) : QWidget(target) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleIgnored(this);
        setGeometry(target->rect());
        raise();
        // A child made after its parent is on screen stays hidden until it is shown.
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(AppColors::linkFor(this), 2));
        painter.setBrush(Qt::NoBrush);
        // The 2 px pen is centred on its path, so the inset of 1 keeps the whole stroke inside the
        // layer. A 40x12 layer gives a 38x10 box and radius 5; from a box side of 16 up, the
        // radius stays 8.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        const qreal radius = qMin(8.0, qMin(box.width(), box.height()) / 2.0);
        painter.drawRoundedRect(box, radius, radius);
    }
};

}  // namespace

KeyFocusRing::KeyFocusRing(QObject* owner) : QObject(owner) {}

KeyFocusRing::~KeyFocusRing() {
    // The layer belongs to the target, not to this object, so it would outlive the ring if not let
    // go here.
    follow(nullptr);
}

void KeyFocusRing::follow(QWidget* target) {
    // A destroyed target reads as null here, and its layer went with it as its child.
    if (target == m_target)
        return;
    if (m_target)
        m_target->removeEventFilter(this);
    // A focus can leave in the middle of anything, a theme's walk over the widgets among them:
    // the old ring goes once that is over.
    if (m_layer) {
        m_layer->hide();
        m_layer->deleteLater();
        m_layer = nullptr;
    }
    m_target = target;
    if (m_target) {
        m_layer = new RingLayer(m_target);
        m_target->installEventFilter(this);
    }
}

bool KeyFocusRing::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_target || !m_layer)
        return false;
    // The target already has its new size when this event arrives. A child added later stacks
    // above the layer, so the layer is raised again.
    if (event->type() == QEvent::Resize)
        m_layer->setGeometry(m_target->rect());
    else if (event->type() == QEvent::ChildAdded)
        m_layer->raise();
    return false;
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
                // Any reason but the mouse counts, so a return to the window or a setFocus() from
                // code rings the widget too.
                if (static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason)
                    m_ring->follow(m_widget);
                break;
            case QEvent::FocusOut:
                m_ring->follow(nullptr);
                break;
            case QEvent::KeyPress: {
                // A widget given its tap for a reader takes Return and Space there, with the tap.
                if (!m_press && hasAccessibleTap(m_widget))
                    break;
                auto* key = static_cast<QKeyEvent*>(event);
                // The keypad's Enter carries KeypadModifier; masking it out lets that key count as
                // plain, while Ctrl+Return passes on.
                const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
                if (!plain || key->isAutoRepeat() ||
                    (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter &&
                     key->key() != Qt::Key_Space))
                    break;
                // A disabled widget swallows the key, so it does not travel on to a parent.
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
    // The given callback wins; without one, the widget's accessible press action runs. If there is
    // neither, nothing happens, yet the key is still consumed.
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

namespace {

class ReturnPressesButtons : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Installed on the application, this runs for other objects' events too, so the cheap type
        // test comes first.
        if (event->type() != QEvent::KeyPress)
            return false;
        // Default and auto-default buttons are left to QPushButton, which handles Return for them
        // itself.
        auto* button = qobject_cast<QPushButton*>(watched);
        // A button given its own tap takes its keys there.
        if (!button || !button->hasFocus() || !button->isEnabled() || button->autoDefault() ||
            button->isDefault() || hasAccessibleTap(button))
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Space is absent because Qt's buttons already click on it.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) || key->isAutoRepeat())
            return false;
        button->click();
        return true;
    }
};

}  // namespace

void installReturnPressesButtons() {
    static bool installed = false;
    // A call before the application exists leaves the flag unset, so a later call can still
    // install the filter.
    if (installed || !QCoreApplication::instance())
        return;
    installed = true;
    QCoreApplication::instance()->installEventFilter(new ReturnPressesButtons(QCoreApplication::instance()));
}

void makeKeyPressable(QWidget* widget, std::function<void()> press) {
    if (!widget)
        return;
    widget->setFocusPolicy(Qt::TabFocus);
    // Each call adds another filter, and the newest runs first, so call this once per widget.
    widget->installEventFilter(new KeyPressable(widget, std::move(press)));
}

}  // namespace zuvaro::app
