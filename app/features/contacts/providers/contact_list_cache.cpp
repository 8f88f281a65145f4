/*
 * Turns contacts into stored user records and back, and keeps the set of records flagged as
 * contacts in step with the list. The flag separates them from other user records in the same
 * collection, and the account id tells whose they are. Writing replaces the flagged set, reading
 * filters by flag and account, and removal works by record key. Failures come back as a
 * StorageResult, so the caller decides what to do about them.
 */
#include "app/features/contacts/providers/contact_list_cache.h"

#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/models/user_model.h"
#include "framework/clock.h"

#include <QSet>

namespace zuvaro::app {

using storage::StorageResult;
using storage::UserModel;

// The shown name goes into nickname. Remark, uuid and membership are not stored, which is why
// contactFromRecord() fills in substitutes. A missing username is stored as an empty string and
// comes back as one, not as an absent value.
UserModel contactRecord(const ContactItem& contact, const QString& account, Timestamp now) {
    UserModel record;
    record.accountId = account;
    record.id = contact.id;
    record.username = contact.username.value_or(QString());
    record.nickname = contact.name;
    record.avatar = contact.avatar;
    record.phone = contact.phone;
    record.bio = contact.bio;
    record.nicknameColor = contact.nicknameColor;
    record.emojiAvatar = contact.emojiAvatar;
    record.isOnline = contact.isOnline;
    record.lastSeen = contact.lastSeen;
    record.isContact = true;
    record.isBlocked = false;
    record.createdAt = now;
    record.updatedAt = now;
    return record;
}

ContactItem contactFromRecord(const UserModel& record) {
    ContactItem contact;
    contact.id = record.id;
    contact.uuid = record.id;
    // A record without a nickname shows its username. An empty nickname still counts as present
    // and is kept.
    contact.name = record.nickname.value_or(record.username);
    contact.username = record.username;
    contact.avatar = record.avatar;
    contact.phone = record.phone;
    contact.bio = record.bio;
    contact.isOnline = record.isOnline;
    contact.lastSeen = record.lastSeen;
    contact.emojiAvatar = record.emojiAvatar;
    contact.nicknameColor = record.nicknameColor;
    contact.vip = VipProfileSummary::freeSummary();
    return contact;
}

StorageResult<void> writeContactCache(storage::IsarDatabase& database, const QString& account,
                                      const QList<ContactItem>& contacts) {
    // Read once before the loop, so that all records of one pass carry the same time.
    const Timestamp now = Clock::current().now();
    QList<UserModel> records;
    records.reserve(contacts.size());
    for (const ContactItem& contact : contacts) {
        records.append(contactRecord(contact, account, now));
    }
    return database.writeTxn([&database, &records]() -> StorageResult<void> {
        // The filter names no account, so contacts left by another account go too. Records without
        // the flag are not touched by this delete.
        const StorageResult<qint64> deleted =
            database.userModels().filter().isContactEqualTo(true).deleteAll();
        // Returns before the put, so new records are not added on top of old ones that could not
        // be deleted.
        if (!deleted) {
            return StorageResult<void>::failure(deleted.error());
        }
        return database.userModels().putAll(records);
    });
}

StorageResult<QList<ContactItem>> readContactCache(storage::IsarDatabase& database, const QString& account) {
    StorageResult<QList<UserModel>> records =
        database.userModels().filter().accountIdEqualTo(account).isContactEqualTo(true).findAll();
    if (!records) {
        return StorageResult<QList<ContactItem>>::failure(records.error());
    }
    QList<ContactItem> contacts;
    contacts.reserve(records.value().size());
    for (const UserModel& record : records.value()) {
        contacts.append(contactFromRecord(record));
    }
    return StorageResult<QList<ContactItem>>::success(std::move(contacts));
}

StorageResult<void> removeCachedContacts(storage::IsarDatabase& database, const QString& account,
                                         const QStringList& userIds) {
    QList<qint64> keys;
    // The set drops repeated ids: {"7", "7"} yields one key. removeContact() can pass the same id
    // twice.
    for (const QString& id : QSet<QString>(userIds.cbegin(), userIds.cend())) {
        // The key is taken from a record with only account and id filled in, so nothing has to be
        // read from the database first.
        UserModel record;
        record.accountId = account;
        record.id = id;
        keys.append(record.isarId());
    }
    return database.writeTxn([&database, &keys]() -> StorageResult<void> {
        const StorageResult<qint64> deleted = database.userModels().deleteAll(keys);
        return deleted ? StorageResult<void>::success() : StorageResult<void>::failure(deleted.error());
    });
}

StorageResult<void> clearContactFlags(storage::IsarDatabase& database) {
    return database.writeTxn([&database]() -> StorageResult<void> {
        StorageResult<QList<UserModel>> contacts =
            database.userModels().filter().isContactEqualTo(true).findAll();
        if (!contacts) {
            return StorageResult<void>::failure(contacts.error());
        }
        QList<UserModel> records = std::move(contacts).value();
        // With no flagged records there is nothing to write, and the transaction ends as a
        // success.
        if (records.isEmpty()) {
            return StorageResult<void>::success();
        }
        const Timestamp now = Clock::current().now();
        // Only the flag and the update time change; the other fields go back as they were read.
        for (UserModel& record : records) {
            record.isContact = false;
            record.updatedAt = now;
        }
        return database.userModels().putAll(records);
    });
}

}  // namespace zuvaro::app
