// The contact record read from raw JSON, its search rules and its copies; the screen's grouping,
// filter and relative-time rules.
#include "app/core/i18n/app_localizations.h"
#include "app/features/contacts/models/contact_item.h"
#include "app/features/contacts/models/search_result.h"
#include "app/features/contacts/providers/contact_list_provider.h"
#include "app/features/contacts/utils/contact_sections.h"
#include "tests/support/test_class_runner.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// Checks how contact and search-result records are read from JSON, searched, copied and compared,
// and how contacts are grouped, filtered and worded for display. The table-driven tests come in
// pairs: a _data slot fills rows, and the slot of the same name without the suffix fetches one row
// and compares. JSON rows pass through parse(), which gives an empty object for text that is not a
// JSON object, so a typo in a row reads as {}. Other tests build items with contact() and set only
// the fields under test. The class holds no data, so no test relies on another having run.
QJsonObject parse(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// The uuid is derived from the id, so "1" gives "u1"; the remaining fields keep their defaults,
// and a test sets those it needs.
ContactItem contact(const QString& id, const QString& name) {
    ContactItem item;
    item.id = id;
    item.uuid = u"u"_s + id;
    item.name = name;
    return item;
}

// Flattens the grouping into one string so that section order, letters and the order inside a
// section are compared at once: A with ids 1 and 3, then B with 0 and 2, reads "A:1,3 B:0,2". No
// sections give an empty string.
QString describe(const QList<ContactSection>& sections) {
    QStringList parts;
    for (const ContactSection& section : sections) {
        QStringList ids;
        for (const ContactItem& c : section.contacts) {
            ids.append(c.id);
        }
        parts.append(section.letter + u':' + ids.join(u','));
    }
    return parts.join(u' ');
}

}  // namespace

class TstContactModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fromJsonKinds_data();
    void fromJsonKinds();
    void fromJsonReadsEveryField();
    void searchResultKinds_data();
    void searchResultKinds();
    void searchResultList_data();
    void searchResultList();
    void distanceText_data();
    void distanceText();
    void searchMatching_data();
    void searchMatching();
    void searchFollowsChangedFields();
    void copyWithNeverClears();
    void listChanges_data();
    void listChanges();

    void sections_data();
    void sections();
    void screenFilter_data();
    void screenFilter();
    void lastSeen_data();
    void lastSeen();
    void statusLinePrecedence();
    void unreadPill();
};

void TstContactModel::fromJsonKinds_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");

    QTest::newRow("numeric id becomes text")
        << uR"({"id": 42, "name": "Ann"})"_s << true << u"42"_s << u"Ann"_s;
    QTest::newRow("nickname when no name")
        << uR"({"id": "1", "nickname": "Nick"})"_s << true << u"1"_s << u"Nick"_s;
    // Null counts as absent and lets the nickname in, while a name of the wrong kind, such as 5
    // below, rejects the whole record instead of falling back.
    QTest::newRow("null name falls to nickname")
        << uR"({"id": "1", "name": null, "nickname": "Nick"})"_s << true << u"1"_s << u"Nick"_s;
    // No key is required: an empty object still gives a contact, with empty id and name.
    QTest::newRow("nothing at all") << u"{}"_s << true << QString() << QString();
    QTest::newRow("name of another kind")
        << uR"({"id": "1", "name": 5})"_s << false << QString() << QString();
    QTest::newRow("is_online as text")
        << uR"({"id": "1", "is_online": "yes"})"_s << false << QString() << QString();
    QTest::newRow("bio as number") << uR"({"id": "1", "bio": 3})"_s << false << QString() << QString();
    QTest::newRow("unreadable last_seen")
        << uR"({"id": "1", "last_seen": "yesterday"})"_s << false << QString() << QString();
    // A number is refused even though it could be a time; last_seen has to be text in a readable
    // form.
    QTest::newRow("last_seen of another kind")
        << uR"({"id": "1", "last_seen": 1700000000})"_s << false << QString() << QString();
}

void TstContactModel::fromJsonKinds() {
    QFETCH(QString, json);
    QFETCH(bool, ok);
    QFETCH(QString, id);
    QFETCH(QString, name);
    QString error;
    const std::optional<ContactItem> item = ContactItem::fromJson(parse(json), &error);
    QCOMPARE(item.has_value(), ok);
    if (ok) {
        QCOMPARE(item->id, id);
        QCOMPARE(item->name, name);
        // None of the accepted rows has a vip key, so this pins the default that an absent one
        // leaves.
        QCOMPARE(item->vip, VipProfileSummary::freeSummary());
    } else {
        // A refusal must also say why; the wording is left free so that it can change without
        // breaking the test.
        QVERIFY(!error.isEmpty());
    }
}

void TstContactModel::searchResultKinds_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("describe");  // type, id, name, members, member, contact, distance, vip level

    // The empty id and name leave three bars in a row after "user". Absent counts and flags read
    // as 0 and false, but an absent distance stays "none", distinct from 0.
    QTest::newRow("defaults") << u"{}"_s << true << u"user|||0|false|false|none|0"_s;
    QTest::newRow("nickname when no name")
        << uR"({"id": "3", "nickname": "Nick"})"_s << true << u"user|3|Nick|0|false|false|none|0"_s;
    QTest::newRow("group with members")
        << uR"({"id": "g", "name": "G", "type": "group", "member_count": 12, "is_member": true})"_s << true
        << u"group|g|G|12|true|false|none|0"_s;
    QTest::newRow("integer distance")
        << uR"({"id": "1", "distance_km": 2})"_s << true << u"user|1||0|false|false|2|0"_s;
    QTest::newRow("real distance") << uR"({"id": "1", "distance_km": 0.25, "is_contact": true})"_s << true
                                   << u"user|1||0|false|true|0.25|0"_s;
    QTest::newRow("vip object") << uR"({"id": "1", "vip": {"level": 2, "is_active": true}})"_s << true
                                << u"user|1||0|false|false|none|2"_s;
    // The vip value is the lenient one here: text in its place is ignored and gives level 0, where
    // a wrong kind in the refused rows below fails the result.
    QTest::newRow("vip of another kind")
        << uR"({"id": "1", "vip": "gold"})"_s << true << u"user|1||0|false|false|none|0"_s;
    // Stricter than the contact record, which turns the number 42 into the text "42"; a search
    // result takes only text as its id.
    QTest::newRow("numeric id") << uR"({"id": 7})"_s << false << QString();
    QTest::newRow("textual member_count") << uR"({"id": "7", "member_count": "3"})"_s << false << QString();
    // A member count must be a whole number: 3.5 is refused, not cut to 3.
    QTest::newRow("real member_count") << uR"({"id": "7", "member_count": 3.5})"_s << false << QString();
    QTest::newRow("textual distance") << uR"({"id": "7", "distance_km": "1"})"_s << false << QString();
    QTest::newRow("is_contact as text") << uR"({"id": "7", "is_contact": "yes"})"_s << false << QString();
    QTest::newRow("username as number") << uR"({"id": "7", "username": 5})"_s << false << QString();
}

void TstContactModel::searchResultKinds() {
    QFETCH(QString, json);
    QFETCH(bool, ok);
    // This local hides the describe() helper above for the rest of the function; here it is the
    // expected text of the row.
    QFETCH(QString, describe);
    QString error;
    const std::optional<SearchResult> result = SearchResult::fromJson(parse(json), &error);
    QCOMPARE(result.has_value(), ok);
    // Leaves before the fields are read, since the optional is empty on a refused row.
    if (!ok) {
        QVERIFY(!error.isEmpty());
        return;
    }
    // QString::number writes a double in its shortest general form, so 2 prints as "2" and 0.25 as
    // "0.25", which is what the rows expect.
    const QString distance = result->distanceKm ? QString::number(*result->distanceKm) : u"none"_s;
    const QString described = QStringList{result->type,
                                          result->id,
                                          result->name,
                                          QString::number(result->memberCount),
                                          result->isMember ? u"true"_s : u"false"_s,
                                          result->isContact ? u"true"_s : u"false"_s,
                                          distance,
                                          QString::number(result->vip.level)}
                                  .join(u'|');
    QCOMPARE(described, describe);
}

void TstContactModel::searchResultList_data() {
    QTest::addColumn<QString>("data");
    QTest::addColumn<int>("count");  // -1: the answer fails
    QTest::newRow("two in order") << uR"({"list": [{"id": "b"}, {"id": "a"}]})"_s << 2;
    // An absent or null list is an empty answer, count 0, and not a failure; only a list of
    // another kind gives -1.
    QTest::newRow("no list") << u"{}"_s << 0;
    QTest::newRow("null list") << uR"({"list": null})"_s << 0;
    QTest::newRow("list of another kind") << uR"({"list": {}})"_s << -1;
    // One bad item fails the whole list: the result is -1, not 1 with the second item skipped. The
    // bad item is the numeric id that a search result refuses.
    QTest::newRow("one malformed item") << uR"({"list": [{"id": "a"}, {"id": 2}]})"_s << -1;
    QTest::newRow("an item that is no object") << uR"({"list": [{"id": "a"}, 3]})"_s << -1;
}

void TstContactModel::searchResultList() {
    QFETCH(QString, data);
    QFETCH(int, count);
    const std::optional<QList<SearchResult>> results = SearchResult::listFromData(QJsonValue(parse(data)));
    // Folds failure into the count, so that a failed answer (-1) and an empty one (0) stay apart
    // in a single comparison.
    QCOMPARE(results ? int(results->size()) : -1, count);
    // Only the two-item row can show order: "b" was sent first and must stay first, so sorting by
    // id would fail here.
    if (count == 2) {
        QCOMPARE(results->first().id, u"b"_s);
    }
    // The data itself must be an object; bare text fails. This does not depend on the row and
    // simply runs again with each.
    QVERIFY(!SearchResult::listFromData(QJsonValue(u"list"_s)));
}

void TstContactModel::distanceText_data() {
    QTest::addColumn<std::optional<double>>("distance");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << std::optional<double>() << QString();
    // 0.0004 km is 0.4 m, which would round to 0; the text has a floor of 1m.
    QTest::newRow("0.0004") << std::optional<double>(0.0004) << u"1m"_s;
    QTest::newRow("0.25") << std::optional<double>(0.25) << u"250m"_s;
    // 0.0125 km is 12.5 m and must give 13; rounding halves to the even number would give 12.
    QTest::newRow("half a metre rounds away from zero") << std::optional<double>(0.0125) << u"13m"_s;
    // 0.9996 km is 999.6 m and would round to 1000; below one kilometre the metres stop at 999, so
    // "1000m" does not appear just before "1.0km".
    QTest::newRow("0.9996") << std::optional<double>(0.9996) << u"999m"_s;
    QTest::newRow("1") << std::optional<double>(1.0) << u"1.0km"_s;
    QTest::newRow("12.34") << std::optional<double>(12.34) << u"12.3km"_s;
}

void TstContactModel::distanceText() {
    QFETCH(std::optional<double>, distance);
    QFETCH(QString, text);
    QCOMPARE(formatSearchDistance(distance), text);
}

void TstContactModel::fromJsonReadsEveryField() {
    const QJsonObject json = parse(
        uR"({"id": "7", "uuid": 99, "name": "Ann", "remark": "Boss",
        "username": "ann", "avatar": "https://cdn.example.com/a.png", "phone": "123", "bio": "Hi",
        "is_online": true, "last_seen": "2024-01-01T10:00:00Z", "emoji_avatar": "😀",
        "nickname_color": "bg:1,name:2", "vip": {"level": 2, "level_name": "SVIP", "is_active": true,
        "badge": "S"}})"_s);
    const std::optional<ContactItem> item = ContactItem::fromJson(json);
    QVERIFY(item);
    // The uuid was sent as the number 99 and is kept as text, like a numeric id.
    QCOMPARE(item->uuid, std::optional<QString>(u"99"_s));
    QCOMPARE(item->remark, std::optional<QString>(u"Boss"_s));
    QCOMPARE(item->username, std::optional<QString>(u"ann"_s));
    QCOMPARE(item->avatar, std::optional<QString>(u"https://cdn.example.com/a.png"_s));
    QCOMPARE(item->phone, std::optional<QString>(u"123"_s));
    QCOMPARE(item->bio, std::optional<QString>(u"Hi"_s));
    QVERIFY(item->isOnline);
    // Both sides use the same parser, so this checks that the field is filled, not how the time is
    // decoded. Two empty values cannot match by accident: an unreadable last_seen would have
    // failed the record above.
    QCOMPARE(item->lastSeen, Timestamp::parseIso8601(u"2024-01-01T10:00:00Z"));
    QCOMPARE(item->emojiAvatar, std::optional<QString>(u"😀"_s));
    QCOMPARE(item->nicknameColor, std::optional<QString>(u"bg:1,name:2"_s));
    QCOMPARE(item->vip.level, 2);
    QVERIFY(item->vip.is_active);

    // Absent and null keys read as none; an empty avatar stays empty.
    const std::optional<ContactItem> bare =
        ContactItem::fromJson(parse(uR"({"id": "8", "uuid": null, "avatar": "", "last_seen": null})"_s));
    QVERIFY(bare);
    QCOMPARE(bare->uuid, std::nullopt);
    // The value must be present though empty. QString equality treats null and empty text alike,
    // so only presence is told apart from none.
    QCOMPARE(bare->avatar, std::optional<QString>(QString()));
    QCOMPARE(bare->lastSeen, std::nullopt);
    QVERIFY(!bare->isOnline);
}

void TstContactModel::searchMatching_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("matches");

    // The query is trimmed before it is compared, so spaces alone become an empty query, which
    // matches.
    QTest::newRow("only spaces match all") << u"   "_s << true;
    QTest::newRow("name ignoring case") << u"ALICE"_s << true;
    QTest::newRow("remark") << u"boss"_s << true;
    QTest::newRow("user name") << u"wonder"_s << true;
    QTest::newRow("phone") << u"5550"_s << true;
    QTest::newRow("bio, trimmed query") << u"  Tea  "_s << true;
    // The parts are joined by single spaces into one text and searched as a whole, so a query may
    // run from the end of the name into the remark. It works here because the name's own outer
    // spaces are trimmed first.
    QTest::newRow("across the space between two parts") << u"liddell boss"_s << true;
    QTest::newRow("nothing") << u"zebra"_s << false;
}

void TstContactModel::searchMatching() {
    QFETCH(QString, query);
    QFETCH(bool, matches);
    ContactItem item = contact(u"1"_s, u" Alice Liddell "_s);
    item.remark = u"Boss"_s;
    item.username = u"wonderland"_s;
    item.phone = u"5550123"_s;
    item.bio = u"Likes tea"_s;
    // Set only to show that it stays out of the search text compared next.
    item.emojiAvatar = u"secret"_s;
    QCOMPARE(item.searchText(), u"alice liddell boss wonderland 5550123 likes tea"_s);
    QCOMPARE(item.matchesQuery(query), matches);
}

// The search text is kept between queries; a field changed after a query, on the item or on a
// copy of it, is what the next query sees, and the copy's change leaves the original alone.
void TstContactModel::searchFollowsChangedFields() {
    ContactItem item = contact(u"1"_s, u"Ann"_s);
    // This first query makes the item build its search text; without it the changes below would
    // not show that a kept text is renewed.
    QVERIFY(item.matchesQuery(u"ann"_s));
    QVERIFY(!item.matchesQuery(u"boss"_s));
    item.remark = u"Boss"_s;
    QVERIFY(item.matchesQuery(u"boss"_s));
    item.name = u"Zed"_s;
    QVERIFY(!item.matchesQuery(u"ann"_s));
    QVERIFY(item.matchesQuery(u"zed boss"_s));

    // Copied after the item has been queried, so a search text carried over unchanged would lack
    // "chess" and "zz" and fail the next checks.
    const ContactItem copy = item.copyWith(ContactChange{.username = u"zz"_s, .bio = u"Plays chess"_s});
    QVERIFY(copy.matchesQuery(u"chess"_s));
    QVERIFY(copy.matchesQuery(u"zz"_s));
    QVERIFY(!item.matchesQuery(u"chess"_s));
    item.phone = u"5550"_s;
    QVERIFY(item.matchesQuery(u"5550"_s));
    QVERIFY(!copy.matchesQuery(u"5550"_s));
    // Clearing a field must renew the text just as setting one does. The copy has its own remark
    // and still matches "boss".
    item.remark.reset();
    QVERIFY(!item.matchesQuery(u"boss"_s));
    QVERIFY(copy.matchesQuery(u"boss"_s));
}

void TstContactModel::copyWithNeverClears() {
    ContactItem item = contact(u"1"_s, u"Ann"_s);
    item.phone = u"123"_s;
    item.bio = u"old"_s;
    // Only the fields named in the change are replaced; those left out keep the item's value, as
    // name, phone and uuid show. An empty change therefore leaves the bio as it was and does not
    // clear it.
    const ContactItem copy = item.copyWith(ContactChange{.bio = u"new"_s, .isOnline = true});
    QCOMPARE(copy.bio, std::optional<QString>(u"new"_s));
    QVERIFY(copy.isOnline);
    QCOMPARE(copy.name, u"Ann"_s);
    QCOMPARE(copy.phone, std::optional<QString>(u"123"_s));
    QCOMPARE(copy.uuid, item.uuid);
    const ContactItem same = item.copyWith(ContactChange{});
    QCOMPARE(same.bio, item.bio);
}

void TstContactModel::listChanges_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("changed");

    // A change in bio, phone, uuid or last-seen time alone is not reported as a list change, so
    // code that relies on this check will not notice it.
    QTest::newRow("bio is not shown") << u"bio"_s << false;
    QTest::newRow("phone") << u"phone"_s << false;
    QTest::newRow("uuid") << u"uuid"_s << false;
    QTest::newRow("last seen") << u"lastSeen"_s << false;
    QTest::newRow("name") << u"name"_s << true;
    // No remark and an empty remark are different values to the comparison, even though both hold
    // no text.
    QTest::newRow("remark from none to empty") << u"remark"_s << true;
    QTest::newRow("online") << u"online"_s << true;
    QTest::newRow("vip badge") << u"vip"_s << true;
    QTest::newRow("order") << u"order"_s << true;
    QTest::newRow("length") << u"length"_s << true;
}

void TstContactModel::listChanges() {
    QFETCH(QString, field);
    QFETCH(bool, changed);
    const QList<ContactItem> current{contact(u"1"_s, u"Ann"_s), contact(u"2"_s, u"Bob"_s)};
    QList<ContactItem> next = current;
    // Non-const access detaches next from the data it shares with current, so edits through this
    // reference leave current as it was. A field name that matches no branch below leaves the
    // lists equal, and a row expecting false would then pass without testing anything.
    ContactItem& first = next[0];
    if (field == u"bio") {
        first.bio = u"x"_s;
    } else if (field == u"phone") {
        first.phone = u"1"_s;
    } else if (field == u"uuid") {
        first.uuid = u"other"_s;
    } else if (field == u"lastSeen") {
        first.lastSeen = Timestamp();
    } else if (field == u"name") {
        first.name = u"Anne"_s;
    } else if (field == u"remark") {
        first.remark = QString();
    } else if (field == u"online") {
        first.isOnline = true;
    } else if (field == u"vip") {
        first.vip.badge = u"B"_s;
    } else if (field == u"order") {
        next.swapItemsAt(0, 1);
    } else if (field == u"length") {
        next.removeLast();
    }
    QCOMPARE(ContactListNotifier::hasListChanges(current, next), changed);
}

void TstContactModel::sections_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("expected");

    // Ids are positions in the list. 张三 is filed under Z by its reading, while the digit (3) and
    // the empty name (4) share "#", which comes after the letters.
    QTest::newRow("latin, pinyin, digit and empty")
        << QStringList{u"alice"_s, u"Bob"_s, u"张三"_s, u"9x"_s, QString()} << u"A:0 B:1 Z:2 #:3,4"_s;
    // Only the sections are sorted, not their members: anna (1) stays before Al (3), and Bruno (0)
    // before Bea (2).
    QTest::newRow("list order kept inside a section")
        << QStringList{u"Bruno"_s, u"anna"_s, u"Bea"_s, u"Al"_s} << u"A:1,3 B:0,2"_s;
    // An accented capital is not reduced to its base letter: Émile goes to "#", not E, beside the
    // emoji and kana names.
    QTest::newRow("emoji, kana and accented letter")
        << QStringList{u"😀 Joy"_s, u"さくら"_s, u"Émile"_s, u"zed"_s} << u"Z:3 #:0,1,2"_s;
    QTest::newRow("vowel-initial reading") << QStringList{u"阿明"_s, u"李四"_s} << u"A:0 L:1"_s;
    QTest::newRow("ideograph outside the range") << QStringList{u"\u3400"_s, u"王"_s} << u"W:1 #:0"_s;
    QTest::newRow("remark ignored: only the name counts") << QStringList{u"Yan"_s} << u"Y:0"_s;
}

void TstContactModel::sections() {
    QFETCH(QStringList, names);
    QFETCH(QString, expected);
    QList<ContactItem> list;
    for (qsizetype i = 0; i < names.size(); ++i) {
        ContactItem item = contact(QString::number(i), names.at(i));
        // Each item gets this remark, so if the remark decided the section, every row would
        // collapse into Z; the row with Yan expects Y.
        item.remark = u"Zorro"_s;
        list.append(item);
    }
    QCOMPARE(describe(groupContactsByFirstLetter(list)), expected);
}

void TstContactModel::screenFilter_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("ids");

    QTest::newRow("empty keeps all") << QString() << QStringList{u"1"_s, u"2"_s};
    QTest::newRow("bio in other case") << u"GARDEN"_s << QStringList{u"1"_s};
    QTest::newRow("user name") << u"bobby"_s << QStringList{u"2"_s};
    // This filter is narrower than matchesQuery(): remark and phone, which that one searches, give
    // no hit here.
    QTest::newRow("remark is not searched") << u"chief"_s << QStringList{};
    QTest::newRow("phone is not searched") << u"777"_s << QStringList{};
    // The query is not trimmed, again unlike matchesQuery(): "ann " with its trailing space is not
    // found in "Ann".
    QTest::newRow("spaces count as typed") << u"ann "_s << QStringList{};
}

void TstContactModel::screenFilter() {
    QFETCH(QString, query);
    QFETCH(QStringList, ids);
    ContactItem ann = contact(u"1"_s, u"Ann"_s);
    ann.bio = u"Loves her garden"_s;
    ann.remark = u"Chief"_s;
    ann.phone = u"777"_s;
    ContactItem bob = contact(u"2"_s, u"Bob"_s);
    bob.username = u"Bobby"_s;
    QStringList shown;
    for (const ContactItem& c : filterContactsForScreen({ann, bob}, query)) {
        shown.append(c.id);
    }
    QCOMPARE(shown, ids);
}

void TstContactModel::lastSeen_data() {
    QTest::addColumn<qint64>("secondsAgo");
    QTest::addColumn<QString>("en");
    QTest::addColumn<QString>("zhCN");
    QTest::addColumn<QString>("zhTW");

    QTest::newRow("59 s") << qint64(59) << u"just now"_s << u"刚刚"_s << u"剛剛"_s;
    // A negative age puts the time one hour after now; it reads as "just now", not as a negative
    // count.
    QTest::newRow("future") << qint64(-3600) << u"just now"_s << u"刚刚"_s << u"剛剛"_s;
    // Units are cut, not rounded: 59 * 60 + 59 is 3599 seconds, one short of an hour, and still
    // gives 59 minutes. The rows for 23 hours and 6 days test the same edge of their units.
    QTest::newRow("59 min") << qint64(59 * 60 + 59) << u"59 min ago"_s << u"59分钟前"_s << u"59分鐘前"_s;
    QTest::newRow("23 h 59 min") << qint64(23 * 3600 + 59 * 60) << u"23 hr ago"_s << u"23小时前"_s
                                 << u"23小時前"_s;
    QTest::newRow("exactly 1 day") << qint64(86400) << u"1 day ago"_s << u"1天前"_s << u"1天前"_s;
    QTest::newRow("6 days 23 h") << qint64(6 * 86400 + 23 * 3600) << u"6 days ago"_s << u"6天前"_s
                                 << u"6天前"_s;
    // At 604800 seconds the count of days ends and a fixed phrase without a number takes over.
    QTest::newRow("exactly 7 days") << qint64(7 * 86400) << u"a long time ago"_s << u"很久以前"_s
                                    << u"很久以前"_s;
}

void TstContactModel::lastSeen() {
    QFETCH(qint64, secondsAgo);
    // A fixed now is passed in, so the results do not depend on the clock of the machine running
    // the test.
    const Timestamp now = Timestamp::fromMillisecondsSinceEpoch(1'704'067'200'000);
    const Timestamp seen = now - std::chrono::seconds(secondsAgo);
    // QTEST compares with the column of that name in the current row, so no QFETCH is needed for
    // the three languages.
    QTEST(formatLastSeen(seen, now, AppLanguage::en), "en");
    QTEST(formatLastSeen(seen, now, AppLanguage::zhCN), "zhCN");
    QTEST(formatLastSeen(seen, now, AppLanguage::zhTW), "zhTW");
}

// Walks one item up the order of precedence: the bio shows alone, a last-seen time replaces it,
// and being online replaces both. Each step keeps the earlier fields set, so it proves which one
// wins.
void TstContactModel::statusLinePrecedence() {
    const Timestamp now = Timestamp::fromMillisecondsSinceEpoch(1'704'067'200'000);
    ContactItem item = contact(u"1"_s, u"Ann"_s);
    item.bio = u"Hello"_s;
    QCOMPARE(contactStatusLine(item, now, AppLanguage::en).text, u"Hello"_s);
    item.lastSeen = now - 2h;
    QCOMPARE(contactStatusLine(item, now, AppLanguage::en).text, u"Last seen 2 hr ago"_s);
    QCOMPARE(contactStatusLine(item, now, AppLanguage::zhCN).text, u"最近在线 2小时前"_s);
    QCOMPARE(contactStatusLine(item, now, AppLanguage::zhTW).text, u"最近在線 2小時前"_s);
    item.isOnline = true;
    const ContactStatusLine online = contactStatusLine(item, now, AppLanguage::zhTW);
    QCOMPARE(online.text, u"在線"_s);
    QVERIFY(online.online);
    // With all three sources gone the line is empty text, with no placeholder.
    item.isOnline = false;
    item.lastSeen.reset();
    item.bio.reset();
    QCOMPARE(contactStatusLine(item, now, AppLanguage::en).text, QString());
}

// Covers both sides of the cap: 99 is still written out, and 100 is the first count to become
// "99+".
void TstContactModel::unreadPill() {
    QCOMPARE(unreadBadgeText(1), u"1"_s);
    QCOMPARE(unreadBadgeText(99), u"99"_s);
    QCOMPARE(unreadBadgeText(100), u"99+"_s);
}

ZUVARO_TEST_MAIN(TstContactModel)
#include "tst_contact_model.moc"
