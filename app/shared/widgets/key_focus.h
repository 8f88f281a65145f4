#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace zuvaro::app {

// The ring drawn around what the keyboard is on: a layer over the element and its children that
// lets every press through and that a reader does not find.
class KeyFocusRing : public QObject {
public:
    explicit KeyFocusRing(QObject* owner);
    ~KeyFocusRing() override;
    // Rings `target` from now on (null: nothing).
    void follow(QWidget* target);
    QWidget* target() const { return m_target; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_target;
    QPointer<QWidget> m_layer;
};

// Makes a widget that paints itself and acts on a tap a Tab stop: Return and Space run `press`
// (by default the tap given by setAccessibleTap, else the press a reader is offered), and a ring
// shows while the focus came by keys.
// A click never moves the focus to it, so a click on a composer button leaves the text field
// focused.
void makeKeyPressable(QWidget* widget, std::function<void()> press = {});

// From now on, in the whole application, Return and Enter press the focused push button as Space
// does: Qt's own buttons take them only inside a dialog. Once per process; later calls do nothing.
void installReturnPressesButtons();

}  // namespace zuvaro::app
