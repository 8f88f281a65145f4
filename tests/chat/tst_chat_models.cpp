// The wire models of messages, read from raw JSON text and written back.
#include "tests/chat/tst_chat_models.h"
#include "tests/support/test_class_runner.h"

namespace {

// Checks how message JSON becomes records and how records become JSON again. Reader rows pair raw
// input with the fields expected from it, and a refused message is described by an error flag;
// writer rows pair a record's JSON with the exact object expected. init() fixes the clock, the
// published media origin and the language, on which missing times and relative avatar paths
// depend, and cleanup() takes them down in reverse. The time tests change the process's zone
// through a scoped object, so zones can nest and return to the previous one.
const QString kMedia = QStringLiteral("https://api.zuvaro.test");

// Sets TZ for one test and puts the old value back.
class ScopedTimeZone {
public:
    // The old value and the flag are read in the initialiser list, before the body overwrites TZ.
    // Objects can nest: an inner one saves the outer one's zone and brings it back.
    explicit ScopedTimeZone(const QByteArray& zone)
        : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ")) {
        // Changing the variable is not enough by itself: the C library keeps the zone it has
        // already read until tzset() reads TZ again.
        qputenv("TZ", zone);
        ::tzset();
    }
    ~ScopedTimeZone() {
        if (m_had) {
            qputenv("TZ", m_old);
        } else {
            // An unset TZ means the system's own zone while an empty one does not, so a variable
            // that was missing must be removed again, not set to empty.
            qunsetenv("TZ");
        }
        ::tzset();
    }

private:
    QByteArray m_old;
    // qgetenv() returns empty bytes both for a missing and for an empty variable; this flag tells
    // them apart.
    bool m_had;
};

}  // namespace

void TstChatModels::init() {
    m_clock = std::make_unique<VirtualClock>();
    // Refers to the clock above, so it is created after it and released before it. While it lives,
    // a message without a time gets the virtual clock's time, which is what lets a row expect an
    // exact "@now".
    m_scopedClock = std::make_unique<ScopedClock>(*m_clock);
    m_preferences = std::make_unique<Preferences>(m_dir.filePath(QStringLiteral("preferences.ini")));
    // No bootstrap is fetched: the media base is the default API origin.
    m_endpoints = std::make_unique<api::EndpointManager>(
        api::EndpointSettings::forDefaults(kMedia, QStringLiteral("wss://ws.zuvaro.test")), *m_preferences);
    // The readers take no endpoint argument, so the origin they put before relative avatar paths
    // has to be published before a message is read.
    m_endpoints->publish();
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
}

void TstChatModels::cleanup() {
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
    // The endpoint manager was built on the preferences, and the scoped clock on the clock, so
    // each user goes before what it uses.
    m_endpoints.reset();
    m_preferences.reset();
    m_scopedClock.reset();
    m_clock.reset();
}

// Each row names only the fields it is about. An expected error flag means the whole message is
// refused; other rows show odd values being converted or replaced by a default. Which of the two
// happens differs from field to field, so a change to one reader should not be copied blindly to
// another.
void TstChatModels::messageReader_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("expected");

    // No key is required. Absent mentions stay null while absent reactions become an empty list,
    // and a missing created_at is filled from the clock.
    QTest::newRow("empty object: all defaults, read now")
        << QByteArray("{}")
        << QByteArray(R"({"id": "", "msgId": "", "seq": 0, "type": 1, "status": 1, "content": {},
                          "replyTo": null, "mentions": null, "reactions": [], "isRevoked": false,
                          "isEdited": false, "burnAfterRead": false, "burnAfterSeconds": 0,
                          "senderAvatar": null, "editedAt": null,
                          "vip": {"level": 0, "badge": "", "badgeIcon": "", "isActive": false},
                          "createdAt": "@now"})");
    QTest::newRow("numeric id as text") << QByteArray(R"({"id": 123})") << QByteArray(R"({"id": "123"})");
    // A parsed double would no longer show the ".0", so this holds only when the number's own text
    // is read.
    QTest::newRow("real id keeps its fraction")
        << QByteArray(R"({"id": 3.0})") << QByteArray(R"({"id": "3.0"})");
    QTest::newRow("null id is empty") << QByteArray(R"({"id": null})") << QByteArray(R"({"id": ""})");
    // Unlike id, msg_id is strict: a number is not turned into text but fails the message.
    QTest::newRow("numeric msg_id fails")
        << QByteArray(R"({"msg_id": 5})") << QByteArray(R"({"error": true})");
    QTest::newRow("text seq fails") << QByteArray(R"({"seq": "5"})") << QByteArray(R"({"error": true})");
    // Even a whole value fails when it is written as a real number.
    QTest::newRow("real seq fails") << QByteArray(R"({"seq": 5.0})") << QByteArray(R"({"error": true})");
    // The path has no leading slash, so one is put between the origin and the path.
    QTest::newRow("sender avatar made full")
        << QByteArray(R"({"sender_avatar": "uploads/a.png"})")
        << QByteArray(R"({"senderAvatar": "https://api.zuvaro.test/uploads/a.png"})");
    // Sent but empty stays an empty text and gets no origin; a missing avatar is null, as in the
    // first row.
    QTest::newRow("empty sender avatar stays empty")
        << QByteArray(R"({"sender_avatar": ""})") << QByteArray(R"({"senderAvatar": ""})");
    // The VIP record is lenient: "2" is read as 2, the number 7 becomes text, and the icon is
    // trimmed before the origin is added.
    QTest::newRow("sender_vip: text level, spaced relative icon, active")
        << QByteArray(R"({"sender_vip": {"level": "2", "badge": 7, "badge_icon": "  /uploads/vip.png ",
                                         "is_active": true}})")
        << QByteArray(R"({"vip": {"level": 2, "badge": "7",
                                  "badgeIcon": "https://api.zuvaro.test/uploads/vip.png", "isActive": true}})");
    QTest::newRow("vip used when sender_vip absent")
        << QByteArray(R"({"vip": {"level": 3, "is_active": true}})")
        << QByteArray(R"({"vip": {"level": 3, "badge": "", "badgeIcon": "", "isActive": true}})");
    // The keys are tried in the order sender_vip, senderVip, vip. A null counts as absent, so the
    // search goes on and level 4 wins over 9.
    QTest::newRow("null sender_vip passes to senderVip")
        << QByteArray(R"({"sender_vip": null, "senderVip": {"level": 4}, "vip": {"level": 9}})")
        << QByteArray(R"({"vip": {"level": 4, "badge": "", "badgeIcon": "", "isActive": false}})");
    // A value that is present but no object ends the search and gives the defaults, without
    // failing the message.
    QTest::newRow("text sender_vip: no VIP data, later keys not consulted")
        << QByteArray(R"({"sender_vip": "gold", "vip": {"level": 5, "is_active": true}})")
        << QByteArray(R"({"vip": {"level": 0, "badge": "", "badgeIcon": "", "isActive": false}})");
    // A level in the wrong form falls back to 0; for seq the same form is an error.
    QTest::newRow("VIP level 3.0 is no whole number")
        << QByteArray(R"({"vip": {"level": 3.0}})") << QByteArray(R"({"vip": {"level": 0, "badge": "",
                                                                      "badgeIcon": "", "isActive": false}})");
    // The icon is only spaces, so it is empty once trimmed, and no origin is put before it.
    QTest::newRow("VIP is_active as text is inactive")
        << QByteArray(R"({"vip": {"level": "x", "is_active": "true", "badge_icon": "   "}})")
        << QByteArray(R"({"vip": {"level": 0, "badge": "", "badgeIcon": "", "isActive": false}})");
    // Only a JSON true turns burning on. The number 1 is no error either, and the seconds are
    // still read.
    QTest::newRow("burn_after_read 1 is no burn")
        << QByteArray(R"({"burn_after_read": 1, "burn_after_seconds": 30})")
        << QByteArray(R"({"burnAfterRead": false, "burnAfterSeconds": 30})");
    QTest::newRow("burn_after_read true")
        << QByteArray(R"({"burn_after_read": true})") << QByteArray(R"({"burnAfterRead": true})");
    // This flag is strict, in contrast to burn_after_read: a wrong type fails the message.
    QTest::newRow("text is_revoked fails")
        << QByteArray(R"({"is_revoked": "yes"})") << QByteArray(R"({"error": true})");
    QTest::newRow("revoked with its author")
        << QByteArray(R"({"is_revoked": true, "revoked_by": "u1", "status": 3, "is_edited": true})")
        << QByteArray(R"({"isRevoked": true, "revokedBy": "u1", "status": 3, "isEdited": true})");
    // The fraction is cut, not rounded, so 12.7 gives 12 and not 13. The numeric call_type becomes
    // text.
    QTest::newRow("body duration 12.7 truncated")
        << QByteArray(R"({"type": 11, "content": {"duration": 12.7, "call_type": 2, "status": "missed"}})")
        << QByteArray(R"({"type": 11, "content": {"duration": 12, "call_type": "2", "status": "missed"}})");
    QTest::newRow("body duration text 15")
        << QByteArray(R"({"content": {"duration": "15"}})") << QByteArray(R"({"content": {"duration": 15}})");
    // An unreadable duration is dropped alone; the rest of the body survives.
    QTest::newRow("body duration not a number is absent")
        << QByteArray(R"({"content": {"duration": "soon", "text": "x"}})")
        << QByteArray(R"({"content": {"text": "x"}})");
    // A boolean is not taken as 0 or 1.
    QTest::newRow("body duration boolean is absent")
        << QByteArray(R"({"content": {"duration": true}})") << QByteArray(R"({"content": {}})");
    QTest::newRow("body text must be text")
        << QByteArray(R"({"content": {"text": 5}})") << QByteArray(R"({"error": true})");
    QTest::newRow("content must be an object")
        << QByteArray(R"({"content": "hello"})") << QByteArray(R"({"error": true})");
    // Null is treated like a missing body, whereas the text in the row above is refused.
    QTest::newRow("null content is an empty body")
        << QByteArray(R"({"content": null})") << QByteArray(R"({"content": {}})");
    // Coordinates are read from text as well, null counts as 0, a numeric title becomes text, and
    // the empty address does not appear in the result.
    QTest::newRow("latitude as text, null longitude")
        << QByteArray(R"({"type": 6, "content": {"location": {"latitude": "31.2", "longitude": null,
                                                             "title": 7, "address": ""}}})")
        << QByteArray(R"({"content": {"location": {"latitude": 31.2, "longitude": 0, "title": "7"}}})");
    // An unreadable coordinate becomes 0 instead of being dropped as a duration is.
    QTest::newRow("unparsable latitude is 0")
        << QByteArray(R"({"content": {"location": {"latitude": "north", "longitude": 121.5}}})")
        << QByteArray(R"({"content": {"location": {"latitude": 0, "longitude": 121.5}}})");
    // The media path stays relative, unlike an avatar. The numeric group id becomes text and shows
    // up twice, in the media record and on the body.
    QTest::newRow("image with its media")
        << QByteArray(R"({"type": 2, "content": {"text": "look", "media": {"url": "/uploads/p.jpg",
                          "width": 640, "height": 480, "size": 2048, "mime_type": "image/jpeg",
                          "media_group_id": 77}}})")
        << QByteArray(R"({"type": 2, "content": {"text": "look", "media": {"url": "/uploads/p.jpg",
                          "width": 640, "height": 480, "size": 2048, "mime_type": "image/jpeg",
                          "media_group_id": "77"}, "mediaGroupId": "77"}})");
    // Media sizes are strict, so text that holds a number fails, although the body's duration
    // accepts it.
    QTest::newRow("media width as text fails")
        << QByteArray(R"({"content": {"media": {"url": "u", "width": "640"}}})")
        << QByteArray(R"({"error": true})");
    QTest::newRow("media as a list fails")
        << QByteArray(R"({"content": {"media": []}})") << QByteArray(R"({"error": true})");
    // The sticker fields take other simple values as text: 3 becomes "3" and true becomes "true".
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
    // The word null sent as text counts as no avatar; otherwise it would be treated as a relative
    // path and get the origin.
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
    // One wrong element fails the whole message; it is not skipped.
    QTest::newRow("mention must be text")
        << QByteArray(R"({"mentions": ["u3", 4]})") << QByteArray(R"({"error": true})");
    // A reaction needs only its emoji here: the missing user becomes empty text and the missing
    // time the current one. Times are written with six decimals, so .789 becomes .789000.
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
    // 16:00 at +08:00 is 08:00 in UTC. A space is accepted in place of the T, and all six decimals
    // are kept.
    QTest::newRow("created_at with offset and microseconds")
        << QByteArray(
               R"({"created_at": "2024-03-01 16:00:00.123456+08:00", "edited_at": "2024-03-01T09:00:00Z"})")
        << QByteArray(
               R"({"createdAt": "2024-03-01T08:00:00.123456Z", "editedAt": "2024-03-01T09:00:00.000000Z"})");
    // Only a missing time is replaced by the current one; a time that cannot be read fails the
    // message.
    QTest::newRow("unparsable created_at fails")
        << QByteArray(R"({"created_at": "yesterday"})") << QByteArray(R"({"error": true})");
    QTest::newRow("numeric created_at fails")
        << QByteArray(R"({"created_at": 1700000000})") << QByteArray(R"({"error": true})");
    // An empty text is not the same as a missing key, so it fails too.
    QTest::newRow("unparsable edited_at fails")
        << QByteArray(R"({"edited_at": ""})") << QByteArray(R"({"error": true})");
}

void TstChatModels::messageReader() {
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, expected);
    // Compares the fields named in the expected object, so a row need not spell out the whole
    // message.
    compareFields(readDescribed<Message>(json), parseJsonAtNow(expected));
}

void TstChatModels::messageFromJsonObject() {
    // The object reader: the same record as the reader over the text, and the reason on failure.
    const QJsonObject json =
        parseJsonAtNow(R"({"id": 9, "msg_id": "c-1", "chat_id": "42", "seq": 7, "sender_id": "u1",
        "sender_name": "Al", "type": 1, "content": {"text": "hi"}, "created_at": "2024-05-06T07:08:09Z"})");
    QString error;
    const std::optional<Message> message = Message::fromJson(json, &error);
    QVERIFY2(message, qPrintable(error));
    QCOMPARE(message->id, QStringLiteral("9"));
    QCOMPARE(message->msgId, QStringLiteral("c-1"));
    QCOMPARE(message->chatId, QStringLiteral("42"));
    QCOMPARE(message->seq, qint64(7));
    QCOMPARE(message->content.text.value_or(QString()), QStringLiteral("hi"));
    // The parsed value is dereferenced directly, which relies on this fixed text being a valid
    // time.
    QCOMPARE(message->createdAt, *Timestamp::parseIso8601(u"2024-05-06T07:08:09Z"));
    QVERIFY(!message->isUndecrypted());

    // The error text starts with the path to the field, with dots for nested records, so a failure
    // deep in the body can be located. The same string is passed again and holds the latest
    // failure.
    QVERIFY(!Message::fromJson(parseJsonAtNow(R"({"seq": "7"})"), &error));
    QCOMPARE(error, QStringLiteral("seq: expected integer, got string"));
    QVERIFY(!Message::fromJson(parseJsonAtNow(R"({"content": {"media": {"size": "big"}}})"), &error));
    QCOMPARE(error, QStringLiteral("content.media.size: expected integer, got string"));
}

// Qt Test calls this data function before init() runs for a row, and the records are written to
// JSON right here. The writers must therefore not depend on the virtual clock or the published
// endpoints.
void TstChatModels::writers_data() {
    QTest::addColumn<QJsonObject>("written");
    QTest::addColumn<QByteArray>("expected");

    MessageContent textOnly;
    textOnly.text = QStringLiteral("hi");
    QTest::newRow("content with only a text") << textOnly.toJson() << QByteArray(R"({"text": "hi"})");
    QTest::newRow("empty content") << MessageContent().toJson() << QByteArray("{}");

    MediaInfo ungrouped;
    ungrouped.url = QStringLiteral("/uploads/p.jpg");
    // The group id is set but empty, and the key is left out. Size and MIME type are written even
    // when they hold nothing, and unset dimensions are not.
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
    // A default record still writes all its keys, while the location below drops its empty title.
    QTest::newRow("file, always four keys")
        << FileInfo().toJson() << QByteArray(R"({"url": "", "name": "", "mime_type": "", "size": 0})");
    QTest::newRow("location with an empty title")
        << LocationInfo{31.2, 121.5, QString(), QStringLiteral("Bund")}.toJson()
        << QByteArray(R"({"latitude": 31.2, "longitude": 121.5, "address": "Bund"})");

    ContactCardInfo card;
    card.userId = QStringLiteral("u1");
    card.nickname = QStringLiteral("Al");
    // Set to an empty text, and so still written; optional fields never set, such as the avatar,
    // are left out. An empty media group id behaves the other way.
    card.username = QString();
    card.emojiAvatar = QStringLiteral("🐱");
    QTest::newRow("contact card, optional parts when present")
        << card.toJson()
        << QByteArray(R"({"user_id": "u1", "nickname": "Al", "username": "", "emoji_avatar": "🐱"})");
    // Here the emoji has no value at all, and its key is missing rather than null.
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
    // The optional record has to be created before its fields can be reached through the arrow;
    // the location below needs the same.
    nested.media = MediaInfo();
    nested.media->url = QStringLiteral("u");
    nested.media->size = 1;
    nested.location = LocationInfo();
    // Longitude is never set and is still written as 0, while the empty title and address are left
    // out.
    nested.location->latitude = 1.5;
    QTest::newRow("content with nested records")
        << nested.toJson() << QByteArray(R"({"media": {"url": "u", "size": 1, "mime_type": ""},
                          "location": {"latitude": 1.5, "longitude": 0}})");
}

void TstChatModels::writers() {
    QFETCH(QJsonObject, written);
    QFETCH(QByteArray, expected);
    // Whole objects are compared, so an unexpected extra key fails the row, unlike in
    // messageReader().
    QCOMPARE(written, parseJsonAtNow(expected));
}

void TstChatModels::serverTimesInLocalTime() {
    // A failed check returns early from the test, and the destructor puts the old zone back in
    // that case too.
    ScopedTimeZone shanghai("Asia/Shanghai");
    // A UTC text is the same instant, shown in local time.
    std::optional<Message> message =
        Message::fromJson(parseJsonAtNow(R"({"created_at": "2024-03-01T08:00:00Z"})"));
    QVERIFY(message);
    // Shanghai is eight hours ahead of UTC, so 08:00 in UTC reads 16:00.
    QCOMPARE(message->createdAt.toLocalFields(), (DateTimeFields{2024, 3, 1, 16, 0, 0, 0}));
    // A text without a zone is local time already.
    message = Message::fromJson(parseJsonAtNow(R"({"created_at": "2024-03-01T08:00:00"})"));
    QVERIFY(message);
    // The same digits without a Z are 08:00 in Shanghai, which is midnight in UTC.
    QCOMPARE(message->createdAt.toIso8601Utc(), QStringLiteral("2024-03-01T00:00:00.000000Z"));

    // The server's zero time is no time in any zone; the local year decides.
    QVERIFY(!wire::parseOptionalServerDateTime(QJsonValue(QStringLiteral("0001-01-01T00:00:00Z"))));
    // Midnight in UTC is already morning in Shanghai, still in year 2, so this time is kept.
    QVERIFY(wire::parseOptionalServerDateTime(QJsonValue(QStringLiteral("0002-01-01T00:00:00Z"))));
    {
        // New York is about five hours behind, so 02:00 on the first day of year 2 falls on the
        // evening of the last day of year 1. The block ends this zone and returns to Shanghai.
        ScopedTimeZone newYork("America/New_York");
        // Still year 2 in UTC, but year 1 here.
        QVERIFY(!wire::parseOptionalServerDateTime(QJsonValue(QStringLiteral("0002-01-01T02:00:00Z"))));
    }
    // The very text refused in the block above is accepted here, which also shows that the inner
    // object restored the zone.
    QVERIFY(wire::parseOptionalServerDateTime(QJsonValue(QStringLiteral("0002-01-01T02:00:00Z"))));
}

ZUVARO_TEST_MAIN(TstChatModels)

#include "moc_tst_chat_models.cpp"
