/*
 * Keeps a stack of page widgets in step with the router's stack. A router change runs sync(),
 * which compares the two from the bottom, keeps the matching pages, drops the rest and builds what
 * is new. It then sets visibility, animates a new top page and hands back the focus. m_shown holds
 * what was last shown, index for index with the router's stack, and refers to widgets through
 * QPointer because a page may be deleted elsewhere.
 */
#include "framework/router/router_view.h"

#include <QApplication>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

namespace zuvaro::router {

// The direct sync() shows a stack that was filled before this view existed; no signal would come
// for it.
RouterView::RouterView(Router& router, QWidget* parent) : QWidget(parent), m_router(router) {
    connect(&m_router, &Router::changed, this, &RouterView::sync);
    sync();
}

RouterView::~RouterView() = default;

QList<QWidget*> RouterView::pages() const {
    QList<QWidget*> widgets;
    for (const Shown& shown : m_shown) {
        widgets.append(shown.widget.data());
    }
    return widgets;
}

QWidget* RouterView::currentPage() const {
    return m_shown.isEmpty() ? nullptr : m_shown.constLast().widget.data();
}

// Hidden pages are resized too, so they fit when uncovered.
void RouterView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (const Shown& shown : m_shown) {
        if (shown.widget) {
            shown.widget->setGeometry(rect());
        }
    }
}

void RouterView::sync() {
    const QList<Router::Entry>& stack = m_router.stack();
    qsizetype kept = 0;
    // Counts the pages that can stay. With a, b, d shown and a stack of a, b, c, kept ends at 2: d
    // goes and c is built.
    while (kept < stack.size() && kept < m_shown.size()) {
        const Router::Entry& entry = stack.at(kept);
        Shown& shown = m_shown[kept];
        // Without a view key, a new location means a new page. With one, the page survives a
        // change of location as long as the key stays equal.
        const bool same = shown.widget && shown.key == entry.key &&
                          (entry.page.viewKey.isEmpty() ? shown.location == entry.state.location()
                                                        : shown.viewKey == entry.page.viewKey);
        if (!same) {
            break;
        }
        // Reached only with a view key, since otherwise equal locations are part of the match.
        if (shown.location != entry.state.location()) {
            shown.location = entry.state.location();
            if (entry.page.update) {
                entry.page.update(shown.widget, entry.state);
            }
        }
        ++kept;
    }
    // Pages that left the stack go later: a page may be what asked for the navigation.
    QWidget* focus = QApplication::focusWidget();
    QPointer<QWidget> focusBack;
    // Top first. Once a leaving page held the focus, focus is null, so each lower leaving page
    // overrides focusBack: the target recorded by the lowest one wins.
    while (m_shown.size() > kept) {
        const Shown shown = m_shown.takeLast();
        if (shown.widget) {
            // The focus inside the page (or nowhere) goes back to where it was.
            if (!focus || focus == shown.widget || shown.widget->isAncestorOf(focus)) {
                focusBack = shown.focusBefore;
                focus = nullptr;
            }
            shown.widget->hide();
            shown.widget->deleteLater();
        }
    }
    // Taken after the removals, so a stack replaced as a whole also appears without a transition.
    const bool firstShow = m_shown.isEmpty();
    for (qsizetype i = kept; i < stack.size(); ++i) {
        const Router::Entry& entry = stack.at(i);
        QWidget* widget = entry.page.view ? entry.page.view(entry.state) : nullptr;
        // An empty widget stands in, so indexes still match the stack.
        if (!widget) {
            widget = new QWidget;
        }
        widget->setParent(this);
        widget->setGeometry(rect());
        m_shown.append(Shown{entry.key, entry.page.viewKey, entry.state.location(), widget, focus});
    }
    // The top page shows, and so does each page under one that is not opaque.
    qsizetype firstVisible = m_shown.size() - 1;
    // With an opaque page 1 under a dialog that is not opaque, firstVisible goes from 2 to 1 and
    // page 0 stays hidden. An empty stack gives -1 and skips the loop.
    while (firstVisible > 0 && !stack.at(firstVisible).page.opaque) {
        --firstVisible;
    }
    for (qsizetype i = 0; i < m_shown.size(); ++i) {
        QWidget* widget = m_shown.at(i).widget;
        if (!widget) {
            continue;
        }
        const bool visible = i >= firstVisible;
        widget->setVisible(visible);
        if (visible) {
            // Raising from bottom to top leaves the last page in front.
            widget->raise();
        }
    }
    // Of several new pages only the top one moves; going back plays nothing.
    if (kept < stack.size() && !firstShow) {
        animateIn(m_shown.constLast().widget, stack.constLast().page.kind);
    }
    // Must follow the visibility loop: the old focus widget may sit on a page that was hidden
    // until then.
    if (focusBack && focusBack->isVisible() && focusBack->isEnabled()) {
        focusBack->setFocus(Qt::OtherFocusReason);
    }
}

void RouterView::animateIn(QWidget* widget, PageKind kind) {
    if (!m_animationsEnabled || !widget || kind == PageKind::noTransition) {
        return;
    }
    const TransitionTiming timing = transitionTiming(kind);
    auto* opacity = new QGraphicsOpacityEffect(widget);
    widget->setGraphicsEffect(opacity);
    auto* group = new QParallelAnimationGroup(widget);
    auto* fade = new QPropertyAnimation(opacity, "opacity", group);
    fade->setDuration(int(timing.forward.count()));
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    QEasingCurve curve = kind == PageKind::call ? QEasingCurve::OutCubic : QEasingCurve::InOutQuad;
    fade->setEasingCurve(curve);
    if (kind == PageKind::call || kind == PageKind::fullScreenDialog || kind == PageKind::standard) {
        // call: from 0.15 of its height below; dialogs slide up the whole way; standard pages
        // come in a short way from the right.
        const QPoint end = rect().topLeft();
        // In a view of 800 by 600, a call starts 90 pixels down, a full-screen dialog 600 down and
        // a standard page 64 to the right. Other kinds only fade.
        QPoint start = end;
        if (kind == PageKind::call) {
            start.ry() += int(height() * 0.15);
        } else if (kind == PageKind::fullScreenDialog) {
            start.ry() += height();
        } else {
            start.rx() += int(width() * 0.08);
        }
        auto* slide = new QPropertyAnimation(widget, "pos", group);
        slide->setDuration(int(timing.forward.count()));
        slide->setStartValue(start);
        slide->setEndValue(end);
        slide->setEasingCurve(kind == PageKind::fullScreenDialog ? QEasingCurve::OutCubic : curve);
    }
    QPointer<QWidget> guard(widget);
    // The effect is removed at the end, as a page that keeps one is still painted through it.
    connect(group, &QParallelAnimationGroup::finished, widget, [guard] {
        if (guard) {
            guard->setGraphicsEffect(nullptr);
        }
    });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace zuvaro::router

#include "moc_router_view.cpp"
