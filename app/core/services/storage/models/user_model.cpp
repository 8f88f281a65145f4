#include "app/core/services/storage/models/user_model.h"

#include "app/core/services/storage/collection_schema.h"
#include "app/core/services/storage/isar_id.h"
#include "framework/clock.h"

#include <QDebug>

#include <array>

namespace zuvaro::storage {

namespace {

using detail::IndexDef;
using detail::PropertyDef;
using detail::PropertyKind;
using P = UserModel::Property;

PropertyDef property(const char* name, PropertyKind kind, bool required) {
    return {QLatin1StringView(name), kind, required};
}

const std::array<PropertyDef, P::PropertyCount> kProperties = {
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
const std::array<IndexDef, 3> kIndexes = {
    IndexDef{QLatin1StringView("id"), true, {P::AccountId, P::Id}},
    IndexDef{QLatin1StringView("username"), false, {P::Username}},
    IndexDef{QLatin1StringView("phone"), false, {P::Phone}},
};

}  // namespace

UserModel::UserModel() {
    const Timestamp now = Clock::current().now();
    createdAt = now;
    updatedAt = now;
}

qint64 UserModel::isarId() const {
    return storage::isarId(accountKeyText(accountId, id));
}

QDebug operator<<(QDebug debug, const UserModel& u) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "UserModel(" << u.accountId << ':' << u.id << ", username " << u.username
                    << ", online " << u.isOnline << ", contact " << u.isContact << ", blocked " << u.isBlocked
                    << ", created " << u.createdAt << ", updated " << u.updatedAt;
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

const CollectionDef& ModelTraits<UserModel>::collection() {
    static const CollectionDef def{QLatin1StringView("UserModel"), kProperties, kIndexes};
    return def;
}

QVariantList ModelTraits<UserModel>::toRow(const UserModel& u) {
    QVariantList row(P::PropertyCount);
    row[P::Avatar] = textColumn(u.avatar);
    row[P::Bio] = textColumn(u.bio);
    row[P::CreatedAt] = dateTimeColumn(u.createdAt);
    row[P::EmojiAvatar] = textColumn(u.emojiAvatar);
    row[P::Id] = textColumn(u.id);
    row[P::IsBlocked] = boolColumn(u.isBlocked);
    row[P::IsContact] = boolColumn(u.isContact);
    row[P::IsOnline] = boolColumn(u.isOnline);
    row[P::LastSeen] = dateTimeColumn(u.lastSeen);
    row[P::Nickname] = textColumn(u.nickname);
    row[P::NicknameColor] = textColumn(u.nicknameColor);
    row[P::Phone] = textColumn(u.phone);
    row[P::UpdatedAt] = dateTimeColumn(u.updatedAt);
    row[P::Username] = textColumn(u.username);
    row[P::AccountId] = textColumn(u.accountId);
    return row;
}

UserModel ModelTraits<UserModel>::fromRow(const QVariantList& row) {
    UserModel u;
    u.avatar = optionalTextOf(row[P::Avatar]);
    u.bio = optionalTextOf(row[P::Bio]);
    u.createdAt = dateTimeOf(row[P::CreatedAt]);
    u.emojiAvatar = optionalTextOf(row[P::EmojiAvatar]);
    u.id = textOf(row[P::Id]);
    u.isBlocked = boolOf(row[P::IsBlocked]);
    u.isContact = boolOf(row[P::IsContact]);
    u.isOnline = boolOf(row[P::IsOnline]);
    u.lastSeen = optionalDateTimeOf(row[P::LastSeen]);
    u.nickname = optionalTextOf(row[P::Nickname]);
    u.nicknameColor = optionalTextOf(row[P::NicknameColor]);
    u.phone = optionalTextOf(row[P::Phone]);
    u.updatedAt = dateTimeOf(row[P::UpdatedAt]);
    u.username = textOf(row[P::Username]);
    u.accountId = textOf(row[P::AccountId]);
    return u;
}

}  // namespace detail

}  // namespace zuvaro::storage
