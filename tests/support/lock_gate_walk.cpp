/*
 * Gathers what shows or could take input beside a lock gate, in three passes that append to one
 * list: visible top-level windows, widgets under the given window, then the accessibility trees of
 * the visible windows. A widget can appear twice, once as a "widget" line and once as an
 * "accessible" line.
 */
#include "tests/support/lock_gate_walk.h"

#include <QAccessible>
#include <QApplication>
#include <QWidget>

#include <functional>

using namespace Qt::StringLiterals;

namespace zuvaro::testing {

namespace {

QString describeWidget(const QWidget* widget) {
    const QString name = widget->accessibleName().isEmpty() ? widget->objectName() : widget->accessibleName();
    return QString::fromLatin1(widget->metaObject()->className()) + u" '"_s + name + u"'"_s;
}

// Around the gate: the gate itself, what holds it and what it holds.
bool aroundGate(const QWidget* widget, const QWidget* gate) {
    // Without a gate nothing counts as around it, so the caller then reports each widget that
    // takes part.
    return gate && (widget == gate || widget->isAncestorOf(gate) || gate->isAncestorOf(widget));
}

// Shown or able to take input once shown: every ancestor up to `window` shown and enabled.
bool takesPart(const QWidget* widget, const QWidget* window) {
    if (widget->isVisible())
        return true;
    if (!widget->isEnabled())
        return false;
    // Starts at the widget itself and stops short of `window`, so a window not yet shown does not
    // hide its content from the check.
    for (const QWidget* at = widget; at && at != window; at = at->parentWidget()) {
        if (at->isHidden())
            return false;
    }
    return true;
}

}  // namespace

QStringList shownBesidesLockGate(const QWidget* window, const QWidget* gate) {
    QStringList shown;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != window && top->isVisible())
            shown.append(u"window "_s + describeWidget(top));
    }
    if (window) {
        for (const QWidget* widget : window->findChildren<QWidget*>()) {
            // Child dialogs and menus are windows themselves; the first pass lists them when
            // visible.
            if (!widget->isWindow() && !aroundGate(widget, gate) && takesPart(widget, window))
                shown.append(u"widget "_s + describeWidget(widget));
        }
    }
    // As a screen reader finds them.
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        if (!node)
            return;
        auto* widget = qobject_cast<QWidget*>(node->object());
        if (widget && gate && (widget == gate || gate->isAncestorOf(widget)))
            return;
        // An ancestor of the gate is not listed, but its children are still walked, since siblings
        // of the gate hang there.
        const bool holdsGate = widget && gate && widget->isAncestorOf(gate);
        if (!node->state().invisible && !holdsGate) {
            const QString text = node->text(QAccessible::Name);
            shown.append(u"accessible "_s +
                         (widget ? QString::fromLatin1(widget->metaObject()->className()) : u"?"_s) +
                         u" '"_s + (text.isEmpty() && widget ? widget->objectName() : text) + u"'"_s);
        }
        // Children are visited even under an invisible node, each judged by its own state.
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i));
    };
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible())
            walk(QAccessible::queryAccessibleInterface(top));
    }
    return shown;
}

}  // namespace zuvaro::testing
