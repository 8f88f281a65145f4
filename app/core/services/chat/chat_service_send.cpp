// Sending and editing messages under the server's crypto mode: the plain and the end-to-end
// forms, the local refusal 460, the one repeat after a stale mode and the crypto texts.
#include "app/core/services/chat/chat_service.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api/api_texts.h"
#include "app/core/services/api/token_storage.h"
#include "app/core/services/e2ee/e2ee_service.h"
#include "app/core/services/e2ee/e2ee_texts.h"
#include "app/core/services/settings/system_settings_service.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"

#include <QJsonArray>
#include <QPointer>

#include <chrono>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// The REST client holds back a GET identical to one sent less than this ago; a refresh of
// the settings inside that window would only hand back the stale copy.
constexpr std::chrono::milliseconds kSettingsGetWindow{300};

// A text edit and an image edit share kEditPath and differ only in the keys of the body.
const QString kSendPath = u"/message/send"_s;
const QString kEditPath = u"/message/edit"_s;

// The fixed texts of the crypto policy.
enum class CryptoText {
    // This text and StrictType serve sending and editing alike; the others come as a send and an
    // edit wording.
    EncryptionOff,
    StrictType,
    StrictSend,
    StrictEdit,
    CannotSend,
    CannotEdit,
    NoDeviceSend,
    NoDeviceEdit,
    OldVersionSend,
    OldVersionEdit,
    KeyRegistrationSend,
    KeyRegistrationEdit,
    ServerKeyStorageSend,
    ServerKeyStorageEdit,
    PackagingSend,
    PackagingEdit,
};

// Gives each text in English, simplified and traditional Chinese, and pickText chooses at the time
// of the call. The switch has no default, so a compiler that warns about unhandled enumerators can
// point out a new text without a case. The empty string behind it is reached only by a value
// outside the enumerators.
QString cryptoText(CryptoText text) {
    switch (text) {
        case CryptoText::EncryptionOff:
            return pickText(u"Message encryption is currently disabled in system settings."_s,
                            u"当前系统已关闭消息加密"_s, u"當前系統已關閉消息加密"_s);
        case CryptoText::StrictType:
            return pickText(u"Strict encryption mode does not support this message type yet."_s,
                            u"严格加密模式下，当前消息类型暂不支持发送"_s,
                            u"嚴格加密模式下，當前消息類型暫不支持發送"_s);
        case CryptoText::StrictSend:
            return pickText(u"Strict encryption mode requires end-to-end encryption for this message."_s,
                            u"严格加密模式下，当前消息必须使用端到端加密发送"_s,
                            u"嚴格加密模式下，當前消息必須使用端到端加密發送"_s);
        case CryptoText::StrictEdit:
            return pickText(u"Strict encryption mode requires end-to-end encryption to edit messages."_s,
                            u"严格加密模式下，编辑消息必须使用端到端加密"_s,
                            u"嚴格加密模式下，編輯消息必須使用端到端加密"_s);
        // The Cannot pair is the fallback of strictCryptoFailureMessage, shown when a strict-mode
        // failure has no known cause.
        case CryptoText::CannotSend:
            return pickText(
                u"Strict encryption mode cannot send encrypted messages in this chat right now."_s,
                u"严格加密模式下，当前会话暂时无法发送加密消息"_s,
                u"嚴格加密模式下，當前會話暫時無法發送加密消息"_s);
        case CryptoText::CannotEdit:
            return pickText(
                u"Strict encryption mode cannot edit encrypted messages in this chat right now."_s,
                u"严格加密模式下，当前会话暂时无法编辑加密消息"_s,
                u"嚴格加密模式下，當前會話暫時無法編輯加密消息"_s);
        case CryptoText::NoDeviceSend:
            return pickText(
                u"Strict encryption mode requires the other side to have an available encrypted device. "
                u"Ask them to sign in on the latest client, then reopen the chat and send again."_s,
                u"严格加密模式下，对方当前还没有可用的加密设备，请让对方登录最新版客户端后，再重新进入会话发送。"_s,
                u"嚴格加密模式下，對方目前還沒有可用的加密設備，請讓對方登入最新版客戶端後，再重新進入會話發送。"_s);
        case CryptoText::NoDeviceEdit:
            return pickText(
                u"Strict encryption mode requires the other side to have an available encrypted device. "
                u"Ask them to sign in on the latest client, then try editing again."_s,
                u"严格加密模式下，对方当前还没有可用的加密设备，请让对方登录最新版客户端后再重试编辑。"_s,
                u"嚴格加密模式下，對方目前還沒有可用的加密設備，請讓對方登入最新版客戶端後再重試編輯。"_s);
        case CryptoText::OldVersionSend:
            return pickText(
                u"Strict encryption mode still has devices in this chat that are not on an "
                u"encryption-capable version. Update both clients and sign in again before sending."_s,
                u"严格加密模式下，会话里仍有设备未升级到加密版本。请双方更新到最新版客户端，并重新登录后再发送。"_s,
                u"嚴格加密模式下，會話裡仍有設備未升級到加密版本。請雙方更新到最新版客戶端，並重新登入後再發送。"_s);
        case CryptoText::OldVersionEdit:
            return pickText(
                u"Strict encryption mode still has devices in this chat that are not on an "
                u"encryption-capable version. Update both clients and sign in again before retrying the "
                u"edit."_s,
                u"严格加密模式下，会话里仍有设备未升级到加密版本。请双方更新到最新版客户端，并重新登录后再重试编辑。"_s,
                u"嚴格加密模式下，會話裡仍有設備未升級到加密版本。請雙方更新到最新版客戶端，並重新登入後再重試編輯。"_s);
        case CryptoText::KeyRegistrationSend:
            return pickText(
                u"Strict encryption mode failed to register this device key. Sign in again, then retry "
                u"sending the message."_s,
                u"严格加密模式下，本机加密密钥注册失败。请重新登录一次后，再重试发送消息。"_s,
                u"嚴格加密模式下，本機加密密鑰註冊失敗。請重新登入一次後，再重試發送消息。"_s);
        case CryptoText::KeyRegistrationEdit:
            return pickText(
                u"Strict encryption mode failed to register this device key. Sign in again, then retry "
                u"editing the message."_s,
                u"严格加密模式下，本机加密密钥注册失败。请重新登录一次后，再重试编辑消息。"_s,
                u"嚴格加密模式下，本機加密密鑰註冊失敗。請重新登入一次後，再重試編輯消息。"_s);
        // Two markers lead to this pair, the failed saving of a public key and the database that
        // is not upgraded, since the user's next step is the same.
        case CryptoText::ServerKeyStorageSend:
            return pickText(
                u"Strict encryption mode is blocked because server-side device key storage is not fully "
                u"upgraded yet. Restart the latest backend service, then send the message again."_s,
                u"严格加密模式下，服务端设备密钥存储尚未升级完成。请重启最新后端服务后，再重新发送消息。"_s,
                u"嚴格加密模式下，服務端設備密鑰存儲尚未升級完成。請重啟最新後端服務後，再重新發送消息。"_s);
        case CryptoText::ServerKeyStorageEdit:
            return pickText(
                u"Strict encryption mode is blocked because server-side device key storage is not fully "
                u"upgraded yet. Restart the latest backend service, then retry editing the message."_s,
                u"严格加密模式下，服务端设备密钥存储尚未升级完成。请重启最新后端服务后，再重试编辑消息。"_s,
                u"嚴格加密模式下，服務端設備密鑰存儲尚未升級完成。請重啟最新後端服務後，再重試編輯消息。"_s);
        case CryptoText::PackagingSend:
            return pickText(
                u"Strict encryption mode failed to package this encrypted message. Try again later, or "
                u"reopen the chat and retry."_s,
                u"严格加密模式下，本次消息加密封装失败。请稍后重试，或重新进入会话后再试。"_s,
                u"嚴格加密模式下，本次消息加密封裝失敗。請稍後重試，或重新進入會話後再試。"_s);
        case CryptoText::PackagingEdit:
            return pickText(
                u"Strict encryption mode failed to package this encrypted edit. Try again later, or reopen "
                u"the chat and retry."_s,
                u"严格加密模式下，本次编辑的加密封装失败。请稍后重试，或重新进入会话后再试。"_s,
                u"嚴格加密模式下，本次編輯的加密封裝失敗。請稍後重試，或重新進入會話後再試。"_s);
    }
    return {};
}

// Picks one wording of a pair, so that one marker test covers both operations. The send text comes
// first; swapped arguments would still compile, as both have the same type.
CryptoText worded(bool edit, CryptoText send, CryptoText editText) {
    return edit ? editText : send;
}

// Markers: fragments of the server's and the encryption's simplified-Chinese texts.
const QString kEncryptionOffMarker = u"当前系统已关闭消息加密"_s;
// The markers are searched for with contains() in texts that other parts produce. They must follow
// the wording of those texts and not the user's language: translating one of them would end the
// matching.
const QString kStrictTypeMarker = u"当前消息类型暂不支持发送"_s;
// Leaves out the start of the sentence, so it is found both with and without "当前" before "消息". An
// edit refusal does not match, because it lacks the final "发送".
const QString kStrictSendMarker = u"消息必须使用端到端加密发送"_s;
const QString kStrictEditMarker = u"编辑消息必须使用端到端加密"_s;
const QString kNoDeviceMarker = u"没有可用的加密设备"_s;
const QString kOldVersionMarker = u"未升级到加密版本"_s;
const QString kKeyRegistrationMarker = u"注册设备密钥失败"_s;
const QString kKeySaveMarker = u"保存设备公钥失败"_s;
const QString kDatabaseMarker = u"数据库未升级"_s;
const QString kPackagingMarker = u"加密封装失败"_s;
// The refusals of strict mode that the repeat answers (the send's is without "当前").
const QString kStrictSendRetryText = u"严格加密模式下，消息必须使用端到端加密发送"_s;
// A repeat asks for the whole sentence with its strict-mode prefix, where localizing is content
// with the shorter marker. A send refusal with "当前" before "消息" is therefore localized but does
// not cause a repeat.
const QString kStrictEditRetryText = u"严格加密模式下，编辑消息必须使用端到端加密"_s;

// True as soon as one character lies between U+4E00 and U+9FFF, the main block of Chinese
// characters. Punctuation alone does not count: the full-width comma is U+FF0C. Characters outside
// the basic plane arrive as surrogate pairs and do not count either.
bool containsHan(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) {
            return true;
        }
    }
    return false;
}

// Builds a refusal decided by this client, returned before the attempt posts anything. Its code
// sets it apart from the -1 that reports a service that has gone away.
template <typename T>
api::ApiResponse<T> cryptoModeError(const QString& text) {
    return api::ApiResponse<T>(ChatService::kCryptoRefusalCode, text);
}

// Whether a refusal shows that the mode this client read is no longer the server's.
bool shouldRetryAfterCryptoModeRefresh(const QString& message, bool edit) {
    const QString text = message.trimmed();
    // A refusal without a text gives no hint of a stale mode, so it is not worth a repeat.
    if (text.isEmpty()) {
        return false;
    }
    // The server has encryption switched off while this client may still go by an encrypting mode.
    // This applies to sends and edits alike, so the edit flag is not asked.
    if (text.contains(kEncryptionOffMarker)) {
        return true;
    }
    // The opposite case: the server demands encryption that the request did not have. Each
    // operation looks only for its own sentence.
    return text.contains(edit ? kStrictEditRetryText : kStrictSendRetryText);
}

// Brings an error into the form the marker tests expect: no blanks around it and no "Exception:"
// in front. The fallback replaces only a blank error.
QString normalizeCryptoExceptionMessage(const QString& error, const QString& fallback) {
    const QString text = error.trimmed();
    if (text.isEmpty()) {
        return fallback;
    }
    if (text.startsWith(u"Exception:")) {
        // Ten is the length of "Exception:", so "Exception: no key" becomes "no key". A bare
        // "Exception:" would leave nothing, and is then returned as it stands.
        const QString rest = text.mid(10).trimmed();
        if (!rest.isEmpty()) {
            return rest;
        }
    }
    return text;
}

// What strict mode shows for an encryption error or a server text naming one.
QString strictCryptoFailureMessage(const QString& error, bool edit) {
    const QString fallback = cryptoText(worded(edit, CryptoText::CannotSend, CryptoText::CannotEdit));
    // A blank error turns into the fallback here and then runs through the tests below. It
    // contains none of the markers, so the last line returns it in either case: in English as the
    // text itself, in Chinese as the fallback.
    const QString text = normalizeCryptoExceptionMessage(error, fallback);
    // The first marker found decides, so the order matters for a text that holds more than one.
    if (text.contains(kNoDeviceMarker)) {
        return cryptoText(worded(edit, CryptoText::NoDeviceSend, CryptoText::NoDeviceEdit));
    }
    if (text.contains(kOldVersionMarker)) {
        return cryptoText(worded(edit, CryptoText::OldVersionSend, CryptoText::OldVersionEdit));
    }
    if (text.contains(kKeyRegistrationMarker)) {
        return cryptoText(worded(edit, CryptoText::KeyRegistrationSend, CryptoText::KeyRegistrationEdit));
    }
    if (text.contains(kKeySaveMarker) || text.contains(kDatabaseMarker)) {
        return cryptoText(worded(edit, CryptoText::ServerKeyStorageSend, CryptoText::ServerKeyStorageEdit));
    }
    if (text.contains(kPackagingMarker)) {
        return cryptoText(worded(edit, CryptoText::PackagingSend, CryptoText::PackagingEdit));
    }
    // The keyring's text is already the user's, in the user's language.
    if (text == api::secure_store::unavailableText()) {
        // Has to return before the test for Chinese characters below, which would swap the Chinese
        // form of this text for the general fallback.
        return text;
    }
    // An English error is shown as raised; a Chinese one without a marker gets the fallback.
    return containsHan(text) ? fallback : text;
}

// Replaces a server text this client knows by its wording in the user's language. A blank message
// becomes empty, and a text without a marker comes back unchanged but for the blanks around it, so
// ordinary server errors keep their wording.
QString localizeCryptoServerMessage(const QString& message, bool edit) {
    const QString text = message.trimmed();
    if (text.isEmpty()) {
        return {};
    }
    // For this marker and the next three the edit flag plays no part, because the server's
    // sentence itself says which case it is.
    if (text.contains(kEncryptionOffMarker)) {
        return cryptoText(CryptoText::EncryptionOff);
    }
    if (text.contains(kStrictTypeMarker)) {
        return cryptoText(CryptoText::StrictType);
    }
    if (text.contains(kStrictSendMarker)) {
        return cryptoText(CryptoText::StrictSend);
    }
    if (text.contains(kStrictEditMarker)) {
        return cryptoText(CryptoText::StrictEdit);
    }
    // The causes with separate send and edit wordings are only detected here;
    // strictCryptoFailureMessage maps them to a text. A marker added there has to be added to this
    // list too, or the server's text would be shown as it came.
    for (const QString& marker : {kNoDeviceMarker, kOldVersionMarker, kKeyRegistrationMarker, kKeySaveMarker,
                                  kDatabaseMarker, kPackagingMarker}) {
        if (text.contains(marker)) {
            return strictCryptoFailureMessage(text, edit);
        }
    }
    return text;
}

// Changes only the message; the code and the data stay. It looks at successful replies as well,
// since the code is not tested here.
template <typename T>
api::ApiResponse<T> localizeCryptoResponse(api::ApiResponse<T> reply, bool edit) {
    QString message = localizeCryptoServerMessage(reply.message(), edit);
    // Nothing was recognized or trimmed, so the reply can go back without being rebuilt.
    if (message == reply.message()) {
        return reply;
    }
    return api::ApiResponse<T>(reply.code(), std::move(message), reply.data());
}

// The range is tested before the cast because isEncryptableType takes an int: 4294967297 would
// shrink to 1 and be judged as a different type. Negative types are refused as well.
bool encryptable(qint64 type) {
    return type >= 0 && type <= 0x7fffffff && E2EEService::isEncryptableType(int(type));
}

// The mode a send or edit goes by, read with a forced fetch. A fetch that fails answers with
// the last settings known (memory, then the stored copy), the defaults only without either.
struct ModeRead {
    // Only a starting value; loadMessageCryptoMode fills in both fields.
    MessageCryptoMode mode = MessageCryptoMode::Plain;
    Timestamp requestedAt;
};

QCoro::Task<ModeRead> loadMessageCryptoMode(SystemSettingsService& settings) {
    // Taken before the fetch, because the client's window runs from the sending of the GET and not
    // from its answer. If the refresh comes 280 ms after this moment, it has 21 ms left to wait.
    const Timestamp requestedAt = Clock::current().now();
    const SystemSettingsService::Read read = co_await settings.readSettings(true);
    // Unknown settings do not stop the message. The log line is the only sign that the mode is a
    // default and not one the server gave.
    if (read.source == SystemSettingsService::Source::Defaults) {
        debugPrint(
            u"[Message] Crypto mode unknown: the settings could not be read; sending by the defaults"_s);
    }
    co_return ModeRead{read.settings.messageCryptoMode(), requestedAt};
}

// The refresh before a repeat. It has to reach the server, so it waits out the client's
// window for repeated GETs when the mode was read only moments ago.
QCoro::Task<void> refreshCryptoMode(SystemSettingsService& settings, Timestamp lastRead, QObject* context) {
    // The time since the last read decides the wait: after 120 ms it is 300 - 120 + 1 = 181 ms,
    // from 300 ms on there is none. The extra millisecond puts the new GET beyond the edge of the
    // window.
    const auto since =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::current().now() - lastRead);
    // Cancelled when the context goes: the caller then sees its QPointer empty.
    if (since < kSettingsGetWindow &&
        !co_await delay(kSettingsGetWindow - since + std::chrono::milliseconds(1), context)) {
        // The wait was cut short because the context is gone, so no request is made on the
        // settings any more.
        co_return;
    }
    // The result is not used here, since the repeated send or edit reads the mode itself. That
    // read follows closely and may fall into the window, but then the copy it gets is the fresh
    // one.
    co_await settings.getSettings(true);
}

// Writes the readable form of a message. A missing reply or missing mentions leave their key out
// instead of writing null, while a list of mentions that is present but empty is still written as
// [].
void attachPlainMessagePayload(QJsonObject& body, const MessageContent& content,
                               const std::optional<ReplyInfo>& replyTo,
                               const std::optional<QStringList>& mentions) {
    body.insert(u"content"_s, content.toJson());
    if (replyTo) {
        body.insert(u"reply_to"_s, replyTo->toJson());
    }
    if (mentions) {
        body.insert(u"mentions"_s, QJsonArray::fromStringList(*mentions));
    }
}

}  // namespace

// Forwards with default options, so that both overloads go through the same mode handling.
QCoro::Task<api::ApiResponse<Message>> ChatService::sendMessage(QString chatId, MessageContent content,
                                                                qint64 type) {
    co_return co_await sendMessage(std::move(chatId), std::move(content), type, SendOptions{});
}

QCoro::Task<api::ApiResponse<Message>> ChatService::sendMessage(QString chatId, MessageContent content,
                                                                qint64 type, SendOptions options) {
    // Becomes null when the service is destroyed, which can happen during a wait. It is tested
    // after a wait before members are used again; the arguments and locals live in the coroutine's
    // frame and remain valid.
    const QPointer<ChatService> self(this);
    QJsonObject body{{u"chat_id"_s, chatId}, {u"type"_s, type}};
    // An empty id counts as no id, and the key is then left out.
    if (options.msgId && !options.msgId->isEmpty()) {
        body.insert(u"msg_id"_s, *options.msgId);
    }
    if (options.anonymous) {
        body.insert(u"anonymous"_s, true);
    }
    if (options.burnAfterRead) {
        body.insert(u"burn_after_read"_s, true);
        // The seconds travel only together with the burn flag and only when positive. With 30
        // seconds but burnAfterRead off, neither key is sent.
        if (options.burnAfterSeconds > 0) {
            body.insert(u"burn_after_seconds"_s, options.burnAfterSeconds);
        }
    }

    // The mode is asked for anew with each message. The branches below then end in one of three
    // ways: readable content in the body, an e2ee block in its place, or a refusal before anything
    // is posted.
    const ModeRead mode = co_await loadMessageCryptoMode(m_settings);
    if (!self) {
        co_return api::ApiResponse<Message>::failure(-1, api::apiText(api::ApiText::ClientUnavailable));
    }
    if (mode.mode == MessageCryptoMode::Plain) {
        attachPlainMessagePayload(body, content, options.replyTo, options.mentions);
    } else if (!encryptable(type)) {
        // Only strict mode refuses a type that cannot be encrypted; the other encrypting mode
        // sends it in plain form.
        if (mode.mode == MessageCryptoMode::Strict) {
            co_return cryptoModeError<Message>(cryptoText(CryptoText::StrictType));
        }
        attachPlainMessagePayload(body, content, options.replyTo, options.mentions);
    } else {
        std::optional<QJsonObject> replyMap;
        if (options.replyTo) {
            replyMap = options.replyTo->toJson();
        }
        const QJsonObject contentMap = content.toJson();
        // The cast to int loses nothing, as encryptable() has already limited the type. Reply and
        // mentions are handed to the encryption here instead of being written as keys of the body.
        E2EEEncryptOutcome outcome =
            co_await m_e2ee.encryptMessage(chatId, contentMap, int(type), replyMap, options.mentions);
        if (!self) {
            co_return api::ApiResponse<Message>::failure(-1, api::apiText(api::ApiText::ClientUnavailable));
        }
        // Reported before the outcome is judged, so listeners learn of new or changed device keys
        // even when the message is refused below.
        if (!outcome.newDevices.isEmpty() || !outcome.changedDevices.isEmpty()) {
            Q_EMIT deviceKeysReported(chatId, outcome.newDevices, outcome.changedDevices);
            // A directly connected slot runs inside the emit and may delete the service, so the
            // test is needed here although nothing was awaited.
            if (!self) {
                co_return api::ApiResponse<Message>::failure(-1,
                                                             api::apiText(api::ApiText::ClientUnavailable));
            }
        }
        // The order of these tests is the policy. A result is always used; without one, strict
        // mode refuses whatever the cause; otherwise a changed key blocks the message; only what
        // is left may go out in plain form.
        if (outcome.result) {
            body.insert(u"e2ee"_s, outcome.result->e2ee.toJson());
        } else if (mode.mode == MessageCryptoMode::Strict) {
            co_return cryptoModeError<Message>(outcome.error
                                                   ? strictCryptoFailureMessage(*outcome.error, false)
                                                   : cryptoText(CryptoText::StrictSend));
        } else if (outcome.blockedByKeyChange) {
            // A changed peer key is no reason to fall back to the clear: the message waits
            // until the change is accepted.
            debugPrint(u"[Message] Not sent: a device key of this chat changed"_s);
            co_return cryptoModeError<Message>(e2eeText(E2eeText::NotUpgraded));
        } else {
            // The error passes through redactSecrets on its way into the log, and the substitute
            // text covers an outcome with neither a result nor an error.
            debugPrint(u"[Message] Encryption unavailable, sent in plain form: "_s +
                       redactSecrets(outcome.error.value_or(u"no result"_s)));
            attachPlainMessagePayload(body, content, options.replyTo, options.mentions);
        }
    }

    api::ApiResponse<QJsonValue> reply = co_await m_api.post(kSendPath, QJsonValue(body));
    if (!self) {
        // The request has already been answered at this point and the reply is dropped, so this
        // failure does not say whether the message was stored.
        co_return api::ApiResponse<Message>::failure(-1, api::apiText(api::ApiText::ClientUnavailable));
    }
    // Judged on the server's own text, so it has to come before localizeCryptoResponse, which may
    // replace the sentence the test looks for by one in the user's language.
    if (reply.code() != 0 && options.allowModeRetry &&
        shouldRetryAfterCryptoModeRefresh(reply.message(), false)) {
        debugPrint(u"[Message] The server's crypto mode changed; reading it again and sending once more"_s);
        co_await refreshCryptoMode(m_settings, mode.requestedAt, this);
        if (!self) {
            co_return api::ApiResponse<Message>::failure(-1, api::apiText(api::ApiText::ClientUnavailable));
        }
        // The options are moved only now that nothing below needs them. Clearing allowModeRetry
        // limits the repeat to one. The second call starts from the beginning, with the same
        // msg_id but a new mode and body, so a message first sent in plain form can go out
        // encrypted or the other way round.
        SendOptions repeat = std::move(options);
        repeat.allowModeRetry = false;
        co_return co_await sendMessage(std::move(chatId), std::move(content), type, std::move(repeat));
    }

    reply = localizeCryptoResponse(std::move(reply), false);
    if (reply.code() == 0 && reply.data() && reply.data()->isObject()) {
        std::optional<Message> message = co_await parseIncomingMessage(reply.data()->toObject());
        if (!message) {
            // Sent all the same: reporting a failure would have it sent again.
            debugPrint(u"[Message] The server's copy of a sent message could not be read"_s);
            // Callers have to accept code 0 without a Message as a sent message.
            co_return api::ApiResponse<Message>(0, reply.message());
        }
        co_return api::ApiResponse<Message>(0, reply.message(), std::move(*message));
    }
    // Reached by failures and also by a code 0 whose data is missing or not an object; the latter
    // is still reported as a success, without a message.
    co_return api::ApiResponse<Message>(reply.code(), reply.message());
}

// Edits text under the same policy as sendMessage. There is no test of the type, because the
// encrypted form is always made as a text message. Each branch returns by itself unless a repeat
// is due.
QCoro::Task<api::ApiResponse<QJsonValue>> ChatService::editMessage(QString chatId, QString msgId,
                                                                   QString newText, bool allowModeRetry) {
    const QPointer<ChatService> self(this);
    QJsonObject body{{u"chat_id"_s, chatId}, {u"msg_id"_s, msgId}};
    const ModeRead mode = co_await loadMessageCryptoMode(m_settings);
    if (!self) {
        co_return api::ApiResponse<QJsonValue>::failure(-1, api::apiText(api::ApiText::ClientUnavailable));
    }

    api::ApiResponse<QJsonValue> reply;
    if (mode.mode == MessageCryptoMode::Plain) {
        // In plain form the content is the bare string, while the encrypted form wraps the same
        // text in a map under "text".
        body.insert(u"content"_s, newText);
        reply = co_await m_api.post(kEditPath, QJsonValue(body));
        if (!self) {
            co_return api::ApiResponse<QJsonValue>::failure(-1,
                                                            api::apiText(api::ApiText::ClientUnavailable));
        }
        // In plain mode the reply stays as the client gave it.
        if (reply.code() == 0 || !allowModeRetry ||
            !shouldRetryAfterCryptoModeRefresh(reply.message(), true)) {
            co_return reply;
        }
    } else {
        const QJsonObject contentMap{{u"text"_s, newText}};
        E2EEEncryptOutcome outcome =
            co_await m_e2ee.encryptMessage(chatId, contentMap, int(MessageWireType::text));
        if (!self) {
            co_return api::ApiResponse<QJsonValue>::failure(-1,
                                                            api::apiText(api::ApiText::ClientUnavailable));
        }
        if (!outcome.newDevices.isEmpty() || !outcome.changedDevices.isEmpty()) {
            Q_EMIT deviceKeysReported(chatId, outcome.newDevices, outcome.changedDevices);
            if (!self) {
                co_return api::ApiResponse<QJsonValue>::failure(
                    -1, api::apiText(api::ApiText::ClientUnavailable));
            }
        }
        // The same order as in sendMessage: a result first, then the strict refusal, then the
        // changed key, and the plain form last.
        if (outcome.result) {
            body.insert(u"e2ee"_s, outcome.result->e2ee.toJson());
        } else if (mode.mode == MessageCryptoMode::Strict) {
            co_return cryptoModeError<QJsonValue>(outcome.error
                                                      ? strictCryptoFailureMessage(*outcome.error, true)
                                                      : cryptoText(CryptoText::StrictEdit));
        } else if (outcome.blockedByKeyChange) {
            debugPrint(u"[Message] Edit not sent: a device key of this chat changed"_s);
            co_return cryptoModeError<QJsonValue>(e2eeText(E2eeText::NotUpgraded));
        } else {
            debugPrint(u"[Message] Encryption unavailable, edit sent in plain form: "_s +
                       redactSecrets(outcome.error.value_or(u"no result"_s)));
            body.insert(u"content"_s, newText);
        }
        reply = co_await m_api.post(kEditPath, QJsonValue(body));
        if (!self) {
            co_return api::ApiResponse<QJsonValue>::failure(-1,
                                                            api::apiText(api::ApiText::ClientUnavailable));
        }
        if (reply.code() == 0 || !allowModeRetry ||
            !shouldRetryAfterCryptoModeRefresh(reply.message(), true)) {
            // Localized only on the way out, after the repeat test has seen the server's own
            // wording.
            co_return localizeCryptoResponse(std::move(reply), true);
        }
    }

    // Getting this far means that the server refused the edit for a mode it no longer has and that
    // a repeat is still allowed.
    debugPrint(u"[Message] The server's crypto mode changed; reading it again and editing once more"_s);
    co_await refreshCryptoMode(m_settings, mode.requestedAt, this);
    if (!self) {
        co_return api::ApiResponse<QJsonValue>::failure(-1, api::apiText(api::ApiText::ClientUnavailable));
    }
    // The final false ends the recursion: a second refusal is returned to the caller, so this
    // function makes at most two attempts.
    co_return co_await editMessage(std::move(chatId), std::move(msgId), std::move(newText), false);
}

// Posts the media map directly, without the mode read, the repeat or the localized texts of
// editMessage, so a refusal comes back as the client gave it. No member is used after the wait,
// hence no QPointer.
QCoro::Task<api::ApiResponse<QJsonValue>> ChatService::editImageMessage(QString chatId, QString msgId,
                                                                        MediaInfo media) {
    const QJsonObject body{{u"chat_id"_s, chatId}, {u"msg_id"_s, msgId}, {u"media"_s, media.toJson()}};
    co_return co_await m_api.post(kEditPath, QJsonValue(body));
}

}  // namespace zuvaro::app
