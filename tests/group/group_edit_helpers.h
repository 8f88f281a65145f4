#pragma once
// What the edit page's tests share: opening the page over the group world, its body as sent, the
// VIP memberships of the double, the chat list's entry and the snack bar shown.

#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/group/pages/group_edit_page.h"
#include "app/features/vip/providers/vip_providers.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/state/provider_container.h"
#include "tests/group/group_world.h"
#include "tests/support/fake_vip_routes.h"

#include <QDateTime>
#include <QJsonObject>
#include <QLineEdit>
#include <QTest>

#include <optional>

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

// The chat list's entry of the chat, if it lists it.
inline std::optional<app::ChatItem> listed(GroupWorld& w, qint64 id) {
    for (const app::ChatItem& item : w.container().read(app::chatListProvider).state().allChats()) {
        if (item.id == QString::number(id))
            return item;
    }
    return std::nullopt;
}

// The snack bar shown over the world's window, or null.
inline app::PlainSnackBar* bar(GroupWorld& w) {
    return app::PlainSnackBar::current(app::PlainSnackBar::defaultHost(w.window()));
}

// A group without a public ID and not public.
inline QJsonObject privateChat(QJsonObject extra = {}) {
    extra.insert(QStringLiteral("is_public"), false);
    extra.insert(QStringLiteral("username"), QString());
    return extra;
}

}  // namespace zuvaro::testing::group_edit
