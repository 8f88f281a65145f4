#include "app/shared/widgets/snack_bar_host.h"

#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/widgets/modal_cover.h"
#include "app/shared/widgets/snack_bar_view.h"
#include "framework/clock.h"

#include <QChildEvent>
#include <QEvent>
#include <QVariant>
#include <QWidget>

namespace zuvaro::app {

namespace {

// Set on a widget that a shell shows its pages in.
constexpr char kPageAreaProperty[] = "zuvaroSnackBarPageArea";

SnackBarHost* hostInstalledOn(const QWidget* widget) {
    return widget->findChild<SnackBarHost*>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace

// ---- SnackBarArea --------------------------------------------------------------------------

SnackBarArea::SnackBarArea(QWidget* root, QObject* parent) : QObject(parent), m_root(root) {
    if (root) {
        root->installEventFilter(this);
        watchAreas();
    }
}

void SnackBarArea::watchAreas() {
    for (const QPointer<QWidget>& widget : std::as_const(m_watched)) {
        if (widget)
            widget->removeEventFilter(this);
    }
    m_watched.clear();
    m_areas.clear();
    m_stale = false;
    if (!m_root)
        return;
    // Installing again only moves the filter, so a child already watched is not watched twice.
    m_stacks.clear();
    for (QWidget* child : m_root->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        child->installEventFilter(this);
        m_stacks.append(child);
    }
    for (QWidget* widget : m_root->findChildren<QWidget*>()) {
        if (!SnackBarHost::isPageArea(widget))
            continue;
        m_areas.append(widget);
        // A page hidden beneath another, or sliding in, moves its area with it.
        for (QWidget* step = widget; step && step != m_root; step = step->parentWidget()) {
            if (!m_watched.contains(step)) {
                step->installEventFilter(this);
                m_watched.append(step);
            }
        }
    }
}

QRect SnackBarArea::rect() {
    if (!m_root)
        return {};
    if (m_stale)
        watchAreas();
    for (const QPointer<QWidget>& area : m_areas) {
        if (area && area->isVisibleTo(m_root))
            return QRect(area->mapTo(m_root, QPoint(0, 0)), area->size());
    }
    return m_root->rect();
}

bool SnackBarArea::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ChildAdded:
        case QEvent::ChildRemoved:
            // A page came or went: its area is looked for when a bar is placed next, or once
            // the change is whole (the child is still being built or taken down now). A child
            // that is no widget (a modal's cover record) holds no area.
            if ((watched == m_root.data() || m_stacks.contains(watched)) &&
                static_cast<QChildEvent*>(event)->child()->isWidgetType()) {
                m_stale = true;
                if (!m_lookQueued) {
                    m_lookQueued = true;
                    QMetaObject::invokeMethod(
                        this,
                        [this] {
                            m_lookQueued = false;
                            if (m_stale) {
                                watchAreas();
                                Q_EMIT changed();
                            }
                        },
                        Qt::QueuedConnection);
                }
            }
            break;
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::Show:
        case QEvent::Hide:
            Q_EMIT changed();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

// ---- SnackBarHost --------------------------------------------------------------------------

SnackBarHost* SnackBarHost::install(QWidget* root) {
    if (root == nullptr) {
        return nullptr;
    }
    if (SnackBarHost* existing = hostInstalledOn(root)) {
        return existing;
    }
    return new SnackBarHost(root);
}

SnackBarHost* SnackBarHost::of(const QWidget* context) {
    if (context == nullptr) {
        return nullptr;
    }
    // The walk goes on past a dialog to the window it belongs to.
    const QWidget* outermost = context;
    for (const QWidget* widget = context; widget != nullptr; widget = widget->parentWidget()) {
        if (SnackBarHost* host = hostInstalledOn(widget)) {
            return host;
        }
        outermost = widget;
    }
    // A sheet, menu or dialog placed on the window beside the pages: the host of the pages
    // shown in that window, wherever the window keeps them.
    SnackBarHost* hidden = nullptr;
    for (SnackBarHost* host : outermost->findChildren<SnackBarHost*>()) {
        if (host->root()->isVisibleTo(outermost) || host->root() == outermost) {
            return host;
        }
        if (hidden == nullptr) {
            hidden = host;
        }
    }
    return hidden;
}

void SnackBarHost::markPageArea(QWidget* area) {
    if (area != nullptr) {
        area->setProperty(kPageAreaProperty, true);
    }
}

bool SnackBarHost::isPageArea(const QWidget* widget) {
    return widget != nullptr && widget->property(kPageAreaProperty).toBool();
}

SnackBarHost::SnackBarHost(QWidget* root)
    : QObject(root), m_root(root), m_area(new SnackBarArea(root, this)), m_timer(new ClockTimer(this)) {
    m_timer->setSingleShot(true);
    connect(m_timer, &ClockTimer::timeout, this, &SnackBarHost::dismiss);
    connect(m_area, &SnackBarArea::changed, this, &SnackBarHost::placeBar);
}

SnackBarHost::~SnackBarHost() = default;

QRect SnackBarHost::area() const {
    return m_area->rect();
}

SnackBarView* SnackBarHost::currentBar() const {
    return m_bar.data();
}

void SnackBarHost::show(const QString& message, SnackBarType type) {
    // The new message does not wait behind the old one.
    dismiss();
    m_bar = new SnackBarView(message, type, m_root);
    placeBar();
    // Showing it is what a listening reader hears: the bar is a notice.
    m_bar->show();
    m_bar->raise();
    m_timer->start(kDisplayDuration);
}

void SnackBarHost::dismiss() {
    m_timer->stop();
    if (SnackBarView* bar = m_bar.data()) {
        m_bar.clear();
        bar->hide();
        bar->deleteLater();
    }
}

void SnackBarHost::placeBar() {
    if (m_bar == nullptr) {
        return;
    }
    const QRect area = m_area->rect();
    const int width = qMax(0, area.width() - 2 * kMargin);
    const int height = m_bar->heightForWidth(width);
    m_bar->setGeometry(area.left() + kMargin, area.top() + area.height() - kMargin - height, width, height);
    // Over a page pushed after it, as over the one it was raised on, but never over a sheet or
    // dialog opened after it.
    raiseBeneathModals(m_bar);
}

}  // namespace zuvaro::app

#include "moc_snack_bar_host.cpp"
