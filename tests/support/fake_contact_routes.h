#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace zuvaro::testing {

class FakeService;

// The contact family's own state beside the store (FakeService::familyState<ContactState>()):
// each account's contact list, as the service sends it, and the ways the list can misbehave.
struct ContactState {
    // Contact objects per signed-in user id, in list order. Duplicates are kept as seeded, so a
    // page may repeat a contact of an earlier one.
    QHash<qint64, QList<QJsonObject>> lists;
    // Every paged request answers the whole list, whatever its page (a server ignoring paging).
    bool ignorePaging = false;
    // That page of a paged request answers code 500 "服务器繁忙".
    std::optional<int> failingPage;
    // Whether paged answers carry "total".
    bool sendTotal = true;
    // The "total" they carry in place of the list's size.
    std::optional<double> totalOverride;
};

ContactState& fakeContacts(FakeService& service);
// Appends `contact` to the list of `ownerId`.
void addFakeContact(FakeService& service, qint64 ownerId, const QJsonObject& contact);
// A contact object with "id", "uuid", "nickname" and "username" built from `index`.
QJsonObject sampleContact(int index);

// Frames with their fields at the top level, sent to the open connections of `toUserId`.
int pushUserStatus(FakeService& service, qint64 toUserId, const QString& userId, std::optional<bool> online);
int pushUserProfile(FakeService& service, qint64 toUserId, const QString& userId, const QJsonObject& fields);

}  // namespace zuvaro::testing
