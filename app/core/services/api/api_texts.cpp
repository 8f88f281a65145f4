/*
 * Holds the REST client's user-visible texts in three languages and filters messages that come
 * from the server. apiText maps an enum value to its three literals and lets pickText choose one
 * by the interface language at that moment. sanitizeServerMessage either passes a server message
 * through trimmed or swaps the whole of it for one of those same texts, so its replacement follows
 * the language too. The only shared state is a constant list of fragments.
 */
#include "app/core/services/api/api_texts.h"

#include "app/core/services/api/api_language.h"

#include <array>

namespace zuvaro::api {

// The returned string is fixed in the language of the moment, so a text kept across a language
// change stays in the old one; keep the enum value and call again instead. The literals go to
// pickText as simplified Chinese, traditional Chinese, English, and since all three are plain
// strings, a swapped pair would compile unnoticed.
QString apiText(ApiText text) {
    switch (text) {
        case ApiText::ConnectionTimeout:
            return pickText(QStringLiteral("连接超时，请检查网络"), QStringLiteral("連接超時，請檢查網絡"),
                            QStringLiteral("Connection timed out. Check your network."));
        case ApiText::SendTimeout:
            return pickText(QStringLiteral("发送超时，请检查网络"), QStringLiteral("發送超時，請檢查網絡"),
                            QStringLiteral("Request send timed out. Check your network."));
        case ApiText::ReceiveTimeout:
            return pickText(QStringLiteral("服务器响应超时"), QStringLiteral("服務器響應超時"),
                            QStringLiteral("Server response timed out."));
        case ApiText::BadCertificate:
            return pickText(QStringLiteral("证书验证失败"), QStringLiteral("證書驗證失敗"),
                            QStringLiteral("Certificate validation failed."));
        case ApiText::Cancelled:
            return pickText(QStringLiteral("请求已取消"), QStringLiteral("請求已取消"),
                            QStringLiteral("Request was cancelled."));
        case ApiText::ConnectionError:
            return pickText(QStringLiteral("网络连接失败，请检查网络设置"),
                            QStringLiteral("網絡連接失敗，請檢查網絡設置"),
                            QStringLiteral("Network connection failed. Check your network settings."));
        case ApiText::ServerUnreachable:
            return pickText(QStringLiteral("无法连接服务器，请检查网络"),
                            QStringLiteral("無法連接服務器，請檢查網絡"),
                            QStringLiteral("Unable to reach the server. Check your network."));
        case ApiText::NetworkError:
            return pickText(QStringLiteral("网络异常，请稍后重试"), QStringLiteral("網絡異常，請稍後重試"),
                            QStringLiteral("Network error. Please try again later."));
        case ApiText::UnknownKind:
            return pickText(QStringLiteral("未知错误"), QStringLiteral("未知錯誤"),
                            QStringLiteral("Unknown error."));
        case ApiText::ClientUnavailable:
            return pickText(QStringLiteral("客户端已释放"), QStringLiteral("客戶端已釋放"),
                            QStringLiteral("Client unavailable."));
        case ApiText::UnexpectedError:
            return pickText(QStringLiteral("发生未知错误"), QStringLiteral("發生未知錯誤"),
                            QStringLiteral("Unknown error occurred."));
        case ApiText::InvalidFormat:
            return pickText(QStringLiteral("响应格式错误"), QStringLiteral("響應格式錯誤"),
                            QStringLiteral("Invalid response format."));
        case ApiText::ServerError:
            return pickText(QStringLiteral("服务器错误"), QStringLiteral("服務器錯誤"),
                            QStringLiteral("Server error."));
        case ApiText::SessionExpired:
            return pickText(QStringLiteral("登录已过期，请重新登录"),
                            QStringLiteral("登入已過期，請重新登入"),
                            QStringLiteral("Session expired. Please log in again."));
        case ApiText::PermissionDenied:
            return pickText(QStringLiteral("没有权限"), QStringLiteral("沒有權限"),
                            QStringLiteral("Permission denied."));
        case ApiText::NotFound:
            return pickText(QStringLiteral("请求的资源不存在"), QStringLiteral("請求的資源不存在"),
                            QStringLiteral("Requested resource not found."));
        case ApiText::RequestFailed:
            return pickText(QStringLiteral("请求失败"), QStringLiteral("請求失敗"),
                            QStringLiteral("Request failed."));
        case ApiText::ServerBusy:
            return pickText(QStringLiteral("服务器繁忙，请稍后重试"),
                            QStringLiteral("服務器繁忙，請稍後重試"),
                            QStringLiteral("Server is busy. Please try again later."));
        // Also the replacement that sanitizeServerMessage gives, so its wording must suit any
        // hidden server message.
        case ApiText::MessageServiceUnavailable:
            return pickText(
                QStringLiteral("消息服务暂时不可用，请稍后重试"),
                QStringLiteral("消息服務暫時不可用，請稍後重試"),
                QStringLiteral("Message service is temporarily unavailable. Please try again later."));
    }
    // Reached only by a value outside the enumerators. The switch has no default, which lets
    // compilers warn when a new enumerator lacks its case.
    return {};
}

// One matching fragment discards the whole message, not just the matching part: "Query failed:
// Connection refused" becomes the message service text. A blank message comes back empty, leaving
// the choice of a text to the caller.
QString sanitizeServerMessage(const QString& message) {
    const QString trimmed = message.trimmed();
    if (trimmed.isEmpty()) {
        return trimmed;
    }
    // Fragments must be in lower case, because they are sought in a lower-cased copy. Keep the
    // array size equal to the number of entries: a larger size would leave empty strings at the
    // end, and as every string contains the empty one, each message would then be replaced.
    static const std::array<QString, 9> kFragments{
        QStringLiteral("not authorized on"),
        QStringLiteral("command {"),
        QStringLiteral("$db:"),
        QStringLiteral("rlkvoard_messages"),
        QStringLiteral("messages_"),
        QStringLiteral("server selection timeout"),
        QStringLiteral("connection refused"),
        QStringLiteral("topology"),
        QStringLiteral("mongo"),
    };
    const QString lower = trimmed.toLower();
    for (const QString& fragment : kFragments) {
        if (lower.contains(fragment)) {
            return apiText(ApiText::MessageServiceUnavailable);
        }
    }
    // The trimmed original is returned, not the lower-cased copy, which serves the search alone.
    return trimmed;
}

}  // namespace zuvaro::api
