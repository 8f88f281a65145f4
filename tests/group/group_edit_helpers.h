#pragma once
// What the edit page's tests share: opening the page over the group world, its body as sent and
// the VIP memberships of the double.

#include "app/features/group/pages/group_edit_page.h"
#include "app/features/vip/providers/vip_providers.h"
#include "framework/state/provider_container.h"
#include "tests/group/group_world.h"
#include "tests/support/fake_vip_routes.h"

#include <QDateTime>
#include <QJsonObject>
#include <QLineEdit>
#include <QTest>

namespace zuvaro::testing::group_edit {

inline app::GroupEditPage* open(GroupWorld& w, qint64 chatId, bool embedded = false) {
    auto* page = new app::GroupEditPage(w.container(), QString::number(chatId), embedded, w.window());
    page->resize(w.window()->size());
    page->show();
    return page;
}

// The page with its form filled and the VIP status answered.
inline app::GroupEditPage* openForm(GroupWorld& w, qint64 chatId, bool embedded = false) {
    app::GroupEditPage* page = open(w, chatId, embedded);
    const bool ready = w.settle([&] {
        const auto& vip = w.container().read(app::vipStatusProvider).state();
        return page->view() == app::GroupEditPage::View::form && page->state().chatDetails.has_value() &&
               !vip.isLoading() && !vip.isReloading;
    });
    if (!ready)
        return nullptr;
    // Past the REST client's throttle of a repeated read, so that the case's reloads reach the
    // double.
    w.env().clock.advance(std::chrono::seconds(1));
    QCoreApplication::processEvents();
    return page;
}

// The caller's membership in the double: 0 none, 1 VIP (public IDs), 2 SVIP (also protection).
inline void setMembership(GroupWorld& w, int level) {
    VipState::Membership member;
    member.level = level;
    member.expiresAt = QDateTime::currentDateTimeUtc().addDays(30);
    fakeVip(w.service()).members[GroupWorld::kMe] = member;
}

inline QList<QJsonObject> putBodies(GroupWorld& w, qint64 chatId) {
    QList<QJsonObject> bodies;
    for (const RecordedRequest& request : w.requests(QStringLiteral("/chat/%1").arg(chatId), "PUT"))
        bodies.append(request.jsonObject());
    return bodies;
}

// Types into the public-ID field as a user does (the validator sees each key).
inline void typeId(app::GroupEditPage* page, const QString& text) {
    QLineEdit* field = page->usernameField();
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

}  // namespace zuvaro::testing::group_edit
