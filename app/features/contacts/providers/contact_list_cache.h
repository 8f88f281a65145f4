#pragma once

#include "app/core/services/storage/storage_result.h"
#include "app/features/contacts/models/contact_item.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace zuvaro::storage {
class IsarDatabase;
struct UserModel;
}  // namespace zuvaro::storage

namespace zuvaro::app {

// The contact list's share of the local user collection: one record per contact of the
// account, flagged as a contact. Each write is one transaction.

// The record of one contact; createdAt and updatedAt are `now`, one time for a whole pass.
storage::UserModel contactRecord(const ContactItem& contact, const QString& account, Timestamp now);
// A cached record as a contact: uuid = id, no remark, the free membership mark.
ContactItem contactFromRecord(const storage::UserModel& record);

// Drops every contact record (of any account) and stores `contacts` as the account's.
storage::StorageResult<void> writeContactCache(storage::IsarDatabase& database, const QString& account,
                                               const QList<ContactItem>& contacts);
// The account's contact records in the database's order.
storage::StorageResult<QList<ContactItem>> readContactCache(storage::IsarDatabase& database,
                                                            const QString& account);
// Deletes the account's records of these user ids.
storage::StorageResult<void> removeCachedContacts(storage::IsarDatabase& database, const QString& account,
                                                  const QStringList& userIds);
// Takes the contact flag off every record; the user records themselves stay.
storage::StorageResult<void> clearContactFlags(storage::IsarDatabase& database);

}  // namespace zuvaro::app
