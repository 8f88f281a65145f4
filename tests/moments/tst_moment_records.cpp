// The moment records over raw JSON: defaults, kinds that fail a record, media addresses made
// absolute, the ordered writer, copies, and the relative times in the three languages on the
// virtual clock (TZ pinned by the test's environment).
#include "app/core/i18n/app_localizations.h"
#include "app/core/services/api/endpoint_config.h"
#include "app/core/services/api/endpoint_manager.h"
#include "app/features/moments/providers/moment_records.h"
#include "framework/clock.h"
#include "framework/json.h"
#include "framework/preferences.h"
#include "tests/moments/moment_test_print.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/test_class_runner.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// Handed to the endpoint settings in initTestCase() and expected in front of relative media
// addresses. It has no slash at its end: "/uploads/a.png" is appended as it is, while "a.png" gets
// a slash in between.
const QString kMediaBase = u"https://api.zuvaro.test"_s;

// 2024-03-07T10:00:00 in Shanghai (the test's zone), the moment every time row is made at.
const Timestamp kMadeAt = *Timestamp::parseIso8601(u"2024-03-07T10:00:00+08:00");

// QJsonDocument takes only an object or an array at the top, so the text is wrapped in an array
// and taken out again; that way a bare value such as "x" can be parsed too. Text that is not JSON
// gives an empty array and so an undefined value, which means a typing error in a row reaches the
// reader as a wrong kind and not as a parse error.
QJsonValue jsonValue(const QByteArray& text) {
    return QJsonDocument::fromJson("[" + text + "]").array().at(0);
}

}  // namespace

// Calls the readers, the writer and the label functions directly, with no service behind them.
// What these do not take as arguments, namely the media base, the current time and the language,
// is set for the whole program in initTestCase(), so a test that changes the language depends on
// cleanup() to bring English back.
class TstMomentRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void onlyAnIdReadsAsEveryDefault();
    void momentKinds_data();
    void momentKinds();
    void readsEveryField();
    void commentKinds_data();
    void commentKinds();
    void topicsAndLists();
    void toJsonIsOrdered();
    void copyWithChangesOnlyWhatIsGiven();
    void timeAgo_data();
    void timeAgo();
    void visibilityLabels_data();
    void visibilityLabels();

private:
    // Declared first and so destroyed last, after the preferences whose file lies in it.
    QTemporaryDir m_dir;
    std::unique_ptr<Preferences> m_preferences;
    // Built with a reference to the preferences, so it has to go before them.
    std::unique_ptr<api::EndpointManager> m_endpoints;
    std::unique_ptr<VirtualClock> m_clock;
    // Refers to m_clock and must be gone before it; the order of declaration and cleanupTestCase()
    // both see to that.
    std::unique_ptr<ScopedClock> m_scopedClock;
};

void TstMomentRecords::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_preferences = std::make_unique<Preferences>(m_dir.filePath(u"preferences.ini"_s));
    m_endpoints = std::make_unique<api::EndpointManager>(
        api::EndpointSettings::forDefaults(kMediaBase, u"wss://ws.zuvaro.test"_s), *m_preferences);
    // Moment::fromJson() is given no base address, so the endpoints have to be published before a
    // test reads a record with a relative one.
    m_endpoints->publish();
    // This clock moves only when told to, so a created_at that defaults to the current time can be
    // compared exactly.
    m_clock = std::make_unique<VirtualClock>(kMadeAt);
    m_scopedClock = std::make_unique<ScopedClock>(*m_clock);
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
}

void TstMomentRecords::cleanupTestCase() {
    // Taken down in the reverse order of making: first the scope, then the clock it refers to. The
    // preferences stay until the destructor, as the endpoints were built on them.
    m_scopedClock.reset();
    m_clock.reset();
    m_endpoints.reset();
}

void TstMomentRecords::cleanup() {
    // QTest calls this after each data row as well as after each plain test, so a row in Chinese
    // cannot colour the next one.
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
}

void TstMomentRecords::onlyAnIdReadsAsEveryDefault() {
    QString error;
    const std::optional<Moment> moment = Moment::fromJson(jsonValue(R"({"id": 7})"), &error);
    QVERIFY2(moment, qPrintable(error));
    Moment expected;
    // The number 7 is kept as the text "7".
    expected.id = u"7"_s;
    // An absent created_at reads as the current time, not as an empty one, so the expected value
    // comes from the same standing clock.
    expected.created_at = m_clock->now();
    // Compares the whole record with a default-built one. That alone would pass with whatever
    // defaults the type has, so the checks below pin the important ones by value.
    QCOMPARE(*moment, expected);
    QCOMPARE(moment->content_type, MomentContentType::text);
    QCOMPARE(moment->visibility, MomentVisibility::public_);
    QCOMPARE(moment->status, 1);
    QVERIFY(!moment->user_avatar && !moment->video_thumbnail && !moment->selected_contacts);
    QVERIFY(error.isEmpty());

    // Null is absent, for the ids too.
    const std::optional<Moment> nulls = Moment::fromJson(
        jsonValue(R"({"id": null, "user_id": null, "created_at": null, "visibility": null})"));
    // No error pointer is passed here: it is optional.
    QVERIFY(nulls);
    // A null id gives an empty string and not the text "null".
    QCOMPARE(nulls->id, QString());
    QCOMPARE(nulls->created_at, m_clock->now());
}

// The rows show three degrees of strictness. Counts, flags, names and lists fail the whole record
// on a wrong kind; visibility also has to be an integer, but one out of range falls back to
// public; content_type falls back to text even on a wrong kind. In rows that fail, the last two
// columns are mere filler, as momentKinds() does not fetch them.
void TstMomentRecords::momentKinds_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("reads");
    QTest::addColumn<int>("contentType");  // MomentContentType when it reads
    QTest::addColumn<int>("visibility");   // MomentVisibility when it reads

    const int text = int(MomentContentType::text);
    const int pub = int(MomentVisibility::public_);
    QTest::newRow("visibility text 2 fails") << QByteArray(R"({"visibility": "2"})") << false << text << pub;
    QTest::newRow("visibility 5 is public") << QByteArray(R"({"visibility": 5})") << true << text << pub;
    QTest::newRow("visibility 0 is public") << QByteArray(R"({"visibility": 0})") << true << text << pub;
    QTest::newRow("visibility 2 is contacts")
        << QByteArray(R"({"visibility": 2})") << true << text << int(MomentVisibility::contacts);
    QTest::newRow("visibility 3 is selected")
        << QByteArray(R"({"visibility": 3})") << true << text << int(MomentVisibility::selected);
    QTest::newRow("visibility 4 is private")
        << QByteArray(R"({"visibility": 4})") << true << text << int(MomentVisibility::private_);
    // A fraction fails and is not cut down to 2, which would have meant contacts.
    QTest::newRow("visibility 2.5 fails") << QByteArray(R"({"visibility": 2.5})") << false << text << pub;
    // The same text "2" that fails the record as a visibility is let through here, but as text and
    // not as image: the string is not turned into a number.
    QTest::newRow("content_type text 2 is text")
        << QByteArray(R"({"content_type": "2"})") << true << text << pub;
    QTest::newRow("content_type 2 is image")
        << QByteArray(R"({"content_type": 2})") << true << int(MomentContentType::image) << pub;
    QTest::newRow("content_type 3 is video")
        << QByteArray(R"({"content_type": 3})") << true << int(MomentContentType::video) << pub;
    QTest::newRow("content_type 9 is text") << QByteArray(R"({"content_type": 9})") << true << text << pub;
    QTest::newRow("content_type true is text")
        << QByteArray(R"({"content_type": true})") << true << text << pub;
    QTest::newRow("like_count text fails") << QByteArray(R"({"like_count": "3"})") << false << text << pub;
    QTest::newRow("like_count 3.5 fails") << QByteArray(R"({"like_count": 3.5})") << false << text << pub;
    QTest::newRow("comment_count array fails")
        << QByteArray(R"({"comment_count": []})") << false << text << pub;
    QTest::newRow("share_count true fails") << QByteArray(R"({"share_count": true})") << false << text << pub;
    QTest::newRow("status text fails") << QByteArray(R"({"status": "1"})") << false << text << pub;
    QTest::newRow("is_liked 1 fails") << QByteArray(R"({"is_liked": 1})") << false << text << pub;
    // A bad element is not skipped; it takes the whole record with it. Leaving it out would shift
    // the positions of the others.
    QTest::newRow("null in media_urls fails")
        << QByteArray(R"({"media_urls": ["a.png", null]})") << false << text << pub;
    QTest::newRow("number in topics fails") << QByteArray(R"({"topics": [1]})") << false << text << pub;
    QTest::newRow("media_urls object fails") << QByteArray(R"({"media_urls": {}})") << false << text << pub;
    QTest::newRow("selected_contacts of numbers fail")
        << QByteArray(R"({"selected_contacts": [1, 2]})") << false << text << pub;
    QTest::newRow("created_at yesterday fails")
        << QByteArray(R"({"created_at": "yesterday"})") << false << text << pub;
    // A time that is present has to be text that parses. Only an absent or null one takes the
    // current time.
    QTest::newRow("created_at number fails")
        << QByteArray(R"({"created_at": 1700000000})") << false << text << pub;
    QTest::newRow("user_name number fails") << QByteArray(R"({"user_name": 5})") << false << text << pub;
    QTest::newRow("user_avatar number fails") << QByteArray(R"({"user_avatar": 5})") << false << text << pub;
    QTest::newRow("review_reason false fails")
        << QByteArray(R"({"review_reason": false})") << false << text << pub;
    // Both ids accept any kind, even an array or a boolean, where a user_name of the wrong kind
    // fails.
    QTest::newRow("id of any kind reads")
        << QByteArray(R"({"id": [1], "user_id": true})") << true << text << pub;
}

void TstMomentRecords::momentKinds() {
    QFETCH(QByteArray, json);
    QFETCH(bool, reads);
    QString error;
    const std::optional<Moment> moment = Moment::fromJson(jsonValue(json), &error);
    QCOMPARE(bool(moment), reads);
    // The error text and the result have to agree: it is filled when the read fails and left empty
    // when it succeeds, so a caller may go by either.
    QCOMPARE(error.isEmpty(), reads);
    // A record that failed has no values to compare, so the two columns are fetched only here.
    if (moment) {
        QFETCH(int, contentType);
        QFETCH(int, visibility);
        QCOMPARE(int(moment->content_type), contentType);
        QCOMPARE(int(moment->visibility), visibility);
    }
}

void TstMomentRecords::readsEveryField() {
    const QByteArray json = R"({
        "id": "m1", "user_id": 42, "user_name": "abc", "user_avatar": "/uploads/a.png",
        "content": "hi", "content_type": 2,
        "media_urls": ["/uploads/1.jpg", "https://elsewhere.example/2.jpg", ""],
        "video_thumbnail": "", "topics": ["cats", "dogs"], "visibility": 3,
        "selected_contacts": ["7", "8"], "created_at": "2024-03-07T01:00:00Z",
        "like_count": 3, "comment_count": 4, "share_count": 5, "is_liked": true,
        "status": 0, "review_reason": "pending"})";
    QString error;
    const std::optional<Moment> moment = Moment::fromJson(jsonValue(json), &error);
    QVERIFY2(moment, qPrintable(error));
    // The number 42 becomes text, as the ids do elsewhere.
    QCOMPARE(moment->user_id, u"42"_s);
    QCOMPARE(moment->user_avatar, kMediaBase + u"/uploads/a.png"_s);
    // Each entry is treated on its own: the path gets the base, the full address stays as it is,
    // and the empty one keeps its place, so three entries go in and three come out.
    QCOMPARE(moment->media_urls, (QStringList{kMediaBase + u"/uploads/1.jpg"_s,
                                              u"https://elsewhere.example/2.jpg"_s, QString()}));
    QCOMPARE(moment->video_thumbnail, QString());  // empty stays empty, not the media base
    QCOMPARE(moment->topics, (QStringList{u"cats"_s, u"dogs"_s}));
    QCOMPARE(moment->selected_contacts, (QStringList{u"7"_s, u"8"_s}));
    // 01:00 UTC and 09:00 at +08:00 are the same instant. The next check depends on the zone
    // instead: the hour is 9 only because the test's zone is Shanghai.
    QCOMPARE(moment->created_at, *Timestamp::parseIso8601(u"2024-03-07T09:00:00+08:00"));
    QCOMPARE(moment->created_at.toLocalFields().hour, 9);
    QCOMPARE(moment->like_count, 3);
    QCOMPARE(moment->comment_count, 4);
    QCOMPARE(moment->share_count, 5);
    QVERIFY(moment->is_liked);
    // 0 differs from the default of 1, so this shows that the field was really read.
    QCOMPARE(moment->status, 0);
    QCOMPARE(moment->review_reason, u"pending"_s);

    // An empty avatar stays empty.
    QCOMPARE(Moment::fromJson(jsonValue(R"({"user_avatar": ""})"))->user_avatar, QString());
    // An integral real that arrives as a value reads as its integer (Qt keeps no difference).
    QCOMPARE(Moment::fromJson(QJsonValue(QJsonObject{{u"like_count"_s, 3.0}}))->like_count, 3);
    // Read from text the reader sees "3.0" as a real.
    QVERIFY(!Moment::fromJson(*json::JsonReader::parse(R"({"like_count": 3.0})")));
    // A record has to be an object. jsonValue() takes off only the array it added itself, so the
    // reader is given [1].
    QVERIFY(!Moment::fromJson(jsonValue("[1]")));
}

void TstMomentRecords::commentKinds_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("reads");

    // Replies are comments of their own and follow the same rules at each depth; the rows below
    // place the fault in the innermost one.
    QTest::newRow("replies two levels deep read") << QByteArray(R"({"id": 1, "replies": [
        {"id": 2, "reply_to_name": "a", "replies": [{"id": 3, "is_liked": false}]}]})")
                                                  << true;
    QTest::newRow("replies [5] fail") << QByteArray(R"({"replies": [5]})") << false;
    QTest::newRow("replies object fails") << QByteArray(R"({"replies": {}})") << false;
    // The failure travels up through both parents: the outermost comment fails, and no thread with
    // the bad reply left out comes back.
    QTest::newRow("a bad time two levels deep fails")
        << QByteArray(R"({"replies": [{"replies": [{"created_at": "soon"}]}]})") << false;
    QTest::newRow("a bad kind two levels deep fails")
        << QByteArray(R"({"replies": [{"replies": [{"like_count": "1"}]}]})") << false;
    QTest::newRow("reply_to_name 5 fails") << QByteArray(R"({"reply_to_name": 5})") << false;
    QTest::newRow("is_liked text fails") << QByteArray(R"({"is_liked": "true"})") << false;
    // These ids are as lenient as those of a moment, while reply_to_name has to be text.
    QTest::newRow("ids of any kind read")
        << QByteArray(R"({"moment_id": 1, "parent_id": "x", "reply_to_id": [1]})") << true;
    QTest::newRow("like_count 1.5 fails") << QByteArray(R"({"like_count": 1.5})") << false;
    QTest::newRow("created_at yesterday fails") << QByteArray(R"({"created_at": "yesterday"})") << false;
}

void TstMomentRecords::commentKinds() {
    QFETCH(QByteArray, json);
    QFETCH(bool, reads);
    QString error;
    const std::optional<Comment> comment = Comment::fromJson(jsonValue(json), &error);
    QCOMPARE(bool(comment), reads);
    // Holds for nested failures too: a fault two levels down still has to fill the error handed to
    // the outermost call.
    QCOMPARE(error.isEmpty(), reads);
}

void TstMomentRecords::topicsAndLists() {
    const std::optional<Comment> comment = Comment::fromJson(jsonValue(
        R"({"id": 9, "user_id": "u", "user_name": "n", "user_avatar": "a.png", "content": "c", "like_count": 2,
            "created_at": "2024-03-07T10:00:00+08:00", "replies": [{"id": 10}]})"));
    QVERIFY(comment);
    // The values are id, user id, name, avatar, content, like count and time. The JSON also
    // carries a reply with id 10, which is not part of this expected value, and yet the two must
    // be equal: replies are checked while reading but play no part in the comparison.
    Comment expected{u"9"_s, u"u"_s, u"n"_s, kMediaBase + u"/a.png"_s, u"c"_s, 2, kMadeAt};
    QCOMPARE(*comment, expected);

    const std::optional<Topic> topic =
        Topic::fromJson(jsonValue(R"({"id": 3, "name": "cats", "post_count": 12,
                                                                     "is_hot": true})"));
    QVERIFY(topic);
    QCOMPARE(*topic, (Topic{u"3"_s, u"cats"_s, 12, true}));
    // The kinds are as strict as in a moment: a count given as text and a flag given as a number
    // both fail.
    QVERIFY(!Topic::fromJson(jsonValue(R"({"post_count": "12"})")));
    QVERIFY(!Topic::fromJson(jsonValue(R"({"is_hot": 1})")));

    // One bad element fails the whole list; absent is empty.
    QString error;
    QVERIFY(!readMomentList(jsonValue(R"([{"id": 1}, {"like_count": "x"}])"), &error));
    // The position in the error counts from zero, so the second of the two elements is list[1].
    QVERIFY(error.startsWith(u"list[1]"_s));
    QCOMPARE(readMomentList(jsonValue(R"([{"id": 1}, {"id": 2}])"))->size(), 2);
    // A default-built QJsonValue is null and gives an empty list, not a failure. The string in the
    // last check is a wrong kind and does fail.
    QCOMPARE(readMomentList(QJsonValue())->size(), 0);
    QVERIFY(!readMomentList(jsonValue(R"([{"id": 1}, 5])")));
    QVERIFY(!readTopicList(jsonValue(R"("x")")));
}

void TstMomentRecords::toJsonIsOrdered() {
    Moment text;
    text.content = u"a"_s;
    // Compares the text and not the parsed objects, since a QJsonObject would lose the order of
    // the keys. A default moment writes 1 for both text and public, [] for its empty lists and
    // null for the thumbnail and the contacts it does not have.
    QCOMPARE(json::writeJson(text.toJson()),
             uR"({"content":"a","content_type":1,"media_urls":[],"video_thumbnail":null,"topics":[],)"
             uR"("visibility":1,"selected_contacts":null})"_s);

    // The id 5 and the like_count 9 are set here and must not turn up in the text: only the seven
    // fields that describe the post are written, not those that the service keeps.
    Moment video = *Moment::fromJson(jsonValue(
        R"({"id": 5, "content": "v", "content_type": 3, "media_urls": ["https://m.example/v.mp4"],
            "video_thumbnail": "https://m.example/t.jpg", "topics": ["x"], "visibility": 3,
            "selected_contacts": ["1"], "like_count": 9})"));
    QCOMPARE(
        json::writeJson(video.toJson()),
        uR"({"content":"v","content_type":3,"media_urls":["https://m.example/v.mp4"],)"
        uR"("video_thumbnail":"https://m.example/t.jpg","topics":["x"],"visibility":3,"selected_contacts":["1"]})"_s);
}

void TstMomentRecords::copyWithChangesOnlyWhatIsGiven() {
    // media_urls has an entry so that comparing addresses at the end means something; two empty
    // lists could both point to nothing.
    const Moment original = *Moment::fromJson(jsonValue(
        R"({"id": 5, "user_id": 1, "content": "v", "media_urls": ["https://m.example/1.jpg"], "like_count": 3,
            "comment_count": 2, "is_liked": false, "visibility": 1})"));
    QCOMPARE(original.copyWith({}), original);

    // Designated initialisers must follow the order in which the members are declared, so a new
    // option added to such a call has to be put in its right place.
    const Moment liked = original.copyWith({.likeCount = 4, .isLiked = true});
    // The expected record is the original with the same two fields set by hand, so a change to
    // another field that the comparison covers would show.
    Moment expected = original;
    expected.like_count = 4;
    expected.is_liked = true;
    QCOMPARE(liked, expected);

    const Moment privateCopy =
        original.copyWith({.visibility = MomentVisibility::private_, .commentCount = 7});
    // Starts from the original again, since copyWith() leaves that untouched and the likes of the
    // first copy must not carry over.
    expected = original;
    expected.visibility = MomentVisibility::private_;
    expected.comment_count = 7;
    QCOMPARE(privateCopy, expected);
    // The lists are shared with the original, not copied.
    QVERIFY(privateCopy.media_urls.constData() == original.media_urls.constData());
}

// The rows stand on both sides of each limit. Time is cut down to whole units and not rounded: 23
// h 59 min is 23 hours, 6 d 23 h is 6 days, and 29 days are 29 / 7 = 4 weeks.
void TstMomentRecords::timeAgo_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<qint64>("agoSeconds");  // how long before now the post was made
    QTest::addColumn<QString>("moment");
    QTest::addColumn<QString>("comment");

    struct Row {
        const char* name;
        qint64 seconds;
        // In each pair, index 0 is the text of a moment and index 1 that of a comment. They part
        // at 7 days: a moment counts weeks up to day 29 and shows its date from day 30, while a
        // comment shows the date from day 7.
        const char16_t* en[2];
        const char16_t* zhCN[2];
        const char16_t* zhTW[2];
    };
    const qint64 minute = 60, hour = 3600, day = 86400;
    // A negative age puts the clock before the post: with -3 hours it is 07:00 when the post says
    // 10:00, and the answer is "Just now" rather than a negative number.
    const Row rows[] = {
        {"59 s", 59, {u"Just now", u"Just now"}, {u"刚刚", u"刚刚"}, {u"剛剛", u"剛剛"}},
        {"in the future", -3 * hour, {u"Just now", u"Just now"}, {u"刚刚", u"刚刚"}, {u"剛剛", u"剛剛"}},
        {"59 min",
         59 * minute,
         {u"59m ago", u"59m ago"},
         {u"59分钟前", u"59分钟前"},
         {u"59分鐘前", u"59分鐘前"}},
        {"60 min", 60 * minute, {u"1h ago", u"1h ago"}, {u"1小时前", u"1小时前"}, {u"1小時前", u"1小時前"}},
        {"23 h 59 min",
         23 * hour + 59 * minute,
         {u"23h ago", u"23h ago"},
         {u"23小时前", u"23小时前"},
         {u"23小時前", u"23小時前"}},
        {"6 d 23 h", 6 * day + 23 * hour, {u"6d ago", u"6d ago"}, {u"6天前", u"6天前"}, {u"6天前", u"6天前"}},
        {"7 d", 7 * day, {u"1w ago", u"3/7"}, {u"1周前", u"3月7日"}, {u"1週前", u"3月7日"}},
        {"29 d", 29 * day, {u"4w ago", u"3/7"}, {u"4周前", u"3月7日"}, {u"4週前", u"3月7日"}},
        {"30 d", 30 * day, {u"3/7", u"3/7"}, {u"3月7日", u"3月7日"}, {u"3月7日", u"3月7日"}},
    };
    // The nine cases become 27 data rows, one for each language, so a failure names both the case
    // and the language.
    for (const Row& row : rows) {
        QTest::addRow("%s, en", row.name) << AppLanguage::en << row.seconds << QString::fromUtf16(row.en[0])
                                          << QString::fromUtf16(row.en[1]);
        QTest::addRow("%s, zh_CN", row.name)
            << AppLanguage::zhCN << row.seconds << QString::fromUtf16(row.zhCN[0])
            << QString::fromUtf16(row.zhCN[1]);
        QTest::addRow("%s, zh_TW", row.name)
            << AppLanguage::zhTW << row.seconds << QString::fromUtf16(row.zhTW[0])
            << QString::fromUtf16(row.zhTW[1]);
    }
}

void TstMomentRecords::timeAgo() {
    QFETCH(AppLanguage, language);
    QFETCH(qint64, agoSeconds);
    QFETCH(QString, moment);
    QFETCH(QString, comment);
    AppLocalizations::setCurrentLanguage(language);
    // The post is made at 10:00 on 7 March in the test's zone (02:00 UTC); now moves instead.
    VirtualClock clock(kMadeAt + std::chrono::seconds(agoSeconds));
    // Takes the place of the standing clock while this row runs. It is declared after the clock it
    // refers to, so it is destroyed first.
    ScopedClock scoped(clock);
    Moment post;
    post.created_at = kMadeAt;
    Comment reply;
    reply.created_at = kMadeAt;
    // For "7 d" the clock stands at 14 March 10:00, 604800 seconds after the post. 604800 / 86400
    // = 7 days, so the moment says "1w ago" and the comment "3/7", the day it was made and not
    // today's date.
    QCOMPARE(post.timeAgo(), moment);
    QCOMPARE(reply.timeAgo(), comment);
}

void TstMomentRecords::visibilityLabels_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QStringList>("labels");
    // The labels stand in the order in which visibilityLabels() goes through the values; changing
    // one means changing the other.
    QTest::newRow("en") << AppLanguage::en
                        << QStringList{u"Public"_s, u"Contacts"_s, u"Selected Contacts"_s, u"Private"_s};
    QTest::newRow("zh_CN") << AppLanguage::zhCN
                           << QStringList{u"公开"_s, u"联系人"_s, u"部分可见"_s, u"私密"_s};
    QTest::newRow("zh_TW") << AppLanguage::zhTW
                           << QStringList{u"公開"_s, u"聯絡人"_s, u"部分可見"_s, u"私密"_s};
}

void TstMomentRecords::visibilityLabels() {
    QFETCH(AppLanguage, language);
    QFETCH(QStringList, labels);
    AppLocalizations::setCurrentLanguage(language);
    QStringList got;
    // label() takes only the value and uses the language current at the call, so the language has
    // to be set before this loop.
    for (MomentVisibility v : {MomentVisibility::public_, MomentVisibility::contacts,
                               MomentVisibility::selected, MomentVisibility::private_}) {
        got.append(label(v));
    }
    QCOMPARE(got, labels);
}

ZUVARO_TEST_MAIN(TstMomentRecords)
#include "tst_moment_records.moc"
