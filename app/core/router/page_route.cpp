#include "app/core/router/page_route.h"

namespace zuvaro::app {

router::Page createPageRoute(std::function<QWidget*()> builder) {
    router::Page page;
    page.kind = router::PageKind::standard;
    page.view = [builder = std::move(builder)](const router::RouterState&) { return builder(); };
    return page;
}

void pushPageRoute(router::Router& router, const QString& name, std::function<QWidget*()> builder) {
    router.pushPage(name, createPageRoute(std::move(builder)));
}

}  // namespace zuvaro::app
