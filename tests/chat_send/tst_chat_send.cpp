// Sending under the crypto mode against the service double over real HTTP, on the virtual
// clock: the bodies of each mode field by field, the local refusal 460, the one repeat after a
// stale mode, a settings fetch that fails and a changed peer key.
#include "tests/chat_send/chat_send_fixture.h"
#include "tests/support/test_class_runner.h"

// Each test function, and each of its data rows, gets a new world from init(), so modes, scripts
// and remembered peer keys do not carry over. Only the key pairs from initTestCase() are shared,
// since they live in the fixture object and not in the world.
class TstChatSend : public ChatSendFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { makeKeys(); }
    void init() { setUpWorld(); }
    void cleanup() { tearDownWorld(); }

    void sendForms_data();
    void sendForms();
    void strictRefusals_data();
    void strictRefusals();
    void compatibleFallsBackToPlain();
    void changedPeerKeyIsNeverSentInTheClear();
    void staleModeRetry_data();
    void staleModeRetry();
    void oneRepeatAtMost_data();
    void oneRepeatAtMost();
    void failedFetchKeepsTheLastMode_data();
    void failedFetchKeepsTheLastMode();
};

// ---- the bodies of each mode -----------------------------------------------------------

void TstChatSend::sendForms_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<qint64>("type");
    QTest::addColumn<bool>("withReply");
    // Kept apart from the list itself because a missing list and an empty one are different input:
    // false leaves options.mentions unset, true with no names sends an empty list.
    QTest::addColumn<bool>("withMentions");
    QTest::addColumn<QStringList>("mentions");
    QTest::addColumn<QString>("msgId");
    QTest::addColumn<bool>("burn");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<bool>("anonymous");
    QTest::addColumn<bool>("encrypted");

    const QStringList someone{u"42"_s, u"43"_s};
    QTest::newRow("plain text, every option")
        << u"plain"_s << qint64(1) << true << true << someone << u"c-1"_s << true << 10 << true << false;
    QTest::newRow("plain text, defaults left out") << u"plain"_s << qint64(1) << false << false
                                                   << QStringList() << u""_s << false << 0 << false << false;
    // Burning without a time sends burn_after_read alone; the next row has 30 seconds without
    // burning, and there neither field may appear.
    QTest::newRow("plain, burn without seconds") << u"plain"_s << qint64(1) << false << false << QStringList()
                                                 << u"c-2"_s << true << 0 << false << false;
    QTest::newRow("plain, seconds without burn left out")
        << u"plain"_s << qint64(1) << false << false << QStringList() << u"c-3"_s << false << 30 << false
        << false;
    // In plain form an empty list is still sent as an empty array. The strict row with the same
    // input expects it to be missing from the encrypted payload.
    QTest::newRow("plain, empty mentions kept") << u"plain"_s << qint64(1) << false << true << QStringList()
                                                << u"c-4"_s << false << 0 << false << false;
    QTest::newRow("plain image") << u"plain"_s << qint64(2) << false << false << QStringList() << u"c-5"_s
                                 << false << 0 << false << false;
    // Reply and mentions move into the encrypted payload here, while the burn and anonymous fields
    // stay readable in the body next to it.
    QTest::newRow("compatible text, every option")
        << u"compatible"_s << qint64(1) << true << true << someone << u"c-6"_s << true << 5 << true << true;
    QTest::newRow("strict text with reply and mentions")
        << u"strict"_s << qint64(1) << true << true << someone << u"c-7"_s << false << 0 << false << true;
    QTest::newRow("strict image") << u"strict"_s << qint64(2) << false << false << QStringList() << u"c-8"_s
                                  << false << 0 << false << true;
    QTest::newRow("strict contact card") << u"strict"_s << qint64(10) << false << false << QStringList()
                                         << u"c-9"_s << false << 0 << false << true;
    QTest::newRow("strict, empty mentions stay out of the payload")
        << u"strict"_s << qint64(1) << false << true << QStringList() << u"c-10"_s << false << 0 << false
        << true;
    // Stickers and red packets are posted in plain form under the compatible mode, though both
    // devices have keys. Under the strict mode a sticker is refused instead, see strictRefusals.
    QTest::newRow("compatible sticker in plain form")
        << u"compatible"_s << qint64(8) << true << false << QStringList() << u"c-11"_s << false << 0 << false
        << false;
    QTest::newRow("compatible red packet in plain form")
        << u"compatible"_s << qint64(12) << false << false << QStringList() << u"c-12"_s << false << 0
        << false << false;
}

// Sends one message with the row's options and checks it three times: the order of the requests,
// the posted body field by field and as a complete set of keys, and the message handed back to the
// caller.
void TstChatSend::sendForms() {
    QFETCH(QString, mode);
    QFETCH(qint64, type);
    QFETCH(bool, withReply);
    QFETCH(bool, withMentions);
    QFETCH(QStringList, mentions);
    QFETCH(QString, msgId);
    QFETCH(bool, burn);
    QFETCH(int, seconds);
    QFETCH(bool, anonymous);
    QFETCH(bool, encrypted);

    serveMode(mode);
    const MessageContent content = contentFor(type, u"hello there"_s);
    ChatService::SendOptions options;
    options.msgId = msgId;
    if (withReply) {
        options.replyTo = sampleReply();
    }
    // Left unset unless the row asks for it, so that no mentions and empty mentions stay two
    // cases.
    if (withMentions) {
        options.mentions = mentions;
    }
    options.burnAfterRead = burn;
    options.burnAfterSeconds = seconds;
    options.anonymous = anonymous;
    const api::ApiResponse<Message> reply = await(m_chat->sendMessage(m_chatId, content, type, options));
    QCOMPARE(reply.code(), qint64(0));

    // Read before the post, every time.
    const QList<RecordedRequest> log = m_env->service.requests();
    QCOMPARE(log.first().path, kSettingsPath);
    QCOMPARE(log.constLast().path, kSendPath);
    QCOMPARE(m_env->service.requestsTo(kSendPath).size(), 1);

    const QJsonObject body = lastBodyTo(kSendPath);
    QCOMPARE(body.value(u"chat_id"), QJsonValue(m_chatId));
    QCOMPARE(body.value(u"type").toInteger(), type);
    QCOMPARE(body.contains(u"msg_id"), !msgId.isEmpty());
    if (!msgId.isEmpty()) {
        QCOMPARE(body.value(u"msg_id"), QJsonValue(msgId));
    }
    // QJsonObject::value() gives Undefined for a missing key, so this demands that the field is
    // absent when the option is off; a field sent as false would fail.
    QCOMPARE(body.value(u"anonymous"), anonymous ? QJsonValue(true) : QJsonValue(QJsonValue::Undefined));
    QCOMPARE(body.value(u"burn_after_read"), burn ? QJsonValue(true) : QJsonValue(QJsonValue::Undefined));
    // The seconds count only together with burning: 10 with burn gives 10, 0 with burn and 30
    // without burn both give no field.
    QCOMPARE(body.value(u"burn_after_seconds"),
             burn && seconds > 0 ? QJsonValue(seconds) : QJsonValue(QJsonValue::Undefined));

    // Collects the keys the body may have, for an exact comparison at the end. The checks of
    // single fields would not notice an extra one, such as a readable reply next to an encrypted
    // payload.
    QStringList expectedKeys{u"chat_id"_s, u"type"_s};
    if (!msgId.isEmpty()) {
        expectedKeys << u"msg_id"_s;
    }
    if (anonymous) {
        expectedKeys << u"anonymous"_s;
    }
    if (burn) {
        expectedKeys << u"burn_after_read"_s;
        if (seconds > 0) {
            expectedKeys << u"burn_after_seconds"_s;
        }
    }
    if (encrypted) {
        expectedKeys << u"e2ee"_s;
        const QJsonObject e2ee = body.value(u"e2ee").toObject();
        // One envelope for each device that has to read the message, this installation's own first
        // and then the peer's. Without the own one the sender could not read the message back.
        QCOMPARE(envelopeRefs(e2ee),
                 (QStringList{m_meText + u'/' + m_deviceId, m_peerText + u'/' + kPeerDevice}));
        // Opened with this installation's private key, so the comparison covers what a device
        // really gets out of the payload, not just that a payload is there.
        const E2EEDecryptResult inside = decrypt(e2ee);
        QCOMPARE(inside.content, content.toJson());
        // An absent reply must come out as no value, not as an empty object.
        QCOMPARE(inside.replyTo, withReply ? std::optional(sampleReply().toJson()) : std::nullopt);
        QCOMPARE(inside.mentions,
                 withMentions && !mentions.isEmpty() ? std::optional(mentions) : std::nullopt);
    } else {
        expectedKeys << u"content"_s;
        QCOMPARE(body.value(u"content").toObject(), content.toJson());
        if (withReply) {
            expectedKeys << u"reply_to"_s;
            QCOMPARE(body.value(u"reply_to").toObject(), sampleReply().toJson());
        }
        if (withMentions) {
            expectedKeys << u"mentions"_s;
            QCOMPARE(body.value(u"mentions").toArray(), QJsonArray::fromStringList(mentions));
        }
    }
    // Sorting leaves only the set of keys to compare. With every option, the plain row has nine:
    // chat_id, type, msg_id, anonymous, burn_after_read, burn_after_seconds, content, reply_to and
    // mentions. The compatible row with the same options has seven, with e2ee in place of the last
    // three.
    QStringList keys = body.keys();
    keys.sort();
    expectedKeys.sort();
    QCOMPARE(keys, expectedKeys);

    // The server's copy comes back read, an encrypted one already decrypted.
    QVERIFY(reply.data());
    const Message& message = *reply.data();
    QCOMPARE(message.chatId, m_chatId);
    QCOMPARE(message.type, type);
    QCOMPARE(message.senderId, m_meText);
    QVERIFY(!message.isUndecrypted());
    if (!msgId.isEmpty()) {
        QCOMPARE(message.msgId, msgId);
    }
    // The other types get fixed content from contentFor(), which ignores the text passed in, so
    // the text is checked for type 1 alone.
    if (type == 1) {
        QCOMPARE(message.content.text, std::optional<QString>(u"hello there"_s));
    }
    QCOMPARE(message.replyTo.has_value(), withReply);
    QCOMPARE(message.burnAfterRead, burn);
}

// Each row pairs a cause of refusal with the text the user must see. The same cause is repeated
// across languages and for send and edit, because the wording depends on all three.
void TstChatSend::strictRefusals_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<qint64>("type");
    QTest::addColumn<bool>("edit");
    QTest::addColumn<QString>("setup");  // "bundle:<json>", "register:<refusal text>" or ""
    QTest::addColumn<QString>("expected");

    // Three bundles, each breaking another condition: no device at all, the peer a member without
    // a device, and a list that leaves out this installation.
    const QString noDevices = uR"(bundle:{"members":["$ME","$PEERID"],"devices":[]})"_s;
    const QString ownOnly =
        uR"(bundle:{"members":["$ME","$PEERID"],"devices":[{"user_id":"$ME","device_id":"$DEV","public_key":"$KEY"}]})"_s;
    const QString peerOnly =
        uR"(bundle:{"members":["$PEERID"],"devices":[{"user_id":"$PEERID","device_id":"pd","public_key":"$PEER"}]})"_s;

    QTest::newRow("sticker, no request")
        << AppLanguage::en << qint64(8) << false << u""_s
        << u"Strict encryption mode does not support this message type yet."_s;
    QTest::newRow("call record, simplified")
        << AppLanguage::zhCN << qint64(11) << false << u""_s << u"严格加密模式下，当前消息类型暂不支持发送"_s;
    QTest::newRow("unknown type, traditional")
        << AppLanguage::zhTW << qint64(7) << false << u""_s << u"嚴格加密模式下，當前消息類型暫不支持發送"_s;
    // In English the error is shown as it was raised. Simplified Chinese has a text of its own for
    // each cause, and traditional Chinese falls back to one general text for sending and one for
    // editing, as the following rows show.
    QTest::newRow("no devices, English error as raised")
        << AppLanguage::en << qint64(1) << false << noDevices
        << u"No encryption-capable devices are available in this conversation"_s;
    QTest::newRow("no devices, simplified")
        << AppLanguage::zhCN << qint64(1) << false << noDevices
        << u"严格加密模式下，对方当前还没有可用的加密设备，请让对方登录最新版客户端后，再重新进入会话发送。"_s;
    QTest::newRow("no devices, traditional error falls back")
        << AppLanguage::zhTW << qint64(1) << false << noDevices
        << u"嚴格加密模式下，當前會話暫時無法發送加密消息"_s;
    QTest::newRow("no devices, edit, simplified")
        << AppLanguage::zhCN << qint64(1) << true << noDevices
        << u"严格加密模式下，对方当前还没有可用的加密设备，请让对方登录最新版客户端后再重试编辑。"_s;
    QTest::newRow("no devices, edit, traditional") << AppLanguage::zhTW << qint64(1) << true << noDevices
                                                   << u"嚴格加密模式下，當前會話暫時無法編輯加密消息"_s;
    QTest::newRow("member without a device, simplified")
        << AppLanguage::zhCN << qint64(1) << false << ownOnly
        << u"严格加密模式下，会话里仍有设备未升级到加密版本。请双方更新到最新版客户端，并重新登录后再发送。"_s;
    QTest::newRow("member without a device, edit")
        << AppLanguage::zhCN << qint64(1) << true << ownOnly
        << u"严格加密模式下，会话里仍有设备未升级到加密版本。请双方更新到最新版客户端，并重新登录后再重试编辑。"_s;
    QTest::newRow("member without a device, English")
        << AppLanguage::en << qint64(5) << false << ownOnly << kNotUpgradedEn;
    QTest::newRow("own device not listed, simplified")
        << AppLanguage::zhCN << qint64(1) << false << peerOnly
        << u"严格加密模式下，本次消息加密封装失败。请稍后重试，或重新进入会话后再试。"_s;
    QTest::newRow("own device not listed, edit, simplified")
        << AppLanguage::zhCN << qint64(1) << true << peerOnly
        << u"严格加密模式下，本次编辑的加密封装失败。请稍后重试，或重新进入会话后再试。"_s;
    QTest::newRow("own device not listed, traditional") << AppLanguage::zhTW << qint64(1) << false << peerOnly
                                                        << u"嚴格加密模式下，當前會話暫時無法發送加密消息"_s;
    // Nothing follows the prefix, so the server's refusal carries no message and the client has to
    // supply the wording.
    QTest::newRow("registration refused without text, simplified")
        << AppLanguage::zhCN << qint64(1) << false << u"register:"_s
        << u"严格加密模式下，本机加密密钥注册失败。请重新登录一次后，再重试发送消息。"_s;
    QTest::newRow("registration refused without text, edit")
        << AppLanguage::zhCN << qint64(1) << true << u"register:"_s
        << u"严格加密模式下，本机加密密钥注册失败。请重新登录一次后，再重试编辑消息。"_s;
    QTest::newRow("registration refused without text, English")
        << AppLanguage::en << qint64(1) << false << u"register:"_s << u"Failed to register the device key"_s;
    QTest::newRow("key not saved by the server")
        << AppLanguage::zhCN << qint64(1) << false << u"register:保存设备公钥失败"_s
        << u"严格加密模式下，服务端设备密钥存储尚未升级完成。请重启最新后端服务后，再重新发送消息。"_s;
    // The known phrase sits behind an "Exception: " prefix here, so the text has to be found
    // inside the message and not just by equality.
    QTest::newRow("server database not upgraded, edit")
        << AppLanguage::zhCN << qint64(1) << true << u"register:Exception: 数据库未升级"_s
        << u"严格加密模式下，服务端设备密钥存储尚未升级完成。请重启最新后端服务后，再重试编辑消息。"_s;
    QTest::newRow("English refusal of the key, as raised")
        << AppLanguage::en << qint64(1) << false << u"register:Key quota exceeded"_s
        << u"Key quota exceeded"_s;
}

// Prepares the cause, tries one send or edit under the strict mode, and expects the client's own
// refusal code with the row's text and no post of either kind.
void TstChatSend::strictRefusals() {
    QFETCH(AppLanguage, language);
    QFETCH(qint64, type);
    QFETCH(bool, edit);
    QFETCH(QString, setup);
    QFETCH(QString, expected);

    serveMode(u"strict"_s);
    // The prefix says where the refusal arises and is then cut off: 7 characters for "bundle:", 9
    // for "register:". A row with neither leaves the double as setUpWorld() made it.
    if (setup.startsWith(u"bundle:")) {
        scriptBundle(setup.mid(7).toUtf8());
    } else if (setup.startsWith(u"register:")) {
        // As after a lost marker: the key is sent again, and refused.
        m_env->secureStore.values.remove(u"e2ee_registered_device_"_s + m_meText);
        m_env->service.scriptCode(kRegisterPath, 5003, setup.mid(9));
    }
    addOwnText(u"m-1"_s, u"before"_s);
    // Only requests made by the attempt itself may count, since the settings reads are compared
    // with exactly one.
    m_env->service.clearRequests();
    AppLocalizations::setCurrentLanguage(language);

    api::ApiResponse<QJsonValue> refusal;
    if (edit) {
        refusal = await(m_chat->editMessage(m_chatId, u"m-1"_s, u"after"_s));
    } else {
        const api::ApiResponse<Message> sent =
            await(m_chat->sendMessage(m_chatId, contentFor(type, u"secret"_s), type, withId(u"c-1"_s)));
        QVERIFY(!sent.data());
        // Send and edit return different response types; carrying over code and text lets the
        // checks below serve both. The missing message was checked just before, as it is lost
        // here.
        refusal = api::ApiResponse<QJsonValue>(sent.code(), sent.message());
    }
    QCOMPARE(refusal.code(), ChatService::kCryptoRefusalCode);
    QCOMPARE(refusal.message(), expected);
    QVERIFY(!refusal.data());
    // Refused here: the mode was read, nothing was posted.
    QCOMPARE(m_env->service.requestsTo(kSettingsPath).size(), 1);
    QVERIFY(m_env->service.requestsTo(kSendPath).isEmpty());
    QVERIFY(m_env->service.requestsTo(kEditPath).isEmpty());
    // A type that cannot be encrypted is refused before any key is looked up or registered, so
    // even those two paths stay untouched.
    if (!E2EEService::isEncryptableType(int(type))) {
        QVERIFY(m_env->service.requestsTo(kDeviceKeysPath).isEmpty());
        QVERIFY(m_env->service.requestsTo(kRegisterPath).isEmpty());
    }
}

// The empty device list that makes the strict mode refuse makes the compatible mode send in plain
// form, with content, reply and mentions all readable in the body.
void TstChatSend::compatibleFallsBackToPlain() {
    serveMode(u"compatible"_s);
    scriptBundle(R"({"members":["$ME","$PEERID"],"devices":[]})");
    const api::ApiResponse<Message> sent =
        await(m_chat->sendMessage(m_chatId, contentFor(1, u"in the clear"_s), 1,
                                  withId(u"c-1"_s, sampleReply(), QStringList{m_peerText})));
    QCOMPARE(sent.code(), qint64(0));
    QCOMPARE(sent.message(), u"ok"_s);
    const QJsonObject body = lastBodyTo(kSendPath);
    QCOMPARE(formOf(body), u"plain"_s);
    QCOMPARE(body.value(u"content").toObject(), contentFor(1, u"in the clear"_s).toJson());
    QCOMPARE(body.value(u"reply_to").toObject(), sampleReply().toJson());
    QCOMPARE(body.value(u"mentions").toArray(), QJsonArray{m_peerText});
    QCOMPARE(sent.data()->content.text, std::optional<QString>(u"in the clear"_s));

    // An edit falls back the same way: the new text itself.
    addOwnText(u"m-1"_s, u"before"_s);
    // Moves past the client's GET window, so that the edit's reads are not held back because the
    // send has just made the same ones.
    m_env->clock.advance(1s);
    // Scripted again because a bundle answers one device-key read, and the send has used up the
    // first.
    scriptBundle(R"({"members":["$ME","$PEERID"],"devices":[]})");
    const api::ApiResponse<QJsonValue> edited = await(m_chat->editMessage(m_chatId, u"m-1"_s, u"after"_s));
    QCOMPARE(edited.code(), qint64(0));
    // Comparing the whole object rules out further fields. An edit carries its new text as a bare
    // string, where a send has a content object.
    QCOMPARE(lastBodyTo(kEditPath),
             (QJsonObject{{u"chat_id"_s, m_chatId}, {u"msg_id"_s, u"m-1"_s}, {u"content"_s, u"after"_s}}));
}

// The compatible mode falls back to plain when there are no devices, but a changed key is a
// different case: it must block the send and the edit until the user accepts it. The first send
// makes the client remember the peer's key, the double then swaps it, and acceptDeviceKeyChange()
// opens the way again.
void TstChatSend::changedPeerKeyIsNeverSentInTheClear() {
    QSignalSpy reports(m_chat.get(), &ChatService::deviceKeysReported);
    const QString peerDevice = m_peerText + u'/' + kPeerDevice;
    serveMode(u"compatible"_s);
    QCOMPARE(await(sendText(u"first"_s)).code(), qint64(0));
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.at(0).at(0).toString(), m_chatId);
    // The report's second argument holds devices met for the first time, the third those whose key
    // has changed. After this first send the peer's device is in the second and the third is
    // empty; after the swap it is the other way round.
    QCOMPARE(refs(reports.at(0).at(1).value<QList<E2EEDeviceRef>>()), QStringList{peerDevice});
    QVERIFY(reports.at(0).at(2).value<QList<E2EEDeviceRef>>().isEmpty());
    addOwnText(u"m-edit"_s, u"before"_s);

    // The double now lists another key for the peer's only device.
    m_env->service.familyState<E2eeState>().setDeviceKey(m_peer, kPeerDevice,
                                                         E2eeState::DeviceKey{m_otherPeerKey, {}});
    // Both modes must end in the same refusal. Going through them in one world also shows that a
    // refused attempt does not quietly accept the new key, since the second round still reports
    // the change.
    for (const QString& mode : {u"compatible"_s, u"strict"_s}) {
        serveMode(mode);
        m_env->service.clearRequests();
        // The spy keeps collecting, so it is emptied for each round; the first report is then the
        // one from this send. It is checked before the edit, which may add reports of its own.
        reports.clear();
        const api::ApiResponse<Message> sent = await(sendText(u"second"_s));
        QCOMPARE(sent.code(), ChatService::kCryptoRefusalCode);
        QCOMPARE(sent.message(), kNotUpgradedEn);
        QVERIFY(m_env->service.requestsTo(kSendPath).isEmpty());
        QCOMPARE(reports.size(), 1);
        QVERIFY(reports.at(0).at(1).value<QList<E2EEDeviceRef>>().isEmpty());
        QCOMPARE(refs(reports.at(0).at(2).value<QList<E2EEDeviceRef>>()), QStringList{peerDevice});

        // The edit needs reads of its own, which the client would hold back if they came right
        // after the send's.
        m_env->clock.advance(1s);
        const api::ApiResponse<QJsonValue> edited = await(m_chat->editMessage(m_chatId, u"m-edit"_s, u"x"_s));
        QCOMPARE(edited.code(), ChatService::kCryptoRefusalCode);
        QCOMPARE(edited.message(), kNotUpgradedEn);
        QVERIFY(m_env->service.requestsTo(kEditPath).isEmpty());
    }

    // Accepted, the new key is used.
    QCOMPARE(await(m_e2ee->acceptDeviceKeyChange(m_peerText, kPeerDevice)), std::nullopt);
    serveMode(u"compatible"_s);
    QCOMPARE(await(sendText(u"third"_s)).code(), qint64(0));
    const QJsonObject body = lastBodyTo(kSendPath);
    QCOMPARE(formOf(body), u"e2ee"_s);
    // Success alone would not be enough, as a plain message would succeed too under this mode. The
    // body must be encrypted and include the device whose key was just accepted.
    QVERIFY(envelopeRefs(body.value(u"e2ee").toObject()).contains(peerDevice));
}

// ---- the repeat after a stale mode -----------------------------------------------------

void TstChatSend::staleModeRetry_data() {
    // Each row lets the client act on a mode the server has since left. The forms list what the
    // two posts must look like, in order: the one refused under the old mode, then the repeat
    // under the new one.
    QTest::addColumn<bool>("edit");
    QTest::addColumn<QString>("known");   // the mode the client read last
    QTest::addColumn<QString>("served");  // the mode the server has now
    QTest::addColumn<bool>("readFails");  // the send's own read fails (else it is held back)
    QTest::addColumn<QStringList>("forms");

    QTest::newRow("send: strict known, server plain")
        << false << u"strict"_s << u"plain"_s << false << QStringList{u"e2ee"_s, u"plain"_s};
    QTest::newRow("send: compatible known, read fails, server plain")
        << false << u"compatible"_s << u"plain"_s << true << QStringList{u"e2ee"_s, u"plain"_s};
    QTest::newRow("send: plain known, server strict")
        << false << u"plain"_s << u"strict"_s << false << QStringList{u"plain"_s, u"e2ee"_s};
    QTest::newRow("edit: plain known, server strict")
        << true << u"plain"_s << u"strict"_s << false << QStringList{u"plain"_s, u"e2ee"_s};
    QTest::newRow("edit: strict known, read fails, server plain")
        << true << u"strict"_s << u"plain"_s << true << QStringList{u"e2ee"_s, u"plain"_s};
}

// Makes the client read one mode, switches the server to another, and keeps the client from
// noticing before it posts. The refusal must lead to a new settings read and one repeat, and the
// caller gets just the result of that repeat.
void TstChatSend::staleModeRetry() {
    QFETCH(bool, edit);
    QFETCH(QString, known);
    QFETCH(QString, served);
    QFETCH(bool, readFails);
    QFETCH(QStringList, forms);

    addOwnText(u"m-edit"_s, u"before"_s);
    serveMode(known);
    // This read puts the old mode into the client's memory; without it there would be nothing
    // stale to act on.
    QCOMPARE(await(m_settings->getSettings(true)).messageCryptoMode(),
             messageCryptoModeFromRaw(QStringView(known)));
    // Sets the mode directly and not through serveMode(), whose extra second would let the send's
    // own read go out and find the new mode, leaving nothing to repeat.
    testing::setMessageCryptoMode(m_env->service, served);
    if (readFails) {
        // With the window over, the read does go out, and the scripted error makes the client fall
        // back on the mode it remembers. The script is not persistent, so the read before the
        // repeat can succeed.
        m_env->clock.advance(1s);
        m_env->service.scriptCode(kSettingsPath, 5000, u"busy"_s);
    }
    // Otherwise the send's read comes right after the last one, and the client holds it back.
    m_env->service.clearRequests();

    const QString path = edit ? kEditPath : kSendPath;
    qint64 code = -1;
    if (edit) {
        // The repeat waits on the virtual clock, so a plain await() would hang; the helper moves
        // time on in steps of 10 ms while the task is pending.
        code = finishWhileTimePasses(m_chat->editMessage(m_chatId, u"m-edit"_s, u"after"_s)).code();
    } else {
        const api::ApiResponse<Message> sent = finishWhileTimePasses(sendText(u"hello"_s, withId(u"c-1"_s)));
        code = sent.code();
        QCOMPARE(sent.data()->content.text, std::optional<QString>(u"hello"_s));
        QCOMPARE(sent.data()->msgId, u"c-1"_s);
    }
    QCOMPARE(code, qint64(0));

    // The caller sees only the repeat: same message, the other form, after a new read.
    const QList<QJsonObject> bodies = bodiesTo(path);
    QCOMPARE(bodies.size(), 2);
    QCOMPARE((QStringList{formOf(bodies.at(0)), formOf(bodies.at(1))}), forms);
    // The repeat must carry the same id, so that both posts stand for one message and not for two.
    QCOMPARE(bodies.at(1).value(u"msg_id"), bodies.at(0).value(u"msg_id"));
    // Settings reads in a row count as one step, as their number does not matter here. The
    // requests settings, post, settings, settings, post become settings, post, settings, post, and
    // from the first post on that leaves post, settings, post. Cutting there drops the send's own
    // read, which is logged only in the rows where it goes out and fails.
    QStringList order;
    for (const RecordedRequest& request : m_env->service.requests()) {
        if (request.path == kSettingsPath && (order.isEmpty() || order.constLast() != u"settings")) {
            order.append(u"settings"_s);
        } else if (request.path == path) {
            order.append(u"post"_s);
        }
    }
    QCOMPARE(order.mid(order.indexOf(u"post"_s)), (QStringList{u"post"_s, u"settings"_s, u"post"_s}));
    // The new mode has to stay in memory, or the next send would start from the stale one again.
    QCOMPARE(m_settings->memoryCopy()->messageCryptoMode(), messageCryptoModeFromRaw(QStringView(served)));
}

// Of these refusals only the one saying that encryption is switched off leads to a repeat, also
// when it stands inside a longer text. The posts column gives the total: 2 with a repeat, 1
// without.
void TstChatSend::oneRepeatAtMost_data() {
    QTest::addColumn<bool>("edit");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<int>("posts");
    QTest::addColumn<QString>("expected");

    QTest::newRow("send refused twice: the second refusal, localized")
        << false << u"compatible"_s << u"当前系统已关闭消息加密"_s << 2
        << u"Message encryption is currently disabled in system settings."_s;
    QTest::newRow("send refused with the marker inside a longer text")
        << false << u"plain"_s << u"操作失败：当前系统已关闭消息加密。"_s << 2
        << u"Message encryption is currently disabled in system settings."_s;
    QTest::newRow("send: strict text with 当前 is not repeated")
        << false << u"plain"_s << u"严格加密模式下，当前消息必须使用端到端加密发送"_s << 1
        << u"Strict encryption mode requires end-to-end encryption for this message."_s;
    QTest::newRow("send: the edit's strict text is not repeated")
        << false << u"plain"_s << u"严格加密模式下，编辑消息必须使用端到端加密"_s << 1
        << u"Strict encryption mode requires end-to-end encryption to edit messages."_s;
    QTest::newRow("edit: the send's strict text is not repeated")
        << true << u"compatible"_s << u"严格加密模式下，消息必须使用端到端加密发送"_s << 1
        << u"Strict encryption mode requires end-to-end encryption for this message."_s;
    QTest::newRow("edit refused twice") << true << u"compatible"_s << u"当前系统已关闭消息加密"_s << 2
                                        << u"Message encryption is currently disabled in system settings."_s;
    // Under the plain mode an edit hands the server's text through unchanged, even a known crypto
    // text, while a plain send has such texts put into the user's language.
    QTest::newRow("plain edit with another refusal: the server's own text")
        << true << u"plain"_s << u"Message too old to edit"_s << 1 << u"Message too old to edit"_s;
    QTest::newRow("plain edit: crypto texts stay as they came")
        << true << u"plain"_s << u"严格加密模式下，当前消息类型暂不支持发送"_s << 1
        << u"严格加密模式下，当前消息类型暂不支持发送"_s;
}

// The server refuses each post, so a client that kept repeating would show up as a third one. The
// caller must get the server's code 4100, not the client's own refusal code.
void TstChatSend::oneRepeatAtMost() {
    QFETCH(bool, edit);
    QFETCH(QString, mode);
    QFETCH(QString, refusal);
    QFETCH(int, posts);
    QFETCH(QString, expected);

    addOwnText(u"m-edit"_s, u"before"_s);
    serveMode(mode);
    const QString path = edit ? kEditPath : kSendPath;
    // Persistent, so that the repeat meets the same refusal; a script for one answer would let the
    // second post through.
    m_env->service.scriptCode(path, 4100, refusal, Script::kPersistent);
    m_env->service.clearRequests();
    api::ApiResponse<QJsonValue> reply;
    if (edit) {
        reply = finishWhileTimePasses(m_chat->editMessage(m_chatId, u"m-edit"_s, u"after"_s));
    } else {
        const api::ApiResponse<Message> sent = finishWhileTimePasses(sendText(u"hello"_s));
        QVERIFY(!sent.data());
        reply = api::ApiResponse<QJsonValue>(sent.code(), sent.message());
    }
    QCOMPARE(reply.code(), qint64(4100));
    QCOMPARE(reply.message(), expected);
    QCOMPARE(m_env->service.requestsTo(path).size(), posts);
    // Each attempt reads the mode first; a repeat also refreshes it (held back or not).
    QVERIFY(m_env->service.requestsTo(kSettingsPath).size() >= posts);
}

// ---- a failed settings fetch -----------------------------------------------------------

void TstChatSend::failedFetchKeepsTheLastMode_data() {
    // A mode can be known from this run, from the stored copy of an earlier one, or not at all.
    // The form column shows which mode the client went by when its read failed.
    QTest::addColumn<QString>("known");  // how the last mode is known: "memory", "stored", "none"
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("form");

    QTest::newRow("strict in memory") << u"memory"_s << u"strict"_s << u"e2ee"_s;
    QTest::newRow("compatible in memory") << u"memory"_s << u"compatible"_s << u"e2ee"_s;
    QTest::newRow("strict only stored") << u"stored"_s << u"strict"_s << u"e2ee"_s;
    QTest::newRow("plain stored") << u"stored"_s << u"plain"_s << u"plain"_s;
    QTest::newRow("never known: the plain default") << u"none"_s << u""_s << u"plain"_s;
}

// Lets the client learn a mode, or not, then has settings reads fail while the double itself
// serves compatible. A known plain mode must still give a plain body, so the form follows what the
// client remembers and not what the server would say.
void TstChatSend::failedFetchKeepsTheLastMode() {
    QFETCH(QString, known);
    QFETCH(QString, mode);
    QFETCH(QString, form);

    if (known != u"none") {
        serveMode(mode);
        // Checks that the mode really arrived, otherwise a later plain body could just as well
        // come from the default.
        QCOMPARE(await(m_settings->getSettings(true)).messageCryptoMode(),
                 messageCryptoModeFromRaw(QStringView(mode)));
    }
    if (known == u"stored") {
        // A new start of the client: nothing in memory, the stored copy of any age.
        m_env->clock.advance(std::chrono::hours(24 * 30));
        buildServices();
        QVERIFY(!m_settings->memoryCopy());
    }
    // The double takes either form from now on; only the client's choice shows.
    serveMode(u"compatible"_s);
    // Persistent, so that no later read can succeed and correct the mode. The second that passed
    // in serveMode() makes sure the send's read really goes out and is not merely held back.
    m_env->service.scriptCode(kSettingsPath, 5000, u"settings unavailable"_s, Script::kPersistent);
    m_env->service.clearRequests();
    const api::ApiResponse<Message> sent = await(sendText(u"mode?"_s));
    QCOMPARE(sent.code(), qint64(0));
    // One failed read is enough: the send goes ahead with the remembered mode and does not keep
    // asking.
    QCOMPARE(m_env->service.requestsTo(kSettingsPath).size(), 1);
    QCOMPARE(formOf(lastBodyTo(kSendPath)), form);
}

// ---- the crypto texts of replies -------------------------------------------------------

ZUVARO_TEST_MAIN(TstChatSend)
#include "tst_chat_send.moc"
