/*
 * Turns the message of a failed server request into text for the current language. The message is
 * trimmed and run through the rules in a fixed order: whole texts, the parameter-error prefix, a
 * first set of contained phrases, the membership limits, then a second set of phrases. The first
 * rule that matches gives the answer. A message that no rule knows is shown as it stands, except
 * that an English reader gets a fallback in place of Chinese text. The rules are constant tables,
 * so adding a message means adding a row, with care for its place among the phrases.
 */
#include "app/core/i18n/server_message_localizer.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/utils/han_text.h"

#include <QRegularExpression>

namespace zuvaro::app {

namespace detail {

namespace {

// clang-format off
constexpr WholeTextRule kWholeTextRules[] = {
    {u"参数错误", {u"Invalid parameters", u"參數錯誤", u"参数错误"}},
    {u"请先登录", {u"Please sign in first", u"請先登入", u"请先登录"}},
    {u"用户未登录", {u"User is not signed in", u"使用者未登入", u"用户未登录"}},
    {u"用户不存在", {u"User does not exist", u"使用者不存在", u"用户不存在"}},
    {u"请先绑定手机号", {u"Please bind your phone number first", u"請先綁定手機號", u"请先绑定手机号"}},
    {u"Token格式错误", {u"Invalid token format", u"Token 格式錯誤", u"Token格式错误"}},
    {u"Token无效或已过期", {u"The token is invalid or expired", u"Token 無效或已過期", u"Token无效或已过期"}},
    {u"请求过于频繁，请稍后再试", {u"Too many requests. Please try again later.", u"請求過於頻繁，請稍後再試", u"请求过于频繁，请稍后再试"}},
    {u"操作过于频繁，请稍后再试", {u"Too many actions. Please try again later.", u"操作過於頻繁，請稍後再試", u"操作过于频繁，请稍后再试"}},
    {u"开通 VIP 后可创建群聊", {u"Upgrade to VIP to create groups", u"開通 VIP 後可建立群聊", u"开通 VIP 后可创建群聊"}},
    {u"开通 SVIP 后可创建频道", {u"Upgrade to SVIP to create channels", u"開通 SVIP 後可建立頻道", u"开通 SVIP 后可创建频道"}},
    {u"开通 SVIP 后可设置公开群号和公开频道", {u"Upgrade to SVIP to set public group IDs and public channels", u"開通 SVIP 後可設定公開群號和公開頻道", u"开通 SVIP 后可设置公开群号和公开频道"}},
    {u"开通 SVIP 后可开启群成员保护", {u"Upgrade to SVIP to turn on group member protection", u"開通 SVIP 後可開啟群成員保護", u"开通 SVIP 后可开启群成员保护"}},
    {u"当前会员权限不足", {u"Your current membership does not include this feature", u"目前會員權限不足", u"当前会员权限不足"}},
    {u"校验会员权限失败", {u"Failed to verify membership privileges", u"驗證會員權限失敗", u"校验会员权限失败"}},
    {u"请选择会员套餐", {u"Please choose a membership plan", u"請選擇會員方案", u"请选择会员套餐"}},
    {u"会员套餐不存在", {u"The membership plan does not exist", u"會員方案不存在", u"会员套餐不存在"}},
    {u"会员套餐不存在或已下架", {u"The membership plan does not exist or is no longer available", u"會員方案不存在或已下架", u"会员套餐不存在或已下架"}},
    {u"钱包余额不足", {u"Insufficient wallet balance", u"錢包餘額不足", u"钱包余额不足"}},
    {u"钱包已锁定，无法购买会员", {u"Your wallet is locked, so a membership cannot be purchased", u"錢包已鎖定，無法購買會員", u"钱包已锁定，无法购买会员"}},
    {u"当前已是更高等级会员，请选择同级或更高级套餐", {u"You already have a higher membership level. Please choose a plan of the same or a higher level.", u"目前已是更高等級會員，請選擇同級或更高級方案", u"当前已是更高等级会员，请选择同级或更高级套餐"}},
    {u"获取会员套餐失败", {u"Failed to load membership plans", u"取得會員方案失敗", u"获取会员套餐失败"}},
    {u"获取会员状态失败", {u"Failed to load membership status", u"取得會員狀態失敗", u"获取会员状态失败"}},
    {u"获取会员订单失败", {u"Failed to load membership orders", u"取得會員訂單失敗", u"获取会员订单失败"}},
    {u"用户名至少3位", {u"Username must be at least 3 characters", u"使用者名稱至少 3 位", u"用户名至少3位"}},
    {u"用户名最多20位", {u"Username can be up to 20 characters", u"使用者名稱最多 20 位", u"用户名最多20位"}},
    {u"该用户名已被使用", {u"This username is already taken", u"該使用者名稱已被使用", u"该用户名已被使用"}},
    {u"用户名可用", {u"Username is available", u"使用者名稱可用", u"用户名可用"}},
    {u"系统暂不开放注册，请联系管理员", {u"Registration is currently unavailable. Please contact the administrator.", u"系統暫不開放註冊，請聯絡管理員", u"系统暂不开放注册，请联系管理员"}},
    {u"参数错误：用户名3-20位，密码6-20位", {u"Invalid parameters: username must be 3-20 characters and password must be 6-20 characters", u"參數錯誤：使用者名稱 3-20 位，密碼 6-20 位", u"参数错误：用户名3-20位，密码6-20位"}},
    {u"用户名长度需为3-20位", {u"Username length must be 3-20 characters", u"使用者名稱長度需為 3-20 位", u"用户名长度需为3-20位"}},
    {u"用户名只能包含字母、数字和下划线", {u"Username can only contain letters, numbers, and underscores", u"使用者名稱只能包含字母、數字和底線", u"用户名只能包含字母、数字和下划线"}},
    {u"昵称不能为空", {u"Nickname cannot be empty", u"暱稱不能為空", u"昵称不能为空"}},
    {u"当前注册必须填写邀请码", {u"An invite code is required for registration", u"目前註冊必須填寫邀請碼", u"当前注册必须填写邀请码"}},
    {u"用户名已存在", {u"Username already exists", u"使用者名稱已存在", u"用户名已存在"}},
    {u"注册失败", {u"Registration failed", u"註冊失敗", u"注册失败"}},
    {u"生成Token失败", {u"Failed to generate token", u"產生 Token 失敗", u"生成Token失败"}},
    {u"记录登录会话失败", {u"Failed to record the login session", u"記錄登入會話失敗", u"记录登录会话失败"}},
    {u"用户名或密码错误", {u"Incorrect username or password", u"使用者名稱或密碼錯誤", u"用户名或密码错误"}},
    {u"登录失败，请稍后重试", {u"Login failed. Please try again later.", u"登入失敗，請稍後重試", u"登录失败，请稍后重试"}},
    {u"账号已被禁用", {u"This account has been disabled", u"帳號已被停用", u"账号已被禁用"}},
    {u"新设备登录需要短信验证", {u"This new device requires SMS verification to sign in", u"新裝置登入需要簡訊驗證", u"新设备登录需要短信验证"}},
    {u"已开启设备锁，请先绑定手机号", {u"Device lock is enabled. Please bind your phone number first", u"已開啟裝置鎖，請先綁定手機號", u"已开启设备锁，请先绑定手机号"}},
    {u"设备锁已开启，但短信服务不可用", {u"Device lock is enabled, but the SMS service is unavailable", u"裝置鎖已開啟，但簡訊服務不可用", u"设备锁已开启，但短信服务不可用"}},
    {u"请求过于频繁，请1分钟后再试", {u"Too many requests. Please try again in 1 minute.", u"請求過於頻繁，請 1 分鐘後再試", u"请求过于频繁，请1分钟后再试"}},
    {u"验证码缓存失败", {u"Failed to cache the verification code", u"驗證碼快取失敗", u"验证码缓存失败"}},
    {u"短信发送失败，请稍后重试", {u"Failed to send the SMS. Please try again later.", u"簡訊發送失敗，請稍後重試", u"短信发送失败，请稍后重试"}},
    {u"验证已过期，请重新登录", {u"Verification expired. Please sign in again.", u"驗證已過期，請重新登入", u"验证已过期，请重新登录"}},
    {u"验证码错误", {u"Incorrect verification code", u"驗證碼錯誤", u"验证码错误"}},
    {u"发送失败", {u"Send failed", u"發送失敗", u"发送失败"}},
    {u"绑定失败", {u"Binding failed", u"綁定失敗", u"绑定失败"}},
    {u"验证失败", {u"Verification failed", u"驗證失敗", u"验证失败"}},
    {u"修改失败", {u"Update failed", u"修改失敗", u"修改失败"}},
    {u"重置失败", {u"Reset failed", u"重置失敗", u"重置失败"}},
    {u"创建二维码登录失败", {u"Failed to create QR login", u"建立 QR 碼登入失敗", u"创建二维码登录失败"}},
    {u"获取二维码登录状态失败", {u"Failed to get QR login status", u"取得 QR 碼登入狀態失敗", u"获取二维码登录状态失败"}},
    {u"确认登录失败", {u"Login confirmation failed", u"確認登入失敗", u"确认登录失败"}},
    {u"二维码已过期", {u"The QR code has expired", u"QR 碼已過期", u"二维码已过期"}},
    {u"登录确认成功", {u"Login confirmed successfully", u"登入確認成功", u"登录确认成功"}},
    {u"加载失败", {u"Load failed", u"載入失敗", u"加载失败"}},
    {u"网络错误，请稍后重试", {u"Network error. Please try again later.", u"網路錯誤，請稍後重試", u"网络错误，请稍后重试"}},
    {u"操作失败", {u"Action failed", u"操作失敗", u"操作失败"}},
    {u"保存失败", {u"Save failed", u"保存失敗", u"保存失败"}},
    {u"获取钱包失败", {u"Failed to load wallet", u"取得錢包失敗", u"获取钱包失败"}},
    {u"设置密码失败", {u"Failed to set password", u"設定密碼失敗", u"设置密码失败"}},
    {u"未设置支付密码", {u"No payment password has been set", u"尚未設定支付密碼", u"未设置支付密码"}},
    {u"支付密码错误", {u"Incorrect payment password", u"支付密碼錯誤", u"支付密码错误"}},
    {u"请输入密码", {u"Please enter the password", u"請輸入密碼", u"请输入密码"}},
    {u"请输入旧密码", {u"Please enter your old password", u"請輸入舊密碼", u"请输入旧密码"}},
    {u"旧密码错误", {u"Incorrect old password", u"舊密碼錯誤", u"旧密码错误"}},
    {u"请输入6位数字密码", {u"Please enter a 6-digit password", u"請輸入 6 位數字密碼", u"请输入6位数字密码"}},
    {u"请输入有效金额", {u"Please enter a valid amount", u"請輸入有效金額", u"请输入有效金额"}},
    {u"提现失败", {u"Withdrawal failed", u"提現失敗", u"提现失败"}},
    {u"充值失败", {u"Top-up failed", u"儲值失敗", u"充值失败"}},
    {u"领取失败", {u"Failed to claim", u"領取失敗", u"领取失败"}},
    {u"接收失败", {u"Failed to receive", u"接收失敗", u"接收失败"}},
    {u"退款失败", {u"Refund failed", u"退款失敗", u"退款失败"}},
    {u"转账失败", {u"Transfer failed", u"轉帳失敗", u"转账失败"}},
    {u"红包不存在", {u"The red packet does not exist", u"紅包不存在", u"红包不存在"}},
    {u"红包已过期", {u"The red packet has expired", u"紅包已過期", u"红包已过期"}},
    {u"红包已被领完", {u"All of the red packet has been claimed", u"紅包已被領完", u"红包已被领完"}},
    {u"转账不存在", {u"The transfer does not exist", u"轉帳不存在", u"转账不存在"}},
    {u"转账已过期", {u"The transfer has expired", u"轉帳已過期", u"转账已过期"}},
    {u"私聊会话不存在或不可用", {u"The private chat does not exist or is unavailable", u"私聊會話不存在或無法使用", u"私聊会话不存在或不可用"}},
    {u"充值方式不存在", {u"The top-up method does not exist", u"儲值方式不存在", u"充值方式不存在"}},
    {u"提现方式不存在", {u"The withdrawal method does not exist", u"提現方式不存在", u"提现方式不存在"}},
    {u"会话不存在", {u"Conversation does not exist", u"會話不存在", u"会话不存在"}},
    {u"消息不存在", {u"Message does not exist", u"訊息不存在", u"消息不存在"}},
};
// clang-format on

// A rule that matches when the text contains `needle` (or `alsoNeedle`, when given).
struct ContainsRule {
    // Must not be empty: an empty needle is contained in every text and would end the search at
    // its rule.
    const char16_t* needle;
    // A second wording with the same answer, or null when the rule has just one.
    const char16_t* alsoNeedle;
    // Replaces the whole message, so whatever the server wrote around the needle is dropped.
    ServerMessageAnswer answer;
};

// Tried before the two membership-limit patterns.
constexpr ContainsRule kContainsRulesBeforePatterns[] = {
    {u"当前设备登录态已失效",
     nullptr,
     {u"This device session is no longer valid. Please sign in again.", u"目前裝置登入狀態已失效，請重新登入",
      u"当前设备登录态已失效，请重新登录"}},
    {u"登录态已失效",
     nullptr,
     {u"Your session has expired. Please sign in again.", u"登入狀態已失效，請重新登入",
      u"登录态已失效，请重新登录"}},
    {u"密码已被修改",
     nullptr,
     {u"Your password was changed. Please sign in again.", u"密碼已被修改，請重新登入",
      u"密码已被修改，请重新登录"}},
    {u"会话已更新",
     nullptr,
     {u"The session has changed. Please sign in again.", u"會話已更新，請重新登入",
      u"会话已更新，请重新登录"}},
    {u"账号已被冻结", nullptr, {u"Your account has been frozen.", u"您的帳號已被凍結", u"您的账号已被冻结"}},
    {u"Token无效或已过期",
     nullptr,
     {u"The token is invalid or expired", u"Token 無效或已過期", u"Token无效或已过期"}},
    {u"短信发送失败",
     nullptr,
     {u"Failed to send the SMS. Please try again later.", u"簡訊發送失敗，請稍後重試",
      u"短信发送失败，请稍后重试"}},
    {u"验证码错误", nullptr, {u"Incorrect verification code", u"驗證碼錯誤", u"验证码错误"}},
    {u"二维码已过期", nullptr, {u"The QR code has expired", u"QR 碼已過期", u"二维码已过期"}},
};

// Tried after the patterns.
constexpr ContainsRule kContainsRulesAfterPatterns[] = {
    {u"已经是联系人",
     u"已是联系人",
     {u"This user is already in your contacts", u"已是聯絡人", u"已经是联系人"}},
    {u"不能将自己添加为联系人",
     nullptr,
     {u"You cannot add yourself as a contact", u"不能將自己新增為聯絡人", u"不能将自己添加为联系人"}},
    {u"添加联系人失败", nullptr, {u"Failed to add contact", u"新增聯絡人失敗", u"添加联系人失败"}},
    {u"获取联系人失败", nullptr, {u"Failed to load contacts", u"取得聯絡人失敗", u"获取联系人失败"}},
    {u"联系人不存在", nullptr, {u"Contact does not exist", u"聯絡人不存在", u"联系人不存在"}},
};

// The length of this prefix also tells where the field details begin when the traditional answer
// is put together.
constexpr QStringView kParameterErrorPrefix = u"参数错误";

// The answers are zero-terminated UTF-16 literals; each call copies the chosen one into a QString
// of its own.
QString pick(const ServerMessageAnswer& answer, AppLanguage language) {
    switch (language) {
        case AppLanguage::en:
            return QString::fromUtf16(answer.en);
        case AppLanguage::zhTW:
            return QString::fromUtf16(answer.zhTW);
        case AppLanguage::zhCN:
            break;
    }
    // Serves zhCN and a value outside the enum alike.
    return QString::fromUtf16(answer.zhCN);
}

// Rules are tried in array order and the first hit wins, so a longer phrase must stand before a
// shorter one it contains. "当前设备登录态已失效" contains "登录态已失效": with the two swapped, a device message
// would get the general session answer and its own rule would never be reached.
std::optional<QString> matchContains(std::span<const ContainsRule> rules, QStringView text,
                                     AppLanguage language) {
    for (const ContainsRule& rule : rules) {
        // The search is case-sensitive, so "token无效或已过期" does not match the rule written with a
        // capital T. The null test must come before the second search, as most rules leave that
        // needle out.
        if (text.contains(QStringView(rule.needle)) ||
            (rule.alsoNeedle != nullptr && text.contains(QStringView(rule.alsoNeedle)))) {
            return pick(rule.answer, language);
        }
    }
    // No match is not a failure; the caller goes on to its next kind of rule.
    return std::nullopt;
}

// "当前会员最多可创建 N 个群聊" and "... 个频道": the server's membership limits, matched over the
// whole text.
std::optional<QString> matchLimitPatterns(QStringView text, AppLanguage language) {
    // Both expressions are static, so they are compiled on the first call and reused afterwards.
    // The anchors demand the whole sentence, including the single spaces around the number; a text
    // with anything added before or after it falls through to the later rules.
    static const QRegularExpression groups(QStringLiteral("^当前会员最多可创建 (\\d+) 个群聊$"));
    static const QRegularExpression channels(QStringLiteral("^当前会员最多可创建 (\\d+) 个频道$"));
    if (const QRegularExpressionMatch match = groups.match(text); match.hasMatch()) {
        // The number stays text and is never converted, so its size does not matter. "当前会员最多可创建
        // 100 个群聊" captures "100" and gives "Your current VIP plan can create up to 100 groups".
        const QString n = match.captured(1);
        switch (language) {
            case AppLanguage::en:
                return QStringLiteral("Your current VIP plan can create up to ") + n +
                       QStringLiteral(" groups");
            case AppLanguage::zhTW:
                return QStringLiteral("目前會員最多可建立 ") + n + QStringLiteral(" 個群聊");
            case AppLanguage::zhCN:
                // The server's sentence is already simplified Chinese, so it is returned whole.
                return text.toString();
        }
    }
    // The two patterns differ only in the last word, so a text can match one of them at most.
    if (const QRegularExpressionMatch match = channels.match(text); match.hasMatch()) {
        const QString n = match.captured(1);
        switch (language) {
            case AppLanguage::en:
                return QStringLiteral("Your current VIP plan can create up to ") + n +
                       QStringLiteral(" channels");
            case AppLanguage::zhTW:
                return QStringLiteral("目前會員最多可建立 ") + n + QStringLiteral(" 個頻道");
            case AppLanguage::zhCN:
                return text.toString();
        }
    }
    return std::nullopt;
}

}  // namespace

// The span points into a constant array that lives as long as the program, so callers may keep it.
// Its order is the order in which the texts are compared.
std::span<const WholeTextRule> wholeTextRules() {
    return kWholeTextRules;
}

// Expects text that is already trimmed, since the whole-text rules and the limit patterns allow no
// surrounding space. Returns nothing when no rule applies and leaves the choice of a fallback to
// the caller.
std::optional<QString> translateKnownServerMessage(QStringView trimmed, AppLanguage language) {
    // Whole texts come first so that an exact message gets its own wording.
    // "参数错误：用户名3-20位，密码6-20位" starts with the parameter-error prefix too, and would otherwise be
    // answered in English with the general sentence, without the length limits.
    for (const WholeTextRule& rule : kWholeTextRules) {
        if (trimmed == QStringView(rule.text)) {
            return pick(rule.answer, language);
        }
    }
    // A parameter error names its field after the prefix; no other rule looks at it.
    if (trimmed.startsWith(kParameterErrorPrefix)) {
        switch (language) {
            case AppLanguage::en:
                // The details after the prefix are left out, as they would appear untranslated in
                // an English sentence.
                return QStringLiteral("Invalid request parameters");
            case AppLanguage::zhTW:
                // Only the prefix is converted; the rest follows as the server wrote it.
                // "参数错误：name" becomes "參數錯誤：name".
                return QStringLiteral("參數錯誤") + trimmed.mid(kParameterErrorPrefix.size());
            case AppLanguage::zhCN:
                return trimmed.toString();
        }
    }
    // Catches known phrases with other words around them: "验证码错误，请重试" equals no whole text, but
    // contains "验证码错误" and gives "Incorrect verification code".
    if (auto answer = matchContains(kContainsRulesBeforePatterns, trimmed, language)) {
        return answer;
    }
    if (auto answer = matchLimitPatterns(trimmed, language)) {
        return answer;
    }
    // The last step, so an empty result here means that the message is unknown.
    return matchContains(kContainsRulesAfterPatterns, trimmed, language);
}

// A fallback that is set but empty still counts as set and is returned empty; the built-in
// sentences stand in only for unset ones.
QString serverFallbackMessage(const ServerMessageFallbacks& fallbacks, AppLanguage language) {
    switch (language) {
        case AppLanguage::en:
            // Does not look at the Chinese fallbacks, so an English reader is never given one of
            // them from here.
            return fallbacks.fallbackEn.value_or(QStringLiteral("Request failed. Please try again."));
        case AppLanguage::zhTW: {
            // Traditional readers get the simplified fallback before the built-in sentence: with
            // fallbackZhTW unset and fallbackZhCN set to "加载失败", the answer is "加载失败".
            const std::optional<QString>& traditional =
                fallbacks.fallbackZhTW ? fallbacks.fallbackZhTW : fallbacks.fallbackZhCN;
            return traditional.value_or(QStringLiteral("請求失敗，請稍後重試"));
        }
        case AppLanguage::zhCN:
            break;
    }
    return fallbacks.fallbackZhCN.value_or(QStringLiteral("请求失败，请稍后重试"));
}

}  // namespace detail

// A missing message is treated like a blank one. The steps below run from the most specific answer
// to the most general, and each returns as soon as it has one.
QString localizeServerMessage(const std::optional<QString>& message,
                              const ServerMessageFallbacks& fallbacks) {
    // Read once, so that the rules and the fallbacks answer in the same language even if the
    // current one changes meanwhile.
    const AppLanguage language = AppLocalizations::currentLanguage();
    // Without the trimming, a message such as "注册失败" followed by a line break would miss its
    // whole-text rule.
    const QString text = message ? message->trimmed() : QString();
    // Covers a missing message, an empty one and one of white space alone.
    if (text.isEmpty()) {
        return detail::serverFallbackMessage(fallbacks, language);
    }
    // Comes before the checks below, which would hand a known Chinese message to a Chinese reader
    // unchanged and give an English reader only a fallback.
    if (std::optional<QString> known = detail::translateKnownServerMessage(text, language)) {
        return *known;
    }
    // Such a message is shown as it stands in all three languages, so "Not Found" also reaches a
    // Chinese reader in English.
    if (!containsHan(text)) {
        return text;
    }
    // A Chinese text nobody translated: Chinese readers see the server's own wording.
    if (language != AppLanguage::en) {
        return text;
    }
    // Only English gets this far.
    if (!fallbacks.fallbackEn && !fallbacks.fallbackZhCN) {
        return QStringLiteral("Request failed. Please try again.");
    }
    // With fallbackEn set, that text is the answer. With only fallbackZhCN set, the answer is
    // still the built-in English sentence and not the Chinese one.
    return detail::serverFallbackMessage(fallbacks, language);
}

}  // namespace zuvaro::app
