#pragma once

#include "app/features/vip/models/vip_profile_summary.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class QDebug;
class QJsonValue;

namespace zuvaro::app {

// One row of the people search (by keyword or nearby): a person, a group or a channel.
struct SearchResult {
    QString id;
    QString name;
    std::optional<QString> username;
    std::optional<QString> avatar;  // an absolute media address, when given
    std::optional<QString> bio;
    std::optional<double> distanceKm;
    QString type = QStringLiteral("user");  // "user", "group" or "channel"
    qint64 memberCount = 0;
    bool isMember = false;
    bool isContact = false;
    std::optional<QString> nicknameColor;
    std::optional<QString> emojiAvatar;
    VipProfileSummary vip;

    bool isUser() const { return type == u"user"; }
    bool isGroup() const { return type == u"group"; }
    bool isChannel() const { return type == u"channel"; }

    // A member of another kind than the row's (a numeric "id", a textual "member_count") gives
    // nothing, with the reason in `error`.
    static std::optional<SearchResult> fromJson(const QJsonObject& json, QString* error = nullptr);
    // The items of an answer's "list" in the server's order (none when "list" is absent or
    // null); nothing when the list or any item is malformed.
    static std::optional<QList<SearchResult>> listFromData(const QJsonValue& data, QString* error = nullptr);

    friend bool operator==(const SearchResult&, const SearchResult&) = default;
};

QDebug operator<<(QDebug debug, const SearchResult& result);

// The distance line of a result: empty without a distance, metres below one kilometre
// (1m..999m), else kilometres with one decimal ("1.0km", "12.3km").
QString formatSearchDistance(const std::optional<double>& distanceKm);

}  // namespace zuvaro::app
