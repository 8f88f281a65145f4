/*
 * Checks how server messages, mostly Simplified Chinese, become texts in the interface language.
 * The table tests send each message through localizeServerMessage once per language and compare
 * three answers, with or without fallbacks supplied by the caller. The language is global state,
 * so every test starts from Simplified Chinese and puts it back. Two further checks go beneath
 * that function: one walks the rule table for duplicates and unreachable entries, the other pins
 * the character range that counts as Han.
 */
#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/utils/han_text.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/optional_metatypes.h"
#include "tests/support/test_class_runner.h"

#include <QSet>
#include <QTest>

using namespace zuvaro::app;

namespace {

// Typed, because the test columns hold std::optional<QString> and a bare std::nullopt has a
// different type.
const std::optional<QString> kNone = std::nullopt;

// The result always holds a value, so some("") is a given but empty text and differs from kNone.
std::optional<QString> some(const char* text) {
    return QString::fromUtf8(text);
}

}  // namespace

class ServerMessageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Set before each test as well as after it, so the first test does not depend on the language
    // the process starts with. The cleanup also covers a comparison that fails midway through a
    // language loop.
    void init() { AppLocalizations::setCurrentLanguage(AppLanguage::zhCN); }
    void cleanup() { AppLocalizations::setCurrentLanguage(AppLanguage::zhCN); }

    void knownTexts_data();
    void knownTexts();
    void fallbacks_data();
    void fallbacks();
    void wholeTextRulesAreComplete();
    void readsTheLanguageAtTheMomentOfTheCall();
    void hanTest_data();
    void hanTest();
};

// Each row: a server text and the three answers, with no fallbacks given.
void ServerMessageTest::knownTexts_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("en");
    QTest::addColumn<QString>("zhTW");
    QTest::addColumn<QString>("zhCN");
    // Takes name, message, English, Traditional, Simplified. All five are plain UTF-8 strings, so
    // two swapped arguments still compile and show up only as a failing row.
    const auto row = [](const char* name, const char* message, const char* en, const char* zhTW,
                        const char* zhCN) {
        QTest::newRow(name) << QString::fromUtf8(message) << QString::fromUtf8(en) << QString::fromUtf8(zhTW)
                            << QString::fromUtf8(zhCN);
    };
    // Whole texts.
    row("sign in first, padded", "  请先登录\n", "Please sign in first", "請先登入", "请先登录");
    // The bare text has an answer of its own; with something after it the prefix rule answers
    // "Invalid request parameters" instead.
    row("bare parameter error", "参数错误", "Invalid parameters", "參數錯誤", "参数错误");
    // This also begins with the words of the prefix rule, so it shows that whole texts are tried
    // first.
    row("whole text with its own parameter wording", "参数错误：用户名3-20位，密码6-20位",
        "Invalid parameters: username must be 3-20 characters and password must be 6-20 characters",
        "參數錯誤：使用者名稱 3-20 位，密碼 6-20 位", "参数错误：用户名3-20位，密码6-20位");
    // The Simplified answer keeps the server's spacing, while the Traditional one puts a space
    // after "Token".
    row("token format", "Token格式错误", "Invalid token format", "Token 格式錯誤", "Token格式错误");
    row("wrong credentials", "用户名或密码错误", "Incorrect username or password", "使用者名稱或密碼錯誤",
        "用户名或密码错误");
    row("wallet balance", "钱包余额不足", "Insufficient wallet balance", "錢包餘額不足", "钱包余额不足");
    row("membership plan", "会员套餐不存在或已下架",
        "The membership plan does not exist or is no longer available", "會員方案不存在或已下架",
        "会员套餐不存在或已下架");
    row("red packet", "红包已被领完", "All of the red packet has been claimed", "紅包已被領完",
        "红包已被领完");
    row("last whole text", "消息不存在", "Message does not exist", "訊息不存在", "消息不存在");
    // The prefix rule: the field name stays, and it wins over every contains rule.
    row("parameter error with a field", "参数错误: username", "Invalid request parameters",
        "參數錯誤: username", "参数错误: username");
    // Contains the words that the session rule further down looks for, yet the prefix decides. In
    // Traditional only the prefix is converted; the rest stays as the server wrote it.
    row("parameter error that also names a session", "参数错误，登录态已失效", "Invalid request parameters",
        "參數錯誤，登录态已失效", "参数错误，登录态已失效");
    // Contains rules, in order: the device rule comes before the general session one.
    row("device session", "当前设备登录态已失效，请重新登录",
        "This device session is no longer valid. Please sign in again.", "目前裝置登入狀態已失效，請重新登入",
        "当前设备登录态已失效，请重新登录");
    // Without the words for the current device the general session rule applies. A contains rule
    // replaces the whole sentence, so even the Simplified answer differs from what the server
    // sent.
    row("session without the device", "您的登录态已失效", "Your session has expired. Please sign in again.",
        "登入狀態已失效，請重新登入", "登录态已失效，请重新登录");
    row("password changed", "密码已被修改，请重新登录", "Your password was changed. Please sign in again.",
        "密碼已被修改，請重新登入", "密码已被修改，请重新登录");
    row("session updated", "会话已更新", "The session has changed. Please sign in again.",
        "會話已更新，請重新登入", "会话已更新，请重新登录");
    // The apology and the exclamation mark are gone from all three answers.
    row("frozen", "抱歉，账号已被冻结！", "Your account has been frozen.", "您的帳號已被凍結",
        "您的账号已被冻结");
    row("token inside a sentence", "认证失败：Token无效或已过期", "The token is invalid or expired",
        "Token 無效或已過期", "Token无效或已过期");
    // The cause after the colon is dropped and a hint to try again later takes its place.
    row("sms inside a sentence", "短信发送失败: 网关超时", "Failed to send the SMS. Please try again later.",
        "簡訊發送失敗，請稍後重試", "短信发送失败，请稍后重试");
    // The number of attempts left is lost in every language, since the answer is a fixed text.
    row("code inside a sentence", "验证码错误，还可尝试2次", "Incorrect verification code", "驗證碼錯誤",
        "验证码错误");
    row("qr inside a sentence", "该二维码已过期", "The QR code has expired", "QR 碼已過期", "二维码已过期");
    // The two membership patterns, over the whole text only.
    row("group limit", "当前会员最多可创建 5 个群聊", "Your current VIP plan can create up to 5 groups",
        "目前會員最多可建立 5 個群聊", "当前会员最多可创建 5 个群聊");
    // The number is carried over from the message: 12 here, 5 in the group row.
    row("channel limit", "当前会员最多可创建 12 个频道", "Your current VIP plan can create up to 12 channels",
        "目前會員最多可建立 12 個頻道", "当前会员最多可创建 12 个频道");
    // The added words keep the pattern from matching the whole text, and no other rule applies. It
    // is then treated as unknown Chinese: the generic text in English, the message itself in both
    // Chinese variants.
    row("group limit with text after it", "当前会员最多可创建 5 个群聊，请升级",
        "Request failed. Please try again.", "当前会员最多可创建 5 个群聊，请升级",
        "当前会员最多可创建 5 个群聊，请升级");
    row("group limit with text before it", "提示：当前会员最多可创建 5 个群聊",
        "Request failed. Please try again.", "提示：当前会员最多可创建 5 个群聊",
        "提示：当前会员最多可创建 5 个群聊");
    // The pattern wants digits; a number written as a Chinese character does not match.
    row("group limit without a number", "当前会员最多可创建 五 个群聊", "Request failed. Please try again.",
        "当前会员最多可创建 五 个群聊", "当前会员最多可创建 五 个群聊");
    // Contacts, after the patterns; two wordings share one answer.
    row("already a contact", "对方已经是联系人", "This user is already in your contacts", "已是聯絡人",
        "已经是联系人");
    // The Simplified answer is the shared wording and not this message's own text.
    row("already a contact, short", "已是联系人", "This user is already in your contacts", "已是聯絡人",
        "已经是联系人");
    row("adding yourself", "不能将自己添加为联系人", "You cannot add yourself as a contact",
        "不能將自己新增為聯絡人", "不能将自己添加为联系人");
    // Matches although more text follows; the cause after the colon is not shown.
    row("adding failed", "添加联系人失败：网络异常", "Failed to add contact", "新增聯絡人失敗",
        "添加联系人失败");
    row("loading contacts", "获取联系人失败", "Failed to load contacts", "取得聯絡人失敗", "获取联系人失败");
    row("no such contact", "联系人不存在", "Contact does not exist", "聯絡人不存在", "联系人不存在");
    // Texts without Han characters pass through in every language.
    row("english sentence", "  Invite code expired  ", "Invite code expired", "Invite code expired",
        "Invite code expired");
    // A code with digits is left alone too: what counts is that there is no Han character, not
    // that the text is English.
    row("digits and symbols", "E1001: 429", "E1001: 429", "E1001: 429", "E1001: 429");
    // Unknown Chinese without fallbacks: the generic text in English, the text itself in Chinese.
    row("unknown chinese", "服务器开小差了", "Request failed. Please try again.", "服务器开小差了",
        "服务器开小差了");
    // Nothing to show: the generic fallback.
    row("blank", " \t\n ", "Request failed. Please try again.", "請求失敗，請稍後重試",
        "请求失败，请稍后重试");
    // Treated like the blank text above, so an empty message never leads to an empty answer here.
    row("empty", "", "Request failed. Please try again.", "請求失敗，請稍後重試", "请求失败，请稍后重试");
}

void ServerMessageTest::knownTexts() {
    QFETCH(QString, message);
    QFETCH(QString, en);
    QFETCH(QString, zhTW);
    QFETCH(QString, zhCN);
    const std::pair<AppLanguage, QString> expected[] = {
        {AppLanguage::en, en}, {AppLanguage::zhTW, zhTW}, {AppLanguage::zhCN, zhCN}};
    // One message is asked for in all three languages in a row, so an answer that stuck to an
    // earlier language would fail on the second or third round.
    for (const auto& [language, text] : expected) {
        AppLocalizations::setCurrentLanguage(language);
        QCOMPARE(localizeServerMessage(message), text);
    }
}

// Each row: a message, the fallbacks given and the three answers.
void ServerMessageTest::fallbacks_data() {
    // The message is optional as well, so an absent one can be told from an empty one. Mind the
    // order of the columns: the fallbacks come as English, Simplified, Traditional, but the
    // answers as English, Traditional, Simplified.
    QTest::addColumn<std::optional<QString>>("message");
    QTest::addColumn<std::optional<QString>>("fallbackEn");
    QTest::addColumn<std::optional<QString>>("fallbackZhCN");
    QTest::addColumn<std::optional<QString>>("fallbackZhTW");
    QTest::addColumn<QString>("en");
    QTest::addColumn<QString>("zhTW");
    QTest::addColumn<QString>("zhCN");
    // The three fallbacks differ from each other and from the message, so each answer shows which
    // source it was taken from.
    const auto en = some("Could not save");
    const auto cn = some("保存出错");
    const auto tw = some("儲存出錯");
    const auto unknown = some("服务器开小差了");
    QTest::newRow("absent message, all fallbacks") << kNone << en << cn << tw << *en << *tw << *cn;
    QTest::newRow("absent message, no fallbacks")
        << kNone << kNone << kNone << kNone << QStringLiteral("Request failed. Please try again.")
        << QStringLiteral("請求失敗，請稍後重試") << QStringLiteral("请求失败，请稍后重试");
    // An empty message counts as absent. Traditional borrows the Simplified fallback, while
    // English gets the generic text rather than a Chinese one.
    QTest::newRow("empty message, only simplified: traditional reads it too")
        << some("") << kNone << cn << kNone << QStringLiteral("Request failed. Please try again.") << *cn
        << *cn;
    // The borrowing does not work the other way round: Simplified ignores the Traditional fallback
    // and uses its generic text.
    QTest::newRow("blank message, only traditional")
        << some("   ") << kNone << kNone << tw << QStringLiteral("Request failed. Please try again.") << *tw
        << QStringLiteral("请求失败，请稍后重试");
    QTest::newRow("unknown chinese, all fallbacks: chinese readers see the server")
        << unknown << en << cn << tw << *en << *unknown << *unknown;
    QTest::newRow("unknown chinese, only english")
        << unknown << en << kNone << kNone << *en << *unknown << *unknown;
    // The fallback stays unused: Chinese readers see the message itself, and English does not take
    // a Chinese fallback.
    QTest::newRow("unknown chinese, only simplified: english gets the generic text")
        << unknown << kNone << cn << kNone << QStringLiteral("Request failed. Please try again.") << *unknown
        << *unknown;
    QTest::newRow("unknown chinese, only traditional does not count")
        << unknown << kNone << kNone << tw << QStringLiteral("Request failed. Please try again.") << *unknown
        << *unknown;
    // A text without Han characters is shown to everybody as it is, before any fallback is
    // considered.
    QTest::newRow("english text keeps itself despite fallbacks")
        << some("Quota exceeded") << en << cn << tw << QStringLiteral("Quota exceeded")
        << QStringLiteral("Quota exceeded") << QStringLiteral("Quota exceeded");
    QTest::newRow("known text wins over fallbacks")
        << some("请先登录") << en << cn << tw << QStringLiteral("Please sign in first")
        << QStringLiteral("請先登入") << QStringLiteral("请先登录");
    // Presence decides, not content: the empty English fallback is used and gives an empty answer
    // instead of the generic text. The Chinese languages do not borrow the English one.
    QTest::newRow("an empty fallback is a given fallback")
        << kNone << some("") << kNone << kNone << QString() << QStringLiteral("請求失敗，請稍後重試")
        << QStringLiteral("请求失败，请稍后重试");
}

void ServerMessageTest::fallbacks() {
    QFETCH(std::optional<QString>, message);
    QFETCH(std::optional<QString>, fallbackEn);
    QFETCH(std::optional<QString>, fallbackZhCN);
    QFETCH(std::optional<QString>, fallbackZhTW);
    QFETCH(QString, en);
    QFETCH(QString, zhTW);
    QFETCH(QString, zhCN);
    // Filled by position, so the order has to match the members of ServerMessageFallbacks:
    // English, Simplified, Traditional.
    const ServerMessageFallbacks given{fallbackEn, fallbackZhCN, fallbackZhTW};
    const std::pair<AppLanguage, QString> expected[] = {
        {AppLanguage::en, en}, {AppLanguage::zhTW, zhTW}, {AppLanguage::zhCN, zhCN}};
    for (const auto& [language, text] : expected) {
        AppLocalizations::setCurrentLanguage(language);
        QCOMPARE(localizeServerMessage(message, given), text);
    }
}

void ServerMessageTest::wholeTextRulesAreComplete() {
    const auto rules = detail::wholeTextRules();
    // The exact size guards against a rule lost or added by mistake; it changes together with the
    // table. The cast gives QCOMPARE two operands of the same type.
    QCOMPARE(rules.size(), size_t(88));
    QSet<QString> texts;
    for (const detail::WholeTextRule& rule : rules) {
        const QString text = QString::fromUtf16(rule.text);
        // Of two rules with the same text only one could ever answer, so a repeated text is an
        // error in the table. The text is passed along to show which rule failed.
        QVERIFY2(!texts.contains(text), qPrintable(text));
        texts.insert(text);
        // The simplified answer is the server's own text; the English one is English.
        QCOMPARE(QString::fromUtf16(rule.answer.zhCN), text);
        // The English answer must be free of Han characters, which catches an untranslated entry.
        // The Traditional one is compared only with the English, not with the Simplified text.
        const QString en = QString::fromUtf16(rule.answer.en);
        const QString zhTW = QString::fromUtf16(rule.answer.zhTW);
        QVERIFY2(!en.isEmpty() && !containsHan(en), qPrintable(text));
        QVERIFY2(!zhTW.isEmpty() && zhTW != en, qPrintable(text));
        // Every rule is reached: none is shadowed by an earlier one.
        QCOMPARE(detail::translateKnownServerMessage(text, AppLanguage::en), std::optional<QString>(en));
        QCOMPARE(detail::translateKnownServerMessage(text, AppLanguage::zhTW), std::optional<QString>(zhTW));
    }
    // A text without a rule gives no value at all at this level; fallbacks and the generic text
    // are added by localizeServerMessage.
    QCOMPARE(detail::translateKnownServerMessage(u"没有这条规则", AppLanguage::en), std::nullopt);
}

void ServerMessageTest::readsTheLanguageAtTheMomentOfTheCall() {
    const QString message = QStringLiteral("用户不存在");
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    QCOMPARE(localizeServerMessage(message), QStringLiteral("User does not exist"));
    // Not used again after this line: constructing it is enough to switch the language, as the
    // next answer shows.
    const AppLocalizations traditional(AppLanguage::zhTW);
    QCOMPARE(localizeServerMessage(message), QStringLiteral("使用者不存在"));
}

// Fixes both ends of the range: U+4E00 and U+9FFF count, their neighbours U+4DFF and U+A000 do
// not.
void ServerMessageTest::hanTest_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("han");
    QTest::newRow("first ideograph") << QStringLiteral("\u4E00") << true;
    QTest::newRow("last ideograph") << QStringLiteral("\u9FFF") << true;
    QTest::newRow("just before") << QStringLiteral("\u4DFF") << false;
    QTest::newRow("just after") << QStringLiteral("\uA000") << false;
    // Chinese punctuation lies outside the range, so a message made of nothing else counts as
    // having no Han characters.
    QTest::newRow("chinese punctuation only") << QStringLiteral("，。！") << false;
    // One Han character among Latin letters is enough.
    QTest::newRow("mixed") << QStringLiteral("Token无效") << true;
    QTest::newRow("empty") << QString() << false;
}

void ServerMessageTest::hanTest() {
    QFETCH(QString, text);
    QFETCH(bool, han);
    QCOMPARE(containsHan(text), han);
}

ZUVARO_TEST_MAIN(ServerMessageTest)
#include "tst_server_message.moc"
