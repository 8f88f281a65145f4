// The people search of the double, per signed-in user (requireAuth):
//   GET /api/v1/user/search-all?keyword&type  {"list"}: the store's users whose "nickname" or
//       "username" holds the keyword (in any case), the caller left out, then its groups
//       (type 2) and channels (type 3) whose "name" holds it. Each item has "id" (text),
//       "type" ("user", "group", "channel"), "name", "member_count", for the caller
//       "is_member" and "is_contact", and where stored "username", "avatar", "bio",
//       "nickname_color", "emoji_avatar" and "vip". An empty keyword gives an empty list.
//   PUT /api/v1/user/nearby-location {"latitude", "longitude", "nearby_visible"}: stores the
//       caller's position and visibility; 400 "参数错误" without two numbers.
//   GET /api/v1/user/nearby?latitude&longitude&radius_km[&gender][&has_avatar]  {"list"}: the
//       visible users (the caller left out) within radius_km of the point, nearest first, each
//       as above with "distance_km" (great-circle) and "gender"; "gender" keeps those of the
//       stored "gender", "has_avatar" "true"/"false" those with or without an avatar.
#include "tests/support/fake_people_search_routes.h"
#include "tests/support/fake_contact_routes.h"
#include "tests/support/fake_routes.h"
#include "tests/support/fake_service.h"

#include <QJsonArray>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace zuvaro::testing {

namespace {

// Brings ids stored as text or as numbers to one comparable form: 42 and "42" both give "42". Text
// is kept exactly as stored, spaces included, and any other kind, such as null or a missing key,
// gives an empty string.
QString untrimmedIdText(const QJsonValue& value) {
    if (value.isString()) {
        return value.toString();
    }
    if (value.isDouble()) {
        return QString::number(value.toInteger());
    }
    return {};
}

// A value that is not text does not match, so a missing or null name is skipped. An empty keyword
// would match any text, which is why searchAll answers that case before it gets here.
bool holds(const QJsonValue& value, const QString& keyword) {
    return value.isString() && value.toString().contains(keyword, Qt::CaseInsensitive);
}

bool isContactOf(FakeService& service, qint64 owner, const QJsonObject& user) {
    const QString id = untrimmedIdText(user.value(u"id"));
    const QString uuid = untrimmedIdText(user.value(u"uuid"));
    for (const QJsonObject& contact : fakeContacts(service).lists.value(owner)) {
        const QString contactId = untrimmedIdText(contact.value(u"id"));
        // The uuid is compared only when the user has one; otherwise two records without a uuid
        // would both read as empty and count as the same person.
        if (contactId == id || (!uuid.isEmpty() && untrimmedIdText(contact.value(u"uuid")) == uuid)) {
            return true;
        }
    }
    return false;
}

// Shared by searchAll and nearby, so a person looks the same in both answers. The name falls back
// to "username" when "nickname" is missing or not text; an empty nickname is text and stays empty.
QJsonObject userItem(FakeService& service, qint64 caller, const QJsonObject& user) {
    QJsonObject item{{u"id"_s, untrimmedIdText(user.value(u"id"))},
                     {u"type"_s, u"user"_s},
                     {u"name"_s, user.value(u"nickname").toString(user.value(u"username").toString())},
                     {u"member_count"_s, 0},
                     {u"is_member"_s, false},
                     {u"is_contact"_s, isContactOf(service, caller, user)}};
    for (const QString& key :
         {u"username"_s, u"avatar"_s, u"bio"_s, u"nickname_color"_s, u"emoji_avatar"_s, u"vip"_s}) {
        // Copies optional keys only where they are stored, so that the client meets absent keys
        // and not nulls.
        if (user.contains(key)) {
            item.insert(key, user.value(key));
        }
    }
    return item;
}

QJsonObject chatItem(const QJsonObject& chat, qint64 caller) {
    const QJsonArray members = chat.value(u"members").toArray();
    bool member = false;
    for (const QJsonValue& entry : members) {
        // Member ids may be numbers or text. toInteger() gives 0 for a string, so "42" is
        // recognised only by the second comparison, which works on the text form.
        if (entry.toObject().value(u"user_id").toInteger() == caller ||
            untrimmedIdText(entry.toObject().value(u"user_id")) == QString::number(caller)) {
            member = true;
        }
    }
    // The id is the uuid when there is one and the plain "id" otherwise. Type 2 becomes "group"
    // and anything else "channel", which holds because searchAll passes on just types 2 and 3. A
    // stored "member_count" wins over the size of "members", so a test can claim 5000 members
    // without listing them.
    QJsonObject item{
        {u"id"_s,
         untrimmedIdText(chat.value(u"uuid")).isEmpty() ? untrimmedIdText(chat.value(u"id")) : untrimmedIdText(chat.value(u"uuid"))},
        {u"type"_s, chat.value(u"type").toInteger() == 2 ? u"group"_s : u"channel"_s},
        {u"name"_s, chat.value(u"name").toString()},
        {u"member_count"_s,
         chat.contains(u"member_count") ? chat.value(u"member_count").toInteger() : qint64(members.size())},
        {u"is_member"_s, member},
        {u"is_contact"_s, false}};
    for (const QString& key : {u"avatar"_s, u"bio"_s, u"username"_s}) {
        if (chat.contains(key)) {
            item.insert(key, chat.value(key));
        }
    }
    return item;
}

FakeReply searchAll(FakeService& service, const FakeRequest& request) {
    const QString keyword = request.query.queryItemValue(u"keyword"_s, QUrl::FullyDecoded);
    QJsonArray list;
    // Answered early because each text contains the empty string, and the loops below would return
    // nearly the whole store.
    if (keyword.isEmpty()) {
        return FakeReply::ok(QJsonObject{{u"list"_s, list}});
    }
    const qint64 caller = *request.userId;
    for (const QJsonObject& user : service.store().users()) {
        if (user.value(u"id").toInteger() == caller) {
            continue;
        }
        if (holds(user.value(u"nickname"), keyword) || holds(user.value(u"username"), keyword)) {
            list.append(userItem(service, caller, user));
        }
    }
    // Chats follow the users, in the store's order. Chats of other types are left out even when
    // their name matches.
    for (const QJsonObject& chat : service.store().chats()) {
        const qint64 type = chat.value(u"type").toInteger();
        if ((type == 2 || type == 3) && holds(chat.value(u"name"), keyword)) {
            list.append(chatItem(chat, caller));
        }
    }
    return FakeReply::ok(QJsonObject{{u"list"_s, list}});
}

// Haversine formula with angles in degrees and the result in kilometres. For two points one degree
// of latitude apart on the same meridian, dLon is 0 and `a` is sin²(0.5°), which gives 6371 × π /
// 180, about 111.19 km.
double distanceKm(double lat1, double lon1, double lat2, double lon2) {
    constexpr double kEarthRadiusKm = 6371.0;
    const double toRad = std::numbers::pi / 180.0;
    const double dLat = (lat2 - lat1) * toRad;
    const double dLon = (lon2 - lon1) * toRad;
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2) + std::cos(lat1 * toRad) *
                                                                   std::cos(lat2 * toRad) *
                                                                   std::sin(dLon / 2) * std::sin(dLon / 2);
    // Rounding can push the root slightly above 1 for opposite points on the globe, where asin
    // would return NaN; min() keeps it in range.
    return 2 * kEarthRadiusKm * std::asin(std::min(1.0, std::sqrt(a)));
}

FakeReply storeLocation(FakeService& service, const FakeRequest& request) {
    const QJsonObject body = request.json.toObject();
    // Checks the JSON kind and does not convert, so a coordinate sent as the text "12.5" is
    // refused. Nothing is stored on a refusal, and the earlier position stays.
    if (!body.value(u"latitude").isDouble() || !body.value(u"longitude").isDouble()) {
        return FakeReply::failure(400, u"参数错误"_s);
    }
    NearbyState& state = fakeNearby(service);
    // Replaces the caller's earlier entry as a whole. A body without a boolean "nearby_visible"
    // counts as false, so an update that omits the flag hides a user who was visible before.
    state.positions.insert(*request.userId,
                           {body.value(u"latitude").toDouble(), body.value(u"longitude").toDouble(),
                            body.value(u"nearby_visible").toBool(false)});
    return FakeReply::ok();
}

FakeReply nearby(FakeService& service, const FakeRequest& request) {
    bool latOk = false;
    bool lonOk = false;
    bool radiusOk = false;
    const double lat = request.query.queryItemValue(u"latitude"_s).toDouble(&latOk);
    const double lon = request.query.queryItemValue(u"longitude"_s).toDouble(&lonOk);
    const double radius = request.query.queryItemValue(u"radius_km"_s).toDouble(&radiusOk);
    // All three numbers are required; a missing one fails to parse just like a malformed one.
    // There is no default radius.
    if (!latOk || !lonOk || !radiusOk) {
        return FakeReply::failure(400, u"参数错误"_s);
    }
    const QString gender = request.query.queryItemValue(u"gender"_s);
    const QString hasAvatar = request.query.queryItemValue(u"has_avatar"_s);
    const qint64 caller = *request.userId;
    QList<QPair<double, QJsonObject>> found;
    const NearbyState& state = fakeNearby(service);
    for (auto it = state.positions.cbegin(); it != state.positions.cend(); ++it) {
        // A position can belong to a user the store does not hold, so hasUser() is asked before
        // the record is read.
        if (it.key() == caller || !it->visible || !service.store().hasUser(it.key())) {
            continue;
        }
        const double d = distanceKm(lat, lon, it->latitude, it->longitude);
        // The edge counts as inside: a user at exactly `radius` kilometres is kept.
        if (d > radius) {
            continue;
        }
        const QJsonObject user = service.store().user(it.key());
        // A user with no stored gender reads as empty text and drops out as soon as a gender is
        // asked for.
        if (!gender.isEmpty() && user.value(u"gender").toString() != gender) {
            continue;
        }
        const bool withAvatar = !user.value(u"avatar").toString().isEmpty();
        // Only the exact texts "true" and "false" filter; an absent or other value keeps everyone.
        // A missing avatar counts the same as an empty one.
        if ((hasAvatar == u"true" && !withAvatar) || (hasAvatar == u"false" && withAvatar)) {
            continue;
        }
        QJsonObject item = userItem(service, caller, user);
        item.insert(u"distance_km"_s, d);
        if (user.contains(u"gender")) {
            item.insert(u"gender"_s, user.value(u"gender"));
        }
        found.append({d, item});
    }
    // Compares the distances alone, as JSON objects have no order of their own. The stable sort
    // leaves users at equal distance in the order in which the positions were walked.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QJsonArray list;
    for (const auto& entry : found) {
        list.append(entry.second);
    }
    return FakeReply::ok(QJsonObject{{u"list"_s, list}});
}

}  // namespace

// The positions that storeLocation writes and nearby reads. Tests can place users here directly,
// without sending a request for each.
NearbyState& fakeNearby(FakeService& service) {
    return service.familyState<NearbyState>();
}

// The three handlers read `*request.userId` unchecked and depend on requireAuth to have set it.
// They capture the service as a pointer, so it must live as long as the routes do.
void registerPeopleSearchRoutes(FakeService& service) {
    FakeService* s = &service;
    service.registerRoute("GET", u"/api/v1/user/search-all"_s,
                          requireAuth([s](const FakeRequest& request) { return searchAll(*s, request); }));
    service.registerRoute(
        "PUT", u"/api/v1/user/nearby-location"_s,
        requireAuth([s](const FakeRequest& request) { return storeLocation(*s, request); }));
    service.registerRoute("GET", u"/api/v1/user/nearby"_s,
                          requireAuth([s](const FakeRequest& request) { return nearby(*s, request); }));
}

}  // namespace zuvaro::testing
