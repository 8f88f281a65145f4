#pragma once

// What the membership screens' test classes share: a signed-in client over the double, the app
// router's view in a window, a pull on a list and the requests of one path.

#include "app/core/i18n/app_language.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/router/app_router.h"
#include "app/features/wallet/pages/wallet_page_parts.h"
#include "app/shared/views/pull_to_refresh.h"
#include "framework/state/provider_container.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/fake_service.h"
#include "tests/support/fake_vip_routes.h"
#include "tests/wallet/wallet_screens_support.h"
#include "tests/wallet/wallet_world.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QtMath>

namespace vip_pages {

// A pull on `area`'s viewport far enough to refresh, then let go.
inline void pullDown(QAbstractScrollArea* area, zuvaro::app::PullToRefresh* gesture,
                     zuvaro::VirtualClock& clock) {
    QWidget* viewport = area->viewport();
    const auto send = [viewport](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), QPointF(viewport->mapToGlobal(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
    };
    const int arm = qCeil(gesture->armDistance()) + zuvaro::app::PullToRefresh::kDragSlop + 4;
    send(QEvent::MouseButtonPress, QPoint(100, 40), Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(100, 40 + arm / 2), Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(100, 40 + arm), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPoint(100, 40 + arm), Qt::NoButton);
    clock.advance(zuvaro::app::PullToRefresh::kSnapDuration + std::chrono::milliseconds(10));
}

// The interface language as the client holds it (the screens' holder, and the current one).
inline void useLanguage(WalletWorld& world, zuvaro::app::AppLanguage language) {
    world.container().read(zuvaro::app::languageProvider).setLanguage(language);
}

// Lets I/O and the virtual clock run for `span`, whatever happens.
inline void runFor(WalletWorld& world, std::chrono::milliseconds span) {
    world.env.advanceUntil([] { return false; }, span, std::chrono::milliseconds(50));
}

inline int countRequests(WalletWorld& world, const QString& path, const QByteArray& method = "GET") {
    return int(world.requests(path, method).size());
}

}  // namespace vip_pages
