// The encryption service against the service double over HTTP: several installations of several
// users, each with its own preferences, session and secure-store contents.
#include "tests/e2ee/tst_e2ee_service.h"
#include "tests/support/test_class_runner.h"

namespace {

// Base64url straight from Qt, padded or not, beside the code under test.
QString qtBase64Url(const QByteArray& bytes, bool padded) {
    // Qt pads by default, so the flag is added only for the unpadded form: 16 bytes become 24
    // characters ending in "==", or 22 without them.
    QByteArray::Base64Options options = QByteArray::Base64UrlEncoding;
    if (!padded) {
        options |= QByteArray::OmitTrailingEquals;
    }
    return QString::fromLatin1(bytes.toBase64(options));
}

}  // namespace

// The language is pinned to English because decryptionFailures compares the wording of an error
// message. A failing QVERIFY returns from this function only, so the client is not asked for when
// the double did not start.
void E2eeServiceFixture::startEnvironment() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_env = std::make_unique<ApiEnvironment>();
    QVERIFY(m_env->start());
    m_env->client();  // waits for the endpoint bootstrap
}

// The installations go first: their clients were built on the endpoints reached through m_env, so
// they must not outlive it.
void E2eeServiceFixture::stopEnvironment() {
    m_installations.clear();
    m_env.reset();
}

// Starts the request log afresh, so that a case can assert that nothing was sent without counting
// the traffic of the case before it.
void E2eeServiceFixture::beforeCase() {
    m_env->service.clearRequests();
}

// Undoes the two settings that would leak into the next case: scripted answers and a failing
// secure store. Users, chats and installations stay, which is why the counters below keep running
// instead of starting over per case.
void E2eeServiceFixture::afterCase() {
    m_env->service.clearScripts();
    m_env->secureStore.failing = false;
}

// The counter is raised before use, so the names run e2ee1, e2ee2 and so on and do not collide
// within the shared double.
qint64 E2eeServiceFixture::addUser() {
    return m_env->service.addUser(QJsonObject{{u"username"_s, u"e2ee%1"_s.arg(++m_users)}}, u"pw"_s);
}

// Builds one installation from the bottom up: preferences, then the token storage and device
// service on them, then the client on the storage, then the encryption service on all three. Later
// objects take references to earlier ones, so the order matters. Callers keep the returned
// reference while adding further installations, so m_installations must be a container whose
// emplace_back leaves existing references valid. With saveUserId false, device.user stays empty
// and no user id is stored.
Installation& E2eeServiceFixture::install(qint64 userId, bool saveUserId) {
    Installation& device = m_installations.emplace_back();
    device.userId = userId;
    device.user = saveUserId ? QString::number(userId) : QString();
    // A new file per installation keeps two installations of the same user apart; sharing one
    // would make them share whatever the services keep in preferences.
    device.preferences =
        std::make_unique<Preferences>(m_env->dir.filePath(u"installation%1.ini"_s.arg(++m_installs)));
    device.tokens = std::make_unique<api::TokenStorage>(*device.preferences);
    device.devices = std::make_unique<DeviceService>(*device.preferences);
    device.token = m_env->service.issueToken(userId);
    device.client = std::make_unique<api::ApiClient>(*m_env->endpoints, *device.tokens);
    device.client->setToken(device.token);
    device.e2ee = std::make_unique<E2EEService>(*device.client, *device.tokens, *device.devices);
    if (saveUserId) {
        on(device, [&] { return device.tokens->saveUserId(device.user); });
    }
    // The device id has to be known before the session can be bound to it. waitFor runs an event
    // loop until the coroutine is done, so this function can stay synchronous.
    device.deviceId = QCoro::waitFor(device.devices->getDeviceId());
    m_env->service.familyState<E2eeState>().bindSession(device.token, device.deviceId);
    return device;
}

// The chat is added directly to the double, not through a client. Members go in as numeric ids in
// the given order, and the new chat's id comes back as text, the form encrypt takes.
QString E2eeServiceFixture::chatOf(const QList<qint64>& members) {
    QJsonArray list;
    for (const qint64 member : members) {
        list.append(QJsonObject{{u"user_id"_s, member}});
    }
    return QString::number(m_env->service.addChat(QJsonObject{{u"members"_s, list}}));
}

// One message from a1 must be readable by the sender itself, by the sender's second device and by
// the other member. The test checks the envelopes and the encoding first, then decrypts on all
// three installations, and last encrypts again to see what changes between messages.
void TstE2eeService::roundTripForSeveralDevices() {
    const qint64 alice = addUser();
    const qint64 bob = addUser();
    Installation& a1 = install(alice);
    Installation& a2 = install(alice);
    Installation& b1 = install(bob);
    // Registration comes before encryption, since the envelopes expected below need a published
    // key for all three installations.
    for (Installation* device : {&a1, &a2, &b1}) {
        QCOMPARE(registerDevice(*device), std::nullopt);
    }
    const QString chatId = chatOf({alice, bob});
    // Drops the registration traffic, so the counts of one key read and no registration below
    // cover the encryption alone.
    m_env->service.clearRequests();

    // The text mixes Chinese, an emoji outside the 16-bit range and ASCII, so a loss in converting
    // between UTF-16 and UTF-8 would show in the decrypted content.
    const QJsonObject content{{u"text"_s, u"晚上好 👋 see you"_s}};
    const QJsonObject reply{{u"msg_id"_s, u"m1"_s},
                            {u"sender_id"_s, QString::number(bob)},
                            {u"sender_name"_s, u"Bob"_s},
                            {u"content"_s, u"hi"_s}};
    const QStringList mentions{QString::number(bob)};
    const E2EEEncryptOutcome outcome = encrypt(a1, chatId, content, 1, reply, mentions);
    QCOMPARE(outcome.error, std::nullopt);
    QVERIFY(outcome.result);
    const E2EEPayload payload = outcome.result->e2ee;

    // The double lists each member's devices by id.
    QStringList aliceDevices{a1.deviceId, a2.deviceId};
    // Device ids need not sort in the order of installation, so Alice's two are sorted to match
    // the double. Bob comes after her because chatOf was given the members in that order.
    aliceDevices.sort();
    const QStringList expected{a1.user + u'/' + aliceDevices[0], a1.user + u'/' + aliceDevices[1],
                               b1.user + u'/' + b1.deviceId};
    QCOMPARE(envelopeRefs(payload), expected);
    // This is a1's first encryption, so the other two devices count as new, while none can count
    // as changed yet.
    QStringList others = expected;
    others.removeOne(a1.user + u'/' + a1.deviceId);  // the own device is never new
    QCOMPARE(refs(outcome.newDevices), others);
    QVERIFY(outcome.changedDevices.isEmpty());
    QCOMPARE(payload.version, 1);
    QCOMPARE(payload.algo, u"rsa-oaep-2048+aes-256-cbc+hmac-sha256"_s);
    // Unpadded base64url needs one character per 6 bits, rounded up: the 16-byte IV takes 22, the
    // 32-byte MAC 43 and, further down, the 256-byte RSA block 342. A padded value would be
    // longer.
    QCOMPARE(payload.iv.size(), 22);
    QCOMPARE(payload.mac.size(), 43);
    // CBC output is a whole number of 16-byte blocks, so a remainder would mean a truncated or
    // wrongly encoded ciphertext.
    QCOMPARE(crypto::b64d(payload.ciphertext).size() % 16, 0);
    for (const E2EEKeyEnvelope& envelope : payload.envelopes) {
        QCOMPARE(envelope.algo, u"rsa-jwk-oaep-2048"_s);
        QCOMPARE(envelope.encryptedKey.size(), 342);
    }
    // Neither JSON syntax nor the field names contain an equals sign, so one found here would have
    // to come from base64 padding.
    QVERIFY(!QJsonDocument(payload.toJson()).toJson().contains('='));
    // One read of the keys; nothing registered again.
    QCOMPARE(m_env->service.requestsTo(kDeviceKeysPath, "GET").size(), 1);
    // first() needs a non-empty list; the count check above returns from the test when there is
    // none.
    QCOMPARE(m_env->service.requestsTo(kDeviceKeysPath, "GET").first().query.queryItemValue(u"chat_id"_s),
             chatId);
    QCOMPARE(m_env->service.requestsTo(kRegisterPath).size(), 0);

    // Every device reads it from its wire form.
    const std::optional<E2EEPayload> received = E2EEPayload::fromJson(payload.toJson());
    QVERIFY(received);
    for (Installation* device : {&a1, &a2, &b1}) {
        const E2EEDecryptOutcome decrypted = decrypt(*device, *received);
        QCOMPARE(decrypted.error, std::nullopt);
        // The extra parentheses keep the commas inside the braces from being read as further
        // arguments of the QCOMPARE macro.
        QCOMPARE(decrypted.result, (E2EEDecryptResult{content, reply, mentions}));
    }

    // A fresh secret and IV for every message.
    const E2EEEncryptOutcome again = encrypt(a1, chatId, content);
    QVERIFY(again.result);
    QVERIFY(again.result->e2ee.iv != payload.iv);
    QVERIFY(again.result->e2ee.ciphertext != payload.ciphertext);
    // The first encryption made the other devices known to a1, so the second must not report them
    // again.
    QVERIFY(again.newDevices.isEmpty());
}

// Shows how empty differs from absent, and that the two fields differ in this: an empty list of
// mentions comes back as no mentions, while an empty reply object comes back as a present, empty
// object. The chat has the sender as its only member, so the device decrypts its own envelope.
void TstE2eeService::repliesAndMentionsOnlyWhenGiven() {
    const qint64 alice = addUser();
    Installation& a1 = install(alice);
    QCOMPARE(registerDevice(a1), std::nullopt);
    const QString chatId = chatOf({alice});
    const QJsonObject content{{u"media"_s, QJsonObject{{u"url"_s, u"https://x/y.png"_s}, {u"width"_s, 3}}}};

    const E2EEEncryptOutcome plain = encrypt(a1, chatId, content, 2, std::nullopt, QStringList());
    QVERIFY(plain.result);
    QCOMPARE(decrypt(a1, plain.result->e2ee).result,
             (E2EEDecryptResult{content, std::nullopt, std::nullopt}));

    const E2EEEncryptOutcome withReply = encrypt(a1, chatId, content, 10, QJsonObject{}, QStringList{u"7"_s});
    QVERIFY(withReply.result);
    QCOMPARE(decrypt(a1, withReply.result->e2ee).result,
             (E2EEDecryptResult{content, QJsonObject{}, QStringList{u"7"_s}}));
}

void TstE2eeService::typesThatAreNeverEncrypted_data() {
    // The refused types; the other tests encrypt types 1, 2 and 10 with success.
    QTest::addColumn<int>("type");
    QTest::newRow("sticker") << 8;
    QTest::newRow("call") << 11;
    QTest::newRow("red packet") << 12;
    QTest::newRow("system") << 99;
    QTest::newRow("zero") << 0;
}

// For these types the outcome has neither a result nor an error, so a caller can tell "not to be
// encrypted" from a failure. The refusal must come before any work: no request, no access to the
// secure store and no private key created as a side effect.
void TstE2eeService::typesThatAreNeverEncrypted() {
    QFETCH(int, type);
    Installation& a1 = install(addUser());
    // The counter is cumulative and setting up the installation may already have raised it, so it
    // is read here and compared with its later value.
    const int storeCalls = m_env->secureStore.calls;
    const E2EEEncryptOutcome outcome =
        encrypt(a1, chatOf({a1.userId}), QJsonObject{{u"text"_s, u"x"_s}}, type);
    QCOMPARE(outcome, E2EEEncryptOutcome{});
    QVERIFY(m_env->service.requests().isEmpty());
    QCOMPARE(m_env->secureStore.calls, storeCalls);
    QVERIFY(a1.secrets.value(u"e2ee_private_key_"_s + a1.user).isEmpty());
}

void TstE2eeService::decryptionFailures_data() {
    // The first column selects the alteration made in decryptionFailures, the second the kind of
    // outcome. "signature" demands the exact message, "error" any other non-empty one, and
    // "nothing" an outcome with both parts absent.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("outcome");  // "signature", "nothing", "error" or "result"

    QTest::newRow("untouched") << ""
                               << "result";
    QTest::newRow("mac changed") << "mac"
                                 << "signature";
    // A MAC that decodes well but has the wrong length counts as a mismatch, not as a malformed
    // payload.
    QTest::newRow("mac of 31 bytes") << "mac31"
                                     << "signature";
    QTest::newRow("ciphertext changed") << "ciphertext"
                                        << "signature";
    QTest::newRow("iv changed") << "iv"
                                << "signature";
    QTest::newRow("mac not base64url") << "macAlphabet"
                                       << "error";
    QTest::newRow("wrapped key changed") << "key"
                                         << "error";
    QTest::newRow("no envelope for this device") << "noEnvelope"
                                                 << "nothing";
    QTest::newRow("empty mac") << "emptyMac"
                               << "nothing";
    QTest::newRow("envelope user id is not compared") << "otherUser"
                                                      << "result";
    // The good envelope is still in the list behind the broken one, so the expected error shows
    // that the search stops at the first match and does not try the next.
    QTest::newRow("first envelope for this device wins") << "brokenFirst"
                                                         << "error";
    QTest::newRow("version and algo not examined") << "version"
                                                   << "result";
}

// Bob's device sends, one aspect of the payload is altered on the way, and Alice's device decrypts
// it. Since the message is sound before the change, the outcome can be put down to that change
// alone.
void TstE2eeService::decryptionFailures() {
    QFETCH(QString, change);
    QFETCH(QString, outcome);
    const qint64 alice = addUser();
    const qint64 bob = addUser();
    Installation& a1 = install(alice);
    Installation& b1 = install(bob);
    QCOMPARE(registerDevice(a1), std::nullopt);
    QCOMPARE(registerDevice(b1), std::nullopt);
    const QJsonObject content{{u"text"_s, u"secret"_s}};
    const E2EEEncryptOutcome sent = encrypt(b1, chatOf({alice, bob}), content);
    QVERIFY(sent.result);
    // A copy that can be altered; the outcome itself is const.
    E2EEPayload payload = sent.result->e2ee;
    // The iterator points into payload.envelopes, so it may be used only until that list is
    // changed. The branches that erase or prepend do not use it afterwards.
    auto own = std::find_if(payload.envelopes.begin(), payload.envelopes.end(),
                            [&](const E2EEKeyEnvelope& e) { return e.deviceId == a1.deviceId; });
    QVERIFY(own != payload.envelopes.end());
    // Changes a single bit of the decoded bytes and encodes them again, so the text stays valid
    // base64url of the same length and the fault lies in the content alone. The index must be
    // below the decoded size: the calls use 5 of 32 for the MAC, 15 of 16 for the IV, and 128 and
    // 3 of 256 for the wrapped key.
    const auto flip = [](const QString& text, int at) {
        QByteArray bytes = crypto::b64d(text);
        bytes[at] = char(bytes.at(at) ^ 0x01);
        return crypto::b64(bytes);
    };
    if (change == u"mac") {
        payload.mac = flip(payload.mac, 5);
    } else if (change == u"mac31") {
        payload.mac = crypto::b64(crypto::b64d(payload.mac).left(31));
    } else if (change == u"ciphertext") {
        payload.ciphertext = flip(payload.ciphertext, 0);
    } else if (change == u"iv") {
        // In CBC a changed IV bit alters only the same bit of the first plaintext block, which
        // decryption itself would not notice. It is caught because the MAC covers the IV as well
        // as the ciphertext.
        payload.iv = flip(payload.iv, 15);
    } else if (change == u"macAlphabet") {
        // The text keeps the 43 characters of a real MAC, 40 plus 3, so only the alphabet is
        // wrong: '+' and '/' belong to plain base64, not to base64url.
        payload.mac = payload.mac.left(40) + u"+/A"_s;
    } else if (change == u"key") {
        // A changed RSA block no longer unwraps as OAEP, so decryption fails before there is a key
        // to check the MAC with.
        own->encryptedKey = flip(own->encryptedKey, 128);
    } else if (change == u"noEnvelope") {
        payload.envelopes.erase(own);
    } else if (change == u"emptyMac") {
        payload.mac.clear();
    } else if (change == u"otherUser") {
        own->userId = u"somebody else"_s;
    } else if (change == u"brokenFirst") {
        // The envelope is copied before the prepend, which invalidates own.
        E2EEKeyEnvelope broken = *own;
        broken.encryptedKey = flip(broken.encryptedKey, 3);
        payload.envelopes.prepend(broken);
    } else if (change == u"version") {
        payload.version = 9;
        payload.algo = u"something else"_s;
    }
    // Registration and Bob's encryption have used the device-keys path by now; clearing the log
    // lets the last check speak for decryption only.
    m_env->service.clearRequests();
    const E2EEDecryptOutcome decrypted = decrypt(a1, payload);
    if (outcome == u"result") {
        QCOMPARE(decrypted.error, std::nullopt);
        QCOMPARE(decrypted.result, (E2EEDecryptResult{content, std::nullopt, std::nullopt}));
    } else if (outcome == u"signature") {
        QCOMPARE(decrypted, (E2EEDecryptOutcome{std::nullopt, u"Message signature verification failed"_s}));
    } else if (outcome == u"nothing") {
        QCOMPARE(decrypted, E2EEDecryptOutcome{});
    } else {
        QVERIFY(!decrypted.result);
        QVERIFY(decrypted.error && !decrypted.error->isEmpty());
        // A failure to decode or unwrap must stay distinct from a MAC mismatch.
        QVERIFY(*decrypted.error != u"Message signature verification failed"_s);
    }
    // Decryption reads no keys from the service.
    QVERIFY(m_env->service.requestsTo(kDeviceKeysPath).isEmpty());
}

void TstE2eeService::keyMaterialLength_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("decrypts");
    // The unwrapped material must hold 64 bytes, 32 for AES and 32 for the MAC. Fewer give no
    // result, and bytes past the 64th are ignored.
    QTest::newRow("63 bytes") << 63 << false;
    QTest::newRow("64 bytes") << 64 << true;
    QTest::newRow("65 bytes, first 64 used") << 65 << true;
    QTest::newRow("empty") << 0 << false;
}

// Builds a payload with the crypto helpers instead of encrypt(), because only then can the wrapped
// material have a length of the test's choosing.
void TstE2eeService::keyMaterialLength() {
    QFETCH(int, length);
    QFETCH(bool, decrypts);
    Installation& a1 = install(addUser());
    QCOMPARE(registerDevice(a1), std::nullopt);
    const QByteArray material = crypto::randomBytes(length);
    // The message is protected with the first 64 bytes of what gets wrapped. For 65 bytes it thus
    // decrypts only if the service drops the last one; for shorter material an unrelated secret is
    // used, as no result is expected.
    const QByteArray secret = material.size() >= 64 ? material.left(64) : crypto::randomBytes(64);
    const QByteArray iv = crypto::randomBytes(16);
    const QByteArray ciphertext = crypto::encryptAesCbc(
        QByteArrayLiteral(R"({"version":1,"content":{"text":"t"}})"), secret.left(32), iv);
    E2EEPayload payload;
    payload.algo = u"rsa-oaep-2048+aes-256-cbc+hmac-sha256"_s;
    payload.ciphertext = crypto::b64(ciphertext);
    payload.iv = crypto::b64(iv);
    // The first half of the secret encrypts and the second half authenticates, over the IV
    // followed by the ciphertext.
    payload.mac = crypto::b64(crypto::hmacSha256(secret.mid(32), iv + ciphertext));
    const crypto::PKey key = crypto::publicKeyFromJwk(publicJwkOf(a1));
    payload.envelopes = {E2EEKeyEnvelope{a1.user, a1.deviceId, u"rsa-jwk-oaep-2048"_s,
                                         crypto::b64(crypto::rsaEncrypt(key.get(), material))}};
    // After this replacement the device unwraps a single byte, still short of 64, so the row
    // follows the same path as 63 bytes.
    if (length == 0) {
        // An empty wrap is no RSA block; give one block of nothing instead.
        payload.envelopes[0].encryptedKey = crypto::b64(crypto::rsaEncrypt(key.get(), QByteArray(1, 'x')));
    }
    const E2EEDecryptOutcome decrypted = decrypt(a1, payload);
    // Material that is too short is not reported as an error; it shows only in the missing result.
    QCOMPARE(decrypted.error, std::nullopt);
    QCOMPARE(decrypted.result.has_value(), decrypts);
    if (decrypts) {
        QCOMPARE(decrypted.result->content, (QJsonObject{{u"text"_s, u"t"_s}}));
    }
}

void TstE2eeService::payloadBuiltWithOpenSslDecrypts_data() {
    QTest::addColumn<QByteArray>("plaintext");
    QTest::addColumn<bool>("padded");
    QTest::addColumn<QString>("outcome");  // "result", "nothing", "error"
    QTest::addColumn<QJsonObject>("content");
    QTest::addColumn<QJsonObject>("replyTo");   // empty: none
    QTest::addColumn<QStringList>("mentions");  // empty: none

    // The number 2 among the mentions is expected back as the text "2".
    QTest::newRow("whole plaintext")
        << QByteArray(R"({"version":1,"content":{"text":"hi"},"reply_to":{"msg_id":"m"},"mentions":["a",2]})")
        << false << "result" << QJsonObject{{u"text"_s, u"hi"_s}} << QJsonObject{{u"msg_id"_s, u"m"_s}}
        << QStringList{u"a"_s, u"2"_s};
    // This plaintext has no version member and still gives a result, so the version inside is not
    // required.
    QTest::newRow("padded base64url") << QByteArray(R"({"content":{"n":1}})") << true << "result"
                                      << QJsonObject{{u"n"_s, 1}} << QJsonObject() << QStringList();
    // Members of the wrong type do not fail the message: content becomes an empty object, and the
    // reply and mentions count as absent.
    QTest::newRow("content as text gives empty content")
        << QByteArray(R"({"version":1,"content":"hi","reply_to":"x","mentions":"y"})") << false << "result"
        << QJsonObject() << QJsonObject() << QStringList();
    // Valid JSON that is not an object gives neither result nor error, unlike the two rows at the
    // end, which cannot be parsed at all.
    QTest::newRow("array gives nothing")
        << QByteArray("[1,2]") << false << "nothing" << QJsonObject() << QJsonObject() << QStringList();
    QTest::newRow("number gives nothing")
        << QByteArray("42") << false << "nothing" << QJsonObject() << QJsonObject() << QStringList();
    QTest::newRow("not JSON fails") << QByteArray("hello") << false << "error" << QJsonObject()
                                    << QJsonObject() << QStringList();
    // The bytes 0xff and 0xfe never occur in UTF-8, while the JSON around them is well formed, so
    // the encoding alone causes the error.
    QTest::newRow("not UTF-8 fails") << QByteArray("{\"content\":\"\xff\xfe\"}") << false << "error"
                                     << QJsonObject() << QJsonObject() << QStringList();
}

// The payload is built here step by step with OpenSSL itself (RAND_bytes, EVP_Cipher, EVP_MAC,
// EVP_PKEY_encrypt) and Qt's base64, so that the service is held to the format, not to itself.
void TstE2eeService::payloadBuiltWithOpenSslDecrypts() {
    QFETCH(QByteArray, plaintext);
    QFETCH(bool, padded);
    QFETCH(QString, outcome);
    Installation& a1 = install(addUser());
    QCOMPARE(registerDevice(a1), std::nullopt);

    // The device's public key from its published JWK.
    const QJsonObject jwk = object(publicJwkOf(a1).toUtf8());
    // JWK numbers are big-endian bytes in base64url, the byte order BN_bin2bn reads. It allocates
    // the BIGNUM, which the caller must free; freeAll does so for both.
    const auto number = [&](const char* name) {
        const QByteArray bytes = QByteArray::fromBase64(jwk.value(QLatin1String(name)).toString().toLatin1(),
                                                        QByteArray::Base64UrlEncoding);
        return BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size()),
                         nullptr);
    };
    BIGNUM* n = number("n");
    BIGNUM* e = number("e");
    OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_N, n);
    OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_E, e);
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(builder);
    EVP_PKEY_CTX* fromData = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    EVP_PKEY* key = nullptr;
    QCOMPARE(EVP_PKEY_fromdata_init(fromData), 1);
    // Only the modulus and exponent were pushed, so the key is built as a public key; that is
    // enough for wrapping.
    QCOMPARE(EVP_PKEY_fromdata(fromData, &key, EVP_PKEY_PUBLIC_KEY, params), 1);
    // A failing QCOMPARE returns from the function, so from here on the guard frees these objects
    // on early returns too.
    const auto freeAll = qScopeGuard([&] {
        EVP_PKEY_free(key);
        EVP_PKEY_CTX_free(fromData);
        OSSL_PARAM_free(params);
        OSSL_PARAM_BLD_free(builder);
        BN_free(n);
        BN_free(e);
    });

    // 1. The secret (AES key, then MAC key) and the IV.
    unsigned char secret[64];
    unsigned char iv[16];
    QCOMPARE(RAND_bytes(secret, 64), 1);
    QCOMPARE(RAND_bytes(iv, 16), 1);
    // 2. AES-256-CBC with PKCS #7 padding.
    QByteArray ciphertext(plaintext.size() + 16, Qt::Uninitialized);
    int written = 0;
    int last = 0;
    EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
    // AES-256 reads 32 bytes from the key pointer, which is the first half of secret.
    QCOMPARE(EVP_EncryptInit_ex(cipher, EVP_aes_256_cbc(), nullptr, secret, iv), 1);
    QCOMPARE(EVP_EncryptUpdate(cipher, reinterpret_cast<unsigned char*>(ciphertext.data()), &written,
                               reinterpret_cast<const unsigned char*>(plaintext.constData()),
                               int(plaintext.size())),
             1);
    // Update writes complete blocks only, so Final must append at offset written. For a 5-byte
    // plaintext, written is 0 and last is 16.
    QCOMPARE(
        EVP_EncryptFinal_ex(cipher, reinterpret_cast<unsigned char*>(ciphertext.data()) + written, &last), 1);
    EVP_CIPHER_CTX_free(cipher);
    ciphertext.truncate(written + last);
    // 3. HMAC-SHA256 with the second half over IV and ciphertext.
    const QByteArray ivBytes(reinterpret_cast<const char*>(iv), 16);
    const QByteArray macInput = ivBytes + ciphertext;
    EVP_MAC* hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX* macContext = EVP_MAC_CTX_new(hmac);
    // The parameter takes a pointer to non-const char and does not copy the text, so digest is a
    // local array that must live until EVP_MAC_init has run. The size 0 makes OpenSSL measure the
    // string itself.
    char digest[] = "SHA256";
    const OSSL_PARAM macParams[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                    OSSL_PARAM_construct_end()};
    unsigned char mac[32];
    size_t macLength = 0;
    QCOMPARE(EVP_MAC_init(macContext, secret + 32, 32, macParams), 1);
    QCOMPARE(EVP_MAC_update(macContext, reinterpret_cast<const unsigned char*>(macInput.constData()),
                            size_t(macInput.size())),
             1);
    QCOMPARE(EVP_MAC_final(macContext, mac, &macLength, sizeof mac), 1);
    EVP_MAC_CTX_free(macContext);
    EVP_MAC_free(hmac);
    // 4. RSA-OAEP (SHA-1, MGF1-SHA-1) of the whole secret.
    EVP_PKEY_CTX* rsa = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
    QCOMPARE(EVP_PKEY_encrypt_init(rsa), 1);
    // OAEP has to be chosen before its digest can be set. Both digests are spelled out so that the
    // format does not depend on library defaults.
    QCOMPARE(EVP_PKEY_CTX_set_rsa_padding(rsa, RSA_PKCS1_OAEP_PADDING), 1);
    QCOMPARE(EVP_PKEY_CTX_set_rsa_oaep_md(rsa, EVP_sha1()), 1);
    QCOMPARE(EVP_PKEY_CTX_set_rsa_mgf1_md(rsa, EVP_sha1()), 1);
    unsigned char wrapped[256];
    // Goes in as the buffer's capacity and comes back as the bytes written, 256 for a 2048-bit
    // key. OAEP with SHA-1 leaves room for 256 - 2 * 20 - 2 = 214 bytes, so the 64-byte secret
    // fits.
    size_t wrappedLength = sizeof wrapped;
    QCOMPARE(EVP_PKEY_encrypt(rsa, wrapped, &wrappedLength, secret, 64), 1);
    EVP_PKEY_CTX_free(rsa);
    QCOMPARE(wrappedLength, size_t(256));

    // 5. The payload as it travels.
    const QJsonObject wire{
        {u"version"_s, 1},
        {u"algo"_s, u"rsa-oaep-2048+aes-256-cbc+hmac-sha256"_s},
        {u"ciphertext"_s, qtBase64Url(ciphertext, padded)},
        {u"iv"_s, qtBase64Url(ivBytes, padded)},
        {u"mac"_s, qtBase64Url(QByteArray(reinterpret_cast<const char*>(mac), int(macLength)), padded)},
        {u"envelopes"_s,
         QJsonArray{
             QJsonObject{{u"user_id"_s, a1.user},
                         {u"device_id"_s, a1.deviceId},
                         {u"algo"_s, u"rsa-jwk-oaep-2048"_s},
                         {u"encrypted_key"_s,
                          qtBase64Url(QByteArray(reinterpret_cast<const char*>(wrapped), 256), padded)}}}}};
    // Parsing the wire form, not filling the struct, also puts the field names and the padded
    // variant to the test.
    const std::optional<E2EEPayload> payload = E2EEPayload::fromJson(wire);
    QVERIFY(payload);
    const E2EEDecryptOutcome decrypted = decrypt(a1, *payload);
    if (outcome == u"result") {
        QFETCH(QJsonObject, content);
        QFETCH(QJsonObject, replyTo);
        QFETCH(QStringList, mentions);
        QCOMPARE(decrypted.error, std::nullopt);
        QVERIFY(decrypted.result);
        QCOMPARE(decrypted.result->content, content);
        // An empty column stands for an absent field, so these rows cannot express a reply that is
        // present but empty; repliesAndMentionsOnlyWhenGiven covers that.
        QCOMPARE(decrypted.result->replyTo,
                 replyTo.isEmpty() ? std::nullopt : std::optional<QJsonObject>(replyTo));
        QCOMPARE(decrypted.result->mentions,
                 mentions.isEmpty() ? std::nullopt : std::optional<QStringList>(mentions));
    } else if (outcome == u"nothing") {
        QCOMPARE(decrypted, E2EEDecryptOutcome{});
    } else {
        // The MAC and the wrapped key are correct in these rows, so the error has to come from
        // reading the decrypted plaintext. Its wording is left open.
        QVERIFY(!decrypted.result);
        QVERIFY(decrypted.error);
    }
}

ZUVARO_TEST_MAIN(TstE2eeService)

#include "moc_tst_e2ee_service.cpp"
