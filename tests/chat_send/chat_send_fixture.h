// The world of the crypto-mode send tests: two users of the double in a private chat, this
// installation's key registered, the peer's device key published, and the settings and chat
// services over a REST client on the virtual clock.
#pragma once

#include "tests/support/api_fixture.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/device_service.h"
#include "app/core/services/e2ee/e2ee_crypto.h"
#include "app/core/services/e2ee/e2ee_service.h"
#include "app/core/services/settings/system_settings_rest.h"
#include "app/core/services/settings/system_settings_service.h"
#include "tests/support/fake_e2ee_routes.h"
#include "tests/support/fake_routes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <QCoroTask>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using zuvaro::testing::E2eeState;
using zuvaro::testing::FakeReply;
using zuvaro::testing::RecordedRequest;
using zuvaro::testing::Script;

inline const QString kSendPath = u"/api/v1/message/send"_s;
inline const QString kEditPath = u"/api/v1/message/edit"_s;
inline const QString kSettingsPath = u"/api/v1/app/settings"_s;
inline const QString kDeviceKeysPath = u"/api/v1/message/e2ee/device-keys"_s;
inline const QString kRegisterPath = u"/api/v1/user/e2ee/device-key"_s;
inline const QString kPeerDevice = u"peer-phone"_s;

inline const QString kNotUpgradedEn =
    u"Some devices in this conversation have not been upgraded for encryption yet. Update the clients "
    u"first and try again"_s;

template <typename T>
T await(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}

class NoKeepAliveStore final : public KeepAliveModeStore {
public:
    QCoro::Task<void> saveKeepAliveMode(bool) override { co_return; }
};

inline QStringList refs(const QList<E2EEDeviceRef>& devices) {
    QStringList list;
    for (const E2EEDeviceRef& device : devices) {
        list.append(device.userId + u'/' + device.deviceId);
    }
    return list;
}

inline QStringList envelopeRefs(const QJsonObject& e2ee) {
    QStringList list;
    for (const QJsonValue& envelope : e2ee.value(u"envelopes").toArray()) {
        list.append(envelope[u"user_id"].toString() + u'/' + envelope[u"device_id"].toString());
    }
    return list;
}

// "e2ee" or "plain": the form a send or edit body came in.
inline QString formOf(const QJsonObject& body) {
    return body.contains(u"e2ee") ? u"e2ee"_s : u"plain"_s;
}

inline MessageContent contentFor(qint64 type, const QString& text) {
    MessageContent content;
    switch (type) {
        case MessageWireType::image: {
            MediaInfo media;
            media.url = u"/uploads/photo.jpg"_s;
            media.width = 640;
            media.height = 480;
            media.size = 1234;
            media.mimeType = u"image/jpeg"_s;
            content.media = media;
            break;
        }
        case MessageWireType::sticker: {
            StickerInfo sticker;
            sticker.packId = u"pack"_s;
            sticker.stickerId = u"s1"_s;
            sticker.url = u"/uploads/stickers/s1.webp"_s;
            content.sticker = sticker;
            break;
        }
        case MessageWireType::contact: {
            ContactCardInfo card;
            card.userId = u"77"_s;
            card.nickname = u"Card"_s;
            content.contact = card;
            break;
        }
        case MessageWireType::redPacket:
            content.text = uR"({"id":"rp1","amount":"8.80"})"_s;
            break;
        default:
            content.text = text;
            break;
    }
    return content;
}

inline ReplyInfo sampleReply() {
    return ReplyInfo{u"m-earlier"_s, u"42"_s, u"Peer"_s, u"earlier words"_s};
}

inline ChatService::SendOptions withId(const QString& msgId, std::optional<ReplyInfo> replyTo = std::nullopt,
                                       std::optional<QStringList> mentions = std::nullopt) {
    ChatService::SendOptions options;
    options.msgId = msgId;
    options.replyTo = std::move(replyTo);
    options.mentions = std::move(mentions);
    return options;
}

class ChatSendFixture : public QObject {
    Q_OBJECT

protected:
    // Makes the key pairs, once per test binary: key generation takes a moment.
    void makeKeys();
    void setUpWorld();
    void tearDownWorld();

    // Builds the settings service and the chat service over the environment (again).
    void buildServices();
    // The mode the double serves; time moves past the client's GET window first.
    void serveMode(const QString& mode);
    QCoro::Task<api::ApiResponse<Message>> sendText(const QString& text,
                                                    ChatService::SendOptions options = {}) {
        return m_chat->sendMessage(m_chatId, contentFor(1, text), 1, std::move(options));
    }
    // Waits for a task that may wait on the clock (the repeat after a stale mode does), with
    // virtual time moving on in small steps while it is pending, about as fast as real time.
    template <typename T>
    T finishWhileTimePasses(QCoro::Task<T>&& task) {
        auto pending = startTask(std::move(task));
        for (int step = 0; step < 1000 && !pending->done(); ++step) {
            if (!QTest::qWaitFor([&] { return pending->done(); }, 10)) {
                m_env->clock.advance(10ms);
            }
        }
        if (!pending->done()) {
            qFatal("the operation did not finish");
        }
        return std::move(*pending->value);
    }
    QList<QJsonObject> bodiesTo(const QString& path) const;
    QJsonObject lastBodyTo(const QString& path) const;
    // Answers the next device-key read with `bundle` ("$ME", "$DEV", "$PEER" filled in).
    void scriptBundle(const QByteArray& bundle);
    qint64 addOwnText(const QString& msgId, const QString& text);
    E2EEDecryptResult decrypt(const QJsonObject& e2ee);

    std::unique_ptr<ApiEnvironment> m_env;
    std::unique_ptr<DeviceService> m_device;
    std::unique_ptr<E2EEService> m_e2ee;
    std::unique_ptr<ApiClientSettingsApi> m_settingsApi;
    NoKeepAliveStore m_keepAlive;
    std::unique_ptr<SystemSettingsService> m_settings;
    std::unique_ptr<ChatService> m_chat;
    qint64 m_me = 0;
    qint64 m_peer = 0;
    QString m_meText;
    QString m_peerText;
    QString m_token;
    QString m_deviceId;
    qint64 m_chatNumber = 0;
    QString m_chatId;
    QString m_ownPublicKey;  // this installation's key pair, made once for every test
    QString m_ownPrivateKey;
    QString m_peerKey;       // the public key of the peer's device
    QString m_otherPeerKey;  // another valid key, for the peer's device to change to
};
