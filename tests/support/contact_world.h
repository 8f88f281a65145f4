#pragma once

#include "app/features/contacts/providers/contact_list_provider.h"
#include "tests/support/auth_fixture.h"
#include "tests/support/fake_contact_routes.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

namespace zuvaro::storage {
class IsarDatabase;
struct UserModel;
}  // namespace zuvaro::storage

// Every list a notifier publishes, in order.
class PublishedLists {
public:
    explicit PublishedLists(zuvaro::app::ContactListNotifier& notifier);
    QList<QList<zuvaro::app::ContactItem>> lists;
};

// The sign-in session over the service double with a real SQLite file as the local database,
// on the virtual clock. A restart keeps the preferences, the secure store and the database file.
class ContactWorld {
public:
    ContactWorld();
    ~ContactWorld();

    bool start();
    // Signs in a new account of the double (booting the first time); its user id, 0 on failure.
    qint64 signIn(const QString& username);
    void signOut();
    // A new container on the same files, and the database closed and opened again.
    bool restart();

    zuvaro::ProviderContainer& container() { return world.container(); }
    zuvaro::app::ContactListNotifier& contacts();
    zuvaro::testing::FakeService& service() { return world.service(); }
    zuvaro::storage::IsarDatabase& database();
    // Every record flagged as a contact, of any account.
    QList<zuvaro::storage::UserModel> cachedContacts();

    // Waits until the signed-in user's realtime connection is open.
    bool waitConnected(qint64 userId);
    // Sends a frame to `userId` and waits until the client's dispatcher has handed it out.
    bool deliver(qint64 userId, const QJsonObject& frame);
    // GETs of the contact list since the last clearRequests().
    QList<zuvaro::testing::RecordedRequest> listRequests() const;
    // Past the REST client's 300 ms throttle of a repeated GET.
    void passThrottle();

    template <typename T>
    T await(QCoro::Task<T>&& task) {
        return QCoro::waitFor(std::move(task));
    }

    AuthWorld world;

private:
    bool openDatabase();

    bool m_booted = false;
    std::unique_ptr<zuvaro::storage::IsarDatabase> m_database;
};
