#pragma once

#include "framework/timestamp.h"

#include <QJsonObject>
#include <QString>

#include <optional>

class QDebug;

namespace zuvaro::app {

// The signed-in user, also the "user" object of the sign-in answers. `uuid` is the user id
// the client stores, sends and compares everywhere; `id` is the server's own number.
// No equality of its own: compare toJson() where two users must be told apart.
struct User {
    QString id;
    QString uuid;
    QString username;
    QString nickname;
    std::optional<QString> phone;
    std::optional<QString> avatar;  // absolute media address
    std::optional<QString> bio;
    std::optional<QString> gender;
    qint64 status = 1;
    std::optional<Timestamp> lastSeen;
    Timestamp createdAt;
    std::optional<QString> emojiAvatar;
    std::optional<QString> nicknameColor;
    std::optional<QString> profileBackgroundUrl;
    std::optional<QString> profileBackground;
    std::optional<QString> profileCardBackground;

    // Strict: a value of the wrong kind (a number where text is expected, text that is no
    // time) gives nothing, with the reason in `error`. Never throws.
    static std::optional<User> fromJson(const QJsonObject& json, QString* error = nullptr);
    // All sixteen keys in their fixed order; absent optionals as null, times as local ISO-8601.
    QJsonObject toJson() const;
    // toJson() as compact text with the keys in their fixed order.
    QByteArray toJsonText() const;

    // A user known only by its stored id, until the server answers.
    static User placeholder(const QString& uuid);
};

QDebug operator<<(QDebug debug, const User& user);

}  // namespace zuvaro::app
