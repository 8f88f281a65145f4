/*
 * Runs the signed-in client against the service double, with a real database file behind it.
 * start() opens the file and holds the database until a container exists; the first signIn(), or
 * restart(), boots that container and hands the database over to isarServiceProvider. Later
 * sign-ins reuse the same container. Waits run the event loop for real time, while the REST
 * throttle is passed by moving the virtual clock.
 */
#include "tests/support/contact_world.h"

#include "app/core/services/realtime/websocket_service.h"
#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_service.h"
#include "app/core/services/storage/isar_service_provider.h"
#include "app/core/services/storage/models/user_model.h"
#include "framework/state/provider_container.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

PublishedLists::PublishedLists(ContactListNotifier& notifier) {
    // The notifier is the connection's context, so recording lasts as long as the notifier does
    // and this object has to outlive its last change.
    QObject::connect(&notifier, &NotifierBase::stateChanged, &notifier,
                     [this, &notifier] { lists.append(notifier.contacts()); });
}

ContactWorld::ContactWorld() = default;

ContactWorld::~ContactWorld() {
    world.shutdown();
}

bool ContactWorld::start() {
    return world.start() && openDatabase();
}

bool ContactWorld::openDatabase() {
    auto opened = storage::IsarDatabase::open(world.env.dir.filePath(u"default.isar"_s));
    if (!opened) {
        qWarning() << opened.error();
        return false;
    }
    // The container takes it when it is built, at the first sign-in.
    m_database = std::move(opened).value();
    return true;
}

qint64 ContactWorld::signIn(const QString& username) {
    const qint64 id = world.addAccount(username, u"secret1"_s);
    if (!m_booted) {
        world.boot();
        m_booted = true;
        // Handed over before the wait below, so whatever runs while the sign-in is being restored
        // finds the database in place.
        container().read(app::isarServiceProvider).setIsar(std::move(m_database));
        if (!world.waitRestored()) {
            return 0;
        }
    }
    passThrottle();
    const auto reply = await(world.auth().login(username, u"secret1"_s, u"device-1"_s, u"host-1"_s));
    passThrottle();
    // A successful reply is not enough: the auth state must have followed too, otherwise the
    // result is 0.
    return reply.isSuccess() && world.auth().state().status == AuthStatus::authenticated ? id : 0;
}

void ContactWorld::signOut() {
    await(world.auth().logout());
    passThrottle();
}

bool ContactWorld::restart() {
    world.shutdown();
    // The shutdown above comes first, because the old container holds the database on this same
    // file.
    if (!openDatabase()) {
        return false;
    }
    world.boot();
    container().read(app::isarServiceProvider).setIsar(std::move(m_database));
    return world.waitRestored() && world.auth().state().status == AuthStatus::authenticated;
}

ContactListNotifier& ContactWorld::contacts() {
    return container().read(contactListProvider);
}

storage::IsarDatabase& ContactWorld::database() {
    // Until the hand-over the database is still held here; afterwards m_database is null and the
    // container's service has it.
    return m_database ? *m_database : *container().read(app::isarServiceProvider).isarOrNull();
}

QList<storage::UserModel> ContactWorld::cachedContacts() {
    auto records = database().userModels().filter().isContactEqualTo(true).findAll();
    // A failed query reads as an empty list.
    return records ? records.value() : QList<storage::UserModel>();
}

bool ContactWorld::waitConnected(qint64 userId) {
    contacts();  // builds the realtime service, which connects the signed-in user
    // The double's side is awaited first, then the client's own state, each for up to 5 seconds.
    return QTest::qWaitFor([&] { return !service().realtime().connectionIdsOf(userId).isEmpty(); }, 5000) &&
           QTest::qWaitFor(
               [&] {
                   return container().read(webSocketServiceProvider).state() == WSConnectionState::connected;
               },
               5000);
}

bool ContactWorld::deliver(qint64 userId, const QJsonObject& frame) {
    WebSocketService& ws = container().read(webSocketServiceProvider);
    int seen = 0;
    const QString type = frame.value(u"type").toString();
    // The probe counts frames of this type as the dispatcher hands them out. It is registered
    // before the push so that a quick delivery is not missed.
    HandlerRegistration probe = ws.registerHandler(type, [&seen](const QJsonObject&) { ++seen; });
    const bool sent = service().realtime().pushFrameToUser(userId, frame) > 0;
    const bool arrived = sent && QTest::qWaitFor([&seen] { return seen > 0; }, 5000);
    probe.reset();
    return arrived;
}

QList<testing::RecordedRequest> ContactWorld::listRequests() const {
    return world.env.service.requestsTo(u"/api/v1/contact/list"_s, "GET");
}

void ContactWorld::passThrottle() {
    world.env.clock.advance(1s);
}
