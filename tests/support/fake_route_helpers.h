#pragma once
// Small readers and formats that several route families of the double share, kept once here so
// the families can be built into one unit side by side.
#include "tests/support/fake_store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace zuvaro::testing {

// `count` rows {"id": n, "title": "chat n"}: from 2,000 rows on, an answer the client decodes on
// a worker rather than on the UI thread.
inline QJsonArray numberedChatRows(int count) {
    QJsonArray rows;
    for (int n = 0; n < count; ++n) {
        rows.append(QJsonObject{{QStringLiteral("id"), n},
                                {QStringLiteral("title"), QStringLiteral("chat %1").arg(n)}});
    }
    return rows;
}

// An id sent as a number or as its decimal text (ASCII blanks around the text are allowed).
inline std::optional<qint64> idOf(const QJsonValue& value) {
    if (value.isDouble()) {
        return value.toInteger();
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 id = value.toString().toLongLong(&ok);
        if (ok) {
            return id;
        }
    }
    return std::nullopt;
}

// As idOf, with any Unicode blank around the text allowed too.
inline std::optional<qint64> trimmedIdOf(const QJsonValue& value) {
    return value.isString() ? idOf(value.toString().trimmed()) : idOf(value);
}

// A chat named by its numeric id (as idOf reads it) or by its text "uuid".
inline std::optional<qint64> chatIdOf(const FakeStore& store, const QJsonValue& value) {
    if (const std::optional<qint64> id = idOf(value)) {
        return id;
    }
    const QString uuid = value.isString() ? value.toString().trimmed() : QString();
    if (uuid.isEmpty()) {
        return std::nullopt;
    }
    for (const QJsonObject& chat : store.chats()) {
        if (chat.value(u"uuid").toString() == uuid) {
            return chat.value(u"id").toInteger();
        }
    }
    return std::nullopt;
}

inline QString isoUtc(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODateWithMs);
}

inline QString nowText() {
    return isoUtc(QDateTime::currentDateTimeUtc());
}

// The nickname, or the username when there is none.
inline QString displayNameOf(const FakeStore& store, qint64 userId) {
    const QJsonObject user = store.user(userId);
    const QString nickname = user.value(u"nickname").toString();
    return nickname.isEmpty() ? user.value(u"username").toString() : nickname;
}

// The other member of a private chat, as the chat's stored member record.
inline std::optional<QJsonObject> counterpartOf(const QJsonObject& chat, qint64 viewer) {
    if (chat.value(u"type").toInteger() != 1) {
        return std::nullopt;
    }
    for (const QJsonValue& member : chat.value(u"members").toArray()) {
        const QJsonObject object = member.toObject();
        if (idOf(object.value(u"user_id")) != viewer) {
            return object;
        }
    }
    return std::nullopt;
}

}  // namespace zuvaro::testing
