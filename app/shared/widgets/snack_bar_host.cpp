#include "app/shared/widgets/snack_bar_host.h"

#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/widgets/snack_bar_view.h"
#include "framework/clock.h"

#include <QEvent>
#include <QWidget>

namespace zuvaro::app {

SnackBarHost* SnackBarHost::install(QWidget* root) {
    if (root == nullptr) {
        return nullptr;
    }
    if (auto* existing = root->findChild<SnackBarHost*>(QString(), Qt::FindDirectChildrenOnly)) {
        return existing;
    }
    return new SnackBarHost(root);
}

SnackBarHost* SnackBarHost::of(const QWidget* context) {
    for (const QWidget* widget = context; widget != nullptr; widget = widget->parentWidget()) {
        if (auto* host = widget->findChild<SnackBarHost*>(QString(), Qt::FindDirectChildrenOnly)) {
            return host;
        }
    }
    return nullptr;
}

SnackBarHost::SnackBarHost(QWidget* root) : QObject(root), m_root(root), m_timer(new ClockTimer(this)) {
    m_timer->setSingleShot(true);
    connect(m_timer, &ClockTimer::timeout, this, &SnackBarHost::dismiss);
    m_root->installEventFilter(this);
}

SnackBarHost::~SnackBarHost() = default;

SnackBarView* SnackBarHost::currentBar() const {
    return m_bar.data();
}

void SnackBarHost::show(const QString& message, SnackBarType type) {
    // The new message does not wait behind the old one.
    dismiss();
    m_bar = new SnackBarView(message, type, m_root);
    placeBar();
    m_bar->show();
    m_bar->raise();
    // A listening screen reader reads the bar's text as it comes.
    announceAccessibleNameChanged(m_bar);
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

bool SnackBarHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_root && event->type() == QEvent::Resize) {
        placeBar();
    }
    return QObject::eventFilter(watched, event);
}

void SnackBarHost::placeBar() {
    if (m_bar == nullptr) {
        return;
    }
    const int width = qMax(0, m_root->width() - 2 * kMargin);
    const int height = m_bar->heightForWidth(width);
    m_bar->setGeometry(kMargin, m_root->height() - kMargin - height, width, height);
}

}  // namespace zuvaro::app

#include "moc_snack_bar_host.cpp"
