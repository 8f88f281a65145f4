#pragma once

// What the tests of the wallet screen, the recharge screen, the payment result and the online
// payment launch share: a window over the app router's view, the dialogs shown, the snack bar
// of a page and a click on a button by its object name.

#include "app/core/router/app_router.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "app/shared/widgets/root_dialog.h"
#include "framework/router/router.h"
#include "framework/router/router_view.h"
#include "framework/state/provider_container.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace wallet_screens {

// The visible root-view dialog of that object name, else null (a card in its window's layers).
inline zuvaro::app::RootDialog* shownDialog(const QString& objectName) {
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* dialog = qobject_cast<zuvaro::app::RootDialog*>(widget);
        if (dialog && dialog->isVisible() && dialog->objectName() == objectName) {
            return dialog;
        }
    }
    return nullptr;
}

// The object names of the dialog's buttons, in their order.
inline QStringList dialogButtons(const zuvaro::app::RootDialog* dialog) {
    QStringList names;
    for (const QPushButton* button : dialog->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
        names.append(button->objectName());
    }
    return names;
}

inline QString snackText(QWidget* context) {
    const zuvaro::app::PlainSnackBar* bar =
        zuvaro::app::PlainSnackBar::current(zuvaro::app::PlainSnackBar::defaultHost(context));
    return bar ? bar->text() : QString();
}

inline void hideSnack(QWidget* context) {
    zuvaro::app::PlainSnackBar::hideCurrent(zuvaro::app::PlainSnackBar::defaultHost(context));
}

// A window showing the app router's pages, the location set before the view is made.
class RoutedWindow {
public:
    explicit RoutedWindow(zuvaro::ProviderContainer& container) : m_container(container) {}
    ~RoutedWindow() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<zuvaro::app::RootDialog*>(widget)) {
                delete widget;
            }
        }
    }

    zuvaro::router::Router& router() { return m_container.read(zuvaro::app::appRouterProvider); }

    QWidget* open(const QString& location) {
        router().go(location);
        if (!m_window) {
            m_window = std::make_unique<QWidget>();
            m_window->resize(420, 900);
            auto* layout = new QVBoxLayout(m_window.get());
            layout->setContentsMargins(0, 0, 0, 0);
            m_view = new zuvaro::router::RouterView(router(), m_window.get());
            m_view->setAnimationsEnabled(false);
            layout->addWidget(m_view);
            m_window->show();
        }
        QCoreApplication::processEvents();
        return top();
    }

    QWidget* top() const { return m_view ? m_view->currentPage() : nullptr; }
    template <typename T>
    T* top() const {
        return qobject_cast<T*>(top());
    }
    QWidget* window() const { return m_window.get(); }

private:
    zuvaro::ProviderContainer& m_container;
    std::unique_ptr<QWidget> m_window;
    QPointer<zuvaro::router::RouterView> m_view;
};

}  // namespace wallet_screens
