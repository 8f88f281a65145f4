/*
 * Converts a user, as one account knows them, between the C++ record, the positional row that
 * storage works with, and debug text. UserModel::Property numbers the slots, and the property
 * table, toRow and fromRow must agree on them and with the UserModel table in the migrations.
 * Account and id together identify a record, both in isarId and in the unique index.
 */
#include "app/core/services/storage/models/user_model.h"

#include "app/core/services/storage/collection_schema.h"
#include "app/core/services/storage/isar_id.h"
#include "framework/clock.h"

#include <QDebug>

#include <array>

namespace zuvaro::storage {

namespace {

using detail::IndexDef;
using detail::property;
using detail::PropertyDef;
using detail::PropertyKind;
using UserProperty = UserModel::Property;

// Entry n describes property n, and nothing checks the names against the enum. accountId comes
// last, at 14, outside the alphabetical order of the rest, and it is the last column in the SQL
// too. Moving it to the front would shift avatar from 0 to 1 and each later slot with it.
const std::array<PropertyDef, UserProperty::PropertyCount> kUserProperties = {
    property("avatar", PropertyKind::Text, false),
    property("bio", PropertyKind::Text, false),
    property("createdAt", PropertyKind::DateTime, true),
    property("emojiAvatar", PropertyKind::Text, false),
    property("id", PropertyKind::Text, true),
    property("isBlocked", PropertyKind::Bool, true),
    property("isContact", PropertyKind::Bool, true),
    property("isOnline", PropertyKind::Bool, true),
    property("lastSeen", PropertyKind::DateTime, false),
    property("nickname", PropertyKind::Text, false),
    property("nicknameColor", PropertyKind::Text, false),
    property("phone", PropertyKind::Text, false),
    property("updatedAt", PropertyKind::DateTime, true),
    property("username", PropertyKind::Text, true),
    property("accountId", PropertyKind::Text, true),
};

// The unique "id" index covers the account too: the same user may be cached once per account.
const std::array<IndexDef, 3> kUserIndexes = {
    IndexDef{QLatin1StringView("id"), true, {UserProperty::AccountId, UserProperty::Id}},
    IndexDef{QLatin1StringView("username"), false, {UserProperty::Username}},
    IndexDef{QLatin1StringView("phone"), false, {UserProperty::Phone}},
};

}  // namespace

// One clock reading serves both fields, so createdAt equals updatedAt until one of them is
// changed.
UserModel::UserModel() {
    const Timestamp now = Clock::current().now();
    createdAt = now;
    updatedAt = now;
}

// Takes in the account as well as the id, so fill in both before asking for the key.
qint64 UserModel::isarId() const {
    return storage::isarId(accountKeyText(accountId, id));
}

QDebug operator<<(QDebug debug, const UserModel& u) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "UserModel(" << u.accountId << ':' << u.id << ", username " << u.username
                    << ", online " << u.isOnline << ", contact " << u.isContact << ", blocked " << u.isBlocked
                    << ", created " << u.createdAt << ", updated " << u.updatedAt;
    // Skips an absent value but prints a present one even when its text is empty. The generic
    // parameter lets lastSeen, a time, go through the same path as the texts.
    const auto optional = [&](const char* name, const auto& value) {
        if (value) {
            debug << ", " << name << ' ' << *value;
        }
    };
    optional("nickname", u.nickname);
    optional("phone", u.phone);
    optional("avatar", u.avatar);
    optional("bio", u.bio);
    optional("nicknameColor", u.nicknameColor);
    optional("emojiAvatar", u.emojiAvatar);
    optional("lastSeen", u.lastSeen);
    debug << ')';
    return debug;
}

namespace detail {

// The SQL puts this name before each index name, so the "id" entry corresponds to UserModel_id.
const CollectionDef& ModelTraits<UserModel>::collection() {
    static const CollectionDef def{QLatin1StringView("UserModel"), kUserProperties, kUserIndexes};
    return def;
}

// The list gets its 15 slots first, so assigning by number works in any order; a forgotten
// property would go out as an invalid QVariant.
QVariantList ModelTraits<UserModel>::toRow(const UserModel& u) {
    QVariantList row(UserProperty::PropertyCount);
    row[UserProperty::Avatar] = textColumn(u.avatar);
    row[UserProperty::Bio] = textColumn(u.bio);
    row[UserProperty::CreatedAt] = dateTimeColumn(u.createdAt);
    row[UserProperty::EmojiAvatar] = textColumn(u.emojiAvatar);
    row[UserProperty::Id] = textColumn(u.id);
    row[UserProperty::IsBlocked] = boolColumn(u.isBlocked);
    row[UserProperty::IsContact] = boolColumn(u.isContact);
    row[UserProperty::IsOnline] = boolColumn(u.isOnline);
    row[UserProperty::LastSeen] = dateTimeColumn(u.lastSeen);
    row[UserProperty::Nickname] = textColumn(u.nickname);
    row[UserProperty::NicknameColor] = textColumn(u.nicknameColor);
    row[UserProperty::Phone] = textColumn(u.phone);
    row[UserProperty::UpdatedAt] = dateTimeColumn(u.updatedAt);
    row[UserProperty::Username] = textColumn(u.username);
    row[UserProperty::AccountId] = textColumn(u.accountId);
    return row;
}

// Needs all 15 values, including accountId at index 14. Each property is assigned, which replaces
// the constructor's current times and false flags.
UserModel ModelTraits<UserModel>::fromRow(const QVariantList& row) {
    UserModel u;
    u.avatar = optionalTextOf(row[UserProperty::Avatar]);
    u.bio = optionalTextOf(row[UserProperty::Bio]);
    u.createdAt = dateTimeOf(row[UserProperty::CreatedAt]);
    u.emojiAvatar = optionalTextOf(row[UserProperty::EmojiAvatar]);
    u.id = textOf(row[UserProperty::Id]);
    u.isBlocked = boolOf(row[UserProperty::IsBlocked]);
    u.isContact = boolOf(row[UserProperty::IsContact]);
    u.isOnline = boolOf(row[UserProperty::IsOnline]);
    u.lastSeen = optionalDateTimeOf(row[UserProperty::LastSeen]);
    // Not filled from username here, so a record that is read and written back does not turn the
    // username into a stored nickname.
    u.nickname = optionalTextOf(row[UserProperty::Nickname]);
    u.nicknameColor = optionalTextOf(row[UserProperty::NicknameColor]);
    u.phone = optionalTextOf(row[UserProperty::Phone]);
    u.updatedAt = dateTimeOf(row[UserProperty::UpdatedAt]);
    u.username = textOf(row[UserProperty::Username]);
    u.accountId = textOf(row[UserProperty::AccountId]);
    return u;
}

}  // namespace detail

}  // namespace zuvaro::storage
