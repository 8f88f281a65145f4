/*
 * Reads the rows of a people search from JSON and writes a row's distance as text. listFromData
 * checks the shape of the answer and passes each item to fromJson, where one JsonReader is asked
 * for failures after the fields are read. The first bad row ends the whole list, and its reason
 * travels up with the row's index in front. formatSearchDistance stands apart and works on the
 * distance alone.
 */
#include "app/features/contacts/models/search_result.h"

#include "app/core/services/api/api_config.h"
#include "framework/json.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

std::optional<SearchResult> SearchResult::fromJson(const QJsonObject& json, QString* error) {
    json::JsonReader reader(json);
    SearchResult result;
    result.id = reader.string(u"id");
    std::optional<QString> name = reader.optionalString(u"name");
    if (!name) {
        name = reader.optionalString(u"nickname");
    }
    result.name = name.value_or(QString());
    result.username = reader.optionalString(u"username");
    result.avatar = reader.optionalString(u"avatar");
    // An empty avatar text is kept as it is; only a non-empty one becomes a media address.
    if (result.avatar && !result.avatar->isEmpty()) {
        result.avatar = api::ApiConfig::getMediaUrl(result.avatar);
    }
    result.bio = reader.optionalString(u"bio");
    result.distanceKm = reader.optionalReal(u"distance_km");
    result.type = reader.string(u"type", u"user"_s);
    result.memberCount = reader.integer(u"member_count");
    result.isMember = reader.boolean(u"is_member");
    result.isContact = reader.boolean(u"is_contact");
    result.nicknameColor = reader.optionalString(u"nickname_color");
    result.emojiAvatar = reader.optionalString(u"emoji_avatar");
    // The membership mark never fails a row: anything but an object is the free summary.
    result.vip = VipProfileSummary::fromJson(json.value(u"vip"));
    if (!reader.ok()) {
        if (error) {
            *error = reader.error();
        }
        return std::nullopt;
    }
    return result;
}

std::optional<QList<SearchResult>> SearchResult::listFromData(const QJsonValue& data, QString* error) {
    if (!data.isObject()) {
        if (error) {
            *error = u"data: expected object"_s;
        }
        return std::nullopt;
    }
    const QJsonValue list = data.toObject().value(u"list");
    // No list counts as a good answer with no rows, so a caller can tell it from a failure, which
    // returns nullopt.
    if (list.isUndefined() || list.isNull()) {
        return QList<SearchResult>();
    }
    if (!list.isArray()) {
        if (error) {
            *error = u"list: expected array"_s;
        }
        return std::nullopt;
    }
    QList<SearchResult> results;
    const QJsonArray items = list.toArray();
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!items.at(i).isObject()) {
            if (error) {
                *error = u"list[%1]: expected object"_s.arg(i);
            }
            return std::nullopt;
        }
        // The row's reason is kept apart first so that its place can go in front: a failure in the
        // third item reads "list[2]: " and then the reason.
        QString itemError;
        std::optional<SearchResult> result = fromJson(items.at(i).toObject(), &itemError);
        if (!result) {
            if (error) {
                *error = u"list[%1]: "_s.arg(i) + itemError;
            }
            return std::nullopt;
        }
        results.append(std::move(*result));
    }
    return results;
}

QDebug operator<<(QDebug debug, const SearchResult& result) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "SearchResult(" << result.type << ", " << result.id << ", " << result.name;
    if (result.distanceKm) {
        debug << ", " << *result.distanceKm << " km";
    }
    debug << ", members " << result.memberCount << ", member " << result.isMember << ", contact "
          << result.isContact << ')';
    return debug;
}

QString formatSearchDistance(const std::optional<double>& distanceKm) {
    if (!distanceKm) {
        return {};
    }
    const double d = *distanceKm;
    // NaN is sent this way because the metres branch ends in a cast to an integer, which is
    // undefined for NaN.
    if (std::isnan(d) || d >= 1) {
        return QString::number(d, 'f', 1) + u"km"_s;
    }
    // std::round takes halves away from zero.
    const double metres = std::clamp(std::round(d * 1000.0), 1.0, 999.0);
    // The clamp keeps both ends inside the metre range: 0.9996 rounds to 1000 and is shown as
    // "999m", 0.0002 rounds to 0 and is shown as "1m", and 0.35 gives "350m".
    return QString::number(qint64(metres)) + u"m"_s;
}

}  // namespace zuvaro::app
