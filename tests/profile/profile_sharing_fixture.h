/*
 * Gives the profile tests a signed-in client and turns the steps of a visit to a profile into
 * plain calls. A test class inherits the fixture, runs setUp() before anything else, opens a
 * profile with openLoaded() and taps its cells; topPage() then builds the widget for the route
 * that a tap pushed. Bo's record, contacts and settings are changed in the double behind
 * service(), while pages read them through container(). The window, router, container and service
 * come from the base class and are shared by the helpers, so tearDown() has to drop the page
 * before the client goes.
 */
#pragma once
// The world of the profile sharing and report tests: a signed-in client over the double (real
// HTTP and WebSocket, the virtual clock), three users, the profile screen on a window and the
// router's top page built as the router view builds it.
#include "app/core/i18n/app_localizations.h"
#include "app/core/router/app_router.h"
#include "app/core/services/api/endpoint_manager.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/rtc/rtc_factory_provider.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/services/settings/system_settings_service.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/chat/providers/message_list_notifier.h"
#include "app/features/chat/providers/message_list_provider.h"
#include "app/features/contacts/providers/contact_list_provider.h"
#include "app/features/profile/common/panel_views.h"
#include "app/features/profile/pages/avatar_full_screen.h"
#include "app/features/profile/pages/common_groups_page.h"
#include "app/features/profile/pages/profile_share_views.h"
#include "app/features/profile/pages/report_page.h"
#include "app/features/profile/pages/user_profile_header.h"
#include "app/features/profile/pages/user_profile_page.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "engine/method_channel.h"
#include "framework/async.h"
#include "framework/router/location.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"
#include "tests/profile/profile_client_case.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_contact_routes.h"
#include "tests/support/fake_create_chat_knobs.h"
#include "tests/support/fake_report_routes.h"
#include "tests/support/fake_route_helpers.h"
#include "tests/support/fake_routes.h"
#include "tests/support/fake_rtc.h"
#include "tests/support/fake_service.h"
#include "tests/support/qr_decode.h"
#include "tests/support/screenshots.h"
#include "tests/support/signed_in_client.h"

#include <QCborArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace profile_sharing {

constexpr qint64 kAnn = 42001;
constexpr qint64 kBo = 42002;
constexpr qint64 kCy = 42003;
const QString kAnnUuid = u"a1111111-0000-4000-8000-000000000011"_s;
const QString kBoUuid = u"b2222222-0000-4000-8000-000000000022"_s;
const QString kCyUuid = u"c3333333-0000-4000-8000-000000000033"_s;
// The text form of kBo. Pages, routes and a report's target_id carry ids as text while the store
// is keyed by number, so the two constants have to change together.
const QString kBoId = u"42002"_s;

// The confirmation in English, the language setUp() selects. Tests use it both ways: it must
// appear after an accepted report and must not appear after a time-out.
inline QString reportBarText() {
    return u"Report submitted. We will review it as soon as possible."_s;
}

}  // namespace profile_sharing

using namespace profile_sharing;

// Not a QObject, so a test class can derive from QObject first, as moc requires, and from this
// class second.
class ProfileSharingFixture : protected testing::ProfileClientCase {
protected:
    // The page is also a child of m_window, so it has two possible deleters. It must be reset
    // while the window still lives: then it leaves the window's child list, whereas a window that
    // died first would delete it and leave this pointer dangling.
    std::unique_ptr<QWidget> m_pageView;  // the router's top page, built as the router view would

    // The page belongs to m_window, so callers don't delete it. It is returned while its loads may
    // still be running; a name of std::nullopt opens a profile whose caller knew no name.
    UserProfilePage* open(const QString& userId, std::optional<QString> name = u"Bo"_s) {
        auto* page =
            new UserProfilePage(container(), userId, name, std::nullopt, std::nullopt, false, m_window.get());
        page->resize(m_window->size());
        page->show();
        return page;
    }
    UserProfilePage* openLoaded(const QString& userId = kBoId, std::optional<QString> name = u"Bo"_s) {
        UserProfilePage* page = open(userId, name);
        // Waits for the profile and for the block status, which have separate flags. Common groups
        // are not part of this condition, so a test that needs them has to settle on them itself.
        // If the flags don't clear, the caller gets nullptr and should check it with QVERIFY.
        if (!settle([&] { return !page->state().loading && !page->state().blockStatusLoading; }))
            return nullptr;
        return page;
    }
    const PlainSnackBar* bar(QWidget* context) const {
        return PlainSnackBar::current(PlainSnackBar::defaultHost(context));
    }
    // An empty result can mean that no bar is up, so a test that expects some message has to check
    // for a text that is not empty.
    QString barText(QWidget* context) const {
        const PlainSnackBar* shown = bar(context);
        return shown ? shown->text() : QString();
    }
    // Builds the router's top page on the window, as the router view does.
    template <typename Page>
    Page* topPage() {
        // Takes ownership of the new page and then deletes the one built before, so a pointer from
        // an earlier topPage() call dangles from here on.
        m_pageView.reset(router().stack().last().page.view(router().state()));
        if (!m_pageView)
            return nullptr;
        // Setting a parent hides a widget, so show() has to come after it.
        m_pageView->setParent(m_window.get());
        m_pageView->setGeometry(m_window->rect());
        m_pageView->show();
        // Gives nullptr when the top route builds another kind of page than the test asked for.
        // That page still stays in m_pageView until the next call or tearDown().
        return qobject_cast<Page*>(m_pageView.get());
    }
    // A failed QVERIFY in a helper records the failure but returns only from the helper; the
    // calling test runs on. The same holds for serveSettings() and setUp().
    void loadContacts() { QVERIFY(finish(container().read(contactListProvider).loadFromServer(true))); }
    void addContact(qint64 owner, const QString& id, const QString& uuid, const QString& name,
                    const QString& username = {}) {
        // A uuid or username that is not given is left out of the object instead of being sent as
        // an empty text, so tests can serve a contact that lacks the key.
        QJsonObject contact{{u"id"_s, id}, {u"nickname"_s, name}};
        if (!uuid.isEmpty())
            contact.insert(u"uuid"_s, uuid);
        if (!username.isEmpty())
            contact.insert(u"username"_s, username);
        testing::addFakeContact(service(), owner, contact);
    }
    // The settings document with `changes`, read afresh by the client.
    void serveSettings(const QJsonObject& changes) {
        // Lays `changes` over the document the double serves now, one top-level key at a time.
        // Other keys keep their values, but a nested object is replaced whole, not merged.
        QJsonObject document = testing::settingsDocument(service());
        for (auto it = changes.begin(); it != changes.end(); ++it)
            document.insert(it.key(), it.value());
        testing::setSettingsDocument(service(), document);
        // The container is a parameter and not a capture: a coroutine keeps its parameters in its
        // own frame, while captures live in the lambda object.
        auto reread = [](ProviderContainer& c) -> QCoro::Task<void> {
            co_await c.read(systemSettingsServiceProvider).getSettings(true);
        };
        QVERIFY(finish(reread(container())));
        // Comes after the read has finished, so that a rebuilt provider finds the new document in
        // the service and not the old one.
        container().invalidate(systemSettingsProvider);
    }
    void updateBo(const QJsonObject& changes) {
        // Starts from the stored record, so the fields that `changes` does not name survive the
        // update.
        QJsonObject bo = service().store().user(kBo);
        for (auto it = changes.begin(); it != changes.end(); ++it)
            bo.insert(it.key(), it.value());
        service().store().updateUser(kBo, bo);
    }
    ReportPage* openReportPage(UserProfilePage* page) {
        // The tap has to push exactly one route, and at once, as nothing is awaited here. With a
        // depth of 1 before, the stack must hold 2 afterwards; a tap that pushes nothing or pushes
        // twice gives nullptr.
        const int depth = int(router().stack().size());
        page->reportCell()->tap();
        if (int(router().stack().size()) != depth + 1)
            return nullptr;
        return topPage<ReportPage>();
    }
    // Returned by value, so a list taken earlier does not grow when another report arrives.
    QList<QJsonObject> reports() { return service().familyState<testing::ReportState>().reports; }

    void setUp() {
        AppLocalizations::setCurrentLanguage(AppLanguage::en);
        // The double has to run before users can be added to it, and Ann has to exist before
        // signIn() at the end.
        QVERIFY(startDouble());
        service().addUser(QJsonObject{{u"id"_s, kAnn},
                                      {u"uuid"_s, kAnnUuid},
                                      {u"username"_s, u"ann"_s},
                                      {u"nickname"_s, u"Ann"_s},
                                      {u"created_at"_s, u"2023-05-06T07:08:09Z"_s}},
                          u"pw"_s);
        // The stored nickname differs from "Bo", the name open() passes by default, so a test can
        // tell which of the two a page shows.
        service().addUser(QJsonObject{{u"id"_s, kBo},
                                      {u"uuid"_s, kBoUuid},
                                      {u"username"_s, u"bo"_s},
                                      {u"nickname"_s, u"Bo Nick"_s},
                                      {u"bio"_s, u"Sails on weekends"_s},
                                      {u"created_at"_s, u"2023-05-06T07:08:09Z"_s}},
                          u"pw"_s);
        service().addUser(QJsonObject{{u"id"_s, kCy},
                                      {u"uuid"_s, kCyUuid},
                                      {u"username"_s, u"cy"_s},
                                      {u"nickname"_s, u"Cy"_s},
                                      {u"created_at"_s, u"2023-05-06T07:08:09Z"_s}},
                          u"pw"_s);
        QVERIFY(signIn(kAnn, u"ann"_s));
    }

    void tearDown() {
        // The page goes first, while its window and the container it was built with still exist.
        // Both steps also run after a test that skipped setUp().
        m_pageView.reset();
        resetClient();
    }
};
