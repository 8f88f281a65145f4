// The message view model from server messages: types, statuses, bodies and shared fields.
#include "tests/features/chat/tst_message_item.h"
#include "tests/support/test_class_runner.h"

namespace {

// Builds server messages as JSON, reads them with Message::fromJson, maps them with
// MessageItem::fromApiMessage and checks the resulting fields; one test also sends stored rows to
// the view model and back. wireJson supplies the shared fields, and the tests replace or add what
// they need before itemOf does the reading and mapping. initTestCase has to publish the endpoints
// first, because relative media paths are expected with this base in front. Tests that change the
// app language rely on cleanup() to restore it.
const QString kMedia = u"https://cdn.zuvaro.test"_s;

// A server message as the service sends it, with the fields every type shares.
QJsonObject wireJson(qint64 type, const QJsonObject& content) {
    // "id" and "msg_id" hold different values, so a mapping that took the wrong one would show in
    // sharedFields. Status 1 stands for sent, and the time has microseconds, which must survive
    // the reading. Tests change a field with insert(), which replaces the value of an existing
    // key.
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

// Stops the whole program if the JSON can't be read, because then the test's own input is wrong
// and not the mapping under test. QVERIFY can't be used here: on failure it returns without a
// value, and this function has to return a Message.
Message wire(const QJsonObject& json) {
    QString error;
    const std::optional<Message> message = Message::fromJson(json, &error);
    if (!message) {
        qFatal("wire message did not read: %s", qPrintable(error));
    }
    return *message;
}

// Takes the full path from JSON to view model. The viewer is the signed-in user's id, compared
// with "sender_id" to decide whether the message is outgoing; most tests keep the default.
MessageItem itemOf(const QJsonObject& json, const QString& viewer = kMe) {
    return MessageItem::fromApiMessage(wire(json), viewer);
}

}  // namespace

// Runs once before the first test. The order counts: the directory must exist before the
// preferences file is placed in it, and the preferences must exist before the endpoint manager is
// built from them. If QVERIFY fails, the function returns early and Qt Test doesn't run the test
// functions.
void MessageItemTest::initTestCase() {
    m_scopedClock = std::make_unique<ScopedClock>(m_clock);
    QVERIFY(m_dir.isValid());
    m_preferences = std::make_unique<Preferences>(m_dir.filePath(u"preferences.ini"_s));
    m_endpoints = std::make_unique<api::EndpointManager>(
        api::EndpointSettings::forDefaults(kMedia, u"wss://ws.zuvaro.test"_s), *m_preferences);
    // itemOf receives no endpoint argument, so the mapping depends on this call for the media base
    // that the tests expect in front of relative paths.
    m_endpoints->publish();
}

// Releases the endpoint manager explicitly, while the preferences it was built from still exist.
// Resetting a pointer that was never set does nothing, so this also works after a setup that
// stopped early.
void MessageItemTest::cleanupTestCase() {
    m_endpoints.reset();
    m_scopedClock.reset();
}

// Runs after each test row. The location and call tests switch the language, and both produce
// translated content, so a leftover language would change later results.
void MessageItemTest::cleanup() {
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

// Goes through every stored type and status by number. The number is checked in the view model and
// again after the way back, since a round trip alone would also pass if two wrong mappings
// cancelled each other out.
void MessageItemTest::enumsFollowTheStoredOrder() {
    for (int i = 0; i < storage::kMsgTypeCount; ++i) {
        MessageModel row = storedRow(MsgType(i), u"x"_s);
        const MessageItem item = MessageItem::fromMessageModel(row);
        QCOMPARE(int(item.type), i);
        QCOMPARE(item.toMessageModel(kMe, row.cachedAt).type, MsgType(i));
    }
    for (int i = 0; i < storage::kMsgStatusCount; ++i) {
        MessageModel row = storedRow(MsgType::text, u"x"_s);
        // The type stays text in this loop, so just the status varies.
        row.status = MsgStatus(i);
        const MessageItem item = MessageItem::fromMessageModel(row);
        QCOMPARE(int(item.status), i);
        QCOMPARE(item.toMessageModel(kMe, row.cachedAt).status, MsgStatus(i));
    }
    // Ties the last enumerators to the stored counts. If storage gains a value at the end and the
    // view model doesn't follow, these lines fail.
    QCOMPARE(int(MessageItemType::transfer), storage::kMsgTypeCount - 1);
    QCOMPARE(int(MessageStatus::failed), storage::kMsgStatusCount - 1);
}

// Wire numbers are not the enum's numbers: 12 is a red packet, 13 a transfer and 99 a system
// message. Numbers without a type, including 0, negatives and gaps such as 14 or 98, fall back to
// text. 11 is left out because a call's content is a generated summary and not the body text;
// callRecords covers it.
void MessageItemTest::wireTypes_data() {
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
void MessageItemTest::wireTypes() {
    QFETCH(qint64, wireType);
    QFETCH(MessageItemType, type);
    // The content has a text but no media, location or contact object. The type still follows the
    // wire number, and the fields of the missing object must stay without a value instead of
    // becoming empty strings or zeros.
    const MessageItem withText = itemOf(wireJson(wireType, {{u"text"_s, u"hello"_s}}));
    QCOMPARE(withText.type, type);
    QCOMPARE(withText.content, u"hello"_s);
    QVERIFY(!withText.mediaUrl);
    QVERIFY(!withText.latitude);
    QVERIFY(!withText.contactUserId);
    const MessageItem withoutText = itemOf(wireJson(wireType, {}));
    QCOMPARE(withoutText.type, type);
    // Qt treats a null and an empty QString as equal, so this accepts either.
    QCOMPARE(withoutText.content, QString());
}

// 0, 1 and negative numbers count as sent, 2 as delivered, and 3 or more as read; 7 stands for the
// values above the known range. The read flag is true just for the read status.
void MessageItemTest::wireStatuses_data() {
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

void MessageItemTest::wireStatuses() {
    QFETCH(qint64, wireStatus);
    QFETCH(MessageStatus, status);
    QFETCH(bool, read);
    QJsonObject json = wireJson(1, {{u"text"_s, u"x"_s}});
    // Replaces the status 1 that wireJson put in.
    json.insert(u"status"_s, wireStatus);
    const MessageItem item = itemOf(json);
    QCOMPARE(item.status, status);
    QCOMPARE(item.isRead, read);
}

// Covers images and videos with and without a media object. Relative paths get the media base in
// front, and absolute addresses stay as they are.
void MessageItemTest::mediaBodies() {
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
    // The thumbnail came without a leading slash and the picture with one; both end up with
    // exactly one slash after the base.
    QCOMPARE(image.thumbnail, QString(kMedia + u"/uploads/p_t.jpg"_s));
    QCOMPARE(image.mediaGroupId, u"album-1"_s);
    QCOMPARE(image.mediaWidth, 800);
    QCOMPARE(image.mediaHeight, 600);
    QCOMPARE(image.mediaSize, 1234);
    QVERIFY(!image.mediaDuration);  // only videos take the duration

    const MessageItem noThumbnail =
        itemOf(wireJson(2, {{u"media"_s, QJsonObject{{u"url"_s, u"https://x.example/p.jpg"_s}}}}));
    // With a media object but no thumbnail in it, the thumbnail is a present, empty string. It is
    // absent just when the whole media object is missing, as in the next case.
    QCOMPARE(noThumbnail.thumbnail, QString(u""_s));
    QVERIFY(noThumbnail.thumbnail.has_value());
    QCOMPARE(noThumbnail.mediaUrl, u"https://x.example/p.jpg"_s);
    QVERIFY(!noThumbnail.mediaWidth);

    const MessageItem noBody = itemOf(wireJson(2, {{u"text"_s, u"[image]"_s}}));
    QCOMPARE(noBody.type, MessageItemType::image);
    // The wire number alone makes this an image, so code that shows it must be ready for an image
    // without any address or size.
    QVERIFY(!noBody.mediaUrl && !noBody.thumbnail && !noBody.mediaSize && !noBody.mediaWidth);

    const MessageItem video = itemOf(wireJson(
        3,
        {{u"media"_s, QJsonObject{{u"url"_s, u"/uploads/v.mp4"_s}, {u"duration"_s, 31}, {u"size"_s, 99}}}}));
    QCOMPARE(video.type, MessageItemType::video);
    QCOMPARE(video.mediaUrl, QString(kMedia + u"/uploads/v.mp4"_s));
    // The same "duration" key that the image above ignores is used here.
    QCOMPARE(video.mediaDuration, 31);
    QCOMPARE(video.mediaSize, 99);
    QCOMPARE(video.thumbnail, QString(u""_s));
}

// Three cases decide the content: a voice object with a transcript shows the transcript, one
// without shows nothing, and a message without a voice object falls back to the body text.
void MessageItemTest::voiceBodies() {
    const QJsonObject note{{u"url"_s, u"/uploads/v.m4a"_s}, {u"duration"_s, 7}, {u"size"_s, 2048}};
    // Changing the copy leaves the original as it was, so the later case still has no transcript.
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

// Unlike a voice message, a file keeps the body text as its content even with a file object
// present; the file's own name goes to a separate field.
void MessageItemTest::fileBody() {
    const MessageItem file = itemOf(wireJson(
        5,
        {{u"text"_s, u"report"_s},
         {u"file"_s, QJsonObject{{u"url"_s, u"uploads/r.pdf"_s}, {u"name"_s, u"r.pdf"_s}, {u"size"_s, 5}}}}));
    QCOMPARE(file.type, MessageItemType::file);
    QCOMPARE(file.content, u"report"_s);
    QCOMPARE(file.mediaUrl, QString(kMedia + u"/uploads/r.pdf"_s));
    QCOMPARE(file.fileName, u"r.pdf"_s);
    QCOMPARE(file.mediaSize, 5);
}

// The content is the first non-empty one of title, address and the translated label. An empty
// title therefore falls through to the address, and two empty values fall through to the label.
// "point" lacks both keys, while "blank" has them empty; both must give the label.
void MessageItemTest::locationBody_data() {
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

void MessageItemTest::locationBody() {
    QFETCH(QJsonObject, location);
    QFETCH(AppLanguage, language);
    QFETCH(QString, content);
    // Has to come before itemOf, because the label is chosen during the mapping and stored as
    // plain text in the content.
    AppLocalizations::setCurrentLanguage(language);
    const MessageItem item = itemOf(wireJson(6, {{u"text"_s, u"[location]"_s}, {u"location"_s, location}}));
    QCOMPARE(item.type, MessageItemType::location);
    QCOMPARE(item.content, content);
    QCOMPARE(item.latitude, 31.2);
    // The longitude was written as the integer 121 and still arrives as a double.
    QCOMPARE(item.longitude, 121.0);
    // Separates a missing key from an empty value: without the key the field has no value, with an
    // empty value it holds an empty string. So the fallback changes just the content, and title
    // and address stay as the server sent them.
    const auto optionalText = [&location](const QString& key) {
        return location.contains(key) ? std::optional<QString>(location.value(key).toString()) : std::nullopt;
    };
    QCOMPARE(item.locationTitle, optionalText(u"title"_s));
    QCOMPARE(item.locationAddress, optionalText(u"address"_s));
}

// Without a location object the body text is shown as it came, and the translated label is not
// used.
void MessageItemTest::locationWithoutBody() {
    const MessageItem item = itemOf(wireJson(6, {{u"text"_s, u"[location]"_s}}));
    QCOMPARE(item.type, MessageItemType::location);
    QCOMPARE(item.content, u"[location]"_s);
    QVERIFY(!item.latitude && !item.longitude && !item.locationTitle && !item.locationAddress);
}

// The sticker's emoji becomes the content. If the object has none, the content is empty and the
// body text stays hidden; the body text returns just when there is no sticker object.
void MessageItemTest::stickerBodies() {
    const MessageItem builtIn = itemOf(
        wireJson(8, {{u"text"_s, u"[sticker]"_s},
                     {u"sticker"_s,
                      QJsonObject{{u"pack_id"_s, u"duck"_s},
                                  {u"sticker_id"_s, 1},
                                  {u"url"_s, u"https://cdn.zuvaro.test/uploads/stickers/duck/01.webp?v=1"_s},
                                  {u"emoji"_s, u"🦆"_s}}}}));
    QCOMPARE(builtIn.type, MessageItemType::sticker);
    QCOMPARE(builtIn.content, u"🦆"_s);
    // A known server address is turned into the path of a bundled asset: host and query are
    // dropped and "uploads" becomes "assets".
    QCOMPARE(builtIn.mediaUrl, u"assets/stickers/duck/01.webp"_s);
    const MessageItem other =
        itemOf(wireJson(8, {{u"text"_s, u"[sticker]"_s},
                            {u"sticker"_s, QJsonObject{{u"url"_s, u"uploads/stickers/other/01.webp"_s}}}}));
    QCOMPARE(other.content, QString());
    // This one has no bundled counterpart in the expected result, so it gets the media base like
    // any other relative path.
    QCOMPARE(other.mediaUrl, QString(kMedia + u"/uploads/stickers/other/01.webp"_s));
    const MessageItem climbing = itemOf(wireJson(
        8, {{u"sticker"_s, QJsonObject{{u"url"_s, u"../../../etc/passwd"_s}, {u"emoji"_s, u"x"_s}}}}));
    // A path that climbs with ".." yields an empty address, not a resolved one. The field still
    // has a value, unlike the message without a sticker object below.
    QCOMPARE(climbing.mediaUrl, QString(u""_s));
    const MessageItem withoutBody = itemOf(wireJson(8, {{u"text"_s, u"[sticker]"_s}}));
    QCOMPARE(withoutBody.content, u"[sticker]"_s);
    QVERIFY(!withoutBody.mediaUrl);
}

// The card's nickname replaces the body text as content, and the avatar path is completed like
// other media. Without a contact object the body text stays and the contact fields have no value.
void MessageItemTest::contactCard() {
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

// The two timeout rows share the same content and differ in sender and language. Sent by the
// viewer, the call is outgoing and reads "No answer"; sent by the other side, it was missed.
void MessageItemTest::callRecords_data() {
    QTest::addColumn<QJsonObject>("content");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<std::optional<qint64>>("duration");
    QTest::newRow("completed, en") << QJsonObject{{u"text"_s, u"Voice call"_s},
                                                  {u"call_type"_s, u"voice"_s},
                                                  {u"status"_s, u"hangup"_s},
                                                  {u"duration"_s, 65}}
                                   << u"uuid-lina"_s << AppLanguage::en << u"Voice call 01:05"_s
                                   << std::optional<qint64>(65);
    QTest::newRow("timeout, own call")
        << QJsonObject{{u"call_type"_s, u"video"_s}, {u"status"_s, u"timeout"_s}} << kMe << AppLanguage::en
        << u"Video call No answer"_s << std::optional<qint64>();
    QTest::newRow("timeout, their call")
        << QJsonObject{{u"call_type"_s, u"video"_s}, {u"status"_s, u"timeout"_s}} << u"uuid-lina"_s
        << AppLanguage::zhTW << u"視訊通話 未接聽"_s << std::optional<qint64>();
    // The time stands just in the text. It reaches the summary as "00:45", but the duration field
    // has no value, since that is filled from the content's own "duration".
    QTest::newRow("garbled title, zh-CN")
        << QJsonObject{{u"text"_s, QString::fromUtf16(u"\u7487\uE162\u7176\u95AB\u6C33\u763D 00:45")}}
        << u"uuid-lina"_s << AppLanguage::zhCN << u"语音通话 00:45"_s << std::optional<qint64>();
}

void MessageItemTest::callRecords() {
    QFETCH(QJsonObject, content);
    QFETCH(QString, sender);
    QFETCH(AppLanguage, language);
    QFETCH(QString, summary);
    QFETCH(std::optional<qint64>, duration);
    // The summary is worded during the mapping, so the language must be set before itemOf runs.
    AppLocalizations::setCurrentLanguage(language);
    QJsonObject json = wireJson(11, content);
    // The sender decides the direction, so it has to be replaced before the message is read.
    json.insert(u"sender_id"_s, sender);
    const MessageItem item = itemOf(json);
    QCOMPARE(item.type, MessageItemType::call);
    QCOMPARE(item.content, summary);
    QCOMPARE(item.mediaDuration, duration);
}

// Everything the wire carries beside the body, and the outgoing test against the uuid.
void MessageItemTest::sharedFields() {
    QJsonObject json = wireJson(1, {{u"text"_s, u"hi"_s}});
    json.insert(u"sender_avatar"_s, u"/uploads/lina.png"_s);
    json.insert(u"sender_nickname_color"_s, u"name:4"_s);
    json.insert(u"sender_emoji_avatar"_s, u"🐱"_s);
    // The nested object is flattened into separate sender fields, and its icon path gets the media
    // base like the avatar.
    json.insert(u"sender_vip"_s, QJsonObject{{u"level"_s, 3},
                                             {u"badge"_s, u"gold"_s},
                                             {u"badge_icon"_s, u"/uploads/vip.png"_s},
                                             {u"is_active"_s, true}});
    json.insert(u"reply_to"_s, QJsonObject{{u"msg_id"_s, u"m-0"_s},
                                           {u"sender_id"_s, u"uuid-bo"_s},
                                           {u"sender_name"_s, u"Bo"_s},
                                           {u"content"_s, u"earlier"_s}});
    json.insert(u"mentions"_s, QJsonArray{u"uuid-me"_s, u"uuid-bo"_s});
    json.insert(u"reactions"_s, QJsonArray{QJsonObject{{u"emoji"_s, u"👍"_s},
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
    // The reply keeps message id, sender name and text; the sender's id from the wire has no place
    // in it.
    expected.replyTo = MessageItem::ReplyInfo{u"m-0"_s, u"Bo"_s, u"earlier"_s};
    expected.mentions = QStringList{u"uuid-me"_s, u"uuid-bo"_s};
    expected.createdAt = at("2024-05-01T08:00:00.123456Z");
    expected.editedAt = at("2024-05-01T08:05:00Z");
    expected.isEdited = true;
    // A revoked message appears as deleted in the view model, while its text is still filled in,
    // so whatever displays it has to look at this flag.
    expected.isDeleted = true;
    expected.revokedBy = u"uuid-lina"_s;
    expected.burnAfterRead = true;
    expected.burnAfterSeconds = 30;
    expected.seq = 42;
    // The reactions keep the order of the wire array, and each keeps its own time down to the
    // microsecond.
    expected.reactions = {MessageReaction{u"👍"_s, u"uuid-bo"_s, u"Bo"_s, at("2024-05-01T08:01:02.345678Z")},
                          MessageReaction{u"❤️"_s, u"uuid-me"_s, u"Me"_s, at("2024-05-01T08:01:03Z")}};
    QCOMPARE(item, expected);

    // The same message becomes outgoing once the viewer's id equals "sender_id", which shows that
    // direction is worked out per viewer and not read from the message.
    QVERIFY(itemOf(json, u"uuid-lina"_s).isOutgoing);
    // The server's own number of the sender is no match for the uuid.
    QVERIFY(!itemOf(json, u"7001"_s).isOutgoing);
}

// The test class is declared in its header, so the file that moc generates has the "moc_" prefix
// and ends in .cpp, unlike a class defined in a source file.
ZUVARO_TEST_MAIN(MessageItemTest)

#include "moc_tst_message_item.cpp"
