#pragma once

#include "app/features/vip/models/vip_profile_summary.h"
#include "framework/timestamp.h"

#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

class QDebug;

namespace zuvaro::app {

// What ContactItem::copyWith changes: a member left empty keeps the current value, so a copy
// never clears a field.
struct ContactChange {
    std::optional<QString> name = std::nullopt;
    std::optional<QString> remark = std::nullopt;
    std::optional<QString> username = std::nullopt;
    std::optional<QString> avatar = std::nullopt;
    std::optional<QString> bio = std::nullopt;
    std::optional<bool> isOnline = std::nullopt;
    std::optional<Timestamp> lastSeen = std::nullopt;
    std::optional<QString> emojiAvatar = std::nullopt;
    std::optional<QString> nicknameColor = std::nullopt;
    std::optional<VipProfileSummary> vip = std::nullopt;
};

// One contact of the signed-in user; replaced, never changed in place. It has no equality of
// its own: the list compares the fields it shows (ContactListNotifier) where it must.
struct ContactItem {
    QString id;
    std::optional<QString> uuid;
    // The shown name; after a local remark edit it holds the remark.
    QString name;
    std::optional<QString> remark;
    std::optional<QString> username;
    std::optional<QString> avatar;  // a full media address once read from the server
    std::optional<QString> phone;
    std::optional<QString> bio;
    bool isOnline = false;
    std::optional<Timestamp> lastSeen;
    std::optional<QString> emojiAvatar;
    std::optional<QString> nicknameColor;
    VipProfileSummary vip;

    // A contact object of the service. Keys read as text or as a boolean must hold that kind,
    // or be absent or null; anything else gives nothing with the reason in `error`.
    static std::optional<ContactItem> fromJson(const QJsonObject& json, QString* error = nullptr);

    // Name, remark, user name, phone and bio, each trimmed and lower-cased, the empty ones
    // left out, joined by single spaces.
    QString searchText() const;
    // A trimmed, lower-cased query found anywhere in searchText(); an empty one matches all.
    bool matchesQuery(const QString& query) const;

    ContactItem copyWith(const ContactChange& change) const;

    // searchText() as last made, with the fields it was made from: a filter asks every contact
    // on each query, and the text is made again only when one of those fields changed (the fields
    // are open to change, and copies share the last one made). Not for one item read on two
    // threads at once.
    struct SearchTextCache {
        QString name;
        std::optional<QString> remark;
        std::optional<QString> username;
        std::optional<QString> phone;
        std::optional<QString> bio;
        QString text;
    };
    mutable std::shared_ptr<const SearchTextCache> searchTextCache;

    // Whether `contactId` names this contact by its uuid or its id.
    bool isNamedBy(const QString& contactId) const { return (uuid && *uuid == contactId) || id == contactId; }
};

QDebug operator<<(QDebug debug, const ContactItem& contact);

}  // namespace zuvaro::app
