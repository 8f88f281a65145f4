// The wire models of messages and chats, read from raw JSON text and written back.
#include "app/core/i18n/app_localizations.h"
#include "app/core/models/chat.h"
#include "app/core/models/chat_member.h"
#include "app/core/models/message.h"
#include "app/core/models/wire_reading.h"
#include "app/core/services/api/endpoint_config.h"
#include "app/core/services/api/endpoint_manager.h"
#include "framework/clock.h"
#include "framework/json.h"
#include "framework/preferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>
#include <memory>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace std::chrono_literals;

namespace {

const QString kMedia = QStringLiteral("https://api.zuvaro.test");
// The virtual clock's start: what "the moment of reading" is in these tests.
const QString kNow = QStringLiteral("2024-01-01T00:00:00.000000Z");

QJsonValue optionalText(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

QJsonValue optionalNumber(const std::optional<qint64>& number) {
    return number ? QJsonValue(*number) : QJsonValue(QJsonValue::Null);
}

QJsonValue optionalBool(const std::optional<bool>& flag) {
    return flag ? QJsonValue(*flag) : QJsonValue(QJsonValue::Null);
}

QJsonValue optionalTime(const std::optional<Timestamp>& time) {
    return time ? QJsonValue(time->toIso8601Utc()) : QJsonValue(QJsonValue::Null);
}

QJsonObject describe(const VipMark& vip) {
    return {{QStringLiteral("level"), vip.level},
            {QStringLiteral("badge"), vip.badge},
            {QStringLiteral("badgeIcon"), vip.badgeIcon},
            {QStringLiteral("isActive"), vip.isActive}};
}

// Every field of a record as JSON, so that a table row names only the fields it is about.
QJsonObject describe(const Message& m) {
    QJsonArray reactions;
    for (const ReactionInfo& r : m.reactions) {
        reactions.append(QJsonObject{{QStringLiteral("emoji"), r.emoji},
                                     {QStringLiteral("userId"), r.userId},
                                     {QStringLiteral("userName"), r.userName},
                                     {QStringLiteral("createdAt"), r.createdAt.toIso8601Utc()}});
    }
    // The body as read, with the fields the writer leaves out when empty.
    QJsonObject content = m.content.toJson();
    if (m.content.media) {
        content.insert(QStringLiteral("mediaGroupId"), optionalText(m.content.media->mediaGroupId));
    }
    return {
        {QStringLiteral("id"), m.id},
        {QStringLiteral("msgId"), m.msgId},
        {QStringLiteral("chatId"), m.chatId},
        {QStringLiteral("seq"), m.seq},
        {QStringLiteral("senderId"), m.senderId},
        {QStringLiteral("senderName"), m.senderName},
        {QStringLiteral("senderAvatar"), optionalText(m.senderAvatar)},
        {QStringLiteral("senderNicknameColor"), optionalText(m.senderNicknameColor)},
        {QStringLiteral("senderEmojiAvatar"), optionalText(m.senderEmojiAvatar)},
        {QStringLiteral("vip"), describe(m.senderVip)},
        {QStringLiteral("type"), m.type},
        {QStringLiteral("content"), content},
        {QStringLiteral("replyTo"),
         m.replyTo ? QJsonValue(m.replyTo->toJson()) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("mentions"),
         m.mentions ? QJsonValue(QJsonArray::fromStringList(*m.mentions)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("reactions"), reactions},
        {QStringLiteral("status"), m.status},
        {QStringLiteral("isRevoked"), m.isRevoked},
        {QStringLiteral("revokedBy"), optionalText(m.revokedBy)},
        {QStringLiteral("isEdited"), m.isEdited},
        {QStringLiteral("burnAfterRead"), m.burnAfterRead},
        {QStringLiteral("burnAfterSeconds"), m.burnAfterSeconds},
        {QStringLiteral("createdAt"), m.createdAt.toIso8601Utc()},
        {QStringLiteral("editedAt"), optionalTime(m.editedAt)},
    };
}

QString chatTypeName(ChatType type) {
    switch (type) {
        case ChatType::private_:
            return QStringLiteral("private");
        case ChatType::group:
            return QStringLiteral("group");
        case ChatType::channel:
            return QStringLiteral("channel");
    }
    return {};
}

QJsonObject describe(const Chat& c) {
    return {
        {QStringLiteral("id"), c.id},
        {QStringLiteral("uuid"), c.uuid},
        {QStringLiteral("type"), chatTypeName(c.type)},
        {QStringLiteral("name"), optionalText(c.name)},
        {QStringLiteral("avatar"), optionalText(c.avatar)},
        {QStringLiteral("description"), optionalText(c.description)},
        {QStringLiteral("memberCount"), c.memberCount},
        {QStringLiteral("onlineCount"), c.onlineCount},
        {QStringLiteral("myRole"), c.myRole},
        {QStringLiteral("pendingRequest"), c.pendingRequest},
        {QStringLiteral("isPublic"), c.isPublic},
        {QStringLiteral("inviteLink"), optionalText(c.inviteLink)},
        {QStringLiteral("username"), optionalText(c.username)},
        {QStringLiteral("targetUserId"), optionalText(c.targetUserId)},
        {QStringLiteral("emojiAvatar"), optionalText(c.emojiAvatar)},
        {QStringLiteral("nicknameColor"), optionalText(c.nicknameColor)},
        {QStringLiteral("vip"), describe(c.vip)},
        {QStringLiteral("canSendMessage"), c.canSendMessage},
        {QStringLiteral("canSendMedia"), c.canSendMedia},
        {QStringLiteral("canSendLinks"), c.canSendLinks},
        {QStringLiteral("canAddMembers"), c.canAddMembers},
        {QStringLiteral("canPinMessages"), c.canPinMessages},
        {QStringLiteral("allowAnonymous"), c.allowAnonymous},
        {QStringLiteral("allowForward"), c.allowForward},
        {QStringLiteral("allowViewHistory"), c.allowViewHistory},
        {QStringLiteral("memberProtection"), c.memberProtection},
        {QStringLiteral("joinApproval"), c.joinApproval},
        {QStringLiteral("createdAt"), c.createdAt.toIso8601Utc()},
    };
}

QJsonObject describe(const UserChat& r) {
    return {
        {QStringLiteral("id"), r.id},
        {QStringLiteral("chatId"), r.chatId},
        {QStringLiteral("targetId"), optionalText(r.targetId)},
        {QStringLiteral("targetUuid"), optionalText(r.targetUuid)},
        {QStringLiteral("lastMsgText"), optionalText(r.lastMsgText)},
        {QStringLiteral("lastMsgSender"), optionalText(r.lastMsgSender)},
        {QStringLiteral("lastMsgTime"), optionalTime(r.lastMsgTime)},
        {QStringLiteral("lastMsgType"), optionalNumber(r.lastMsgType)},
        {QStringLiteral("lastMsgSeq"), r.lastMsgSeq},
        {QStringLiteral("lastMsgMediaUrl"), optionalText(r.lastMsgMediaUrl)},
        {QStringLiteral("unreadCount"), r.unreadCount},
        {QStringLiteral("isPinned"), r.isPinned},
        {QStringLiteral("isMuted"), r.isMuted},
        {QStringLiteral("pendingRequest"), optionalBool(r.pendingRequest)},
        {QStringLiteral("pendingRequestCount"), optionalNumber(r.pendingRequestCount)},
        {QStringLiteral("name"), optionalText(r.name)},
        {QStringLiteral("avatar"), optionalText(r.avatar)},
        {QStringLiteral("type"), optionalNumber(r.type)},
        {QStringLiteral("username"), optionalText(r.username)},
        {QStringLiteral("memberCount"), r.memberCount},
        {QStringLiteral("emojiAvatar"), optionalText(r.emojiAvatar)},
        {QStringLiteral("nicknameColor"), optionalText(r.nicknameColor)},
        {QStringLiteral("vip"), describe(r.vip)},
    };
}

QJsonObject describe(const ChatMember& m) {
    return {
        {QStringLiteral("userId"), m.userId},
        {QStringLiteral("username"), m.username},
        {QStringLiteral("nickname"), m.nickname},
        {QStringLiteral("avatar"), optionalText(m.avatar)},
        {QStringLiteral("role"), m.role},
        {QStringLiteral("isOnline"), m.isOnline},
        {QStringLiteral("isMuted"), m.isMuted},
        {QStringLiteral("muteEndTime"), optionalTime(m.muteEndTime)},
        {QStringLiteral("nicknameColor"), optionalText(m.nicknameColor)},
        {QStringLiteral("emojiAvatar"), optionalText(m.emojiAvatar)},
        {QStringLiteral("vip"), describe(m.vip)},
    };
}

QJsonObject describe(const MuteStatus& s) {
    return {{QStringLiteral("isMuted"), s.isMuted},
            {QStringLiteral("muteEndTime"), optionalTime(s.muteEndTime)}};
}

// Reads `json` (raw text, so that 3.0 stays a real) with T::read; the description, or the
// error text under "error".
template <typename T>
QJsonObject readDescribed(const QByteArray& json) {
    QString parseError;
    std::optional<json::JsonReader> reader = json::JsonReader::parse(json, &parseError);
    if (!reader) {
        return {{QStringLiteral("parse"), parseError}};
    }
    wire::ReadErrors errors;
    const T record = T::read(*reader, errors);
    const QString problem = errors.combined(*reader);
    if (!problem.isEmpty()) {
        return {{QStringLiteral("error"), problem}};
    }
    return describe(record);
}

// "@now" stands for the moment of reading.
QJsonObject parseJson(QByteArray text) {
    text.replace("@now", kNow.toUtf8());
    const QJsonObject object = QJsonDocument::fromJson(text).object();
    Q_ASSERT(!object.isEmpty() || text.trimmed() == "{}");
    return object;
}

// Each key of `expected` must equal that field of `actual`; "error": true asks for a failure.
void compareFields(const QJsonObject& actual, const QJsonObject& expected) {
    if (expected.value(QStringLiteral("error")).toBool()) {
        QVERIFY2(actual.contains(QStringLiteral("error")),
                 qPrintable(QStringLiteral("expected a failure, got ") +
                            QString::fromUtf8(QJsonDocument(actual).toJson(QJsonDocument::Compact))));
        return;
    }
    QVERIFY2(!actual.contains(QStringLiteral("error")) && !actual.contains(QStringLiteral("parse")),
             QJsonDocument(actual).toJson(QJsonDocument::Compact).constData());
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        QVERIFY2(actual.contains(it.key()), qPrintable(it.key()));
        QCOMPARE(actual.value(it.key()), it.value());
    }
}

// Sets TZ for one test and puts the old value back.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const QByteArray& zone)
        : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        ::tzset();
    }
    ~ScopedTimeZone() {
        if (m_had) {
            qputenv("TZ", m_old);
        } else {
            qunsetenv("TZ");
        }
        ::tzset();
    }

private:
    QByteArray m_old;
    bool m_had;
};

}  // namespace

class TstChatModels : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void messageReader_data();
    void messageReader();
    void messageFromJsonObject();
    void writers_data();
    void writers();
    void serverTimesInLocalTime();
    void chatReader_data();
    void chatReader();
    void userChatReader_data();
    void userChatReader();
    void memberReader_data();
    void memberReader();
    void muteStatusReader_data();
    void muteStatusReader();
    void memberTexts_data();
    void memberTexts();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<api::EndpointManager> m_endpoints;
    std::unique_ptr<VirtualClock> m_clock;
    std::unique_ptr<ScopedClock> m_scopedClock;
};

void TstChatModels::init() {
    m_clock = std::make_unique<VirtualClock>();
    m_scopedClock = std::make_unique<ScopedClock>(*m_clock);
    m_preferences = std::make_unique<Preferences>(m_dir.filePath(QStringLiteral("preferences.ini")));
    // No bootstrap is fetched: the media base is the default API origin.
    m_endpoints = std::make_unique<api::EndpointManager>(
        api::EndpointSettings::forDefaults(kMedia, QStringLiteral("wss://ws.zuvaro.test")), *m_preferences);
    m_endpoints->publish();
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
}

void TstChatModels::cleanup() {
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
    m_endpoints.reset();
    m_preferences.reset();
    m_scopedClock.reset();
    m_clock.reset();
}

void TstChatModels::messageReader_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("empty object: all defaults, read now")
        << QByteArray("{}")
        << QByteArray(R"({"id": "", "msgId": "", "seq": 0, "type": 1, "status": 1, "content": {},
                          "replyTo": null, "mentions": null, "reactions": [], "isRevoked": false,
                          "isEdited": false, "burnAfterRead": false, "burnAfterSeconds": 0,
                          "senderAvatar": null, "editedAt": null,
                          "vip": {"level": 0, "badge": "", "badgeIcon": "", "isActive": false},
                          "createdAt": "@now"})");
    QTest::newRow("numeric id as text") << QByteArray(R"({"id": 123})") << QByteArray(R"({"id": "123"})");
    QTest::newRow("real id keeps its fraction")
        << QByteArray(R"({"id": 3.0})") << QByteArray(R"({"id": "3.0"})");
    QTest::newRow("null id is empty") << QByteArray(R"({"id": null})") << QByteArray(R"({"id": ""})");
    QTest::newRow("numeric msg_id fails")
        << QByteArray(R"({"msg_id": 5})") << QByteArray(R"({"error": true})");
    QTest::newRow("text seq fails") << QByteArray(R"({"seq": "5"})") << QByteArray(R"({"error": true})");
    QTest::newRow("real seq fails") << QByteArray(R"({"seq": 5.0})") << QByteArray(R"({"error": true})");
    QTest::newRow("sender avatar made full")
        << QByteArray(R"({"sender_avatar": "uploads/a.png"})")
        << QByteArray(R"({"senderAvatar": "https://api.zuvaro.test/uploads/a.png"})");
    QTest::newRow("empty sender avatar stays empty")
        << QByteArray(R"({"sender_avatar": ""})") << QByteArray(R"({"senderAvatar": ""})");
    QTest::newRow("sender_vip: text level, spaced relative icon, active")
        << QByteArray(R"({"sender_vip": {"level": "2", "badge": 7, "badge_icon": "  /uploads/vip.png ",
                                         "is_active": true}})")
        << QByteArray(R"({"vip": {"level": 2, "badge": "7",
                                  "badgeIcon": "https://api.zuvaro.test/uploads/vip.png", "isActive": true}})");
    QTest::newRow("vip used when sender_vip absent")
        << QByteArray(R"({"vip": {"level": 3, "is_active": true}})")
        << QByteArray(R"({"vip": {"level": 3, "badge": "", "badgeIcon": "", "isActive": true}})");
    QTest::newRow("null sender_vip passes to senderVip")
        << QByteArray(R"({"sender_vip": null, "senderVip": {"level": 4}, "vip": {"level": 9}})")
        << QByteArray(R"({"vip": {"level": 4, "badge": "", "badgeIcon": "", "isActive": false}})");
    QTest::newRow("text sender_vip: no VIP data, later keys not consulted")
        << QByteArray(R"({"sender_vip": "gold", "vip": {"level": 5, "is_active": true}})")
        << QByteArray(R"({"vip": {"level": 0, "badge": "", "badgeIcon": "", "isActive": false}})");
    QTest::newRow("VIP level 3.0 is no whole number")
        << QByteArray(R"({"vip": {"level": 3.0}})") << QByteArray(R"({"vip": {"level": 0, "badge": "",
                                                                      "badgeIcon": "", "isActive": false}})");
    QTest::newRow("VIP is_active as text is inactive")
        << QByteArray(R"({"vip": {"level": "x", "is_active": "true", "badge_icon": "   "}})")
        << QByteArray(R"({"vip": {"level": 0, "badge": "", "badgeIcon": "", "isActive": false}})");
    QTest::newRow("burn_after_read 1 is no burn")
        << QByteArray(R"({"burn_after_read": 1, "burn_after_seconds": 30})")
        << QByteArray(R"({"burnAfterRead": false, "burnAfterSeconds": 30})");
    QTest::newRow("burn_after_read true")
        << QByteArray(R"({"burn_after_read": true})") << QByteArray(R"({"burnAfterRead": true})");
    QTest::newRow("text is_revoked fails")
        << QByteArray(R"({"is_revoked": "yes"})") << QByteArray(R"({"error": true})");
    QTest::newRow("revoked with its author")
        << QByteArray(R"({"is_revoked": true, "revoked_by": "u1", "status": 3, "is_edited": true})")
        << QByteArray(R"({"isRevoked": true, "revokedBy": "u1", "status": 3, "isEdited": true})");
    QTest::newRow("body duration 12.7 truncated")
        << QByteArray(R"({"type": 11, "content": {"duration": 12.7, "call_type": 2, "status": "missed"}})")
        << QByteArray(R"({"type": 11, "content": {"duration": 12, "call_type": "2", "status": "missed"}})");
    QTest::newRow("body duration text 15")
        << QByteArray(R"({"content": {"duration": "15"}})") << QByteArray(R"({"content": {"duration": 15}})");
    QTest::newRow("body duration not a number is absent")
        << QByteArray(R"({"content": {"duration": "soon", "text": "x"}})")
        << QByteArray(R"({"content": {"text": "x"}})");
    QTest::newRow("body duration boolean is absent")
        << QByteArray(R"({"content": {"duration": true}})") << QByteArray(R"({"content": {}})");
    QTest::newRow("body text must be text")
        << QByteArray(R"({"content": {"text": 5}})") << QByteArray(R"({"error": true})");
    QTest::newRow("content must be an object")
        << QByteArray(R"({"content": "hello"})") << QByteArray(R"({"error": true})");
    QTest::newRow("null content is an empty body")
        << QByteArray(R"({"content": null})") << QByteArray(R"({"content": {}})");
    QTest::newRow("latitude as text, null longitude")
        << QByteArray(R"({"type": 6, "content": {"location": {"latitude": "31.2", "longitude": null,
                                                             "title": 7, "address": ""}}})")
        << QByteArray(R"({"content": {"location": {"latitude": 31.2, "longitude": 0, "title": "7"}}})");
    QTest::newRow("unparsable latitude is 0")
        << QByteArray(R"({"content": {"location": {"latitude": "north", "longitude": 121.5}}})")
        << QByteArray(R"({"content": {"location": {"latitude": 0, "longitude": 121.5}}})");
    QTest::newRow("image with its media")
        << QByteArray(R"({"type": 2, "content": {"text": "look", "media": {"url": "/uploads/p.jpg",
                          "width": 640, "height": 480, "size": 2048, "mime_type": "image/jpeg",
                          "media_group_id": 77}}})")
        << QByteArray(R"({"type": 2, "content": {"text": "look", "media": {"url": "/uploads/p.jpg",
                          "width": 640, "height": 480, "size": 2048, "mime_type": "image/jpeg",
                          "media_group_id": "77"}, "mediaGroupId": "77"}})");
    QTest::newRow("media width as text fails")
        << QByteArray(R"({"content": {"media": {"url": "u", "width": "640"}}})")
        << QByteArray(R"({"error": true})");
    QTest::newRow("media as a list fails")
        << QByteArray(R"({"content": {"media": []}})") << QByteArray(R"({"error": true})");
    QTest::newRow("voice, file, sticker")
        << QByteArray(R"({"content": {"voice": {"url": "v", "duration": 4, "size": 10, "transcript": "hi"},
                          "file": {"url": "f", "name": "a.pdf", "size": 5, "mime_type": "application/pdf"},
                          "sticker": {"pack_id": 3, "sticker_id": "s", "url": "su", "emoji": true}}})")
        << QByteArray(R"({"content": {"voice": {"url": "v", "duration": 4, "size": 10, "transcript": "hi"},
                          "file": {"url": "f", "name": "a.pdf", "size": 5, "mime_type": "application/pdf"},
                          "sticker": {"pack_id": "3", "sticker_id": "s", "url": "su", "emoji": "true"}}})");
    QTest::newRow("contact card: avatar made full, null avatar absent")
        << QByteArray(R"({"content": {"contact": {"user_id": "u9", "nickname": "Ann", "avatar": "a.png",
                                                  "bio": "hey"}}})")
        << QByteArray(R"({"content": {"contact": {"user_id": "u9", "nickname": "Ann",
                          "avatar": "https://api.zuvaro.test/a.png", "bio": "hey"}}})");
    QTest::newRow("contact card avatar 'null' is absent")
        << QByteArray(R"({"content": {"contact": {"user_id": "u9", "nickname": "Ann", "avatar": "null"}}})")
        << QByteArray(R"({"content": {"contact": {"user_id": "u9", "nickname": "Ann"}}})");
    QTest::newRow("reply and mentions")
        << QByteArray(
               R"({"reply_to": {"msg_id": "m1", "sender_id": "u2", "sender_name": "Bo", "content": "q"},
                          "mentions": ["u3", "u4"]})")
        << QByteArray(R"({"replyTo": {"msg_id": "m1", "sender_id": "u2", "sender_name": "Bo", "content": "q"},
                          "mentions": ["u3", "u4"]})");
    QTest::newRow("reply_to must be an object")
        << QByteArray(R"({"reply_to": "m1"})") << QByteArray(R"({"error": true})");
    QTest::newRow("mention must be text")
        << QByteArray(R"({"mentions": ["u3", 4]})") << QByteArray(R"({"error": true})");
    QTest::newRow("reactions with and without a time")
        << QByteArray(R"({"reactions": [{"emoji": "👍", "user_id": "u1", "user_name": "Al",
                                         "created_at": "2024-02-03T04:05:06.789Z"}, {"emoji": "🎉"}]})")
        << QByteArray(R"({"reactions": [{"emoji": "👍", "userId": "u1", "userName": "Al",
                                         "createdAt": "2024-02-03T04:05:06.789000Z"},
                                        {"emoji": "🎉", "userId": "", "userName": "", "createdAt": "@now"}]})");
    QTest::newRow("reaction must be an object")
        << QByteArray(R"({"reactions": ["👍"]})") << QByteArray(R"({"error": true})");
    QTest::newRow("created_at in UTC with Z")
        << QByteArray(R"({"created_at": "2024-03-01T08:00:00Z"})")
        << QByteArray(R"({"createdAt": "2024-03-01T08:00:00.000000Z"})");
    QTest::newRow("created_at with offset and microseconds")
        << QByteArray(
               R"({"created_at": "2024-03-01 16:00:00.123456+08:00", "edited_at": "2024-03-01T09:00:00Z"})")
        << QByteArray(
               R"({"createdAt": "2024-03-01T08:00:00.123456Z", "editedAt": "2024-03-01T09:00:00.000000Z"})");
    QTest::newRow("unparsable created_at fails")
        << QByteArray(R"({"created_at": "yesterday"})") << QByteArray(R"({"error": true})");
    QTest::newRow("numeric created_at fails")
        << QByteArray(R"({"created_at": 1700000000})") << QByteArray(R"({"error": true})");
    QTest::newRow("unparsable edited_at fails")
        << QByteArray(R"({"edited_at": ""})") << QByteArray(R"({"error": true})");
}

void TstChatModels::messageReader() {
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, expected);
    compareFields(readDescribed<Message>(json), parseJson(expected));
}

void TstChatModels::messageFromJsonObject() {
    // The object reader: the same record as the reader over the text, and the reason on failure.
    const QJsonObject json =
        parseJson(R"({"id": 9, "msg_id": "c-1", "chat_id": "42", "seq": 7, "sender_id": "u1",
        "sender_name": "Al", "type": 1, "content": {"text": "hi"}, "created_at": "2024-05-06T07:08:09Z"})");
    QString error;
    const std::optional<Message> message = Message::fromJson(json, &error);
    QVERIFY2(message, qPrintable(error));
    QCOMPARE(message->id, QStringLiteral("9"));
    QCOMPARE(message->msgId, QStringLiteral("c-1"));
    QCOMPARE(message->chatId, QStringLiteral("42"));
    QCOMPARE(message->seq, qint64(7));
    QCOMPARE(message->content.text.value_or(QString()), QStringLiteral("hi"));
    QCOMPARE(message->createdAt, *Timestamp::parseIso8601(u"2024-05-06T07:08:09Z"));
    QVERIFY(!message->isUndecrypted());

    QVERIFY(!Message::fromJson(parseJson(R"({"seq": "7"})"), &error));
    QCOMPARE(error, QStringLiteral("seq: expected integer, got string"));
    QVERIFY(!Message::fromJson(parseJson(R"({"content": {"media": {"size": "big"}}})"), &error));
    QCOMPARE(error, QStringLiteral("content.media.size: expected integer, got string"));
}

void TstChatModels::writers_data() {
    QTest::addColumn<QJsonObject>("written");
    QTest::addColumn<QByteArray>("expected");

    MessageContent textOnly;
    textOnly.text = QStringLiteral("hi");
    QTest::newRow("content with only a text") << textOnly.toJson() << QByteArray(R"({"text": "hi"})");
    QTest::newRow("empty content") << MessageContent().toJson() << QByteArray("{}");

    MediaInfo ungrouped;
    ungrouped.url = QStringLiteral("/uploads/p.jpg");
    ungrouped.mediaGroupId = QString();
    QTest::newRow("media without group id")
        << ungrouped.toJson() << QByteArray(R"({"url": "/uploads/p.jpg", "size": 0, "mime_type": ""})");
    QTest::newRow("media with every part")
        << MediaInfo{QStringLiteral("u"),         QStringLiteral("t"), 640, 480, 9, 100,
                     QStringLiteral("video/mp4"), QStringLiteral("g1")}
               .toJson()
        << QByteArray(R"({"url": "u", "thumbnail": "t", "width": 640, "height": 480, "duration": 9,
                          "size": 100, "mime_type": "video/mp4", "media_group_id": "g1"})");
    QTest::newRow("voice with an empty transcript")
        << VoiceInfo{QStringLiteral("v"), 3, 12, QString()}.toJson()
        << QByteArray(R"({"url": "v", "duration": 3, "size": 12})");
    QTest::newRow("voice with a transcript")
        << VoiceInfo{QStringLiteral("v"), 3, 12, QStringLiteral("hello")}.toJson()
        << QByteArray(R"({"url": "v", "duration": 3, "size": 12, "transcript": "hello"})");
    QTest::newRow("file, always four keys")
        << FileInfo().toJson() << QByteArray(R"({"url": "", "name": "", "mime_type": "", "size": 0})");
    QTest::newRow("location with an empty title")
        << LocationInfo{31.2, 121.5, QString(), QStringLiteral("Bund")}.toJson()
        << QByteArray(R"({"latitude": 31.2, "longitude": 121.5, "address": "Bund"})");

    ContactCardInfo card;
    card.userId = QStringLiteral("u1");
    card.nickname = QStringLiteral("Al");
    card.username = QString();
    card.emojiAvatar = QStringLiteral("🐱");
    QTest::newRow("contact card, optional parts when present")
        << card.toJson()
        << QByteArray(R"({"user_id": "u1", "nickname": "Al", "username": "", "emoji_avatar": "🐱"})");
    QTest::newRow("sticker without emoji")
        << StickerInfo{QStringLiteral("p"), QStringLiteral("s"), QStringLiteral("u"), std::nullopt}.toJson()
        << QByteArray(R"({"pack_id": "p", "sticker_id": "s", "url": "u"})");

    ReplyInfo reply;
    reply.msgId = QStringLiteral("m");
    QTest::newRow("reply, always four keys")
        << reply.toJson()
        << QByteArray(R"({"msg_id": "m", "sender_id": "", "sender_name": "", "content": ""})");

    MessageContent call;
    call.text = QStringLiteral("Call");
    call.callType = QStringLiteral("video");
    call.status = QStringLiteral("ended");
    call.duration = 61;
    QTest::newRow("call record body")
        << call.toJson()
        << QByteArray(R"({"text": "Call", "call_type": "video", "status": "ended", "duration": 61})");

    MessageContent nested;
    nested.media = MediaInfo();
    nested.media->url = QStringLiteral("u");
    nested.media->size = 1;
    nested.location = LocationInfo();
    nested.location->latitude = 1.5;
    QTest::newRow("content with nested records")
        << nested.toJson() << QByteArray(R"({"media": {"url": "u", "size": 1, "mime_type": ""},
                          "location": {"latitude": 1.5, "longitude": 0}})");
}

void TstChatModels::writers() {
    QFETCH(QJsonObject, written);
    QFETCH(QByteArray, expected);
    QCOMPARE(written, parseJson(expected));
}

void TstChatModels::serverTimesInLocalTime() {
    ScopedTimeZone shanghai("Asia/Shanghai");
    // A UTC text is the same instant, shown in local time.
    std::optional<Message> message =
        Message::fromJson(parseJson(R"({"created_at": "2024-03-01T08:00:00Z"})"));
    QVERIFY(message);
    QCOMPARE(message->createdAt.toLocalFields(), (DateTimeFields{2024, 3, 1, 16, 0, 0, 0}));
    // A text without a zone is local time already.
    message = Message::fromJson(parseJson(R"({"created_at": "2024-03-01T08:00:00"})"));
    QVERIFY(message);
    QCOMPARE(message->createdAt.toIso8601Utc(), QStringLiteral("2024-03-01T00:00:00.000000Z"));

    // The server's zero time is no time in any zone; the local year decides.
    QVERIFY(!wire::parseOptionalServerDateTime(QJsonValue(QStringLiteral("0001-01-01T00:00:00Z"))));
    QVERIFY(wire::parseOptionalServerDateTime(QJsonValue(QStringLiteral("0002-01-01T00:00:00Z"))));
    {
        ScopedTimeZone newYork("America/New_York");
        // Still year 2 in UTC, but year 1 here.
        QVERIFY(!wire::parseOptionalServerDateTime(QJsonValue(QStringLiteral("0002-01-01T02:00:00Z"))));
    }
    QVERIFY(wire::parseOptionalServerDateTime(QJsonValue(QStringLiteral("0002-01-01T02:00:00Z"))));
}

void TstChatModels::chatReader_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("empty object: may send, may not add or pin, read now")
        << QByteArray("{}")
        << QByteArray(R"({"id": "", "uuid": "", "type": "private", "name": null, "avatar": null,
                          "memberCount": 0, "onlineCount": 0, "myRole": 0, "pendingRequest": false,
                          "isPublic": false, "canSendMessage": true, "canSendMedia": true,
                          "canSendLinks": true, "canAddMembers": false, "canPinMessages": false,
                          "allowAnonymous": false, "allowForward": true, "allowViewHistory": true,
                          "memberProtection": false, "joinApproval": false,
                          "vip": {"level": 0, "badge": "", "badgeIcon": "", "isActive": false},
                          "createdAt": "@now"})");
    QTest::newRow("type 1 private") << QByteArray(R"({"type": 1})") << QByteArray(R"({"type": "private"})");
    QTest::newRow("type 2 group") << QByteArray(R"({"type": 2})") << QByteArray(R"({"type": "group"})");
    QTest::newRow("type 3 channel") << QByteArray(R"({"type": 3})") << QByteArray(R"({"type": "channel"})");
    QTest::newRow("type 4 private") << QByteArray(R"({"type": 4})") << QByteArray(R"({"type": "private"})");
    QTest::newRow("type 0 private") << QByteArray(R"({"type": 0})") << QByteArray(R"({"type": "private"})");
    QTest::newRow("text type fails") << QByteArray(R"({"type": "2"})") << QByteArray(R"({"error": true})");
    QTest::newRow("numeric id as text")
        << QByteArray(R"({"id": 42, "uuid": "c-42"})") << QByteArray(R"({"id": "42", "uuid": "c-42"})");
    QTest::newRow("zero time is read as now")
        << QByteArray(R"({"created_at": "0001-01-01T00:00:00Z"})") << QByteArray(R"({"createdAt": "@now"})");
    QTest::newRow("empty time is read as now")
        << QByteArray(R"({"created_at": "  "})") << QByteArray(R"({"createdAt": "@now"})");
    QTest::newRow("junk time is read as now")
        << QByteArray(R"({"created_at": "last week"})") << QByteArray(R"({"createdAt": "@now"})");
    QTest::newRow("number as time is read as now")
        << QByteArray(R"({"created_at": 1700000000})") << QByteArray(R"({"createdAt": "@now"})");
    QTest::newRow("time with space separator and no colon in the offset")
        << QByteArray(R"({"created_at": " 2023-06-07 10:11:12.5+0800 "})")
        << QByteArray(R"({"createdAt": "2023-06-07T02:11:12.500000Z"})");
    QTest::newRow("group with counts, permissions and the other user's VIP")
        << QByteArray(R"({"type": 2, "name": "Team", "avatar": "/uploads/g.png", "description": "d",
                          "member_count": 12, "online_count": 3, "my_role": 3, "pending_request": true,
                          "is_public": true, "invite_link": "https://zuvaro.test/j/1", "username": "team",
                          "can_send_message": false, "can_send_media": false, "can_send_links": false,
                          "can_add_members": true, "can_pin_messages": true, "allow_anonymous": true,
                          "allow_forward": false, "allow_view_history": false, "member_protection": true,
                          "join_approval": true, "vip": {"level": 1, "badge": "gold", "badge_icon": "b.png",
                          "is_active": true}})")
        << QByteArray(R"({"type": "group", "name": "Team", "avatar": "https://api.zuvaro.test/uploads/g.png",
                          "memberCount": 12, "onlineCount": 3, "myRole": 3, "pendingRequest": true,
                          "isPublic": true, "inviteLink": "https://zuvaro.test/j/1", "username": "team",
                          "canSendMessage": false, "canSendMedia": false, "canSendLinks": false,
                          "canAddMembers": true, "canPinMessages": true, "allowAnonymous": true,
                          "allowForward": false, "allowViewHistory": false, "memberProtection": true,
                          "joinApproval": true, "vip": {"level": 1, "badge": "gold",
                          "badgeIcon": "https://api.zuvaro.test/b.png", "isActive": true}})");
    QTest::newRow("empty avatar stays empty")
        << QByteArray(R"({"avatar": ""})") << QByteArray(R"({"avatar": ""})");
    QTest::newRow("private chat's other user")
        << QByteArray(R"({"target_user_id": "u7", "emoji_avatar": "🐶", "nickname_color": "name:3"})")
        << QByteArray(R"({"targetUserId": "u7", "emojiAvatar": "🐶", "nicknameColor": "name:3"})");
    QTest::newRow("text member_count fails")
        << QByteArray(R"({"member_count": "12"})") << QByteArray(R"({"error": true})");
    QTest::newRow("numeric target_user_id fails")
        << QByteArray(R"({"target_user_id": 7})") << QByteArray(R"({"error": true})");
    QTest::newRow("text can_send_message fails")
        << QByteArray(R"({"can_send_message": "false"})") << QByteArray(R"({"error": true})");
}

void TstChatModels::chatReader() {
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, expected);
    compareFields(readDescribed<Chat>(json), parseJson(expected));
}

void TstChatModels::userChatReader_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("empty object")
        << QByteArray("{}")
        << QByteArray(R"({"id": "", "chatId": "", "targetId": null, "lastMsgTime": null, "lastMsgType": null,
                          "lastMsgSeq": 0, "lastMsgMediaUrl": null, "unreadCount": 0, "isPinned": false,
                          "isMuted": false, "pendingRequest": null, "pendingRequestCount": null,
                          "type": null, "username": null, "memberCount": 0})");
    QTest::newRow("ids in their text form")
        << QByteArray(R"({"id": 5, "chat_id": 42, "target_id": 7, "target_uuid": 8, "username": 99})")
        << QByteArray(R"({"id": "5", "chatId": "42", "targetId": "7", "targetUuid": "8", "username": "99"})");
    QTest::newRow("zero last time gives no time")
        << QByteArray(R"({"last_msg_time": "0001-01-01T00:00:00Z"})")
        << QByteArray(R"({"lastMsgTime": null})");
    QTest::newRow("empty last time gives no time")
        << QByteArray(R"({"last_msg_time": ""})") << QByteArray(R"({"lastMsgTime": null})");
    QTest::newRow("junk last time gives no time")
        << QByteArray(R"({"last_msg_time": "later"})") << QByteArray(R"({"lastMsgTime": null})");
    QTest::newRow("last message")
        << QByteArray(
               R"({"last_msg_text": "hi", "last_msg_sender": "Al", "last_msg_time": "2024-02-02T02:02:02Z",
                          "last_msg_type": 2, "last_msg_seq": 31, "last_msg_media_url": "uploads/t.jpg",
                          "unread_count": 4})")
        << QByteArray(
               R"({"lastMsgText": "hi", "lastMsgSender": "Al", "lastMsgTime": "2024-02-02T02:02:02.000000Z",
                          "lastMsgType": 2, "lastMsgSeq": 31,
                          "lastMsgMediaUrl": "https://api.zuvaro.test/uploads/t.jpg", "unreadCount": 4})");
    QTest::newRow("empty media url counts as absent")
        << QByteArray(R"({"last_msg_media_url": ""})") << QByteArray(R"({"lastMsgMediaUrl": null})");
    QTest::newRow("flags and join requests")
        << QByteArray(
               R"({"is_pinned": true, "is_muted": true, "pending_request": false, "pending_request_count": 2,
                          "type": 3, "member_count": 800, "name": "News", "avatar": "",
                          "vip": {"level": "1", "is_active": true}})")
        << QByteArray(
               R"({"isPinned": true, "isMuted": true, "pendingRequest": false, "pendingRequestCount": 2,
                          "type": 3, "memberCount": 800, "name": "News", "avatar": "",
                          "vip": {"level": 1, "badge": "", "badgeIcon": "", "isActive": true}})");
    QTest::newRow("text unread count fails")
        << QByteArray(R"({"unread_count": "4"})") << QByteArray(R"({"error": true})");
    QTest::newRow("text last message type fails")
        << QByteArray(R"({"last_msg_type": "2"})") << QByteArray(R"({"error": true})");
    QTest::newRow("numeric name fails") << QByteArray(R"({"name": 5})") << QByteArray(R"({"error": true})");
}

void TstChatModels::userChatReader() {
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, expected);
    compareFields(readDescribed<UserChat>(json), parseJson(expected));
}

void TstChatModels::memberReader_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("empty object")
        << QByteArray("{}")
        << QByteArray(R"({"userId": "", "username": "", "nickname": "", "avatar": null, "role": 1,
                          "isOnline": false, "isMuted": false, "muteEndTime": null})");
    QTest::newRow("muted admin with an end time")
        << QByteArray(R"({"user_id": "u1", "username": "al", "nickname": "Al", "avatar": "a.png", "role": 2,
                          "is_online": true, "is_muted": true, "mute_end_time": "2024-01-03T00:00:00+08:00",
                          "nickname_color": "bg:2", "emoji_avatar": "🐱", "vip": {"level": 2}})")
        << QByteArray(R"({"userId": "u1", "username": "al", "nickname": "Al",
                          "avatar": "https://api.zuvaro.test/a.png", "role": 2, "isOnline": true,
                          "isMuted": true, "muteEndTime": "2024-01-02T16:00:00.000000Z",
                          "nicknameColor": "bg:2", "emojiAvatar": "🐱",
                          "vip": {"level": 2, "badge": "", "badgeIcon": "", "isActive": false}})");
    QTest::newRow("unparsable mute end fails")
        << QByteArray(R"({"mute_end_time": "tomorrow"})") << QByteArray(R"({"error": true})");
    QTest::newRow("null mute end is absent")
        << QByteArray(R"({"mute_end_time": null})") << QByteArray(R"({"muteEndTime": null})");
    QTest::newRow("numeric user id fails")
        << QByteArray(R"({"user_id": 10001})") << QByteArray(R"({"error": true})");
    QTest::newRow("text role fails") << QByteArray(R"({"role": "3"})") << QByteArray(R"({"error": true})");
}

void TstChatModels::memberReader() {
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, expected);
    compareFields(readDescribed<ChatMember>(json), parseJson(expected));
}

void TstChatModels::muteStatusReader_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("empty object") << QByteArray("{}")
                                  << QByteArray(R"({"isMuted": false, "muteEndTime": null})");
    QTest::newRow("muted until")
        << QByteArray(R"({"is_muted": true, "mute_end_time": "2024-01-01T01:00:00Z"})")
        << QByteArray(R"({"isMuted": true, "muteEndTime": "2024-01-01T01:00:00.000000Z"})");
    QTest::newRow("empty end is absent") << QByteArray(R"({"is_muted": true, "mute_end_time": ""})")
                                         << QByteArray(R"({"isMuted": true, "muteEndTime": null})");
    QTest::newRow("unparsable end is absent") << QByteArray(R"({"is_muted": true, "mute_end_time": "never"})")
                                              << QByteArray(R"({"isMuted": true, "muteEndTime": null})");
    QTest::newRow("numeric end is absent")
        << QByteArray(R"({"mute_end_time": 1700000000})") << QByteArray(R"({"muteEndTime": null})");
    QTest::newRow("text is_muted fails")
        << QByteArray(R"({"is_muted": "true"})") << QByteArray(R"({"error": true})");
}

void TstChatModels::muteStatusReader() {
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, expected);
    compareFields(readDescribed<MuteStatus>(json), parseJson(expected));
}

void TstChatModels::memberTexts_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<qint64>("role");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<qint64>("endInSeconds");  // 0: no end time
    QTest::addColumn<QString>("roleName");
    QTest::addColumn<QString>("muteText");

    const int en = int(AppLanguage::en);
    const int zhCN = int(AppLanguage::zhCN);
    const int zhTW = int(AppLanguage::zhTW);
    QTest::newRow("en owner, not muted")
        << en << qint64(3) << false << qint64(0) << QStringLiteral("Owner") << QString();
    QTest::newRow("en admin, muted for good")
        << en << qint64(2) << true << qint64(0) << QStringLiteral("Admin")
        << QStringLiteral("Muted permanently");
    QTest::newRow("en member, two days and three hours")
        << en << qint64(1) << true << qint64(2 * 86400 + 3 * 3600) << QStringLiteral("Member")
        << QStringLiteral("Muted for 2 days");
    QTest::newRow("en role 7 is a member, exactly one day")
        << en << qint64(7) << true << qint64(86400) << QStringLiteral("Member")
        << QStringLiteral("Muted for 1 days");
    QTest::newRow("en below a day: hours") << en << qint64(0) << true << qint64(3 * 3600 + 59 * 60)
                                           << QStringLiteral("Member") << QStringLiteral("Muted for 3 hours");
    QTest::newRow("en below an hour: minutes")
        << en << qint64(1) << true << qint64(59 * 60 + 59) << QStringLiteral("Member")
        << QStringLiteral("Muted for 59 minutes");
    QTest::newRow("en thirty seconds: 0 minutes")
        << en << qint64(1) << true << qint64(30) << QStringLiteral("Member")
        << QStringLiteral("Muted for 0 minutes");
    QTest::newRow("en mute over") << en << qint64(1) << true << qint64(-1) << QStringLiteral("Member")
                                  << QString();
    QTest::newRow("zh-CN owner, permanent")
        << zhCN << qint64(3) << true << qint64(0) << QStringLiteral("群主") << QStringLiteral("永久禁言");
    QTest::newRow("zh-CN admin, hours") << zhCN << qint64(2) << true << qint64(5 * 3600)
                                        << QStringLiteral("管理员") << QStringLiteral("禁言 5 小时");
    QTest::newRow("zh-CN member, minutes") << zhCN << qint64(1) << true << qint64(600)
                                           << QStringLiteral("成员") << QStringLiteral("禁言 10 分钟");
    QTest::newRow("zh-TW admin, days") << zhTW << qint64(2) << true << qint64(3 * 86400)
                                       << QStringLiteral("管理員") << QStringLiteral("禁言 3 天");
    QTest::newRow("zh-TW member, hours") << zhTW << qint64(1) << true << qint64(7200)
                                         << QStringLiteral("成員") << QStringLiteral("禁言 2 小時");
    QTest::newRow("zh-TW owner, minutes") << zhTW << qint64(3) << true << qint64(120)
                                          << QStringLiteral("群主") << QStringLiteral("禁言 2 分鐘");
}

void TstChatModels::memberTexts() {
    QFETCH(int, language);
    QFETCH(qint64, role);
    QFETCH(bool, muted);
    QFETCH(qint64, endInSeconds);
    QFETCH(QString, roleName);
    QFETCH(QString, muteText);

    AppLocalizations::setCurrentLanguage(AppLanguage(language));
    ChatMember member;
    member.role = role;
    member.isMuted = muted;
    if (endInSeconds != 0) {
        member.muteEndTime = m_clock->now() + std::chrono::seconds(endInSeconds);
    }
    QCOMPARE(member.roleName(), roleName);
    QCOMPARE(member.muteStatusText(), muteText);

    // The remaining time follows the clock.
    if (muted && endInSeconds > 0) {
        m_clock->advance(std::chrono::seconds(endInSeconds + 1));
        QCOMPARE(member.muteStatusText(), QString());
    }

    member.username = QStringLiteral("al");
    QCOMPARE(member.displayName(), QStringLiteral("al"));
    member.nickname = QStringLiteral("Al");
    QCOMPARE(member.displayName(), QStringLiteral("Al"));
}

QTEST_GUILESS_MAIN(TstChatModels)
#include "tst_chat_models.moc"
