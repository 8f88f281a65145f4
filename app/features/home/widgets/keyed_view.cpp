/*
 * Swaps one child inside a margin-free layout: show updates or replaces it by key, clear removes
 * it and hands the focus back, and both leave it to dispose to let the old child go.
 */
#include "app/features/home/widgets/keyed_view.h"

#include <QApplication>
#include <QVBoxLayout>

namespace zuvaro::app {

KeyedView::KeyedView(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

KeyedView::~KeyedView() = default;

QWidget* KeyedView::show(const std::optional<QString>& key, const Build& build, const Update& update) {
    // An absent key never matches, so show without one rebuilds on every call.
    if (m_child && key && m_key == key) {
        if (update) {
            update(m_child);
        }
        return m_child;
    }
    // Recorded only while no child is held, so replacing one child with another still remembers
    // the first opener.
    if (!m_child) {
        QWidget* focus = QApplication::focusWidget();
        m_focusBefore = focus && !isAncestorOf(focus) ? focus : nullptr;
    }
    dispose();
    QWidget* child = build();
    m_key = key;
    m_child = child;
    ++m_builds;
    if (child) {
        child->setParent(this);
        m_layout->addWidget(child);
        child->show();
    }
    return child;
}

void KeyedView::clear() {
    // Read before dispose, because hiding the child takes the focus from it.
    const QWidget* focus = QApplication::focusWidget();
    const bool held = m_child && focus && (focus == m_child || m_child->isAncestorOf(focus));
    dispose();
    if (held && m_focusBefore && m_focusBefore->isVisible() && m_focusBefore->isEnabled())
        m_focusBefore->setFocus(Qt::OtherFocusReason);
    m_focusBefore = nullptr;
}

void KeyedView::dispose() {
    m_key.reset();
    if (!m_child) {
        return;
    }
    QWidget* old = m_child;
    m_child = nullptr;
    m_layout->removeWidget(old);
    old->hide();
    old->deleteLater();
}

}  // namespace zuvaro::app

#include "moc_keyed_view.cpp"
