#pragma once

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <utility>

namespace zuvaro::testing {

// The widgets that `step` deleted before it returned, each named by its class and object name
// with those of its parents. A new theme reaches every widget in one walk of Qt's own
// (the application's palette, then its style sheet) that holds the widgets it has yet to visit:
// a widget deleted while a theme change is applied is one that walk may still visit. Deleting
// later, once the event loop turns, is what a screen that rebuilds does instead.
inline QStringList widgetsDeletedDuring(const std::function<void()>& step) {
    QList<std::pair<QPointer<QWidget>, QString>> watched;
    const QWidgetList all = QApplication::allWidgets();
    watched.reserve(all.size());
    for (QWidget* widget : all) {
        QStringList path;
        for (const QWidget* at = widget; at && path.size() < 4; at = at->parentWidget())
            path << QString::fromLatin1(at->metaObject()->className()) +
                        (at->objectName().isEmpty() ? QString() : u'#' + at->objectName());
        watched.append({QPointer<QWidget>(widget), path.join(QStringLiteral(" < "))});
    }
    step();
    QStringList deleted;
    for (const auto& [widget, name] : std::as_const(watched)) {
        if (!widget)
            deleted << name;
    }
    return deleted;
}

}  // namespace zuvaro::testing
