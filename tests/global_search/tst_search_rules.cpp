// The search's own rules over raw values: display names, highlight ranges in UTF-16, message
// times, locations, de-duplication of server pages and pinyin matching; and the local message
// query against a real SQLite file (LIKE wildcards taken literally, case folded in every
// script, burn-after-reading records left out).
#include "app/core/services/chat/chat_search_models.h"
#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/models/message_model.h"
#include "app/features/chat/models/chat_item.h"
#include "app/features/contacts/models/contact_item.h"
#include "app/features/search/pages/search_result_text.h"
#include "framework/clock.h"
#include "framework/timestamp.h"
#include "tests/support/test_class_runner.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

using Spans = QList<HighlightSpan>;
using OptText = std::optional<QString>;
using OptInt = std::optional<qint64>;
// QTest::addColumn accepts only types known to Qt's meta-type system, so both optional aliases are
// declared here. QFETCH then has to name the same type as the column: fetching an OptText column
// as a plain QString fails the test.
Q_DECLARE_METATYPE(OptText)
Q_DECLARE_METATYPE(OptInt)

namespace {

// Flattens the spans into one string, so that a single comparison checks their texts, order,
// borders and flags. Highlighted text goes into brackets and spans are joined with a bar: "hello "
// plus a highlighted "world" gives "hello |[world]". An empty span would show as a stray bar or
// "[]", so the rows also prove that none is produced.
QString describe(const Spans& spans) {
    QStringList parts;
    for (const HighlightSpan& span : spans) {
        parts.append(span.highlighted ? u'[' + span.text + u']' : span.text);
    }
    return parts.join(u'|');
}

// The title repeats the id, so a test that cares about titles has to set its own. Without a
// message id the hit can only be told apart by its id.
GlobalSearchItem item(const QString& id, const OptText& messageId = std::nullopt) {
    GlobalSearchItem hit;
    hit.id = id;
    hit.messageId = messageId;
    hit.title = id;
    return hit;
}

}  // namespace

// QTest runs each private slot as a test, except those ending in _data: such a slot runs first and
// fills the table, and its partner then runs once per row. The column names and types must match
// the QFETCH lines of the partner. The class holds no state, and the two database tests each open
// a new file in their own temporary directory, so no case depends on another.
class TstSearchRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void safeSearchName_data();
    void safeSearchName();
    void highlightSpans_data();
    void highlightSpans();
    void messageHighlightRange_data();
    void messageHighlightRange();
    void messageTime_data();
    void messageTime();
    void locationsEncodeEveryPart();
    void appendUniqueKeepsTheFirstOfEachKey();
    void globalMessageToMap();
    void pinyinForms_data();
    void pinyinForms();
    void localMatching_data();
    void localMatching();
    void contentContainsTakesTheTextLiterally_data();
    void contentContainsTakesTheTextLiterally();
    void burnAfterReadingRecordsAreLeftOut();
};

void TstSearchRules::safeSearchName_data() {
    QTest::addColumn<OptText>("primary");
    QTest::addColumn<OptText>("secondary");
    QTest::addColumn<bool>("prefix");
    QTest::addColumn<QString>("expected");
    // The prefix flag is on, yet no @ appears: it applies to the secondary name only.
    QTest::newRow("primary trimmed") << OptText(u"  Ann  "_s) << OptText(u"ann"_s) << true << u"Ann"_s;
    // Leading @ signs are stripped before the one prefix is added, so "@@bob" becomes "@bob" and
    // not "@@@bob".
    QTest::newRow("emoji code falls back to @secondary")
        << OptText(u"__custom_emoji__:12"_s) << OptText(u"@@bob"_s) << true << u"@bob"_s;
    // The space before the code must not hide it, so trimming has to come before the check. With
    // the prefix off, the secondary loses its own @ as well.
    QTest::newRow("emoji url code, bare secondary")
        << OptText(u" __custom_emoji_url__:http://x"_s) << OptText(u"@bob"_s) << false << u"bob"_s;
    // A secondary of nothing but "@" is empty once stripped, and must give the fallback rather
    // than a lone "@".
    QTest::newRow("both empty: fallback") << OptText(u"  "_s) << OptText(u"@"_s) << true << u"Unknown"_s;
    QTest::newRow("secondary an emoji code")
        << OptText() << OptText(u"__custom_emoji__:1"_s) << true << u"Unknown"_s;
}

void TstSearchRules::safeSearchName() {
    QFETCH(OptText, primary);
    QFETCH(OptText, secondary);
    QFETCH(bool, prefix);
    QFETCH(QString, expected);
    QCOMPARE(SearchText::safeSearchName(u"Unknown"_s, primary, secondary, prefix), expected);
}

void TstSearchRules::highlightSpans_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<OptInt>("start");
    QTest::addColumn<OptInt>("end");
    QTest::addColumn<QString>("expected");
    // The end is exclusive: units 6 to 10 are "world", and 11 is the text's length.
    QTest::newRow("middle") << u"hello world"_s << OptInt(6) << OptInt(11) << u"hello |[world]"_s;
    QTest::newRow("whole") << u"abc"_s << OptInt(0) << OptInt(3) << u"[abc]"_s;
    // The emoji is two UTF-16 units: positions count units.
    QTest::newRow("after a surrogate pair") << u"😀abc"_s << OptInt(2) << OptInt(3) << u"😀|[a]|bc"_s;
    // A range that does not fit is dropped whole, not clamped: end 4 exceeds the length 3, so the
    // text comes back as one plain span.
    QTest::newRow("end past the text") << u"abc"_s << OptInt(1) << OptInt(4) << u"abc"_s;
    QTest::newRow("start not before end") << u"abc"_s << OptInt(2) << OptInt(2) << u"abc"_s;
    QTest::newRow("negative start") << u"abc"_s << OptInt(-1) << OptInt(2) << u"abc"_s;
    // A missing end is not read as "to the end of the text". Filling it in from the query's length
    // is the work of messageHighlightRange.
    QTest::newRow("missing end") << u"abc"_s << OptInt(1) << OptInt() << u"abc"_s;
}

void TstSearchRules::highlightSpans() {
    QFETCH(QString, text);
    QFETCH(OptInt, start);
    QFETCH(OptInt, end);
    QFETCH(QString, expected);
    QCOMPARE(describe(SearchText::highlightSpans(text, start, end)), expected);
}

void TstSearchRules::messageHighlightRange_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<OptInt>("start");
    QTest::addColumn<OptInt>("end");
    QTest::addColumn<qint64>("from");  // -1: no highlight
    QTest::addColumn<qint64>("to");
    // Without a server range the query is searched ignoring case: "at" first occurs at unit 5 of
    // "Meet At Noon", and 5 + 2 gives the end 7.
    QTest::newRow("found in lower case, query's length")
        << u"Meet At Noon"_s << u"at"_s << OptInt() << OptInt() << qint64(5) << qint64(7);
    // The query does not occur in the text, so the range can only come from the server's start
    // plus the query's length: 1 + 3 = 4.
    QTest::newRow("server start, missing end")
        << u"abcdef"_s << u"xyz"_s << OptInt(1) << OptInt() << qint64(1) << qint64(4);
    // A usable server end wins over the query's length, which would have given 2 + 1 = 3.
    QTest::newRow("server range") << u"abcdef"_s << u"q"_s << OptInt(2) << OptInt(5) << qint64(2)
                                  << qint64(5);
    // An end equal to the start counts as missing: 3 + 2 = 5.
    QTest::newRow("end not past start uses the length")
        << u"abcdef"_s << u"ab"_s << OptInt(3) << OptInt(3) << qint64(3) << qint64(5);
    // The computed end 1 + 4 = 5 lies past the length 3, so there is no highlight at all, not a
    // shortened one.
    QTest::newRow("range beyond the text")
        << u"abc"_s << u"abcd"_s << OptInt(1) << OptInt() << qint64(-1) << qint64(0);
    QTest::newRow("not found") << u"abc"_s << u"zz"_s << OptInt() << OptInt() << qint64(-1) << qint64(0);
}

void TstSearchRules::messageHighlightRange() {
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(OptInt, start);
    QFETCH(OptInt, end);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    const auto range = SearchText::messageHighlightRange(text, query, start, end);
    if (from < 0) {
        QVERIFY(!range);
    } else {
        // QVERIFY leaves the function on failure, so the optional is never dereferenced while
        // empty.
        QVERIFY(range);
        QCOMPARE(range->first, from);
        QCOMPARE(range->second, to);
    }
}

void TstSearchRules::messageTime_data() {
    QTest::addColumn<OptText>("createdAt");
    QTest::addColumn<QString>("expected");
    QTest::newRow("today zero-padded") << OptText(u"2026-03-10T09:05:00Z"_s) << u"09:05"_s;
    // Month and day carry no leading zeros, unlike the hour and minute of today's messages.
    QTest::newRow("another day") << OptText(u"2026-03-07T23:59:00Z"_s) << u"3/7"_s;
    // The year takes part in the comparison: the same month and day a year earlier must not show
    // as a time of today.
    QTest::newRow("another year, same day") << OptText(u"2025-03-10T09:05:00Z"_s) << u"3/10"_s;
    QTest::newRow("absent") << OptText() << QString();
    // Text that does not parse gives an empty string, as an absent time does, and not the raw
    // input.
    QTest::newRow("unreadable") << OptText(u"yesterday"_s) << QString();
}

void TstSearchRules::messageTime() {
    QFETCH(OptText, createdAt);
    QFETCH(QString, expected);
    // TZ is UTC in tests.
    const Timestamp now = *Timestamp::parseIso8601(u"2026-03-10T18:00:00Z");
    QCOMPARE(SearchText::messageTimeText(createdAt, now), expected);
}

void TstSearchRules::locationsEncodeEveryPart() {
    // Each part holds characters that mean something in a URL. An unencoded & in the name would
    // end it at "A" and turn "B=c" into a parameter of its own; an unencoded / or ? in the id
    // would change the path.
    QCOMPARE(SearchText::chatLocation(u"x?action=call/y"_s, u"A&B=c"_s, ChatType::group, u"m/1?x"_s),
             u"/chat/x%3Faction%3Dcall%2Fy?name=A%26B%3Dc&type=group&messageId=m%2F1%3Fx"_s);
    // Non-ASCII names are percent-encoded from their UTF-8 bytes, three for each ideograph here.
    // Without a message id the messageId parameter is left out, not sent empty.
    QCOMPARE(SearchText::chatLocation(u"7"_s, u"张三"_s, ChatType::private_),
             u"/chat/7?name=%E5%BC%A0%E4%B8%89&type=private"_s);
    QCOMPARE(SearchText::userLocation(u"u/1?a=b"_s), u"/user/u%2F1%3Fa%3Db"_s);
}

// A hit is known by its message id, or by its id if it has none. Of the new hits, "1" repeats an
// id, "9" repeats message m2, and the second "3" repeats one from the same batch, so only the
// first "3" and "4" are added, after the existing ones.
void TstSearchRules::appendUniqueKeepsTheFirstOfEachKey() {
    const QList<GlobalSearchItem> existing{item(u"1"_s), item(u"2"_s, u"m2"_s)};
    GlobalSearchItem again = item(u"9"_s, u"m2"_s);  // same message as "2"
    GlobalSearchItem twinA = item(u"3"_s);
    twinA.title = u"first"_s;
    GlobalSearchItem twinB = item(u"3"_s);
    twinB.title = u"second"_s;
    const QList<GlobalSearchItem> merged =
        SearchText::appendUniqueGlobalItems(existing, {item(u"1"_s), again, twinA, twinB, item(u"4"_s)});
    QStringList ids;
    for (const GlobalSearchItem& hit : merged) {
        // The ids alone could not tell the twins apart; the title shows which "3" was kept.
        ids.append(hit.id + u':' + hit.title);
    }
    QCOMPARE(ids, (QStringList{u"1:1"_s, u"2:2"_s, u"3:first"_s, u"4:4"_s}));
}

void TstSearchRules::globalMessageToMap() {
    GlobalSearchItem hit = item(u"55"_s);
    hit.chatId = u"c1"_s;
    hit.title = u"Title"_s;
    hit.subtitle = u"Sender"_s;
    hit.content = QJsonObject{{u"file"_s, QJsonObject{{u"name"_s, u"report.pdf"_s}}}};
    SearchMessageMap map = SearchText::globalMessageToMap(hit);
    QCOMPARE(map.chatUuid, u"c1"_s);
    QCOMPARE(map.chatName, u"Title"_s);  // no chat name: the title
    QCOMPARE(map.chatType, qint64(1));   // missing: private
    QCOMPARE(map.messageId, u"55"_s);    // no message id: the id
    QCOMPARE(map.content, hit.content);
    QCOMPARE(map.senderName, u"Sender"_s);
    QVERIFY(!map.createdAt);
    // The same hit is mapped again with the optional fields set, so each value now has to replace
    // its fallback. Empty content becomes an object with an empty "text", so that key is present
    // even then.
    hit.content = QJsonObject();
    hit.chatName = u"Room"_s;
    hit.chatType = 3;
    hit.messageId = u"m9"_s;
    map = SearchText::globalMessageToMap(hit);
    QCOMPARE(map.content, (QJsonObject{{u"text"_s, QString()}}));
    QCOMPARE(map.chatName, u"Room"_s);
    QCOMPARE(map.chatType, qint64(3));
    QCOMPARE(map.messageId, u"m9"_s);
}

void TstSearchRules::pinyinForms_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("full");
    QTest::addColumn<QString>("initials");
    QTest::newRow("two ideographs") << u"张三"_s << u"zhangsan"_s << u"zs"_s;
    QTest::newRow("three ideographs") << u"李小龙"_s << u"lixiaolong"_s << u"lxl"_s;
    // Accents are folded to the base letter and the space is dropped, while the initials still go
    // by word: "Café Ole" gives "cafeole" and "co".
    QTest::newRow("latin with accents") << u"Café Ole"_s << u"cafeole"_s << u"co"_s;
    QTest::newRow("ascii") << u"Tom Lee"_s << u"tomlee"_s << u"tl"_s;
    QTest::newRow("empty") << QString() << QString() << QString();
}

void TstSearchRules::pinyinForms() {
    QFETCH(QString, name);
    QFETCH(QString, full);
    QFETCH(QString, initials);
    const PinyinForms forms = PinyinCache::compute(name);
    QCOMPARE(forms.full, full);
    QCOMPARE(forms.initials, initials);
    // The name is looked up twice in one cache, so a first and a repeated lookup must both agree
    // with the direct computation.
    PinyinCache cache;
    QCOMPARE(cache.forms(name).full, full);
    QCOMPARE(cache.forms(name).initials, initials);
}

void TstSearchRules::localMatching_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("chat");
    QTest::addColumn<bool>("contact");
    // The chat "张三" with username "ann_z"; the contact the same, with the bio "Loves Tea".
    QTest::newRow("name") << u"张"_s << true << true;
    QTest::newRow("full pinyin") << u"zhangsan"_s << true << true;
    QTest::newRow("pinyin in upper case") << u"ZHANG"_s << true << true;
    QTest::newRow("initials") << u"zs"_s << true << true;
    QTest::newRow("@ dropped for the username") << u"@ann"_s << true << true;
    // The underscore is an ordinary character here, and case is ignored: "ANN_" is found in
    // "ann_z".
    QTest::newRow("username") << u"ANN_"_s << true << true;
    // Only the username comparison drops the @. The name is searched for "@zh", which "zhangsan"
    // does not contain, and the username "ann_z" has no "zh".
    QTest::newRow("@ kept for the name") << u"@zh"_s << false << false;
    QTest::newRow("bio: contacts only") << u"tea"_s << false << true;
    // "bob" is the contact's remark and phone, so a false result shows that neither field is
    // searched.
    QTest::newRow("no match") << u"bob"_s << false << false;
}

void TstSearchRules::localMatching() {
    QFETCH(QString, query);
    QFETCH(bool, chat);
    QFETCH(bool, contact);
    ChatItem row;
    row.id = u"1"_s;
    row.name = u"张三"_s;
    row.username = u"ann_z"_s;
    ContactItem person;
    person.id = u"2"_s;
    person.name = u"张三"_s;
    person.username = u"ann_z"_s;
    person.bio = u"Loves Tea"_s;
    person.remark = u"bob"_s;  // the remark is not searched here
    person.phone = u"bob"_s;
    PinyinCache cache;
    // One matcher and one cache serve both rows. The cache is passed by pointer and declared
    // first, so it outlives the matcher.
    const SearchMatcher matcher(query, &cache);
    QCOMPARE(matcher.matches(row), chat);
    QCOMPARE(matcher.matches(person), contact);
}

void TstSearchRules::contentContainsTakesTheTextLiterally_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    // Stored: "50% off", "500 off", "a_b", "axb", "back\slash", "backslash", "ärger", "Ärger",
    // "周末 ÜBER alles", "GROẞE Pläne", "ΣΟΦΊΑ".
    QTest::newRow("percent") << u"50%"_s << QStringList{u"m1"_s};
    // As a LIKE wildcard the underscore would also find "axb", which is m4.
    QTest::newRow("underscore") << u"a_b"_s << QStringList{u"m3"_s};
    // The literal holds a single backslash. Taken as an escape sign it would vanish from the
    // pattern and find "backslash", m6, instead of m5.
    QTest::newRow("backslash") << u"back\\slash"_s << QStringList{u"m5"_s};
    // SQLite's built-in LIKE folds ASCII letters only, so on its own it would find just one of the
    // two.
    QTest::newRow("umlaut upper finds both") << u"ÄRGER"_s << QStringList{u"m7"_s, u"m8"_s};
    QTest::newRow("umlaut lower finds both") << u"ärger"_s << QStringList{u"m7"_s, u"m8"_s};
    QTest::newRow("ascii case") << u"OFF"_s << QStringList{u"m1"_s, u"m2"_s};
    QTest::newRow("quote is text") << u"' OR 1=1 --"_s << QStringList{};
    // Folding past letters that do not fold, and into a shorter UTF-8 form (ẞ to ß).
    QTest::newRow("umlaut after ideographs") << u"über"_s << QStringList{u"m9"_s};
    // ẞ takes three bytes in UTF-8 and ß two, so folded text can be shorter than its source, and
    // the match has to go on correctly into the second word.
    QTest::newRow("capital sharp s") << u"große pläne"_s << QStringList{u"m10"_s};
    QTest::newRow("greek capitals") << u"σοφία"_s << QStringList{u"m11"_s};
}

void TstSearchRules::contentContainsTakesTheTextLiterally() {
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    // Declared before the database, so it is destroyed after it: the file is closed before its
    // directory is removed.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    auto opened = storage::IsarDatabase::open(dir.filePath(u"default.isar"_s));
    QVERIFY2(opened, qPrintable(opened.error()));
    std::unique_ptr<storage::IsarDatabase> database = std::move(opened).value();
    const QStringList texts{u"50% off"_s,         u"500 off"_s,     u"a_b"_s,   u"axb"_s,
                            u"back\\slash"_s,     u"backslash"_s,   u"ärger"_s, u"Ärger"_s,
                            u"周末 ÜBER alles"_s, u"GROẞE Pläne"_s, u"ΣΟΦΊΑ"_s};
    QList<storage::MessageModel> records;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        storage::MessageModel record;
        record.accountId = u"me"_s;
        // The ids count from 1 in the order of the texts, and the expected lists rely on that.
        // Insert new texts at the end, or the rows above point at the wrong records.
        record.id = u"m"_s + QString::number(i + 1);
        record.chatId = u"c1"_s;
        record.content = texts.at(i);
        // The times lie one second apart, which gives the sort below a definite order.
        record.createdAt = Timestamp::fromMillisecondsSinceEpoch(1'700'000'000'000 + i * 1000);
        records.append(record);
    }
    QVERIFY(database->messageModels().putAll(records));
    auto found = database->messageModels()
                     .filter()
                     .accountIdEqualTo(u"me"_s)
                     .contentContains(query)
                     .sortByCreatedAtDesc()
                     .findAll();
    QVERIFY2(found, qPrintable(found.error()));
    QStringList ids;
    for (const storage::MessageModel& record : found.value()) {
        // For "OFF" the query yields m2, then m1; prepending turns that into m1, m2.
        ids.prepend(record.id);  // newest first: back to stored order
    }
    QCOMPARE(ids, expected);
}

void TstSearchRules::burnAfterReadingRecordsAreLeftOut() {
    QTemporaryDir dir;
    auto opened = storage::IsarDatabase::open(dir.filePath(u"default.isar"_s));
    QVERIFY(opened);
    std::unique_ptr<storage::IsarDatabase> database = std::move(opened).value();
    storage::MessageModel plain;
    plain.accountId = u"me"_s;
    plain.id = u"plain"_s;
    plain.chatId = u"c1"_s;
    plain.content = u"secret plan"_s;
    // A copy of the plain record, so both hold the same text and account and differ only in the id
    // and the burn fields. Whatever keeps it out of the result must therefore be the flag.
    storage::MessageModel burn = plain;
    burn.id = u"burn"_s;
    burn.burnAfterRead = true;
    burn.burnAfterSeconds = 10;
    QVERIFY(database->messageModels().putAll({plain, burn}));
    // The text condition, in the other case, fits both records; the condition on burnAfterRead is
    // what separates them. The query has to state it, as contentContains looks at the text alone.
    auto found = database->messageModels()
                     .filter()
                     .accountIdEqualTo(u"me"_s)
                     .burnAfterReadEqualTo(false)
                     .contentContains(u"SECRET"_s)
                     .findAll();
    QVERIFY(found);
    // The size is checked first because first() must not be called on an empty list.
    QCOMPARE(found.value().size(), 1);
    QCOMPARE(found.value().first().id, u"plain"_s);
}

// The class uses Q_OBJECT inside a .cpp file, so its moc output has to be included below, after
// the class definition.
ZUVARO_TEST_MAIN(TstSearchRules)
#include "tst_search_rules.moc"
