#pragma once

#include "framework/timestamp.h"

#include <QString>
#include <QtGlobal>

#include <optional>

class QDebug;

namespace zuvaro::storage {

// One user known to one signed-in account (the contact list writes its contacts here).
// Rows are scoped to the account, so the next account on the machine never sees them.
struct UserModel {
    // Property numbers, in schema order; accountId comes after the original ones.
    enum Property : int {
        Avatar,
        Bio,
        CreatedAt,
        EmojiAvatar,
        Id,
        IsBlocked,
        IsContact,
        IsOnline,
        LastSeen,
        Nickname,
        NicknameColor,
        Phone,
        UpdatedAt,
        Username,
        AccountId,
        PropertyCount,
    };

    // createdAt and updatedAt are now on the clock in force.
    UserModel();

    QString accountId;
    QString id;
    QString username;
    // Readers fall back to username when it is absent.
    std::optional<QString> nickname;
    std::optional<QString> phone;
    std::optional<QString> avatar;
    std::optional<QString> bio;
    std::optional<QString> nicknameColor;
    std::optional<QString> emojiAvatar;
    bool isOnline = false;
    std::optional<Timestamp> lastSeen;
    bool isContact = false;
    bool isBlocked = false;
    Timestamp createdAt;
    Timestamp updatedAt;

    // Over accountId ":" id.
    qint64 isarId() const;

    friend bool operator==(const UserModel&, const UserModel&) = default;
};

QDebug operator<<(QDebug debug, const UserModel& user);

}  // namespace zuvaro::storage
