#pragma once

#include "framework/router/router.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QWidget;

namespace zuvaro::app {

// A page outside the route table around a view: the standard presentation, not a full-screen
// dialog. The moments and profile screens push their sub-pages with it.
router::Page createPageRoute(std::function<QWidget*()> builder);
// Pushes such a page, named `name`, on top of `router`.
void pushPageRoute(router::Router& router, const QString& name, std::function<QWidget*()> builder);

// Given to the view of a page pushed with pushPageForResult: closes that page with a value
// (nothing for a page left without one). Only the first call counts.
using PageCloser = std::function<void(std::optional<QVariant> result)>;

// Pushes a page like pushPageRoute and completes when it has left the stack (closed by its
// closer, popped, or taken away with the rest of the stack) or the router goes: with the value
// it was closed with, or nothing.
QCoro::Task<std::optional<QVariant>> pushPageForResult(router::Router& router, QString name,
                                                       std::function<QWidget*(PageCloser close)> builder);

}  // namespace zuvaro::app
