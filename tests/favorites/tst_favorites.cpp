// Favourite messages over a real preferences file and the secure store on its channel: the
// entry's JSON and derived values, and the per-account store with its one-time legacy move.

#include "app/core/i18n/app_localizations.h"
#include "app/features/favorites/favorite_message_entry.h"
#include "app/features/favorites/favorite_message_service.h"
#include "framework/json.h"
#include "framework/preferences.h"
#include "tests/support/api_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;
using namespace std::chrono_literals;

namespace {

// The fixed sequence number and time come back in the expected keys further down: 7 as "seq:7",
// and the time as 1770091506789 milliseconds since 1970.
MessageItem message(const QString& id, const QString& chatId, const QString& content = u"hello"_s) {
    MessageItem item;
    item.id = id;
    item.chatId = chatId;
    item.senderId = u"uuid-lin"_s;
    item.senderName = u"Lin"_s;
    item.content = content;
    item.seq = 7;
    item.createdAt = *Timestamp::parseIso8601(u"2026-02-03T04:05:06.789Z");
    return item;
}

// Text that does not parse gives an empty object, so a typing error in a test's JSON shows up as
// an entry of default values, not as a parse failure.
FavoriteMessageEntry entryFrom(const char* json) {
    return FavoriteMessageEntry::fromJson(QJsonDocument::fromJson(json).object());
}

// Reads the stored text directly, past the service. A missing key or a value that is not an array
// gives an empty array.
QJsonArray storedArray(Preferences& preferences, const QString& key) {
    return QJsonDocument::fromJson(preferences.getString(key).toUtf8()).array();
}

// Keeps the order of the entries, so comparing the result checks the sorting as well as the
// content.
QStringList messageIds(const QList<FavoriteMessageEntry>& entries) {
    QStringList ids;
    for (const FavoriteMessageEntry& entry : entries) {
        ids.append(entry.messageId);
    }
    return ids;
}

}  // namespace

// Each test function, and each row of a data-driven one, gets a new environment and service from
// init(). Tests prepare state by writing to the preferences or the secure store, act through the
// service, and then look at what it returns and what is stored.
class FavoritesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void jsonKeysOrderAndOmissions();
    void jsonReadsNumbersGivenAsText_data();
    void jsonReadsNumbersGivenAsText();
    void previewText_data();
    void previewText();
    void storageIdAndDedupeKey_data();
    void storageIdAndDedupeKey();
    void messageKeyOfALiveMessage();

    void toggleAddsAtTheFrontAndASecondToggleRemoves();
    void matchByIdAcrossChats();
    void removeTakesEveryEntryWithTheKey();
    void legacyListIsMergedOnceAndRemoved();
    void withoutAnAccountNothingIsWritten();
    void storedUserIdStandsInForABlankAccount();
    void twoAccountsStaySeparate();
    void damagedListsReadAsEmpty();

private:
    FavoriteMessageService& service() { return *m_service; }
    Preferences& prefs() { return *m_env->preferences; }
    // Runs the event loop until the task is done and hands back its result, which lets the tests
    // call the coroutine service in plain sequence. It also serves tasks without a result, such as
    // removeFavorite().
    template <typename T>
    T await(QCoro::Task<T>&& task) {
        return QCoro::waitFor(std::move(task));
    }

    // Declared before the service, which is built from this environment's preferences and token
    // storage, so that member destruction also takes the service first.
    std::unique_ptr<ApiEnvironment> m_env;
    std::unique_ptr<FavoriteMessageService> m_service;
};

void FavoritesTest::init() {
    m_env = std::make_unique<ApiEnvironment>();
    QVERIFY(m_env->dir.isValid());
    m_service = std::make_unique<FavoriteMessageService>(*m_env->preferences, *m_env->tokenStorage);
    // The language is global and previewText() leaves it on zhTW, so it is set again for every
    // test.
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
}

void FavoritesTest::cleanup() {
    // The service goes first because it was built on objects that the environment owns.
    m_service.reset();
    m_env.reset();
}

void FavoritesTest::jsonKeysOrderAndOmissions() {
    MessageItem item = message(u"m1"_s, u"c1"_s);
    item.seq = 0;  // not numbered: no "message_seq"
    const FavoriteMessageEntry plain = FavoriteMessageEntry::fromMessage(item, u"Team"_s);
    // Exact equality works because the collection time is taken from the environment's clock,
    // which moves only when a test advances it.
    QCOMPARE(plain.collectedAt, m_env->clock.now());
    // The whole text is compared, which fixes the key order and shows that unset optional fields
    // are left out instead of written as null or empty. Times carry six decimals: .789 becomes
    // .789000.
    QCOMPARE(
        json::writeJson(plain.toJson()),
        uR"({"message_id":"m1","chat_id":"c1","chat_name":"Team","sender_id":"uuid-lin","sender_name":"Lin",)"
        uR"("message_type":"text","content":"hello","created_at":"2026-02-03T04:05:06.789000Z",)"
        uR"("collected_at":")"_s +
            m_env->clock.now().toIso8601Utc() + uR"("})"_s);

    // The same item now gets its optional fields, to show where each one falls between the keys
    // that are always there.
    item.seq = 42;
    item.type = MessageItemType::location;
    item.senderAvatar = u"/a.png"_s;
    item.mediaUrl = u"/m.png"_s;
    item.fileName = u"f.txt"_s;
    item.mediaDuration = 9;
    item.latitude = 31.0;
    item.longitude = 121.5;
    item.locationTitle = u"T"_s;
    item.locationAddress = u"A"_s;
    const QString full = json::writeJson(FavoriteMessageEntry::fromMessage(item, u"Team"_s).toJson());
    // Compared up to the creation time only, as the rest was checked above. A whole coordinate
    // keeps its decimal point: 31.0, not 31.
    QVERIFY2(full.startsWith(
                 uR"({"message_id":"m1","message_seq":42,"chat_id":"c1","chat_name":"Team",)"
                 uR"("sender_id":"uuid-lin","sender_name":"Lin","sender_avatar":"/a.png",)"
                 uR"("message_type":"location","content":"hello","media_url":"/m.png","file_name":"f.txt",)"
                 uR"("media_duration":9,"location_latitude":31.0,"location_longitude":121.5,)"
                 uR"("location_title":"T","location_address":"A","created_at":)"_s),
             qPrintable(full));
    // Read back, it is the same entry.
    const FavoriteMessageEntry saved = FavoriteMessageEntry::fromMessage(item, u"Team"_s);
    QCOMPARE(FavoriteMessageEntry::fromJson(saved.toJson().toJsonObject()), saved);
}

void FavoritesTest::jsonReadsNumbersGivenAsText_data() {
    QTest::addColumn<QString>("members");
    QTest::addColumn<std::optional<qint64>>("seq");
    QTest::addColumn<std::optional<double>>("latitude");
    using I = std::optional<qint64>;
    using R = std::optional<double>;

    QTest::newRow("numbers") << uR"("message_seq":12,"location_latitude":31.25)"_s << I(12) << R(31.25);
    // A fractional number is cut, not rounded: 12.9 gives 12.
    QTest::newRow("real truncated") << uR"("message_seq":12.9)"_s << I(12) << R();
    // Text is trimmed before it is read, so " 42 " gives 42.
    QTest::newRow("texts") << uR"("message_seq":" 42 ","location_latitude":"31.5")"_s << I(42) << R(31.5);
    // Text is read more strictly than a number: "4.5" is no whole number and gives no value,
    // whereas the number 12.9 above was cut to 12.
    QTest::newRow("unreadable texts")
        << uR"("message_seq":"4.5","location_latitude":"north")"_s << I() << R();
    // A boolean does not count as 1; like null, it leaves the field without a value.
    QTest::newRow("null and other kinds")
        << uR"("message_seq":null,"location_latitude":true)"_s << I() << R();
    QTest::newRow("missing") << QString() << I() << R();
}

void FavoritesTest::jsonReadsNumbersGivenAsText() {
    QFETCH(QString, members);
    QFETCH(std::optional<qint64>, seq);
    QFETCH(std::optional<double>, latitude);
    // The comma is added only when there are members to separate. The "missing" row becomes
    // {"message_id":"m"}, while "real truncated" becomes {"message_seq":12.9,"message_id":"m"}.
    const QString text = u"{"_s + members + (members.isEmpty() ? u""_s : u","_s) + uR"("message_id":"m"})"_s;
    const FavoriteMessageEntry entry =
        FavoriteMessageEntry::fromJson(QJsonDocument::fromJson(text.toUtf8()).object());
    QCOMPARE(entry.messageSeq, seq);
    QCOMPARE(entry.locationLatitude, latitude);
    // Missing texts and times: "", "text", now.
    QCOMPARE(entry.messageType, u"text"_s);
    QCOMPARE(entry.chatId, QString());
    QCOMPARE(entry.collectedAt, m_env->clock.now());
}

void FavoritesTest::previewText_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QStringList>("expected");  // en, zhCN, zhTW

    // The three texts must be given in the order of the languages array in previewText(), which
    // picks them by index.
    const auto row = [](const char* name, const char* json, const QString& en, const QString& zhCN,
                        const QString& zhTW) {
        QTest::newRow(name) << QString::fromUtf8(json) << QStringList{en, zhCN, zhTW};
    };
    row("no type is text", R"({"content":"  hi  "})", u"hi"_s, u"hi"_s, u"hi"_s);
    row("empty text", R"({"content":"  "})", u"[Text message]"_s, u"[文本消息]"_s, u"[文字訊息]"_s);
    row("unknown type is text", R"({"message_type":"hologram"})", u"[Text message]"_s, u"[文本消息]"_s,
        u"[文字訊息]"_s);
    row("image", R"({"message_type":"image"})", u"[Photo]"_s, u"[图片]"_s, u"[圖片]"_s);
    row("video ignores content", R"({"message_type":"video","content":"x"})", u"[Video]"_s, u"[视频]"_s,
        u"[影片]"_s);
    row("audio", R"({"message_type":"audio"})", u"[Audio]"_s, u"[音频]"_s, u"[音訊]"_s);
    row("voice", R"({"message_type":"voice"})", u"[Voice message]"_s, u"[语音]"_s, u"[語音]"_s);
    row("file with name", R"({"message_type":"file","file_name":" report.pdf "})", u"[File] report.pdf"_s,
        u"[文件] report.pdf"_s, u"[檔案] report.pdf"_s);
    // A blank name counts as none, so the label stands alone without a trailing space.
    row("file with blank name", R"({"message_type":"file","file_name":" "})", u"[File]"_s, u"[文件]"_s,
        u"[檔案]"_s);
    row("sticker", R"({"message_type":"sticker"})", u"[Sticker]"_s, u"[表情]"_s, u"[貼圖]"_s);
    row("gif", R"({"message_type":"gif"})", u"[GIF]"_s, u"[GIF]"_s, u"[GIF]"_s);
    // For a location the trimmed title comes first, then the address, and the label only when both
    // are blank; the next two rows take those steps.
    row("location title",
        R"({"message_type":"location","location_title":" Bund ","location_address":"Road"})", u"Bund"_s,
        u"Bund"_s, u"Bund"_s);
    row("location address", R"({"message_type":"location","location_title":" ","location_address":"Road 1"})",
        u"Road 1"_s, u"Road 1"_s, u"Road 1"_s);
    row("location bare", R"({"message_type":"location"})", u"[Location]"_s, u"[位置]"_s, u"[位置]"_s);
    row("contact", R"({"message_type":"contact"})", u"[Contact card]"_s, u"[名片]"_s, u"[名片]"_s);
    row("poll", R"({"message_type":"poll"})", u"[Poll]"_s, u"[投票]"_s, u"[投票]"_s);
    // The content is itself JSON inside a JSON string. The backslashes belong to the outer JSON,
    // and parsing it once leaves the inner object as text, from which the sentence is built.
    row("system payload",
        R"({"message_type":"system","content":"{\"type\":\"meeting_invite\",\"inviter_name\":\"Wu\",\"title\":\"Plan\",\"meeting_type\":\"voice\"}"})",
        u"Wu invited you to join the voice group meeting: Plan"_s, u"Wu 邀请您加入语音群会议：Plan"_s,
        u"Wu 邀請您加入語音群會議：Plan"_s);
    row("system empty", R"({"message_type":"system"})", u"[System message]"_s, u"[系统消息]"_s,
        u"[系統訊息]"_s);
    row("call", R"({"message_type":"call"})", u"[Call]"_s, u"[通话]"_s, u"[通話]"_s);
    row("red packet", R"({"message_type":"redPacket","content":"{}"})", u"[Red packet]"_s, u"[红包]"_s,
        u"[紅包]"_s);
    row("transfer", R"({"message_type":"transfer"})", u"[Transfer]"_s, u"[转账]"_s, u"[轉帳]"_s);
}

void FavoritesTest::previewText() {
    QFETCH(QString, json);
    QFETCH(QStringList, expected);
    const FavoriteMessageEntry entry =
        FavoriteMessageEntry::fromJson(QJsonDocument::fromJson(json.toUtf8()).object());
    const AppLanguage languages[] = {AppLanguage::en, AppLanguage::zhCN, AppLanguage::zhTW};
    for (int i = 0; i < 3; ++i) {
        // The entry was parsed before the language changes, so the preview has to be worked out at
        // each call and not stored with the entry.
        AppLocalizations::setCurrentLanguage(languages[i]);
        QCOMPARE(entry.previewText(), expected.at(i));
    }
}

void FavoritesTest::storageIdAndDedupeKey_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("storageId");
    QTest::addColumn<QString>("dedupeKey");

    // The storage id uses the first identifier that is present: message id, sequence number,
    // creation time, then a preview hash. The dedupe key puts the trimmed chat id and "::" in
    // front.
    QTest::newRow("message id, trimmed")
        << uR"({"message_id":" m1 ","message_seq":3,"chat_id":" c1 "})"_s << u"msg:m1"_s << u"c1::msg:m1"_s;
    QTest::newRow("sequence number") << uR"({"message_id":"","message_seq":42,"chat_id":"c1"})"_s
                                     << u"seq:42"_s << u"c1::seq:42"_s;
    // A sequence number of 0 counts as none, so the time is used, in milliseconds: 1767225600
    // seconds and 250 ms. Without a chat id the dedupe key has no prefix and equals the storage
    // id.
    QTest::newRow("creation time") << uR"({"message_seq":0,"created_at":"2026-01-01T00:00:00.250Z"})"_s
                                   << u"time:1767225600250"_s << u"time:1767225600250"_s;
    // Every type previews, so the preview hash comes before the fallback.
    QTest::newRow("preview")
        << uR"({"created_at":"1960-01-01T00:00:00Z","sender_id":" s ",)"
           uR"("collected_at":"2026-01-01T00:00:00Z","message_type":"gif","chat_id":"c"})"_s
        << QString() << QString();
}

void FavoritesTest::storageIdAndDedupeKey() {
    QFETCH(QString, json);
    QFETCH(QString, storageId);
    QFETCH(QString, dedupeKey);
    const FavoriteMessageEntry entry =
        FavoriteMessageEntry::fromJson(QJsonDocument::fromJson(json.toUtf8()).object());
    // An empty expected id marks the preview row. Its creation time lies before 1970 and is passed
    // over, as a sequence number of 0 is.
    if (storageId.isEmpty()) {
        // The hash is of this run only: stable within it, and not stored.
        QVERIFY2(entry.storageId().startsWith(u"preview:"), qPrintable(entry.storageId()));
        // A copy has to give the same id, so the hash depends on the entry's values and not on
        // which object holds them.
        QCOMPARE(entry.storageId(), FavoriteMessageEntry(entry).storageId());
        QCOMPARE(entry.dedupeKey(), u"c::"_s + entry.storageId());
        return;
    }
    QCOMPARE(entry.storageId(), storageId);
    QCOMPARE(entry.dedupeKey(), dedupeKey);
}

void FavoritesTest::messageKeyOfALiveMessage() {
    MessageItem item = message(u" m1 "_s, u" c1 "_s);
    QCOMPARE(favoriteMessageKey(item), u"c1::msg:m1"_s);
    // The key of a live message has to equal that of the entry saved from it, or the message could
    // not be matched with its favourite.
    QCOMPARE(favoriteMessageKey(item), FavoriteMessageEntry::fromMessage(item, QString()).dedupeKey());
    // From here each step takes away the identifier just used, so the key falls back to the next
    // one: sequence number, time, preview hash, sender.
    item.id.clear();
    QCOMPARE(favoriteMessageKey(item), u"c1::seq:7"_s);
    item.seq = 0;
    QCOMPARE(favoriteMessageKey(item), u"c1::time:1770091506789"_s);
    // A default Timestamp counts as no time.
    item.createdAt = Timestamp();
    QVERIFY(favoriteMessageKey(item).startsWith(u"c1::preview:"));
    MessageItem other = item;
    // With id, number and time all gone, the content is what tells the two messages apart.
    other.content = u"other"_s;
    QVERIFY(favoriteMessageKey(item) != favoriteMessageKey(other));
    // Blank content gives a live message no preview to hash, so the sender id is the last resort.
    item.content = u"  "_s;
    QCOMPARE(favoriteMessageKey(item), u"c1::fallback:uuid-lin"_s);
}

void FavoritesTest::toggleAddsAtTheFrontAndASecondToggleRemoves() {
    // toggleFavorite() returns the new state: true when the message was added, false when it was
    // removed.
    QVERIFY(await(service().toggleFavorite(u"uuid-ana"_s, message(u"m1"_s, u"c1"_s), u"Team"_s)));
    // Moves the clock so that the two entries have different collection times and newest-first has
    // one possible order.
    m_env->clock.advance(1s);
    QVERIFY(await(service().toggleFavorite(u"uuid-ana"_s, message(u"m2"_s, u"c1"_s), u"Team"_s)));
    QCOMPARE(messageIds(await(service().loadFavorites(u"uuid-ana"_s))), (QStringList{u"m2"_s, u"m1"_s}));
    // Kept as raw text: adding and then removing m3 must bring back exactly this string, not just
    // an equal list.
    const QString before = prefs().getString(u"favorite_messages_v1_uuid-ana"_s);

    m_env->clock.advance(1s);
    // The account is trimmed before it becomes part of the key; otherwise this entry would land in
    // a list of its own and the second toggle would not find it.
    QVERIFY(await(service().toggleFavorite(u" uuid-ana "_s, message(u"m3"_s, u"c1"_s), u"Team"_s)));
    QVERIFY(!await(service().toggleFavorite(u"uuid-ana"_s, message(u"m3"_s, u"c1"_s), u"Team"_s)));
    QCOMPARE(prefs().getString(u"favorite_messages_v1_uuid-ana"_s), before);
    QVERIFY(!prefs().contains(u"favorite_messages_v1"_s));
}

void FavoritesTest::matchByIdAcrossChats() {
    // The dedupe keys differ here, c1::msg:m1 against c2::msg:m1, so comparing those alone would
    // add a second entry instead of removing the first.
    QVERIFY(await(service().toggleFavorite(u"uuid-ana"_s, message(u"m1"_s, u"c1"_s), u"One"_s)));
    // The same message seen in another chat (forwarded view): matched by its id alone.
    QVERIFY(!await(service().toggleFavorite(u"uuid-ana"_s, message(u"m1"_s, u"c2"_s), u"Two"_s)));
    QVERIFY(await(service().loadFavorites(u"uuid-ana"_s)).isEmpty());
}

void FavoritesTest::removeTakesEveryEntryWithTheKey() {
    prefs().setString(u"favorite_messages_v1_uuid-ana"_s,
                      uR"([{"message_id":"m1","chat_id":"c1","collected_at":"2026-01-02T00:00:00Z"},
                          {"message_id":"m2","chat_id":"c1","collected_at":"2026-01-01T00:00:00Z"}])"_s);
    // Only the key has to match. This entry has no collection time, and its chat id needs trimming
    // to give c1::msg:m1.
    await(service().removeFavorite(u"uuid-ana"_s, entryFrom(R"({"message_id":"m1","chat_id":" c1"})")));
    QCOMPARE(messageIds(await(service().loadFavorites(u"uuid-ana"_s))), QStringList{u"m2"_s});
}

void FavoritesTest::legacyListIsMergedOnceAndRemoved() {
    prefs().setString(
        u"favorite_messages_v1"_s,
        uR"([{"message_id":"m1","chat_id":"c1","chat_name":"Legacy","collected_at":"2026-01-03T00:00:00Z"},
                          {"message_id":"old","chat_id":"c1","collected_at":"2026-01-01T00:00:00Z"}])"_s);
    // This copy of m1 was collected a day after the legacy one and still loses, so the legacy list
    // is preferred whatever the dates say.
    prefs().setString(
        u"favorite_messages_v1_uuid-ana"_s,
        uR"([{"message_id":"m1","chat_id":"c1","chat_name":"Mine","collected_at":"2026-01-04T00:00:00Z"},
                          {"message_id":"m9","chat_id":"c1","collected_at":"2026-01-02T00:00:00Z"}])"_s);
    const QList<FavoriteMessageEntry> loaded = await(service().loadFavorites(u"uuid-ana"_s));
    // The legacy copy of m1 wins; newest saved first.
    QCOMPARE(messageIds(loaded), (QStringList{u"m1"_s, u"m9"_s, u"old"_s}));
    QCOMPARE(loaded.at(0).chatName, u"Legacy"_s);
    // Removing the legacy key is what keeps the merge from happening a second time.
    QVERIFY(!prefs().contains(u"favorite_messages_v1"_s));
    // Loading also writes the merged list back: two and two entries with m1 in both make three.
    QCOMPARE(storedArray(prefs(), u"favorite_messages_v1_uuid-ana"_s).size(), 3);

    // A removed legacy entry stays removed, and another account never sees the legacy list.
    await(service().removeFavorite(u"uuid-ana"_s, loaded.at(2)));
    QCOMPARE(messageIds(await(service().loadFavorites(u"uuid-ana"_s))), (QStringList{u"m1"_s, u"m9"_s}));
    QVERIFY(await(service().loadFavorites(u"uuid-bob"_s)).isEmpty());
    // Loading for an account with nothing saved must not leave an empty list behind.
    QVERIFY(!prefs().contains(u"favorite_messages_v1_uuid-bob"_s));
}

void FavoritesTest::withoutAnAccountNothingIsWritten() {
    prefs().setString(u"favorite_messages_v1"_s, uR"([{"message_id":"legacy","chat_id":"c"}])"_s);
    // The secure store holds no user id in this test, so a blank account cannot be resolved to
    // anyone.
    const QStringList keysBefore = prefs().keys();
    QVERIFY(!await(service().toggleFavorite(u"  "_s, message(u"m1"_s, u"c1"_s), u"Team"_s)));
    QVERIFY(await(service().loadFavorites(QString())).isEmpty());
    await(service().removeFavorite(QString(), entryFrom(R"({"message_id":"legacy","chat_id":"c"})")));
    QCOMPARE(prefs().keys(), keysBefore);
    // Comparing the keys would miss a change to the legacy text itself. It has to stay whole,
    // since there is no account to move it to.
    QCOMPARE(prefs().getString(u"favorite_messages_v1"_s), uR"([{"message_id":"legacy","chat_id":"c"}])"_s);
}

void FavoritesTest::storedUserIdStandsInForABlankAccount() {
    // A blank account falls back to this id from the secure store, and the favourite is then found
    // under it by name.
    m_env->secureStore.values.insert(u"user_id"_s, u"uuid-ana"_s);
    QVERIFY(await(service().toggleFavorite(QString(), message(u"m1"_s, u"c1"_s), u"Team"_s)));
    QCOMPARE(messageIds(await(service().loadFavorites(u"uuid-ana"_s))), QStringList{u"m1"_s});
}

void FavoritesTest::twoAccountsStaySeparate() {
    // Bob's is the stored user id, but Ana is the account asked for: Bob's list is not hers.
    m_env->secureStore.values.insert(u"user_id"_s, u"uuid-bob"_s);
    // The id is put in the plain preferences as well, so that neither place may override an
    // account that was passed in.
    prefs().setString(u"user_id"_s, u"uuid-bob"_s);
    QVERIFY(await(service().toggleFavorite(u"uuid-bob"_s, message(u"b1"_s, u"c1"_s), u"Team"_s)));
    QVERIFY(await(service().toggleFavorite(u"uuid-ana"_s, message(u"a1"_s, u"c1"_s), u"Team"_s)));
    QCOMPARE(messageIds(await(service().loadFavorites(u"uuid-ana"_s))), QStringList{u"a1"_s});
    QCOMPARE(messageIds(await(service().loadFavorites(u"uuid-bob"_s))), QStringList{u"b1"_s});
}

void FavoritesTest::damagedListsReadAsEmpty() {
    prefs().setString(u"favorite_messages_v1_uuid-ana"_s, u"{not json"_s);
    QVERIFY(await(service().loadFavorites(u"uuid-ana"_s)).isEmpty());
    // Valid JSON, but an object where a list is expected; it reads as empty, just like text that
    // does not parse.
    prefs().setString(u"favorite_messages_v1_uuid-ana"_s, uR"({"message_id":"m"})"_s);
    QVERIFY(await(service().loadFavorites(u"uuid-ana"_s)).isEmpty());
    // Damage inside a list costs only the damaged elements: 1 and "x" are skipped, while the
    // object is kept although its time cannot be read.
    prefs().setString(u"favorite_messages_v1_uuid-ana"_s,
                      uR"([1,"x",{"message_id":"m","created_at":"soon"}])"_s);
    const QList<FavoriteMessageEntry> loaded = await(service().loadFavorites(u"uuid-ana"_s));
    QCOMPARE(messageIds(loaded), QStringList{u"m"_s});
    // An unreadable time falls back to the current time of the clock, as a missing one does.
    QCOMPARE(loaded.at(0).createdAt, m_env->clock.now());
    // The next write replaces the damaged list.
    QVERIFY(await(service().toggleFavorite(u"uuid-ana"_s, message(u"m2"_s, u"c1"_s), u"Team"_s)));
    // The two are m and m2; the elements skipped on loading are not written back.
    QCOMPARE(storedArray(prefs(), u"favorite_messages_v1_uuid-ana"_s).size(), 2);
}

// Needs an event loop for the awaited tasks but no windows, so a core application without a
// display is enough.
QTEST_GUILESS_MAIN(FavoritesTest)
#include "tst_favorites.moc"
