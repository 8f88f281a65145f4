// The message view model: server messages and stored rows to items, items back to rows
// through a real SQLite file, reactions' JSON form and copyWith.

#include "app/core/i18n/app_localizations.h"
#include "app/core/models/message.h"
#include "app/core/services/api/endpoint_config.h"
#include "app/core/services/api/endpoint_manager.h"
#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_opener.h"
#include "app/core/services/storage/models/message_model.h"
#include "app/features/chat/models/message_item.h"
#include "framework/clock.h"
#include "framework/preferences.h"
#include "tests/features/chat/optional_debug.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace Qt::StringLiterals;
using storage::MessageModel;
using storage::MsgStatus;
using storage::MsgType;

Q_DECLARE_METATYPE(zuvaro::app::MessageItemType)
Q_DECLARE_METATYPE(zuvaro::app::MessageStatus)
Q_DECLARE_METATYPE(zuvaro::app::AppLanguage)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

const QString kMe = u"uuid-me"_s;
const QString kMedia = u"https://cdn.zuvaro.test"_s;

Timestamp at(const char* iso) {
    return *Timestamp::parseIso8601(QString::fromLatin1(iso));
}

// A server message as the service sends it, with the fields every type shares.
QJsonObject wireJson(qint64 type, const QJsonObject& content) {
    return QJsonObject{
        {u"id"_s, 7001},
        {u"msg_id"_s, u"m-1"_s},
        {u"chat_id"_s, u"c-9"_s},
        {u"seq"_s, 42},
        {u"sender_id"_s, u"uuid-lina"_s},
        {u"sender_name"_s, u"Lina"_s},
        {u"type"_s, type},
        {u"content"_s, content},
        {u"status"_s, 1},
        {u"created_at"_s, u"2024-05-01T08:00:00.123456Z"_s},
    };
}

Message wire(const QJsonObject& json) {
    QString error;
    const std::optional<Message> message = Message::fromJson(json, &error);
    if (!message) {
        qFatal("wire message did not read: %s", qPrintable(error));
    }
    return *message;
}

MessageItem itemOf(const QJsonObject& json, const QString& viewer = kMe) {
    return MessageItem::fromApiMessage(wire(json), viewer);
}

// A stored row with the fields every test shares.
MessageModel storedRow(MsgType type, const QString& content) {
    MessageModel row;
    row.accountId = kMe;
    row.id = u"m-1"_s;
    row.chatId = u"c-9"_s;
    row.senderId = u"uuid-lina"_s;
    row.senderName = u"Lina"_s;
    row.type = type;
    row.content = content;
    row.seq = 42;
    row.isOutgoing = false;
    row.status = MsgStatus::delivered;
    row.createdAt = at("2024-05-01T08:00:00.123456Z");
    row.cachedAt = at("2024-05-01T09:00:00Z");
    return row;
}

// One item with every field set, the VIP mark and album id included.
MessageItem fullItem() {
    MessageItem item;
    item.id = u"m-full"_s;
    item.chatId = u"c-9"_s;
    item.senderId = u"uuid-lina"_s;
    item.senderName = u"Lina"_s;
    item.senderAvatar = u"https://cdn.zuvaro.test/uploads/a.png"_s;
    item.senderNicknameColor = u"name:4"_s;
    item.senderEmojiAvatar = u"🐱"_s;
    item.senderVipLevel = 3;
    item.senderVipBadge = u"gold"_s;
    item.senderVipBadgeIcon = u"https://cdn.zuvaro.test/uploads/vip.png"_s;
    item.senderVipActive = true;
    item.type = MessageItemType::image;
    item.content = u"caption \"quoted\"\n second line"_s;
    item.mediaUrl = u"https://cdn.zuvaro.test/uploads/p.jpg"_s;
    item.localPath = u"/tmp/p.jpg"_s;
    item.thumbnail = u"https://cdn.zuvaro.test/uploads/p_t.jpg"_s;
    item.mediaGroupId = u"album-1"_s;
    item.mediaWidth = 800;
    item.mediaHeight = 600;
    item.mediaSize = 123456;
    item.mediaDuration = 12;
    item.fileName = u"p.jpg"_s;
    item.isOutgoing = true;
    item.status = MessageStatus::read;
    item.isRead = true;
    item.replyTo = MessageItem::ReplyInfo{u"m-0"_s, u"Bo"_s, u"earlier"_s};
    item.mentions = QStringList{u"uuid-bo"_s};
    item.createdAt = at("2024-05-01T08:00:00.123456Z");
    item.editedAt = at("2024-05-01T08:05:00.000001Z");
    item.isEdited = true;
    item.isDeleted = true;
    item.revokedBy = u"uuid-lina"_s;
    item.burnAfterRead = true;
    item.burnAfterSeconds = 30;
    item.burnLocked = true;
    item.burnCountdownSeconds = 12;
    item.seq = 42;
    item.reactions = {MessageReaction{u"👍"_s, u"uuid-bo"_s, u"Bo \"B\""_s, at("2024-05-01T08:01:02.345678Z")},
                      MessageReaction{u"❤️"_s, u"uuid-me"_s, u"Me"_s, at("2024-05-01T08:01:03Z")}};
    item.uploadProgress = 0.5;
    item.contactUserId = u"uuid-card"_s;
    item.contactName = u"Card"_s;
    item.contactAvatar = u"https://cdn.zuvaro.test/uploads/card.png"_s;
    item.contactUsername = u"card"_s;
    item.contactNicknameColor = u"name:2"_s;
    item.contactEmojiAvatar = u"🐶"_s;
    return item;
}

}  // namespace

class MessageItemTest : public QObject {
    Q_OBJECT

private:
    VirtualClock m_clock{at("2024-06-01T00:00:00Z")};
    std::unique_ptr<ScopedClock> m_scopedClock;
    QTemporaryDir m_dir;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<api::EndpointManager> m_endpoints;

private Q_SLOTS:
    void initTestCase() {
        m_scopedClock = std::make_unique<ScopedClock>(m_clock);
        QVERIFY(m_dir.isValid());
        m_preferences = std::make_unique<Preferences>(m_dir.filePath(u"preferences.ini"_s));
        m_endpoints = std::make_unique<api::EndpointManager>(
            api::EndpointSettings::forDefaults(kMedia, u"wss://ws.zuvaro.test"_s), *m_preferences);
        m_endpoints->publish();
    }
    void cleanupTestCase() {
        m_endpoints.reset();
        m_scopedClock.reset();
    }
    void cleanup() { AppLocalizations::setCurrentLanguage(AppLanguage::zhCN); }

    void enumsFollowTheStoredOrder() {
        for (int i = 0; i < storage::kMsgTypeCount; ++i) {
            MessageModel row = storedRow(MsgType(i), u"x"_s);
            const MessageItem item = MessageItem::fromMessageModel(row);
            QCOMPARE(int(item.type), i);
            QCOMPARE(item.toMessageModel(kMe, row.cachedAt).type, MsgType(i));
        }
        for (int i = 0; i < storage::kMsgStatusCount; ++i) {
            MessageModel row = storedRow(MsgType::text, u"x"_s);
            row.status = MsgStatus(i);
            const MessageItem item = MessageItem::fromMessageModel(row);
            QCOMPARE(int(item.status), i);
            QCOMPARE(item.toMessageModel(kMe, row.cachedAt).status, MsgStatus(i));
        }
        QCOMPARE(int(MessageItemType::transfer), storage::kMsgTypeCount - 1);
        QCOMPARE(int(MessageStatus::failed), storage::kMsgStatusCount - 1);
    }

    // ---- from the wire ----------------------------------------------------------------

    void wireTypes_data() {
        QTest::addColumn<qint64>("wireType");
        QTest::addColumn<MessageItemType>("type");
        using T = MessageItemType;
        const std::pair<qint64, T> rows[] = {
            {1, T::text},      {7, T::text},     {9, T::text},    {0, T::text},     {-3, T::text},
            {14, T::text},     {50, T::text},    {98, T::text},   {100, T::text},   {12, T::redPacket},
            {13, T::transfer}, {99, T::system},  {2, T::image},   {3, T::video},    {4, T::voice},
            {5, T::file},      {6, T::location}, {8, T::sticker}, {10, T::contact},
        };
        for (const auto& [wireType, type] : rows) {
            QTest::addRow("wire %lld", wireType) << wireType << type;
        }
    }
    // Without a body of its own every type shows the body text; an unknown number is text.
    void wireTypes() {
        QFETCH(qint64, wireType);
        QFETCH(MessageItemType, type);
        const MessageItem withText = itemOf(wireJson(wireType, {{u"text"_s, u"hello"_s}}));
        QCOMPARE(withText.type, type);
        QCOMPARE(withText.content, u"hello"_s);
        QVERIFY(!withText.mediaUrl);
        QVERIFY(!withText.latitude);
        QVERIFY(!withText.contactUserId);
        const MessageItem withoutText = itemOf(wireJson(wireType, {}));
        QCOMPARE(withoutText.type, type);
        QCOMPARE(withoutText.content, QString());
    }

    void wireStatuses_data() {
        QTest::addColumn<qint64>("wireStatus");
        QTest::addColumn<MessageStatus>("status");
        QTest::addColumn<bool>("read");
        QTest::newRow("0") << qint64(0) << MessageStatus::sent << false;
        QTest::newRow("1") << qint64(1) << MessageStatus::sent << false;
        QTest::newRow("2") << qint64(2) << MessageStatus::delivered << false;
        QTest::newRow("3") << qint64(3) << MessageStatus::read << true;
        QTest::newRow("7") << qint64(7) << MessageStatus::read << true;
        QTest::newRow("negative") << qint64(-1) << MessageStatus::sent << false;
    }
    void wireStatuses() {
        QFETCH(qint64, wireStatus);
        QFETCH(MessageStatus, status);
        QFETCH(bool, read);
        QJsonObject json = wireJson(1, {{u"text"_s, u"x"_s}});
        json.insert(u"status"_s, wireStatus);
        const MessageItem item = itemOf(json);
        QCOMPARE(item.status, status);
        QCOMPARE(item.isRead, read);
    }

    void mediaBodies() {
        const MessageItem image =
            itemOf(wireJson(2, {{u"text"_s, u"look"_s},
                                {u"media"_s, QJsonObject{{u"url"_s, u"/uploads/p.jpg"_s},
                                                         {u"thumbnail"_s, u"uploads/p_t.jpg"_s},
                                                         {u"width"_s, 800},
                                                         {u"height"_s, 600},
                                                         {u"duration"_s, 9},
                                                         {u"size"_s, 1234},
                                                         {u"media_group_id"_s, u"album-1"_s}}}}));
        QCOMPARE(image.type, MessageItemType::image);
        QCOMPARE(image.content, u"look"_s);
        QCOMPARE(image.mediaUrl, QString(kMedia + u"/uploads/p.jpg"_s));
        QCOMPARE(image.thumbnail, QString(kMedia + u"/uploads/p_t.jpg"_s));
        QCOMPARE(image.mediaGroupId, u"album-1"_s);
        QCOMPARE(image.mediaWidth, 800);
        QCOMPARE(image.mediaHeight, 600);
        QCOMPARE(image.mediaSize, 1234);
        QVERIFY(!image.mediaDuration);  // only videos take the duration

        const MessageItem noThumbnail =
            itemOf(wireJson(2, {{u"media"_s, QJsonObject{{u"url"_s, u"https://x.example/p.jpg"_s}}}}));
        QCOMPARE(noThumbnail.thumbnail, QString(u""_s));
        QVERIFY(noThumbnail.thumbnail.has_value());
        QCOMPARE(noThumbnail.mediaUrl, u"https://x.example/p.jpg"_s);
        QVERIFY(!noThumbnail.mediaWidth);

        const MessageItem noBody = itemOf(wireJson(2, {{u"text"_s, u"[image]"_s}}));
        QCOMPARE(noBody.type, MessageItemType::image);
        QVERIFY(!noBody.mediaUrl && !noBody.thumbnail && !noBody.mediaSize && !noBody.mediaWidth);

        const MessageItem video = itemOf(wireJson(
            3, {{u"media"_s,
                 QJsonObject{{u"url"_s, u"/uploads/v.mp4"_s}, {u"duration"_s, 31}, {u"size"_s, 99}}}}));
        QCOMPARE(video.type, MessageItemType::video);
        QCOMPARE(video.mediaUrl, QString(kMedia + u"/uploads/v.mp4"_s));
        QCOMPARE(video.mediaDuration, 31);
        QCOMPARE(video.mediaSize, 99);
        QCOMPARE(video.thumbnail, QString(u""_s));
    }

    void voiceBodies() {
        const QJsonObject note{{u"url"_s, u"/uploads/v.m4a"_s}, {u"duration"_s, 7}, {u"size"_s, 2048}};
        QJsonObject transcribed = note;
        transcribed.insert(u"transcript"_s, u"see you"_s);
        const MessageItem withTranscript =
            itemOf(wireJson(4, {{u"text"_s, u"[voice]"_s}, {u"voice"_s, transcribed}}));
        QCOMPARE(withTranscript.type, MessageItemType::voice);
        QCOMPARE(withTranscript.content, u"see you"_s);
        QCOMPARE(withTranscript.mediaUrl, QString(kMedia + u"/uploads/v.m4a"_s));
        QCOMPARE(withTranscript.mediaDuration, 7);
        QCOMPARE(withTranscript.mediaSize, 2048);
        // A body without a transcript hides the body text.
        const MessageItem withoutTranscript =
            itemOf(wireJson(4, {{u"text"_s, u"[voice]"_s}, {u"voice"_s, note}}));
        QCOMPARE(withoutTranscript.content, QString());
        const MessageItem withoutBody = itemOf(wireJson(4, {{u"text"_s, u"[voice]"_s}}));
        QCOMPARE(withoutBody.content, u"[voice]"_s);
        QVERIFY(!withoutBody.mediaUrl);
    }

    void fileBody() {
        const MessageItem file = itemOf(wireJson(
            5, {{u"text"_s, u"report"_s},
                {u"file"_s,
                 QJsonObject{{u"url"_s, u"uploads/r.pdf"_s}, {u"name"_s, u"r.pdf"_s}, {u"size"_s, 5}}}}));
        QCOMPARE(file.type, MessageItemType::file);
        QCOMPARE(file.content, u"report"_s);
        QCOMPARE(file.mediaUrl, QString(kMedia + u"/uploads/r.pdf"_s));
        QCOMPARE(file.fileName, u"r.pdf"_s);
        QCOMPARE(file.mediaSize, 5);
    }

    void locationBody_data() {
        QTest::addColumn<QJsonObject>("location");
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("content");
        const QJsonObject point{{u"latitude"_s, 31.2}, {u"longitude"_s, 121}};
        QJsonObject titled = point;
        titled.insert(u"title"_s, u"Bund"_s);
        titled.insert(u"address"_s, u"Zhongshan Rd"_s);
        QJsonObject addressed = point;
        addressed.insert(u"title"_s, u""_s);
        addressed.insert(u"address"_s, u"Zhongshan Rd"_s);
        QJsonObject blank = point;
        blank.insert(u"title"_s, u""_s);
        blank.insert(u"address"_s, u""_s);
        QTest::newRow("title") << titled << AppLanguage::en << u"Bund"_s;
        QTest::newRow("empty title, address") << addressed << AppLanguage::en << u"Zhongshan Rd"_s;
        QTest::newRow("label, en") << blank << AppLanguage::en << u"Location"_s;
        QTest::newRow("label, zh-CN") << point << AppLanguage::zhCN << u"位置"_s;
        QTest::newRow("label, zh-TW") << blank << AppLanguage::zhTW << u"位置"_s;
    }
    void locationBody() {
        QFETCH(QJsonObject, location);
        QFETCH(AppLanguage, language);
        QFETCH(QString, content);
        AppLocalizations::setCurrentLanguage(language);
        const MessageItem item =
            itemOf(wireJson(6, {{u"text"_s, u"[location]"_s}, {u"location"_s, location}}));
        QCOMPARE(item.type, MessageItemType::location);
        QCOMPARE(item.content, content);
        QCOMPARE(item.latitude, 31.2);
        QCOMPARE(item.longitude, 121.0);
        const auto optionalText = [&location](const QString& key) {
            return location.contains(key) ? std::optional<QString>(location.value(key).toString())
                                          : std::nullopt;
        };
        QCOMPARE(item.locationTitle, optionalText(u"title"_s));
        QCOMPARE(item.locationAddress, optionalText(u"address"_s));
    }

    void locationWithoutBody() {
        const MessageItem item = itemOf(wireJson(6, {{u"text"_s, u"[location]"_s}}));
        QCOMPARE(item.type, MessageItemType::location);
        QCOMPARE(item.content, u"[location]"_s);
        QVERIFY(!item.latitude && !item.longitude && !item.locationTitle && !item.locationAddress);
    }

    void stickerBodies() {
        const MessageItem builtIn = itemOf(wireJson(
            8, {{u"text"_s, u"[sticker]"_s},
                {u"sticker"_s,
                 QJsonObject{{u"pack_id"_s, u"duck"_s},
                             {u"sticker_id"_s, 1},
                             {u"url"_s, u"https://cdn.zuvaro.test/uploads/stickers/duck/01.webp?v=1"_s},
                             {u"emoji"_s, u"🦆"_s}}}}));
        QCOMPARE(builtIn.type, MessageItemType::sticker);
        QCOMPARE(builtIn.content, u"🦆"_s);
        QCOMPARE(builtIn.mediaUrl, u"assets/stickers/duck/01.webp"_s);
        const MessageItem other = itemOf(
            wireJson(8, {{u"text"_s, u"[sticker]"_s},
                         {u"sticker"_s, QJsonObject{{u"url"_s, u"uploads/stickers/other/01.webp"_s}}}}));
        QCOMPARE(other.content, QString());
        QCOMPARE(other.mediaUrl, QString(kMedia + u"/uploads/stickers/other/01.webp"_s));
        const MessageItem climbing = itemOf(wireJson(
            8, {{u"sticker"_s, QJsonObject{{u"url"_s, u"../../../etc/passwd"_s}, {u"emoji"_s, u"x"_s}}}}));
        QCOMPARE(climbing.mediaUrl, QString(u""_s));
        const MessageItem withoutBody = itemOf(wireJson(8, {{u"text"_s, u"[sticker]"_s}}));
        QCOMPARE(withoutBody.content, u"[sticker]"_s);
        QVERIFY(!withoutBody.mediaUrl);
    }

    void contactCard() {
        const MessageItem card =
            itemOf(wireJson(10, {{u"text"_s, u"[card]"_s},
                                 {u"contact"_s, QJsonObject{{u"user_id"_s, u"uuid-card"_s},
                                                            {u"nickname"_s, u"Card"_s},
                                                            {u"username"_s, u"card"_s},
                                                            {u"avatar"_s, u"/uploads/card.png"_s},
                                                            {u"nickname_color"_s, u"name:2"_s},
                                                            {u"emoji_avatar"_s, u"🐶"_s}}}}));
        QCOMPARE(card.type, MessageItemType::contact);
        QCOMPARE(card.content, u"Card"_s);
        QCOMPARE(card.contactUserId, u"uuid-card"_s);
        QCOMPARE(card.contactName, u"Card"_s);
        QCOMPARE(card.contactUsername, u"card"_s);
        QCOMPARE(card.contactAvatar, QString(kMedia + u"/uploads/card.png"_s));
        QCOMPARE(card.contactNicknameColor, u"name:2"_s);
        QCOMPARE(card.contactEmojiAvatar, u"🐶"_s);
        const MessageItem withoutBody = itemOf(wireJson(10, {{u"text"_s, u"[card]"_s}}));
        QCOMPARE(withoutBody.content, u"[card]"_s);
        QVERIFY(!withoutBody.contactUserId && !withoutBody.contactName);
    }

    void callRecords_data() {
        QTest::addColumn<QJsonObject>("content");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<std::optional<qint64>>("duration");
        QTest::newRow("completed, en")
            << QJsonObject{{u"text"_s, u"Voice call"_s},
                           {u"call_type"_s, u"voice"_s},
                           {u"status"_s, u"hangup"_s},
                           {u"duration"_s, 65}}
            << u"uuid-lina"_s << AppLanguage::en << u"Voice call 01:05"_s << std::optional<qint64>(65);
        QTest::newRow("timeout, own call")
            << QJsonObject{{u"call_type"_s, u"video"_s}, {u"status"_s, u"timeout"_s}} << kMe
            << AppLanguage::en << u"Video call No answer"_s << std::optional<qint64>();
        QTest::newRow("timeout, their call")
            << QJsonObject{{u"call_type"_s, u"video"_s}, {u"status"_s, u"timeout"_s}} << u"uuid-lina"_s
            << AppLanguage::zhTW << u"視訊通話 未接聽"_s << std::optional<qint64>();
        QTest::newRow("garbled title, zh-CN")
            << QJsonObject{{u"text"_s, QString::fromUtf16(u"\u7487\uE162\u7176\u95AB\u6C33\u763D 00:45")}}
            << u"uuid-lina"_s << AppLanguage::zhCN << u"语音通话 00:45"_s << std::optional<qint64>();
    }
    void callRecords() {
        QFETCH(QJsonObject, content);
        QFETCH(QString, sender);
        QFETCH(AppLanguage, language);
        QFETCH(QString, summary);
        QFETCH(std::optional<qint64>, duration);
        AppLocalizations::setCurrentLanguage(language);
        QJsonObject json = wireJson(11, content);
        json.insert(u"sender_id"_s, sender);
        const MessageItem item = itemOf(json);
        QCOMPARE(item.type, MessageItemType::call);
        QCOMPARE(item.content, summary);
        QCOMPARE(item.mediaDuration, duration);
    }

    // Everything the wire carries beside the body, and the outgoing test against the uuid.
    void sharedFields() {
        QJsonObject json = wireJson(1, {{u"text"_s, u"hi"_s}});
        json.insert(u"sender_avatar"_s, u"/uploads/lina.png"_s);
        json.insert(u"sender_nickname_color"_s, u"name:4"_s);
        json.insert(u"sender_emoji_avatar"_s, u"🐱"_s);
        json.insert(u"sender_vip"_s, QJsonObject{{u"level"_s, 3},
                                                 {u"badge"_s, u"gold"_s},
                                                 {u"badge_icon"_s, u"/uploads/vip.png"_s},
                                                 {u"is_active"_s, true}});
        json.insert(u"reply_to"_s, QJsonObject{{u"msg_id"_s, u"m-0"_s},
                                               {u"sender_id"_s, u"uuid-bo"_s},
                                               {u"sender_name"_s, u"Bo"_s},
                                               {u"content"_s, u"earlier"_s}});
        json.insert(u"mentions"_s, QJsonArray{u"uuid-me"_s, u"uuid-bo"_s});
        json.insert(u"reactions"_s,
                    QJsonArray{QJsonObject{{u"emoji"_s, u"👍"_s},
                                           {u"user_id"_s, u"uuid-bo"_s},
                                           {u"user_name"_s, u"Bo"_s},
                                           {u"created_at"_s, u"2024-05-01T08:01:02.345678Z"_s}},
                               QJsonObject{{u"emoji"_s, u"❤️"_s},
                                           {u"user_id"_s, u"uuid-me"_s},
                                           {u"user_name"_s, u"Me"_s},
                                           {u"created_at"_s, u"2024-05-01T08:01:03Z"_s}}});
        json.insert(u"is_revoked"_s, true);
        json.insert(u"revoked_by"_s, u"uuid-lina"_s);
        json.insert(u"is_edited"_s, true);
        json.insert(u"edited_at"_s, u"2024-05-01T08:05:00Z"_s);
        json.insert(u"burn_after_read"_s, true);
        json.insert(u"burn_after_seconds"_s, 30);

        const MessageItem item = itemOf(json);
        MessageItem expected;
        expected.id = u"m-1"_s;  // the wire "msg_id", not "id"
        expected.chatId = u"c-9"_s;
        expected.senderId = u"uuid-lina"_s;
        expected.senderName = u"Lina"_s;
        expected.senderAvatar = QString(kMedia + u"/uploads/lina.png"_s);
        expected.senderNicknameColor = u"name:4"_s;
        expected.senderEmojiAvatar = u"🐱"_s;
        expected.senderVipLevel = 3;
        expected.senderVipBadge = u"gold"_s;
        expected.senderVipBadgeIcon = QString(kMedia + u"/uploads/vip.png"_s);
        expected.senderVipActive = true;
        expected.type = MessageItemType::text;
        expected.content = u"hi"_s;
        expected.isOutgoing = false;
        expected.status = MessageStatus::sent;
        expected.replyTo = MessageItem::ReplyInfo{u"m-0"_s, u"Bo"_s, u"earlier"_s};
        expected.mentions = QStringList{u"uuid-me"_s, u"uuid-bo"_s};
        expected.createdAt = at("2024-05-01T08:00:00.123456Z");
        expected.editedAt = at("2024-05-01T08:05:00Z");
        expected.isEdited = true;
        expected.isDeleted = true;
        expected.revokedBy = u"uuid-lina"_s;
        expected.burnAfterRead = true;
        expected.burnAfterSeconds = 30;
        expected.seq = 42;
        expected.reactions = {
            MessageReaction{u"👍"_s, u"uuid-bo"_s, u"Bo"_s, at("2024-05-01T08:01:02.345678Z")},
            MessageReaction{u"❤️"_s, u"uuid-me"_s, u"Me"_s, at("2024-05-01T08:01:03Z")}};
        QCOMPARE(item, expected);

        QVERIFY(itemOf(json, u"uuid-lina"_s).isOutgoing);
        // The server's own number of the sender is no match for the uuid.
        QVERIFY(!itemOf(json, u"7001"_s).isOutgoing);
    }

    // ---- from a stored row ------------------------------------------------------------

    void storedReactions_data() {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<int>("count");
        QTest::newRow("absent") << std::optional<QString>() << 0;
        QTest::newRow("empty") << std::optional<QString>(u""_s) << 0;
        QTest::newRow("not JSON") << std::optional<QString>(u"[{oops"_s) << 0;
        QTest::newRow("object, not array") << std::optional<QString>(uR"({"emoji":"x"})"_s) << 0;
        QTest::newRow("array holding a number") << std::optional<QString>(uR"([{"emoji":"x"},3])"_s) << 0;
        QTest::newRow("text key holding a number") << std::optional<QString>(uR"([{"emoji":5}])"_s) << 0;
        QTest::newRow("two reactions")
            << std::optional<QString>(
                   uR"([{"emoji":"👍","user_id":"u1","user_name":"A","created_at":"2024-05-01T08:00:00Z"},{"emoji":"x"}])"_s)
            << 2;
    }
    void storedReactions() {
        QFETCH(std::optional<QString>, text);
        QFETCH(int, count);
        MessageModel row = storedRow(MsgType::text, u"hello"_s);
        row.reactions = text;
        const MessageItem item = MessageItem::fromMessageModel(row);
        QCOMPARE(item.reactions.size(), count);
        // The rest of the item is intact.
        QCOMPARE(item.content, u"hello"_s);
        QCOMPARE(item.id, u"m-1"_s);
        QCOMPARE(item.seq, 42);
        if (count == 2) {
            QCOMPARE(item.reactions[0],
                     (MessageReaction{u"👍"_s, u"u1"_s, u"A"_s, at("2024-05-01T08:00:00Z")}));
            QCOMPARE(item.reactions[1], (MessageReaction{u"x"_s, QString(), QString(), m_clock.now()}));
        }
    }

    void storedLocations_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<std::optional<double>>("latitude");
        QTest::addColumn<std::optional<double>>("longitude");
        QTest::addColumn<std::optional<QString>>("title");
        QTest::addColumn<std::optional<QString>>("address");
        using D = std::optional<double>;
        using S = std::optional<QString>;
        QTest::newRow("text and number")
            << uR"({"latitude":"31.2","longitude":121})"_s << D(31.2) << D(121.0) << S() << S();
        QTest::newRow("title and address") << uR"({"latitude":1.5,"longitude":-2,"title":"T","address":7})"_s
                                           << D(1.5) << D(-2.0) << S(u"T"_s) << S(u"7"_s);
        QTest::newRow("null and junk")
            << uR"({"latitude":null,"longitude":"east","title":null})"_s << D() << D() << S() << S();
        QTest::newRow("not JSON") << u"Bund, Shanghai"_s << D() << D() << S() << S();
        QTest::newRow("JSON array") << u"[31.2,121]"_s << D() << D() << S() << S();
    }
    void storedLocations() {
        QFETCH(QString, content);
        QFETCH(std::optional<double>, latitude);
        QFETCH(std::optional<double>, longitude);
        QFETCH(std::optional<QString>, title);
        QFETCH(std::optional<QString>, address);
        const MessageItem item = MessageItem::fromMessageModel(storedRow(MsgType::location, content));
        QCOMPARE(item.type, MessageItemType::location);
        QCOMPARE(item.content, content);
        QCOMPARE(item.latitude, latitude);
        QCOMPARE(item.longitude, longitude);
        QCOMPARE(item.locationTitle, title);
        QCOMPARE(item.locationAddress, address);
        // Only location rows read their content as coordinates.
        QVERIFY(!MessageItem::fromMessageModel(storedRow(MsgType::text, content)).latitude);
    }

    void storedReplies_data() {
        QTest::addColumn<std::optional<QString>>("replyToId");
        QTest::addColumn<std::optional<QString>>("preview");
        QTest::addColumn<bool>("quoted");
        QTest::addColumn<QString>("content");
        using S = std::optional<QString>;
        QTest::newRow("missing id") << S() << S(u"p"_s) << false << QString();
        QTest::newRow("empty id") << S(u""_s) << S(u"p"_s) << false << QString();
        QTest::newRow("id and preview") << S(u"m-0"_s) << S(u"earlier"_s) << true << u"earlier"_s;
        QTest::newRow("id without preview") << S(u"m-0"_s) << S() << true << QString();
    }
    void storedReplies() {
        QFETCH(std::optional<QString>, replyToId);
        QFETCH(std::optional<QString>, preview);
        QFETCH(bool, quoted);
        QFETCH(QString, content);
        MessageModel row = storedRow(MsgType::text, u"x"_s);
        row.replyToId = replyToId;
        row.replyToPreview = preview;
        const MessageItem item = MessageItem::fromMessageModel(row);
        QCOMPARE(item.replyTo.has_value(), quoted);
        if (quoted) {
            QCOMPARE(*item.replyTo, (MessageItem::ReplyInfo{*replyToId, QString(), content}));
        }
    }

    void storedRowFields() {
        MessageModel row = storedRow(MsgType::contact, u"Card"_s);
        row.senderAvatar = u"https://cdn.zuvaro.test/uploads/a.png"_s;
        row.senderNicknameColor = u"name:1"_s;
        row.senderEmojiAvatar = u"🐱"_s;
        row.remoteUrl = u"https://cdn.zuvaro.test/uploads/x"_s;
        row.localPath = u"/tmp/x"_s;
        row.thumbnail = u"https://cdn.zuvaro.test/uploads/x_t"_s;
        row.mediaWidth = 1;
        row.mediaHeight = 2;
        row.mediaSize = 3;
        row.mediaDuration = 4;
        row.fileName = u"x.bin"_s;
        row.isRead = true;
        row.isDeleted = true;
        row.burnAfterRead = true;
        row.burnAfterSeconds = 10;
        row.contactUserId = u"uuid-card"_s;
        row.contactName = u"Card"_s;
        row.contactAvatar = u"https://cdn.zuvaro.test/uploads/card.png"_s;
        row.contactUsername = u"card"_s;
        row.forwardFrom = u"m-zero"_s;
        const MessageItem item = MessageItem::fromMessageModel(row);
        QCOMPARE(item.mediaUrl, row.remoteUrl);
        QCOMPARE(item.localPath, row.localPath);
        QCOMPARE(item.thumbnail, row.thumbnail);
        QCOMPARE(item.mediaDuration, 4);
        QCOMPARE(item.fileName, u"x.bin"_s);
        QCOMPARE(item.contactAvatar, row.contactAvatar);
        QCOMPARE(item.contactUsername, u"card"_s);
        QVERIFY(!item.isEdited);
        QVERIFY(!item.contactNicknameColor && !item.contactEmojiAvatar && !item.revokedBy && !item.mentions);
        QCOMPARE(item.senderVipLevel, 0);
        QVERIFY(!item.senderVipActive);
        row.editedAt = at("2024-05-01T08:05:00Z");
        QVERIFY(MessageItem::fromMessageModel(row).isEdited);
    }

    // ---- back to a row, through a real database ------------------------------------

    void rowsThroughSqlite() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        auto opened = storage::IsarDatabase::open(QDir(dir.path()).filePath(storage::kIsarFileName));
        QVERIFY2(opened.ok(), qPrintable(opened.error()));
        std::unique_ptr<storage::IsarDatabase> db = std::move(opened).value();

        const MessageItem full = fullItem();
        MessageItem location = fullItem();
        location.id = u"m-location"_s;
        location.type = MessageItemType::location;
        location.content = u"Bund"_s;
        location.latitude = 31.2;
        location.longitude = 121.0;
        location.locationTitle = u"Bund \"north\""_s;
        location.locationAddress = u"Zhongshan Rd"_s;
        location.reactions.clear();
        location.replyTo.reset();
        MessageItem bareLocation = location;
        bareLocation.id = u"m-bare"_s;
        bareLocation.latitude.reset();
        bareLocation.longitude = 0.5;
        bareLocation.locationTitle.reset();
        bareLocation.locationAddress.reset();

        const Timestamp written = at("2024-06-01T12:00:00.000007Z");
        QList<MessageModel> rows;
        for (const MessageItem& item : {full, location, bareLocation}) {
            rows.append(item.toMessageModel(kMe, written));
        }
        QVERIFY(db->writeTxn([&] { return db->messageModels().putAll(rows); }).ok());

        auto found = db->messageModels().filter().accountIdEqualTo(kMe).findAll();
        QVERIFY(found.ok());
        QHash<QString, MessageModel> stored;
        for (const MessageModel& row : found.value()) {
            stored.insert(row.id, row);
        }
        QCOMPARE(stored.size(), 3);

        const MessageModel fullRow = stored.value(u"m-full"_s);
        QCOMPARE(fullRow.cachedAt, written);
        QCOMPARE(fullRow.accountId, kMe);
        QVERIFY(!fullRow.forwardFrom);
        QCOMPARE(fullRow.replyToId, u"m-0"_s);
        QCOMPARE(fullRow.replyToPreview, u"earlier"_s);
        QCOMPARE(fullRow.reactions,
                 u"[{\"emoji\":\"👍\",\"user_id\":\"uuid-bo\",\"user_name\":\"Bo \\\"B\\\"\","
                 u"\"created_at\":\"2024-05-01T08:01:02.345678Z\"},"
                 u"{\"emoji\":\"❤️\",\"user_id\":\"uuid-me\",\"user_name\":\"Me\","
                 u"\"created_at\":\"2024-05-01T08:01:03.000000Z\"}]"_s);
        QCOMPARE(
            stored.value(u"m-location"_s).content,
            u"{\"latitude\":31.2,\"longitude\":121.0,\"title\":\"Bund \\\"north\\\"\",\"address\":\"Zhongshan Rd\"}"_s);
        QCOMPARE(stored.value(u"m-bare"_s).content, uR"({"latitude":null,"longitude":0.5})"_s);
        QVERIFY(!stored.value(u"m-location"_s).reactions);  // no reactions: nothing stored

        // What comes back: everything but the fields a row does not keep.
        MessageItem expectedFull = full;
        expectedFull.senderVipLevel = 0;
        expectedFull.senderVipBadge.clear();
        expectedFull.senderVipBadgeIcon.clear();
        expectedFull.senderVipActive = false;
        expectedFull.mediaGroupId.reset();
        expectedFull.mentions.reset();
        expectedFull.revokedBy.reset();
        expectedFull.replyTo->senderName.clear();
        expectedFull.burnLocked = false;
        expectedFull.burnCountdownSeconds.reset();
        expectedFull.uploadProgress.reset();
        expectedFull.contactNicknameColor.reset();
        expectedFull.contactEmojiAvatar.reset();
        QCOMPARE(MessageItem::fromMessageModel(fullRow), expectedFull);

        // A location comes back with the stored object as its content.
        MessageItem expectedLocation = location;
        expectedLocation.content = stored.value(u"m-location"_s).content;
        expectedLocation.senderVipLevel = 0;
        expectedLocation.senderVipBadge.clear();
        expectedLocation.senderVipBadgeIcon.clear();
        expectedLocation.senderVipActive = false;
        expectedLocation.mediaGroupId.reset();
        expectedLocation.mentions.reset();
        expectedLocation.revokedBy.reset();
        expectedLocation.burnLocked = false;
        expectedLocation.burnCountdownSeconds.reset();
        expectedLocation.uploadProgress.reset();
        expectedLocation.contactNicknameColor.reset();
        expectedLocation.contactEmojiAvatar.reset();
        QCOMPARE(MessageItem::fromMessageModel(stored.value(u"m-location"_s)), expectedLocation);
        const MessageItem bare = MessageItem::fromMessageModel(stored.value(u"m-bare"_s));
        QVERIFY(!bare.latitude);
        QCOMPARE(bare.longitude, 0.5);
        QVERIFY(!bare.locationTitle && !bare.locationAddress);

        // isEdited is not stored: it comes back from editedAt.
        MessageItem editedFlagOnly = full;
        editedFlagOnly.id = u"m-flag"_s;
        editedFlagOnly.editedAt.reset();
        QVERIFY(editedFlagOnly.isEdited);
        QVERIFY(!MessageItem::fromMessageModel(editedFlagOnly.toMessageModel(kMe, written)).isEdited);
    }

    // ---- reactions ----------------------------------------------------------------

    void reactionJson() {
        const MessageReaction reaction{u"👍"_s, u"u1"_s, u"A"_s, at("2024-05-01T08:00:00.5Z")};
        const QJsonObject json = reaction.toJson();
        QCOMPARE(json, (QJsonObject{{u"emoji"_s, u"👍"_s},
                                    {u"user_id"_s, u"u1"_s},
                                    {u"user_name"_s, u"A"_s},
                                    {u"created_at"_s, u"2024-05-01T08:00:00.500000Z"_s}}));
        QCOMPARE(MessageReaction::fromJson(json), reaction);
        // Absent texts read as empty; a time that does not parse is now.
        QCOMPARE(MessageReaction::fromJson({}),
                 (MessageReaction{QString(), QString(), QString(), m_clock.now()}));
        QCOMPARE(MessageReaction::fromJson({{u"created_at"_s, u"yesterday"_s}})->createdAt, m_clock.now());
        QCOMPARE(MessageReaction::fromJson({{u"created_at"_s, 17}})->createdAt, m_clock.now());
        QCOMPARE(MessageReaction::fromJson({{u"user_id"_s, QJsonValue::Null}})->userId, QString());
        // A text key of another kind fails the whole read.
        QVERIFY(!MessageReaction::fromJson({{u"emoji"_s, 1}}));
        QVERIFY(!MessageReaction::fromJson({{u"user_id"_s, true}}));
        QVERIFY(!MessageReaction::fromJson({{u"user_name"_s, QJsonArray{}}}));
    }

    // ---- copyWith -------------------------------------------------------------------

    void copyWithKeepsWhatIsNotGiven() {
        const MessageItem item = fullItem();
        QCOMPARE(item.copyWith({}), item);
        // An absent optional keeps the old value: nothing but the countdown can be cleared.
        const MessageItem same = item.copyWith({.mediaUrl = std::nullopt, .thumbnail = std::nullopt});
        QCOMPARE(same.mediaUrl, item.mediaUrl);
        QCOMPARE(same.thumbnail, item.thumbnail);
    }

    void copyWithBurnCountdown() {
        const MessageItem item = fullItem();
        QCOMPARE(item.copyWith({.burnLocked = false}).burnCountdownSeconds, 12);
        QVERIFY(!item.copyWith({.burnCountdownSeconds = std::optional<qint64>()}).burnCountdownSeconds);
        QCOMPARE(item.copyWith({.burnCountdownSeconds = std::optional<qint64>(5)}).burnCountdownSeconds, 5);
        MessageItem none = item;
        none.burnCountdownSeconds.reset();
        QCOMPARE(none.copyWith({.burnCountdownSeconds = std::optional<qint64>(9)}).burnCountdownSeconds, 9);
    }

    void copyWithReplacesEachArgument() {
        const MessageItem item = fullItem();
        const QList<MessageReaction> reactions{
            MessageReaction{u"🔥"_s, u"u9"_s, u"Z"_s, at("2024-01-01T00:00:00Z")}};
        const MessageItem changed = item.copyWith({
            .burnCountdownSeconds = std::optional<qint64>(3),
            .burnLocked = false,
            .content = u"new"_s,
            .createdAt = at("2025-01-01T00:00:00Z"),
            .editedAt = at("2025-01-02T00:00:00Z"),
            .id = u"m-new"_s,
            .isDeleted = false,
            .isEdited = false,
            .isRead = false,
            .localPath = u"/tmp/new"_s,
            .mediaDuration = 99,
            .mediaGroupId = u"album-2"_s,
            .mediaHeight = 11,
            .mediaSize = 12,
            .mediaUrl = u"https://cdn.zuvaro.test/uploads/new.jpg"_s,
            .mediaWidth = 13,
            .reactions = reactions,
            .revokedBy = u"uuid-x"_s,
            .senderName = u"Renamed"_s,
            .seq = 43,
            .status = MessageStatus::failed,
            .thumbnail = u"https://cdn.zuvaro.test/uploads/new_t.jpg"_s,
            .type = MessageItemType::video,
            .uploadProgress = 0.75,
        });
        MessageItem expected = item;
        expected.burnCountdownSeconds = 3;
        expected.burnLocked = false;
        expected.content = u"new"_s;
        expected.createdAt = at("2025-01-01T00:00:00Z");
        expected.editedAt = at("2025-01-02T00:00:00Z");
        expected.id = u"m-new"_s;
        expected.isDeleted = false;
        expected.isEdited = false;
        expected.isRead = false;
        expected.localPath = u"/tmp/new"_s;
        expected.mediaDuration = 99;
        expected.mediaGroupId = u"album-2"_s;
        expected.mediaHeight = 11;
        expected.mediaSize = 12;
        expected.mediaUrl = u"https://cdn.zuvaro.test/uploads/new.jpg"_s;
        expected.mediaWidth = 13;
        expected.reactions = reactions;
        expected.revokedBy = u"uuid-x"_s;
        expected.senderName = u"Renamed"_s;
        expected.seq = 43;
        expected.status = MessageStatus::failed;
        expected.thumbnail = u"https://cdn.zuvaro.test/uploads/new_t.jpg"_s;
        expected.type = MessageItemType::video;
        expected.uploadProgress = 0.75;
        QCOMPARE(changed, expected);
    }
};

QTEST_GUILESS_MAIN(MessageItemTest)
#include "tst_message_item.moc"
