// The settings record: kinds and defaults of the 40 keys, number semantics, whole-document
// rejection, the crypto mode and the getters screens show.
#include "app/core/i18n/app_language.h"
#include "app/core/i18n/app_localizations.h"
#include "app/core/services/settings/system_settings.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/test_class_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;
using zuvaro::app::AppLanguage;
using zuvaro::app::AppLocalizations;
using zuvaro::app::MessageCryptoMode;
using zuvaro::app::SystemSettings;

// Lets the enum be a column type in the data tables. The declaration has to stand outside any
// namespace and ahead of the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(MessageCryptoMode)

namespace {

// How a member is read, which decides what a wrong value does. Flags, the splash time and the mode
// fall back to a value, Integer and List reject the document, and Text turns numbers and booleans
// into text. FlagOff and FlagOn differ in their default, false or true.
enum class Kind { Text, FlagOff, FlagOn, Splash, Integer, List, Mode };

// One row of the key table. The default is in stored form, so it can be compared directly with a
// member of toJson().
struct KeyInfo {
    QString key;
    Kind kind;
    QJsonValue defaultValue;
};

// The document's keys in their stored order, with kind and default.
const QList<KeyInfo>& keyTable() {
    // The order of the rows is itself tested: storedFormKeepsDocumentOrder() compares it with the
    // order of the keys in the written text. A new setting therefore belongs at its place in the
    // stored order, and the expected count of 40 in that test has to follow. The table is built
    // once, on first use, and callers share it by reference.
    static const QList<KeyInfo> table = {
        {u"app_version_ios"_s, Kind::Text, u""_s},
        {u"app_version_android"_s, Kind::Text, u""_s},
        {u"system_name"_s, Kind::Text, u""_s},
        {u"system_version"_s, Kind::Text, u""_s},
        {u"register_base_url"_s, Kind::Text, u""_s},
        {u"support_online_url"_s, Kind::Text, u""_s},
        {u"support_qq"_s, Kind::Text, u""_s},
        {u"app_force_update"_s, Kind::FlagOff, false},
        {u"force_keep_alive_enabled"_s, Kind::FlagOff, false},
        {u"app_update_url"_s, Kind::Text, u""_s},
        {u"app_update_message"_s, Kind::Text, u""_s},
        {u"splash_enabled"_s, Kind::FlagOff, false},
        {u"splash_image_url"_s, Kind::Text, u""_s},
        {u"splash_duration_ms"_s, Kind::Splash, 3000},
        {u"allow_register"_s, Kind::FlagOn, true},
        {u"require_invite_code"_s, Kind::FlagOff, false},
        {u"require_phone_bind"_s, Kind::FlagOff, false},
        {u"sms_bind_ready"_s, Kind::FlagOff, false},
        {u"enable_moment_post"_s, Kind::FlagOn, true},
        {u"moment_post_review_enabled"_s, Kind::FlagOff, false},
        {u"new_user_follow_official"_s, Kind::FlagOff, false},
        {u"new_user_join_group"_s, Kind::FlagOff, false},
        {u"new_user_join_channel"_s, Kind::FlagOff, false},
        {u"group_invite_require_friend"_s, Kind::FlagOff, false},
        {u"custom_portal_enabled"_s, Kind::FlagOff, false},
        {u"custom_portal_title"_s, Kind::Text, u""_s},
        {u"custom_portal_url"_s, Kind::Text, u""_s},
        {u"custom_portal_icon_url"_s, Kind::Text, u""_s},
        {u"burn_after_read_enabled"_s, Kind::FlagOn, true},
        {u"message_crypto_mode"_s, Kind::Mode, u"plain"_s},
        {u"official_users"_s, Kind::List, QJsonArray{}},
        {u"official_groups"_s, Kind::List, QJsonArray{}},
        {u"official_channels"_s, Kind::List, QJsonArray{}},
        {u"group_max_members"_s, Kind::Integer, 200000},
        {u"channel_max_members"_s, Kind::Integer, 0},
        {u"max_image_size"_s, Kind::Integer, 10},
        {u"max_video_size"_s, Kind::Integer, 100},
        {u"max_file_size"_s, Kind::Integer, 100},
        {u"max_voice_size"_s, Kind::Integer, 20},
        {u"revoke_message_minutes"_s, Kind::Integer, 2},
    };
    return table;
}

// What the record holds for `key`, in its stored form.
QJsonValue stored(const SystemSettings& settings, const QString& key) {
    // A key that the stored form lacks gives Undefined, which equals none of the defaults in the
    // table, so a forgotten member fails the comparison instead of passing unnoticed.
    return settings.toJson().value(key);
}

// A document of one member, written as JSON text so that "3.0" stays a real.
std::optional<SystemSettings> readMember(const QString& key, const QByteArray& valueText,
                                         QString* error = nullptr) {
    // The value goes in exactly as given, so a text value has to bring its own quotes: `5` makes
    // {"system_name":5}, while `"5"` in quotes makes {"system_name":"5"}. The key isn't escaped,
    // which is enough for the plain names of the table.
    return SystemSettings::fromJsonText("{\"" + key.toUtf8() + "\":" + valueText + "}", error);
}

// For documents that have to be accepted. A rejected one is a mistake in the test's own setup, so
// qFatal() ends the whole run there and the optional is not dereferenced while empty. Tests that
// expect a rejection call the readers directly.
SystemSettings settingsWith(const QJsonObject& document) {
    const std::optional<SystemSettings> settings = SystemSettings::fromJson(document);
    if (!settings) {
        qFatal("test document rejected");
    }
    return *settings;
}

}  // namespace

// A slot ending in _data fills the rows for the slot of the same name, which then runs once for
// each row. Since the class has Q_OBJECT and lives in a .cpp file, the .moc include at the end of
// the file is needed for it to link.
class TestSystemSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs after each row as well as after each plain test. The current language is shared by the
    // whole process, so without this the language set by one row of displayName() or portal()
    // would carry over into the next test.
    void cleanup() { AppLocalizations::setCurrentLanguage(AppLanguage::zhCN); }

    void defaults_data();
    void defaults();
    void storedFormKeepsDocumentOrder();
    void typedGettersMatchDocument();
    void memberKinds_data();
    void memberKinds();
    void numberSemantics_data();
    void numberSemantics();
    void wholeDocumentRejected_data();
    void wholeDocumentRejected();
    void roundTrip();
    void cryptoMode_data();
    void cryptoMode();
    void displayName_data();
    void displayName();
    void portal_data();
    void portal();
    void inviteLink_data();
    void inviteLink();
    void supportContacts();
};

void TestSystemSettings::defaults_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("expected");
    for (const KeyInfo& info : keyTable()) {
        // The key doubles as the row name, so a failure says at once which setting is off.
        QTest::newRow(qPrintable(info.key)) << info.key << info.defaultValue;
    }
}

// The built-in record, a record made with no arguments and an empty document agree, key by key.
void TestSystemSettings::defaults() {
    QFETCH(QString, key);
    QFETCH(QJsonValue, expected);
    QCOMPARE(stored(SystemSettings(), key), expected);
    QCOMPARE(stored(zuvaro::app::builtInSystemSettings(), key), expected);
    const std::optional<SystemSettings> empty = SystemSettings::fromJson(QJsonObject{});
    QVERIFY(empty);
    QCOMPARE(stored(*empty, key), expected);
    // Compares the records as a whole too, in case equality covers something that the stored form
    // of a single key doesn't show.
    QCOMPARE(*empty, SystemSettings());
}

void TestSystemSettings::storedFormKeepsDocumentOrder() {
    QStringList expected;
    for (const KeyInfo& info : keyTable()) {
        expected.append(info.key);
    }
    // The loop over the table can't notice a member that the record writes but the table lacks.
    // The fixed count does.
    QCOMPARE(SystemSettings().toJson().size(), 40);

    // A QJsonObject keeps its keys sorted, so the stored order can't be seen in toJson(). It has
    // to be read from the text that toJsonText() writes.
    QJsonObject document = SystemSettings().toJson();
    // This value and the list below put quotes, commas and braces inside values, where a writer
    // that doesn't escape would break the text and a careless key search would find false keys.
    document.insert(u"system_name"_s, u"quote \" and, comma: {x}"_s);
    document.insert(u"official_users"_s, QJsonArray{u"a"_s, u"b"_s});
    const QByteArray text = settingsWith(document).toJsonText();

    // Keys as they appear in the text: only top-level members, whose keys are plain names.
    QStringList keys;
    // A key is a quoted name right after `{` or `,` and right before `:`, with no blanks between,
    // so this relies on compact output. In ["a","b"] the part `,"b"` is followed by `]` and
    // doesn't match, and in the system name no unescaped quote follows the comma or the brace.
    static const QRegularExpression member(uR"re([{,]"([a-z_]+)":)re"_s);
    for (auto it = member.globalMatch(QString::fromUtf8(text)); it.hasNext();) {
        keys.append(it.next().captured(1));
    }
    QCOMPARE(keys, expected);
    // Fixing the order must not cost content: parsed back, the text has to equal the object form.
    QCOMPARE(QJsonDocument::fromJson(text).object(), settingsWith(document).toJson());
}

// The typed getters read the members they are named after.
void TestSystemSettings::typedGettersMatchDocument() {
    // Each flag is the opposite of its default and each number differs from its default, so a
    // getter that returns the default is caught. The texts and numbers also differ from one
    // another, which exposes a getter that reads its neighbour's key, such as maxVideoSize()
    // giving 13 instead of 12.
    const SystemSettings s = settingsWith(QJsonObject{
        {u"app_version_ios"_s, u"1.1"_s},
        {u"app_version_android"_s, u"1.2"_s},
        {u"system_name"_s, u"Acme"_s},
        {u"system_version"_s, u"9.0.1"_s},
        {u"register_base_url"_s, u"https://r.example"_s},
        {u"support_online_url"_s, u"https://help.example"_s},
        {u"support_qq"_s, u"10001"_s},
        {u"app_force_update"_s, true},
        {u"force_keep_alive_enabled"_s, true},
        {u"app_update_url"_s, u"https://u.example"_s},
        {u"app_update_message"_s, u"update"_s},
        {u"splash_enabled"_s, true},
        {u"splash_image_url"_s, u"/s.png"_s},
        {u"splash_duration_ms"_s, 4500},
        {u"allow_register"_s, false},
        {u"require_invite_code"_s, true},
        {u"require_phone_bind"_s, true},
        {u"sms_bind_ready"_s, true},
        {u"enable_moment_post"_s, false},
        {u"moment_post_review_enabled"_s, true},
        {u"new_user_follow_official"_s, true},
        {u"new_user_join_group"_s, true},
        {u"new_user_join_channel"_s, true},
        {u"group_invite_require_friend"_s, true},
        {u"custom_portal_enabled"_s, true},
        {u"custom_portal_title"_s, u"Portal"_s},
        {u"custom_portal_url"_s, u"https://p.example"_s},
        {u"custom_portal_icon_url"_s, u"/p.png"_s},
        {u"burn_after_read_enabled"_s, false},
        {u"message_crypto_mode"_s, u"strict"_s},
        {u"official_users"_s, QJsonArray{u"u1"_s}},
        {u"official_groups"_s, QJsonArray{u"g1"_s}},
        {u"official_channels"_s, QJsonArray{u"c1"_s}},
        {u"group_max_members"_s, 500},
        {u"channel_max_members"_s, 600},
        {u"max_image_size"_s, 11},
        {u"max_video_size"_s, 12},
        {u"max_file_size"_s, 13},
        {u"max_voice_size"_s, 14},
        {u"revoke_message_minutes"_s, 15},
    });
    QCOMPARE(s.appVersionIos(), u"1.1"_s);
    QCOMPARE(s.appVersionAndroid(), u"1.2"_s);
    QCOMPARE(s.systemName(), u"Acme"_s);
    QCOMPARE(s.systemVersion(), u"9.0.1"_s);
    QCOMPARE(s.registerBaseUrl(), u"https://r.example"_s);
    QCOMPARE(s.supportOnlineUrl(), u"https://help.example"_s);
    QCOMPARE(s.supportQq(), u"10001"_s);
    QVERIFY(s.appForceUpdate());
    QVERIFY(s.forceKeepAliveEnabled());
    QCOMPARE(s.appUpdateUrl(), u"https://u.example"_s);
    QCOMPARE(s.appUpdateMessage(), u"update"_s);
    QVERIFY(s.splashEnabled());
    QCOMPARE(s.splashImageUrl(), u"/s.png"_s);
    QCOMPARE(s.splashDurationMs(), 4500);
    QVERIFY(!s.allowRegister());
    QVERIFY(s.requireInviteCode());
    QVERIFY(s.requirePhoneBind());
    QVERIFY(s.smsBindReady());
    QVERIFY(!s.enableMomentPost());
    QVERIFY(s.momentPostReviewEnabled());
    QVERIFY(s.newUserFollowOfficial());
    QVERIFY(s.newUserJoinGroup());
    QVERIFY(s.newUserJoinChannel());
    QVERIFY(s.groupInviteRequireFriend());
    QVERIFY(s.customPortalEnabled());
    QCOMPARE(s.customPortalTitle(), u"Portal"_s);
    QCOMPARE(s.customPortalUrl(), u"https://p.example"_s);
    QCOMPARE(s.customPortalIconUrl(), u"/p.png"_s);
    QVERIFY(!s.burnAfterReadEnabled());
    QCOMPARE(s.messageCryptoMode(), MessageCryptoMode::Strict);
    QCOMPARE(s.officialUsers(), QStringList{u"u1"_s});
    QCOMPARE(s.officialGroups(), QStringList{u"g1"_s});
    QCOMPARE(s.officialChannels(), QStringList{u"c1"_s});
    QCOMPARE(s.groupMaxMembers(), 500);
    QCOMPARE(s.channelMaxMembers(), 600);
    QCOMPARE(s.maxImageSize(), 11);
    QCOMPARE(s.maxVideoSize(), 12);
    QCOMPARE(s.maxFileSize(), 13);
    QCOMPARE(s.maxVoiceSize(), 14);
    QCOMPARE(s.revokeMessageMinutes(), 15);
}

void TestSystemSettings::memberKinds_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("valueText");
    // Undefined: the document is rejected.
    QTest::addColumn<QJsonValue>("expected");

    // Undefined can serve as the mark for a rejection because an accepted document always has a
    // real stored value for the key under test.
    const QJsonValue rejected = QJsonValue::Undefined;
    for (const KeyInfo& info : keyTable()) {
        // Builds names such as "system_name: null", which stay unique because the key is part of
        // them. The lambda holds `info` by reference and is called only within the same pass of
        // the loop.
        const auto row = [&](const char* name, const QByteArray& text, const QJsonValue& expected) {
            QTest::addRow("%s: %s", qPrintable(info.key), name) << info.key << text << expected;
        };
        // Null counts as absent for each kind, even for the integers and lists that reject other
        // wrong types.
        row("null", "null", info.defaultValue);
        switch (info.kind) {
            case Kind::Text:
                row("text", "\"x y\"", u"x y"_s);
                row("integer", "5", u"5"_s);
                // The text keeps the spelling of the number, "3.0" and not "3". That is why the
                // rows carry raw JSON text: going through a QJsonObject would lose the difference.
                row("real", "3.0", u"3.0"_s);
                row("boolean", "true", u"true"_s);
                break;
            // Only a JSON true switches the flag on. The text "true" and the number 1 are not
            // converted and leave the default, false.
            case Kind::FlagOff:
                row("true", "true", true);
                row("text true", "\"true\"", false);
                row("one", "1", false);
                break;
            // The mirror case: only a JSON false switches the flag off, so 0 and the text "false"
            // leave it on.
            case Kind::FlagOn:
                row("false", "false", false);
                row("zero", "0", true);
                row("text false", "\"false\"", true);
                break;
            // The lenient number. Text holding an integer is accepted, and whatever can't be read
            // as an integer gives 3000 without rejecting the document.
            case Kind::Splash:
                row("integer", "5000", 5000);
                row("text", "\"5000\"", 5000);
                row("fraction", "2500.5", 3000);
                row("garbage", "\"soon\"", 3000);
                break;
            // The strict number. Only an integer literal is accepted, so 3.0 is refused although
            // its value is 3, and the text "20" is refused although the splash time would take its
            // like.
            case Kind::Integer:
                row("integer", "7", 7);
                row("text", "\"20\"", rejected);
                row("fraction", "2.5", rejected);
                row("integral real", "3.0", rejected);
                row("boolean", "true", rejected);
                break;
            // Elements become text and keep their order and duplicates: ["a",7,"a"] is stored as
            // "a", "7", "a". A value that isn't a list is rejected, not wrapped into a list of
            // one.
            case Kind::List:
                row("list", "[\"a\",7,\"a\"]", QJsonArray{u"a"_s, u"7"_s, u"a"_s});
                row("text", "\"a\"", rejected);
                row("object", "{}", rejected);
                break;
            // A mode this record doesn't know is stored as "plain", so the unknown name is not
            // kept.
            case Kind::Mode:
                row("strict", "\"strict\"", u"strict"_s);
                row("unknown", "\"e2ee\"", u"plain"_s);
                break;
        }
    }
}

// Each member is read by its kind; an absent or null member gives its default.
void TestSystemSettings::memberKinds() {
    QFETCH(QString, key);
    QFETCH(QByteArray, valueText);
    QFETCH(QJsonValue, expected);
    QString error;
    const std::optional<SystemSettings> settings = readMember(key, valueText, &error);
    // Has to come before the record is used, since a rejected document leaves the optional empty.
    if (expected.isUndefined()) {
        QVERIFY(!settings);
        // The message must name the offending key, as the rejection alone doesn't tell which
        // member was bad.
        QVERIFY2(error.contains(key), qPrintable(error));
        return;
    }
    QVERIFY2(settings, qPrintable(error));
    QCOMPARE(stored(*settings, key), expected);
}

// Each row changes one of the two numbers and checks both, so the untouched one has to show its
// default: 3000 for the splash time, 10 for the image size.
void TestSystemSettings::numberSemantics_data() {
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<qint64>("splash");
    QTest::addColumn<qint64>("maxImage");
    QTest::newRow("splash numeric text") << QByteArray(R"({"splash_duration_ms":"5000"})") << 5000LL << 10LL;
    QTest::newRow("splash fraction") << QByteArray(R"({"splash_duration_ms":2500.5})") << 3000LL << 10LL;
    QTest::newRow("splash integral real") << QByteArray(R"({"splash_duration_ms":2500.0})") << 3000LL << 10LL;
    // 2e3 is 2000, but a number written with an exponent counts as a real, just like 2500.0, so
    // the default is used.
    QTest::newRow("splash exponent") << QByteArray(R"({"splash_duration_ms":2e3})") << 3000LL << 10LL;
    // Reading sets no lower bound: -1 is an integer and is kept as sent, so code that uses the
    // duration can meet a negative value.
    QTest::newRow("splash negative") << QByteArray(R"({"splash_duration_ms":-1})") << -1LL << 10LL;
    // Text is read as decimal only. Taken as hexadecimal, "0x10" would give 16.
    QTest::newRow("splash hex text") << QByteArray(R"({"splash_duration_ms":"0x10"})") << 3000LL << 10LL;
    QTest::newRow("splash boolean") << QByteArray(R"({"splash_duration_ms":true})") << 3000LL << 10LL;
    // Twenty nines exceed the largest 64-bit signed integer, 9223372036854775807. The result is
    // the default, not a value cut to the limit.
    QTest::newRow("splash too large")
        << QByteArray(R"({"splash_duration_ms":"99999999999999999999"})") << 3000LL << 10LL;
    // 4294967296 is 2 to the power of 32, so anything that squeezed it through 32 bits would
    // return 0.
    QTest::newRow("large integer") << QByteArray(R"({"max_image_size":4294967296})") << 3000LL
                                   << 4294967296LL;
    QTest::newRow("negative integer") << QByteArray(R"({"max_image_size":-3})") << 3000LL << -3LL;
}

void TestSystemSettings::numberSemantics() {
    QFETCH(QByteArray, document);
    QFETCH(qint64, splash);
    QFETCH(qint64, maxImage);
    const std::optional<SystemSettings> settings = SystemSettings::fromJsonText(document);
    QVERIFY(settings);
    QCOMPARE(settings->splashDurationMs(), splash);
    QCOMPARE(settings->maxImageSize(), maxImage);
}

// Most rows pair a valid system_name with one bad member, so a reader that kept the good part
// would return a record and fail. The last two fail earlier, as broken JSON and as a document
// whose top level is a list.
void TestSystemSettings::wholeDocumentRejected_data() {
    QTest::addColumn<QByteArray>("document");
    QTest::newRow("image size as text") << QByteArray(R"({"system_name":"A","max_image_size":"20"})");
    QTest::newRow("revoke minutes 2.0") << QByteArray(R"({"system_name":"A","revoke_message_minutes":2.0})");
    QTest::newRow("group max exponent") << QByteArray(R"({"system_name":"A","group_max_members":1e3})");
    QTest::newRow("users not a list") << QByteArray(R"({"system_name":"A","official_users":"u1"})");
    QTest::newRow("channels an object") << QByteArray(R"({"official_channels":{"0":"c"}})");
    QTest::newRow("not JSON") << QByteArray("{\"system_name\":");
    QTest::newRow("not an object") << QByteArray("[1,2]");
}

// One bad member rejects the whole document: no half-read settings.
void TestSystemSettings::wholeDocumentRejected() {
    QFETCH(QByteArray, document);
    QString error;
    QVERIFY(!SystemSettings::fromJsonText(document, &error));
    // An explanation is required for syntax errors too, where there is no key to name.
    QVERIFY(!error.isEmpty());
}

// The input is deliberately untidy, with a number as text, a padded mode in mixed case and a
// number inside a list. The first read settles these forms, and the second read must then change
// nothing more.
void TestSystemSettings::roundTrip() {
    const QByteArray text = R"({"system_name":" Acme ","splash_duration_ms":"4200","allow_register":false,
        "message_crypto_mode":" Compatible ","official_groups":["g",1],"max_file_size":77,
        "custom_portal_enabled":true,"custom_portal_url":"https://p"})";
    const std::optional<SystemSettings> first = SystemSettings::fromJsonText(text);
    QVERIFY(first);
    // The stored form reads back to the same record, from text and from the object.
    QCOMPARE(SystemSettings::fromJsonText(first->toJsonText()), first);
    QCOMPARE(SystemSettings::fromJson(first->toJson()), first);
    QCOMPARE(stored(*first, u"message_crypto_mode"_s), QJsonValue(u"compatible"_s));
    QCOMPARE(stored(*first, u"splash_duration_ms"_s), QJsonValue(4200));
    QCOMPARE(stored(*first, u"official_groups"_s), QJsonValue(QJsonArray{u"g"_s, u"1"_s}));
    QCOMPARE(first->systemName(), u" Acme "_s);  // kept as sent; getters trim
}

// Names are matched after trimming and without regard to case, so "  STRICT \t" is Strict. Unknown
// names and values that aren't text give Plain, which means that a misspelt mode does not raise an
// error.
void TestSystemSettings::cryptoMode_data() {
    QTest::addColumn<QJsonValue>("raw");
    QTest::addColumn<MessageCryptoMode>("expected");
    QTest::newRow("plain") << QJsonValue(u"plain"_s) << MessageCryptoMode::Plain;
    QTest::newRow("compatible") << QJsonValue(u"compatible"_s) << MessageCryptoMode::Compatible;
    QTest::newRow("strict") << QJsonValue(u"strict"_s) << MessageCryptoMode::Strict;
    QTest::newRow("capitals and blanks") << QJsonValue(u"  STRICT \t"_s) << MessageCryptoMode::Strict;
    QTest::newRow("mixed case") << QJsonValue(u"Compatible"_s) << MessageCryptoMode::Compatible;
    QTest::newRow("e2ee") << QJsonValue(u"e2ee"_s) << MessageCryptoMode::Plain;
    QTest::newRow("empty") << QJsonValue(u""_s) << MessageCryptoMode::Plain;
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << MessageCryptoMode::Plain;
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << MessageCryptoMode::Plain;
    QTest::newRow("number") << QJsonValue(2) << MessageCryptoMode::Plain;
    QTest::newRow("boolean") << QJsonValue(true) << MessageCryptoMode::Plain;
}

void TestSystemSettings::cryptoMode() {
    QFETCH(QJsonValue, raw);
    QFETCH(MessageCryptoMode, expected);
    QCOMPARE(zuvaro::app::messageCryptoModeFromRaw(raw), expected);
    // Its stored name reads back as the same mode.
    QCOMPARE(zuvaro::app::messageCryptoModeFromRaw(QJsonValue(zuvaro::app::messageCryptoModeName(expected))),
             expected);
}

// A name made only of blanks counts as missing. The fallback is the same word in the three
// languages tried, unlike the portal title, which is translated.
void TestSystemSettings::displayName_data() {
    QTest::addColumn<QJsonValue>("systemName");
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("expected");
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << AppLanguage::zhCN << u"Zuvaro"_s;
    QTest::newRow("blanks") << QJsonValue(u"   "_s) << AppLanguage::zhCN << u"Zuvaro"_s;
    QTest::newRow("blanks, English") << QJsonValue(u" \t"_s) << AppLanguage::en << u"Zuvaro"_s;
    QTest::newRow("blanks, traditional") << QJsonValue(u""_s) << AppLanguage::zhTW << u"Zuvaro"_s;
    QTest::newRow("trimmed") << QJsonValue(u"  Acme Chat "_s) << AppLanguage::en << u"Acme Chat"_s;
}

void TestSystemSettings::displayName() {
    QFETCH(QJsonValue, systemName);
    QFETCH(AppLanguage, language);
    QFETCH(QString, expected);
    AppLocalizations::setCurrentLanguage(language);
    QJsonObject document;
    // An Undefined row value stands for a missing key, so the document stays empty and the name
    // has to come from the default.
    if (!systemName.isUndefined()) {
        document.insert(u"system_name"_s, systemName);
    }
    QCOMPARE(settingsWith(document).displayName(), expected);
    QCOMPARE(zuvaro::app::defaultAppDisplayName(), u"Zuvaro"_s);
}

// The title, address and icon are reported whether or not the portal is on. hasCustomPortal()
// alone combines the switch with a usable address.
void TestSystemSettings::portal_data() {
    QTest::addColumn<QJsonObject>("document");
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("hasPortal");
    QTest::addColumn<QString>("icon");  // empty: none

    const auto doc = [](bool enabled, const QString& title, const QString& url, const QString& icon) {
        return QJsonObject{{u"custom_portal_enabled"_s, enabled},
                           {u"custom_portal_title"_s, title},
                           {u"custom_portal_url"_s, url},
                           {u"custom_portal_icon_url"_s, icon}};
    };
    // With no title of its own the portal shows a translated word: Website, 网站 or 網站, depending on
    // the language. A title of one blank counts as none.
    QTest::newRow("no title, English") << doc(true, u""_s, u"https://p.example"_s, u""_s) << AppLanguage::en
                                       << u"Website"_s << u"https://p.example"_s << true << QString();
    QTest::newRow("no title, simplified")
        << doc(true, u" "_s, u"https://p.example"_s, u""_s) << AppLanguage::zhCN << u"网站"_s
        << u"https://p.example"_s << true << QString();
    QTest::newRow("no title, traditional") << doc(false, u""_s, u""_s, u""_s) << AppLanguage::zhTW
                                           << u"網站"_s << QString() << false << QString();
    // The icon reference is trimmed before it reaches the resolver. Otherwise the result would be
    // "media: /icons/i.png ", with the blanks inside.
    QTest::newRow("own title trimmed")
        << doc(true, u" Intranet "_s, u" https://i.example "_s, u" /icons/i.png "_s) << AppLanguage::en
        << u"Intranet"_s << u"https://i.example"_s << true << u"media:/icons/i.png"_s;
    // Switched on, yet no portal, because the address is empty once trimmed. The blank icon gives
    // no value at all, whereas passing it to the resolver would have given "media:".
    QTest::newRow("enabled, address blanks") << doc(true, u"T"_s, u"   "_s, u"   "_s) << AppLanguage::en
                                             << u"T"_s << QString() << false << QString();
    // The reverse case: the address is there and still reported, but the switch is off, so there
    // is no portal to show.
    QTest::newRow("address but disabled")
        << doc(false, u"T"_s, u"https://p.example"_s, u"/x.png"_s) << AppLanguage::en << u"T"_s
        << u"https://p.example"_s << false << u"media:/x.png"_s;
}

void TestSystemSettings::portal() {
    QFETCH(QJsonObject, document);
    QFETCH(AppLanguage, language);
    QFETCH(QString, title);
    QFETCH(QString, url);
    QFETCH(bool, hasPortal);
    QFETCH(QString, icon);
    const SystemSettings settings = settingsWith(document);
    // Set after the record has been read, so the title must be chosen when it is asked for and not
    // fixed at reading time. A language change then takes effect without reading the settings
    // again.
    AppLocalizations::setCurrentLanguage(language);
    QCOMPARE(settings.portalTitle(), title);
    QCOMPARE(settings.portalTitle(language), title);
    QCOMPARE(settings.portalUrl(), url);
    QCOMPARE(settings.hasCustomPortal(), hasPortal);
    // The resolver only puts "media:" in front, which shows both that it was called and exactly
    // which text it was given.
    const std::optional<QString> resolved =
        settings.portalIconUrl([](const QString& reference) -> QString { return u"media:"_s + reference; });
    QCOMPARE(resolved.value_or(QString()), icon);
    // value_or() makes a missing icon and an empty one look alike, so the presence of a value is
    // checked separately.
    QCOMPARE(resolved.has_value(), !icon.isEmpty());
}

void TestSystemSettings::inviteLink_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two trailing slashes, blank in code")
        << u"https://r.example//"_s << u"AB 12"_s << u"https://r.example/invite/AB%2012"_s;
    // A path in the base is kept and the invite part is added after it, so /join/ becomes
    // /join/invite/x.
    QTest::newRow("base with blanks and path")
        << u"  https://r.example/join/ "_s << u"x"_s << u"https://r.example/join/invite/x"_s;
    // Besides letters and digits these marks stay as they are, the same set that
    // encodeURIComponent leaves alone in JavaScript.
    QTest::newRow("safe characters stay")
        << u"https://r.example"_s << u"aZ9-_.!~*'()"_s << u"https://r.example/invite/aZ9-_.!~*'()"_s;
    // Left as they are, `/` would add a path segment and `?` or `#` would end the path, so that
    // only part of the code would be read as the code.
    QTest::newRow("reserved characters encoded") << u"https://r.example"_s << u"a/b?c&d#e=f+g"_s
                                                 << u"https://r.example/invite/a%2Fb%3Fc%26d%23e%3Df%2Bg"_s;
    // Each of the two characters takes three bytes in UTF-8, hence six escapes.
    QTest::newRow("non-ASCII as UTF-8")
        << u"https://r.example"_s << u"邀请"_s << u"https://r.example/invite/%E9%82%80%E8%AF%B7"_s;
    QTest::newRow("empty base") << u""_s << u"x"_s << QString();
    // Trimming and removing the slashes leaves nothing, so the result is empty and not a bare
    // "/invite/x" without a host.
    QTest::newRow("slashes only") << u" /// "_s << u"x"_s << QString();
}

void TestSystemSettings::inviteLink() {
    QFETCH(QString, base);
    QFETCH(QString, code);
    QFETCH(QString, expected);
    const SystemSettings settings = settingsWith(QJsonObject{{u"register_base_url"_s, base}});
    QCOMPARE(settings.buildInviteLink(code), expected);
}

// The contact getters trim tabs and line ends as well as spaces, so a value pasted with a line
// break still gives a usable number or address.
void TestSystemSettings::supportContacts() {
    const SystemSettings settings = settingsWith(QJsonObject{
        {u"support_qq"_s, u" 800123 "_s}, {u"support_online_url"_s, u"\thttps://help.example\n"_s}});
    QCOMPARE(settings.qqSupportNumber(), u"800123"_s);
    QCOMPARE(settings.onlineSupportUrl(), u"https://help.example"_s);
    // QString compares null and empty as equal, so this only asks for an empty text when no number
    // is set.
    QCOMPARE(SystemSettings().qqSupportNumber(), QString());
}

ZUVARO_TEST_MAIN(TestSystemSettings)
#include "tst_system_settings.moc"
