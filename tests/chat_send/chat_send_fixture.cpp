/*
 * Builds a private chat between two users of a service double, runs the client's real chat,
 * settings and encryption services against it, and lets tests steer the answers and read back what
 * was posted. Keys come first: setUpWorld() stores and publishes the pairs that makeKeys() left in
 * the members, so it cannot run before it. serveMode() and scriptBundle() decide what the client
 * will read next, a send or edit goes through m_chat, and bodiesTo(), lastBodyTo() and decrypt()
 * then show the form in which it arrived. The services are built over one another and over m_env,
 * which therefore is made first and goes last.
 */
#include "tests/chat_send/chat_send_fixture.h"

void ChatSendFixture::makeKeys() {
    // Made once: key generation takes a moment.
    const e2ee::PKey own = e2ee::generateRsaKeyPair();
    m_ownPublicKey = e2ee::publicKeyToJwk(own.get());
    m_ownPrivateKey = e2ee::privateKeyToJwk(own.get());
    // The temporary key lives to the end of the statement, so get() stays valid while the JWK is
    // written. The private half is then gone: tests can open only the envelope meant for this
    // installation.
    m_peerKey = e2ee::publicKeyToJwk(e2ee::generateRsaKeyPair().get());
    m_otherPeerKey = e2ee::publicKeyToJwk(e2ee::generateRsaKeyPair().get());
}

void ChatSendFixture::setUpWorld() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_env = std::make_unique<ApiEnvironment>();
    QVERIFY(m_env->start());
    m_me = m_env->service.addUser(QJsonObject{{u"username"_s, u"me"_s}, {u"nickname"_s, u"Me"_s}}, u"pw"_s);
    m_peer =
        m_env->service.addUser(QJsonObject{{u"username"_s, u"peer"_s}, {u"nickname"_s, u"Peer"_s}}, u"pw"_s);
    m_meText = QString::number(m_me);
    m_peerText = QString::number(m_peer);
    m_token = m_env->service.issueToken(m_me);
    api::ApiClient& client = m_env->client();
    client.setToken(m_token);
    await(m_env->tokenStorage->saveToken(m_token));
    await(m_env->tokenStorage->saveUserId(m_meText));
    m_device = std::make_unique<DeviceService>(*m_env->preferences);
    m_deviceId = await(m_device->getDeviceId());
    m_e2ee = std::make_unique<E2EEService>(client, *m_env->tokenStorage, *m_device);
    buildServices();

    // A private chat with a peer whose one device has published its key; this device's key
    // (made once, for speed) is registered as a sign-in would.
    m_env->secureStore.values.insert(u"e2ee_public_key_"_s + m_meText, m_ownPublicKey);
    m_env->secureStore.values.insert(u"e2ee_private_key_"_s + m_meText, m_ownPrivateKey);
    E2eeState& keys = m_env->service.familyState<E2eeState>();
    // The double's session is tied to this token and device before the key is registered;
    // scriptBundle() later looks the key up under the same user and device id.
    keys.bindSession(m_token, m_deviceId);
    keys.setDeviceKey(m_peer, kPeerDevice, E2eeState::DeviceKey{m_peerKey, {}});
    QCOMPARE(await(m_e2ee->ensureDeviceKeyRegistered()), std::nullopt);
    m_chatNumber = m_env->service.addChat(QJsonObject{
        {u"type"_s, 1},
        {u"members"_s, QJsonArray{QJsonObject{{u"user_id"_s, m_meText}, {u"role"_s, 1}},
                                  QJsonObject{{u"user_id"_s, m_peerText}, {u"role"_s, 1}}}},
    });
    m_chatId = QString::number(m_chatNumber);
    // Drops the requests of the set-up, such as the key registration, so that tests count just
    // their own.
    m_env->service.clearRequests();
}

// Users go before what they were built over: the chat service first, the environment last.
void ChatSendFixture::tearDownWorld() {
    m_chat.reset();
    m_settings.reset();
    m_settingsApi.reset();
    m_e2ee.reset();
    m_device.reset();
    m_env.reset();
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

// The old chat service goes before the settings service it was built over, and both before the API
// object is replaced. The preferences belong to m_env and survive, so a rebuilt settings service
// has an empty memory but can still find the stored copy.
void ChatSendFixture::buildServices() {
    m_chat.reset();
    m_settings.reset();
    m_settingsApi = std::make_unique<ApiClientSettingsApi>(m_env->client());
    m_settings = std::make_unique<SystemSettingsService>(*m_settingsApi, *m_env->preferences, m_keepAlive);
    m_chat = std::make_unique<ChatService>(m_env->client(), *m_e2ee, *m_settings);
}

// The second that passes keeps an earlier settings read from holding back the next one, so the
// next send sees the new mode.
void ChatSendFixture::serveMode(const QString& mode) {
    testing::setMessageCryptoMode(m_env->service, mode);
    m_env->clock.advance(1s);
}

QList<QJsonObject> ChatSendFixture::bodiesTo(const QString& path) const {
    QList<QJsonObject> bodies;
    for (const RecordedRequest& request : m_env->service.requestsTo(path, "POST")) {
        bodies.append(request.jsonObject());
    }
    return bodies;
}

QJsonObject ChatSendFixture::lastBodyTo(const QString& path) const {
    const QList<QJsonObject> bodies = bodiesTo(path);
    return bodies.isEmpty() ? QJsonObject() : bodies.constLast();
}

void ChatSendFixture::scriptBundle(const QByteArray& bundle) {
    const QString ownKey = m_env->service.familyState<E2eeState>().deviceKey(m_me, m_deviceId)->publicKey;
    QString text = QString::fromUtf8(bundle);
    text.replace(u"$ME"_s, m_meText).replace(u"$DEV"_s, m_deviceId).replace(u"$PEERID"_s, m_peerText);
    QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    QJsonObject object = document.object();
    QJsonArray devices;
    for (const QJsonValue& device : object.value(u"devices").toArray()) {
        QJsonObject entry = device.toObject();
        // A JWK is itself JSON, and its quotes would break the bundle if pasted into the raw text,
        // so keys are filled in after parsing while the plain ids are replaced before. It also
        // keeps "$PEER" apart from "$PEERID", which begins with the same letters.
        if (entry.value(u"public_key") == u"$KEY"_s) {
            entry.insert(u"public_key"_s, ownKey);
        } else if (entry.value(u"public_key") == u"$PEER"_s) {
            entry.insert(u"public_key"_s, m_peerKey);
        }
        devices.append(entry);
    }
    object.insert(u"devices"_s, devices);
    Script script;
    script.method = "GET";
    script.path = kDeviceKeysPath;
    script.reply = FakeReply::ok(object);
    m_env->service.addScript(script);
}

// Puts a plain text of the own user straight into the double, without a send through m_chat, so
// that tests have a message to edit.
qint64 ChatSendFixture::addOwnText(const QString& msgId, const QString& text) {
    return m_env->service.addMessage(m_chatNumber, QJsonObject{
                                                       {u"msg_id"_s, msgId},
                                                       {u"sender_id"_s, m_meText},
                                                       {u"sender_name"_s, u"Me"_s},
                                                       {u"type"_s, 1},
                                                       {u"content"_s, QJsonObject{{u"text"_s, text}}},
                                                       {u"status"_s, 1},
                                                   });
}

// A malformed payload and a failed decryption both give an empty result, so the caller's
// comparison fails instead of the test crashing.
E2EEDecryptResult ChatSendFixture::decrypt(const QJsonObject& e2ee) {
    const std::optional<E2EEPayload> payload = E2EEPayload::fromJson(e2ee);
    if (!payload) {
        return {};
    }
    const E2EEDecryptOutcome outcome = await(m_e2ee->decryptPayload(*payload));
    return outcome.result.value_or(E2EEDecryptResult{});
}

#include "moc_chat_send_fixture.cpp"
