// Message search, the media gallery, group announcements, scheduled messages and the global
// search, over the chats and messages of the store (shape in fake_chat_routes.cpp).
// Announcements and scheduled message rules live beside the store in SearchFamilyState.
//
//   GET    /api/v1/chat/{id}/search       query "keyword": {"list"} of the chat's messages
//       whose text holds the keyword (any case), newest first: {"id", "msg_id", "seq",
//       "sender_id", "sender_name", "sender_avatar", "type", "content", "created_at"}
//   GET    /api/v1/message/media/count    query "chat_id": {"media", "file", "link", "voice"}
//   GET    /api/v1/message/media          query "chat_id", "type" ("media": images and videos,
//       "file", "voice", "link": texts with a web address), "page" (from 1), "limit" (default
//       20): {"list", "total", "page", "limit", "has_more"}, newest first
//   GET    /api/v1/chat/{id}/announcements  query "page", "page_size" (default 20):
//       {"list", "total", "page", "page_size"}, newest first
//   POST   /api/v1/chat/{id}/announcements  body "content" (admins of a group or channel): the
//       announcement {"id", "content", "author_id", "author_name", "author_avatar", "created_at"}
//   PUT    /api/v1/chat/{id}/announcements/{aid}  body "content" (admins)
//   DELETE /api/v1/chat/{id}/announcements/{aid}  (admins)
//   (each change pushes "chat_announcement", "chat_announcement_updated" or
//   "chat_announcement_deleted" with a top-level "chat_id" to the chat's members, as text or
//   as a number: fake_announcement_push.h)
//   GET    /api/v1/chat/{id}/auto-messages  (admins) the rules as a bare list
//   POST   /api/v1/chat/{id}/auto-messages  body "title", "content", "message_type" (1 text,
//       2 image with "media" {"url", ...}), "schedule_type" ("once" with "send_at", "daily"
//       with "daily_time" "HH:MM" in UTC, "interval" with "interval_minutes" >= 1),
//       "enabled": the rule as the service keeps it, the interval in "interval_seconds" and
//       the next run in "next_run_at" (null when disabled or past)
//   PUT    /api/v1/chat/{id}/auto-messages/{rid}  the keys given change, the rest stays
//   DELETE /api/v1/chat/{id}/auto-messages/{rid}
//   GET    /api/v1/search/global          query "keyword", "scope" ("all", or one of
//       "contacts", "chats", "messages", "files"), "limit" (default 8), "page" (from 1):
//       {"page", "has_more": {kind: bool}, "contacts", "chats", "messages", "files"}: other
//       users by nickname or username, the caller's chats by name, the texts and file names
//       of messages in the caller's chats as they read (a red packet, transfer, card or place
//       by its kind's label in any of the three languages and the words its card shows: the
//       greeting, the remark, the title and address, the name and "@" name; a call record by
//       its labels, a system payload by the names it mentions; never a record's keys or
//       other raw values; a record's
//       hit has no "highlight"; a message hit's "title" is its chat's name, its
//       "subtitle" the sender's name); each hit has "highlight" {"text", "start", "end"}
//       (UTF-16 positions). A keyword can be given a delay or a hold (fake_search_routes.h).
// Every route needs a valid token. Code 400 for a malformed request, 403 for a caller outside
// the chat or without the right, 404 for an unknown chat, announcement or rule.
#include "tests/support/fake_search_routes.h"

#include "tests/support/fake_announcement_push.h"
#include "tests/support/fake_route_helpers.h"
#include "tests/support/fake_routes.h"
#include "tests/support/fake_service.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTime>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace zuvaro::testing {

namespace {

// Roles are compared with less-than, so any role value from 2 upwards passes as admin or owner,
// and a plain member's 1 does not.
constexpr qint64 kAdmin = 2;
constexpr int kPrivate = 1;
constexpr int kDefaultGalleryPage = 20;
constexpr int kDefaultAnnouncementPage = 20;
constexpr int kDefaultGlobalLimit = 8;

// Per keyword of "/search/global": a delay in ms, or -1 to hold the answer.
struct GlobalSearchTimings {
    // The key is the keyword exactly as a request sends it after percent-decoding. It is neither
    // trimmed nor case-folded, so a timing set for "Ann" does not apply to a request for "ann".
    QHash<QString, int> byKeyword;
};

// Negative so that it cannot collide with a real delay: setGlobalSearchDelay clamps its value to 0
// or more, and only holdGlobalSearch stores -1.
constexpr int kHold = -1;

// Kept per service through familyState, so handlers registered on the same service share these
// lists and counters.
struct SearchFamilyState {
    QHash<qint64, QList<QJsonObject>> announcements;  // chat -> oldest first
    // One counter serves every chat of the service, raised before use, so the first announcement
    // gets id 1. A deletion does not lower it, so ids are not handed out again.
    qint64 lastAnnouncementId = 0;
    QHash<qint64, QList<QJsonObject>> autoMessages;  // chat -> rules
    // Raised only once a rule has been accepted; a refused create leaves it unchanged.
    qint64 lastRuleId = 0;
};

// Decodes percent escapes fully, so the result can be compared with plain stored text. A missing
// key gives an empty string, which callers treat as no value.
QString queryText(const FakeRequest& request, const QString& key) {
    return request.query.queryItemValue(key, QUrl::FullyDecoded);
}

// A value that does not parse as an id takes the fallback, and the result is then clamped instead
// of refused. With fallback 20 and range 1 to 100, a missing limit gives 20 and "500" gives 100.
// The fallback is clamped too, and low must not exceed high.
qint64 queryNumber(const FakeRequest& request, const QString& key, qint64 fallback, qint64 low, qint64 high) {
    return std::clamp(trimmedIdOf(queryText(request, key)).value_or(fallback), low, high);
}

// Compares parsed ids, so a member whose user_id does not parse gives an empty optional, which
// never equals a user id and is passed over. The first match wins.
std::optional<QJsonObject> memberByTrimmedId(const QJsonObject& chat, qint64 userId) {
    for (const QJsonValue& member : chat.value(u"members").toArray()) {
        if (trimmedIdOf(member.toObject().value(u"user_id")) == userId) {
            return member.toObject();
        }
    }
    return std::nullopt;
}

// Callers must test refusal first: when it is set the request ends with that reply, and the other
// fields may be unset or only partly filled. An empty role without a refusal means a reader of a
// public chat who is not a member.
struct ChatAndRole {
    qint64 chatId = 0;
    QJsonObject chat;
    std::optional<qint64> role;
    std::optional<FakeReply> refusal;
};

// The chat and the caller's role in it; members may read it, and so may anyone when it is public
// and `publicReadable`.
ChatAndRole chatAndRole(const FakeStore& store, const QJsonValue& chatIdValue, qint64 caller,
                        bool publicReadable = true) {
    // The checks run from 400 to 404 to 403, so an id that names no chat is reported as unknown
    // before membership is looked at.
    ChatAndRole access;
    // A private chat is also named by its uuid, as "/chat/create" answers it.
    const std::optional<qint64> chatId =
        trimmedIdOf(chatIdValue) ? trimmedIdOf(chatIdValue) : chatIdOf(store, chatIdValue);
    if (!chatId) {
        access.refusal = FakeReply::failure(400, u"chat_id required"_s);
        return access;
    }
    if (!store.hasChat(*chatId)) {
        access.refusal = FakeReply::failure(404, u"chat not found"_s);
        return access;
    }
    access.chatId = *chatId;
    access.chat = store.chat(*chatId);
    // A member without a numeric role counts as 1, a plain member. Membership is tried before
    // is_public, so a member of a public chat still gets a role, which manageChat needs.
    if (const std::optional<QJsonObject> member = memberByTrimmedId(access.chat, caller)) {
        access.role = member->value(u"role").toInteger(1);
    } else if (!(publicReadable && access.chat.value(u"is_public").toBool())) {
        access.refusal = FakeReply::failure(403, u"not a member of this chat"_s);
    }
    return access;
}

// A group or channel the caller administers.
ChatAndRole manageChat(const FakeStore& store, const FakeRequest& request) {
    // Passing false turns off the public-chat exception, so an outsider is refused with 403 here
    // even when the chat is public. The user id is dereferenced unchecked because the handlers
    // that lead here are wrapped in requireAuth.
    ChatAndRole access = chatAndRole(store, request.pathArg(u"id"_s), *request.userId, false);
    if (access.refusal) {
        return access;
    }
    // Tested before the role, so a member of a private chat gets 400 for the wrong kind of chat
    // whatever role is recorded there.
    if (access.chat.value(u"type").toInteger() == kPrivate) {
        access.refusal = FakeReply::failure(400, u"only groups and channels have this"_s);
    } else if (!access.role || *access.role < kAdmin) {
        access.refusal = FakeReply::failure(403, u"only the owner or an admin may do this"_s);
    }
    return access;
}

// A message without a content object or without a text string reads as an empty string, so callers
// need no check of their own.
QString messageText(const QJsonObject& message) {
    return message.value(u"content").toObject().value(u"text").toString();
}

// Prefers the text msg_id and falls back to the numeric id written as text, so clients get a
// string either way.
QString messageId(const QJsonObject& message) {
    const QString msgId = message.value(u"msg_id").toString();
    return msgId.isEmpty() ? QString::number(message.value(u"id").toInteger()) : msgId;
}

// The chat's readable messages, newest first.
QList<QJsonObject> newestFirst(const FakeStore& store, qint64 chatId) {
    // The order comes only from walking the store's list backwards; no time or seq is compared. It
    // therefore relies on the store keeping messages oldest first. Revoked messages are dropped
    // here, which keeps them out of both searches, the gallery and its counts.
    QList<QJsonObject> messages;
    const QList<QJsonObject> stored = store.messages(chatId);
    for (auto it = stored.crbegin(); it != stored.crend(); ++it) {
        if (!it->value(u"is_revoked").toBool()) {
            messages.append(*it);
        }
    }
    return messages;
}

QJsonObject messageHit(const QJsonObject& message) {
    // Both id and msg_id carry the same text id, and a message without a numeric type is reported
    // as type 1, a text.
    QJsonObject hit{
        {u"id"_s, messageId(message)},
        {u"msg_id"_s, messageId(message)},
        {u"seq"_s, message.value(u"seq")},
        {u"sender_id"_s, message.value(u"sender_id")},
        {u"sender_name"_s, message.value(u"sender_name")},
        {u"type"_s, message.value(u"type").toInteger(1)},
        {u"content"_s, message.value(u"content").toObject()},
    };
    // These two keys are left out altogether when the stored value is not a string, so a client
    // sees a missing key and not a null.
    for (const QString& key : {u"sender_avatar"_s, u"created_at"_s}) {
        if (message.value(key).isString()) {
            hit.insert(key, message.value(key));
        }
    }
    return hit;
}

bool hasWebAddress(const QString& text) {
    return text.contains(u"http://", Qt::CaseInsensitive) || text.contains(u"https://", Qt::CaseInsensitive);
}

// Whether a message belongs to a gallery kind; empty for an unknown kind.
std::optional<bool> inGallery(const QString& kind, const QJsonObject& message) {
    const qint64 type = message.value(u"type").toInteger(1);
    if (kind == u"media") {
        return type == 2 || type == 3;
    }
    if (kind == u"file") {
        return type == 5;
    }
    if (kind == u"voice") {
        return type == 4;
    }
    if (kind == u"link") {
        return type == 1 && hasWebAddress(messageText(message));
    }
    return std::nullopt;
}

// ---- announcements -------------------------------------------------------------------------

QList<QJsonObject>::iterator findById(QList<QJsonObject>& records, const QString& idText) {
    const std::optional<qint64> id = trimmedIdOf(idText);
    return std::find_if(records.begin(), records.end(), [&id](const QJsonObject& record) {
        return id && record.value(u"id").toInteger() == *id;
    });
}

// Trimming serves only to detect blank content; the text is returned with its spaces and line
// breaks intact. A missing or non-string content also reads as empty and is refused.
std::optional<QString> announcementContent(const FakeRequest& request) {
    const QString content = request.json.toObject().value(u"content").toString();
    if (content.trimmed().isEmpty()) {
        return std::nullopt;
    }
    return content;
}

// ---- scheduled messages --------------------------------------------------------------------

std::optional<QDateTime> parseUtcTime(const QJsonValue& value) {
    // A non-string value becomes an empty string, which is no valid time. A time with an offset is
    // converted, so "2030-01-01T10:00:00+02:00" becomes 08:00 UTC; one without an offset is read
    // by Qt as local time before the conversion.
    QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (!time.isValid()) {
        return std::nullopt;
    }
    return time.toUTC();
}

// When a rule runs next, from now; null when it will not.
QJsonValue nextRun(const QJsonObject& rule) {
    if (!rule.value(u"enabled").toBool(true)) {
        return QJsonValue::Null;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString type = rule.value(u"schedule_type").toString();
    if (type == u"once") {
        const std::optional<QDateTime> at = parseUtcTime(rule.value(u"send_at"));
        // The comparison is strict, so a send time equal to or before now gives null: a one-time
        // rule whose moment has passed has no next run.
        return at && *at > now ? QJsonValue(at->toString(Qt::ISODateWithMs)) : QJsonValue(QJsonValue::Null);
    }
    if (type == u"daily") {
        const QTime time = QTime::fromString(rule.value(u"daily_time").toString(), u"HH:mm"_s);
        // Both the date and the time of day are taken as UTC. At 09:30 UTC a daily time of 10:00
        // gives today at 10:00, while 09:00 has already passed and moves to tomorrow. A time equal
        // to now also moves on a day, so the result lies in the future.
        QDateTime at(now.date(), time, Qt::UTC);
        if (at <= now) {
            at = at.addDays(1);
        }
        return at.toString(Qt::ISODateWithMs);
    }
    // The interval is counted from the moment of this call and not from an earlier run, so each
    // listing of the rules gives a later time. With 300 seconds at 12:00:00 the answer is
    // 12:05:00.
    return now.addSecs(rule.value(u"interval_seconds").toInteger()).toString(Qt::ISODateWithMs);
}

// Applies the keys of a create or update body to `rule`; the reason when the result is not a
// rule that can run.
std::optional<QString> applyRuleBody(QJsonObject& rule, const QJsonObject& body) {
    for (const QString& key : {u"title"_s, u"content"_s, u"schedule_type"_s, u"daily_time"_s}) {
        if (body.contains(key)) {
            if (!body.value(key).isString()) {
                return key + u" must be text"_s;
            }
            rule.insert(key, body.value(key));
        }
    }
    // A message type that is not a whole number becomes 0 here, which the check for 1 or 2 below
    // then refuses.
    if (body.contains(u"message_type")) {
        rule.insert(u"message_type"_s, body.value(u"message_type").toInteger(0));
    }
    // An explicit null is refused as well, so an update can replace the media but cannot clear it.
    if (body.contains(u"media")) {
        if (!body.value(u"media").isObject()) {
            return u"media must be an object"_s;
        }
        rule.insert(u"media"_s, body.value(u"media"));
    }
    if (body.contains(u"interval_minutes")) {
        if (!body.value(u"interval_minutes").isDouble()) {
            return u"interval_minutes must be a number"_s;
        }
        // The rule keeps seconds while the body speaks in minutes: 5 is stored as 300. A
        // fractional number such as 1.5 reads as 0 in toInteger and fails the one-minute minimum
        // below when the schedule is an interval.
        rule.insert(u"interval_seconds"_s, body.value(u"interval_minutes").toInteger() * 60);
    }
    if (body.contains(u"send_at")) {
        const std::optional<QDateTime> at = parseUtcTime(body.value(u"send_at"));
        if (!at) {
            return u"send_at must be an ISO-8601 time"_s;
        }
        // Stored again in one form, UTC with milliseconds, so the rule reads the same whatever
        // offset the client sent.
        rule.insert(u"send_at"_s, at->toString(Qt::ISODateWithMs));
    }
    if (body.contains(u"enabled")) {
        if (!body.value(u"enabled").isBool()) {
            return u"enabled must be a boolean"_s;
        }
        rule.insert(u"enabled"_s, body.value(u"enabled"));
    }

    // From here on the checks look at the merged rule and not at the body, so an update may rely
    // on values stored earlier. Switching to "daily" without sending a daily_time works only if
    // the rule already holds a valid one.
    const qint64 messageType = rule.value(u"message_type").toInteger(1);
    if (messageType == 1 && rule.value(u"content").toString().trimmed().isEmpty()) {
        return u"content required"_s;
    }
    if (messageType == 2 && rule.value(u"media").toObject().value(u"url").toString().isEmpty()) {
        return u"an image rule needs media.url"_s;
    }
    if (messageType != 1 && messageType != 2) {
        return u"message_type must be 1 or 2"_s;
    }
    // Only the fields of the chosen schedule are required; values left from another schedule stay
    // in the rule unused. Since a new rule starts as "once" with no send_at, a create body holding
    // just a content is refused with "send_at required".
    const QString schedule = rule.value(u"schedule_type").toString();
    if (schedule == u"once") {
        // Only the presence of a valid time is demanded. A time in the past is accepted, and the
        // rule then gets a null next run.
        if (!parseUtcTime(rule.value(u"send_at"))) {
            return u"send_at required"_s;
        }
    } else if (schedule == u"daily") {
        if (!QTime::fromString(rule.value(u"daily_time").toString(), u"HH:mm"_s).isValid()) {
            return u"daily_time must be HH:MM"_s;
        }
    } else if (schedule == u"interval") {
        if (rule.value(u"interval_seconds").toInteger() < 60) {
            return u"interval_minutes must be at least 1"_s;
        }
    } else {
        return u"schedule_type must be once, daily or interval"_s;
    }
    // Comes last because nextRun relies on the schedule fields having passed the checks above.
    rule.insert(u"next_run_at"_s, nextRun(rule));
    return std::nullopt;
}

// ---- global search -------------------------------------------------------------------------

QJsonObject highlightOf(const QString& text, const QString& keyword) {
    const qsizetype start = text.indexOf(keyword, 0, Qt::CaseInsensitive);
    if (start < 0) {
        return {};
    }
    return QJsonObject{{u"text"_s, text}, {u"start"_s, start}, {u"end"_s, start + keyword.size()}};
}

// The name depends on the viewer: when counterpartOf yields a member, the chat is called by that
// member's nickname, otherwise by its own name.
QString chatNameFor(const FakeStore& store, const QJsonObject& chat, qint64 viewer) {
    const std::optional<QJsonObject> other = counterpartOf(chat, viewer);
    if (!other) {
        return chat.value(u"name").toString();
    }
    const std::optional<qint64> id = trimmedIdOf(other->value(u"user_id"));
    const QString nickname = other->value(u"nickname").toString();
    // The nickname kept in the chat's member entry wins; the store's user record is asked only
    // when that one is empty and the member's id parses. If neither helps, the name is empty.
    return nickname.isEmpty() && id ? store.user(*id).value(u"nickname").toString() : nickname;
}

// The labels a kind of record reads as, in the client's three languages.
QStringList recordLabels(qint64 type) {
    switch (type) {
        case 6:
            return {u"[Location]"_s, u"[位置]"_s};
        case 10:
            return {u"[Contact card]"_s, u"[联系人名片]"_s, u"[聯絡人名片]"_s};
        case 11:
            return {u"[Call]"_s, u"[通话]"_s, u"[通話]"_s};
        case 12:
            return {u"[Red packet]"_s, u"[红包]"_s, u"[紅包]"_s};
        case 13:
            return {u"[Transfer]"_s, u"[转账]"_s, u"[轉帳]"_s};
        default:
            return {};
    }
}

// The words a record's card shows beside its label: a place's title and address, a contact
// card's name and "@" name, a red packet's greeting, a transfer's remark.
QStringList cardWords(qint64 type, const QJsonObject& content, const QJsonObject& record) {
    // Collects the values in the order of the keys given and skips missing, non-string and empty
    // ones, so the joined text gets no double spaces.
    const auto texts = [](const QJsonObject& object, std::initializer_list<QStringView> keys) {
        QStringList words;
        for (QStringView key : keys) {
            if (const QString word = object.value(key).toString(); !word.isEmpty()) {
                words.append(word);
            }
        }
        return words;
    };
    switch (type) {
        case 6:
            // A structured location inside the content takes precedence; only without one are the
            // same keys looked up in the record from the text. The contact case below chooses in
            // the same way.
            return texts(
                content.value(u"location").isObject() ? content.value(u"location").toObject() : record,
                {u"title", u"address"});
        case 10: {
            const QJsonObject card =
                content.value(u"contact").isObject() ? content.value(u"contact").toObject() : record;
            QStringList words = texts(card, {u"nickname"});
            // The "@" is added to match what the card shows, so a keyword such as "@ann" finds the
            // card of the user "ann" as well.
            if (const QString username = card.value(u"username").toString(); !username.isEmpty()) {
                words.append(u'@' + username);
            }
            return words;
        }
        case 12:
            return texts(record, {u"message"});
        case 13:
            return texts(record, {u"remark"});
        default:
            return {};
    }
}

// What a message reads as for the search, the text its hit highlights in: the file name of a
// file, a card's label (the first of its languages that holds the keyword) and its own words,
// the names a system payload mentions, otherwise the text. Empty when nothing of it is searchable.
QString searchableText(const QJsonObject& message, const QString& keyword) {
    const qint64 type = message.value(u"type").toInteger(1);
    const QJsonObject content = message.value(u"content").toObject();
    const QString text = content.value(u"text").toString();
    if (type == 5) {
        return content.value(u"file").toObject().value(u"name").toString();
    }
    // Text that is not JSON, or is JSON but not an object, leaves record false, and
    // parsed.object() is then an empty object that adds no words.
    const QJsonDocument parsed = QJsonDocument::fromJson(text.trimmed().toUtf8());
    const bool record = parsed.isObject();
    // A call counts as a card only when its text is a JSON record; with plain text it falls
    // through and is searched as that text. The other four kinds read as their label even without
    // a record.
    if (type == 6 || type == 10 || type == 12 || type == 13 || (type == 11 && record)) {
        const QStringList labels = recordLabels(type);
        // Starts with the first label so that a match in the card's words alone still has a label
        // in front. For a red packet with the greeting "Good luck", the keyword "luck" gives "[Red
        // packet] Good luck", while "红包" gives "[红包] Good luck".
        QString label = labels.value(0);
        for (const QString& each : labels) {
            if (each.contains(keyword, Qt::CaseInsensitive)) {
                label = each;
                break;
            }
        }
        return (QStringList{label} + cardWords(type, content, parsed.object())).join(u' ');
    }
    // Only string values under keys ending in "_name" are taken, so the payload's other keys and
    // raw values cannot produce a hit. A system message with plain text is searched as that text.
    if (type == 99 && record) {
        QStringList names;
        const QJsonObject payload = parsed.object();
        for (auto it = payload.begin(); it != payload.end(); ++it) {
            if (it.key().endsWith(u"_name") && it.value().isString()) {
                names.append(it.value().toString());
            }
        }
        return names.join(u' ');
    }
    return text;
}

// Holds every match before paging; the route needs the full sizes to work out has_more for each
// kind.
struct GlobalHits {
    QJsonArray contacts;
    QJsonArray chats;
    QJsonArray messages;
    QJsonArray files;
};

// Needs a non-empty keyword, since an empty one is contained in every text; the route refuses it
// beforehand. Nothing is paged or limited here, and results follow the store's order of users and
// chats.
GlobalHits searchEverything(const FakeStore& store, qint64 caller, const QString& keyword) {
    GlobalHits hits;
    for (const QJsonObject& user : store.users()) {
        const qint64 id = user.value(u"id").toInteger();
        const QString nickname = user.value(u"nickname").toString();
        const QString username = user.value(u"username").toString();
        // The caller is left out of the contacts. Either name may match, which is why the
        // highlight below may have to come from the username even though the title shows the
        // nickname.
        if (id == caller || (!nickname.contains(keyword, Qt::CaseInsensitive) &&
                             !username.contains(keyword, Qt::CaseInsensitive))) {
            continue;
        }
        const QString title = nickname.isEmpty() ? username : nickname;
        QJsonObject hit{{u"id"_s, QString::number(id)},
                        {u"type"_s, u"contact"_s},
                        {u"title"_s, title},
                        {u"subtitle"_s, QString(u"@"_s + username)}};
        const QJsonObject highlight = highlightOf(title, keyword);
        // The highlight carries its own text because that text may differ from the title. For
        // nickname "Ann" and username "lee42", the keyword "lee" gives the title "Ann" and a
        // highlight in "lee42" from 0 to 3.
        hit.insert(u"highlight"_s, highlight.isEmpty() ? highlightOf(username, keyword) : highlight);
        for (const QString& key : {u"avatar"_s, u"emoji_avatar"_s, u"vip"_s}) {
            if (user.contains(key)) {
                hit.insert(key, user.value(key));
            }
        }
        hits.contacts.append(hit);
    }
    for (const QJsonObject& chat : store.chats()) {
        // Only membership counts here. A public chat the caller has not joined can be searched
        // through its own route, but neither its name nor its messages appear in the global
        // search.
        if (!memberByTrimmedId(chat, caller)) {
            continue;
        }
        const qint64 chatId = chat.value(u"id").toInteger();
        const qint64 chatType = chat.value(u"type").toInteger(1);
        const QString chatName = chatNameFor(store, chat, caller);
        const QString chatIdText = QString::number(chatId);
        // A private chat gives no chat hit, since its other person is found among the contacts.
        // Its messages are still searched below, and their hits carry the name worked out for this
        // viewer.
        if (chatType != kPrivate && chatName.contains(keyword, Qt::CaseInsensitive)) {
            QJsonObject hit{{u"id"_s, chatIdText},
                            {u"type"_s, u"chat"_s},
                            {u"title"_s, chatName},
                            {u"subtitle"_s, u"%1 members"_s.arg(chat.value(u"members").toArray().size())},
                            {u"chat_id"_s, chatIdText},
                            {u"chat_name"_s, chatName},
                            {u"chat_type"_s, chatType},
                            {u"highlight"_s, highlightOf(chatName, keyword)}};
            if (chat.value(u"avatar").isString()) {
                hit.insert(u"avatar"_s, chat.value(u"avatar"));
            }
            hits.chats.append(hit);
        }
        // Messages are newest first within one chat, but the chats follow one another in store
        // order, so the combined list is grouped by chat and not sorted by time overall.
        for (const QJsonObject& message : newestFirst(store, chatId)) {
            const QJsonObject content = message.value(u"content").toObject();
            const QString fileName = content.value(u"file").toObject().value(u"name").toString();
            const bool isFile = message.value(u"type").toInteger(1) == 5;
            const QString matched = searchableText(message, keyword);
            if (matched.isEmpty() || !matched.contains(keyword, Qt::CaseInsensitive)) {
                continue;
            }
            // A file hit is titled by its file name and goes to the files list; every other hit is
            // titled by its chat and goes to the messages. A message therefore appears in one of
            // the two lists and not in both.
            QJsonObject hit{{u"id"_s, messageId(message)},
                            {u"type"_s, isFile ? u"file"_s : u"message"_s},
                            {u"title"_s, isFile ? fileName : chatName},
                            {u"subtitle"_s, message.value(u"sender_name").toString()},
                            {u"chat_id"_s, chatIdText},
                            {u"chat_name"_s, chatName},
                            {u"chat_type"_s, chatType},
                            {u"message_id"_s, messageId(message)},
                            {u"content"_s, content}};
            // A record's hit marks nothing in its raw text: the client shows the record its own way.
            const QString text = content.value(u"text").toString();
            // Equality with the raw text is how an ordinary text is told from a record: a card's
            // label and words differ from its JSON, so it gets no highlight key.
            if (isFile || matched == text) {
                hit.insert(u"highlight"_s, highlightOf(matched, keyword));
            } else if (message.value(u"type").toInteger(1) == 99) {
                // A system payload was matched through its joined names, but the positions given
                // here count within the raw payload text, because that is what the hit's content
                // holds.
                hit.insert(u"highlight"_s, highlightOf(text, keyword));
            }
            if (message.value(u"created_at").isString()) {
                hit.insert(u"created_at"_s, message.value(u"created_at"));
            }
            (isFile ? hits.files : hits.messages).append(hit);
        }
    }
    return hits;
}

// An offset past the end gives an empty page and no error. With 45 entries and a limit of 20,
// offset 40 returns the last 5 and offset 60 returns none.
QJsonArray pageOf(const QJsonArray& all, qint64 offset, qint64 limit) {
    QJsonArray page;
    for (qint64 i = offset; i < all.size() && page.size() < limit; ++i) {
        page.append(all.at(i));
    }
    return page;
}

}  // namespace

// A negative delay is raised to 0 so that it cannot be read as kHold. A later call for the same
// keyword replaces the earlier delay or hold, and the entry applies to each matching request until
// it is cleared.
void setGlobalSearchDelay(FakeService& service, const QString& keyword, int delayMs) {
    service.familyState<GlobalSearchTimings>().byKeyword.insert(keyword, qMax(0, delayMs));
}

// Replaces any delay set for the same keyword. The entry is not used up by a request, so later
// searches for the keyword are held as well until it is replaced or cleared.
void holdGlobalSearch(FakeService& service, const QString& keyword) {
    service.familyState<GlobalSearchTimings>().byKeyword.insert(keyword, kHold);
}

// Affects requests received from now on; scripts already added for earlier requests are not
// removed here.
void clearGlobalSearchTimings(FakeService& service) {
    service.familyState<GlobalSearchTimings>().byKeyword.clear();
}

// Meant to run once per service: a second call would connect the timing handler again, and each
// timed search would then add two scripts. The handlers keep references to the service and its
// store, so both must outlive the registered routes.
void registerSearchRoutes(FakeService& service) {
    FakeStore& store = service.store();
    // A request is logged before the scripts are consulted, so a script added now meets it.
    QObject::connect(
        &service, &FakeService::requestReceived, &service, [&service](const RecordedRequest& request) {
            // requestReceived reports other requests too, so anything but the global search is
            // left alone here.
            if (request.path != u"/api/v1/search/global") {
                return;
            }
            const auto& timings = service.familyState<GlobalSearchTimings>().byKeyword;
            // The keyword is decoded as in queryText but not trimmed, so the key has to equal what
            // the client sent, spaces included.
            const auto timing =
                timings.constFind(request.query.queryItemValue(u"keyword"_s, QUrl::FullyDecoded));
            if (timing == timings.cend()) {
                return;
            }
            Script script;
            script.method = "GET";
            script.path = u"/api/v1/search/global"_s;
            // A hold and a delay exclude each other. The marker -1 is turned into a flag with
            // delay 0, so it never reaches the script as a number of milliseconds.
            script.holdAnswer = *timing == kHold;
            script.delayMs = *timing == kHold ? 0 : *timing;
            // Each matching request adds its own script, so one use is enough; with more, a script
            // could outlast its request and still apply after the timings were cleared or changed.
            script.times = 1;
            service.addScript(script);
        });
    // The explicit reference return type matters: without it the lambda would return a copy, and
    // changes made by the handlers would be lost. Handlers capture this small lambda by value
    // because the local variable ends with this function, while the state is looked up anew on
    // each call.
    auto state = [&service]() -> SearchFamilyState& { return service.familyState<SearchFamilyState>(); };

    service.registerRoute(
        "GET", u"/api/v1/chat/{id}/search"_s, requireAuth([&store](const FakeRequest& request) {
            // Uses the default access, so a non-member may search a public chat.
            const ChatAndRole access = chatAndRole(store, request.pathArg(u"id"_s), *request.userId);
            if (access.refusal) {
                return *access.refusal;
            }
            // Trimming comes before the empty check, so a keyword of spaces alone is refused
            // instead of matching by its spaces.
            const QString keyword = queryText(request, u"keyword"_s).trimmed();
            if (keyword.isEmpty()) {
                return FakeReply::failure(400, u"keyword required"_s);
            }
            QJsonArray list;
            for (const QJsonObject& message : newestFirst(store, access.chatId)) {
                // Only the raw text of the content is compared. Unlike the global search, file
                // names and card labels are not considered here.
                if (messageText(message).contains(keyword, Qt::CaseInsensitive)) {
                    list.append(messageHit(message));
                }
            }
            return FakeReply::ok(QJsonObject{{u"list"_s, list}});
        }));

    service.registerRoute(
        "GET", u"/api/v1/message/media/count"_s, requireAuth([&store](const FakeRequest& request) {
            const ChatAndRole access = chatAndRole(store, queryText(request, u"chat_id"_s), *request.userId);
            if (access.refusal) {
                return *access.refusal;
            }
            QJsonObject counts;
            for (const QString& kind : {u"media"_s, u"file"_s, u"link"_s, u"voice"_s}) {
                qint64 count = 0;
                // The four kinds cover different message types, so a message is counted under one
                // of them at most, and a text without a web address under none.
                for (const QJsonObject& message : newestFirst(store, access.chatId)) {
                    count += inGallery(kind, message).value_or(false) ? 1 : 0;
                }
                counts.insert(kind, count);
            }
            return FakeReply::ok(counts);
        }));

    service.registerRoute(
        "GET", u"/api/v1/message/media"_s, requireAuth([&store](const FakeRequest& request) {
            const ChatAndRole access = chatAndRole(store, queryText(request, u"chat_id"_s), *request.userId);
            if (access.refusal) {
                return *access.refusal;
            }
            const QString kind = queryText(request, u"type"_s);
            const qint64 page = queryNumber(request, u"page"_s, 1, 1, 1'000'000);
            const qint64 limit = queryNumber(request, u"limit"_s, kDefaultGalleryPage, 1, 100);
            // Probes the kind with an empty message: a known kind gives an engaged false and
            // passes, while an unknown one gives an empty optional and is refused. Without this
            // check an unknown type would be answered with an empty list, because the loop below
            // reads an empty optional as false.
            if (!inGallery(kind, QJsonObject())) {
                return FakeReply::failure(400, u"unknown gallery type"_s);
            }
            QJsonArray all;
            for (const QJsonObject& message : newestFirst(store, access.chatId)) {
                if (inGallery(kind, message).value_or(false)) {
                    all.append(messageHit(message));
                }
            }
            // Page and limit are clamped above, so the offset is never negative and stays below
            // 100 million. For 45 entries with limit 20, page 2 has more because 20 + 20 is below
            // 45, and page 3 has not, because 40 + 5 equals it.
            const qint64 offset = (page - 1) * limit;
            const QJsonArray list = pageOf(all, offset, limit);
            return FakeReply::ok(QJsonObject{{u"list"_s, list},
                                             {u"total"_s, all.size()},
                                             {u"page"_s, page},
                                             {u"limit"_s, limit},
                                             {u"has_more"_s, offset + list.size() < all.size()}});
        }));

    service.registerRoute(
        "GET", u"/api/v1/chat/{id}/announcements"_s, requireAuth([&store, state](const FakeRequest& request) {
            const ChatAndRole access = chatAndRole(store, request.pathArg(u"id"_s), *request.userId);
            if (access.refusal) {
                return *access.refusal;
            }
            const qint64 page = queryNumber(request, u"page"_s, 1, 1, 1'000'000);
            const qint64 size = queryNumber(request, u"page_size"_s, kDefaultAnnouncementPage, 1, 100);
            // value() gives a copy, or an empty list for a chat without announcements, and does
            // not add an entry to the hash as operator[] would.
            const QList<QJsonObject> stored = state().announcements.value(access.chatId);
            QJsonArray all;
            // The list is stored oldest first, so walking it backwards gives the newest-first
            // order before the page is cut out.
            for (auto it = stored.crbegin(); it != stored.crend(); ++it) {
                all.append(*it);
            }
            return FakeReply::ok(QJsonObject{{u"list"_s, pageOf(all, (page - 1) * size, size)},
                                             {u"total"_s, all.size()},
                                             {u"page"_s, page},
                                             {u"page_size"_s, size}});
        }));

    service.registerRoute(
        "POST", u"/api/v1/chat/{id}/announcements"_s,
        requireAuth([&service, &store, state](const FakeRequest& request) {
            // Rights are checked before the body, so a caller without them gets 403 even when the
            // content is blank as well.
            const ChatAndRole access = manageChat(store, request);
            if (access.refusal) {
                return *access.refusal;
            }
            const std::optional<QString> content = announcementContent(request);
            if (!content) {
                return FakeReply::failure(400, u"content required"_s);
            }
            const QJsonObject author = store.user(*request.userId);
            // The username stands in only when the nickname is not a string at all; an empty
            // nickname is kept as it is. The author's name and avatar are copied into the
            // announcement, so later changes to the user do not alter it.
            QJsonObject announcement{
                {u"id"_s, ++state().lastAnnouncementId},
                {u"content"_s, *content},
                {u"author_id"_s, QString::number(*request.userId)},
                {u"author_name"_s, author.value(u"nickname").toString(author.value(u"username").toString())},
                {u"created_at"_s, nowText()},
            };
            if (author.value(u"avatar").isString()) {
                announcement.insert(u"author_avatar"_s, author.value(u"avatar"));
            }
            // Stored before the push, so a client that reacts to the frame by reading the list
            // finds the new announcement there.
            state().announcements[access.chatId].append(announcement);
            // The frame names only the event and the chat, not the announcement, so a client has
            // to fetch the list to see the change. Whether the chat id goes out as text or as a
            // number is left to announcementFrameChatId.
            pushToChatMembers(service, access.chatId,
                              QJsonObject{{u"type"_s, u"chat_announcement"_s},
                                          {u"chat_id"_s, announcementFrameChatId(service, access.chatId)}});
            return FakeReply::ok(announcement);
        }));

    service.registerRoute("PUT", u"/api/v1/chat/{id}/announcements/{aid}"_s,
                          requireAuth([&service, &store, state](const FakeRequest& request) {
                              const ChatAndRole access = manageChat(store, request);
                              if (access.refusal) {
                                  return *access.refusal;
                              }
                              // Must be a reference, so that the edit through the iterator reaches
                              // the stored list.
                              QList<QJsonObject>& list = state().announcements[access.chatId];
                              const auto it = findById(list, request.pathArg(u"aid"_s));
                              // The announcement is looked up before the body is read, so an
                              // unknown id gives 404 even when the content is blank too.
                              if (it == list.end()) {
                                  return FakeReply::failure(404, u"announcement not found"_s);
                              }
                              const std::optional<QString> content = announcementContent(request);
                              if (!content) {
                                  return FakeReply::failure(400, u"content required"_s);
                              }
                              // Replaces only the content and adds updated_at; the id, author and
                              // created_at stay, and so does the place in the list, so an edit
                              // does not move an announcement to the top.
                              it->insert(u"content"_s, *content);
                              it->insert(u"updated_at"_s, nowText());
                              // A copy taken before the push, so the reply shows the record as
                              // this request left it and no longer depends on the iterator.
                              const QJsonObject updated = *it;
                              pushToChatMembers(service, access.chatId,
                                                QJsonObject{{u"type"_s, u"chat_announcement_updated"_s},
                                                            {u"chat_id"_s, announcementFrameChatId(
                                                                               service, access.chatId)}});
                              return FakeReply::ok(updated);
                          }));

    service.registerRoute("DELETE", u"/api/v1/chat/{id}/announcements/{aid}"_s,
                          requireAuth([&service, &store, state](const FakeRequest& request) {
                              const ChatAndRole access = manageChat(store, request);
                              if (access.refusal) {
                                  return *access.refusal;
                              }
                              QList<QJsonObject>& list = state().announcements[access.chatId];
                              const auto it = findById(list, request.pathArg(u"aid"_s));
                              if (it == list.end()) {
                                  return FakeReply::failure(404, u"announcement not found"_s);
                              }
                              // Invalidates the iterator, which is not used after this. The
                              // removal precedes the push, so a client that reads the list on
                              // receiving the frame no longer finds the announcement.
                              list.erase(it);
                              pushToChatMembers(service, access.chatId,
                                                QJsonObject{{u"type"_s, u"chat_announcement_deleted"_s},
                                                            {u"chat_id"_s, announcementFrameChatId(
                                                                               service, access.chatId)}});
                              return FakeReply::ok();
                          }));

    service.registerRoute("GET", u"/api/v1/chat/{id}/auto-messages"_s,
                          requireAuth([&store, state](const FakeRequest& request) {
                              const ChatAndRole access = manageChat(store, request);
                              if (access.refusal) {
                                  return *access.refusal;
                              }
                              QJsonArray rules;
                              // Each rule is taken by value because its next run is worked out
                              // again for the answer alone. The stored value dates from the last
                              // create or update: a one-time rule whose moment has since passed
                              // still holds that time in the state but is listed with null.
                              for (QJsonObject rule : state().autoMessages.value(access.chatId)) {
                                  rule.insert(u"next_run_at"_s, nextRun(rule));
                                  rules.append(rule);
                              }
                              return FakeReply::ok(rules);
                          }));

    service.registerRoute(
        "POST", u"/api/v1/chat/{id}/auto-messages"_s,
        requireAuth([&store, state](const FakeRequest& request) {
            const ChatAndRole access = manageChat(store, request);
            if (access.refusal) {
                return *access.refusal;
            }
            // These defaults make every key present in the answer even when the body omits it.
            // They are not a complete rule in themselves: the body must still supply what the
            // default text type and "once" schedule require, or choose others.
            QJsonObject rule{
                {u"id"_s, state().lastRuleId + 1},
                {u"chat_id"_s, QString::number(access.chatId)},
                {u"title"_s, QString()},
                {u"content"_s, QString()},
                {u"message_type"_s, 1},
                {u"media"_s, QJsonValue::Null},
                {u"schedule_type"_s, u"once"_s},
                {u"interval_seconds"_s, 0},
                {u"send_at"_s, QJsonValue::Null},
                {u"daily_time"_s, QString()},
                {u"enabled"_s, true},
                {u"created_at"_s, nowText()},
            };
            if (const std::optional<QString> problem = applyRuleBody(rule, request.json.toObject())) {
                return FakeReply::failure(400, *problem);
            }
            ++state().lastRuleId;
            state().autoMessages[access.chatId].append(rule);
            return FakeReply::ok(rule);
        }));

    service.registerRoute(
        "PUT", u"/api/v1/chat/{id}/auto-messages/{rid}"_s,
        requireAuth([&store, state](const FakeRequest& request) {
            const ChatAndRole access = manageChat(store, request);
            if (access.refusal) {
                return *access.refusal;
            }
            QList<QJsonObject>& rules = state().autoMessages[access.chatId];
            const auto it = findById(rules, request.pathArg(u"rid"_s));
            if (it == rules.end()) {
                return FakeReply::failure(404, u"rule not found"_s);
            }
            // Works on a copy because applyRuleBody may change some keys before it finds a
            // problem. The stored rule is replaced only after success, so a refused update leaves
            // it untouched, its next_run_at included.
            QJsonObject changed = *it;
            if (const std::optional<QString> problem = applyRuleBody(changed, request.json.toObject())) {
                return FakeReply::failure(400, *problem);
            }
            changed.insert(u"updated_at"_s, nowText());
            *it = changed;
            return FakeReply::ok(changed);
        }));

    service.registerRoute("DELETE", u"/api/v1/chat/{id}/auto-messages/{rid}"_s,
                          requireAuth([&store, state](const FakeRequest& request) {
                              const ChatAndRole access = manageChat(store, request);
                              if (access.refusal) {
                                  return *access.refusal;
                              }
                              // A reference, so that the erase below acts on the stored list and
                              // not on a copy.
                              QList<QJsonObject>& rules = state().autoMessages[access.chatId];
                              const auto it = findById(rules, request.pathArg(u"rid"_s));
                              if (it == rules.end()) {
                                  return FakeReply::failure(404, u"rule not found"_s);
                              }
                              rules.erase(it);
                              return FakeReply::ok();
                          }));

    service.registerRoute(
        "GET", u"/api/v1/search/global"_s, requireAuth([&store](const FakeRequest& request) {
            const QString keyword = queryText(request, u"keyword"_s).trimmed();
            if (keyword.isEmpty()) {
                return FakeReply::failure(400, u"keyword required"_s);
            }
            // Only an absent scope means "all". A scope that is present but empty is not in the
            // list of kinds and is refused with 400.
            const QString scope =
                request.query.hasQueryItem(u"scope"_s) ? queryText(request, u"scope"_s) : u"all"_s;
            // The order must match that of the hit lists below, because the loop pairs a kind with
            // its list by index. The same names serve as accepted scopes and as keys of the
            // answer.
            const QStringList kinds{u"contacts"_s, u"chats"_s, u"messages"_s, u"files"_s};
            if (scope != u"all" && !kinds.contains(scope)) {
                return FakeReply::failure(400, u"unknown scope"_s);
            }
            const qint64 limit = queryNumber(request, u"limit"_s, kDefaultGlobalLimit, 1, 50);
            const qint64 page = queryNumber(request, u"page"_s, 1, 1, 1'000'000);
            const qint64 offset = (page - 1) * limit;
            // Every kind is searched whatever the scope; the scope only decides below which lists
            // are filled.
            const GlobalHits hits = searchEverything(store, *request.userId, keyword);
            const QList<QJsonArray> all{hits.contacts, hits.chats, hits.messages, hits.files};
            QJsonObject data{{u"page"_s, page}};
            QJsonObject hasMore;
            // One page number applies to all kinds at once. With limit 8, 20 messages and 3 chats,
            // page 2 holds messages 9 to 16 with more to come, and no chats. A kind outside the
            // scope keeps its key, with an empty list and has_more false, so the shape of the
            // answer stays the same.
            for (qsizetype i = 0; i < kinds.size(); ++i) {
                const bool wanted = scope == u"all" || scope == kinds.at(i);
                const QJsonArray list = wanted ? pageOf(all.at(i), offset, limit) : QJsonArray();
                data.insert(kinds.at(i), list);
                hasMore.insert(kinds.at(i), wanted && offset + list.size() < all.at(i).size());
            }
            data.insert(u"has_more"_s, hasMore);
            return FakeReply::ok(data);
        }));
}

}  // namespace zuvaro::testing
