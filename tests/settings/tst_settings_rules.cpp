// The settings' rules as tables (the profile header's readers, the emoji-status value of a
// picker choice, the device count and the version lines) and the message and bubble settings
// over a real preferences file: what a load reads, publishes and writes back.
#include "app/core/services/auth/user.h"
#include "app/core/utils/preferences_provider.h"
#include "app/features/chat/widgets/panel_emoji_picker.h"
#include "app/features/settings/providers/bubble_color_provider.h"
#include "app/features/settings/providers/message_settings_provider.h"
#include "app/features/settings/utils/package_info.h"
#include "app/features/settings/utils/profile_header_rules.h"
#include "app/features/settings/utils/settings_rules.h"
#include "app/shared/views/emoji_store_data.h"
#include "framework/diagnostics.h"
#include "framework/preferences.h"
#include "framework/state/provider_container.h"
#include "tests/support/test_class_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// Builds a user straight from JSON fields. An absent username or nickname becomes an empty string,
// while the four fields below keep "absent" apart from "empty", a difference the header readers
// are given to work with.
User userWith(const QJsonObject& fields) {
    User user;
    user.uuid = u"u1"_s;
    user.username = fields.value(u"username"_s).toString();
    user.nickname = fields.value(u"nickname"_s).toString();
    // A key that is present with a value other than a string gives an empty string and not
    // nullopt, since toString() falls back to that.
    const auto optional = [&](const QString& key) -> std::optional<QString> {
        if (!fields.contains(key)) {
            return std::nullopt;
        }
        return fields.value(key).toString();
    };
    user.nicknameColor = optional(u"nickname_color"_s);
    user.profileBackgroundUrl = optional(u"profile_background_url"_s);
    user.profileBackground = optional(u"profile_background"_s);
    user.profileCardBackground = optional(u"profile_card_background"_s);
    return user;
}

// Writes a gradient as AARRGGBB values joined by commas, so that one string comparison covers the
// number, order and alpha of its colours and a failure prints readable text.
QString colorsText(const QList<QColor>& colors) {
    QStringList parts;
    for (const QColor& color : colors) {
        // Padded to 8 digits so that a small alpha keeps its leading zero. arg() writes hex in
        // lower case, while the tables use upper case.
        parts.append(u"%1"_s.arg(color.rgba(), 8, 16, QChar(u'0')).toUpper());
    }
    return parts.join(u',');
}

// A container over a preferences file of the test's own.
struct PreferencesWorld {
    // The override has to be in place before the first read of the provider. The factory captures
    // this, so a world must stay where it was built and must not be copied or moved.
    explicit PreferencesWorld(const QString& path) : file(path) {
        container.overrideProvider(
            preferencesProvider, [this](ProviderContainer&) { return std::make_unique<Preferences>(file); });
    }
    Preferences& preferences() { return container.read(preferencesProvider); }
    // Declared before the container so that it is built first and destroyed last; the container's
    // factory reads it.
    QString file;
    ProviderContainer container;
};

}  // namespace

// The first group of slots checks pure functions against tables. The second, from
// messageSettingsLoad on, seeds a preferences file, opens a PreferencesWorld over it and watches
// what the notifiers publish and write. init() runs before each slot and each table row, so stored
// values never pass from one row to another.
class SettingsRulesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();

    void backgroundIndex_data();
    void backgroundIndex();
    void headerBackground_data();
    void headerBackground();
    void backgroundImage_data();
    void backgroundImage();
    void headerLevelAndForeground();
    void compactOwnUploadUrl_data();
    void compactOwnUploadUrl();
    void emojiStatusValue_data();
    void emojiStatusValue();
    void deviceCount_data();
    void deviceCount();
    void deviceCountText_data();
    void deviceCountText();
    void versionLines();

    void messageSettingsLoad_data();
    void messageSettingsLoad();
    void messageSettingsOfAnotherKindStopTheLoad();
    void messageSettersPublishThenWrite();
    void bubbleLoad_data();
    void bubbleLoad();
    void bubbleSettersPublishInOrder();
    void chosenPresetTenSurvivesARestart();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // Stays the same within one run, so a seed, a world and a later second world open the same
    // file.
    QString path() const { return m_dir->filePath(u"prefs.ini"_s); }
};

void SettingsRulesTest::init() {
    // Replacing the pointer also removes the directory of the run before.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void SettingsRulesTest::backgroundIndex_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("expected");  // -100: none
    QTest::newRow("name first, then bg") << u"name:3,bg:5"_s << 5;
    QTest::newRow("bg alone") << u"bg:12"_s << 12;
    // The reader does not clamp, so -1 is a value it can return. That is why "none" needs another
    // number in this table.
    QTest::newRow("negative") << u"bg:-1"_s << -1;
    QTest::newRow("not a number") << u"bg:x"_s << -100;
    QTest::newRow("no bg item") << u"name:2"_s << -100;
    // Splitting at the comma leaves " bg:3", whose leading blank keeps it from matching; the row
    // below shows that blanks around the whole text are removed first.
    QTest::newRow("items are not trimmed") << u"name:1, bg:3"_s << -100;
    QTest::newRow("whole text trimmed") << u"  bg:4  "_s << 4;
    QTest::newRow("first bg item counts") << u"bg:2,bg:6"_s << 2;
    QTest::newRow("empty") << QString() << -100;
}

void SettingsRulesTest::backgroundIndex() {
    QFETCH(QString, value);
    QFETCH(int, expected);
    const std::optional<int> index = profile_header::readBackgroundIndex(value);
    QCOMPARE(index.value_or(-100), expected);
}

// The rows fix the order of choice: a readable index picks the preset, clamped to 0 to 7; without
// one the level picks gold (2), silver (1) or preset 0. A picture takes the level out of the
// choice.
void SettingsRulesTest::headerBackground_data() {
    QTest::addColumn<QString>("nicknameColor");
    QTest::addColumn<QString>("image");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("colors");
    QTest::addColumn<bool>("light");
    QTest::addColumn<double>("pattern");

    const QString preset0 = u"FF74BDF5,FF4EA5E8"_s;
    const QString preset5 = u"FF4ECDC4,FF009688"_s;
    const QString preset7 = u"FF8E9AAF,FF5C6B7A"_s;
    const QString gold = u"FF18130C,FF5B4521,FFD2B06A"_s;
    const QString silver = u"FFDDE7F2,FFA9BCD2,FF7F9BB9"_s;
    QTest::newRow("index 5") << u"name:3,bg:5"_s << QString() << 0 << preset5 << false << 0.18;
    // 12 is clamped to 7. Level 2 would mean gold, but an index that was read goes first.
    QTest::newRow("index 12 clamped") << u"bg:12"_s << QString() << 2 << preset7 << false << 0.18;
    QTest::newRow("index -1 clamped") << u"bg:-1"_s << QString() << 1 << preset0 << false << 0.18;
    // "x" is no number, so the index counts as missing and level 2 decides: three gold stops and
    // the fainter pattern of 0.1.
    QTest::newRow("no number, svip") << u"bg:x"_s << QString() << 2 << gold << false << 0.1;
    QTest::newRow("no bg item, vip") << u"name:1"_s << QString() << 1 << silver << true << 0.1;
    QTest::newRow("nothing, level 0") << QString() << QString() << 0 << preset0 << false << 0.18;
    QTest::newRow("untrimmed item, default")
        << u"name:1, bg:3"_s << QString() << 0 << preset0 << false << 0.18;
    // The index still picks the colours under a picture (9 is clamped to 7), but the pattern is
    // switched off with opacity 0.
    QTest::newRow("image, svip") << u"bg:9"_s << u"https://h/p.png"_s << 2 << preset7 << false << 0.0;
    // Level 1 alone would give silver; with a picture the colours fall back to preset 0 instead.
    QTest::newRow("image, vip, no index")
        << QString() << u"https://h/p.png"_s << 1 << preset0 << false << 0.0;
}

void SettingsRulesTest::headerBackground() {
    QFETCH(QString, nicknameColor);
    QFETCH(QString, image);
    QFETCH(int, level);
    QFETCH(QString, colors);
    QFETCH(bool, light);
    QFETCH(double, pattern);
    QJsonObject fields{{u"username"_s, u"ann"_s}};
    // A null column leaves the field out altogether, so the user's nicknameColor is nullopt.
    if (!nicknameColor.isNull()) {
        fields.insert(u"nickname_color"_s, nicknameColor);
    }
    if (!image.isEmpty()) {
        fields.insert(u"profile_background_url"_s, image);
    }
    const User user = userWith(fields);
    const profile_header::Background background = profile_header::resolveBackground(&user, level);
    QCOMPARE(colorsText(background.colors), colors);
    QCOMPARE(background.light, light);
    QCOMPARE(background.patternOpacity, pattern);
    QCOMPARE(background.imageUrl.has_value(), !image.isEmpty());
    // With a picture the text is white whatever the level.
    if (!image.isEmpty()) {
        QCOMPARE(profile_header::foregroundFor(background).name, QColor(Qt::white));
    }
}

// The three columns are the user's fields in the order they are tried. A candidate is trimmed and
// then taken if it has an http or https scheme, a leading slash or an accepted image suffix;
// otherwise the next one gets its turn.
void SettingsRulesTest::backgroundImage_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("third");
    QTest::addColumn<QString>("expected");  // "" none; "absolute:<path>" made absolute
    QTest::newRow("blank first, upload path second")
        << u"   "_s << u"/uploads/x.png"_s << QString() << u"absolute:/uploads/x.png"_s;
    // "photo.gif" is passed over although "bg.webp" below is accepted: .gif does not count as an
    // image suffix here.
    QTest::newRow("no slash, scheme or image suffix skipped")
        << u"x"_s << u"photo.gif"_s << QString() << QString();
    QTest::newRow("https as it is") << u"https://h/p"_s << QString() << QString() << u"https://h/p"_s;
    // The blanks go before the suffix is looked at, and the bare file name is then made absolute.
    QTest::newRow("third field with a suffix")
        << u"x"_s << QString() << u" bg.webp "_s << u"absolute:bg.webp"_s;
    QTest::newRow("http trimmed") << u" http://h/a "_s << QString() << QString() << u"http://h/a"_s;
}

void SettingsRulesTest::backgroundImage() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, third);
    QFETCH(QString, expected);
    QJsonObject fields;
    // Null means the field is absent, while the "   " of the first row is inserted and tests a
    // field that is there but blank.
    if (!first.isNull()) {
        fields.insert(u"profile_background_url"_s, first);
    }
    if (!second.isNull()) {
        fields.insert(u"profile_background"_s, second);
    }
    if (!third.isNull()) {
        fields.insert(u"profile_card_background"_s, third);
    }
    const std::optional<QString> image = profile_header::readBackgroundImage(userWith(fields));
    if (expected.isEmpty()) {
        QVERIFY2(!image, qPrintable(image.value_or(QString())));
        // There is no value to look at from here on, and the checks below dereference the
        // optional.
        return;
    }
    QVERIFY(image);
    // The prefix has 9 characters, so "absolute:/uploads/x.png" leaves "/uploads/x.png". Only the
    // scheme and the end of the address are compared; the host between them is left open.
    if (expected.startsWith(u"absolute:"_s)) {
        const QString path = expected.mid(9);
        QVERIFY2(image->startsWith(u"http"_s), qPrintable(*image));
        QVERIFY2(image->endsWith(path), qPrintable(*image));
    } else {
        QCOMPARE(*image, expected);
    }
}

// Both flags have to be true for the level to count; if either is false the result is 0, even with
// level 2.
void SettingsRulesTest::headerLevelAndForeground() {
    QCOMPARE(profile_header::headerVipLevel(false, true, 2), 0);
    QCOMPARE(profile_header::headerVipLevel(true, false, 2), 0);
    QCOMPARE(profile_header::headerVipLevel(true, true, 0), 0);
    QCOMPARE(profile_header::headerVipLevel(true, true, 2), 2);

    // Has neither a colour nor a picture, so resolveBackground falls through to the level and
    // yields silver for 1 and gold for 2.
    const User user = userWith({{u"username"_s, u"ann"_s}});
    const profile_header::Foreground silver =
        profile_header::foregroundFor(profile_header::resolveBackground(&user, 1));
    QCOMPARE(silver.name.rgba(), 0xFF24394Fu);
    // The name's colour with alpha 0xB3, that is 179 of 255 or about 70 percent. On gold the alpha
    // is 204, which is 80 percent.
    QCOMPARE(silver.username.rgba(), 0xB324394Fu);
    QCOMPARE(silver.button.rgba(), 0xFF24394Fu);
    const profile_header::Foreground gold =
        profile_header::foregroundFor(profile_header::resolveBackground(&user, 2));
    QCOMPARE(gold.name, QColor(Qt::white));
    QCOMPARE(gold.button.rgba(), 0xFF1D3557u);
    QCOMPARE(qAlpha(gold.username.rgba()), 204);

    // The name: nickname, else username, else the signed-out text.
    User nameless = userWith({{u"username"_s, u"ann"_s}});
    QCOMPARE(profile_header::displayName(&nameless), u"ann"_s);
    // Until here the nickname is an empty string, which counts as not set, so the username was
    // shown.
    nameless.nickname = u"Annie"_s;
    QCOMPARE(profile_header::displayName(&nameless), u"Annie"_s);
}

// An address that leads to an upload is cut down to its path from /uploads/ on; other text comes
// back as it is, apart from outer blanks.
void SettingsRulesTest::compactOwnUploadUrl_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Both the host and the query "?q=1" are dropped.
    QTest::newRow("address with a query") << u"https://h/uploads/a.png?q=1"_s << u"/uploads/a.png"_s;
    // The text holds a single backslash. It becomes a slash, and the missing leading slash is
    // added.
    QTest::newRow("backslashes, no leading slash") << u"uploads\\a.png"_s << u"/uploads/a.png"_s;
    QTest::newRow("upload path stays") << u" /uploads/b.gif "_s << u"/uploads/b.gif"_s;
    // There is no /uploads/ part in the path, so the host must stay or the address would lose its
    // target.
    QTest::newRow("other address stays") << u"https://h/static/a.png"_s << u"https://h/static/a.png"_s;
    QTest::newRow("emoji stays") << u"😀"_s << u"😀"_s;
    QTest::newRow("empty") << u"   "_s << QString();
}

void SettingsRulesTest::compactOwnUploadUrl() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(profile_header::compactOwnUploadUrl(text), expected);
}

// Tells which text is sent as the status for a picker choice. Emoji and built-in stickers pass
// through unchanged, addresses go through the same shortening as in compactOwnUploadUrl, and
// nullopt means that nothing is sent.
void SettingsRulesTest::emojiStatusValue_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");  // "<none>": nothing is sent
    using Kind = PickerChoice::Kind;
    QTest::newRow("plain emoji") << int(Kind::emoji) << u"😀"_s << u"😀"_s;
    QTest::newRow("delete key") << int(Kind::deleteKey) << QString() << u"<none>"_s;
    QTest::newRow("built-in sticker") << int(Kind::builtInSticker) << u"duck_3"_s << u"duck_3"_s;
    QTest::newRow("custom emoji address")
        << int(Kind::customEmojiUrl) << u"https://h/uploads/a.png?q=1"_s << u"/uploads/a.png"_s;
    QTest::newRow("custom emoji relative")
        << int(Kind::customEmojiUrl) << u"uploads\\a.png"_s << u"/uploads/a.png"_s;
    QTest::newRow("custom emoji file with a remote copy")
        << int(Kind::customEmojiFile) << u"/data/e/two.png"_s << u"/uploads/e/two.png"_s;
    // With no remote address to send, the local path itself is sent behind a marker that tells it
    // from an upload path.
    QTest::newRow("custom emoji file without one")
        << int(Kind::customEmojiFile) << u"/data/e/one.png"_s << u"__custom_emoji__:/data/e/one.png"_s;
    QTest::newRow("remote sticker") << int(Kind::remoteSticker) << u" uploads\\s\\a.webp "_s
                                    << u"/uploads/s/a.webp"_s;
    // An address of blanks gives no value at all, rather than an empty text.
    QTest::newRow("remote sticker without an address") << int(Kind::remoteSticker) << u"  "_s << u"<none>"_s;
}

void SettingsRulesTest::emojiStatusValue() {
    QFETCH(int, kind);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    PickerChoice choice;
    choice.kind = PickerChoice::Kind(kind);
    choice.value = value;
    // Stored order: the first entry of a path with a remote address wins.
    CustomEmojiItem withoutRemote{u"1"_s, u"/data/e/one.png"_s, std::nullopt, {}, false};
    // An empty address counts like a missing one. This item comes first for two.png, so the search
    // has to go on past it.
    CustomEmojiItem emptyRemote{u"2"_s, u"/data/e/two.png"_s, QString(), {}, false};
    CustomEmojiItem withRemote{
        u"3"_s, u"/data/e/two.png"_s, u"https://cdn/uploads/e/two.png?x=1"_s, {}, false};
    // Has the same path again with another address; if the last match won, the row would give
    // "/uploads/other.png".
    CustomEmojiItem later{u"4"_s, u"/data/e/two.png"_s, u"/uploads/other.png"_s, {}, false};
    const std::optional<QString> result =
        profile_header::emojiStatusValue(choice, {withoutRemote, emptyRemote, withRemote, later});
    QCOMPARE(result.value_or(u"<none>"_s), expected);
}

// Counts distinct trimmed ids and falls back to the number of entries when none has an id. Absent
// data counts as 0, while data of the wrong kind fails the whole read.
void SettingsRulesTest::deviceCount_data() {
    QTest::addColumn<QString>("data");
    QTest::addColumn<int>("expected");  // -1: a failure
    // " a " and "a" are the same id after trimming, which together with "b" makes 2 out of three
    // entries.
    QTest::newRow("blanks around one id count once")
        << uR"({"devices":[{"device_id":" a "},{"device_id":"a"},{"device_id":"b"}]})"_s << 2;
    QTest::newRow("entries without ids count as entries") << uR"({"devices":[{},{}]})"_s << 2;
    QTest::newRow("empty list") << uR"({"devices":[]})"_s << 0;
    QTest::newRow("absent list") << uR"({})"_s << 0;
    // An id that is a number does not make the read fail.
    QTest::newRow("a number as id") << uR"({"devices":[{"device_id":7}]})"_s << 1;
    // null is accepted as an entry without an id, as is an empty id; with no ids left, the two
    // entries are counted.
    QTest::newRow("null entry counts as an entry") << uR"({"devices":[null, {"device_id":""}]})"_s << 2;
    QTest::newRow("devices of another kind") << uR"({"devices":"x"})"_s << -1;
    // One bad entry fails the read, even though the id before it could have been counted.
    QTest::newRow("an entry that is no object") << uR"({"devices":[{"device_id":"a"}, 3]})"_s << -1;
    QTest::newRow("data that is no object") << uR"([1,2])"_s << -1;
}

void SettingsRulesTest::deviceCount() {
    QFETCH(QString, data);
    QFETCH(int, expected);
    const QJsonDocument document = QJsonDocument::fromJson(data.toUtf8());
    // A JSON document holds an object or an array at its top, so the array branch carries the row
    // whose data is no object.
    const QJsonValue value =
        document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    QString error;
    const std::optional<int> count = settings_rules::readDeviceCount(value, &error);
    QCOMPARE(count.value_or(-1), expected);
    // The error text has to be set exactly when there is no count. A count of 0 is a success,
    // hence the comparison with 0 and not with 1.
    QCOMPARE(error.isEmpty(), expected >= 0);
}

// English uses the singular for 1 alone, so 0 is "0 devices". The Chinese texts have one form,
// with different words in simplified and traditional.
void SettingsRulesTest::deviceCountText_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one in English") << int(AppLanguage::en) << 1 << u"1 device"_s;
    QTest::newRow("two in English") << int(AppLanguage::en) << 2 << u"2 devices"_s;
    QTest::newRow("none in English") << int(AppLanguage::en) << 0 << u"0 devices"_s;
    QTest::newRow("two in simplified Chinese") << int(AppLanguage::zhCN) << 2 << u"2 台设备"_s;
    QTest::newRow("one in traditional Chinese") << int(AppLanguage::zhTW) << 1 << u"1 台裝置"_s;
}

void SettingsRulesTest::deviceCountText() {
    QFETCH(int, language);
    QFETCH(int, count);
    QFETCH(QString, expected);
    QCOMPARE(settings_rules::deviceCountText(AppLanguage(language), count), expected);
}

void SettingsRulesTest::versionLines() {
    // The second argument is used once trimmed; when nothing remains, the third one supplies the
    // version.
    QCOMPARE(settings_rules::versionLine(u"Zuvaro"_s, u"  "_s, u"5.0"_s), u"Zuvaro v5.0"_s);
    QCOMPARE(settings_rules::versionLine(u"Acme"_s, u" 2.1.0 "_s, u"5.0"_s), u"Acme v2.1.0"_s);
    // Without the third argument no version is shown, although "2.1.0" was given.
    QCOMPARE(settings_rules::versionLine(u"Acme"_s, u"2.1.0"_s, std::nullopt), u"Acme"_s);
    const PackageInfo package{u"5.0.0.25"_s, u"7"_s};
    // A blank version is replaced by the package's own. The build number comes from the package in
    // both cases, also when the version does not.
    QCOMPARE(settings_rules::aboutVersionLine(AppLanguage::en, u" "_s, package),
             u"v5.0.0.25 (Build 7) - Patch Test P3 2026-05-11"_s);
    QCOMPARE(settings_rules::aboutVersionLine(AppLanguage::zhCN, u" 2.1.0 "_s, package),
             u"v2.1.0 (Build 7) - 补丁测试 P3 2026-05-11"_s);
    // A blank name falls back to the built-in one.
    QCOMPARE(settings_rules::aboutSystemName(u"  "_s), u"Zuvaro"_s);
    QCOMPARE(settings_rules::aboutSystemName(u" Acme "_s), u"Acme"_s);
    // The build's package information: the project version and the configured build number.
    QVERIFY(!PackageInfo::current().version.isEmpty());
    // Checked for being present only, since the values change with the build.
    QVERIFY(!PackageInfo::current().buildNumber.isEmpty());
}

// The expected list holds preview, link preview, image download, video download, GIF playback and
// font size, in that order.
void SettingsRulesTest::messageSettingsLoad_data() {
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QVariantList>("expected");  // the six fields in order
    QTest::newRow("empty store") << QVariantMap() << QVariantList{true, true, true, false, true, 16.0};
    // Each stored value differs from its default in the row above, so a key that the load failed
    // to read would show up.
    QTest::newRow("every key") << QVariantMap{{u"msg_show_preview"_s, false},
                                              {u"msg_show_link_preview"_s, false},
                                              {u"msg_auto_download_images"_s, false},
                                              {u"msg_auto_download_videos"_s, true},
                                              {u"msg_auto_play_gif"_s, false},
                                              {u"msg_font_size"_s, 22.0}}
                               << QVariantList{false, false, false, true, false, 22.0};
    // A missing key takes its own default and does not hold back the one that is stored.
    QTest::newRow("only the font size")
        << QVariantMap{{u"msg_font_size"_s, 12.0}} << QVariantList{true, true, true, false, true, 12.0};
}

void SettingsRulesTest::messageSettingsLoad() {
    QFETCH(QVariantMap, stored);
    QFETCH(QVariantList, expected);
    {
        // Lives in a block of its own so that it is gone before the world opens the file, and the
        // load reads what was stored there.
        Preferences seed(path());
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            // The setter has to fit the kind of the value: the load does not accept a value of
            // another kind, as the next test shows.
            if (it.value().typeId() == QMetaType::Bool) {
                seed.setBool(it.key(), it.value().toBool());
            } else {
                seed.setDouble(it.key(), it.value().toDouble());
            }
        }
    }
    PreferencesWorld world(path());
    // Reading the preferences first creates them without the notifier. The spy is therefore
    // connected before the load starts and would see a write made during it.
    QSignalSpy writes(&world.preferences(), &Preferences::changed);
    const MessageSettings& settings = world.container.read(messageSettingsProvider).state();
    QCOMPARE(QVariantList({settings.showPreview, settings.showLinkPreview, settings.autoDownloadImages,
                           settings.autoDownloadVideos, settings.autoPlayGif, settings.fontSize}),
             expected);
    // Loading leaves the file alone, also when defaults were filled in.
    QCOMPARE(writes.count(), 0);
}

// The load is all or nothing. The preview switch is stored correctly as false, but the text in the
// font size stops the load before anything is published, and the state keeps its defaults.
void SettingsRulesTest::messageSettingsOfAnotherKindStopTheLoad() {
    {
        Preferences seed(path());
        seed.setBool(u"msg_show_preview"_s, false);
        seed.setString(u"msg_font_size"_s, u"big"_s);
    }
    // Has to exist before the notifier is read, as the failure is reported from the load.
    DiagnosticCapture capture;
    PreferencesWorld world(path());
    MessageSettingsNotifier& notifier = world.container.read(messageSettingsProvider);
    // Retried while the event loop runs, because the report need not have arrived when read()
    // returns.
    QTRY_VERIFY(capture.contains(u"[Uncaught] "));
    QVERIFY(capture.contains(u"msg_font_size"));
    // Nothing was published: the stored preview switch is not taken either.
    QCOMPARE(notifier.state(), MessageSettings{});
}

// A listener must see the new state before the store has it. The handler notes both at the moment
// of the signal.
void SettingsRulesTest::messageSettersPublishThenWrite() {
    PreferencesWorld world(path());
    MessageSettingsNotifier& notifier = world.container.read(messageSettingsProvider);
    double published = 0;
    double storedWhenPublished = -1;
    connect(&notifier, &NotifierBase::stateChanged, this, [&]() {
        published = notifier.state().fontSize;
        // The key is missing at that time, so the fallback of -1 comes back.
        storedWhenPublished = world.preferences().getDouble(u"msg_font_size"_s, -1);
    });
    notifier.setFontSize(20);
    // Also shows that the handler ran: storedWhenPublished starts at -1, so the next check alone
    // would hold without a signal.
    QCOMPARE(published, 20.0);
    QCOMPARE(storedWhenPublished, -1.0);  // published before the write began
    QCOMPARE(*world.preferences().readDouble(u"msg_font_size"_s), 20.0);
    notifier.setAutoDownloadVideos(true);
    notifier.setShowLinkPreview(false);
    QCOMPARE(*world.preferences().readBool(u"msg_auto_download_videos"_s), true);
    QCOMPARE(*world.preferences().readBool(u"msg_show_link_preview"_s), false);
    QCOMPARE(notifier.state().copyWith({.fontSize = 14.0}).fontSize, 14.0);
}

// Stored data of the former default, recognised by index 10 or by the former pair of colours, is
// moved to the present default of index 19, unless the chosen mark says that the user picked it.
// Other stored values are taken as they are.
void SettingsRulesTest::bubbleLoad_data() {
    QTest::addColumn<QVariantMap>("stored");  // integers; "chosen" sets the chosen mark
    QTest::addColumn<quint32>("outgoing");
    QTest::addColumn<quint32>("incoming");
    QTest::addColumn<int>("presetIndex");
    QTest::addColumn<QStringList>("writes");  // keys in the order written

    // The index is written first, then the colours, outgoing before incoming.
    const QStringList migration = {u"bubble_preset_index"_s, u"bubble_outgoing_color"_s,
                                   u"bubble_incoming_color"_s};
    // Kept in 64 bits: an opaque ARGB value is above the range of a signed 32-bit integer.
    const qint64 formerOut = 0xFFDDD6FE;
    const qint64 formerIn = 0xFFF5F3FF;
    QTest::newRow("empty store") << QVariantMap() << 0xFFD4D4D8u << 0xFFF4F4F5u << 19 << QStringList();
    // The index alone is enough to start the move, and the two colours are written along with it.
    QTest::newRow("index 10 without colours")
        << QVariantMap{{u"bubble_preset_index"_s, 10}} << 0xFFD4D4D8u << 0xFFF4F4F5u << 19 << migration;
    // The pair of colours is enough too, whatever the index says; 4 is overwritten with 19.
    QTest::newRow("former colours with an index") << QVariantMap{{u"bubble_outgoing_color"_s, formerOut},
                                                                 {u"bubble_incoming_color"_s, formerIn},
                                                                 {u"bubble_preset_index"_s, 4}}
                                                  << 0xFFD4D4D8u << 0xFFF4F4F5u << 19 << migration;
    QTest::newRow("former colours without an index")
        << QVariantMap{{u"bubble_outgoing_color"_s, formerOut}, {u"bubble_incoming_color"_s, formerIn}}
        << 0xFFD4D4D8u << 0xFFF4F4F5u << 19 << migration;
    // The stored colour is kept and the missing one takes its default. The gap is filled in memory
    // only, so nothing is written.
    QTest::newRow("only the incoming colour") << QVariantMap{{u"bubble_incoming_color"_s, qint64(0xFF112233)}}
                                              << 0xFFD4D4D8u << 0xFF112233u << 19 << QStringList();
    // The index is returned as stored and is not matched against the colours, which stay at their
    // defaults.
    QTest::newRow("index 25 without colours")
        << QVariantMap{{u"bubble_preset_index"_s, 25}} << 0xFFD4D4D8u << 0xFFF4F4F5u << 25 << QStringList();
    // The same index and colours would be moved without the mark; with it they stay and nothing is
    // written.
    QTest::newRow("chosen preset 10 is kept")
        << QVariantMap{{u"bubble_outgoing_color"_s, formerOut},
                       {u"bubble_incoming_color"_s, formerIn},
                       {u"bubble_preset_index"_s, 10},
                       {u"chosen"_s, 1}}
        << quint32(formerOut) << quint32(formerIn) << 10 << QStringList();
}

void SettingsRulesTest::bubbleLoad() {
    QFETCH(QVariantMap, stored);
    QFETCH(quint32, outgoing);
    QFETCH(quint32, incoming);
    QFETCH(int, presetIndex);
    QFETCH(QStringList, writes);
    {
        Preferences seed(path());
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            // "chosen" stands in the table for the notifier's own key, which is a bool, unlike the
            // integers of the other entries.
            if (it.key() == u"chosen") {
                seed.setBool(BubbleColorNotifier::presetChosenKey(), true);
            } else {
                seed.setInt(it.key(), it.value().toLongLong());
            }
        }
    }
    PreferencesWorld world(path());
    QStringList written;
    // Connected before the notifier is first read, since the move is written during that load and
    // its order would be lost otherwise.
    connect(&world.preferences(), &Preferences::changed, this,
            [&](const QString& key) { written.append(key); });
    BubbleColorNotifier& notifier = world.container.read(bubbleColorProvider);
    QCOMPARE(notifier.state().outgoing.rgba(), outgoing);
    QCOMPARE(notifier.state().incoming.rgba(), incoming);
    QCOMPARE(notifier.presetIndex(), presetIndex);
    QCOMPARE(written, writes);
    // Writes mean that the move took place, and it ends in the same default pair whatever was
    // stored, so fixed numbers fit these rows.
    if (!writes.isEmpty()) {
        // Colours are kept as their 32-bit ARGB value.
        QCOMPARE(*world.preferences().readInt(u"bubble_outgoing_color"_s), qint64(4292138200));
        // 4294243573 is 0xFFF4F4F5, and the outgoing 4292138200 is 0xFFD4D4D8. Both are stored as
        // positive numbers.
        QCOMPARE(*world.preferences().readInt(u"bubble_incoming_color"_s), qint64(4294243573));
        QCOMPARE(*world.preferences().readInt(u"bubble_preset_index"_s), 19);
    }
}

// A colour setter publishes the state and writes its own key; the index setter writes without
// publishing.
void SettingsRulesTest::bubbleSettersPublishInOrder() {
    PreferencesWorld world(path());
    BubbleColorNotifier& notifier = world.container.read(bubbleColorProvider);
    QList<BubbleColorSettings> seen;
    // Keeps a copy of the state per signal, so that the step between the two colours can be
    // checked afterwards.
    connect(&notifier, &NotifierBase::stateChanged, this, [&]() { seen.append(notifier.state()); });
    QStringList written;
    connect(&world.preferences(), &Preferences::changed, this,
            [&](const QString& key) { written.append(key); });
    const BubbleColorPreset preset = bubbleColorPresets().at(3);
    notifier.setOutgoingColor(QColor::fromRgba(preset.outgoing));
    notifier.setIncomingColor(QColor::fromRgba(preset.incoming));
    notifier.setPresetIndex(3);
    // Three setters but two signals: the index is not part of the published state.
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen.at(0).outgoing.rgba(), 0xFFD5F5E3u);
    // After the first setter the incoming colour is still the default. Listeners do see this mixed
    // pair for a moment.
    QCOMPARE(seen.at(0).incoming.rgba(), 0xFFF4F4F5u);
    QCOMPARE(seen.at(1).incoming.rgba(), 0xFFF0FFF0u);
    QCOMPARE(written,
             QStringList({u"bubble_outgoing_color"_s, u"bubble_incoming_color"_s, u"bubble_preset_index"_s}));
    QCOMPARE(notifier.presetIndex(), 3);
    QCOMPARE(*world.preferences().readInt(u"bubble_outgoing_color"_s), qint64(0xFFD5F5E3));
}

// Preset 10 has the very index and colours that the load takes for the former default, so this is
// the one choice that a restart could undo.
void SettingsRulesTest::chosenPresetTenSurvivesARestart() {
    {
        // The block ends the first world, so that the second has nothing but the file to go by.
        PreferencesWorld world(path());
        BubbleColorNotifier& notifier = world.container.read(bubbleColorProvider);
        const BubbleColorPreset preset = bubbleColorPresets().at(10);
        notifier.setOutgoingColor(QColor::fromRgba(preset.outgoing));
        notifier.setIncomingColor(QColor::fromRgba(preset.incoming));
        notifier.setPresetIndex(10);
        // Without the mark the next load would move the choice to index 19, as the rows of
        // bubbleLoad show.
        notifier.markPresetChosen();
    }
    PreferencesWorld restarted(path());
    BubbleColorNotifier& notifier = restarted.container.read(bubbleColorProvider);
    // Index and colours are checked together, because the move would replace all three.
    QCOMPARE(notifier.presetIndex(), 10);
    QCOMPARE(notifier.state().outgoing.rgba(), 0xFFDDD6FEu);
    QCOMPARE(notifier.state().incoming.rgba(), 0xFFF5F3FFu);
}

ZUVARO_TEST_MAIN(SettingsRulesTest)
#include "tst_settings_rules.moc"
