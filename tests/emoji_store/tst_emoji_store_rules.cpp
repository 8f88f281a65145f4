// The emoji store's pure rules, driven with tables: clamps counted in code points, the list
// sanitisers and merges, the stamp form, the cloud document body and the sticker send text.

#include "app/shared/views/emoji_store_rules.h"
#include "app/shared/views/emoji_store_service.h"
#include "framework/json.h"
#include "tests/support/test_class_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;
namespace rules = zuvaro::app::emoji_store_rules;

namespace {

// U+1F600, two UTF-16 units and one code point.
const QString kGrin = QString::fromUcs4(U"\U0001F600");
// Kept out of raw strings, whose "//" the meta-object compiler would take for a comment.
const QString kCdn = QStringLiteral("https://cdn.test");

// Repeats a whole string, because the fill constructor of QString takes a single QChar, which
// cannot hold a character made of two UTF-16 units.
QString repeated(const QString& unit, int times) {
    QString text;
    for (int i = 0; i < times; ++i) {
        text += unit;
    }
    return text;
}

// Marks the time as one that came with a zone, so toJson() writes it with a "Z". The test of local
// times switches that off.
CustomEmojiItem item(const QString& id, const QString& path, std::optional<QString> url, qint64 createdMs) {
    CustomEmojiItem result;
    result.id = id;
    result.path = path;
    result.remoteUrl = std::move(url);
    result.createdAt = Timestamp::fromMillisecondsSinceEpoch(createdMs);
    result.createdAtUtc = true;
    return result;
}

}  // namespace

// These calls work on their arguments alone and need no world, account or double, so there is no
// init() here. A slot whose name ends in "_data" fills the table for the slot of the same name,
// which then runs once for each row.
class EmojiStoreRulesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void clampsCountCodePoints_data();
    void clampsCountCodePoints();
    void favoriteCodes();
    void installedPackIds();
    void customEmojiSanitiser();
    void customEmojiMerge();
    void stringListMerge();
    void updatedAtForm_data();
    void updatedAtForm();
    void cloudDocumentBody();
    void customEmojiJson();
    void remoteStickerRoundTrip();
    void malformedRemoteStickerTexts_data();
    void malformedRemoteStickerTexts();
    void stickerIdFromFile_data();
    void stickerIdFromFile();
    void remoteStickerFiles();
};

void EmojiStoreRulesTest::clampsCountCodePoints_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("expected");

    // Seven characters come in, but trimming leaves three, so a limit of 3 cuts nothing. Clamping
    // first would have left two blanks and an "a".
    QTest::newRow("blanks trimmed first") << u"  abc  "_s << 3 << u"abc"_s;
    // Blank text gives an empty string, which the list sanitisers then drop.
    QTest::newRow("nothing left") << u"   "_s << 10 << QString();
    QTest::newRow("cut to the limit") << u"abcdef"_s << 4 << u"abcd"_s;
    // Counting UTF-16 units would cut a pair in half or keep only half as many emoji.
    QTest::newRow("pairs count as one") << repeated(kGrin, 5) << 3 << repeated(kGrin, 3);
    QTest::newRow("pairs at the limit stay whole") << repeated(kGrin, 4) << 4 << repeated(kGrin, 4);
    // Three code points are four UTF-16 units here, so the cut falls between "b" and the second
    // emoji.
    QTest::newRow("mixed") << (u"a"_s + kGrin + u"b"_s + kGrin) << 3 << (u"a"_s + kGrin + u"b"_s);
}

void EmojiStoreRulesTest::clampsCountCodePoints() {
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(QString, expected);
    QCOMPARE(rules::trimAndClampRunes(text, limit), expected);
}

void EmojiStoreRulesTest::favoriteCodes() {
    // A code of 130 code points, most of them emoji of two units: cut to its first 128.
    const QString longCode = u"emoji:"_s + repeated(kGrin, 124);
    // The prefix counts too: 6 characters of "emoji:" and 124 emoji make 130.
    QCOMPARE(rules::codePointCount(longCode), 130);
    // Three of these six survive: the long code after its cut, "emoji:a" and "custom:c1". "plain"
    // has no prefix, "  emoji:a " repeats "emoji:a" once trimmed, and the last one is empty.
    QStringList codes{longCode, u"plain"_s, u"emoji:a"_s, u"  emoji:a "_s, u"custom:c1"_s, QString()};
    for (int i = 0; i < 600; ++i) {
        codes.append(u"emoji:%1"_s.arg(i));
    }
    const QStringList clean = rules::sanitizeFavoriteCodes(codes);
    QCOMPARE(clean.size(), 500);
    // An overlong code is cut, not dropped: 128 less the 6 of the prefix leaves 122 emoji.
    QCOMPARE(clean.at(0), u"emoji:"_s + repeated(kGrin, 122));
    QCOMPARE(rules::codePointCount(clean.at(0)), 128);
    // The first appearance of each code sets its place, and the numbered codes follow: 3 survivors
    // and "emoji:0" to "emoji:496" make 500.
    QCOMPARE(clean.mid(1, 3), (QStringList{u"emoji:a"_s, u"custom:c1"_s, u"emoji:0"_s}));
    // The 501st distinct code is dropped.
    QCOMPARE(clean.last(), u"emoji:496"_s);
}

void EmojiStoreRulesTest::installedPackIds() {
    // Cleaning comes before the defaults are filled in, so "duck" counts as present and is not
    // appended again.
    QCOMPARE(rules::withDefaultInstalledPackIds({u"duck"_s, u" duck "_s, QString(), u"x"_s}),
             (QStringList{u"duck"_s, u"x"_s, u"cubigator"_s, u"premium_gifts"_s}));
    QStringList many;
    for (int i = 0; i < 250; ++i) {
        many.append(u"pack%1"_s.arg(i));
    }
    const QStringList clean = rules::sanitizeInstalledPackIds(many);
    // The limit keeps the first 200, "pack0" to "pack199". This function adds no defaults;
    // withDefaultInstalledPackIds() does that.
    QCOMPARE(clean.size(), 200);
    QCOMPARE(clean.last(), u"pack199"_s);
    // An id longer than 64 code points is shortened rather than rejected.
    QCOMPARE(rules::sanitizeInstalledPackIds({repeated(u"p"_s, 70)}), QStringList{repeated(u"p"_s, 64)});
}

void EmojiStoreRulesTest::customEmojiSanitiser() {
    // An item stays if it has an id and something to show. An address that is not a full one is
    // discarded first, and then an empty path is filled from the address that is left, which is
    // why "b" falls out and "c" stays.
    const QList<CustomEmojiItem> clean = rules::sanitizeCustomEmojis({
        item(u"a"_s, u"/data/a.png"_s, u"/uploads/image/a.png"_s, 1),  // upload path: not an address
        item(u"b"_s, QString(), u"uploads/image/b.png"_s, 2),          // nothing left: dropped
        item(u"c"_s, QString(), u"https://cdn.test/c.png"_s, 3),       // shows through its address
        item(u"a"_s, u"/data/other.png"_s, std::nullopt, 4),           // repeated id: the first wins
        item(u"  "_s, u"/data/blank.png"_s, std::nullopt, 5),
    });
    // Of the five items, "b" has neither path nor address, the second "a" repeats an id, and the
    // last has a blank id.
    QCOMPARE(clean.size(), 2);
    QCOMPARE(clean.at(0), item(u"a"_s, u"/data/a.png"_s, std::nullopt, 1));
    QCOMPARE(clean.at(1), item(u"c"_s, u"https://cdn.test/c.png"_s, u"https://cdn.test/c.png"_s, 3));

    QList<CustomEmojiItem> many;
    for (int i = 0; i < 320; ++i) {
        many.append(item(u"id%1"_s.arg(i), u"/p/%1.png"_s.arg(i), std::nullopt, i));
    }
    // The 320 items are distinct and valid, so it is the limit of 300 alone that cuts the list.
    QCOMPARE(rules::sanitizeCustomEmojis(many).size(), 300);
}

// The two orders serve two callers: a load follows the cloud's list, a conflict follows the list
// being pushed. In both, an item known to the two sides is joined in the same way: "both" gets the
// local path, and the server's address and time 3000 instead of the local 500.
void EmojiStoreRulesTest::customEmojiMerge() {
    // A repeated id in the server's list takes the data of its last entry but the place of its
    // first, so "s1" stays in front of "both" with time 2000.
    const QList<CustomEmojiItem> server{
        item(u"s1"_s, u"/other-device/s1.png"_s, u"https://cdn.test/s1.png"_s, 1000),
        item(u"both"_s, u"/other-device/both.png"_s, u"https://cdn.test/both.png"_s, 3000),
        item(u"s1"_s, u"/other-device/s1b.png"_s, u"https://cdn.test/s1b.png"_s,
             2000),  // replaces s1 in place
    };
    const QList<CustomEmojiItem> local{
        item(u"both"_s, u"/mine/both.png"_s, std::nullopt, 500),
        item(u"mine"_s, u"/mine/mine.png"_s, std::nullopt, 4000),
    };
    // A load keeps the cloud document's order (a dragged order lives there) and puts what only
    // this device has before it; the local path wins, the server's address fills the unset one
    // and its time stays.
    QCOMPARE(rules::mergeCustomEmojis(local, server),
             (QList<CustomEmojiItem>{
                 item(u"mine"_s, u"/mine/mine.png"_s, std::nullopt, 4000),
                 item(u"s1"_s, u"/other-device/s1b.png"_s, u"https://cdn.test/s1b.png"_s, 2000),
                 item(u"both"_s, u"/mine/both.png"_s, u"https://cdn.test/both.png"_s, 3000),
             }));
    // A conflict keeps the pushed list's order and puts what only the server has before it.
    QCOMPARE(rules::mergeCustomEmojis(local, server, rules::CustomEmojiOrder::ofLocal),
             (QList<CustomEmojiItem>{
                 item(u"s1"_s, u"/other-device/s1b.png"_s, u"https://cdn.test/s1b.png"_s, 2000),
                 item(u"both"_s, u"/mine/both.png"_s, u"https://cdn.test/both.png"_s, 3000),
                 item(u"mine"_s, u"/mine/mine.png"_s, std::nullopt, 4000),
             }));
    // Several newcomers come newest first.
    const QList<CustomEmojiItem> newcomers{item(u"n1"_s, u"/mine/n1.png"_s, std::nullopt, 100),
                                           item(u"n2"_s, u"/mine/n2.png"_s, std::nullopt, 900)};
    // 900 comes before 100 among the newcomers, yet "old" stays behind them with its time of 5000:
    // the newcomers are sorted among themselves and never against the existing list.
    QCOMPARE(rules::mergeCustomEmojis(newcomers,
                                      {item(u"old"_s, u"/x/old.png"_s, u"https://cdn.test/o.png"_s, 5000)}),
             (QList<CustomEmojiItem>{item(u"n2"_s, u"/mine/n2.png"_s, std::nullopt, 900),
                                     item(u"n1"_s, u"/mine/n1.png"_s, std::nullopt, 100),
                                     item(u"old"_s, u"/x/old.png"_s, u"https://cdn.test/o.png"_s, 5000)}));
}

void EmojiStoreRulesTest::stringListMerge() {
    // The first list gives "emoji:a" and "custom:x", as the filter rejects "bad". From the second,
    // "emoji:a" is a repeat and " emoji:b " fills the third and last place after trimming, so
    // "custom:y" is cut off by the limit of 3.
    const QStringList merged = rules::mergeAndSanitizeStringList(
        {u"emoji:a"_s, u"bad"_s, u"custom:x"_s}, {u"emoji:a"_s, u" emoji:b "_s, u"custom:y"_s}, 3, 128,
        rules::isFavoriteCode);
    QCOMPARE(merged, (QStringList{u"emoji:a"_s, u"custom:x"_s, u"emoji:b"_s}));
}

void EmojiStoreRulesTest::updatedAtForm_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");  // "" for none

    // Seconds may be missing in the input; the result has them, with milliseconds, in any case.
    QTest::newRow("offset to UTC") << u"2026-05-01T10:00+08:00"_s << u"2026-05-01T02:00:00.000Z"_s;
    QTest::newRow("milliseconds kept") << u"2026-05-01T02:00:00.120Z"_s << u"2026-05-01T02:00:00.120Z"_s;
    // Six digits stay six. Cutting them to milliseconds would give a stamp that no longer matches
    // the server's.
    QTest::newRow("microseconds add three digits")
        << u"2026-05-01T02:00:00.123456Z"_s << u"2026-05-01T02:00:00.123456Z"_s;
    // Holds with the time zone of the test run set to UTC; in another zone the result would be
    // shifted by its offset.
    QTest::newRow("no zone is local time (TZ=UTC)")
        << u" 2026-05-01T10:00:00 "_s << u"2026-05-01T10:00:00.000Z"_s;
    // 03:30 less five hours is 22:30 of the day before, so the date changes as well as the time,
    // here across the end of a month.
    QTest::newRow("day before in UTC") << u"2026-05-01T03:30:00+05:00"_s << u"2026-04-30T22:30:00.000Z"_s;
    QTest::newRow("not a date-time") << u"yesterday"_s << QString();
    QTest::newRow("blank") << u"   "_s << QString();
}

void EmojiStoreRulesTest::updatedAtForm() {
    QFETCH(QString, value);
    QFETCH(QString, expected);
    // The result is optional; value_or() turns "none" into the empty string that the table uses
    // for it.
    QCOMPARE(rules::normalizeUpdatedAtString(value).value_or(QString()), expected);
}

void EmojiStoreRulesTest::cloudDocumentBody() {
    const QList<CustomEmojiItem> emojis{item(u"e1"_s, u"/mine/e1.png"_s, u"https://cdn.test/e1.png"_s, 0)};
    // Compares the written text, so the order of the keys is part of the check, with
    // "base_updated_at" at the end. The creation time of 0 milliseconds becomes the start of 1970.
    QCOMPARE(json::writeJson(rules::cloudDocumentBody({u"duck"_s}, {u"emoji:a"_s}, emojis, u"stamp"_s)),
             uR"({"installed_pack_ids":["duck"],"favorite_codes":["emoji:a"],)"
             uR"("custom_emojis":[{"id":"e1","path":"/mine/e1.png","remote_url":"%1/e1.png",)"
             uR"("created_at":"1970-01-01T00:00:00.000Z"}],"base_updated_at":"stamp"})"_s.arg(kCdn));
    // An empty stamp is treated like none: the key is left out in both cases instead of being sent
    // empty.
    for (const std::optional<QString>& none : {std::optional<QString>(), std::optional<QString>(QString())}) {
        QCOMPARE(json::writeJson(rules::cloudDocumentBody({}, {}, {}, none)),
                 uR"({"installed_pack_ids":[],"favorite_codes":[],"custom_emojis":[]})"_s);
    }
}

void EmojiStoreRulesTest::customEmojiJson() {
    // A time made here is local and carries no zone; one that came with a zone keeps it.
    CustomEmojiItem local = item(u"e"_s, u"/p.png"_s, QString(), 1'700'000'000'123);
    local.createdAtUtc = false;
    // The empty address is left out of the JSON as if it were unset. The time is written as local
    // time without a "Z", and the expected text holds with the test's time zone set to UTC.
    QCOMPARE(json::writeJson(local.toJson()),
             uR"({"id":"e","path":"/p.png","created_at":"2023-11-14T22:13:20.123"})"_s);

    const auto read = [](const QString& text) {
        return CustomEmojiItem::fromJson(QJsonDocument::fromJson(text.toUtf8()).object());
    };
    // Three things are put right on reading: the number 7 becomes the id "7", the missing path is
    // filled from the address, and 03:04:05.5 at +01:00 becomes 02:04:05.5 in UTC.
    const CustomEmojiItem remoteOnly =
        read(uR"({"id":7,"remote_url":"%1/7.png","created_at":"2026-01-02T03:04:05.5+01:00"})"_s.arg(kCdn));
    QCOMPARE(remoteOnly.id, u"7"_s);
    QCOMPARE(remoteOnly.path, u"https://cdn.test/7.png"_s);
    QCOMPARE(remoteOnly.createdAt, *Timestamp::parseIso8601(u"2026-01-02T02:04:05.5Z"));
    // Writing does not give back the original text: the id is now a string, the path is present,
    // and the time is in UTC with three digits.
    QCOMPARE(json::writeJson(remoteOnly.toJson()),
             uR"({"id":"7","path":"%1/7.png","remote_url":"%1/7.png",)"
             uR"("created_at":"2026-01-02T02:04:05.500Z"})"_s.arg(kCdn));
    // fromJson() still returns an item when there is nothing to show, so the caller has to ask
    // isDisplayable().
    QVERIFY(!read(uR"({"id":"x","path":""})"_s).isDisplayable());
}

void EmojiStoreRulesTest::remoteStickerRoundTrip() {
    // The address is brought into its canonical form on encoding: blanks trimmed, the backslash
    // turned round and a leading slash added. With no emoji given, "gif" is sent.
    const QString text =
        EmojiStoreService::encodeRemoteStickerSend(u"p1"_s, u"s1"_s, u"  uploads\\x.webp "_s);
    QCOMPARE(
        text,
        uR"(__remote_sticker__:{"pack_id":"p1","sticker_id":"s1","url":"/uploads/x.webp","emoji":"gif"})"_s);
    // Decoding gives the canonical address and the "gif" filled in by the encoder, not the text
    // first passed in.
    QCOMPARE(EmojiStoreService::decodeRemoteStickerSend(text),
             (RemoteStickerPayload{u"p1"_s, u"s1"_s, u"/uploads/x.webp"_s, u"gif"_s}));
    // No "emoji": none; the ids are taken as they stand.
    QCOMPARE(EmojiStoreService::decodeRemoteStickerSend(
                 uR"(__remote_sticker__:{"pack_id":" p ","sticker_id":5,"url":"%1/a.webp"})"_s.arg(kCdn)),
             (RemoteStickerPayload{u" p "_s, u"5"_s, u"https://cdn.test/a.webp"_s, std::nullopt}));
}

// Each row breaks one thing, and each must give no payload instead of a partly filled one, so that
// the text can be treated as an ordinary message.
void EmojiStoreRulesTest::malformedRemoteStickerTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("no sticker id") << uR"(__remote_sticker__:{"pack_id":"p","url":"/uploads/a.webp"})"_s;
    // An address made of blanks counts as empty once it is trimmed.
    QTest::newRow("empty url") << uR"(__remote_sticker__:{"pack_id":"p","sticker_id":"s","url":"  "})"_s;
    // This is valid JSON with the right values in order, but it is not an object, so there are no
    // names to read them by.
    QTest::newRow("array") << uR"(__remote_sticker__:["p","s","/uploads/a.webp"])"_s;
    QTest::newRow("no JSON") << u"__remote_sticker__:{pack"_s;
    QTest::newRow("nothing after the prefix") << u"__remote_sticker__:"_s;
    // The JSON behind it has the three fields, so the prefix alone decides.
    QTest::newRow("other prefix") << uR"(__custom_emoji_url__:{"pack_id":"p","sticker_id":"s","url":"u"})"_s;
    QTest::newRow("plain text") << u"hello"_s;
}

void EmojiStoreRulesTest::malformedRemoteStickerTexts() {
    QFETCH(QString, text);
    QCOMPARE(EmojiStoreService::decodeRemoteStickerSend(text), std::nullopt);
}

void EmojiStoreRulesTest::stickerIdFromFile_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("expected");

    // The cut is made at the last dot, so a dot earlier in the name stays part of the id.
    QTest::newRow("last extension only") << u"/uploads/stickers/p/cat.big.json"_s << 0 << u"cat.big"_s;
    // Without a name the id comes from the zero-based position, counted from one and padded to
    // three digits: 4 gives "005".
    QTest::newRow("empty text by position") << QString() << 4 << u"005"_s;
    // Text without a file name after the slash counts as empty too, and position 0 gives "001".
    QTest::newRow("first position") << u" / "_s << 0 << u"001"_s;
    // A dot at the very start opens a name and not an extension; cutting there would leave an
    // empty id.
    QTest::newRow("only dot first") << u"stickers/.hidden"_s << 0 << u".hidden"_s;
    QTest::newRow("no dot") << u"stickers/plain"_s << 0 << u"plain"_s;
    // Backslashes separate folders as slashes do, so the drive and the folder do not end up in the
    // id.
    QTest::newRow("backslashes") << u"C:\\packs\\dog.webp"_s << 2 << u"dog"_s;
    QTest::newRow("address with query") << u"https://cdn.test/p/owl.webp?v=2"_s << 0 << u"owl"_s;
}

void EmojiStoreRulesTest::stickerIdFromFile() {
    QFETCH(QString, file);
    QFETCH(int, position);
    QFETCH(QString, expected);
    QCOMPARE(EmojiStoreService::stickerIdFromFile(file, position), expected);
}

void EmojiStoreRulesTest::remoteStickerFiles() {
    // A relative upload path gets one form, so the same file written with other slashes or blanks
    // has the same address.
    QCOMPARE(EmojiStoreService::canonicalRemoteStickerUrl(u" uploads\\a\\b.webp "_s), u"/uploads/a/b.webp"_s);
    // A full address is passed through without a leading slash, which would break it.
    QCOMPARE(EmojiStoreService::canonicalRemoteStickerUrl(u"https://x.test/a.webp"_s),
             u"https://x.test/a.webp"_s);
    QVERIFY(EmojiStoreService::isRemoteStickerFile(u" https://x.test/a.webp"_s));
    // Upload paths count as remote although they have no scheme, since the service delivers them;
    // the backslashes are allowed for here as well.
    QVERIFY(EmojiStoreService::isRemoteStickerFile(u"uploads\\stickers\\a.webp"_s));
    // Files below "assets/" are not remote, even though this path also contains "stickers/".
    QVERIFY(!EmojiStoreService::isRemoteStickerFile(u"assets/stickers/duck/duck_01.json"_s));
    // Having a scheme is not enough: "ftp" is not accepted as remote.
    QVERIFY(!EmojiStoreService::isRemoteStickerFile(u"ftp://x.test/a.webp"_s));
}

ZUVARO_TEST_MAIN(EmojiStoreRulesTest)
#include "tst_emoji_store_rules.moc"
