// The three collections against a real SQLite file: keys, round trips, read defaults,
// enums, the by-number read, every filter and sort, transactions and the holder.

#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_id.h"
#include "app/core/services/storage/isar_service.h"
#include "framework/clock.h"
#include "storage_fixture.h"
#include "tests/support/test_class_runner.h"

#include <QTemporaryDir>
#include <QTest>

using namespace zuvaro;
using namespace zuvaro::storage;
using zuvaro::storage::test::RawFile;

namespace {

// Decodes the literals as UTF-8 and keeps their order, because the lists built here are compared
// element by element with what the database returns.
QStringList strings(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* item : items) {
        out.append(QString::fromUtf8(item));
    }
    return out;
}

Timestamp at(qint64 us) {
    return Timestamp::fromMicrosecondsSinceEpoch(us);
}

// Builds a message whose createdAt and cachedAt share one value, so ordering by time is fully set
// by createdUs. Fields not assigned here keep the model's starting values, for example isOutgoing,
// which starts true. The key follows from account and id alone, so two calls that differ just in
// chat or seq describe the same record.
MessageModel sequencedMessage(const QString& account, const QString& chat, const QString& id, qint64 seq,
                              qint64 createdUs, const QString& content = QStringLiteral("hi")) {
    MessageModel m;
    m.accountId = account;
    m.chatId = chat;
    m.id = id;
    m.seq = seq;
    m.createdAt = at(createdUs);
    m.cachedAt = at(createdUs);
    m.senderId = QStringLiteral("s1");
    m.senderName = QStringLiteral("Sender");
    m.content = content;
    return m;
}

// A nullopt lastUs leaves lastMessageTime absent, which is not the same as passing 0: 0 is a real
// time at the epoch and sorts ahead of an absent one when newest comes first.
ChatModel chat(const QString& account, const QString& id, std::optional<qint64> lastUs) {
    ChatModel c;
    c.accountId = account;
    c.id = id;
    c.name = QStringLiteral("Chat ") + id;
    if (lastUs) {
        c.lastMessageTime = at(*lastUs);
    }
    return c;
}

// The username is derived from the id, so two accounts holding the same id also share the
// username; the key and the unique index still keep the two records apart.
UserModel user(const QString& account, const QString& id, bool contact) {
    UserModel u;
    u.accountId = account;
    u.id = id;
    u.username = QStringLiteral("name-") + id;
    u.isContact = contact;
    return u;
}

// Reduces messages to their ids in the order received, so a comparison checks order and duplicates
// as well as membership.
QStringList ids(const QList<MessageModel>& messages) {
    QStringList out;
    for (const MessageModel& m : messages) {
        out.append(m.id);
    }
    return out;
}

}  // namespace

// Exercises the collections of one database that is created anew for each test. Qt Test runs
// init() and cleanup() around every test function, and around every data row of a data-driven one,
// so no row sees records left by another. Checks go through the typed collections first and
// through a RawFile where the stored form itself matters or where a row has to be made that the
// collections would not write.
class TestStorageCollections : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    // Qt Test pairs a slot with the one of the same name ending in _data: that one fills the
    // table, then the test runs once for each row. Renaming one of the pair without the other
    // breaks the link.
    void keyOfText_data();
    void keyOfText();
    void keysOfRecords();

    void schemaMirrorsTheCollections();
    void messageRoundTripsEveryProperty();
    void chatAndUserRoundTrip();
    void absentValuesReadAsDefaults();
    void enumOutOfRangeReadsAsFirstValue_data();
    void enumOutOfRangeReadsAsFirstValue();
    void booleanReadsTrueOnlyWhenTrueWasStored();
    void readByPropertyNumber();
    void unknownPropertyNumberFails_data();
    void unknownPropertyNumberFails();

    void putReplacesTheRecordWithTheSameKey();
    void uniqueIndexClashFailsAndReplacesNothing();
    void messageFilters_data();
    void messageFilters();
    void contentContainsIgnoresCaseInEveryScript_data();
    void contentContainsIgnoresCaseInEveryScript();
    void latestMatchesOfASearch();
    void sortsAndLimits();
    void chatListNewestFirst();
    void contactsAreScopedToTheAccount();
    void deletesAndCounts();
    void writeTxnRollsBackOnFailure();

    void holderStartsEmpty();

private:
    // Declared before the database on purpose of order: members are destroyed in reverse, so the
    // database goes before the directory that holds its file.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<IsarDatabase> m_db;
    // Must name the same path that openDatabase() builds from the directory. Otherwise a RawFile
    // would open, and create, a different and empty SQLite file.
    QString filePath() const { return QDir(m_dir->path()).filePath(kIsarFileName); }
};

// A failed check here makes Qt Test skip the test body, so the tests can use m_db without testing
// it for null. openDatabase() has already logged the reason when it returns null.
void TestStorageCollections::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_db = test::openDatabase(m_dir->path());
    QVERIFY(m_db);
}

void TestStorageCollections::cleanup() {
    // The database is released before the directory, because destroying QTemporaryDir deletes the
    // files inside. The pointer may already be null, as after holderStartsEmpty() has moved it
    // into a service, and resetting a null pointer does nothing.
    m_db.reset();
    m_dir.reset();
}

void TestStorageCollections::keyOfText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("key");
    // With no characters to mix in, the hash returns its starting value unchanged, so this row
    // pins the seed separately from the mixing step.
    QTest::newRow("empty text is the offset basis") << QString() << qint64(2166136261);
    QTest::newRow("abc") << QStringLiteral("abc") << qint64(5913157701900677725);
    QTest::newRow("account and message") << QStringLiteral("u1:m9") << qint64(3309264831349279183);
    QTest::newRow("Chinese, both bytes of every unit")
        << QStringLiteral("账号1:消息9") << qint64(4645880489425420226);
    // A character outside the BMP takes two UTF-16 units and both go into the hash. The expected
    // key is below zero because ids are signed 64-bit values, so a negative id is an ordinary one
    // and must not be used as a marker for failure.
    QTest::newRow("outside the BMP, two surrogates") << QStringLiteral("😀") << qint64(-7357500016852888048);
}

void TestStorageCollections::keyOfText() {
    QFETCH(QString, text);
    QFETCH(qint64, key);
    QCOMPARE(isarId(text), key);
}

// Shows what goes into a record's key: the account, a colon and the record's own id, hashed by
// isarId(). For account "a" and id "b" that is the hash of "a:b". The message sits in chat "c",
// yet its key equals the chat's and the user's, so the chat id plays no part. Stored rows are
// found by these keys, so changing the recipe would make existing rows unreachable through get().
void TestStorageCollections::keysOfRecords() {
    // Hashing UTF-8 bytes instead of UTF-16 units would give 1020649317902637670.
    QVERIFY(isarId(QStringLiteral("账号1:消息9")) != qint64(1020649317902637670));

    MessageModel m = sequencedMessage(QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("b"), 1, 1);
    ChatModel c = chat(QStringLiteral("a"), QStringLiteral("b"), std::nullopt);
    UserModel u = user(QStringLiteral("a"), QStringLiteral("b"), true);
    QCOMPARE(m.isarId(), isarId(QStringLiteral("a:b")));
    QCOMPARE(c.isarId(), m.isarId());
    QCOMPARE(u.isarId(), m.isarId());

    // The same message id under account "a2" hashes "a2:b" instead of "a:b", which is how two
    // accounts can keep the same message side by side.
    MessageModel other = m;
    other.accountId = QStringLiteral("a2");
    QVERIFY(other.isarId() != m.isarId());

    // Equal keys in different collections do not collide.
    QVERIFY(m_db->messageModels().put(m));
    QVERIFY(m_db->chatModels().put(c));
    QVERIFY(m_db->messageModels().put(other));
    // Two messages that differ in account, and one chat whose key equals that of `m`. A key is
    // unique within its own table, so the chat neither replaced the message nor was refused.
    QCOMPARE(m_db->messageModels().count().value(), 2);
    QCOMPARE(m_db->chatModels().count().value(), 1);
}

// Reads the schema back through a raw connection and compares version, journal mode, columns and
// indexes with fixed lists. Columns are compared in declared order, so moving one fails just as
// adding or renaming one does. A deliberate schema change has to be repeated in these lists.
void TestStorageCollections::schemaMirrorsTheCollections() {
    RawFile raw(filePath());
    QCOMPARE(raw.column(QStringLiteral("PRAGMA user_version")).value(0).toInt(), 3);
    QCOMPARE(raw.column(QStringLiteral("PRAGMA journal_mode")).value(0).toString(), QStringLiteral("wal"));

    const auto columns = [&](const QString& table) {
        QStringList names;
        for (const QVariant& v :
             raw.column(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"), {table})) {
            names.append(v.toString());
        }
        return names;
    };
    QCOMPARE(columns(QStringLiteral("MessageModel")), strings({"isarId",
                                                               "accountId",
                                                               "burnAfterRead",
                                                               "burnAfterSeconds",
                                                               "cachedAt",
                                                               "chatId",
                                                               "contactAvatar",
                                                               "contactName",
                                                               "contactUserId",
                                                               "contactUsername",
                                                               "content",
                                                               "createdAt",
                                                               "editedAt",
                                                               "fileName",
                                                               "forwardFrom",
                                                               "id",
                                                               "isDeleted",
                                                               "isOutgoing",
                                                               "isRead",
                                                               "localPath",
                                                               "mediaDuration",
                                                               "mediaHeight",
                                                               "mediaSize",
                                                               "mediaWidth",
                                                               "reactions",
                                                               "remoteUrl",
                                                               "replyToId",
                                                               "replyToPreview",
                                                               "senderAvatar",
                                                               "senderEmojiAvatar",
                                                               "senderId",
                                                               "senderName",
                                                               "senderNicknameColor",
                                                               "seq",
                                                               "status",
                                                               "thumbnail",
                                                               "type"}));
    QCOMPARE(columns(QStringLiteral("ChatModel")), strings({"isarId",
                                                            "accountId",
                                                            "avatar",
                                                            "createdAt",
                                                            "draft",
                                                            "hasMessageGap",
                                                            "id",
                                                            "isArchived",
                                                            "isMuted",
                                                            "isPinned",
                                                            "lastMessage",
                                                            "lastMessageMediaUrl",
                                                            "lastMessageSender",
                                                            "lastMessageSeq",
                                                            "lastMessageTime",
                                                            "lastMessageType",
                                                            "lastSyncedAt",
                                                            "lastSyncedSeq",
                                                            "memberCount",
                                                            "name",
                                                            "peerUserId",
                                                            "type",
                                                            "unreadCount",
                                                            "updatedAt"}));
    // accountId stands last here instead of at its alphabetical place as in the other two tables.
    // The by-number tests agree with this: they treat 15 as the first number after accountId.
    QCOMPARE(columns(QStringLiteral("UserModel")),
             strings({"isarId", "avatar", "bio", "createdAt", "emojiAvatar", "id", "isBlocked", "isContact",
                      "isOnline", "lastSeen", "nickname", "nicknameColor", "phone", "updatedAt", "username",
                      "accountId"}));

    // Returns each index as its name and uniqueness flag, for example "ChatModel_id:0". Origin 'c'
    // keeps indexes made by CREATE INDEX and leaves out those SQLite makes for PRIMARY KEY or
    // UNIQUE constraints. The word unique is quoted because it is an SQL keyword.
    const auto indexes = [&](const QString& table) {
        QStringList out;
        for (const QVariant& v :
             raw.column(QStringLiteral(
                            "SELECT name || ':' || \"unique\" FROM pragma_index_list(?) WHERE origin = 'c' "
                            "ORDER BY name"),
                        {table})) {
            out.append(v.toString());
        }
        return out;
    };
    QCOMPARE(indexes(QStringLiteral("MessageModel")),
             strings({"MessageModel_accountId_id:1", "MessageModel_chatId_accountId_seq:0",
                      "MessageModel_chatId_createdAt:0", "MessageModel_createdAt_search:0",
                      "MessageModel_id:0", "MessageModel_senderId:0"}));
    QCOMPARE(indexes(QStringLiteral("ChatModel")),
             strings({"ChatModel_accountId_id:1", "ChatModel_id:0", "ChatModel_isPinned:0",
                      "ChatModel_lastMessageTime:0", "ChatModel_updatedAt:0"}));
    QCOMPARE(indexes(QStringLiteral("UserModel")),
             strings({"UserModel_id:1", "UserModel_phone:0", "UserModel_username:0"}));
    // The index name mentions just the id, so the list above cannot show that uniqueness is per
    // account; its columns can. If accountId were missing here, one user could not be a record
    // under two accounts, which putReplacesTheRecordWithTheSameKey() relies on.
    QCOMPARE(raw.column(QStringLiteral("SELECT group_concat(name) FROM pragma_index_info('UserModel_id')"))
                 .value(0)
                 .toString(),
             QStringLiteral("accountId,id"));
}

// Gives each of the 36 stored message properties a value, writes the record and expects an equal
// one back. A property added to the model should get a value here too, because one left at its
// starting value can come back equal without having been stored.
void TestStorageCollections::messageRoundTripsEveryProperty() {
    MessageModel m;
    m.accountId = QStringLiteral("acc");
    m.id = QStringLiteral("m1");
    m.chatId = QStringLiteral("c1");
    m.senderId = QStringLiteral("s1");
    m.senderName = QStringLiteral("名字");
    m.senderAvatar = QStringLiteral("https://a/1.png");
    m.senderNicknameColor = QStringLiteral("#ff0000");
    m.senderEmojiAvatar = QStringLiteral("🐱");
    m.type = MsgType::location;
    m.content = QStringLiteral(R"({"latitude":1.5,"longitude":2.25})");
    // Larger than a 32-bit integer can hold (the unsigned maximum is 4,294,967,295), so a column
    // or binding that narrows the value changes it. mediaSize below does the same with five
    // billion.
    m.seq = 9'000'000'000LL;
    m.localPath = QStringLiteral("/tmp/x");
    m.remoteUrl = QStringLiteral("https://m/x");
    m.thumbnail = QStringLiteral("data:thumb");
    m.mediaWidth = 640;
    m.mediaHeight = 480;
    m.mediaSize = 5'000'000'000LL;
    m.mediaDuration = 12;
    m.fileName = QStringLiteral("a.pdf");
    // Set against its starting value of true, so that a write which skips this property is
    // noticed.
    m.isOutgoing = false;
    m.status = MsgStatus::failed;
    m.isRead = true;
    m.replyToId = QStringLiteral("m0");
    m.replyToPreview = QStringLiteral("earlier");
    m.forwardFrom = QStringLiteral("someone");
    m.reactions = QStringLiteral(R"([{"emoji":"👍"}])");
    m.contactUserId = QStringLiteral("u9");
    m.contactName = QStringLiteral("Nine");
    m.contactAvatar = QStringLiteral("https://a/9.png");
    m.contactUsername = QStringLiteral("nine");
    // The last three digits, 456, are below a millisecond. Passing the time through a millisecond
    // type such as QDateTime would drop them and the comparison would fail.
    m.createdAt = at(1'704'067'200'123'456);
    m.cachedAt = at(1'704'067'201'000'001);
    m.editedAt = at(1'704'067'202'999'999);
    m.isDeleted = true;
    m.burnAfterRead = true;
    m.burnAfterSeconds = 30;

    QVERIFY(m_db->messageModels().put(m));
    const auto read = m_db->messageModels().get(m.isarId());
    // Two separate questions: the result says whether the read worked, and the optional inside it
    // says whether a row with that key exists. A missing row is a successful read of nothing, so
    // both are checked before the record is dereferenced.
    QVERIFY(read);
    QVERIFY(read.value());
    QCOMPARE(*read.value(), m);

    // Present but empty optional texts stay present; times are stored as UTC microseconds.
    MessageModel empty = m;
    empty.id = QStringLiteral("m2");
    // An optional that holds a null QString, the value easiest to mistake for an absent one. It
    // has to reach the file as text, while editedAt on the next line has to reach it as NULL.
    empty.fileName = QString();
    empty.editedAt.reset();
    QVERIFY(m_db->messageModels().put(empty));
    const auto back = m_db->messageModels().get(empty.isarId()).value();
    QVERIFY(back->fileName.has_value());
    // QString treats null and empty as equal, so this comparison cannot tell which of them came
    // back. The has_value() check before it is what separates present from absent.
    QCOMPARE(*back->fileName, QString());
    QVERIFY(!back->editedAt.has_value());

    RawFile raw(filePath());
    // A round trip would succeed with any unit that is used both ways. Looking at the raw number
    // fixes the unit itself, on which files written earlier depend.
    QCOMPARE(raw.column(QStringLiteral("SELECT createdAt FROM MessageModel WHERE id = 'm1'"))
                 .value(0)
                 .toLongLong(),
             1'704'067'200'123'456LL);
    QCOMPARE(raw.column(QStringLiteral("SELECT typeof(editedAt) FROM MessageModel WHERE id = 'm2'")).value(0),
             QVariant(QStringLiteral("null")));
    // Enums are stored as integers: location as 8 and failed as 4. Reordering the enum values
    // would silently change the meaning of rows already on disk, and this comparison would catch
    // it for these two.
    QCOMPARE(
        raw.column(QStringLiteral("SELECT type || '/' || status FROM MessageModel WHERE id = 'm1'")).value(0),
        QVariant(QStringLiteral("8/4")));
}

// Fills all 23 chat properties and all 15 user properties and compares whole records after
// reading. The chat's times end in different digits, 1 to 4, so two time columns swapped on the
// way in or out would give a record that is not equal.
void TestStorageCollections::chatAndUserRoundTrip() {
    ChatModel c;
    c.accountId = QStringLiteral("acc");
    c.id = QStringLiteral("c1");
    c.type = ChatType::channel;
    c.name = QStringLiteral("Channel");
    c.avatar = QStringLiteral("https://a/c.png");
    c.lastMessage = QStringLiteral("last");
    c.lastMessageType = MessageType::call;
    c.lastMessageSender = QStringLiteral("Bob");
    c.lastMessageMediaUrl = QStringLiteral("https://m/1");
    c.lastMessageTime = at(1'700'000'000'000'001);
    c.unreadCount = 7;
    c.isMuted = true;
    c.isPinned = true;
    c.isArchived = true;
    c.draft = QStringLiteral("draft");
    c.memberCount = 12;
    c.peerUserId = QStringLiteral("u2");
    c.lastMessageSeq = 99;
    c.lastSyncedSeq = 98;
    c.lastSyncedAt = at(1'600'000'000'000'002);
    c.hasMessageGap = true;
    c.createdAt = at(1'500'000'000'000'003);
    c.updatedAt = at(1'500'000'000'000'004);
    QVERIFY(m_db->chatModels().put(c));
    QCOMPARE(*m_db->chatModels().get(c.isarId()).value(), c);

    // An absent member count stays absent.
    ChatModel noCount = c;
    // The new id gives the copy a key of its own, so it is added next to the first chat instead of
    // replacing it.
    noCount.id = QStringLiteral("c2");
    noCount.memberCount.reset();
    noCount.lastMessageTime.reset();
    QVERIFY(m_db->chatModels().put(noCount));
    QCOMPARE(*m_db->chatModels().get(noCount.isarId()).value(), noCount);

    UserModel u;
    u.accountId = QStringLiteral("acc");
    u.id = QStringLiteral("u1");
    u.username = QStringLiteral("alice");
    u.nickname = QStringLiteral("Alice");
    u.phone = QStringLiteral("+100");
    u.avatar = QStringLiteral("https://a/u.png");
    u.bio = QStringLiteral("bio");
    u.nicknameColor = QStringLiteral("#00ff00");
    u.emojiAvatar = QStringLiteral("🦊");
    u.isOnline = true;
    u.lastSeen = at(1'710'000'000'000'005);
    u.isContact = true;
    u.isBlocked = true;
    u.createdAt = at(1'710'000'000'000'006);
    u.updatedAt = at(1'710'000'000'000'006);
    QVERIFY(m_db->userModels().put(u));
    QCOMPARE(*m_db->userModels().get(u.isarId()).value(), u);
}

// Inserts rows in which nothing but the key is given and reads them through the collections.
// Required texts come back empty, times as the epoch, numbers as 0, booleans as false and enums as
// their first value, while optional properties stay absent. Reading such a row must neither fail
// nor fill in the values a newly built record starts with.
void TestStorageCollections::absentValuesReadAsDefaults() {
    // Rows with nothing but a key, as an older writer might have left them.
    RawFile raw(filePath());
    QVERIFY(raw.exec(QStringLiteral("INSERT INTO MessageModel (isarId) VALUES (1)")));
    QVERIFY(raw.exec(QStringLiteral("INSERT INTO ChatModel (isarId) VALUES (1)")));
    QVERIFY(raw.exec(QStringLiteral("INSERT INTO UserModel (isarId) VALUES (1)")));

    const MessageModel m = *m_db->messageModels().get(1).value();
    QCOMPARE(m.accountId, QStringLiteral(""));
    QCOMPARE(m.id, QStringLiteral(""));
    QCOMPARE(m.chatId, QStringLiteral(""));
    QCOMPARE(m.content, QStringLiteral(""));
    QCOMPARE(m.senderId, QStringLiteral(""));
    QCOMPARE(m.senderName, QStringLiteral(""));
    QCOMPARE(m.createdAt, Timestamp());
    QCOMPARE(m.cachedAt, Timestamp());
    QCOMPARE(m.createdAt.toLocalIso8601(), QStringLiteral("1970-01-01T00:00:00.000000"));
    QVERIFY(!m.editedAt);
    QCOMPARE(m.type, MsgType::text);
    QCOMPARE(m.status, MsgStatus::sending);
    QCOMPARE(m.isOutgoing, false);  // a new record starts true; an absent stored value reads false
    QCOMPARE(m.isRead, false);
    QCOMPARE(m.isDeleted, false);
    QCOMPARE(m.burnAfterRead, false);
    QCOMPARE(m.seq, 0);
    QCOMPARE(m.burnAfterSeconds, 0);
    // Optional properties keep the difference between absent and empty or zero: a missing
    // mediaWidth is no width at all, not a width of 0.
    QVERIFY(!m.senderAvatar && !m.localPath && !m.mediaWidth && !m.mediaDuration && !m.reactions &&
            !m.forwardFrom && !m.contactUsername && !m.thumbnail);

    const ChatModel c = *m_db->chatModels().get(1).value();
    QCOMPARE(c.name, QStringLiteral(""));
    QCOMPARE(c.type, ChatType::private_);
    QCOMPARE(c.lastMessageType, MessageType::text);
    QCOMPARE(c.updatedAt, Timestamp());
    QCOMPARE(c.createdAt, Timestamp());
    QVERIFY(!c.lastMessageTime && !c.lastSyncedAt && !c.memberCount && !c.draft);
    QCOMPARE(c.unreadCount, 0);
    QCOMPARE(c.isPinned, false);

    const UserModel u = *m_db->userModels().get(1).value();
    QCOMPARE(u.id, QStringLiteral(""));
    QCOMPARE(u.username, QStringLiteral(""));
    QCOMPARE(u.accountId, QStringLiteral(""));
    QCOMPARE(u.createdAt, Timestamp());
    QVERIFY(!u.lastSeen && !u.nickname && !u.phone);
    QCOMPARE(u.isContact, false);

    // A new record carries the builder's starting values instead.
    VirtualClock clock;
    ScopedClock scoped(clock);
    const MessageModel fresh;
    QCOMPARE(fresh.createdAt, clock.now());
    QCOMPARE(fresh.cachedAt, clock.now());
    QCOMPARE(fresh.isOutgoing, true);
    QCOMPARE(ChatModel().updatedAt, clock.now());
    QCOMPARE(UserModel().createdAt, clock.now());
}

// Most rows come in pairs around the end of an enum: 14 is still transfer while 15 falls back to
// text, and 4 is still failed while 5 falls back to sending. The negative row covers the lower
// end. Expected values are held as int so that one column can serve four different enum types.
// Adding an enum value moves the boundary, and the matching rows must move with it.
void TestStorageCollections::enumOutOfRangeReadsAsFirstValue_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<qint64>("stored");
    QTest::addColumn<int>("expected");
    QTest::newRow("MsgType 15") << "MessageModel"
                                << "type" << qint64(15) << int(MsgType::text);
    QTest::newRow("MsgType 14 is transfer") << "MessageModel"
                                            << "type" << qint64(14) << int(MsgType::transfer);
    QTest::newRow("MsgType negative") << "MessageModel"
                                      << "type" << qint64(-1) << int(MsgType::text);
    QTest::newRow("MsgStatus 9") << "MessageModel"
                                 << "status" << qint64(9) << int(MsgStatus::sending);
    QTest::newRow("MsgStatus 5") << "MessageModel"
                                 << "status" << qint64(5) << int(MsgStatus::sending);
    QTest::newRow("MsgStatus 4 is failed") << "MessageModel"
                                           << "status" << qint64(4) << int(MsgStatus::failed);
    QTest::newRow("ChatType 3") << "ChatModel"
                                << "type" << qint64(3) << int(ChatType::private_);
    QTest::newRow("ChatType 2 is channel") << "ChatModel"
                                           << "type" << qint64(2) << int(ChatType::channel);
    QTest::newRow("MessageType 11") << "ChatModel"
                                    << "lastMessageType" << qint64(11) << int(MessageType::text);
    QTest::newRow("MessageType 10 is call") << "ChatModel"
                                            << "lastMessageType" << qint64(10) << int(MessageType::call);
}

// Writes valid records, overwrites one enum column with a raw number and reads it back both as a
// whole record and by property number. Both reads must apply the same fallback, or the same row
// would show two different types depending on how it was asked for.
void TestStorageCollections::enumOutOfRangeReadsAsFirstValue() {
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(qint64, stored);
    QFETCH(int, expected);

    const MessageModel m =
        sequencedMessage(QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("m"), 1, 1);
    const ChatModel c = chat(QStringLiteral("a"), QStringLiteral("m"), 1);
    QVERIFY(m_db->messageModels().put(m));
    QVERIFY(m_db->chatModels().put(c));
    {
        // The inner scope closes the raw connection before the collections read the row again. The
        // UPDATE has no WHERE clause because each table holds a single row here.
        RawFile raw(filePath());
        // Names come from the test table above; the value is bound.
        QVERIFY(raw.exec(QStringLiteral("UPDATE \"%1\" SET \"%2\" = ?").arg(table, column), {stored}));
    }
    // No expected value is negative, so the test cannot pass on this starting value.
    int read = -1;
    QVariant byNumber;
    if (table == QLatin1StringView("MessageModel")) {
        const MessageModel back = *m_db->messageModels().get(m.isarId()).value();
        const bool isType = column == QLatin1StringView("type");
        read = isType ? int(back.type) : int(back.status);
        const auto values = m_db->messageModels().filter().findAllProperty(isType ? MessageModel::Type
                                                                                  : MessageModel::Status);
        // QVariantList::value(0) yields an invalid variant for an empty list instead of asserting,
        // as operator[] would in a debug build.
        byNumber = values.value().value(0);
        QCOMPARE(isType ? int(byNumber.value<MsgType>()) : int(byNumber.value<MsgStatus>()), expected);
    } else {
        const ChatModel back = *m_db->chatModels().get(c.isarId()).value();
        const bool isType = column == QLatin1StringView("type");
        read = isType ? int(back.type) : int(back.lastMessageType);
        const auto values = m_db->chatModels().filter().findAllProperty(isType ? ChatModel::Type
                                                                               : ChatModel::LastMessageType);
        byNumber = values.value().value(0);
        QCOMPARE(isType ? int(byNumber.value<ChatType>()) : int(byNumber.value<MessageType>()), expected);
    }
    QCOMPARE(read, expected);
}

// SQL takes any nonzero number as true, but here just a stored 1 counts. The row of u2 is set to
// 2, and from then on the filter for true has to skip it and the filter for false has to return
// it. Filter and read must agree: a record found as a non-contact also has isContact false once
// read.
void TestStorageCollections::booleanReadsTrueOnlyWhenTrueWasStored() {
    QVERIFY(m_db->userModels().put(user(QStringLiteral("a"), QStringLiteral("u1"), true)));
    QVERIFY(m_db->userModels().put(user(QStringLiteral("a"), QStringLiteral("u2"), true)));
    {
        RawFile raw(filePath());
        QVERIFY(raw.exec(QStringLiteral("UPDATE UserModel SET isContact = 2 WHERE id = 'u2'")));
    }
    const auto contacts =
        m_db->userModels().filter().accountIdEqualTo(QStringLiteral("a")).isContactEqualTo(true).findAll();
    QCOMPARE(contacts.value().size(), 1);
    QCOMPARE(contacts.value().first().id, QStringLiteral("u1"));
    const auto others =
        m_db->userModels().filter().accountIdEqualTo(QStringLiteral("a")).isContactEqualTo(false).findAll();
    QCOMPARE(others.value().size(), 1);
    QCOMPARE(others.value().first().isContact, false);
}

// Reads one property across the matching rows without building whole records. Values arrive as the
// property's own type inside a QVariant: text, 64-bit integer, boolean or Timestamp. One query
// object serves several reads, so a read does not use up its filters.
void TestStorageCollections::readByPropertyNumber() {
    MessageModel m =
        sequencedMessage(QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("m1"), 5, 1'000'001);
    m.editedAt = at(2'000'002);
    MessageModel bare =
        sequencedMessage(QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("m2"), 6, 1'000'002);
    QVERIFY(m_db->messageModels().putAll({m, bare}));

    auto q = m_db->messageModels().filter().accountIdEqualTo(QStringLiteral("a"));
    QCOMPARE(q.findAllProperty(MessageModel::Id).value(),
             QVariantList({QStringLiteral("m1"), QStringLiteral("m2")}));
    QCOMPARE(q.findAllProperty(MessageModel::Seq).value(), QVariantList({qint64(5), qint64(6)}));
    // A row without the value still takes up a place in the list. That keeps positions in step
    // between reads: entry 1 is m2 here just as it is in the list of ids, so callers can join such
    // lists by index.
    const QVariantList edited = q.findAllProperty(MessageModel::EditedAt).value();
    QCOMPARE(edited.size(), 2);
    QCOMPARE(edited[0].value<Timestamp>(), at(2'000'002));
    QVERIFY(!edited[1].isValid());  // absent stays absent
    QCOMPARE(q.findAllProperty(MessageModel::IsOutgoing).value(), QVariantList({true, true}));

    QVERIFY(m_db->userModels().put(user(QStringLiteral("a"), QStringLiteral("u1"), true)));
    QCOMPARE(m_db->userModels().filter().findAllProperty(UserModel::AccountId).value(),
             QVariantList({QStringLiteral("a")}));
}

// Each positive number is one past the end when counting from 0: the schema test lists 36 message,
// 23 chat and 15 user columns after isarId. Adding a property makes the old number valid, so the
// row for that collection must then be raised.
void TestStorageCollections::unknownPropertyNumberFails_data() {
    QTest::addColumn<QString>("collection");
    QTest::addColumn<int>("number");
    QTest::newRow("message 36") << "message" << 36;
    QTest::newRow("message -1") << "message" << -1;
    QTest::newRow("chat 23") << "chat" << 23;
    QTest::newRow("user 15, after accountId") << "user" << 15;
}

void TestStorageCollections::unknownPropertyNumberFails() {
    QFETCH(QString, collection);
    QFETCH(int, number);
    // The result needs some value before a branch assigns the real one. It starts as a failure
    // with empty text, which could not match the message expected below if no assignment took
    // place.
    StorageResult<QVariantList> result = StorageResult<QVariantList>::failure(QString());
    if (collection == QLatin1StringView("message")) {
        result = m_db->messageModels().filter().findAllProperty(number);
    } else if (collection == QLatin1StringView("chat")) {
        result = m_db->chatModels().filter().findAllProperty(number);
    } else {
        result = m_db->userModels().filter().findAllProperty(number);
    }
    QVERIFY(!result.ok());
    QCOMPARE(result.error(), QStringLiteral("Unknown property with id ") + QString::number(number));
}

// Both messages have account "a" and id "m1", hence the same key, and the second put replaces the
// first. The replacement covers the whole record and is not a merge: the reactions written first
// are gone because the second message has none. A caller that wants to keep old values has to read
// them and write them back.
void TestStorageCollections::putReplacesTheRecordWithTheSameKey() {
    MessageModel first = sequencedMessage(QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("m1"), 1,
                                          1, QStringLiteral("one"));
    MessageModel second = first;
    second.content = QStringLiteral("two");
    second.reactions.reset();
    first.reactions = QStringLiteral("[]");
    QVERIFY(m_db->messageModels().put(first));
    QVERIFY(m_db->messageModels().put(second));
    QCOMPARE(m_db->messageModels().count().value(), 1);
    const MessageModel back = *m_db->messageModels().get(first.isarId()).value();
    QCOMPARE(back.content, QStringLiteral("two"));
    QVERIFY(!back.reactions);  // a write stores absent values as absent

    // The same id under another account is another record; so is the same user.
    MessageModel otherAccount = second;
    otherAccount.accountId = QStringLiteral("b");
    QVERIFY(m_db->messageModels().put(otherAccount));
    QCOMPARE(m_db->messageModels().count().value(), 2);
    // The same user id and username under two accounts give two rows. This needs both the account
    // in the key and the account in the unique index.
    QVERIFY(m_db->userModels().putAll({user(QStringLiteral("a"), QStringLiteral("u1"), true),
                                       user(QStringLiteral("b"), QStringLiteral("u1"), true)}));
    QCOMPARE(m_db->userModels().count().value(), 2);
}

// Forces a clash on the unique index of account and id instead of on the key. The existing row has
// key 42, while the chat written next has the key hashed from "a:c1", so put() finds no row with
// its own key to replace. It must report the error. SQLite's INSERT OR REPLACE would instead
// delete row 42 without a word, and the check for the name 'old' guards against that.
void TestStorageCollections::uniqueIndexClashFailsAndReplacesNothing() {
    // A row whose key does not match its account and id (none of our writes makes one).
    {
        RawFile raw(filePath());
        QVERIFY(raw.exec(QStringLiteral(
            "INSERT INTO ChatModel (isarId, accountId, id, name) VALUES (42, 'a', 'c1', 'old')")));
    }
    ChatModel clash = chat(QStringLiteral("a"), QStringLiteral("c1"), 1);
    const auto written = m_db->chatModels().put(clash);
    QVERIFY(!written.ok());
    QVERIFY2(written.error().contains(QStringLiteral("UNIQUE")), qPrintable(written.error()));
    QCOMPARE(m_db->chatModels().count().value(), 1);
    QCOMPARE(m_db->chatModels().get(42).value()->name, QStringLiteral("old"));

    // putAll is all or none.
    ChatModel fine = chat(QStringLiteral("a"), QStringLiteral("c2"), 1);
    // The acceptable chat comes first in the list, so it may already be written when the second
    // one fails. Finding it absent afterwards shows that the batch was undone as a whole.
    QVERIFY(!m_db->chatModels().putAll({fine, clash}).ok());
    QVERIFY(!m_db->chatModels().get(fine.isarId()).value().has_value());
}

// Each row gives filter values and the ids they should select from the six messages in
// messageFilters(). A null string or a negative seq means that the filter is not applied; 0 cannot
// serve for that, because it is a seq that messages can have.
void TestStorageCollections::messageFilters_data() {
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("chatId");
    QTest::addColumn<QString>("id");
    QTest::addColumn<qint64>("seq");
    QTest::addColumn<QStringList>("expected");
    const QString none;
    QTest::newRow("account") << "a" << none << none << qint64(-1) << strings({"m1", "m2", "m3", "M1"});
    QTest::newRow("account is case-sensitive") << "A" << none << none << qint64(-1) << strings({"x1"});
    QTest::newRow("account and chat") << "a"
                                      << "c1" << none << qint64(-1) << strings({"m1", "m2"});
    // Chat c1 occurs under account "a" with m1 and m2 and under account "A" with x1. A caller that
    // wants one account's chat therefore has to add the account filter too.
    QTest::newRow("chat alone spans accounts")
        << none << "c1" << none << qint64(-1) << strings({"m1", "m2", "x1"});
    QTest::newRow("id is case-sensitive") << "a" << none << "M1" << qint64(-1) << strings({"M1"});
    // The id appears twice because accounts "a" and "b" each hold a message m1. Without an account
    // filter an id does not identify one record.
    QTest::newRow("id across accounts") << none << none << "m1" << qint64(-1) << strings({"m1", "m1"});
    QTest::newRow("account, chat and seq") << "a"
                                           << "c1" << none << qint64(2) << strings({"m2"});
    QTest::newRow("seq 0 is unnumbered") << "a" << none << none << qint64(0) << strings({"M1"});
    QTest::newRow("nothing matches") << "a"
                                     << "c9" << none << qint64(-1) << QStringList();
}

// Applies the filters that the data row asks for and compares the ids found. Filters combine with
// AND: account "a", chat c1 and seq 2 leave just m2, though other messages meet one or two of the
// three conditions.
void TestStorageCollections::messageFilters() {
    QFETCH(QString, account);
    QFETCH(QString, chatId);
    QFETCH(QString, id);
    QFETCH(qint64, seq);
    QFETCH(QStringList, expected);

    QVERIFY(m_db->messageModels().putAll({
        sequencedMessage(QStringLiteral("a"), QStringLiteral("c1"), QStringLiteral("m1"), 1, 100),
        sequencedMessage(QStringLiteral("a"), QStringLiteral("c1"), QStringLiteral("m2"), 2, 200),
        sequencedMessage(QStringLiteral("a"), QStringLiteral("c2"), QStringLiteral("m3"), 3, 300),
        sequencedMessage(QStringLiteral("a"), QStringLiteral("c2"), QStringLiteral("M1"), 0, 400),
        sequencedMessage(QStringLiteral("A"), QStringLiteral("c1"), QStringLiteral("x1"), 1, 500),
        sequencedMessage(QStringLiteral("b"), QStringLiteral("c3"), QStringLiteral("m1"), 1, 600),
    }));
    // The filter calls below change this object, and their return values are not needed. That
    // makes it possible to add conditions one at a time behind an if.
    MessageQuery q = m_db->messageModels().filter();
    if (!account.isNull()) {
        q.accountIdEqualTo(account);
    }
    if (!chatId.isNull()) {
        q.chatIdEqualTo(chatId);
    }
    if (!id.isNull()) {
        q.idEqualTo(id);
    }
    if (seq >= 0) {
        q.seqEqualTo(seq);
    }
    // Oldest first, so that the expectation reads in insertion order.
    QList<MessageModel> found = q.findAll().value();
    // The query has no sort, so its order is not relied on. The creation times rise from 100 to
    // 600 in insertion order, and sorting by them gives a fixed sequence to compare.
    std::sort(found.begin(), found.end(),
              [](const auto& l, const auto& r) { return l.createdAt < r.createdAt; });
    QCOMPARE(ids(found), expected);
    // count() has to apply the same conditions as findAll(), so the number is checked against the
    // same expected list.
    QCOMPARE(q.count().value(), expected.size());
}

// SQLite's own LIKE and lower() fold just ASCII letters unless extended, so the German, Cyrillic
// and Greek rows fail if the search falls back on them. Folding applies to letter case alone: an
// accented letter remains different from a plain one.
void TestStorageCollections::contentContainsIgnoresCaseInEveryScript_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<bool>("matches");
    QTest::newRow("ASCII") << "Hello World"
                           << "wORLD" << true;
    QTest::newRow("German") << "GRÜẞE aus Köln"
                            << "köln" << true;
    QTest::newRow("German upper needle") << "über"
                                         << "ÜBER" << true;
    QTest::newRow("Cyrillic") << "Привет, мир"
                              << "ПРИВЕТ" << true;
    QTest::newRow("Greek") << "ΚΑΛΗΜΕΡΑ"
                           << "καλημέρα" << false;  // accents are not case
    QTest::newRow("Greek letters") << "ΣΟΦΙΑ"
                                   << "σοφια" << true;
    QTest::newRow("Chinese") << "今天天气很好"
                             << "天气" << true;
    // The search runs over the stored content as it is, so text inside the JSON of a location
    // message is found too. By the same rule, a needle that equals a JSON key such as "title"
    // would match.
    QTest::newRow("location JSON") << R"({"latitude":1,"title":"Café"})"
                                   << "CAFÉ" << true;
    QTest::newRow("no match") << "Hello"
                              << "bye" << false;
    // An empty needle is contained in any text, so it narrows nothing. A caller that wants an
    // empty search box to show no results has to handle that before the query.
    QTest::newRow("empty needle matches") << "Hello"
                                          << "" << true;
}

// The same text is stored under accounts "a" and "b", but just m1 may come back. This shows that
// the text condition is joined to the account condition and does not widen it.
void TestStorageCollections::contentContainsIgnoresCaseInEveryScript() {
    QFETCH(QString, stored);
    QFETCH(QString, needle);
    QFETCH(bool, matches);
    QVERIFY(m_db->messageModels().putAll({
        sequencedMessage(QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("m1"), 1, 1, stored),
        sequencedMessage(QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("m2"), 1, 2, stored),
    }));
    const auto found = m_db->messageModels()
                           .filter()
                           .accountIdEqualTo(QStringLiteral("a"))
                           .contentContains(needle)
                           .findAll();
    QVERIFY(found);
    QCOMPARE(ids(found.value()), matches ? strings({"m1"}) : QStringList());
}

// Checks a search together with sorting, limit and offset on one query object. Of 120 messages the
// odd ones contain "Meeting", which makes 60 matches spread over three chats. The 50 newest run
// from m119 down in steps of two to m21, since 119 - 2 * 49 = 21.
void TestStorageCollections::latestMatchesOfASearch() {
    QList<MessageModel> batch;
    for (int i = 0; i < 120; ++i) {
        const QString content =
            i % 2 ? QStringLiteral("Meeting at %1").arg(i) : QStringLiteral("lunch %1").arg(i);
        batch.append(sequencedMessage(QStringLiteral("a"), QStringLiteral("c%1").arg(i % 3),
                                      QStringLiteral("m%1").arg(i), i, 1'000 + i, content));
    }
    QVERIFY(m_db->messageModels().putAll(batch));
    auto search = m_db->messageModels()
                      .filter()
                      .accountIdEqualTo(QStringLiteral("a"))
                      .contentContains(QStringLiteral("MEETING"));
    QCOMPARE(search.count().value(), 60);
    const QList<MessageModel> latest = search.sortByCreatedAtDesc().limit(50).findAll().value();
    QCOMPARE(latest.size(), 50);
    QCOMPARE(latest.first().id, QStringLiteral("m119"));
    QCOMPARE(latest.last().id, QStringLiteral("m21"));
    // Sorting changed `search` itself, so this read still runs newest first, while offset and
    // limit get new values. Skipping 49 matches leaves m21 as the 50th and m19 as the 51st. A
    // query kept for reuse carries its earlier settings along.
    QCOMPARE(ids(search.offset(49).limit(2).findAll().value()), strings({"m21", "m19"}));
    QCOMPARE(search.findFirst().value()->id, QStringLiteral("m21"));  // offset still applies
}

// Checks that each sort follows its own property and works together with filters, limit and
// offset. Message m79 is the newest but has seq (79 * 37) % 80 = 43, while the highest seq, 79,
// belongs to m67. A sort by the wrong property therefore gives a visibly different answer.
void TestStorageCollections::sortsAndLimits() {
    QList<MessageModel> batch;
    for (int i = 0; i < 80; ++i) {
        // seq and time run in different orders, so each sort shows.
        batch.append(sequencedMessage(QStringLiteral("a"), QStringLiteral("c1"), QStringLiteral("m%1").arg(i),
                                      (i * 37) % 80, 1'000'000 + i));
    }
    // This message has both the latest time and the highest seq, but it lies in another chat. If
    // the chat filter were lost, it would come first in each of the sorted reads below.
    batch.append(
        sequencedMessage(QStringLiteral("a"), QStringLiteral("c2"), QStringLiteral("other"), 500, 9'000'000));
    QVERIFY(m_db->messageModels().putAll(batch));

    const auto latest = m_db->messageModels()
                            .filter()
                            .accountIdEqualTo(QStringLiteral("a"))
                            .chatIdEqualTo(QStringLiteral("c1"))
                            .sortByCreatedAtDesc()
                            .limit(50)
                            .findAll()
                            .value();
    QCOMPARE(latest.size(), 50);
    for (int i = 0; i < latest.size(); ++i) {
        QCOMPARE(latest[i].id, QStringLiteral("m%1").arg(79 - i));
    }
    const auto highest = m_db->messageModels()
                             .filter()
                             .accountIdEqualTo(QStringLiteral("a"))
                             .chatIdEqualTo(QStringLiteral("c1"))
                             .sortBySeqDesc()
                             .findFirst()
                             .value();
    QVERIFY(highest);
    QCOMPARE(highest->seq, 79);
    // Skips seq 79 and returns the next two. Reading by property number has to respect sort,
    // offset and limit just as reading whole records does.
    const auto page = m_db->messageModels()
                          .filter()
                          .chatIdEqualTo(QStringLiteral("c1"))
                          .sortBySeqDesc()
                          .offset(1)
                          .limit(2)
                          .findAllProperty(MessageModel::Seq)
                          .value();
    QCOMPARE(page, QVariantList({qint64(78), qint64(77)}));

    // Equal times come back in a stable order.
    QVERIFY(m_db->messageModels().putAll(
        {sequencedMessage(QStringLiteral("t"), QStringLiteral("c"), QStringLiteral("x"), 1, 5),
         sequencedMessage(QStringLiteral("t"), QStringLiteral("c"), QStringLiteral("y"), 1, 5)}));
    // Both messages have time 5 and seq 1, so the sort key does not decide between them. The test
    // does not say which comes first, just that two runs of the same query agree; paging with an
    // offset could otherwise repeat or skip a row.
    const auto tie1 = ids(m_db->messageModels()
                              .filter()
                              .accountIdEqualTo(QStringLiteral("t"))
                              .sortByCreatedAtDesc()
                              .findAll()
                              .value());
    const auto tie2 = ids(m_db->messageModels()
                              .filter()
                              .accountIdEqualTo(QStringLiteral("t"))
                              .sortByCreatedAtDesc()
                              .findAll()
                              .value());
    QCOMPARE(tie1, tie2);
}

// Account "a" gets 210 chats with times of i * 10, apart from c5, which has none. The limit of 200
// keeps c209 down to c10. The full list ends with c5, even after c0, whose time is 0: an absent
// time sorts below any present one. SQLite itself orders NULL that way, as smaller than other
// values.
void TestStorageCollections::chatListNewestFirst() {
    QList<ChatModel> chats;
    for (int i = 0; i < 210; ++i) {
        chats.append(chat(QStringLiteral("a"), QStringLiteral("c%1").arg(i),
                          i == 5 ? std::nullopt : std::optional<qint64>(i * 10)));
    }
    // Newer than anything in account "a", whose latest time is 2090, so it would lead the list if
    // the account filter were missing. It also reuses the id c1, which the counts at the end
    // depend on.
    chats.append(chat(QStringLiteral("b"), QStringLiteral("c1"), 99'999));
    QVERIFY(m_db->chatModels().putAll(chats));

    const auto list = m_db->chatModels()
                          .filter()
                          .accountIdEqualTo(QStringLiteral("a"))
                          .sortByLastMessageTimeDesc()
                          .limit(200)
                          .findAll()
                          .value();
    QCOMPARE(list.size(), 200);
    QCOMPARE(list.first().id, QStringLiteral("c209"));
    QCOMPARE(list[1].id, QStringLiteral("c208"));
    const auto all = m_db->chatModels()
                         .filter()
                         .accountIdEqualTo(QStringLiteral("a"))
                         .sortByLastMessageTimeDesc()
                         .findAll()
                         .value();
    QCOMPARE(all.size(), 210);
    QCOMPARE(all.last().id, QStringLiteral("c5"));  // no last message: last
    QVERIFY(!all.last().lastMessageTime);

    const auto one = m_db->chatModels()
                         .filter()
                         .accountIdEqualTo(QStringLiteral("b"))
                         .idEqualTo(QStringLiteral("c1"))
                         .findAll()
                         .value();
    QCOMPARE(one.size(), 1);
    QCOMPARE(one.first().lastMessageTime, at(99'999));
    QCOMPARE(m_db->chatModels().filter().idEqualTo(QStringLiteral("c1")).count().value(), 2);
    QCOMPARE(m_db->chatModels().filter().idEqualTo(QStringLiteral("C1")).count().value(), 0);
}

// Checks the contact filter per account and then the replacement of one account's contact list.
// Four rows cover the cases: two contacts of "a", one non-contact of "a", and a contact of "b"
// that shares the id u1.
void TestStorageCollections::contactsAreScopedToTheAccount() {
    QVERIFY(m_db->userModels().putAll({user(QStringLiteral("a"), QStringLiteral("u1"), true),
                                       user(QStringLiteral("a"), QStringLiteral("u2"), true),
                                       user(QStringLiteral("a"), QStringLiteral("u3"), false),
                                       user(QStringLiteral("b"), QStringLiteral("u1"), true)}));
    const auto contactsOf = [&](const QString& account) {
        QStringList out;
        for (const UserModel& u :
             m_db->userModels().filter().accountIdEqualTo(account).isContactEqualTo(true).findAll().value()) {
            out.append(u.id);
        }
        return out;
    };
    QCOMPARE(contactsOf(QStringLiteral("a")), strings({"u1", "u2"}));
    QCOMPARE(contactsOf(QStringLiteral("b")), strings({"u1"}));
    QCOMPARE(contactsOf(QStringLiteral("c")), QStringList());

    // The contact list's replace: delete the account's contacts, put the new list, one transaction.
    const auto replace = [&](const QString& account, const QList<UserModel>& fresh) {
        return m_db->writeTxn([&]() -> StorageResult<void> {
            auto deleted =
                m_db->userModels().filter().accountIdEqualTo(account).isContactEqualTo(true).deleteAll();
            if (!deleted) {
                // deleteAll() reports a number of rows while the transaction expects a result
                // without a value, so the error text is carried over into a new failure.
                return StorageResult<void>::failure(deleted.error());
            }
            // An empty list means that the account has no contacts any more, which is a success.
            // The transaction then commits the delete on its own.
            return fresh.isEmpty() ? StorageResult<void>::success() : m_db->userModels().putAll(fresh);
        });
    };
    QVERIFY(replace(QStringLiteral("a"), {user(QStringLiteral("a"), QStringLiteral("u4"), true)}));
    QCOMPARE(contactsOf(QStringLiteral("a")), strings({"u4"}));
    QVERIFY(replace(QStringLiteral("a"), {}));
    QCOMPARE(contactsOf(QStringLiteral("a")), QStringList());
    QCOMPARE(contactsOf(QStringLiteral("b")), strings({"u1"}));
    QCOMPARE(m_db->userModels().count().value(), 2);  // b's contact and a's non-contact u3
}

// Follows the row count through each kind of delete. Even numbers go to chat c0, so account "a"
// has m0, m2, m4, m6 and m8 there and five rows go. Of the 11 rows six stay: the odd messages in
// c1 and the m0 of account "b", which lies in a c0 of its own.
void TestStorageCollections::deletesAndCounts() {
    QList<MessageModel> batch;
    for (int i = 0; i < 10; ++i) {
        batch.append(sequencedMessage(QStringLiteral("a"), QStringLiteral("c%1").arg(i % 2),
                                      QStringLiteral("m%1").arg(i), i, i));
    }
    batch.append(sequencedMessage(QStringLiteral("b"), QStringLiteral("c0"), QStringLiteral("m0"), 0, 0));
    QVERIFY(m_db->messageModels().putAll(batch));
    QCOMPARE(m_db->messageModels().count().value(), 11);

    // Deleting a chat removes the account's messages of that chat and nothing else.
    QCOMPARE(m_db->messageModels()
                 .filter()
                 .accountIdEqualTo(QStringLiteral("a"))
                 .chatIdEqualTo(QStringLiteral("c0"))
                 .deleteAll()
                 .value(),
             5);
    QCOMPARE(m_db->messageModels().count().value(), 6);
    QCOMPARE(m_db->messageModels().filter().chatIdEqualTo(QStringLiteral("c0")).count().value(), 1);

    // Keys are computed from the records, not handed out by the write, so they can be taken from
    // the local batch without reading anything back.
    const qint64 k1 = batch[1].isarId();
    const qint64 k3 = batch[3].isarId();
    // The key 12345 belongs to no row. It is passed over without an error, and the returned number
    // counts the rows that were really deleted.
    QCOMPARE(m_db->messageModels().deleteAll({k1, k3, 12345}).value(), 2);
    // The row went in the step before. Removing it again is a successful call whose answer is
    // false, so an error and a missing row remain distinguishable.
    QCOMPARE(m_db->messageModels().remove(k1).value(), false);
    // The result has one entry for each requested key, in the order of the request. The deleted m1
    // appears as an empty optional at index 0, so a caller can match answers to keys by position
    // but must test each one before using it.
    const auto got = m_db->messageModels().getAll({k1, batch[5].isarId()}).value();
    QCOMPARE(got.size(), 2);
    QVERIFY(!got[0]);
    QCOMPARE(got[1]->id, QStringLiteral("m5"));
    QCOMPARE(m_db->messageModels().remove(batch[5].isarId()).value(), true);

    QVERIFY(m_db->messageModels().clear());
    QCOMPARE(m_db->messageModels().count().value(), 0);
}

// A write transaction commits when its callback returns success and rolls back when it returns
// failure. The first part has a put that works followed by a failure from the callback: the row
// must be gone, and the callback's own error text must reach the caller unchanged.
void TestStorageCollections::writeTxnRollsBackOnFailure() {
    const MessageModel kept =
        sequencedMessage(QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("kept"), 1, 1);
    const MessageModel lost =
        sequencedMessage(QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("lost"), 2, 2);
    const MessageModel inner =
        sequencedMessage(QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("inner"), 3, 3);

    const auto failed = m_db->writeTxn([&]() -> StorageResult<void> {
        if (auto r = m_db->messageModels().put(lost); !r) {
            return r;
        }
        return StorageResult<void>::failure(QStringLiteral("caller gave up"));
    });
    QCOMPARE(failed.error(), QStringLiteral("caller gave up"));
    QCOMPARE(m_db->messageModels().count().value(), 0);

    // A failing nested step rolls back alone; the outer transaction still commits.
    const auto outer = m_db->writeTxn([&]() -> StorageResult<void> {
        if (auto r = m_db->messageModels().put(kept); !r) {
            return r;
        }
        // Runs inside the outer callback, so it has to nest in the open transaction instead of
        // starting an independent one. Its failure undoes the write of `inner` and leaves the
        // write of `kept` before it in place.
        const auto step = m_db->writeTxn([&]() -> StorageResult<void> {
            m_db->messageModels().put(inner);
            return StorageResult<void>::failure(QStringLiteral("step failed"));
        });
        // The failed step is expected, so it is turned into success and the outer transaction goes
        // on to commit. Returning `step` itself would roll back `kept` as well: a nested failure
        // spreads outward just when the callback passes it on.
        return step.ok() ? StorageResult<void>::failure(QStringLiteral("step should fail"))
                         : StorageResult<void>::success();
    });
    QVERIFY2(outer.ok(), qPrintable(outer.error()));
    QCOMPARE(ids(m_db->messageModels().filter().findAll().value()), strings({"kept"}));
}

// Checks the holder before and after a database is handed to it. While empty it offers two ways to
// ask: isarOrNull() gives a null pointer, and isar() gives a failure whose text names the call
// that is needed first.
void TestStorageCollections::holderStartsEmpty() {
    IsarService service;
    QVERIFY(!service.hasIsar());
    QCOMPARE(service.isarOrNull(), nullptr);
    const auto missing = service.isar();
    QVERIFY(!missing.ok());
    QVERIFY(missing.error().contains(QStringLiteral("尚未初始化")));
    QVERIFY(missing.error().contains(QStringLiteral("IsarService::setIsar()")));

    // The address is noted before ownership moves, because m_db is null afterwards. Moving a
    // unique_ptr leaves the object where it is, so the address can be compared with what the
    // service returns.
    IsarDatabase* held = m_db.get();
    QVERIFY(service.setIsar(std::move(m_db)));
    QCOMPARE(service.isar().value(), held);
    // The holder accepts a database once. A second call is refused and the first one stays in
    // place, so pointers already obtained from the service remain valid. The service is a local
    // object and is destroyed before cleanup() removes the directory.
    QVERIFY(!service.setIsar(test::openDatabase(m_dir->path())));
    QCOMPARE(service.isarOrNull(), held);
}

ZUVARO_TEST_MAIN(TestStorageCollections)
#include "tst_storage_collections.moc"
