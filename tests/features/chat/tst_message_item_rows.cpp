// The message view model from stored rows, back to rows through a real SQLite file, the
// reactions' JSON form and copyWith.
#include "tests/features/chat/tst_message_item.h"

namespace {

// One item with every field set, the VIP mark and album id included.
MessageItem fullItem() {
    // The values are set away from zero, false and empty, so a field lost in a conversion or copy
    // shows up as a difference. The location fields stay absent here; rowsThroughSqlite sets them
    // on its own copy.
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
    // The quotes and the line break check that text survives storage unchanged.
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
    // Nonzero microseconds here and in editedAt make any rounding to milliseconds visible when the
    // item comes back from the database.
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
    // The quoted name forces escaping in the stored JSON, and the second time has no fraction, so
    // the two reactions cover both ways a time can be given.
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

// Anything that cannot be read as a complete list gives no reactions at all, and the message
// itself must still load.
void MessageItemTest::storedReactions_data() {
    QTest::addColumn<std::optional<QString>>("text");
    QTest::addColumn<int>("count");
    QTest::newRow("absent") << std::optional<QString>() << 0;
    QTest::newRow("empty") << std::optional<QString>(u""_s) << 0;
    QTest::newRow("not JSON") << std::optional<QString>(u"[{oops"_s) << 0;
    QTest::newRow("object, not array") << std::optional<QString>(uR"({"emoji":"x"})"_s) << 0;
    // The first element is valid on its own, yet the expected count is 0: one bad element discards
    // the whole list instead of leaving a partial one.
    QTest::newRow("array holding a number") << std::optional<QString>(uR"([{"emoji":"x"},3])"_s) << 0;
    QTest::newRow("text key holding a number") << std::optional<QString>(uR"([{"emoji":5}])"_s) << 0;
    // The second reaction carries only an emoji. Missing keys are accepted, unlike the wrongly
    // typed ones above, so the count is 2.
    QTest::newRow("two reactions")
        << std::optional<QString>(
               uR"([{"emoji":"👍","user_id":"u1","user_name":"A","created_at":"2024-05-01T08:00:00Z"},{"emoji":"x"}])"_s)
        << 2;
}

void MessageItemTest::storedReactions() {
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
        QCOMPARE(item.reactions[0], (MessageReaction{u"👍"_s, u"u1"_s, u"A"_s, at("2024-05-01T08:00:00Z")}));
        // The missing user fields read as empty and the missing time as now. The equality holds
        // because the virtual clock does not advance between the conversion and this line.
        QCOMPARE(item.reactions[1], (MessageReaction{u"x"_s, QString(), QString(), m_clock.now()}));
    }
}

void MessageItemTest::storedLocations_data() {
    QTest::addColumn<QString>("content");
    QTest::addColumn<std::optional<double>>("latitude");
    QTest::addColumn<std::optional<double>>("longitude");
    QTest::addColumn<std::optional<QString>>("title");
    QTest::addColumn<std::optional<QString>>("address");
    using D = std::optional<double>;
    using S = std::optional<QString>;
    // A coordinate may be stored as text or as a number: "31.2" is parsed to 31.2 and the integer
    // 121 becomes 121.0.
    QTest::newRow("text and number") << uR"({"latitude":"31.2","longitude":121})"_s << D(31.2) << D(121.0)
                                     << S() << S();
    // A number in a text field is turned into text, so address 7 is expected as "7" and not as
    // absent.
    QTest::newRow("title and address") << uR"({"latitude":1.5,"longitude":-2,"title":"T","address":7})"_s
                                       << D(1.5) << D(-2.0) << S(u"T"_s) << S(u"7"_s);
    // Null and unparsable coordinates both come back absent, never as 0, which would be a real
    // place on the map. A null title is absent too, not empty text.
    QTest::newRow("null and junk") << uR"({"latitude":null,"longitude":"east","title":null})"_s << D() << D()
                                   << S() << S();
    QTest::newRow("not JSON") << u"Bund, Shanghai"_s << D() << D() << S() << S();
    // This is valid JSON, but coordinates are read by key, so an array yields none even though it
    // holds two plausible numbers.
    QTest::newRow("JSON array") << u"[31.2,121]"_s << D() << D() << S() << S();
}

void MessageItemTest::storedLocations() {
    QFETCH(QString, content);
    QFETCH(std::optional<double>, latitude);
    QFETCH(std::optional<double>, longitude);
    QFETCH(std::optional<QString>, title);
    QFETCH(std::optional<QString>, address);
    const MessageItem item = MessageItem::fromMessageModel(storedRow(MsgType::location, content));
    QCOMPARE(item.type, MessageItemType::location);
    // The raw text stays in content whether or not coordinates were found, so an unreadable
    // location still has something to show.
    QCOMPARE(item.content, content);
    QCOMPARE(item.latitude, latitude);
    QCOMPARE(item.longitude, longitude);
    QCOMPARE(item.locationTitle, title);
    QCOMPARE(item.locationAddress, address);
    // Only location rows read their content as coordinates.
    QVERIFY(!MessageItem::fromMessageModel(storedRow(MsgType::text, content)).latitude);
}

void MessageItemTest::storedReplies_data() {
    QTest::addColumn<std::optional<QString>>("replyToId");
    QTest::addColumn<std::optional<QString>>("preview");
    QTest::addColumn<bool>("quoted");
    QTest::addColumn<QString>("content");
    using S = std::optional<QString>;
    // The id decides whether there is a quote; a preview alone is not enough.
    QTest::newRow("missing id") << S() << S(u"p"_s) << false << QString();
    // An empty id counts as missing, so no quote pointing at nothing is created.
    QTest::newRow("empty id") << S(u""_s) << S(u"p"_s) << false << QString();
    QTest::newRow("id and preview") << S(u"m-0"_s) << S(u"earlier"_s) << true << u"earlier"_s;
    // The quote exists without its preview, and its content is then empty text.
    QTest::newRow("id without preview") << S(u"m-0"_s) << S() << true << QString();
}

void MessageItemTest::storedReplies() {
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
        // The sender name is expected to be empty because the conversion fills only the id and the
        // content from the row.
        QCOMPARE(*item.replyTo, (MessageItem::ReplyInfo{*replyToId, QString(), content}));
    }
}

void MessageItemTest::storedRowFields() {
    // A contact row is used so that the contact fields can be checked together with the media and
    // sender fields.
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
    // The two sides use different names for the same value: remoteUrl in the row is mediaUrl in
    // the item, and toMessageModel has to map it back the same way.
    QCOMPARE(item.mediaUrl, row.remoteUrl);
    QCOMPARE(item.localPath, row.localPath);
    QCOMPARE(item.thumbnail, row.thumbnail);
    QCOMPARE(item.mediaDuration, 4);
    QCOMPARE(item.fileName, u"x.bin"_s);
    QCOMPARE(item.contactAvatar, row.contactAvatar);
    QCOMPARE(item.contactUsername, u"card"_s);
    QVERIFY(!item.isEdited);
    // None of these values is taken from the row, so they must stay absent even when the rest of
    // the contact and sender data is present.
    QVERIFY(!item.contactNicknameColor && !item.contactEmojiAvatar && !item.revokedBy && !item.mentions);
    QCOMPARE(item.senderVipLevel, 0);
    QVERIFY(!item.senderVipActive);
    // The first conversion ran without an edit time and gave isEdited false. Setting only editedAt
    // must flip it, since the flag is derived from that field.
    row.editedAt = at("2024-05-01T08:05:00Z");
    QVERIFY(MessageItem::fromMessageModel(row).isEdited);
}

void MessageItemTest::rowsThroughSqlite() {
    // Declared before db, so the database object is destroyed first and the directory is removed
    // after it.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    auto opened = storage::IsarDatabase::open(QDir(dir.path()).filePath(storage::kIsarFileName));
    // Must come before value(), because a failed open has no database to move out. QVERIFY2
    // returns from the test on failure.
    QVERIFY2(opened.ok(), qPrintable(opened.error()));
    std::unique_ptr<storage::IsarDatabase> db = std::move(opened).value();

    const MessageItem full = fullItem();
    // Starts as a full copy, so the location row also shows that the other fields survive.
    // Clearing the reactions and the reply covers the case where neither is present.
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
    // One coordinate is missing and the other is set, which checks that each is written and read
    // independently of the other.
    MessageItem bareLocation = location;
    bareLocation.id = u"m-bare"_s;
    bareLocation.latitude.reset();
    bareLocation.longitude = 0.5;
    bareLocation.locationTitle.reset();
    bareLocation.locationAddress.reset();

    // Passed to toMessageModel as the caching time; the 7 microseconds prove that cachedAt keeps
    // its full precision.
    const Timestamp written = at("2024-06-01T12:00:00.000007Z");
    QList<MessageModel> rows;
    for (const MessageItem& item : {full, location, bareLocation}) {
        rows.append(item.toMessageModel(kMe, written));
    }
    // The outcome of putAll is returned from the lambda, so the check covers the write as well as
    // the transaction.
    QVERIFY(db->writeTxn([&] { return db->messageModels().putAll(rows); }).ok());

    auto found = db->messageModels().filter().accountIdEqualTo(kMe).findAll();
    QVERIFY(found.ok());
    // Keyed by id because the query sets no sort order. A repeated id would replace the earlier
    // entry, so the size check below also proves that the three ids stayed distinct.
    QHash<QString, MessageModel> stored;
    for (const MessageModel& row : found.value()) {
        stored.insert(row.id, row);
    }
    QCOMPARE(stored.size(), 3);

    const MessageModel fullRow = stored.value(u"m-full"_s);
    QCOMPARE(fullRow.cachedAt, written);
    QCOMPARE(fullRow.accountId, kMe);
    // The conversion leaves forwardFrom absent.
    QVERIFY(!fullRow.forwardFrom);
    QCOMPARE(fullRow.replyToId, u"m-0"_s);
    QCOMPARE(fullRow.replyToPreview, u"earlier"_s);
    // The stored text is compared exactly, key order included. QJsonObject keeps its keys sorted
    // and would put created_at first, so printing the result of toJson() would not match. The time
    // 08:01:03Z is written with six decimals, as 08:01:03.000000Z.
    QCOMPARE(fullRow.reactions,
             u"[{\"emoji\":\"👍\",\"user_id\":\"uuid-bo\",\"user_name\":\"Bo \\\"B\\\"\","
             u"\"created_at\":\"2024-05-01T08:01:02.345678Z\"},"
             u"{\"emoji\":\"❤️\",\"user_id\":\"uuid-me\",\"user_name\":\"Me\","
             u"\"created_at\":\"2024-05-01T08:01:03.000000Z\"}]"_s);
    // The coordinates replace the original content "Bund" in the row. 121.0 keeps its decimal,
    // where QJsonDocument would print 121, so this format also depends on how the text is put
    // together.
    QCOMPARE(
        stored.value(u"m-location"_s).content,
        u"{\"latitude\":31.2,\"longitude\":121.0,\"title\":\"Bund \\\"north\\\"\",\"address\":\"Zhongshan Rd\"}"_s);
    // The missing latitude is written as null, while the missing title and address are left out
    // entirely.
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
    // The reply itself survives through its id and preview; only the quoted sender's name is lost.
    expectedFull.replyTo->senderName.clear();
    expectedFull.burnLocked = false;
    expectedFull.burnCountdownSeconds.reset();
    expectedFull.uploadProgress.reset();
    expectedFull.contactNicknameColor.reset();
    expectedFull.contactEmojiAvatar.reset();
    QCOMPARE(MessageItem::fromMessageModel(fullRow), expectedFull);

    // A location comes back with the stored object as its content.
    MessageItem expectedLocation = location;
    // "Bund" cannot be recovered, since the JSON object took its place in the content column. The
    // coordinates, title and address are parsed out of that same object.
    expectedLocation.content = stored.value(u"m-location"_s).content;
    expectedLocation.senderVipLevel = 0;
    expectedLocation.senderVipBadge.clear();
    expectedLocation.senderVipBadgeIcon.clear();
    expectedLocation.senderVipActive = false;
    // The list matches the one for the full item except for the reply's sender name. This item has
    // no reply, so dereferencing replyTo here would be undefined behaviour.
    expectedLocation.mediaGroupId.reset();
    expectedLocation.mentions.reset();
    expectedLocation.revokedBy.reset();
    expectedLocation.burnLocked = false;
    expectedLocation.burnCountdownSeconds.reset();
    expectedLocation.uploadProgress.reset();
    expectedLocation.contactNicknameColor.reset();
    expectedLocation.contactEmojiAvatar.reset();
    QCOMPARE(MessageItem::fromMessageModel(stored.value(u"m-location"_s)), expectedLocation);
    // The stored null has to come back as an absent latitude without affecting the longitude
    // beside it.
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

void MessageItemTest::reactionJson() {
    // The half second is written as .500000, the same six-decimal form used in stored rows, and
    // reading it back must give an equal reaction.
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
    // A time of the wrong type is forgiven just like unreadable text, in contrast to the three
    // text keys below.
    QCOMPARE(MessageReaction::fromJson({{u"created_at"_s, 17}})->createdAt, m_clock.now());
    // An explicit null is treated like a missing key, not like a value of the wrong type.
    QCOMPARE(MessageReaction::fromJson({{u"user_id"_s, QJsonValue::Null}})->userId, QString());
    // A text key of another kind fails the whole read.
    QVERIFY(!MessageReaction::fromJson({{u"emoji"_s, 1}}));
    QVERIFY(!MessageReaction::fromJson({{u"user_id"_s, true}}));
    QVERIFY(!MessageReaction::fromJson({{u"user_name"_s, QJsonArray{}}}));
}

void MessageItemTest::copyWithKeepsWhatIsNotGiven() {
    const MessageItem item = fullItem();
    // An empty argument set changes nothing, which is the base case for the checks below.
    QCOMPARE(item.copyWith({}), item);
    // An absent optional keeps the old value: nothing but the countdown can be cleared.
    const MessageItem same = item.copyWith({.mediaUrl = std::nullopt, .thumbnail = std::nullopt});
    QCOMPARE(same.mediaUrl, item.mediaUrl);
    QCOMPARE(same.thumbnail, item.thumbnail);
}

void MessageItemTest::copyWithBurnCountdown() {
    const MessageItem item = fullItem();
    // Changing another burn field leaves the countdown alone: 12 comes from fullItem.
    QCOMPARE(item.copyWith({.burnLocked = false}).burnCountdownSeconds, 12);
    // The countdown has three cases: left out it is kept, given as an empty optional it is
    // cleared, and given with a number it is replaced. The explicit std::optional<qint64> type
    // tells "clear it" from "not given".
    QVERIFY(!item.copyWith({.burnCountdownSeconds = std::optional<qint64>()}).burnCountdownSeconds);
    QCOMPARE(item.copyWith({.burnCountdownSeconds = std::optional<qint64>(5)}).burnCountdownSeconds, 5);
    MessageItem none = item;
    none.burnCountdownSeconds.reset();
    // An item without a countdown can also gain one, so the old value does not have to be present.
    QCOMPARE(none.copyWith({.burnCountdownSeconds = std::optional<qint64>(9)}).burnCountdownSeconds, 9);
}

void MessageItemTest::copyWithReplacesEachArgument() {
    const MessageItem item = fullItem();
    const QList<MessageReaction> reactions{
        MessageReaction{u"🔥"_s, u"u9"_s, u"Z"_s, at("2024-01-01T00:00:00Z")}};
    // C++ requires designated initializers in the order the members are declared, so a new
    // argument must be inserted at its matching place. Each value differs from the one in
    // fullItem, for example 99 against 12 for mediaDuration, so an ignored argument cannot pass
    // unnoticed.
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
    // Built from the original by plain assignment, without copyWith. Fields that are not arguments
    // here, such as chatId, replyTo and mentions, keep their old values and so are checked for
    // being carried over.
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
    // The height, size and width get the neighbouring but distinct values 11, 12 and 13, so
    // swapping two of them would be caught.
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
    // Comparing whole items catches both an argument that was not applied and a change to a field
    // that was not named.
    QCOMPARE(changed, expected);
}
