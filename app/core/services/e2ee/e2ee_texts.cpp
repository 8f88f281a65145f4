/*
 * Holds the fixed failure wordings of end-to-end encryption and maps known server refusals onto
 * them. pickText chooses among the English, Simplified and Traditional Chinese forms on each call,
 * so a language change shows in the next text fetched.
 */
#include "app/core/services/e2ee/e2ee_texts.h"

#include "app/core/i18n/pick_text.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

QString e2eeText(E2eeText text) {
    switch (text) {
        case E2eeText::Register:
            return pickText(u"Failed to register the device key"_s, u"注册设备密钥失败"_s,
                            u"註冊裝置金鑰失敗"_s);
        case E2eeText::ReadKey:
            return pickText(u"Failed to read the conversation key"_s, u"读取会话密钥失败"_s,
                            u"讀取會話金鑰失敗"_s);
        case E2eeText::NoDevices:
            return pickText(u"No encryption-capable devices are available in this conversation"_s,
                            u"当前会话没有可用的加密设备"_s, u"目前會話沒有可用的加密裝置"_s);
        case E2eeText::NotUpgraded:
            return pickText(
                u"Some devices in this conversation have not been upgraded for encryption yet. "
                u"Update the clients first and try again"_s,
                u"会话内仍有设备未升级到加密版本，请先更新客户端后再发送"_s,
                u"會話內仍有裝置尚未升級到加密版本，請先更新客戶端後再發送"_s);
        case E2eeText::PackageFailed:
            return pickText(u"Failed to package the encrypted message. Please try again later"_s,
                            u"加密封装失败，请稍后重试"_s, u"加密封裝失敗，請稍後重試"_s);
        case E2eeText::Signature:
            return pickText(u"Message signature verification failed"_s, u"消息签名校验失败"_s,
                            u"訊息簽章校驗失敗"_s);
    }
    // Reached only by a value outside the enum. With no default case, a compiler can warn when a
    // new enumerator lacks its text.
    return {};
}

QString localizeE2eeServerMessage(const QString& message) {
    const QString trimmed = message.trimmed();
    if (trimmed.isEmpty()) {
        return {};
    }
    // Lower-casing serves the English phrases alone: "Cannot Register Device Key" matches the
    // first test and comes back as the Register text. The Chinese phrases are sought in the
    // trimmed original.
    const QString lower = trimmed.toLower();
    if (trimmed.contains(u"注册设备密钥失败") || lower.contains(u"register device key")) {
        return e2eeText(E2eeText::Register);
    }
    if (trimmed.contains(u"读取会话密钥失败") || lower.contains(u"read session key")) {
        return e2eeText(E2eeText::ReadKey);
    }
    return trimmed;
}

}  // namespace zuvaro::app
