#pragma once

#include "framework/router/router.h"

#include <QString>

#include <functional>

class QWidget;

namespace zuvaro::app {

// A page outside the route table around a view: the standard presentation, not a full-screen
// dialog. The moments and profile screens push their sub-pages with it.
router::Page createPageRoute(std::function<QWidget*()> builder);
// Pushes such a page, named `name`, on top of `router`.
void pushPageRoute(router::Router& router, const QString& name, std::function<QWidget*()> builder);

}  // namespace zuvaro::app
