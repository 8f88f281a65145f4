/*
 * Builds the app session that the sheet tests run in and gives them helpers to fill and drive it.
 * start() brings up the authentication fixture, the database, a two-page router and a shown
 * window, in that order, and returns false at the first step that fails. The helpers work on that
 * same session: accounts and contacts go to the fake service, signIn() logs in through the app's
 * own service, and advance() moves the virtual clock.
 */
#include "tests/create_chat_sheets/sheet_world.h"

#include "app/core/router/app_router.h"
#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_service.h"
#include "app/core/services/storage/isar_service_provider.h"
#include "app/shared/widgets/snack_bar_host.h"
#include "framework/router/router.h"
#include "tests/support/fake_contact_routes.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;

namespace {

// Both lambdas capture the name by value, because they are called after this function has
// returned.
router::Route placeholderRoute(const QString& path, const QString& name) {
    return router::Route{path,
                         name,
                         [name](const router::RouterState&) {
                             router::Page page;
                             page.view = [name](const router::RouterState&) {
                                 auto* label = new QLabel(name);
                                 label->setObjectName(name);
                                 return label;
                             };
                             return page;
                         },
                         {}};
}

}  // namespace

SheetWorld::SheetWorld() = default;

SheetWorld::~SheetWorld() {
    // The window goes first: the sheets on it were given the container, which belongs to auth.
    m_window.reset();
    auth.shutdown();
}

bool SheetWorld::start() {
    if (!auth.start())
        return false;
    auto opened = storage::IsarDatabase::open(auth.env.dir.filePath(u"default.isar"_s));
    if (!opened)
        return false;
    auth.boot();
    if (!container().read(app::isarServiceProvider).setIsar(std::move(opened).value()))
        return false;
    if (!auth.waitRestored())
        return false;
    container().overrideProvider(app::appRouterProvider, [](ProviderContainer&) {
        router::RouterConfig config;
        config.initialLocation = u"/home"_s;
        config.routes = {placeholderRoute(u"/home"_s, u"home"_s), placeholderRoute(u"/vip"_s, u"vip"_s)};
        return std::make_unique<router::Router>(config);
    });
    m_window = std::make_unique<QWidget>();
    m_window->resize(900, 1000);
    m_screen = new QWidget(m_window.get());
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_screen);
    app::SnackBarHost::install(m_window.get());
    m_window->show();
    return QTest::qWaitForWindowExposed(m_window.get());
}

// An account is made once per name. A later call returns the stored id and ignores its nickname.
qint64 SheetWorld::addAccount(const QString& name, const QString& nickname) {
    if (!m_accounts.contains(name))
        m_accounts.insert(name, auth.addAccount(name, u"secret1"_s, QJsonObject{{u"nickname"_s, nickname}}));
    return m_accounts.value(name);
}

bool SheetWorld::signIn(const QString& name) {
    addAccount(name, name);
    auth.env.clock.advance(1s);
    const auto reply = auth.await(auth.auth().login(name, u"secret1"_s, u"device-1"_s, u"host-1"_s));
    auth.env.clock.advance(1s);
    return reply.isSuccess() && auth.auth().state().status == app::AuthStatus::authenticated;
}

// A contact whose account exists keeps that account's nickname; the one given here then goes into
// the contact record alone.
void SheetWorld::addContact(const QString& owner, const QString& contact, const QString& nickname,
                            bool online) {
    const qint64 ownerId = addAccount(owner, owner);
    const qint64 id = addAccount(contact, nickname);
    testing::addFakeContact(service(), ownerId,
                            QJsonObject{{u"id"_s, QString::number(id)},
                                        {u"uuid"_s, uuidOf(contact)},
                                        {u"nickname"_s, nickname},
                                        {u"username"_s, contact},
                                        {u"is_online"_s, online}});
}

router::Router& SheetWorld::router() {
    return container().read(app::appRouterProvider);
}

// Answers already under way are settled before the clock moves, so they count as arrived at the
// old time. The last step delivers what the fired timers have posted.
void SheetWorld::advance(std::chrono::milliseconds by) {
    auth.env.settleIo();
    auth.env.clock.advance(by);
    QCoreApplication::processEvents();
}
