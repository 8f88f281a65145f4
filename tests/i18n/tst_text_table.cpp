/*
 * Tests the app's translated texts: how a language code becomes a language, how a key becomes a
 * text, and how the chosen language is stored and announced. The table tests walk the real rows
 * and compare them with expectations kept here, so changing the rows, placeholders or getters
 * means changing those expectations too. Data-driven tests take their cases from a matching _data
 * slot and run once per case. The current language is shared state that outlives a test, since
 * constructing an AppLocalizations or a LanguageNotifier changes it. Storage tests work on a
 * preferences file in a temporary directory, so they leave nothing behind.
 */
#include "app/core/i18n/app_language.h"
#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/text_table.h"
#include "app/core/utils/preferences_provider.h"
#include "framework/preferences.h"
#include "framework/state/provider_container.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/test_class_runner.h"

#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace Qt::StringLiterals;

namespace {

// Keys whose rows carry named placeholders, with the names each must hold in every language.
const QHash<QString, QStringList>& placeholderRows() {
    // Each list must be in alphabetical order, because the test sorts the names it finds before
    // comparing: "friend" stands before "name" although the texts mention the name first.
    static const QHash<QString, QStringList> rows = {
        {QStringLiteral("tap_to_view_burn_after_read"), {QStringLiteral("seconds")}},
        {QStringLiteral("remove_contact_confirm"), {QStringLiteral("name")}},
        {QStringLiteral("remove_contact_success"), {QStringLiteral("name")}},
        {QStringLiteral("add_contact_success"), {QStringLiteral("name")}},
        {QStringLiteral("send_contact_success"), {QStringLiteral("friend"), QStringLiteral("name")}},
        {QStringLiteral("clear_chat_with_user"), {QStringLiteral("name")}},
        {QStringLiteral("block_user_title"), {QStringLiteral("name")}},
        {QStringLiteral("unblock_confirm"), {QStringLiteral("name")}},
        {QStringLiteral("forwarded_to"), {QStringLiteral("name")}},
        {QStringLiteral("delete_selected_messages"), {QStringLiteral("count")}},
        {QStringLiteral("delete_selected_messages_one"), {QStringLiteral("count")}},
        {QStringLiteral("selected_messages_count"), {QStringLiteral("count")}},
        {QStringLiteral("selected_messages_count_one"), {QStringLiteral("count")}},
    };
    return rows;
}

// Puts an underscore before each upper-case letter and lowers it, so "neverReset" becomes
// "never_reset". Capitals in a row are split one by one ("appURL" gives "app_u_r_l"), and digits
// get no underscore.
QString camelToSnake(const QString& name) {
    QString out;
    for (const QChar c : name) {
        if (c.isUpper()) {
            out += u'_';
            out += c.toLower();
        } else {
            out += c;
        }
    }
    return out;
}

// Ties a getter's C++ name to the key it should read and to a pointer to the getter itself, so one
// loop can check the name, the key and the returned text.
struct GetterEntry {
    const char* name;
    const char* key;
    QString (AppLocalizations::*getter)() const;
};

// Expanded once per getter in the shared list. The # operator turns the method name into a string,
// while the same token also forms the member pointer, so the two can't drift apart. The trailing
// comma separates the array entries.
#define ZUVARO_GETTER_ENTRY(name, key) GetterEntry{#name, key, &AppLocalizations::name},
const GetterEntry kGetters[] = {ZUVARO_APP_LOCALIZATION_GETTERS(ZUVARO_GETTER_ENTRY)};
#undef ZUVARO_GETTER_ENTRY

// A table with holes, to drive the fallback rule of a lookup.
constexpr detail::TextRow kFixtureRows[] = {
    {u"everywhere", u"简", u"繁", u"English"},
    {u"no_traditional", u"只有简体", nullptr, u"Only simplified and English"},
    {u"no_english", u"没有英文", u"沒有英文", nullptr},
    {u"english_only", nullptr, nullptr, u"English only"},
};

}  // namespace

// Qt Test finds the tests through the private slots and pairs a test with its data by name, so a
// test and its _data slot must be renamed together.
class TextTableTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test and before each data row, so a language left behind by the previous
    // case can't decide the next one.
    void init() { AppLocalizations::setCurrentLanguage(AppLanguage::zhCN); }

    void languageFromCode_data();
    void languageFromCode();
    void languageData();

    void get_data();
    void get();
    void fallbackRule_data();
    void fallbackRule();
    void everyKeyHasThreeTexts();
    void placeholdersAreTheSameInEveryLanguage();
    void countOfOne_data();
    void countOfOne();
    void gettersReadTheirKeys();
    void makingLocalizationsSetsTheCurrentLanguage();

    void pickByLanguage_data();
    void pickByLanguage();
    void pickByCode_data();
    void pickByCode();

    void storedLanguageLoads_data();
    void storedLanguageLoads();
    void nothingStoredWritesNothing();
    void setLanguagePersistsAndIsCurrentForWatchers();
    void providerReadsThePreferencesItIsGiven();
};

// Codes match exactly: case counts, spaces are not trimmed and a region suffix is not cut off.
// Whatever doesn't match gives simplified Chinese, so "en_US" and " en " do not lead to English.
void TextTableTest::languageFromCode_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<AppLanguage>("language");
    QTest::newRow("zh_CN") << QStringLiteral("zh_CN") << AppLanguage::zhCN;
    QTest::newRow("zh_TW exactly") << QStringLiteral("zh_TW") << AppLanguage::zhTW;
    QTest::newRow("en") << QStringLiteral("en") << AppLanguage::en;
    QTest::newRow("zh_tw in lower case") << QStringLiteral("zh_tw") << AppLanguage::zhCN;
    QTest::newRow("en_US") << QStringLiteral("en_US") << AppLanguage::zhCN;
    QTest::newRow("EN") << QStringLiteral("EN") << AppLanguage::zhCN;
    QTest::newRow("empty") << QString() << AppLanguage::zhCN;
    QTest::newRow("spaces around") << QStringLiteral(" en ") << AppLanguage::zhCN;
}

void TextTableTest::languageFromCode() {
    QFETCH(QString, code);
    QFETCH(AppLanguage, language);
    QCOMPARE(appLanguageFromCode(code), language);
}

// Pins the order, codes and native names of the choices, and the locales that go with them.
void TextTableTest::languageData() {
    const QList<LanguageChoice> choices = languageChoices();
    const QList<LanguageChoice> expected = {
        {AppLanguage::zhCN, QStringLiteral("zh_CN"), QStringLiteral("简体中文")},
        {AppLanguage::zhTW, QStringLiteral("zh_TW"), QStringLiteral("繁體中文")},
        {AppLanguage::en, QStringLiteral("en"), QStringLiteral("English")},
    };
    QVERIFY(choices == expected);
    // The position in the list must equal the enum's numeric value, and each code must lead back
    // to its own language. Reordering either the enum or the list alone fails here.
    for (int i = 0; i < choices.size(); ++i) {
        QCOMPARE(int(choices[i].language), i);
        QCOMPARE(appLanguageFromCode(choices[i].code), choices[i].language);
    }
    // Locales follow the same order as the choices. English carries the United States territory
    // here although its code is a plain "en".
    const QList<QLocale> locales = supportedLocales();
    QCOMPARE(locales.size(), 3);
    QCOMPARE(locales[0].language(), QLocale::Chinese);
    QCOMPARE(locales[0].territory(), QLocale::China);
    QCOMPARE(locales[1].language(), QLocale::Chinese);
    QCOMPARE(locales[1].territory(), QLocale::Taiwan);
    QCOMPARE(locales[2].language(), QLocale::English);
    QCOMPARE(locales[2].territory(), QLocale::UnitedStates);
}

// Each entry holds one key and its three texts and is spread into three data rows, so "save"
// yields "save zh_CN", "save zh_TW" and "save en". The "Save" entry shows that lookup is
// case-sensitive: it misses the "save" row and answers with itself.
void TextTableTest::get_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    const struct {
        const char* key;
        const char* zhCN;
        const char* zhTW;
        const char* en;
    } rows[] = {
        {"app_name", "Zuvaro", "Zuvaro", "Zuvaro"},
        {"save", "保存", "儲存", "Save"},
        {"login", "登录", "登入", "Login"},
        {"username_format_error", "用户名只能包含英文、数字和下划线", "使用者名稱只能包含英文、數字和底線",
         "Username can only contain letters, numbers and underscores"},
        {"send_contact_success", "已将 {name} 的名片发送给 {friend}", "已將 {name} 的名片傳送給 {friend}",
         "{name}'s card sent to {friend}"},
        {"minutes_ago", "分钟前", "分鐘前", "min ago"},
        {"unblock_suffix", "的屏蔽吗？", "的封鎖嗎？", "?"},
        {"never_reset", "从未重置", "從未重置", "Never"},
        // Present but empty in English: the empty text, not the key.
        {"count_suffix", "个", "個", ""},
        // Missing everywhere: the key itself.
        {"no_such_key", "no_such_key", "no_such_key", "no_such_key"},
        {"Save", "Save", "Save", "Save"},
        // The empty key is missing too, so it answers itself: the empty text.
        {"", "", "", ""},
    };
    for (const auto& row : rows) {
        // The narrow literals hold Chinese characters, so they have to be read as UTF-8; a Latin-1
        // conversion would garble them.
        const QString key = QString::fromUtf8(row.key);
        QTest::addRow("%s zh_CN", row.key) << AppLanguage::zhCN << key << QString::fromUtf8(row.zhCN);
        QTest::addRow("%s zh_TW", row.key) << AppLanguage::zhTW << key << QString::fromUtf8(row.zhTW);
        QTest::addRow("%s en", row.key) << AppLanguage::en << key << QString::fromUtf8(row.en);
    }
}

// The lookup returns the text as stored, with placeholders such as {name} still in it; filling
// them in is left to the caller.
void TextTableTest::get() {
    QFETCH(AppLanguage, language);
    QFETCH(QString, key);
    QFETCH(QString, text);
    QCOMPARE(AppLocalizations(language).get(key), text);
}

// Traditional Chinese tries its own text, then the simplified one, then the key. Simplified
// Chinese and English go straight from their own text to the key, so an English reader sees
// "no_english" rather than a Chinese sentence.
void TextTableTest::fallbackRule_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("own text") << AppLanguage::zhTW << QStringLiteral("everywhere") << QStringLiteral("繁");
    QTest::newRow("traditional falls back to simplified")
        << AppLanguage::zhTW << QStringLiteral("no_traditional") << QStringLiteral("只有简体");
    QTest::newRow("english falls back to the key")
        << AppLanguage::en << QStringLiteral("no_english") << QStringLiteral("no_english");
    QTest::newRow("simplified missing gives the key")
        << AppLanguage::zhCN << QStringLiteral("english_only") << QStringLiteral("english_only");
    QTest::newRow("traditional without simplified gives the key")
        << AppLanguage::zhTW << QStringLiteral("english_only") << QStringLiteral("english_only");
    QTest::newRow("unknown key in english")
        << AppLanguage::en << QStringLiteral("absent") << QStringLiteral("absent");
}

void TextTableTest::fallbackRule() {
    QFETCH(AppLanguage, language);
    QFETCH(QString, key);
    QFETCH(QString, text);
    // Uses a small table of its own because the app's rows have no holes, as everyKeyHasThreeTexts
    // checks, and so could not reach these fallbacks.
    const detail::TextTable table(kFixtureRows);
    QCOMPARE(table.get(language, key), text);
}

// Only a count of exactly one takes the singular, so zero reads "Delete 0 messages". The last row
// covers a key with no singular text: a count of one must still find "members" instead of echoing
// a key that isn't in the table.
void TextTableTest::countOfOne_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("count");
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("text");
    QTest::newRow("one, en") << u"selected_messages_count"_s << 1 << AppLanguage::en
                             << u"1 message selected"_s;
    QTest::newRow("two, en") << u"selected_messages_count"_s << 2 << AppLanguage::en
                             << u"2 messages selected"_s;
    QTest::newRow("none, en") << u"delete_selected_messages"_s << 0 << AppLanguage::en
                              << u"Delete 0 messages"_s;
    QTest::newRow("one delete, en") << u"delete_selected_messages"_s << 1 << AppLanguage::en
                                    << u"Delete 1 message"_s;
    QTest::newRow("one, zh-CN") << u"selected_messages_count"_s << 1 << AppLanguage::zhCN
                                << u"已选择 1 条消息"_s;
    QTest::newRow("one, zh-TW") << u"delete_selected_messages"_s << 1 << AppLanguage::zhTW
                                << u"刪除 1 條訊息"_s;
    QTest::newRow("a key without a singular") << u"members_count"_s << 1 << AppLanguage::en << u"members"_s;
}

// A count of one takes the singular in English; Chinese reads the same for every count.
void TextTableTest::countOfOne() {
    QFETCH(QString, key);
    QFETCH(int, count);
    QFETCH(AppLanguage, language);
    QFETCH(QString, text);
    // Choosing the key and filling in the number are separate steps. With
    // "selected_messages_count" and 1 in English, the text found is "{count} message selected",
    // and the replacement then gives "1 message selected".
    QCOMPARE(AppLocalizations(language)
                 .get(AppLocalizations::countKey(key, count))
                 .replace(u"{count}"_s, QString::number(count)),
             text);
}

// Guards the whole table against duplicate keys, missing or blank texts, and texts in the wrong
// script.
void TextTableTest::everyKeyHasThreeTexts() {
    const auto rows = detail::appTextRows();
    // The exact row count makes an accidental loss or addition visible. Update it whenever a row
    // is added or removed.
    QCOMPARE(rows.size(), size_t(578));
    QSet<QString> keys;
    for (const detail::TextRow& row : rows) {
        const QString key = QString::fromUtf16(row.key);
        QVERIFY2(!keys.contains(key), qPrintable(QStringLiteral("duplicate key ") + key));
        keys.insert(key);
        for (const AppLanguage language : {AppLanguage::zhCN, AppLanguage::zhTW, AppLanguage::en}) {
            // Reads the row's text directly instead of through get(), whose fallback would cover a
            // missing text with the simplified one or the key.
            const char16_t* raw = detail::TextTable::text(row, language);
            QVERIFY2(raw != nullptr, qPrintable(key + QStringLiteral(" lacks ") + appLanguageCode(language)));
            const QString text = QString::fromUtf16(raw);
            // The English count_suffix is the one text allowed to be blank: Chinese puts a measure
            // word after a number where English has none.
            const bool mayBeEmpty = key == u"count_suffix" && language == AppLanguage::en;
            QVERIFY2(mayBeEmpty || !text.trimmed().isEmpty(),
                     qPrintable(key + QStringLiteral(" is empty in ") + appLanguageCode(language)));
            // A missing text is answered with its key, so a text equal to its key could not be
            // told apart from a failed lookup.
            QVERIFY2(text != key,
                     qPrintable(key + QStringLiteral(" echoes its key in ") + appLanguageCode(language)));
        }
        // English texts are English; Chinese texts are Chinese, but for the product name.
        static const QRegularExpression han(QStringLiteral("[\\x{4E00}-\\x{9FFF}]"));
        // A single Han character in an English text fails the row, which catches a Chinese text
        // placed in the wrong column.
        QVERIFY2(!QString::fromUtf16(row.en).contains(han), qPrintable(key));
        if (key != u"app_name") {
            QVERIFY2(QString::fromUtf16(row.zhCN).contains(han) || key == u"count_suffix" ||
                         key == u"unblock_suffix",
                     qPrintable(key));
        }
    }
    QCOMPARE(AppLocalizations(AppLanguage::en).get(u"count_suffix"), QString());
}

// A placeholder lost or misspelled in one translation would stay unfilled for that language only,
// so each language's names are compared with the same expected list.
void TextTableTest::placeholdersAreTheSameInEveryLanguage() {
    static const QRegularExpression placeholder(QStringLiteral("\\{([a-z]+)\\}"));
    QSet<QString> withPlaceholders;
    for (const detail::TextRow& row : detail::appTextRows()) {
        const QString key = QString::fromUtf16(row.key);
        for (const AppLanguage language : {AppLanguage::zhCN, AppLanguage::zhTW, AppLanguage::en}) {
            const QString text = QString::fromUtf16(detail::TextTable::text(row, language));
            QStringList names;
            for (const QRegularExpressionMatch& match : placeholder.globalMatch(text)) {
                names.append(match.captured(1));
            }
            // Sorting and removing duplicates leaves word order and repetition free to differ
            // between languages; only the set of names has to agree.
            names.sort();
            names.removeDuplicates();
            if (!names.isEmpty()) {
                withPlaceholders.insert(key);
            }
            // A key not listed in placeholderRows yields an empty list here, so a new placeholder
            // in any other row fails until it is listed.
            QCOMPARE(names, placeholderRows().value(key));
            // A stray brace would reach the screen unreplaced.
            QCOMPARE(text.count(u'{'), text.count(u'}'));
        }
    }
    // Covers the opposite direction. The loop visits only rows that exist, so a listed key that
    // has left the table would go unnoticed without this count, which equals the number of entries
    // in placeholderRows.
    QCOMPARE(withPlaceholders.size(), 13);
}

// Checks each getter three ways: its name follows from its key, its key exists in the table, and
// calling it gives the same text as looking the key up.
void TextTableTest::gettersReadTheirKeys() {
    QCOMPARE(std::size(kGetters), size_t(222));
    const detail::TextTable& table = detail::appTextTable();
    // Starts below the first index so that a getter for row 0 passes the strict comparison.
    qsizetype previousRow = -1;
    for (const GetterEntry& entry : kGetters) {
        const QString name = QString::fromLatin1(entry.name);
        const QString key = QString::fromLatin1(entry.key);
        // Named after the key, but for three names that cannot or do not follow it.
        static const QHash<QString, QString> exceptions = {
            {QStringLiteral("languageText"), QStringLiteral("language")},
            {QStringLiteral("select"), QStringLiteral("select_action")},
            {QStringLiteral("deleteText"), QStringLiteral("delete")}};
        // The derived name serves as the default when the getter is not an exception. "deleteText"
        // is one because delete is a C++ keyword, and "languageText" because language() already
        // returns the language itself.
        QCOMPARE(key, exceptions.value(name, camelToSnake(name)));
        const detail::TextRow* row = table.find(key);
        QVERIFY2(row != nullptr, qPrintable(key));
        // In table order.
        const qsizetype position = row - detail::appTextRows().data();
        // The position comes from subtracting pointers, which works because find() answers with a
        // row of that same array. Strictly rising positions also rule out two getters for one key.
        QVERIFY2(position > previousRow, qPrintable(key));
        previousRow = position;
        for (const AppLanguage language : {AppLanguage::zhCN, AppLanguage::zhTW, AppLanguage::en}) {
            const AppLocalizations texts(language);
            // The inner parentheses are required: a call binds more tightly than .*, so without
            // them the expression would not compile.
            QCOMPARE((texts.*entry.getter)(), texts.get(key));
        }
    }
    QCOMPARE(AppLocalizations(AppLanguage::zhTW).languageText(), QStringLiteral("語言"));
    QCOMPARE(AppLocalizations(AppLanguage::en).select(), QStringLiteral("Select"));
    QCOMPARE(AppLocalizations(AppLanguage::en).typing(), QStringLiteral("typing..."));
}

// Construction has a side effect: the newest AppLocalizations decides what current() answers,
// while older values keep the language they were made with. The first check relies on init()
// having set simplified Chinese.
void TextTableTest::makingLocalizationsSetsTheCurrentLanguage() {
    QCOMPARE(AppLocalizations::currentLanguage(), AppLanguage::zhCN);
    const AppLocalizations english(AppLanguage::en);
    QCOMPARE(AppLocalizations::currentLanguage(), AppLanguage::en);
    QCOMPARE(AppLocalizations::current().language(), AppLanguage::en);
    QCOMPARE(AppLocalizations::current().cancel(), QStringLiteral("Cancel"));
    const AppLocalizations traditional(AppLanguage::zhTW);
    QCOMPARE(AppLocalizations::currentLanguage(), AppLanguage::zhTW);
    QCOMPARE(english.cancel(), QStringLiteral("Cancel"));  // a made value keeps its language
}

void TextTableTest::pickByLanguage_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("text");
    QTest::newRow("zh_CN") << AppLanguage::zhCN << QStringLiteral("发送");
    QTest::newRow("zh_TW") << AppLanguage::zhTW << QStringLiteral("發送");
    QTest::newRow("en") << AppLanguage::en << QStringLiteral("Send");
}

// Covers both forms, one with an explicit language and one that uses the current language. The
// texts go in as English, simplified, traditional, unlike the table's rows, which put English
// last; all are strings, so a mix-up compiles silently.
void TextTableTest::pickByLanguage() {
    QFETCH(AppLanguage, language);
    QFETCH(QString, text);
    const QString en = QStringLiteral("Send"), zhCN = QStringLiteral("发送"), zhTW = QStringLiteral("發送");
    QCOMPARE(pickText(language, en, zhCN, zhTW), text);
    AppLocalizations::setCurrentLanguage(language);
    QCOMPARE(pickText(en, zhCN, zhTW), text);
}

void TextTableTest::pickByCode_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("Send");
    QTest::newRow("zh_TW") << QStringLiteral("zh_TW") << QStringLiteral("發送");
    QTest::newRow("zh_CN") << QStringLiteral("zh_CN") << QStringLiteral("发送");
    QTest::newRow("en_US counts as simplified") << QStringLiteral("en_US") << QStringLiteral("发送");
    QTest::newRow("zh_tw counts as simplified") << QStringLiteral("zh_tw") << QStringLiteral("发送");
    QTest::newRow("empty counts as simplified") << QString() << QStringLiteral("发送");
}

// Codes follow the same rule as appLanguageFromCode: exact match, otherwise simplified.
void TextTableTest::pickByCode() {
    QFETCH(QString, code);
    QFETCH(QString, text);
    QCOMPARE(pickTextForCode(code, QStringLiteral("Send"), QStringLiteral("发送"), QStringLiteral("發送")),
             text);
}

void TextTableTest::storedLanguageLoads_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<AppLanguage>("language");
    QTest::newRow("en") << QVariant(QStringLiteral("en")) << AppLanguage::en;
    QTest::newRow("zh_TW") << QVariant(QStringLiteral("zh_TW")) << AppLanguage::zhTW;
    QTest::newRow("zh_CN") << QVariant(QStringLiteral("zh_CN")) << AppLanguage::zhCN;
    QTest::newRow("unknown code") << QVariant(QStringLiteral("fr")) << AppLanguage::zhCN;
    QTest::newRow("empty code") << QVariant(QStringLiteral("")) << AppLanguage::zhCN;
    // The number 2 is the enum value of English, as languageData shows, yet it must load as
    // simplified Chinese: only a stored code string counts.
    QTest::newRow("a number instead of a code") << QVariant(qint64(2)) << AppLanguage::zhCN;
}

void TextTableTest::storedLanguageLoads() {
    QFETCH(QVariant, stored);
    QFETCH(AppLanguage, language);
    QTemporaryDir dir;
    Preferences preferences(dir.filePath(QStringLiteral("preferences.ini")));
    // The value is written with its own type, so the numeric case really puts an integer where the
    // notifier expects a string.
    if (stored.typeId() == QMetaType::QString) {
        preferences.setString(LanguageNotifier::preferenceKey(), stored.toString());
    } else {
        preferences.setInt(LanguageNotifier::preferenceKey(), stored.toLongLong());
    }
    // Starts from traditional Chinese so that the rows expecting simplified or English pass only
    // if the notifier itself sets the current language.
    AppLocalizations::setCurrentLanguage(AppLanguage::zhTW);
    const LanguageNotifier notifier(preferences);
    QCOMPARE(notifier.state(), language);
    QCOMPARE(AppLocalizations::currentLanguage(), language);
}

// With nothing stored, the notifier starts in simplified Chinese even though English was current,
// and the default is not saved as if the user had chosen it.
void TextTableTest::nothingStoredWritesNothing() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.ini"));
    Preferences preferences(path);
    // The spy is attached before the notifier exists, so it would also record a write made during
    // construction.
    QSignalSpy changes(&preferences, &Preferences::changed);
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    const LanguageNotifier notifier(preferences);
    QCOMPARE(notifier.state(), AppLanguage::zhCN);
    QCOMPARE(AppLocalizations::currentLanguage(), AppLanguage::zhCN);
    QCOMPARE(changes.count(), 0);
    QVERIFY(!preferences.contains(LanguageNotifier::preferenceKey()));
}

// Follows one choice all the way: the state, the current language seen by listeners, the stored
// code, and the value read after reopening the file.
void TextTableTest::setLanguagePersistsAndIsCurrentForWatchers() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.ini"));
    {
        Preferences preferences(path);
        LanguageNotifier notifier(preferences);
        QList<AppLanguage> seenByWatchers;
        QStringList textsSeen;
        // The lambda records what a listener sees at the moment of the signal, not afterwards. If
        // setLanguage emitted before updating the current language, the old language would land in
        // these lists.
        connect(&notifier, &NotifierBase::stateChanged, this, [&] {
            seenByWatchers.append(AppLocalizations::currentLanguage());
            textsSeen.append(AppLocalizations::current().cancel());
        });
        notifier.setLanguage(AppLanguage::en);
        QCOMPARE(notifier.state(), AppLanguage::en);
        // Watchers are told synchronously and already read the new language.
        QCOMPARE(seenByWatchers, QList<AppLanguage>{AppLanguage::en});
        QCOMPARE(textsSeen, QStringList{QStringLiteral("Cancel")});
        QCOMPARE(preferences.getString(LanguageNotifier::preferenceKey()), QStringLiteral("en"));
        // Comes after the checks on the recorded lists, because this second change triggers the
        // listener again and adds another entry to both.
        notifier.setLanguage(AppLanguage::zhTW);
        QCOMPARE(AppLocalizations::current().cancel(), QStringLiteral("取消"));
        QCOMPARE(AppLocalizations::current().save(), QStringLiteral("儲存"));
    }
    // The next start reads the choice back from the file.
    Preferences reopened(path);
    // The first Preferences and notifier are gone by now, so the choice can come only from the
    // file. It must be the last one made, traditional Chinese, not the English set before it.
    const LanguageNotifier next(reopened);
    QCOMPARE(next.state(), AppLanguage::zhTW);
}

void TextTableTest::providerReadsThePreferencesItIsGiven() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.ini"));
    // Spells the key out instead of calling preferenceKey(), which pins the name used in existing
    // files: renaming it would make saved choices unreadable. The temporary object ends with this
    // statement, before the container opens the same file.
    Preferences(path).setString(QStringLiteral("app_language"), QStringLiteral("en"));
    ProviderContainer container;
    // The override has to be in place before the first watch, since that is when the language
    // notifier is built from the preferences it is given.
    container.overrideProvider(preferencesProvider,
                               [path](ProviderContainer&) { return std::make_unique<Preferences>(path); });
    Subscription<LanguageNotifier> language = container.watch(languageProvider);
    QCOMPARE(language->state(), AppLanguage::en);
    // Compares addresses, not values: reading and watching must reach the same notifier, otherwise
    // a change made through one would not show in the other.
    QCOMPARE(&container.read(languageProvider), &language.get());
}

// The test class is declared in a .cpp file, so the moc output for its Q_OBJECT macro has to be
// included at the end, after the class definition it refers to.
ZUVARO_TEST_MAIN(TextTableTest)
#include "tst_text_table.moc"
