// The encryption service's keys: registration of this device's key, the secure store, the
// device-key bundles of a chat with their pinning, the logs and the provider.
#include "tests/e2ee/tst_e2ee_service.h"
#include "tests/support/openssl_thread_state.h"
#include "tests/support/test_class_runner.h"

// Starts two registrations at once and checks that they share one key pair and one PUT, then that
// calls made after success reuse the stored pair. The result of a registration is an optional
// error text, so std::nullopt stands for success throughout these cases.
void TstE2eeServiceKeys::registrationIsSingleFlight() {
    Installation& a1 = install(addUser());
    // Drops what was recorded so far, so that the count of PUTs below covers the two calls alone.
    m_env->service.clearRequests();
    // The swap is done by hand because on() waits for one task to finish, and here the second call
    // has to start while the first may still be running.
    std::swap(m_env->secureStore.values, a1.secrets);
    {
        // Swaps back when the block ends, also when a failed check returns early. The checks after
        // the block read a1.secrets, which holds what the service wrote only once this has run.
        const auto restore = qScopeGuard([&] { std::swap(m_env->secureStore.values, a1.secrets); });
        auto first = startTask(a1.e2ee->ensureDeviceKeyRegistered());
        auto second = startTask(a1.e2ee->ensureDeviceKeyRegistered());
        // Spins the event loop until both tasks are done. The long limit leaves room for making an
        // RSA key pair on a busy machine.
        QTRY_VERIFY_WITH_TIMEOUT(first->done() && second->done(), 30000);
        QCOMPARE(*first->value, std::nullopt);
        QCOMPARE(*second->value, std::nullopt);
    }
    const QList<testing::RecordedRequest> puts = m_env->service.requestsTo(kRegisterPath, "PUT");
    QCOMPARE(puts.size(), 1);

    // What was stored and published: the JWK texts with their members in order.
    const QString publicJwk = a1.secrets.value(u"e2ee_public_key_"_s + a1.user);
    const QString privateJwk = a1.secrets.value(u"e2ee_private_key_"_s + a1.user);
    // A 2048-bit modulus is 256 bytes, that is 85 groups of three and one byte left over: 85 * 4 +
    // 2 = 342 base64url characters without padding. AQAB is the bytes 01 00 01, the exponent
    // 65537.
    static const QRegularExpression publicForm(
        u"^\\{\"kty\":\"RSA\",\"n\":\"[A-Za-z0-9_-]{342}\",\"e\":\"AQAB\"\\}$"_s);
    // The lengths of d, p and q are left open. The anchors and the fixed order also rule out
    // further members.
    static const QRegularExpression privateForm(
        u"^\\{\"kty\":\"RSA\",\"n\":\"[A-Za-z0-9_-]{342}\",\"e\":\"AQAB\",\"d\":\"[A-Za-z0-9_-]+\","
        u"\"p\":\"[A-Za-z0-9_-]+\",\"q\":\"[A-Za-z0-9_-]+\"\\}$"_s);
    QVERIFY2(publicForm.match(publicJwk).hasMatch(), qPrintable(publicJwk));
    // Unlike the check of the public text, this one prints no value when it fails, so the private
    // key stays out of the test output.
    QVERIFY(privateForm.match(privateJwk).hasMatch());
    // public_key is sent as a string holding the JWK text, not as a nested object. Comparing JSON
    // objects ignores the order of members; the order inside the JWK is covered by comparing that
    // string.
    QCOMPARE(puts.first().jsonObject(),
             (QJsonObject{{u"public_key"_s, publicJwk}, {u"algo"_s, u"rsa-jwk-oaep-2048"_s}}));
    // The marker's value is the id of the device whose key was published, not a mere flag.
    QCOMPARE(a1.secrets.value(u"e2ee_registered_device_"_s + a1.user), a1.deviceId);
    QCOMPARE(publicJwkOf(a1), publicJwk);

    // Registered: later calls load the pair and send nothing.
    QCOMPARE(registerDevice(a1), std::nullopt);
    QCOMPARE(registerDevice(a1), std::nullopt);
    QCOMPARE(m_env->service.requestsTo(kRegisterPath, "PUT").size(), 1);
    // The same private key as before shows that the later calls loaded the pair rather than making
    // and storing another.
    QCOMPARE(a1.secrets.value(u"e2ee_private_key_"_s + a1.user), privateJwk);
}

// Known refusal texts, in either language, and an empty one become the client's own text; an
// unknown text reaches the caller unchanged.
void TstE2eeServiceKeys::registrationRefusals_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");
    QTest::newRow("no text") << 5001 << ""
                             << "Failed to register the device key";
    QTest::newRow("known Chinese text") << 5001 << "注册设备密钥失败"
                                        << "Failed to register the device key";
    QTest::newRow("known English text") << 5001 << "Register device key failed"
                                        << "Failed to register the device key";
    QTest::newRow("other text kept") << 4003 << "Device limit reached"
                                     << "Device limit reached";
}

void TstE2eeServiceKeys::registrationRefusals() {
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QString, text);
    const qint64 alice = addUser();
    Installation& a1 = install(alice);
    const QString chatId = chatOf({alice});
    // Refused three times: the registration, then the registrations before an encryption and a
    // decryption, which fail with the same text.
    Script refusal;
    refusal.method = "PUT";
    refusal.path = kRegisterPath;
    refusal.reply = FakeReply::failure(code, message);
    // The script is used up after three answers, so the fourth PUT further down reaches the
    // double's normal handling and succeeds.
    refusal.times = 3;
    m_env->service.addScript(refusal);
    QCOMPARE(registerDevice(a1), std::optional<QString>(text));
    QCOMPARE(encrypt(a1, chatId, QJsonObject{{u"text"_s, u"x"_s}}).error, std::optional<QString>(text));
    E2EEPayload payload;
    payload.ciphertext = payload.iv = payload.mac = u"AAAA"_s;
    // The envelope names this very device because a payload without one for it gives an empty
    // outcome and no error. The AAAA fields are only filler: the registration error comes before
    // any of them matters.
    payload.envelopes = {E2EEKeyEnvelope{a1.user, a1.deviceId, {}, u"AAAA"_s}};
    QCOMPARE(decrypt(a1, payload), (E2EEDecryptOutcome{std::nullopt, text}));
    // One PUT for each of the three calls: a refusal is not remembered, and every later call tries
    // again.
    QCOMPARE(m_env->service.requestsTo(kRegisterPath, "PUT").size(), 3);
    // The encryption gave up before it read the chat's keys.
    QVERIFY(m_env->service.requestsTo(kDeviceKeysPath).isEmpty());
    // No marker, and the pair stays: the next call publishes the same key.
    QVERIFY(!a1.secrets.contains(u"e2ee_registered_device_"_s + a1.user));
    const QString publicJwk = a1.secrets.value(u"e2ee_public_key_"_s + a1.user);
    QVERIFY(!publicJwk.isEmpty());
    QCOMPARE(registerDevice(a1), std::nullopt);
    const QList<testing::RecordedRequest> puts = m_env->service.requestsTo(kRegisterPath, "PUT");
    // The requests were not cleared in between: three refused and one accepted.
    QCOMPARE(puts.size(), 4);
    QCOMPARE(puts.last().jsonObject().value(u"public_key").toString(), publicJwk);
    QCOMPARE(a1.secrets.value(u"e2ee_registered_device_"_s + a1.user), a1.deviceId);
}

// The key pair is made on a worker of the application's pool, which lets go of OpenSSL's state
// for its thread before it hands the pair back: a worker that kept it would free it as it ends,
// and at the program's exit that runs alongside OpenSSL's own clean-up.
void TstE2eeServiceKeys::keyPairWorkerKeepsNoOpenSslState() {
    // The zero expected at the end means something only if OpenSSL's allocations are being
    // counted.
    QVERIFY(testing::countingOpenSslMemory());
    // From a pool without workers.
    QVERIFY(testing::openSslBlocksFreedByEndingPoolWorkers() >= 0);
    // The earlier workers are gone by now, so whatever the next count finds comes from the worker
    // that makes this pair.
    Installation& a1 = install(addUser());
    QCOMPARE(registerDevice(a1), std::nullopt);
    // Shows that a pair really was made; without one, a count of zero would prove nothing.
    QVERIFY(!a1.secrets.value(u"e2ee_private_key_"_s + a1.user).isEmpty());
    QCOMPARE(testing::openSslBlocksFreedByEndingPoolWorkers(), 0);
}

// Loses the private key of a registered device and follows the replacement from both sides:
// alice's device publishes a new pair, and bob's device, which pinned the old key, refuses the new
// one until it is accepted.
void TstE2eeServiceKeys::lostKeyPairIsRegisteredAgain() {
    const qint64 alice = addUser();
    const qint64 bob = addUser();
    Installation& a1 = install(alice);
    Installation& b1 = install(bob);
    QCOMPARE(registerDevice(a1), std::nullopt);
    // Both sides must be registered before the first encryption, since a chat member without a
    // usable device key makes the encryption fail.
    QCOMPARE(registerDevice(b1), std::nullopt);
    const QString chatId = chatOf({alice, bob});
    QVERIFY(encrypt(b1, chatId, QJsonObject{{u"text"_s, u"1"_s}}).result);  // b1 pins a1's key
    // Read now, because the next registration overwrites the entry in the double.
    const QString oldKey = publicJwkOf(a1);

    // The secure store lost the private half: a new pair, published although the marker still
    // names this device, so that messages to this device can be read again.
    a1.secrets.remove(u"e2ee_private_key_"_s + a1.user);
    // Without this the count would include the first registrations of a1 and b1 and come to three.
    m_env->service.clearRequests();
    QCOMPARE(registerDevice(a1), std::nullopt);
    QCOMPARE(m_env->service.requestsTo(kRegisterPath, "PUT").size(), 1);
    QVERIFY(publicJwkOf(a1) != oldKey);
    // The public half is replaced along with the private one; a stale public key left in the store
    // would no longer match the published one.
    QCOMPARE(publicJwkOf(a1), a1.secrets.value(u"e2ee_public_key_"_s + a1.user));
    QCOMPARE(a1.secrets.value(u"e2ee_registered_device_"_s + a1.user), a1.deviceId);

    // b1 pinned the old key: alice's only device is left out until b1 accepts the new one.
    const E2EEEncryptOutcome blocked = encrypt(b1, chatId, QJsonObject{{u"text"_s, u"2"_s}});
    QCOMPARE(blocked.error, std::optional<QString>(e2eeText(E2eeText::NotUpgraded)));
    QVERIFY(blocked.blockedByKeyChange);
    QCOMPARE(refs(blocked.changedDevices), QStringList{a1.user + u'/' + a1.deviceId});
    QCOMPARE(on(b1, [&] { return b1.e2ee->acceptDeviceKeyChange(a1.user, a1.deviceId); }), std::nullopt);
    const E2EEEncryptOutcome sent = encrypt(b1, chatId, QJsonObject{{u"text"_s, u"3"_s}});
    QVERIFY(sent.result);
    QVERIFY(sent.changedDevices.isEmpty());
    // a1 holds only the new private key, so reading the message proves that b1 encrypted for the
    // accepted key.
    QCOMPARE(decrypt(a1, sent.result->e2ee).result->content, (QJsonObject{{u"text"_s, u"3"_s}}));
}

// With no user id saved, the entry names end in "anonymous" where the user's id would stand;
// registration itself works the same way.
void TstE2eeServiceKeys::anonymousUserHasItsOwnEntries() {
    Installation& device = install(addUser(), false);
    QCOMPARE(registerDevice(device), std::nullopt);
    QVERIFY(!device.secrets.value(u"e2ee_public_key_anonymous"_s).isEmpty());
    QVERIFY(!device.secrets.value(u"e2ee_private_key_anonymous"_s).isEmpty());
    QCOMPARE(device.secrets.value(u"e2ee_registered_device_anonymous"_s), device.deviceId);
}

void TstE2eeServiceKeys::secureStoreFailure() {
    const qint64 alice = addUser();
    Installation& a1 = install(alice);
    m_env->secureStore.failing = true;
    // Opened before the call so that the log line written during the failure is caught.
    DiagnosticCapture capture;
    const std::optional<QString> failed = registerDevice(a1);
    // The user reads what failed, not the keyring's own words; those go to the log.
    QCOMPARE(failed, u"The system keyring is not available"_s);
    QVERIFY(capture.contains(u"keychain-error: locked"));
    // An encryption registers the device first and so passes on the same text.
    QCOMPARE(encrypt(a1, chatOf({alice}), QJsonObject{{u"text"_s, u"x"_s}}).error, failed);
    // A key that could not be kept is not published either; otherwise others would encrypt for a
    // private key that this device does not have.
    QVERIFY(m_env->service.requestsTo(kRegisterPath).isEmpty());
}

// Each row is one answer to the request for a chat's device keys, with the error or the envelopes
// that an encryption makes of it. Placeholders are needed because users, devices and keys exist
// only once the case runs.
void TstE2eeServiceKeys::deviceKeyBundles_data() {
    // "$ME" and "$DEV" stand for the sender's user and device, "$KEY" for its key, "$PEER" for a
    // valid key of user "P".
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("data");        // empty: no data
    QTest::addColumn<QString>("error");          // "*": any error; empty: success
    QTest::addColumn<QStringList>("envelopes");  // "user/device/algo"

    // $KEY and $PEER stand without quotes because their replacements are complete JSON string
    // literals; $ME and $DEV are replaced by bare text inside quotes. This entry has no algo, so
    // its envelope shows the default, while the peer's "custom" is carried over.
    const QByteArray own = R"({"user_id":"$ME","device_id":"$DEV","public_key":$KEY})";
    const QByteArray peer = R"({"user_id":"P","device_id":"pd","algo":"custom","public_key":$PEER})";
    QTest::newRow("no devices") << 0 << "" << QByteArray(R"({"members":["$ME"],"devices":[]})")
                                << "No encryption-capable devices are available in this conversation"
                                << QStringList();
    QTest::newRow("data a list is an empty bundle")
        << 0 << "" << QByteArray("[]") << "No encryption-capable devices are available in this conversation"
        << QStringList();
    QTest::newRow("no data") << 0 << "" << QByteArray() << "Failed to read the conversation key"
                             << QStringList();
    // With a success code but no data, the answer's own text is reported if there is one; the row
    // above has none and gets the client's text.
    QTest::newRow("no data, the answer's text") << 0 << "ok" << QByteArray() << "ok" << QStringList();
    QTest::newRow("refused without text")
        << 5002 << "" << QByteArray() << "Failed to read the conversation key" << QStringList();
    QTest::newRow("refused with known text") << 5002 << "读取会话密钥失败" << QByteArray()
                                             << "Failed to read the conversation key" << QStringList();
    QTest::newRow("refused with other text")
        << 5002 << "Chat archived" << QByteArray() << "Chat archived" << QStringList();
    QTest::newRow("members not a list")
        << 0 << "" << QByteArray(R"({"members":"x","devices":[)" + own + "]}") << "*" << QStringList();
    QTest::newRow("algo defaulted or kept")
        << 0 << "" << QByteArray(R"({"members":["$ME","P"],"devices":[)" + own + "," + peer + "]}") << ""
        << QStringList{u"$ME/$DEV/rsa-jwk-oaep-2048"_s, u"P/pd/custom"_s};
    // The devices are listed as own, peer, own, peer and give two envelopes, in the order of first
    // appearance.
    QTest::newRow("same device twice, one envelope")
        << 0 << ""
        << QByteArray(R"({"members":["$ME"],"devices":[)" + own + "," + peer + "," + own + "," + peer + "]}")
        << "" << QStringList{u"$ME/$DEV/rsa-jwk-oaep-2048"_s, u"P/pd/custom"_s};
    // Envelopes follow the list of devices, not that of members: P gets one without being a
    // member, and comes first because it is listed first.
    QTest::newRow("device user outside the members")
        << 0 << "" << QByteArray(R"({"members":["$ME"],"devices":[)" + peer + "," + own + "]}") << ""
        << QStringList{u"P/pd/custom"_s, u"$ME/$DEV/rsa-jwk-oaep-2048"_s};
    // P is a member and its only device has no key, so the whole encryption fails instead of
    // sending a message that P could not read.
    QTest::newRow("empty public key gives no envelope")
        << 0 << ""
        << QByteArray(R"({"members":["$ME","P"],"devices":[)" + own +
                      R"(,{"user_id":"P","device_id":"pd","public_key":""}]})")
        << "Some devices in this conversation have not been upgraded for encryption yet. Update the clients "
           "first "
           "and try again"
        << QStringList();
    // The key is valid JSON but lacks n and e. It is skipped with a log line, which the case
    // checks separately, and P is then left without a usable device.
    QTest::newRow("malformed key of a member's only device")
        << 0 << ""
        << QByteArray(R"({"members":["$ME","P"],"devices":[)" + own +
                      R"(,{"user_id":"P","device_id":"pd","public_key":"{\"kty\":\"RSA\"}"}]})")
        << "Some devices in this conversation have not been upgraded for encryption yet. Update the clients "
           "first "
           "and try again"
        << QStringList();
    QTest::newRow("member without any device")
        << 0 << "" << QByteArray(R"({"members":["$ME","Q"],"devices":[)" + own + "]}")
        << "Some devices in this conversation have not been upgraded for encryption yet. Update the clients "
           "first "
           "and try again"
        << QStringList();
    // P, the only member listed, has a usable device, so this is not the error for members without
    // one. It fails because the sender's own device would get no envelope.
    QTest::newRow("sender's device not listed")
        << 0 << "" << QByteArray(R"({"members":["P"],"devices":[)" + peer + "]}")
        << "Failed to package the encrypted message. Please try again later" << QStringList();
    // One entry lacks the user and one the device. Both are passed over without an error, since P
    // is not among the members and so needs no envelope.
    QTest::newRow("entries without user or device skipped")
        << 0 << ""
        << QByteArray(R"({"members":["$ME"],"devices":[{"device_id":"x","public_key":$PEER},)"
                      R"({"user_id":"P","public_key":$PEER},)" +
                      own + "]}")
        << "" << QStringList{u"$ME/$DEV/rsa-jwk-oaep-2048"_s};
}

void TstE2eeServiceKeys::deviceKeyBundles() {
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QByteArray, data);
    QFETCH(QString, error);
    QFETCH(QStringList, envelopes);
    const qint64 alice = addUser();
    Installation& a1 = install(alice);
    // Comes before the script because $KEY is filled from the key the double now holds. The
    // encryption later finds the device registered and goes straight to the scripted GET.
    QCOMPARE(registerDevice(a1), std::nullopt);
    // Used for the body and for the expected envelopes alike. The text is taken by value because
    // replace() changes the string in place.
    const auto fill = [&](QString text) {
        return text.replace(u"$ME"_s, a1.user).replace(u"$DEV"_s, a1.deviceId);
    };
    QByteArray body = fill(QString::fromUtf8(data)).toUtf8();
    // A JWK is itself JSON text, so its quotes must be escaped inside the body. Writing it as a
    // one-element array gives ["..."]; mid(1) and chopped(1) cut off the brackets and leave the
    // quoted, escaped literal.
    body.replace("$KEY",
                 QJsonDocument(QJsonArray{publicJwkOf(a1)}).toJson(QJsonDocument::Compact).mid(1).chopped(1));
    body.replace("$PEER", QJsonDocument(QJsonArray{e2ee_test_keys::publicJwk()})
                              .toJson(QJsonDocument::Compact)
                              .mid(1)
                              .chopped(1));
    Script script;
    script.method = "GET";
    script.path = kDeviceKeysPath;
    if (code != 0) {
        script.reply = FakeReply::failure(code, message);
    } else if (body.isEmpty()) {
        script.reply = FakeReply::ok();
        script.reply->message = message;
    } else {
        const QJsonDocument document = QJsonDocument::fromJson(body);
        // A row whose JSON does not parse stops here and shows the body, rather than passing for
        // an answer of the service.
        QVERIFY2(!document.isNull(), body.constData());
        script.reply =
            FakeReply::ok(document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()));
    }
    m_env->service.addScript(script);

    DiagnosticCapture capture;
    const QJsonObject content{{u"text"_s, u"bundle"_s}};
    // The chat holds only alice, but the scripted answer decides which members and devices the
    // service sees.
    const E2EEEncryptOutcome outcome = encrypt(a1, chatOf({alice}), content);
    if (error.isEmpty()) {
        QCOMPARE(outcome.error, std::nullopt);
        QVERIFY(outcome.result);
        QStringList got;
        for (const E2EEKeyEnvelope& envelope : outcome.result->e2ee.envelopes) {
            got.append(envelope.userId + u'/' + envelope.deviceId + u'/' + envelope.algo);
        }
        for (QString& expected : envelopes) {
            expected = fill(expected);
        }
        // Compares the order as well as the contents.
        QCOMPARE(got, envelopes);
        // Only the sender's envelope has to open here; the peer's was made for a different key.
        QCOMPARE(decrypt(a1, outcome.result->e2ee).result->content, content);
    } else if (error == u"*") {
        QVERIFY(outcome.error);
        QVERIFY(!outcome.result);
    } else {
        QCOMPARE(outcome.error.value_or(u"(none)"_s), error);
        QVERIFY(!outcome.result);
        // A missing or unusable key must not be reported as a changed one, which the user could be
        // asked to accept.
        QVERIFY(!outcome.blockedByKeyChange);
    }
    // Tied to the start of the row's name: renaming that row would silently drop this check.
    if (QByteArray(QTest::currentDataTag()).startsWith("malformed")) {
        QVERIFY(std::any_of(capture.lines().cbegin(), capture.lines().cend(), [](const QString& line) {
            return line.startsWith(u"[E2EE] Skip invalid public key for P/pd: "_s);
        }));
    }
}

// Takes one peer device through its pin: first use, a changed key, acceptance, and the return of
// the original key. A second device of bob's shows that a changed key shuts out only the device it
// belongs to.
void TstE2eeServiceKeys::changedPeerKeysArePinnedOut() {
    const qint64 alice = addUser();
    const qint64 bob = addUser();
    Installation& a1 = install(alice);
    Installation& b1 = install(bob);
    QCOMPARE(registerDevice(a1), std::nullopt);
    QCOMPARE(registerDevice(b1), std::nullopt);
    const QString chatId = chatOf({alice, bob});
    const QString bobDevice = b1.user + u'/' + b1.deviceId;
    const QJsonObject content{{u"text"_s, u"pinned"_s}};

    const E2EEEncryptOutcome first = encrypt(a1, chatId, content);
    QVERIFY(first.result);
    // The first key seen for a device is pinned and used at once, and the device is reported as
    // new.
    QCOMPARE(refs(first.newDevices), QStringList{bobDevice});

    // The double now lists another key for bob's device.
    E2eeState& state = m_env->service.familyState<E2eeState>();
    // Must be read before the next line, which overwrites the double's entry; b1's own store keeps
    // the matching private key.
    const QString trueKey = publicJwkOf(b1);
    state.setDeviceKey(bob, b1.deviceId, E2eeState::DeviceKey{e2ee_test_keys::publicJwk(), {}});
    const E2EEEncryptOutcome blocked = encrypt(a1, chatId, content);
    QCOMPARE(blocked.error, std::optional<QString>(e2eeText(E2eeText::NotUpgraded)));
    QVERIFY(blocked.blockedByKeyChange);
    QCOMPARE(refs(blocked.changedDevices), QStringList{bobDevice});
    QVERIFY(blocked.newDevices.isEmpty());

    // A second device of bob's is new: used and reported; the changed one stays out.
    Installation& b2 = install(bob);
    QCOMPARE(registerDevice(b2), std::nullopt);
    const E2EEEncryptOutcome partly = encrypt(a1, chatId, content);
    // Bob now has one usable device, so the message goes out, and the changed device is reported
    // beside the result instead of as an error.
    QCOMPARE(partly.error, std::nullopt);
    QVERIFY(partly.result);
    QVERIFY(!envelopeRefs(partly.result->e2ee).contains(bobDevice));
    QVERIFY(envelopeRefs(partly.result->e2ee).contains(b2.user + u'/' + b2.deviceId));
    QCOMPARE(refs(partly.newDevices), QStringList{b2.user + u'/' + b2.deviceId});
    QCOMPARE(refs(partly.changedDevices), QStringList{bobDevice});
    QCOMPARE(decrypt(b2, partly.result->e2ee).result->content, content);
    // b1 has no envelope in this payload, which gives neither a result nor an error.
    QCOMPARE(decrypt(b1, partly.result->e2ee), E2EEDecryptOutcome{});

    // The pins outlive the service: a new one over the same store still refuses the key.
    a1.e2ee = std::make_unique<E2EEService>(*a1.client, *a1.tokens, *a1.devices);
    QCOMPARE(refs(encrypt(a1, chatId, content).changedDevices), QStringList{bobDevice});

    // Accepted, the listed key is used from now on.
    QCOMPARE(on(a1, [&] { return a1.e2ee->acceptDeviceKeyChange(b1.user, b1.deviceId); }), std::nullopt);
    const E2EEEncryptOutcome accepted = encrypt(a1, chatId, content);
    QVERIFY(accepted.result);
    // Only the envelope's presence is checked: it was made for the substituted test key, and b1
    // does not hold its private half.
    QVERIFY(envelopeRefs(accepted.result->e2ee).contains(bobDevice));
    QVERIFY(accepted.changedDevices.isEmpty());
    QVERIFY(accepted.newDevices.isEmpty());

    // The key bob really has is a change again, and accepting is needed again.
    state.setDeviceKey(bob, b1.deviceId, E2eeState::DeviceKey{trueKey, {}});
    // Accepting replaced the pin, so even the key pinned first now counts as changed.
    QCOMPARE(refs(encrypt(a1, chatId, content).changedDevices), QStringList{bobDevice});
    QCOMPARE(on(a1, [&] { return a1.e2ee->acceptDeviceKeyChange(b1.user, b1.deviceId); }), std::nullopt);
    const E2EEEncryptOutcome restored = encrypt(a1, chatId, content);
    QVERIFY(restored.result);
    // b1's own private key opens the message, so the encryption used the restored key.
    QCOMPARE(decrypt(b1, restored.result->e2ee).result->content, content);
}

// The device's own entry in the chat's list is checked too: a key for it other than the one
// registered is a change, and with no other device of alice's nothing can be sent.
void TstE2eeServiceKeys::ownDeviceListedWithAnotherKey() {
    const qint64 alice = addUser();
    Installation& a1 = install(alice);
    QCOMPARE(registerDevice(a1), std::nullopt);
    // Done after registering: the marker already names this device, so the encryption does not
    // publish its key again and the substituted entry stays listed.
    m_env->service.familyState<E2eeState>().setDeviceKey(
        alice, a1.deviceId, E2eeState::DeviceKey{e2ee_test_keys::publicJwk(), {}});
    const E2EEEncryptOutcome outcome = encrypt(a1, chatOf({alice}), QJsonObject{{u"text"_s, u"x"_s}});
    QCOMPARE(outcome.error, std::optional<QString>(e2eeText(E2eeText::NotUpgraded)));
    QCOMPARE(refs(outcome.changedDevices), QStringList{a1.user + u'/' + a1.deviceId});
}

void TstE2eeServiceKeys::keyMaterialIsNeverLogged() {
    // Opened before the device is set up, so that the logs of making, storing and publishing the
    // key are searched as well.
    DiagnosticCapture capture;
    const qint64 alice = addUser();
    Installation& a1 = install(alice);
    QCOMPARE(registerDevice(a1), std::nullopt);
    const QJsonObject content{{u"text"_s, u"do not print me"_s}};
    const E2EEEncryptOutcome outcome = encrypt(a1, chatOf({alice}), content);
    QVERIFY(outcome.result);
    QCOMPARE(decrypt(a1, outcome.result->e2ee).result->content, content);
    const QJsonObject privateJwk = object(a1.secrets.value(u"e2ee_private_key_"_s + a1.user).toUtf8());
    // With no lines at all the loop below would pass without checking anything.
    QVERIFY(!capture.lines().isEmpty());
    for (const QString& line : capture.lines()) {
        for (const char* member : {"d", "p", "q"}) {
            // Looking for the first 32 characters also catches a value that was logged cut short.
            // A member missing from the JWK would give an empty string, which every line contains,
            // so the check would fail rather than pass unnoticed.
            QVERIFY(!line.contains(privateJwk.value(QLatin1String(member)).toString().left(32)));
        }
        QVERIFY(!line.contains(u"do not print me"_s));
        // The wrapped message key is kept out of the logs too, although it is sent to the service.
        QVERIFY(!line.contains(outcome.result->e2ee.envelopes.first().encryptedKey.left(32)));
    }
}

// Reads the service from a provider container and checks that invalidating the client's provider
// discards the service with it. The lambdas may hold a reference to a1 because installations live
// in a std::list, whose elements do not move.
void TstE2eeServiceKeys::providerFollowsTheClient() {
    ProviderContainer container;
    Installation& a1 = install(addUser());
    container.overrideProvider(apiClientProvider, [this, &a1](ProviderContainer&) {
        auto client = std::make_unique<api::ApiClient>(*m_env->endpoints, *a1.tokens);
        // A newly built client gets the installation's token here, so that its requests belong to
        // a1's session.
        client->setToken(a1.token);
        return client;
    });
    // This storage and the device service below are built over a1's preferences, so the service
    // sees the same user and installation id and its entries carry the names checked later.
    container.overrideProvider(tokenStorageProvider, [&a1](ProviderContainer&) {
        return std::make_unique<api::TokenStorage>(*a1.preferences);
    });
    container.overrideProvider(deviceServiceProvider, [&a1](ProviderContainer&) {
        return std::make_unique<DeviceService>(*a1.preferences);
    });
    E2EEService* first = &container.read(e2eeServiceProvider);
    QCOMPARE(on(a1, [&] { return first->ensureDeviceKeyRegistered(); }), std::nullopt);
    QCOMPARE(publicJwkOf(a1), a1.secrets.value(u"e2ee_public_key_"_s + a1.user));
    container.invalidate(apiClientProvider);
    // Checked before the next read, which builds a new service. From the invalidation on, first
    // must not be used any more.
    QVERIFY(!container.exists(e2eeServiceProvider));
    E2EEService& second = container.read(e2eeServiceProvider);
    // The new service runs over the same secrets, so it finds the pair that the first one stored.
    QCOMPARE(on(a1, [&] { return second.ensureDeviceKeyRegistered(); }), std::nullopt);
}

ZUVARO_TEST_MAIN(TstE2eeServiceKeys)
